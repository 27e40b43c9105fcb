#pragma once
// The library list dialog: the user's nuclide libraries, the choice of the current one, adding
// and removing entries and editing the current library. It works on the program's library
// catalog, which keeps the current library loaded between openings; every opening reads the
// list from the settings again.
#include <QDialog>
#include <functional>

#include "nuclides/ui/library_add_dialog.h"

class QLineEdit;
class QListWidget;
class QPushButton;

namespace zev {

class Interaction;
class LibraryCatalog;

// ADNLib (библиотеки нуклидов): the library list dialog.
class ADNLib : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kHelpContext = 95;
    // Item data of the list: the entry as the system shows it (description, blanks, ">", path).
    static constexpr int kEntryRole = Qt::UserRole + 1;

    struct Hooks {
        // "Справка" of this dialog and of the editor: a context of the dialogs' help book.
        std::function<void(int context)> help;
        // "Пролистать..." of the add-library dialog; empty: a file dialog of its own.
        ADNLibAd::OpenFileHook openFile;
        // Folder where "Пролистать..." starts (the program's folder).
        QString initialDirectory;
    };

    ADNLib(LibraryCatalog& catalog, Interaction& ui, Hooks hooks, QWidget* parent = nullptr);

    QListWidget* entryList() const { return list_; }
    QLineEdit* pathField() const { return path_; }
    // The buttons by their numbers 102 ... 106.
    QPushButton* button(int id) const;

    // The steps behind the buttons, also for a caller that has no widget to click.
    void addLibrary();
    void editLibrary();
    void removeLibrary();

  protected:
    void showEvent(QShowEvent* e) override;

  private:
    void fillList();
    void showPath();
    void saveAndClose();

    LibraryCatalog& catalog_;
    Interaction& ui_;
    Hooks hooks_;
    QListWidget* list_ = nullptr;
    QLineEdit* path_ = nullptr;
    QPushButton* add_ = nullptr;
    QPushButton* edit_ = nullptr;
    QPushButton* remove_ = nullptr;
    QPushButton* close_ = nullptr;
    QPushButton* helpButton_ = nullptr;
};

}  // namespace zev
