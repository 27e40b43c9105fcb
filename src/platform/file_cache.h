#pragma once
// The settings and calibration files are read by every lookup and every spectrum read, many
// times a second in a batch. Their bytes are kept here between reads and handed out again while
// the file on disk is unchanged: same device and inode, size, modification and change times.
// A file changed less than a moment before it was read may still change within the same tick
// of the file system's clock, so such a reading is never trusted again; and any file this
// process writes drops every kept reading. Changes on disk are therefore seen at the next read,
// as if the file were read every time.
#include <filesystem>
#include <memory>
#include <string>

#include "platform/atomic_file.h"

namespace zev {

// The whole file, or nullptr when it cannot be read by readFileBytes' rule (regular files of at
// most `maxBytes` only; *why says what failed).
std::shared_ptr<const std::string> readFileShared(const std::filesystem::path& path,
                                                  std::size_t maxBytes = kDefaultReadCap,
                                                  ReadFailure* why = nullptr);

// std::filesystem::exists(path). Inside a scope (below), from the process's second on, a name
// found missing is watched for: while nothing is created or renamed to it, the next scopes are
// told it is missing without a look at the disk.
bool pathExists(const std::filesystem::path& path);

// Forgets every kept reading. writeFileAtomic calls it.
void forgetFileReadings();

// One piece of work on this thread (zev-cli's analysis of one file) that reads the same files
// again and again: inside it, a kept reading checked against the disk once is handed out again
// without another check, so a change on disk by another program is seen by the next piece of
// work instead of half-way through this one. A file this process writes is checked again at
// once. Scopes nest; only the outermost counts. From the process's second scope on, the kept
// files are watched (inotify): a scope begins by taking the events queued so far, and a file
// none of them names is not looked at again; one that is named, or cannot be watched (not a
// regular file, a symbolic link, a file system other than a local one), is checked as before.
class FileReadingScope {
  public:
    FileReadingScope();
    ~FileReadingScope();
    FileReadingScope(const FileReadingScope&) = delete;
    FileReadingScope& operator=(const FileReadingScope&) = delete;
};

// Test hook: how old (seconds) a file's times must be for a reading of it to be kept; 2 unless
// a test sets it. Only tests call this.
void setFileSettleSecondsForTesting(double seconds);

}  // namespace zev
