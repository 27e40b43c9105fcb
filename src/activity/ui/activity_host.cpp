#include "activity/ui/activity_host.h"

#include <QWidget>

#include "platform/ui/command_target.h"

namespace zev {

TFrameDocument* hostDocument(const ActivityHost& host, int standardIndex) {
    return host.document ? host.document(standardIndex) : nullptr;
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
