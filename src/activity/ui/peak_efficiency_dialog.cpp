/*
 * Adds the efficiency calibration to the shared peak dialog. The constructor puts the activity
 * field and two buttons beside what the base builds, and each click hands the base's records and
 * the field texts to a calibration command.
 */
#include "activity/ui/peak_efficiency_dialog.h"

#include <QLineEdit>
#include <QPushButton>

#include "activity/calibration_commands.h"
#include "activity/dialog_texts.h"
#include "activity/peak_calibration.h"
#include "spectrum/spectrum_document.h"

namespace zev {

// The edit, remove and close buttons placed here are never added in this constructor, so the base
// must have made them. kDegree and kCalibrate have to be added before placeButtons names them.
AkProbg::AkProbg(ActivityHost& host, TFrameDocument& signalFon, QWidget* parentView)
    : PeakDialogBase(host, signalFon, true, parentView) {
    setObjectName(QStringLiteral("AkProbg"));
    setWindowTitle(QString::fromUtf8(activity_text::kPeakCalibrationCaption));
    activity_ = addField(kActivity, "Активность пробы", "0.000e01");
    addButton(kDegree, "Ст. полинома");
    QPushButton* go = addButton(kCalibrate, "Градуировка");
    go->setDefault(true);
    placeButtons({kCalibrate, kDegree, kEdit, kRemove, kClose});
    connect(go, &QPushButton::clicked, this, [this] { calibrate(); });
    connect(button(kDegree), &QPushButton::clicked, this, [this] { editDegree(); });
}

std::string AkProbg::peakLine(const TPic& p) const {
    return calibrationPeakLine(p);
}

SampleFields AkProbg::firstRefreshFields() const {
    return host_.activity().peakCalibrationFields();
}

// The texts go in unparsed and the peaks by pointer, so the command works on the document's own
// list. Each run overwrites the factor, which is 1.0 before the first.
void AkProbg::calibrate() {
    PeakCalibrationInput in;
    in.signal = signalRecord();
    in.signalFon = signalFonRecord();
    in.peaks = &document().peaks;
    in.massText = massEdit()->text().toStdString();
    in.volumeText = volumeEdit()->text().toStdString();
    in.activityText = activity_->text().toStdString();
    ActivityEnv env = hostEnv(host_);
    deadTimeFactor_ = calibrateByPeaks(env, in).deadTimeFactor;
}

void AkProbg::editDegree() {
    ActivityEnv env = hostEnv(host_);
    polynomialDegreeCommand(env, signalRecord(), signalFonRecord());
}

}  // namespace zev
