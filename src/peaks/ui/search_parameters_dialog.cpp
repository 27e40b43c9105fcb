/*
 * Edits three search values as plain text and hands them over in one go. The constructor fills the
 * fields from the shared PicPar and, until apply runs, typing changes nothing but the fields, so
 * cancelling needs no undo. apply passes the texts to the helpers that update the record and the
 * settings file, then closes the dialog.
 */
#include "peaks/ui/search_parameters_dialog.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "peaks/search_parameters.h"

namespace zev {

// params is kept by reference and must outlive the dialog; the path is the dialog's own copy.
ADParPoisk::ADParPoisk(PicPar& params, std::filesystem::path mainSettingsPath, QWidget* parent)
    : QDialog(parent), params_(params), settingsPath_(std::move(mainSettingsPath)) {
    setObjectName(QStringLiteral("ADParPoisk"));
    setWindowTitle(QString::fromUtf8("Параметры поиска пиков"));

    energy_ =
        new QLineEdit(QString::fromStdString(formatSearchParameter(params_.referenceEnergy)), this);
    energy_->setObjectName(QStringLiteral("edit101"));
    resolution_ =
        new QLineEdit(QString::fromStdString(formatSearchParameter(params_.resolution)), this);
    resolution_->setObjectName(QStringLiteral("edit102"));

    auto* group = new QGroupBox(QString::fromUtf8("Опорный пик:"), this);
    auto* form = new QFormLayout(group);
    form->addRow(QString::fromUtf8("Энергия [МэВ]"), energy_);
    form->addRow(QString::fromUtf8("Разрешение [%]"), resolution_);

    lowestChannel_ =
        new QLineEdit(QString::fromStdString(formatLowestSearchChannel(params_)), this);
    lowestChannel_->setObjectName(QStringLiteral("edit104"));
    // Empty: the scan starts where the resolution model puts it.
    PicPar modelStart = params_;
    // Worked out on a copy with the channel set to 0, so the hint shows the model's start even
    // when params_ holds a channel of its own, and params_ stays unchanged.
    modelStart.lowestSearchChannel = 0;
    lowestChannel_->setPlaceholderText(
        QString::fromUtf8("по модели: %1").arg(modelStart.searchStart()));
    lowestChannel_->setToolTip(
        QString::fromUtf8("Канал, с которого начинается поиск пиков; пусто - по модели "
                          "разрешения"));
    auto* scan = new QGroupBox(QString::fromUtf8("Поиск:"), this);
    auto* scanForm = new QFormLayout(scan);
    scanForm->addRow(QString::fromUtf8("Нижний канал"), lowestChannel_);

    auto* set = new QPushButton(QString::fromUtf8("Установить"), this);
    set->setObjectName(QStringLiteral("button103"));
    set->setDefault(true);
    auto* cancel = new QPushButton(QString::fromUtf8("Отменить"), this);
    cancel->setObjectName(QStringLiteral("button106"));
    // Buttons in a QDialog are auto-default, so with focus here Enter would cancel; switched off,
    // Enter still goes to the default button.
    cancel->setAutoDefault(false);
    connect(set, &QPushButton::clicked, this, &ADParPoisk::apply);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(set);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(scan);
    layout->addLayout(buttons);
}

void ADParPoisk::apply() {
    // The settings file keeps what the user typed; a write that fails leaves the old keys and
    // the new values still hold for this session.
    applySearchParameters(energy_->text().toStdString(), resolution_->text().toStdString(), params_,
                          settingsPath_);
    // Trimmed first, so that a field holding just spaces counts as empty. This is a separate call
    // because the helper above takes energy and resolution alone.
    applyLowestSearchChannel(lowestChannel_->text().trimmed().toStdString(), params_,
                             settingsPath_);
    // Comes last, so a caller that waits for the dialog's result finds params_ already updated.
    accept();
}

}  // namespace zev
