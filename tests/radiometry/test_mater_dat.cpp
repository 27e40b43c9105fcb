/*
 * Checks the text format of mater.dat in both directions, and the radiometry window that loads it,
 * computes from it and writes it back. Parsing takes the leading items as whitespace-separated
 * tokens and the materials after them as lines; serializing puts the same items in a fixed order,
 * so a file it wrote reads back and serializes to the same bytes. Saving must be all or nothing,
 * which a simulated write fault confirms. The last test holds the shipped resource file to the
 * same layout.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "platform/atomic_file.h"
#include "platform/codepage.h"
#include "radiometry/mater_dat.h"
#include "radiometry/radiometry.h"
#include "spectrum/spectrum_record.h"
#include "support/scripted_interaction.h"
#include "support/temp_dir.h"

namespace zev::test {
namespace {

// Turns UTF-8 test text into the bytes of the file: code page 1251 with CRLF line ends. Input must
// use a bare \n, since \r\n would come out with two \r.
std::string dos(std::string_view utf8) {
    std::string out;
    for (char c : utf8ToCp1251(utf8)) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

class MaterDatTest : public ::testing::Test {
  protected:
    // Must stay above dir, which is initialized from it.
    test::TempDir tmp{"zev_mater"};
    std::filesystem::path dir = tmp.path();
};

TEST_F(MaterDatTest, ReadsTheItemsAsTokensAndTheEntriesAsLines) {
    std::string longName;
    // In code page 1251 each letter is one byte, so the name takes 79 bytes and the "=" is the
    // 80th.
    for (int i = 0; i < 79; ++i)
        longName += "Ж";
    const std::string file =
        dos("2 1 0 5\n7.5\n10 20 30\n3.3\n1.1\n2.2\n150\nСвинец=1.25\n\nБез коэффициента\n" +
            longName + "=0.5\n");
    const RadiometrySettings s = parseMaterDat(file);
    EXPECT_EQ(s.geometry, 2);
    EXPECT_EQ(s.layerMaterial, (std::array<int16_t, 3>{1, 0, 5}));
    EXPECT_EQ(s.sphereRadius, "7.5");
    EXPECT_EQ(s.effectiveSurface, (std::array<std::string, 3>{"10", "20", "30"}));
    // The file holds layer 3 first, then layers 1 and 2.
    EXPECT_EQ(s.thickness, (std::array<std::string, 3>{"1.1", "2.2", "3.3"}));
    EXPECT_EQ(s.distance, "150");
    // The blank line between the materials is skipped and does not become an entry.
    ASSERT_EQ(s.materials.size(), 3u);
    EXPECT_EQ(s.materials[0], "Свинец=1.25");
    EXPECT_EQ(s.materials[1], "Без коэффициента");
    // Cut at 80 bytes of the file: the coefficient loses its digits.
    EXPECT_EQ(s.materials[2], longName + "=");
    EXPECT_EQ(materialCoefficient(s.materials[2]), 0.0);
    EXPECT_EQ(materialCoefficient(s.materials[0]), 1.25);
    // Layer 3 points beyond the list: no material.
    EXPECT_EQ(s.layerEntry(2), nullptr);
    // Layer indices count from 0 in the material list, so the 1 stored for the first layer selects
    // the second entry.
    EXPECT_EQ(*s.layerEntry(0), "Без коэффициента");
}

TEST_F(MaterDatTest, WritesTheExactLayoutAndEmptyTextsAsZero) {
    RadiometrySettings s;
    s.geometry = 0;
    s.layerMaterial = {0, -1, 1};
    s.sphereRadius = "";  // a point source has no radius
    s.effectiveSurface = {"20", "", " 4.5 cm"};
    s.thickness = {"1", "", "0.25"};
    s.distance = "100";
    s.materials = {"Свинец=1.25", "", "Вода=0.0857\r\n"};
    const std::string bytes = serializeMaterDat(s);
    // Thickness goes out as layers 3, 1, 2, hence 0.25, 1, 0. " 4.5 cm" shrinks to its number, as
    // a second word would shift the tokens after it. The empty material is dropped, and the line
    // end inside the last one is not doubled.
    EXPECT_EQ(bytes, dos("0 0 -1 1\n0\n20\n0\n4.5\n0.25\n1\n0\n100\nСвинец=1.25\nВода=0.0857\n"));

    // Everything comes back in its place, with the same values.
    const RadiometrySettings back = parseMaterDat(bytes);
    EXPECT_EQ(back.layerMaterial, s.layerMaterial);
    EXPECT_EQ(back.distance, "100");
    // The empty thickness was written as 0 to keep its place, so it returns as "0", not as an
    // empty text.
    EXPECT_EQ(back.thickness, (std::array<std::string, 3>{"1", "0", "0.25"}));
    EXPECT_EQ(back.materials, (std::vector<std::string>{"Свинец=1.25", "Вода=0.0857"}));
    EXPECT_EQ(serializeMaterDat(back), bytes);
}

TEST_F(MaterDatTest, MissingShortOrFailedFilesNeverLoseTheOldOne) {
    EXPECT_TRUE(loadMaterDat(dir / "none.dat").materials.empty());
    // Items the file ends before keep their defaults: here only the geometry and the first layer
    // are given.
    const RadiometrySettings shortFile = parseMaterDat("1 2\r\n");
    EXPECT_EQ(shortFile.geometry, 1);
    EXPECT_EQ(shortFile.layerMaterial[1], 0);
    EXPECT_TRUE(shortFile.distance.empty());

    RadiometrySettings s = parseMaterDat(dos("0 0 0 0\n1\n2\n3\n4\n5\n6\n7\n8\nСвинец=1.25\n"));
    const auto path = dir / "mater.dat";
    ASSERT_TRUE(saveMaterDat(path, s));
    const auto before = readFileBytes(path);
    s.materials.push_back("Медь=0.651");
    setWriteFaultForTesting(20);
    EXPECT_FALSE(saveMaterDat(path, s));
    // Cleared right after the failed save so that the fault does not reach later writes.
    setWriteFaultForTesting(std::nullopt);
    EXPECT_EQ(readFileBytes(path), before);
}

TEST_F(MaterDatTest, TheWindowLoadsComputesAndWritesBack) {
    const auto path = dir / "mater.dat";
    // Geometry 1 uses the second surface, 767; the other two are 1, so picking a wrong one would
    // give 153.4 instead of 0.2.
    ASSERT_TRUE(writeFileAtomic(path, dos("1 0 0 0\n0\n1\n767\n1\n0\n0\n0\n0\nВода=0.0857\n")));
    Frame_qel f(1024, Repers{}, 0);
    f.displayCounts.assign(1024, 1);
    f.liveTime = 10;
    ScriptedInteraction ui;
    RadiometryWindow w(path, f, ui);
    EXPECT_NEAR(w.result().value, 0.2, 1e-12);  // plane: 2 q with q = 767 / 767 / 10

    RadiometrySettings changed = w.settings();
    changed.thickness[0] = "2";
    ASSERT_TRUE(w.acceptSettings(changed));
    // The first layer is now 2 thick with coefficient 0.0857, so the result is divided by
    // E2(0.1714). That is below 1, so the activity rises; at zero thickness E2 is 1 and changes
    // nothing.
    EXPECT_NEAR(w.result().value, 0.2 / expIntegralE2(0.0857 * 2), 1e-12);
    EXPECT_EQ(loadMaterDat(path).thickness[0], "2");
    // With the file gone, the material found after close proves that close wrote the settings
    // again.
    std::filesystem::remove(path);
    EXPECT_TRUE(w.close());
    EXPECT_EQ(loadMaterDat(path).materials.size(), 1u);
}

TEST(DefaultMaterDat, HoldsTheCommonBarrierMaterials) {
    const auto s =
        loadMaterDat(std::filesystem::path(ZEV_SOURCE_RESOURCES) / "workspace" / "mater.dat");
    ASSERT_EQ(s.materials.size(), 7u);
    const char* names[] = {"Свинец", "Железо", "Медь", "Алюминий", "Бетон", "Вода", "Грунт"};
    for (std::size_t i = 0; i < 7; ++i) {
        // rfind from position 0 matches only at the start, so this is a prefix test.
        EXPECT_EQ(materialName(s.materials[i]).rfind(names[i], 0), 0u) << s.materials[i];
        EXPECT_GT(materialCoefficient(s.materials[i]), 0.05);
    }
    // Lead stops 662 keV gammas best: half-value layer about 0.55 cm.
    EXPECT_NEAR(std::log(2.0) / materialCoefficient(s.materials[0]), 0.55, 0.05);
    // The resource must match the serializer byte for byte, so a hand edit with other line ends or
    // spacing fails here.
    EXPECT_EQ(serializeMaterDat(s), readFileBytes(std::filesystem::path(ZEV_SOURCE_RESOURCES) /
                                                  "workspace" / "mater.dat"));
}

}  // namespace
}  // namespace zev::test
