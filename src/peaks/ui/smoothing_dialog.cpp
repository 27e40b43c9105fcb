/*
 * Lets the user edit shared smoothing settings and run a smoothing hook on one view. The
 * constructor first reloads the settings from the file and then fills the widgets from them; user
 * actions write straight into the shared object, and the destructor saves it. There is therefore
 * no way to cancel: however the dialog is closed, the changes stay.
 */
#include "peaks/ui/smoothing_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "peaks/smoothing.h"
#include "platform/profile.h"

namespace zev {

// settings is kept by reference and must outlive the dialog, since the destructor still reads it.
ADFiltr::ADFiltr(FilterSettings& settings, std::filesystem::path mainSettingsPath, QWidget* view,
                 SmoothHook smooth, QWidget* parent)
    : QDialog(parent),
      settings_(settings),
      settingsPath_(std::move(mainSettingsPath)),
      view_(view),
      smooth_(std::move(smooth)) {
    setObjectName(QStringLiteral("ADFiltr"));
    setWindowTitle(QString::fromUtf8("Сглаживание"));
    // Overwrites what the shared object held with the file's values. It must come before the
    // widgets are made, as they take their initial state from settings_.
    settings_ = FilterSettings::load(Profile::load(settingsPath_));

    detector_ = new QComboBox(this);
    detector_->setObjectName(QStringLiteral("combo101"));
    for (const char* type : FilterSettings::kDetectorTypes)
        detector_->addItem(QString::fromUtf8(type));
    // A stored index the box does not have shows no item.
    detector_->setCurrentIndex(settings_.detectorType >= 0 &&
                                       settings_.detectorType < detector_->count()
                                   ? settings_.detectorType
                                   : -1);
    // activated is emitted for a choice by the user and not for setCurrentIndex, so showing the
    // stored type does not run selectDetectorType.
    connect(detector_, qOverload<int>(&QComboBox::activated), this,
            [this](int index) { settings_.selectDetectorType(index); });

    afterAccumulation_ = new QCheckBox(QString::fromUtf8("Сглаживать после накопления"), this);
    afterAccumulation_->setObjectName(QStringLiteral("check102"));
    afterAccumulation_->setChecked(settings_.smoothsAfterAccumulation());
    // clicked, unlike toggled, is not emitted by setChecked, so the initial state is not written
    // back as a change.
    connect(afterAccumulation_, &QCheckBox::clicked, this,
            [this](bool on) { settings_.smoothAfterAccumulation = on ? 1 : 0; });

    spectrum_ = new QLineEdit(this);
    spectrum_->setObjectName(QStringLiteral("edit103"));
    spectrum_->setReadOnly(true);
    if (view) {
        // The title belongs to the window around the view; a view without a parent is its own
        // window. It is read once and does not follow later changes.
        const QWidget* frame = view->parentWidget() ? view->parentWidget() : view;
        spectrum_->setText(frame->windowTitle());
        // Shows the start of a title too long for the field instead of its end.
        spectrum_->setCursorPosition(0);
    }

    smoothButton_ = new QPushButton(QString::fromUtf8("Сгладить"), this);
    smoothButton_->setObjectName(QStringLiteral("button104"));
    smoothButton_->setAutoDefault(false);
    // Decided once, here; the click handler checks again because view_ is a QPointer and turns
    // null when the view is destroyed.
    smoothButton_->setEnabled(view != nullptr && static_cast<bool>(smooth_));
    connect(smoothButton_, &QPushButton::clicked, this, [this] {
        // The window may have been closed while the dialog was open.
        if (view_ && smooth_) smooth_(view_);
    });
    auto* close = new QPushButton(QString::fromUtf8("Закрыть"), this);
    close->setObjectName(QStringLiteral("button106"));
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    auto* form = new QFormLayout;
    form->addRow(QString::fromUtf8("Фильтр"), detector_);
    form->addRow(afterAccumulation_);
    form->addRow(QString::fromUtf8("Спектр"), spectrum_);
    spectrum_->setMinimumWidth(220);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(smoothButton_);
    buttons->addStretch(1);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
}

ADFiltr::~ADFiltr() {
    settings_.save(settingsPath_);
}

}  // namespace zev
