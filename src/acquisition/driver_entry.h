#pragma once
// The spectrometer driver entries of the main settings file (section qeldriver, keys driver0 ...
// driver19): "module[N:M,N:M,...," with channel count N and interface parameter M per item.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zev {

struct Paths;

// DRV_PAR (параметры драйвера): the driver entry's parameters.
// The module parameters handed to the driver when it is bound.
struct DRV_PAR {
    int32_t channels = 512;
    int32_t interfaceParameter = 0;
    int32_t flag = 0;
};

struct DriverEntry {
    static constexpr int kMaxItems = 20;
    // Channel counts the program can hold; an item outside this range counts as missing.
    static constexpr int32_t kMinChannels = 4;
    static constexpr int32_t kMaxChannels = 16383;

    std::string moduleName;  // the text before "[", trimmed
    DRV_PAR par;
    // The selected item gave the channel count; only then does it become the program's
    // default channel count.
    bool channelsFromEntry = false;
    // The entry names a module of the original instrument family: its wave playback is on.
    bool soundMark = false;
};

// The module name of an entry: the text up to "[" (all of it without one), trimmed.
std::string driverModuleName(std::string_view entry);

// Parses an entry with the selectors NKanal (item index) and NInterfase. Items are "N:M"
// followed by a comma (a last item without its comma is taken too); parsing stops at the first
// item that is not of that form and after 20 items.
DriverEntry parseDriverEntry(std::string_view entry, int32_t nKanal, int32_t nInterfase);

// Writes NKanal into the driver's own settings (W/system/qel.ini, section qeldriver), making
// the folder when needed. False when the file could not be written.
bool writeDriverNKanal(const Paths& paths, int32_t nKanal);

// Where a module named in an entry is looked for: an absolute path as given; a relative path
// with folders below the workspace; a bare file name in each of `programDriverDirs`, then in
// W/drivers, then in W (names matched without regard to case). Never the working directory or
// the system loader's search path. Empty when nothing is found.
std::filesystem::path resolveDriverModule(
    std::string_view name, const Paths& paths,
    const std::vector<std::filesystem::path>& programDriverDirs);

// The program's own driver folders: <executable>/drivers, <executable>/../lib/zev/drivers and
// last the folder of the simulator built with this program (when it exists).
std::vector<std::filesystem::path> programDriverDirs();

// The simulator module built with this program; empty when it was not built.
std::filesystem::path builtSimulatorModule();

}  // namespace zev
