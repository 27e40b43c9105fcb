#include "platform/file_cache.h"

#include <sys/stat.h>

#include <atomic>
#include <ctime>
#include <list>
#include <mutex>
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
};

struct Cache {
    std::mutex m;
    std::unordered_map<std::string, std::list<std::pair<std::string, Reading>>::iterator> index;
    std::list<std::pair<std::string, Reading>> recent;  // most recently used first
    std::atomic<double> settleSeconds{2.0};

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
    Identity before;
    const bool regular = identify(path, before);
    if (regular) {
        std::lock_guard<std::mutex> lock(c.m);
        const auto it = c.index.find(key);
        if (it != c.index.end()) {
            if (it->second->second.id == before) {
                c.recent.splice(c.recent.begin(), c.recent, it->second);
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
        c.recent.emplace_front(key, Reading{after, shared});
        c.index[key] = c.recent.begin();
        tScope.keep(key, shared);
        if (c.recent.size() > kReadingsKept) {
            c.index.erase(c.recent.back().first);
            c.recent.pop_back();
        }
    }
    return shared;
}

void forgetFileReadings() {
    ++gGeneration;
    Cache& c = cache();
    std::lock_guard<std::mutex> lock(c.m);
    c.index.clear();
    c.recent.clear();
}

void setFileSettleSecondsForTesting(double seconds) {
    cache().settleSeconds = seconds;
}

}  // namespace zev
