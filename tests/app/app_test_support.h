#pragma once
// Scripted stand-ins for the shell's GUI tests: file dialogs that answer from a queue, a view
// that records the commands routed to it, an accumulation that can be made to "run", and a
// workspace in a temporary folder.
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>
#include <deque>
#include <filesystem>
#include <optional>
#include <vector>

#include "app/accumulation_link.h"
#include "app/file_chooser.h"
#include "platform/paths.h"
#include "platform/ui/command_target.h"
#include "support/scripted_interaction.h"

namespace zev {
class Frame_qel;
class TFrameDocument;
struct SpectrumEnv;
}  // namespace zev

namespace zev::test {

class ScriptedFiles : public FileChooser {
  public:
    std::deque<QStringList> openFilesAnswers;
    std::deque<std::optional<QString>> openFileAnswers;
    std::deque<std::optional<QString>> saveFileAnswers;
    QStringList captions;  // every dialog's caption, in order

    QStringList openFiles(const QString& caption, const QString&, const QString&) override;
    std::optional<QString> openFile(const QString& caption, const QString&,
                                    const QString&) override;
    std::optional<QString> saveFile(const QString& caption, const QString&, const QString&,
                                    const QString&) override;
};

// Claims the view's display commands and records the ones routed to it.
class FakeView : public QWidget, public CommandTarget {
  public:
    explicit FakeView(TFrameDocument& doc) : document(doc) {}
    bool handleCommand(int id) override;
    std::optional<CommandState> commandState(int id) const override;
    TFrameDocument& document;
    std::vector<int> handled;
};

class FakeAccumulation : public AccumulationLink {
  public:
    bool running = false;
    int stops = 0;
    int takeOvers = 0;
    bool isRunning() const override { return running; }
    void stop() override {
        running = false;
        ++stops;
    }
    void takeOverRecord(Frame_qel&) override { ++takeOvers; }
};

// A workspace made from the program's template in a temporary folder.
struct TestWorkspace {
    TestWorkspace();
    std::filesystem::path dir() const { return std::filesystem::path(tmp.path().toStdString()); }
    Paths paths() const { return Paths::fromWorkspace(dir()); }
    QTemporaryDir tmp;
};

// Writes a spectrum file of `channels` channels with the given counts in channels 100... and
// comment, as the program writes them.
void writeSpectrumFile(const std::filesystem::path& path, const std::vector<int32_t>& counts,
                       uint32_t liveTime, const std::string& comment = {}, int channels = 1024);

// Failures the scripted interaction reported (unexpected message boxes) since the last call.
int newInteractionFailures();

}  // namespace zev::test
