#pragma once
// "Материал преграды": the barrier materials, each a name and a linear attenuation coefficient
// (1/cm), added, removed and chosen on a copy of the list.
#include <QDialog>
#include <string>
#include <vector>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace zev {

class Interaction;

// ADRadMat (материал преграды): the barrier material table.
class ADRadMat : public QDialog {
    Q_OBJECT
  public:
    ADRadMat(std::vector<std::string> entries, int selected, Interaction& ui,
             QWidget* parent = nullptr);

    const std::vector<std::string>& entries() const { return entries_; }
    // The entry selected in the name list, -1 for none.
    int selectedIndex() const;

  private slots:
    void entryChosen(int index);
    void addEntry();
    void deleteEntry();
    void newEntry();

  private:
    std::vector<std::string> entries_;
    Interaction& ui_;

    QComboBox* name_;         // 101
    QLineEdit* coefficient_;  // 103
    QPushButton* set_;        // 102
    QPushButton* cancel_;     // 104
    QPushButton* newButton_;  // 105
    QPushButton* delete_;     // 106
    QPushButton* add_;        // 107
};

}  // namespace zev
