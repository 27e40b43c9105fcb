#pragma once
// Scratch folders for tests: each one fresh and empty, named after the running test so a
// leftover shows whose it is, and removed with all it holds when the object goes.
#include <filesystem>
#include <string>
#include <string_view>

namespace zev::test {

class TempDir {
  public:
    // A new folder "<prefix>_<suite>_<test>-XXXXXX" in the system's temporary directory.
    explicit TempDir(std::string_view prefix = "zev");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& name) const {
        return path_ / name;
    }
    // Writes `bytes` as they are to `name` below the folder, making the folders on the way.
    std::filesystem::path write(const std::filesystem::path& name, std::string_view bytes) const;

  private:
    std::filesystem::path path_;
};

// Writes `bytes` as they are (no recoding, no line-end change), making the parent folders.
void writeBytes(const std::filesystem::path& path, std::string_view bytes);
// The bytes of a file, or "<missing>" when it cannot be read.
std::string readBytes(const std::filesystem::path& path);

}  // namespace zev::test
