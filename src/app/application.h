#pragma once
// The application object: start-up in its fixed order, the program-wide context, the commands
// the application answers, and the settings written at exit.
#include <QObject>
#include <QPointer>
#include <memory>

#include "app/doc_manager.h"
#include "app/plot_export.h"
#include "app/recent_files.h"
#include "display/ui/spectrum_view.h"
#include "platform/paths.h"
#include "platform/ui/command_target.h"

namespace zev {

class PeakTable;

struct AppContext;
class AccumulationLink;
class DialogCommands;
class FileChooser;
class Interaction;
class MainFrame;
class QtInteraction;
class StartupPrefetch;
class DeferredSpeaker;
class TDNakop;
class TFrame_view;
class WaveDevice;
class WavePlayback;

struct QelAppOptions {
    // Where messages go; by default message boxes on the frame.
    Interaction* ui = nullptr;
    // The file dialogs; by default QFileDialog.
    FileChooser* files = nullptr;
    // Builds the view of a spectrum document; by default the spectrum view.
    DocManager::ViewFactory viewFactory;
    // The start-up sound (tests switch it off).
    bool sound = true;
    // Creates the accumulation panel (tests may run without one).
    bool accumulationPanel = true;
    // The command icons' pictures drawn beforehand, when the program started a prefetch.
    StartupPrefetch* prefetch = nullptr;
};

// QelApp: the application object: start-up, the program-wide context, exit.
class QelApp : public QObject, public CommandTarget {
    Q_OBJECT
  public:
    QelApp(Paths paths, QelAppOptions options = {});
    ~QelApp() override;

    // Builds the main window and runs the start-up steps; the frame ends shown maximized.
    void start();
    // Writes the settings marked for exit and unbinds; safe to call more than once.
    void shutdown();

    AppContext& context() { return *ctx_; }
    MainFrame& frame() { return *frame_; }
    DocManager& docs() { return *docs_; }
    Interaction& ui();

    // The stabilization switch shows the object's real state: on and its file loaded.
    bool stabilizationOn() const;
    void refreshStabilizationMark();

    // The application's commands.
    bool handleCommand(int id) override;
    std::optional<CommandState> commandState(int id) const override;

    // Where the document commands ask about a running accumulation (the panel by default).
    void setAccumulationLink(AccumulationLink* link);
    // The accumulation panel, when it was created.
    TDNakop* accumulationPanel() const { return panel_; }
    // The dialogs of the analysis, activity, radiometry and protocol commands (after start()).
    DialogCommands& dialogs() { return *dialogs_; }
    // The table of all peaks of the active window, in a dock of the frame ("Окно").
    PeakTable* peakTable() const { return peakTable_; }

  private:
    void toggleStabilization();
    void chooseArchiveDirectory();
    void signalArithmetic(int command);
    void showAbout();
    bool frameCommand(int id);
    // The spectrum view of the active window, when it is one (not the protocol).
    TFrame_view* activePlotView() const;
    void exportPlot();
    std::optional<CommandState> frameCommandState(int id) const;

    QelAppOptions options_;
    std::unique_ptr<QtInteraction> ownUi_;
    std::unique_ptr<AppContext> ctx_;
    std::unique_ptr<MainFrame> frame_;
    std::unique_ptr<FileChooser> ownFiles_;
    std::unique_ptr<DocManager> docs_;
    std::unique_ptr<RecentFiles> recent_;
    PlotExportOptions plotExport_;  // the last export's choices, offered again
    std::unique_ptr<WaveDevice> waveDevice_;
    std::unique_ptr<WavePlayback> wave_;
    void createAccumulationPanel();
    void createPeakTable();

    void fillViewContext();
    void createDialogCommands();

    // What the spectrum views ask of the shell; it outlives them.
    class ShellViewHost;
    std::unique_ptr<ShellViewHost> viewHost_;
    ViewContext viewContext_;
    std::unique_ptr<ViewSettings> viewSettings_;  // of the start-up's values
    std::optional<Ofor> appearanceForNewWindows_;
    std::unique_ptr<DeferredSpeaker> speaker_;
    TDNakop* panel_ = nullptr;
    std::unique_ptr<AccumulationLink> panelLink_;
    std::unique_ptr<DialogCommands> dialogs_;
    AccumulationLink* accumulation_ = nullptr;
    PeakTable* peakTable_ = nullptr;
    QMetaObject::Connection peakTableFollows_;
    bool shutDown_ = false;
};

}  // namespace zev
