#pragma once
// The commands whose work is done in the dialogs of the analysis, activity, radiometry and
// protocol subsystems: this object builds those dialogs from the application context, keeps
// the ones that live on (the peak list, the calibration dialog, the activity dialogs, the
// protocol window) and answers the menu commands and the spectrum views' requests for them.
//
// It is made by the application once the standard documents, the libraries and the
// identification settings exist, and destroyed before the documents and the context: the
// dialogs it keeps point into both.
#include <QObject>
#include <QPointer>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/command_target.h"

class QDialog;
class QWidget;

namespace zev {

struct AppContext;
class ActivityCommands;
class ADKalibr;
class ADProtViev;
class DocManager;
class FileChooser;
class MainFrame;
class PeakListDialogOwner;
class ProtocolSession;
class TFrameDocument;

class DialogCommands : public QObject, public CommandTarget {
    Q_OBJECT
  public:
    // `help` shows a topic of the dialogs' help book by its context number.
    DialogCommands(AppContext& ctx, DocManager& docs, MainFrame& frame, FileChooser& files,
                   std::function<void(int context)> help);
    ~DialogCommands() override;

    // The application's commands: activity (101-107), energy calibration, radiometry and its
    // settings, the libraries, the protocol; without a spectrum view also the commands the
    // views pass on (tolerance, search parameters, protocol).
    bool handleCommand(int id) override;
    std::optional<CommandState> commandState(int id) const override;
    // The frame's printing commands (24337, 24338).
    bool frameCommand(int id);
    std::optional<CommandState> frameCommandState(int id) const;

    // What a spectrum view asks for (ViewHost::openDialog and showPeakList).
    void openFromView(QWidget* view, TFrameDocument& doc, int command);
    void showPeakList(QWidget* view);
    // "Библиотеки нуклидов..." (also offered by the identification of an empty library).
    void openLibraries();

    // The question on close of every protocol window; false refuses closing the program.
    bool queryCloseProtocols();
    // A protocol file (*.TXT) from "Открыть..." or a drop: a window of its own.
    void openProtocolFile(const std::filesystem::path& file);

    // How the modal dialogs are run (QDialog::exec unless replaced; tests script them). The
    // activity and protocol dialogs go through it too.
    std::function<int(QDialog&)> runModal;

    PeakListDialogOwner& peakLists() { return *peakLists_; }
    ADKalibr* calibrationDialog() const { return kalibr_.get(); }
    ActivityCommands& activity() { return *activity_; }
    ProtocolSession& protocol() { return *protocol_; }
    // The windows of protocol files opened in this session (still open).
    std::vector<ADProtViev*> protocolFileViews() const;

  private:
    QWidget* activeSpectrumView() const;
    QWidget* accumulationView() const;
    void energyCalibration();
    void radiometry();
    void radiometrySettings();
    void searchParameters();
    void smoothing(QWidget* view);
    void showProtocol();
    void addToProtocol(QWidget* view);
    void print();

    AppContext& ctx_;
    DocManager& docs_;
    MainFrame& frame_;
    FileChooser& files_;
    std::function<void(int)> help_;
    std::unique_ptr<PeakListDialogOwner> peakLists_;
    std::unique_ptr<ADKalibr> kalibr_;
    // What the activity dialogs take from the shell; it outlives them.
    class ShellActivityHost;
    std::unique_ptr<ShellActivityHost> activityHost_;
    std::unique_ptr<ActivityCommands> activity_;
    std::unique_ptr<ProtocolSession> protocol_;
    std::vector<QPointer<ADProtViev>> fileViews_;
};

}  // namespace zev
