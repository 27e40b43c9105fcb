/*
 * Runs the energy calibration of a spectrum: the user's actions edit the peak list, and the peaks
 * with their energies then become the channel-energy points. After a change to the peaks,
 * refresh() or fillLines() rebuilds the text lines and the selection, and announce() tells the
 * host which peak is current. calibrate() builds the points and turns saving on, save() writes
 * them, and toggleCalibration() swaps between a two-point linear scale and the points kept in
 * savedPoints_.
 */
#include "calibration/calibration_controller.h"

#include <algorithm>

#include "platform/atomic_file.h"
#include "platform/interaction.h"
#include "platform/numbers.h"
#include "platform/profile.h"
#include "spectrum/peak_list.h"
#include "spectrum/spectrum_record.h"

namespace zev {

namespace {

constexpr const char* kCaption = "Калибровка";
constexpr const char* kFailed = "Калибровка не состоялась";
constexpr const char* kOff = "Калибровка отключена";
constexpr const char* kAccumulate = "Накопите спектр с реперами...";
constexpr const char* kKeepReferences = "Оставьте только реперные пики...";
constexpr const char* kReference = "репер";
constexpr const char* kNoNuclide = "_____";

bool isReference(const TPic& p) {
    return p.nuclideName().find(kReference) != std::string_view::npos;
}

}  // namespace

CalibrationController::CalibrationController(Kal_qel& kal, Frame_qel& spectrum, TPicList& peaks,
                                             const ReferenceZone& zone,
                                             std::filesystem::path stabIniPath,
                                             std::filesystem::path defaultReferenceFile,
                                             CalibrationHost& host, Interaction& ui)
    : kal_(kal),
      spectrum_(spectrum),
      peaks_(peaks),
      zone_(zone),
      stabIniPath_(std::move(stabIniPath)),
      defaultReferenceFile_(std::move(defaultReferenceFile)),
      host_(host),
      ui_(ui) {
    startOffsetText_ = formatG(kal_.startOffset);
}

void CalibrationController::disableAll() {
    // "Сохранить..." goes too: what it would write is no longer the calibration on screen.
    controls_ = CalibrationControls{};
    hint_ = kOff;
}

void CalibrationController::activate() {
    if (!calibrationOn_) {
        disableAll();
        return;
    }
    // Peaks are shown at once, counts without peaks lead to a search, and an empty spectrum gets
    // only the hint.
    if (!peaks_.empty())
        refresh();
    else if (spectrum_.integral != 0)
        host_.requestPeakSearch();
    else
        hint_ = kAccumulate;
}

void CalibrationController::fillLines() {
    lines_.clear();
    for (const TPic& p : peaks_.records())
        lines_.push_back(cformat("Канал %-4.0f\t%-6.3fМэВ\t%-s", static_cast<double>(p.channel),
                                 static_cast<double>(p.lineEnergy),
                                 std::string(p.nuclideName()).c_str()));
    selection_ = lines_.empty() ? -1 : std::clamp<int>(peaks_.currentIndex, 0, peaks_.count() - 1);
}

void CalibrationController::applyStartOffsetToScale(double channel) {
    // The origin moves to the typed channel; the list is sorted again and the table follows,
    // so the scale never holds an unsorted list.
    Repers moved = spectrum_.points;
    moved.clear();
    bool changed = false;
    for (int i = 0; i < spectrum_.points.count; ++i) {
        Reper p = spectrum_.points.at(i);
        // The origin is known by its tiny energy, above 0 and below 0.001; a point at exactly 0
        // keeps its channel.
        if (p.energy > 0.0f && p.energy < 0.001f) {
            p.channel = static_cast<float>(channel);
            changed = true;
        }
        moved.insertAfterEqual(p);
    }
    if (changed) spectrum_.rebuild(moved, spectrum_.scaleMode);
}

void CalibrationController::refresh() {
    const bool any = !peaks_.empty();
    controls_.add = true;
    controls_.search = true;
    controls_.calibrate = controls_.remove = controls_.edit = any;
    hint_ = any ? kKeepReferences : kAccumulate;
    // The typed offset has to reach the scale before the next line replaces the text with the
    // stored one.
    applyStartOffsetToScale(textToNumber(startOffsetText_));
    startOffsetText_ = formatG(kal_.startOffset);
    fillLines();
}

void CalibrationController::announce(int index) {
    // Raised only around the call, so that code the host runs can tell this change from one made
    // elsewhere.
    ownNotification_ = true;
    host_.currentPeakChanged(index);
    ownNotification_ = false;
}

void CalibrationController::selectLine(int index) {
    // An index outside the list, such as -1, makes peak 0 the current one for the list and the
    // host, while selection_ keeps the value given.
    const int i = (index >= 0 && index < peaks_.count()) ? index : 0;
    peaks_.currentIndex = static_cast<int16_t>(i);
    selection_ = index;
    announce(i);
}

bool CalibrationController::editPeak(int i) {
    if (i < 0 || i >= peaks_.count()) return false;
    const int r = peaks_.indexContaining(truncToInt32(spectrum_.points.upperChannel));
    const std::string caption =
        cformat("Редактирование пика в канале %4.0f", static_cast<double>(peaks_.at(i).channel));
    // The reference question is asked for the peak at the scale's upper channel, for one already
    // marked, and for an energy of 3.0 or more; written as a negation, the test also lets a
    // not-a-number energy through. Yes ends the edit without asking for an energy.
    if (i == r || isReference(peaks_.at(i)) || !(peaks_.at(i).energy < 3.0f)) {
        if (!zone_.noReper) {
            if (ui_.message("Это пик репера?", caption, Buttons::YesNo, Icon::None) ==
                Answer::Yes) {
                // One reference at most: the mark is taken from each peak that has it before it is
                // set on this one.
                for (int k = 0; k < peaks_.count(); ++k)
                    if (isReference(peaks_.at(k))) peaks_.at(k).setNuclide(kNoNuclide);
                peaks_.at(i).setNuclide(kReference);
                refresh();
                announce(peaks_.currentIndex);
                return true;
            }
            if (isReference(peaks_.at(i))) peaks_.at(i).setNuclide(kNoNuclide);
        }
    }
    std::optional<std::string> text =
        ui_.inputBox("Введите значение энергии линии, МэВ", caption,
                     cformat("%f", static_cast<double>(peaks_.at(i).lineEnergy)));
    if (!text) return false;
    peaks_.at(i).lineEnergy = static_cast<float>(textToNumber(*text));
    // The name goes with the old energy, except on the peak at the scale's upper channel.
    if (i != r) peaks_.at(i).setNuclide(kNoNuclide);
    refresh();
    announce(peaks_.currentIndex);
    return true;
}

void CalibrationController::removeLine(int index) {
    if (index < 0 || index >= peaks_.count()) return;
    peaks_.removeAt(index);
    peaks_.currentIndex = 0;
    fillLines();
    announce(0);
    host_.repaint();
}

void CalibrationController::addReferencePoint() {
    const int n = spectrum_.channelCount;
    for (;;) {
        std::optional<std::string> text = ui_.inputBox(
            "Введите номер канала пика", "Добавить репер", cformat("%f", lastChannel_));
        if (!text) return;
        const double v = textToNumber(*text);
        // Kept even when out of range, so the next prompt offers what was typed.
        lastChannel_ = v;
        if (v >= 0.0 && v < n) break;
        if (ui_.message(cformat("номер канала от 0 до %d ", n - 1), "Ошибочное значение!",
                        Buttons::OkCancel, Icon::None) == Answer::Cancel)
            return;
    }
    const double v = lastChannel_;
    TPic rec;
    rec.leftChannel = static_cast<int16_t>(truncToInt32(v));
    // A window reaching channel N would empty the list in the painter: stay inside.
    rec.rightChannel = static_cast<int16_t>(std::min(truncToInt32(v) + 1, n - 1));
    rec.channel = static_cast<float>(v);
    if (!peaks_.insert(rec)) return;
    // The result of insert() does not tell where the peak went, so it is looked up by its channels
    // and its still empty energy, name and area; among equal ones the last is taken.
    int at = -1;
    for (int k = 0; k < peaks_.count(); ++k) {
        const TPic& p = peaks_.at(k);
        if (p == rec && p.channel == rec.channel && p.lineEnergy == 0.0f &&
            p.nuclideName() == kNoNuclide && p.netArea == 0.0f)
            at = k;
    }
    refresh();
    if (at < 0) return;
    // A cancelled edit leaves the new peak in the list without an energy.
    editPeak(at);
    peaks_.currentIndex = static_cast<int16_t>(at);
    refresh();
}

bool CalibrationController::calibrate() {
    const int32_t s = roundToInt32(textToNumber(startOffsetText_));
    if (peaks_.empty()) {
        ui_.message("Накопите спектр реперных гамма-источников\n и произведите поиск пиков.",
                    kCaption, Buttons::Ok, Icon::None);
        return false;
    }
    if (ui_.message("Вы проверили список пиков\nи желаете произвести энергетическую калибровку?",
                    kCaption, Buttons::OkCancel, Icon::None) != Answer::Ok)
        return false;
    // Stored before the loop: editPeak() may call refresh(), which sets the text back from
    // startOffset and would otherwise undo the typed value.
    kal_.startOffset = static_cast<float>(s);
    int reference = -1;
    // Peaks with an energy are left alone. Of the others, one marked as reference gives its
    // channel for the step below, and each remaining one is put to the user; a cancelled prompt
    // ends the calibration.
    for (int i = 0; i < peaks_.count(); ++i) {
        if (peaks_.at(i).lineEnergy > 0.0f) continue;
        if (isReference(peaks_.at(i))) {
            reference = i;
        } else if (!editPeak(i)) {
            return false;
        }
    }
    const int n = spectrum_.channelCount;
    // The position used when no reference is wanted, 819.2 for 1024 channels.
    double x = 0.8 * n;
    if (!zone_.noReper) {
        if (reference >= 0) {
            x = peaks_.at(reference).channel;
        } else {
            std::optional<std::string> text = ui_.inputBox(
                "Введите номер канала пика репера", "Задать положение репера",
                cformat("%f", static_cast<double>(kal_.calibrationPoints.upperChannel)));
            const double v = text ? textToNumber(*text) : 0.0;
            // The limit is an integer division: with 1024 channels it is 102 * 9 = 918, and the
            // position has to lie strictly between 0 and that. Cancelling counts as a failure as
            // well.
            if (!text || !(v > 0.0 && v < (n / 10) * 9)) {
                ui_.message(kFailed, "Необходимо коррeктно задавать положение репера!", Buttons::Ok,
                            Icon::Exclamation);
                return false;
            }
            x = v;
        }
    }
    bool built;
    {
        // The inner block ends the wait cursor before a failure message can open.
        WaitCursor wait(ui_);
        built = kal_.buildPointList(spectrum_, peaks_, kal_.workPoints.reserveValue,
                                    static_cast<float>(x), zone_.noReper);
    }
    if (!built) {
        ui_.message(kFailed, kCaption, Buttons::Ok, Icon::Exclamation);
        return false;
    }
    host_.calibrationChanged();
    host_.requestPeakSearch();
    controls_.save = true;
    return true;
}

bool CalibrationController::save() {
    if (ui_.message(cformat("Калибровочный файл\n   %s\n будет ИЗМЕНЁН !",
                            kal_.referenceFile.string().c_str()),
                    kCaption, Buttons::OkCancel, Icon::None) != Answer::Ok)
        return false;
    const std::filesystem::path target =
        kal_.referenceFile.empty() ? defaultReferenceFile_ : kal_.referenceFile;
    kal_.workPoints.storedCount = kal_.workPoints.count;
    // The settings come first, and if that write fails the point file is not touched. A failure
    // leaves the save control on, so the user can try again.
    const bool ok =
        writePrivateProfileString("TempStabil", "a0", cformat("%f", textToNumber(startOffsetText_)),
                                  stabIniPath_) &&
        writeFileAtomic(target, formatPointList(kal_.workPoints));
    if (!ok) {
        ui_.message("Невозможно записать файл", kCaption, Buttons::Ok, Icon::Exclamation);
        return false;
    }
    controls_.save = false;
    return true;
}

void CalibrationController::toggleCalibration() {
    const int n = spectrum_.channelCount;
    // Made once, for a switch on that comes before any switch off: an upper channel at 0.8 of the
    // range, 819.2 for 1024 channels.
    if (!savedPointsMade_) {
        savedPoints_ = Repers{};
        savedPoints_.pointChannels = static_cast<int16_t>(n);
        savedPoints_.upperChannel = static_cast<float>(0.8 * n);
        savedPoints_.reserveValue = 20.0f;
        savedPointsMade_ = true;
    }
    if (calibrationOn_) {
        if (ui_.message("Установить линейную зависимость\nканал-энергия?", "Выклбчить Калибровку",
                        Buttons::YesNo, Icon::None) != Answer::Yes)
            return;
        std::optional<std::string> text = ui_.inputBox("Введите максимальную энергию спектра",
                                                       "Выклбчить Калибровку", cformat("%f", 4.0));
        if (!text) return;
        // Both prompts are answered by now; declining either one returned with the peaks
        // untouched.
        peaks_.clear();
        lines_.clear();
        double e = textToNumber(*text);
        if (e < 0.0 || e > 10.0) e = 4.0;
        // Two peaks define the straight line: the last channel at the given energy and a
        // default-made one for the other end.
        TPic top;
        top.channel = static_cast<float>(n - 1);
        top.lineEnergy = static_cast<float>(e);
        TPic bottom;
        peaks_.insert(top);
        peaks_.insert(bottom);
        fillLines();
        if (lines_.size() == 2) {
            // Saved before buildPointList() is given the spectrum, because switching on again
            // restores these points.
            savedPoints_ = spectrum_.points;
            if (kal_.buildPointList(spectrum_, peaks_, kal_.workPoints.reserveValue,
                                    kal_.calibrationPoints.upperChannel, zone_.noReper)) {
                calibrationOn_ = false;
                disableAll();
                host_.calibrationChanged();
            } else {
                ui_.message(kFailed, kCaption, Buttons::Ok, Icon::Exclamation);
            }
        }
    } else {
        calibrationOn_ = true;
        kal_.calibrationPoints.copyRescaled(savedPoints_, n);
        // The linear list built on switching off must not outlive it: a later save writes the
        // points of this calibration.
        kal_.workPoints.copyRescaled(savedPoints_, n);
        spectrum_.rebuild(savedPoints_, 0);
        peaks_.clear();
        lines_.clear();
        selection_ = -1;
        host_.calibrationChanged();
        // Runs after the rebuild, so the typed offset is applied to the restored points.
        refresh();
    }
    host_.repaint();
    announce(peaks_.currentIndex);
}

}  // namespace zev
