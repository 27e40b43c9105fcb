/*
 * Runs the life of one spectrum record: creating it, reading a file over it, changing it, saving
 * it and telling the listeners. Both ways of opening start from a default record, which readRecord
 * then fills from the file's bytes. The operations between documents fetch their records through
 * getRecord, which opens a closed document on demand, then change the counts and mark the document
 * dirty. A successful open, commit or revert makes it clean again. Default records are copied from
 * a per-thread prototype, and renew hands the old record's memory to the next open.
 */
#include "spectrum/spectrum_document.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "platform/atomic_file.h"
#include "platform/interaction.h"
#include "platform/numbers.h"
#include "spectrum/channel_copy.h"
#include "spectrum/qel_file.h"
#include "spectrum/scale_transfer.h"

namespace zev {

namespace {

constexpr const char* kCaption = "QEL";

// A peak's energies as the localization gives them, on the record's present scale; its window,
// position and areas are the record's channels and stay.
void rescalePeakEnergies(TPicList& peaks, const Frame_qel& r) {
    // An empty table would leave tableAt with an upper bound of -1 and nothing to read.
    if (r.energyTable.empty()) return;
    const int last = static_cast<int>(r.energyTable.size()) - 1;
    auto tableAt = [&](int c) {
        return r.energyTable[static_cast<std::size_t>(std::clamp(c, 0, last))];
    };
    for (int i = 0; i < peaks.count(); ++i) {
        TPic& p = peaks.at(i);
        const double x0 = p.channel;
        const double half = p.fwhmChannels / 2.0;
        // Both ends of the width are converted separately, so a curved scale is followed. At 2
        // energy units per channel from zero, channel 500 with width 10 gives 990 and 1010: energy
        // 1000, width 20, resolution 2 percent.
        const double e0 = r.channelToEnergy(x0);
        const double el = r.channelToEnergy(x0 - half);
        const double er = r.channelToEnergy(x0 + half);
        p.energy = static_cast<float>(e0);
        p.leftEnergy = tableAt(p.leftChannel);
        p.rightEnergy = tableAt(p.rightChannel);
        p.fwhmEnergy = static_cast<float>(er - el);
        p.resolution =
            e0 > 0.0 && std::isfinite(e0) ? static_cast<float>((er - el) / e0 * 100.0) : 0.0f;
    }
}

// Every field, floats by their bits (0 and -0, NaNs of different payloads stay apart).
bool samePointList(const Repers& a, const Repers& b) {
    const auto same = [](float x, float y) {
        return std::bit_cast<uint32_t>(x) == std::bit_cast<uint32_t>(y);
    };
    if (a.storedCount != b.storedCount || a.count != b.count ||
        a.pointChannels != b.pointChannels || !same(a.upperChannel, b.upperChannel) ||
        !same(a.reserveValue, b.reserveValue))
        return false;
    // Compares every slot of points, whatever count says.
    for (std::size_t i = 0; i < a.points.size(); ++i)
        if (!same(a.points[i].channel, b.points[i].channel) ||
            !same(a.points[i].energy, b.points[i].energy) ||
            !same(a.points[i].reserve, b.points[i].reserve))
            return false;
    return true;
}

}  // namespace

// Holds a reference, so the environment must outlive the document. No record is made yet; open or
// getRecord does that.
TFrameDocument::TFrameDocument(SpectrumEnv& env) : env_(env) {}

std::unique_ptr<Frame_qel> TFrameDocument::makeDefaultRecord(
    std::unique_ptr<Frame_qel> reuse) const {
    // A new record is the same for the same channel count and point list but for its stamp and
    // environment: sessions make several per spectrum (each standard window, each file opened
    // before it is read), so the last one this thread built is copied instead of built again.
    // Its three arrays are kept beside it and copied in by the channel copy.
    struct Prototype {
        int channels = 0;
        Repers points;
        std::unique_ptr<Frame_qel> record;
        std::vector<int32_t> displayCounts, measuredCounts;
        std::vector<float> energyTable;
    };
    thread_local Prototype kept;
    if (!kept.record || kept.channels != env_.defaultChannelCount ||
        !samePointList(kept.points, env_.defaultPoints)) {
        // Dropped before the rebuild, so that a failed build leaves no prototype and the next call
        // tries again.
        kept.record.reset();
        auto built = std::make_unique<Frame_qel>(&env_);
        if (built->invalid) return nullptr;
        // The prototype lives as long as the thread and may outlast this environment, so it keeps
        // no pointer to it; each copy gets its own environment below.
        built->setEnv(nullptr);
        kept = {env_.defaultChannelCount, env_.defaultPoints, std::move(built), {}, {}, {}};
        // With the arrays moved out, copying the record does not copy the channels a second time.
        kept.displayCounts = std::move(kept.record->displayCounts);
        kept.measuredCounts = std::move(kept.record->measuredCounts);
        kept.energyTable = std::move(kept.record->energyTable);
        kept.record->displayCounts.clear();
        kept.record->measuredCounts.clear();
        kept.record->energyTable.clear();
    }
    std::unique_ptr<Frame_qel> r;
    if (reuse) {
        // The record's own arrays stay for the copies below.
        std::vector<int32_t> display = std::move(reuse->displayCounts);
        std::vector<int32_t> measured = std::move(reuse->measuredCounts);
        std::vector<float> table = std::move(reuse->energyTable);
        *reuse = *kept.record;
        reuse->displayCounts = std::move(display);
        reuse->measuredCounts = std::move(measured);
        reuse->energyTable = std::move(table);
        r = std::move(reuse);
    } else {
        r = std::make_unique<Frame_qel>(*kept.record);
    }
    // Until these three copies are done, r has its channel count but not the matching array
    // contents.
    assignChannels(r->displayCounts, kept.displayCounts);
    assignChannels(r->measuredCounts, kept.measuredCounts);
    assignChannels(r->energyTable, kept.energyTable);
    r->setEnv(&env_);
    r->stamp.setNow(env_.now());
    return r;
}

bool TFrameDocument::open(const std::optional<std::filesystem::path>& path) {
    record_ = makeDefaultRecord(std::move(spare_));
    if (!record_) return false;
    if (path) path_ = path;
    const bool isNew = !path_ || path_->empty();
    if (!isNew) {
        const auto bytes = readFileBytes(*path_, kMaxQelFileBytes);
        if (!bytes) {
            if (env_.ui)
                env_.ui->message(cformat("Невозможно открыть файл %s", path_->string().c_str()),
                                 kCaption, Buttons::Ok, Icon::Exclamation);
            // The default record stays in place, so the document is open although the call returns
            // false.
            notifyViews(kNotifyNewSpectrum);
            return false;
        }
        return readRecord(*bytes);
    } else {
        descriptionText = "fileinfo";
        // The number is left-aligned in three places: counter 7 gives "7" and two blanks before
        // the closing one. On this path the views hear only of the title.
        setTitle(cformat("Новый спектр %-3d ", static_cast<int>(env_.newSpectrumCounter)));
        ++env_.newSpectrumCounter;
    }
    dirty_ = false;
    return true;
}

bool TFrameDocument::open(const std::filesystem::path& path, std::string_view fileBytes) {
    // An oversized buffer is left to the other open, which reads the file itself under the same
    // limit; an empty path makes a new spectrum there.
    if (path.empty() || fileBytes.size() > kMaxQelFileBytes) return open(path);
    record_ = makeDefaultRecord(std::move(spare_));
    if (!record_) return false;
    path_ = path;
    return readRecord(fileBytes);
}

// Needs record_ to hold a fresh default record and path_ to be set, as the error message uses the
// path.
bool TFrameDocument::readRecord(std::string_view fileBytes) {
    if (readQel(*record_, fileBytes) != LoadStatus::Ok) {
        if (env_.ui)
            env_.ui->message(cformat("Невозможно загрузить файл %s", path_->string().c_str()),
                             kCaption, Buttons::Ok, Icon::Exclamation);
        // The record given to readQel is replaced whole, so nothing of a partly read file remains.
        record_ = makeDefaultRecord();
        if (record_) record_->setCommentBytes("bad");
        notifyViews(kNotifyNewSpectrum);
        return false;
    }
    notifyViews(kNotifyNewSpectrum);
    // Cleared after the views are told, so a listener that sets the flag meanwhile does not leave
    // the document dirty.
    dirty_ = false;
    return true;
}

void TFrameDocument::renew() {
    // Without a record the earlier spare is kept, so calling renew twice does not lose it.
    if (record_) spare_ = std::move(record_);
    record_.reset();
    path_.reset();
    title_.clear();
    dirty_ = false;
    peaks = TPicList{};
    descriptionText.clear();
    listeners_.clear();
    // Numbers start again at 1, so an id from before must not be used afterwards: it could remove
    // a new listener.
    nextListener_ = 1;
}

// Path, title, peaks and the dirty flag stay, and getRecord can open the document again from the
// same path.
bool TFrameDocument::close() {
    record_.reset();
    return true;
}

bool TFrameDocument::commit(bool force) {
    if (!dirty_ && !force) return true;
    if (!record_ || !path_ || path_->empty()) return false;
    if (!saveQelFile(*record_, *path_)) return false;
    dirty_ = false;
    return true;
}

bool TFrameDocument::revert(bool clear) {
    if (!clear) {
        const bool wasDirty = dirty_;
        // A failed read still leaves a default record, and the revert then counts as done; it
        // fails only when no record could be made. With `clear` the record stays as changed and
        // just the flag is dropped.
        if (!open(path_) && !record_) {
            dirty_ = wasDirty;
            return false;
        }
    }
    dirty_ = false;
    notifyViews();
    return true;
}

Frame_qel* TFrameDocument::getRecord() {
    // The result of open is not looked at: after a failed read this returns the default record, so
    // a non-null pointer does not prove that the file was loaded.
    if (!record_) open(path_);
    return record_.get();
}

bool TFrameDocument::copyFromQuiet(TFrameDocument& other) {
    if (&other == this) return false;
    Frame_qel* mine = getRecord();
    Frame_qel* theirs = other.getRecord();
    if (!mine || !theirs) return false;
    mine->assign(*theirs);
    peaks.copyFrom(other.peaks);
    dirty_ = true;
    return true;
}

bool TFrameDocument::copyFrom(TFrameDocument& other) {
    if (!copyFromQuiet(other)) return false;
    notifyViews(kNotifyNewSpectrum);
    return true;
}

bool TFrameDocument::add(TFrameDocument& other) {
    Frame_qel* mine = getRecord();
    Frame_qel* theirs = other.getRecord();
    if (!mine || !theirs) return false;
    addFrame(*mine, *theirs);
    peaks.clear();
    // Listeners run before dirty_ is set here, whereas copyFrom sets it first; a listener asking
    // isDirty() may still see the old state.
    notifyViews();
    dirty_ = true;
    return true;
}

bool TFrameDocument::subtract(TFrameDocument& other) {
    Frame_qel* mine = getRecord();
    Frame_qel* theirs = other.getRecord();
    if (!mine || !theirs) return false;
    if (theirs->integral != 0) subtractFrame(*mine, *theirs);
    peaks.clear();
    notifyViews();
    dirty_ = true;
    return true;
}

bool TFrameDocument::multiply(float factor) {
    Frame_qel* mine = getRecord();
    if (!mine) return false;
    multiplyFrame(*mine, factor);
    notifyViews();
    dirty_ = true;
    return true;
}

std::optional<std::string> TFrameDocument::propertyText(int index) const {
    if (index == kPropPicsCount) return cformat("%d", peaks.count());
    if (index == kPropDescription) return descriptionText;
    return std::nullopt;
}

void TFrameDocument::setTitle(std::string t) {
    // An unchanged title causes no notification.
    if (t == title_) return;
    title_ = std::move(t);
    notifyViews(kNotifyTitle);
}

void TFrameDocument::scaleChanged() {
    if (record_) rescalePeakEnergies(peaks, *record_);
    notifyViews(kNotifyScale);
}

int TFrameDocument::addListener(Listener l) {
    const int id = nextListener_++;
    listeners_.emplace_back(id, std::move(l));
    return id;
}

void TFrameDocument::removeListener(int id) {
    listeners_.erase(std::remove_if(listeners_.begin(), listeners_.end(),
                                    [id](const auto& p) { return p.first == id; }),
                     listeners_.end());
}

void TFrameDocument::notifyViews(int notification) {
    // A listener may unsubscribe while being told; walk a copy.
    const auto current = listeners_;
    for (const auto& [id, l] : current)
        if (l) l(notification);
}

}  // namespace zev
