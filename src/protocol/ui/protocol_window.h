#pragma once
// The protocol window's view: a plain text editor over the working protocol file, with the
// edit commands of the menu, "Сохранить" to the protocol's copy name, "Сохранить Как..." and the
// question on close. The text is UTF-8 in the editor, CP1251 with CR LF in the files.
#include <QPlainTextEdit>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/ui/command_target.h"
#include "protocol/protocol_file.h"

namespace zev {

class Interaction;

// ADProtViev (просмотр протокола; "Viev" as the system spells it): the protocol window.
class ADProtViev : public QPlainTextEdit, public CommandTarget {
    Q_OBJECT
  public:
    // `names` gives the protocol's names as they are now (the copy name follows the Signal
    // window's title).
    ADProtViev(Interaction& ui, std::function<ProtocolNames()> names, QWidget* parent = nullptr);
    // A view of another protocol file (one saved earlier, opened as a file): it shows, saves
    // and is titled after that file.
    ADProtViev(Interaction& ui, std::filesystem::path file, QWidget* parent = nullptr);

    // The session's protocol window (not a view of another file).
    bool isWorkingProtocol() const { return !file_; }
    // The file the editor reads: the working file, or the other file.
    std::filesystem::path file() const;

    // The editor's text, UTF-8 with "\n", every character as given (no-break spaces kept).
    std::string text() const;
    QString plainText() const;
    // Shows the file; the text counts as unchanged. False when it cannot be read (the editor
    // keeps what it had).
    bool reload();
    // The title "Протокол-" + N (a view of another file: its name).
    void updateTitle();
    bool isModified() const;
    void setModified(bool on);
    // Lines of the text as the editor counts them.
    int lineCount() const;

    // 24333: the text goes to the protocol's copy name in the archive directory (a view of
    // another file: to that file).
    bool save();
    // 24334: the text goes to a file the user chooses; the protocol window stays on the working
    // file and is titled "Протокол - " + that file's name (a view of another file moves to the
    // chosen one).
    bool saveAs();
    // The save-on-close question: false refuses closing.
    bool queryClose();

    bool handleCommand(int id) override;
    std::optional<CommandState> commandState(int id) const override;

    // The save-as file chooser: the chosen path, or std::nullopt when cancelled. By default the
    // platform's save dialog for "Файлы протокола (*.TXT)" in the archive directory.
    std::function<std::optional<std::filesystem::path>(QWidget* parent,
                                                       const std::filesystem::path& dir)>
        chooseSavePath;

    ProtocolNames names() const { return names_ ? names_() : ProtocolNames{}; }
    void setNames(std::function<ProtocolNames()> names) { names_ = std::move(names); }

  private:
    bool writeText(const std::filesystem::path& path);

    Interaction& ui_;
    std::function<ProtocolNames()> names_;
    std::optional<std::filesystem::path> file_;
};

}  // namespace zev
