/*
 * Runs modal Qt file dialogs for callers that pass filters as "description|pattern|" text. The
 * four choosers each build a dialog on the stack under the shared parent, have one helper set its
 * title, filters and directory, then set the file mode that decides which names are accepted.
 * Cancelling gives an empty list or std::nullopt, so callers need no separate flag.
 */
#include "app/file_chooser.h"

#include <QFileDialog>

namespace zev {

// Walks the split text in pairs, so the empty part left by a closing "|" is never read: "A|*.QEL|"
// gives three parts and one pass, yielding "A (*.QEL *.qel)".
QStringList QtFileChooser::qtFilters(const QString& systemFilter) {
    QStringList parts = systemFilter.split(QLatin1Char('|'));
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        const QString description = parts[i].trimmed();
        QStringList patterns;
        for (const QString& p : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString t = p.trimmed();
            patterns << t;
            // Adds a lower-case twin only where it differs, so "*.*" is listed once.
            if (t.toLower() != t) patterns << t.toLower();
        }
        // An empty pair, as from "||", would otherwise show up as a bare " ()" entry.
        if (description.isEmpty() && patterns.isEmpty()) continue;
        out << description + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
                   QLatin1Char(')');
    }
    return out;
}

namespace {

void prepare(QFileDialog& dlg, const QString& caption, const QString& filter,
             const QString& directory) {
    dlg.setWindowTitle(caption);
    dlg.setNameFilters(QtFileChooser::qtFilters(filter));
    dlg.setDirectory(directory);
    // One look on every desktop, and no portal round trips under a test display.
    dlg.setOption(QFileDialog::DontUseNativeDialog, true);
}

// The first chosen file, std::nullopt when cancelled.
std::optional<QString> chooseOne(QFileDialog& dlg) {
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return std::nullopt;
    return dlg.selectedFiles().front();
}

}  // namespace

QStringList QtFileChooser::openFiles(const QString& caption, const QString& filter,
                                     const QString& directory) {
    QFileDialog dlg(parent_);
    prepare(dlg, caption, filter, directory);
    dlg.setFileMode(QFileDialog::ExistingFiles);
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    if (dlg.exec() != QDialog::Accepted) return {};
    return dlg.selectedFiles();
}

std::optional<QString> QtFileChooser::openFile(const QString& caption, const QString& filter,
                                               const QString& directory) {
    QFileDialog dlg(parent_);
    prepare(dlg, caption, filter, directory);
    dlg.setFileMode(QFileDialog::ExistingFile);
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    return chooseOne(dlg);
}

std::optional<QString> QtFileChooser::openOrNewFile(const QString& caption, const QString& filter,
                                                    const QString& directory,
                                                    const QString& defaultSuffix) {
    // A name that does not exist yet is taken: the caller asks before it creates the file.
    QFileDialog dlg(parent_);
    prepare(dlg, caption, filter, directory);
    // AnyFile lets a name without an existing file through; ExistingFile would refuse it.
    dlg.setFileMode(QFileDialog::AnyFile);
    dlg.setDefaultSuffix(defaultSuffix);
    return chooseOne(dlg);
}

std::optional<QString> QtFileChooser::saveFile(const QString& caption, const QString& filter,
                                               const QString& directory,
                                               const QString& defaultSuffix) {
    QFileDialog dlg(parent_);
    prepare(dlg, caption, filter, directory);
    dlg.setFileMode(QFileDialog::AnyFile);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setOption(QFileDialog::DontConfirmOverwrite, true);
    QString suffix = defaultSuffix;
    // Accepts the suffix as a pattern, with a dot or bare: "*.QEL", ".QEL" and "QEL" all become
    // "QEL".
    suffix.remove(QStringLiteral("*.")).remove(QLatin1Char('.'));
    dlg.setDefaultSuffix(suffix);
    // A name typed without an extension takes the one of the chosen filter, which names the
    // format it is written in.
    QObject::connect(&dlg, &QFileDialog::filterSelected, &dlg, [&dlg](const QString& f) {
        // Searches from the end because the description may hold a pattern too: in "X (*.QEL)
        // (*.QEL *.qel)" the last group counts, and its first pattern gives "QEL".
        const int open = f.lastIndexOf(QStringLiteral("(*."));
        // A filter without such a group keeps the suffix set before.
        if (open < 0) return;
        const QString first = f.mid(open + 3).section(QLatin1Char(' '), 0, 0);
        // A lone pattern still carries the closing bracket, as in "TXT)", so it is removed here.
        dlg.setDefaultSuffix(QString(first).remove(QLatin1Char(')')));
    });
    return chooseOne(dlg);
}

}  // namespace zev
