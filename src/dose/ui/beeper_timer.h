#pragma once
// The periodic tick of the dose-rate alarm: a 55 ms timer (18.2 Hz, the rate the beep cycle
// was made for) that steps the beeper while it is installed.
#include <QObject>

class QTimer;

namespace zev {

class Beeper;

class BeeperTimer : public QObject {
    Q_OBJECT
  public:
    static constexpr int kPeriodMs = 55;

    BeeperTimer(Beeper& beeper, QObject* parent = nullptr);

    void start();
    // Stops the ticks and switches the speaker off, so no tone is left sounding.
    void stop();
    bool isActive() const;
    int interval() const;

  public slots:
    // One tick of the cycle (what the timer calls).
    void step();

  private:
    Beeper& beeper_;
    QTimer* timer_;
};

}  // namespace zev
