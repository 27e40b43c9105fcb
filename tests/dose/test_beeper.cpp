/*
 * Checks the sounds of the dose meter: the beep rhythm that follows the alarm level, the frequency
 * rule behind a tone, and the playing of a wave file. The beeper is driven one tick at a time and
 * reads level and sound switch from a DoseState that the test changes between ticks. Playback runs
 * against a recorder of device calls, so the order of open, format, play, stop and close can be
 * compared as a list.
 */
#include "dose/beeper.h"

#include <gtest/gtest.h>

#include "dose/wave_playback.h"
#include "support/dose_fakes.h"
#include "support/scripted_interaction.h"

namespace zev::test {
namespace {

// Whether the speaker sounds after each of two 18-tick cycles.
std::string pattern(Beeper& beeper, FakeSpeaker& speaker, int ticks = 36) {
    std::string out;
    for (int i = 0; i < ticks; ++i) {
        beeper.tick();
        out += speaker.sounding ? '#' : '.';
    }
    return out;
}

TEST(Beeper, BeepsAlarmLevelTimesPerCycle) {
    struct Case {
        int level;
        bool soundOn;
        const char* cycle;
    };
    // Each beep lasts two ticks and the next starts four ticks after the last, so level 3 sounds
    // at ticks 0-1, 4-5 and 8-9 and is silent for the other twelve of the 18.
    const Case cases[] = {
        {0, true, ".................."},  {1, true, "##................"},
        {2, true, "##..##............"},  {3, true, "##..##..##........"},
        {3, false, ".................."},
    };
    for (const Case& c : cases) {
        DoseState state;
        state.AlarmLevel = static_cast<uint8_t>(c.level);
        state.SoundOn = c.soundOn;
        FakeSpeaker speaker;
        Beeper beeper(speaker, state);
        beeper.install();
        EXPECT_EQ(pattern(beeper, speaker), std::string(c.cycle) + c.cycle)
            << "level " << c.level << " sound " << c.soundOn;
        if (speaker.toneCalls > 0) {
            // The divisor is a whole number: 1193180 / 1000 is cut to 1193, which really sounds at
            // about 1000.15 Hz, so an exact comparison with 1000 would fail.
            EXPECT_NEAR(speaker.lastHz, 1000.0, 0.2);
        }
    }
}

TEST(Beeper, SoundOffHoldsTheCycleAndUninstalledDoesNothing) {
    DoseState state;
    state.AlarmLevel = 1;
    FakeSpeaker speaker;
    Beeper beeper(speaker, state);
    beeper.tick();
    EXPECT_EQ(speaker.toneCalls + speaker.offCalls, 0);

    beeper.install();
    pattern(beeper, speaker, 5);
    // The counter is the position in the cycle. While the sound is off it stands still, so the
    // rhythm goes on from position 5 and not from a new cycle.
    EXPECT_EQ(beeper.tickCounter(), 5);
    state.SoundOn = false;
    pattern(beeper, speaker, 7);
    EXPECT_EQ(beeper.tickCounter(), 5);
    EXPECT_FALSE(speaker.sounding);
    // Level changes take effect at the counter's position.
    state.SoundOn = true;
    state.AlarmLevel = 3;
    // Odd ticks change nothing, so the beep of ticks 4-5 is missed at position 5.
    EXPECT_EQ(pattern(beeper, speaker, 13), "...##........");
}

TEST(Tone, DivisorRule) {
    // The divisor has to fit in 16 bits. 1193180 / 18 is 66287, above 65535, so 18 Hz has no tone,
    // while 19 Hz gives 62798. Zero and negative frequencies have none either.
    EXPECT_FALSE(toneDivisor(18).has_value());
    EXPECT_FALSE(toneDivisor(0).has_value());
    EXPECT_FALSE(toneDivisor(-5).has_value());
    EXPECT_EQ(toneDivisor(19), 62798);
    EXPECT_EQ(toneDivisor(1000), 1193);
    EXPECT_EQ(toneDivisor(1193180), 1);

    FakeSpeaker speaker;
    playTone(speaker, 18);
    EXPECT_EQ(speaker.toneCalls, 0);
    playTone(speaker, 19);
    EXPECT_DOUBLE_EQ(speaker.lastHz, 1193180.0 / 62798);
    EXPECT_TRUE(speaker.sounding);
}

class FakeWave : public WaveDevice {
  public:
    bool openOk = true, formatOk = true;
    std::vector<std::string> calls;
    bool open(const std::filesystem::path& f) override {
        calls.push_back("open " + f.filename().string());
        return openOk;
    }
    bool setTimeFormatSamples() override {
        calls.push_back("format");
        return formatOk;
    }
    void play() override { calls.push_back("play"); }
    void stop() override { calls.push_back("stop"); }
    void close() override { calls.push_back("close"); }
};

TEST(WavePlayback, OnlyADriverEntryWithQelPlays) {
    // The match is case-sensitive and finds qel anywhere in the entry, also within a path or
    // before a channel list.
    EXPECT_TRUE(wavePlaybackEnabled("qel_sim.so[1024:0,2048:1"));
    EXPECT_TRUE(wavePlaybackEnabled("/opt/drivers/libqel.so"));
    EXPECT_FALSE(wavePlaybackEnabled("QEL.so"));
    EXPECT_FALSE(wavePlaybackEnabled(""));

    ScriptedInteraction ui;
    FakeWave off;
    {
        WavePlayback p(off, ui, false);
        p.play("bright.wav");
    }
    EXPECT_TRUE(off.calls.empty());

    FakeWave wave;
    {
        // The inner scope destroys the playback before the calls are compared, because its
        // destructor adds the final stop and close.
        WavePlayback p(wave, ui, true);
        p.play("bright.wav");
        EXPECT_TRUE(p.deviceOpen());
    }
    EXPECT_EQ(wave.calls,
              (std::vector<std::string>{"open bright.wav", "format", "play", "stop", "close"}));
    EXPECT_EQ(ui.messageCount(), 0);
}

TEST(WavePlayback, AMissingFileIsSilentAndABadFormatIsReported) {
    ScriptedInteraction ui;
    FakeWave missing;
    missing.openOk = false;
    WavePlayback a(missing, ui, true);
    a.play("bright.wav");
    EXPECT_TRUE(a.openFailed());
    EXPECT_FALSE(a.deviceOpen());
    EXPECT_EQ(ui.messageCount(), 0);

    FakeWave bad;
    bad.formatOk = false;
    WavePlayback b(bad, ui, true);
    ui.expectMessage();
    b.play("bright.wav");
    ASSERT_EQ(ui.messageCount(), 1);
    EXPECT_EQ(ui.messages()[0].text, "Ошибка T");
    EXPECT_EQ(ui.messages()[0].caption, "Звуковое сопровождение");
    EXPECT_EQ(ui.messages()[0].icon, Icon::Exclamation);
    // The file was opened before the format was refused, so the device stays open without playing
    // until stop closes it.
    EXPECT_EQ(bad.calls, (std::vector<std::string>{"open bright.wav", "format"}));
    b.stop();
    EXPECT_EQ(bad.calls.back(), "close");
}

}  // namespace
}  // namespace zev::test
