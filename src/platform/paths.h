#pragma once
// Where the system's files live. The original took fixed DOS paths beside its program
// (C:\ZEV\ZEV.EXE, c:\windows\qel.ini, \FON\DEF_FON.QEL ...); here everything lives in one
// workspace directory W (--home DIR, default ~/.local/share/zev), filled from
// resources/workspace/ on first run. The system's fixed file names are found without regard to
// case, so a workspace copied from a DOS disk (ZEV.INI, zev.ini, Zev.Ini) works as it is.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zev {

struct Paths {
    std::filesystem::path workspace;          // W
    std::filesystem::path programDir;         // W (appearance files)
    std::filesystem::path dataDir;            // W (calibration, stabilization, background)
    std::filesystem::path iniPath;            // W/ZEV.INI (also the dose window's settings file)
    std::filesystem::path defaultReperFile;   // W/ZEV.rep
    std::filesystem::path defaultPolyFile;    // W/ZEV.pol
    std::filesystem::path defaultArchDir;     // W/ARCH
    std::filesystem::path qelIniPath;         // W/system/qel.ini (the driver module reads it)
    std::filesystem::path stabIniPath;        // W/ZEV_STAB.INI
    std::filesystem::path defaultBackground;  // W/FON/DEF_FON.QEL
    std::filesystem::path akprobRep;          // W/AKPROB.REP
    std::filesystem::path akprobIni;          // W/AKPROB.INI
    std::filesystem::path driversDir;         // W/drivers
    std::filesystem::path resourcesDir;       // the program's resources/ (icons, help, sounds)

    // Builds every path from W, resolving each fixed name to an existing file of any case.
    static Paths fromWorkspace(const std::filesystem::path& workspace);

    // A fixed name (possibly with folders, "FON/DEF_FON.QEL") relative to W, matched without
    // regard to case; when nothing matches, W/name as given.
    std::filesystem::path resolve(std::string_view name) const;

    // A path stored in a settings file, possibly in DOS form: "\" becomes "/", a leading
    // "X:\ZEV" (any drive, any case) or "\ZEV" becomes W, a relative name is taken in W, and the
    // rest is matched without regard to case.
    std::filesystem::path mapStoredPath(std::string_view stored) const;
};

// ~/.local/share/zev, or $XDG_DATA_HOME/zev.
std::filesystem::path defaultWorkspace();

// The program's resources/ folder: $ZEV_RESOURCES, the build tree's source resources, or
// <exe>/../share/zev/resources.
std::filesystem::path findResourcesDir();

// Finds `name` in `dir` without regard to case (exact match first); empty when absent.
std::filesystem::path findCaseInsensitive(const std::filesystem::path& dir, std::string_view name);

// The first "<stem><nnn><extension>" (nnn from 001) that does not exist in `dir`; empty when
// all of 001 ... 999 are taken. For copies kept beside others, never over them.
std::filesystem::path firstFreeNumberedName(const std::filesystem::path& dir, std::string_view stem,
                                            std::string_view extension);

// When the workspace is filled from the template: on its first run only (it has no main
// settings file yet), so a file the user removed later stays missing and the program says so at
// start; or whenever some file is missing (the user asked for the defaults back).
enum class WorkspaceFill { FirstRun, Missing };

// Creates `workspace` and, as `fill` says, copies every file of `templateDir` that is missing
// there (folders included); never overwrites a file the user has. Returns false with a reason
// when the workspace cannot be made.
bool prepareWorkspace(const std::filesystem::path& workspace,
                      const std::filesystem::path& templateDir, std::string* error = nullptr,
                      WorkspaceFill fill = WorkspaceFill::FirstRun);

}  // namespace zev
