// The simulator's physics, driven in simulated time without the module.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "sim_device.h"
#include "sim_response.h"
#include "sim_scene.h"
#include "sim_settings.h"

namespace zev::sim {
namespace {

// Net area, centroid and FWHM of the peak in lo..hi above a straight background through the
// averages of the three channels at each end.
struct Peak {
    double net = 0, centroid = 0, fwhm = 0;
};

// Sums the counts above the background and takes the centroid and variance from their moments. The
// window must lie inside the spectrum with lo < hi and should hold a real peak: with a net area
// near zero the divisions by s0 give meaningless numbers, and an empty spectrum gives NaN.
Peak netPeak(const std::vector<int32_t>& c, int lo, int hi) {
    const double left = (c[lo] + c[lo + 1] + c[lo + 2]) / 3.0;
    const double right = (c[hi] + c[hi - 1] + c[hi - 2]) / 3.0;
    double s0 = 0, s1 = 0, s2 = 0;
    for (int i = lo; i <= hi; ++i) {
        // The straight line equals left at lo and right at hi.
        const double bg = left + (right - left) * (i - lo) / (hi - lo);
        const double v = c[i] - bg;
        s0 += v;
        s1 += v * i;
        s2 += v * i * i;
    }
    Peak p;
    p.net = s0;
    p.centroid = s1 / s0;
    // 2.3548 is the ratio of FWHM to standard deviation for a Gaussian. Noise can push the
    // variance slightly below zero, and the maximum keeps the square root from turning that into
    // NaN.
    p.fwhm = std::sqrt(std::max(0.0, s2 / s0 - p.centroid * p.centroid)) * 2.3548;
    return p;
}

// Channels 0 to n - 1 span 0 to 4 MeV in a straight line through zero: 0.6617 MeV with 1024
// channels is 0.6617 * 1023 / 4 = 169.2.
double channelOf(double mev, int n) {
    return mev * (n - 1) / 4.0;
}

// The default seed is fixed, so the random counts, and with them the tolerances below, are the
// same on each run.
SimSettings scenario(Scenario s, uint64_t seed = 7) {
    SimSettings st;
    st.scenario = s;
    st.seed = seed;
    return st;
}

TEST(SimSettings, ParsesKeysCommentsAndRejectsBadValues) {
    // Mixes upper and lower case, blanks around the equals sign, a comment after a value and CRLF
    // line ends, none of which may cost a warning.
    const SimSettings s = parseSimSettings(
        "; scenario of the simulator\r\n[simulator]\r\nScenario = SOIL\r\nspeed=250 ; fast\r\n"
        "seed=42\r\n# comment\r\ntemperature = -5.5\r\nstab_model=1\r\ndose_meter=0\r\n"
        "battery=5.3\r\ndose_rate=12.5\r\nresolution=7\r\nclock = Manual\r\n");
    EXPECT_EQ(s.scenario, Scenario::Soil);
    EXPECT_EQ(s.clock, SimClock::Manual);
    EXPECT_EQ(s.speed, 250);
    EXPECT_EQ(s.seed, 42u);
    EXPECT_EQ(s.temperature, -5.5);
    EXPECT_EQ(s.stabilizationModel, 1);
    EXPECT_FALSE(s.doseMeter);
    EXPECT_EQ(s.battery, 5.3);
    EXPECT_EQ(s.doseRate, 12.5);
    EXPECT_EQ(s.resolution, 7);
    EXPECT_TRUE(s.warnings.empty());

    // Each of the nine settings is wrong in its own way and gives one warning. The speed of 0 is a
    // number but not a usable one, "8,5" is refused and not read as 8, and "nan" is not taken as a
    // temperature. The defaults stay in force throughout.
    const SimSettings d = parseSimSettings(
        "scenario=nowhere\nspeed=fast\nspeed=0\nresolution=8,5\nunknown=1\nstab_model=2\nnoequals\n"
        "temperature=nan\nclock=stepped\n");
    const SimSettings def;
    EXPECT_EQ(def.clock, SimClock::Real);
    EXPECT_EQ(d.clock, SimClock::Real);
    EXPECT_EQ(d.scenario, def.scenario);
    EXPECT_EQ(d.speed, def.speed);
    EXPECT_EQ(d.resolution, def.resolution);
    EXPECT_EQ(d.temperature, def.temperature);
    EXPECT_EQ(d.stabilizationModel, 0);
    EXPECT_EQ(d.warnings.size(), 9u);

    EXPECT_EQ(parseSimSettings("").scenario, Scenario::Cs137);  // the default scenario
}

TEST(Simulator, Cs137LineSitsAtItsEnergyWithTheProgramsResolution) {
    Device d(scenario(Scenario::Cs137));
    d.start(600);
    // Goes past the end of the 600 s exposure, which must stop by itself.
    d.advanceTo(700);
    ASSERT_TRUE(d.idle());
    const auto& c = d.counts();
    // The window leaves about 30 channels on either side of the line at channel 169, whose width
    // of 8 per cent is some 13.5 channels.
    const Peak p = netPeak(c, 140, 200);
    EXPECT_NEAR(p.centroid, channelOf(0.6617, 1024), 0.5);
    EXPECT_NEAR(p.fwhm / p.centroid, 0.08, 0.006);
    // The Compton continuum below its edge (0.477 MeV) stands well above the region past the
    // peak.
    auto mean = [&](int lo, int hi) {
        return std::accumulate(c.begin() + lo, c.begin() + hi, 0.0) / (hi - lo);
    };
    // The edge at 0.477 MeV falls on channel 122, so 60 to 110 is continuum only and 200 to 250
    // lies beyond the peak.
    EXPECT_GT(mean(60, 110), 10 * mean(200, 250));
}

TEST(Simulator, PulserKeepsItsRateAndMovesWithThePhotomultiplierGain) {
    for (int n : {512, 1024, 2048}) {
        for (double t : {20.0, 30.0, 10.0}) {
            SCOPED_TRACE(testing::Message() << n << " channels at " << t << " C");
            SimSettings s = scenario(Scenario::Background);
            s.temperature = t;
            Device d(s);
            // Has to come before the exposure, whose counts are collected over this number of
            // channels.
            d.setChannels(n);
            d.start(600);
            d.advanceTo(600);
            // The centre scales with the channel count and falls by 0.2 per cent for each degree
            // above 20. With 1024 channels at 30 degrees it is 715 * 0.98 = 700.7; with 2048 at 20
            // degrees it is 715 * 2047 / 1023 = 1430.7.
            const double expected = 715.0 * (n - 1) / 1023.0 * (1 - 0.002 * (t - 20));
            EXPECT_NEAR(d.pulserCentre(0), expected, 1e-9);
            const int half = static_cast<int>(0.1 * expected);
            const Peak p = netPeak(d.counts(), static_cast<int>(expected) - half,
                                   static_cast<int>(expected) + half);
            EXPECT_NEAR(p.centroid, expected, 0.004 * expected);
            // Divided by the live time, not the elapsed time, so that pulses lost in the dead time
            // do not lower the rate.
            EXPECT_NEAR(p.net / d.live(), 45.0, 1.5);
        }
    }
}

TEST(Simulator, ScenariosShowTheirLines) {
    struct Line {
        Scenario scenario;
        double energy;
    };
    const Line lines[] = {
        {Scenario::Soil, 1.4608},           {Scenario::Soil, 2.6145},
        {Scenario::Soil, 0.6093},           {Scenario::Soil, 0.2386},
        {Scenario::CalibrationSet, 0.0595}, {Scenario::CalibrationSet, 0.6617},
        {Scenario::CalibrationSet, 0.8348}, {Scenario::CalibrationSet, 1.3325},
    };
    // The plain auto return type makes a copy of the spectrum, which has to outlive the local
    // device.
    auto hour = [](Scenario sc) {
        Device d(scenario(sc));
        d.start(3600);
        d.advanceTo(3600);
        return d.counts();
    };
    const std::vector<int32_t> room = hour(Scenario::Background);
    const std::vector<int32_t> soil = hour(Scenario::Soil);
    const std::vector<int32_t> sources = hour(Scenario::CalibrationSet);
    for (const Line& l : lines) {
        SCOPED_TRACE(testing::Message() << scenarioName(l.scenario) << " " << l.energy);
        const int ch = static_cast<int>(std::lround(channelOf(l.energy, 1024)));
        // Eight per cent of the channel on either side, but at least 3. The 0.0595 MeV line sits
        // at channel 15, where 8 per cent would leave a window of a single channel each way.
        const int half = std::max(3, static_cast<int>(0.08 * ch));
        const Peak p = netPeak(l.scenario == Scenario::Soil ? soil : sources, ch - half, ch + half);
        const Peak r = netPeak(room, ch - half, ch + half);
        EXPECT_NEAR(p.centroid, channelOf(l.energy, 1024), 0.02 * ch + 0.5);
        // The scenario's peak has to beat whatever the room alone shows in the same window, by
        // five times a rough standard deviation. The added 100 keeps that margin at 50 counts or
        // more even if the room has no peak there, and abs guards against a net area below zero.
        EXPECT_GT(p.net, r.net + 5 * std::sqrt(std::abs(r.net) + 100));
    }
}

TEST(SimSettings, EveryScenarioIsChosenByItsName) {
    for (Scenario sc : kScenarios) {
        // Ties scenarioName to the parser: a scenario added to kScenarios must have a name that
        // the parser accepts.
        const SimSettings s = parseSimSettings(std::string("scenario = ") + scenarioName(sc));
        EXPECT_EQ(s.scenario, sc) << scenarioName(sc);
        EXPECT_TRUE(s.warnings.empty()) << scenarioName(sc);
    }
}

// "sources" keeps only the named sources of the scenario in place: a calibration set measured
// one source at a time.
TEST(SimSettings, SourcesKeepOnlyTheNamedSourcesOfTheScenario) {
    // Names are compared in lower case without the hyphen, and may be separated by commas or
    // blanks. One unknown name discards the whole list, the good "cs137" included, with a single
    // warning, and an empty list names no selection.
    const struct {
        const char* text;
        std::vector<std::string> sources;
        size_t warnings;
    } cases[] = {
        {"sources = Cs-137", {"cs137"}, 0},
        {"sources = am241, CO60", {"am241", "co60"}, 0},
        {"sources = cs137 mn54", {"cs137", "mn54"}, 0},
        {"sources =", {}, 0},
        {"sources = cs137, unobtainium", {}, 1},
    };
    for (const auto& c : cases) {
        const SimSettings s = parseSimSettings(c.text);
        EXPECT_EQ(s.sources, c.sources) << c.text;
        EXPECT_EQ(s.warnings.size(), c.warnings) << c.text;
    }

    // Background and pulser are switched off, so the net peak rate comes from the chosen sources
    // alone.
    auto peakRate = [](std::vector<std::string> sources, double energy) {
        SimSettings st = scenario(Scenario::CalibrationSet);
        st.backgroundScale = 0;
        st.pulserRate = 0;
        st.sources = std::move(sources);
        Device d(st);
        d.start(600);
        d.advanceTo(600);
        const int ch = static_cast<int>(std::lround(channelOf(energy, 1024)));
        const int half = std::max(3, static_cast<int>(0.08 * ch));
        return netPeak(d.counts(), ch - half, ch + half).net / d.live();
    };
    // An empty list means no selection: the sources of the set are all in place.
    const double all = peakRate({}, 0.6617);
    EXPECT_GT(all, 100.0);
    EXPECT_NEAR(peakRate({"cs137"}, 0.6617), all, 0.05 * all);
    // Without the cobalt source nothing may be left at its line, while the caesium line above
    // keeps its full rate to within 5 per cent.
    EXPECT_LT(std::fabs(peakRate({"cs137"}, 1.3325)), 1.0);
    EXPECT_GT(peakRate({"co60"}, 1.3325), 20.0);
}

// Each standard sample shows its own kind's line at the rate its documented activity gives: the
// activity, the share of decays reaching the crystal, the yield, the interaction efficiency and
// the full-energy share. Every other scenario's sources are documented the same way.
TEST(Simulator, StandardSamplesGiveTheirLinesAtTheirActivity) {
    const struct {
        Scenario scenario;
        double energy, yield;  // MeV, photons per decay of the parent
    } cases[] = {
        {Scenario::StandardTh232, 2.6145, 0.3587},
        {Scenario::StandardRa226, 0.6093, 0.455},
        {Scenario::StandardK40, 1.4608, 0.1066},
        {Scenario::StandardCs137, 0.6617, 0.851},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(scenarioName(c.scenario));
        const std::vector<ScenarioSource> sources = scenarioSources(c.scenario);
        // The expected rate below is worked out from sources[0] alone, so it is right only if the
        // sample is a single source.
        ASSERT_EQ(sources.size(), 1u);
        EXPECT_EQ(sources[0].geometry, kVolumeGeometry);
        SimSettings st = scenario(c.scenario);
        st.backgroundScale = 0;  // the line alone
        st.pulserRate = 0;
        Device d(st);
        d.start(3600);
        d.advanceTo(3600);
        // Three standard deviations of the line either side: clear of the Compton edge below.
        const int ch = static_cast<int>(std::lround(channelOf(c.energy, 1024)));
        // The FWHM divided by 2.3548 is one standard deviation. channelOf can convert a width as
        // well as a position because the scale has no offset.
        const int half = static_cast<int>(
            std::lround(3 * channelOf(fwhmAt(st.resolution, c.energy), 1024) / 2.3548));
        const double expected = sources[0].activity * sources[0].geometry * c.yield *
                                interactionEfficiency(c.energy) * photoFraction(c.energy);
        // The straight background through the window ends takes a few per cent of the tails.
        EXPECT_NEAR(netPeak(d.counts(), ch - half, ch + half).net / d.live(), 0.96 * expected,
                    0.04 * expected);
    }
}

TEST(Simulator, DeadTimeIsNonParalysable) {
    SimSettings s = scenario(Scenario::Cs137);
    s.sourceScale = 100;  // some 80 000 interactions per second
    Device d(s);
    d.start(100);
    d.advanceTo(150);
    ASSERT_TRUE(d.idle());
    EXPECT_EQ(d.elapsedSeconds(), 100u);
    // Taken over the elapsed time, because the relation checked below needs the rate of registered
    // events and not the rate corrected for dead time.
    const double measured = d.totalCounts() / d.elapsed();
    EXPECT_GT(measured, 50000);
    // Non-paralysable: the lost fraction of the time is the registered rate times the dead time.
    EXPECT_NEAR(d.live() / d.elapsed(), 1 - measured * s.deadTimeUs * 1e-6, 1e-3);
    // The live time in whole seconds is cut off, not rounded.
    EXPECT_EQ(d.liveSeconds(), static_cast<uint32_t>(d.live()));
    // The start value's type makes the sum run in 64 bits; a plain 0 would add up in int.
    const uint64_t sum = std::accumulate(d.counts().begin(), d.counts().end(), uint64_t{0});
    EXPECT_EQ(d.totalCounts(), sum);
}

TEST(Simulator, CountsAreSeeded) {
    // Both runs take the same thirty steps of one second, so the seed is the only thing that can
    // make their spectra differ.
    auto run = [](uint64_t seed) {
        Device d(scenario(Scenario::Cs137, seed));
        d.start(30);
        for (int t = 1; t <= 30; ++t)
            d.advanceTo(t);
        return d.counts();
    };
    EXPECT_EQ(run(3), run(3));
    EXPECT_NE(run(3), run(4));
}

TEST(Simulator, ExposureControl) {
    Device d(scenario(Scenario::Cs137));
    EXPECT_TRUE(d.idle());
    d.start(0);  // an empty exposure ends at once
    EXPECT_TRUE(d.idle());

    d.start(10);
    // advanceTo takes a point on the device's own clock, not a duration, so the times in this test
    // only go up.
    d.advanceTo(5);
    EXPECT_FALSE(d.idle());
    d.stop();
    const uint32_t afterStop = d.totalCounts();
    d.advanceTo(8);
    EXPECT_EQ(d.totalCounts(), afterStop);  // stopped: nothing accumulates
    d.start(10);                            // continues up to the preset
    // Five seconds were collected before the stop and the pause until 8 does not count, so the
    // exposure that resumes at 8 is complete at 13. By 20 it still shows 10 elapsed seconds.
    d.advanceTo(20);
    EXPECT_TRUE(d.idle());
    EXPECT_EQ(d.elapsedSeconds(), 10u);
    EXPECT_GT(d.totalCounts(), afterStop);

    d.start(10);  // the preset was reached: a new exposure from zero
    EXPECT_EQ(d.totalCounts(), 0u);
    // The new exposure began at 20, which makes 3 seconds.
    d.advanceTo(23);
    EXPECT_EQ(d.elapsedSeconds(), 3u);
    d.setPreset(2);  // lowering the preset below the elapsed time ends the exposure
    EXPECT_TRUE(d.idle());
    d.setPreset(100);
    d.start(100);
    d.advanceTo(30);
    // Clearing in mid-exposure sets counts and time to zero but does not stop the exposure, as the
    // idle check shows.
    d.clear();
    EXPECT_EQ(d.totalCounts(), 0u);
    EXPECT_EQ(d.elapsedSeconds(), 0u);
    EXPECT_FALSE(d.idle());

    d.setChannels(2048);
    EXPECT_EQ(d.channels(), 2048);
    // Counts just outside 4 to 16383 and a negative one are ignored, and the setting before them
    // stays.
    for (int bad : {3, 16384, -1}) {
        d.setChannels(bad);
        EXPECT_EQ(d.channels(), 2048);
    }
    // readCounts is given no size and writes one value per channel, so the buffer must hold as
    // many as channels() reports.
    std::vector<int32_t> buf(2048, -1);
    d.advanceTo(40);
    EXPECT_GE(d.readCounts(buf.data()), 0);
    EXPECT_EQ(buf, d.counts());
}

TEST(Simulator, DoseChannelsGiveOneReadingPerSecond) {
    SimSettings s = scenario(Scenario::Background);
    s.doseRate = 1.5;
    Device d(s);
    EXPECT_LT(d.readDose(0), 0);  // switched off
    d.switchDose(1);
    d.advanceTo(0.5);
    // No whole second has passed since switching on, so there is no reading yet. At 1.2 there is
    // one, and each channel hands it out once.
    EXPECT_LT(d.readDose(0), 0);
    d.advanceTo(1.2);
    EXPECT_GE(d.readDose(0), 0);
    EXPECT_LT(d.readDose(0), 0);  // read once
    EXPECT_GE(d.readDose(1), 0);  // channels are independent
    double sum1 = 0, sum2 = 0;
    // Runs over 1000 seconds and takes one reading in each. A missing one would come back negative
    // and pull the mean down.
    for (int t = 2; t < 1002; ++t) {
        d.advanceTo(t + 0.1);
        sum1 += d.readDose(0) * Device::kChannelOneFactor;
        sum2 += d.readDose(1) * Device::kChannelTwoFactor - Device::kChannelTwoOffset;
    }
    EXPECT_NEAR(sum1 / 1000, 1.5, 0.02);
    // Channel two is far coarser at so low a dose, hence a tolerance fifty times that of channel
    // one.
    EXPECT_NEAR(sum2 / 1000, 1.5, 1.0);
}

TEST(Simulator, HighDoseRisesAboveTheSwitchingLevelsAndSaturatesChannelOne) {
    Device d(scenario(Scenario::HighDose));
    d.switchDose(1);
    d.advanceTo(30.5);
    // Half a second past the full second, so that the reading for it is sure to be ready.
    EXPECT_NEAR(d.readDose(0) * Device::kChannelOneFactor, 0.12, 0.1);
    d.advanceTo(300.5);  // the source at its closest
    EXPECT_NEAR(d.readDose(0) * Device::kChannelOneFactor, 800, 15);
    EXPECT_NEAR(d.readDose(1) * Device::kChannelTwoFactor - Device::kChannelTwoOffset, 800, 100);

    SimSettings s = scenario(Scenario::Background);
    s.doseRate = 2000;
    Device sat(s);
    sat.switchDose(1);
    sat.advanceTo(1.5);
    // Zero is a reading here, unlike the negative answer for none: at this dose channel one says
    // nothing about how strong the field is.
    EXPECT_EQ(sat.readDose(0), 0.0);  // a paralysed counter reads exactly zero
}

TEST(Simulator, BatteryDischargesAndTemperatureDrifts) {
    SimSettings s = scenario(Scenario::Background);
    s.battery = 7.2;
    s.batteryDischarge = 0.1;
    s.temperature = 18;
    s.temperatureDrift = 1.5;
    Device d(s);
    EXPECT_DOUBLE_EQ(d.battery(), 7.2);
    EXPECT_DOUBLE_EQ(d.temperature(), 18.0);
    d.advanceTo(2 * 3600);
    // Both change in proportion to the hours passed: after two hours 7.2 - 2 * 0.1 = 7.0 and 18 +
    // 2 * 1.5 = 21.
    EXPECT_NEAR(d.battery(), 7.0, 1e-9);
    EXPECT_NEAR(d.temperature(), 21.0, 1e-9);
    // One degree above 20 costs 0.2 per cent of the gain, the same coefficient that moves the
    // pulser.
    EXPECT_NEAR(d.pmtGain(d.now()), 1 - 0.002 * 1.0, 1e-12);
    d.advanceTo(100 * 3600);
    // After 100 hours the straight line would be at 7.2 - 10 = -2.8; the battery stays at 4.5
    // instead.
    EXPECT_NEAR(d.battery(), 4.5, 1e-9);  // it does not go below the cut-off

    // The drift is set to zero so that the swing is seen alone. It is a sine about 18 degrees:
    // with a period of 400 s it reaches 18 + 3 = 21 at a quarter of it, 100 s, and 18 - 3 = 15 at
    // three quarters, 300 s.
    s.temperatureDrift = 0;
    s.temperatureSwing = 3;
    s.temperaturePeriod = 400;
    Device w(s);
    w.advanceTo(100);
    EXPECT_NEAR(w.temperature(), 21.0, 1e-9);
    w.advanceTo(300);
    EXPECT_NEAR(w.temperature(), 15.0, 1e-9);
}

}  // namespace
}  // namespace zev::sim
