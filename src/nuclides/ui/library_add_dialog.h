#pragma once
// The add-library dialog: the file and the description of a library for the list.
#include <QDialog>
#include <functional>
#include <optional>

class QLineEdit;

namespace zev {

class Interaction;

// ADNLibAd (добавить библиотеку): adds a library to the list.
class ADNLibAd : public QDialog {
    Q_OBJECT
  public:
    // Chooses one file: caption, filter in the system's form ("description|pattern|...|") and
    // initial folder; std::nullopt when cancelled.
    using OpenFileHook = std::function<std::optional<QString>(
        const QString& caption, const QString& filter, const QString& directory)>;

    static const char* const kFilter;
    static const char* const kDefaultSuffix;

    // Starts with `description` and `path` (those of the selected entry). Without a hook
    // "Пролистать..." uses a file dialog of its own.
    ADNLibAd(const QString& description, const QString& path, OpenFileHook openFile,
             const QString& initialDirectory, QWidget* parent = nullptr);

    QString description() const;
    QString path() const;
    QLineEdit* pathField() const { return path_; }
    QLineEdit* descriptionField() const { return description_; }

    // "Пролистать...": the chosen file goes into the path field; a name without an extension
    // gets ".nlb", and a file that does not exist yet is only taken after the question whether
    // to create it (asked through `ui`; without one it is taken).
    void browse();
    void setInteraction(Interaction* ui) { ui_ = ui; }

  private:
    OpenFileHook openFile_;
    Interaction* ui_ = nullptr;
    QString directory_;
    QLineEdit* path_ = nullptr;
    QLineEdit* description_ = nullptr;
};

}  // namespace zev
