/*
 * Keeps a list of peaks in step with a spectrum document and with the views that show it, for both
 * peak dialogs. Selecting, editing or removing a line changes the document first and then
 * broadcasts the current peak; messages from elsewhere rebuild the list. The row number in the
 * list is the index in the document's peaks, so both must change together. Signal blockers and the
 * sending_ flag stop the dialog from answering its own changes. Window activation starts the first
 * fill, or a peak search when there are no peaks yet.
 */
#include "activity/ui/peak_dialog_base.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "activity/dialog_texts.h"
#include "activity/peak_calibration.h"
#include "platform/ui/command_ids.h"
#include "platform/ui/dialog_controls.h"
#include "platform/ui/dialog_units.h"
#include "platform/ui/notifier.h"
#include "spectrum/peak_list.h"
#include "spectrum/spectrum_document.h"
#include "spectrum/spectrum_record.h"
#include "spectrum/standard_buffers.h"

namespace zev {

namespace {

QString toQ(const std::string& s) {
    return QString::fromStdString(s);
}

// The peak lines of the activity dialog are tab-separated: the list box sets tab stops every
// 48 dialog units.
constexpr int kListTabStepDlu = 48;

}  // namespace

PeakDialogBase::PeakDialogBase(ActivityHost& host, TFrameDocument& signalFon,
                               bool calibrationDialog, QWidget* parent)
    : QDialog(parent),
      host_(host),
      doc_(signalFon),
      view_(parent),
      calibrationDialog_(calibrationDialog) {
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("list%1").arg(kPeakList));
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    // The list does not take ownership of a delegate, so list_ is given as its parent to have it
    // deleted with the list.
    list_->setItemDelegate(new TabStopDelegate({}, kListTabStepDlu, list_));
    list_->setMinimumSize(460, 160);
    hint_ = new QLabel(QString::fromUtf8(activity_text::kChoosePeaks), this);
    hint_->setObjectName(QStringLiteral("text%1").arg(kHint));

    fields_ = new QGridLayout;
    buttons_ = new QHBoxLayout;
    auto* top = new QVBoxLayout(this);
    top->addWidget(list_);
    top->addWidget(hint_);
    top->addLayout(fields_);
    top->addLayout(buttons_);

    mass_ = addField(kMass, "Масса пробы", "1.000");
    volume_ = addField(kVolume, "Обьем пробы", "1000");
    addButton(kClose, "Закрыть");
    addButton(kEdit, "Редактировать");
    addButton(kRemove, "Удалить")->setEnabled(false);

    // Initialisation: the sample of the Signal spectrum, or 1000 g and 1000 cm3.
    const Frame_qel* signal = signalRecord();
    // These are provisional values. The derived class's firstRefreshFields() cannot be reached
    // from a base constructor, so its values come in with the first refresh().
    mass_->setText(toQ(massFieldText(signal, "%5.4f")));
    volume_->setText(toQ(volumeFieldText(signal, "%4.3f")));

    connect(list_, &QListWidget::itemSelectionChanged, this, [this] { selectionChanged(); });
    connect(button(kClose), &QPushButton::clicked, this, [this] { close(); });
    connect(button(kEdit), &QPushButton::clicked, this, [this] { editSelected(); });
    connect(button(kRemove), &QPushButton::clicked, this, [this] { removeSelected(); });
    Notifier* n = &host_.notifier();
    // Passing this as context ends the connection when the dialog is destroyed, though the
    // notifier lives on.
    connect(n, &Notifier::currentPeakChanged, this,
            [this](int index, TFrameDocument* doc) { currentPeakChanged(index, doc); });
    connect(n, &Notifier::peakListChanged, this,
            [this](QWidget*, TFrameDocument* doc) { peakListChanged(doc); });
}

// The column is the number of fields added so far: mass gets 0, volume 1 and a derived dialog's
// next field 2. Each id must be new, since a repeated one does not enlarge the map and the
// following field would share its column.
QLineEdit* PeakDialogBase::addField(int id, const char* label, const char* text) {
    const int column = static_cast<int>(editById_.size());
    auto* l = new QLabel(QString::fromUtf8(label), this);
    auto* e = new QLineEdit(QString::fromUtf8(text), this);
    e->setObjectName(QStringLiteral("edit%1").arg(id));
    l->setBuddy(e);
    fields_->addWidget(l, 0, column);
    fields_->addWidget(e, 1, column);
    editById_[id] = e;
    return e;
}

// The button is only registered here; it joins the row when placeButtons() names it, which lets
// the derived dialog set the order.
QPushButton* PeakDialogBase::addButton(int id, const char* text) {
    QPushButton* b = dialogButton(id, text, this);
    buttonById_[id] = b;
    return b;
}

void PeakDialogBase::placeButtons(std::initializer_list<int> ids) {
    for (int id : ids)
        if (QPushButton* b = button(id)) buttons_->addWidget(b);
}

QPushButton* PeakDialogBase::button(int id) const {
    auto it = buttonById_.find(id);
    return it == buttonById_.end() ? nullptr : it->second;
}

Frame_qel* PeakDialogBase::signalRecord() const {
    TFrameDocument* d = hostDocument(host_, kBufSignal);
    return d ? d->getRecord() : nullptr;
}

Frame_qel* PeakDialogBase::signalFonRecord() const {
    return doc_.getRecord();
}

void PeakDialogBase::repaintView() {
    doc_.notifyViews();
}

// The signal also reaches this dialog's own currentPeakChanged(). The flag makes it return at
// once; otherwise each selection would rebuild the list it came from.
void PeakDialogBase::broadcastCurrent(int index) {
    sending_ = true;
    emit host_.notifier().currentPeakChanged(index, &doc_);
    sending_ = false;
}

int PeakDialogBase::selectedRow() const {
    const auto rows = list_->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

// Rebuilds the controls and the whole list from the document. Ids that a dialog does not have are
// skipped, so one routine serves both dialogs.
void PeakDialogBase::refresh() {
    TPicList& peaks = doc_.peaks;
    const int count = peaks.count();
    const bool any = count > 0;
    if (QPushButton* b = button(105)) b->setEnabled(true);
    volume_->setEnabled(true);
    for (int id : {102, 109})
        if (QPushButton* b = button(id)) b->setEnabled(any);
    if (auto it = editById_.find(108); it != editById_.end()) it->second->setEnabled(any);
    hint_->setText(QString::fromUtf8(activity_text::refreshHint(calibrationDialog_, count)));

    // The sample fields are filled only once, so a later refresh does not overwrite what the user
    // typed.
    if (!refreshed_) {
        refreshed_ = true;
        const SampleFields sample = firstRefreshFields();
        mass_->setText(toQ(sample.massKg));
        volume_->setText(toQ(sample.volume));
    }

    // Without the blocker, clearing and refilling would call selectionChanged(), which writes
    // currentIndex and broadcasts while the list is half built.
    const QSignalBlocker quiet(list_);
    list_->clear();
    for (const TPic& p : peaks.records())
        list_->addItem(toQ(peakLine(p)));
    // A negative index selects the first row, and one past the end selects nothing. With 5 peaks,
    // -1 gives row 0 and 5 leaves the list without a selection.
    const int current = std::max<int>(peaks.currentIndex, 0);
    if (current < count) list_->setCurrentRow(current);
}

// Runs at every window activation. Existing peaks are just shown; with none, a spectrum with a
// nonzero integral is searched, and an empty one only changes the hint.
void PeakDialogBase::activated() {
    if (!doc_.peaks.empty()) {
        refresh();
        return;
    }
    const Frame_qel* sf = signalFonRecord();
    if (sf && sf->integral != 0) {
        const std::pair<uint32_t, uint32_t> contents{sf->liveTime, sf->integral};
        // Live time and integral stand for the spectrum's contents. A search that finds nothing is
        // not repeated at each activation until one of the two changes, and searching_ stops a
        // second search if the window is activated during the first.
        if (searching_ || contents == searchedContents_) return;
        searchedContents_ = contents;
        searching_ = true;
        // The list is not refilled on this path; that happens through peakListChanged() or at the
        // next activation with peaks present.
        sendToView(host_, hostView(host_, &doc_), cmd::PeakSearch);
        searching_ = false;
        return;
    }
    hint_->setText(QString::fromUtf8(activity_text::emptyActivationHint(calibrationDialog_)));
}

void PeakDialogBase::selectionChanged() {
    const int row = selectedRow();
    if (row < 0) {
        // Selection cancelled: the buttons follow whether a line is still selected.
        const bool selected = !list_->selectedItems().isEmpty();
        if (QPushButton* b = button(109)) b->setEnabled(selected);
        if (auto it = editById_.find(108); it != editById_.end()) it->second->setEnabled(selected);
        return;
    }
    if (QPushButton* b = button(109)) b->setEnabled(true);
    if (auto it = editById_.find(108); it != editById_.end()) it->second->setEnabled(true);
    // The document's index is set before the broadcast, so a receiver that reads it finds the same
    // peak as in the message.
    doc_.peaks.currentIndex = static_cast<int16_t>(row);
    broadcastCurrent(row);
}

// Removes the same position from the list and from the document. With rows 0 to 4 and row 2
// selected, old peak 3 becomes number 2 in both.
void PeakDialogBase::removeSelected() {
    const int row = selectedRow();
    if (row < 0 || row >= doc_.peaks.count()) return;
    {
        // Taking out the selected item moves the selection. Unblocked, selectionChanged() would
        // broadcast a row while the document still holds the removed peak.
        const QSignalBlocker quiet(list_);
        // takeItem() hands the item over to the caller, so it must be deleted here.
        delete list_->takeItem(row);
    }
    doc_.peaks.removeAt(row);
    doc_.peaks.currentIndex = 0;
    broadcastCurrent(0);
    repaintView();
}

void PeakDialogBase::editSelected() {
    const int row = selectedRow();
    if (row < 0 || row >= doc_.peaks.count()) return;
    // The peak is handed over from the document's own list. When the edit reports false, nothing
    // is rebuilt or broadcast.
    if (!editPeakLine(host_.activity().ui(), host_.activity().library(), doc_.peaks.at(row)))
        return;
    refresh();
    broadcastCurrent(doc_.peaks.currentIndex);
    repaintView();
}

// Ignores the dialog's own broadcasts and those for other documents. refresh() selects by the
// document's index first; a valid index in the message then takes precedence, and one out of range
// leaves that selection.
void PeakDialogBase::currentPeakChanged(int index, TFrameDocument* doc) {
    if (sending_ || doc != &doc_) return;
    refresh();
    if (index >= 0 && index < list_->count()) {
        // Blocked so that following another window's choice is not broadcast again as a new one.
        const QSignalBlocker quiet(list_);
        list_->setCurrentRow(index);
    }
}

void PeakDialogBase::peakListChanged(TFrameDocument* doc) {
    if (sending_ || doc != &doc_) return;
    refresh();
}

// The base class handles the event first, so the dialog's own activation is complete before
// activated() may start a search.
bool PeakDialogBase::event(QEvent* e) {
    const bool r = QDialog::event(e);
    if (e->type() == QEvent::WindowActivate) activated();
    return r;
}

}  // namespace zev
