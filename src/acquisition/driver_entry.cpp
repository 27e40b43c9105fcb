/*
 * Turns a driver entry of the settings into a module name with its set-up parameters, and finds
 * the module's file on disk. The text helpers accept only well-formed numbers and items, so a
 * damaged entry falls back to the default parameters instead of failing. Lookup goes from the most
 * explicit form of a name to the least: a stored DOS path, an absolute path, a path with folders,
 * then a bare name tried folder by folder, where the first hit wins. Nothing is cached, so each
 * call sees the settings and the disk as they are then.
 */
#include "acquisition/driver_entry.h"

#include <optional>
#include <system_error>

#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/words.h"

namespace zev {

namespace fs = std::filesystem;

namespace {

// A decimal integer with an optional sign and nothing else; saturates at the int32 range.
std::optional<int32_t> parseInt(std::string_view s) {
    s = trim(s);
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty()) return std::nullopt;
    int64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        // Once v has reached 10000000000 further digits are checked but no longer added, so a long
        // number cannot overflow int64_t and still ends up beyond the int32 range for the clamps
        // below.
        if (v < 10000000000LL) v = v * 10 + (c - '0');
    }
    if (negative) v = -v;
    if (v > INT32_MAX) v = INT32_MAX;
    if (v < INT32_MIN) v = INT32_MIN;
    return static_cast<int32_t>(v);
}

struct Item {
    int32_t n, m;
};

// "x[512:3,1024:5," gives {512,3} and {1024,5}; "x[512:3,bad,1024:5" gives only {512,3}. Stopping
// at a bad item rather than skipping it keeps later items from sliding to a lower index and being
// selected by the wrong NKanal.
std::vector<Item> parseItems(std::string_view entry) {
    std::vector<Item> items;
    const size_t open = entry.find('[');
    if (open == std::string_view::npos) return items;
    std::string_view rest = entry.substr(open + 1);
    while (!rest.empty() && static_cast<int>(items.size()) < DriverEntry::kMaxItems) {
        const size_t comma = rest.find(',');
        std::string_view item = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
        if (comma == std::string_view::npos && trim(item).empty()) break;
        const size_t colon = item.find(':');
        if (colon == std::string_view::npos) break;
        auto n = parseInt(item.substr(0, colon));
        auto m = parseInt(item.substr(colon + 1));
        if (!n || !m) break;
        items.push_back({*n, *m});
    }
    return items;
}

fs::path exeDir() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path{} : exe.parent_path();
}

// The error_code overload makes a missing or unreadable path answer false instead of throwing.
bool isFile(const fs::path& p) {
    std::error_code ec;
    return !p.empty() && fs::is_regular_file(p, ec);
}

}  // namespace

std::string driverModuleName(std::string_view entry) {
    return std::string(trim(entry.substr(0, entry.find('['))));
}

DriverEntry parseDriverEntry(std::string_view entry, int32_t nKanal, int32_t nInterfase) {
    DriverEntry e;
    e.moduleName = driverModuleName(entry);
    // Searches the whole entry, items included, and is case-sensitive.
    e.soundMark = entry.find("qel") != std::string_view::npos;
    const std::vector<Item> items = parseItems(entry);
    // An index outside the list, negative ones included, leaves the DRV_PAR defaults and
    // channelsFromEntry false.
    if (nKanal >= 0 && nKanal < static_cast<int32_t>(items.size())) {
        const Item& it = items[static_cast<size_t>(nKanal)];
        // A channel count the program cannot hold is treated as no item at all.
        if (it.n >= DriverEntry::kMinChannels && it.n <= DriverEntry::kMaxChannels) {
            e.par.channels = it.n;
            e.par.interfaceParameter = it.m;
            e.channelsFromEntry = true;
        }
    }
    e.par.flag = nInterfase == 0 ? 1 : 0;
    return e;
}

bool writeDriverNKanal(const Paths& paths, int32_t nKanal) {
    const fs::path file = paths.qelIniPath;
    if (file.empty()) return false;
    std::error_code ec;
    // The error is ignored because a folder that could not be made shows up as a failed write
    // below.
    fs::create_directories(file.parent_path(), ec);
    return writePrivateProfileString("qeldriver", "NKanal", std::to_string(nKanal), file);
}

fs::path resolveDriverModule(std::string_view name, const Paths& paths,
                             const std::vector<fs::path>& programDriverDirs) {
    const std::string_view n = trim(name);
    if (n.empty()) return {};
    // Entries copied from an old installation hold DOS paths.
    if (n.find('\\') != std::string_view::npos) {
        const fs::path mapped = paths.mapStoredPath(n);
        return isFile(mapped) ? mapped : fs::path{};
    }
    const fs::path given(n);
    // Returned without a check that the file exists, unlike the other forms, so a non-empty result
    // does not prove there is a file.
    if (given.is_absolute()) return given;
    if (n.find('/') != std::string_view::npos) {
        const fs::path below = paths.resolve(n);
        return isFile(below) ? below : fs::path{};
    }
    std::vector<fs::path> dirs = programDriverDirs;
    dirs.push_back(paths.driversDir.empty() ? paths.workspace / "drivers" : paths.driversDir);
    dirs.push_back(paths.workspace);
    for (const fs::path& dir : dirs) {
        // A relative folder would be searched from the working directory.
        if (dir.empty() || !dir.is_absolute()) continue;
        const fs::path hit = findCaseInsensitive(dir, n);
        if (isFile(hit)) return hit;
    }
    return {};
}

fs::path builtSimulatorModule() {
#ifdef ZEV_SIM_DRIVER_PATH
    const fs::path p(ZEV_SIM_DRIVER_PATH);
    // The path is fixed at compile time, so the file may be gone by the time the program runs.
    return isFile(p) ? p : fs::path{};
#else
    return {};
#endif
}

std::vector<fs::path> programDriverDirs() {
    std::vector<fs::path> dirs;
    if (fs::path exe = exeDir(); !exe.empty()) {
        dirs.push_back(exe / "drivers");
        dirs.push_back((exe / ".." / "lib" / "zev" / "drivers").lexically_normal());
    }
    // The build tree's module serves a program run from the build tree; an installed program
    // finds its own first.
    if (fs::path sim = builtSimulatorModule(); !sim.empty()) dirs.push_back(sim.parent_path());
    return dirs;
}

}  // namespace zev
