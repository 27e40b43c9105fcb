/*
 * Shows the calibration controller's state in a modeless Qt dialog and passes user actions to it.
 * Most actions go through forward, which hands over the offset text, runs the operation, performs
 * any refresh requested meanwhile and then calls sync to copy the controller's state into the
 * widgets. Peak changes made elsewhere arrive through the notifier and end in the same path. The
 * busy_ and refreshPending_ flags keep these routes from running inside each other.
 */
#include "calibration/ui/calibration_dialog.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "calibration/calibration_controller.h"
#include "calibration/energy_calibration.h"
#include "platform/interaction.h"
#include "platform/paths.h"
#include "platform/ui/dialog_controls.h"
#include "platform/ui/dialog_units.h"
#include "platform/ui/notifier.h"
#include "spectrum/spectrum_document.h"

namespace zev {

namespace {

// The list's lines are "channel\tenergy\tnuclide" with a tab stop every 48 dialog units.
constexpr int kListTabStepDlu = 48;

}  // namespace

// Carries the controller's requests out to the hooks and the notifier. Each hook may be empty and
// is tested before the call.
class ADKalibr::Host : public CalibrationHost {
  public:
    Host(ADKalibr& dialog) : d_(dialog) {}
    void requestPeakSearch() override {
        if (d_.hooks_.peakSearch) d_.hooks_.peakSearch();
    }
    void repaint() override {
        if (d_.hooks_.repaint) d_.hooks_.repaint();
    }
    void currentPeakChanged(int index) override {
        // The dialog listens to this same signal, so its own announcement comes back to
        // onCurrentPeakChanged, which filters it by ownNotification.
        emit d_.notifier_.currentPeakChanged(index, &d_.document_);
    }
    void calibrationChanged() override {
        if (d_.hooks_.calibrationChanged) d_.hooks_.calibrationChanged();
    }

  private:
    ADKalibr& d_;
};

// The host is created in the initializer list because the controller takes a reference to it. The
// widgets are built and connected before the closing sync, which touches nearly all of them.
ADKalibr::ADKalibr(Kal_qel& kal, TFrameDocument& accumulation, const ReferenceZone& zone,
                   const Paths& paths, Interaction& ui, Notifier& notifier,
                   CalibrationDialogHooks hooks, QWidget* parent)
    : QDialog(parent),
      document_(accumulation),
      notifier_(notifier),
      hooks_(std::move(hooks)),
      host_(std::make_unique<Host>(*this)) {
    setObjectName(QStringLiteral("ADKalibr"));
    setWindowTitle(QString::fromUtf8("Калибровка"));
    setModal(false);

    // The accumulation document keeps its record for the whole session (the stabilization
    // holds it too), so the controller may keep the reference.
    controller_ = std::make_unique<CalibrationController>(
        kal, *accumulation.getRecord(), accumulation.peaks, zone, paths.stabIniPath,
        paths.resolve("zev.rep"), *host_, ui);

    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("list101"));
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setItemDelegate(new TabStopDelegate({}, kListTabStepDlu, list_));
    // Wide enough for the three tab columns plus 40 pixels, and ten text lines high.
    list_->setMinimumSize(kListTabStepDlu * horizontalDialogUnit(list_->font()) * 3 + 40,
                          list_->fontMetrics().height() * 10);

    calibrate_ = dialogButton(102, "Калибровать", this);
    search_ = dialogButton(103, "Поиск пиков", this);
    save_ = dialogButton(104, "Сохранить...", this);
    add_ = dialogButton(105, "Добавить", this);
    close_ = dialogButton(106, "Закрыть", this);
    close_->setDefault(true);
    helpButton_ = dialogButton(107, "Справка", this);
    edit_ = dialogButton(108, "Редактировать...", this);
    remove_ = dialogButton(109, "Удалить", this);
    toggle_ = dialogButton(110, "Вкл/Выкл", this);

    hint_ = new QLabel(this);
    hint_->setObjectName(QStringLiteral("static231"));
    hint_->setFrameShape(QFrame::StyledPanel);
    hint_->setFrameShadow(QFrame::Sunken);
    hint_->setMinimumHeight(hint_->fontMetrics().height() + 8);
    startOffset_ = new QLineEdit(this);
    startOffset_->setObjectName(QStringLiteral("edit111"));
    startOffset_->setMaximumWidth(startOffset_->fontMetrics().averageCharWidth() * 12);
    auto* offsetLabel = new QLabel(QString::fromUtf8("Смещение"), this);
    offsetLabel->setBuddy(startOffset_);

    auto* buttons = new QGridLayout;
    buttons->addWidget(search_, 0, 0);
    buttons->addWidget(add_, 1, 0);
    buttons->addWidget(edit_, 2, 0);
    buttons->addWidget(remove_, 3, 0);
    buttons->addWidget(calibrate_, 4, 0);
    buttons->addWidget(save_, 5, 0);
    buttons->addWidget(toggle_, 6, 0);
    buttons->setRowStretch(7, 1);
    buttons->addWidget(helpButton_, 8, 0);
    buttons->addWidget(close_, 9, 0);

    auto* offsetRow = new QHBoxLayout;
    offsetRow->addWidget(offsetLabel);
    offsetRow->addWidget(startOffset_);
    offsetRow->addStretch(1);

    auto* left = new QVBoxLayout;
    left->addWidget(list_, 1);
    left->addLayout(offsetRow);
    left->addWidget(hint_);

    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(buttons);

    connect(list_, &QListWidget::currentRowChanged, this, [this](int row) { onSelection(row); });
    connect(list_, &QListWidget::itemDoubleClicked, this, [this] { onEdit(); });
    connect(edit_, &QPushButton::clicked, this, [this] { onEdit(); });
    connect(remove_, &QPushButton::clicked, this,
            [this] { forward([this] { controller_->removeLine(list_->currentRow()); }); });
    connect(add_, &QPushButton::clicked, this, [this] {
        forward([this] {
            controller_->addReferencePoint();
            host_->repaint();
        });
    });
    // Not wrapped in forward: busy_ stays false, so a peak list announcement from the search
    // refreshes the dialog at once instead of being postponed.
    connect(search_, &QPushButton::clicked, this, [this] {
        if (hooks_.peakSearch) hooks_.peakSearch();
    });
    connect(calibrate_, &QPushButton::clicked, this,
            [this] { forward([this] { controller_->calibrate(); }); });
    connect(save_, &QPushButton::clicked, this,
            [this] { forward([this] { controller_->save(); }); });
    connect(toggle_, &QPushButton::clicked, this,
            [this] { forward([this] { controller_->toggleCalibration(); }); });
    connect(helpButton_, &QPushButton::clicked, this, [this] {
        if (hooks_.help) hooks_.help(kHelpContext);
    });
    connect(close_, &QPushButton::clicked, this, &QDialog::close);
    // textEdited fires for typing but not for setText, so sync can write the field without calling
    // back into the controller.
    connect(startOffset_, &QLineEdit::textEdited, this,
            [this](const QString& t) { controller_->setStartOffsetText(t.toStdString()); });

    connect(&notifier_, &Notifier::peakListChanged, this,
            [this](QWidget*, TFrameDocument* doc) { onPeakListChanged(doc); });
    connect(&notifier_, &Notifier::currentPeakChanged, this,
            [this](int, TFrameDocument* doc) { onCurrentPeakChanged(doc); });

    sync();
}

// Defined here because the unique_ptr to Host needs the complete class when it is destroyed, and
// Host is complete only in this source file.
ADKalibr::~ADKalibr() = default;

bool ADKalibr::confirmOpening(Interaction& ui) {
    return ui.message(
               "Некорректное проведение калибровки\n приведёт к ухудшению "
               "метрологических\n характеристик комплекса",
               "Калибровка", Buttons::OkCancel, Icon::None) == Answer::Ok;
}

void ADKalibr::present() {
    // Clears just the minimized bit, so a maximized dialog stays maximized when it is brought
    // back.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

QPushButton* ADKalibr::button(int id) const {
    switch (id) {
        case 102:
            return calibrate_;
        case 103:
            return search_;
        case 104:
            return save_;
        case 105:
            return add_;
        case 106:
            return close_;
        case 107:
            return helpButton_;
        case 108:
            return edit_;
        case 109:
            return remove_;
        case 110:
            return toggle_;
        default:
            return nullptr;
    }
}

// Runs one controller operation at a time. A call made while another is running is dropped, not
// queued; only refreshes are remembered, through refreshPending_.
template <class F>
void ADKalibr::forward(F&& f) {
    if (busy_) return;
    busy_ = true;
    // The controller works on its own copy of the offset, so the field is handed over before the
    // operation can read it.
    controller_->setStartOffsetText(startOffset_->text().toStdString());
    f();
    // The operation may have run the peak search, whose announcement waited for it to end.
    while (refreshPending_) {
        // The flag is cleared before the refresh, so a request raised during that refresh sets it
        // again and causes another round.
        refreshPending_ = false;
        controller_->refresh();
    }
    // Released before sync, once no refresh is pending.
    busy_ = false;
    sync();
}

// While an operation runs, several requests collapse into one flag and forward serves them when
// the operation returns. Otherwise the refresh runs immediately.
void ADKalibr::requestRefresh() {
    if (busy_) {
        refreshPending_ = true;
        return;
    }
    forward([this] { controller_->refresh(); });
}

// Copies the state one way, from controller to widgets. It must follow any operation that may
// change lines, selection, hint or buttons.
void ADKalibr::sync() {
    const CalibrationController& c = *controller_;
    {
        // Without the blocker, clearing and refilling the list would emit currentRowChanged, and
        // onSelection would overwrite the controller's selection before it is read below.
        const QSignalBlocker block(list_);
        // Every activation refreshes; refilling an unchanged list would drop the item under a
        // click that activated the window.
        bool same = list_->count() == static_cast<int>(c.lines().size());
        for (int i = 0; same && i < list_->count(); ++i)
            same = list_->item(i)->text().toStdString() == c.lines()[static_cast<size_t>(i)];
        if (!same) {
            list_->clear();
            for (const std::string& line : c.lines())
                list_->addItem(QString::fromStdString(line));
        }
        // A selection outside the list becomes no selection.
        if (c.selection() >= 0 && c.selection() < list_->count())
            list_->setCurrentRow(c.selection());
        else
            list_->setCurrentRow(-1);
    }
    // Written only when different, since setText moves the cursor to the end of the field.
    if (startOffset_->text().toStdString() != c.startOffsetText())
        startOffset_->setText(QString::fromStdString(c.startOffsetText()));
    hint_->setText(QString::fromStdString(c.hint()));
    const CalibrationControls& k = c.controls();
    // Edit and remove need both the controller's permission and a selected line; the other buttons
    // follow the controller alone. Close, help and the on/off button are not switched here.
    const bool lineSelected = list_->currentRow() >= 0;
    calibrate_->setEnabled(k.calibrate);
    search_->setEnabled(k.search);
    save_->setEnabled(k.save);
    add_->setEnabled(k.add);
    edit_->setEnabled(k.edit && lineSelected);
    remove_->setEnabled(k.remove && lineSelected);
}

void ADKalibr::activated() {
    forward([this] { controller_->activate(); });
}

// Bypasses forward, so a mere change of row neither refreshes nor refills the list. The two
// buttons that depend on the row are therefore updated here, by the same rule as in sync.
void ADKalibr::onSelection(int row) {
    controller_->selectLine(row);
    const bool lineSelected = row >= 0;
    edit_->setEnabled(controller_->controls().edit && lineSelected);
    remove_->setEnabled(controller_->controls().remove && lineSelected);
}

void ADKalibr::onEdit() {
    // The row is taken before the operation starts, and a double click or button press without a
    // current row does nothing. The view is repainted whether or not the peak was changed.
    const int row = list_->currentRow();
    if (row < 0) return;
    forward([this, row] {
        controller_->editPeak(row);
        host_->repaint();
    });
}

void ADKalibr::onPeakListChanged(TFrameDocument* document) {
    // Announcements reach this dialog for every document, so those about other spectra are ignored
    // by comparing addresses.
    if (document == &document_) requestRefresh();
}

void ADKalibr::onCurrentPeakChanged(TFrameDocument* document) {
    // The dialog's own announcement of a selected line changes nothing here.
    if (document == &document_ && !controller_->ownNotification()) requestRefresh();
}

bool ADKalibr::event(QEvent* e) {
    // A question box opened by a running operation gives the activation back when it closes. That
    // must not start a second operation, hence the busy_ test. The event still goes on to QDialog
    // in either case.
    if (e->type() == QEvent::WindowActivate && !busy_) activated();
    return QDialog::event(e);
}

}  // namespace zev
