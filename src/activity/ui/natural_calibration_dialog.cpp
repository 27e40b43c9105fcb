/*
 * Lets the user choose one kind of standard sample, enter its activity and run the
 * natural-radionuclide calibration. The radio buttons feed kind_, and calibrate() hands it over
 * with the three standard records and the typed activity. A successful run clears the choice, so a
 * kind must be picked again before the next one; a failed run leaves the buttons as they were.
 */
#include "activity/ui/natural_calibration_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "activity/dialog_texts.h"
#include "platform/ui/dialog_controls.h"
#include "spectrum/spectrum_document.h"
#include "spectrum/standard_buffers.h"

namespace zev {

AkERNg::AkERNg(ActivityHost& host, QWidget* parentView)
    : QDialog(parentView), host_(host), view_(parentView) {
    setObjectName(QStringLiteral("AkERNg"));
    setWindowTitle(QString::fromUtf8(activity_text::kNaturalCalibrationCaption));

    activity_ = new QLineEdit(QStringLiteral("0.000e01"), this);
    activity_->setObjectName(QStringLiteral("edit%1").arg(kActivity));
    auto* label = new QLabel(QString::fromUtf8("Активность пробы"), this);
    label->setBuddy(activity_);

    // Switching from one kind to another toggles two buttons, so kindChosen() runs twice. It reads
    // all four buttons instead of the signal's argument, and the last call leaves the settled
    // choice.
    auto makeRadio = [this](int id, const char* text) {
        auto* r = new QRadioButton(QString::fromUtf8(text), this);
        r->setObjectName(QStringLiteral("radio%1").arg(id));
        connect(r, &QRadioButton::toggled, this, [this] { kindChosen(); });
        return r;
    };
    caesium_ = makeRadio(kCaesium, "Цезий");
    potassium_ = makeRadio(kPotassium, "Калий");
    radium_ = makeRadio(kRadium, "Радий");
    thorium_ = makeRadio(kThorium, "Торий");

    calibrate_ = new QPushButton(QString::fromUtf8("Градуировка"), this);
    calibrate_->setObjectName(QStringLiteral("button%1").arg(kCalibrate));
    calibrate_->setDefault(true);
    auto* close = dialogButton(kClose, "Закрыть", this);

    auto* kinds = new QVBoxLayout;
    for (QRadioButton* r : {caesium_, potassium_, radium_, thorium_})
        kinds->addWidget(r);
    auto* fields = new QHBoxLayout;
    fields->addWidget(label);
    fields->addWidget(activity_);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(calibrate_);
    buttons->addWidget(close);
    auto* top = new QVBoxLayout(this);
    top->addLayout(fields);
    top->addLayout(kinds);
    top->addLayout(buttons);

    connect(calibrate_, &QPushButton::clicked, this, [this] { calibrate(); });
    connect(close, &QPushButton::clicked, this, [this] { reject(); });

    // Only the background flag is kept from the returned state; the mass in it has no field in
    // this dialog.
    backgroundMissing_ = host_.activity().naturalDialogOpened().backgroundMissing;
}

QRadioButton* AkERNg::radio(int id) const {
    switch (id) {
        case kCaesium:
            return caesium_;
        case kPotassium:
            return potassium_;
        case kRadium:
            return radium_;
        case kThorium:
            return thorium_;
        default:
            return nullptr;
    }
}

void AkERNg::kindChosen() {
    kind_ = standardKindFromButtons(caesium_->isChecked(), potassium_->isChecked(),
                                    radium_->isChecked(), thorium_->isChecked());
}

bool AkERNg::calibrate() {
    // The records are looked up at each run and may be null when a document is missing; that is
    // left to calibrateNatural(). The kind and the background flag go by address, so the operation
    // works on the dialog's own members.
    NaturalCalibrationInput in;
    in.signal = hostRecord(host_, kBufSignal);
    in.signalFon = hostRecord(host_, kBufSignalFon);
    in.background = hostRecord(host_, kBufFon);
    in.kind = &kind_;
    in.backgroundMissing = &backgroundMissing_;
    in.activityText = activity_->text().toStdString();
    ActivityServices* services = &host_.activity();
    // Lets the calculation rebuild Signal-background itself and decide whether negative channels
    // are kept.
    in.recomputeSignalFon = [services](bool keepNegatives) {
        services->recomputeSignalFon(keepNegatives);
    };
    ActivityEnv env = hostEnv(host_);
    const bool done = calibrateNatural(env, in);
    if (done) {
        // The run used up the choice: the buttons show that the next run needs a kind again.
        for (QRadioButton* r : {caesium_, potassium_, radium_, thorium_}) {
            // Qt does not let the checked button of an exclusive group be unchecked, so
            // exclusivity is lifted for the moment of clearing. Without this the last choice would
            // stay visible.
            r->setAutoExclusive(false);
            r->setChecked(false);
            r->setAutoExclusive(true);
        }
        // Clearing a checked button has already run kindChosen() through its toggled signal; this
        // assignment makes the result None whatever path was taken.
        kind_ = StandardKind::None;
        if (TFrameDocument* d = hostDocument(host_, kBufSignalFon)) d->notifyViews();
    }
    return done;
}

}  // namespace zev
