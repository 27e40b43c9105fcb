/*
 * Checks the record of plot colours and line widths: its byte layout, its file form and its two
 * colour schemes. One sample record feeds the layout and file tests, which serialise it, parse it
 * back and damage its bytes to see what the reader rejects. The file tests share a fixture that
 * hands each of them an empty directory. A file holds 26 bytes; the record form puts two more in
 * front for applyToAll, so a record read from a file comes back with that flag at 0.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "display/plot_settings.h"
#include "platform/atomic_file.h"

namespace zev {
namespace {

namespace fs = std::filesystem;

// The three widths differ from one another, so two swapped width fields would show up. The marker
// width of 10 is the largest value the reader accepts, since 11 is rejected below.
Ofor sample() {
    Ofor r;
    r.applyToAll = 1;
    r.backgroundColour = 0x00112233;
    r.curveColour = 0x00445566;
    r.markerColour = 0x00FFFFFF;
    r.gridColour = 0x00000000;
    r.peakColour = 0x0000FF00;
    r.curveWidth = 2;
    r.gridWidth = 0;
    r.markerWidth = 10;
    return r;
}

std::string str(const auto& bytes) {
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

class AppearanceFile : public ::testing::Test {
  protected:
    void SetUp() override {
        // The test name in the path keeps the tests apart, and clearing the directory first
        // removes whatever an earlier run left there.
        dir = fs::path(ZEV_BINARY_DIR) / "test-display-appearance" /
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void writeRaw(const fs::path& p, const std::string& bytes) {
        // Binary mode keeps newline bytes from being translated, and the temporary stream closes
        // at the end of the statement, so the content is written out before the reader opens the
        // file.
        std::ofstream(p, std::ios::binary) << bytes;
    }
    fs::path dir;
};

TEST(AppearanceRecord, FileBytesAreLittleEndianColoursThenWidths) {
    // The explicit length is needed because the layout contains zero bytes; without it the string
    // would end after the first three.
    const std::string expected(
        "\x33\x22\x11\x00"
        "\x66\x55\x44\x00"
        "\xFF\xFF\xFF\x00"
        "\x00\x00\x00\x00"
        "\x00\xFF\x00\x00"
        "\x02\x00"
        "\x00\x00"
        "\x0A\x00",
        26);
    EXPECT_EQ(str(sample().toFileBytes()), expected);
    EXPECT_EQ(str(sample().toRecordBytes()), std::string("\x01\x00", 2) + expected);

    auto back = Ofor::fromRecordBytes(str(sample().toRecordBytes()));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, sample());
    auto fromFile = Ofor::fromFileBytes(expected);
    ASSERT_TRUE(fromFile.has_value());
    EXPECT_EQ(fromFile->applyToAll, 0);
    EXPECT_EQ(fromFile->markerWidth, 10);
}

TEST_F(AppearanceFile, WrittenFileReadsBackAndOnlyWellFormedFilesApply) {
    const fs::path good = dir / "Sig.ofo";
    ASSERT_TRUE(writeAppearanceFile(good, sample()));
    EXPECT_EQ(fs::file_size(good), 26u);
    auto back = readAppearanceFile(good);
    ASSERT_TRUE(back.ok());
    Ofor expected = sample();
    expected.applyToAll = 0;
    EXPECT_EQ(*back, expected);

    const std::string bytes = str(sample().toFileBytes());
    struct Case {
        const char* name;
        std::string content;
    };
    std::string wide = bytes;
    // The five colours take bytes 0 to 19, then come the widths, low byte first: curve at 20, grid
    // at 22, marker at 24.
    wide[24] = 11;  // marker width 11
    std::string huge = bytes;
    huge[20] = '\xFF';
    huge[21] = '\x7F';  // curve width 32767
    std::string negative = bytes;
    negative[22] = '\xFF';
    negative[23] = '\xFF';  // grid width -1
    const Case bad[] = {
        {"empty", ""},         {"short", bytes.substr(0, 25)},
        {"long", bytes + "x"}, {"width above the spin range", wide},
        {"huge width", huge},  {"negative width", negative},
    };
    for (const auto& c : bad) {
        const fs::path p = dir / "bad.ofo";
        writeRaw(p, c.content);
        const Result<Ofor> read = readAppearanceFile(p);
        EXPECT_FALSE(read.ok()) << c.name;
        EXPECT_NE(read.message().find("is not an appearance file"), std::string::npos) << c.name;
    }
    EXPECT_FALSE(readAppearanceFile(dir / "missing.ofo").ok());
    EXPECT_FALSE(readAppearanceFile({}).ok());
}

TEST_F(AppearanceFile, FailedWriteKeepsTheOldFile) {
    const fs::path p = dir / "Fon.ofo";
    ASSERT_TRUE(writeAppearanceFile(p, Ofor{}));
    setWriteFaultForTesting(10);
    // This is EXPECT and not ASSERT so that the fault is cleared on the next line even when the
    // check fails.
    EXPECT_FALSE(writeAppearanceFile(p, sample()));
    setWriteFaultForTesting(std::nullopt);
    auto back = readAppearanceFile(p);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back, Ofor{});
}

TEST(AppearanceRecord, DefaultsAreNavyBackgroundGreenCurveWhiteMarkerLightGrid) {
    Ofor r;
    EXPECT_EQ(r.backgroundColour, 0x00800000u);
    EXPECT_EQ(r.curveColour, 0x0000FF00u);
    EXPECT_EQ(r.peakColour, r.curveColour);
    EXPECT_EQ(r.markerColour, 0x00FFFFFFu);
    EXPECT_EQ(r.gridColour, 0x00C0C0C0u);
    EXPECT_EQ(r.curveWidth + r.gridWidth + r.markerWidth, 3);
}

TEST(AppearanceRecord, ContrastRatioFollowsRelativeLuminance) {
    struct Case {
        uint32_t a, b;
        double ratio;
    };
    // Hand-computed from the sRGB luminance: white 1.0, black 0.0, navy 0.0156, grey 192 0.527.
    const Case cases[] = {{rgbColour(255, 255, 255), rgbColour(0, 0, 0), 21.0},
                          {rgbColour(0, 0, 0), rgbColour(0, 0, 0), 1.0},
                          {rgbColour(0, 0, 0), rgbColour(0, 0, 128), 1.31},
                          {rgbColour(192, 192, 192), rgbColour(0, 0, 128), 8.80}};
    // Grey on navy gives (0.527 + 0.05) / (0.0156 + 0.05) = 8.80. Swapping the arguments must not
    // change the ratio.
    for (const Case& k : cases) {
        EXPECT_NEAR(contrastRatio(k.a, k.b), k.ratio, 0.01);
        EXPECT_NEAR(contrastRatio(k.b, k.a), k.ratio, 0.01);
    }
}

TEST(AppearanceRecord, TheReadableSchemeIsTheDefaultAndTheClassicOneStaysAChoice) {
    Ofor mine;
    // The peak colour and curve width are the user's own and must survive a change of scheme,
    // while the grid colour must be replaced.
    mine.peakColour = rgbColour(1, 2, 3);
    mine.curveWidth = 4;
    mine.gridColour = rgbColour(50, 50, 50);
    const Ofor readable = withScheme(mine, ColourScheme::Readable);
    EXPECT_EQ(readable.gridColour, Ofor{}.gridColour);
    EXPECT_EQ(readable.backgroundColour, Ofor{}.backgroundColour);
    for (uint32_t c : {readable.gridColour, readable.curveColour, readable.markerColour})
        EXPECT_GE(contrastRatio(c, readable.backgroundColour), 4.5);
    const Ofor classic = withScheme(mine, ColourScheme::Classic);
    EXPECT_EQ(classic.gridColour, 0u);
    EXPECT_EQ(classic.backgroundColour, rgbColour(0, 0, 128));
    for (const Ofor& r : {readable, classic}) {
        EXPECT_EQ(r.peakColour, rgbColour(1, 2, 3));
        EXPECT_EQ(r.curveWidth, 4);
    }
}

}  // namespace
}  // namespace zev
