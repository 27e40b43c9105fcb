/*
 * Sets up the peak dialog for activity and runs the calculation from the document's peaks and the
 * typed sample data. The base class owns the list and the mass and volume fields; this class adds
 * two buttons and the text of a peak line.
 */
#include "activity/ui/ak_prob.h"

#include <QLineEdit>
#include <QPushButton>

#include "activity/dialog_texts.h"
#include "activity/peak_activity.h"
#include "activity/peak_calibration.h"
#include "platform/ui/command_ids.h"
#include "spectrum/standard_buffers.h"
#include "spectrum/tframe_document.h"

namespace zev {

AKProb::AKProb(const ActivityHost& host, TFrameDocument& signalMinusBg, QWidget* parentView)
    : PeakDialogBase(host, signalMinusBg, false, parentView) {
    setObjectName(QStringLiteral("AKProb"));
    setWindowTitle(QString::fromUtf8(activity_text::kPeakActivityCaption));
    QPushButton* go = addButton(kCompute, "Вычислить");
    go->setDefault(true);
    addButton(kToProtocol, "В протокол");
    placeButtons({kCompute, kToProtocol, kEdit, kRemove, kClose});
    connect(go, &QPushButton::clicked, this, [this] { compute(); });
    connect(button(kToProtocol), &QPushButton::clicked, this, [this] { toProtocol(); });
}

std::string AKProb::peakLine(const TPic& p) const {
    return activityPeakLine(p);
}

// Gathers the input afresh at each run, so edits to the fields and peaks count. The peaks are
// passed by address, not copied, and the background is set only when its document exists. The
// texts go on unparsed.
bool AKProb::compute() {
    PeakActivityInput in;
    in.signal = signalRecord();
    in.signalMinusBg = signalMinusBgRecord();
    in.peaks = &document().peaks;
    if (TFrameDocument* bg = hostDocument(host_, kBufFon)) in.background = bg->getRecord();
    in.massText = massEdit()->text().toStdString();
    in.volumeText = volumeEdit()->text().toStdString();
    return computePeakActivity(*host_.env, in);
}

void AKProb::toProtocol() {
    // The view outlives the dialog; the dialog may be deleted once closed.
    QWidget* view = hostView(host_, &document());
    // A document without a view falls back to the dialog's parent.
    if (!view) view = parentView();
    const ActivityHost host = host_;
    close();
    sendToView(host, view, cmd::AddToProtocol);
}

}  // namespace zev
