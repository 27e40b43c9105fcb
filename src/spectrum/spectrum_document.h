#pragma once
// The spectrum document: owns one spectrum record and its peak list. This is the Qt-free core;
// the shell's document/view glue wraps it. Messages go through the interaction port of the
// environment, with caption "QEL".
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "spectrum/peak_list.h"
#include "spectrum/spectrum_env.h"
#include "spectrum/spectrum_record.h"

namespace zev {

// TFrameDocument (документ кадра): the spectrum document.
class TFrameDocument {
  public:
    // Notifications to the views. Whoever changes a document's record, peaks or title tells the
    // document what changed, and every view of it hears the same thing: no command repaints a
    // window of its own accord.
    // Anything may have changed (the record was replaced by a revert, the arithmetic).
    static constexpr int kNotifyRevert = 6;
    // The record now holds another spectrum (copied in or read from a file): views show it
    // whole, scaled to its contents.
    static constexpr int kNotifyNewSpectrum = 20;
    // The counts changed in place (an accumulation started, stopped or was reset).
    static constexpr int kNotifyCounts = 21;
    // The energy scale was rebuilt; the peaks' energies have followed it.
    static constexpr int kNotifyScale = 22;
    // The peak list changed.
    static constexpr int kNotifyPeaks = 23;
    // The title changed.
    static constexpr int kNotifyTitle = 24;
    // Property numbers beyond the framework's ten.
    static constexpr int kPropPicsCount = 11;
    static constexpr int kPropDescription = 12;

    explicit TFrameDocument(SpectrumEnv& env);

    // Creates a default record; with a path (given now or set before) reads it from the file.
    // False on a file that cannot be opened ("Невозможно открыть файл %s") or loaded
    // ("Невозможно загрузить файл %s": the record becomes a default one with the comment
    // "bad"). A document without a path is titled "Новый спектр %-3d " from the counter of
    // the environment, which then grows by one.
    bool open(const std::optional<std::filesystem::path>& path = std::nullopt);
    // The same for the file at `path` whose bytes the caller has read already (say, to tell
    // its format by them): the file is not read again.
    bool open(const std::filesystem::path& path, std::string_view fileBytes);
    // Discards the record.
    bool close();
    // The document as if just constructed over the same environment: no record, path, title,
    // peaks, description or views, and clean. The memory of the record it held is kept for the
    // next open() to make its new record in, instead of another allocation (a session that
    // starts afresh for every file of a batch).
    void renew();
    // Writes the record to the document's path (atomically) when dirty or forced. False, with
    // the document still dirty, when there is no path or record or the write fails.
    bool commit(bool force = false);
    // Drops the changes: unless `clear`, the document is read again from its path.
    bool revert(bool clear = false);
    bool isOpen() const { return record_ != nullptr; }

    // The record, opening the document from its path first when it is closed; null on failure.
    Frame_qel* getRecord();
    const Frame_qel* record() const { return record_.get(); }

    // Record := other's record (the system's copy) and peaks := other's peaks; views notified.
    bool copyFrom(TFrameDocument& other);
    // The same without notifying the views.
    bool copyFromQuiet(TFrameDocument& other);
    // Record += other's record; peaks emptied.
    bool add(TFrameDocument& other);
    // Record -= other's record when the other's stored integral is nonzero; peaks emptied in any
    // case.
    bool subtract(TFrameDocument& other);
    // Record *= factor; peaks kept.
    bool multiply(float factor);

    TPicList peaks;
    std::string descriptionText;

    const std::optional<std::filesystem::path>& path() const { return path_; }
    void setPath(std::optional<std::filesystem::path> p) { path_ = std::move(p); }
    const std::string& title() const { return title_; }  // UTF-8
    // Views hear of a change (kNotifyTitle).
    void setTitle(std::string t);
    bool isDirty() const { return dirty_; }
    void setDirty(bool d = true) { dirty_ = d; }

    // "Pics Count" (11) as "%d" and "Description" (12); std::nullopt for other numbers.
    std::optional<std::string> propertyText(int index) const;

    // Views subscribe to be told to repaint; the argument is the notification number.
    using Listener = std::function<void(int notification)>;
    int addListener(Listener l);
    void removeListener(int id);
    void notifyViews(int notification = kNotifyRevert);
    // What changed under the document, told by the one who changed it.
    void countsChanged() { notifyViews(kNotifyCounts); }
    void peaksChanged() { notifyViews(kNotifyPeaks); }
    // The record's scale was rebuilt: the peaks' energies are recomputed from their channels on
    // the new scale, then the views are told.
    void scaleChanged();

    SpectrumEnv& env() { return env_; }

  private:
    // The program's new record; in `reuse`'s memory when one is given.
    std::unique_ptr<Frame_qel> makeDefaultRecord(std::unique_ptr<Frame_qel> reuse = nullptr) const;
    // The rest of open() once the file's bytes are in hand.
    bool readRecord(std::string_view fileBytes);

    SpectrumEnv& env_;
    std::unique_ptr<Frame_qel> record_;
    // A record given up by renew(), for the next new record to be made in.
    std::unique_ptr<Frame_qel> spare_;
    std::optional<std::filesystem::path> path_;
    std::string title_;
    bool dirty_ = false;
    std::vector<std::pair<int, Listener>> listeners_;
    int nextListener_ = 1;
};

}  // namespace zev
