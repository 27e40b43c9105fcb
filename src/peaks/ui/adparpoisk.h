#pragma once
// The peak search parameters: energy and resolution of the reference peak that the resolution
// model of the search and of the peak processing is built on.
#include <QDialog>
#include <filesystem>

class QLineEdit;

namespace zev {

struct PicPar;

class ADParPoisk : public QDialog {
    Q_OBJECT
  public:
    // The values go to `params` (the program-wide values and the engine's record are one object)
    // and, as typed, to the main settings file.
    ADParPoisk(PicPar& params, std::filesystem::path mainSettingsPath, QWidget* parent = nullptr);

    QLineEdit* energyField() const { return energy_; }
    QLineEdit* resolutionField() const { return resolution_; }

    // "Установить": both texts become the values (text that is not a number gives 0; no range
    // check) and are written as typed; the dialog closes with OK.
    void apply();

  private:
    PicPar& params_;
    std::filesystem::path settingsPath_;
    QLineEdit* energy_ = nullptr;
    QLineEdit* resolution_ = nullptr;
};

}  // namespace zev
