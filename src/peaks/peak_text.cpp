/*
 * Turns the numbers of one peak record into UTF-8 text in three layouts: label-and-value lines, a
 * table row with its header, and a tab-separated block. Each layout reads the fields of the TPic
 * and changes nothing in it. The lines and the table share the rounding of areas and the error
 * formula, so both show the same figures for a peak, while the block prints its areas unrounded
 * through formatG.
 */
#include "peaks/peak_text.h"

#include <cmath>
#include <string_view>

#include "platform/numbers.h"

namespace zev {

namespace {

// The blank count must not be negative: the cast to size_t would turn -1 into a huge length and
// append would throw.
std::string line(std::string_view label, int blanks, std::string_view value) {
    std::string s(label);
    s.append(static_cast<std::size_t>(blanks), ' ');
    s.append(value);
    return s;
}

std::string fixed3(float v) {
    return cformat("%.3f", v);
}

// floor(x + 0.5), shown signed: a negative area reads "-12", not a wrapped unsigned number.
std::string roundedArea(float v) {
    // Halves go upward for both signs: 12.5 gives 13, -12.5 gives -12.
    return cformat("%lld", static_cast<long long>(truncToInt64(std::floor(v + 0.5))));
}

}  // namespace

// With a window area of 400 and a net area of 99.5 this is 200 * 20 / 100 = 40 %. A net area below
// -0.5 makes the percentage negative.
double netAreaErrorPercent(const TPic& p) {
    return 200.0 * msqrt(p.windowArea) / (p.netArea + 0.5);
}

// Built on the first call and kept, so the returned reference stays valid. The order must match
// the cells of peakTableRow.
const std::vector<std::string>& peakTableHeader() {
    static const std::vector<std::string> header{"N",       "Канал",          "Энергия, МэВ",
                                                 "Нуклид",  "Линия, МэВ",     "Откл., кэВ",
                                                 "Площадь", "Ошибка (2σ), %", "Разрешение, %"};
    return header;
}

std::vector<std::string> peakTableRow(const TPic& p, int number) {
    // A line energy of zero or less means no line; both cells then stay as empty strings, which
    // keeps the later cells under their headings.
    const bool identified = p.lineEnergy > 0.0f;
    return {
        std::to_string(number),
        cformat("%.2f", p.channel),
        cformat("%.4f", p.energy),
        std::string(p.nuclideName()),
        identified ? cformat("%.4f", p.lineEnergy) : std::string(),
        identified ? cformat("%+.2f", (static_cast<double>(p.energy) - p.lineEnergy) * 1000.0)
                   : std::string(),
        roundedArea(p.netArea),
        cformat("%.2f", netAreaErrorPercent(p)),
        cformat("%.2f", p.resolution),
    };
}

std::vector<std::string> peakParameterLines(const TPic& p) {
    const double error = netAreaErrorPercent(p);
    return {
        line("энергия пика", 8, fixed3(p.energy)),
        line("канал пика", 11, fixed3(p.channel)),
        line("нуклид", 17, p.nuclideName()),
        line("площадь окна", 6, roundedArea(p.windowArea)),
        line("площадь пика", 6, roundedArea(p.netArea) + " (±" + cformat("%.2f", error) + "%)"),
        line("скор. счета", 11, fixed3(p.countRate)),
        line("разрешение, %", 4, fixed3(p.resolution)),
        line("от энергии", 12, fixed3(p.leftEnergy)),
        line("до энергии", 11, fixed3(p.rightEnergy)),
        line("ПШПВ [МэВ]", 9, fixed3(p.fwhmEnergy)),
        line("ПШПВ [канал]", 6, fixed3(p.fwhmChannels)),
    };
}

std::vector<std::string> peakParameterLines(const TPicList& list, int spinValue) {
    const int n = list.count();
    if (n < 1) return {};
    // An out-of-range value becomes 0, then index -1, which is raised to 0. With five peaks, 3
    // selects index 2, while 9 selects index 0, not the last peak.
    const int k = spinValue >= 1 && spinValue <= n ? spinValue : 0;
    int r = k - 1;
    if (r < 0) r = 0;
    if (r > n - 1) r = n - 1;
    return peakParameterLines(list.at(r));
}

std::string peakParameterBlock(const TPic& p) {
    std::string s = "\n";
    // Appends straight to the block through the captured reference, so the order of the calls is
    // the order of the rows.
    auto row = [&s](std::string_view label, const std::string& value) {
        s.append(label);
        s.append("\t\t");
        s.append(value);
        s.append("\n");
    };
    row("канал пика", formatG(p.channel));
    row("энергия пика", formatG(p.energy));
    row("энер. линии", formatG(p.lineEnergy));
    row("нуклид", std::string(p.nuclideName()));
    row("разрешение, %", formatG(p.resolution));
    row("от канала ", std::to_string(p.leftChannel));
    row("до канала ", std::to_string(p.rightChannel));
    row("от энергии", formatG(p.leftEnergy));
    row("до энергии", formatG(p.rightEnergy));
    row("площадь пика", formatG(p.netArea));
    row("площадь окна", formatG(p.windowArea));
    row("площадь фона", formatG(p.backgroundArea));
    row("сигма", formatG(p.sigma));
    row("скор. счета", formatG(p.countRate));
    row("ПШПВ [канал]", formatG(p.fwhmChannels));
    row("ПШПВ [МэВ]", formatG(p.fwhmEnergy));
    s.append("\n");
    return s;
}

}  // namespace zev
