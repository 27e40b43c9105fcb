#pragma once
// The peak search parameters: energy and resolution of the reference peak that the resolution
// model of the search and of the peak processing is built on, and the lowest channel the search
// examines.
#include <QDialog>
#include <filesystem>

class QLineEdit;

namespace zev {

struct PicPar;

// ADParPoisk (параметры поиска): the peak-search parameters dialog.
class ADParPoisk : public QDialog {
    Q_OBJECT
  public:
    // The values go to `params` (the program-wide values and the engine's record are one object)
    // and, as typed, to the main settings file.
    ADParPoisk(PicPar& params, std::filesystem::path mainSettingsPath, QWidget* parent = nullptr);

    QLineEdit* energyField() const { return energy_; }
    QLineEdit* resolutionField() const { return resolution_; }
    QLineEdit* lowestChannelField() const { return lowestChannel_; }

    // "Установить": energy and resolution become the values (text that is not a number gives 0;
    // no range check), the lowest channel too (empty for the model's start); all three are
    // written as typed and the dialog closes with OK.
    void apply();

  private:
    PicPar& params_;
    std::filesystem::path settingsPath_;
    QLineEdit* energy_ = nullptr;
    QLineEdit* resolution_ = nullptr;
    QLineEdit* lowestChannel_ = nullptr;
};

}  // namespace zev
