#pragma once
// Helpers the spectrum file readers and writers share: text fields read in the C locale, and the
// record built from what a file gives (counts, a polynomial or point energy scale, a stamp).
// Energies of the record are in MeV; the polynomials of the interchange files are in keV of the
// file's channel numbers.
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/words.h"
#include "spectrum/spectrum_record.h"

namespace zev::interchange {

// The readers trim fields with zev::trim (platform/words.h).
std::vector<std::string_view> splitLines(std::string_view text);
std::vector<std::string_view> splitWords(std::string_view s);
// A whole field as a number (C locale), nothing else in it.
std::optional<double> parseNumber(std::string_view s);
std::optional<int64_t> parseWhole(std::string_view s);
// The shortest text that reads back as the same float (or double).
std::string shortest(float v);
std::string shortest(double v);
std::string escapeLine(std::string_view s);
// Equal without regard to the case of ASCII letters.
bool sameWord(std::string_view a, std::string_view b);
std::string unescapeLine(std::string_view s);

// The most channels a file may declare: more than a record holds, summed down by fitChannels.
inline constexpr int64_t kMaxFileChannels = 65536;

bool channelCountFits(int64_t n);
std::string channelCountError(int64_t n);
// The scale a new record takes: the program's default calibration.
Repers defaultScale(const Frame_qel& like);
// A new, empty record of n channels on the scale `points` (empty: the default scale) with the
// program's default vectors, as the program makes a new spectrum.
Frame_qel newRecord(const Frame_qel& like, int n, const std::optional<Repers>& points);
void setCounts(Frame_qel& r, const std::vector<int32_t>& counts);
// The reference channel a new list of the program would have for n channels.
float defaultUpperChannel(const Frame_qel& like, int n);
Repers pointList(const Frame_qel& like, int n, const std::vector<std::pair<double, double>>& pts);
// The record's scale holds every point of `given` (a scale whose points are unusable falls back
// to the default two points).
bool scaleHolds(const Frame_qel& r, const Repers& given);
void setDeviceTag(Frame_qel& r, std::string_view tag);
std::string deviceTag(const Frame_qel& r);
// Calendar fields to a stamp, as the program writes its own.
void setStamp(Frame_qel& r, std::tm tm);
// A calendar date and time read from a file (month 1..12, years 1900..9999, a leap second
// allowed), or nothing when a field is out of its range.
std::optional<std::tm> calendarTime(int year, int month, int day, int hour, int minute, int second);

struct Polynomial {
    std::vector<double> c;  // keV: E(x) = c0 + c1 x + c2 x^2 + ...
    double at(double x) const;
    double slope(double x) const;
};
// A calibration is usable when its energy rises over every channel of the spectrum.
bool risesOver(const Polynomial& p, double first, double last);
// Points of a scale for channels 0 ... n-1 whose file channel numbers start at `first`, each
// record channel standing for `binning` file channels.
std::vector<std::pair<double, double>> scaleFromPolynomial(const Polynomial& p, int n, double first,
                                                           int binning = 1);
// Linear (when the table is a straight line) or least-squares quadratic, in keV per channel.
Polynomial polynomialOfScale(const Frame_qel& r);

// Counts of a file with more channels than a record holds are summed in neighbouring groups of a
// power of two; `binning` says how many file channels make one record channel. False (with the
// reason) when no such grouping fits or the sums overflow 32 bits.
std::optional<std::vector<int32_t>> fitChannels(const std::vector<int64_t>& raw, int& binning,
                                                std::string& why);
// The note a reader adds for a file fitted by fitChannels.
std::string binningNote(std::size_t fileChannels, int binning);

}  // namespace zev::interchange
