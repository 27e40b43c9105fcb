/*
 * Shows one document's spectrum in a window and turns mouse, keyboard and menu commands into
 * changes of its plot. The plot object holds the visible window, marker and attributes, and is
 * rebuilt when the record or the widget size changes, carrying those settings over. Full pictures
 * are drawn into an off-screen canvas, which the paint event copies out; a stale flag requests a
 * redraw. Marker moves and the incremental repaint draw straight on a canvas that is still
 * current. Commands pass through one dispatcher, which synchronises the plot with the document
 * first and afterwards either marks the canvas stale or leaves repainting to the callee.
 */
#include "display/ui/spectrum_view.h"

#include <QBuffer>
#include <QDrag>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QStyleHints>
#include <QUrl>
#include <algorithm>
#include <cstdlib>

#include <sys/mman.h>

#include "display/ui/comments_dialog.h"
#include "display/ui/energy_input.h"
#include "display/view_texts.h"
#include "display/window_commands.h"
#include "peaks/peak_engine.h"
#include "peaks/smoothing.h"
#include "platform/atomic_file.h"
#include "platform/interaction.h"
#include "platform/numbers.h"
#include "platform/ui/command_ids.h"
#include "platform/ui/notifier.h"
#include "spectrum/spectrum_document.h"
#include "spectrum/spectrum_record.h"

namespace zev {

namespace {

// A canvas of the window's size is megabytes that the kernel maps page by page at their first
// touch: thousands of faults in the first frame's fill. On memory that asks for huge pages (the
// system grants them on request, if at all) the same fill takes a handful. The rows are laid as
// the image lays its own.
QImage newCanvas(QSize size) {
    // The block is aligned to 2 MiB and its size rounded up to a multiple of that, because
    // aligned_alloc may demand such a size. A 1920x1080 window needs 7680 * 1080 = 8294400 bytes,
    // which rounds up to four blocks, 8388608 bytes. A canvas below 2 MiB, such as 700x700 with
    // 1960000 bytes, is left to Qt, as is one whose allocation fails. The pixels start
    // uninitialised, so the caller has to fill them.
    constexpr size_t kHugePage = size_t{2} << 20;
    const QImage::Format format = QImage::Format_RGB32;
    if (size.isEmpty()) return QImage(size, format);
    const size_t rowBytes = size_t(size.width()) * 4;
    const size_t bytes = rowBytes * size_t(size.height());
    if (bytes < kHugePage) return QImage(size, format);
    const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* data = std::aligned_alloc(kHugePage, rounded);
    if (!data) return QImage(size, format);
    (void)madvise(data, rounded, MADV_HUGEPAGE);
    // The image does not own external memory by itself; the cleanup function frees the block when
    // the last QImage sharing it goes away. It has to be std::free to match aligned_alloc.
    return QImage(
        static_cast<uchar*>(data), size.width(), size.height(), static_cast<qsizetype>(rowBytes),
        format, [](void* p) { std::free(p); }, data);
}

// This list is the gate for both handleCommand and commandState. A new command needs an entry here
// as well as a case in handleCommand: without the entry it is reported as not handled, and without
// the case it is swallowed with no effect.
bool isViewCommand(int id) {
    switch (id) {
        case cmd::Compress:
        case cmd::MarkerToCentre:
        case cmd::Unfold:
        case cmd::WholeSpectrum:
        case cmd::Identification:
        case cmd::DrawLine:
        case cmd::DrawHistogram:
        case cmd::DrawPoints:
        case cmd::Grid:
        case cmd::Appearance:
        case cmd::Comments:
        case cmd::ShowProtocol:
        case cmd::AddToProtocol:
        case cmd::ZoomIn:
        case cmd::ZoomOut:
        case cmd::Logarithm:
        case cmd::AutoScale:
        case cmd::Compensation:
        case cmd::EnergyFromMarker:
        case cmd::EnergyToMarker:
        case cmd::Localize:
        case cmd::MarkLeft:
        case cmd::MarkRight:
        case cmd::CancelMark:
        case cmd::CancelAllMarks:
        case cmd::PeakSearch:
        case cmd::SmoothGraph:
        case cmd::IdentificationTolerance:
        case cmd::PeakSearchSettings:
        case cmd::PeakParameters:
        case cmd::Stretch:
        case cmd::SmoothingFilter:
        case cmd::FileSave:
        case cmd::Repaint:
        case TFrame_view::kApplyInputs:
        case TFrame_view::kApplyInputsAlt:
            return true;
        default:
            return false;
    }
}

// Commands after which the plot no longer follows the unfolded peak.
bool clearsFollowPeak(int id) {
    switch (id) {
        case cmd::Compress:
        case cmd::MarkerToCentre:
        case cmd::WholeSpectrum:
        case cmd::Stretch:
            return true;
        default:
            // These two tests depend on the numeric order of the command ids. An id inserted
            // between the ends of a range joins it silently, and renumbering can change which
            // commands drop the followed peak.
            return (id >= cmd::ZoomIn && id <= cmd::Compensation) ||
                   (id >= cmd::EnergyFromMarker && id <= cmd::PeakSearch);
    }
}

// The standard 16-colour palette of the bitmap files.
QList<QRgb> sixteenColours() {
    return {qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
            qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
            qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
            qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};
}

}  // namespace

// The search goes up from the widget itself, then into an MDI subwindow's content, and last down
// to the first view among the descendants. So an input field inside a view finds that view, and a
// container around a view finds it too. A null widget skips the loop and gives null.
TFrame_view* frameViewOf(QWidget* w) {
    for (QWidget* p = w; p; p = p->parentWidget())
        if (auto* v = qobject_cast<TFrame_view*>(p)) return v;
    if (!w) return nullptr;
    if (auto* sub = qobject_cast<QMdiSubWindow*>(w))
        if (auto* v = qobject_cast<TFrame_view*>(sub->widget())) return v;
    return w->findChild<TFrame_view*>();
}

TFrame_view::TFrame_view(TFrameDocument& document, int standardIndex, ViewContext& context,
                         QWidget* parent)
    : QWidget(parent),
      document_(document),
      standardIndex_(standardIndex),
      ctx_(context),
      appearance_(*this, standardIndex, context),
      markup_(*this, context),
      fonts_(PlotFonts::make()) {
    setObjectName(QStringLiteral("TFrame_view"));
    setFocusPolicy(Qt::StrongFocus);
    // Qt does not erase the background before painting, so paintEvent has to cover the whole
    // widget; the canvas has the widget's size for that reason.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(120, 90);

    // The inputs are sized from the window font: with characters 8 wide and 16 high each becomes 6
    // * 8 + 4 = 52 by 16 * 3 / 2 = 24 pixels. Both must exist before rebuildPlot, which hands them
    // to the plot's callbacks and writes the energies into them.
    const int cw = fonts_.charWidth(), chh = fonts_.charHeight();
    for (int id : {kFromInputId, kToInputId}) {
        auto* input = new TInput(id, this);
        input->setFont(fonts_.window);
        input->setFixedSize(6 * cw + 4, chh * 3 / 2);
        connect(input, &TInput::committed, this,
                [this](int) { handleCommand(kApplyInputs, false); });
        (id == kFromInputId ? fromInput_ : toInput_) = input;
    }

    rebuildPlot();
    appearance_.loadInitial();
    placeInputs(false);
    // A window opened on a spectrum already read (Open, a dropped file) shows it scaled to its
    // counts, as one copied or loaded into an existing window does.
    if (const double top = largestCount(); top > 0) plot_->attributes().autoscale(top);

    // The callback captures this view, so the destructor has to remove it by the id kept here. The
    // notifier connections below need no such care, since Qt drops them together with their
    // context object.
    listenerId_ = document_.addListener([this](int what) { documentChanged(what); });
    if (Notifier* n = ctx_.notifier) {
        // A null view addresses the record to every open view; otherwise just the named one takes
        // it.
        connect(n, &Notifier::applyAppearance, this, [this](QWidget* view, const QByteArray& r) {
            if (view == nullptr || view == this) appearance_.applyRecord(r);
        });
        connect(n, &Notifier::paintPlotToBmp, this,
                [this](QWidget* view, const QString& path, bool* ok) {
                    // The signal reaches each connected view, so one that is not addressed must
                    // leave both the file and the result flag alone.
                    if (view != this) return;
                    const bool done = paintToBmp(path);
                    if (ok) *ok = done;
                });
        connect(n, &Notifier::currentPeakChanged, this, [this](int index, TFrameDocument* doc) {
            if (doc != &document_) return;
            syncPlot();
            markup_.selectPeak(index);
        });
    }
    setWindowTitle(QString::fromStdString(document_.title()));
}

TFrame_view::~TFrame_view() {
    // Closing the window moves the focus out of an input, which would commit it into a view
    // that is half gone.
    fromInput_->disconnect(this);
    toInput_->disconnect(this);
    // Saved in the destructor's body because the members, the plot with its attributes among them,
    // are still alive here.
    appearance_.save();
    if (listenerId_) document_.removeListener(listenerId_);
}

// The document hands out a const record, while smoothing, the comment dialog and the plot need a
// writable one. Whoever changes it through this pointer has to tell the document, as the callers
// do with countsChanged or setDirty. The result is null when the document has no record.
Frame_qel* TFrame_view::record() const {
    return const_cast<Frame_qel*>(document_.record());
}

// Compares just the record's address. New contents in the same record are not noticed here; they
// arrive through documentChanged, which rebuilds without asking.
void TFrame_view::syncPlot() {
    if (!plot_ || plot_->spectrum() != record()) rebuildPlot();
}

// Replaces the plot object for the present record and widget size, keeping the marker, followed
// peak and attributes of the old one. References to the old plot or its attributes dangle
// afterwards, so callers take them after syncPlot.
void TFrame_view::rebuildPlot() {
    Frame_qel* record = this->record();
    PlotRect client{0, 0, width(), height()};
    const int marker = plot_ ? plot_->markerChannel() : 0;
    const int follow = plot_ ? plot_->followPeak : 0;
    // Taken by value, because the assignment below destroys the old plot whose attributes these
    // are.
    Graf_Par copy = plot_ ? plot_->attributes() : Graf_Par{};
    plot_ = std::make_unique<Ind_qel>(record, &document_.peaks, client, fonts_.charWidth(),
                                      fonts_.charHeight(), &copy);
    plot_->setMarkerChannel(marker);
    plot_->followPeak = follow;
    auto show = [](TInput* input) {
        return [input](const std::string& text) {
            const QString t = QString::fromStdString(text);
            if (input->text() != t) input->setText(t);
        };
    };
    // From here on the plot reports changes of its window by writing the inputs. That matters
    // because renderFull reads the window back from their text.
    plot_->showFrom = show(fromInput_);
    plot_->showTo = show(toInput_);
    if (record) {
        // Three decimals are kept, so 661.6571 is shown as "661.657", and the next full paint sets
        // the window from that rounded text.
        show(fromInput_)(cformat("%-4.3f", static_cast<double>(copy.energyFrom)));
        show(toInput_)(cformat("%-4.3f", static_cast<double>(copy.energyTo)));
    }
}

void TFrame_view::documentChanged(int what) {
    // A new title changes nothing in the picture, so the plot and the canvas are kept.
    if (what == TFrameDocument::kNotifyTitle) {
        setWindowTitle(QString::fromStdString(document_.title()));
        return;
    }
    rebuildPlot();
    // Another spectrum is shown whole on its own counts, however it came into the window.
    if (what == TFrameDocument::kNotifyNewSpectrum && plot_ && document_.record())
        plot_->attributes().autoscale(largestCount());
    invalidatePlot();
}

// Gives 0 without a record or with an empty one, since max_element on an empty range has nothing
// to dereference.
double TFrame_view::largestCount() const {
    const Frame_qel* r = document_.record();
    if (!r || r->displayCounts.empty()) return 0.0;
    return *std::max_element(r->displayCounts.begin(), r->displayCounts.end());
}

// Right-aligns the first input with the plot's left edge and the second with its right edge,
// either just inside the top or just under the bottom. Under the plot the first is kept from
// leaving the window: with the edge at 40 and a width of 52 it would start at -12 and is put at 0.
void TFrame_view::placeInputs(bool belowPlot) {
    if (!plot_) return;
    const PlotRect& r = plot_->plotRect();
    const int w = fromInput_->width();
    if (belowPlot) {
        fromInput_->move(std::max(r.left - w, 0), r.bottom + 1);
        toInput_->move(r.right - w, r.bottom + 1);
    } else {
        fromInput_->move(r.left - w, r.top + 1);
        toInput_->move(r.right - w, r.top + 1);
    }
}

// Just marks the canvas and asks Qt for a paint event. Several calls before that event therefore
// cost a single full redraw.
void TFrame_view::invalidatePlot() {
    canvasStale_ = true;
    update();
}

void TFrame_view::applyInputs() {
    if (!plot_ || plot_->hidden()) return;
    plot_->setLowerByEnergy(textToNumber(fromInput_->text().toStdString()));
    plot_->setUpperByEnergy(textToNumber(toInput_->text().toStdString()));
}

// Draws the whole picture anew, allocating a canvas when the size has changed. The fill comes
// first since a new canvas holds undefined pixels and a reused one the old picture. For an empty
// widget the canvas is null and the stale flag stays set, so the next request tries again.
void TFrame_view::renderFull() {
    if (canvas_.size() != size()) canvas_ = newCanvas(size());
    if (canvas_.isNull()) return;
    syncPlot();
    const Ofor& look = plot_->attributes().appearance;
    canvas_.fill(toQColor(look.backgroundColour));
    if (document_.record() && !plot_->hidden()) {
        // The visible window always follows the text of the two inputs.
        applyInputs();
        QPainter p(&canvas_);
        PlotPainter::paint(p, *plot_, fonts_);
    }
    canvasStale_ = false;
}

// The returned image shares its pixels with the canvas until one of them is modified; later
// drawing on the canvas leaves the caller's copy as it was.
QImage TFrame_view::currentImage() {
    if (canvasStale_ || canvas_.size() != size()) renderFull();
    return canvas_;
}

void TFrame_view::paintEvent(QPaintEvent*) {
    if (canvasStale_ || canvas_.size() != size()) renderFull();
    QPainter p(this);
    p.drawImage(0, 0, canvas_);
}

void TFrame_view::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    if (!document_.record()) return;
    rebuildPlot();
    placeInputs(true);
    invalidatePlot();
}

void TFrame_view::renderPlot(QPainter& painter, QSize size, bool print) const {
    if (!plot_ || plot_->hidden()) return;
    // On a printer at 600 dpi the scale is 600 / 96 = 6.25 and the fonts are made anew for it. Up
    // to and including 1.5, that is 144 dpi, the window's own fonts serve.
    const double scale = painter.device() ? painter.device()->logicalDpiY() / 96.0 : 1.0;
    const PlotFonts fonts = scale > 1.5 ? PlotFonts::make(scale) : fonts_;
    renderPlotCopy(painter, *plot_, size, fonts, print);
}

void TFrame_view::paintMarkerOnCanvas(bool withReadout) {
    if (!plot_) return;
    MarkerScene scene = plot_->paintMarker(withReadout, fonts_.widthFn());
    // With a full repaint pending the marker is drawn by it; the line on the old picture must
    // not be touched.
    if (canvasStale_ || canvas_.size() != size()) return;
    QPainter p(&canvas_);
    PlotPainter(p, fonts_, plot_->attributes().appearance).marker(scene);
    // Only the marker's column and the readout strip changed: the window copies just those.
    QRegion changed;
    if (scene.drawLine) {
        // Half the line width plus one pixel of margin: a width of 3 gives 3 / 2 + 1 = 2, so the
        // columns x - 2 to x + 2 are copied. A width of 0 counts as 1 and gives three columns.
        const int half = std::max<int>(plot_->attributes().appearance.markerWidth, 1) / 2 + 1;
        changed += QRect(QPoint(scene.x - half, std::min(scene.y1, scene.y2)),
                         QPoint(scene.x + half, std::max(scene.y1, scene.y2)));
    }
    if (scene.readout) {
        const PlotRect& s = scene.readout->strip;
        changed += QRect(QPoint(s.left - 1, s.top - 1), QPoint(s.right, s.bottom));
    }
    if (!changed.isEmpty()) update(changed);
}

// The marker is drawn by exclusive-or, so painting it a second time at the old channel removes it.
// The channel may change only between the two calls; otherwise the old line stays on the canvas.
// The readout strip is requested just for the new position.
void TFrame_view::moveMarkerTo(int channel) {
    if (!plot_ || plot_->hidden()) return;
    paintMarkerOnCanvas(false);
    plot_->setMarkerChannel(channel);
    paintMarkerOnCanvas(true);
}

void TFrame_view::setMarkerFromX(int x) {
    if (!plot_) return;
    // An x without a channel leaves the marker where it is.
    auto c = plot_->channelAtX(x);
    if (!c) return;
    moveMarkerTo(*c);
}

void TFrame_view::mousePressEvent(QMouseEvent* e) {
    syncPlot();
    const int x = static_cast<int>(e->position().x());
    const bool ctrl = (e->modifiers() & Qt::ControlModifier) != 0;
    if (e->button() == Qt::LeftButton) {
        setFocus(Qt::MouseFocusReason);
        if (!plot_) return;
        // A click by hand ends the following of an unfolded peak, as the commands in
        // clearsFollowPeak do.
        plot_->followPeak = 0;
        setMarkerFromX(x);
        markup_.takeNearestAsCurrent();
        pressPos_ = e->position().toPoint();
        // Only arms the drag; mouseMoveEvent starts it once the pointer has gone far enough, so a
        // plain click just moves the marker.
        dragArmed_ = true;
    } else if (e->button() == Qt::RightButton) {
        if (!plot_) return;
        // The click is a command of its own: its messages are not those of the last one.
        if (ctx_.ui) ctx_.ui->beginCommand();
        setMarkerFromX(x);
        // Ctrl is taken from the mouse event itself instead of asking the keyboard again.
        handleCommand(cmd::Localize, ctrl);
    }
}

void TFrame_view::mouseMoveEvent(QMouseEvent* e) {
    if (!dragArmed_ || !(e->buttons() & Qt::LeftButton)) return;
    // The distance is the sum of both axes: from (100, 50) to (104, 53) it is 7, which does not
    // start a drag if the system's threshold is 10.
    if ((e->position().toPoint() - pressPos_).manhattanLength() <
        QGuiApplication::styleHints()->startDragDistance())
        return;
    // Cleared before the checks below, so one press makes at most one attempt, even if there is no
    // file to offer.
    dragArmed_ = false;
    // The document's file goes out as a file drag; a window whose file does not exist on disk
    // offers nothing.
    const auto& path = document_.path();
    std::error_code ec;
    // The error_code overload reports a failed file query as false instead of throwing out of the
    // event handler.
    if (!path || !path->is_absolute() || !std::filesystem::is_regular_file(*path, ec)) return;
    auto* mime = new QMimeData;
    mime->setUrls({QUrl::fromLocalFile(QString::fromStdString(path->string()))});
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->exec(Qt::CopyAction);
}

void TFrame_view::keyPressEvent(QKeyEvent* e) {
    syncPlot();
    if (!plot_ || plot_->hidden()) {
        QWidget::keyPressEvent(e);
        return;
    }
    const bool ctrl = (e->modifiers() & Qt::ControlModifier) != 0;
    const bool keypad = (e->modifiers() & Qt::KeypadModifier) != 0;
    // Done before the arrow keys are handled, so that a step starts from a channel in the visible
    // window.
    plot_->bringMarkerIntoWindow();
    Graf_Par& a = plot_->attributes();
    switch (e->key()) {
        case Qt::Key_Left:
            moveMarkerTo(plot_->markerChannel() - (ctrl ? 10 : 1));
            return;
        case Qt::Key_Right:
            moveMarkerTo(plot_->markerChannel() + (ctrl ? 10 : 1));
            return;
        case Qt::Key_Up:
            plot_->followPeak = 0;
            a.stepScale(ctrl ? -5 : -1);
            invalidatePlot();
            return;
        case Qt::Key_Down:
            plot_->followPeak = 0;
            a.stepScale(ctrl ? 5 : 1);
            invalidatePlot();
            return;
        case Qt::Key_Plus:
            // Plus and minus act just from the keypad; those of the main keyboard go on to the
            // base class.
            if (!keypad) break;
            plot_->followPeak = 0;
            zoomIn(*plot_);
            invalidatePlot();
            return;
        case Qt::Key_Minus:
            if (!keypad) break;
            plot_->followPeak = 0;
            zoomOut(*plot_);
            invalidatePlot();
            return;
        default:
            break;
    }
    QWidget::keyPressEvent(e);
}

std::optional<CommandState> TFrame_view::commandState(int id) const {
    // These cases stand before the general test because FileSave and PeakParameters are view
    // commands too and would otherwise get the default state. An empty result means that the id is
    // not this view's business.
    switch (id) {
        case cmd::FileSave:
        case cmd::WindowCloseAll:
            return CommandState{false, std::nullopt};
        case cmd::PeakParameters:
            return CommandState{!document_.peaks.empty(), std::nullopt};
        default:
            if (isViewCommand(id)) return CommandState{};
            return std::nullopt;
    }
}

bool TFrame_view::handleCommand(int id) {
    const bool ctrl =
        (QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier) != Qt::NoModifier;
    return handleCommand(id, ctrl);
}

// Returns false just for ids outside isViewCommand. With a hidden plot or no record the command
// counts as handled, though nothing is done. Cases that end in break change the plot and fall
// through to invalidatePlot; those that return leave any repainting to the code they call.
bool TFrame_view::handleCommand(int id, bool ctrl) {
    if (!isViewCommand(id)) return false;
    // Must precede the references below, since it may replace the plot object.
    syncPlot();
    if (!plot_ || plot_->hidden() || !document_.record()) return true;
    Ind_qel& plot = *plot_;
    Graf_Par& a = plot.attributes();
    if (clearsFollowPeak(id)) plot.followPeak = 0;
    plot.bringMarkerIntoWindow();
    const int m = plot.markerChannel();

    switch (id) {
        case cmd::ZoomIn:
            a.stepScale(ctrl ? 5 : 1);
            break;
        case cmd::ZoomOut:
            a.stepScale(ctrl ? -5 : -1);
            break;
        case cmd::Logarithm:
            a.logMode = a.logMode ? 0 : 1;
            break;
        case cmd::AutoScale: {
            // With Ctrl the scale is fitted to the count under the marker, otherwise to the
            // largest count of the spectrum.
            a.autoscale(ctrl ? plot.countAt(m) : largestCount());
            break;
        }
        case cmd::Compensation:
            plot.compensate(!ctrl);
            break;
        case cmd::DrawLine:
            a.drawMode = kDrawLine;
            break;
        case cmd::DrawHistogram:
            a.drawMode = kDrawFilled;
            break;
        case cmd::DrawPoints:
            a.drawMode = kDrawBars;
            break;
        case cmd::Grid:
            a.gridOn = a.gridOn ? 0 : 1;
            break;
        case cmd::EnergyFromMarker:
            energyFromMarker(plot);
            break;
        case cmd::EnergyToMarker:
            energyToMarker(plot);
            break;
        case cmd::Stretch:
            stretchWindow(plot, ctrl ? 50 : 5);
            break;
        case cmd::Compress:
            compressWindow(plot, ctrl ? 50 : 5);
            break;
        case cmd::MarkerToCentre:
            markerToCentre(plot);
            break;
        case cmd::Unfold:
            plot.unfoldToNearestPeak();
            break;
        case cmd::WholeSpectrum:
            showWholeSpectrum(plot,
                              ctx_.settings ? ctx_.settings->allSpChNumber : kDefaultAllSpChNumber);
            break;
        case cmd::MarkLeft:
            markup_.markLeft();
            break;
        case cmd::MarkRight:
            markup_.markRight();
            break;
        case cmd::CancelMark:
            markup_.cancelAtMarker();
            return true;
        case cmd::CancelAllMarks:
            markup_.cancelAll();
            return true;
        case cmd::Localize:
            markup_.localizeAtMarker(ctrl);
            return true;
        case cmd::PeakSearch:
            markup_.search();
            return true;
        case cmd::PeakParameters:
            markup_.showPeakList();
            return true;
        case cmd::Identification:
            markup_.identify();
            return true;
        case cmd::IdentificationTolerance:
        case cmd::PeakSearchSettings:
        case cmd::SmoothingFilter:
        case cmd::ShowProtocol:
        case cmd::AddToProtocol:
            ctx_.host.openDialog(this, document_, id);
            return true;
        case cmd::SmoothGraph:
            smoothGraph();
            // smoothGraph changes the counts without telling anyone, so the notification has to
            // follow it.
            document_.countsChanged();
            return true;
        case cmd::Appearance:
            appearance_.edit();
            return true;
        case cmd::Comments:
            commentsCommand();
            return true;
        case cmd::FileSave:
            ctx_.host.save(document_);
            return true;
        case cmd::Repaint:
            incrementalRepaint();
            return true;
        case kApplyInputs:
        case kApplyInputsAlt:
            applyInputs();
            break;
        default:
            return true;
    }
    invalidatePlot();
    return true;
}

// Draws the curve over the picture already on the canvas, which works only while that canvas is
// current. The stale flag is left clear and plain update() is used: invalidatePlot would throw the
// result away and force a full redraw.
void TFrame_view::incrementalRepaint() {
    Graf_Par& a = plot_->attributes();
    if (canvasStale_ || canvas_.size() != size()) {
        // A full paint is due anyway; it draws over a clean picture.
        a.drawMode = kDrawFilled;
        update();
    } else {
        a.fastRedraw = 1;
        QPainter p(&canvas_);
        PlotPainter::paint(p, *plot_, fonts_);
        update();
    }
    document_.setDirty(true);
}

// Smooths the record's counts in place, so repeating the command smooths the already smoothed
// values again. The weights come from the shared peak environment if there is one; otherwise the
// view creates its own on first use and keeps them for later calls.
void TFrame_view::smoothGraph() {
    Frame_qel* record = this->record();
    if (!record) return;
    SmoothingWeights* weights = ctx_.peakEnv ? &ctx_.peakEnv->smoothing : nullptr;
    if (!weights) {
        if (!ownSmoothing_) ownSmoothing_ = std::make_unique<SmoothingWeights>();
        weights = ownSmoothing_.get();
    }
    std::optional<WaitCursor> wait;
    if (ctx_.ui) wait.emplace(*ctx_.ui);
    // Every channel of the spectrum, whatever its length.
    smoothCounts(std::span<int32_t>(record->displayCounts), *weights);
}

void TFrame_view::commentsCommand() {
    Frame_qel* record = this->record();
    if (!record) return;
    ADInfo1 dialog(*record, document_.path().value_or(std::filesystem::path{}), this);
    dialog.help = [this](int context) { ctx_.host.dialogHelp(context); };
    if (dialog.exec() != QDialog::Accepted) return;
    const std::string bytes = commentForStorage(dialog.comment().toStdString());
    // The comparison is made in the stored form, so accepting the dialog with an unchanged comment
    // does not mark the document as modified.
    if (bytes != record->commentBytes()) {
        record->setCommentBytes(bytes);
        document_.setDirty(true);
    }
}

// Renders a separate image at the window's size, leaving the canvas untouched, and reduces it to
// the sixteen colours. A hidden plot or an empty window counts as a failure, and shows the same
// message as a failed write.
bool TFrame_view::paintToBmp(const QString& path) {
    syncPlot();
    bool ok = false;
    if (plot_ && !plot_->hidden() && width() > 0 && height() > 0) {
        QImage image(size(), QImage::Format_RGB32);
        {
            // The inner block ends the painter before the image is converted.
            QPainter p(&image);
            renderPlot(p, size(), false);
        }
        const QImage sixteen =
            image.convertToFormat(QImage::Format_Indexed8, sixteenColours(), Qt::ThresholdDither);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // The bitmap is encoded in memory first; if that fails, the file is not touched.
        ok =
            sixteen.save(&buffer, "BMP") &&
            writeFileAtomic(path.toStdString(),
                            std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    }
    if (!ok && ctx_.ui)
        ctx_.ui->message("Ошибка записи BMP - файла", "", Buttons::Ok, Icon::Exclamation);
    return ok;
}

}  // namespace zev
