#pragma once
// The view of a spectrum document inside its MDI child window: the plot with its two energy
// inputs, the view's commands, mouse and keys, the marker, the comments dialog, the BMP export
// and the messages between windows through the application's notifier. The peaks marked by hand
// are `PeakMarkup`'s, the look and its file `ViewAppearance`'s.
//
// The plot is painted into a backing image the size of the window; the window shows that
// image. This keeps the system's way of drawing: the marker is an exclusive-or line that a
// second paint removes, and the incremental repaint during an accumulation draws over the last
// picture without repainting the grid.
#include <QImage>
#include <QPoint>
#include <QWidget>
#include <filesystem>
#include <memory>
#include <optional>

#include "display/plot_settings.h"
#include "display/spectrum_plot.h"
#include "display/ui/peak_markup.h"
#include "display/ui/plot_painter.h"
#include "display/ui/view_appearance.h"
#include "display/view_settings.h"
#include "platform/ui/command_target.h"

namespace zev {

class Interaction;
class Notifier;
class TFrameDocument;
class TInput;
class Frame_qel;
class SmoothingWeights;
struct PeakEnv;

// The commands of a view whose work lives in other subsystems. The application implements it
// once for every view; it outlives them.
class ViewHost {
  public:
    virtual ~ViewHost() = default;
    // The peak search command on the view's document (10049): the search over the whole
    // spectrum, then the identification of the lines and the reference peak, under the wait
    // cursor. The view only repaints and shows the peak list afterwards.
    virtual void peakSearch(TFrameDocument& doc) = 0;
    // Identification of the document's peaks; false when there is nothing to identify with
    // (then nothing was done).
    virtual bool identify(TFrameDocument& doc) = 0;
    // Creates, shows or refreshes the program's one peak list dialog for this view.
    virtual void showPeakList(QWidget* view, TFrameDocument& doc) = 0;
    // Commands whose dialogs belong elsewhere: 10052, 10054, 10070, 10030, 10031.
    virtual void openDialog(QWidget* view, TFrameDocument& doc, int command) = 0;
    // 24333: saves the document.
    virtual void save(TFrameDocument& doc) = 0;
    // "Справка" of the view's dialogs: a context of the dialog help book (93, 98).
    virtual void dialogHelp(int context) = 0;
};

// What the view needs from the program around it. The application fills one and hands the same
// object to every view.
struct ViewContext {
    explicit ViewContext(ViewHost& h) : host(h) {}

    Interaction* ui = nullptr;
    Notifier* notifier = nullptr;
    const ViewSettings* settings = nullptr;
    // The peak engine's shared state (localization); the smoothing weights for the graph's
    // smoothing come from it too.
    PeakEnv* peakEnv = nullptr;
    // The program directory, where the standard windows keep their appearance files.
    std::filesystem::path programDir;
    ViewHost& host;
    // The look last given to all windows with "Для всех окон" in this session: windows opened
    // afterwards start with it (a standard window's own appearance file still comes first).
    // Null: every window starts with the default look.
    std::optional<Ofor>* appearanceForNewWindows = nullptr;
};

// TFrame_view (вид кадра): the spectrum view window, the plot of one document and its commands.
class TFrame_view : public QWidget, public CommandTarget {
    Q_OBJECT
  public:
    // Control ids of the two inputs; both commit through command 400.
    static constexpr int kFromInputId = 101;
    static constexpr int kToInputId = 102;
    static constexpr int kApplyInputs = 400;
    static constexpr int kApplyInputsAlt = 401;

    // `standardIndex` 0..3 gives the window its appearance file (read now, written when the
    // view is destroyed); other windows have none.
    TFrame_view(TFrameDocument& document, int standardIndex, ViewContext& context,
                QWidget* parent = nullptr);
    ~TFrame_view() override;

    TFrameDocument& document() const { return document_; }
    int standardIndex() const { return standardIndex_; }
    Ind_qel* plot() const { return plot_.get(); }
    TInput* fromInput() const { return fromInput_; }
    TInput* toInput() const { return toInput_; }
    const PlotFonts& fonts() const { return fonts_; }
    ViewAppearance& appearance() { return appearance_; }
    const ViewAppearance& appearance() const { return appearance_; }
    PeakMarkup& markup() { return markup_; }
    // The document's record, which the view's commands change in place. The document owns it
    // and may replace it (a revert, a failed load); the view never opens it on its own.
    Frame_qel* record() const;

    // CommandTarget. The Ctrl state is read from the keyboard at the moment of the command.
    bool handleCommand(int id) override;
    std::optional<CommandState> commandState(int id) const override;
    // The same with an explicit Ctrl state.
    bool handleCommand(int id, bool ctrl);

    // 449: paints the plot into a 16-colour BMP of the window's size; false (with the message)
    // when the file cannot be written.
    bool paintToBmp(const QString& path);
    // The plot as painted now, for printing and export (`print`: black on white).
    void renderPlot(QPainter& painter, QSize size, bool print) const;
    // Rebuilds the plot on the current size with the current settings (size change, revert).
    void rebuildPlot();

    // Marker operations as the keys and the mouse use them (the marker is an exclusive-or line
    // on the backing image).
    void moveMarkerTo(int channel);
    // The backing image as last painted (after any pending repaint).
    QImage currentImage();

    // Repaints the whole window (after every command that changes what is shown).
    void invalidatePlot();

  protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

  private:
    // The document's notification: every change of its record, peaks or title arrives here.
    void documentChanged(int what);
    double largestCount() const;
    void syncPlot();
    void renderFull();
    void paintMarkerOnCanvas(bool withReadout);
    void placeInputs(bool belowPlot);
    void applyInputs();
    void setMarkerFromX(int x);
    void incrementalRepaint();
    void smoothGraph();
    void commentsCommand();

    TFrameDocument& document_;
    int standardIndex_;
    ViewContext& ctx_;
    ViewAppearance appearance_;
    PeakMarkup markup_;
    PlotFonts fonts_;
    std::unique_ptr<Ind_qel> plot_;
    Graf_Par attributes_;  // kept while no plot exists, and seeds every rebuild
    TInput* fromInput_ = nullptr;
    TInput* toInput_ = nullptr;
    QImage canvas_;
    bool canvasStale_ = true;
    int listenerId_ = 0;
    QPoint pressPos_;
    bool dragArmed_ = false;
    std::unique_ptr<SmoothingWeights> ownSmoothing_;
};

// The view shown in a window (an MDI child, the view itself, or anything inside it).
TFrame_view* frameViewOf(QWidget* w);

}  // namespace zev
