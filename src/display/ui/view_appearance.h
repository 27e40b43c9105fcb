#pragma once
// The look of one spectrum view: the appearance file of a standard window, the "Оформление"
// dialog and the look handed between windows. The record itself lives in the plot's attributes,
// which every rebuild of the plot carries over.
#include <QByteArray>
#include <filesystem>

namespace zev {

class TFrame_view;
struct Ofor;
struct ViewContext;

class ViewAppearance {
  public:
    // `standardIndex` 0..3 gives the window its appearance file; other windows have none.
    ViewAppearance(TFrame_view& view, int standardIndex, ViewContext& context)
        : view_(view), standardIndex_(standardIndex), ctx_(context) {}

    // The appearance file of this window, empty for non-standard windows.
    std::filesystem::path file() const;
    // The look a new window starts with: the one last given to all windows, then the window's
    // own file over it. Needs the plot to exist.
    void loadInitial();
    // Writes the appearance file; false when there is none or it cannot be written.
    bool save() const;

    void apply(const Ofor& record);
    // 444: takes the 28-byte appearance record, repaints. False for a malformed record.
    bool applyRecord(const QByteArray& record);
    // The appearance dialog; "Для всех окон" hands the result to every window.
    void edit();

  private:
    TFrame_view& view_;
    int standardIndex_;
    ViewContext& ctx_;
};

}  // namespace zev
