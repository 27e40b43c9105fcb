/*
 * Adds the calculation and the protocol step to the common peak dialog. The base class keeps the
 * peak list in step with the document, while this class supplies the line text, the sample fields
 * for the first refresh and two buttons. The calculation itself runs in the services, from the
 * texts as typed.
 */
#include "activity/ui/peak_activity_dialog.h"

#include <QLineEdit>
#include <QPushButton>

#include "activity/dialog_texts.h"
#include "activity/peak_calibration.h"
#include "platform/ui/command_ids.h"
#include "spectrum/spectrum_document.h"

namespace zev {

AKProb::AKProb(ActivityHost& host, TFrameDocument& signalFon, QWidget* parentView)
    : PeakDialogBase(host, signalFon, false, parentView) {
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

// Called by the base class once, at the first refresh; later refreshes keep what the user typed.
SampleFields AKProb::firstRefreshFields() const {
    return host_.activity().peakActivityFields();
}

bool AKProb::compute() {
    return host_.activity().activityByPeaks(massEdit()->text().toStdString(),
                                            volumeEdit()->text().toStdString());
}

void AKProb::toProtocol() {
    // The view outlives the dialog; the dialog may be deleted once closed.
    QWidget* view = hostView(host_, &document());
    // The parent view stands in when the document has no view of its own.
    if (!view) view = parentView();
    // What is needed after close() is held in locals, because members must not be read once the
    // dialog may be gone.
    ActivityHost& host = host_;
    close();
    sendToView(host, view, cmd::AddToProtocol);
}

}  // namespace zev
