/*
 * Lets the user enter a library's file and description, or pick the file through a chooser.
 * browse() asks the injected hook when there is one and a Qt file dialog otherwise, then completes
 * the suffix, asks about a missing file and fills the path field. The class itself creates no file
 * and changes no list: the caller runs the dialog and reads description() and path() once it is
 * accepted.
 */
#include "nuclides/ui/library_add_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/interaction.h"
#include "platform/ui/dialog_controls.h"

namespace zev {

namespace {

constexpr int kFieldLength = 255;

// The system's "description|pattern|..." filter as Qt name filters; patterns match either case.
QStringList nameFilters(const QString& systemFilter) {
    QStringList out;
    const QStringList parts = systemFilter.split(QLatin1Char('|'));
    // Parts come in pairs of description and pattern. The closing "|" of kFilter gives a fifth,
    // empty part, so i takes 0 and 2 and the leftover is never read as a description.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty()) continue;
        QString pattern = parts[i + 1];
        // "*.nlb" becomes "*.nlb *.NLB"; "*.*" has no letters to repeat in upper case.
        if (pattern != QLatin1String("*.*")) pattern += QLatin1Char(' ') + pattern.toUpper();
        out << QStringLiteral("%1 (%2)").arg(parts[i], pattern);
    }
    return out;
}

}  // namespace

const char* const ADNLibAd::kFilter = "Файлы библиотек нуклидов (*.nlb)|*.nlb|Все файлы (*.*)|*.*|";
const char* const ADNLibAd::kDefaultSuffix = "nlb";

ADNLibAd::ADNLibAd(const QString& description, const QString& path, OpenFileHook openFile,
                   const QString& initialDirectory, QWidget* parent)
    : QDialog(parent), openFile_(std::move(openFile)), directory_(initialDirectory) {
    setObjectName(QStringLiteral("ADNLibAd"));
    setWindowTitle(QString::fromUtf8("Библиотека нуклидов"));

    path_ = new QLineEdit(path, this);
    path_->setObjectName(QStringLiteral("edit101"));
    path_->setMaxLength(kFieldLength);
    path_->setMinimumWidth(path_->fontMetrics().averageCharWidth() * 44);
    description_ = new QLineEdit(description, this);
    description_->setObjectName(QStringLiteral("edit102"));
    description_->setMaxLength(kFieldLength);

    auto* set = dialogButton(103, "Установить", this);
    set->setDefault(true);
    auto* browseButton = dialogButton(104, "Пролистать...", this);
    auto* cancel = dialogButton(105, "Отменить", this);
    connect(set, &QPushButton::clicked, this, &QDialog::accept);
    connect(browseButton, &QPushButton::clicked, this, &ADNLibAd::browse);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* form = new QFormLayout;
    form->addRow(QString::fromUtf8("Файл"), path_);
    form->addRow(QString::fromUtf8("Описание"), description_);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(set);
    buttons->addWidget(browseButton);
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
}

QString ADNLibAd::description() const {
    return description_->text();
}

QString ADNLibAd::path() const {
    return path_->text();
}

void ADNLibAd::browse() {
    const QString caption = windowTitle();
    const QString filter = QString::fromUtf8(kFilter);
    std::optional<QString> chosen;
    if (openFile_) {
        chosen = openFile_(caption, filter, directory_);
    } else {
        // A name that does not exist yet is welcome: accepting the editor creates the file.
        QFileDialog dlg(this, caption, directory_);
        dlg.setAcceptMode(QFileDialog::AcceptOpen);
        dlg.setFileMode(QFileDialog::AnyFile);
        dlg.setNameFilters(nameFilters(filter));
        dlg.setDefaultSuffix(QString::fromUtf8(kDefaultSuffix));
        dlg.setOption(QFileDialog::ReadOnly, false);
        if (dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty())
            chosen = dlg.selectedFiles().front();
    }
    // A cancelled choice leaves the path field as it was.
    if (!chosen || chosen->isEmpty()) return;
    QString file = *chosen;
    // "lib" becomes "lib.nlb"; "lib." also has an empty suffix but already ends in the dot, so
    // only "nlb" is added; "lib.txt" stays as it is.
    if (QFileInfo(file).suffix().isEmpty()) {
        if (!file.endsWith(QLatin1Char('.'))) file += QLatin1Char('.');
        file += QString::fromUtf8(kDefaultSuffix);
    }
    // The test comes after the suffix is completed, so it looks at the very name that will go into
    // the field. Any answer but Yes returns before the field changes.
    if (!QFileInfo::exists(file) && ui_) {
        const std::string question = "Файл " + QDir::toNativeSeparators(file).toStdString() +
                                     " не существует.\nСоздать новый файл?";
        if (ui_->message(question, windowTitle().toStdString(), Buttons::YesNo, Icon::Question) !=
            Answer::Yes)
            return;
    }
    path_->setText(file);
}

}  // namespace zev
