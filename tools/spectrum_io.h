#pragma once
// Spectrum files other programs read and write, to and from the spectrum record: a CSV table
// (channel, energy, counts) with the record's own data in "#" lines, and the IAEA SPE text
// format. Every reader bounds what it takes from the file and reports a failure in words; none
// of them throws.
//
// What each writer keeps when its file is read back:
//
//   format | counts | live time | scale points       | stamp | comment | vectors | aux values
//   .QEL   | yes    | yes       | yes                | yes   | yes     | yes     | yes
//   .csv   | yes    | yes       | yes                | yes   | yes     | yes     | yes
//   .spe   | yes    | whole s   | linear scales only | yes   | yes     | no      | no
//
// A .spe file holds a polynomial energy calibration, so a scale of more than two collinear points
// comes back as the least-squares quadratic through its energy table, sampled at 20 points; the
// parameter vectors come back from the workspace's efficiency calibration, as for any new record.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "spectrum/frame_qel.h"

namespace zev {

class TFrameDocument;

enum class SpectrumFormat { Qel, Csv, Spe, Unknown };

// By the file name's extension, without regard to case.
SpectrumFormat spectrumFormatOf(const std::filesystem::path& path);
const char* spectrumFormatName(SpectrumFormat f);

struct ImportReport {
    std::string error;  // empty on success
    std::vector<std::string> warnings;
    // Set when the file had no usable energy scale and the default one was taken: what to tell
    // the user unless a scale is given for it.
    std::string scaleWarning;
    bool ok() const { return error.empty(); }
};

// Reads a .csv or .spe text into `record`, a record built with the program's environment (its
// default scale and vectors are what a file without its own takes).
ImportReport parseCsv(std::string_view text, Frame_qel& record);
ImportReport parseSpe(std::string_view text, Frame_qel& record);

// The file texts.
std::string formatCsv(const Frame_qel& record);
std::string formatSpe(const Frame_qel& record);

// The record's time stamp as a calendar time, when its text can be read.
std::optional<std::tm> stampTime(const Frame_qel& record);

// The same spectrum on `channels` channels: each new channel takes the share of the old channels
// it covers (counts stay whole numbers and their sum is kept exactly); the scale points are
// rescaled with the channels, as the program rescales a scale.
std::optional<Frame_qel> rebinRecord(const Frame_qel& record, int channels, std::string* error);

// Replaces the scale with the given (channel, energy in MeV) points: one point gives a line
// through the origin; more give the straight segments between them, the outer ones extended to
// channel 0 and N-1.
bool setScalePoints(Frame_qel& record, std::vector<std::pair<double, double>> points,
                    std::string* error);

// Reads any supported file into `doc` (a document of the program's environment). A .QEL file
// is opened as the program opens it, with its own messages; other formats are imported. The
// document's title becomes the file name.
ImportReport readSpectrumFile(const std::filesystem::path& path, TFrameDocument& doc);

// The file bytes of `record` in `format` (for .QEL the record's file image).
std::string spectrumFileBytes(Frame_qel& record, SpectrumFormat format);

}  // namespace zev
