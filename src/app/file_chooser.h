#pragma once
// The file dialogs of the document commands, behind an interface so scripted GUI tests can
// answer them. Filters use the system's form "description|pattern|description|pattern|".
#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace zev {

class FileChooser {
  public:
    virtual ~FileChooser() = default;
    // Several files (Open); empty when cancelled.
    virtual QStringList openFiles(const QString& caption, const QString& filter,
                                  const QString& directory) = 0;
    // One file (Load, the archive directory's browse); std::nullopt when cancelled.
    virtual std::optional<QString> openFile(const QString& caption, const QString& filter,
                                            const QString& directory) = 0;
    // One file that may not exist yet (the file a new library is kept in); std::nullopt when
    // cancelled. Without a dialog of its own a chooser answers as for openFile.
    virtual std::optional<QString> openOrNewFile(const QString& caption, const QString& filter,
                                                 const QString& directory,
                                                 const QString& defaultSuffix) {
        (void)defaultSuffix;
        return openFile(caption, filter, directory);
    }
    // A file to save to; std::nullopt when cancelled. The dialog does not ask about an
    // existing file: the command asks with its own text.
    virtual std::optional<QString> saveFile(const QString& caption, const QString& filter,
                                            const QString& directory,
                                            const QString& defaultSuffix) = 0;
};

// QFileDialog with the system's filters turned into Qt's "description (pattern)" form.
class QtFileChooser : public FileChooser {
  public:
    explicit QtFileChooser(QWidget* parent) : parent_(parent) {}
    QStringList openFiles(const QString& caption, const QString& filter,
                          const QString& directory) override;
    std::optional<QString> openFile(const QString& caption, const QString& filter,
                                    const QString& directory) override;
    std::optional<QString> openOrNewFile(const QString& caption, const QString& filter,
                                         const QString& directory,
                                         const QString& defaultSuffix) override;
    std::optional<QString> saveFile(const QString& caption, const QString& filter,
                                    const QString& directory,
                                    const QString& defaultSuffix) override;

    // "Файлы спектра (*.QEL) |*.QEL|" -> "Файлы спектра (*.QEL) (*.QEL *.qel)"; the patterns
    // also match lower case, as the system's file system did.
    static QStringList qtFilters(const QString& systemFilter);

  private:
    QWidget* parent_;
};

}  // namespace zev
