#pragma once
// Fixed-width text cells of the activity texts and tables. Widths count characters, not UTF-8
// bytes: the texts are CP1251 on disk, one byte per character, and a Cyrillic nuclide name must
// line up like a Latin one.
#include <string>
#include <string_view>

namespace zev {

std::size_t utf8Length(std::string_view text);

// Right-adjusted in `width` characters, filled on the left; a longer text is kept whole.
std::string padLeft(std::string_view text, int width, char fill = '_');
// Left-adjusted in `width` characters (what "%-9s" does), filled with blanks.
std::string padRight(std::string_view text, int width);

// round(x, n) of the reports: p is the smallest 1 <= p <= n-1 with 10^p >= x (n when none), and
// x is rounded to n - p decimals. Values below 10 keep n - 1 decimals; 10^(n-1) and above
// become whole numbers.
double roundSignificant(double x, int n);

// A table cell (n, w): round(x, n) in the stream's default notation with precision w ("%.wg"),
// right-adjusted in w characters with "_".
std::string cell(double x, int n, int w);

}  // namespace zev
