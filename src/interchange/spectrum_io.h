#pragma once
// Spectrum files other programs read and write, to and from the spectrum record: a CSV table
// (channel, energy, counts) with the record's own data in "#" lines, the IAEA SPE text format,
// the N42 XML of radiation instruments (the 2006 and the 2011/2012 layouts read, 2012 written)
// and the integer binary CHN format. Every reader bounds what it takes from the file and returns a
// `Result`: the spectra, or a failure in words, with the notes of what it took by default either
// way; none of them throws. Energies of the record are in MeV, times in seconds.
//
// What each writer keeps when its file is read back:
//
//   format | counts | live time   | real time | scale points       | stamp | comment | vectors
//   .QEL   | yes    | yes         | no        | yes                | yes   | yes     | yes
//   .csv   | yes    | yes         | no        | yes                | yes   | yes     | yes
//   .spe   | yes    | whole s     | whole s   | linear scales only | yes   | yes     | no
//   .n42   | yes    | yes (ms)    | yes (ms)  | yes                | yes   | yes     | no
//   .chn   | yes, 0+| 20 ms ticks | 20 ms     | linear scales only | min.  | 63 bytes| no
//
// A .spe or .chn file holds a polynomial energy calibration, so a scale of more than two
// collinear points comes back as the least-squares quadratic through its energy table, sampled
// at 20 points; the parameter vectors come back from the workspace's efficiency calibration, as
// for any new record. A .chn file holds no negative counts: they are written as 0, with a note.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/result.h"
#include "spectrum/spectrum_record.h"

namespace zev {

class TFrameDocument;

enum class SpectrumFormat { Qel, Csv, Spe, N42, Chn, Unknown };

// By the file name's extension, without regard to case (.QEL, .csv, .spe, .n42 or .xml, .chn).
SpectrumFormat spectrumFormatOf(const std::filesystem::path& path);
// By the bytes first (an XML document, the CHN header, SPE sections, the .QEL mark), by the
// name's extension when the bytes say nothing.
SpectrumFormat detectSpectrumFormat(std::string_view bytes, const std::filesystem::path& name);
const char* spectrumFormatName(SpectrumFormat f);

// What an import took by default or left out, for the user, on a failure too.
struct ImportNotes {
    std::vector<std::string> warnings;
    // Set when the file had no usable energy scale and the default one was taken: what to tell
    // the user unless a scale is given for it.
    std::string scaleWarning;
};

// The times of a measurement as an interchange file gives them, finer than the record's whole
// seconds of live time.
struct MeasurementTimes {
    std::optional<double> liveTime;
    std::optional<double> realTime;
};

// One spectrum of a file that may hold several (an N42 background and foreground).
struct ImportedSpectrum {
    Frame_qel record;
    std::string id;         // the file's name for it ("Sample1"), may be empty
    std::string classCode;  // "Foreground", "Background", "Calibration", ... or empty
    std::string remark;     // the file's remarks, UTF-8
    MeasurementTimes times;
};

struct SpectrumImport {
    SpectrumFormat format = SpectrumFormat::Unknown;
    std::vector<ImportedSpectrum> spectra;  // at least one
};

using SpectrumResult = Result<ImportedSpectrum, ImportNotes>;
using ImportResult = Result<SpectrumImport, ImportNotes>;

// Largest interchange file read: a 16384-channel export with a long header, or an N42 document
// of several spectra, is far below it.
inline constexpr std::size_t kMaxImportFileBytes = std::size_t{16} << 20;

// Reads a .csv, .spe or .chn file; `like` is a record built with the program's environment (its
// default scale and vectors are what a file without its own takes). A failure is BadFormat, or
// OutOfMemory when the record cannot be made.
SpectrumResult parseCsv(std::string_view text, const Frame_qel& like);
SpectrumResult parseSpe(std::string_view text, const Frame_qel& like);
SpectrumResult parseChn(std::string_view bytes, const Frame_qel& like);
// Reads every spectrum of an N42 document; `like` gives the environment of the new records.
// External entities are never resolved, a document type declaration is refused, and the size
// and depth of the document are bounded.
ImportResult parseN42(std::string_view bytes, const Frame_qel& like);

// The one entry point: any supported format from its bytes (`name` only breaks ties).
ImportResult importSpectra(std::string_view bytes, const std::filesystem::path& name,
                           const Frame_qel& like);

// The file texts. Times not given are the record's live time.
std::string formatCsv(const Frame_qel& record);
std::string formatSpe(const Frame_qel& record, const MeasurementTimes& times = {});
std::string formatN42(const Frame_qel& record, const MeasurementTimes& times = {});
std::string formatChn(const Frame_qel& record, const MeasurementTimes& times = {});
// What a writer of `format` cannot keep of `record`, in words (empty: nothing lost).
std::vector<std::string> writeLosses(const Frame_qel& record, SpectrumFormat format);

// The record's time stamp as a calendar time, when its text can be read.
std::optional<std::tm> stampTime(const Frame_qel& record);

// The same spectrum on `channels` channels: each new channel takes the share of the old channels
// it covers (counts stay whole numbers and their sum is kept exactly); the scale points are
// rescaled with the channels, as the program rescales a scale.
Result<Frame_qel> rebinRecord(const Frame_qel& record, int channels);

// Replaces the scale with the given (channel, energy in MeV) points: one point gives a line
// through the origin; more give the straight segments between them, the outer ones extended to
// channel 0 and N-1.
bool setScalePoints(Frame_qel& record, std::vector<std::pair<double, double>> points,
                    std::string* error);

// Which spectrum of a file with several to take: its number from 1, its id, or its class code
// ("Foreground", "Background"), without regard to case. Empty: the foreground when one is marked
// so, otherwise the first.
std::optional<std::size_t> chooseMeasurement(const std::vector<ImportedSpectrum>& spectra,
                                             std::string_view selector);
// "2 of 2 (Sample2, Foreground)": how a message names the spectrum taken.
std::string measurementLabel(const std::vector<ImportedSpectrum>& spectra, std::size_t index);

struct SpectrumFileRead {
    SpectrumFormat format = SpectrumFormat::Unknown;
    // For a file of several spectra: which was taken and how many there are.
    std::size_t measurement = 0;
    std::size_t measurementCount = 1;
    std::string measurementText;  // measurementLabel() when the file holds several
    MeasurementTimes times;
};

// Reads any supported file into `doc` (a document of the program's environment). A .QEL file
// is opened as the program opens it, with its own messages; other formats are imported, the
// spectrum `selector` names when the file holds several. The document's title becomes the file
// name.
Result<SpectrumFileRead, ImportNotes> readSpectrumFile(const std::filesystem::path& path,
                                                       TFrameDocument& doc,
                                                       std::string_view selector = {});

// The file bytes of `record` in `format` (for .QEL the record's file image).
std::string spectrumFileBytes(Frame_qel& record, SpectrumFormat format,
                              const MeasurementTimes& times = {});

}  // namespace zev
