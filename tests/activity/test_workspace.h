/*
 * Gives a test its own directory under the system's temporary path, lets it write and read files
 * there, and removes the directory when the workspace is destroyed.
 */
#pragma once
// A throw-away workspace for the tests of the activity and protocol operations.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "platform/atomic_file.h"
#include "platform/paths.h"

namespace zev::test {

class TestWorkspace {
  public:
    TestWorkspace() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id keeps parallel runs of one test apart. info is null outside a running
        // test, so a workspace cannot be a global.
        dir_ = std::filesystem::temp_directory_path() /
               (std::string("zev_ws_") + info->test_suite_name() + "_" + info->name() + "_" +
                std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        paths = Paths::fromWorkspace(dir_);
    }
    ~TestWorkspace() {
        // Clears an injected write fault, which would otherwise reach the next test.
        setWriteFaultForTesting(std::nullopt);
        std::filesystem::remove_all(dir_);
    }
    std::filesystem::path write(const std::string& name, const std::string& bytes) {
        const auto p = dir_ / name;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
        // Derived again now that the file exists; copies of paths taken earlier are not updated.
        paths = Paths::fromWorkspace(dir_);
        return p;
    }
    std::string read(const std::filesystem::path& p) const {
        return readFileBytes(p).value_or("<missing>");
    }
    const std::filesystem::path& dir() const { return dir_; }
    Paths paths;

  private:
    std::filesystem::path dir_;
};

}  // namespace zev::test
