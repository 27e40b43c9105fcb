/*
 * Turns a spectrum record and the outcome of its analysis into printed text and JSON. The text
 * functions return a string, while the JSON ones append to a JsonWriter owned by the caller, so
 * the order of calls is the order of the output and a key must be followed by exactly one value,
 * object or array. writeAnalysisJson combines the spectrum, peak and message writers, reading from
 * the documents, results and recorded messages that AnalysisReportInput refers to; it holds
 * references, so those objects must outlive the call. Messages are assigned to steps by comparing
 * stage names, so they have to be recorded under the names analysisStageName returns.
 */
#include "cli_reports.h"

#include <cmath>
#include <cstring>

#include "activity/activity_results.h"
#include "cli_interaction.h"
#include "interchange/spectrum_io.h"
#include "json_writer.h"
#include "platform/codepage.h"
#include "platform/numbers.h"
#include "spectrum/peak_list.h"
#include "spectrum/spectrum_document.h"
#include "spectrum/spectrum_record.h"
#include "workflow/signal_analysis.h"

namespace zev {

namespace {

// Indexed by the same k as the natural result arrays in writeAnalysisJson, so the order here must
// stay that of those arrays.
constexpr const char* kKindNames[kNaturalKinds] = {"Th232", "Ra226", "K40", "Cs137"};

// The tag is the tail of the fixed-size description, from kDeviceTagStart to its end. strnlen
// stops at the end of the field, so a tag that fills it without a terminating zero is still read
// within bounds.
std::string deviceTagUtf8(const Frame_qel& r) {
    const char* t = r.description.data() + Frame_qel::kDeviceTagStart;
    const std::size_t room = Frame_qel::kDescriptionSize - Frame_qel::kDeviceTagStart;
    return cp1251ToUtf8(std::string(t, strnlen(t, room)));
}

// Empty when the record's stamp yields no time, which writeSpectrumJson turns into null. tm counts
// years from 1900 and months from 0, so tm_year 124 and tm_mon 0 print as 2024-01. No time zone is
// appended.
std::string isoStamp(const Frame_qel& r) {
    const auto tm = stampTime(r);
    if (!tm) return {};
    return cformat("%.4d-%.2d-%.2dT%.2d:%.2d:%.2d", tm->tm_year + 1900, tm->tm_mon + 1, tm->tm_mday,
                   tm->tm_hour, tm->tm_min, tm->tm_sec);
}

// Summed in 64 bits because the total can pass the range of one 32-bit count: two channels of
// 2000000000 already make 4000000000.
int64_t countSum(const Frame_qel& r) {
    int64_t s = 0;
    for (int32_t c : r.measuredCounts)
        s += c;
    return s;
}

// Writes only the array, so inside an object the caller must have written its key first. An empty
// list gives an empty array.
void writeMessages(JsonWriter& w, const std::vector<const CliMessage*>& list) {
    w.beginArray();
    for (const CliMessage* m : list)
        w.value(m->text);
    w.endArray();
}

// A document without a record still gets the same three members, with live time 0 and an empty
// stamp, so a reader need not test for missing keys.
void writeDocumentJson(JsonWriter& w, const TFrameDocument& d) {
    w.beginObject();
    w.field("title", d.title());
    const Frame_qel* r = d.record();
    w.field("liveTime", r ? r->liveTime : 0u);
    w.field("stamp", r ? r->stamp.textUtf8() : std::string());
    w.endObject();
}

}  // namespace

// Labels are padded to 17 columns so the values line up; the blanks that start the scale point and
// comment continuation lines match that width.
std::string spectrumInfoText(const std::string& file, const Frame_qel& r) {
    std::string t;
    t += "File:            " + file + "\n";
    t += cformat("Channels:        %d\n", int(r.channelCount));
    t += cformat("Live time, s:    %u\n", r.liveTime);
    t += cformat("Integral:        %u\n", r.integral);
    t += "Time stamp:      " + r.stamp.textUtf8() + "\n";
    t += cformat("Energy scale:    %d points, mode %d, reference channel %s\n", int(r.points.count),
                 int(r.scaleMode), formatG(r.points.upperChannel).c_str());
    for (int i = 0; i < r.points.count; ++i) {
        const Reper& p = r.points.at(i);
        t += "                 channel " + formatG(p.channel) + "  " + formatG(p.energy) + " MeV\n";
    }
    t += "Energy range:    " + formatG(r.energyMin) + " - " + formatG(r.energyMax) + " MeV\n";
    std::string comment = r.commentUtf8();
    std::string shown;
    // Carriage returns are dropped and each line feed is followed by the 17 blanks, so "a\r\nb"
    // shows b directly under a.
    for (char c : comment) {
        if (c == '\r') continue;
        shown += c;
        if (c == '\n') shown += "                 ";
    }
    t += "Comment:         " + shown + "\n";
    t += "Device tag:      " + deviceTagUtf8(r) + "\n";
    t += cformat("Vectors:         %d\n", int(r.paramVectorCount()));
    return t;
}

// Writes one complete object, usable wherever the writer expects a value.
void writeSpectrumJson(JsonWriter& w, const Frame_qel& r) {
    w.beginObject();
    w.field("channels", int(r.channelCount));
    w.field("liveTime", r.liveTime);
    w.field("integral", r.integral);
    w.field("integralSigma", r.integralSigma);
    // Added up afresh from the channels, next to the integral stored in the record, so the two can
    // be compared.
    w.field("countSum", countSum(r));
    w.field("stamp", r.stamp.textUtf8());
    const std::string iso = isoStamp(r);
    if (iso.empty())
        w.nullField("stampIso");
    else
        w.field("stampIso", iso);
    w.field("comment", r.commentUtf8());
    w.field("deviceTag", deviceTagUtf8(r));
    w.key("scale");
    w.beginObject();
    w.field("mode", int(r.scaleMode));
    w.field("pointChannels", int(r.points.pointChannels));
    w.field("upperChannel", r.points.upperChannel);
    w.field("reserveValue", r.points.reserveValue);
    w.field("energyMin", r.energyMin);
    w.field("energyMax", r.energyMax);
    w.key("points");
    w.beginArray();
    for (int i = 0; i < r.points.count; ++i) {
        const Reper& p = r.points.at(i);
        w.beginObject();
        w.field("channel", p.channel);
        w.field("energy", p.energy);
        w.field("reserve", p.reserve);
        w.endObject();
    }
    w.endArray();
    w.endObject();
    w.key("parameterVectors");
    w.beginArray();
    // An array of arrays: only the first v.count values of a vector are written, and a vector with
    // count 0 stays in place as an empty array, which keeps the positions of the others.
    for (const ParamVector& v : r.paramVectors) {
        w.beginArray();
        for (int i = 0; i < v.count; ++i)
            w.value(v.values[static_cast<std::size_t>(i)]);
        w.endArray();
    }
    w.endArray();
    w.endObject();
}

// The number is the caller's; writeAnalysisJson passes the list index plus one, so numbering
// starts at 1.
void writePeakJson(JsonWriter& w, int number, const TPic& p) {
    w.beginObject();
    w.field("number", number);
    w.field("leftChannel", int(p.leftChannel));
    w.field("rightChannel", int(p.rightChannel));
    w.field("channel", p.channel);
    w.field("leftEnergy", p.leftEnergy);
    w.field("rightEnergy", p.rightEnergy);
    w.field("energy", p.energy);
    w.field("lineEnergy", p.lineEnergy);
    w.field("lineYield", p.lineYield);
    w.field("nuclide", std::string(p.nuclideName()));
    // A line energy of exactly zero stands for a peak with no line assigned, hence the exact
    // comparison.
    w.field("identified", p.lineEnergy != 0.0f);
    w.field("netArea", p.netArea);
    w.field("windowArea", p.windowArea);
    w.field("backgroundArea", p.backgroundArea);
    w.field("sigma", p.sigma);
    w.field("countRate", p.countRate);
    w.field("fwhmChannels", p.fwhmChannels);
    w.field("fwhmEnergy", p.fwhmEnergy);
    w.field("resolution", p.resolution);
    w.field("height", p.height);
    w.endObject();
}

// Takes the messages of all stages in the order they were recorded, leaving out questions and
// results. No line break is inserted after the entry, so the first remark starts a new line only
// if the entry ends with one. A text "a\nb" raised in step "load" becomes "! load: a b".
std::string analysisText(const AnalysisReportInput& in) {
    std::string t = in.analysis.entryText;
    for (const CliMessage& m : in.ui.messages())
        if (!m.question && !m.result) t += "! " + m.stage + ": " + oneLine(m.text) + "\n";
    return t;
}

void writeMessagesJson(JsonWriter& w, const CliInteraction& ui) {
    w.key("messages");
    w.beginArray();
    for (const CliMessage& m : ui.messages()) {
        w.beginObject();
        w.field("stage", m.stage);
        w.field("caption", m.caption);
        w.field("text", m.text);
        w.field("question", m.question);
        // The flag is true by default and has meaning for questions only, so other messages go
        // without the member.
        if (m.question) w.field("answered", m.answered);
        w.field("result", m.result);
        w.endObject();
    }
    w.endArray();
}

void writeAnalysisJson(JsonWriter& w, const AnalysisReportInput& in) {
    const SignalAnalysis& a = in.analysis;
    // The "spectrum" member is left out when the signal has no record, while "signal" below is
    // written either way.
    if (const Frame_qel* r = in.signal.record()) {
        w.key("spectrum");
        writeSpectrumJson(w, *r);
    }
    w.key("signal");
    writeDocumentJson(w, in.signal);
    w.key("background");
    writeDocumentJson(w, in.fon);

    w.key("sample");
    w.beginObject();
    w.field("massKgText", a.massKg);
    w.field("volumeText", a.volume);
    // The results hold the mass in grams: 500 is written as 0.5 kg. The two text members above
    // come from the analysis instead.
    w.field("massKg", in.results.sampleMass / 1000.0);
    w.field("volumeCm3", in.results.sampleVolume);
    w.endObject();

    w.key("peakSearch");
    w.beginObject();
    w.field("peakCount", a.search.peaks);
    w.field("assignments", a.search.assignments);
    w.key("messages");
    writeMessages(w, in.ui.notes(analysisStageName(AnalysisStage::PeakSearch)));
    w.endObject();
    w.key("peaks");
    w.beginArray();
    // The peaks are taken from the signalFon document, not from the signal whose record is written
    // as "spectrum".
    const TPicList& peaks = in.signalFon.peaks;
    for (int i = 0; i < peaks.count(); ++i)
        writePeakJson(w, i + 1, peaks.at(i));
    w.endArray();

    w.key("activityByPeaks");
    w.beginObject();
    w.field("computed", a.peakActivityDone);
    w.key("messages");
    writeMessages(w, in.ui.notes(analysisStageName(AnalysisStage::PeakActivity)));
    w.key("nuclides");
    w.beginArray();
    const double massGrams = in.results.sampleMass;
    for (const TNuklid& n : in.results.records()) {
        w.beginObject();
        w.field("name", n.name);
        w.field("activityBq", n.activity);
        w.field("errorPercent", n.error);
        w.field("activityMicroCurie", n.activity / kBqPerMicroCurie);
        // Specific activity needs a positive mass; otherwise both members are null, so the keys
        // stay and no division by zero takes place. With mass in grams the factor 1000 gives Bq
        // per kg: 50 Bq in 250 g is 50 * 1000 / 250 = 200.
        if (massGrams > 0) {
            w.field("specificActivityBqPerKg", n.activity * 1000.0 / massGrams);
            w.field("specificActivityMicroCuriePerKg",
                    n.activity * 1000.0 / massGrams / kBqPerMicroCurie);
        } else {
            w.nullField("specificActivityBqPerKg");
            w.nullField("specificActivityMicroCuriePerKg");
        }
        w.field("lineCount", n.lineCount());
        w.field("sumWeight", n.sumWeight);
        w.field("sumWeightedActivity", n.sumWeightedActivity);
        w.field("lastLineErrorPercent", n.lastLineError);
        w.key("lines");
        w.beginArray();
        // Activities and weights are parallel arrays, and only their first lineCount() entries are
        // written.
        for (int i = 0; i < n.lineCount(); ++i) {
            w.beginObject();
            w.field("activityBq", n.lineActivities[static_cast<std::size_t>(i)]);
            w.field("weight", n.lineWeights[static_cast<std::size_t>(i)]);
            w.endObject();
        }
        w.endArray();
        w.endObject();
    }
    w.endArray();
    // If the step recorded several results the last one wins; with none the text stays empty.
    std::string resultText;
    for (const CliMessage& m : in.ui.messages())
        if (m.result && m.stage == analysisStageName(AnalysisStage::PeakActivity))
            resultText = m.text;
    w.field("resultText", resultText);
    w.endObject();

    w.key("naturalActivity");
    w.beginObject();
    w.field("attempted", a.naturalAttempted);
    w.field("computed", a.natural.has_value());
    w.key("messages");
    writeMessages(w, in.ui.notes(analysisStageName(AnalysisStage::NaturalActivity)));
    w.key("kinds");
    w.beginArray();
    // Without a natural result "kinds" remains an empty array. With one, each kind is listed even
    // if it was not found, so a reader has to look at "present" before using the figures.
    if (a.natural) {
        const NaturalResults& s = a.natural->stored;
        for (int k = 0; k < kNaturalKinds; ++k) {
            w.beginObject();
            w.field("kind", kKindNames[k]);
            w.field("present", a.natural->present[static_cast<std::size_t>(k)]);
            w.field("activityBq", s.A[static_cast<std::size_t>(k)]);
            w.field("specificActivityBqPerKg", s.a[static_cast<std::size_t>(k)]);
            w.field("uncertaintyPercent", s.dA[static_cast<std::size_t>(k)]);
            w.field("mdaBq", s.MDA[static_cast<std::size_t>(k)]);
            w.endObject();
        }
    }
    w.endArray();
    // Both branches write the same four keys, so the layout does not depend on whether the
    // computation succeeded; the missing numbers are null and the missing text is empty.
    if (a.natural) {
        w.field("massKg", a.natural->stored.mass);
        w.field("effectiveSpecificActivityBqPerKg", a.natural->AmAll);
        w.field("effectiveSpecificActivityPresentBqPerKg", a.natural->AmPresent);
        w.field("resultText", a.natural->text);
    } else {
        w.nullField("massKg");
        w.nullField("effectiveSpecificActivityBqPerKg");
        w.nullField("effectiveSpecificActivityPresentBqPerKg");
        w.field("resultText", "");
    }
    w.endObject();

    // Unlike the lists inside the steps, which hold only their notes, this one also carries
    // questions and results, with stage and caption.
    writeMessagesJson(w, in.ui);
    w.field("protocolEntry", a.entryText);
}

}  // namespace zev
