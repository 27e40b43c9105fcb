/*
 * Builds the objects a protocol session needs, so that a test can start one from setup alone. The
 * hooks in setup work on the fixture's own members: a title, result or time changed by a test
 * shows in the next entry. Tests that replace a hook do so before they construct the session that
 * is to use it. The hooks hold a pointer to the fixture, so it has to stay in place and outlive
 * its sessions.
 */
#pragma once
// The program around the protocol: a throw-away workspace, the three standard documents (the
// Signal titled from a file), a spectrum view on the Signal, the activity results, a manual
// clock, a scripted user and hooks that record what the session asks of its host.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "activity/activity_results.h"
#include "display/ui/spectrum_view.h"
#include "peaks/peak_engine.h"
#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/ui/notifier.h"
#include "protocol/protocol_entry.h"
#include "protocol/protocol_file.h"
#include "protocol/ui/protocol_session.h"
#include "protocol/ui/protocol_window.h"
#include "spectrum/spectrum_document.h"
#include "spectrum/spectrum_env.h"
#include "spectrum/spectrum_record.h"
#include "spectrum/standard_buffers.h"
#include "support/fake_view_host.h"
#include "support/qt_test_support.h"
#include "support/scripted_interaction.h"
#include "support/temp_dir.h"

namespace zev::test {

struct ProtocolUiFixture {
    ProtocolUiFixture() {
        paths = Paths::fromWorkspace(dir.path().toStdString());
        spectrumEnv.defaultChannelCount = 1024;
        spectrumEnv.ui = &ui;
        spectrumEnv.clock = &clock;
        // The environment is filled in first, because each document is constructed with it.
        for (int i : {kBufFon, kBufSignal, kBufSignalFon}) {
            docs[i] = std::make_unique<TFrameDocument>(spectrumEnv);
            docs[i]->open();
        }
        docs[kBufSignal]->setTitle("OBR12.QEL - Сигнал");
        docs[kBufFon]->setTitle("DEF_FON.QEL - Фон");
        Frame_qel& s = *docs[kBufSignal]->getRecord();
        // A falling background with a bell-shaped peak of height 900 at channel 169. There the
        // value is 200 * exp(-169 / 300) + 900, about 1013.9, which is stored as 1013.
        for (int c = 0; c < s.channelCount; ++c) {
            const double d = (c - 169) / 6.0;
            s.displayCounts[std::size_t(c)] = s.measuredCounts[std::size_t(c)] =
                int32_t(200 * std::exp(-c / 300.0) + 900 * std::exp(-0.5 * d * d));
        }
        s.liveTime = 600;
        // The counts were written straight into the record, so the stored sum is brought into line
        // with them.
        s.integral = s.sumDisplayCounts();
        results.sampleMass = 250;
        results.sampleVolume = 400;

        // The context is completed before the view is made from it.
        context.ui = &ui;
        context.notifier = &notifier;
        context.settings = &viewSettings;
        context.peakEnv = &peakEnv;
        view = std::make_unique<TFrame_view>(*docs[kBufSignal], kBufSignal, context);
        view->resize(640, 320);

        setup.paths = &paths;
        setup.ui = &ui;
        setup.clock = &clock;
        // Reads the results and documents when called, not now, so each entry shows their state at
        // that moment.
        setup.entry = [this](bool detailed) {
            return makeProtocolEntry(results, docs[kBufSignal].get(), docs[kBufFon].get(),
                                     docs[kBufSignalFon].get(), detailed, paths, clock);
        };
        setup.document = [this](int i) -> TFrameDocument* {
            // find is used because operator[] would add an empty document under an index that is
            // not in the map.
            auto it = docs.find(i);
            return it == docs.end() ? nullptr : it->second.get();
        };
        // Placing and showing are merely counted, so a test can tell a new window from one brought
        // up again.
        setup.placeView = [this](ADProtViev&) { ++placed; };
        setup.showView = [this](ADProtViev&) { ++shown; };
        setup.dialogHelp = [this](int context) { helpContexts.push_back(context); };
    }
    // A failed QVERIFY leaves its test at once; a write fault still set at that point would
    // otherwise carry over into the next test.
    ~ProtocolUiFixture() { setWriteFaultForTesting(std::nullopt); }

    std::filesystem::path archive() const { return paths.defaultArchDir; }
    std::filesystem::path working() const { return archive() / "ZEV_PROT.TXT"; }
    // Takes only the indexes of the three documents made in the constructor; for another one the
    // map would hold a null pointer.
    TFrameDocument& doc(int i) { return *docs[i]; }

    // Copies a result out for viewing when ZEV_SHOT_DIR is set. A failed copy is ignored, so it
    // cannot fail a test.
    static void keep(const std::filesystem::path& file, const char* name) {
        const QString dirName = qEnvironmentVariable("ZEV_SHOT_DIR");
        if (dirName.isEmpty()) return;
        std::error_code ec;
        std::filesystem::copy_file(file, QDir(dirName).filePath(name).toStdString(),
                                   std::filesystem::copy_options::overwrite_existing, ec);
    }

    // The order of the members matters: they are destroyed from the last to the first, so the view
    // goes before its context and the documents, and the documents before their environment and
    // clock. The host has to come before the context that is initialized from it.
    QTemporaryDir dir;
    Paths paths;
    ScriptedInteraction ui;
    ManualClock clock;
    TNukList results;
    SpectrumEnv spectrumEnv;
    std::map<int, std::unique_ptr<TFrameDocument>> docs;
    Notifier notifier;
    ViewSettings viewSettings;
    PeakEnv peakEnv;
    FakeViewHost host;
    ViewContext context{host};
    std::unique_ptr<TFrame_view> view;
    ProtocolSetup setup;
    int placed = 0;
    int shown = 0;
    std::vector<int> helpContexts;
};

}  // namespace zev::test
