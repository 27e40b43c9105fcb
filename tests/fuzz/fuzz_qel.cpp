// Feeds arbitrary bytes to the .QEL reader. Beyond not crashing, a file the reader accepts must
// give a consistent record, and what the program writes from it must read back and settle:
// writing, reading and writing again gives the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "spectrum/qel_file.h"

namespace {

void require(bool ok) {
    if (!ok) std::abort();
}

void checkShape(const zev::Frame_qel& r) {
    const auto n = static_cast<std::size_t>(r.channelCount);
    require(r.channelCount >= zev::Frame_qel::kMinChannels &&
            r.channelCount <= zev::Frame_qel::kMaxChannels);
    require(r.displayCounts.size() == n && r.measuredCounts.size() == n &&
            r.energyTable.size() == n);
    require(r.points.count >= 1 && r.points.count <= zev::Repers::kMaxPoints);
    require(r.paramVectorCount() <= zev::kMaxParamVectors);
    for (const auto& v : r.paramVectors)
        require(v.count >= 1 && v.count <= 50);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    zev::Frame_qel r(1024, zev::Repers{}, 0);
    if (zev::readQel(r, bytes) != zev::LoadStatus::Ok) return 0;
    checkShape(r);

    const std::string first = zev::writeQel(r);
    zev::Frame_qel second(1024, zev::Repers{}, 0);
    require(zev::readQel(second, first) == zev::LoadStatus::Ok);
    checkShape(second);
    const std::string again = zev::writeQel(second);
    zev::Frame_qel third(1024, zev::Repers{}, 0);
    require(zev::readQel(third, again) == zev::LoadStatus::Ok);
    require(zev::writeQel(third) == again);
    return 0;
}
