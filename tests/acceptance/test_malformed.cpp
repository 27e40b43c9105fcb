// Malformed input for every reader of the core: spectrum files, nuclide libraries, the
// efficiency-calibration file, the reference and coefficient files, mater.dat and the settings
// files. Each is rejected with the system's status and message, or read into something
// consistent, and nothing crashes, hangs or lets NaN or infinity reach a result (the sanitizer
// build runs these too).
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "acceptance/acceptance_support.h"
#include "acquisition/driver_entry.h"
#include "activity/activity_env.h"
#include "activity/dead_time_settings.h"
#include "activity/natural_ops.h"
#include "activity/natural_windows.h"
#include "calibration/energy_calibration.h"
#include "nuclides/identification.h"
#include "nuclides/reference_zone.h"
#include "peaks/search_parameters.h"
#include "peaks/smoothing.h"
#include "platform/atomic_file.h"
#include "platform/codepage.h"
#include "platform/numbers.h"
#include "platform/profile.h"
#include "radiometry/mater_dat.h"
#include "radiometry/radiometry.h"
#include "spectrum/qel_file.h"
#include "spectrum/spectrum_document.h"

namespace zev::acceptance {
namespace {

// The standard fixes the output sequence of mt19937, so a given seed yields the same bytes on
// every platform and a failing "random bytes" case can be repeated. Each byte is the low 8 bits of
// one draw, so NUL, CR and LF can all occur.
std::string randomBytes(uint32_t seed, std::size_t n) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char& c : s)
        c = static_cast<char>(rng() & 0xFF);
    return s;
}

// ---- spectrum files --------------------------------------------------------------------------

// A small valid file: 8 channels, two points, three vectors (the workspace's calibration file
// holds three, so they are read back).
std::string smallQel(Workspace& ws) {
    Frame_qel f(8, Repers{}, 0, &ws.env);
    for (int i = 0; i < 8; ++i)
        f.measuredCounts[static_cast<std::size_t>(i)] = 100 + 10 * i;
    // Display and measured counts are separate arrays, so both are filled before the record is
    // written.
    f.displayCounts = f.measuredCounts;
    f.liveTime = 60;
    f.setCommentBytes("comment\r\nsecond line");
    f.paramVectors.resize(3);
    for (ParamVector& v : f.paramVectors) {
        v.count = 2;
        v.values[0] = 1.5;
        v.values[1] = 2.5;
    }
    return writeQel(f);
}

// Line indices start at 0 and lines are separated by CR LF. The loop steps over lineIndex
// separators, then only the text up to the next one is replaced, so every other line keeps its
// index. For "8\r\n1024\r\n" and index 1, pos becomes 3, end is 7, and four bytes are exchanged.
// The file must hold at least lineIndex separators, because the result of find is used unchecked.
// It is taken by value, so the caller's good file stays intact.
std::string replaceLine(std::string file, int lineIndex, const std::string& text) {
    std::size_t pos = 0;
    for (int i = 0; i < lineIndex; ++i)
        pos = file.find("\r\n", pos) + 2;
    const std::size_t end = file.find("\r\n", pos);
    return file.replace(pos, end - pos, text);
}

// The name only labels a failure through SCOPED_TRACE; the bytes are the whole file image, which
// may contain NULs and so is held as a std::string.
struct QelCase {
    const char* name;
    std::string bytes;
};

// Most cases start from one good file and spoil a single thing, so a rejection can be put down to
// that one fault. Every case must end in BadFormat; a damaged file that may legitimately load does
// not belong in this list.
std::vector<QelCase> badQelFiles(Workspace& ws) {
    const std::string good = smallQel(ws);
    // The block is located by its tag rather than by a fixed offset, because the text lines before
    // it vary in length. 1017 bytes lie before the tag and 7 start with it, 1024 together;
    // afterBlock then also steps over the 2 bytes of the line break.
    const std::size_t blockStart = good.find("TEMBXX") - 1017;
    // Line indices of the new-layout part: N(0), mark(1), counts 2..9, live time 10, ...
    // stamp 18; after the block: mode, P, pointChannels, reserve, upper, points...
    const std::size_t afterBlock = good.find("TEMBXX") + 7 + 2;
    // Everything up to the end of the block is kept and a new point part is attached: mode 0, 25
    // points, 8 channels, then the two remaining header numbers.
    std::string manyPoints = good.substr(0, afterBlock) + "0\r\n25\r\n8\r\n20\r\n6\r\n";
    // i % 8 keeps each point's channel within 0..7, inside the spectrum, so the channels
    // themselves give no reason to reject the file.
    for (int i = 0; i < 25; ++i)
        manyPoints += std::to_string(i % 8) + "\r\n0.5\r\n0\r\n";
    return {
        {"empty", ""},
        {"blank", "   \r\n\r\n"},
        {"text", "this is not a spectrum\r\n"},
        {"random bytes", randomBytes(1, 5000)},
        {"random bytes after a header", "1024\r\n1024\r\n" + randomBytes(2, 6000)},
        {"mark not 1024", replaceLine(good, 1, "1023")},
        {"no channels", replaceLine(good, 0, "0")},
        {"three channels", replaceLine(good, 0, "3")},
        {"negative channels", replaceLine(good, 0, "-8")},
        {"16384 channels", replaceLine(good, 0, "16384")},
        {"huge channel count", replaceLine(good, 0, "99999999999999999999")},
        {"more channels than the file holds", replaceLine(good, 0, "16000")},
        {"count beyond 32 bits", replaceLine(good, 5, "4294967296")},
        {"count not a number", replaceLine(good, 5, "abc")},
        {"live time negative beyond 32 bits", replaceLine(good, 10, "-99999999999")},
        {"live time negative", replaceLine(good, 10, "-5")},
        {"live time beyond 32 bits", replaceLine(good, 10, "4294967296")},
        {"float field not a number", replaceLine(good, 13, "nan")},
        {"float field infinite", replaceLine(good, 13, "1e999")},
        {"cut inside the counts", good.substr(0, 30)},
        {"cut inside the stamp", good.substr(0, good.find("\r\n", good.find("60\r\n")) + 40)},
        {"cut inside the block", good.substr(0, blockStart + 500)},
        {"cut inside the point list", good.substr(0, afterBlock + 8)},
        {"cut inside the vectors", good.substr(0, good.size() - 6)},
        {"25 points", manyPoints},
        {"wrong device tag",
         [&] {
             std::string s = good;
             // The new tag has the same six-byte length, so no later byte moves and only the tag
             // differs from the good file.
             s.replace(s.find("TEMBXX"), 6, "ABCDXX");
             return s;
         }()},
        {"point value infinite", replaceLine(good, 26, "1e999")},
    };
}

// Each bad file is tried twice: its bytes go straight to readQel for the status, then through a
// file on disk and TFrameDocument for what the user sees. Both must agree that the file is bad.
TEST(MalformedQel, EveryBadFileIsRejectedWithStatusOneAndTheLoadMessage) {
    Workspace ws;
    for (const QelCase& c : badQelFiles(ws)) {
        SCOPED_TRACE(c.name);
        // A fresh record for each case keeps the remains of one failed read from influencing the
        // next.
        Frame_qel r(&ws.env);
        EXPECT_EQ(readQel(r, c.bytes), LoadStatus::BadFormat);
        EXPECT_EQ(r.loadStatus(), 1);

        // The document says so with the system's text and keeps a default record marked "bad".
        test::ScriptedInteraction ui;
        ui.allowAnyMessages();
        // The document reports through the environment's ui, so the scripted one is put there
        // before open is called.
        ws.env.ui = &ui;
        const auto path = ws.write("bad.qel", c.bytes);
        TFrameDocument doc(ws.env);
        EXPECT_FALSE(doc.open(path));
        // ui lives only for one pass of the loop while ws lives for the whole test. The pointer is
        // cleared before ui is destroyed, so the next case does not start with a dangling one.
        ws.env.ui = nullptr;
        // This must be an ASSERT: back() on an empty message list would be undefined. Only the
        // last message is compared, so earlier ones are tolerated.
        ASSERT_GE(ui.messageCount(), 1);
        const auto m = ui.messages().back();
        EXPECT_EQ(m.text, "Невозможно загрузить файл " + path.string());
        EXPECT_EQ(m.caption, "QEL");
        // A failed open still has to leave a record, and the two checks below dereference it, so a
        // null here ends the test.
        ASSERT_NE(doc.record(), nullptr);
        EXPECT_TRUE(doc.record()->isValid());
        EXPECT_EQ(doc.record()->commentBytes(), "bad");
    }
}

// A file cut anywhere either fails, or (cut exactly where an older layout ends, or before the
// optional vectors) loads with every count and the live time of the whole file: never a partial
// success.
TEST(MalformedQel, AFileCutAtAnyByteNeverLoadsPartly) {
    Workspace ws;
    const std::string good = smallQel(ws);
    Frame_qel whole(&ws.env);
    // The uncut file has to load first, because its record is the yardstick for every shorter
    // copy.
    ASSERT_EQ(readQel(whole, good), LoadStatus::Ok);
    int loaded = 0;
    // len stops one short of the full size, so each copy really lacks something, and len 0 covers
    // the empty file.
    for (std::size_t len = 0; len < good.size(); ++len) {
        Frame_qel r(&ws.env);
        const LoadStatus st = readQel(r, std::string_view(good).substr(0, len));
        if (st == LoadStatus::Ok) {
            ++loaded;
            // Comparing values matters because a number cut in the middle is still a number: a
            // live time of 60 that loses its last digit reads as 6. A reader that accepted such a
            // file would pass a check on the status alone.
            EXPECT_EQ(r.measuredCounts, whole.measuredCounts) << len;
            EXPECT_EQ(r.liveTime, whole.liveTime) << len;
            EXPECT_TRUE(std::all_of(r.energyTable.begin(), r.energyTable.end(),
                                    [](float e) { return std::isfinite(e); }));
        } else {
            EXPECT_EQ(st, LoadStatus::BadFormat) << len;
        }
    }
    // This is a ceiling and not an exact count. It catches a reader that grows lenient and accepts
    // many cut lengths, even if each accepted record happened to have the right counts.
    EXPECT_LT(loaded, 40);
}

// Unusual but valid contents load and go through the whole chain: negative channels (a
// Signal-background file kept with negatives), the largest counts, a description block full of
// line breaks and NUL bytes.
TEST(UnusualQel, ExtremeContentsLoadAndAnalyseWithoutNaN) {
    Workspace ws;
    struct Case {
        const char* name;
        // Each filler changes a record built from the environment's defaults. The loops write
        // channels 0 to 1023, so that default record must have at least 1024 channels.
        std::function<void(Frame_qel&)> fill;
    };
    const Case cases[] = {
        {"negative counts",
         [](Frame_qel& f) {
             // The values cycle through -4 to 2, and each run of seven adds up to -7. 1024
             // channels are 146 full runs plus -4 and -3, so the integral is -1029: negative
             // counts, a zero and a negative total are covered at once.
             for (int i = 0; i < 1024; ++i)
                 f.measuredCounts[static_cast<std::size_t>(i)] = (i % 7) - 4;
         }},
        {"largest counts",
         [](Frame_qel& f) {
             // 1024 channels of 2147483647 add up to about 2.2e12, so a sum kept in 32 bits
             // anywhere in the chain would overflow.
             std::fill(f.measuredCounts.begin(), f.measuredCounts.end(), INT32_MAX);
         }},
        {"one huge line",
         [](Frame_qel& f) {
             for (int i = 0; i < 1024; ++i) {
                 // A Gaussian centred on channel 300 with a sigma of 6 channels. Its top, 2.0e9 +
                 // 5, stays below the int32 limit of 2147483647, so the conversion is valid while
                 // sums over a few neighbouring channels already exceed 32 bits.
                 const double d = (i - 300) / 6.0;
                 f.measuredCounts[static_cast<std::size_t>(i)] =
                     static_cast<int32_t>(2.0e9 * std::exp(-0.5 * d * d)) + 5;
             }
         }},
        {"most negative counts",
         [](Frame_qel& f) {
             // INT32_MIN has no positive counterpart in 32 bits, so negating it or taking its
             // absolute value overflows. Square roots of the counts would give NaN.
             std::fill(f.measuredCounts.begin(), f.measuredCounts.end(), INT32_MIN);
         }},
        {"breaks and NULs in the description",
         [](Frame_qel& f) {
             // The literal holds CR, LF, NUL and x: the octal escape \0 ends at the x, which is no
             // octal digit. 1016 bytes are 254 rounds of these four, so line breaks and NULs fill
             // the description from end to end.
             for (std::size_t i = 0; i < 1016; ++i)
                 f.description[i] = "\r\n\0x"[i % 4];
             // Ordinary flat counts, so that the description is the only unusual thing in this
             // case.
             for (int i = 0; i < 1024; ++i)
                 f.measuredCounts[static_cast<std::size_t>(i)] = 50;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Frame_qel f(&ws.env);
        c.fill(f);
        // The fillers touch the measured counts only. Display counts are copied from them before
        // the integral is taken, because sumDisplayCounts adds up the display side.
        f.displayCounts = f.measuredCounts;
        f.liveTime = 100;
        f.integral = f.sumDisplayCounts();
        // The vectors must be in the record before it is written; otherwise the record read back
        // could hold vectors that the first file lacked, and the byte comparison below would fail.
        ASSERT_EQ(f.loadParamVectors(), ParamLoad::Ok);  // as reading will
        const std::string bytes = writeQel(f);
        Frame_qel back(&ws.env);
        ASSERT_EQ(readQel(back, bytes), LoadStatus::Ok);
        EXPECT_EQ(back.measuredCounts, f.measuredCounts);
        // A copy is written so that back goes on to the analysis exactly as it was read.
        Frame_qel again = back;
        // Reading and writing again must reproduce the file byte for byte. EXPECT_TRUE on the
        // comparison keeps a failure from printing two binary files into the log.
        EXPECT_TRUE(writeQel(again) == bytes);

        SmoothingWeights weights;
        // Smoothing runs on a copy and its result is dropped: the point is that extreme counts
        // pass through it without a crash or a sanitizer report. The chain below still gets the
        // unsmoothed spectrum.
        std::vector<int32_t> smoothed = back.displayCounts;
        smoothCounts(smoothed, weights);

        const Frame_qel noBackground(&ws.env);
        const ChainResult r = runChain(ws, back, noBackground, defaultLibrary());
        // If no peak is found the loop checks nothing, which is a valid outcome for several of
        // these spectra.
        for (const TPic& p : r.peaks.records())
            for (float v : {p.channel, p.energy, p.netArea, p.windowArea, p.fwhmChannels,
                            p.resolution, p.height, p.countRate})
                EXPECT_TRUE(std::isfinite(v));
        expectCleanChain(r);
    }
}

// Byte flips, insertions and cuts of good files, a few thousand of each (seeded): what a damaged
// disk or a hand edit gives.
std::string mutate(std::mt19937& rng, std::string s) {
    // One to four edits are applied in turn, each to the result of the one before. The loop ends
    // early once the string is empty, because rng() % 0 would be undefined.
    const int edits = 1 + static_cast<int>(rng() % 4);
    // These are bytes that number and line parsers react to: separators, sign, decimal point,
    // exponent, digits, NUL and a byte above ASCII. It is a plain char array without a terminator,
    // so sizeof is exactly the 10 entries and each can be drawn.
    static const char kInteresting[] = {'\0', '\r', '\n', ' ', '-', '.', 'e', '9', '0', '\xFF'};
    for (int e = 0; e < edits && !s.empty(); ++e) {
        // The position is drawn anew for every edit because the previous one may have changed the
        // length.
        const std::size_t at = rng() % s.size();
        switch (rng() % 5) {
            case 0:
                s[at] = static_cast<char>(rng() & 0xFF);
                break;
            case 1:
                s[at] = kInteresting[rng() % sizeof kInteresting];
                break;
            case 2:
                // The byte goes in front of position at, so an insertion can land before the first
                // byte but not after the last.
                s.insert(at, 1, kInteresting[rng() % sizeof kInteresting]);
                break;
            case 3:
                // Removes 1 to 16 bytes; erase stops at the end of the string by itself, so a
                // position near the end is fine.
                s.erase(at, 1 + rng() % 16);
                break;
            default:
                // Cuts the file at the chosen position. Position 0 leaves an empty string, which
                // is a case of its own and ends the edits.
                s.resize(at);
                break;
        }
    }
    return s;
}

TEST(MutatedFiles, EveryReaderSurvivesDamagedCopiesOfGoodFiles) {
    Workspace ws;
    // One generator feeds all the readers, six damaged files in each of 3000 passes, 18000 in all.
    // Adding, removing or reordering a mutate call changes every later input, so a failure
    // reported for pass i can be repeated only with the same sequence of calls.
    std::mt19937 rng(2024);
    const std::string qel = smallQel(ws);
    Frame_qel whole(&ws.env);
    ASSERT_EQ(readQel(whole, qel), LoadStatus::Ok);
    const std::string lib = readFileBytes(ws.dir() / "nuklids.lib").value();
    const std::string rep = testCalibrationFile();
    const std::string mater = readFileBytes(ws.dir() / "mater.dat").value();
    // The sections added here widen the text that the edits can hit beyond what the workspace's
    // own ZEV.INI holds.
    const std::string ini = readFileBytes(ws.dir() / "ZEV.INI").value() +
                            "[ErnW]\r\nTh0=2.45\r\nsigma=3\r\n[qelpic]\r\neraz=8.0\r\n";
    const std::string points =
        readFileBytes(std::filesystem::path(ZEV_SOURCE_RESOURCES) / "workspace" / "ZEV.rep")
            .value();
    for (int i = 0; i < 3000; ++i) {
        Frame_qel r(&ws.env);
        const std::string q = mutate(rng, qel);
        const LoadStatus st = readQel(r, q);
        // Damage may go unnoticed, for instance a changed digit in a count, so Ok is allowed here.
        // What counts is that an accepted record is consistent: both arrays as long as
        // channelCount and every energy finite.
        if (st == LoadStatus::Ok) {
            // ASSERT is used in this loop so the test stops at the first bad pass instead of
            // repeating the failure for thousands of files.
            ASSERT_EQ(r.displayCounts.size(), static_cast<std::size_t>(r.channelCount));
            ASSERT_EQ(r.energyTable.size(), static_cast<std::size_t>(r.channelCount));
            for (float e : r.energyTable)
                ASSERT_TRUE(std::isfinite(e)) << i;
            Frame_qel copy = r;
            Frame_qel back(&ws.env);
            // Whatever the reader accepts, the writer must be able to turn into a file the reader
            // accepts again; otherwise saving a damaged but loaded spectrum would lose it.
            ASSERT_EQ(readQel(back, writeQel(copy)), LoadStatus::Ok) << i;
        } else {
            ASSERT_EQ(st, LoadStatus::BadFormat) << i;
        }

        // parseLibrary hands back a library even for damaged text, so the limits on lines and
        // nuclides are checked without looking at the malformed flag.
        const LibraryParse p = parseLibrary(mutate(rng, lib));
        for (const Nuk& n : p.library.nuclides())
            ASSERT_LE(n.lines.size(), kMaxLinesKept);
        ASSERT_LE(p.library.count(), kMaxLibraryNuclides);

        // An empty result means the file was refused, which is fine. If vectors come back, their
        // number and the first count values of each must be usable; entries past count are not
        // examined.
        const auto v = parseParamVectors(mutate(rng, rep));
        if (v) {
            ASSERT_LE(v->size(), static_cast<std::size_t>(kMaxParamVectors));
            for (const ParamVector& x : *v)
                for (int k = 0; k < x.count; ++k)
                    ASSERT_TRUE(std::isfinite(x.values[static_cast<std::size_t>(k)]));
        }

        const auto list = parsePointList(mutate(rng, points));
        if (list) {
            // A list that parses is tried out as the default scale, because it is the constructor
            // of Frame_qel that turns the points into an energy table.
            ws.env.defaultPoints = *list;
            Frame_qel f(&ws.env);
            for (float e : f.energyTable)
                ASSERT_TRUE(std::isfinite(e)) << i;
            // The damaged points are removed again at once; ws.env is shared with the next pass,
            // whose spectra would otherwise be built on them.
            ws.env.defaultPoints = Repers{};
        }

        const RadiometrySettings m = parseMaterDat(mutate(rng, mater));
        test::ScriptedInteraction ui;
        ui.allowAnyMessages();
        // The spectrum is the undamaged one, so a value that is not finite can only come from the
        // damaged settings.
        const RadiometryResult res = computeRadiometry(m, whole, ui);
        ASSERT_TRUE(std::isfinite(res.value)) << i;

        const Profile prof = Profile::parse(mutate(rng, ini));
        PicPar params;
        // The results of the settings readers are dropped here: this loop only shows that they get
        // through damaged text. Their ranges are checked in the MalformedSettings test.
        loadSearchParameters(prof, params);
        ReferenceZone::read(prof);
        parseDriverEntry(prof.getString("qeldriver", "driver0", ""),
                         prof.getInt("qeldriver", "NKanal", 0), 0);
    }
}

// ---- nuclide libraries ------------------------------------------------------------------------

TEST(MalformedLibrary, ABadFileKeepsOnlyCompleteNuclidesAndIsReportedOnce) {
    // One complete nuclide: a number, the name, the line count, then for each gamma line its
    // label, energy and yield. A library file puts the nuclide count in front of such records.
    const std::string cs = "137\r\nCs137\r\n1\r\nCs137:0\r\n0.661657\r\n85.1\r\n";
    struct Case {
        const char* name;
        std::string bytes;
        // A file can be odd without being malformed: an empty file and a negative nuclide count
        // both give an empty library and no message.
        bool malformed;
        std::size_t nuclides;
    };
    // The nuclide count is only a promise: 99999999999 fits 64 bits, so the one complete nuclide
    // is kept before the data runs out, while the longer number cannot be read and nothing is
    // kept. A negative line count means no lines, so X is kept bare and Cs137 after it is read
    // too, which makes 2. The NUL case passes the length 4 because the string would otherwise end
    // at its first NUL.
    const Case cases[] = {
        {"empty", "", false, 0},
        {"text", "not a library", true, 0},
        {"random bytes", randomBytes(3, 3000), true, 0},
        {"negative nuclide count", "-5\r\n" + cs, false, 0},
        {"huge nuclide count, one nuclide", "99999999999\r\n" + cs, true, 1},
        {"count beyond 64 bits", "99999999999999999999999\r\n" + cs, true, 0},
        {"huge line count", "1\r\n5\r\nX\r\n999999999999\r\nX:0\r\n1\r\n2\r\n", true, 0},
        {"negative line count", "2\r\n5\r\nX\r\n-3\r\n" + cs, false, 2},
        {"energy not a number", "1\r\n5\r\nX\r\n1\r\nX:0\r\nnan\r\n2\r\n", true, 0},
        {"yield infinite", "1\r\n5\r\nX\r\n1\r\nX:0\r\n1\r\n1e999\r\n", true, 0},
        {"cut inside the second nuclide", "2\r\n" + cs + "5\r\nY\r\n2\r\nY:0\r\n1", true, 1},
        {"NUL bytes", std::string("2\0\0\0", 4) + cs, true, 0},
    };
    Workspace ws;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LibraryParse p = parseLibrary(c.bytes);
        EXPECT_EQ(p.malformed, c.malformed);
        EXPECT_EQ(p.library.count(), c.nuclides);
        for (const Nuk& n : p.library.nuclides()) {
            EXPECT_FALSE(n.name.empty());
            EXPECT_LE(n.lines.size(), kMaxLinesKept);
            // One NaN or infinite line must not survive inside a kept nuclide, since
            // identification compares peaks with these energies.
            for (const GammaLine& l : n.lines)
                EXPECT_TRUE(std::isfinite(l.lineEnergy) && std::isfinite(l.yield));
        }
        const auto path = ws.write("bad.nlb", c.bytes);
        test::ScriptedInteraction ui;
        // A new ui and a new library for each case, so the message count below starts from zero.
        ui.allowAnyMessages();
        NukLib lib;
        // loadLibrary returns true for every one of these files, malformed ones included: what
        // could be read is kept and the fault is told through the message alone.
        EXPECT_TRUE(loadLibrary(path, lib, &ui));
        EXPECT_TRUE(loadLibrary(path, lib, &ui));  // the same command: still one message
        ASSERT_EQ(ui.messageCount(), c.malformed ? 1 : 0);
        if (c.malformed) {
            EXPECT_EQ(ui.messages()[0].text, "Невозможно загрузить файл " + path.string());
            EXPECT_EQ(ui.messages()[0].caption, "Библиотеки нуклидов");
        }
        // Whatever was kept identifies without trouble.
        TPicList peaks;
        // The peak at 0.662 lies 0.000343 from the Cs137 line at 0.661657, so the cases that kept
        // Cs137 have something to match, while the others run identification against an empty or
        // foreign library.
        TPic peak;
        peak.leftChannel = 160;
        peak.rightChannel = 180;
        peak.channel = 169;
        peak.energy = 0.662f;
        peak.netArea = 100;
        peak.windowArea = 200;
        peak.height = 10;
        peak.resolution = 8;
        peaks.insert(peak);
        // From here on any question is answered with Cancel. No result is checked; the call only
        // has to return.
        ui.allowAnyMessages(Answer::Cancel);
        identify(peaks, lib, IdentSettings{}, ParamVectors{}, ui);
    }
}

// A library name longer than any field it is copied into: the peak keeps 79 bytes, the activity
// result 25 characters, both cut at a character boundary, and the reports stay clean.
TEST(MalformedLibrary, OverlongNamesAreCutWhereTheyAreCopied) {
    Workspace ws;
    std::string longName;
    // 60 copies of a five-letter word are 300 letters: 300 bytes in the cp1251 file but 600 bytes
    // once held as UTF-8, so a limit in bytes and a limit in characters cut at different places.
    for (int i = 0; i < 60; ++i)
        longName += "Цезий";
    const std::string file =
        "1\r\n137\r\n" + utf8ToCp1251(longName) + "\r\n1\r\nx:0\r\n0.661657\r\n85.1\r\n";
    const LibraryParse lib = parseLibrary(file);
    // An overlong name is not a format error: the library keeps it whole and only the places that
    // copy it shorten it.
    ASSERT_FALSE(lib.malformed);
    SyntheticSpectrum shape;
    shape.peaks = {{0.661657, 20000}};
    const Frame_qel f = makeSynthetic(shape, &ws.env);
    const Frame_qel none(&ws.env);
    Frame_qel signal = f;
    // The calibration vectors are loaded before the chain runs, as this test needs an activity
    // result to look at the name stored there.
    ASSERT_EQ(signal.loadParamVectors(), ParamLoad::Ok);
    const ChainResult r = runChain(ws, signal, none, lib.library);
    const TPic* p = r.peakNear(0.661657, 0.02);
    ASSERT_NE(p, nullptr);
    EXPECT_LE(p->nuclideName().size(), TPic::kNuclideSize - 1);
    // rfind with position 0 can match only at the very start, so this tests that the stored name
    // is a beginning of the full one. Of the 79 bytes available, whole two-byte letters fill at
    // most 78.
    EXPECT_EQ(longName.rfind(std::string(p->nuclideName()), 0), 0u);
    ASSERT_EQ(r.results.count(), 1u);
    EXPECT_EQ(r.results.records()[0].name, longName.substr(0, 50));  // 25 two-byte characters
    expectCleanChain(r);
}

// ---- the efficiency-calibration file ----------------------------------------------------------

TEST(MalformedCalibrationFile, IsRejectedWithItsMessageAndTheVectorsStay) {
    // The valid end of a three-vector file: a vector of 2 values and one of 10. A case that puts
    // "3" and a faulty first vector before it is therefore wrong in that vector only.
    const std::string tail = "2\r\n0.662\r\n-3.9\r\n10\r\n0 0 0 0 0 0 0 0 0 0\r\n";
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"empty", ""},
        {"text", "calibration"},
        {"random bytes", randomBytes(4, 2000)},
        {"no vectors", "0\r\n"},
        {"eight vectors", "8\r\n1\r\n1\r\n"},
        {"negative vector count", "-3\r\n" + tail},
        {"huge vector count", "1e12\r\n" + tail},
        {"empty vector", "3\r\n0\r\n" + tail},
        {"51 values", "1\r\n51\r\n" + std::string(51 * 3, ' ')},
        {"negative value count", "3\r\n-2\r\n1\r\n" + tail},
        {"cut inside a vector", "3\r\n3\r\n1000\r\n1000\r\n"},
        {"infinite value", "3\r\n3\r\n1e999\r\n1000\r\n3\r\n" + tail},
        {"infinite efficiency",
         "3\r\n3\r\n1000\r\n1000\r\n3\r\n2\r\n0.662\r\n-1e400\r\n10\r\n"
         "0 0 0 0 0 0 0 0 0 0\r\n"},
    };
    Workspace ws;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = ws.write("AKPROB.REP", c.bytes);
        // A recognisable vector with the value 42 is in place before the load, so a reader that
        // clears or half fills the target before noticing the fault is caught by the comparison
        // with before.
        ParamVectors v(1);
        v[0].count = 1;
        v[0].values[0] = 42;
        const ParamVectors before = v;
        test::ScriptedInteraction ui;
        ui.allowAnyMessages();
        EXPECT_EQ(loadParamVectorsFromFile(path, v, &ui), ParamLoad::BadFormat);
        EXPECT_EQ(v, before);
        ASSERT_EQ(ui.messageCount(), 1);
        // The leading space belongs to the expected text. The message for a file that cannot be
        // opened, checked further down, has none.
        EXPECT_EQ(ui.messages()[0].text, " Неверный формат файла градуировки " + path.string());
        EXPECT_EQ(ui.messages()[0].caption, "ZEV");
    }
    test::ScriptedInteraction ui;
    ui.allowAnyMessages();
    ParamVectors v;
    // A missing file has a status and a message of its own, so the user can tell it from a file
    // that is there but unreadable.
    EXPECT_EQ(loadParamVectorsFromFile(ws.dir() / "missing.rep", v, &ui), ParamLoad::CannotOpen);
    ASSERT_EQ(ui.messageCount(), 1);
    EXPECT_EQ(ui.messages()[0].text,
              "Невозможно загрузить файл градуировки " + (ws.dir() / "missing.rep").string());
}

// ---- reference and coefficient files ---------------------------------------------------------

TEST(MalformedCalibrationFiles, FallBackToAUsableScaleAndReportBoth) {
    // The order is point count, channel count, two more numbers, then three numbers for each
    // point. Point counts of 0, 21 and -1 are refused, and so are 99999 channels, a list that ends
    // inside its second point, and a NaN or infinite value.
    const char* badReference[] = {
        "",
        "garbage",
        "0\r\n1024\r\n20\r\n715\r\n",
        "21\r\n1024\r\n20\r\n715\r\n",
        "-1\r\n1024\r\n20\r\n715\r\n",
        "2\r\n99999\r\n20\r\n715\r\n0\r\n0\r\n0\r\n1023\r\n4\r\n0\r\n",
        "2\r\n1024\r\n20\r\n715\r\n0\r\n0\r\n0\r\n1023\r\n",
        "2\r\n1024\r\n20\r\n715\r\n0\r\n0\r\n0\r\n1023\r\nnan\r\n0\r\n",
        "2\r\n1024\r\n20\r\n1e999\r\n0\r\n0\r\n0\r\n1023\r\n4\r\n0\r\n",
    };
    const char* badCoefficients[] = {
        "", "x", "11\r\n", "-1\r\n0\r\n0\r\n", "1\r\n", "1\r\nnan\r\n0\r\n0\r\n"};
    Workspace ws;
    int i = 0;
    // All 9 reference texts are combined with all 6 coefficient texts, 54 pairs, so neither file's
    // failure can hide the other's.
    for (const char* ref : badReference) {
        for (const char* coef : badCoefficients) {
            SCOPED_TRACE(::testing::Message() << "reference " << i << " coefficients " << coef);
            const auto r = ws.write("ZEV.rep", ref);
            const auto p = ws.write("ZEV.pol", coef);
            Kal_qel kal(r, p, 1024);
            // Each file has its own bit. The comparison is exact, so both must be set and no
            // further one.
            EXPECT_EQ(kal.loadFailures,
                      Kal_qel::ReferenceFileFailed | Kal_qel::CoefficientFileFailed);
            EXPECT_EQ(kal.enabled, 0);
            test::ScriptedInteraction ui;
            ui.allowAnyMessages();
            kal.reportLoadFailures(ui);
            ASSERT_EQ(ui.messageCount(), 2);
            EXPECT_EQ(ui.messages()[0].caption, "QEL");
            EXPECT_EQ(ui.messages()[1].caption, "ZEV");
            // The fallback is the default scale of new spectra.
            ws.env.defaultPoints = kal.calibrationPoints;
            Frame_qel f(&ws.env);
            ASSERT_TRUE(f.isValid());
            EXPECT_NEAR(f.energyMax, 4.0, 1e-4);
            EXPECT_TRUE(std::all_of(f.energyTable.begin(), f.energyTable.end(),
                                    [](float e) { return std::isfinite(e); }));
        }
        ++i;
    }
}

// Files that parse but describe no usable scale (a point at the origin only, points out of the
// spectrum, energies falling with the channel) still give finite tables and a chain without NaN.
TEST(UnusualCalibrationFiles, OddScalesGiveFiniteTablesAndAnalyses) {
    // These differ from the rejected texts above in that each must parse. The seventh puts two
    // points on channel 10, where a slope would divide by zero. In the last, energy rises by 3e38
    // within one channel; a straight line carried on to channel 1023, 922 channels further, would
    // reach about 2.8e41, beyond the float limit of 3.4e38.
    const char* lists[] = {
        "1\r\n1024\r\n20\r\n715\r\n0\r\n0\r\n0\r\n",
        "1\r\n1024\r\n20\r\n715\r\n0\r\n5\r\n0\r\n",
        "2\r\n0\r\n20\r\n715\r\n0\r\n0\r\n0\r\n1023\r\n4\r\n0\r\n",
        "2\r\n-512\r\n20\r\n715\r\n0\r\n0\r\n0\r\n1023\r\n4\r\n0\r\n",
        "2\r\n1024\r\n20\r\n715\r\n0\r\n4\r\n0\r\n1023\r\n0\r\n0\r\n",
        "2\r\n1024\r\n20\r\n715\r\n5000\r\n1\r\n0\r\n90000\r\n9\r\n0\r\n",
        "3\r\n1024\r\n20\r\n715\r\n-50\r\n-1\r\n0\r\n10\r\n0.1\r\n0\r\n10\r\n3e38\r\n0\r\n",
        "2\r\n1024\r\n20\r\n715\r\n100\r\n1e-30\r\n0\r\n101\r\n3e38\r\n0\r\n",
    };
    Workspace ws;
    SyntheticSpectrum shape;
    shape.peaks = {{0.661657, 20000}, {1.46082, 8000}};
    // The counts are made once, without an environment, so they do not depend on the odd scale of
    // the case.
    const Frame_qel synthetic = makeSynthetic(shape, nullptr);
    for (const char* text : lists) {
        SCOPED_TRACE(text);
        const auto rep = parsePointList(text);
        ASSERT_TRUE(rep.has_value());
        ws.env.defaultPoints = *rep;
        Frame_qel f(&ws.env);
        ASSERT_TRUE(f.isValid());
        EXPECT_TRUE(std::all_of(f.energyTable.begin(), f.energyTable.end(),
                                [](float e) { return std::isfinite(e); }));
        // Only counts, live time and integral are taken over. Copying the whole record would bring
        // its energy table along and replace the odd scale under test.
        f.measuredCounts = synthetic.measuredCounts;
        f.displayCounts = synthetic.displayCounts;
        f.liveTime = synthetic.liveTime;
        f.integral = synthetic.integral;
        const Frame_qel noBackground(&ws.env);
        const ChainResult r = runChain(ws, f, noBackground, defaultLibrary());
        expectCleanChain(r);
        // The file keeps what it holds, and it reads back.
        Frame_qel g = f;
        Frame_qel back(&ws.env);
        EXPECT_EQ(readQel(back, writeQel(g)), LoadStatus::Ok);
    }
    ws.env.defaultPoints = Repers{};
}

// ---- mater.dat --------------------------------------------------------------------------------

TEST(MalformedMaterDat, ReadsIntoSettingsWhoseResultsAreFinite) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    // The first line holds the geometry and the three layer indices, eight numbers follow, then
    // one name=value entry per line.
    std::string longList = "0 0 1 2\r\n1\r\n1\r\n1\r\n1\r\n1\r\n1\r\n1\r\n10\r\n";
    // i % 3 gives the values 0, 1 and 2 in turn, so the 5000 entries include zeros as well as
    // ordinary values.
    for (int i = 0; i < 5000; ++i)
        longList += "m" + std::to_string(i) + "=" + std::to_string(i % 3) + "\r\n";
    // The cases aim at different steps: indices at and beyond the 16-bit limits, a geometry number
    // that does not exist, lengths that are infinite or negative, and a sphere whose radius equals
    // the distance, where a difference of the two is zero.
    const Case cases[] = {
        {"empty", ""},
        {"random bytes", randomBytes(5, 4000)},
        {"indices out of the list",
         "2 32767 -32768 99999999999\r\n1\r\n1\r\n1\r\n1\r\n1\r\n1\r\n"
         "1\r\n10\r\nA=1\r\n"},
        {"geometry out of range", "77 0 0 0\r\n1\r\n1\r\n1\r\n1\r\n1\r\n1\r\n1\r\n10\r\nA=1\r\n"},
        {"infinite numbers",
         "1 0 0 0\r\n1e999\r\n1e999\r\n1e999\r\n1e999\r\n1e999\r\n1e999\r\n"
         "1e999\r\n1e999\r\nA=1e999\r\n"},
        {"negative lengths", "2 0 0 0\r\n-5\r\n-1\r\n-1\r\n-1\r\n-3\r\n-3\r\n-3\r\n-5\r\nA=-2\r\n"},
        {"sphere radius equals distance",
         "2 0 0 0\r\n5\r\n1\r\n1\r\n1\r\n0\r\n0\r\n0\r\n5\r\nA=1\r\n"},
        {"cut after the geometry", "2 0"},
        {"a very long entry", "0 0 0 0\r\n1\r\n1\r\n1\r\n1\r\n1\r\n1\r\n1\r\n10\r\n" +
                                  std::string(100000, 'x') + "=1\r\n"},
        {"five thousand materials", longList},
    };
    Workspace ws;
    SyntheticSpectrum shape;
    shape.peaks = {{0.661657, 20000}};
    const Frame_qel f = makeSynthetic(shape, &ws.env);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RadiometrySettings s = parseMaterDat(c.bytes);
        for (int layer = 0; layer < 3; ++layer) {
            // A layer may have no entry, shown by a null pointer; that is a valid outcome when its
            // index points outside the list.
            const std::string* e = s.layerEntry(layer);
            if (e) {
                // The limit is 80 bytes of file text. A cp1251 character takes at most 3 bytes in
                // UTF-8, so 4 times the limit is a loose ceiling, yet far below the 100000-byte
                // entry in the cases.
                EXPECT_LE(e->size(), RadiometrySettings::kEntryLength * 4);
            }
        }
        for (const std::string& m : s.materials)
            EXPECT_LE(m.size(), RadiometrySettings::kEntryLength * 4);  // UTF-8 of 80 bytes
        test::ScriptedInteraction ui;
        ui.allowAnyMessages();
        const RadiometryResult r = computeRadiometry(s, f, ui);
        EXPECT_TRUE(std::isfinite(r.value)) << r.value;
        // The text is checked as well as the number, because formatting is a separate step and the
        // text is what the user reads.
        EXPECT_TRUE(textIsFinite(r.valueText())) << r.valueText();
        // Written and read again, the numeric items and the list stay.
        const RadiometrySettings back = parseMaterDat(serializeMaterDat(s));
        EXPECT_EQ(back.materials.size(), s.materials.size());
        EXPECT_EQ(back.geometry, s.geometry);
        EXPECT_EQ(back.layerMaterial, s.layerMaterial);
    }
}

// ---- settings files ---------------------------------------------------------------------------

TEST(MalformedSettings, EveryReaderOfTheMainSettingsStaysInItsRange) {
    // Each text is a whole settings file. Between them they hold integers beyond 32 bits,
    // infinities of both signs, words in place of numbers, an empty value, zero sigmas and
    // brackets that are not closed.
    const std::string sections[] = {
        "",
        randomBytes(6, 3000),
        "[main\r\nKRepMin=99999999999999\r\n",
        "[main]\r\nKRepMin=-99999999999\r\nKRepMax=abc\r\nSRepMin=1e999\r\nSRepMax=-1e999\r\n"
        "NoReperFlag=\r\n",
        "[qelpic]\r\neraz=1e999\r\ne_eraz=nan\r\n[Ident]\r\ndopusk=1e999\r\n"
        "[Filtr]\r\nNFiltr=-7\r\nFnak=99999999999\r\n",
        "[ErnW]\r\nTh0=1e999\r\nTh1=-1e999\r\nRa0=abc\r\nK0=5\r\nK1=1\r\nCs0=-1\r\nCs1=1e300\r\n"
        "sigma=1e999\r\nsigm=-1e999\r\n",
        "[ErnW]\r\nsigma=0\r\nsigm=0\r\n",
        "[qeldriver]\r\ndriver0=x[99999999999:5,-4:3,abc\r\nNKanal=99999\r\nNInterfase=-1\r\n"
        "currentdriver=7\r\n",
        "\0\0\0[main]\0KRepMin=1\r\n",
        std::string(200000, '[') + "\r\n",
    };
    for (const std::string& text : sections) {
        SCOPED_TRACE(text.substr(0, 60));
        // A workspace of its own for each text, so nothing written or cached there carries over to
        // the next.
        Workspace ws;
        const auto ini = ws.write("ZEV.INI", text);
        // The same text is used in two forms: most readers take the parsed profile, while
        // readErnSettings further down takes the path of the file.
        const Profile p = Profile::parse(text);

        PicPar params;
        loadSearchParameters(p, params);
        // A comparison with NaN is false, so these bounds reject NaN along with infinity and need
        // no separate isfinite check.
        EXPECT_GT(params.resolution, 0.1f);
        EXPECT_LT(params.resolution, 20.0f);
        EXPECT_GT(params.referenceEnergy, 0.1f);
        EXPECT_LT(params.referenceEnergy, 4.0f);
        const double tol = readTolerance(p);
        EXPECT_GE(tol, 0.0);
        EXPECT_LE(tol, kMaxTolerance);
        const ReferenceZone zone = ReferenceZone::read(p);
        EXPECT_TRUE(std::isfinite(zone.sRepMin) && std::isfinite(zone.sRepMax));

        const DriverEntry entry = parseDriverEntry(p.getString("qeldriver", "driver0", ""),
                                                   p.getInt("qeldriver", "NKanal", 0),
                                                   p.getInt("qeldriver", "NInterfase", 0));
        // The driver line asks for 99999999999 channels and NKanal for 99999; whatever the entry
        // says, the channel number must end within the allowed range.
        EXPECT_GE(entry.par.channels, DriverEntry::kMinChannels);
        EXPECT_LE(entry.par.channels, DriverEntry::kMaxChannels);

        // The analysis with these settings: search with the zone, the window method with ErnW.
        SyntheticSpectrum shape;
        shape.peaks = {{0.661657, 20000}, {1.46082, 8000}, {2.61451, 3000}};
        Frame_qel f = makeSynthetic(shape, &ws.env);
        TPicList peaks;
        PeakEnv env;
        // The settings just read are passed on rather than replaced by defaults, so a value that
        // is in range but still upsets the analysis shows up here.
        env.params = params;
        env.kRepMin = zone.kRepMin;
        Pic_qel(f, peaks, env).search();
        IdentSettings ident{tol, zone};
        test::ScriptedInteraction ui;
        ui.allowAnyMessages(Answer::Yes);
        identify(peaks, defaultLibrary(), ident, ParamVectors{}, ui);
        markReference(peaks, zone);

        const ErnSettings ern = readErnSettings(ini);
        // Window borders may come from values such as 1e999, -1e999 or 1e300, so the sum has to
        // cope with windows that are reversed, empty or far wider than the spectrum.
        for (const EnergyWindow& w : ern.windows) {
            const double s = spectrumWindowSum(f, w, 1023);
            EXPECT_TRUE(std::isfinite(s)) << w.lo << " " << w.hi;
        }
        ParamVectors calibration;
        TNukList results;
        ActivityEnv aenv{ws.paths, ui, calibration, results};
        Frame_qel sample = f;
        // Three vectors of ten small positive values, 0.001 up to 0.010, are set by hand, so the
        // natural-activity computation does not depend on a calibration file.
        sample.paramVectors = ParamVectors(3);
        for (ParamVector& v : sample.paramVectors) {
            v.count = 10;
            for (int k = 0; k < 10; ++k)
                v.values[static_cast<std::size_t>(k)] = 0.001 * (k + 1);
        }
        Frame_qel bg = makeSynthetic(SyntheticSpectrum{}, &ws.env);
        const auto nat =
            computeNaturalActivity(aenv, NaturalActivityInput{&sample, &bg, false, "1.5"});
        // The computation may refuse such settings, and then there is nothing to check. If it does
        // give a result, the text and each stored activity and error must be finite.
        if (nat) {
            EXPECT_TRUE(textIsFinite(nat->text)) << nat->text;
            for (int k = 0; k < kNaturalKinds; ++k)
                EXPECT_TRUE(std::isfinite(nat->stored.A[k]) && std::isfinite(nat->stored.dA[k]));
        }
        // The same ui served identification and the natural activity, so this covers the messages
        // of both.
        for (const auto& m : ui.messages())
            EXPECT_TRUE(textIsFinite(m.text)) << m.text;
    }
}

// A mass typed beyond the range of a double is no mass: the computation refuses it instead of
// storing infinity in the Signal spectrum, whose file could then not be read again.
TEST(MalformedFields, ANumberBeyondDoubleIsRefusedAndNeverReachesTheSpectrumFile) {
    Workspace ws;
    SyntheticSpectrum shape;
    shape.peaks = {{0.661657, 20000}};
    Frame_qel signal = makeSynthetic(shape, &ws.env);
    ASSERT_EQ(signal.loadParamVectors(), ParamLoad::Ok);
    const Frame_qel noBackground(&ws.env);
    for (const char* mass : {"1e999", "-1e999"}) {
        SCOPED_TRACE(mass);
        const ChainResult r = runChain(ws, signal, noBackground, defaultLibrary(), mass, "1000");
        EXPECT_FALSE(r.activityDone);
        // The chain can report other things too, so all its messages are searched for the refusal
        // instead of expecting it at a fixed place.
        bool refused = false;
        for (const auto& m : r.messages)
            refused |= m.text == "Для вычисления активности нужны ненулевые масса и обьем!";
        EXPECT_TRUE(refused);
    }
    test::ScriptedInteraction ui;
    ui.allowAnyMessages(Answer::Yes);
    ParamVectors calibration;
    TNukList results;
    ActivityEnv env{ws.paths, ui, calibration, results};
    Frame_qel sample = signal;
    // The return value is ignored on purpose: what matters is what the call leaves in sample,
    // which is passed by pointer and can be changed.
    computeNaturalActivity(env, NaturalActivityInput{&sample, &noBackground, true, "1e999"});
    Frame_qel back(&ws.env);
    // An infinite number in the record would be written as text that the reader refuses, so a
    // successful read shows that none got in; the mass is then checked directly.
    EXPECT_EQ(readQel(back, writeQel(sample)), LoadStatus::Ok);
    EXPECT_TRUE(std::isfinite(sampleParameters(&sample).massGrams));
}

TEST(MalformedSettings, DeadTimeFileWithHugeCoefficientsGivesNoInfiniteActivity) {
    Workspace ws;
    // The file has to exist before the chain runs. It switches the correction on with coefficients
    // that overflow in both directions, and with 1e300, which fits a double but overflows when
    // multiplied by another large number.
    ws.write("AKPROB.INI",
             "[KilTime]\r\nKil=1\r\n[RealSum]\r\nK0=1e999\r\nK1=-1e999\r\nK2=1e300\r\n");
    SyntheticSpectrum shape;
    shape.liveTime = 10;
    shape.flat = 2000;  // above 1000 counts per second: the correction applies
    // 200000 counts in 10 seconds are 20000 per second, so the peak alone is well above the rate
    // at which the correction starts.
    shape.peaks = {{0.661657, 200000}};
    const Frame_qel signal = makeSynthetic(shape, &ws.env);
    const Frame_qel noBackground(&ws.env);
    Frame_qel withVectors = signal;
    ASSERT_EQ(withVectors.loadParamVectors(), ParamLoad::Ok);
    const ChainResult r = runChain(ws, withVectors, noBackground, defaultLibrary());
    // An empty result list passes, as refusing to give an activity is acceptable here; an activity
    // or error that is not finite is not.
    for (const TNuklid& n : r.results.records())
        EXPECT_TRUE(std::isfinite(n.activity) && std::isfinite(n.error)) << n.name;
    expectCleanChain(r);
}

}  // namespace
}  // namespace zev::acceptance
