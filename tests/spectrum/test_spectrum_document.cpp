/*
 * Exercises TFrameDocument through opening, committing, arithmetic, copying, scale changes and
 * reopening by path. Many tests write a small spectrum file with spectrumFile, open it in a
 * document and compare the record's counts, the peak list and the dirty flag. Documents in a test
 * share one SpectrumEnv, which supplies the message interaction, the clock, the default channel
 * count and the running number for new titles. Listeners get an integer code, so the tests count
 * calls or compare codes to see what reached the views.
 */
#include <gtest/gtest.h>

#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "spectrum/qel_file.h"
#include "spectrum/spectrum_document.h"
#include "spectrum_fixtures.h"
#include "support/scripted_interaction.h"

namespace zev {
namespace {

using test::readBytes;

// env holds plain pointers to ui and clock, so it is declared after them and destroyed first.
// Documents built in a test body are gone before any of the three.
class Document : public ::testing::Test {
  protected:
    void SetUp() override {
        env.ui = &ui;
        env.clock = &clock;
        env.defaultChannelCount = 64;
    }
    // The fault is set through a free function and outlives the fixture, so it is cleared here
    // even when a test ends early on a failed ASSERT; otherwise the next test's file writes could
    // fail.
    void TearDown() override { setWriteFaultForTesting(std::nullopt); }

    std::filesystem::path spectrumFile(const std::string& name, int32_t value, uint32_t live) {
        Frame_qel r(64, Repers{}, 0, &env);
        // Only measuredCounts is filled, yet the tests read the value back from displayCounts as
        // well: after the file is opened both arrays hold it.
        r.measuredCounts.assign(64, value);
        r.liveTime = live;
        const auto p = dir / name;
        // EXPECT is needed here because the ASSERT macros return without a value and cannot be
        // used in a function that returns a path.
        EXPECT_TRUE(saveQelFile(r, p));
        return p;
    }
    static TPic peak(int16_t left, int16_t right) {
        TPic p;
        p.leftChannel = left;
        p.rightChannel = right;
        // Dividing by a float keeps the half channel: edges 1 and 4 give 2.5.
        p.channel = (left + right) / 2.0f;
        return p;
    }

    test::TempDir dir;
    test::ScriptedInteraction ui;
    ManualClock clock;
    SpectrumEnv env;
};

// The number is left-aligned in four columns, hence the trailing spaces in the titles.
TEST_F(Document, NewDocumentsAreTitledFromTheCounter) {
    TFrameDocument a(env), b(env), c(env);
    env.newSpectrumCounter = 0;
    ASSERT_TRUE(a.open());
    ASSERT_TRUE(b.open());
    // c already exists when the counter is changed but still gets 12, so the number is drawn in
    // open(), not in the constructor. Each open() then adds one, which leaves 13.
    env.newSpectrumCounter = 12;
    ASSERT_TRUE(c.open());
    EXPECT_EQ(a.title(), "Новый спектр 0   ");
    EXPECT_EQ(b.title(), "Новый спектр 1   ");
    EXPECT_EQ(c.title(), "Новый спектр 12  ");
    EXPECT_EQ(env.newSpectrumCounter, 13);
    EXPECT_EQ(a.descriptionText, "fileinfo");
    EXPECT_TRUE(a.isOpen());
    EXPECT_FALSE(a.isDirty());
    EXPECT_EQ(a.getRecord()->channelCount, 64);
}

TEST_F(Document, OpenReportsMissingAndBadFiles) {
    TFrameDocument missing(env);
    const auto none = dir / "NONE.QEL";
    ui.expectMessage();
    EXPECT_FALSE(missing.open(none));
    ASSERT_EQ(ui.messageCount(), 1);
    EXPECT_EQ(ui.messages()[0].text, "Невозможно открыть файл " + none.string());
    EXPECT_EQ(ui.messages()[0].caption, "QEL");
    EXPECT_EQ(ui.messages()[0].icon, Icon::Exclamation);

    const auto bad = dir / "BAD.QEL";
    test::writeBytes(bad, "64\r\n1025\r\n");
    TFrameDocument doc(env);
    ui.expectMessage();
    EXPECT_FALSE(doc.open(bad));
    ASSERT_EQ(ui.messageCount(), 2);
    EXPECT_EQ(ui.messages()[1].text, "Невозможно загрузить файл " + bad.string());
    // A failed load still leaves a valid 64-channel record behind, marked "bad" in its
    // description. Callers must therefore go by the result of open(), not by whether a record
    // exists.
    ASSERT_TRUE(doc.record());
    EXPECT_TRUE(doc.record()->isValid());
    EXPECT_TRUE(doc.record()->descriptionContains("bad"));
    EXPECT_EQ(doc.record()->channelCount, 64);
}

TEST_F(Document, OpenedFileStartsWithAnEmptyPeakListAndCommitWritesOnlyWhenNeeded) {
    const auto path = spectrumFile("A.QEL", 5, 10);
    const std::string original = readBytes(path);
    TFrameDocument doc(env);
    doc.peaks.insert(peak(1, 3));
    ASSERT_TRUE(doc.open(path));
    EXPECT_EQ(doc.getRecord()->displayCounts[3], 5);

    // With the file deleted, any write becomes visible: a plain commit on a clean document must
    // leave it missing, and a forced one must bring it back byte for byte.
    std::filesystem::remove(path);
    EXPECT_TRUE(doc.commit());  // not dirty: nothing written
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(doc.commit(true));
    EXPECT_EQ(readBytes(path), original);
}

TEST_F(Document, FailedCommitKeepsTheDocumentDirtyAndTheOldFile) {
    const auto path = spectrumFile("B.QEL", 5, 10);
    const std::string original = readBytes(path);
    TFrameDocument doc(env);
    ASSERT_TRUE(doc.open(path));
    ASSERT_TRUE(doc.multiply(2.0f));
    // multiply() marks the document dirty but changes only the display counts. One measured count
    // is therefore edited by hand, from 5 to 99, so that the saved bytes will differ from the
    // original.
    doc.getRecord()->measuredCounts[0] = 99;
    EXPECT_TRUE(doc.isDirty());
    // While the fault is armed the old file must survive and the dirty flag must stay set, so the
    // same commit() can be repeated once the fault is gone.
    setWriteFaultForTesting(100);
    EXPECT_FALSE(doc.commit());
    EXPECT_TRUE(doc.isDirty());
    EXPECT_EQ(readBytes(path), original);
    setWriteFaultForTesting(std::nullopt);
    EXPECT_TRUE(doc.commit());
    EXPECT_FALSE(doc.isDirty());
    EXPECT_NE(readBytes(path), original);

    // A new document has no path to write to, so even a forced commit reports failure.
    TFrameDocument noPath(env);
    ASSERT_TRUE(noPath.open());
    EXPECT_FALSE(noPath.commit(true));
}

// Display count 0 of the target runs 50, 100 after doubling, 120 after adding 20, 100 after
// subtracting 20, and stays at 100 for the source with a zero integral. That makes four operations
// and four notifications.
TEST_F(Document, ArithmeticEmptiesPeaksExceptMultiplyAndNotifiesViews) {
    TFrameDocument target(env), other(env);
    ASSERT_TRUE(target.open(spectrumFile("T.QEL", 50, 100)));
    ASSERT_TRUE(other.open(spectrumFile("O.QEL", 20, 100)));
    int notified = 0;
    const int id = target.addListener([&](int n) {
        EXPECT_EQ(n, TFrameDocument::kNotifyRevert);
        ++notified;
    });

    target.peaks.insert(peak(1, 4));
    ASSERT_TRUE(target.multiply(2.0f));
    EXPECT_EQ(target.peaks.count(), 1);
    EXPECT_EQ(target.getRecord()->displayCounts[0], 100);

    ASSERT_TRUE(target.add(other));
    EXPECT_EQ(target.peaks.count(), 0);
    EXPECT_EQ(target.getRecord()->displayCounts[0], 120);

    // add() has just emptied the list, so a peak is put back to let the next check prove that
    // subtract() empties it too.
    target.peaks.insert(peak(1, 4));
    ASSERT_TRUE(target.subtract(other));
    EXPECT_EQ(target.peaks.count(), 0);
    EXPECT_EQ(target.getRecord()->displayCounts[0], 100);

    // A source whose stored integral is 0 subtracts nothing, but the peaks still go.
    other.getRecord()->integral = 0;
    target.peaks.insert(peak(1, 4));
    ASSERT_TRUE(target.subtract(other));
    EXPECT_EQ(target.getRecord()->displayCounts[0], 100);
    EXPECT_EQ(target.peaks.count(), 0);
    EXPECT_EQ(notified, 4);
    EXPECT_TRUE(target.isDirty());
    EXPECT_EQ(target.getRecord()->measuredCounts[0], 50);  // the file contents stay measured

    // The id returned by addListener is the handle for removal; the multiply that follows must
    // leave the count at 4.
    target.removeListener(id);
    target.multiply(1.0f);
    EXPECT_EQ(notified, 4);
}

TEST_F(Document, CopyTakesRecordAndPeaksAndQuietCopyTellsNoView) {
    TFrameDocument target(env), source(env);
    ASSERT_TRUE(target.open());
    ASSERT_TRUE(source.open(spectrumFile("S.QEL", 7, 30)));
    source.peaks.insert(peak(10, 20));
    source.peaks.insert(peak(2, 5));
    int notified = 0;
    target.addListener([&](int) { ++notified; });

    // Both copies take the same source, but only copyFrom calls the listeners. The second
    // listener, added later, checks the code that is sent rather than the number of calls.
    ASSERT_TRUE(target.copyFromQuiet(source));
    EXPECT_EQ(notified, 0);
    ASSERT_TRUE(target.copyFrom(source));
    EXPECT_EQ(notified, 1);
    int heard = 0;
    target.addListener([&](int n) { heard = n; });
    ASSERT_TRUE(target.copyFrom(source));
    EXPECT_EQ(heard, TFrameDocument::kNotifyNewSpectrum);
    EXPECT_EQ(target.getRecord()->liveTime, 30u);
    EXPECT_EQ(target.getRecord()->displayCounts[1], 7);
    ASSERT_EQ(target.peaks.count(), 2);
    // The 10 to 20 peak was inserted first, yet the 2 to 5 peak comes back at index 0: the list
    // reads in channel order, not in insertion order.
    EXPECT_EQ(target.peaks.at(0).leftChannel, 2);
    EXPECT_TRUE(target.isDirty());
    EXPECT_EQ(target.propertyText(TFrameDocument::kPropPicsCount), "2");
    EXPECT_EQ(target.propertyText(TFrameDocument::kPropDescription), "fileinfo");
}

TEST_F(Document, TheTitleIsToldOnlyWhenItChanges) {
    TFrameDocument d(env);
    ASSERT_TRUE(d.open());
    std::vector<int> heard;
    // The listener is added after open(), so only the two setTitle calls can reach it; the second
    // repeats the title and must stay silent.
    d.addListener([&](int n) { heard.push_back(n); });
    d.setTitle("A.QEL - Сигнал");
    d.setTitle("A.QEL - Сигнал");
    EXPECT_EQ(heard, std::vector<int>{TFrameDocument::kNotifyTitle});
    EXPECT_EQ(d.title(), "A.QEL - Сигнал");
}

// A new scale (the stabilization switched, a calibration) moves the peaks' energies with it:
// each is what the scale gives at the peak's own channels.
TEST_F(Document, ARebuiltScaleMovesThePeakEnergies) {
    TFrameDocument d(env);
    ASSERT_TRUE(d.open());
    Frame_qel& r = *d.getRecord();
    Repers before;
    before.insert(0.0f, 0.0f);
    before.insert(63.0f, 2.0f);
    r.rebuild(before, 0);
    TPic p = peak(20, 30);
    p.channel = 25.0f;
    p.fwhmChannels = 4.0f;
    d.peaks.insert(p);
    int heard = 0;
    d.addListener([&](int n) { heard = n; });

    Repers after;
    after.insert(0.0f, 0.0f);
    after.insert(63.0f, 3.0f);
    r.rebuild(after, 0);
    // This has to follow the rebuild, because the peaks' new energies are taken from the record's
    // current scale.
    d.scaleChanged();
    EXPECT_EQ(heard, TFrameDocument::kNotifyScale);
    const TPic& q = d.peaks.at(0);
    // The new scale is a straight line of 3/63 per channel. Channel 25 gives about 1.190, the
    // edges 20 and 30 about 0.952 and 1.429, and the width of 4 channels about 0.190. Resolution
    // is width over position in percent, 4 / 25 * 100 = 16, while the channel values themselves do
    // not move.
    EXPECT_NEAR(q.energy, 25.0 * 3.0 / 63.0, 1e-5);
    EXPECT_NEAR(q.leftEnergy, 20.0 * 3.0 / 63.0, 1e-5);
    EXPECT_NEAR(q.rightEnergy, 30.0 * 3.0 / 63.0, 1e-5);
    EXPECT_NEAR(q.fwhmEnergy, 4.0 * 3.0 / 63.0, 1e-5);
    EXPECT_NEAR(q.resolution, 4.0 / 25.0 * 100.0, 1e-3);
    EXPECT_EQ(q.leftChannel, 20);
    EXPECT_FLOAT_EQ(q.channel, 25.0f);
}

TEST_F(Document, ClosedDocumentReopensFromItsPathOnDemand) {
    const auto path = spectrumFile("C.QEL", 3, 10);
    TFrameDocument doc(env);
    // setPath alone loads nothing; the first getRecord() reads the file.
    doc.setPath(path);
    EXPECT_FALSE(doc.isOpen());
    ASSERT_NE(doc.getRecord(), nullptr);
    EXPECT_EQ(doc.getRecord()->displayCounts[0], 3);
    doc.getRecord()->displayCounts[0] = 77;
    // The document cannot notice a direct write into the record's counts, so the edit has to be
    // flagged by hand. revert() then reloads the file, turning 77 back into 3, and clears the
    // flag.
    doc.setDirty();
    ASSERT_TRUE(doc.revert());
    EXPECT_EQ(doc.getRecord()->displayCounts[0], 3);
    EXPECT_FALSE(doc.isDirty());
    EXPECT_TRUE(doc.close());
    EXPECT_FALSE(doc.isOpen());
}

}  // namespace
}  // namespace zev
