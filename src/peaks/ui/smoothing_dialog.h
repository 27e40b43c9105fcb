#pragma once
// The smoothing dialog: the detector type, whether every finished accumulation is smoothed, and
// the smoothing of the spectrum window it was opened for. The settings are read from the main
// settings file when the dialog is made and written back when it goes away.
#include <QDialog>
#include <QPointer>
#include <filesystem>
#include <functional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace zev {

struct FilterSettings;

// ADFiltr (фильтр): the smoothing dialog.
class ADFiltr : public QDialog {
    Q_OBJECT
  public:
    // Smooths the spectrum of a view (the view's smoothing command).
    using SmoothHook = std::function<void(QWidget* view)>;

    // `settings` are the program-wide values; `view` is the active spectrum view, whose window
    // the dialog names and whose spectrum "Сгладить" smooths.
    ADFiltr(FilterSettings& settings, std::filesystem::path mainSettingsPath, QWidget* view,
            SmoothHook smooth, QWidget* parent = nullptr);
    ~ADFiltr() override;

    QComboBox* detectorBox() const { return detector_; }
    QCheckBox* afterAccumulationBox() const { return afterAccumulation_; }
    QLineEdit* spectrumField() const { return spectrum_; }
    QPushButton* smoothButton() const { return smoothButton_; }

  private:
    FilterSettings& settings_;
    std::filesystem::path settingsPath_;
    QPointer<QWidget> view_;
    SmoothHook smooth_;
    QComboBox* detector_ = nullptr;
    QCheckBox* afterAccumulation_ = nullptr;
    QLineEdit* spectrum_ = nullptr;
    QPushButton* smoothButton_ = nullptr;
};

}  // namespace zev
