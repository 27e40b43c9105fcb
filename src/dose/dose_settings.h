#pragma once
// The dose meter settings: the keys of section "doza" in the main settings file, and the
// operations of the settings dialog, which only forwards its field texts here.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "dose/dose_state.h"

namespace zev {

class Profile;

// A key of section "doza" as a number: the text (at most 80 characters) converted as a decimal
// number, `defaultText` when the key is missing.
double readDozaNumber(const Profile& ini, std::string_view key, std::string_view defaultText);

// loadDoseSettings on a settings file already read.
void loadDoseSettings(const Profile& ini, DoseState& state);

// The texts of the settings dialog's fields.
struct DoseSettingsForm {
    std::string kdoza;   // "I канал" under "Коэффициенты"
    std::string k2doza;  // "II канал"
    std::string LimA;    // "C I на II"
    std::string LimB;    // "Со II на I"
    std::string LimC;    // reliability threshold of channel I
    std::string LimD;    // reliability threshold of channel II
    std::string Delta1;  // offsets
    std::string Delta2;
    bool batFlag = true;  // "Опрос батареи при больших дозах"
    uint8_t channelMode = DoseState::kModeAutomatic;  // the checked radio button
};

// Setting up the dialog: the values from the settings file, shown with "%8.3f" (offsets with
// "%.3f"); the radio button of the current channel mode.
DoseSettingsForm readDoseSettingsForm(const std::filesystem::path& iniPath, const DoseState& state);

// The channel mode a click on one of the radio buttons sets at once.
uint8_t channelModeFromRadios(bool bothChannelsChecked, bool onlyIChecked);

// "Установить": every field's text is stored as typed and its value (0 for a text that is not a
// number) goes into the shared state, so a running measurement uses it from its next tick; the
// channel mode is not stored. Returns false when the settings file could not be written (the
// values in memory are set all the same).
bool applyDoseSettingsForm(const DoseSettingsForm& form, DoseState& state,
                           const std::filesystem::path& iniPath);

}  // namespace zev
