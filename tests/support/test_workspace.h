#pragma once
// A throw-away workspace for one test: a scratch folder and the Paths of it, kept up to date
// with every file written or removed through it.
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/paths.h"
#include "support/temp_dir.h"

namespace zev::test {

class TestWorkspace {
  public:
    explicit TestWorkspace(std::string_view prefix = "zev_ws");
    // Also lifts a write fault a test may have left armed.
    ~TestWorkspace();
    TestWorkspace(const TestWorkspace&) = delete;
    TestWorkspace& operator=(const TestWorkspace&) = delete;

    std::filesystem::path write(const std::string& name, const std::string& bytes);
    void remove(const std::string& name);
    std::string read(const std::filesystem::path& p) const { return readBytes(p); }
    const std::filesystem::path& dir() const { return dir_.path(); }

  protected:
    // Names resolve without regard to case, so the paths follow the files that are there.
    void refresh() { paths = Paths::fromWorkspace(dir_.path()); }

  private:
    TempDir dir_;

  public:
    Paths paths;
};

// A workspace holding a copy of the program's default workspace files.
class DefaultWorkspace : public TestWorkspace {
  public:
    explicit DefaultWorkspace(std::string_view prefix = "zev_wf");
};

}  // namespace zev::test
