/*
 * Writes files so that a reader finds either the old or the new content, and reads regular files
 * under a size limit. A write goes through a uniquely named temporary, which is synced, closed and
 * renamed over the target, in that order. The temporary's name carries the writer's pid, which
 * lets removeStaleTempFiles tell leftovers of dead processes from writes in progress. Both public
 * readers share readRegularFile and differ in whether reaching the limit is a failure or the end.
 */
#include "platform/atomic_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <sstream>

#include "platform/file_cache.h"

namespace zev {

namespace {

// Stays in force for later writes until it is set again, not just for the next one.
std::optional<std::size_t> g_faultAt;

void setError(std::string* error, const std::string& what) {
    if (error) *error = what;
}

std::string tempNameFor(const std::filesystem::path& path) {
    // Tells apart several writes to one target within this process; atomic, so threads do not draw
    // the same number.
    static std::atomic<unsigned> counter{0};
    return atomicTempName(path, ::getpid(), counter++);
}

bool allDigits(std::string_view s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// The writer's pid when `name` has the form of an atomic write's temporary.
std::optional<long> tempFileOwner(std::string_view name) {
    if (name.size() < 2 || name[0] != '.') return std::nullopt;
    // The last ".tmp" counts, as the target's own name may contain one. For ".data.txt.tmp4321_7"
    // the tail is "4321_7" and the result 4321. A position below 2 would leave no target name
    // after the dot.
    const std::size_t tmp = name.rfind(".tmp");
    if (tmp == std::string_view::npos || tmp < 2) return std::nullopt;
    const std::string_view tail = name.substr(tmp + 4);
    const std::size_t bar = tail.find('_');
    if (bar == std::string_view::npos) return std::nullopt;
    const std::string_view pid = tail.substr(0, bar), n = tail.substr(bar + 1);
    // At most nine digits, so that stol cannot overflow and throw.
    if (!allDigits(pid) || !allDigits(n) || pid.size() > 9) return std::nullopt;
    return std::stol(std::string(pid));
}

bool processAlive(long pid) {
    // For kill, 0 and negative numbers mean process groups, not one process. Signal 0 delivers
    // nothing and just tests whether the pid exists.
    if (pid <= 0) return false;
    // EPERM: it exists but belongs to someone else, so it may still be writing.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

}  // namespace

std::string atomicTempName(const std::filesystem::path& path, long pid, unsigned n) {
    std::ostringstream s;
    s << '.' << path.filename().string() << ".tmp" << pid << '_' << n;
    return s.str();
}

int removeStaleTempFiles(const std::filesystem::path& dir) {
    int removed = 0;
    std::error_code ec;
    // A folder that cannot be opened sets ec and gives 0; an error on the way ends the scan with
    // the count so far.
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::optional<long> owner = tempFileOwner(it->path().filename().string());
        if (!owner || processAlive(*owner)) continue;
        std::error_code kind;
        // is_regular_file follows links, so links need a test of their own.
        if (!it->is_regular_file(kind) || it->is_symlink(kind)) continue;
        std::error_code gone;
        if (std::filesystem::remove(it->path(), gone)) ++removed;
    }
    return removed;
}

void setWriteFaultForTesting(std::optional<std::size_t> failAtByte) {
    g_faultAt = failAtByte;
}

bool writeFileAtomic(const std::filesystem::path& path, std::string_view bytes,
                     std::string* error) {
    std::filesystem::path dir = path.parent_path();
    // A bare file name has no parent, yet the folder is opened by name after the rename.
    if (dir.empty()) dir = ".";
    // rename works within one file system, hence the target's own folder.
    const std::filesystem::path temp = dir / tempNameFor(path);
    // O_EXCL refuses an existing file or link of that name instead of writing into it.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        setError(error,
                 std::string("cannot create ") + temp.string() + ": " + std::strerror(errno));
        return false;
    }
    // Keep the permissions of a file being replaced.
    struct stat st {};
    // fchmod is not subject to the umask, unlike the mode given to open. The mask drops the file
    // type bits.
    if (::stat(path.c_str(), &st) == 0) ::fchmod(fd, st.st_mode & 07777);

    auto fail = [&](const std::string& what) {
        // Saved first, because close and unlink may change errno.
        int e = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        setError(error, what + ": " + std::strerror(e));
        return false;
    };

    std::size_t limit = bytes.size();
    bool injected = false;
    // A fault at exactly the size counts too: for 10 bytes, 10 writes them all and then fails,
    // while 11 has no effect.
    if (g_faultAt && *g_faultAt < bytes.size() + 1) {
        limit = *g_faultAt;
        injected = true;
    }
    std::size_t done = 0;
    // write may take fewer bytes than asked, so it goes on from where it stopped.
    while (done < limit) {
        ssize_t n = ::write(fd, bytes.data() + done, limit - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail("cannot write " + path.string());
        }
        done += static_cast<std::size_t>(n);
    }
    if (injected) {
        errno = ENOSPC;
        return fail("cannot write " + path.string());
    }
    // Without this, a crash after the rename could leave the new name on data that never reached
    // the disk.
    if (::fsync(fd) != 0) return fail("cannot flush " + path.string());
    // Does not use fail, which would close the descriptor a second time and might hit one that
    // another thread has just opened.
    if (::close(fd) != 0) {
        int e = errno;
        ::unlink(temp.c_str());
        setError(error, "cannot close " + path.string() + ": " + std::strerror(e));
        return false;
    }
    // Whatever this process wrote is read from the disk again.
    forgetFileReadings();
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        int e = errno;
        ::unlink(temp.c_str());
        setError(error, "cannot replace " + path.string() + ": " + std::strerror(e));
        return false;
    }
    // Make the rename itself durable.
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Best effort: the target is already replaced, so a failure here is not reported.
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

namespace {

// Reads a regular file: all of it when `whole` (failing past `maxBytes`), else its first
// `maxBytes` bytes.
std::optional<std::string> readRegularFile(const std::filesystem::path& path, std::size_t maxBytes,
                                           bool whole, ReadFailure* why) {
    auto failed = [why](ReadFailure f) -> std::optional<std::string> {
        if (why) *why = f;
        return std::nullopt;
    };
    if (why) *why = ReadFailure::None;
    // O_NONBLOCK so that a FIFO in place of the file cannot hold the open; it is refused below.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return failed(errno == ENOENT || errno == ENOTDIR ? ReadFailure::Missing
                                                          : ReadFailure::Unreadable);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    // Asks the open descriptor, not the path, so the checks and the reads concern the same file
    // even if the path is replaced meanwhile.
    if (::fstat(fd, &st) != 0) return failed(ReadFailure::Unreadable);
    if (!S_ISREG(st.st_mode)) return failed(ReadFailure::NotRegular);
    if (whole && (st.st_size < 0 || static_cast<std::uintmax_t>(st.st_size) > maxBytes))
        return failed(ReadFailure::TooLarge);
    std::string bytes;
    bytes.reserve(
        std::min<std::size_t>(static_cast<std::size_t>(std::max<off_t>(st.st_size, 0)), maxBytes));
    // The size may change while reading; the cap holds whatever the file does meanwhile.
    char buffer[1 << 16];
    // In head mode the loop stops once the limit is reached. In whole mode it goes on to the end
    // of the file, so that a file that has grown past the limit is noticed.
    while (bytes.size() < maxBytes || whole) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return failed(ReadFailure::Unreadable);
        }
        if (n == 0) break;
        const std::size_t got = static_cast<std::size_t>(n);
        if (bytes.size() + got > maxBytes) {
            if (whole) return failed(ReadFailure::TooLarge);
            // For a head of 100000 bytes from a larger file, the first full buffer gives 65536 and
            // the second is cut to 34464.
            bytes.append(buffer, maxBytes - bytes.size());
            break;
        }
        bytes.append(buffer, got);
        // A short read that brought the size the file had when opened is its end: no read
        // more just to be told so.
        if (got < sizeof buffer && bytes.size() >= static_cast<std::size_t>(st.st_size)) break;
    }
    return bytes;
}

}  // namespace

std::optional<std::string> readFileBytes(const std::filesystem::path& path, std::size_t maxBytes,
                                         ReadFailure* why) {
    return readRegularFile(path, maxBytes, true, why);
}

std::optional<std::string> readFileHead(const std::filesystem::path& path, std::size_t size,
                                        ReadFailure* why) {
    return readRegularFile(path, size, false, why);
}

}  // namespace zev
