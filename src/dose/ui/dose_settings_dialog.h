#pragma once
// The dose meter settings "Настройки дозиметрии": coefficients, offsets, switching levels and
// reliability thresholds of the two channels, battery polling at high dose rates and the
// channel mode for checking the channels one by one. Modeless; every command opens a new one,
// which reads the values from the settings file. It deletes itself when it closes.
#include <QDialog>
#include <filesystem>

#include "dose/dose_settings.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace zev {

class Interaction;

// ADNasDoza (настройка дозиметра): the dose meter settings dialog.
class ADNasDoza : public QDialog {
    Q_OBJECT
  public:
    ADNasDoza(DoseState& state, std::filesystem::path iniPath, Interaction& ui,
              QWidget* parent = nullptr);

    // The texts and boxes as they stand.
    DoseSettingsForm form() const;

  private slots:
    void radioChosen();
    void apply();

  private:
    DoseState& state_;
    std::filesystem::path iniPath_;
    Interaction& ui_;

    QLineEdit* kdoza_;      // 101
    QLineEdit* k2doza_;     // 111
    QLineEdit* limA_;       // 112
    QLineEdit* limB_;       // 113
    QLineEdit* limC_;       // 114
    QLineEdit* limD_;       // 115
    QLineEdit* delta1_;     // 120
    QLineEdit* delta2_;     // 121
    QCheckBox* batFlag_;    // 119
    QRadioButton* onlyI_;   // 116
    QRadioButton* onlyII_;  // 117
    QRadioButton* both_;    // 118
    QPushButton* set_;      // 105
    QPushButton* cancel_;   // 106
};

}  // namespace zev
