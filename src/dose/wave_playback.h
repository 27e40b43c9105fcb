#pragma once
// The start-up sound: a wave file played once through a sound device, only when the driver entry
// asks for it (its text contains "qel"). A missing file or a missing device stays silent.
#include <filesystem>
#include <string_view>

namespace zev {

class Interaction;

// The sound device as the playback needs it; the Qt program implements it with Qt Multimedia.
class WaveDevice {
  public:
    virtual ~WaveDevice() = default;
    // Opens the file and waits until the open has finished.
    virtual bool open(const std::filesystem::path& file) = 0;
    // Sets the position unit to samples.
    virtual bool setTimeFormatSamples() = 0;
    // Starts from the beginning without waiting for the end.
    virtual void play() = 0;
    virtual void stop() = 0;
    virtual void close() = 0;
};

// Whether a driver entry text enables wave playback.
bool wavePlaybackEnabled(std::string_view driverEntry);

class WavePlayback {
  public:
    WavePlayback(WaveDevice& device, Interaction& ui, bool enabled)
        : device_(device), ui_(ui), enabled_(enabled) {}
    ~WavePlayback() { stop(); }
    WavePlayback(const WavePlayback&) = delete;
    WavePlayback& operator=(const WavePlayback&) = delete;

    void play(const std::filesystem::path& file);
    void stop();

    bool enabled() const { return enabled_; }
    bool deviceOpen() const { return open_; }
    bool openFailed() const { return openFailed_; }

  private:
    WaveDevice& device_;
    Interaction& ui_;
    bool enabled_;
    bool open_ = false;
    bool openFailed_ = false;
};

}  // namespace zev
