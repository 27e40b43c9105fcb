#pragma once
// "Каталоги": the archive directory. The edit takes up to 255 characters; "Пролистать" picks a
// file whose folder becomes the directory.
#include <QDialog>

class QLineEdit;

namespace zev {

class FileChooser;

class ArchiveDirDialog : public QDialog {
    Q_OBJECT
  public:
    ArchiveDirDialog(const QString& directory, FileChooser& files, QWidget* parent = nullptr);
    QString directory() const;

  private:
    void browse();

    FileChooser& files_;
    QLineEdit* edit_;
};

}  // namespace zev
