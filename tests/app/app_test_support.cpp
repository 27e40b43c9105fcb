/*
 * Backs the GUI tests with canned answers, recorded calls and real files on disk. A test queues
 * dialog answers beforehand, drives the program, then reads back the captions and command ids that
 * were collected. Setup and file-writing problems are reported as non-fatal gtest failures, so the
 * test carries on after them.
 */
#include "app_test_support.h"

#include <gtest/gtest.h>

#include "platform/codepage.h"
#include "platform/ui/command_ids.h"
#include "spectrum/qel_file.h"
#include "spectrum/spectrum_record.h"

namespace zev::test {

namespace {
// Takes answers in the order they were queued; an empty queue yields the fallback, which the
// callers choose as an empty list or no path.
template <class T>
T pop(std::deque<T>& q, T fallback) {
    if (q.empty()) return fallback;
    T v = q.front();
    q.pop_front();
    return v;
}
}  // namespace

QStringList ScriptedFiles::openFiles(const QString& caption, const QString&, const QString&) {
    captions << caption;
    return pop(openFilesAnswers, QStringList());
}

std::optional<QString> ScriptedFiles::openFile(const QString& caption, const QString&,
                                               const QString&) {
    captions << caption;
    return pop(openFileAnswers, std::optional<QString>());
}

std::optional<QString> ScriptedFiles::saveFile(const QString& caption, const QString&,
                                               const QString&, const QString&) {
    captions << caption;
    return pop(saveFileAnswers, std::optional<QString>());
}

namespace {
// Both the handler and the state query use this list, so a command added here is claimed and
// recorded alike.
bool isViewCommand(int id) {
    using namespace cmd;
    switch (id) {
        case ZoomIn:
        case ZoomOut:
        case Logarithm:
        case AutoScale:
        case DrawLine:
        case DrawHistogram:
        case Grid:
        case Repaint:
        case SmoothGraph:
            return true;
        default:
            return false;
    }
}
}  // namespace

bool FakeView::handleCommand(int id) {
    if (!isViewCommand(id)) return false;
    handled.push_back(id);
    return true;
}

// FileSave gets a state here although handleCommand refuses it; nullopt is left for ids the view
// does not claim.
std::optional<CommandState> FakeView::commandState(int id) const {
    if (isViewCommand(id)) return CommandState{true, {}};
    // A spectrum view has no save of its own (the document is saved on close).
    if (id == cmd::FileSave) return CommandState{false, {}};
    return std::nullopt;
}

TestWorkspace::TestWorkspace() {
    std::string error;
    // The tmp member is constructed before this body runs, so dir() already names its folder.
    if (!prepareWorkspace(dir(), findResourcesDir() / "workspace", &error))
        ADD_FAILURE() << "workspace: " << error;
}

void writeSpectrumFile(const std::filesystem::path& path, const std::vector<int32_t>& counts,
                       uint32_t liveTime, const std::string& comment, int channels) {
    Frame_qel record(channels, Repers{}, 0);
    // Counts that would run past the record's end are dropped: with 1024 measured channels, only
    // the first 924 fit.
    for (size_t i = 0; i < counts.size() && 100 + i < record.measuredCounts.size(); ++i)
        record.measuredCounts[100 + i] = record.displayCounts[100 + i] = counts[i];
    record.liveTime = liveTime;
    if (!comment.empty()) record.setCommentBytes(utf8ToCp1251(comment));
    if (!saveQelFile(record, path)) ADD_FAILURE() << "cannot write " << path;
}

int newInteractionFailures() {
    static int seen = 0;
    const int now = ::testing::UnitTest::GetInstance()->ad_hoc_test_result().total_part_count();
    // Totals of 2 and then 5 on successive calls return 2 and then 3.
    const int fresh = now - seen;
    seen = now;
    return fresh;
}

}  // namespace zev::test
