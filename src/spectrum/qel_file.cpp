#include "spectrum/qel_file.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/atomic_file.h"
#include "platform/codepage.h"
#include "platform/numbers.h"
#include "platform/words.h"

namespace zev {

namespace {

constexpr int kMark = 1024;
constexpr std::size_t kBlock = Frame_qel::kDescriptionSize;

// Stamp words go to fixed columns of fixed widths; a longer word is clipped to its column.
constexpr std::size_t kStampColumns[5] = {0, 12, 15, 24, 31};
constexpr std::size_t kStampWidths[5] = {11, 2, 8, 6, 8};

class Writer {
  public:
    explicit Writer(std::size_t reserve) { out.reserve(reserve); }
    void line(long long v) {
        char buf[24];
        auto r = std::to_chars(buf, buf + sizeof buf, v);
        out.append(buf, r.ptr);
        out += "\r\n";
    }
    void line(float v) { lineText(formatG(static_cast<double>(v))); }
    void line(double v) { lineText(formatG(v)); }
    void lineText(std::string_view s) {
        out += s;
        out += "\r\n";
    }
    std::string out;
};

// Formatted input over the file (with its CR LF pairs folded to LF wherever lines and byte
// counts matter), with the semantics of the stream extraction the format was designed for: leading
// white space skipped, the longest number prefix taken, and any failure sticky.
class Reader {
  public:
    explicit Reader(std::string_view folded) : s_(folded) {}
    // The rest of `earlier` from where it stopped, failed when it failed.
    Reader(std::string_view folded, const Reader& earlier) : s_(folded), failed_(earlier.failed_) {}

    // The bytes not read yet.
    std::string_view rest() const { return s_.substr(pos_); }

    // n channel counts into both arrays, as n calls of integer<int32_t>() would read them: the
    // count that fails is stored as 0 and ends the reading.
    void counts(int32_t* display, int32_t* measured, int n) {
        if (failed_) return;
        const char* const text = s_.data();
        const std::size_t size = s_.size();
        std::size_t i = pos_;
        for (int c = 0; c < n; ++c) {
            // Runs of the common case whole, while 64 bytes and a word more are left.
            if (i + kBlockReach <= size) {
                const int taken = blockOfCounts(text, i, display + c, measured + c, n - c);
                c += taken;
                if (c >= n) break;
            }
            // The common case, a CR LF and then up to seven digits, eight bytes at a time.
            if (i + 10 <= size && text[i] == '\r' && text[i + 1] == '\n') {
                if (const int len = shortDigitRun(text + i + 2); len > 0) {
                    display[c] = measured[c] = digitsValue(text + i + 2, len);
                    i += 2 + static_cast<std::size_t>(len);
                    continue;
                }
            }
            while (i < size && isBlankByte(static_cast<unsigned char>(text[i])))
                ++i;
            pos_ = i;
            bool neg = false;
            if (i < size && (text[i] == '+' || text[i] == '-')) neg = text[i++] == '-';
            const std::size_t digitsStart = i;
            long long acc = 0;
            bool overflow = false;
            while (i < size && isDigit(text[i])) {
                if (acc > (std::numeric_limits<long long>::max() - 9) / 10)
                    overflow = true;
                else
                    acc = acc * 10 + (text[i] - '0');
                ++i;
            }
            const long long v = neg ? -acc : acc;
            if (i == digitsStart || overflow || v < std::numeric_limits<int32_t>::min() ||
                v > std::numeric_limits<int32_t>::max()) {
                if (i != digitsStart) pos_ = i;
                display[c] = measured[c] = 0;
                failed_ = true;
                return;
            }
            display[c] = measured[c] = static_cast<int32_t>(v);
        }
        pos_ = i;
    }

    bool failed() const { return failed_; }
    bool atEnd() {
        skipBlanks();
        return pos_ >= s_.size();
    }

    template <class T>
    T integer() {
        long long v = 0;
        if (!readInteger(v)) return fail<T>();
        if constexpr (std::is_unsigned_v<T>) {
            // Unsigned extraction takes a minus sign and wraps, as strtoul does.
            if (v < -static_cast<long long>(std::numeric_limits<T>::max()) ||
                v > static_cast<long long>(std::numeric_limits<T>::max()))
                return fail<T>();
            return static_cast<T>(v);
        } else {
            if (v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max())
                return fail<T>();
            return static_cast<T>(v);
        }
    }

    template <class T>
    T real() {
        if (failed_) return T{};
        skipBlanks();
        const std::size_t start = pos_;
        std::size_t i = pos_;
        if (i < s_.size() && (s_[i] == '+' || s_[i] == '-')) ++i;
        std::size_t digits = 0;
        while (i < s_.size() && isDigit(s_[i]))
            ++i, ++digits;
        if (i < s_.size() && s_[i] == '.') {
            ++i;
            while (i < s_.size() && isDigit(s_[i]))
                ++i, ++digits;
        }
        if (digits == 0) return fail<T>();
        if (i < s_.size() && (s_[i] == 'e' || s_[i] == 'E')) {
            std::size_t j = i + 1;
            if (j < s_.size() && (s_[j] == '+' || s_[j] == '-')) ++j;
            std::size_t expDigits = 0;
            while (j < s_.size() && isDigit(s_[j]))
                ++j, ++expDigits;
            if (expDigits > 0) i = j;
        }
        pos_ = i;
        std::size_t from = start;
        if (s_[from] == '+') ++from;
        T v{};
        const auto r = std::from_chars(s_.data() + from, s_.data() + i, v);
        if (r.ec == std::errc::result_out_of_range) {
            // Overflow fails as the stream does; an underflow reads as zero. from_chars leaves
            // its value alone when even a double cannot hold the number, so the decimal
            // exponent decides.
            if (decimalMagnitude(s_.substr(from, i - from)) > 0) return fail<T>();
            return s_[from] == '-' ? -T{} : T{};
        }
        if (r.ec != std::errc()) return fail<T>();
        return v;
    }

    // Consumes the rest of the current line with its LF; false at the end of the data.
    bool skipLine() {
        if (failed_) return false;
        const std::size_t lf = s_.find('\n', pos_);
        if (lf == std::string_view::npos) return fail<bool>();
        pos_ = lf + 1;
        return true;
    }
    // The current line up to (not including) its LF, which is consumed.
    std::string_view takeLine() {
        if (failed_) return {};
        const std::size_t lf = s_.find('\n', pos_);
        if (lf == std::string_view::npos) return fail<std::string_view>();
        const std::string_view line = s_.substr(pos_, lf - pos_);
        pos_ = lf + 1;
        return line;
    }
    // Up to n raw bytes.
    std::string_view take(std::size_t n) {
        if (failed_) return {};
        const std::string_view b = s_.substr(pos_, n);
        pos_ += b.size();
        return b;
    }

  private:
    // What blockOfCounts may read from where it starts.
    static constexpr std::size_t kBlockReach = 64 + 8;

    // Bit k set when p[k] is a LF, for k = 0 ... 63.
    static uint64_t lineFeeds(const char* p) {
#if defined(__SSE2__)
        const __m128i lf = _mm_set1_epi8('\n');
        uint64_t m = 0;
        for (int k = 0; k < 4; ++k) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
            const auto bits = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf)));
            m |= static_cast<uint64_t>(bits) << (16 * k);
        }
        return m;
#else
        uint64_t m = 0;
        for (int k = 0; k < 64; ++k)
            m |= static_cast<uint64_t>(p[k] == '\n') << k;
        return m;
#endif
    }

    // The counts of the common form (a CR LF, one to seven digits, the CR of the next line)
    // that lie whole in the 64 bytes from i, up to `most`, exactly as the count loop's common
    // case reads them; it stops at the first count of any other form, which the loop reads its
    // own way. Every count's line feed is found at once, so the counts are read independently
    // of each other instead of each waiting for the length of the one before. Returns how many
    // were taken; i moves to the CR of the first count not taken.
    static int blockOfCounts(const char* text, std::size_t& i, int32_t* display, int32_t* measured,
                             int most) {
        const char* const p = text + i;
        uint64_t feeds = lineFeeds(p);
        if (p[0] != '\r' || (feeds & 3) != 2) return 0;
        feeds &= feeds - 1;
        int lf = 1;  // the line feed of the count being read
        int taken = 0;
        while (feeds != 0 && taken < most) {
            const int next = std::countr_zero(feeds);
            const int len = next - lf - 2;
            if (len < 1 || len > 7 || p[next - 1] != '\r' || shortDigitRun(p + lf + 1) != len)
                break;
            display[taken] = measured[taken] = digitsValue(p + lf + 1, len);
            ++taken;
            lf = next;
            feeds &= feeds - 1;
        }
        i += static_cast<std::size_t>(lf - 1);
        return taken;
    }

    static bool isDigit(char c) {
        return c >= '0' && c <= '9';
    }
    static uint64_t load8(const char* p) {
        uint64_t w;
        std::memcpy(&w, p, sizeof w);
        if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
        return w;
    }
    // How many of the eight bytes at p are digits before the first that is not: 1 ... 7, or 0
    // when the first is no digit or all eight are (those take the byte-by-byte way). A byte is a
    // digit when its high nibble is 3 and adding 6 to it carries nothing out of the low nibble;
    // a carry out of a byte above 0xF9 only reaches bytes after that non-digit.
    static int shortDigitRun(const char* p) {
        const uint64_t w = load8(p);
        constexpr uint64_t high = 0xF0F0F0F0F0F0F0F0ull, three = 0x3030303030303030ull;
        const uint64_t notDigit =
            ((w & high) ^ three) | (((w + 0x0606060606060606ull) & high) ^ three);
        if (notDigit == 0) return 0;
        return std::countr_zero(notDigit) >> 3;
    }
    // The value of the `len` (1 ... 7) decimal digits at p: shifted to the top of a word below
    // zeros, then pairs, fours and eights combined.
    static int32_t digitsValue(const char* p, int len) {
        const int pad = 8 * (8 - len);
        uint64_t v =
            ((load8(p) << pad) | (0x3030303030303030ull >> (64 - pad))) - 0x3030303030303030ull;
        v = (v * 10 + (v >> 8)) & 0x00FF00FF00FF00FFull;
        v = (v * 100 + (v >> 16)) & 0x0000FFFF0000FFFFull;
        v = (v * 10000 + (v >> 32)) & 0xFFFFFFFFull;
        return static_cast<int32_t>(v);
    }
    // The power of ten of a validated decimal number's leading digit, plus one: positive for
    // magnitudes of 1 and above, zero or negative below (a zero mantissa counts as tiny).
    static long long decimalMagnitude(std::string_view num) {
        std::size_t i = 0;
        if (i < num.size() && (num[i] == '+' || num[i] == '-')) ++i;
        long long mag = 0;
        bool significant = false;
        while (i < num.size() && isDigit(num[i])) {
            if (num[i] != '0') significant = true;
            if (significant) ++mag;
            ++i;
        }
        if (i < num.size() && num[i] == '.') {
            ++i;
            while (i < num.size() && isDigit(num[i])) {
                if (!significant && num[i] != '0') significant = true;
                if (!significant) --mag;
                ++i;
            }
        }
        if (!significant) return std::numeric_limits<int>::min();
        if (i < num.size() && (num[i] == 'e' || num[i] == 'E')) {
            ++i;
            const bool negative = i < num.size() && num[i] == '-';
            if (i < num.size() && (num[i] == '+' || num[i] == '-')) ++i;
            long long e = 0;
            while (i < num.size() && isDigit(num[i])) {
                if (e < 100000000) e = e * 10 + (num[i] - '0');
                ++i;
            }
            mag += negative ? -e : e;
        }
        return mag;
    }
    void skipBlanks() {
        while (pos_ < s_.size() && isBlankByte(static_cast<unsigned char>(s_[pos_])))
            ++pos_;
    }
    bool readInteger(long long& v) {
        if (failed_) return false;
        // Local copies of the position and the end: a count file has a thousand of these.
        const std::size_t size = s_.size();
        const char* const text = s_.data();
        std::size_t i = pos_;
        while (i < size && isBlankByte(static_cast<unsigned char>(text[i])))
            ++i;
        pos_ = i;
        bool neg = false;
        if (i < size && (text[i] == '+' || text[i] == '-')) neg = text[i++] == '-';
        const std::size_t digitsStart = i;
        long long acc = 0;
        bool overflow = false;
        while (i < size && isDigit(text[i])) {
            if (acc > (std::numeric_limits<long long>::max() - 9) / 10)
                overflow = true;
            else
                acc = acc * 10 + (text[i] - '0');
            ++i;
        }
        if (i == digitsStart) return false;
        pos_ = i;
        if (overflow) return false;
        v = neg ? -acc : acc;
        return true;
    }
    template <class T>
    T fail() {
        failed_ = true;
        return T{};
    }

    std::string_view s_;
    std::size_t pos_ = 0;
    bool failed_ = false;
};

std::string foldCrLf(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t from = 0;
    for (std::size_t cr = bytes.find('\r'); cr != std::string_view::npos;
         cr = bytes.find('\r', cr + 1)) {
        if (cr + 1 < bytes.size() && bytes[cr + 1] == '\n') {
            out.append(bytes.data() + from, cr - from);
            from = cr + 1;
        }
    }
    out.append(bytes.data() + from, bytes.size() - from);
    return out;
}

void placeStamp(Mtime& stamp, std::string_view line) {
    std::array<char, Mtime::kTextSize> text;
    text.fill(' ');
    std::size_t pos = 0;
    for (int w = 0; w < 5; ++w) {
        const std::string_view word = nextWord(line, pos);
        if (word.empty()) break;
        const std::size_t len = std::min(word.size(), kStampWidths[w]);
        std::memcpy(text.data() + kStampColumns[w], word.data(), len);
    }
    for (char& ch : text)
        if (ch == '\0') ch = ' ';
    text[39] = '\0';
    stamp.text = text;
}

// Vector j of the file's list over `v`: its count (1 ... 50 values, an even number for the
// efficiency points of vector 1) and its values. std::nullopt, which ends the list, for a count
// out of bounds or a read that failed.
std::optional<ParamVector> readParamVector(Reader& in, int j, ParamVector v) {
    if (in.failed()) return std::nullopt;
    const int cnt = in.integer<int16_t>();
    if (cnt < 1 || cnt > ParamVector::kMaxValues || (j == 1 && cnt % 2 != 0)) return std::nullopt;
    v.count = static_cast<int16_t>(cnt);
    for (int i = 0; i < cnt; ++i)
        v.values[static_cast<std::size_t>(i)] = in.real<double>();
    if (in.failed()) return std::nullopt;
    return v;
}

void failRead(Frame_qel& r, LoadStatus status) {
    r.invalid |= 1;
    r.status = static_cast<int16_t>(status);
}

}  // namespace

std::string writeQel(Frame_qel& r) {
    if (r.invalid) return {};
    const int n = r.channelCount;
    Writer w(static_cast<std::size_t>(n) * 8 + kBlock + 2048);
    w.line(static_cast<long long>(n));
    w.line(static_cast<long long>(kMark));
    // The sum is kept in 64 bits; the file holds its low 32 bits as a signed number, as the
    // 32-bit counter of the format always did.
    int64_t sum = 0;
    for (int i = 0; i < n; ++i) {
        const int32_t v = r.measuredCounts[static_cast<std::size_t>(i)];
        sum += v;
        w.line(static_cast<long long>(v));
    }
    const auto sum32 = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(sum)));
    w.line(static_cast<long long>(r.liveTime));
    w.line(static_cast<long long>(sum32));
    w.line(static_cast<float>(msqrt(sum32)));
    w.line(r.auxA);
    w.line(r.auxB);
    w.line(r.upperEnergy);
    w.line(r.energyMin);
    w.line(r.energyMax);
    w.lineText(r.stamp.textBytes());
    // The block goes out raw through the text-mode conversion: CR as a blank, LF as CR LF.
    for (char ch : r.description) {
        if (ch == '\r')
            w.out += ' ';
        else if (ch == '\n')
            w.out += "\r\n";
        else
            w.out += ch;
    }
    w.out += "\r\n";
    w.line(static_cast<long long>(r.scaleMode));
    r.points.storedCount = r.points.count;
    w.line(static_cast<long long>(r.points.count));
    w.line(static_cast<long long>(r.points.pointChannels));
    w.line(r.points.reserveValue);
    w.line(r.points.upperChannel);
    for (int i = 0; i < r.points.count; ++i) {
        w.line(r.points.at(i).channel);
        w.line(r.points.at(i).energy);
        w.line(r.points.at(i).reserve);
    }
    w.line(static_cast<long long>(r.paramVectorCount()));
    for (const ParamVector& v : r.paramVectors) {
        w.line(static_cast<long long>(v.count));
        for (int i = 0; i < v.count && i < ParamVector::kMaxValues; ++i)
            w.line(v.values[static_cast<std::size_t>(i)]);
    }
    return std::move(w.out);
}

LoadStatus readQel(Frame_qel& r, std::string_view fileBytes) {
    if (r.invalid) return static_cast<LoadStatus>(r.status);
    r.status = 0;
    // The counts are numbers between blanks, which CR LF folding cannot change; only the part
    // after them, with the stamp line and the fixed-size block, is read folded.
    Reader head(fileBytes);

    const auto n = head.integer<int32_t>();
    const auto mark = head.integer<int32_t>();
    if (head.failed() || mark != kMark || n < Frame_qel::kMinChannels ||
        n > Frame_qel::kMaxChannels) {
        r.status = static_cast<int16_t>(LoadStatus::BadFormat);
        return LoadStatus::BadFormat;
    }
    if (n != r.channelCount) {
        r.points.clear();
        try {
            r.displayCounts.assign(static_cast<std::size_t>(n), 0);
            r.measuredCounts.assign(static_cast<std::size_t>(n), 0);
            r.energyTable.assign(static_cast<std::size_t>(n), 0.0f);
        } catch (const std::bad_alloc&) {
            failRead(r, LoadStatus::OutOfMemory);
            return LoadStatus::OutOfMemory;
        }
        r.channelCount = static_cast<int16_t>(n);
    }
    head.counts(r.displayCounts.data(), r.measuredCounts.data(), n);
    // The last count ends in a digit, so no CR LF pair is split here.
    const std::string folded = foldCrLf(head.rest());
    Reader in(folded, head);
    // The writer never puts a sign on the live time; a negative one would wrap to some 136
    // years and every count rate would silently become 0.
    const auto live = in.integer<int64_t>();
    if (live < 0 || live > static_cast<int64_t>(UINT32_MAX)) {
        failRead(r, LoadStatus::BadFormat);
        return LoadStatus::BadFormat;
    }
    r.liveTime = static_cast<uint32_t>(live);
    r.integral = in.integer<uint32_t>();
    r.integralSigma = in.real<float>();
    r.auxA = in.real<float>();
    r.auxB = in.real<float>();
    r.upperEnergy = in.real<float>();
    r.storedEnergyMin = in.real<float>();
    r.storedEnergyMax = in.real<float>();

    // The stamp is one line of its own and the block starts on the next line, so a short or
    // blank-padded stamp can never shift the block.
    in.skipLine();
    const std::string_view stampLine = in.takeLine();
    if (!in.failed()) placeStamp(r.stamp, stampLine);
    const std::string_view block = in.take(kBlock);
    if (in.failed() || block.size() != kBlock) {
        failRead(r, LoadStatus::BadFormat);
        return LoadStatus::BadFormat;
    }
    // The writer turns CR into a blank before the LF; only that blank becomes CR again, so the
    // rows of converted old files keep their last character.
    for (std::size_t c = 0; c + 1 < kBlock; ++c)
        r.description[c] = (block[c + 1] == '\n' && block[c] == ' ') ? '\r' : block[c];

    if (in.atEnd()) {
        // Old layout: a linear scale between the stored end energies, OEM text, 50-byte rows.
        r.setLinear(n, r.storedEnergyMax, r.storedEnergyMin, r.upperEnergy);
        const std::string d = cp866ToCp1251(std::string_view(r.description.data(), kBlock));
        std::memcpy(r.description.data(), d.data(), kBlock);
        const std::string t =
            cp866ToCp1251(std::string_view(r.stamp.text.data(), Mtime::kTextSize));
        std::memcpy(r.stamp.text.data(), t.data(), Mtime::kTextSize);
        for (std::size_t i = 999; i >= 1; --i) {
            if (i % 50 == 0) {
                r.description[i] = '\0';
                r.description[i - 1] = '\n';
            }
        }
    } else {
        r.scaleMode = in.integer<int16_t>();
        r.points.clear();
        r.points.storedCount = in.integer<int16_t>();
        r.points.pointChannels = in.integer<int16_t>();
        r.points.reserveValue = in.real<float>();
        r.points.upperChannel = in.real<float>();
        const int stored = r.points.storedCount;
        if (stored >= 0 && stored <= Repers::kMaxPoints) {
            for (int i = 0; i < stored && !in.failed(); ++i) {
                Reper p;
                p.channel = in.real<float>();
                p.energy = in.real<float>();
                p.reserve = in.real<float>();
                if (!in.failed()) r.points.insertAfterEqual(p);
            }
        }

        // A file already broken here is rejected below; it must not cost the user the
        // calibration file's messages first.
        if (in.failed()) {
            failRead(r, LoadStatus::BadFormat);
            return LoadStatus::BadFormat;
        }
        const ParamLoad reload = r.loadParamVectors();
        const int loaded = reload == ParamLoad::Ok ? r.paramVectorCount() : 0;
        if (!in.failed() && !in.atEnd()) {
            const int k = in.integer<int16_t>();
            if (loaded > 0) {
                // The file's vectors count only when they fit the calibration just loaded.
                if (k == loaded) {
                    for (int j = 0; j < k; ++j) {
                        auto& kept = r.paramVectors[static_cast<std::size_t>(j)];
                        const std::optional<ParamVector> v = readParamVector(in, j, kept);
                        if (!v) break;
                        kept = *v;
                    }
                }
            } else if (k >= 1 && k <= kMaxParamVectors) {
                // Without a calibration to compare with, the spectrum's own vectors are the only
                // ones there are: take them, with the same bounds.
                ParamVectors own;
                for (int j = 0; j < k; ++j) {
                    const std::optional<ParamVector> v = readParamVector(in, j, ParamVector{});
                    if (!v) break;
                    own.push_back(*v);
                }
                if (!own.empty()) r.paramVectors = std::move(own);
            }
        }
        if (r.points.storedCount > Repers::kMaxPoints || in.failed()) {
            failRead(r, LoadStatus::BadFormat);
            return LoadStatus::BadFormat;
        }
        r.rebuild(r.points, r.scaleMode);
    }
    if (!r.hasDeviceTag()) {
        r.status = static_cast<int16_t>(LoadStatus::BadFormat);
        return LoadStatus::BadFormat;
    }
    return LoadStatus::Ok;
}

bool saveQelFile(Frame_qel& record, const std::filesystem::path& path, std::string* error) {
    if (record.invalid) {
        if (error) *error = "invalid record";
        return false;
    }
    return writeFileAtomic(path, writeQel(record), error);
}

Result<Frame_qel> parseQel(std::string_view fileBytes, const Frame_qel& like) {
    Frame_qel r = like;
    switch (const LoadStatus status = readQel(r, fileBytes)) {
        case LoadStatus::Ok:
            return r;
        case LoadStatus::OutOfMemory:
            return Result<Frame_qel>::failure(status, "the spectrum record cannot be made");
        default:
            return Result<Frame_qel>::failure(
                status,
                "the file is not a spectrum file of the program (no mark 1024, a bad "
                "scale or device tag, or it ends too early)");
    }
}

Result<Frame_qel> loadQelFile(const std::filesystem::path& path, const Frame_qel& like) {
    const auto bytes = readFileBytes(path, kMaxQelFileBytes);
    if (!bytes)
        return Result<Frame_qel>::failure(LoadStatus::BadFormat, path.string() + " cannot be read");
    return parseQel(*bytes, like);
}

}  // namespace zev
