/*
 * Follows the `[doza]` section of an INI file through the settings form, into a DoseState and back
 * to disk, and on into a measurement that uses the stored values. The fixture gives each test its
 * own temporary directory and a default state; no file exists until a test or an apply writes one.
 * The form carries texts, so number formatting is checked on reading and number parsing on
 * applying.
 */
#include "dose/dose_settings.h"

#include <gtest/gtest.h>

#include "dose/dose_measurement.h"
#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "platform/profile.h"
#include "support/dose_fakes.h"
#include "support/scripted_interaction.h"
#include "support/temp_dir.h"

namespace zev::test {
namespace {

class DoseSettingsTest : public ::testing::Test {
  protected:
    TempDir dir;
    std::filesystem::path ini = dir / "ZEV.INI";
    DoseState state;
};

TEST_F(DoseSettingsTest, TheFormShowsTheFileValuesAndTheCurrentMode) {
    ASSERT_TRUE(writeFileAtomic(ini,
                                "[doza]\r\nkdoza=1e2\r\nLimC=abc\r\nDelta2=12.3456\r\n"
                                "BatFlag=0\r\n"));
    state.ChannelMode = DoseState::kModeChannelIIOnly;
    const DoseSettingsForm f = readDoseSettingsForm(ini, state);
    // 1e2 parses to 100 and is shown eight characters wide with three decimals. Keys the file
    // lacks, such as k2doza, show their defaults, while the non-numeric LimC shows zero, not its
    // default.
    EXPECT_EQ(f.kdoza, " 100.000");
    EXPECT_EQ(f.k2doza, "   2.000");
    EXPECT_EQ(f.LimA, " 300.000");
    EXPECT_EQ(f.LimB, " 200.000");
    EXPECT_EQ(f.LimC, "   0.000");
    EXPECT_EQ(f.LimD, " 150.000");
    EXPECT_EQ(f.Delta1, "0.000");
    // The Delta texts are not padded: 12.3456 rounds to 12.346 with no leading blanks.
    EXPECT_EQ(f.Delta2, "12.346");
    EXPECT_FALSE(f.batFlag);
    EXPECT_EQ(f.channelMode, DoseState::kModeChannelIIOnly);
    // Reading the form does not touch the shared state.
    EXPECT_DOUBLE_EQ(state.kdoza, 67.068);
}

TEST_F(DoseSettingsTest, ApplyStoresTheTextsAsTypedAndTheirValuesInMemory) {
    ASSERT_TRUE(writeFileAtomic(ini, "; kept\r\n[doza]\r\nLim1=0.5\r\n"));
    DoseSettingsForm f;
    f.kdoza = "7.5e1";
    f.k2doza = "abc";
    f.LimA = "350";
    // Written raw, the line break would open a new section. The number parses up to it as 250, and
    // the file gets the text without CR and LF, as `250[evil]`.
    f.LimB = "250\r\n[evil]";
    f.LimC = "450";
    f.LimD = "100";
    f.Delta1 = "1.25";
    f.Delta2 = "90";
    f.batFlag = false;
    state.ChannelMode = DoseState::kModeChannelIOnly;
    ASSERT_TRUE(applyDoseSettingsForm(f, state, ini));

    EXPECT_DOUBLE_EQ(state.kdoza, 75.0);
    EXPECT_DOUBLE_EQ(state.k2doza, 0.0);
    EXPECT_DOUBLE_EQ(state.LimA, 350.0);
    EXPECT_DOUBLE_EQ(state.LimB, 250.0);
    EXPECT_DOUBLE_EQ(state.LimC, 450.0);
    EXPECT_DOUBLE_EQ(state.LimD, 100.0);
    EXPECT_DOUBLE_EQ(state.Delta1, 1.25);
    EXPECT_DOUBLE_EQ(state.Delta2, 90.0);
    EXPECT_FALSE(state.BatteryPollAtHighDose);

    const Profile p = Profile::load(ini);
    EXPECT_EQ(p.getString("doza", "kdoza", ""), "7.5e1");
    EXPECT_EQ(p.getString("doza", "k2doza", ""), "abc");
    EXPECT_EQ(p.getString("doza", "LimB", ""), "250[evil]");
    EXPECT_EQ(p.getString("doza", "BatFlag", ""), "0");
    // Lim1 is not a field of the form; it survives, like the comment line, because applying edits
    // the existing file and does not replace it.
    EXPECT_EQ(p.getString("doza", "Lim1", ""), "0.5");
    // The channel mode lives in the state alone and is not stored with the other values.
    EXPECT_FALSE(p.has("doza", "ChannelMode"));
    EXPECT_EQ(p.keys("evil").size(), 0u);
    EXPECT_NE(readBytes(ini).find("; kept\r\n"), std::string::npos);

    // The start-up load reads back what was applied.
    DoseState fresh;
    loadDoseSettings(ini, fresh);
    EXPECT_DOUBLE_EQ(fresh.kdoza, 75.0);
    EXPECT_DOUBLE_EQ(fresh.Delta1, 1.25);
    EXPECT_FALSE(fresh.BatteryPollAtHighDose);
}

TEST_F(DoseSettingsTest, RadioButtonsGiveTheChannelMode) {
    EXPECT_EQ(channelModeFromRadios(true, false), DoseState::kModeAutomatic);
    EXPECT_EQ(channelModeFromRadios(false, true), DoseState::kModeChannelIOnly);
    EXPECT_EQ(channelModeFromRadios(false, false), DoseState::kModeChannelIIOnly);
}

// The settings dialog and the dose-rate window share one file, so an offset set in the dialog
// is the one the window measures with.
TEST_F(DoseSettingsTest, TheDoseWindowMeasuresWithTheOffsetsTheDialogStored) {
    DoseSettingsForm f = readDoseSettingsForm(ini, state);
    f.kdoza = "1";
    f.Delta1 = "4";
    ASSERT_TRUE(applyDoseSettingsForm(f, state, ini));
    // Dropping the applied values from memory leaves the file as the only way for the offset to
    // reach the measurement.
    state = DoseState{};

    FakeDoseDevice device;
    FakeBattery battery;
    FakeSpeaker speaker;
    Beeper beeper{speaker, state};
    ScriptedInteraction ui;
    ManualClock clock;
    DoseMeasurement dm(state, device, battery, beeper, ui, clock, ini);
    device.channelI = [] { return 10.0; };
    dm.start();
    dm.tick();
    // The raw 10.0 times kdoza 1, less Delta1 4, gives 6.000.
    EXPECT_EQ(dm.resultText(), "6.000");
    dm.close();
    // Closing the window keeps the offsets as the dialog wrote them.
    EXPECT_EQ(Profile::load(ini).getString("doza", "Delta1", ""), "4");
}

TEST_F(DoseSettingsTest, AnUnwritableFileIsReportedButTheValuesApply) {
    DoseSettingsForm f = readDoseSettingsForm(ini, state);
    f.LimA = "320";
    // The directory `missing` does not exist, so the write fails, yet the state must already hold
    // the new limit.
    EXPECT_FALSE(applyDoseSettingsForm(f, state, dir / "missing" / "ZEV.INI"));
    EXPECT_DOUBLE_EQ(state.LimA, 320.0);
}

}  // namespace
}  // namespace zev::test
