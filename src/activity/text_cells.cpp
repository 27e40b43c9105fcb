/*
 * Builds fixed-width text cells: a number is rounded by its magnitude, formatted, then padded by
 * character count.
 */
#include "activity/text_cells.h"

#include <cmath>

#include "activity/activity_math.h"
#include "platform/numbers.h"

namespace zev {

std::size_t utf8Length(std::string_view text) {
    std::size_t n = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx; skipping them counts one per character, so
    // a two-byte Cyrillic letter counts once.
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

std::string padLeft(std::string_view text, int width, char fill) {
    const std::size_t len = utf8Length(text);
    std::string out;
    if (width > 0 && len < static_cast<std::size_t>(width))
        out.assign(static_cast<std::size_t>(width) - len, fill);
    out.append(text);
    return out;
}

std::string padRight(std::string_view text, int width) {
    std::string out(text);
    const std::size_t len = utf8Length(text);
    if (width > 0 && len < static_cast<std::size_t>(width))
        out.append(static_cast<std::size_t>(width) - len, ' ');
    return out;
}

// Example with n = 3: 45.67 exceeds 10 but not 100, so p = 2 and one decimal remains, 45.7. A
// negative x passes the first test and keeps n - 1 decimals.
double roundSignificant(double x, int n) {
    int p = n;
    double pow10 = 10.0;
    for (int q = 1; q <= n - 1; ++q, pow10 *= 10.0) {
        if (pow10 >= x) {
            p = q;
            break;
        }
    }
    return roundToStep(x, powerOfTen(-(n - p)));
}

std::string cell(double x, int n, int w) {
    return padLeft(formatGeneral(roundSignificant(x, n), w), w, '_');
}

}  // namespace zev
