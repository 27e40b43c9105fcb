#include "activity/ui/activity_host.h"

#include <QWidget>

#include "platform/ui/command_target.h"
#include "spectrum/tframe_document.h"
#include "workflow/analysis_commands.h"

namespace zev {

TFrameDocument* hostDocument(const ActivityHost& host, int standardIndex) {
    return host.analysis ? analysisBuffer(*host.analysis, standardIndex) : nullptr;
}

Frame_qel* hostRecord(const ActivityHost& host, int standardIndex) {
    TFrameDocument* d = hostDocument(host, standardIndex);
    return d ? d->getRecord() : nullptr;
}

ActivityEnv hostEnv(const ActivityHost& host) {
    return activityEnvFor(*host.analysis);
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

}  // namespace zev
