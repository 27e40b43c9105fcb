#pragma once
// The nuclide editor: nuclides with their half-life and gamma lines with their yields, edited in
// place in the library. The library dialog writes the library to its file when the editor is
// accepted and reads it again when it is cancelled.
#include <QDialog>
#include <functional>
#include <memory>

class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace zev {

class Interaction;
class NukLib;
class NukLibEditor;

// ADNLibEd (редактор библиотеки): the nuclide library editor.
class ADNLibEd : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kHelpContext = 96;

    ADNLibEd(NukLib& library, Interaction& ui, std::function<void(int context)> help = {},
             QWidget* parent = nullptr);
    ~ADNLibEd() override;

    NukLibEditor& editor() { return *editor_; }

    QComboBox* nuclideBox() const { return nuclides_; }
    QComboBox* lineBox() const { return lines_; }
    QLineEdit* halfLifeField() const { return halfLife_; }
    QLineEdit* yieldField() const { return yield_; }
    QRadioButton* yearsButton() const { return years_; }
    QRadioButton* daysButton() const { return days_; }
    // The buttons by their numbers 105, 106, 109 ... 113.
    QPushButton* button(int id) const;

  private:
    void fillNuclides();
    void fillLines();
    void showHalfLife();
    void showYield();
    void updateButtons();

    Interaction& ui_;
    std::function<void(int)> help_;
    std::unique_ptr<NukLibEditor> editor_;

    QComboBox* nuclides_ = nullptr;
    QComboBox* lines_ = nullptr;
    QLineEdit* halfLife_ = nullptr;
    QLineEdit* yield_ = nullptr;
    QRadioButton* years_ = nullptr;
    QRadioButton* days_ = nullptr;
    QPushButton* addNuclide_ = nullptr;
    QPushButton* removeNuclide_ = nullptr;
    QPushButton* addLine_ = nullptr;
    QPushButton* removeLine_ = nullptr;
    QPushButton* accept_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* helpButton_ = nullptr;
};

}  // namespace zev
