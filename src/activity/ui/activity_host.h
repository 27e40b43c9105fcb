#pragma once
// What the activity dialogs take from the program around them: an interface the application
// implements and hands, by reference, to ActivityCommands (or to a dialog directly). It must
// outlive the commands and their dialogs.

#include "activity/activity_env.h"
#include "activity/ui/activity_services.h"

class QWidget;

namespace zev {

class Frame_qel;
class Notifier;
class TFrameDocument;

class ActivityHost {
  public:
    virtual ~ActivityHost() = default;
    // What the dialogs compute with: the standard documents, the analysis commands, the user
    // and the current nuclide library.
    virtual ActivityServices& activity() = 0;
    // The current-peak and peak-list messages between the views and the peak dialogs.
    virtual Notifier& notifier() = 0;
    // The view shown in a document's window; null when it has none.
    virtual QWidget* viewOf(TFrameDocument* doc) = 0;
    // The view of the active spectrum window; null when no spectrum window is active.
    virtual QWidget* activeView() = 0;
    // Rearranges the spectrum windows before an activity dialog opens.
    virtual void arrangeWindows() = 0;
    // Sends a command to a view (10038 autoscale, 10049 peak search, 10031 add to the
    // protocol): by default the view itself is asked when it is a CommandTarget.
    virtual void sendCommand(QWidget* view, int command);
};

// The helpers the dialogs share.
TFrameDocument* hostDocument(ActivityHost& host, int standardIndex);
Frame_qel* hostRecord(ActivityHost& host, int standardIndex);
// The activity operations' view of the host, for the present Signal-background record.
ActivityEnv hostEnv(ActivityHost& host);
QWidget* hostView(ActivityHost& host, TFrameDocument* doc);
void sendToView(ActivityHost& host, QWidget* view, int command);

}  // namespace zev
