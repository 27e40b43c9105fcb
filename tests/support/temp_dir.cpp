/*
 * Makes a uniquely named folder for a test, writes and reads raw bytes, and deletes the folder
 * with its owner. The constructor throws when no folder can be made, while the destructor ignores
 * errors. write() goes through writeBytes(), which also works on paths outside the folder.
 */
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <stdexcept>

#include "platform/atomic_file.h"

namespace zev::test {

namespace {

// The running test's name as a file-name part; parameterised names carry '/'.
std::string testName() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Null between tests and in programs that run no GoogleTest test, such as the Qt ones.
    if (!info) return "outside";
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    for (char& c : name)
        if (c == '/' || c == '\\') c = '_';
    // Keep the whole name well inside the length limit of one path component.
    if (name.size() > 150) name.resize(150);
    return name;
}

}  // namespace

TempDir::TempDir(std::string_view prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() /
                           (std::string(prefix) + "_" + testName() + "-XXXXXX"))
                              .string();
    // mkdtemp writes the chosen characters over the six X in place, so the buffer must be
    // writable; the returned pointer is into pattern.
    const char* made = ::mkdtemp(pattern.data());
    if (!made) throw std::runtime_error("cannot make a scratch folder from " + pattern);
    path_ = made;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code form does not throw on a failed removal, which in a destructor would end the
    // program.
    std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::write(const std::filesystem::path& name,
                                     std::string_view bytes) const {
    const std::filesystem::path p = path_ / name;
    writeBytes(p, bytes);
    return p;
}

void writeBytes(const std::filesystem::path& path, std::string_view bytes) {
    // A bare file name has an empty parent, so there is no folder to make.
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string readBytes(const std::filesystem::path& path) {
    return readFileBytes(path).value_or("<missing>");
}

}  // namespace zev::test
