#pragma once
// Start-up measurement for the benchmarks (bench/run-process-bench). When the environment holds
// ZEV_BENCH_START_NS, the launcher's CLOCK_MONOTONIC time in nanoseconds just before it started
// the program, the first painted frame prints "first-frame-ms <milliseconds since then>" on
// stdout and the process ends at once, without its shutdown. Without the variable nothing
// changes. Header only, so that the empty window the start-up is compared with measures itself
// the same way.
#include <unistd.h>
#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace zev {

class FirstFrameProbe : public QObject {
  public:
    explicit FirstFrameProbe(long long startNs) : startNs_(startNs) {}

    // Installs the probe when the variable is set; the application owns it.
    static void installIfAsked(QApplication& app) {
        const char* v = std::getenv("ZEV_BENCH_START_NS");
        if (!v || !*v) return;
        auto* probe = new FirstFrameProbe(std::atoll(v));
        probe->setParent(&app);
        app.installEventFilter(probe);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!seen_ && event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window()->isVisible()) {
            seen_ = true;
            // Reported after the whole window has been painted and flushed in this pass.
            QTimer::singleShot(0, this, [this] {
                timespec now{};
                ::clock_gettime(CLOCK_MONOTONIC, &now);
                const long long ns = now.tv_sec * 1000000000LL + now.tv_nsec;
                std::printf("first-frame-ms %.3f\n", (ns - startNs_) / 1e6);
                std::fflush(stdout);
                ::_exit(0);
            });
        }
        return false;
    }

  private:
    long long startNs_;
    bool seen_ = false;
};

}  // namespace zev
