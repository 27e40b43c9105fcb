#include "platform/file_cache.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <list>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/atomic_file.h"

namespace zev {

namespace {

// Past files of 1 MiB a reading is not worth keeping; the system's settings files are a few KiB.
constexpr std::size_t kLargestKept = 1 << 20;
constexpr std::size_t kReadingsKept = 32;

struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    bool operator==(const Identity& o) const {
        return device == o.device && inode == o.inode && size == o.size &&
               modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec &&
               changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
    }
};

bool identify(const std::filesystem::path& path, Identity& id) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    id.device = st.st_dev;
    id.inode = st.st_ino;
    id.size = st.st_size;
    id.modified = st.st_mtim;
    id.changed = st.st_ctim;
    return true;
}

double secondsSince(const timespec& t, const timespec& now) {
    return static_cast<double>(now.tv_sec - t.tv_sec) + (now.tv_nsec - t.tv_nsec) * 1e-9;
}

struct Reading {
    Identity id;
    std::shared_ptr<const std::string> bytes;
    // Checked against the disk while the change watch saw no event of the file: a scope takes
    // it without another check.
    bool watched = false;
};

// Another program's change of a kept file, told by the kernel instead of found by a check of
// the file at every piece of work. An event is queued by the call that makes the change, so the
// events read at the start of a scope hold every change made before it. A file is watched when
// the kernel tells every change of it: a regular file, not a symbolic link, on a local file
// system. Its folder is watched for its name (the file created, removed, renamed or replaced),
// the file itself for its contents and attributes (written through any of its names). Any event
// of a file, a watch the kernel drops or a lost event makes the file checked as before. What
// happens to the folders above (a folder on the way renamed or replaced) is no change of the
// file and is not watched.
class ChangeWatch {
  public:
    ~ChangeWatch() {
        if (fd_ >= 0) ::close(fd_);
    }

    // Whether `path` is now watched (so that a check of it from now on stays good until an
    // event says otherwise).
    bool watch(const std::string& path) {
        const auto known = watchable_.find(path);
        if (known != watchable_.end() && !known->second) return false;
        if (watched_.count(path)) return true;
        // The settings and calibration files are a handful; others are checked as before.
        if (known == watchable_.end() && watchable_.size() >= kMostFiles) return false;
        const bool ok = addWatches(path);
        if (!ok) unwatch(path);
        watchable_[path] = ok;
        return ok;
    }

    // Whether the missing `path` is now watched for its coming: its folder is watched for its
    // name, and the name was still missing once the watch was on.
    bool watchMissing(const std::string& path) {
        if (watched_.count(path)) return true;
        if (watched_.size() >= kMostFiles) return false;
        const bool ok = addWatches(path, true);
        if (!ok) unwatch(path);
        return ok;
    }

    // Reads the events queued so far; `changed` is called with the path of each file whose
    // check no longer holds, `everything` when events were lost.
    template <class Changed, class Everything>
    void drain(Changed&& changed, Everything&& everything) {
        if (fd_ < 0) return;
        alignas(inotify_event) char buffer[16384];
        for (;;) {
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
                if (e->mask & IN_Q_OVERFLOW) {
                    for (const auto& [path, wds] : watched_)
                        changed(path);
                    watched_.clear();
                    depends_.clear();
                    everything();
                    continue;
                }
                const std::string_view name =
                    e->len ? std::string_view(e->name, strnlen(e->name, e->len))
                           : std::string_view();
                const bool self =
                    e->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT);
                const auto it = depends_.find(e->wd);
                if (it == depends_.end()) continue;
                std::vector<std::string> hit;
                for (const Dependence& d : it->second)
                    if (d.name.empty() || self || name.empty() || name == d.name)
                        hit.push_back(d.path);
                if (e->mask & IN_IGNORED) depends_.erase(e->wd);
                for (const std::string& path : hit) {
                    unwatch(path);
                    changed(path);
                }
            }
        }
    }

    void forgetFiles() { watchable_.clear(); }

  private:
    struct Dependence {
        std::string path;  // the watched file
        std::string name;  // the file's name in this folder; empty: the file itself
    };
    static constexpr std::size_t kMostFiles = 64;
    static constexpr uint32_t kFolderEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                              IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF |
                                              IN_ONLYDIR;
    static constexpr uint32_t kFileEvents =
        IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF | IN_DONT_FOLLOW;

    static bool localFileSystem(const std::string& folder) {
        struct statfs fs {};
        if (::statfs(folder.c_str(), &fs) != 0) return false;
        switch (static_cast<unsigned long>(fs.f_type)) {
            case 0xEF53:      // ext2, ext3, ext4
            case 0x01021994:  // tmpfs
            case 0x9123683E:  // btrfs
            case 0x58465342:  // xfs
                return true;
            default:
                return false;
        }
    }

    bool addWatches(const std::string& path, bool missing = false) {
        const std::filesystem::path given(path);
        if (!given.has_filename()) return false;
        // A name relative to the working folder (zev-cli's --calibration calibration.REP) is
        // watched by its full name; the folder that name reaches must be the one the relative
        // name reaches, which is checked once the watch is on it.
        std::error_code error;
        const std::filesystem::path p =
            given.is_absolute() ? given : std::filesystem::absolute(given, error);
        if (error || !p.has_parent_path()) return false;
        const std::string folder = p.parent_path().string();
        if (fd_ < 0) fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ < 0) return false;
        // Watched first, then looked at, so that nothing can change unseen between the two.
        std::vector<int>& wds = watched_[path];
        const int folderWd = ::inotify_add_watch(fd_, folder.c_str(), kFolderEvents);
        if (folderWd < 0) return false;
        wds.push_back(folderWd);
        depends_[folderWd].push_back({path, p.filename().string()});
        if (!given.is_absolute()) {
            const std::filesystem::path near = given.parent_path();
            struct stat watchedFolder {
            }, nearFolder{};
            if (::stat(folder.c_str(), &watchedFolder) != 0 ||
                ::stat(near.empty() ? "." : near.c_str(), &nearFolder) != 0 ||
                watchedFolder.st_dev != nearFolder.st_dev ||
                watchedFolder.st_ino != nearFolder.st_ino)
                return false;
        }
        if (missing) {
            struct stat st {};
            return ::lstat(path.c_str(), &st) != 0 && errno == ENOENT && localFileSystem(folder);
        }
        const int fileWd = ::inotify_add_watch(fd_, p.c_str(), kFileEvents);
        if (fileWd < 0) return false;
        wds.push_back(fileWd);
        depends_[fileWd].push_back({path, std::string()});
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
        return localFileSystem(folder);
    }

    void unwatch(const std::string& path) {
        const auto it = watched_.find(path);
        if (it == watched_.end()) return;
        for (int wd : it->second) {
            const auto d = depends_.find(wd);
            if (d == depends_.end()) continue;
            auto& list = d->second;
            list.erase(std::remove_if(list.begin(), list.end(),
                                      [&](const Dependence& x) { return x.path == path; }),
                       list.end());
            // The kernel's watch stays: another file may share the folder, and adding it
            // again gives the same one.
        }
        watched_.erase(it);
    }

    int fd_ = -1;
    std::unordered_map<std::string, std::vector<int>> watched_;  // file: its watches
    std::unordered_map<int, std::vector<Dependence>> depends_;   // watch: who depends on it
    std::unordered_map<std::string, bool> watchable_;            // what addWatches decided
};

struct Cache {
    std::mutex m;
    std::unordered_map<std::string, std::list<std::pair<std::string, Reading>>::iterator> index;
    std::list<std::pair<std::string, Reading>> recent;  // most recently used first
    std::atomic<double> settleSeconds{2.0};
    ChangeWatch watch;
    // Names found missing whose folder the change watch watches for them.
    std::unordered_map<std::string, bool> missing;

    void forget(const std::string& key) {
        const auto it = index.find(key);
        if (it == index.end()) return;
        recent.erase(it->second);
        index.erase(it);
    }
};

Cache& cache() {
    static Cache c;
    return c;
}

// Scopes begun in this process. A single piece of work gains nothing from watching its files,
// so they are watched from the second on.
std::atomic<uint64_t> gScopes{0};

// Every forgetFileReadings() starts a new generation; what a scope checked in an older one is
// checked again.
std::atomic<uint64_t> gGeneration{0};

// The readings this thread's open scope has checked, by path.
struct ScopeReadings {
    int depth = 0;
    uint64_t generation = 0;
    std::vector<std::pair<std::string, std::shared_ptr<const std::string>>> checked;

    std::shared_ptr<const std::string> find(const std::string& key) {
        if (depth == 0 || generation != gGeneration.load()) return nullptr;
        for (const auto& [k, bytes] : checked)
            if (k == key) return bytes;
        return nullptr;
    }
    void keep(const std::string& key, const std::shared_ptr<const std::string>& bytes) {
        if (depth == 0) return;
        const uint64_t now = gGeneration.load();
        if (generation != now) {
            checked.clear();
            generation = now;
        }
        for (auto& [k, b] : checked)
            if (k == key) {
                b = bytes;
                return;
            }
        checked.emplace_back(key, bytes);
    }
};
thread_local ScopeReadings tScope;

}  // namespace

FileReadingScope::FileReadingScope() {
    if (tScope.depth++ == 0) {
        tScope.checked.clear();
        tScope.generation = gGeneration.load();
        ++gScopes;
        // What changed before this piece of work is seen by it.
        Cache& c = cache();
        std::lock_guard<std::mutex> lock(c.m);
        c.watch.drain(
            [&c](const std::string& path) {
                if (const auto it = c.index.find(path); it != c.index.end())
                    it->second->second.watched = false;
                c.missing.erase(path);
            },
            [&c] {
                for (auto& entry : c.recent)
                    entry.second.watched = false;
                c.missing.clear();
            });
    }
}

FileReadingScope::~FileReadingScope() {
    if (--tScope.depth == 0) tScope.checked.clear();
}

std::shared_ptr<const std::string> readFileShared(const std::filesystem::path& path,
                                                  std::size_t maxBytes, ReadFailure* why) {
    if (why) *why = ReadFailure::None;
    Cache& c = cache();
    const std::string key = path.string();
    if (auto checked = tScope.find(key)) {
        if (checked->size() > maxBytes) {
            if (why) *why = ReadFailure::TooLarge;
            return nullptr;
        }
        return checked;
    }
    // In a scope, a kept reading that the change watch vouches for needs no check.
    if (tScope.depth > 0) {
        std::lock_guard<std::mutex> lock(c.m);
        const auto it = c.index.find(key);
        if (it != c.index.end() && it->second->second.watched) {
            c.recent.splice(c.recent.begin(), c.recent, it->second);
            tScope.keep(key, it->second->second.bytes);
            if (it->second->second.bytes->size() > maxBytes) {
                if (why) *why = ReadFailure::TooLarge;
                return nullptr;
            }
            return it->second->second.bytes;
        }
    }
    // Watched before the file is looked at, so that a change after the look is told.
    bool watched = false;
    if (tScope.depth > 0 && gScopes.load() > 1) {
        std::lock_guard<std::mutex> lock(c.m);
        watched = c.watch.watch(key);
    }
    Identity before;
    const bool regular = identify(path, before);
    if (regular) {
        std::lock_guard<std::mutex> lock(c.m);
        const auto it = c.index.find(key);
        if (it != c.index.end()) {
            if (it->second->second.id == before) {
                c.recent.splice(c.recent.begin(), c.recent, it->second);
                it->second->second.watched = watched;
                tScope.keep(key, it->second->second.bytes);
                if (it->second->second.bytes->size() > maxBytes) {
                    if (why) *why = ReadFailure::TooLarge;
                    return nullptr;
                }
                return it->second->second.bytes;
            }
            c.forget(key);
        }
    } else {
        std::lock_guard<std::mutex> lock(c.m);
        c.forget(key);
    }

    auto bytes = readFileBytes(path, maxBytes, why);
    if (!bytes) return nullptr;
    auto shared = std::make_shared<const std::string>(std::move(*bytes));
    // Kept only when the file stood still while it was read and has been still for a moment
    // before: a change within the same clock tick would otherwise go unseen.
    Identity after;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const double settle = c.settleSeconds.load();
    if (regular && identify(path, after) && after == before && shared->size() <= kLargestKept &&
        secondsSince(after.modified, now) >= settle && secondsSince(after.changed, now) >= settle) {
        std::lock_guard<std::mutex> lock(c.m);
        c.forget(key);
        c.recent.emplace_front(key, Reading{after, shared, watched});
        c.index[key] = c.recent.begin();
        tScope.keep(key, shared);
        if (c.recent.size() > kReadingsKept) {
            c.index.erase(c.recent.back().first);
            c.recent.pop_back();
        }
    }
    return shared;
}

bool pathExists(const std::filesystem::path& path) {
    const std::string key = path.string();
    const bool watching = tScope.depth > 0 && gScopes.load() > 1;
    Cache& c = cache();
    if (watching) {
        std::lock_guard<std::mutex> lock(c.m);
        if (c.missing.count(key)) return false;
    }
    // As std::filesystem::exists: the name reaches something, through any links.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return true;
    if (watching && errno == ENOENT) {
        std::lock_guard<std::mutex> lock(c.m);
        if (c.watch.watchMissing(key)) c.missing[key] = true;
    }
    return false;
}

void forgetFileReadings() {
    ++gGeneration;
    Cache& c = cache();
    std::lock_guard<std::mutex> lock(c.m);
    c.index.clear();
    c.recent.clear();
    c.missing.clear();
    c.watch.forgetFiles();
}

void setFileSettleSecondsForTesting(double seconds) {
    cache().settleSeconds = seconds;
}

}  // namespace zev
