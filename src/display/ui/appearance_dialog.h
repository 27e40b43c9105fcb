#pragma once
// The appearance dialog: the colours of background, curve, marker and grid and the widths of
// the grid, curve and marker lines of one plot. Every change is previewed at once; cancelling
// restores the record as it was when the dialog opened.
#include <QDialog>
#include <filesystem>
#include <functional>
#include <optional>

#include "display/plot_settings.h"

class QSpinBox;

namespace zev {

// TOform (оформление): the appearance dialog of one plot.
class TOform : public QDialog {
    Q_OBJECT
  public:
    enum Result { Accepted = 1, Cancelled = 2 };

    // `appearanceFile` names the window's file (empty for windows without one); the dialog
    // never writes it.
    TOform(const Ofor& record, std::filesystem::path appearanceFile, QWidget* parent = nullptr);

    // The record as edited (after cancel: as it was when the dialog opened).
    const Ofor& record() const { return record_; }
    const std::filesystem::path& appearanceFile() const { return file_; }

    // Told after every change (colour chosen, width spun) and after a cancel.
    std::function<void(const Ofor&)> preview;
    // The colour chooser; by default the platform's colour dialog with the program's custom
    // colours. std::nullopt when the user cancels it.
    std::function<std::optional<uint32_t>(uint32_t current, QWidget* parent)> chooseColour;
    // "Справка": help context 98.
    std::function<void(int context)> help;

    static constexpr int kHelpContext = 98;
    // The 16 custom colours of the chooser (greys), shared by every use during the run.
    static std::optional<uint32_t> standardColourChooser(uint32_t current, QWidget* parent);

    void done(int r) override;

  private:
    void pickColour(uint32_t Ofor::*field);
    void widthChanged();
    void applyScheme(ColourScheme scheme);
    void finish(bool all);
    void notify();

    Ofor record_;
    Ofor original_;
    std::filesystem::path file_;
    QSpinBox* gridSpin_ = nullptr;
    QSpinBox* curveSpin_ = nullptr;
    QSpinBox* markerSpin_ = nullptr;
    bool live_ = false;
};

}  // namespace zev
