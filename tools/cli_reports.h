#pragma once
// What zev-cli prints for a spectrum and for its analysis, as text and as JSON. The JSON layout
// is described in docs/zev-cli.md and docs/zev-cli.schema.json.
#include <string>
#include <string_view>

namespace zev {

class CliInteraction;
class Frame_qel;
class JsonWriter;
class TFrameDocument;
struct SignalAnalysis;
struct TPic;
class TNukList;

inline constexpr int kJsonSchemaVersion = 1;

// The "info" lines of one spectrum file.
std::string spectrumInfoText(const std::string& file, const Frame_qel& r);
void writeSpectrumJson(JsonWriter& w, const Frame_qel& r);

void writePeakJson(JsonWriter& w, int number, const TPic& p);

struct AnalysisReportInput {
    const std::string& file;
    const SignalAnalysis& analysis;
    const CliInteraction& ui;
    const TFrameDocument& signal;
    const TFrameDocument& fon;
    const TFrameDocument& signalFon;
    const TNukList& results;
};

// The protocol entry, then one "! step: message" line for every message that says why a step
// gave nothing.
std::string analysisText(const AnalysisReportInput& in);
// The members of one file's object (the caller opens and closes it).
void writeAnalysisJson(JsonWriter& w, const AnalysisReportInput& in);
// The "messages" member: every message box of the file's commands, in order.
void writeMessagesJson(JsonWriter& w, const CliInteraction& ui);

}  // namespace zev
