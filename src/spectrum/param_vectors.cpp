#include "spectrum/param_vectors.h"

#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include "platform/atomic_file.h"
#include "platform/file_cache.h"
#include "platform/interaction.h"
#include "platform/numbers.h"
#include "platform/words.h"

namespace zev {

namespace {

constexpr const char* kCaption = "ZEV";

// Counts are truncated to integers; a count too large for the range reads as out of range.
bool readCount(Words& t, int& out) {
    std::string_view tok;
    if (!t.next(tok)) return false;
    const double v = textToNumber(tok);
    out = std::fabs(v) < 1e6 ? static_cast<int>(v) : -1;
    return true;
}

}  // namespace

bool ParamVector::operator==(const ParamVector& o) const {
    if (count != o.count) return false;
    for (int i = 0; i < count && i < kMaxValues; ++i)
        if (values[static_cast<std::size_t>(i)] != o.values[static_cast<std::size_t>(i)])
            return false;
    return true;
}

Result<ParamVectors> parseParamVectors(std::string_view text) {
    auto fail = [](std::string why) {
        return Result<ParamVectors>::failure(LoadStatus::BadFormat, std::move(why));
    };
    Words t(text);
    int k = 0;
    if (!readCount(t, k) || k < 1 || k > kMaxParamVectors)
        return fail(cformat("the vector count is not 1..%d", kMaxParamVectors));
    ParamVectors out(static_cast<std::size_t>(k));
    for (std::size_t j = 0; j < out.size(); ++j) {
        ParamVector& v = out[j];
        int n = 0;
        if (!readCount(t, n) || n < 1 || n > ParamVector::kMaxValues)
            return fail(cformat("vector %zu: the value count is not 1..%d", j + 1,
                                ParamVector::kMaxValues));
        v.count = static_cast<int16_t>(n);
        for (int i = 0; i < n; ++i) {
            std::string_view tok;
            if (!t.next(tok))
                return fail(
                    cformat("vector %zu: the text ends after %d of its %d values", j + 1, i, n));
            // A number too large for a double would be written as "inf" into every spectrum
            // file that takes these vectors, and such a file cannot be read again.
            const double value = textToNumber(tok);
            if (!std::isfinite(value))
                return fail(cformat("vector %zu: value %d is not a finite number", j + 1, i + 1));
            v.values[static_cast<std::size_t>(i)] = value;
        }
    }
    return out;
}

ParamLoad loadParamVectorsFromFile(const std::filesystem::path& path, ParamVectors& vectors,
                                   Interaction* ui) {
    if (path.empty()) return ParamLoad::CannotOpen;
    const std::string shown = path.string();
    // Every spectrum read loads this file; unchanged, its bytes come from the last reading.
    const auto bytes = readFileShared(path, kMaxParamVectorFileBytes);
    if (!bytes) {
        if (ui)
            ui->messageOnce("akprob.open:" + shown,
                            "Невозможно загрузить файл градуировки " + shown, kCaption, Buttons::Ok,
                            Icon::Exclamation);
        return ParamLoad::CannotOpen;
    }
    // The same reading parses to the same vectors: a batch takes this file into every record it
    // reads, so the last reading's result is kept with the bytes it came from.
    struct LastParse {
        std::shared_ptr<const std::string> bytes;
        std::optional<ParamVectors> vectors;  // std::nullopt: the text is not of the format
    };
    thread_local LastParse last;
    if (last.bytes != bytes) {
        auto parsed = parseParamVectors(*bytes);
        last.vectors = parsed ? std::optional<ParamVectors>(std::move(*parsed)) : std::nullopt;
        last.bytes = bytes;
    }
    if (!last.vectors) {
        if (ui)
            ui->messageOnce("akprob.format:" + shown, " Неверный формат файла градуировки " + shown,
                            kCaption, Buttons::Ok, Icon::Exclamation);
        return ParamLoad::BadFormat;
    }
    vectors = *last.vectors;
    return ParamLoad::Ok;
}

std::string formatParamVectors(const ParamVectors& vectors) {
    std::string out = std::to_string(vectors.size()) + "\r\n";
    for (const ParamVector& v : vectors) {
        out += std::to_string(v.count) + "\r\n";
        for (int i = 0; i < v.count && i < ParamVector::kMaxValues; ++i)
            out += formatG(v.values[static_cast<std::size_t>(i)]) + "\r\n";
    }
    return out;
}

}  // namespace zev
