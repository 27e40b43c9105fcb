/*
 * Keeps the protocol text in an editor and moves it between that editor and files. One class
 * serves two kinds of view, told apart by whether file_ is set: the session's window takes its
 * paths and title afresh from the names_ callback, and a view of another file takes them from
 * file_. Reading goes through reload, writing through writeText, and the document's modified flag
 * links them: a successful load or save clears it, and queryClose asks its question while it is
 * set. Menu commands enter through handleCommand, with commandState telling which are available.
 */
#include "protocol/ui/protocol_window.h"

#include <QFileDialog>
#include <QTextBlock>

#include "platform/atomic_file.h"
#include "platform/interaction.h"
#include "platform/ui/command_ids.h"
#include "platform/ui/plain_text.h"
#include "protocol/ui/protocol_printer.h"

namespace zev {

namespace {

// Cancelling or an empty selection gives std::nullopt, which saveAs treats as nothing saved.
std::optional<std::filesystem::path> platformSaveDialog(QWidget* parent,
                                                        const std::filesystem::path& dir) {
    QFileDialog dialog(parent, QString::fromUtf8("Сохранить Как"),
                       QString::fromStdString(dir.string()));
    dialog.setNameFilters({QString::fromUtf8("Файлы протокола (*.TXT)"),
                           QString::fromUtf8("Текст UTF-8 (*.utf8.txt)")});
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // A name typed without an extension gets this suffix, so "a" becomes "a.TXT" until another
    // filter is picked.
    dialog.setDefaultSuffix(QStringLiteral("TXT"));
    // The UTF-8 filter names its files so that the writer knows them (isUtf8ExportName).
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& f) {
        dialog.setDefaultSuffix(f.contains(QLatin1String("utf8")) ? QStringLiteral("utf8.txt")
                                                                  : QStringLiteral("TXT"));
    });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return std::filesystem::path(dialog.selectedFiles().first().toStdString());
}

}  // namespace

ADProtViev::ADProtViev(Interaction& ui, std::function<ProtocolNames()> names, QWidget* parent)
    : QPlainTextEdit(parent), ui_(ui), names_(std::move(names)) {
    setObjectName(QStringLiteral("ADProtViev"));
    // The tables of an entry line up in columns: a fixed-pitch font as on paper.
    setFont(ProtocolPrinter::textFont());
    setLineWrapMode(QPlainTextEdit::NoWrap);
    chooseSavePath = &platformSaveDialog;
    updateTitle();
}

// The delegated constructor runs while file_ is still empty and names_ has no target, so the title
// it sets comes from empty names. The title is therefore set again once file_ is known.
ADProtViev::ADProtViev(Interaction& ui, std::filesystem::path file, QWidget* parent)
    : ADProtViev(ui, std::function<ProtocolNames()>(), parent) {
    file_ = std::move(file);
    updateTitle();
}

std::filesystem::path ADProtViev::file() const {
    return file_ ? *file_ : names().workingFile;
}

std::string ADProtViev::text() const {
    return plainText().toStdString();
}

QString ADProtViev::plainText() const {
    return exactPlainText(*document());
}

// The file is read before the editor is touched, so a failed read loses nothing. setPlainText also
// drops the undo history, so undo cannot go back past a reload.
bool ADProtViev::reload() {
    const auto bytes = readFileBytes(file());
    if (!bytes) return false;
    setPlainText(QString::fromStdString(protocolText(*bytes)));
    setModified(false);
    return true;
}

void ADProtViev::updateTitle() {
    setWindowTitle(
        QString::fromStdString(file_ ? file_->filename().string() : names().windowTitle));
}

bool ADProtViev::isModified() const {
    return document()->isModified();
}

void ADProtViev::setModified(bool on) {
    document()->setModified(on);
}

int ADProtViev::lineCount() const {
    return document()->blockCount();
}

// The encoding follows the file name alone. The modified flag is left as it is, so callers clear
// it only after a true result; on failure the user has already seen the message.
bool ADProtViev::writeText(const std::filesystem::path& path) {
    // A copy for other programs in UTF-8; the protocol's own files stay CP1251 with CR LF.
    const std::string bytes =
        isUtf8ExportName(path) ? protocolUtf8Bytes(text()) : protocolFileBytes(text());
    if (writeFileAtomic(path, bytes)) return true;
    ui_.message("Невозможна запись в файл протокола\n" + path.string(), "Ошибка записи файла",
                Buttons::Ok, Icon::Exclamation);
    return false;
}

bool ADProtViev::save() {
    if (file_) {
        if (!writeText(*file_)) return false;
        setModified(false);
        return true;
    }
    // One snapshot of the names serves the directory, the path and the title, so they agree even
    // if the callback would answer differently a moment later.
    const ProtocolNames n = names();
    std::error_code ec;
    // The error code keeps this call from throwing. A directory that could not be made shows up as
    // a failed write just below.
    std::filesystem::create_directories(n.archiveDir, ec);
    if (!writeText(n.copyPath)) return false;
    setModified(false);
    setWindowTitle(QString::fromStdString(n.windowTitle));
    return true;
}

bool ADProtViev::saveAs() {
    if (!chooseSavePath) return false;
    const auto chosen = chooseSavePath(this, file_ ? file_->parent_path() : names().archiveDir);
    if (!chosen) return false;
    if (!writeText(*chosen)) return false;
    setModified(false);
    // A view of another file follows the chosen path, so its next save goes there. The working
    // protocol changes its title alone: file() still gives the working file, and save still writes
    // the copy name.
    if (file_) {
        file_ = *chosen;
        updateTitle();
        return true;
    }
    setWindowTitle(QString::fromUtf8("Протокол - ") +
                   QString::fromStdString(chosen->filename().string()));
    return true;
}

bool ADProtViev::queryClose() {
    // A successful save clears the flag and ends the loop; a failed one refuses the close, so the
    // text stays in the window.
    while (isModified()) {
        const Answer a =
            ui_.message("Документ был изменен.\n\nХотите сохранить изменения ?",
                        windowTitle().toStdString(), Buttons::YesNoCancel, Icon::Question);
        if (a == Answer::Cancel) return false;
        if (a == Answer::No) {
            // Reloading puts back the text of the file. If it cannot be read, the edited text
            // remains, and clearing the flag below still lets the window close without a second
            // question.
            reload();
            setModified(false);
            return true;
        }
        if (!save()) return false;
    }
    return true;
}

// True means the command belongs to this view, not that it succeeded: a cancelled or failed save
// also returns true.
bool ADProtViev::handleCommand(int id) {
    switch (id) {
        case cmd::FileSave:
            save();
            return true;
        case cmd::FileSaveAs:
            saveAs();
            return true;
        case cmd::EditUndo:
            undo();
            return true;
        case cmd::EditCut:
            cut();
            return true;
        case cmd::EditCopy:
            copy();
            return true;
        case cmd::EditPaste:
            paste();
            return true;
        case cmd::EditClear: {
            // Through the cursor, so "Отменить" can bring the text back.
            QTextCursor all(document());
            all.select(QTextCursor::Document);
            all.removeSelectedText();
            return true;
        }
        case cmd::EditDelete:
            textCursor().removeSelectedText();
            return true;
        default:
            return false;
    }
}

// std::nullopt marks a command this view does not handle, which differs from a handled one that is
// disabled at the moment.
std::optional<CommandState> ADProtViev::commandState(int id) const {
    const bool selection = textCursor().hasSelection();
    switch (id) {
        case cmd::FileSave:
        case cmd::FileSaveAs:
        case cmd::EditClear:
            return CommandState{true, {}};
        case cmd::EditUndo:
            return CommandState{document()->isUndoAvailable(), {}};
        case cmd::EditCut:
        case cmd::EditCopy:
        case cmd::EditDelete:
            return CommandState{selection, {}};
        case cmd::EditPaste:
            return CommandState{canPaste(), {}};
        default:
            return std::nullopt;
    }
}

}  // namespace zev
