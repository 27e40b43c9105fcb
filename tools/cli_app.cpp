/*
 * Runs the command line program: arguments become Options, the workspace is prepared, and spectrum
 * files are described, analysed or converted. For info and analyze, runFiles turns the arguments
 * into a fixed list of names, starts one setup and lets runJobs call infoFile or analyzeFile on
 * several threads; the results reach Console in the order of the list. Setup, clock and background
 * document are shared by the jobs, while each thread keeps a session and a spare text buffer of
 * its own. convert handles one pair of files on the calling thread. The exit status separates a
 * run that could not start from a file that failed.
 */
#include "cli_app.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <unordered_map>

#include "cli_interaction.h"
#include "cli_reports.h"
#include "interchange/spectrum_io.h"
#include "json_writer.h"
#include "platform/atomic_file.h"
#include "platform/byte_copy.h"
#include "platform/clock.h"
#include "platform/file_cache.h"
#include "platform/numbers.h"
#include "platform/paths.h"
#include "spectrum/qel_file.h"
#include "spectrum/spectrum_document.h"
#include "spectrum/spectrum_record.h"
#include "spectrum/standard_buffers.h"
#include "workflow/signal_analysis.h"
#include "workflow/workstation.h"

#ifndef ZEV_VERSION
// Used when the build passes no version; the text appears in the answer to --version and in the
// head of the JSON document.
#define ZEV_VERSION "unknown"
#endif

namespace zev {

namespace fs = std::filesystem;

namespace {

// ---- usage ---------------------------------------------------------------------------------

const char* const kMainUsage =
    "Usage: zev-cli COMMAND [OPTIONS] FILE...\n"
    "\n"
    "The workstation's spectrum analysis without its windows.\n"
    "\n"
    "Commands:\n"
    "  info FILE...          channel count, live time, integral, time stamp, energy scale,\n"
    "                        comment and device tag of spectrum files\n"
    "  analyze FILE...       what the workstation does for a spectrum put into the Signal\n"
    "                        window: the protocol entry, or every number as JSON\n"
    "  convert IN OUT        between .QEL, CSV, IAEA SPE, N42 XML and CHN\n"
    "  help [COMMAND]        this text, or the options of a command\n"
    "\n"
    "Options of every command:\n"
    "  --home DIR            the workspace (default ~/.local/share/zev, prepared on first use)\n"
    "  --help                the options of the command\n"
    "  --version             the program's version\n"
    "\n"
    "Exit status: 0 every file was processed, 1 a file could not be processed, 2 the command\n"
    "could not start (usage, workspace, or an input file named by an option).\n";

// The usage texts are kept by hand: an option added to allowedOptions, takesValue and parseArgs
// has to be described here as well, since none of these is derived from another.
const char* const kInfoUsage =
    "Usage: zev-cli info [OPTIONS] FILE...\n"
    "\n"
    "Shows what a spectrum file holds. Files are read as the workstation reads them (.QEL);\n"
    "CSV, SPE, N42 and CHN files are imported as \"convert\" imports them.\n"
    "\n"
    "Options:\n"
    "  --measurement M       of a file holding several spectra (N42): the one numbered M from\n"
    "                        1, or with the id or class code M (default: the foreground)\n"
    "  --format text|json    text (default) or one JSON document\n"
    "  --jobs N              files read in parallel (default: the number of processors)\n"
    "  --progress, --no-progress\n"
    "                        the progress line on stderr (default: when stderr is a terminal)\n"
    "  --home DIR            the workspace\n";

const char* const kAnalyzeUsage =
    "Usage: zev-cli analyze [OPTIONS] FILE...\n"
    "\n"
    "For each file, in a fresh session of the workspace: the file is put into the Signal window\n"
    "(Signal-background follows), the peak search command runs in the Signal-background window\n"
    "(search, identification, reference peak), then activity by peaks and, when the calibration\n"
    "holds the natural-radionuclide sensitivities, the activity by the natural-radionuclide\n"
    "windows; the text output is the protocol entry the workstation writes for it.\n"
    "\n"
    "Options:\n"
    "  --background FILE     the spectrum of the background window (default: the workspace's\n"
    "                        FON/DEF_FON.QEL when it exists)\n"
    "  --no-background       answer Yes to \"Проводить вычисления без вычитания фона ?\"\n"
    "  --library FILE        the nuclide library (default: the one selected in ZEV.INI)\n"
    "  --calibration FILE    the efficiency calibration (AKPROB.REP layout) in place of the\n"
    "                        workspace's; it is loaded into every spectrum\n"
    "  --mass KG             the sample mass (default: the spectrum's own)\n"
    "  --volume CM3          the sample volume (default: the spectrum's own)\n"
    "  --measurement M       of a file holding several spectra (N42): the one numbered M from\n"
    "                        1, or with the id or class code M (default: the foreground; a\n"
    "                        background file gives its measurement marked Background)\n"
    "  --detailed            the peak parameter blocks in the identification report\n"
    "  --format text|json    the protocol entries (default) or one JSON document\n"
    "  --jobs N              files analysed in parallel (default: the number of processors);\n"
    "                        the results do not depend on it\n"
    "  --progress, --no-progress\n"
    "                        the progress line on stderr (default: when stderr is a terminal)\n"
    "  --home DIR            the workspace\n"
    "\n"
    "A question the workstation would ask and no option answers stops that file with the\n"
    "question's text. Results that cannot be computed are reported with the workstation's\n"
    "message, in lines starting with \"! \" after the entry (and in the JSON).\n";

const char* const kConvertUsage =
    "Usage: zev-cli convert [OPTIONS] IN OUT\n"
    "\n"
    "Converts a spectrum between .QEL, CSV (.csv), IAEA SPE text (.spe), N42 XML (.n42) and\n"
    "CHN (.chn). IN is read by its contents, OUT is written in the format of its name.\n"
    "\n"
    "Options:\n"
    "  --measurement M       of a file holding several spectra (N42): the one numbered M from\n"
    "                        1, or with the id or class code M (default: the foreground)\n"
    "  --scale CH:E[,CH:E...]  the energy scale of IN as points (channel of IN, energy in MeV):\n"
    "                        one point gives a line through the origin, more give straight\n"
    "                        segments extended to both ends\n"
    "  --channels N          the spectrum on N channels (counts shared out, their sum kept)\n"
    "  --home DIR            the workspace (default scale and vectors of imported spectra)\n";

// ---- options -------------------------------------------------------------------------------

struct Options {
    // The first argument that is not an option; later ones of that kind go into `files`, for help
    // too, where they name the topic.
    std::string command;
    std::vector<std::string> files;
    // An unset optional means the option was not given, which lets each place that uses it choose
    // its own default.
    std::optional<fs::path> home, background, library, calibration;
    // Mass and volume stay text: parseArgs only tests them, and the analysis gets them as they
    // were typed.
    std::optional<std::string> mass, volume, scale, measurement;
    std::optional<int> channels;
    std::string format = "text";
    // 0 means not given, and runFiles then asks defaultJobs(). A typed 0 is refused by parseArgs,
    // so the two cannot be confused.
    int jobs = 0;
    // Three states: forced on, forced off, or unset, which follows whether stderr is a terminal.
    std::optional<bool> progress;
    bool detailed = false;
    bool noBackground = false;
    bool help = false;
    bool version = false;
};

// The keys are the known commands, the sets the options each one takes. --home, --help and
// --version are left out because parseArgs accepts them for every command. An option missing from
// a command's set is refused there even though parseArgs has a branch that stores it.
const std::map<std::string, std::set<std::string>>& allowedOptions() {
    static const std::map<std::string, std::set<std::string>> allowed = {
        {"info", {"--format", "--jobs", "--progress", "--no-progress", "--measurement"}},
        {"analyze",
         {"--format", "--jobs", "--progress", "--no-progress", "--background", "--no-background",
          "--library", "--calibration", "--mass", "--volume", "--detailed", "--measurement"}},
        {"convert", {"--scale", "--channels", "--measurement"}},
        {"help", {}},
    };
    return allowed;
}

// Tells parseArgs whether the following argument belongs to the option. An unknown name counts as
// taking no value; it is kept for now and refused later, when the command's own set is known.
bool takesValue(const std::string& o) {
    static const std::set<std::string> v = {
        "--home", "--format", "--jobs",  "--background", "--library",    "--calibration",
        "--mass", "--volume", "--scale", "--channels",   "--measurement"};
    return v.count(o) > 0;
}

// At most nine digits keep the number at 999999999 or below, within a 32-bit int, so std::stoi
// cannot throw. Signs, spaces and an empty text give nullopt; leading zeros pass, so "007" gives
// 7.
std::optional<int> wholeNumber(const std::string& s) {
    if (s.empty() || s.size() > 9) return std::nullopt;
    for (char c : s)
        if (c < '0' || c > '9') return std::nullopt;
    return std::stoi(s);
}

bool parseArgs(const std::vector<std::string>& args, Options& o, std::string& error) {
    std::vector<std::pair<std::string, std::string>> given;
    bool onlyFiles = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // An empty argument and a lone "-" are taken as names, and so is everything after "--",
        // which allows file names that begin with a dash.
        if (onlyFiles || a.size() < 2 || a[0] != '-' || a == "-") {
            if (o.command.empty())
                o.command = a;
            else
                o.files.push_back(a);
            continue;
        }
        if (a == "--") {
            onlyFiles = true;
            continue;
        }
        std::string name = a, value;
        // The first '=' divides name and value, so a value may contain more of them:
        // `--library=a=b` gives "a=b".
        const std::size_t eq = a.find('=');
        bool hasValue = false;
        if (eq != std::string::npos) {
            name = a.substr(0, eq);
            value = a.substr(eq + 1);
            hasValue = true;
        }
        if (name == "-h") name = "--help";
        if (takesValue(name) && !hasValue) {
            if (i + 1 >= args.size()) {
                error = name + " needs a value";
                return false;
            }
            // The next argument is consumed whatever it looks like: `--library --detailed` makes
            // "--detailed" the name of the library.
            value = args[++i];
        } else if (!takesValue(name) && hasValue) {
            error = name + " takes no value";
            return false;
        }
        given.push_back({name, value});
    }
    // Without a command only --help and --version lead anywhere. Other options given beside them
    // are not checked, as there is no set to check them against.
    if (o.command.empty()) {
        for (const auto& [n, v] : given) {
            if (n == "--help") o.help = true;
            if (n == "--version") o.version = true;
        }
        if (o.help || o.version) return true;
        error = "no command given";
        return false;
    }
    const auto cmd = allowedOptions().find(o.command);
    if (cmd == allowedOptions().end()) {
        error = "unknown command \"" + o.command + "\"";
        return false;
    }
    for (const auto& [n, v] : given) {
        const bool common = n == "--home" || n == "--help" || n == "--version";
        if (!common && cmd->second.count(n) == 0) {
            error = n + " is not an option of \"" + o.command + "\"";
            return false;
        }
        if (n == "--home") o.home = v;
        if (n == "--help") o.help = true;
        if (n == "--version") o.version = true;
        if (n == "--background") o.background = v;
        if (n == "--library") o.library = v;
        if (n == "--calibration") o.calibration = v;
        if (n == "--mass") o.mass = v;
        if (n == "--volume") o.volume = v;
        if (n == "--scale") o.scale = v;
        if (n == "--measurement") o.measurement = v;
        if (n == "--detailed") o.detailed = true;
        if (n == "--no-background") o.noBackground = true;
        if (n == "--progress") o.progress = true;
        if (n == "--no-progress") o.progress = false;
        if (n == "--format") {
            if (v != "text" && v != "json") {
                error = "--format is text or json";
                return false;
            }
            o.format = v;
        }
        if (n == "--jobs") {
            const auto j = wholeNumber(v);
            if (!j || *j < 1) {
                error = "--jobs needs a whole number of at least 1";
                return false;
            }
            o.jobs = *j;
        }
        if (n == "--channels") {
            const auto c = wholeNumber(v);
            if (!c) {
                error = "--channels needs a whole number";
                return false;
            }
            o.channels = *c;
        }
    }
    // The dialog fields take their text by the program's own rule; only text that is no number
    // at all is refused here, since the workstation would read it as 0.
    // The sample fields are held in 32-bit reals: a value beyond them would reach the
    // computation as infinity.
    for (const auto* f : {&o.mass, &o.volume}) {
        if (!*f) continue;
        const std::string name = f == &o.mass ? "--mass" : "--volume";
        const double v = textToNumber(**f);
        // Written as a negated comparison so that NaN is refused together with zero and negative
        // numbers.
        if (!(v > 0)) {
            error = name + " needs a number above 0";
            return false;
        }
        // A value of 1e39 passes the test above but not this one, since a 32-bit real ends near
        // 3.4e38.
        if (!std::isfinite(static_cast<float>(v))) {
            error = name + " needs a finite number, at most " +
                    formatG(std::numeric_limits<float>::max());
            return false;
        }
    }
    return true;
}

// Splits at commas, then each item at its first colon: "100:0.5,200:1.0" gives (100, 0.5) and
// (200, 1.0). One bad item refuses the whole text. The number of points and their order are not
// looked at here; convertCommand passes them to setScalePoints, which can refuse them with a
// reason.
std::optional<std::vector<std::pair<double, double>>> parseScale(const std::string& text) {
    std::vector<std::pair<double, double>> pts;
    std::size_t start = 0;
    // The `<=` lets an empty last item be seen. After the comma in "1:2," `start` equals the size
    // 4, the item is empty, has no colon, and the text is refused. An empty text ends the same
    // way. After a proper last item `start` is the size plus one and the loop stops.
    while (start <= text.size()) {
        std::size_t end = text.find(',', start);
        if (end == std::string::npos) end = text.size();
        const std::string item = text.substr(start, end - start);
        const std::size_t colon = item.find(':');
        if (colon == std::string::npos) return std::nullopt;
        char* stop = nullptr;
        const std::string a = item.substr(0, colon), b = item.substr(colon + 1);
        const double ch = std::strtod(a.c_str(), &stop);
        // strtod stops at the first character it cannot use, so anything but the terminator at
        // `stop` is trailing text. The emptiness test is separate because an empty text stops at
        // its terminator too, and isfinite is needed because strtod accepts "inf" and "nan".
        if (a.empty() || *stop || !std::isfinite(ch)) return std::nullopt;
        const double e = std::strtod(b.c_str(), &stop);
        if (b.empty() || *stop || !std::isfinite(e)) return std::nullopt;
        pts.push_back({ch, e});
        start = end + 1;
    }
    return pts;
}

// ---- the session's time ------------------------------------------------------------------

// Every file of a run gets the same date of processing, so the results do not depend on the
// order or the number of jobs; SOURCE_DATE_EPOCH fixes it for reproducible output.
class RunClock : public Clock {
  public:
    // The variable counts only when strtoll uses up the whole text and the number is not negative;
    // otherwise the time of construction stays. "12x" is ignored, for instance.
    RunClock() {
        wall_ = std::time(nullptr);
        if (const char* s = std::getenv("SOURCE_DATE_EPOCH"); s && *s) {
            char* end = nullptr;
            const long long v = std::strtoll(s, &end, 10);
            if (*end == '\0' && v >= 0) wall_ = static_cast<std::time_t>(v);
        }
    }
    // Passed on to the system clock, so only the wall time stands still during a run.
    int64_t monotonicMs() const override { return steady_.monotonicMs(); }
    std::time_t wallTime() const override { return wall_; }

  private:
    SystemClock steady_;
    std::time_t wall_;
};

// ---- console -------------------------------------------------------------------------------

// All output goes through here, from one thread at a time; the progress line is cleared before
// anything else is written to stderr and drawn again afterwards.
class Console {
  public:
    // Has no lock of its own. While jobs run, runJobs calls the functions that reach this object
    // under its mutex; before and after that only the calling thread uses it. `total` serves the
    // progress line alone.
    Console(CliStreams io, bool progress, std::size_t total)
        : io_(io), progress_(progress), total_(total) {}

    // Results are gathered into writes of some 64 KiB: a file's result is smaller than that,
    // and every write is a system call.
    void out(std::string_view s) {
        // A file's JSON is some 13 KiB, in a buffer of its own thread: copied so as not to
        // meet the slow case of the library's copy (platform/byte_copy.h).
        appendBytes(pending_, s);
        // Tested after the append, so the buffer can exceed the limit by the length of the last
        // piece. Anything below the limit stays in memory until err() or finish(), which is why a
        // caller of out() has to end with finish().
        if (pending_.size() >= kPendingBytes) flushOut();
    }
    void err(const std::string& line) {
        // What was printed before the message stands before it on a terminal too.
        flushOut();
        // The progress line has no line end, so a message written without erasing it would
        // continue on the same line.
        clearProgress();
        io_.err << line << "\n";
        drawProgress();
    }
    // Counts files as their work ends, not as their results are printed, so the names shown may
    // run ahead of the output and out of the list's order.
    void completed(const std::string& name) {
        ++done_;
        current_ = name;
        drawProgress();
    }
    // Has to be the last call: it writes the gathered text and takes the progress line off the
    // terminal. runFiles calls it on each way out once the console exists.
    void finish() {
        flushOut();
        clearProgress();
        io_.out.flush();
        io_.err.flush();
    }

  private:
    void clearProgress() {
        // Carriage return, then the terminal's sequence for erasing to the end of the line.
        // `drawn_` keeps it from being sent when no progress line stands there.
        if (progress_ && drawn_) io_.err << "\r\033[K";
        drawn_ = false;
    }
    void drawProgress() {
        if (!progress_ || done_ == 0) return;
        std::string name = current_;
        // The end of a path tells files apart better than its start. A name of 80 bytes loses its
        // first 33 and becomes three dots plus the last 47, again 50 in all.
        if (name.size() > 50) name = "..." + name.substr(name.size() - 47);
        io_.err << "\r\033[K" << cformat("[%zu/%zu] ", done_, total_) << name << std::flush;
        drawn_ = true;
    }

    void flushOut() {
        if (pending_.empty()) return;
        io_.out.write(pending_.data(), static_cast<std::streamsize>(pending_.size()));
        pending_.clear();
    }

    static constexpr std::size_t kPendingBytes = std::size_t{64} << 10;
    CliStreams io_;
    std::string pending_;
    bool progress_;
    std::size_t total_;
    std::size_t done_ = 0;
    std::string current_;
    bool drawn_ = false;
};

// ---- parallel jobs, results in order ---------------------------------------------------------

// The text of a delivered result goes back to the thread that delivered it, whose next result is
// written into it: the writers neither grow a new string for every file nor free one another's.
thread_local std::string tSpareText;

// The string still carries the text of an earlier result; only its capacity is of use to the
// taker.
std::string spareText() {
    return std::move(tSpareText);
}

void recycleText(std::string&& text) {
    // Keeps the larger of the two buffers, so the spare grows towards the largest result this
    // thread has delivered. A smaller text stays with the caller, despite the rvalue reference.
    if (text.capacity() > tSpareText.capacity()) tSpareText = std::move(text);
}

// What one job hands back. The job prints nothing itself; runFiles prints `errors` and `out` when
// the file's turn comes, and a false `ok` decides the exit status.
struct FileResult {
    bool ok = true;
    std::string out;                  // for stdout (text), or the file's JSON object
    std::vector<std::string> errors;  // lines for stderr
};

// Workers draw indices from a shared counter, run `work` without the lock and report under it.
// `completed` is called in finishing order, `deliver` strictly with 0, 1, 2 and so on: if file 1
// ends first its result waits, and the thread that finishes file 0 delivers both. `work` has to
// bear being run on several threads at once, and an exception leaving it on a started thread would
// end the program. The function returns after all threads have joined, so the callbacks may refer
// to the caller's locals.
void runJobs(std::size_t n, int jobs, const std::function<FileResult(std::size_t)>& work,
             const std::function<void(std::size_t, FileResult&)>& deliver,
             const std::function<void(std::size_t)>& completed) {
    std::mutex m;
    // Only results finished ahead of an earlier file wait here, a few per job, so a batch of any
    // length runs in the same memory.
    std::map<std::size_t, FileResult> waiting;
    std::size_t nextToDeliver = 0;
    std::atomic<std::size_t> nextToStart{0};
    auto worker = [&] {
        for (;;) {
            // The atomic increment gives each index to one worker. Every worker ends by drawing
            // one index too many, so the counter finishes at `n` plus the number of workers.
            const std::size_t i = nextToStart++;
            if (i >= n) return;
            FileResult r = work(i);
            // Held to the end of this round: `completed` and `deliver` write to the console and to
            // runFiles' `allOk`, neither of which has a lock.
            std::lock_guard<std::mutex> lock(m);
            completed(i);
            if (i != nextToDeliver) {
                waiting.emplace(i, std::move(r));
                continue;
            }
            deliver(nextToDeliver++, r);
            // The map is ordered by index, so its first entry is the earliest result waiting, and
            // the loop stops at the first gap. With 3, 4 and 6 waiting after 2 was delivered, 3
            // and 4 go out and 6 stays.
            for (auto it = waiting.begin(); it != waiting.end() && it->first == nextToDeliver;
                 it = waiting.erase(it))
                deliver(nextToDeliver++, it->second);
        }
    };
    // No more threads than files, but at least one. The calling thread works too, so the loop
    // starts one fewer: 8 jobs over 3 files give a count of 3 and two new threads.
    const int count = std::max(1, std::min<int>(jobs, static_cast<int>(n)));
    std::vector<std::thread> threads;
    for (int t = 1; t < count; ++t)
        threads.emplace_back(worker);
    worker();
    for (std::thread& t : threads)
        t.join();
}

// The names of a batch in blocks of text, some twenty bytes over the names themselves each: a
// folder of a hundred thousand spectra costs little more memory than its names. Neither the text
// nor the list is moved to a larger block as it grows, so no outgrown blocks are left behind for
// the allocator to keep resident.
class FileNames {
  public:
    // Copies the name behind the previous one, or into a new block when the room left is too
    // small; the rest of the old block then stays unused. With 10 bytes left, a name of 30 opens a
    // new block. A name longer than a block gets one of exactly its own length.
    void add(std::string_view name) {
        if (room_ < name.size()) {
            const std::size_t size = std::max(kBlock, name.size());
            blocks_.push_back(std::make_unique<char[]>(size));
            next_ = blocks_.back().get();
            room_ = size;
        }
        std::memcpy(next_, name.data(), name.size());
        entries_.push_back({next_, name.size()});
        next_ += name.size();
        room_ -= name.size();
    }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    // The view points into a block, so it lives no longer than this object, and no terminating
    // zero follows the name. Users that need a C string or a longer life make a std::string of it.
    std::string_view operator[](std::size_t i) const {
        return std::string_view(entries_[i].text, entries_[i].length);
    }
    // Names i ... size() - 1 in the order of their text.
    void sortFrom(std::size_t i) {
        // Only the entries change places, the text stays where it is. Names compare byte by byte,
        // so in ASCII "B.spe" comes before "a.spe".
        std::sort(entries_.begin() + static_cast<std::ptrdiff_t>(i), entries_.end(),
                  [](const Entry& a, const Entry& b) {
                      return std::string_view(a.text, a.length) <
                             std::string_view(b.text, b.length);
                  });
    }

  private:
    static constexpr std::size_t kBlock = 64 * 1024;
    struct Entry {
        const char* text;
        std::size_t length;
    };
    // The vector may move its pointers as it grows, but the blocks they own stay in place, which
    // the pointers in the entries depend on.
    std::vector<std::unique_ptr<char[]>> blocks_;
    char* next_ = nullptr;
    std::size_t room_ = 0;
    std::deque<Entry> entries_;
};

// Which of the names are folders. A shell's glob gives thousands of names in one folder: one
// reading of that folder tells the kind of each of its entries, where looking at every name
// costs a system call each. A name the reading does not settle (not found there, a link, a
// kind the file system does not tell) is looked at on its own, as before.
std::vector<char> foldersAmong(const std::vector<std::string>& given) {
    // The cost of a listing grows with the folder, not with the names asked about, so for fewer
    // names than this with one parent each is looked at singly.
    constexpr std::size_t kListedFrom = 64;
    // Both run parallel to `given`. `settled` is needed because a 0 in `folder` alone could mean
    // either "not a folder" or "not looked at yet".
    std::vector<char> folder(given.size(), 0), settled(given.size(), 0);
    std::unordered_map<std::string, std::vector<std::size_t>> byParent;
    for (std::size_t i = 0; i < given.size(); ++i) {
        const fs::path p(given[i]);
        // A name ending in a separator, such as "data/", has no file name to find in a listing; it
        // stays unsettled and gets its own look at the end.
        if (p.has_filename()) byParent[p.parent_path().string()].push_back(i);
    }
    for (const auto& [parent, names] : byParent) {
        if (names.size() < kListedFrom) continue;
        // A name given twice is there twice.
        std::unordered_multimap<std::string, std::size_t> wanted;
        wanted.reserve(names.size());
        for (std::size_t i : names)
            wanted.emplace(fs::path(given[i]).filename().string(), i);
        std::error_code ec;
        // Names given without a folder have an empty parent and lie in the current folder. If the
        // listing cannot be opened, `ec` keeps the loop from running and its names stay unsettled.
        fs::directory_iterator it(parent.empty() ? fs::path(".") : fs::path(parent), ec);
        for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
            const auto [from, to] = wanted.equal_range(it->path().filename().string());
            if (from == to) continue;
            // The listing's kind of entry; a link is followed, as a look at the name follows it.
            std::error_code kind;
            const bool isFolder = it->is_directory(kind);
            // An error leaves the name unsettled instead of recording it as no folder.
            if (kind) continue;
            for (auto w = from; w != to; ++w) {
                folder[w->second] = isFolder;
                settled[w->second] = 1;
            }
        }
    }
    for (std::size_t i = 0; i < given.size(); ++i)
        if (!settled[i]) {
            std::error_code ec;
            // The error is dropped on purpose of the result alone: a name that does not exist
            // counts as a file and goes on to its job as one.
            folder[i] = fs::is_directory(given[i], ec);
        }
    return folder;
}

// A folder among the files stands for the spectrum files in it (.QEL, .csv, .spe, .n42, .chn),
// by name.
FileNames expandFolders(const std::vector<std::string>& given) {
    FileNames out;
    const std::vector<char> folders = foldersAmong(given);
    for (std::size_t k = 0; k < given.size(); ++k) {
        const std::string& g = given[k];
        std::error_code ec;
        if (!folders[k]) {
            // A name that is no folder is kept in its place whatever its ending and whether or not
            // it exists; only the contents of folders are filtered by format.
            out.add(g);
            continue;
        }
        // Sorting begins at this folder's first name, so names given before it keep their place.
        // `z.spe dir`, with b.csv and a.csv in dir, becomes z.spe, dir/a.csv, dir/b.csv.
        const std::size_t first = out.size();
        // Subfolders are not entered. A folder that cannot be opened gives an empty iteration and
        // adds nothing.
        for (const auto& e : fs::directory_iterator(g, ec))
            if (e.is_regular_file(ec) && spectrumFormatOf(e.path()) != SpectrumFormat::Unknown)
                out.add(e.path().native());
        out.sortFrom(first);
    }
    return out;
}

// hardware_concurrency() may return 0 when the number cannot be told; the work is then done by one
// job.
int defaultJobs() {
    const unsigned h = std::thread::hardware_concurrency();
    return h == 0 ? 1 : static_cast<int>(h);
}

// ---- start-up ------------------------------------------------------------------------------

// A file the workstation's own reader takes, with its own messages: a .QEL by its contents, or
// a file whose contents and name say no other format.
bool isProgramFile(const fs::path& file) {
    std::error_code ec;
    // For a missing file, or something other than a regular file, there are no contents to read,
    // so the name alone decides.
    if (!fs::is_regular_file(file, ec)) {
        const SpectrumFormat f = spectrumFormatOf(file);
        return f == SpectrumFormat::Qel || f == SpectrumFormat::Unknown;
    }
    // A head that cannot be read is passed as empty text, which leaves the name to judge by.
    const SpectrumFormat f = detectSpectrumFormat(readFileHead(file, 256).value_or(""), file);
    return f == SpectrumFormat::Qel || f == SpectrumFormat::Unknown;
}

// The bytes of a file the workstation's own reader takes (as isProgramFile tells it), read once
// for both the format and the reader; std::nullopt for any other file and for one that cannot
// be read whole, which take the way of isProgramFile and say what is wrong as before.
std::optional<std::string> programFileBytes(const fs::path& file) {
    auto bytes = readFileBytes(file, kMaxQelFileBytes);
    if (!bytes) return std::nullopt;
    // Cut to the same 256 bytes that isProgramFile reads, so the two functions agree about a file.
    // Change the length in both or in neither; shorter contents are taken whole.
    const SpectrumFormat f = detectSpectrumFormat(std::string_view(*bytes).substr(0, 256), file);
    if (f != SpectrumFormat::Qel && f != SpectrumFormat::Unknown) return std::nullopt;
    return bytes;
}

// Exists only after the whole start-up went through. runFiles keeps it constant for the run and
// gives its setup to all jobs.
struct Start {
    Paths paths;
    WorkstationSetup setup;
};

// Reduced to one line because each message becomes one entry in a list of errors or one line on
// the console.
std::string messageLine(const CliMessage& m) {
    return m.caption + ": " + oneLine(m.text);
}

// The order matters: the workspace is prepared before its paths are derived, and the calibration
// is tried before the setup starts with it. Each failure prints its own message and returns
// nullopt, which both callers turn into kExitCannotStart.
std::optional<Start> startWorkspace(const Options& o, Console& console) {
    const fs::path home = o.home ? *o.home : defaultWorkspace();
    std::string why;
    if (!prepareWorkspace(home, findResourcesDir() / "workspace", &why)) {
        console.err("zev-cli: the workspace " + home.string() + " cannot be prepared: " + why);
        return std::nullopt;
    }
    Paths paths = Paths::fromWorkspace(home);
    // A write of an earlier run that was killed left its temporary beside the file it meant to
    // replace; the file itself is whole, so only temporaries of dead processes go.
    removeStaleTempFiles(paths.workspace);
    if (o.calibration) {
        // `probe` is thrown away. The trial load finds a missing or wrong file once, before the
        // first job, while the overrides carry only its path.
        ParamVectors probe;
        const ParamLoad r = loadParamVectorsFromFile(*o.calibration, probe, nullptr);
        if (r != ParamLoad::Ok) {
            console.err("zev-cli: the efficiency calibration " + o.calibration->string() +
                        (r == ParamLoad::CannotOpen ? " cannot be read"
                                                    : " is not an efficiency calibration file"));
            return std::nullopt;
        }
    }
    WorkstationOverrides overrides;
    overrides.library = o.library;
    overrides.calibration = o.calibration;
    CliInteraction ui;
    ui.setStage("start");
    WorkstationSetup setup = WorkstationSetup::start(paths, ui, overrides);
    // Messages of the start-up are printed as warnings and do not end it.
    for (const CliMessage& m : ui.messages())
        console.err("zev-cli: warning: " + messageLine(m));
    // This is checked only for a library named by --library: the run goes on with a missing or
    // empty one from the workspace, but not with one that was asked for.
    if (o.library && (!setup.libraryLoaded || setup.library().empty())) {
        console.err("zev-cli: the nuclide library " + o.library->string() +
                    (setup.libraryLoaded ? " holds no nuclide" : " cannot be read"));
        return std::nullopt;
    }
    return Start{std::move(paths), std::move(setup)};
}

// A spectrum file of any supported format into the standard buffer `index`.
// A file of several spectra gives the one marked as a background to the background window.
bool loadAnyIntoBuffer(Workstation& ws, CliInteraction& ui, int index, const fs::path& file,
                       std::string& error) {
    // A file of the program's own format goes straight into the buffer through the workstation's
    // loader. Other formats are read into a local document first and copied into the buffer only
    // after the reading succeeded. On false `error` names the file.
    if (isProgramFile(file)) {
        if (loadIntoBuffer(ws.context(), index, file)) return true;
        error = file.string() + " cannot be loaded";
        return false;
    }
    TFrameDocument doc(ws.spectrumEnv());
    // For the background window the measurement marked "Background" is tried first. If that
    // reading fails, the file is read again with the default choice, and `read` then holds the
    // notes of the second reading only.
    auto read = readSpectrumFile(file, doc, index == kBufFon ? "Background" : "");
    if (index == kBufFon && !read) read = readSpectrumFile(file, doc);
    const ImportNotes& rep = read.notes();
    // Notes are added before the result is tested, so a file that fails still reports what was
    // noticed while reading it.
    for (const std::string& w : rep.warnings)
        ui.addNote(file.filename().string() + ": " + w);
    if (!rep.scaleWarning.empty()) ui.addNote(file.filename().string() + ": " + rep.scaleWarning);
    if (!read) {
        error = file.string() + ": " + read.message();
        return false;
    }
    if (!read->measurementText.empty())
        ui.addNote(file.filename().string() + ": measurement " + read->measurementText);
    putIntoBuffer(ws.context(), index, doc, doc.title());
    return true;
}

std::vector<std::string> systemMessages(const CliInteraction& ui) {
    std::vector<std::string> out;
    for (const CliMessage& m : ui.messages())
        out.push_back(messageLine(m));
    return out;
}

// ---- info ----------------------------------------------------------------------------------

FileResult infoFile(const WorkstationSetup& setup, const Clock& clock, const std::string& file,
                    bool json, const std::string& measurement) {
    FileResult res;
    CliInteraction ui;
    ui.setStage("load");
    // The environment is bound to this call's own `ui`, so messages from files read at the same
    // time on other threads do not mix.
    SpectrumEnv env = setup.spectrumEnv(&ui, &clock);
    TFrameDocument doc(env);
    const auto read = readSpectrumFile(file, doc, measurement);
    const ImportNotes& rep = read.notes();
    // For a file that was read, the messages become warnings under its name. For one that failed
    // they stand as they are, followed by the line that names the file and the reason.
    for (const std::string& m : systemMessages(ui))
        res.errors.push_back(read ? "zev-cli: " + file + ": warning: " + m : m);
    for (const std::string& w : rep.warnings)
        res.errors.push_back("zev-cli: " + file + ": warning: " + w);
    if (!rep.scaleWarning.empty())
        res.errors.push_back("zev-cli: " + file + ": warning: " + rep.scaleWarning);
    if (read && !read->measurementText.empty())
        res.errors.push_back("zev-cli: " + file + ": measurement " + read->measurementText);
    const Frame_qel* r = doc.record();
    // The record has to exist as well, because both the text and the JSON branch dereference it
    // when `ok` is set.
    res.ok = read && r;
    if (!res.ok) res.errors.push_back("zev-cli: " + file + ": " + read.message());
    if (!json) {
        if (res.ok) res.out = spectrumInfoText(file, *r) + "\n";
        return res;
    }
    JsonWriter w(2, 2);
    // This object is only a piece of the document: runFiles writes the surrounding array and the
    // commas.
    w.beginObject();
    w.field("file", file);
    w.field("ok", res.ok);
    if (res.ok) {
        w.nullField("error");
        w.field("format", spectrumFormatName(read->format));
        if (read->measurementCount > 1) {
            // Counted from 0 in the reading and from 1 in the output, the way --measurement takes
            // it: index 0 is written as 1. Both fields are left out for a file with a single
            // spectrum.
            w.field("measurement", static_cast<int>(read->measurement) + 1);
            w.field("measurementCount", static_cast<int>(read->measurementCount));
        }
        w.key("spectrum");
        writeSpectrumJson(w, *r);
    } else {
        w.field("error", read.message());
    }
    w.endObject();
    res.out = w.take();
    return res;
}

// ---- analyze -------------------------------------------------------------------------------

// The --background file read once for the whole run. Every session would read the same bytes
// with the same settings into the same record; it is shared read-only and copied into each
// session's background window as "Load into window" copies a file.
struct SharedBackground {
    // Not owned: runFiles holds the document until the jobs have joined. Null means the background
    // was not kept, and each analysis then loads the file itself.
    TFrameDocument* doc = nullptr;
    std::string title;
};

// This thread's session, started afresh for the file: every file is analysed as by a new
// session, without building one each time.
Workstation& freshSession(const WorkstationSetup& setup, Interaction& ui, const Clock& clock) {
    thread_local std::unique_ptr<Workstation> kept;
    // A kept session is reused only if it came from this same setup. It must be given the new
    // `ui`, since the one of the previous file was a local of analyzeFile and is gone. The
    // reference returned stays good until this thread asks for its next session.
    if (kept && kept->startedFrom(setup))
        kept->restart(ui, clock);
    else
        kept = std::make_unique<Workstation>(setup, ui, clock);
    return *kept;
}

// Takes this thread's session, fills the background window, analyses the spectrum and writes the
// report from the session's windows. `error` links the steps: a background that fails sets it,
// which skips the analysis and leads straight to the failed result. Everything to be printed is
// returned, because calls run at the same time on several threads.
FileResult analyzeFile(const WorkstationSetup& setup, const Options& o, const Clock& clock,
                       const std::string& file, const SharedBackground* background) {
    // The settings and the calibration are read many times for one file; they are checked
    // against the disk once per file.
    const FileReadingScope readings;
    FileResult res;
    CliAnswers answers;
    // The options answer these questions in advance. One that no option covers is recorded by `ui`
    // and becomes the file's error after the analysis.
    answers.withoutBackground = o.noBackground;
    answers.loadCalibration = o.calibration.has_value();
    CliInteraction ui(answers);
    ui.setStage("start");
    Workstation& ws = freshSession(setup, ui, clock);
    AnalysisContext& c = ws.context();
    const bool json = o.format == "json";

    std::string error;
    // Stays empty when the background failed or an imported file could not be read; `error` then
    // says why.
    std::optional<SignalAnalysis> analysis;
    if (o.background) {
        ui.setStage("background");
        // The shared document is copied when there is one. Otherwise the file is loaded again,
        // which puts its messages into this file's `ui`.
        if (background && background->doc)
            putIntoBuffer(c, kBufFon, *background->doc, background->title);
        else if (!loadAnyIntoBuffer(ws, ui, kBufFon, *o.background, error))
            error = "the background " + error;
    }
    if (error.empty()) {
        SignalAnalysisOptions opts;
        opts.massKg = o.mass;
        opts.volume = o.volume;
        opts.detailed = o.detailed;
        opts.loadCalibration = o.calibration.has_value();
        // Keeps the stage in `ui` in step with the analysis, so that messages can be told apart by
        // stage below. Capturing `ui` by reference holds because `opts` ends before it.
        opts.stageStarted = [&ui](AnalysisStage s) { ui.setStage(analysisStageName(s)); };
        const fs::path path(file);
        // There are three ways to the spectrum: from the bytes just read for a file of the
        // program's format, by path when such a file could not be read whole, and through the
        // import for other formats. Only the first avoids a second reading.
        if (const auto bytes = programFileBytes(path)) {
            // What "Load into window" does with the file, from the bytes its format was told by.
            ui.setStage(analysisStageName(AnalysisStage::Load));
            TFrameDocument temp(c.spectrumEnv);
            if (temp.open(path, *bytes)) {
                // A spectrum without a title goes by its file name, as the shared background does
                // in runFiles.
                if (temp.title().empty()) temp.setTitle(path.filename().string());
                analysis = analyzeSignal(c, temp, temp.title(), opts);
            } else {
                analysis.emplace();
            }
        } else if (isProgramFile(path)) {
            analysis = analyzeSignal(c, path, opts);
        } else {
            ui.setStage("load");
            TFrameDocument source(ws.spectrumEnv());
            // --measurement has an effect only here; the two branches above do not look at it.
            const auto read = readSpectrumFile(path, source, o.measurement.value_or(""));
            const ImportNotes& rep = read.notes();
            for (const std::string& w : rep.warnings)
                ui.addNote(w);
            if (!rep.scaleWarning.empty()) ui.addNote(rep.scaleWarning);
            if (read && !read->measurementText.empty())
                ui.addNote("measurement " + read->measurementText);
            if (read)
                analysis = analyzeSignal(c, source, source.title(), opts);
            else
                error = read.message();
        }
        if (analysis && !analysis->loaded) error = "the spectrum cannot be loaded";
        // An open question counts only when nothing failed before it, so a file that could not be
        // loaded is reported as such and not by a question.
        if (error.empty())
            if (const CliMessage* q = ui.unanswered()) error = unansweredText(*q);
    }
    res.ok = error.empty();
    if (!res.ok) {
        // Only what was said while loading is repeated before the error. The JSON writers below
        // are still given the whole of `ui`.
        for (const CliMessage& m : ui.messages())
            if (m.stage == "load" || m.stage == "background") res.errors.push_back(messageLine(m));
        res.errors.push_back("zev-cli: " + file + ": " + error);
    }

    // A named object and not a temporary, declared before `in`, so that a reference to it would
    // stay valid while the report is written.
    const SignalAnalysis nothing;
    const AnalysisReportInput in{
        file,        analysis ? *analysis : nothing, ui, ws.signal(), ws.fon(), ws.signalFon(),
        ws.results()};
    if (!json) {
        if (res.ok) res.out = analysisText(in);
        return res;
    }
    // Builds on the buffer of the last result this thread delivered; runFiles hands the finished
    // text to recycleText after printing it.
    JsonWriter w(spareText(), 2, 2);
    w.beginObject();
    w.field("file", file);
    w.field("ok", res.ok);
    if (res.ok)
        w.nullField("error");
    else
        w.field("error", error);
    // A file that was loaded reports what was computed even when a question stopped it.
    if (analysis && analysis->loaded) {
        writeAnalysisJson(w, in);
    } else {
        writeMessagesJson(w, ui);
    }
    w.endObject();
    res.out = w.take();
    return res;
}

// ---- the commands over many files ------------------------------------------------------------

int runFiles(Options o, CliStreams io,
             const std::function<FileResult(const WorkstationSetup&, const Clock&,
                                            const std::string&, const SharedBackground*)>& work,
             const char* schema) {
    // Folders are expanded before the workspace is prepared, so a list that comes out empty ends
    // the run without touching one.
    const FileNames files = expandFolders(o.files);
    // `o` is this function's own copy and nothing below reads its names again, so their memory is
    // given up before the jobs start.
    o.files.clear();
    o.files.shrink_to_fit();
    if (files.empty()) {
        io.err << "zev-cli: the folders given hold no spectrum files\n";
        return kExitCannotStart;
    }
    const bool progress = o.progress.value_or(io.errIsTerminal);
    Console console(io, progress, files.size());
    const auto start = startWorkspace(o, console);
    if (!start) {
        console.finish();
        return kExitCannotStart;
    }
    const RunClock clock;
    // These outlive the jobs. The document is made with the session's environment and the session
    // with this `ui` and clock, so they are declared in that order and destroyed in the reverse
    // one.
    CliInteraction backgroundUi;
    std::unique_ptr<Workstation> backgroundSession;
    std::unique_ptr<TFrameDocument> backgroundDoc;
    SharedBackground background;
    if (o.background) {
        // A background that cannot be read would fail every file alike: say so once.
        backgroundSession = std::make_unique<Workstation>(start->setup, backgroundUi, clock);
        Workstation& ws = *backgroundSession;
        std::string error;
        if (!loadAnyIntoBuffer(ws, backgroundUi, kBufFon, *o.background, error)) {
            for (const std::string& m : systemMessages(backgroundUi))
                console.err(m);
            console.err("zev-cli: the background " + error);
            console.finish();
            return kExitCannotStart;
        }
        // Read once for all files when reading it says nothing; a reading with messages (a
        // calibration file that cannot be read, an imported format's notes) is repeated for
        // every file, so each file reports them as before.
        if (backgroundUi.messages().empty() && isProgramFile(*o.background)) {
            // A document of its own is needed because the trial load above put the spectrum into
            // the session's buffer. The messages are tested again after opening; if this reading
            // says something, `background` stays empty and each job loads the file itself.
            backgroundDoc = std::make_unique<TFrameDocument>(ws.spectrumEnv());
            if (backgroundDoc->open(*o.background) && backgroundUi.messages().empty()) {
                if (backgroundDoc->title().empty())
                    backgroundDoc->setTitle(o.background->filename().string());
                background = {backgroundDoc.get(), backgroundDoc->title()};
            }
        }
    }
    const bool json = o.format == "json";
    // The head and the closing brackets are written by hand, since the elements between them
    // arrive from the jobs as finished text.
    if (json)
        console.out(
            cformat("{\n  \"schema\": \"%s\",\n  \"schemaVersion\": %d,\n  \"program\": "
                    "\"zev-cli %s\",\n  \"files\": [",
                    schema, kJsonSchemaVersion, ZEV_VERSION));
    bool allOk = true;
    runJobs(
        files.size(), o.jobs > 0 ? o.jobs : defaultJobs(),
        [&](std::size_t i) {
            return work(start->setup, clock, std::string(files[i]), &background);
        },
        [&](std::size_t i, FileResult& r) {
            // The messages of a file come before its own result and after the results of earlier
            // files, because err() first writes what out() has gathered.
            for (const std::string& e : r.errors)
                console.err(e);
            // One failed file settles the exit status but does not stop the others.
            allOk = allOk && r.ok;
            if (json) {
                // Results are delivered in order, so index 0 is the first one written and a comma
                // before every later one separates them correctly.
                console.out(i == 0 ? "\n    " : ",\n    ");
                console.out(r.out);
            } else
                console.out(r.out);
            // Has to come after the printing, as it may move the text away.
            recycleText(std::move(r.out));
        },
        [&](std::size_t i) { console.completed(std::string(files[i])); });
    if (json) console.out("\n  ]\n}\n");
    console.finish();
    return allOk ? kExitOk : kExitFileFailed;
}

// Checks the arguments first, then prepares the workspace, reads IN, applies the scale, changes
// the channels and writes. OUT is not written until all earlier steps have succeeded. Failures up
// to the start of the workspace give kExitCannotStart, later ones kExitFileFailed. Everything
// printed goes through err(), so no finish() is needed.
int convertCommand(const Options& o, CliStreams io) {
    Console console(io, false, 0);
    if (o.files.size() != 2) {
        console.err("zev-cli: convert needs IN and OUT\n" + std::string(kConvertUsage));
        return kExitCannotStart;
    }
    const fs::path in = o.files[0], out = o.files[1];
    const SpectrumFormat outFormat = spectrumFormatOf(out);
    if (outFormat == SpectrumFormat::Unknown) {
        console.err("zev-cli: the format of " + out.string() +
                    " is not known by its name: use .QEL, .csv, .spe, .n42 or .chn");
        return kExitCannotStart;
    }
    // Written over itself, a measured file would keep only what the output format holds.
    std::error_code same;
    // Compares the files and not their names, so a link or another spelling of the path is found
    // too. When OUT does not exist yet the result is false and the conversion goes on.
    if (fs::equivalent(in, out, same)) {
        console.err("zev-cli: " + in.string() + " and " + out.string() +
                    " are the same file: the conversion is written to another");
        return kExitCannotStart;
    }
    std::optional<std::vector<std::pair<double, double>>> scale;
    // Parsed before the workspace is prepared, so a mistyped scale is refused without any change
    // on disk.
    if (o.scale && !(scale = parseScale(*o.scale))) {
        console.err("zev-cli: --scale takes CH:E points separated by commas");
        return kExitCannotStart;
    }
    const auto start = startWorkspace(o, console);
    if (!start) return kExitCannotStart;
    const RunClock clock;
    CliInteraction ui;
    ui.setStage("load");
    SpectrumEnv env = start->setup.spectrumEnv(&ui, &clock);
    TFrameDocument doc(env);
    const auto read = readSpectrumFile(in, doc, o.measurement.value_or(""));
    const ImportNotes& rep = read.notes();
    for (const CliMessage& m : ui.messages())
        console.err(read ? "zev-cli: " + in.string() + ": warning: " + messageLine(m)
                         : messageLine(m));
    for (const std::string& w : rep.warnings)
        console.err("zev-cli: " + in.string() + ": warning: " + w);
    // A warning about the scale of the file has no meaning once --scale replaces that scale.
    if (!rep.scaleWarning.empty() && !scale)
        console.err("zev-cli: " + in.string() + ": warning: " + rep.scaleWarning);
    if (!read) {
        console.err("zev-cli: " + in.string() + ": " + read.message());
        return kExitFileFailed;
    }
    if (!read->measurementText.empty())
        console.err("zev-cli: " + in.string() + ": measurement " + read->measurementText);
    // A copy, so the changes below leave the document as it was read.
    Frame_qel record = *doc.record();
    MeasurementTimes times = read->times;
    std::string error;
    // The scale has to come before the rebinning, as its points are given in channels of IN. If
    // 1024 channels had already become 512, a point at channel 800 would lie beyond the end.
    if (scale && !setScalePoints(record, *scale, &error)) {
        console.err("zev-cli: --scale: " + error);
        return kExitFileFailed;
    }
    if (o.channels) {
        // parseArgs only makes sure of a whole number, 0 included; which counts are possible is
        // decided by rebinRecord, whose message is shown.
        auto r = rebinRecord(record, *o.channels);
        if (!r) {
            console.err("zev-cli: --channels: " + r.message());
            return kExitFileFailed;
        }
        record = std::move(*r);
    }
    // Asked of the record after scale and channels were changed, so the warnings fit what is
    // written. They do not stop the writing.
    for (const std::string& loss : writeLosses(record, outFormat))
        console.err("zev-cli: " + out.string() + ": warning: " + loss);
    const std::string bytes = spectrumFileBytes(record, outFormat, times);
    // An OUT without a folder part lies in the current folder, so that is where leftovers of
    // killed runs are looked for.
    removeStaleTempFiles(out.has_parent_path() ? out.parent_path() : fs::path("."));
    if (!writeFileAtomic(out, bytes, &error)) {
        console.err("zev-cli: " + out.string() + " cannot be written: " + error);
        return kExitFileFailed;
    }
    return kExitOk;
}

}  // namespace

// Decides in a fixed order: usage errors, --version, help, convert, then the commands over many
// files. Everything before convert is answered without a workspace. The callbacks given to
// runFiles hold `o` by reference, which is sound because runFiles returns only after its threads
// have joined.
int runCli(const std::vector<std::string>& args, CliStreams io) {
    Options o;
    std::string error;
    if (!parseArgs(args, o, error)) {
        io.err << "zev-cli: " << error << "\n"
               << "Try \"zev-cli --help\".\n";
        return kExitCannotStart;
    }
    if (o.version) {
        io.out << "zev-cli " << ZEV_VERSION << "\n";
        return kExitOk;
    }
    // An empty command gets this far only together with --help, since parseArgs refuses it
    // otherwise and --version was answered above.
    if (o.command.empty() || o.command == "help") {
        // Only the first name after `help` is looked at.
        const std::string topic = o.command == "help" && !o.files.empty() ? o.files[0] : "";
        if (topic == "info")
            io.out << kInfoUsage;
        else if (topic == "analyze")
            io.out << kAnalyzeUsage;
        else if (topic == "convert")
            io.out << kConvertUsage;
        else if (topic.empty())
            io.out << kMainUsage;
        else {
            io.err << "zev-cli: unknown command \"" << topic << "\"\n";
            return kExitCannotStart;
        }
        return kExitOk;
    }
    if (o.help) {
        // parseArgs admits only known commands and `help` was handled above, so the last case can
        // only be convert.
        io.out << (o.command == "info"      ? kInfoUsage
                   : o.command == "analyze" ? kAnalyzeUsage
                                            : kConvertUsage);
        return kExitOk;
    }
    if (o.command == "convert") return convertCommand(o, io);
    // convert checks its own number of names, so this test concerns info and analyze alone.
    if (o.files.empty()) {
        io.err << "zev-cli: " << o.command << " needs at least one FILE\n"
               << "Try \"zev-cli " << o.command << " --help\".\n";
        return kExitCannotStart;
    }
    if (o.command == "info")
        return runFiles(
            o, io,
            [&o](const WorkstationSetup& s, const Clock& c, const std::string& f,
                 const SharedBackground*) {
                return infoFile(s, c, f, o.format == "json", o.measurement.value_or(""));
            },
            "zev-cli/info");
    return runFiles(
        o, io,
        [&o](const WorkstationSetup& s, const Clock& c, const std::string& f,
             const SharedBackground* background) { return analyzeFile(s, o, c, f, background); },
        "zev-cli/analyze");
}

}  // namespace zev
