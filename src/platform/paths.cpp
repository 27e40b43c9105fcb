/*
 * Turns the program's fixed and stored file names into paths inside one workspace directory, and
 * fills that directory from a template. Lookups by name go through one walk, component by
 * component, which asks the case-insensitive search at each level and so returns the spellings
 * found on disk. The set of paths is computed once from the workspace; filling the workspace uses
 * the same walk, so both agree on which files are present.
 */
#include "platform/paths.h"

#include <unistd.h>

#include "platform/codepage.h"

#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace zev {

namespace fs = std::filesystem;

namespace {

// Walks `rel` component by component below `base`, taking at each level the entry that matches
// without regard to case; components that do not exist are kept as given.
fs::path resolveBelow(const fs::path& base, const fs::path& rel) {
    fs::path cur = base;
    // Once one component is missing, nothing below it can be found, so the rest is appended
    // without scanning directories.
    bool exists = true;
    for (const auto& part : rel) {
        std::string name = part.string();
        if (name.empty() || name == ".") continue;
        if (name == "..") {
            cur = cur / "..";
            continue;
        }
        if (exists) {
            fs::path hit = findCaseInsensitive(cur, name);
            if (!hit.empty()) {
                cur = hit;
                continue;
            }
            exists = false;
        }
        cur /= name;
    }
    return cur;
}

// The kernel's link to the running binary gives its folder whatever the current directory is; an
// empty path means the link could not be read.
fs::path executableDir() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path{} : exe.parent_path();
}

}  // namespace

fs::path findCaseInsensitive(const fs::path& dir, std::string_view name) {
    std::error_code ec;
    fs::path exact = dir / std::string(name);
    // An exact hit saves the scan and wins when the folder holds both ZEV.INI and zev.ini;
    // otherwise the first match in unspecified directory order is taken.
    if (fs::exists(exact, ec)) return exact;
    fs::directory_iterator it(dir, ec);
    if (ec) return {};
    for (const auto& entry : it) {
        if (equalsNoCase(entry.path().filename().string(), name)) return entry.path();
    }
    return {};
}

Paths Paths::fromWorkspace(const fs::path& workspace) {
    Paths p;
    std::error_code ec;
    fs::path w = fs::absolute(workspace, ec);
    if (ec) w = workspace;
    p.workspace = w.lexically_normal();
    // A normalized "/data/zev/" keeps its last separator and so has an empty filename; its parent
    // is "/data/zev". The first test leaves a bare root alone.
    if (p.workspace.has_relative_path() && p.workspace.filename().empty())
        p.workspace = p.workspace.parent_path();
    p.programDir = p.workspace;
    p.dataDir = p.workspace;
    // resolve() reads p.workspace, so that field must be final before this point.
    p.iniPath = p.resolve("ZEV.INI");
    p.defaultReperFile = p.resolve("ZEV.rep");
    p.defaultPolyFile = p.resolve("ZEV.pol");
    p.defaultArchDir = p.resolve("ARCH");
    p.qelIniPath = p.resolve("system/qel.ini");
    p.stabIniPath = p.resolve("ZEV_STAB.INI");
    p.defaultBackground = p.resolve("FON/DEF_FON.QEL");
    p.akprobRep = p.resolve("AKPROB.REP");
    p.akprobIni = p.resolve("AKPROB.INI");
    p.driversDir = p.resolve("drivers");
    p.resourcesDir = findResourcesDir();
    return p;
}

fs::path Paths::resolve(std::string_view name) const {
    std::string n(name);
    for (auto& c : n)
        if (c == '\\') c = '/';
    // Dropping the root keeps a name such as "\FON\X.QEL" below W.
    return resolveBelow(workspace, fs::path(n).relative_path());
}

// "C:\ZEV\ARCH\a.dat" becomes "/ZEV/ARCH/a.dat", loses "/ZEV", and "ARCH/a.dat" is looked up below
// W. A slash or the end must follow the three letters, so "/ZEVOLD/a" is treated as an ordinary
// absolute path.
fs::path Paths::mapStoredPath(std::string_view stored) const {
    std::string s(stored);
    for (auto& c : s)
        if (c == '\\') c = '/';
    // Strip a drive ("C:").
    if (s.size() >= 2 && s[1] == ':' &&
        ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z')))
        s.erase(0, 2);
    if (s.empty()) return workspace;
    // "/ZEV/..." was the program's own folder on a DOS disk.
    if (s.size() >= 4 && s[0] == '/' && equalsNoCase(s.substr(1, 3), "ZEV") &&
        (s.size() == 4 || s[4] == '/'))
        return resolveBelow(workspace, fs::path(s.substr(4)).relative_path());
    fs::path p(s);
    if (p.is_absolute()) {
        std::error_code ec;
        if (fs::exists(p, ec)) return p;
        return resolveBelow(p.root_path(), p.relative_path());
    }
    return resolveBelow(workspace, p);
}

// A variable that is set but empty counts as unset; with neither, the workspace falls under the
// current directory.
fs::path defaultWorkspace() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return fs::path(xdg) / "zev";
    if (const char* home = std::getenv("HOME"); home && *home)
        return fs::path(home) / ".local" / "share" / "zev";
    return fs::current_path() / "zev-workspace";
}

fs::path findResourcesDir() {
    std::error_code ec;
    // The override is returned without checking that the folder exists.
    if (const char* env = std::getenv("ZEV_RESOURCES"); env && *env) return fs::path(env);
    fs::path exeDir = executableDir();
    if (!exeDir.empty()) {
        fs::path installed = exeDir / ".." / "share" / "zev" / "resources";
        if (fs::is_directory(installed, ec)) return installed.lexically_normal();
    }
#ifdef ZEV_SOURCE_RESOURCES
    if (fs::is_directory(ZEV_SOURCE_RESOURCES, ec)) return fs::path(ZEV_SOURCE_RESOURCES);
#endif
    return exeDir / "resources";
}

bool prepareWorkspace(const fs::path& workspace, const fs::path& templateDir, std::string* error,
                      WorkspaceFill fill) {
    std::error_code ec;
    fs::create_directories(workspace, ec);
    if (ec || !fs::is_directory(workspace)) {
        if (error)
            *error = "Cannot create the workspace " + workspace.string() + ": " + ec.message();
        return false;
    }
    if (!fs::is_directory(templateDir, ec)) return true;
    if (fill == WorkspaceFill::FirstRun && !findCaseInsensitive(workspace, "ZEV.INI").empty())
        return true;
    for (auto it = fs::recursive_directory_iterator(templateDir, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const fs::path rel = fs::relative(it->path(), templateDir, ec);
        if (ec) break;
        if (rel.filename() == ".keep") continue;
        // A user's file of another case counts as present (ZEV.INI vs zev.ini).
        fs::path target = resolveBelow(workspace, rel);
        if (it->is_directory()) {
            fs::create_directories(target, ec);
            // The loop ends on a set ec, so a failed folder is cleared here to keep the walk
            // going; a file that cannot be copied into it reports the failure below.
            ec.clear();
        } else if (!fs::exists(target)) {
            fs::create_directories(target.parent_path(), ec);
            ec.clear();
            fs::copy_file(it->path(), target, fs::copy_options::skip_existing, ec);
            if (ec) {
                if (error) *error = "Cannot copy " + it->path().string() + ": " + ec.message();
                return false;
            }
        }
    }
    return true;
}

std::filesystem::path firstFreeNumberedName(const std::filesystem::path& dir, std::string_view stem,
                                            std::string_view extension) {
    std::error_code ec;
    // Takes the lowest gap: with 001 and 003 present the result ends in 002. The name is tested,
    // not created, so it stays free only until something takes it.
    for (int i = 1; i <= 999; ++i) {
        char number[12];  // room for any int, though i stays below 1000
        std::snprintf(number, sizeof number, "%03d", i);
        std::filesystem::path p = dir / (std::string(stem) + number + std::string(extension));
        if (!std::filesystem::exists(p, ec)) return p;
    }
    return {};
}

}  // namespace zev
