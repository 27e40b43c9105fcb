#pragma once
// The keys of the main settings file that the start-up reads (the program's and zev-cli's alike)
// and the program writes at exit. Other owners (peak search, smoothing, libraries, identification,
// dose meter) read and write their own sections of the same file.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "spectrum/scale_transfer.h"

namespace zev {

class Profile;

// The ranges of the keys bounded where they are read or used.
inline constexpr double kMaxBadTime = 300.0;    // badtime, microseconds (exclusive)
inline constexpr int kMaxPeriodSeconds = 3600;  // IndPeriod and JrnPeriod, an hour

// Each field's initializer is the key's default, the one place it is written.
struct MainSettings {
    // qeldir / qelfile: as stored (written back as the user chose them) and as used.
    std::string archDirText;
    std::string reperFileText;
    std::string polyFileText;
    std::filesystem::path archDir;
    std::filesystem::path reperFile;
    std::filesystem::path polyFile;

    // main
    int stabWorkEnable = 1;
    int disableAdvHardFlag = 0;
    // (KRepMin ... NoReperFlag, the reference zone, are identification's: ReferenceZone.)
    int allSpChNumber = kDefaultAllSpChNumber;  // as stored; every use clamps it (allSpChFor)
    int advSubFonMode = 0;

    // badtime, microseconds, taken only within (0, kMaxBadTime)
    double irqWorkTime = 0.0;
    double chanelConvertTime = 0.0;

    // qeldriver
    std::vector<std::string> drivers;  // the entries driver0 ... up to the first short one
    int currentDriverStored = 0;       // as read
    int nKanal = 0;
    int nInterfase = 0;
    int indPeriodStored = 1;  // as read
    // Seconds between the journal writes of a running accumulation (0: none), within
    // 0 ... kMaxPeriodSeconds.
    int jrnPeriod = 10;

    // The driver entry in use: the stored index when it names an entry, else entry 0; -1 when
    // the list is empty.
    int currentDriver() const;
    // The entry text in use, empty when there is none.
    std::string currentDriverEntry() const;
    // Seconds between indicator refreshes: at least 1 (0 or less would poll the device without
    // pause), at most an hour.
    int indicationPeriod() const;
    // AllSpChNumber for a record of n channels: kept within 1 ... n-1 so it can index the
    // record's arrays.
    int allSpChFor(int channelCount) const;

    // Reads the sections in the order qeldir, qelfile, main, badtime, qeldriver (qelpic is the
    // peak search's, loadSearchParameters). A missing file gives the defaults; a real outside
    // its range keeps the built-in value.
    static MainSettings read(const Profile& profile, const Paths& paths);

    // Each key's one writer, with its value as it is now.
    // "qeldriver"/"NKanal": at start-up and at exit.
    bool writeNKanal(const std::filesystem::path& iniPath) const;
    // "qeldir"/"ArchDir": the text as the user gave it.
    bool writeArchDir(const std::filesystem::path& iniPath) const;
    // "main"/"StabWorkEnable": when the user switches the stabilization.
    bool writeStabWorkEnable(const std::filesystem::path& iniPath) const;

    // The keys marked "written at exit", whether or not they changed. Each key is written into
    // the file as it is now, so sections others wrote during the session are kept.
    bool writeAtExit(const std::filesystem::path& iniPath) const;
};

}  // namespace zev
