#include "dose/ui/beeper_timer.h"

#include <QTimer>

#include "dose/beeper.h"

namespace zev {

BeeperTimer::BeeperTimer(Beeper& beeper, QObject* parent)
    : QObject(parent), beeper_(beeper), timer_(new QTimer(this)) {
    timer_->setInterval(kPeriodMs);
    // The beep length is two ticks; a coarse timer would stretch and shorten the beeps.
    timer_->setTimerType(Qt::PreciseTimer);
    connect(timer_, &QTimer::timeout, this, &BeeperTimer::step);
}

void BeeperTimer::start() {
    timer_->start();
}

void BeeperTimer::stop() {
    timer_->stop();
    beeper_.speakerOff();
}

bool BeeperTimer::isActive() const {
    return timer_->isActive();
}

int BeeperTimer::interval() const {
    return timer_->interval();
}

void BeeperTimer::step() {
    beeper_.tick();
}

}  // namespace zev
