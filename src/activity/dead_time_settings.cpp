#include "activity/dead_time_settings.h"

#include "platform/numbers.h"
#include "platform/profile.h"

namespace zev {

namespace {
constexpr std::array<double, 10> kRealSumDefaults = {0.00038, 1.01594, 6.7556e-06, 4.76795e-10, 0,
                                                     0,       0,       0,          0,           0};

std::array<double, 10> realSum(const Profile& p) {
    static const char* const kKeys[10] = {"K0", "K1", "K2", "K3", "K4",
                                          "K5", "K6", "K7", "K8", "K9"};
    std::array<double, 10> k{};
    for (int i = 0; i < 10; ++i) {
        const char* key = kKeys[i];
        k[i] = p.has("RealSum", key) ? textToNumber(p.getString("RealSum", key, ""))
                                     : kRealSumDefaults[i];
    }
    return k;
}

}  // namespace

int readKil(const std::filesystem::path& akprobIni) {
    return getPrivateProfileInt("KilTime", "Kil", 0, akprobIni);
}

std::array<double, 10> readRealSum(const std::filesystem::path& akprobIni) {
    return realSum(*Profile::loadShared(akprobIni));
}

DeadTimeSetting calibrationDeadTime(const std::filesystem::path& akprobIni) {
    return {readKil(akprobIni) != 0, DeadTimeCoefficients{}};
}

DeadTimeSetting activityDeadTime(const std::filesystem::path& akprobIni) {
    // Every activity computation asks, a batch thousands of times over one unchanged file: the
    // setting of the last reading this thread turned into numbers is handed out again while the
    // settings cache gives the same reading (the kept pointer keeps its address from reuse).
    thread_local std::shared_ptr<const Profile> keptFile;
    thread_local DeadTimeSetting kept;
    std::shared_ptr<const Profile> file = Profile::loadShared(akprobIni);
    if (file != keptFile) {
        const auto k = realSum(*file);
        kept = {file->getInt("KilTime", "Kil", 0) != 0, DeadTimeCoefficients{k[0], k[1], k[2]}};
        keptFile = std::move(file);
    }
    return kept;
}

}  // namespace zev
