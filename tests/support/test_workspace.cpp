/*
 * Every change of the folder made here ends in refresh(), so `paths` names the files now present;
 * the destructor clears the write fault.
 */
#include "support/test_workspace.h"

#include <gtest/gtest.h>

#include "platform/atomic_file.h"

namespace zev::test {

TestWorkspace::TestWorkspace(std::string_view prefix)
    : dir_(prefix), paths(Paths::fromWorkspace(dir_.path())) {}

TestWorkspace::~TestWorkspace() {
    setWriteFaultForTesting(std::nullopt);
}

std::filesystem::path TestWorkspace::write(const std::string& name, const std::string& bytes) {
    const auto p = dir_.write(name, bytes);
    refresh();
    return p;
}

void TestWorkspace::remove(const std::string& name) {
    std::filesystem::remove(dir_ / name);
    refresh();
}

DefaultWorkspace::DefaultWorkspace(std::string_view prefix) : TestWorkspace(prefix) {
    std::string error;
    EXPECT_TRUE(
        prepareWorkspace(dir(), std::filesystem::path(ZEV_SOURCE_RESOURCES) / "workspace", &error))
        << error;
    // The base constructor resolved the paths before the default files were copied in, so they are
    // resolved again.
    refresh();
}

}  // namespace zev::test
