#pragma once
// The dose meter's program-wide state: one instance owned by the application, written by the
// dose-rate window and the dose meter settings, read by the beeper and by the accumulation
// panel's battery poll. Dose rates are in µSv/h.
//
// Everything runs on the user-interface thread (the beeper is a 55 ms timer there), so the
// fields are plain values.
#include <cstdint>
#include <filesystem>

namespace zev {

struct DoseState {
    // Dose channels: channel I for low and channel II for high dose rates.
    static constexpr uint8_t kChannelI = 0;
    static constexpr uint8_t kChannelII = 1;
    // Channel modes.
    static constexpr uint8_t kModeAutomatic = 0;
    static constexpr uint8_t kModeChannelIOnly = 1;
    static constexpr uint8_t kModeChannelIIOnly = 2;
    // Accepted readings between battery poll requests on channel I (ten times as many on II).
    static constexpr int16_t kBatteryPollPeriod = 30;

    double kdoza = 67.068;  // raw channel I value x kdoza = µSv/h
    double k2doza = 2.0;    // the same for channel II
    double Delta1 = 0.0;    // channel I offset, subtracted after conversion
    double Delta2 = 100.0;  // channel II offset
    double LimA = 300.0;    // switching level from channel I to channel II
    double LimB = 200.0;    // switching level from channel II back to channel I
    double LimC = 400.0;    // channel I readings at or above LimA are trusted only below LimC
    double LimD = 150.0;    // channel II readings at or below LimB are trusted only above LimD
    double Lim1 = 0.30;     // alarm thresholds I, II, III
    double Lim2 = 30.0;
    double Lim3 = 300.0;
    bool SoundOn = true;
    uint8_t AlarmLevel = 0;  // thresholds the last accepted reading exceeds; 0 when idle
    uint8_t DoseChannel = kChannelI;
    uint8_t ChannelMode = kModeAutomatic;
    bool BatteryPollAtHighDose = true;

    int16_t batteryPollCounter = 0;  // accepted readings since the last battery poll request
    bool settling = false;           // readings after a channel switch are thrown away
    uint8_t settlingCountdown = 0;

    bool singleChannelMode() const { return ChannelMode != kModeAutomatic; }
    bool onChannelII() const { return DoseChannel == kChannelII; }
};

// The settings section and keys in the main settings file.
inline constexpr const char* kDozaSection = "doza";

// Start-up: the calibration and switching settings of section "doza" (kdoza, k2doza, LimA..LimD,
// Delta1, Delta2, BatFlag) into `state`; missing keys give the defaults.
void loadDoseSettings(const std::filesystem::path& iniPath, DoseState& state);

}  // namespace zev
