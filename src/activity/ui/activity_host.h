#pragma once
// What the activity dialogs take from the program around them. The application fills one and
// hands it to ActivityCommands (or to a dialog directly); a hook left empty does nothing.
#include <functional>

#include "activity/activity_env.h"

class QWidget;

namespace zev {

class Frame_qel;
class NukLib;
class Notifier;
class TFrameDocument;

struct ActivityHost {
    // Files, the user, the program-wide calibration and the result list. Required.
    ActivityEnv* env = nullptr;
    // The current nuclide library ("Редактировать" looks the typed line up in it); null or
    // empty when there is none. Asked at every use: the user may choose another library.
    std::function<const NukLib*()> library;
    // The current-peak and peak-list messages between the views and the peak dialogs.
    Notifier* notifier = nullptr;

    // The standard documents by index (kBufFon, kBufSignal, kBufSignalFon); null when absent.
    std::function<TFrameDocument*(int standardIndex)> document;
    // The view shown in a document's window; null when it has none.
    std::function<QWidget*(TFrameDocument*)> viewOf;
    // The view of the active spectrum window; null when no spectrum window is active.
    std::function<QWidget*()> activeView;
    // Rearranges the spectrum windows before an activity dialog opens.
    std::function<void()> arrangeWindows;
    // Sends a command to a view (10038 autoscale, 10049 peak search, 10031 add to the protocol).
    // Left empty, the view itself is asked when it is a CommandTarget.
    std::function<void(QWidget* view, int command)> sendCommand;
    // Recomputes Signal-background from Signal and background, keeping or clipping the
    // negative channels.
    std::function<void(bool keepNegative)> recomputeSignalMinusBg;
};

// The helpers the dialogs share.
TFrameDocument* hostDocument(const ActivityHost& host, int standardIndex);
Frame_qel* hostRecord(const ActivityHost& host, int standardIndex);
QWidget* hostView(const ActivityHost& host, TFrameDocument* doc);
void sendToView(const ActivityHost& host, QWidget* view, int command);
// What the natural-radionuclide dialogs do on opening: Signal-background computed again with
// the negative channels clipped, and its views repainted. True when the background spectrum is
// missing (no document, or a live time of 0).
bool prepareNaturalDialog(const ActivityHost& host);

}  // namespace zev
