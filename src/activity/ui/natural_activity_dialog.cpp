/*
 * Lays out the modal dialog for activity by natural radionuclides and runs its calculation. The
 * state taken when the dialog opens is kept in opened_ and goes back to the services with every
 * calculation. The protocol button sends nothing itself: it sets a flag and ends the dialog, and
 * the caller acts on the flag.
 */
#include "activity/ui/natural_activity_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "activity/dialog_texts.h"
#include "platform/ui/dialog_controls.h"

namespace zev {

AkERN::AkERN(ActivityHost& host, QWidget* parentView) : QDialog(parentView), host_(host) {
    setObjectName(QStringLiteral("AkERN"));
    setWindowTitle(QString::fromUtf8(activity_text::kNaturalActivityCaption));

    auto* sample = new QLabel(QString::fromUtf8("Характеристики пробы "), this);
    sample->setObjectName(QStringLiteral("text%1").arg(kSample));
    auto* massLabel = new QLabel(QString::fromUtf8("Масса  пробы"), this);
    mass_ = new QLineEdit(QStringLiteral("1.000"), this);
    mass_->setObjectName(QStringLiteral("edit%1").arg(kMass));
    massLabel->setBuddy(mass_);
    auto* unit = new QLabel(QString::fromUtf8("кг"), this);

    compute_ = dialogButton(kCompute, "Вычислить...", this);
    compute_->setDefault(true);
    toProtocol_ = dialogButton(kToProtocol, "В протокол", this);
    close_ = dialogButton(kClose, "Закрыть", this);

    auto* fields = new QHBoxLayout;
    fields->addWidget(massLabel);
    fields->addWidget(mass_);
    fields->addWidget(unit);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {compute_, toProtocol_, close_})
        buttons->addWidget(b);
    auto* top = new QVBoxLayout(this);
    top->addWidget(sample);
    top->addLayout(fields);
    top->addLayout(buttons);

    connect(compute_, &QPushButton::clicked, this, [this] { compute(); });
    connect(toProtocol_, &QPushButton::clicked, this, [this] { toProtocol(); });
    connect(close_, &QPushButton::clicked, this, [this] { reject(); });

    // Comes after the controls are built because its result fills mass_, replacing the initial
    // 1.000.
    opened_ = host_.activity().naturalDialogOpened();
    mass_->setText(QString::fromStdString(opened_.massKg));
}

// Only the three push buttons are found here; the ids of the mass field and the caption give null.
QPushButton* AkERN::button(int id) const {
    switch (id) {
        case kCompute:
            return compute_;
        case kToProtocol:
            return toProtocol_;
        case kClose:
            return close_;
        default:
            return nullptr;
    }
}

// The mass is read from the field at each run, while opened_ stays as it was taken in the
// constructor.
std::optional<NaturalReport> AkERN::compute() {
    return host_.activity().naturalActivity(opened_, mass_->text().toStdString());
}

void AkERN::toProtocol() {
    // Set before accept() ends the modal run, so the caller finds it ready. Closing goes through
    // reject() and leaves it false.
    protocolRequested_ = true;
    accept();
}

}  // namespace zev
