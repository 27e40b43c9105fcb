#pragma once
// The files the user opened, loaded or saved last, newest first, kept in the workspace's main
// settings file (section "Recent", keys File1 ... File8) so the next session offers them too.
#include <filesystem>
#include <vector>

namespace zev {

class RecentFiles {
  public:
    static constexpr int kMax = 8;

    explicit RecentFiles(std::filesystem::path iniPath);

    const std::vector<std::filesystem::path>& files() const { return files_; }
    // Puts `file` first (an earlier place of the same file is dropped) and writes the list.
    void add(const std::filesystem::path& file);
    // Drops `file` (one that no longer opens) and writes the list.
    void remove(const std::filesystem::path& file);

  private:
    void write() const;

    std::filesystem::path ini_;
    std::vector<std::filesystem::path> files_;
};

}  // namespace zev
