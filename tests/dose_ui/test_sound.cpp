/*
 * Checks the start-up sound file and the sound classes on a machine that has no audio output. The
 * wave file is parsed by hand, byte by byte, while the tone and wave playback tests go through the
 * directly linked devices and then through the deferred ones that load a module. Tests that need
 * silence skip themselves when an output exists, and the others still run. Around each test the
 * same message box counter is read, so a box nobody scripted fails the test that raised it.
 */
#include <QRegularExpression>
#include <QTest>
#include <cstring>

#include "dose/ui/audio_output.h"
#include "dose/ui/deferred_sound.h"
#include "dose/ui/sound_effect_device.h"
#include "dose/ui/tone_speaker.h"
#include "dose/wave_playback.h"
#include "dose_ui_support.h"
#include "support/scripted_interaction.h"

namespace zev::test {

namespace {

const std::filesystem::path kBright = std::filesystem::path(ZEV_SOUNDS_DIR) / "bright.wav";

// Copies the bytes in the host's order, so the value is right on a little-endian machine. There is
// no bounds check: the caller must know that four bytes exist at this offset.
uint32_t le32(const std::string& b, std::size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
uint16_t le16(const std::string& b, std::size_t at) {
    uint16_t v = 0;
    std::memcpy(&v, b.data() + at, 2);
    return v;
}

}  // namespace

class SoundTest : public QObject {
    Q_OBJECT

  private slots:
    // The result is dropped here on purpose; only the call in cleanup is compared with 0.
    void init() { newUnscriptedBoxes(); }
    void cleanup() { QCOMPARE(newUnscriptedBoxes(), 0); }

    void theStartUpSoundIsAShortPcmWave() {
        const std::string b = readBytes(kBright);
        // A failed QVERIFY returns from the test, so the fixed header offsets below, the last one
        // ending at byte 44, are read only when they exist.
        QVERIFY(b.size() > 44);
        QCOMPARE(b.substr(0, 4), std::string("RIFF"));
        QCOMPARE(b.substr(8, 8), std::string("WAVEfmt "));
        QCOMPARE(le16(b, 20), uint16_t{1});  // PCM
        const uint16_t channels = le16(b, 22);
        const uint32_t rate = le32(b, 24);
        const uint16_t bits = le16(b, 34);
        QCOMPARE(bits, uint16_t{16});
        QCOMPARE(b.substr(36, 4), std::string("data"));
        const uint32_t dataBytes = le32(b, 40);
        QVERIFY(44 + dataBytes <= b.size());
        // Two bytes per sample follows from the 16 bits checked above. For example, 22050 data
        // bytes in mono at 22050 Hz give 0.5 seconds.
        const double seconds = double(dataBytes) / (channels * 2) / rate;
        QVERIFY2(seconds > 0.2 && seconds < 1.0, qPrintable(QString::number(seconds)));
        int peak = 0;
        // The i + 1 bound leaves out an odd last byte. The cast to int16_t restores the sign, and
        // widening to int before abs lets -32768 become 32768.
        for (std::size_t i = 44; i + 1 < 44 + dataBytes; i += 2)
            peak = std::max(peak, std::abs(int(int16_t(le16(b, i)))));
        QVERIFY(peak > 8000);
    }

    void withoutAnOutputTheSpeakerStaysSilentAndQuiet() {
        if (hasAudioOutput()) QSKIP("this machine has an audio output");
        // The pattern matches any warning that has text, so staying quiet is tested as well as
        // staying silent.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
        ToneSpeaker speaker;
        playTone(speaker, 1000);
        // The pitch is the one a whole divisor gives: 1193180 / 1000 is cut to 1193, which sounds
        // at about 1000.15 Hz.
        QVERIFY(qAbs(speaker.frequency() - 1193180.0 / 1193) < 1e-9);
        QVERIFY(!speaker.deviceOpen());
        speaker.off();
        QCOMPARE(speaker.frequency(), 0.0);
        // 1193180 / 18 is about 66288, more than the 65535 that fits in 16 bits.
        playTone(speaker, 18);  // below the divisor's range: ignored
        QCOMPARE(speaker.frequency(), 0.0);
    }

    void withoutAnOutputOrAFileThePlaybackIsSilent_data() {
        QTest::addColumn<QString>("file");
        QTest::newRow("the start-up sound") << QString::fromStdString(kBright.string());
        QTest::newRow("a missing file") << QStringLiteral("/nonexistent/bright.wav");
    }
    void withoutAnOutputOrAFileThePlaybackIsSilent() {
        QFETCH(QString, file);
        const bool missing = !std::filesystem::exists(file.toStdString());
        // The row with the missing file runs even where an output exists, since the open must fail
        // there anyway.
        if (!missing && hasAudioOutput()) QSKIP("this machine has an audio output");
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
        SoundEffectDevice device;
        ScriptedInteraction ui;  // any message fails the test
        WavePlayback playback(device, ui, true);
        playback.play(file.toStdString());
        QVERIFY(playback.openFailed());
        QVERIFY(!playback.deviceOpen());
        QVERIFY(!device.isOpen());
        QCOMPARE(ui.messageCount(), 0);
    }

    // The program's speaker and wave device load the Qt Multimedia module at their first use.
    // Found, the module's own speaker does the work; missing, the log says why once and both
    // stay silent without a message box.
    void theSoundModuleIsLoadedAtTheFirstSound_data() {
        QTest::addColumn<QString>("module");
        QTest::addColumn<bool>("found");
        QTest::newRow("built module") << QStringLiteral(ZEV_SOUND_MODULE_FILE) << true;
        QTest::newRow("missing module") << QStringLiteral("/nonexistent/libzev_sound.so") << false;
    }
    void theSoundModuleIsLoadedAtTheFirstSound() {
        QFETCH(QString, module);
        QFETCH(bool, found);
        if (hasAudioOutput()) QSKIP("this machine has an audio output");
        const std::vector<std::filesystem::path> candidates{module.toStdString()};
        // The expectation has to be registered before the first tone triggers the load, and the
        // test fails if the warning never comes.
        if (!found)
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression(QStringLiteral(
                                     "^zev: no sound, the sound module cannot be loaded: "
                                     "libzev_sound.so was not found in /nonexistent$")));
        DeferredSpeaker speaker(candidates);
        speaker.off();
        QVERIFY(!speaker.loaded());  // nothing sounds yet: nothing is loaded
        playTone(speaker, 1000);
        QCOMPARE(speaker.loaded(), found);
        // Holds for both rows: the speaker reports the requested tone even when no module was
        // loaded.
        QVERIFY(qAbs(speaker.frequency() - 1193180.0 / 1193) < 1e-9);
        speaker.off();
        QCOMPARE(speaker.frequency(), 0.0);
        speaker.close();

        DeferredWaveDevice device(candidates);
        ScriptedInteraction ui;
        WavePlayback playback(device, ui, true);
        playback.play(kBright);
        QVERIFY(playback.openFailed());  // no output either way
        QCOMPARE(ui.messageCount(), 0);
        std::string error;
        // Loading directly shows both results: a module with an empty error text, or null with a
        // reason.
        QCOMPARE(loadSoundModule(candidates, &error) != nullptr, found);
        QCOMPARE(error.empty(), found);
    }
};

}  // namespace zev::test

QObject* makeSoundTest() {
    return new zev::test::SoundTest;
}

#include "test_sound.moc"
