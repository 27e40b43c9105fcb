/*
 * Lets the user type a directory or take the folder of a file picked through the given
 * FileChooser; both ways end in accept(), after which directory() holds the result.
 */
#include "app/archive_dir_dialog.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/file_chooser.h"

namespace zev {

ArchiveDirDialog::ArchiveDirDialog(const QString& directory, FileChooser& files, QWidget* parent)
    : QDialog(parent), files_(files), edit_(new QLineEdit(this)) {
    setObjectName(QStringLiteral("archiveDirDialog"));
    setWindowTitle(QStringLiteral("Каталоги"));
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(QStringLiteral("Каталог архивных файлов"), this);
    text->setObjectName(QStringLiteral("static111"));
    layout->addWidget(text);
    edit_->setObjectName(QStringLiteral("edit101"));
    // The limit also cuts a longer starting directory, and a folder that browse() fills in later.
    edit_->setMaxLength(255);
    edit_->setText(directory);
    edit_->setMinimumWidth(360);
    layout->addWidget(edit_);
    auto* row = new QHBoxLayout;
    auto* set = new QPushButton(QStringLiteral("Установить"), this);
    set->setObjectName(QStringLiteral("button102"));
    auto* browse = new QPushButton(QStringLiteral("Пролистать"), this);
    browse->setObjectName(QStringLiteral("button103"));
    auto* cancel = new QPushButton(QStringLiteral("Отменить"), this);
    cancel->setObjectName(QStringLiteral("button104"));
    set->setDefault(true);
    row->addWidget(set);
    row->addWidget(browse);
    row->addWidget(cancel);
    layout->addLayout(row);
    connect(set, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(browse, &QPushButton::clicked, this, &ArchiveDirDialog::browse);
}

// Returns the edit's text as it stands, with no check that the folder exists, and does so after a
// cancel too, so the dialog's result code must decide whether to use it.
QString ArchiveDirDialog::directory() const {
    return edit_->text();
}

void ArchiveDirDialog::browse() {
    const auto chosen = files_.openFile(QStringLiteral("Каталог архивных файлов"),
                                        QStringLiteral("Каталоги |*|"), edit_->text());
    // With no file chosen the dialog stays open and keeps the typed text.
    if (!chosen) return;
    // Drops the file name: picking /data/arc/a.dat gives /data/arc. The accept() after it closes
    // the dialog without a press of the set button.
    edit_->setText(QFileInfo(*chosen).absolutePath());
    accept();
}

}  // namespace zev
