/*
 * Loads the main settings file into a MainSettings object, serves bounded values from it and
 * writes selected keys back. Reading starts from an object holding the defaults and passes each
 * integer field's own value as the fallback, so a missing key leaves it as it was. Some numbers
 * are kept as stored and bounded by an accessor at use. Paths are held twice, as the stored text
 * for writing back and as a mapped path for use.
 */
#include "workflow/main_settings.h"

#include <algorithm>

#include "platform/numbers.h"
#include "platform/profile.h"

namespace zev {

namespace {

// A real read as text, taken only inside the open interval (lo, hi); else `builtIn`.
double realInRange(const Profile& p, const char* section, const char* key, double lo, double hi,
                   double builtIn) {
    // Both bounds are excluded: with 0 and 300, a value of 299.9 is taken, while 0 and 300
    // themselves give builtIn. NaN fails the comparisons and gives builtIn too.
    const double v = textToNumber(p.getString(section, key, ""));
    return (v > lo && v < hi) ? v : builtIn;
}

std::string pathText(const std::filesystem::path& p) {
    return p.string();
}

}  // namespace

MainSettings MainSettings::read(const Profile& p, const Paths& paths) {
    MainSettings s;
    s.archDirText = p.getString("qeldir", "ArchDir", pathText(paths.defaultArchDir));
    s.reperFileText = p.getString("qelfile", "ReperFile", pathText(paths.defaultReperFile));
    s.polyFileText = p.getString("qelfile", "PolyFile", pathText(paths.defaultPolyFile));
    s.archDir = paths.mapStoredPath(s.archDirText);
    s.reperFile = paths.mapStoredPath(s.reperFileText);
    s.polyFile = paths.mapStoredPath(s.polyFileText);

    s.stabWorkEnable = p.getInt("main", "StabWorkEnable", s.stabWorkEnable);
    s.disableAdvHardFlag = p.getInt("main", "DisableAdvHardFlag", s.disableAdvHardFlag);
    s.allSpChNumber = p.getInt("main", "AllSpChNumber", s.allSpChNumber);
    s.advSubFonMode = p.getInt("main", "AdvSubFonMode", s.advSubFonMode);

    s.irqWorkTime = realInRange(p, "badtime", "IRQ_work_time", 0.0, kMaxBadTime, s.irqWorkTime);
    s.chanelConvertTime =
        realInRange(p, "badtime", "Chanel_Convert_time", 0.0, kMaxBadTime, s.chanelConvertTime);

    for (int i = 0; i < 20; ++i) {
        std::string entry = p.getString("qeldriver", cformat("driver%-2d", i), "");
        // The list ends at the first entry under two characters, so driver0 and driver2 without
        // driver1 yield one driver. Having no gaps, the vector's index equals the number in the
        // key, which lets the stored current driver index it directly.
        if (entry.size() < 2) break;
        s.drivers.push_back(std::move(entry));
    }
    s.currentDriverStored = p.getInt("qeldriver", "currentdriver", s.currentDriverStored);
    s.nKanal = p.getInt("qeldriver", "NKanal", s.nKanal);
    s.nInterfase = p.getInt("qeldriver", "NInterfase", s.nInterfase);
    s.indPeriodStored = p.getInt("qeldriver", "IndPeriod", s.indPeriodStored);
    // Bounded here, whereas IndPeriod stays raw until indicationPeriod() is called: -5 becomes 0,
    // meaning no journal writes, and 5000 becomes 3600.
    s.jrnPeriod = std::clamp(p.getInt("qeldriver", "JrnPeriod", s.jrnPeriod), 0, kMaxPeriodSeconds);
    return s;
}

int MainSettings::currentDriver() const {
    if (drivers.empty()) return -1;
    if (currentDriverStored < 0 || currentDriverStored >= static_cast<int>(drivers.size()))
        return 0;
    return currentDriverStored;
}

std::string MainSettings::currentDriverEntry() const {
    const int i = currentDriver();
    return i < 0 ? std::string() : drivers[static_cast<size_t>(i)];
}

int MainSettings::indicationPeriod() const {
    return std::clamp(indPeriodStored, 1, kMaxPeriodSeconds);
}

// Same rule as SubtractionSettings::allSpChFor, so the two have to change together.
int MainSettings::allSpChFor(int channelCount) const {
    if (channelCount < 2) return 1;
    return std::clamp(allSpChNumber, 1, channelCount - 1);
}

bool MainSettings::writeNKanal(const std::filesystem::path& iniPath) const {
    return writePrivateProfileString("qeldriver", "NKanal", std::to_string(nKanal), iniPath);
}

bool MainSettings::writeArchDir(const std::filesystem::path& iniPath) const {
    return writePrivateProfileString("qeldir", "ArchDir", archDirText, iniPath);
}

bool MainSettings::writeStabWorkEnable(const std::filesystem::path& iniPath) const {
    return writePrivateProfileString("main", "StabWorkEnable", std::to_string(stabWorkEnable),
                                     iniPath);
}

bool MainSettings::writeAtExit(const std::filesystem::path& iniPath) const {
    // The &= operator evaluates its right side even when ok is already false, so one failed write
    // does not stop the later ones, yet it still makes the result false.
    bool ok = true;
    ok &= writePrivateProfileString("qelfile", "ReperFile", reperFileText, iniPath);
    ok &= writePrivateProfileString("qelfile", "PolyFile", polyFileText, iniPath);
    // With no drivers currentDriver() is -1 and 0 is written. A stored index past the end, say 5
    // with three entries, is likewise replaced by 0 in the file.
    ok &= writePrivateProfileString("qeldriver", "currentdriver",
                                    std::to_string(std::max(currentDriver(), 0)), iniPath);
    ok &= writeNKanal(iniPath);
    ok &= writePrivateProfileString("qeldriver", "NInterfase", std::to_string(nInterfase), iniPath);
    ok &= writePrivateProfileString("qeldriver", "IndPeriod", std::to_string(indPeriodStored),
                                    iniPath);
    return ok;
}

}  // namespace zev
