#pragma once
// A localized peak (TPic) and the sorted peak list each spectrum document keeps. Floats are
// 32-bit; energies in MeV; channels count from 0. The list lives in memory only: it is not part
// of the spectrum file.
//
// Order: by leftChannel, then by channel. Equality: the same window (leftChannel and
// rightChannel), no other field. An inserted record goes after the records equal to or ordered
// equal with it; duplicates are allowed.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace zev {

// TPic (пик): one localized peak.
struct TPic {
    static constexpr std::size_t kNuclideSize = 80;

    int16_t reserved = 0;
    int16_t leftChannel = 0;   // first channel of the peak window
    int16_t rightChannel = 0;  // last channel of the peak window
    float channel = 0.0f;      // peak position, fractional channel
    float leftEnergy = 0.0f;   // energy of leftChannel
    float rightEnergy = 0.0f;  // energy of rightChannel
    float energy = 0.0f;       // energy of the peak position
    float lineEnergy = 0.0f;   // assigned library line; 0 = not identified
    float netArea = 0.0f;
    float windowArea = 0.0f;      // gross counts leftChannel..rightChannel
    float backgroundArea = 0.0f;  // windowArea - netArea
    float sigma = 0.0f;           // sqrt(netArea); 0 when netArea <= 0
    float countRate = 0.0f;       // netArea / live time; 0 when the live time is 0
    float spare1 = 0.0f;
    float lineYield = 0.0f;  // yield of the assigned line, %
    float fwhmChannels = 0.0f;
    float fwhmEnergy = 0.0f;  // MeV
    float resolution = 0.0f;  // fwhmEnergy / energy * 100, %
    float height = 0.0f;      // mean of three working values around the peak
    // Assigned nuclide, UTF-8, NUL-terminated: "_____" when none, "репер" for the reference.
    std::array<char, kNuclideSize> nuclide{};
    float spare2 = 0.0f;
    float spare3 = 0.0f;

    TPic() { setNuclide("_____"); }

    // Copies at most 79 bytes (never splitting a UTF-8 character) and terminates.
    void setNuclide(std::string_view name) {
        std::size_t n = name.size() < kNuclideSize - 1 ? name.size() : kNuclideSize - 1;
        // Step back over UTF-8 continuation bytes so a cut never leaves half a character.
        if (n < name.size())
            while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80)
                --n;
        nuclide.fill('\0');
        for (std::size_t i = 0; i < n; ++i)
            nuclide[i] = name[i];
    }
    std::string_view nuclideName() const {
        std::size_t n = 0;
        while (n < kNuclideSize && nuclide[n] != '\0')
            ++n;
        return std::string_view(nuclide.data(), n);
    }

    // Integer centre of the window, truncating toward zero.
    int centre() const { return (leftChannel + rightChannel) / 2; }

    // Same window.
    bool operator==(const TPic& o) const {
        return leftChannel == o.leftChannel && rightChannel == o.rightChannel;
    }
    // leftChannel, then channel.
    bool operator<(const TPic& o) const {
        return leftChannel < o.leftChannel || (leftChannel == o.leftChannel && channel < o.channel);
    }
};

// TPicList (список пиков): the sorted peaks of one spectrum document.
class TPicList {
  public:
    static constexpr int kInitialRoom = 21;
    static constexpr int kRoomStep = 20;
    static constexpr int kNotFound = 32767;  // nearestByCentre on no match

    int count() const { return static_cast<int>(records_.size()); }
    bool empty() const { return records_.empty(); }
    // Records in list order, 0..count-1. Callers may edit fields in place; a change of
    // leftChannel or channel must keep the order.
    const TPic& at(int i) const { return records_[static_cast<std::size_t>(i)]; }
    TPic& at(int i) { return records_[static_cast<std::size_t>(i)]; }
    const std::vector<TPic>& records() const { return records_; }
    // Room for records before the list grows: 21, then in steps of 20.
    int room() const { return room_; }

    // Sorted insertion after equal records. False only when the list cannot grow (unchanged).
    bool insert(const TPic& r) {
        if (count() + 1 > room_) {
            try {
                records_.reserve(static_cast<std::size_t>(room_ + kRoomStep));
            } catch (...) {
                return false;
            }
            room_ += kRoomStep;
        }
        auto pos = records_.end();
        while (pos != records_.begin() && r < *(pos - 1))
            --pos;
        records_.insert(pos, r);
        return true;
    }
    // Removes record i; false (nothing removed) for an index outside the list.
    bool removeAt(int i);
    // Removes every record (the room stays); currentIndex and leftMark are kept.
    void clear() { records_.clear(); }

    // First record in list order whose window holds channel c, or -1.
    int indexContaining(int c) const;
    // The first record whose centre is nearest to c, or kNotFound for an empty list.
    int nearestByCentre(int c) const;
    // c != 0: removes the record nearest by centre to c (nothing for an empty list); c == 0:
    // removes every record. Both reset currentIndex and leftMark to 0.
    void removeNearestOrAll(int c);
    // Index of a record with the same window as `key` by binary search on the order, or -1.
    int find(const TPic& key) const;

    void setLeftMark(int channel) { leftMark = static_cast<int16_t>(channel); }
    int takeLeftMark() const { return leftMark; }

    // Empties this list and inserts every record of `other` in its order.
    void copyFrom(const TPicList& other) {
        if (&other == this) return;
        records_.clear();
        for (const TPic& r : other.records_)
            insert(r);
    }

    int16_t currentIndex = 0;  // peak holding the view's marker, 0 when none (kept by the view)
    int16_t leftMark = 0;      // pending left boundary, 0 = none

  private:
    std::vector<TPic> records_ = [] {
        std::vector<TPic> v;
        v.reserve(kInitialRoom);
        return v;
    }();
    int room_ = kInitialRoom;
};

}  // namespace zev
