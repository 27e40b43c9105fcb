/*
 * Exercises loading a shared library by path: a good module gives callable symbols, and a refused
 * one reports itself as not loaded and carries an error text. The refusals cover a relative path,
 * files that are absent or not libraries, and modules that other users could replace.
 * ZEV_TEST_MODULE supplies the library that is loaded or copied.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/module_loader.h"
#include "support/temp_dir.h"

namespace zev {
namespace {

TEST(Module, LoadsByAbsolutePathAndFindsSymbols) {
    Module m = Module::load(ZEV_TEST_MODULE);
    ASSERT_TRUE(m.loaded()) << m.error();
    auto fn = reinterpret_cast<int (*)()>(m.symbol("zev_test_answer"));
    ASSERT_NE(fn, nullptr);
    EXPECT_EQ(fn(), 42);
    EXPECT_EQ(m.symbol("no_such_symbol"), nullptr);
    // Moving hands the loaded state to the new object, so the source must report itself empty.
    Module moved = std::move(m);
    EXPECT_FALSE(m.loaded());
    EXPECT_TRUE(moved.loaded());
}

TEST(Module, RefusesWhatIsNotALoadableFile) {
    struct Case {
        const char* path;
        const char* reason;
    } cases[] = {
        {"libzev_test_module.so", "not absolute"},  // never searched on the loader's paths
        {"/nonexistent/lib.so", "no such file"},
        {"/etc/hostname", ""},  // exists, but is not a shared library
    };
    for (const auto& c : cases) {
        Module m = Module::load(c.path);
        EXPECT_FALSE(m.loaded()) << c.path;
        EXPECT_FALSE(m.error().empty()) << c.path;
        EXPECT_NE(m.error().find(c.reason), std::string::npos) << m.error();
        // Looking up a symbol in a refused module is allowed and gives null.
        EXPECT_EQ(m.symbol("x"), nullptr);
    }
}

TEST(Module, RefusesAModuleThatOthersMayReplace) {
    namespace fs = std::filesystem;
    const test::TempDir tmp{"zev_module"};
    fs::create_directories(tmp / "open");
    fs::create_directories(tmp / "own");
    const fs::path inOpenFolder = tmp / "open" / "driver.so";
    const fs::path openFile = tmp / "own" / "open.so";
    const fs::path ownFile = tmp / "own" / "driver.so";
    for (const fs::path& p : {inOpenFolder, openFile, ownFile})
        fs::copy_file(ZEV_TEST_MODULE, p);
    // The file inside keeps its own mode, so this row tests the folder check alone.
    fs::permissions(tmp / "open", fs::perms::others_write, fs::perm_options::add);
    // The reverse case: the file is open to others while its folder is left as created.
    fs::permissions(openFile, fs::perms::others_write, fs::perm_options::add);

    struct Case {
        fs::path path;
        const char* reason;
    } cases[] = {
        {inOpenFolder, "others may write the module's folder"},
        {openFile, "others may write the module file"},
    };
    for (const auto& c : cases) {
        Module m = Module::load(c.path);
        EXPECT_FALSE(m.loaded()) << c.path;
        EXPECT_NE(m.error().find(c.reason), std::string::npos) << m.error();
    }
    // The same bytes load from a folder and file with untouched modes, which ties the refusals
    // above to the permissions.
    EXPECT_TRUE(Module::load(ownFile).loaded());
}

}  // namespace
}  // namespace zev
