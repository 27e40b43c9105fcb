/*
 * Resolves standard documents, their records and their views for the activity dialogs, and passes
 * commands to views. A missing document or view becomes null or no action, so callers need one
 * test at the end.
 */
#include "activity/ui/activity_host.h"

#include <QWidget>

#include "platform/ui/command_target.h"
#include "spectrum/spectrum_document.h"

namespace zev {

TFrameDocument* hostDocument(ActivityHost& host, int standardIndex) {
    return host.activity().buffer(standardIndex);
}

Frame_qel* hostRecord(ActivityHost& host, int standardIndex) {
    TFrameDocument* d = hostDocument(host, standardIndex);
    return d ? d->getRecord() : nullptr;
}

ActivityEnv hostEnv(ActivityHost& host) {
    return host.activity().env();
}

QWidget* hostView(ActivityHost& host, TFrameDocument* doc) {
    return doc ? host.viewOf(doc) : nullptr;
}

// The cast gives null for a null view and for one that is no CommandTarget; the command is then
// dropped without notice.
void ActivityHost::sendCommand(QWidget* view, int command) {
    if (auto* target = dynamic_cast<CommandTarget*>(view)) target->handleCommand(command);
}

void sendToView(ActivityHost& host, QWidget* view, int command) {
    if (view) host.sendCommand(view, command);
}

}  // namespace zev
