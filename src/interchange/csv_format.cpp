// The CSV table: channel, energy and counts rows, the rest of the record in "#" lines.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "interchange/import_support.h"
#include "interchange/spectrum_io.h"
#include "platform/codepage.h"
#include "platform/numbers.h"

namespace zev {

using namespace interchange;

namespace {

// The loop runs one step past the end to push the last field, so the result holds at least one
// entry even for an empty line. Empty fields are kept: "1,,5" gives three. A decimal comma would
// split a number in two.
std::vector<std::string_view> splitFields(std::string_view line) {
    std::vector<std::string_view> f;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= line.size(); ++i) {
        if (i == line.size() || line[i] == ',' || line[i] == ';' || line[i] == '\t') {
            f.push_back(trim(line.substr(start, i - start)));
            start = i + 1;
        }
    }
    return f;
}

// A record keeps these numbers as floats: one past a float's range would be written back as
// "inf", which no reader takes.
bool fitsFloat(double v) {
    // A NaN fails this comparison too, so it is refused together with infinities.
    return std::fabs(v) <= double(std::numeric_limits<float>::max());
}

// One unreadable field rejects the whole list, so the caller reports the line instead of using
// part of it.
std::optional<std::vector<double>> numberList(std::string_view value) {
    std::vector<double> out;
    for (std::string_view f : splitFields(value)) {
        const auto v = parseNumber(f);
        if (!v) return std::nullopt;
        out.push_back(*v);
    }
    return out;
}

}  // namespace

// Writes the "#" lines under the keys that parseCsv looks for, then the table. Texts go through
// escapeLine because a line break inside one would start a new line of the file. A key renamed
// here must be renamed in parseCsv as well, which would otherwise skip it without a message.
std::string formatCsv(const Frame_qel& r) {
    std::string out = "# zev spectrum\r\n";
    out += cformat("# channels,%d\r\n", int(r.channelCount));
    out += cformat("# live_time_s,%u\r\n", r.liveTime);
    out += "# stamp," + escapeLine(r.stamp.textUtf8()) + "\r\n";
    out += "# comment," + escapeLine(r.commentUtf8()) + "\r\n";
    out += "# device_tag," + escapeLine(cp1251ToUtf8(deviceTag(r))) + "\r\n";
    out += cformat("# scale_mode,%d\r\n", int(r.scaleMode));
    out += cformat("# scale_point_channels,%d\r\n", int(r.points.pointChannels));
    out += "# scale_upper_channel," + shortest(r.points.upperChannel) + "\r\n";
    out += "# scale_reserve_value," + shortest(r.points.reserveValue) + "\r\n";
    for (int i = 0; i < r.points.count; ++i) {
        const Reper& p = r.points.at(i);
        out += "# scale_point," + shortest(p.channel) + "," + shortest(p.energy) + "," +
               shortest(p.reserve) + "\r\n";
    }
    out += "# aux," + shortest(r.auxA) + "," + shortest(r.auxB) + "," + shortest(r.upperEnergy) +
           "\r\n";
    for (const ParamVector& v : r.paramVectors) {
        out += "# vector";
        // The first count values are written, not the whole array, and the reader takes the count
        // from the number of fields.
        for (int i = 0; i < v.count; ++i)
            out += "," + shortest(v.values[static_cast<std::size_t>(i)]);
        out += "\r\n";
    }
    // parseCsv passes over this row because "channel" is not a whole number and no data row has
    // come yet.
    out += "channel,energy_MeV,counts\r\n";
    for (int i = 0; i < r.channelCount; ++i)
        out += cformat("%d,", i) + shortest(r.energyTable[static_cast<std::size_t>(i)]) +
               cformat(",%d\r\n", r.measuredCounts[static_cast<std::size_t>(i)]);
    return out;
}

// Reads in two stages. The loop checks lines and collects their values, then the record is built
// from what was found. The "#" lines may therefore stand in any order, even after the table. A
// repeated key replaces the earlier value, except for scale points and vectors, which add up.
SpectrumResult parseCsv(std::string_view text, const Frame_qel& record) {
    ImportNotes rep;
    auto fail = [&](std::string why, LoadStatus status = LoadStatus::BadFormat) {
        return SpectrumResult::failure(status, std::move(why), std::move(rep));
    };
    std::optional<int64_t> channels, liveTime, scaleMode, pointChannels;
    std::optional<float> upperChannel, reserveValue;
    std::optional<std::vector<double>> aux;
    std::optional<std::string> stamp, comment, tag;
    std::vector<Reper> points;
    ParamVectors vectors;
    std::vector<std::pair<int64_t, std::pair<std::optional<double>, int32_t>>> rows;
    bool dataStarted = false;
    int lineNo = 0;
    for (std::string_view raw : splitLines(text)) {
        ++lineNo;
        const std::string_view line = trim(raw);
        if (line.empty()) continue;
        if (line.front() == '#') {
            std::string_view body = trim(line.substr(1));
            // Without a comma the whole body becomes the key and the value is empty, as in the
            // opening "# zev spectrum" line.
            const std::size_t comma = body.find(',');
            const std::string_view key = trim(body.substr(0, comma));
            const std::string_view value =
                comma == std::string_view::npos ? std::string_view() : body.substr(comma + 1);
            const auto bad = [&] {
                return fail(
                    cformat("line %d: bad \"%.*s\" value", lineNo, int(key.size()), key.data()));
            };
            if (key == "channels") {
                // Just the number's form is checked here; its range is checked after the loop,
                // together with the count derived from the rows.
                if (!(channels = parseWhole(value))) return bad();
            } else if (key == "live_time_s") {
                liveTime = parseWhole(value);
                if (!liveTime || *liveTime < 0 || *liveTime > 4294967295LL) return bad();
            } else if (key == "stamp") {
                stamp = unescapeLine(trim(value));
            } else if (key == "comment") {
                // Not trimmed, unlike the stamp and the tag, so leading spaces of the comment
                // survive.
                comment = unescapeLine(value);
            } else if (key == "device_tag") {
                tag = unescapeLine(trim(value));
            } else if (key == "scale_mode") {
                scaleMode = parseWhole(value);
                if (!scaleMode || *scaleMode < -32768 || *scaleMode > 32767) return bad();
            } else if (key == "scale_point_channels") {
                pointChannels = parseWhole(value);
                if (!pointChannels || *pointChannels < 0 || *pointChannels > 32767) return bad();
            } else if (key == "scale_upper_channel" || key == "scale_reserve_value") {
                const auto v = parseNumber(value);
                if (!v || !fitsFloat(*v)) return bad();
                (key == "scale_upper_channel" ? upperChannel : reserveValue) =
                    static_cast<float>(*v);
            } else if (key == "scale_point") {
                const auto v = numberList(value);
                // A point is channel, energy and an optional reserve, which is 0 when left out.
                if (!v || v->size() < 2 || v->size() > 3 ||
                    !std::all_of(v->begin(), v->end(), fitsFloat))
                    return bad();
                if (points.size() >= static_cast<std::size_t>(Repers::kMaxPoints))
                    return fail(
                        cformat("line %d: more than %d scale points", lineNo, Repers::kMaxPoints));
                points.push_back({static_cast<float>((*v)[0]), static_cast<float>((*v)[1]),
                                  v->size() > 2 ? static_cast<float>((*v)[2]) : 0.0f});
            } else if (key == "aux") {
                aux = numberList(value);
                if (!aux || aux->size() != 3 || !std::all_of(aux->begin(), aux->end(), fitsFloat))
                    return bad();
            } else if (key == "vector") {
                const auto v = numberList(value);
                // The upper limit also protects the copy below, which writes into an array of
                // fixed size.
                if (!v || v->empty() ||
                    v->size() > static_cast<std::size_t>(ParamVector::kMaxValues))
                    return bad();
                if (vectors.size() >= static_cast<std::size_t>(kMaxParamVectors))
                    return fail(cformat("line %d: more than %d parameter vectors", lineNo,
                                        kMaxParamVectors));
                ParamVector pv;
                pv.count = static_cast<int16_t>(v->size());
                std::copy(v->begin(), v->end(), pv.values.begin());
                vectors.push_back(pv);
            }
            // An unknown key ends up here without an error, so ordinary remarks can stand in the
            // file.
            continue;
        }
        // The channel is the first field and the counts are the last. "5,0.31,120" has the energy
        // 0.31 in between, while "5,120" has none. Fields between the energy and the counts are
        // ignored.
        const std::vector<std::string_view> f = splitFields(line);
        const auto ch = parseWhole(f[0]);
        if (!ch) {
            // A header row names the columns; text anywhere else is an error.
            if (dataStarted) return fail(cformat("line %d: a channel number was expected", lineNo));
            continue;
        }
        dataStarted = true;
        if (f.size() < 2)
            return fail(cformat("line %d: a row holds the channel and its counts", lineNo));
        const auto counts = parseWhole(f.back());
        // Negative counts are accepted as long as they fit the record's 32 bits.
        if (!counts || *counts < std::numeric_limits<int32_t>::min() ||
            *counts > std::numeric_limits<int32_t>::max())
            return fail(cformat("line %d: the counts are not a whole number of 32 bits", lineNo));
        std::optional<double> energy;
        if (f.size() >= 3) {
            energy = parseNumber(f[1]);
            if (!energy) return fail(cformat("line %d: the energy is not a number", lineNo));
        }
        // Checked before the row is stored, since the channel later serves as an index and sets
        // the size of the table.
        if (*ch < 0 || *ch >= kMaxFileChannels)
            return fail(cformat("line %d: channel %lld is outside the spectrum", lineNo,
                                static_cast<long long>(*ch)));
        rows.push_back({*ch, {energy, static_cast<int32_t>(*counts)}});
    }
    if (rows.empty()) return fail("the file holds no channel rows");

    int64_t maxChannel = 0;
    for (const auto& r : rows)
        maxChannel = std::max(maxChannel, r.first);
    // The declared count wins; without it the highest channel decides, so rows up to 1023 give
    // 1024 channels.
    const int64_t n = channels.value_or(maxChannel + 1);
    if (n < Frame_qel::kMinChannels || n > kMaxFileChannels) return fail(channelCountError(n));
    if (maxChannel >= n)
        return fail(cformat("channel %lld is beyond the %lld channels the file declares",
                            static_cast<long long>(maxChannel), static_cast<long long>(n)));

    // Rows may come in any order, and a channel with no row keeps 0 counts. The seen flags catch a
    // repeated channel, which would otherwise overwrite the earlier counts unnoticed.
    std::vector<int64_t> raw(static_cast<std::size_t>(n), 0);
    std::vector<bool> seen(static_cast<std::size_t>(n), false);
    for (const auto& [ch, v] : rows) {
        if (seen[static_cast<std::size_t>(ch)])
            return fail(cformat("channel %lld is given twice", static_cast<long long>(ch)));
        seen[static_cast<std::size_t>(ch)] = true;
        raw[static_cast<std::size_t>(ch)] = v.second;
    }
    // A table longer than a record is summed down as the other formats are; its channel numbers
    // (rows and scale points) then count in groups of `binning`.
    int binning = 1;
    std::string why;
    const auto fitted = fitChannels(raw, binning, why);
    if (!fitted) return fail(why);
    if (binning > 1) {
        rep.warnings.push_back(binningNote(raw.size(), binning));
        // With a binning of 2 a point at channel 100 moves to 50.
        for (Reper& p : points)
            p.channel /= static_cast<float>(binning);
    }
    const std::vector<int32_t>& counts = *fitted;
    const int N = static_cast<int>(counts.size());
    std::vector<std::pair<double, double>> energies;
    // The division is done in double, so channel 101 with a binning of 2 lands at 50.5 and keeps
    // its place on the scale.
    for (const auto& [ch, v] : rows)
        if (v.first) energies.push_back({double(ch) / binning, *v.first});

    std::optional<Repers> scale;
    // Explicit scale points take priority; the energy column is used just when there are none, and
    // it needs at least two rows with an energy.
    if (!points.empty()) {
        Repers list;
        // The file's own number counts channels before summing, so after binning it no longer
        // applies and N is used.
        list.pointChannels = static_cast<int16_t>(binning > 1 ? N : pointChannels.value_or(N));
        list.upperChannel = upperChannel.value_or(defaultUpperChannel(record, N));
        list.reserveValue = reserveValue.value_or(20.0f);
        for (const Reper& p : points)
            list.insertAfterEqual(p);
        scale = list;
    } else if (energies.size() >= 2) {
        // The channels are unique by now, so sorting puts the rows in channel order. Each energy
        // must then be greater than the one before; equal neighbours fail as well.
        std::sort(energies.begin(), energies.end());
        for (std::size_t i = 1; i < energies.size(); ++i)
            if (!(energies[i].second > energies[i - 1].second))
                return fail("the energies do not rise with the channel");
        // Straight segments through at most 20 of the rows, the first and the last among them.
        std::vector<std::pair<double, double>> pts;
        const std::size_t m = energies.size();
        // With 1024 rows and 20 points, the index i * 1023 / 19 gives 0, 53, 107 and so on up to
        // 1023. With 20 rows or fewer it equals i, so each row becomes a point.
        const std::size_t k = std::min<std::size_t>(m, Repers::kMaxPoints);
        for (std::size_t i = 0; i < k; ++i)
            pts.push_back(energies[k == 1 ? 0 : i * (m - 1) / (k - 1)]);
        scale = pointList(record, N, pts);
    } else {
        rep.scaleWarning =
            "the file has no energy scale: the default scale of the workspace is used";
    }

    Frame_qel r = newRecord(record, N, scale);
    if (r.invalid) return fail("the spectrum record cannot be made", LoadStatus::OutOfMemory);
    if (scale) {
        // Applies the file's scale mode, or 0 if it gave none. Points that do not hold afterwards
        // cause a warning, not a failure, so the counts are still loaded.
        r.rebuild(*scale, static_cast<int>(scaleMode.value_or(0)));
        if (!scaleHolds(r, *scale))
            rep.warnings.push_back("the scale points are unusable: the default scale is used");
    }
    setCounts(r, counts);
    if (liveTime) {
        r.liveTime = static_cast<uint32_t>(*liveTime);
    } else {
        rep.warnings.push_back("the file gives no live time: it is taken as 0");
    }
    if (stamp) r.stamp.setText(utf8ToCp1251(*stamp));
    if (comment) r.setCommentBytes(utf8ToCp1251(*comment));
    if (tag) {
        const std::string t = utf8ToCp1251(*tag);
        // A tag without "TEMB" is not stored; the rest of the file is still accepted.
        if (t.find("TEMB") != std::string::npos)
            setDeviceTag(r, t);
        else
            rep.warnings.push_back("the device tag is not one of the instrument's: TEMBXX is kept");
    }
    // Set after the scale has been rebuilt, so the file's upper energy stands over any value put
    // there earlier.
    if (aux) {
        r.auxA = static_cast<float>((*aux)[0]);
        r.auxB = static_cast<float>((*aux)[1]);
        r.upperEnergy = static_cast<float>((*aux)[2]);
    }
    // The file's vectors replace the record's as a whole; a file without them leaves those of the
    // new record.
    if (!vectors.empty()) r.paramVectors = vectors;
    return SpectrumResult(ImportedSpectrum{std::move(r), {}, {}, {}, {}}, std::move(rep));
}

}  // namespace zev
