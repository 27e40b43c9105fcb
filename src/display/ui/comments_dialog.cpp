/*
 * Shows the data of a spectrum and lets the user edit its comment within the size the record can
 * hold. The constructor reads everything from the frame once and keeps no reference to it. Each
 * edit runs through limitLength(), which measures the text in its stored form and cuts the end if
 * it is too long. Nothing is written back: after acceptance the caller takes the text from
 * comment().
 */
#include "display/ui/comments_dialog.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QVBoxLayout>

#include "display/view_texts.h"
#include "platform/codepage.h"
#include "platform/ui/dialog_controls.h"
#include "platform/ui/plain_text.h"
#include "spectrum/spectrum_record.h"

namespace zev {

namespace {

QLineEdit* readOnly(int id, const std::string& text, QWidget* parent) {
    auto* e = new QLineEdit(QString::fromStdString(text), parent);
    e->setReadOnly(true);
    // Puts the caret at the start so that a text wider than the field shows its beginning.
    e->setCursorPosition(0);
    e->setMinimumWidth(300);
    e->setObjectName(QStringLiteral("field%1").arg(id));
    return e;
}

// What the comment takes in the record: CP1251 bytes with CR LF line ends.
size_t storedSize(const QString& text) {
    // Works on UTF-8 bytes, which is sound because CR and LF bytes never occur inside a multi-byte
    // character. An existing CR is dropped and one is added per LF, so no line end counts twice.
    std::string crlf;
    for (const char c : text.toStdString()) {
        if (c == '\n')
            crlf += "\r\n";
        else if (c != '\r')
            crlf.push_back(c);
    }
    // Measured after the conversion, as a Cyrillic letter takes two bytes in UTF-8 and one in
    // CP1251. Two such letters and a line end are 5 bytes in UTF-8, 6 with the CR, and 4 as
    // stored.
    return utf8ToCp1251(crlf).size();
}

}  // namespace

ADInfo1::ADInfo1(const Frame_qel& frame, const std::filesystem::path& documentPath, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("ADInfo1"));
    setWindowTitle(QString::fromUtf8("Комментарии к данным"));
    const CommentsInfo info = commentsInfo(frame);
    auto* form = new QFormLayout;
    form->addRow(QString::fromUtf8("Дата"), readOnly(211, info.date, this));
    form->addRow(QString::fromUtf8("Время накопления"), readOnly(212, info.liveTime, this));
    form->addRow(QString::fromUtf8("Масса пробы, кг"), readOnly(210, info.mass, this));
    form->addRow(QString::fromUtf8("Объем пробы, см3"), readOnly(213, info.volume, this));

    edit_ = new QPlainTextEdit(this);
    edit_->setObjectName(QStringLiteral("edit101"));
    // Set before the signal is connected, so the loaded comment is not measured or cut until the
    // first edit.
    edit_->setPlainText(QString::fromStdString(commentForEdit(frame)));
    edit_->setMinimumSize(360, 160);
    connect(edit_, &QPlainTextEdit::textChanged, this, [this] { limitLength(); });

    const VoiceComment voice = voiceComment(frame, documentPath);
    auto* record = dialogButton(106, "за", this);
    auto* play = dialogButton(107, "во", this);
    play->setEnabled(voice.exists);
    play->setToolTip(QString::fromStdString(voice.file.string()));

    auto* save = dialogButton(103, "Сохранить", this);
    auto* cancel = dialogButton(104, "Отменить", this);
    auto* helpButton = dialogButton(105, "Справка", this);
    save->setDefault(true);
    connect(save, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(helpButton, &QPushButton::clicked, this, [this] {
        if (help) help(kHelpContext);
    });

    auto* voiceRow = new QHBoxLayout;
    voiceRow->addWidget(record);
    voiceRow->addWidget(play);
    voiceRow->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {save, cancel, helpButton})
        buttons->addWidget(b);

    auto* top = new QVBoxLayout(this);
    top->addLayout(form);
    top->addWidget(edit_);
    top->addLayout(voiceRow);
    top->addLayout(buttons);
}

// Reads the text the same way as limitLength(), so what was measured is what the caller gets.
QString ADInfo1::comment() const {
    return exactPlainText(*edit_->document());
}

void ADInfo1::limitLength() {
    // The comment must keep its NUL inside its 902 bytes: typing stops at 901 stored bytes.
    if (limiting_) return;
    QString text = exactPlainText(*edit_->document());
    if (storedSize(text) <= kMaxCommentBytes) return;
    limiting_ = true;
    // The size is taken anew after each removal because characters differ in cost: a line end
    // frees two bytes, a letter one. The cut is made at the end of the text even when the typing
    // was in the middle.
    while (!text.isEmpty() && storedSize(text) > kMaxCommentBytes)
        text.chop(1);
    {
        // Without the blocker, setPlainText would emit textChanged and start this method again.
        QSignalBlocker block(edit_);
        edit_->setPlainText(text);
    }
    // setPlainText leaves the caret at the start, where further typing would go in front of the
    // comment.
    edit_->moveCursor(QTextCursor::End);
    limiting_ = false;
}

}  // namespace zev
