/*
 * Shows one radiometry result and leads to its settings dialog. The RadiometryWindow member
 * window_ holds the settings and the result and does the computing and file writing; this class
 * copies its result into labels and reports failed writes. New settings pass from editSettings_ to
 * window_.acceptSettings() and come back as a new result through showResult(). Closing by any
 * route ends in done(), which has the file written once more.
 */
#include "radiometry/ui/radiometry_window.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/interaction.h"
#include "radiometry/ui/radiometry_mode_dialog.h"

namespace zev {

// Members are initialised in the order they are declared, so path_ must stay declared before
// window_: it copies materDat, which window_ then moves from. The path is kept here for the
// failure message.
ADRadiom::ADRadiom(std::filesystem::path materDat, const Frame_qel& spectrum,
                   const std::string& windowTitle, Interaction& ui, std::function<void(int)> help,
                   QWidget* parent)
    : QDialog(parent),
      path_(materDat),
      ui_(ui),
      help_(std::move(help)),
      window_(std::move(materDat), spectrum, ui) {
    setWindowTitle(QString::fromStdString(radiometryCaption(windowTitle)));
    editSettings_ = [this](const RadiometrySettings& current,
                           QWidget* parentWidget) -> std::optional<RadiometrySettings> {
        ADRadMod dialog(current, ui_, help_, parentWidget);
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        return dialog.settings();
    };

    quantity_ = new QLabel(this);
    quantity_->setObjectName(QStringLiteral("quantity"));
    value_ = new QLabel(this);
    value_->setObjectName(QStringLiteral("value"));
    value_->setFrameShape(QFrame::Panel);
    value_->setFrameShadow(QFrame::Sunken);
    value_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    value_->setMinimumWidth(value_->fontMetrics().horizontalAdvance(QStringLiteral("-0.000e+000")) +
                            16);
    value_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    unit_ = new QLabel(this);
    unit_->setObjectName(QStringLiteral("unit"));

    close_ = new QPushButton(QStringLiteral("Закрыть"), this);
    close_->setObjectName(QStringLiteral("close"));
    close_->setDefault(true);
    settings_ = new QPushButton(QStringLiteral("Режим..."), this);
    settings_->setObjectName(QStringLiteral("mode"));
    settings_->setAutoDefault(false);
    // QDialog::accept() calls the virtual done(), so this button needs no saving code of its own.
    connect(close_, &QPushButton::clicked, this, &ADRadiom::accept);
    connect(settings_, &QPushButton::clicked, this, &ADRadiom::openSettings);

    auto* result = new QHBoxLayout;
    result->addWidget(quantity_);
    result->addWidget(value_, 1);
    result->addWidget(unit_);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(close_);
    buttons->addStretch(1);
    buttons->addWidget(settings_);
    auto* root = new QVBoxLayout(this);
    root->addLayout(result);
    root->addSpacing(6);
    root->addLayout(buttons);
    setMinimumWidth(320);

    showResult();
}

void ADRadiom::showResult() {
    const RadiometryResult& r = window_.result();
    quantity_->setText(QString::fromStdString(r.quantity));
    value_->setText(QString::fromStdString(r.valueText()));
    unit_->setText(QString::fromStdString(r.unit));
}

void ADRadiom::reportWriteFailure() {
    ui_.message("Невозможно записать файл " + path_.string(), "ZEV", Buttons::Ok,
                Icon::Exclamation);
}

void ADRadiom::openSettings() {
    if (!editSettings_) return;
    std::optional<RadiometrySettings> accepted = editSettings_(window_.settings(), this);
    if (!accepted) return;
    // A failed write is reported but does not stop the refresh, so the labels still follow
    // window_.result().
    if (!window_.acceptSettings(std::move(*accepted))) reportWriteFailure();
    showResult();
}

void ADRadiom::done(int result) {
    // Every way out ("Закрыть", Esc, the title bar) keeps the settings in the file.
    if (!closed_) {
        // Set before the write, so that another done(), for instance while the failure message is
        // open, does not write and report twice. A failed write does not keep the window open.
        closed_ = true;
        if (!window_.close()) reportWriteFailure();
    }
    QDialog::done(result);
}

}  // namespace zev
