#pragma once
// The text of one protocol entry: sample data, the spectrum and background files, the
// measurement header, the identification report, the activity tables, the comment heading and
// the footer with the program's title. UTF-8 with "\n"; see protocol_file.h for the file.
#include <string>
#include <string_view>

namespace zev {

class Clock;
class TFrameDocument;
class TNukList;
struct Paths;

struct ProtocolEntry {
    double volume = 1000.0;     // cm3
    double massGrams = 1000.0;  // g (written in kg)
    std::string signalTitle;    // UTF-8 window titles
    std::string backgroundTitle;
    std::string backgroundStamp;  // the background record's time stamp text
    std::string signalReportHeader;  // "Дата измерения: ..." through "Оператор:\n\n"
    std::string identificationReport;  // empty when the Signal-background list has no peaks
    std::string activityReport;
    std::string footerTitle = "Тест";  // "Protokol"/"Title"
    std::string footerDate;            // time stamp text of the moment of writing
};

// "Файл спектра:" and "Файл фона:" take a title up to three characters after its first ".".
std::string fileTitleForEntry(std::string_view title);

std::string protocolEntryText(const ProtocolEntry& e);

// "Protokol"/"Title" of the main settings file (default "Тест", at most 240 characters).
std::string protocolFooterTitle(const Paths& paths);

// Gathers an entry from the standard documents and the result list. `detailed` selects the
// detailed peak table of the identification report.
ProtocolEntry makeProtocolEntry(const TNukList& results, const TFrameDocument* signal,
                                const TFrameDocument* background, const TFrameDocument* signalFon,
                                bool detailed, const Paths& paths, const Clock& clock);

}  // namespace zev
