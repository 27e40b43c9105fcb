/*
 * Loads, applies, edits and saves one window's look, with the record in the plot's attributes as
 * the single copy that counts. Dialog previews, the dialog's final result and records received as
 * bytes all reach the plot through `apply`, which also repaints. `edit` then hands a look marked
 * for all windows on twice: into the context for windows opened later, and through the notifier as
 * bytes.
 */
#include "display/ui/view_appearance.h"

#include "display/ui/appearance_dialog.h"
#include "display/ui/spectrum_view.h"
#include "platform/paths.h"
#include "platform/ui/notifier.h"
#include "spectrum/standard_buffers.h"

namespace zev {

std::filesystem::path ViewAppearance::file() const {
    if (standardIndex_ < 0 || standardIndex_ > 3 || ctx_.programDir.empty()) return {};
    const std::string_view name = appearanceFileName(standardIndex_);
    std::filesystem::path found = findCaseInsensitive(ctx_.programDir, name);
    // An existing file keeps its own spelling of the name; otherwise the path is where `save` will
    // create it.
    return found.empty() ? ctx_.programDir / std::string(name) : found;
}

void ViewAppearance::loadInitial() {
    Ofor& a = view_.plot()->attributes().appearance;
    if (ctx_.appearanceForNewWindows && *ctx_.appearanceForNewWindows)
        a = **ctx_.appearanceForNewWindows;
    if (auto r = readAppearanceFile(file())) {
        const int16_t keep = a.applyToAll;
        a = *r;
        a.applyToAll = keep;
    }
    // `edit` stores the shared look with this flag set, so without the reset a new window would
    // start with it set.
    a.applyToAll = 0;
}

bool ViewAppearance::save() const {
    const auto path = file();
    if (path.empty() || !view_.plot()) return false;
    return writeAppearanceFile(path, view_.plot()->attributes().appearance);
}

void ViewAppearance::apply(const Ofor& record) {
    if (!view_.plot()) return;
    view_.plot()->attributes().appearance = record;
    view_.invalidatePlot();
}

bool ViewAppearance::applyRecord(const QByteArray& bytes) {
    auto r = Ofor::fromRecordBytes(std::string_view(bytes.constData(), bytes.size()));
    // A malformed record leaves the current look untouched.
    if (!r) return false;
    apply(*r);
    return true;
}

void ViewAppearance::edit() {
    // A copy, because previews overwrite the plot's record while the dialog is open.
    Ofor record = view_.plot()->attributes().appearance;
    TOform dialog(record, file(), &view_);
    dialog.preview = [this](const Ofor& r) { apply(r); };
    dialog.help = [this](int context) { ctx_.host.dialogHelp(context); };
    dialog.exec();
    // Accepted, or cancelled with the record restored to what the window had before.
    const Ofor result = dialog.record();
    apply(result);
    if (result.applyToAll && ctx_.appearanceForNewWindows) *ctx_.appearanceForNewWindows = result;
    if (result.applyToAll && ctx_.notifier) {
        const auto bytes = result.toRecordBytes();
        // `QByteArray` copies the bytes, so the signal's argument does not depend on the local
        // buffer.
        emit ctx_.notifier->applyAppearance(nullptr,
                                            QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                                       static_cast<qsizetype>(bytes.size())));
    }
}

}  // namespace zev
