#include "platform/ui/qt_interaction.h"

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace zev {

namespace {

QString toQ(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<int>(s.size()));
}

// The system's texts end lines with LF CR as well as CR LF, which the system's boxes show as
// one line break each; Qt would break twice. A lone CR or LF stays one break.
QString boxText(std::string_view s) {
    QString out;
    out.reserve(static_cast<qsizetype>(s.size()));
    const QString in = toQ(s);
    for (qsizetype i = 0; i < in.size(); ++i) {
        const QChar c = in[i];
        if (c != QLatin1Char('\n') && c != QLatin1Char('\r')) {
            out += c;
            continue;
        }
        out += QLatin1Char('\n');
        const QChar other = c == QLatin1Char('\n') ? QLatin1Char('\r') : QLatin1Char('\n');
        if (i + 1 < in.size() && in[i + 1] == other) ++i;
    }
    return out;
}

struct ButtonSpec {
    QMessageBox::StandardButton button;
    Answer answer;
    const char* text;
};

// The buttons of each kind of box in the order the system shows them, with Russian texts:
// without a Qt translation the standard buttons would read "Yes"/"No".
std::vector<ButtonSpec> buttonsOf(Buttons b) {
    switch (b) {
        case Buttons::Ok:
            return {{QMessageBox::Ok, Answer::Ok, "OK"}};
        case Buttons::OkCancel:
            return {{QMessageBox::Ok, Answer::Ok, "OK"},
                    {QMessageBox::Cancel, Answer::Cancel, "Отмена"}};
        case Buttons::YesNo:
            return {{QMessageBox::Yes, Answer::Yes, "&Да"}, {QMessageBox::No, Answer::No, "&Нет"}};
        case Buttons::YesNoCancel:
            return {{QMessageBox::Yes, Answer::Yes, "&Да"},
                    {QMessageBox::No, Answer::No, "&Нет"},
                    {QMessageBox::Cancel, Answer::Cancel, "Отмена"}};
        case Buttons::RetryCancel:
            return {{QMessageBox::Retry, Answer::Retry, "&Повтор"},
                    {QMessageBox::Cancel, Answer::Cancel, "Отмена"}};
        case Buttons::AbortRetryIgnore:
            return {{QMessageBox::Abort, Answer::Abort, "&Стоп"},
                    {QMessageBox::Retry, Answer::Retry, "&Повтор"},
                    {QMessageBox::Ignore, Answer::Ignore, "&Пропустить"}};
    }
    return {{QMessageBox::Ok, Answer::Ok, "OK"}};
}

QMessageBox::Icon iconOf(Icon icon) {
    switch (icon) {
        case Icon::None:
            return QMessageBox::NoIcon;
        case Icon::Information:
            return QMessageBox::Information;
        case Icon::Exclamation:
            return QMessageBox::Warning;
        case Icon::Stop:
            return QMessageBox::Critical;
        case Icon::Question:
            return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

// What closing the box with Esc or the title bar means: the system answers Cancel when there
// is a Cancel button, otherwise the only button of an OK box; Yes/No boxes cannot be escaped.
Answer escapeAnswer(Buttons b) {
    switch (b) {
        case Buttons::Ok:
            return Answer::Ok;
        case Buttons::OkCancel:
        case Buttons::YesNoCancel:
        case Buttons::RetryCancel:
            return Answer::Cancel;
        case Buttons::YesNo:
            return Answer::No;
        case Buttons::AbortRetryIgnore:
            return Answer::Abort;
    }
    return Answer::Cancel;
}

}  // namespace

QtInteraction::~QtInteraction() {
    while (waitDepth_ > 0)
        setWaitCursor(false);
}

Answer QtInteraction::message(std::string_view text, std::string_view caption, Buttons buttons,
                              Icon icon) {
    QMessageBox box(parent_);
    box.setObjectName(QLatin1String(kMessageBoxName));
    box.setWindowTitle(toQ(caption));
    // File names and typed texts reach these boxes; never let Qt read them as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(boxText(text));
    box.setIcon(iconOf(icon));
    const auto specs = buttonsOf(buttons);
    std::vector<std::pair<QAbstractButton*, Answer>> map;
    for (const auto& s : specs) {
        QPushButton* pb = box.addButton(s.button);
        pb->setText(QString::fromUtf8(s.text));
        map.emplace_back(pb, s.answer);
    }
    box.setDefaultButton(static_cast<QPushButton*>(map.front().first));
    if (buttons != Buttons::YesNo) {
        for (const auto& [b, a] : map)
            if (a == escapeAnswer(buttons)) box.setEscapeButton(b);
    }
    // A box raised while the wait cursor is up still needs the arrow to be answered.
    const bool waiting = waitDepth_ > 0;
    if (waiting) QApplication::setOverrideCursor(Qt::ArrowCursor);
    box.exec();
    if (waiting) QApplication::restoreOverrideCursor();
    QAbstractButton* clicked = box.clickedButton();
    for (const auto& [b, a] : map)
        if (b == clicked) return a;
    return escapeAnswer(buttons);
}

std::optional<std::string> QtInteraction::inputBox(std::string_view prompt,
                                                   std::string_view caption,
                                                   std::string_view initialText, int maxLength) {
    QInputDialog dlg(parent_);
    dlg.setObjectName(QLatin1String(kInputBoxName));
    dlg.setInputMode(QInputDialog::TextInput);
    dlg.setWindowTitle(toQ(caption));
    dlg.setLabelText(toQ(prompt));
    dlg.setTextValue(toQ(initialText));
    dlg.setOkButtonText(QStringLiteral("OK"));
    dlg.setCancelButtonText(QStringLiteral("Отмена"));
    if (maxLength >= 0) {
        if (auto* edit = dlg.findChild<QLineEdit*>()) edit->setMaxLength(maxLength);
    }
    const bool waiting = waitDepth_ > 0;
    if (waiting) QApplication::setOverrideCursor(Qt::ArrowCursor);
    const int r = dlg.exec();
    if (waiting) QApplication::restoreOverrideCursor();
    if (r != QDialog::Accepted) return std::nullopt;
    return dlg.textValue().toStdString();
}

void QtInteraction::beep() {
    QApplication::beep();
}

void QtInteraction::setWaitCursor(bool on) {
    if (on) {
        ++waitDepth_;
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else if (waitDepth_ > 0) {
        --waitDepth_;
        QApplication::restoreOverrideCursor();
    }
}

}  // namespace zev
