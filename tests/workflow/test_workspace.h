/*
 * Gives a test its own directory below the system's temporary one and keeps `paths` in step with
 * it: the constructor fills the directory from the source resources, and write and remove derive
 * `paths` again after each change.
 */
#pragma once
// A fresh copy of the default workspace for one test, removed afterwards.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/paths.h"

namespace zev::test {

class DefaultWorkspace {
  public:
    DefaultWorkspace() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Suite, test name and process id form the path, so test processes running side by side
        // stay apart; a second object in the same test would wipe the first one's directory.
        dir_ = std::filesystem::temp_directory_path() /
               (std::string("zev_wf_") + info->test_suite_name() + "_" + info->name() + "_" +
                std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        std::string error;
        EXPECT_TRUE(prepareWorkspace(
            dir_, std::filesystem::path(ZEV_SOURCE_RESOURCES) / "workspace", &error))
            << error;
        paths = Paths::fromWorkspace(dir_);
    }
    ~DefaultWorkspace() { std::filesystem::remove_all(dir_); }
    DefaultWorkspace(const DefaultWorkspace&) = delete;
    DefaultWorkspace& operator=(const DefaultWorkspace&) = delete;

    std::filesystem::path write(const std::string& name, const std::string& bytes) {
        const auto p = dir_ / name;
        std::filesystem::create_directories(p.parent_path());
        // The unnamed stream closes at the end of this statement, so the bytes are in the file
        // before `paths` is derived again.
        std::ofstream(p, std::ios::binary) << bytes;
        paths = Paths::fromWorkspace(dir_);
        return p;
    }
    void remove(const std::string& name) {
        std::filesystem::remove(dir_ / name);
        paths = Paths::fromWorkspace(dir_);
    }
    const std::filesystem::path& dir() const { return dir_; }
    Paths paths;

  private:
    std::filesystem::path dir_;
};

}  // namespace zev::test
