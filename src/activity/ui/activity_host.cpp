#include "activity/ui/activity_host.h"

#include <QWidget>

#include "platform/ui/command_target.h"
#include "spectrum/standard_buffers.h"
#include "spectrum/tframe_document.h"

namespace zev {

TFrameDocument* hostDocument(const ActivityHost& host, int standardIndex) {
    return host.document ? host.document(standardIndex) : nullptr;
}

Frame_qel* hostRecord(const ActivityHost& host, int standardIndex) {
    TFrameDocument* d = hostDocument(host, standardIndex);
    return d ? d->getRecord() : nullptr;
}

QWidget* hostView(const ActivityHost& host, TFrameDocument* doc) {
    return doc && host.viewOf ? host.viewOf(doc) : nullptr;
}

void sendToView(const ActivityHost& host, QWidget* view, int command) {
    if (!view) return;
    if (host.sendCommand) {
        host.sendCommand(view, command);
        return;
    }
    if (auto* target = dynamic_cast<CommandTarget*>(view)) target->handleCommand(command);
}

bool prepareNaturalDialog(const ActivityHost& host) {
    const Frame_qel* background = hostRecord(host, kBufFon);
    const bool backgroundMissing = !background || background->liveTime == 0;
    if (host.recomputeSignalMinusBg) host.recomputeSignalMinusBg(false);
    if (TFrameDocument* d = hostDocument(host, kBufSignalFon)) d->notifyViews();
    return backgroundMissing;
}

}  // namespace zev
