#include "peaks/ui/peak_list_dialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

#include "peaks/peak_text.h"
#include "platform/ui/dialog_units.h"
#include "platform/ui/notifier.h"
#include "spectrum/peak_list.h"
#include "spectrum/spectrum_document.h"

namespace zev {

namespace {

// The window text the edit shows is cut where the system's buffer ended.
constexpr int kTitleLength = 253;
// A mouse press this soon after the window became active is the click that activated it.
constexpr qint64 kClickActivationMs = 500;

// The spectrum window around a view (its MDI child), or the view itself when it stands alone.
QString spectrumWindowTitle(const QWidget* view) {
    if (!view) return {};
    const QWidget* frame = view->parentWidget() ? view->parentWidget() : view;
    return frame->windowTitle().left(kTitleLength);
}

}  // namespace

ADPickList::ADPickList(Notifier& notifier, QWidget* creatorView, QWidget* parent)
    : QDialog(parent), notifier_(notifier), creatorView_(creatorView), view_(creatorView) {
    setObjectName(QStringLiteral("ADPickList"));
    setWindowTitle(QString::fromUtf8("Параметры пиков"));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);

    auto* spectrumLabel = new QLabel(QString::fromUtf8("Спектр"), this);
    title_ = new QLineEdit(this);
    title_->setObjectName(QStringLiteral("edit105"));
    title_->setReadOnly(true);
    title_->setFocusPolicy(Qt::ClickFocus);

    lines_ = new QListWidget(this);
    lines_->setObjectName(QStringLiteral("list101"));
    lines_->setSortingEnabled(false);
    lines_->setSelectionMode(QAbstractItemView::SingleSelection);
    lines_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    lines_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    {
        // Room for the eleven lines of a peak and its longest line.
        const QFontMetrics fm(lines_->font());
        const int rows = 11;
        lines_->setMinimumSize(
            fm.horizontalAdvance(QString::fromUtf8("площадь пика      100000 (±39.80%)")) + 24,
            rows * (fm.height() + 2) + 8);
    }

    auto* peakLabel = new QLabel(QString::fromUtf8("Пик"), this);
    spin_ = new QSpinBox(this);
    spin_->setObjectName(QStringLiteral("spin102"));
    spin_->setVisible(false);
    auto* totalLabel = new QLabel(QString::fromUtf8("Всего пиков"), this);
    count_ = new QLabel(QStringLiteral("0"), this);
    count_->setObjectName(QStringLiteral("static111"));
    count_->setMinimumWidth(dialogUnits(font(), 23, 0).x());

    auto* close = new QPushButton(QString::fromUtf8("Закрыть"), this);
    close->setObjectName(QStringLiteral("button103"));
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::close);

    auto* top = new QHBoxLayout;
    top->addWidget(spectrumLabel);
    top->addWidget(title_, 1);

    auto* indexBox = new QFrame(this);
    indexBox->setFrameShape(QFrame::StyledPanel);
    indexBox->setFrameShadow(QFrame::Sunken);
    auto* grid = new QGridLayout(indexBox);
    grid->setContentsMargins(6, 4, 6, 4);
    grid->addWidget(peakLabel, 0, 0);
    grid->addWidget(spin_, 0, 1);
    grid->addWidget(totalLabel, 1, 0);
    grid->addWidget(count_, 1, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(indexBox);
    bottom->addStretch(1);
    bottom->addWidget(close, 0, Qt::AlignBottom);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addLayout(top);
    layout->addWidget(lines_, 1);
    layout->addLayout(bottom);

    connect(spin_, qOverload<int>(&QSpinBox::valueChanged), this,
            [this](int v) { setIndexValue(v); });
    connect(&notifier_, &Notifier::peakListChanged, this,
            [this](QWidget* view, TFrameDocument* doc) { refresh(view, doc); });
    connect(&notifier_, &Notifier::currentPeakChanged, this,
            [this](int, TFrameDocument* doc) { currentPeakChanged(doc); });

    // Clicks anywhere in the window count for the activation by a click.
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
    lines_->viewport()->installEventFilter(this);

    if (parent) {
        const QPoint at = dialogUnits(font(), 258, 12);
        move(parent->mapToGlobal(QPoint(0, 0)) + at);
    }
    syncSpin();
}

ADPickList::~ADPickList() {
    // The shown list belongs to a document; nothing of it may be touched any more (at the
    // program's end the documents may be gone first). A listener left in a live document finds
    // the dialog gone and does nothing.
    document_ = nullptr;
}

void ADPickList::follow(TFrameDocument* document) {
    if (document == document_ && (documentListener_ != 0 || !document)) return;
    // A document the dialog still shows is alive: it is forgotten before it closes.
    if (document_ && documentListener_ != 0) document_->removeListener(documentListener_);
    documentListener_ = 0;
    document_ = document;
    if (!document_) return;
    QPointer<ADPickList> self(this);
    documentListener_ = document_->addListener([self](int what) {
        // The counts and the title change nothing the dialog shows of a peak.
        if (!self || what == TFrameDocument::kNotifyCounts || what == TFrameDocument::kNotifyTitle)
            return;
        self->refresh(self->view_, self->document_);
    });
}

void ADPickList::syncSpin() {
    QSignalBlocker block(spin_);
    if (indexMaximum_ >= indexMinimum_) {
        spin_->setRange(indexMinimum_, indexMaximum_);
        spin_->setValue(indexValue_);
    } else {
        spin_->setRange(indexMinimum_, indexMinimum_);
        spin_->setValue(indexMinimum_);
    }
}

void ADPickList::refresh(QWidget* view, TFrameDocument* document) {
    QWidget* next = view ? view : creatorView_.data();
    if (next != view_) {
        disconnect(viewGone_);
        viewGone_ = {};
    }
    view_ = next;
    if (view_ && !viewGone_) {
        // The view goes with its window and its document: the list must not outlive it.
        viewGone_ = connect(view_, &QObject::destroyed, this, [this] { forget(); });
    }
    title_->setText(spectrumWindowTitle(view_));
    title_->setCursorPosition(0);
    follow(document);

    const TPicList* list = document_ ? &document_->peaks : nullptr;
    const int i = list ? std::max<int>(list->currentIndex, 0) : 0;
    const int n = list ? list->count() : 0;
    indexMinimum_ = 1;
    indexMaximum_ = n;
    indexValue_ = n < i + 1 ? 1 : i + 1;
    syncSpin();
    count_->setText(QString::number(n));
    fillLines();
}

void ADPickList::fillLines() {
    lines_->clear();
    if (!document_) return;
    for (const std::string& s : peakParameterLines(document_->peaks, indexValue_))
        lines_->addItem(QString::fromStdString(s));
}

bool ADPickList::currentPeakChanged(TFrameDocument* document) {
    if (updating_ || !document_ || document != document_) return false;
    refresh(view_, document_);
    return true;
}

void ADPickList::setIndexValue(int value) {
    if (indexMaximum_ >= indexMinimum_) value = std::clamp(value, indexMinimum_, indexMaximum_);
    indexValue_ = value;
    syncSpin();
    if (!document_) return;
    fillLines();
    TPicList& list = document_->peaks;
    if (list.empty()) return;
    const int k = std::clamp(value - 1, 0, list.count() - 1);
    list.currentIndex = static_cast<int16_t>(k);
    updating_ = true;
    emit notifier_.currentPeakChanged(k, document_);
    updating_ = false;
}

void ADPickList::forget() {
    follow(nullptr);
    disconnect(viewGone_);
    viewGone_ = {};
    lines_->clear();
    indexMinimum_ = 1;
    indexMaximum_ = 0;
    indexValue_ = 1;
    syncSpin();
    count_->setText(QStringLiteral("0"));
}

void ADPickList::forgetDocument(const TFrameDocument* document) {
    if (document && document == document_) forget();
}

void ADPickList::clickActivated() {
    // The view that owns the shown list moves its marker to the list's current peak; every
    // other receiver ignores a list that is not its own.
    if (!document_ || !view_) return;
    updating_ = true;
    emit notifier_.currentPeakChanged(Notifier::kMoveMarkerToCurrent, document_);
    updating_ = false;
}

bool ADPickList::event(QEvent* e) {
    switch (e->type()) {
        case QEvent::WindowActivate:
            if (QGuiApplication::mouseButtons() != Qt::NoButton) {
                activationArmed_ = false;
                clickActivated();
            } else {
                // The press that caused the activation may reach the window after it.
                activationArmed_ = true;
                activatedAt_.start();
            }
            break;
        case QEvent::WindowDeactivate:
            activationArmed_ = false;
            break;
        case QEvent::MouseButtonPress:
        case QEvent::KeyPress:
            eventFilter(this, e);
            break;
        default:
            break;
    }
    return QDialog::event(e);
}

bool ADPickList::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::MouseButtonPress) {
        if (activationArmed_ && activatedAt_.elapsed() < kClickActivationMs) clickActivated();
        activationArmed_ = false;
    } else if (e->type() == QEvent::KeyPress) {
        activationArmed_ = false;
    }
    return QDialog::eventFilter(watched, e);
}

void ADPickList::closeEvent(QCloseEvent* e) {
    forget();
    QDialog::closeEvent(e);
}

PeakListDialogOwner::PeakListDialogOwner(Notifier& notifier, QWidget* dialogParent)
    : notifier_(notifier), dialogParent_(dialogParent) {}

PeakListDialogOwner::~PeakListDialogOwner() {
    delete dialog_.data();
}

ADPickList* PeakListDialogOwner::show(QWidget* view) {
    if (!dialog_) {
        dialog_ = new ADPickList(notifier_, view, dialogParent_);
        dialog_->show();
    } else {
        dialog_->setWindowState(dialog_->windowState() & ~Qt::WindowMinimized);
        dialog_->show();
        dialog_->raise();
        dialog_->activateWindow();
    }
    return dialog_;
}

void PeakListDialogOwner::documentClosed(const TFrameDocument* document) {
    if (dialog_) dialog_->forgetDocument(document);
}

}  // namespace zev
