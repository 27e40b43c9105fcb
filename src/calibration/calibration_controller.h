#pragma once
// What the energy calibration dialog does, without widgets. The dialog shows `lines()`, the hint,
// the start offset field and the enabled state of its buttons, and forwards its events here. It
// works on the accumulation document's spectrum and peak list; questions, input boxes and
// messages go through the interaction port.
#include <filesystem>
#include <string>
#include <vector>

#include "calibration/energy_calibration.h"
#include "nuclides/reference_zone.h"

namespace zev {

class Frame_qel;
class Interaction;
class TPicList;

// What the dialog asks of the windows around it.
class CalibrationHost {
  public:
    virtual ~CalibrationHost() = default;
    // The peak search command in the accumulation view.
    virtual void requestPeakSearch() = 0;
    // The accumulation view repaints.
    virtual void repaint() = 0;
    // The current peak of the list changed (the view moves its marker to it).
    virtual void currentPeakChanged(int index) = 0;
    // The calibration point list changed: it is the default scale of new spectra.
    virtual void calibrationChanged() {}
};

struct CalibrationControls {
    bool calibrate = false;  // 102 "Калибровать"
    bool search = false;     // 103 "Поиск пиков"
    bool save = false;       // 104 "Сохранить..."
    bool add = false;        // 105 "Добавить"
    bool edit = false;       // 108 "Редактировать..."
    bool remove = false;     // 109 "Удалить"
};

class CalibrationController {
  public:
    CalibrationController(Kal_qel& kal, Frame_qel& spectrum, TPicList& peaks,
                          const ReferenceZone& zone, std::filesystem::path stabIniPath,
                          std::filesystem::path defaultReferenceFile, CalibrationHost& host,
                          Interaction& ui);

    // Dialog state.
    const std::vector<std::string>& lines() const { return lines_; }
    int selection() const { return selection_; }
    const std::string& hint() const { return hint_; }
    const CalibrationControls& controls() const { return controls_; }
    bool calibrationOn() const { return calibrationOn_; }
    const Repers& savedPoints() const { return savedPoints_; }
    // Set while the dialog itself announces a peak change (so it ignores its own message).
    bool ownNotification() const { return ownNotification_; }
    // Field 111, the start offset.
    const std::string& startOffsetText() const { return startOffsetText_; }
    void setStartOffsetText(std::string text) { startOffsetText_ = std::move(text); }

    void activate();
    // Also the answer to a changed peak list or current peak of the accumulation view.
    void refresh();
    // A line of the list was selected (-1: none).
    void selectLine(int index);
    // "Редактировать..." or a double click; true when the peak was changed.
    bool editPeak(int index);
    // "Удалить".
    void removeLine(int index);
    // "Добавить": a reference point by channel.
    void addReferencePoint();
    // "Калибровать"; true when a calibration was made.
    bool calibrate();
    // "Сохранить..."; true when both files were written.
    bool save();
    // "Вкл/Выкл": the linear scale instead of the calibration, and back.
    void toggleCalibration();

  private:
    void fillLines();
    void applyStartOffsetToScale(double channel);
    void announce(int index);
    void disableAll();

    Kal_qel& kal_;
    Frame_qel& spectrum_;
    TPicList& peaks_;
    const ReferenceZone& zone_;
    std::filesystem::path stabIniPath_;
    std::filesystem::path defaultReferenceFile_;
    CalibrationHost& host_;
    Interaction& ui_;

    std::vector<std::string> lines_;
    int selection_ = -1;
    std::string hint_;
    CalibrationControls controls_;
    std::string startOffsetText_;
    bool calibrationOn_ = true;
    bool savedPointsMade_ = false;
    Repers savedPoints_;
    bool ownNotification_ = false;
    double lastChannel_ = 0.0;
};

}  // namespace zev
