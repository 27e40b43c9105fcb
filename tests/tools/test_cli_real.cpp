// zev-cli on measured spectra as a laboratory runs it: one measurement stored by its makers in
// three formats analyses alike, and a measured spectrum put on the workstation's channels
// analyses alike from every format that keeps its scale.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/test_workspace.h"
#include "tools/json_value.h"
#include "tools/run_cli.h"

namespace zev {
namespace {

namespace fs = std::filesystem;
using test::JsonValue;

const fs::path kData = fs::path(ZEV_TEST_DATA);

JsonValue analyzed(const test::TestWorkspace& ws, const fs::path& file) {
    const auto r = test::runCliProcess({"analyze", "--home", ws.dir().string(), "--no-background",
                                        "--format", "json", file.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    const auto doc = test::parseJson(r.out);
    EXPECT_TRUE(doc) << r.out;
    return doc ? (*doc)["files"][0] : JsonValue{};
}

// The peak lists agree: the same windows, areas and names; energies to float precision of
// calibrations stored as text or as binary floats.
void expectSamePeaks(const JsonValue& a, const JsonValue& b) {
    ASSERT_TRUE(a["ok"].boolean);
    ASSERT_TRUE(b["ok"].boolean);
    ASSERT_GT(a["peaks"].size(), 0u);
    ASSERT_EQ(a["peaks"].size(), b["peaks"].size());
    for (std::size_t i = 0; i < a["peaks"].size(); ++i) {
        SCOPED_TRACE("peak " + std::to_string(i + 1));
        const JsonValue& p = a["peaks"][i];
        const JsonValue& q = b["peaks"][i];
        EXPECT_EQ(p["leftChannel"].number, q["leftChannel"].number);
        EXPECT_EQ(p["rightChannel"].number, q["rightChannel"].number);
        EXPECT_EQ(p["netArea"].number, q["netArea"].number);
        EXPECT_EQ(p["windowArea"].number, q["windowArea"].number);
        EXPECT_EQ(p["nuclide"].text, q["nuclide"].text);
        EXPECT_NEAR(p["energy"].number, q["energy"].number, 1e-5 * p["energy"].number);
        EXPECT_NEAR(p["resolution"].number, q["resolution"].number, 1e-3 * p["resolution"].number);
    }
    EXPECT_EQ(a["spectrum"]["liveTime"].number, b["spectrum"]["liveTime"].number);
    EXPECT_EQ(a["spectrum"]["integral"].number, b["spectrum"]["integral"].number);
    EXPECT_EQ(a["spectrum"]["stamp"].text, b["spectrum"]["stamp"].text);
}

TEST(CliRealSpectra, OneMeasurementInChnSpeAndN42AnalysesAlike) {
    test::DefaultWorkspace ws("zev_real");
    const fs::path dir = kData / "interchange";
    const JsonValue chn = analyzed(ws, dir / "Mendocino_07-10-13_Acq-10-10-13.CHN");
    for (const char* other :
         {"Mendocino_07-10-13_Acq-10-10-13.Spe", "Mendocino_07-10-13_Acq-10-10-13.n42"}) {
        SCOPED_TRACE(other);
        expectSamePeaks(chn, analyzed(ws, dir / other));
    }
}

TEST(CliRealSpectra, AConvertedSpectrumAnalysesAlikeFromEveryFormatThatKeepsItsScale) {
    test::DefaultWorkspace ws("zev_real");
    // Calibrated by their lines and put on 1024 channels, so that the scale's outer points
    // fall between channels, as rescaling leaves them.
    const struct {
        const char* file;
        const char* scale;
    } cases[] = {
        {"Th232LowResNoCalib.spe", "107.25:0.2386,1073.04:2.6145"},
        {"Co60LowResNoCalib.spe", "490.97:1.1732,555.59:1.3325"},
        {"nai_detector.spe", "724.05:1.4608"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.file);
        const fs::path qel = ws.dir() / "m.QEL";
        auto r = test::runCliProcess({"convert", "--home", ws.dir().string(), "--scale", k.scale,
                                      "--channels", "1024",
                                      (kData / "acceptance" / k.file).string(), qel.string()});
        ASSERT_EQ(r.status, 0) << r.err;
        const JsonValue original = analyzed(ws, qel);
        for (const char* ext : {"csv", "n42"}) {
            SCOPED_TRACE(ext);
            const fs::path copy = ws.dir() / (std::string("m.") + ext);
            r = test::runCliProcess(
                {"convert", "--home", ws.dir().string(), qel.string(), copy.string()});
            ASSERT_EQ(r.status, 0) << r.err;
            const JsonValue back = analyzed(ws, copy);
            expectSamePeaks(original, back);
            const JsonValue& s = original["spectrum"]["scale"]["points"];
            const JsonValue& t = back["spectrum"]["scale"]["points"];
            ASSERT_EQ(s.size(), t.size());
            for (std::size_t i = 0; i < s.size(); ++i) {
                EXPECT_EQ(s[i]["channel"].number, t[i]["channel"].number);
                EXPECT_EQ(s[i]["energy"].number, t[i]["energy"].number);
            }
        }
    }
}

}  // namespace
}  // namespace zev
