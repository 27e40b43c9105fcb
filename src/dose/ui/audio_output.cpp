#include "dose/ui/audio_output.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QString>
#include <QtGlobal>
#include <atomic>

namespace zev {

namespace {

QtMessageHandler previousHandler = nullptr;

bool isMissingDeviceWarning(QtMsgType type, const QString& text) {
    if (type != QtWarningMsg && type != QtDebugMsg && type != QtInfoMsg) return false;
    // Without a sound server the first device query complains that it cannot connect; that is
    // the same situation as a machine without a device.
    return text.contains(QLatin1StringView("No audio device"), Qt::CaseInsensitive) ||
           text.contains(QLatin1StringView("pa_context_connect"), Qt::CaseInsensitive) ||
           text.contains(QLatin1StringView("no audio output"), Qt::CaseInsensitive);
}

void filterAudioWarnings(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (isMissingDeviceWarning(type, text)) return;
    if (previousHandler) previousHandler(type, context, text);
}

}  // namespace

bool hasAudioOutput() {
    installAudioWarningFilter();
    return !QMediaDevices::audioOutputs().isEmpty();
}

void installAudioWarningFilter() {
    static std::atomic<bool> installed{false};
    if (installed.exchange(true)) return;
    previousHandler = qInstallMessageHandler(filterAudioWarnings);
}

}  // namespace zev
