/*
 * Turns the text of the simulator's settings file into a SimSettings value, starting from the
 * struct's defaults and overwriting a field only once its value has been accepted. Each line is
 * stripped of its comment, split at the first equals sign and dispatched on the lower-cased key,
 * with plain real numbers handled by one table of ranges. Nothing here throws on bad input by
 * design: a refused line leaves the field as it was and adds a numbered warning. Scenario and
 * nuclide names are checked against the scene's own source lists, so the parser and the scene
 * accept the same spellings.
 */
#include "sim_settings.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <optional>

#include "sim_scene.h"

namespace zev::sim {
namespace {

// Returns a view into the caller's text, so that text must outlive the result. The cast to
// unsigned char is required because std::isspace is undefined for negative values, which bytes of
// non-ASCII text can be.
std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

std::string lower(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

// Locale-free, and the whole value must be the number: a typo should be noticed, not read as 0.
std::optional<double> number(std::string_view v) {
    // std::from_chars accepts a minus sign but no plus, so a leading plus is removed first.
    if (!v.empty() && v.front() == '+') v.remove_prefix(1);
    double d = 0;
    auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), d);
    // The end pointer check refuses "12x", and isfinite refuses "inf" and "nan", which from_chars
    // reads as valid doubles.
    if (ec != std::errc() || p != v.data() + v.size() || !std::isfinite(d)) return std::nullopt;
    return d;
}

std::optional<Scenario> scenarioFrom(std::string_view v) {
    const std::string s = lower(v);
    // The hyphenated spelling is an extra alias; the other accepted spellings are those of
    // scenarioName().
    if (s == "cs-137") return Scenario::Cs137;
    for (Scenario sc : kScenarios)
        if (s == scenarioName(sc)) return sc;
    return std::nullopt;
}

// Expects a key already normalised by sourceKey(). It searches every scenario, not just the
// selected one, so the order of the scenario and sources lines doesn't matter.
bool knownSource(const std::string& key) {
    for (Scenario sc : kScenarios)
        for (const ScenarioSource& src : scenarioSources(sc))
            if (sourceKey(src.nuclide) == key) return true;
    return false;
}

}  // namespace

std::string sourceKey(std::string_view nuclide) {
    std::string k;
    for (char c : nuclide)
        if (c != '-') k += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return k;
}

// The names must stay in lower case: scenarioFrom() compares them with lower-cased input, so a
// capital here would make the scenario impossible to select.
const char* scenarioName(Scenario s) {
    switch (s) {
        case Scenario::Background:
            return "background";
        case Scenario::Cs137:
            return "cs137";
        case Scenario::Soil:
            return "soil";
        case Scenario::CalibrationSet:
            return "calibration";
        case Scenario::HighDose:
            return "highdose";
        case Scenario::StandardTh232:
            return "standard_th232";
        case Scenario::StandardRa226:
            return "standard_ra226";
        case Scenario::StandardK40:
            return "standard_k40";
        case Scenario::StandardCs137:
            return "standard_cs137";
    }
    // Reached only for a value outside the enumerators.
    return "cs137";
}

SimSettings parseSimSettings(std::string_view text) {
    SimSettings s;
    struct RealKey {
        const char* name;
        double SimSettings::*field;
        double lo, hi;
    };
    // Both bounds are inclusive. A new real setting needs only a row here, unless its key is
    // handled by a branch before the table lookup.
    static const RealKey reals[] = {
        {"speed", &SimSettings::speed, 0.001, 1e6},
        {"dead_time_us", &SimSettings::deadTimeUs, 0.0, 1000.0},
        {"resolution", &SimSettings::resolution, 1.0, 30.0},
        {"source_scale", &SimSettings::sourceScale, 0.0, 1e4},
        {"background_scale", &SimSettings::backgroundScale, 0.0, 1e4},
        {"temperature", &SimSettings::temperature, -40.0, 70.0},
        {"temperature_drift", &SimSettings::temperatureDrift, -100.0, 100.0},
        {"temperature_swing", &SimSettings::temperatureSwing, 0.0, 50.0},
        {"temperature_period", &SimSettings::temperaturePeriod, 1.0, 1e7},
        {"gain_tempco", &SimSettings::gainTempco, -5.0, 5.0},
        {"light_tempco", &SimSettings::lightTempco, -5.0, 5.0},
        {"pulser_rate", &SimSettings::pulserRate, 0.0, 1e5},
        {"pulser_channel", &SimSettings::pulserChannel, 1.0, 1022.0},
        {"pulser_fwhm", &SimSettings::pulserFwhm, 0.0, 30.0},
        {"battery", &SimSettings::battery, 0.0, 20.0},
        {"battery_discharge", &SimSettings::batteryDischarge, 0.0, 100.0},
        {"dose_rate", &SimSettings::doseRate, -1.0, 1e6},
    };

    size_t pos = 0;
    int lineNo = 0;
    // The comparison includes the end so that a last line without a newline is still read; text
    // ending in a newline just yields one more empty line, which is skipped.
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNo;
        // The cut is made at the first mark anywhere in the line, so a value can't contain either
        // character.
        if (size_t c = line.find_first_of(";#"); c != std::string_view::npos)
            line = line.substr(0, c);
        // This also removes the CR of a CR LF ending.
        line = trim(line);
        if (line.empty() || line.front() == '[') continue;
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
            s.warnings.push_back("line " + std::to_string(lineNo) + ": no '='");
            continue;
        }
        const std::string key = lower(trim(line.substr(0, eq)));
        const std::string_view value = trim(line.substr(eq + 1));
        auto bad = [&] { s.warnings.push_back("line " + std::to_string(lineNo) + ": bad " + key); };

        if (key == "scenario") {
            if (auto sc = scenarioFrom(value))
                s.scenario = *sc;
            else
                bad();
            continue;
        }
        if (key == "clock") {
            const std::string c = lower(value);
            if (c == "real")
                s.clock = SimClock::Real;
            else if (c == "manual")
                s.clock = SimClock::Manual;
            else
                bad();
            continue;
        }
        if (key == "sources") {
            // Names separated by commas or spaces; each must name a source of some scenario.
            std::vector<std::string> names;
            bool ok = true;
            std::string word;
            for (size_t i = 0; i <= value.size(); ++i) {
                // A comma is supplied past the end to flush the last word: "Cs-137, K-40" becomes
                // "cs137" and "k40".
                const char c = i < value.size() ? value[i] : ',';
                if (c != ',' && c != ' ' && c != '\t') {
                    word += c;
                    continue;
                }
                if (word.empty()) continue;
                const std::string k = sourceKey(word);
                ok = ok && knownSource(k);
                names.push_back(k);
                word.clear();
            }
            // One unknown name refuses the whole list and keeps the previous one. An empty value
            // is accepted and clears the list, which selects all sources.
            if (ok)
                s.sources = std::move(names);
            else
                bad();
            continue;
        }
        if (key == "seed") {
            uint64_t v = 0;
            // Parsed as an integer because a double can't hold every 64-bit seed exactly; a sign,
            // a fraction or an overflow is refused.
            auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
            if (ec == std::errc() && p == value.data() + value.size())
                s.seed = v;
            else
                bad();
            continue;
        }
        if (key == "stab_model" || key == "dose_meter") {
            auto v = number(value);
            if (!v || (*v != 0 && *v != 1)) {
                bad();
                continue;
            }
            if (key == "stab_model")
                s.stabilizationModel = static_cast<int16_t>(*v);
            else
                s.doseMeter = *v != 0;
            continue;
        }
        const auto it = std::find_if(std::begin(reals), std::end(reals),
                                     [&](const RealKey& r) { return key == r.name; });
        if (it == std::end(reals)) {
            s.warnings.push_back("line " + std::to_string(lineNo) + ": unknown key " + key);
            continue;
        }
        auto v = number(value);
        if (!v || *v < it->lo || *v > it->hi) {
            bad();
            continue;
        }
        // A repeated key overwrites the earlier value, so the last valid line wins.
        s.*(it->field) = *v;
    }
    return s;
}

}  // namespace zev::sim
