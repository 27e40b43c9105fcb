#pragma once
// The texts that describe one peak: the eleven lines of the peak list dialog and the sixteen-row
// parameter block of the detailed peak report. UTF-8; the writers of the system's files convert.
#include <string>
#include <vector>

#include "spectrum/peak_list.h"

namespace zev {

// The dialog's lines: label, a fixed run of blanks, the value ("%.3f" without padding for reals,
// rounded areas as signed integers, the net area's relative error at two standard deviations).
std::vector<std::string> peakParameterLines(const TPic& peak);

// The lines for the peak the dialog's index control points at: `spinValue` counts from 1; a value
// outside 1 ... count shows the first peak; an empty list gives no lines.
std::vector<std::string> peakParameterLines(const TPicList& list, int spinValue);

// The net area's relative error at two standard deviations, %: 200 sqrt(windowArea) / netArea
// (the net area taken 0.5 larger, so a zero area gives a finite error).
double netAreaErrorPercent(const TPic& peak);

// The columns of the table of all peaks, and one row: number (from 1), channel, energy, nuclide,
// line energy, deviation from the line in keV, net area, its error, resolution. The line and
// deviation are empty for a peak without a line.
const std::vector<std::string>& peakTableHeader();
std::vector<std::string> peakTableRow(const TPic& peak, int number);

// "\n", then "label\t\tvalue\n" for each of the sixteen rows, then "\n". Reals as the stream
// default writes them ("%g"), window channels as integers.
std::string peakParameterBlock(const TPic& peak);

}  // namespace zev
