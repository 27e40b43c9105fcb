// Which format a file is in, and any of them into a document or out of a record.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "interchange/import_support.h"
#include "interchange/spectrum_io.h"
#include "platform/atomic_file.h"
#include "platform/codepage.h"
#include "platform/numbers.h"
#include "spectrum/qel_file.h"
#include "spectrum/spectrum_document.h"

namespace zev {

using namespace interchange;

SpectrumFormat spectrumFormatOf(const std::filesystem::path& path) {
    // Only the last suffix counts, so "run.csv.spe" is an SPE file, and a name without one gives
    // an empty string and ends as Unknown.
    std::string ext = path.extension().string();
    // Folds ASCII letters alone, so the result does not depend on the locale.
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (ext == ".qel") return SpectrumFormat::Qel;
    if (ext == ".csv") return SpectrumFormat::Csv;
    if (ext == ".spe") return SpectrumFormat::Spe;
    if (ext == ".n42" || ext == ".xml") return SpectrumFormat::N42;
    if (ext == ".chn") return SpectrumFormat::Chn;
    return SpectrumFormat::Unknown;
}

// The tests run from the binary mark to the looser text marks, and the name is consulted last.
// Only the beginning of the bytes matters, so the first part of a file serves as well as the
// whole.
SpectrumFormat detectSpectrumFormat(std::string_view bytes, const std::filesystem::path& name) {
    // Both bytes are required: a UTF-16 text may begin with FF FE and must not pass for CHN. The
    // casts matter where char is signed, since a plain 0xFF byte would then compare as -1.
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFF)
        return SpectrumFormat::Chn;
    std::string_view t = bytes;
    // The UTF-8 byte order mark has to go before the marks below are compared with the start of
    // the text. On input shorter than three bytes substr() just returns what there is.
    if (t.substr(0, 3) == "\xEF\xBB\xBF") t.remove_prefix(3);
    t = trim(t);
    // Any text opening with "<" is handed to the N42 reader, whatever its extension; that reader
    // decides whether the XML is usable.
    if (!t.empty() && t.front() == '<') return SpectrumFormat::N42;
    if (t.substr(0, 9) == "$SPEC_ID:" || t.substr(0, 6) == "$DATA:") return SpectrumFormat::Spe;
    if (t.substr(0, 14) == "# zev spectrum") return SpectrumFormat::Csv;
    // The program's own file: the channel count, then the mark 1024.
    const std::vector<std::string_view> lines = splitLines(t.substr(0, 64));
    // Both lines must agree, because a bare number on the first line could also open a headerless
    // table. "4096" followed by "1024" passes; "4096" followed by "17" falls through to the
    // extension.
    if (lines.size() >= 2 && parseWhole(lines[0]) && trim(lines[1]) == "1024")
        return SpectrumFormat::Qel;
    // Reached, for example, by a CSV table from another program, which lacks the "# zev spectrum"
    // line and is known only by its name.
    return spectrumFormatOf(name);
}

const char* spectrumFormatName(SpectrumFormat f) {
    switch (f) {
        case SpectrumFormat::Qel:
            return "QEL";
        case SpectrumFormat::Csv:
            return "CSV";
        case SpectrumFormat::Spe:
            return "SPE";
        case SpectrumFormat::N42:
            return "N42";
        case SpectrumFormat::Chn:
            return "CHN";
        default:
            return "unknown";
    }
}

// Reads the stamp by word position: day, month name, year and clock are words 1 to 4, and word 0
// is not examined. Any part that fails its range check gives no time at all rather than a partial
// one. The weekday and day-of-year fields of the result stay 0.
std::optional<std::tm> stampTime(const Frame_qel& r) {
    const std::string text = r.stamp.textBytes();
    const std::vector<std::string_view> w = splitWords(text);
    if (w.size() < 5) return std::nullopt;
    std::tm tm{};
    const auto day = parseWhole(w[1]);
    if (!day || *day < 1 || *day > 31) return std::nullopt;
    tm.tm_mday = static_cast<int>(*day);
    // Strips trailing spaces and byte 0xA0, the no-break space of CP1251, from both sides of the
    // month comparison, so padding in either the table or the stamp does not prevent a match.
    auto bare = [](std::string_view s) {
        while (!s.empty() && (s.back() == ' ' || static_cast<unsigned char>(s.back()) == 0xA0))
            s.remove_suffix(1);
        return s;
    };
    // Month 0 is January, so "not found" needs a value outside 0 to 11.
    tm.tm_mon = -1;
    for (int m = 0; m < 12; ++m)
        if (bare(Mtime::monthName(m)) == bare(w[2])) tm.tm_mon = m;
    if (tm.tm_mon < 0) return std::nullopt;
    int year = 0;
    // from_chars stops at the first character that is not a digit, so a year with a suffix
    // attached to it still reads; only the leading number counts.
    const auto yr = std::from_chars(w[3].data(), w[3].data() + w[3].size(), year);
    if (yr.ec != std::errc() || year < 1900 || year > 9999) return std::nullopt;
    tm.tm_year = year - 1900;
    int clock[3] = {};
    if (!scanClockTriple(w[4], clock)) return std::nullopt;
    const int hh = clock[0], mm = clock[1], ss = clock[2];
    // Second 60 is let through because std::tm allows for a leap second.
    if (hh < 0 || hh > 23 || mm < 0 || mm > 59 || ss < 0 || ss > 60) return std::nullopt;
    tm.tm_hour = hh;
    tm.tm_min = mm;
    tm.tm_sec = ss;
    return tm;
}

namespace {

// One spectrum of a single-spectrum format, as an import.
ImportResult single(SpectrumFormat f, const Frame_qel& like,
                    SpectrumResult (*parse)(std::string_view, const Frame_qel&),
                    std::string_view bytes) {
    SpectrumResult one = parse(bytes, like);
    // The notes are passed on in both outcomes, so warnings gathered before a failure still reach
    // the caller.
    if (!one) return ImportResult::failure(one.status(), one.message(), std::move(one.notes()));
    SpectrumImport out;
    out.format = f;
    out.spectra.push_back(std::move(*one));
    return ImportResult(std::move(out), std::move(one.notes()));
}

// Gives parseQel() the signature single() expects. Only the record is filled: id, class code,
// remark and times stay empty, and no notes are added.
SpectrumResult qelAsImport(std::string_view bytes, const Frame_qel& like) {
    Result<Frame_qel> r = parseQel(bytes, like);
    if (!r) return SpectrumResult::failure(r.status(), r.message());
    return SpectrumResult(ImportedSpectrum{std::move(*r), {}, {}, {}, {}});
}

ImportResult importAs(SpectrumFormat f, std::string_view bytes, const Frame_qel& like) {
    switch (f) {
        case SpectrumFormat::Csv:
            return single(f, like, parseCsv, bytes);
        case SpectrumFormat::Spe:
            return single(f, like, parseSpe, bytes);
        case SpectrumFormat::Chn:
            return single(f, like, parseChn, bytes);
        // N42 bypasses single() because its parser already returns a list of spectra.
        case SpectrumFormat::N42:
            return parseN42(bytes, like);
        case SpectrumFormat::Qel:
            return single(f, like, qelAsImport, bytes);
        default:
            return ImportResult::failure(LoadStatus::BadFormat,
                                         "the file is none of the spectrum formats the program "
                                         "reads (.QEL, CSV, SPE, N42, CHN)");
    }
}

}  // namespace

ImportResult importSpectra(std::string_view bytes, const std::filesystem::path& name,
                           const Frame_qel& like) {
    // An Unknown format fails here with BadFormat, whereas readSpectrumFile() turns it into Qel
    // before reading.
    return importAs(detectSpectrumFormat(bytes, name), bytes, like);
}

std::optional<std::size_t> chooseMeasurement(const std::vector<ImportedSpectrum>& spectra,
                                             std::string_view selector) {
    if (spectra.empty()) return std::nullopt;
    selector = trim(selector);
    if (selector.empty()) {
        for (std::size_t i = 0; i < spectra.size(); ++i)
            if (sameWord(spectra[i].classCode, "Foreground")) return i;
        return 0;
    }
    // A number is final: with two spectra "2" gives index 1, while "3" gives no choice and is not
    // tried as an id, even if some spectrum is called "3".
    if (const auto k = parseWhole(selector))
        return *k >= 1 && *k <= static_cast<int64_t>(spectra.size())
                   ? std::optional<std::size_t>(static_cast<std::size_t>(*k - 1))
                   : std::nullopt;
    // All ids are tried before any class code, so a spectrum named "Background" wins over an
    // earlier one merely classed so. Among equal ids the first is taken.
    for (std::size_t i = 0; i < spectra.size(); ++i)
        if (sameWord(spectra[i].id, selector)) return i;
    for (std::size_t i = 0; i < spectra.size(); ++i)
        if (sameWord(spectra[i].classCode, selector)) return i;
    return std::nullopt;
}

// The index counts from 0 and must be below the size of the list. Missing parts are dropped with
// their punctuation: index 0 of two with only a class code gives "1 of 2 (Background)", and with
// neither part "1 of 2".
std::string measurementLabel(const std::vector<ImportedSpectrum>& spectra, std::size_t index) {
    std::string text = cformat("%zu of %zu", index + 1, spectra.size());
    const ImportedSpectrum& s = spectra[index];
    std::string what = s.id;
    if (!s.classCode.empty()) what += (what.empty() ? "" : ", ") + s.classCode;
    return what.empty() ? text : text + " (" + what + ")";
}

Result<SpectrumFileRead, ImportNotes> readSpectrumFile(const std::filesystem::path& path,
                                                       TFrameDocument& doc,
                                                       std::string_view selector) {
    using FileResult = Result<SpectrumFileRead, ImportNotes>;
    SpectrumFileRead out;
    ImportNotes notes;
    // Moves the notes out, so it may run only once per call; each use is a return.
    auto fail = [&](std::string why, LoadStatus status = LoadStatus::BadFormat) {
        return FileResult::failure(status, std::move(why), std::move(notes));
    };
    // A short head is enough to choose the reader. If it cannot be read, the extension decides and
    // the reader chosen then reports the failure.
    const auto head = readFileHead(path, 256);
    const SpectrumFormat f = head ? detectSpectrumFormat(*head, path) : spectrumFormatOf(path);
    // An unrecognised file goes to the program's own reader, which then gives the verdict on it.
    out.format = f == SpectrumFormat::Unknown ? SpectrumFormat::Qel : f;
    if (out.format == SpectrumFormat::Qel) {
        // The program's own reader, with its own messages.
        if (!doc.open(path))
            return fail(cformat("%s cannot be loaded as a spectrum", path.string().c_str()));
    } else {
        ReadFailure why = ReadFailure::None;
        const auto bytes = readFileBytes(path, kMaxImportFileBytes, &why);
        if (!bytes && why == ReadFailure::TooLarge) {
            // Too large to be a spectrum file is not the same as unreadable.
            std::error_code e;
            // The error_code overload does not throw; if the size cannot be had, control falls to
            // the general "cannot be read" message below.
            const auto size = std::filesystem::file_size(path, e);
            if (!e)
                return fail(
                    cformat("the file holds %llu bytes, more than the %zu a spectrum file may",
                            static_cast<unsigned long long>(size), kMaxImportFileBytes));
        }
        if (!bytes) return fail(cformat("%s cannot be read", path.string().c_str()));
        // Opening without a path makes a fresh record, which serves as the source of defaults for
        // the parser. It is overwritten only once a spectrum has been chosen, so a failed import
        // leaves it as it was made.
        if (!doc.open()) return fail("the spectrum record cannot be made", LoadStatus::OutOfMemory);
        Frame_qel* r = doc.getRecord();
        ImportResult read = importAs(f, *bytes, *r);
        // Taken before the success test, so that fail() can return them with the error.
        notes = std::move(read.notes());
        if (!read) return fail(read.message(), read.status());
        SpectrumImport& imp = *read;
        const auto k = chooseMeasurement(imp.spectra, selector);
        if (!k) {
            std::string names;
            for (std::size_t i = 0; i < imp.spectra.size(); ++i)
                names += (i ? "; " : "") + measurementLabel(imp.spectra, i);
            return fail("the file holds no spectrum \"" + std::string(selector) + "\": it holds " +
                        names);
        }
        out.measurement = *k;
        out.measurementCount = imp.spectra.size();
        // The text stays empty for a file of one spectrum, where there was no choice to report.
        if (imp.spectra.size() > 1) out.measurementText = measurementLabel(imp.spectra, *k);
        out.times = imp.spectra[*k].times;
        *r = std::move(imp.spectra[*k].record);
    }
    doc.setTitle(path.filename().string());
    // The record has just been replaced from the file, so there are no edits to save yet.
    doc.setDirty(false);
    return FileResult(std::move(out), std::move(notes));
}

// CSV and QEL take no separate times and write what the record holds. The default branch means
// that Unknown is written as QEL too.
std::string spectrumFileBytes(Frame_qel& record, SpectrumFormat format,
                              const MeasurementTimes& times) {
    switch (format) {
        case SpectrumFormat::Csv:
            return formatCsv(record);
        case SpectrumFormat::Spe:
            return formatSpe(record, times);
        case SpectrumFormat::N42:
            return formatN42(record, times);
        case SpectrumFormat::Chn:
            return formatChn(record, times);
        default:
            return writeQel(record);
    }
}

std::vector<std::string> writeLosses(const Frame_qel& r, SpectrumFormat format) {
    std::vector<std::string> out;
    const bool polynomialOnly = format == SpectrumFormat::Spe || format == SpectrumFormat::Chn;
    // Two points define a straight line, which a polynomial holds exactly; from three points on
    // the scale may bend and is replaced by a fit.
    if (polynomialOnly && r.points.count > 2)
        out.push_back(
            cformat("%s file holds a polynomial calibration: the %d scale points are "
                    "written as their quadratic fit",
                    format == SpectrumFormat::Spe ? "an SPE" : "a CHN", int(r.points.count)));
    if (format == SpectrumFormat::Chn &&
        std::any_of(r.measuredCounts.begin(), r.measuredCounts.end(),
                    [](int32_t c) { return c < 0; }))
        out.push_back("a CHN file holds no negative counts: they are written as 0");
    // A stamp that stampTime() cannot read adds no warning. The year is reduced to its last two
    // digits within the 2000s: 2134 is stored as 234, 234 % 100 is 34, and the message names 2034.
    if (format == SpectrumFormat::Chn)
        if (const auto tm = stampTime(r); tm && tm->tm_year + 1900 > 2099)
            out.push_back(
                cformat("a CHN file holds the years 1900 to 2099: the date of %d is "
                        "written with the year %d",
                        tm->tm_year + 1900, 2000 + tm->tm_year % 100));
    return out;
}

}  // namespace zev
