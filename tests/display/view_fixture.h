#pragma once
// A spectrum view on a synthetic spectrum: exponential background and four Gaussian lines
// (0.662, 1.173, 1.332 MeV and the pulser near channel 715 of 1024), with the program context a
// view needs and a scripted user.
#include <QDir>
#include <QString>
#include <cmath>
#include <filesystem>
#include <memory>

#include "display/ui/spectrum_view.h"
#include "peaks/peak_engine.h"
#include "platform/ui/notifier.h"
#include "spectrum/spectrum_document.h"
#include "spectrum/spectrum_env.h"
#include "spectrum/spectrum_record.h"
#include "support/fake_view_host.h"
#include "support/scripted_interaction.h"

namespace zev::test {

inline void fillSynthetic(Frame_qel& f) {
    const int n = f.channelCount;
    const double scale = n / 1024.0;
    struct Line {
        double centre, sigma, height;
    };
    const Line lines[] = {{169 * scale, 5.5 * scale, 4000},
                          {299 * scale, 7.5 * scale, 1500},
                          {340 * scale, 8.0 * scale, 1300},
                          {715 * scale, 9.0 * scale, 900}};
    for (int c = 0; c < n; ++c) {
        double v = 3000.0 * std::exp(-c / (220.0 * scale)) + 20.0;
        for (const Line& l : lines) {
            const double d = (c - l.centre) / l.sigma;
            v += l.height * std::exp(-0.5 * d * d);
        }
        f.displayCounts[static_cast<size_t>(c)] = static_cast<int32_t>(v);
        f.measuredCounts[static_cast<size_t>(c)] = static_cast<int32_t>(v);
    }
    f.liveTime = 100;
    f.integral = f.sumDisplayCounts();
}

struct ViewFixture {
    explicit ViewFixture(int channels = 1024, int standardIndex = 4,
                         std::filesystem::path programDir = {}) {
        env.defaultChannelCount = channels;
        env.ui = &ui;
        document = std::make_unique<TFrameDocument>(env);
        document->open();
        context.ui = &ui;
        context.notifier = &notifier;
        context.settings = &settings;
        context.peakEnv = &peakEnv;
        context.programDir = std::move(programDir);
        // The window is there before its spectrum, so it keeps the default count scale the
        // tests start from.
        view = std::make_unique<TFrame_view>(*document, standardIndex, context);
        fillSynthetic(*document->getRecord());
        view->resize(900, 420);
    }
    ~ViewFixture() { view.reset(); }

    Frame_qel& record() { return *document->getRecord(); }
    Ind_qel& plot() { return *view->plot(); }
    Graf_Par& attrs() { return view->plot()->attributes(); }
    // The pixel column at the middle of channel c, as the marker puts it.
    int xOf(int c) {
        const Graf_Par& a = attrs();
        return static_cast<int>((c - a.firstChannel) * a.xScale + a.xScale / 2) + a.plotLeft;
    }

    ScriptedInteraction ui;
    SpectrumEnv env;
    Notifier notifier;
    int32_t allSpChNumber = kDefaultAllSpChNumber;
    ReferenceZone zone;
    ViewSettings settings{allSpChNumber, zone};
    PeakEnv peakEnv;
    FakeViewHost host;
    ViewContext context{host};
    std::unique_ptr<TFrameDocument> document;
    std::unique_ptr<TFrame_view> view;
};

inline std::filesystem::path scratchDir(const char* name) {
    auto d = std::filesystem::path(ZEV_BINARY_DIR) / "test-display-view" / name;
    std::filesystem::remove_all(d);
    std::filesystem::create_directories(d);
    return d;
}

}  // namespace zev::test
