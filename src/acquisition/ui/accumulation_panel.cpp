#include "acquisition/ui/accumulation_panel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>

#include "dose/ui/dose_settings_dialog.h"
#include "dose/ui/dose_window.h"
#include "platform/interaction.h"
#include "platform/paths.h"
#include "platform/ui/command_ids.h"
#include "platform/ui/command_target.h"
#include "platform/ui/present_window.h"

namespace zev {

namespace {

QLabel* counter(QWidget* parent, const char* name) {
    auto* l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setFrameShape(QFrame::Panel);
    l->setFrameShadow(QFrame::Sunken);
    l->setMinimumWidth(90);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont f(QStringLiteral("Fixedsys"));
    f.setStyleHint(QFont::Monospace);
    l->setFont(f);
    return l;
}

}  // namespace

TDNakop::TDNakop(AccumulationPanelSetup setup, QWidget* parent)
    : QWidget(parent),
      setup_(std::move(setup)),
      exposure_(new QLineEdit(this)),
      start_(new QPushButton(QStringLiteral("Пуск"), this)),
      stop_(new QPushButton(QStringLiteral("Стоп"), this)),
      reset_(new QPushButton(QStringLiteral("Сброс"), this)),
      continue_(new QPushButton(QStringLiteral("Продолжить"), this)),
      count_(counter(this, "static106")),
      rate_(counter(this, "static107")),
      time_(counter(this, "static108")),
      remaining_(counter(this, "remaining")),
      progress_(new QProgressBar(this)),
      deadTime_(counter(this, "deadTime")),
      fault_(new QLabel(this)),
      indicationTimer_(new QTimer(this)),
      pollTimer_(new QTimer(this)),
      statusTimer_(new QTimer(this)) {
    setObjectName(QStringLiteral("accumulationPanel"));
    setWindowTitle(QStringLiteral("Накопление"));
    exposure_->setObjectName(QStringLiteral("edit101"));
    start_->setObjectName(QStringLiteral("button102"));
    stop_->setObjectName(QStringLiteral("button103"));
    reset_->setObjectName(QStringLiteral("button105"));
    continue_->setObjectName(QStringLiteral("continueButton"));
    continue_->setToolTip(
        QStringLiteral("Продолжить прерванное накопление до заданной экспозиции"));
    progress_->setObjectName(QStringLiteral("progress"));
    progress_->setRange(0, 1000);
    progress_->setTextVisible(false);
    progress_->setFixedWidth(120);
    deadTime_->setMinimumWidth(50);
    fault_->setObjectName(QStringLiteral("deviceFault"));
    fault_->setStyleSheet(QStringLiteral("color: #c00000; font-weight: bold"));
    // A long fault text is cut in the panel (the whole of it is in its message box), never widening
    // the frame beyond the screen.
    fault_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Only digits and blanks, as the exposure field always took.
    exposure_->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9 ]*")), exposure_));
    exposure_->setMaxLength(static_cast<int>(AccumulationController::kMaxExposureText));
    exposure_->setMaximumWidth(110);
    // Wide enough for the longest preset an operator types (a day is 86400 s).
    exposure_->setMinimumWidth(
        exposure_->fontMetrics().horizontalAdvance(QStringLiteral("0000000")) + 12);
    for (QPushButton* b : {start_, stop_, reset_, continue_})
        b->setAutoDefault(false);

    // Two rows: in one the frame would be wider than a 1280-pixel screen, and the frame cannot
    // be narrower than its panel.
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(6, 3, 6, 3);
    rows->setSpacing(2);
    auto* row = new QHBoxLayout;
    rows->addLayout(row);
    row->addWidget(new QLabel(QStringLiteral("Экспоз"), this));
    row->addWidget(exposure_);
    row->addSpacing(8);
    row->addWidget(start_);
    row->addWidget(stop_);
    row->addWidget(reset_);
    row->addWidget(continue_);
    row->addSpacing(16);
    row->addWidget(new QLabel(QStringLiteral("Cчет"), this));
    row->addWidget(count_);
    row->addWidget(new QLabel(QStringLiteral("1/Сек"), this));
    row->addWidget(rate_);
    row->addWidget(new QLabel(QStringLiteral("Таймер"), this));
    row->addWidget(time_);
    row->addStretch(1);
    auto* progressRow = new QHBoxLayout;
    rows->addLayout(progressRow);
    progressRow->addWidget(new QLabel(QStringLiteral("Осталось, с"), this));
    progressRow->addWidget(remaining_);
    progressRow->addWidget(progress_);
    progressRow->addSpacing(8);
    progressRow->addWidget(new QLabel(QStringLiteral("Мёртвое время, %"), this));
    progressRow->addWidget(deadTime_);
    progressRow->addSpacing(8);
    progressRow->addWidget(fault_, 1);

    indicationTimer_->setObjectName(QStringLiteral("timer1"));
    pollTimer_->setObjectName(QStringLiteral("timer25"));
    connect(indicationTimer_, &QTimer::timeout, this, [this] {
        controller_->tick();
        refresh();
    });
    connect(pollTimer_, &QTimer::timeout, this, [this] { poll(0); });
    connect(exposure_, &QLineEdit::textEdited, this,
            [this](const QString& t) { controller_->setExposureText(t.toStdString()); });
    connect(exposure_, &QLineEdit::returnPressed, this, [this] {
        setup_.ui->beginCommand();
        controller_->setExposureText(exposure_->text().toStdString());
        controller_->applyExposure();
        refresh();
    });
    connect(start_, &QPushButton::clicked, this, [this] {
        setup_.ui->beginCommand();
        controller_->setExposureText(exposure_->text().toStdString());
        controller_->start();
        refresh();
    });
    connect(stop_, &QPushButton::clicked, this, [this] {
        setup_.ui->beginCommand();
        controller_->requestStop();
        refresh();
    });
    connect(reset_, &QPushButton::clicked, this, [this] {
        setup_.ui->beginCommand();
        controller_->reset();
        refresh();
    });
    connect(continue_, &QPushButton::clicked, this, [this] {
        setup_.ui->beginCommand();
        controller_->continueAccumulation();
        refresh();
    });

    AccumulationContext context{*setup_.document, *setup_.kal,      *setup_.stabilization,
                                *setup_.filter,   *setup_.dose,     *setup_.speaker,
                                *setup_.ui,       *setup_.clock,    *this,
                                *setup_.paths,    setup_.driverDirs};
    // No call waits on the module, from the binding on: the answers come back through the
    // event loop, and the first frame does not wait for a device that hangs at start.
    controller_ =
        std::make_unique<AccumulationController>(context, setup_.settings, setup_.driver, true);
    controller_->binding().setAnswerNotifier([this] {
        QMetaObject::invokeMethod(this, &TDNakop::deliverAnswers, Qt::QueuedConnection);
    });
    // The start-up's answers may have come before the notifier was there.
    QMetaObject::invokeMethod(this, &TDNakop::deliverAnswers, Qt::QueuedConnection);
    exposure_->setText(QString::fromStdString(controller_->exposureText()));
    pollTimer_->start(10000);
    connect(statusTimer_, &QTimer::timeout, this, [this] {
        showDeviceStatus();
        // Out of every tick: the dose readings and the alarm go on while a box is up.
        controller_->binding().showDeferredReports();
    });
    statusTimer_->start(250);
    refresh();
}

TDNakop::~TDNakop() {
    // The dose window writes its settings when it closes.
    if (doseWindow_) doseWindow_->close();
    delete doseWindow_.data();
    indicationTimer_->stop();
    pollTimer_->stop();
    statusTimer_->stop();
    controller_->binding().setAnswerNotifier({});
    controller_.reset();
}

void TDNakop::deliverAnswers() {
    if (!controller_) return;
    // The dose readings come ten times a second: the panel itself changes only with its own.
    if (controller_->deliver()) refresh();
    if (pendingRecovery_ && !controller_->startingUp()) {
        const std::filesystem::path dir = std::move(*pendingRecovery_);
        pendingRecovery_.reset();
        offerRecovery(dir);
    }
    if (doseWindow_ && !doseWindow_->isFinished()) doseWindow_->deliverReading();
    showDeviceStatus();
}

void TDNakop::showDeviceStatus() {
    QString text = QString::fromStdString(controller_->deviceStatus());
    if (text.isEmpty() && controller_->startingUp())
        text = QStringLiteral("Модуль %1: подключение…")
                   .arg(QString::fromStdString(setup_.driver.moduleName));
    if (text == fault_->text()) return;
    fault_->setText(text);
    fault_->setToolTip(text);
}

bool TDNakop::isRunning() const {
    if (!controller_) return false;
    // Asked by the commands that need the accumulation ended: a stop (or Пуск) on its way
    // decides it, and what it leaves in the window is what they go on with.
    if (controller_->stopping() || controller_->commandPending()) controller_->completePending();
    return controller_->state() != AccumulationController::State::Idle;
}

int TDNakop::poll(int p) {
    const int r = controller_->poll(p);
    refresh();
    return r;
}

bool TDNakop::doseWindowCommandEnabled() {
    return controller_->doseWindowCommandEnabled();
}

bool TDNakop::doseSettingsCommandEnabled() {
    return controller_->doseSettingsCommandEnabled(!doseWindow_.isNull() &&
                                                   !doseWindow_->isFinished());
}

TDozaDlg* TDNakop::doseWindow() const {
    return doseWindow_.data();
}

void TDNakop::showDoseWindow() {
    if (doseWindow_ && !doseWindow_->isFinished()) {
        presentWindow(doseWindow_);
        return;
    }
    doseWindow_ =
        new TDozaDlg(*setup_.dose, setup_.paths->iniPath, *setup_.ui, &controller_->doseDevice(),
                     controller_.get(), setup_.speaker, this, setup_.clock);
    doseWindow_->setReportDirectory(setup_.reportDirectory ? setup_.reportDirectory()
                                                           : setup_.paths->defaultArchDir);
    presentWindow(doseWindow_);
}

void TDNakop::showDoseSettings() {
    auto* dlg = new ADNasDoza(*setup_.dose, setup_.paths->iniPath, *setup_.ui, this);
    dlg->show();
}

void TDNakop::refresh() {
    const bool usable = controller_->controlsEnabled();
    // While a stop waits for the device's answers its button says so.
    stop_->setText(controller_->stopping() ? QStringLiteral("Стоп…") : QStringLiteral("Стоп"));
    start_->setEnabled(usable);
    stop_->setEnabled(usable);
    reset_->setEnabled(usable);
    continue_->setEnabled(usable && controller_->canContinue());
    const AccumulationIndicators& ind = controller_->indicators();
    count_->setText(QString::fromStdString(ind.count));
    rate_->setText(QString::fromStdString(ind.rate));
    time_->setText(QString::fromStdString(ind.time));
    remaining_->setText(QString::fromStdString(ind.remaining));
    progress_->setValue(ind.progressPermille);
    deadTime_->setText(QString::fromStdString(ind.deadTime));
    showDeviceStatus();
}

bool TDNakop::offerRecovery(const std::filesystem::path& archiveDir) {
    // The journal is the device's to judge once it is bound: the offer follows the answers.
    if (controller_->startingUp()) {
        pendingRecovery_ = archiveDir;
        return false;
    }
    setup_.ui->beginCommand();
    const bool taken = controller_->offerRecovery(archiveDir);
    refresh();
    return taken;
}

void TDNakop::startIndicationTimer(int64_t periodMs) {
    indicationTimer_->start(static_cast<int>(std::clamp<int64_t>(periodMs, 1, 3600 * 1000 + 2)));
}

void TDNakop::stopIndicationTimer() {
    indicationTimer_->stop();
}

void TDNakop::sendToView(int command) {
    QWidget* v = setup_.view ? setup_.view() : nullptr;
    if (auto* t = dynamic_cast<CommandTarget*>(v))
        t->handleCommand(command);
    else if (v)
        v->update();
}

void TDNakop::repaintIncremental() {
    sendToView(cmd::Repaint);
}

void TDNakop::smoothAccumulation() {
    sendToView(cmd::SmoothGraph);
}

bool TDNakop::event(QEvent* e) {
    // Alt+F4 inside the panel is the panel's question, not the frame's exit shortcut.
    if (e->type() == QEvent::ShortcutOverride) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_F4 && (k->modifiers() & Qt::AltModifier)) {
            e->accept();
            return true;
        }
    }
    return QWidget::event(e);
}

void TDNakop::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_F4 && (e->modifiers() & Qt::AltModifier)) {
        if (setup_.ui->message("Желаете выйти из программы?", "Предупреждение", Buttons::YesNo) ==
                Answer::Yes &&
            setup_.exitProgram)
            setup_.exitProgram();
        return;
    }
    if (e->key() == Qt::Key_Escape) return;  // the panel stays
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        controller_->setExposureText(exposure_->text().toStdString());
        controller_->applyExposure();
        refresh();
        return;
    }
    QWidget::keyPressEvent(e);
}

}  // namespace zev
