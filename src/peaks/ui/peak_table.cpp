/*
 * Keeps a read-only grid in step with the peak list of one document at a time. setDocument moves a
 * listener from the old document to the new one, and changes reported by that listener or by the
 * notifier lead to reload, which rebuilds the rows and ends in selectCurrent. A row picked by the
 * user goes the other way, through rowChosen into the list's currentIndex and out as a notifier
 * signal. Blocked table signals and the updating_ flag keep the two directions from setting each
 * other off.
 */
#include "peaks/ui/peak_table.h"

#include <QHeaderView>
#include <QLabel>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

#include "peaks/peak_text.h"
#include "platform/ui/notifier.h"
#include "spectrum/spectrum_document.h"

namespace zev {

namespace {

QString qs(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace

PeakTable::PeakTable(Notifier& notifier, QWidget* parent)
    : QWidget(parent),
      notifier_(notifier),
      table_(new QTableWidget(this)),
      caption_(new QLabel(this)) {
    setObjectName(QStringLiteral("peakTable"));
    setWindowTitle(QStringLiteral("Таблица пиков"));
    const std::vector<std::string>& header = peakTableHeader();
    table_->setObjectName(QStringLiteral("peakRows"));
    table_->setColumnCount(static_cast<int>(header.size()));
    QStringList labels;
    for (const std::string& h : header)
        labels << qs(h);
    table_->setHorizontalHeaderLabels(labels);
    table_->verticalHeader()->hide();
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    caption_->setObjectName(QStringLiteral("peakTableCaption"));
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(2, 2, 2, 2);
    box->addWidget(caption_);
    box->addWidget(table_, 1);

    connect(table_, &QTableWidget::currentCellChanged, this,
            [this](int row, int, int, int) { rowChosen(row); });
    // Skipped while updating_ is set: the signal then comes from rowChosen, and the table already
    // stands on that row.
    connect(&notifier_, &Notifier::currentPeakChanged, this, [this](int, TFrameDocument* doc) {
        if (!updating_ && doc && doc == document_) selectCurrent();
    });
    connect(&notifier_, &Notifier::peakListChanged, this, [this](QWidget*, TFrameDocument* doc) {
        if (doc && doc == document_) reload();
    });
    // Has to arrive while the document still exists, because detach calls removeListener on it.
    connect(&notifier_, &Notifier::documentClosing, this, [this](TFrameDocument* doc) {
        if (doc == document_) setDocument(nullptr);
    });
    reload();
}

PeakTable::~PeakTable() {
    detach();
}

// The listener captures this, so it must be gone before the table is. With no document or a zero
// id the call just resets the fields.
void PeakTable::detach() {
    if (document_ && listenerId_) document_->removeListener(listenerId_);
    listenerId_ = 0;
    document_ = nullptr;
}

void PeakTable::setDocument(TFrameDocument* document) {
    // Setting the same document again must not register a second listener.
    if (document == document_) return;
    detach();
    document_ = document;
    if (document_) {
        listenerId_ = document_->addListener([this](int what) {
            // A change of counts alters nothing shown here and a new title needs just the caption;
            // other notices rebuild the rows.
            if (what != TFrameDocument::kNotifyTitle && what != TFrameDocument::kNotifyCounts)
                reload();
            else if (what == TFrameDocument::kNotifyTitle)
                caption_->setText(qs(document_->title()));
        });
    }
    reload();
}

void PeakTable::reload() {
    // Without the block, rebuilding could emit currentCellChanged, and rowChosen would overwrite
    // the list's currentIndex before selectCurrent has read it.
    const QSignalBlocker block(table_);
    table_->clearContents();
    if (!document_) {
        table_->setRowCount(0);
        caption_->setText(QStringLiteral("Нет активного окна спектра"));
        return;
    }
    caption_->setText(qs(document_->title()));
    const TPicList& list = document_->peaks;
    table_->setRowCount(list.count());
    for (int r = 0; r < list.count(); ++r) {
        const std::vector<std::string> row = peakTableRow(list.at(r), r + 1);
        for (int c = 0; c < static_cast<int>(row.size()); ++c) {
            auto* item = new QTableWidgetItem(qs(row[static_cast<std::size_t>(c)]));
            // Numbers line up on the right; the nuclide reads from the left.
            item->setTextAlignment(c == 3 ? Qt::AlignLeft | Qt::AlignVCenter
                                          : Qt::AlignRight | Qt::AlignVCenter);
            table_->setItem(r, c, item);
        }
    }
    selectCurrent();
}

void PeakTable::selectCurrent() {
    if (!document_) return;
    const TPicList& list = document_->peaks;
    const QSignalBlocker block(table_);
    if (list.empty()) {
        table_->clearSelection();
        return;
    }
    // Clamped for display and not written back: with 5 peaks an index of 7 selects row 4 and -1
    // selects row 0. The empty list has to be handled first, since clamp needs an upper bound not
    // below the lower one.
    const int k = std::clamp<int>(list.currentIndex, 0, list.count() - 1);
    table_->setCurrentCell(k, 0);
    table_->selectRow(k);
    if (QTableWidgetItem* item = table_->item(k, 0)) table_->scrollToItem(item);
}

void PeakTable::rowChosen(int row) {
    // Qt reports row -1 when no cell is current.
    if (!document_ || row < 0 || row >= document_->peaks.count()) return;
    document_->peaks.currentIndex = static_cast<int16_t>(row);
    updating_ = true;
    emit notifier_.currentPeakChanged(row, document_);
    updating_ = false;
}

}  // namespace zev
