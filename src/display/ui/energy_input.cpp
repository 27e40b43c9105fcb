/*
 * A line edit that filters characters while typing and reports by id when its text is to be taken
 * over. It does not parse the text; that is left to whoever receives committed().
 */
#include "display/ui/energy_input.h"

#include <QKeyEvent>
#include <QValidator>

namespace zev {

namespace {

// A character filter, not a number check: any text made of the admitted characters stands.
class CharFilter : public QValidator {
  public:
    using QValidator::QValidator;
    // Empty text and "--e" are acceptable too, so a receiver must cope with text that is no
    // number. "1.5e-3" passes, "1,5" and "1E5" do not.
    State validate(QString& input, int&) const override {
        for (QChar c : input)
            if (!TInput::admits(c)) return Invalid;
        return Acceptable;
    }
};

}  // namespace

TInput::TInput(int id, QWidget* parent) : QLineEdit(parent), id_(id) {
    setValidator(new CharFilter(this));
    setText(QStringLiteral("0.000"));
    setFrame(false);
    setTextMargins(1, 0, 1, 0);
    setObjectName(QStringLiteral("input%1").arg(id));
}

bool TInput::admits(QChar c) {
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.') ||
           c == QLatin1Char('e') || c == QLatin1Char('-') || c == QLatin1Char(' ');
}

void TInput::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        emit committed(id_);
        // Moving the focus away triggers focusOutEvent, which emits committed again, so receivers
        // must tolerate a repeated commit.
        if (parentWidget()) parentWidget()->setFocus(Qt::OtherFocusReason);
        return;
    }
    QLineEdit::keyPressEvent(e);
}

void TInput::focusOutEvent(QFocusEvent* e) {
    QLineEdit::focusOutEvent(e);
    emit committed(id_);
}

}  // namespace zev
