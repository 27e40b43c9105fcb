/*
 * Edits a working copy of one plot's line widths and colours and passes that copy to the preview
 * callback as it changes. The colour buttons write a single field, the scheme buttons replace the
 * record, and the spin boxes write the three widths together. Both closing paths meet in done(),
 * which keeps the edited record on acceptance and otherwise puts back the copy taken at
 * construction. The caller reads the outcome from record().
 */
#include "display/ui/appearance_dialog.h"

#include <QColorDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "display/ui/plot_painter.h"
#include "platform/ui/dialog_controls.h"

namespace zev {

namespace {

// A width outside the range is clamped before it is shown, and finish() reads the spin boxes back.
// A record with width -3 therefore shows 0 and is accepted as 0 even if nobody touches the box.
QSpinBox* spin(int id, int value, QWidget* parent) {
    auto* s = new QSpinBox(parent);
    s->setObjectName(QStringLiteral("spin%1").arg(id));
    s->setRange(0, Ofor::kMaxWidth);
    s->setValue(std::clamp(value, 0, Ofor::kMaxWidth));
    return s;
}

}  // namespace

std::optional<uint32_t> TOform::standardColourChooser(uint32_t current, QWidget* parent) {
    // Qt keeps the custom colours for the whole application, not per dialog. The flag limits the
    // filling to the first call, since a second one would overwrite colours the user has defined.
    static bool customSet = false;
    if (!customSet) {
        // 0x010101, 0x101010 ... 0xF0F0F0; later changes by the user stay for the run.
        for (int i = 0; i < 16; ++i) {
            // The plain product would give black for i = 0, so that entry is set to 1 instead; i =
            // 1 gives 16 and i = 15 gives 240.
            const int v = i == 0 ? 0x01 : i * 0x10;
            QColorDialog::setCustomColor(i, QColor(v, v, v));
        }
        customSet = true;
    }
    const QColor c = QColorDialog::getColor(toQColor(current), parent);
    // QColorDialog reports a cancelled choice as an invalid colour.
    if (!c.isValid()) return std::nullopt;
    return fromQColor(c);
}

TOform::TOform(const Ofor& record, std::filesystem::path appearanceFile, QWidget* parent)
    : QDialog(parent), record_(record), file_(std::move(appearanceFile)) {
    setObjectName(QStringLiteral("TOform"));
    setWindowTitle(QString::fromUtf8("Оформление"));
    chooseColour = &TOform::standardColourChooser;
    // Cleared before the copy below is taken, so a cancelled dialog also returns a record with
    // applyToAll at 0. Only finish(true) sets it.
    record_.applyToAll = 0;
    original_ = record_;

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QString::fromUtf8("Толщина линии"), this), 0, 0);
    grid->addWidget(new QLabel(QString::fromUtf8("Цвет"), this), 0, 1);
    gridSpin_ = spin(101, record_.gridWidth, this);
    curveSpin_ = spin(102, record_.curveWidth, this);
    markerSpin_ = spin(103, record_.markerWidth, this);
    auto* gridButton = dialogButton(106, "Сетка", this);
    auto* curveButton = dialogButton(104, "График", this);
    auto* markerButton = dialogButton(105, "Маркер", this);
    auto* backButton = dialogButton(107, "Фон", this);
    grid->addWidget(gridSpin_, 1, 0);
    grid->addWidget(gridButton, 1, 1);
    grid->addWidget(curveSpin_, 2, 0);
    grid->addWidget(curveButton, 2, 1);
    grid->addWidget(markerSpin_, 3, 0);
    grid->addWidget(markerButton, 3, 1);
    grid->addWidget(backButton, 4, 1);
    auto* readable = new QPushButton(QString::fromUtf8("Контрастная схема"), this);
    readable->setObjectName(QStringLiteral("readableScheme"));
    auto* classic = new QPushButton(QString::fromUtf8("Прежняя схема"), this);
    classic->setObjectName(QStringLiteral("classicScheme"));
    grid->addWidget(readable, 5, 0);
    grid->addWidget(classic, 5, 1);
    connect(readable, &QPushButton::clicked, this, [this] { applyScheme(ColourScheme::Readable); });
    connect(classic, &QPushButton::clicked, this, [this] { applyScheme(ColourScheme::Classic); });

    auto* set = dialogButton(108, "Установить", this);
    auto* all = dialogButton(109, "Для всех окон", this);
    auto* cancel = dialogButton(110, "Отменить", this);
    auto* helpButton = dialogButton(112, "Справка", this);
    set->setDefault(true);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {set, all, cancel, helpButton})
        buttons->addWidget(b);

    auto* top = new QVBoxLayout(this);
    top->addLayout(grid);
    top->addLayout(buttons);

    // The pointer to member tells pickColour which colour to edit, so one method serves all four
    // buttons.
    connect(gridButton, &QPushButton::clicked, this, [this] { pickColour(&Ofor::gridColour); });
    connect(curveButton, &QPushButton::clicked, this, [this] { pickColour(&Ofor::curveColour); });
    connect(markerButton, &QPushButton::clicked, this, [this] { pickColour(&Ofor::markerColour); });
    connect(backButton, &QPushButton::clicked, this,
            [this] { pickColour(&Ofor::backgroundColour); });
    for (QSpinBox* s : {gridSpin_, curveSpin_, markerSpin_})
        connect(s, &QSpinBox::valueChanged, this, [this] { widthChanged(); });
    connect(set, &QPushButton::clicked, this, [this] { finish(false); });
    connect(all, &QPushButton::clicked, this, [this] { finish(true); });
    connect(cancel, &QPushButton::clicked, this, [this] { done(Cancelled); });
    connect(helpButton, &QPushButton::clicked, this, [this] {
        if (help) help(kHelpContext);
    });
    // Until this point widthChanged() returns at once, so a half-built dialog never copies spin
    // box values into the record.
    live_ = true;
}

void TOform::notify() {
    if (preview) preview(record_);
}

// A cancelled chooser leaves the record alone and causes no preview.
void TOform::pickColour(uint32_t Ofor::*field) {
    if (!chooseColour) return;
    auto chosen = chooseColour(record_.*field, this);
    if (!chosen) return;
    // Keeps the three colour bytes and clears the top one: 0xFF102030 is stored as 0x00102030.
    record_.*field = *chosen & 0x00FFFFFFu;
    notify();
}

// Only the record changes here. The spin boxes keep their values, and finish() takes the widths
// from them.
void TOform::applyScheme(ColourScheme scheme) {
    record_ = withScheme(record_, scheme);
    notify();
}

void TOform::widthChanged() {
    if (!live_) return;
    record_.gridWidth = static_cast<int16_t>(gridSpin_->value());
    record_.curveWidth = static_cast<int16_t>(curveSpin_->value());
    record_.markerWidth = static_cast<int16_t>(markerSpin_->value());
    notify();
}

// The widths are read again because widthChanged() runs only when a value changes. No preview is
// sent on acceptance; the caller picks up record().
void TOform::finish(bool all) {
    if (all) record_.applyToAll = 1;
    record_.gridWidth = static_cast<int16_t>(gridSpin_->value());
    record_.curveWidth = static_cast<int16_t>(curveSpin_->value());
    record_.markerWidth = static_cast<int16_t>(markerSpin_->value());
    done(Accepted);
}

void TOform::done(int r) {
    // Esc and the close box count as "Отменить".
    if (r != Accepted) {
        // QDialog::reject() arrives here with 0, which is turned into Cancelled (2), so callers
        // see just two results. The old record is previewed before the base class closes the
        // dialog, which takes the plot back to its former look.
        r = Cancelled;
        record_ = original_;
        notify();
    }
    QDialog::done(r);
}

}  // namespace zev
