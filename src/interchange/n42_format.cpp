// The N42 XML of radiation instruments. Two layouts are read:
//
//   2011/2012  RadInstrumentData > EnergyCalibration (CoefficientValues in keV, EnergyValues with
//              ChannelValues, or EnergyBoundaryValues) and RadMeasurement (MeasurementClassCode,
//              StartDateTime, RealTimeDuration) > Spectrum (LiveTimeDuration, ChannelData)
//   2006       N42InstrumentData > ... > Spectrum (StartTime, RealTime, LiveTime, SourceType,
//              Calibration > Equation > Coefficients, ChannelData) at any depth
//
// ChannelData is plain or "CountedZeroes" (a 0 followed by the number of zero channels).
// Durations are ISO-8601 ("PT598.25S", "P1DT2H"). The 2012 layout is written.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>

#include <pugixml.hpp>

#include "interchange/import_support.h"
#include "interchange/spectrum_io.h"
#include "platform/codepage.h"
#include "platform/numbers.h"

namespace zev {

using namespace interchange;

namespace {

// Far beyond any instrument's file, well below what would exhaust memory.
constexpr std::size_t kMaxDocumentBytes = 64u << 20;
constexpr int kMaxDepth = 64;
constexpr std::size_t kMaxSpectra = 256;

std::string_view localName(const pugi::xml_node& n) {
    std::string_view name = n.name();
    const std::size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

pugi::xml_node child(const pugi::xml_node& n, std::string_view name) {
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && localName(c) == name) return c;
    return {};
}

std::string_view textOf(const pugi::xml_node& n) {
    return n ? trim(n.text().get()) : std::string_view();
}

std::string_view attribute(const pugi::xml_node& n, std::string_view name) {
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
        std::string_view an = a.name();
        const std::size_t colon = an.find(':');
        if (colon != std::string_view::npos) an = an.substr(colon + 1);
        if (an == name) return a.value();
    }
    return {};
}

// The element `name` of `n` or of the nearest ancestor that has one.
pugi::xml_node inherited(pugi::xml_node n, std::string_view name) {
    for (; n && n.type() == pugi::node_element; n = n.parent())
        if (pugi::xml_node c = child(n, name)) return c;
    return {};
}

// Depth and size bounds, walked without recursion so a deep document cannot exhaust the stack.
std::string checkShape(const pugi::xml_document& doc) {
    int depth = 0;
    std::size_t nodes = 0;
    pugi::xml_node n = doc.first_child();
    while (n) {
        if (n.type() == pugi::node_doctype)
            return "the document declares a document type, which an N42 file has not: it is "
                   "not read";
        if (++nodes > 4'000'000) return "the document holds too many elements";
        if (n.first_child()) {
            if (++depth > kMaxDepth)
                return cformat("the elements nest deeper than %d levels", kMaxDepth);
            n = n.first_child();
            continue;
        }
        while (n && !n.next_sibling()) {
            n = n.parent();
            --depth;
            if (n == doc) return {};
        }
        if (n) n = n.next_sibling();
    }
    return {};
}

std::optional<std::vector<double>> numbers(std::string_view text) {
    std::vector<double> out;
    for (std::string_view w : splitWords(text)) {
        const auto v = parseNumber(w);
        if (!v) return std::nullopt;
        out.push_back(*v);
    }
    if (out.empty()) return std::nullopt;
    return out;
}

// ISO-8601 duration in seconds ("PT1H2M3.5S", "P2DT1H"); years and months have no fixed length
// and are refused.
std::optional<double> duration(std::string_view s) {
    s = trim(s);
    if (s.size() < 3 || (s[0] != 'P' && s[0] != 'p')) return std::nullopt;
    s.remove_prefix(1);
    bool inTime = false, any = false;
    double total = 0;
    while (!s.empty()) {
        if (s[0] == 'T' || s[0] == 't') {
            if (inTime) return std::nullopt;
            inTime = true;
            s.remove_prefix(1);
            continue;
        }
        std::size_t k = 0;
        while (k < s.size() && ((s[k] >= '0' && s[k] <= '9') || s[k] == '.'))
            ++k;
        if (k == 0 || k == s.size()) return std::nullopt;
        const auto v = parseNumber(s.substr(0, k));
        if (!v) return std::nullopt;
        const char unit = static_cast<char>(std::toupper(static_cast<unsigned char>(s[k])));
        double factor = 0;
        if (!inTime && unit == 'D') factor = 86400;
        if (!inTime && unit == 'W') factor = 7 * 86400;
        if (inTime && unit == 'H') factor = 3600;
        if (inTime && unit == 'M') factor = 60;
        if (inTime && unit == 'S') factor = 1;
        if (factor == 0) return std::nullopt;
        total += *v * factor;
        any = true;
        s.remove_prefix(k + 1);
    }
    if (!any || !(total <= 4294967295.0)) return std::nullopt;
    return total;
}

// "2013-10-11T10:30:10", with optional fractions and zone: the clock time as written, the
// instrument's own.
std::optional<std::tm> dateTime(std::string_view s) {
    const std::string t(trim(s));
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0;
    char sep = 0;
    if (std::sscanf(t.c_str(), "%4d-%2d-%2d%c%2d:%2d:%2d", &y, &mo, &d, &sep, &h, &mi, &sec) != 7 ||
        (sep != 'T' && sep != ' '))
        return std::nullopt;
    return calendarTime(y, mo, d, h, mi, sec);
}

// Channel counts, expanded from "CountedZeroes" when the file says so.
std::optional<std::vector<int64_t>> channelData(const pugi::xml_node& data, std::string& why) {
    std::string_view code = attribute(data, "compressionCode");
    if (code.empty()) code = attribute(data, "Compression");
    const bool zeroes = sameWord(code, "CountedZeroes");
    if (!code.empty() && !zeroes && !sameWord(code, "None")) {
        why = "the channel data are compressed as \"" + std::string(code) + "\", not read";
        return std::nullopt;
    }
    std::vector<int64_t> out;
    const std::vector<std::string_view> words = splitWords(textOf(data));
    for (std::size_t i = 0; i < words.size(); ++i) {
        const auto v = parseNumber(words[i]);
        if (!v || *v != std::floor(*v) || std::fabs(*v) > std::numeric_limits<int32_t>::max()) {
            why = cformat("channel %zu of the channel data is not a whole number of 32 bits",
                          out.size());
            return std::nullopt;
        }
        std::size_t run = 1;
        if (zeroes && *v == 0) {
            const auto k = i + 1 < words.size() ? parseNumber(words[i + 1]) : std::nullopt;
            if (!k || *k < 1 || *k != std::floor(*k) ||
                *k > static_cast<double>(kMaxFileChannels)) {
                why = cformat("the run of zeroes at channel %zu has no usable length", out.size());
                return std::nullopt;
            }
            run = static_cast<std::size_t>(*k);
            ++i;
        }
        if (out.size() + run > static_cast<std::size_t>(kMaxFileChannels)) {
            why = channelCountError(static_cast<int64_t>(out.size() + run));
            return std::nullopt;
        }
        out.insert(out.end(), run, static_cast<int64_t>(*v));
    }
    if (out.empty()) why = "the spectrum holds no channel data";
    if (out.empty()) return std::nullopt;
    return out;
}

// An energy calibration as the file gives it, in keV and file channels.
struct Calibration {
    Polynomial polynomial;
    std::vector<std::pair<double, double>> pairs;  // (channel, keV)
    bool given = false;
};

Calibration calibrationOf2011(const pugi::xml_node& cal) {
    Calibration c;
    if (!cal) return c;
    c.given = true;
    if (const auto coef = numbers(textOf(child(cal, "CoefficientValues")))) {
        c.polynomial.c = *coef;
        return c;
    }
    const auto energies = numbers(textOf(child(cal, "EnergyValues")));
    const auto channels = numbers(textOf(child(cal, "ChannelValues")));
    if (energies && channels && energies->size() == channels->size()) {
        for (std::size_t i = 0; i < energies->size(); ++i)
            c.pairs.push_back({(*channels)[i], (*energies)[i]});
        return c;
    }
    if (const auto edges = numbers(textOf(child(cal, "EnergyBoundaryValues"))))
        for (std::size_t i = 0; i < edges->size(); ++i)
            c.pairs.push_back({double(i), (*edges)[i]});
    return c;
}

Calibration calibrationOf2006(const pugi::xml_node& spectrum, const pugi::xml_node& root) {
    Calibration c;
    pugi::xml_node cal;
    for (pugi::xml_node k = spectrum.first_child(); k && !cal; k = k.next_sibling())
        if (localName(k) == "Calibration" &&
            (attribute(k, "Type").empty() || sameWord(attribute(k, "Type"), "Energy")))
            cal = k;
    if (!cal && !attribute(spectrum, "CalibrationIDs").empty()) {
        const std::vector<std::string_view> ids = splitWords(attribute(spectrum, "CalibrationIDs"));
        // Calibrations named elsewhere in the document.
        std::vector<pugi::xml_node> stack{root};
        while (!stack.empty() && !cal) {
            const pugi::xml_node n = stack.back();
            stack.pop_back();
            if (localName(n) == "Calibration" &&
                std::find(ids.begin(), ids.end(), attribute(n, "ID")) != ids.end() &&
                (attribute(n, "Type").empty() || sameWord(attribute(n, "Type"), "Energy")))
                cal = n;
            for (pugi::xml_node k = n.first_child(); k; k = k.next_sibling())
                if (k.type() == pugi::node_element) stack.push_back(k);
        }
    }
    if (!cal) return c;
    c.given = true;
    const double unit = sameWord(attribute(cal, "EnergyUnits"), "MeV") ? 1000.0 : 1.0;
    if (const auto coef = numbers(textOf(child(child(cal, "Equation"), "Coefficients")))) {
        for (double v : *coef)
            c.polynomial.c.push_back(v * unit);
    }
    return c;
}

// The record's scale from a calibration, for n record channels each of `binning` file channels.
std::optional<Repers> scaleOf(const Calibration& c, const Frame_qel& like, int n, int binning) {
    const double last = double(n) * binning - 1;
    if (c.polynomial.c.size() >= 2) {
        const bool finite = std::all_of(c.polynomial.c.begin(), c.polynomial.c.end(),
                                        [](double v) { return std::isfinite(v); });
        if (finite && risesOver(c.polynomial, 0.0, last))
            return pointList(like, n, scaleFromPolynomial(c.polynomial, n, 0.0, binning));
        return std::nullopt;
    }
    if (c.pairs.size() < 2) return std::nullopt;
    std::vector<std::pair<double, double>> inside;
    for (const auto& [ch, e] : c.pairs) {
        if (!std::isfinite(ch) || !std::isfinite(e)) return std::nullopt;
        const double x = ch / binning;
        // A scale put on fewer channels keeps its last point up to half a channel beyond the
        // last one, and the writer gives it so.
        if (x >= 0 && x < n) inside.push_back({x, e / 1000.0});
    }
    for (std::size_t i = 1; i < inside.size(); ++i)
        if (!(inside[i].first > inside[i - 1].first && inside[i].second > inside[i - 1].second))
            return std::nullopt;
    if (inside.size() < 2) return std::nullopt;
    std::vector<std::pair<double, double>> pts;
    const std::size_t m = inside.size();
    const std::size_t k = std::min<std::size_t>(m, Repers::kMaxPoints);
    for (std::size_t i = 0; i < k; ++i)
        pts.push_back(inside[i * (m - 1) / (k - 1)]);
    return pointList(like, n, pts);
}

// What a spectrum element gives, before it becomes a record.
struct Found {
    pugi::xml_node spectrum;
    std::string id;
    std::string classCode;
    std::string remark;
    Calibration calibration;
    std::string_view start, real, live;
};

std::string remarksOf(const pugi::xml_node& n) {
    std::string out;
    for (pugi::xml_node k = n.first_child(); k; k = k.next_sibling())
        if (k.type() == pugi::node_element && localName(k) == "Remark" && !textOf(k).empty()) {
            if (!out.empty()) out += "\n";
            out += textOf(k);
        }
    return out;
}

std::vector<Found> spectra2011(const pugi::xml_node& root) {
    std::map<std::string, pugi::xml_node, std::less<>> cals;
    for (pugi::xml_node k = root.first_child(); k; k = k.next_sibling())
        if (localName(k) == "EnergyCalibration") cals[std::string(attribute(k, "id"))] = k;
    std::vector<Found> out;
    for (pugi::xml_node m = root.first_child(); m; m = m.next_sibling()) {
        if (localName(m) != "RadMeasurement") continue;
        std::vector<pugi::xml_node> inside;
        for (pugi::xml_node s = m.first_child(); s; s = s.next_sibling())
            if (localName(s) == "Spectrum") inside.push_back(s);
        for (const pugi::xml_node& s : inside) {
            Found f;
            f.spectrum = s;
            f.id =
                std::string(inside.size() == 1 && !attribute(m, "id").empty() ? attribute(m, "id")
                                                                              : attribute(s, "id"));
            f.classCode = std::string(textOf(child(m, "MeasurementClassCode")));
            f.remark = remarksOf(m);
            const std::string own = remarksOf(s);
            if (!own.empty()) f.remark += (f.remark.empty() ? "" : "\n") + own;
            const std::string_view ref = attribute(s, "energyCalibrationReference");
            const auto it = cals.find(ref);
            if (it != cals.end())
                f.calibration = calibrationOf2011(it->second);
            else if (ref.empty() && cals.size() == 1)
                f.calibration = calibrationOf2011(cals.begin()->second);
            f.start = textOf(child(m, "StartDateTime"));
            f.real = textOf(child(m, "RealTimeDuration"));
            f.live = textOf(child(s, "LiveTimeDuration"));
            out.push_back(std::move(f));
        }
    }
    return out;
}

std::vector<Found> spectra2006(const pugi::xml_node& root) {
    std::vector<Found> out;
    std::vector<pugi::xml_node> stack{root};
    std::vector<pugi::xml_node> found;
    while (!stack.empty()) {
        const pugi::xml_node n = stack.back();
        stack.pop_back();
        if (localName(n) == "Spectrum" && child(n, "ChannelData")) {
            found.push_back(n);
            continue;
        }
        // Document order: the children are pushed last first.
        std::vector<pugi::xml_node> kids;
        for (pugi::xml_node k = n.first_child(); k; k = k.next_sibling())
            if (k.type() == pugi::node_element) kids.push_back(k);
        stack.insert(stack.end(), kids.rbegin(), kids.rend());
    }
    for (const pugi::xml_node& s : found) {
        Found f;
        f.spectrum = s;
        f.id = std::string(attribute(s, "ID"));
        if (f.id.empty()) f.id = std::string(attribute(s, "Detector"));
        const std::string_view source = textOf(inherited(s, "SourceType"));
        f.classCode = sameWord(source, "Item") ? "Foreground" : std::string(source);
        f.remark = remarksOf(s);
        f.calibration = calibrationOf2006(s, root);
        f.start = textOf(inherited(s, "StartTime"));
        f.real = textOf(inherited(s, "RealTime"));
        f.live = textOf(inherited(s, "LiveTime"));
        out.push_back(std::move(f));
    }
    return out;
}

std::string escapeXml(std::string_view s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\r':
                break;
            default:
                // XML 1.0 allows no other control character, not even as a reference.
                out += static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' ? ' ' : c;
        }
    }
    return out;
}

// A document id that depends only on the contents, so the same spectrum writes the same file.
std::string documentUuid(std::string_view bytes) {
    uint64_t a = 1469598103934665603ull, b = 1099511628211ull;
    for (unsigned char c : bytes) {
        a = (a ^ c) * 1099511628211ull;
        b = (b + c) * 6364136223846793005ull + 1442695040888963407ull;
    }
    return cformat("%08llx-%04llx-4%03llx-%04llx-%012llx", static_cast<unsigned long long>(a >> 32),
                   static_cast<unsigned long long>((a >> 16) & 0xFFFF),
                   static_cast<unsigned long long>(a & 0xFFF),
                   static_cast<unsigned long long>(0x8000 | ((b >> 48) & 0x3FFF)),
                   static_cast<unsigned long long>(b & 0xFFFFFFFFFFFFull));
}

// ISO-8601 has no exponent, so the shortest round-trip digits are written in fixed notation
// ("PT9000000S", not "PT9e+06S"); the buffer holds the longest fixed double there is.
std::string durationText(double seconds) {
    char buf[1100];
    const auto r = std::to_chars(buf, buf + sizeof buf, seconds, std::chars_format::fixed);
    return "PT" + std::string(buf, r.ptr) + "S";
}

}  // namespace

ImportResult parseN42(std::string_view bytes, const Frame_qel& like) {
    SpectrumImport out;
    out.format = SpectrumFormat::N42;
    ImportNotes rep;
    auto fail = [&](std::string why, LoadStatus status = LoadStatus::BadFormat) {
        return ImportResult::failure(status, std::move(why), std::move(rep));
    };
    if (bytes.size() > kMaxDocumentBytes)
        return fail(cformat("the document holds %zu bytes, more than the %zu an N42 file may",
                            bytes.size(), kMaxDocumentBytes));
    pugi::xml_document doc;
    // No entity of a document type is ever expanded by this parser; asking for the declaration
    // only lets checkShape refuse it.
    const pugi::xml_parse_result parsed = doc.load_buffer(
        bytes.data(), bytes.size(), pugi::parse_default | pugi::parse_doctype, pugi::encoding_auto);
    if (!parsed)
        return fail(cformat("the file is not well-formed XML (byte %lld: %s)",
                            static_cast<long long>(parsed.offset), parsed.description()));
    if (std::string why = checkShape(doc); !why.empty()) return fail(why);
    const pugi::xml_node root = doc.document_element();
    const std::string_view rootName = localName(root);
    std::vector<Found> found;
    if (rootName == "RadInstrumentData")
        found = spectra2011(root);
    else if (rootName == "N42InstrumentData")
        found = spectra2006(root);
    else
        return fail("the XML document is not N42: its root element is <" + std::string(rootName) +
                    ">");
    if (found.empty()) return fail("the document holds no spectrum");
    if (found.size() > kMaxSpectra)
        return fail(
            cformat("the document holds %zu spectra, more than %zu", found.size(), kMaxSpectra));

    for (std::size_t i = 0; i < found.size(); ++i) {
        const Found& f = found[i];
        const std::string which = found.size() > 1 ? cformat("spectrum %zu: ", i + 1) : "";
        std::string why;
        const auto raw = channelData(child(f.spectrum, "ChannelData"), why);
        if (!raw) return fail(which + why);
        int binning = 1;
        const auto counts = fitChannels(*raw, binning, why);
        if (!counts) return fail(which + why);
        if (binning > 1) rep.warnings.push_back(which + binningNote(raw->size(), binning));
        const int n = static_cast<int>(counts->size());
        const std::optional<Repers> scale = scaleOf(f.calibration, like, n, binning);
        if (!scale && rep.scaleWarning.empty())
            rep.scaleWarning =
                which + (f.calibration.given
                             ? "the file's energy calibration is unusable: the default scale of "
                               "the workspace is used"
                             : "the file has no energy calibration: the default scale of the "
                               "workspace is used");
        ImportedSpectrum s{newRecord(like, n, scale), f.id, f.classCode, f.remark, {}};
        if (s.record.invalid)
            return fail("the spectrum record cannot be made", LoadStatus::OutOfMemory);
        setCounts(s.record, *counts);
        if (!f.live.empty()) {
            s.times.liveTime = duration(f.live);
            if (!s.times.liveTime)
                return fail(which + "the live time \"" + std::string(f.live) +
                            "\" is not a duration");
            s.record.liveTime = static_cast<uint32_t>(std::llround(*s.times.liveTime));
        } else {
            rep.warnings.push_back(which + "the file gives no live time: it is taken as 0");
        }
        if (!f.real.empty()) {
            s.times.realTime = duration(f.real);
            if (!s.times.realTime)
                return fail(which + "the real time \"" + std::string(f.real) +
                            "\" is not a duration");
        }
        if (const auto tm = dateTime(f.start))
            setStamp(s.record, *tm);
        else
            rep.warnings.push_back(
                which + "the file gives no measurement date: the time of the conversion is taken");
        if (!f.remark.empty()) s.record.setCommentBytes(utf8ToCp1251(f.remark));
        out.spectra.push_back(std::move(s));
    }
    return ImportResult(std::move(out), std::move(rep));
}

std::string formatN42(const Frame_qel& r, const MeasurementTimes& times) {
    const double live = times.liveTime.value_or(r.liveTime);
    const double real = times.realTime.value_or(live);
    std::string cal;
    const bool linear = r.points.count <= 2;
    if (linear) {
        const Polynomial p = polynomialOfScale(r);
        cal = "    <CoefficientValues>" + shortest(p.c[0]) + " " + shortest(p.c[1]) +
              "</CoefficientValues>\n";
    } else {
        // The record's own points: the file gives back the scale exactly.
        std::string e, c;
        for (int i = 0; i < r.points.count; ++i) {
            e += (i ? " " : "") + shortest(double(r.points.at(i).energy) * 1000.0);
            c += (i ? " " : "") + shortest(r.points.at(i).channel);
        }
        cal = "    <EnergyValues>" + e + "</EnergyValues>\n    <ChannelValues>" + c +
              "</ChannelValues>\n";
    }
    std::string data;
    for (int i = 0; i < r.channelCount; ++i)
        data += (i % 16 == 0 ? "\n        " : " ") +
                std::to_string(r.measuredCounts[static_cast<std::size_t>(i)]);
    std::string body;
    body += "  <RadInstrumentDataCreatorName>zev</RadInstrumentDataCreatorName>\n";
    body += "  <RadInstrumentInformation id=\"RadInstrumentInformation-1\">\n";
    body += "    <RadInstrumentManufacturerName>unknown</RadInstrumentManufacturerName>\n";
    body += "    <RadInstrumentModelName>" + escapeXml(cp1251ToUtf8(deviceTag(r))) +
            "</RadInstrumentModelName>\n";
    body +=
        "    <RadInstrumentClassCode>Spectroscopic Personal Radiation "
        "Detector</RadInstrumentClassCode>\n";
    body += "    <RadInstrumentVersion>\n";
    body += "      <RadInstrumentComponentName>Software</RadInstrumentComponentName>\n";
    body += "      <RadInstrumentComponentVersion>zev</RadInstrumentComponentVersion>\n";
    body += "    </RadInstrumentVersion>\n";
    body += "  </RadInstrumentInformation>\n";
    body += "  <RadDetectorInformation id=\"RadDetectorInformation-1\">\n";
    body += "    <RadDetectorCategoryCode>Gamma</RadDetectorCategoryCode>\n";
    body += "    <RadDetectorKindCode>Other</RadDetectorKindCode>\n";
    body += "  </RadDetectorInformation>\n";
    body += "  <EnergyCalibration id=\"EnergyCalibration-1\">\n" + cal + "  </EnergyCalibration>\n";
    body += "  <RadMeasurement id=\"RadMeasurement-1\">\n";
    const std::string comment = r.commentUtf8();
    if (!comment.empty()) body += "    <Remark>" + escapeXml(comment) + "</Remark>\n";
    body += "    <MeasurementClassCode>Foreground</MeasurementClassCode>\n";
    if (const auto tm = stampTime(r))
        body += cformat("    <StartDateTime>%.4d-%.2d-%.2dT%.2d:%.2d:%.2d</StartDateTime>\n",
                        tm->tm_year + 1900, tm->tm_mon + 1, tm->tm_mday, tm->tm_hour, tm->tm_min,
                        tm->tm_sec);
    body += "    <RealTimeDuration>" + durationText(real) + "</RealTimeDuration>\n";
    body +=
        "    <Spectrum id=\"Spectrum-1\" radDetectorInformationReference="
        "\"RadDetectorInformation-1\" energyCalibrationReference=\"EnergyCalibration-1\">\n";
    body += "      <LiveTimeDuration>" + durationText(live) + "</LiveTimeDuration>\n";
    body += "      <ChannelData>" + data + "\n      </ChannelData>\n";
    body += "    </Spectrum>\n";
    body += "  </RadMeasurement>\n";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<RadInstrumentData xmlns=\"http://physics.nist.gov/N42/2011/N42\" n42DocUUID=\"" +
           documentUuid(body) + "\">\n" + body + "</RadInstrumentData>\n";
}

}  // namespace zev
