/*
 * Carries the dose meter's settings between the settings file, the shared DoseState and the texts
 * of the dialog. One table ties each numeric key to its default text and its state field, and
 * loading, filling the form and applying it walk that table. Loading writes straight into the
 * state, filling the form leaves the state alone, and applying updates both the profile and the
 * state before it saves the file.
 */
#include "dose/dose_settings.h"

#include "platform/numbers.h"
#include "platform/profile.h"

namespace zev {

namespace {

constexpr std::size_t kValueLength = 80;

// The member pointer lets one loop reach whichever DoseState field a row names.
struct NumberKey {
    const char* key;
    const char* defaultText;
    double DoseState::*field;
};

// The calibration and switching values, in the order the settings dialog stores them.
constexpr NumberKey kCalibrationKeys[] = {
    {"kdoza", "67.068", &DoseState::kdoza}, {"k2doza", "2.0", &DoseState::k2doza},
    {"LimA", "300.0", &DoseState::LimA},    {"LimB", "200.0", &DoseState::LimB},
    {"LimC", "400.0", &DoseState::LimC},    {"LimD", "150.0", &DoseState::LimD},
    {"Delta1", "0.0", &DoseState::Delta1},  {"Delta2", "100.0", &DoseState::Delta2},
};

}  // namespace

double readDozaNumber(const Profile& ini, std::string_view key, std::string_view defaultText) {
    std::string text = ini.getString(kDozaSection, key, defaultText);
    // Cut before the conversion, so characters past the 80th never reach textToNumber.
    if (text.size() > kValueLength) text.resize(kValueLength);
    return textToNumber(text);
}

void loadDoseSettings(const std::filesystem::path& iniPath, DoseState& state) {
    loadDoseSettings(Profile::load(iniPath), state);
}

void loadDoseSettings(const Profile& ini, DoseState& state) {
    for (const NumberKey& k : kCalibrationKeys)
        state.*k.field = readDozaNumber(ini, k.key, k.defaultText);
    state.BatteryPollAtHighDose = ini.getInt(kDozaSection, "BatFlag", 1) != 0;
}

DoseSettingsForm readDoseSettingsForm(const std::filesystem::path& iniPath,
                                      const DoseState& state) {
    const Profile ini = Profile::load(iniPath);
    // A scratch state takes the file's numbers, so opening the dialog does not disturb the values
    // a running measurement uses.
    DoseState values;
    for (const NumberKey& k : kCalibrationKeys)
        values.*k.field = readDozaNumber(ini, k.key, k.defaultText);
    DoseSettingsForm form;
    form.kdoza = cformat("%8.3f", values.kdoza);
    form.k2doza = cformat("%8.3f", values.k2doza);
    form.LimA = cformat("%8.3f", values.LimA);
    form.LimB = cformat("%8.3f", values.LimB);
    form.LimC = cformat("%8.3f", values.LimC);
    form.LimD = cformat("%8.3f", values.LimD);
    form.Delta1 = cformat("%.3f", values.Delta1);
    form.Delta2 = cformat("%.3f", values.Delta2);
    form.batFlag = ini.getInt(kDozaSection, "BatFlag", 1) != 0;
    // Modes run from 0 to 2; a larger value, say 3, is shown as automatic, so the form always
    // names a mode that has a radio button.
    form.channelMode = state.ChannelMode <= DoseState::kModeChannelIIOnly
                           ? state.ChannelMode
                           : DoseState::kModeAutomatic;
    return form;
}

uint8_t channelModeFromRadios(bool bothChannelsChecked, bool onlyIChecked) {
    // Both channels win over only I, and with neither flag set the answer is channel II only.
    if (bothChannelsChecked) return DoseState::kModeAutomatic;
    if (onlyIChecked) return DoseState::kModeChannelIOnly;
    return DoseState::kModeChannelIIOnly;
}

bool applyDoseSettingsForm(const DoseSettingsForm& form, DoseState& state,
                           const std::filesystem::path& iniPath) {
    // Must follow the row order of kCalibrationKeys, because index i picks both the text and the
    // key: index 2 joins form.LimA to "LimA".
    const std::string* texts[] = {&form.kdoza, &form.k2doza, &form.LimA,   &form.LimB,
                                  &form.LimC,  &form.LimD,   &form.Delta1, &form.Delta2};
    Profile ini = Profile::load(iniPath);
    for (std::size_t i = 0; i < std::size(kCalibrationKeys); ++i) {
        // The profile writer strips CR and LF, so a pasted line break cannot add lines.
        ini.setString(kDozaSection, kCalibrationKeys[i].key, *texts[i]);
        state.*kCalibrationKeys[i].field = textToNumber(*texts[i]);
    }
    ini.setString(kDozaSection, "BatFlag", form.batFlag ? "1" : "0");
    state.BatteryPollAtHighDose = form.batFlag;
    return ini.save(iniPath);
}

}  // namespace zev
