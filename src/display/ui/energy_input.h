#pragma once
// The small energy input of a spectrum view: a one-line edit that admits only digits, the
// point, the letter e, minus and blank. Leaving it, or pressing Enter in it, commits the text
// (and Enter hands the focus back to the view).
#include <QLineEdit>

namespace zev {

// TInput (ввод): the energy input of a spectrum view.
class TInput : public QLineEdit {
    Q_OBJECT
  public:
    TInput(int id, QWidget* parent);
    int id() const { return id_; }
    // The characters the filter lets through.
    static bool admits(QChar c);

  signals:
    void committed(int id);

  protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

  private:
    int id_;
};

}  // namespace zev
