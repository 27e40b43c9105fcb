#pragma once
// What the activity dialogs take from the program around them. The application fills one and
// hands it to ActivityCommands (or to a dialog directly); a hook left empty does nothing.
#include <functional>

#include "activity/activity_env.h"

class QWidget;

namespace zev {

class Frame_qel;
class Notifier;
class TFrameDocument;
struct AnalysisContext;

struct ActivityHost {
    // The analysis commands' context: the standard documents (background, Signal,
    // Signal-background), the files, the user, the program-wide calibration, the result list and
    // the current nuclide library, which the library commands change in place. Required: the
    // dialogs compute through the same commands as the headless analysis.
    AnalysisContext* analysis = nullptr;
    // The current-peak and peak-list messages between the views and the peak dialogs.
    Notifier* notifier = nullptr;

    // The view shown in a document's window; null when it has none.
    std::function<QWidget*(TFrameDocument*)> viewOf;
    // The view of the active spectrum window; null when no spectrum window is active.
    std::function<QWidget*()> activeView;
    // Rearranges the spectrum windows before an activity dialog opens.
    std::function<void()> arrangeWindows;
    // Sends a command to a view (10038 autoscale, 10049 peak search, 10031 add to the protocol).
    // Left empty, the view itself is asked when it is a CommandTarget.
    std::function<void(QWidget* view, int command)> sendCommand;
};

// The helpers the dialogs share.
TFrameDocument* hostDocument(const ActivityHost& host, int standardIndex);
Frame_qel* hostRecord(const ActivityHost& host, int standardIndex);
// The activity operations' view of the host, for the present Signal-background record.
ActivityEnv hostEnv(const ActivityHost& host);
QWidget* hostView(const ActivityHost& host, TFrameDocument* doc);
void sendToView(const ActivityHost& host, QWidget* view, int command);

}  // namespace zev
