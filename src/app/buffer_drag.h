#pragma once
// The drag of a tool box buffer button: a private MIME type carrying the buffer's index.
#include <QMimeData>
#include <optional>

namespace zev {

inline constexpr const char* kBufferMimeType = "application/x-zev-buffer";

inline QMimeData* makeBufferMime(int index) {
    auto* mime = new QMimeData;
    mime->setData(QLatin1String(kBufferMimeType), QByteArray::number(index));
    return mime;
}

inline std::optional<int> bufferFromMime(const QMimeData* mime) {
    if (!mime || !mime->hasFormat(QLatin1String(kBufferMimeType))) return std::nullopt;
    bool ok = false;
    const int i = mime->data(QLatin1String(kBufferMimeType)).toInt(&ok);
    if (!ok || i < 0 || i > 3) return std::nullopt;
    return i;
}

}  // namespace zev
