#include "protocol/protocol_entry.h"

#include <ctime>

#include "activity/activity_report.h"
#include "activity/activity_results.h"
#include "nuclides/identification.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/numbers.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "spectrum/measurement_time.h"
#include "spectrum/spectrum_document.h"

namespace zev {

namespace {

// Byte length of the first `chars` characters of a UTF-8 text.
std::size_t utf8Prefix(std::string_view s, std::size_t from, std::size_t chars) {
    std::size_t i = from;
    while (i < s.size() && chars > 0) {
        ++i;
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80)
            ++i;
        --chars;
    }
    return i;
}

}  // namespace

std::string fileTitleForEntry(std::string_view title) {
    const std::size_t dot = title.find('.');
    if (dot == std::string_view::npos) return std::string(title);
    return std::string(title.substr(0, utf8Prefix(title, dot + 1, 3)));
}

std::string protocolEntryText(const ProtocolEntry& e) {
    std::string t = "Протокол обработки спектра гамма-излучения пробы:\n\n\n";
    t += "Объем пробы, см3: " + formatG(e.volume) + "\n";
    t += "Масса пробы, кг:      " + formatG(e.massGrams / 1000.0) + "\n";
    if (e.signalTitle.find('.') != std::string::npos)
        t += "Файл спектра:       " + fileTitleForEntry(e.signalTitle) + "\n";
    else
        t += "Файл спектра не сохранен\n";
    if (e.backgroundTitle.find('.') != std::string::npos)
        t += "Файл фона:           " + fileTitleForEntry(e.backgroundTitle) + " от " +
             e.backgroundStamp + "\n";
    else
        t += "Файл фона не загружен\n";
    t += e.signalReportHeader;
    t += e.identificationReport;
    t += e.activityReport;
    t += "\nКомментарии:\n";
    t += "\n" + e.footerTitle + "   " + e.footerDate + "\n";
    return t;
}

std::string protocolFooterTitle(const Paths& paths) {
    std::string title = getPrivateProfileString("Protokol", "Title", "Тест", paths.iniPath);
    std::size_t chars = 0, i = 0;
    while (i < title.size() && chars < 240) {
        i = utf8Prefix(title, i, 1);
        ++chars;
    }
    title.resize(i);
    return title;
}

ProtocolEntry makeProtocolEntry(const TNukList& results, const TFrameDocument* signal,
                                const TFrameDocument* background, const TFrameDocument* signalFon,
                                bool detailed, const Paths& paths, const Clock& clock) {
    // One moment for the whole entry: the processing date of the header and the footer's date
    // must not straddle a second (or midnight).
    const std::time_t now = clock.wallTime();
    ProtocolEntry e;
    // The header states the sample of the computations in the entry: the one by peaks, or, when
    // only the natural radionuclides were computed, theirs (their table states its own mass when
    // both are there and differ).
    e.volume = results.sampleVolume;
    const bool onlyNatural = results.empty() && results.natural.mass > 0;
    e.massGrams = onlyNatural ? results.natural.sampleMass : results.sampleMass;
    if (signal) {
        e.signalTitle = signal->title();
        if (const Frame_qel* r = signal->record()) e.signalReportHeader = r->reportHeader(now);
    }
    if (background) {
        e.backgroundTitle = background->title();
        if (const Frame_qel* r = background->record()) e.backgroundStamp = r->stamp.textUtf8();
    }
    if (signalFon && !signalFon->peaks.empty())
        e.identificationReport = identificationReport(signalFon->peaks, detailed);
    e.activityReport = activityReport(results);
    e.footerTitle = protocolFooterTitle(paths);
    Mtime footer;
    footer.setNow(now);
    e.footerDate = footer.textUtf8();
    return e;
}

}  // namespace zev
