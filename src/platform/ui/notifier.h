#pragma once
// One application-wide notifier stands for the private window messages between the program's
// windows. Each signal carries the number it replaces, so a reader of the older message
// tables finds it; nothing here emulates sending a message to a window handle.
//
// The notifier belongs to the application context; windows receive a reference when they are
// built. All connections are direct: everything runs on the user-interface thread, and senders
// rely on receivers having reacted when emit returns (the peak list dialog sets its "updating"
// flag around a 460 it sends itself).
#include <QByteArray>
#include <QObject>
#include <QString>

class QWidget;

namespace zev {

class TFrameDocument;

class Notifier : public QObject {
    Q_OBJECT
  public:
    enum Message {
        ApplyAppearance = 444,     // to a spectrum view: take this appearance record, repaint
        CopySpectrum = 445,        // to the frame: copy the spectrum of one window into another
        IsStandardBuffer = 447,    // to the frame: does a window belong to a standard buffer
        PollBattery = 448,         // to the accumulation panel: battery / temperature poll
        PaintPlotToBmp = 449,      // to a spectrum view: paint the plot into a BMP file
        CurrentPeakChanged = 460,  // to a view and broadcast: the current peak of a list changed
        PeakListChanged = 462,     // broadcast: a view's peak list or current peak changed
    };
    Q_ENUM(Message)

    // Index 0xFFFF in currentPeakChanged: "move the marker to the list's current peak".
    static constexpr int kMoveMarkerToCurrent = 0xFFFF;

    explicit Notifier(QObject* parent = nullptr) : QObject(parent) {}

  signals:
    // 444. `view` is the receiving spectrum view, or nullptr for every spectrum view.
    // `record` holds the appearance record bytes as the display code lays them out.
    void applyAppearance(QWidget* view, const QByteArray& record);

    // 445. Both widgets are spectrum windows (a view, or a tool box buffer's window).
    void copySpectrum(QWidget* source, QWidget* target);

    // 448. p = 0 from the panel's own 10 s poll, 1 from the dose-rate window on channel II.
    void pollBattery(int p);

    // 449. The view named paints its plot into `path`; it sets *ok (when given) to the result.
    void paintPlotToBmp(QWidget* view, const QString& path, bool* ok);

    // 460. `document` identifies the peak list (its `peaks`); receivers whose list it is not
    // ignore it. index is the new current index, or kMoveMarkerToCurrent.
    void currentPeakChanged(int index, zev::TFrameDocument* document);

    // 462. `view` is the spectrum view that sent it (may be nullptr), `document` its document.
    void peakListChanged(QWidget* view, zev::TFrameDocument* document);

    // Not a message of the system: a spectrum document is about to be destroyed (its window
    // closed). Dialogs holding its peak list or view let go of them.
    void documentClosing(zev::TFrameDocument* document);
};

}  // namespace zev
