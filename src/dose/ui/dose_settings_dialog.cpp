/*
 * Builds the dose meter's settings window and passes what the user enters to the functions that
 * store and apply it. The constructor fills the fields from readDoseSettingsForm, and form()
 * gathers them back into the same structure when the set button is pressed. The radio buttons take
 * a shorter path: a click writes the channel mode into the state at once, without waiting for that
 * button. Text is not checked here; turning it into numbers is left to applyDoseSettingsForm.
 */
#include "dose/ui/dose_settings_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "platform/interaction.h"

namespace zev {

namespace {

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

}  // namespace

ADNasDoza::ADNasDoza(DoseState& state, std::filesystem::path iniPath, Interaction& ui,
                     QWidget* parent)
    : QDialog(parent), state_(state), iniPath_(std::move(iniPath)), ui_(ui) {
    // Closing the dialog also deletes it, so it must be created with new, and pointers to it must
    // not be used once it has closed.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setWindowTitle(QStringLiteral("Настройки дозиметрии"));

    // The numbers and the battery flag come from the file, while the channel mode comes from the
    // live state, because it is not stored.
    const DoseSettingsForm f = readDoseSettingsForm(iniPath_, state_);
    auto edit = [this](const char* name, const std::string& text) {
        auto* e = new QLineEdit(qs(text), this);
        e->setObjectName(QLatin1StringView(name));
        // Room for nine characters in the current font plus 12 pixels, enough for a value such as
        // 12345.678.
        e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("00000.000")) + 12);
        return e;
    };
    kdoza_ = edit("kdoza", f.kdoza);
    k2doza_ = edit("k2doza", f.k2doza);
    delta1_ = edit("Delta1", f.Delta1);
    delta2_ = edit("Delta2", f.Delta2);
    limA_ = edit("LimA", f.LimA);
    limB_ = edit("LimB", f.LimB);
    limC_ = edit("LimC", f.LimC);
    limD_ = edit("LimD", f.LimD);

    // Two fields per group, each with its label; `unit` is the text beside the group's fields.
    auto group = [this](const QString& title, const QString& first, QLineEdit* a,
                        const QString& second, QLineEdit* b, const QString& unit) {
        auto* box = new QGroupBox(title, this);
        auto* grid = new QGridLayout(box);
        grid->addWidget(new QLabel(first, box), 0, 0);
        // The field was created as a child of the dialog; adding it to this layout makes the group
        // box its parent.
        grid->addWidget(a, 0, 1);
        grid->addWidget(new QLabel(second, box), 1, 0);
        grid->addWidget(b, 1, 1);
        // Placed in the third column across both rows, so one unit label serves the two fields.
        // The groups that pass an empty text get no label.
        if (!unit.isEmpty()) grid->addWidget(new QLabel(unit, box), 0, 2, 2, 1);
        return box;
    };
    const QString channelI = QStringLiteral("I канал");
    const QString channelII = QStringLiteral("II канал");
    const QString unit = QStringLiteral("мкЗв/час");
    auto* coefficients =
        group(QStringLiteral("Коэффициенты"), channelI, kdoza_, channelII, k2doza_, {});
    auto* offsets = group(QStringLiteral("Смещения"), channelI, delta1_, channelII, delta2_, {});
    auto* switching = group(QStringLiteral("Уровни переключения"), QStringLiteral("C I на II"),
                            limA_, QStringLiteral("Со II на I"), limB_, unit);
    auto* reliability =
        group(QStringLiteral("Пороги достоверности"), channelI, limC_, channelII, limD_, unit);

    batFlag_ = new QCheckBox(QStringLiteral("Опрос батареи при больших дозах"), this);
    batFlag_->setObjectName(QStringLiteral("BatFlag"));
    batFlag_->setChecked(f.batFlag);

    auto* debug = new QGroupBox(QStringLiteral("Отладка"), this);
    onlyI_ = new QRadioButton(QStringLiteral("Только I"), debug);
    onlyI_->setObjectName(QStringLiteral("onlyI"));
    onlyII_ = new QRadioButton(QStringLiteral("Только II"), debug);
    onlyII_->setObjectName(QStringLiteral("onlyII"));
    both_ = new QRadioButton(QStringLiteral("Оба канала"), debug);
    both_->setObjectName(QStringLiteral("both"));
    // The group is exclusive by default, so checking one button clears the other two.
    // radioChosen() and form() rely on this when they look at just two of the three.
    auto* radios = new QButtonGroup(this);
    radios->addButton(onlyI_);
    radios->addButton(onlyII_);
    radios->addButton(both_);
    auto* debugLayout = new QVBoxLayout(debug);
    debugLayout->addWidget(onlyI_);
    debugLayout->addWidget(onlyII_);
    debugLayout->addWidget(both_);
    switch (f.channelMode) {
        case DoseState::kModeChannelIOnly:
            onlyI_->setChecked(true);
            break;
        case DoseState::kModeChannelIIOnly:
            onlyII_->setChecked(true);
            break;
        // Automatic mode ends here, so one button is checked from the start.
        default:
            both_->setChecked(true);
            break;
    }
    // clicked comes from the user's action and not from setChecked, so the initial selection above
    // does not write to the state.
    for (QRadioButton* r : {onlyI_, onlyII_, both_})
        connect(r, &QRadioButton::clicked, this, &ADNasDoza::radioChosen);

    set_ = new QPushButton(QStringLiteral("Установить"), this);
    set_->setObjectName(QStringLiteral("set"));
    // Enter in a text field presses this button, which stores and applies the whole form.
    set_->setDefault(true);
    cancel_ = new QPushButton(QStringLiteral("Отменить"), this);
    cancel_->setObjectName(QStringLiteral("cancel"));
    // Without this, the cancel button would become the default while it has the focus, and Enter
    // would then cancel.
    cancel_->setAutoDefault(false);
    connect(set_, &QPushButton::clicked, this, &ADNasDoza::apply);
    connect(cancel_, &QPushButton::clicked, this, &ADNasDoza::reject);

    auto* grid = new QGridLayout;
    grid->addWidget(coefficients, 0, 0);
    grid->addWidget(offsets, 0, 1);
    grid->addWidget(switching, 1, 0);
    grid->addWidget(reliability, 1, 1);
    auto* bottom = new QHBoxLayout;
    auto* leftBottom = new QVBoxLayout;
    leftBottom->addWidget(batFlag_);
    leftBottom->addStretch(1);
    bottom->addLayout(leftBottom, 1);
    bottom->addWidget(debug);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(set_);
    buttons->addWidget(cancel_);
    auto* root = new QVBoxLayout(this);
    root->addLayout(grid);
    root->addLayout(bottom);
    root->addLayout(buttons);

    // Each call places its second widget right after its first, so the calls must run from the
    // front of the chain to its end. The result follows the groups: coefficients, offsets,
    // switching levels, reliability thresholds, then the check box, the radio buttons and the push
    // buttons.
    setTabOrder(kdoza_, k2doza_);
    setTabOrder(k2doza_, delta1_);
    setTabOrder(delta1_, delta2_);
    setTabOrder(delta2_, limA_);
    setTabOrder(limA_, limB_);
    setTabOrder(limB_, limC_);
    setTabOrder(limC_, limD_);
    setTabOrder(limD_, batFlag_);
    setTabOrder(batFlag_, onlyI_);
    setTabOrder(onlyI_, set_);
    setTabOrder(set_, cancel_);
}

// Takes the texts exactly as typed, so a field that holds no number still reaches the settings
// file as it stands. The channel mode is filled in as well, but applyDoseSettingsForm does not use
// it; radioChosen() has already put it into the state.
DoseSettingsForm ADNasDoza::form() const {
    DoseSettingsForm f;
    f.kdoza = kdoza_->text().toStdString();
    f.k2doza = k2doza_->text().toStdString();
    f.LimA = limA_->text().toStdString();
    f.LimB = limB_->text().toStdString();
    f.LimC = limC_->text().toStdString();
    f.LimD = limD_->text().toStdString();
    f.Delta1 = delta1_->text().toStdString();
    f.Delta2 = delta2_->text().toStdString();
    f.batFlag = batFlag_->isChecked();
    f.channelMode = channelModeFromRadios(both_->isChecked(), onlyI_->isChecked());
    return f;
}

// Qt updates the checked states before it emits clicked, so the buttons already show the new
// choice here. One slot therefore serves all three without asking which was pressed.
void ADNasDoza::radioChosen() {
    // The mode takes effect at once and is not stored; "Отменить" keeps it.
    state_.ChannelMode = channelModeFromRadios(both_->isChecked(), onlyI_->isChecked());
}

void ADNasDoza::apply() {
    if (!applyDoseSettingsForm(form(), state_, iniPath_)) {
        // The values are in use all the same; the user learns that they will not survive.
        ui_.message("Невозможно записать файл " + iniPath_.string(), "ZEV", Buttons::Ok,
                    Icon::Exclamation);
    }
    // Closes the dialog even when the file could not be written. As closing also deletes it,
    // nothing after this call may rely on the object for long.
    accept();
}

}  // namespace zev
