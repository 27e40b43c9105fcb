// zev-cli run on spectra of known contents, as a laboratory would bring them from another
// program: plain tables of channel, energy and counts. What it finds is checked against what
// was put in, within the errors it reports itself; odd spectra must give a finished, finite
// analysis.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/numbers.h"
#include "support/sample_spectra.h"
#include "support/synthetic_spectra.h"
#include "support/test_workspace.h"
#include "tools/json_value.h"
#include "tools/run_cli.h"

namespace zev {
namespace {

namespace fs = std::filesystem;
using test::JsonValue;

struct Line {
    double energy;  // MeV
    double area;    // counts in the full-energy peak
    const char* nuclide;
    double yieldPercent;  // of the workspace's library
};

// A table of channel, energy (the default scale 4.0 c / (N - 1) MeV) and counts.
std::string tableText(const std::vector<int32_t>& counts, long long liveTime) {
    const int n = static_cast<int>(counts.size());
    std::string t = cformat("# live_time_s,%lld\r\nchannel,energy_MeV,counts\r\n", liveTime);
    for (int c = 0; c < n; ++c)
        t += cformat("%d,%.7g,%d\r\n", c, 4.0 * c / (n - 1), counts[static_cast<std::size_t>(c)]);
    return t;
}

// Expected counts: the lines on a falling and a flat continuum of so many counts per MeV.
std::vector<double> expected(int channels, const std::vector<Line>& lines, double perMeV) {
    std::vector<double> mu(static_cast<std::size_t>(channels));
    for (int c = 0; c < channels; ++c) {
        const double e = 4.0 * c / (channels - 1);
        mu[static_cast<std::size_t>(c)] = perMeV * 4.0 / channels * (0.1 + std::exp(-e / 0.6));
    }
    for (const Line& l : lines)
        test::addGammaLine(mu, l.energy, l.area, 0.0);
    return mu;
}

struct Analysed {
    test::ProcessResult run;
    std::optional<JsonValue> doc;
    const JsonValue& file() const { return (*doc)["files"][0]; }
};

Analysed analyze(const test::TestWorkspace& ws, const std::vector<std::string>& extra,
                 const fs::path& file) {
    std::vector<std::string> args = {"analyze", "--home", ws.dir().string(), "--format", "json",
                                     "--jobs",  "1"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(file.string());
    Analysed a;
    a.run = test::runCliProcess(args);
    a.doc = test::parseJson(a.run.out);
    return a;
}

bool finite(const JsonValue& v) {
    if (v.kind == JsonValue::Number) return std::isfinite(v.number);
    for (const JsonValue& i : v.items)
        if (!finite(i)) return false;
    for (const auto& [k, m] : v.members)
        if (!finite(m)) return false;
    return true;
}

TEST(CliSyntheticTruth, LinesAreFoundWithTheirEnergyWidthAreaAndActivity) {
    test::DefaultWorkspace ws("zev_truth");
    const fs::path calibration = ws.write("cal.REP", test::calibrationFileText(1000, 1000, false));
    const long long live = 1000;
    const std::vector<Line> lines = {{0.6617, 20000, "Cs137", 85.1}, {1.4608, 12000, "K40", 10.66}};
    const struct {
        int channels;
        uint32_t seed;
        bool background;
    } cases[] = {{1024, 1, false}, {1024, 2, true}, {512, 3, false}, {2048, 4, true}};
    for (const auto& k : cases) {
        SCOPED_TRACE(cformat("%d channels, seed %u%s", k.channels, k.seed,
                             k.background ? ", with a background" : ""));
        std::vector<std::string> extra = {"--calibration", calibration.string()};
        // The background holds the continuum and a room line the sample does not have; the
        // subtraction must remove both and leave the sample's lines as they were put in.
        const Line room = {0.352, 8000, "", 0};
        const Line roomInBackground = {room.energy, 3 * room.area, "", 0};
        std::vector<double> mu = expected(k.channels, lines, 60000);
        if (k.background) {
            const fs::path bg = ws.write(
                "bg.csv",
                tableText(test::drawCounts(expected(k.channels, {roomInBackground}, 3 * 60000),
                                           k.seed + 100),
                          3 * live));
            extra.insert(extra.end(), {"--background", bg.string()});
            test::addGammaLine(mu, room.energy, room.area, 0.0);
        } else {
            extra.push_back("--no-background");
        }
        const fs::path sample = ws.write("s.csv", tableText(test::drawCounts(mu, k.seed), live));
        const Analysed a = analyze(ws, extra, sample);
        ASSERT_EQ(a.run.status, 0) << a.run.err;
        ASSERT_TRUE(a.doc) << a.run.out;
        const JsonValue& f = a.file();
        ASSERT_TRUE(f["ok"].boolean);
        EXPECT_TRUE(finite(f));

        for (const Line& l : lines) {
            SCOPED_TRACE(l.nuclide);
            const double fwhm = test::detectorFwhm(l.energy);
            const JsonValue* found = nullptr;
            int near = 0;
            for (const JsonValue& p : f["peaks"].items)
                if (std::fabs(p["energy"].number - l.energy) < fwhm) {
                    found = &p;
                    ++near;
                }
            ASSERT_EQ(near, 1);
            const JsonValue& p = *found;
            EXPECT_NEAR(p["energy"].number, l.energy, 0.05 * fwhm);
            EXPECT_NEAR(p["fwhmEnergy"].number, fwhm, 0.1 * fwhm);
            EXPECT_EQ(p["nuclide"].text, l.nuclide);
            EXPECT_TRUE(p["identified"].boolean);
            // The window counts and the line under it are both Poisson: their spread, and a
            // percent for the straight line the window's ends give on a curved continuum.
            const double spread =
                std::sqrt(p["windowArea"].number + p["backgroundArea"].number) +
                (k.background ? std::sqrt(3.0) * std::sqrt(p["backgroundArea"].number) : 0.0);
            EXPECT_NEAR(p["netArea"].number, l.area, 3 * spread + 0.01 * l.area);
            EXPECT_NEAR(p["sigma"].number, std::sqrt(p["netArea"].number), 1e-3 * l.area);

            const double truth =
                l.area / (test::testEfficiency(l.energy) * l.yieldPercent / 100.0 * live);
            const JsonValue* nuclide = nullptr;
            for (const JsonValue& n : f["activityByPeaks"]["nuclides"].items)
                if (n["name"].text == l.nuclide) nuclide = &n;
            ASSERT_NE(nuclide, nullptr);
            const double a = (*nuclide)["activityBq"].number;
            // errorPercent is about two standard deviations; the efficiency curve is a fit
            // through its points, good to a few percent between them.
            EXPECT_NEAR(a, truth, (*nuclide)["errorPercent"].number / 100.0 * truth + 0.03 * truth);
        }
        // The room line is in the background only.
        if (k.background) {
            for (const JsonValue& p : f["peaks"].items)
                EXPECT_GT(std::fabs(p["energy"].number - room.energy), 0.03);
        }
    }
}

// Spectra no measurement should give, and some a careless export gives: the analysis finishes
// for every one with finite numbers, and says why when there is nothing to compute.
TEST(CliSyntheticTruth, OddSpectraGiveAFiniteAnalysis) {
    test::DefaultWorkspace ws("zev_odd");
    const fs::path calibration = ws.write("cal.REP", test::calibrationFileText(1000, 1000, false));
    const auto flat = [](int n, int32_t v) { return std::vector<int32_t>(std::size_t(n), v); };
    const auto withPeak = [](int n, double energy, double area) {
        std::vector<double> mu(std::size_t(n), 5.0);
        test::addGammaLine(mu, energy, area, 0.0);
        // Poisson draws of a hundred million take their time and change nothing here.
        return test::drawCounts(mu, 7, area < 1e7);
    };
    const int32_t big = 2147483647;
    const struct {
        const char* what;
        std::vector<int32_t> counts;
        long long liveTime;
        bool activity;  // an activity can be computed
    } cases[] = {
        {"zero counts", flat(1024, 0), 1000, false},
        {"every channel full", flat(1024, big), 1000, false},
        {"negative counts", flat(1024, -50), 1000, false},
        {"a line at channel 0", withPeak(1024, 0.0, 1e6), 1000, false},
        {"a line at the last channel", withPeak(1024, 4.0, 1e6), 1000, false},
        {"one huge line", withPeak(1024, 0.6617, 2e9), 1000, true},
        {"live time 0", withPeak(1024, 0.6617, 1e5), 0, false},
        {"256 channels", withPeak(256, 0.6617, 1e5), 1000, false},
        {"16383 channels", withPeak(16383, 0.6617, 1e5), 1000, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        const fs::path file = ws.write("odd.csv", tableText(k.counts, k.liveTime));
        const Analysed a =
            analyze(ws, {"--no-background", "--calibration", calibration.string()}, file);
        ASSERT_EQ(a.run.status, 0) << a.run.err;
        ASSERT_TRUE(a.doc) << a.run.out;
        const JsonValue& f = a.file();
        ASSERT_TRUE(f["ok"].boolean);
        EXPECT_TRUE(finite(f));
        const std::string& entry = f["protocolEntry"].text;
        for (const char* bad : {"nan", "inf", "NAN", "INF"})
            EXPECT_EQ(entry.find(bad), std::string::npos) << entry;
        for (const JsonValue& p : f["peaks"].items) {
            EXPECT_GE(p["netArea"].number, 0);
            EXPECT_GE(p["leftChannel"].number, 0);
            EXPECT_LT(p["rightChannel"].number, static_cast<double>(k.counts.size()));
        }
        const JsonValue& act = f["activityByPeaks"];
        if (k.activity) {
            EXPECT_GT(act["nuclides"].size(), 0u);
        } else if (act["nuclides"].size() == 0) {
            const bool said = act["messages"].size() > 0 ||
                              act["resultText"].text == "Нет данных для расчета активности";
            EXPECT_TRUE(said) << "nothing computed and nothing said";
        }
    }
}

}  // namespace
}  // namespace zev
