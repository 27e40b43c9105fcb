// The file formats of zev-cli in process: what the CSV and SPE readers accept and refuse, how a
// spectrum is put on another channel count or scale, and the JSON text itself.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>

#include "interchange/spectrum_io.h"
#include "json_writer.h"
#include "platform/numbers.h"
#include "support/sample_spectra.h"
#include "tools/json_value.h"

namespace zev {
namespace {

std::string speText(const std::string& data, const std::string& extra = {}) {
    return "$SPEC_ID:\r\nsample\r\n$MEAS_TIM:\r\n100 110\r\n$DATA:\r\n" + data + extra;
}

std::string counts(int n, int value) {
    std::string s;
    for (int i = 0; i < n; ++i)
        s += std::to_string(value) + "\r\n";
    return s;
}

TEST(CsvImport, MalformedTablesAreRefusedWithAReason) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"channel,counts\r\n", "no channel rows"},
        {"0,1\r\n1,2\r\n", "2 channels"},  // a spectrum holds at least 4
        {"0,1\r\n1,x\r\n2,3\r\n3,4\r\n", "line 2: the counts are not a whole number"},
        {"0,1\r\n1,2.5\r\n2,3\r\n3,4\r\n", "line 2: the counts"},
        {"0,1\r\n1,9999999999\r\n2,3\r\n3,4\r\n", "line 2: the counts"},
        {"0,1\r\n0,2\r\n2,3\r\n3,4\r\n", "channel 0 is given twice"},
        {"0,0.0,1\r\n1,0.2,1\r\n2,0.1,1\r\n3,0.3,1\r\n", "do not rise"},
        {"0,1\r\nabc,2\r\n", "line 2: a channel number was expected"},
        {"# channels,2\r\n0,1\r\n1,2\r\n", "2 channels"},
        {"# channels,4\r\n0,1\r\n7,2\r\n", "channel 7 is beyond the 4 channels"},
        {"# live_time_s,-5\r\n0,1\r\n1,2\r\n2,3\r\n3,4\r\n", "bad \"live_time_s\""},
        {"0,1\r\n70000,2\r\n", "line 2: channel 70000 is outside"},
        // Past a float's range: the record could only be written back as "inf".
        {"# aux,0.5,0,1e89\r\n0,1\r\n1,2\r\n2,3\r\n3,4\r\n", "line 1: bad \"aux\""},
        {"# scale_upper_channel,-1e40\r\n0,1\r\n1,2\r\n2,3\r\n3,4\r\n",
         "line 1: bad \"scale_upper_channel\""},
        {"# scale_point,7,4,3e38\r\n# scale_point,9,5,3e39\r\n0,1\r\n1,2\r\n2,3\r\n3,4\r\n",
         "line 2: bad \"scale_point\""},
    };
    for (const auto& k : cases) {
        const SpectrumResult read = parseCsv(k.text, Frame_qel(1024, Repers{}, 0));
        EXPECT_FALSE(read.ok()) << k.text;
        EXPECT_EQ(read.status(), LoadStatus::BadFormat) << k.text;
        EXPECT_NE(read.message().find(k.error), std::string::npos)
            << k.text << " -> " << read.message();
    }
}

TEST(CsvImport, AForeignTableTakesWhatItGives) {
    SpectrumEnv env;
    env.defaultPoints.pointChannels = 1024;
    env.defaultPoints.upperChannel = 715;
    env.defaultPoints.insert(169.0f, 0.6617f);
    // Two columns, a header, semicolons, gaps: the channels not given are empty.
    SpectrumResult read = parseCsv("Channel;Counts\n0;5\n1;6\n5;7\n", Frame_qel(&env));
    ASSERT_TRUE(read.ok()) << read.message();
    const Frame_qel& r = read->record;
    const ImportNotes& rep = read.notes();
    EXPECT_EQ(r.channelCount, 6);
    EXPECT_EQ(r.measuredCounts, (std::vector<int32_t>{5, 6, 0, 0, 0, 7}));
    EXPECT_EQ(r.displayCounts, r.measuredCounts);
    EXPECT_EQ(r.integral, 18u);
    EXPECT_EQ(r.liveTime, 0u);
    ASSERT_EQ(rep.warnings.size(), 1u);
    EXPECT_NE(rep.warnings[0].find("no live time"), std::string::npos);
    EXPECT_NE(rep.scaleWarning.find("default scale"), std::string::npos);
    // The workspace's calibration point, rescaled to the six channels.
    EXPECT_NEAR(r.channelToEnergy(169.0 * 6 / 1024), 0.6617, 1e-6);
    EXPECT_TRUE(r.hasDeviceTag());

    // Three columns: the energies give the scale.
    const SpectrumResult three =
        parseCsv("0,0.01,1\r\n1,0.02,1\r\n2,0.03,1\r\n3,0.04,1\r\n", Frame_qel(&env));
    ASSERT_TRUE(three.ok()) << three.message();
    EXPECT_TRUE(three.notes().scaleWarning.empty());
    const Frame_qel& s = three->record;
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(s.energyTable[static_cast<std::size_t>(c)], 0.01 * (c + 1), 1e-6);
}

TEST(SpeImport, ReadsCountsTimesDateCommentAndCalibration) {
    // Counts may share lines; the calibration is in keV and counts from channel 10 of the file.
    std::string data = "10 1033\r\n";
    for (int i = 0; i < 1024; i += 4)
        data += cformat("%d %d %d %d\r\n", i, i + 1, i + 2, i + 3);
    const SpectrumResult read =
        parseSpe(speText(data,
                         "$DATE_MEA:\r\n03/26/2018 14:05:09\r\n$MCA_CAL:\r\n3\r\n"
                         "-10 2 0.0005 keV\r\n$ENER_FIT:\r\n0 0\r\n"),
                 Frame_qel(1024, Repers{}, 0));
    ASSERT_TRUE(read.ok()) << read.message();
    const Frame_qel& r = read->record;
    const ImportNotes& rep = read.notes();
    EXPECT_TRUE(rep.warnings.empty());
    EXPECT_TRUE(rep.scaleWarning.empty());
    ASSERT_EQ(r.channelCount, 1024);
    std::vector<int32_t> expected(1024);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(r.measuredCounts, expected);
    EXPECT_EQ(r.liveTime, 100u);
    EXPECT_EQ(r.commentUtf8(), "sample");
    const auto tm = stampTime(r);
    ASSERT_TRUE(tm) << r.stamp.textUtf8();
    EXPECT_EQ(tm->tm_year, 118);
    EXPECT_EQ(tm->tm_mon, 2);
    EXPECT_EQ(tm->tm_mday, 26);
    EXPECT_EQ(tm->tm_hour * 3600 + tm->tm_min * 60 + tm->tm_sec, 14 * 3600 + 5 * 60 + 9);
    EXPECT_NE(r.stamp.textUtf8().find("понедельник"), std::string::npos);
    // A quadratic calibration comes as 20 points on it; in between, the chord of a parabola
    // lies at most c2 h^2 / 4 from it (h the distance of the points).
    EXPECT_EQ(r.points.count, 20);
    const double h = 1023.0 / 19, chord = 0.0005 * h * h / 4 / 1000 + 1e-6;
    for (int c : {0, 100, 517, 1023}) {
        const double x = c + 10;
        EXPECT_NEAR(r.energyTable[static_cast<std::size_t>(c)],
                    (-10 + 2 * x + 0.0005 * x * x) / 1000, c == 0 || c == 1023 ? 1e-6 : chord)
            << c;
    }
}

TEST(SpeImport, MalformedFilesAreRefusedAndUnusableCalibrationsReplaced) {
    const struct {
        std::string text;
        const char* error;
    } cases[] = {
        {"$SPEC_ID:\r\nx\r\n", "no $DATA section"},
        {speText("0\r\n"), "first and last channel"},
        {speText("5 2\r\n"), "first and last channel"},
        {speText("0 9\r\n" + counts(9, 1)), "holds 9 counts for 10 channels"},
        {speText("0 3\r\n" + counts(5, 1)), "more counts than its channel range"},
        {speText("0 3\r\n1\r\n2.5\r\n3\r\n4\r\n"), "channel 1 of $DATA is not a whole number"},
        {speText("0 99999\r\n"), "100000 channels"},
        {"$MEAS_TIM:\r\nlong\r\n$DATA:\r\n0 3\r\n" + counts(4, 1), "does not give a live time"},
    };
    for (const auto& k : cases) {
        const SpectrumResult read = parseSpe(k.text, Frame_qel(1024, Repers{}, 0));
        EXPECT_EQ(read.status(), LoadStatus::BadFormat) << k.text;
        EXPECT_NE(read.message().find(k.error), std::string::npos)
            << k.text << " -> " << read.message();
    }
    // A calibration that falls with the channel is no scale, nor one whose energies leave the
    // numbers a scale holds; the file still loads, and says that the default scale is used.
    for (const char* fit : {"100 -1", "0 1e308", "1e300 1e299"}) {
        SCOPED_TRACE(fit);
        const SpectrumResult read =
            parseSpe(speText("0 3\r\n" + counts(4, 2), "$ENER_FIT:\r\n" + std::string(fit)),
                     Frame_qel(1024, Repers{}, 0));
        ASSERT_TRUE(read.ok()) << read.message();
        EXPECT_NE(read.notes().scaleWarning.find("does not rise"), std::string::npos);
        EXPECT_NE(read.notes().warnings.back().find("no measurement date"), std::string::npos);
        EXPECT_EQ(read->record.integral, 8u);
    }
    // What was taken by default before the failure is still told with it.
    const SpectrumResult late = parseSpe("$MEAS_TIM:\r\nlong\r\n$DATA:\r\n0 3\r\n" + counts(4, 1),
                                         Frame_qel(1024, Repers{}, 0));
    ASSERT_FALSE(late.ok());
    EXPECT_NE(late.notes().scaleWarning.find("no energy calibration"), std::string::npos);
}

TEST(Rebinning, KeepsTheSumAndRescalesTheScale) {
    Frame_qel src = test::makeSpectrum(test::caesiumSample(600, 2));
    src.paramVectors = test::calibrationVectors(1000, 1000, false);
    Repers pts;
    pts.pointChannels = 1024;
    pts.upperChannel = 715;
    pts.insert(169.2f, 0.6617f);
    src.rebuild(pts, 0);
    const uint64_t total =
        std::accumulate(src.measuredCounts.begin(), src.measuredCounts.end(), uint64_t{0});
    for (int n : {512, 1000, 1024, 2048, 4099}) {
        const auto r = rebinRecord(src, n);
        ASSERT_TRUE(r) << r.message();
        ASSERT_EQ(r->channelCount, n);
        EXPECT_EQ(std::accumulate(r->measuredCounts.begin(), r->measuredCounts.end(), uint64_t{0}),
                  total)
            << n;
        EXPECT_EQ(r->displayCounts, r->measuredCounts);
        EXPECT_EQ(r->liveTime, 600u);
        EXPECT_EQ(r->paramVectors, src.paramVectors);
        EXPECT_NEAR(r->channelToEnergy(169.2 * n / 1024), 0.6617, 1e-5) << n;
    }
    // Halving adds neighbouring pairs exactly.
    const auto half = rebinRecord(src, 512);
    for (int j = 0; j < 512; ++j)
        ASSERT_EQ(half->measuredCounts[static_cast<std::size_t>(j)],
                  src.measuredCounts[static_cast<std::size_t>(2 * j)] +
                      src.measuredCounts[static_cast<std::size_t>(2 * j + 1)]);
    const auto few = rebinRecord(src, 3);
    EXPECT_EQ(few.status(), LoadStatus::BadFormat);
    EXPECT_NE(few.message().find("3 channels"), std::string::npos);
}

TEST(ScalePoints, OnePointThroughTheOriginMoreExtendedToBothEnds) {
    Frame_qel r(2048, Repers{}, 0);
    std::string error;
    ASSERT_TRUE(setScalePoints(r, {{285.0, 0.6617}}, &error)) << error;
    EXPECT_NEAR(r.channelToEnergy(570.0), 2 * 0.6617, 1e-6);
    EXPECT_NEAR(r.channelToEnergy(0.0), 0.0, 1e-9);

    // Two lines of one detector: offset and gain hold over the whole spectrum.
    const double a = 15.046, b = 405.661;  // channel = a + b E
    ASSERT_TRUE(setScalePoints(r, {{a + b * 1.3325, 1.3325}, {a + b * 1.1732, 1.1732}}, &error));
    for (double e : {0.1, 0.662, 2.614, 4.5})
        EXPECT_NEAR(r.channelToEnergy(a + b * e), e, 1e-5) << e;
    EXPECT_EQ(r.points.count, 4);

    const struct {
        std::vector<std::pair<double, double>> pts;
        const char* error;
    } bad[] = {
        {{}, "no scale points"},
        {{{0.0, 0.5}}, "a single scale point"},
        {{{100.0, 1.0}, {200.0, 0.5}}, "rise in channel and energy"},
        {{{100.0, 1.0}, {100.0, 2.0}}, "rise in channel and energy"},
        {{{5000.0, 1.0}}, "outside the spectrum"},
    };
    for (const auto& k : bad) {
        EXPECT_FALSE(setScalePoints(r, k.pts, &error));
        EXPECT_NE(error.find(k.error), std::string::npos) << error;
    }
}

TEST(SpeExport, ALinearScaleIsWrittenExactlyAndReadBack) {
    Frame_qel r = test::makeSpectrum(test::caesiumSample(50, 3));
    std::string error;
    ASSERT_TRUE(setScalePoints(r, {{100.0, 0.25}, {900.0, 3.1}}, &error)) << error;
    const std::string spe = formatSpe(r);
    EXPECT_NE(spe.find("$ENER_FIT:\r\n"), std::string::npos);
    const SpectrumResult read = parseSpe(spe, Frame_qel(1024, Repers{}, 0));
    ASSERT_TRUE(read.ok()) << read.message();
    const Frame_qel& back = read->record;
    EXPECT_EQ(back.measuredCounts, r.measuredCounts);
    ASSERT_EQ(back.points.count, 2);
    for (int c = 0; c < 1024; c += 97)
        EXPECT_NEAR(back.energyTable[static_cast<std::size_t>(c)],
                    r.energyTable[static_cast<std::size_t>(c)], 2e-6)
            << c;
}

TEST(JsonText, EscapesEveryByteWhereverItStands) {
    // The escaping skips eight bytes at a time: each byte value is tried at every offset of
    // an eight-byte word, among plain and Cyrillic text.
    const auto reference = [](std::string_view s) {
        std::string out = "\"";
        for (unsigned char c : s) {
            if (c == '"')
                out += "\\\"";
            else if (c == '\\')
                out += "\\\\";
            else if (c == '\n')
                out += "\\n";
            else if (c == '\r')
                out += "\\r";
            else if (c == '\t')
                out += "\\t";
            else if (c < 0x20)
                out += cformat("\\u%04x", c);
            else
                out += static_cast<char>(c);
        }
        return out + "\"";
    };
    for (int b = 0; b < 256; ++b)
        for (std::size_t at = 0; at < 19; ++at) {
            std::string s = at % 2 ? std::string(24, 'x') : "Бк/кг и мкКи, 0.5 кг....";
            s[at] = static_cast<char>(b);
            ASSERT_EQ(jsonEscape(s), reference(s)) << "byte " << b << " at " << at;
        }
}

TEST(JsonText, TheWriterEscapesRunsOfEveryLength) {
    // Runs of plain bytes of every length up to past the longest short copy, between escapes
    // and at both ends of a value, as a key's value in an indented object.
    for (std::size_t before = 0; before < 70; ++before)
        for (std::size_t after :
             {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{17}, std::size_t{40}}) {
            std::string text(before, 'a');
            for (std::size_t i = 0; i < before; ++i)
                text[i] = static_cast<char>('a' + i % 26);
            text += before % 3 ? "\n" : "\"";
            text += std::string(after, 'z');
            JsonWriter w(2, 1);
            w.beginObject();
            w.field("t", text);
            w.field("plain", std::string(before, 'p'));
            w.endObject();
            EXPECT_EQ(w.text(), "{\n    \"t\": " + jsonEscape(text) + ",\n    \"plain\": " +
                                    jsonEscape(std::string(before, 'p')) + "\n  }")
                << before << " " << after;
        }
}

TEST(JsonText, NumbersAreTheShortestFormOfTheirType) {
    // Whole numbers take a shorter way than other values, and the texts of values written
    // before are looked up; each must give what the shortest round-trip form gives, at the
    // edges of those ways and on seeded values.
    std::vector<double> doubles = {0.0,     -0.0,         1.0,    -1.0,     99999.0, -99999.0,
                                   99999.5, 100000.0,     -1e5,   123456.0, 1e6,     0.5,
                                   1e-7,    2147483648.0, 4.0e15, 600.0,    10000.0, -10000.0};
    std::mt19937_64 rng(16);
    for (int i = 0; i < 2000; ++i) {
        doubles.push_back(static_cast<double>(static_cast<int64_t>(rng() % 400001) - 200000));
        doubles.push_back(std::ldexp(static_cast<double>(rng() >> 11), -40));
    }
    const auto shortest = [](auto v) {
        char buf[40];
        return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
    };
    std::string expected = "[";
    JsonWriter w(0, 0);
    w.beginArray();
    // Twice: the second time most texts come from those the writer keeps, among others that
    // took the slots of some.
    for (int pass = 0; pass < 2; ++pass)
        for (double d : doubles) {
            w.value(d);
            w.value(static_cast<float>(d));
            expected += shortest(d) + "," + shortest(static_cast<float>(d)) + ",";
        }
    w.value(std::numeric_limits<float>::infinity());
    w.endArray();
    EXPECT_EQ(w.text(), expected + "null]");
}

TEST(JsonText, IsValidJsonWithExactNumbers) {
    JsonWriter w;
    w.beginObject();
    w.field("text", std::string("a\"b\\c\n\r\t\x01 Бк"));
    w.field("float", 0.661657f);
    w.field("double", 0.1 + 0.2);
    w.field("nan", std::numeric_limits<double>::quiet_NaN());
    w.key("empty");
    w.beginArray();
    w.endArray();
    w.key("list");
    w.beginArray();
    w.value(int64_t{-3});
    w.value(true);
    w.beginObject();
    w.endObject();
    w.endArray();
    w.endObject();
    const auto v = test::parseJson(w.text());
    ASSERT_TRUE(v) << w.text();
    EXPECT_EQ((*v)["text"].text, "a\"b\\c\n\r\t\x01 Бк");
    EXPECT_EQ(static_cast<float>((*v)["float"].number), 0.661657f);
    EXPECT_EQ((*v)["double"].number, 0.1 + 0.2);
    EXPECT_EQ((*v)["nan"].kind, test::JsonValue::Null);
    EXPECT_EQ((*v)["empty"].size(), 0u);
    EXPECT_EQ((*v)["list"][0].number, -3);
    EXPECT_TRUE((*v)["list"][1].boolean);
}

}  // namespace
}  // namespace zev
