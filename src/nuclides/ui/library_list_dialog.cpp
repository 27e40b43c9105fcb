/*
 * Lists the libraries of a LibraryCatalog and lets the user choose the current one and add, edit
 * or remove entries. The catalog holds the data; fillList() and showPath() redraw the widgets from
 * it after an entry is added or removed. Showing the window loads the list, and a change of row
 * goes to the catalog at once. The dialog calls saveList() only in saveAndClose(), which the close
 * button and a double click both reach.
 */
#include "nuclides/ui/library_list_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "nuclides/library_list.h"
#include "nuclides/ui/library_editor_dialog.h"
#include "platform/ui/dialog_controls.h"

namespace zev {

// The catalog and ui are kept by reference and must outlive the dialog. The list box stays empty
// here; showEvent() fills it.
ADNLib::ADNLib(LibraryCatalog& catalog, Interaction& ui, Hooks hooks, QWidget* parent)
    : QDialog(parent), catalog_(catalog), ui_(ui), hooks_(std::move(hooks)) {
    setObjectName(QStringLiteral("ADNLib"));
    setWindowTitle(QString::fromUtf8("Библиотеки нуклидов"));

    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("list101"));
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setMinimumSize(list_->fontMetrics().averageCharWidth() * 30,
                          list_->fontMetrics().height() * 8);

    add_ = dialogButton(102, "Добавить", this);
    edit_ = dialogButton(103, "Редактировать", this);
    remove_ = dialogButton(104, "Удалить", this);
    close_ = dialogButton(105, "Закрыть", this);
    close_->setDefault(true);
    helpButton_ = dialogButton(106, "Справка", this);

    path_ = new QLineEdit(this);
    path_->setObjectName(QStringLiteral("edit107"));
    path_->setReadOnly(true);
    path_->setAlignment(Qt::AlignRight);
    path_->setMaxLength(255);

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(add_);
    buttons->addWidget(edit_);
    buttons->addWidget(remove_);
    buttons->addStretch(1);
    buttons->addWidget(close_);
    buttons->addWidget(helpButton_);

    auto* top = new QHBoxLayout;
    top->addWidget(list_, 1);
    top->addLayout(buttons);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(new QLabel(QString::fromUtf8("Файл"), this));
    fileRow->addWidget(path_, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(fileRow);

    // fillList() blocks this signal, so refilling the box does not select a library again.
    connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
        // The chosen library becomes the current one at once.
        catalog_.select(row, &ui_);
        showPath();
    });
    connect(list_, &QListWidget::itemDoubleClicked, this, [this] { saveAndClose(); });
    connect(add_, &QPushButton::clicked, this, &ADNLib::addLibrary);
    connect(edit_, &QPushButton::clicked, this, &ADNLib::editLibrary);
    connect(remove_, &QPushButton::clicked, this, &ADNLib::removeLibrary);
    connect(close_, &QPushButton::clicked, this, &ADNLib::saveAndClose);
    connect(helpButton_, &QPushButton::clicked, this, [this] {
        if (hooks_.help) hooks_.help(kHelpContext);
    });
}

QPushButton* ADNLib::button(int id) const {
    switch (id) {
        case 102:
            return add_;
        case 103:
            return edit_;
        case 104:
            return remove_;
        case 105:
            return close_;
        case 106:
            return helpButton_;
        default:
            return nullptr;
    }
}

void ADNLib::showEvent(QShowEvent* e) {
    // Each opening reads the list from the settings and loads the current library; a window
    // system's re-show (after a restore) changes nothing.
    if (!e->spontaneous()) {
        // The catalog is loaded first, because fillList() and showPath() only read what it holds.
        catalog_.loadList(&ui_);
        fillList();
        showPath();
    }
    QDialog::showEvent(e);
}

void ADNLib::fillList() {
    // Emptying the list and setting the row both change the current row; unblocked, they would
    // reach catalog_.select(), the -1 of an emptied list included.
    const QSignalBlocker block(list_);
    list_->clear();
    // The stored entry pushes its path out of sight with a run of blanks, which a proportional
    // font does not do reliably: the box shows the description and keeps the entry beside it.
    for (const LibraryEntry& entry : catalog_.list().entries()) {
        // Giving list_ as the parent appends the item and makes the list its owner.
        auto* item = new QListWidgetItem(QString::fromStdString(entry.description), list_);
        item->setData(kEntryRole, QString::fromStdString(entry.displayText()));
        item->setToolTip(QString::fromStdString(entry.path));
    }
    // Items are added in the order of the entries, so a row number is also the entry's index;
    // sorting the box would break this and the select() call.
    list_->setCurrentRow(catalog_.list().selected());
}

void ADNLib::showPath() {
    path_->setText(QString::fromStdString(catalog_.selectedPath()));
    // setText() leaves the cursor at the end; moving it to 0 shows the start of a path too long
    // for the field.
    path_->setCursorPosition(0);
}

void ADNLib::saveAndClose() {
    catalog_.saveList();
    accept();
}

void ADNLib::addLibrary() {
    showPath();
    ADNLibAd dialog(QString::fromStdString(catalog_.selectedDescription()),
                    QString::fromStdString(catalog_.selectedPath()), hooks_.openFile,
                    hooks_.initialDirectory, this);
    // Has to come before exec(): without it browse() would take the name of a missing file without
    // asking.
    dialog.setInteraction(&ui_);
    if (dialog.exec() != QDialog::Accepted) return;
    const bool empty =
        catalog_.addLibrary(dialog.description().toStdString(), dialog.path().toStdString(), &ui_);
    // The box is refilled before the editor can open, so it already shows the catalog's new state
    // behind it.
    fillList();
    showPath();
    // A new file, or one that cannot be read: the editor starts on the empty library.
    if (empty) editLibrary();
}

void ADNLib::editLibrary() {
    // The editor changes the catalog's own library in place, so a cancelled edit cannot simply be
    // dropped: the catalog must be told of either outcome.
    ADNLibEd editor(catalog_.library(), ui_, hooks_.help, this);
    if (editor.exec() == QDialog::Accepted)
        catalog_.editAccepted(ui_);
    else
        catalog_.editCancelled(&ui_);
}

void ADNLib::removeLibrary() {
    catalog_.removeSelected(ui_);
    fillList();
    // Needed even though fillList() sets the row, since its blocked signal does not run the
    // handler that shows the path.
    showPath();
}

}  // namespace zev
