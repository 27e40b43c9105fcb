// The interchange readers and writers: one measurement stored by other programs as CHN, SPE and
// N42 reads the same from all three; what each writer writes reads back; malformed files give a
// reason and nothing else.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include <regex>

#include "interchange/import_support.h"
#include "interchange/russian_text.h"
#include "interchange/spectrum_io.h"
#include "platform/atomic_file.h"
#include "platform/numbers.h"
#include "spectrum/spectrum_document.h"
#include "support/temp_dir.h"

namespace zev {
namespace {

// The trailing slash is needed because fileBytes appends a bare file name.
const std::string kData = std::string(ZEV_TEST_DATA) + "/interchange/";

// EXPECT, not ASSERT: the ASSERT macros return without a value and cannot be used in a function
// with a result. A missing file is reported here and goes on as empty bytes, so callers still need
// their own ASSERT on the import.
std::string fileBytes(const std::string& name) {
    const auto b = readFileBytes(kData + name);
    EXPECT_TRUE(b) << name;
    return b.value_or("");
}

// The workspace record an import starts from. Its 1024 channels do not set the size of the result:
// from this same blank record the tests get 8192, 512, 6 and 5 channels, as the files have them.
Frame_qel blank() {
    return Frame_qel(1024, Repers{}, 0);
}

ImportResult importFile(const std::string& name) {
    return importSpectra(fileBytes(name), name, blank());
}

// The windows show the readers' words in Russian: what is left in Latin letters, apart from
// element names the file gave and the XML parser's own description, is an untranslated text.
::testing::AssertionResult russianWording(const std::string& english) {
    // Two kinds of text are cut out before the search: names in angle brackets such as <html>, and
    // the parser's words inside "(байт N: ...)". The .* is greedy, so that cut runs to the last
    // closing bracket of the line.
    static const std::regex fileParts(R"(<[^>]*>|\(байт -?\d+: .*\))");
    // Three lower-case Latin letters in a row count as a left-over word. CHN, N42 and keV pass,
    // while Foreground would be caught by its "oreground". Cyrillic letters in UTF-8 have no bytes
    // in the a-z range.
    static const std::regex word("[a-z]{3,}");
    const std::string ru = russianImportText(english);
    if (std::regex_search(std::regex_replace(ru, fileParts, ""), word))
        return ::testing::AssertionFailure() << "untranslated: " << ru;
    return ::testing::AssertionSuccess();
}

// The CHN file sets the reference counts and the other two must equal them, so it has to stay at
// index 0. Names and formats are parallel arrays and must keep the same order.
TEST(RealInterchangeFiles, OneMeasurementReadsTheSameFromChnSpeAndN42) {
    const std::string names[] = {"Mendocino_07-10-13_Acq-10-10-13.CHN",
                                 "Mendocino_07-10-13_Acq-10-10-13.Spe",
                                 "Mendocino_07-10-13_Acq-10-10-13.n42"};
    const SpectrumFormat formats[] = {SpectrumFormat::Chn, SpectrumFormat::Spe,
                                      SpectrumFormat::N42};
    std::vector<int32_t> first;
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(names[k]);
        const ImportResult imp = importFile(names[k]);
        // Must be ASSERT: the lines below reach into the result with ->, which needs a successful
        // import.
        ASSERT_TRUE(imp.ok()) << imp.message();
        EXPECT_EQ(imp->format, formats[k]);
        ASSERT_EQ(imp->spectra.size(), 1u);
        const ImportedSpectrum& s = imp->spectra[0];
        EXPECT_EQ(s.record.channelCount, 8192);
        // The record keeps the live time in whole seconds, while the times beside it are optional
        // doubles with the value from the file. This measurement lasted a whole number of seconds,
        // so both agree.
        EXPECT_EQ(s.record.liveTime, 595642u);
        ASSERT_TRUE(s.times.liveTime && s.times.realTime);
        EXPECT_DOUBLE_EQ(*s.times.liveTime, 595642.0);
        EXPECT_DOUBLE_EQ(*s.times.realTime, 595798.0);
        // Just the last eight characters are compared, the clock part HH:MM:SS.
        EXPECT_EQ(s.record.stamp.textUtf8().substr(s.record.stamp.textUtf8().size() - 8),
                  "10:30:10");
        // 0.378444 keV per channel from channel 0.
        EXPECT_NEAR(s.record.energyTable[1000], 0.378444, 2e-6);
        // The table is in MeV, hence the e-3: 8191 x 0.378444 keV = 3099.835 keV, or about 3.0998
        // MeV at the last channel.
        EXPECT_NEAR(s.record.energyTable[8191], 8191 * 0.378444e-3, 2e-6);
        EXPECT_TRUE(imp.notes().scaleWarning.empty());
        if (k == 0)
            first = s.record.measuredCounts;
        else
            EXPECT_EQ(s.record.measuredCounts, first);
    }
    // The int64_t start value makes accumulate add in 64 bits; a plain 0 would make it add in int.
    // One sum is enough for the three files, since the other counts were compared with first
    // above.
    EXPECT_EQ(std::accumulate(first.begin(), first.end(), int64_t{0}), 2279915);
}

TEST(RealInterchangeFiles, TheNaiN42FileGivesBothMeasurementsWithTheirCalibration) {
    const ImportResult imp = importFile("example3_Al_Fe_NaI_3x3_1m.n42");
    ASSERT_TRUE(imp.ok()) << imp.message();
    ASSERT_EQ(imp->spectra.size(), 2u);
    const struct {
        const char* id;
        const char* classCode;
        double live, real;
    } expect[] = {{"Sample1", "Background", 898.258545, 900.0},
                  {"Sample2", "Foreground", 298.636139, 300.0}};
    for (int k = 0; k < 2; ++k) {
        const ImportedSpectrum& s = imp->spectra[static_cast<std::size_t>(k)];
        EXPECT_EQ(s.id, expect[k].id);
        EXPECT_EQ(s.classCode, expect[k].classCode);
        EXPECT_EQ(s.record.channelCount, 512);
        EXPECT_DOUBLE_EQ(*s.times.liveTime, expect[k].live);
        EXPECT_DOUBLE_EQ(*s.times.realTime, expect[k].real);
        // The record's whole seconds are rounded to the nearest, not cut: 298.636139 s becomes 299
        // and 898.258545 s becomes 898.
        EXPECT_EQ(s.record.liveTime, static_cast<uint32_t>(std::llround(expect[k].live)));
        // E = 4.41 + 6.24673843 x keV.
        EXPECT_NEAR(s.record.energyTable[0], 0.00441, 1e-7);
        // Channel 300 lies at 4.40999985 + 6.24673843 x 300 = 1878.4315 keV, or 1.8784315 MeV.
        EXPECT_NEAR(s.record.energyTable[300], (4.40999985 + 6.24673843 * 300) / 1000, 1e-6);
    }
    EXPECT_EQ(imp->spectra[0].record.measuredCounts[5], 2942);
    EXPECT_EQ(imp->spectra[1].record.measuredCounts[5], 1364);
    // An empty choice takes the foreground although it is the second spectrum. Otherwise the text
    // is compared with the class code and the id without regard to case, or taken as a number
    // counted from 1, while the result is an index from 0: "1" gives 0. A number past the end or
    // an unknown name gives an empty result instead of falling back to the foreground.
    EXPECT_EQ(chooseMeasurement(imp->spectra, ""), 1u);  // the foreground
    EXPECT_EQ(chooseMeasurement(imp->spectra, "background"), 0u);
    EXPECT_EQ(chooseMeasurement(imp->spectra, "sample2"), 1u);
    EXPECT_EQ(chooseMeasurement(imp->spectra, "1"), 0u);
    EXPECT_FALSE(chooseMeasurement(imp->spectra, "3"));
    EXPECT_FALSE(chooseMeasurement(imp->spectra, "Calibration"));
    EXPECT_EQ(measurementLabel(imp->spectra, 0), "1 of 2 (Sample1, Background)");
}

Frame_qel sample(int n) {
    Frame_qel r(n, Repers{}, 0);
    for (int i = 0; i < n; ++i) {
        // The counts are scattered but fixed, so a shift by one channel would show: channel 1 gets
        // 919 + 3 = 922 and channel 2 gets 838 + 3 = 841. Channel 0 gets 0, which puts a zero into
        // the data, and no count is above 1002.
        const int32_t c = (i * 7919) % 1000 + (i % 13 == 0 ? 0 : 3);
        r.measuredCounts[static_cast<std::size_t>(i)] = c;
        r.displayCounts[static_cast<std::size_t>(i)] = c;
    }
    r.liveTime = 1234;
    std::tm tm{};
    // std::tm counts years from 1900 and months from 0, so this is Tuesday, 5 March 2024,
    // 07:08:09. The weekday is set by hand because nothing here works it out from the date.
    tm.tm_year = 2024 - 1900;
    tm.tm_mon = 2;
    tm.tm_mday = 5;
    tm.tm_wday = 2;
    tm.tm_hour = 7;
    tm.tm_min = 8;
    tm.tm_sec = 9;
    r.stamp.setText(Mtime::format(tm));
    r.setCommentBytes("sample A-17");
    return r;
}

TEST(InterchangeRoundTrip, EveryWriterGivesBackCountsTimesStampAndComment) {
    // The times are chosen to fit what the format can hold, so they can be compared exactly. CHN
    // stores time in steps of 20 ms: 1234.12 s is 61706 steps, while 1234.125 s would fall between
    // two. SPE is given whole seconds. CSV is given no times, so its live time has to come from
    // the record.
    const struct {
        SpectrumFormat format;
        const char* name;
        MeasurementTimes times;
        bool keepsRealTime;
    } cases[] = {
        {SpectrumFormat::N42, "x.n42", {1234.125, 1300.5}, true},
        {SpectrumFormat::Chn, "x.chn", {1234.12, 1300.5}, true},
        {SpectrumFormat::Spe, "x.spe", {1234.0, 1300.0}, true},
        {SpectrumFormat::Csv, "x.csv", {}, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Frame_qel r = sample(2048);
        const std::string bytes = spectrumFileBytes(r, k.format, k.times);
        // The name gives no hint here, so the format must be recognised from the written bytes
        // alone.
        EXPECT_EQ(detectSpectrumFormat(bytes, "no-extension"), k.format);
        const ImportResult back = importSpectra(bytes, k.name, blank());
        ASSERT_TRUE(back.ok()) << back.message();
        const ImportedSpectrum& s = back->spectra[0];
        EXPECT_EQ(s.record.measuredCounts, r.measuredCounts);
        // The fractions of the N42 and CHN times are rounded away in the record: 1234.125 and
        // 1234.12 both give 1234.
        EXPECT_EQ(s.record.liveTime, 1234u);
        EXPECT_EQ(s.record.stamp.textBytes(), r.stamp.textBytes());
        EXPECT_EQ(s.record.commentBytes(), "sample A-17");
        EXPECT_NEAR(s.record.energyTable[1000], r.energyTable[1000], 1e-6);
        if (k.keepsRealTime) {
            // Two optionals are compared, so a time missing after reading fails as well, and the
            // doubles must be equal to the last bit.
            EXPECT_EQ(s.times.liveTime, k.times.liveTime);
            EXPECT_EQ(s.times.realTime, k.times.realTime);
        }
    }
}

// XML 1.0 has no control characters but tab, line feed and carriage return, not even as
// character references; a comment typed with others (an escape, a form feed) must still give a
// file other programs' XML parsers take.
TEST(InterchangeRoundTrip, N42TextHoldsNoCharacterXmlForbids) {
    Frame_qel r = sample(1024);
    // The literal is split after \x01 and \x0c because a hex escape takes in all hex digits that
    // follow: "\x01b" would be a single character, not a control byte and the letter b.
    r.setCommentBytes(
        std::string("a\x01"
                    "b\x1b"
                    "[1mc\x0c"
                    "d\te & <f>"));
    const std::string xml = formatN42(r);
    for (const char c : xml) {
        // Plain char may be signed, and the bytes of UTF-8 text above 0x7F would then be negative
        // and fail the comparison with 0x20.
        const auto u = static_cast<unsigned char>(c);
        EXPECT_TRUE(u >= 0x20 || c == '\t' || c == '\n') << "byte " << int(u);
    }
    const ImportResult back = importSpectra(xml, "x.n42", blank());
    ASSERT_TRUE(back.ok()) << back.message();
    // Each forbidden byte comes back as one space, so the words on both sides stay apart. The tab
    // is legal and stays, and the & and the angle brackets return as typed.
    EXPECT_EQ(back->spectra[0].record.commentBytes(), "a b [1mc d\te & <f>");
}

// Comparing the energy table alone would not be enough: the points themselves must survive, with
// their fractional channels such as 53.625, so the user can go on editing the same scale.
TEST(InterchangeRoundTrip, N42KeepsAScaleOfManyPointsExactly) {
    using Points = std::vector<std::pair<float, float>>;
    // The second is what putting a 2048-channel scale on 1024 channels leaves: its last point
    // half a channel beyond the last channel.
    for (const Points& given :
         {Points{{0.0f, 0.0f},
                 {100.0f, 0.0617f},
                 {400.0f, 0.6617f},
                 {700.0f, 1.3325f},
                 {1023.0f, 2.2f}},
          Points{{0.0f, -0.025f}, {53.625f, 0.2386f}, {536.52f, 2.6145f}, {1023.5f, 5.0105f}}}) {
        SCOPED_TRACE(given.back().first);
        Frame_qel r = sample(1024);
        Repers pts;
        pts.pointChannels = 1024;
        pts.reserveValue = 20.0f;
        for (const auto& [ch, e] : given)
            pts.insert(ch, e);
        // The points take effect in the record here. The last comparison of the energy tables thus
        // covers the table that follows from them on both sides.
        r.rebuild(pts, 0);
        const ImportResult back = importSpectra(formatN42(r), "x.n42", blank());
        ASSERT_TRUE(back.ok()) << back.message();
        const Frame_qel& b = back->spectra[0].record;
        // ASSERT, because the loop below indexes both point lists up to r's count.
        ASSERT_EQ(b.points.count, r.points.count);
        for (int i = 0; i < r.points.count; ++i) {
            // Floats are compared without a tolerance, so the writer has to give enough digits for
            // the same float to come back; rounding to a few decimals would fail here.
            EXPECT_EQ(b.points.at(i).channel, r.points.at(i).channel);
            EXPECT_EQ(b.points.at(i).energy, r.points.at(i).energy);
        }
        EXPECT_EQ(b.energyTable, r.energyTable);
        EXPECT_TRUE(writeLosses(r, SpectrumFormat::N42).empty());
        // A sample record with its default scale loses nothing as CHN (see
        // ChnSaysWhenTheYearDoesNotFit), so the one loss reported here comes from the points put
        // in above.
        EXPECT_EQ(writeLosses(r, SpectrumFormat::Chn).size(), 1u);
    }
}

// Shortest digits of such times come out with an exponent, which ISO-8601 durations do not have.
TEST(InterchangeRoundTrip, N42DurationsOfAnyLengthReadBack) {
    // In shortest form 9.0e6 would print as 9e+06 and 2.5e-7 as 2.5e-07, so both signs of the
    // exponent are covered. 4294967295 is the largest value of the record's uint32_t live time.
    for (const MeasurementTimes times :
         {MeasurementTimes{9.0e6, 9.0e6}, MeasurementTimes{1.0e-5, 2.5e-7},
          MeasurementTimes{4294967295.0, 1.0e9}}) {
        SCOPED_TRACE(*times.liveTime);
        Frame_qel r = sample(64);
        const std::string bytes = spectrumFileBytes(r, SpectrumFormat::N42, times);
        EXPECT_EQ(bytes.find("e+"), std::string::npos);
        const ImportResult back = importSpectra(bytes, "x.n42", blank());
        ASSERT_TRUE(back.ok()) << back.message();
        EXPECT_EQ(back->spectra[0].times.liveTime, times.liveTime);
        EXPECT_EQ(back->spectra[0].times.realTime, times.realTime);
    }
}

TEST(InterchangeRoundTrip, ChnWritesNegativeCountsAsZeroAndSaysSo) {
    Frame_qel r = sample(64);
    // The loss is reported from the record before anything is written, and the file still has to
    // be readable, with 0 in place of the -5.
    r.measuredCounts[3] = -5;
    const auto losses = writeLosses(r, SpectrumFormat::Chn);
    ASSERT_EQ(losses.size(), 1u);
    EXPECT_NE(losses[0].find("negative"), std::string::npos);
    const ImportResult back = importSpectra(formatChn(r), "x.chn", blank());
    ASSERT_TRUE(back.ok()) << back.message();
    EXPECT_EQ(back->spectra[0].record.measuredCounts[3], 0);
}

// A CHN date has two digits of the year and a mark for the 2000s: a later year cannot be
// written, and the conversion says so rather than giving another century in silence.
TEST(InterchangeRoundTrip, ChnSaysWhenTheYearDoesNotFit) {
    // The years stand on both sides of the limits: 1999 and 2099 are the last ones of their
    // centuries that two digits and the mark can tell apart, 2100 is the first that cannot be
    // written, and 9999 is far beyond.
    for (const int year : {1999, 2099, 2100, 9999}) {
        SCOPED_TRACE(year);
        Frame_qel r = sample(64);
        std::tm tm{};
        tm.tm_year = year - 1900;
        tm.tm_mon = 11;
        tm.tm_mday = 31;
        interchange::setStamp(r, tm);
        const auto losses = writeLosses(r, SpectrumFormat::Chn);
        if (year <= 2099) {
            EXPECT_TRUE(losses.empty());
            continue;
        }
        ASSERT_EQ(losses.size(), 1u);
        EXPECT_NE(losses[0].find(std::to_string(year)), std::string::npos) << losses[0];
        EXPECT_TRUE(russianWording(losses[0]));
    }
}

// The calibration is placed before the measurement that may refer to it by id. Both arguments are
// put in as raw XML, so a caller can pass broken text on purpose.
std::string n42With(const std::string& measurement, const std::string& calibration = {}) {
    return "<?xml version=\"1.0\"?>\n<RadInstrumentData "
           "xmlns=\"http://physics.nist.gov/N42/2011/N42\">\n" +
           calibration + measurement + "</RadInstrumentData>\n";
}

// The text in data follows directly after "<ChannelData", so the caller has to close the tag: ">1
// 2 3" for plain counts, or " compressionCode=\"CountedZeroes\">7 0 3 8" with an attribute. The
// attributes in attrs go to the Spectrum element instead, for example a reference to a
// calibration.
std::string measurement(const std::string& data, const std::string& live = "PT10S",
                        const std::string& attrs = {}) {
    return "<RadMeasurement id=\"M1\"><MeasurementClassCode>Foreground</MeasurementClassCode>"
           "<StartDateTime>2020-01-02T03:04:05Z</StartDateTime><RealTimeDuration>PT12S"
           "</RealTimeDuration><Spectrum id=\"S1\" " +
           attrs + "><LiveTimeDuration>" + live + "</LiveTimeDuration><ChannelData" + data +
           "</ChannelData></Spectrum></RadMeasurement>\n";
}

TEST(N42Import, ReadsTheLayoutsAndCalibrationsOfBothEditions) {
    // The older edition differs in its root element, its element names and the place of the
    // calibration, which sits inside the spectrum. Its coefficients are in MeV here, so channel 2
    // lies at 2 x 0.002 = 0.004 MeV with no division by 1000.
    const std::string n42_2006 =
        "<N42InstrumentData xmlns=\"http://physics.nist.gov/Divisions/Div846/Gp4/ANSIN4242/2005/"
        "ANSIN4242\"><Measurement><Spectrum Type=\"PHA\" ID=\"bg\"><SourceType>Background"
        "</SourceType><StartTime>2006-05-04T03:02:01</StartTime><RealTime>PT1M</RealTime>"
        "<LiveTime>PT59.5S</LiveTime><Calibration Type=\"Energy\" EnergyUnits=\"MeV\"><Equation "
        "Model=\"Polynomial\"><Coefficients>0 0.002</Coefficients></Equation></Calibration>"
        "<ChannelData Compression=\"CountedZeroes\">1 0 3 4 5</ChannelData></Spectrum>"
        "</Measurement></N42InstrumentData>";
    // In CountedZeroes data a 0 is followed by the length of its run: "7 0 3 8" stands for 7, 0,
    // 0, 0, 8. Durations add up their parts: PT1H0M2.5S is 3602.5 s and P1DT1S is 86401 s. Channel
    // 2 lies at 10 + 2 x 2 = 14 keV by coefficients, at its lower edge of 10 keV by boundaries,
    // and at 100 keV by pairs. The second and third cases do not refer to their calibration by id,
    // and it must be used all the same.
    const struct {
        const char* what;
        std::string text;
        std::vector<int32_t> counts;
        double liveTime, energyOf2;
        const char* classCode;
    } cases[] = {
        {"2012, coefficients, plain data",
         n42With(measurement(">1 2 3 4 5 6", "PT1H0M2.5S", "energyCalibrationReference=\"C\""),
                 "<EnergyCalibration id=\"C\"><CoefficientValues>10 2</CoefficientValues>"
                 "</EnergyCalibration>"),
         {1, 2, 3, 4, 5, 6},
         3602.5,
         0.014,
         "Foreground"},
        {"2012, counted zeroes, energy boundaries",
         n42With(measurement(" compressionCode=\"CountedZeroes\">7 0 3 8", "P1DT1S"),
                 "<EnergyCalibration id=\"C\"><EnergyBoundaryValues>0 5 10 15 20 25"
                 "</EnergyBoundaryValues></EnergyCalibration>"),
         {7, 0, 0, 0, 8},
         86401,
         0.010,
         "Foreground"},
        {"2012, energy and channel pairs, prefixed names",
         "<n:RadInstrumentData xmlns:n=\"http://physics.nist.gov/N42/2011/N42\">"
         "<n:EnergyCalibration id=\"C\"><n:EnergyValues>0 100 300</n:EnergyValues>"
         "<n:ChannelValues>0 2 4</n:ChannelValues></n:EnergyCalibration><n:RadMeasurement>"
         "<n:Spectrum><n:LiveTimeDuration>PT3S</n:LiveTimeDuration><n:ChannelData>1 1 1 1 1"
         "</n:ChannelData></n:Spectrum></n:RadMeasurement></n:RadInstrumentData>",
         {1, 1, 1, 1, 1},
         3,
         0.100,
         ""},
        {"2006", n42_2006, {1, 0, 0, 0, 4, 5}, 59.5, 0.004, "Background"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        const ImportResult imp = importSpectra(k.text, "a.n42", blank());
        ASSERT_TRUE(imp.ok()) << imp.message();
        ASSERT_EQ(imp->spectra.size(), 1u);
        const ImportedSpectrum& s = imp->spectra[0];
        EXPECT_EQ(s.record.measuredCounts, k.counts);
        EXPECT_DOUBLE_EQ(*s.times.liveTime, k.liveTime);
        EXPECT_NEAR(s.record.energyTable[2], k.energyOf2, 1e-6);
        EXPECT_EQ(s.classCode, k.classCode);
        EXPECT_TRUE(imp.notes().scaleWarning.empty()) << imp.notes().scaleWarning;
    }
}

TEST(InterchangeImport, MalformedFilesGiveAReasonAndNothingElse) {
    // The 200 elements are closed properly, so the text is well-formed and the nesting depth is
    // what gets it refused.
    std::string deep = "<RadInstrumentData>";
    for (int i = 0; i < 200; ++i)
        deep += "<a>";
    for (int i = 0; i < 200; ++i)
        deep += "</a>";
    deep += "</RadInstrumentData>";
    // The length is passed because the literal holds zero bytes, at which a C string would end.
    // The first two bytes, FF FF, are the -1 that a CHN file starts with.
    std::string chnHeader(
        "\xFF\xFF\x01\x00\x01\x00"
        "00",
        8);
    chnHeader += std::string(20, '\0');
    // These are bytes 28 to 31 and complete the 32-byte header: first channel 0, then the channel
    // count 00 10, which is 0x1000 in little-endian order. The truncated case adds 100 bytes,
    // enough for 25 four-byte counts.
    chnHeader += std::string("\x00\x00\x00\x10", 4);  // 4096 channels
    // Every error is a fragment of the expected message, so a case also fails when its file is
    // refused for another reason. Numbers in the fragments follow from the input: two runs of
    // 60000 zeroes make 120000 channels, and 2.5 is channel 1 because channels count from 0. The
    // SPE range "0 3" has room for four counts and five are given. Both files with entities are
    // refused for their document type, before an entity's content matters.
    const struct {
        const char* what;
        std::string bytes;
        const char* name;
        const char* error;
    } cases[] = {
        {"truncated CHN", chnHeader + std::string(100, '\0'), "a.chn", "ends after 25 of its 4096"},
        {"short CHN", std::string("\xFF\xFF\x01\x00", 4), "a.chn", "less than the 32"},
        {"not a CHN", std::string(64, 'x'), "a.chn", "type -1"},
        {"XML bomb",
         "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\"><!ENTITY lol2 "
         "\"&lol;&lol;&lol;&lol;\">]><RadInstrumentData>&lol2;</RadInstrumentData>",
         "a.n42", "document type"},
        {"external entity",
         "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
         "<RadInstrumentData>&x;</RadInstrumentData>",
         "a.n42", "document type"},
        {"deep nesting", deep, "a.n42", "deeper than 64"},
        {"not well-formed", "<RadInstrumentData><RadMeasurement>", "a.n42", "not well-formed"},
        {"other XML", "<html><body/></html>", "a.n42", "root element is <html>"},
        {"no spectrum", n42With(""), "a.n42", "no spectrum"},
        {"bad duration", n42With(measurement(">1 2 3 4", "PT-5S")), "a.n42",
         "live time \"PT-5S\" is not a duration"},
        {"months", n42With(measurement(">1 2 3 4", "P1M")), "a.n42", "is not a duration"},
        {"huge run of zeroes",
         n42With(measurement(" compressionCode=\"CountedZeroes\">0 4000000000 1 2 3")), "a.n42",
         "run of zeroes"},
        {"zeroes past the limit",
         n42With(measurement(" compressionCode=\"CountedZeroes\">0 60000 0 60000")), "a.n42",
         "120000 channels"},
        {"fractional counts", n42With(measurement(">1 2.5 3 4")), "a.n42",
         "channel 1 of the channel data"},
        {"too few channels", n42With(measurement(">1 2")), "a.n42", "2 channels"},
        {"SPE with too many counts", "$SPEC_ID:\n\n$DATA:\n0 3\n1\n2\n3\n4\n5\n", "a.spe",
         "more counts than its channel range"},
        {"unknown", "hello", "a.txt", "none of the spectrum formats"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        const ImportResult imp = importSpectra(k.bytes, k.name, blank());
        EXPECT_FALSE(imp.ok());
        EXPECT_EQ(imp.status(), LoadStatus::BadFormat);
        EXPECT_NE(imp.message().find(k.error), std::string::npos) << imp.message();
        EXPECT_TRUE(russianWording(imp.message()));
    }
}

// A file too large to be a spectrum is refused for its size, not as a file that cannot be read.
TEST(InterchangeImport, AFileLargerThanASpectrumFileSaysSo) {
    test::TempDir dir;
    for (const char* name : {"big.n42", "big.csv", "big.spe"}) {
        SCOPED_TRACE(name);
        const std::filesystem::path path = dir / name;
        // One byte over the limit, the smallest size that must be refused.
        std::string bytes(kMaxImportFileBytes + 1, ' ');
        // The start has to look like the format the name promises. Both replacements are four
        // bytes long, so the file keeps its size.
        bytes.replace(0, 4, std::string(name).find("n42") != std::string::npos ? "<?xm" : "0,1\n");
        ASSERT_TRUE(writeFileAtomic(path, bytes));
        SpectrumEnv env;
        TFrameDocument doc(env);
        const auto read = readSpectrumFile(path, doc);
        ASSERT_FALSE(read.ok());
        // The message must name the actual size, which tells this refusal from a complaint about
        // the mostly blank content.
        EXPECT_NE(read.message().find(std::to_string(kMaxImportFileBytes + 1) + " bytes"),
                  std::string::npos)
            << read.message();
        EXPECT_TRUE(russianWording(read.message()));
    }
}

TEST(InterchangeImport, A16384ChannelFileIsSummedByTwoWithANote) {
    std::string data;
    // The counts repeat 0 1 2 3 4. As five is odd, neighbouring pairs give 0 + 1, 2 + 3, 4 + 0 and
    // so on, and a wrong pairing would show in the first channels.
    for (int i = 0; i < 16384; ++i)
        data += std::to_string(i % 5) + " ";
    const ImportResult imp = importSpectra(
        n42With(measurement(">" + data, "PT1S", "energyCalibrationReference=\"C\""),
                "<EnergyCalibration id=\"C\"><CoefficientValues>0 0.25</CoefficientValues>"
                "</EnergyCalibration>"),
        "big.n42", blank());
    ASSERT_TRUE(imp.ok()) << imp.message();
    const Frame_qel& r = imp->spectra[0].record;
    ASSERT_EQ(r.channelCount, 8192);
    EXPECT_EQ(r.measuredCounts[0], 0 + 1);
    EXPECT_EQ(r.measuredCounts[1], 2 + 3);
    EXPECT_EQ(r.measuredCounts[2], 4 + 0);
    // 16384 channels hold 3276 full groups of five, each with the sum 10, and four channels more
    // with 0 + 1 + 2 + 3 = 6, which makes 32766. Adding channels together must not lose a count.
    EXPECT_EQ(r.integral, 16384u / 5 * 10 + (0 + 1 + 2 + 3));
    // Record channel 8191 stands for file channel 16382.
    EXPECT_NEAR(r.energyTable[8191], 16382 * 0.25e-3, 1e-6);
    ASSERT_EQ(imp.notes().warnings.size(), 1u);
    EXPECT_NE(imp.notes().warnings[0].find("16384 channels"), std::string::npos);
    EXPECT_EQ(russianImportText(imp.notes().warnings[0]),
              "в файле 16384 каналов: каждые 2 соседних канала сложены в один, всего 8192");
}

TEST(InterchangeImport, NotesAndLabelsHaveTheirRussianWording) {
    const ImportResult bare =
        importSpectra("$SPEC_ID:\n\n$DATA:\n0 3\n1\n2\n3\n4\n", "a.spe", blank());
    ASSERT_TRUE(bare.ok()) << bare.message();
    std::vector<std::string> texts = bare.notes().warnings;
    texts.push_back(bare.notes().scaleWarning);
    EXPECT_GE(texts.size(), 3u);  // no live time, no date, no calibration
    // A negative count and a scale of five points are put in to draw loss messages from both
    // writers, whose wording is then checked with the rest.
    Frame_qel negative = sample(64);
    negative.measuredCounts[1] = -1;
    negative.points.count = 5;
    for (SpectrumFormat f : {SpectrumFormat::Chn, SpectrumFormat::Spe})
        for (const std::string& l : writeLosses(negative, f))
            texts.push_back(l);
    // The second measurement has an empty live time, which is accepted with a note, whereas an
    // unreadable one such as "PT-5S" is refused. Both measurements carry the same id M1, and that
    // does not stop the import either.
    const std::string two = n42With(measurement(">1 2 3 4", "PT1S") + measurement(">1 2 3 4", ""));
    const ImportResult pair = importSpectra(two, "two.n42", blank());
    ASSERT_TRUE(pair.ok()) << pair.message();
    for (const std::string& n : pair.notes().warnings)
        texts.push_back(n);
    for (const std::string& t : texts)
        EXPECT_TRUE(russianWording(t)) << t;
    // The text holds a number that varies, so the translation has to carry it over rather than
    // look up the whole sentence.
    EXPECT_EQ(russianImportText("spectrum 2: the file gives no live time: it is taken as 0"),
              "спектр 2: в файле нет живого времени: оно принято равным 0");
    EXPECT_EQ(russianImportText(measurementLabel(pair->spectra, 1)), "2 из 2 (M1, Foreground)");
    // A text without a Russian wording is shown as it is rather than lost.
    EXPECT_EQ(russianImportText("something new"), "something new");
}

TEST(InterchangeImport, A16384ChannelTableIsSummedByTwoAsTheOtherFormatsAre) {
    // Two columns (the workspace's scale follows) and three (the energies give the scale).
    for (const bool withEnergy : {false, true}) {
        SCOPED_TRACE(withEnergy ? "channel,energy,counts" : "channel,counts");
        std::string table = "channel,counts\r\n";
        // Energies are written in MeV with six decimals, which holds steps of 0.00025 exactly. The
        // header names two columns even when three are written, so it cannot be what tells the two
        // layouts apart.
        for (int i = 0; i < 16384; ++i)
            table += withEnergy ? cformat("%d,%.6f,%d\r\n", i, i * 0.25e-3, i % 5)
                                : cformat("%d,%d\r\n", i, i % 5);
        const ImportResult imp = importSpectra(table, "big.csv", blank());
        ASSERT_TRUE(imp.ok()) << imp.message();
        const Frame_qel& r = imp->spectra[0].record;
        ASSERT_EQ(r.channelCount, 8192);
        EXPECT_EQ(r.measuredCounts[0], 0 + 1);
        EXPECT_EQ(r.measuredCounts[1], 2 + 3);
        EXPECT_EQ(r.integral, 16384u / 5 * 10 + (0 + 1 + 2 + 3));
        if (withEnergy) {
            EXPECT_NEAR(r.energyTable[8191], 16382 * 0.25e-3, 1e-6);
        }
        // Other warnings may stand beside this one, so the list is searched instead of being
        // expected to have one entry.
        bool noted = false;
        for (const std::string& w : imp.notes().warnings)
            noted = noted || w.find("16384 channels") != std::string::npos;
        EXPECT_TRUE(noted);
    }
}

TEST(InterchangeImport, TheFormatIsKnownByItsBytesBeforeItsName) {
    // Bytes that tell the format win over a contradicting extension, even behind a byte order mark
    // and blanks. The extension, in either case, decides when the content says nothing, as with
    // "garbage". Recognition does not promise a readable file: the four CHN bytes are enough here,
    // but the same bytes are refused on import as shorter than a header.
    const struct {
        std::string bytes;
        const char* name;
        SpectrumFormat format;
    } cases[] = {
        {"\xEF\xBB\xBF  <?xml version=\"1.0\"?><RadInstrumentData/>", "a.spe", SpectrumFormat::N42},
        {std::string("\xFF\xFF\x01\x00", 4), "a.QEL", SpectrumFormat::Chn},
        {"$SPEC_ID:\r\nx\r\n", "a.csv", SpectrumFormat::Spe},
        {"1024\r\n1024\r\n0\r\n", "a.spe", SpectrumFormat::Qel},
        {"# zev spectrum\r\n", "a.txt", SpectrumFormat::Csv},
        {"0,1\r\n", "a.CSV", SpectrumFormat::Csv},
        {"garbage", "a.N42", SpectrumFormat::N42},
        {"garbage", "a.Chn", SpectrumFormat::Chn},
        {"garbage", "a.txt", SpectrumFormat::Unknown},
    };
    for (const auto& k : cases)
        EXPECT_EQ(detectSpectrumFormat(k.bytes, k.name), k.format) << k.name;
}

}  // namespace
}  // namespace zev
