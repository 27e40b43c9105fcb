#pragma once
// A stand-in for the program around a spectrum view: each command does what the test sets, and
// nothing until it sets one (identification then reports that it did nothing).
#include <functional>

#include "display/ui/spectrum_view.h"

namespace zev::test {

class FakeViewHost : public ViewHost {
  public:
    std::function<void(TFrameDocument&)> onPeakSearch;
    std::function<bool(TFrameDocument&)> onIdentify;
    std::function<void(QWidget*, TFrameDocument&)> onShowPeakList;
    std::function<void(QWidget*, TFrameDocument&, int)> onOpenDialog;
    std::function<void(TFrameDocument&)> onSave;
    std::function<void(int)> onDialogHelp;

    void peakSearch(TFrameDocument& doc) override {
        if (onPeakSearch) onPeakSearch(doc);
    }
    bool identify(TFrameDocument& doc) override { return onIdentify && onIdentify(doc); }
    void showPeakList(QWidget* view, TFrameDocument& doc) override {
        if (onShowPeakList) onShowPeakList(view, doc);
    }
    void openDialog(QWidget* view, TFrameDocument& doc, int command) override {
        if (onOpenDialog) onOpenDialog(view, doc, command);
    }
    void save(TFrameDocument& doc) override {
        if (onSave) onSave(doc);
    }
    void dialogHelp(int context) override {
        if (onDialogHelp) onDialogHelp(context);
    }
};

}  // namespace zev::test
