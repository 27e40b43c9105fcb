// Appearance files (Fon.ofo, Sig.ofo, SigFon.ofo, BufNak.ofo, prn.ofo) and the record the views
// pass each other: what is accepted has widths in range and is written back byte for byte.
#include <cstddef>
#include <cstdint>
#include <string>

#include "display/plot_settings.h"
#include "fuzz_support.h"

using zev::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view bytes = zev::fuzz::bytesOf(data, size);
    if (const auto file = zev::Ofor::fromFileBytes(bytes)) {
        require(file->widthsValid());
        const auto out = file->toFileBytes();
        require(std::string_view(reinterpret_cast<const char*>(out.data()), out.size()) == bytes);
    }
    if (const auto record = zev::Ofor::fromRecordBytes(bytes)) {
        require(record->widthsValid());
        const auto out = record->toRecordBytes();
        require(std::string_view(reinterpret_cast<const char*>(out.data()), out.size()) == bytes);
    }
    const auto loaded = zev::readAppearanceFile(zev::fuzz::scratchFile("Sig.ofo", bytes));
    const auto direct = zev::Ofor::fromFileBytes(bytes);
    require(loaded.ok() == direct.has_value() && (!direct || *loaded == *direct));
    return 0;
}
