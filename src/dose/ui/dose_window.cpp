/*
 * Runs a dose-rate measurement behind a modeless window. Edited texts are copied at once into the
 * measurement's field strings, clicks call the measurement, and showState() reads its results back
 * into the widgets. The dose timer, or a reading delivered from outside, drives the measurement
 * forward, and either step may report that it has closed. Every way of closing ends in finish(),
 * which takes effect once, stops the timers and closes the measurement. Revision counters keep the
 * protocol list, the trend and the alarm log from being redone when nothing in them changed.
 */
#include "dose/ui/dose_window.h"

#include <QAbstractListModel>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "dose/dose_device.h"
#include "dose/speaker.h"
#include "dose/ui/beeper_timer.h"
#include "dose/ui/dose_trend_plot.h"
#include "platform/clock.h"
#include "platform/ui/dialog_units.h"

namespace zev {

namespace {

// Past its own stops the protocol list goes on with the list box's default stop distance.
constexpr int kProtocolTabStepDlu = 32;

// fromStdString() reads the bytes as UTF-8, and the edits are stored back with toStdString(),
// which writes UTF-8.
QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

}  // namespace

// Without a bound driver no reading is ever ready.
class TDozaDlg::NullDevice : public DoseDevice {
  public:
    int32_t enableDoseChannels(int32_t) override { return 0; }
    double readChannelI(int32_t) override { return -1.0; }
    double readChannelII(int32_t) override { return -1.0; }
    double readTemperature() override { return 0.0; }
};

// Drops the requests, so the measurement can hold a plain reference and needs no test for a
// missing battery.
class TDozaDlg::NullBattery : public BatteryPollRequester {
  public:
    void requestBatteryPoll(bool) override {}
};

// Lets the beeper run its usual course when the caller gave no speaker.
class TDozaDlg::SilentSpeaker : public Speaker {
  public:
    void tone(double) override {}
    void off() override {}
};

// The protocol lines of the measurement, as the list shows them.
class DoseProtocolModel : public QAbstractListModel {
  public:
    // Holds a reference to the measurement and no copy of its lines, so views learn of a change
    // only through reload().
    DoseProtocolModel(const DoseMeasurement& m, QObject* parent)
        : QAbstractListModel(parent), m_(m) {}
    int rowCount(const QModelIndex& parent) const override {
        // A flat list has no children, so a valid parent gets zero rows.
        return parent.isValid() ? 0 : static_cast<int>(m_.lines().size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        // The row is checked against the current number of lines, because a view can ask with an
        // index from before a deletion until reload() has run.
        if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount({})) return {};
        return qs(m_.lines()[static_cast<std::size_t>(index.row())]);
    }
    // A reset makes the view drop its selection and current row, which is why showState() sets
    // them again afterwards.
    void reload() {
        beginResetModel();
        endResetModel();
    }

  private:
    const DoseMeasurement& m_;
};

TDozaDlg::TDozaDlg(DoseState& state, std::filesystem::path iniPath, Interaction& ui,
                   DoseDevice* device, BatteryPollRequester* battery, Speaker* speaker,
                   QWidget* parent, const Clock* clock)
    : QDialog(parent),
      state_(state),
      nullDevice_(std::make_unique<NullDevice>()),
      nullBattery_(std::make_unique<NullBattery>()),
      silentSpeaker_(std::make_unique<SilentSpeaker>()),
      chooseReportFile_(&TDozaDlg::askReportFile) {
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setWindowTitle(QStringLiteral("Мощность дозы"));
    if (!clock) {
        ownClock_ = std::make_unique<SystemClock>();
        clock = ownClock_.get();
    }
    // The beeper has to exist before the measurement, which takes it by reference.
    beeper_ = std::make_unique<Beeper>(speaker ? *speaker : *silentSpeaker_, state_);
    measurement_ = std::make_unique<DoseMeasurement>(state_, device ? *device : *nullDevice_,
                                                     battery ? *battery : *nullBattery_, *beeper_,
                                                     ui, *clock, std::move(iniPath));

    // The layout takes its first texts from the measurement's fields, so the measurement must
    // exist by now. Connecting afterwards means that filling in these texts writes nothing back.
    buildLayout();
    connectControls();

    doseTimer_ = new QTimer(this);
    doseTimer_->setInterval(kTickMs);
    connect(doseTimer_, &QTimer::timeout, this, &TDozaDlg::timerTick);
    doseTimer_->start();
    beeperTimer_ = new BeeperTimer(*beeper_, this);
    beeperTimer_->start();
    showState();
}

// Covers a window that is destroyed without having been closed; after a normal close the call does
// nothing. The timers are child objects, which Qt deletes after this body, so finish() can still
// stop them.
TDozaDlg::~TDozaDlg() {
    finish();
}

void TDozaDlg::buildLayout() {
    const DozaFieldTexts& f = measurement_->fields;
    auto edit = [this](const char* name, const std::string& text, int chars) {
        auto* e = new QLineEdit(qs(text), this);
        e->setObjectName(QLatin1StringView(name));
        // The width is that of the given number of zeros plus 16 pixels for the frame and margins.
        e->setFixedWidth(e->fontMetrics().horizontalAdvance(QLatin1Char('0')) * chars + 16);
        return e;
    };
    auto button = [this](const QString& text, const char* name) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1StringView(name));
        // Push buttons in a dialog are auto-default, so Enter would press whichever has the focus.
        // With that off, Enter on another button goes to the start button, the explicit default.
        b->setAutoDefault(false);
        return b;
    };

    exposure_ = edit("exposure", f.exposure, 6);
    start_ = button(QStringLiteral("Пуск"), "start");
    start_->setDefault(true);
    saveReport_ = button(QStringLiteral("Сохранить отчет"), "saveReport");
    continuous_ = new QCheckBox(QStringLiteral("Непрерывно"), this);
    continuous_->setObjectName(QStringLiteral("continuous"));
    deleteLine_ = button(QStringLiteral("Удалить"), "deleteLine");
    resetProtocol_ = button(QStringLiteral("Сброс протокола"), "resetProtocol");

    model_ = new DoseProtocolModel(*measurement_, this);
    protocol_ = new QListView(this);
    protocol_->setObjectName(QStringLiteral("protocol"));
    protocol_->setModel(model_);
    protocol_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Lets the view measure one row and use its height for the others, which holds as long as each
    // entry is a single line in the same font.
    protocol_->setUniformItemSizes(true);
    protocol_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* delegate = new TabStopDelegate(
        std::vector<int>(DoseMeasurement::kTabStops.begin(), DoseMeasurement::kTabStops.end()),
        kProtocolTabStepDlu, protocol_);
    // The view does not take ownership of a delegate; this one is freed because it was created as
    // a child of the list.
    protocol_->setItemDelegate(delegate);
    // Room for a whole line: the last tab stop and a deviation column after it.
    const qreal unit = horizontalDialogUnit(protocol_->font());
    protocol_->setMinimumWidth(static_cast<int>((DoseMeasurement::kTabStops.back() + 34) * unit));
    protocol_->setMinimumHeight(protocol_->fontMetrics().height() * 12);
    auto* header = new QLabel(qs(std::string(DoseMeasurement::kListHeader)), this);
    header->setObjectName(QStringLiteral("protocolHeader"));

    sound_ = new QCheckBox(QStringLiteral("Включить"), this);
    sound_->setObjectName(QStringLiteral("sound"));
    sound_->setChecked(measurement_->soundChecked());
    lim1_ = edit("lim1", f.lim1, 8);
    lim2_ = edit("lim2", f.lim2, 8);
    lim3_ = edit("lim3", f.lim3, 8);
    windowLength_ = edit("windowLength", f.windowLength, 8);
    artLimit_ = edit("artLimit", f.artLimit, 8);

    timer_ = new QLabel(this);
    timer_->setObjectName(QStringLiteral("timer"));
    // Room for the widest expected text keeps the layout from shifting when the number of digits
    // changes; the result label below is sized in the same way.
    timer_->setMinimumWidth(timer_->fontMetrics().horizontalAdvance(QStringLiteral("Таймер: 000")) +
                            8);
    result_ = new QLabel(this);
    result_->setObjectName(QStringLiteral("result"));
    result_->setFrameShape(QFrame::Panel);
    result_->setFrameShadow(QFrame::Sunken);
    result_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    result_->setMinimumWidth(result_->fontMetrics().horizontalAdvance(QStringLiteral("00000.000")) +
                             12);

    // Top row: the exposure, the series box and the start button; the timer and the result.
    auto* top = new QGridLayout;
    top->addWidget(new QLabel(QStringLiteral("Экспозиция, сек"), this), 0, 0);
    top->addWidget(exposure_, 0, 1);
    top->addWidget(continuous_, 0, 2);
    top->addWidget(start_, 0, 4);
    top->addWidget(timer_, 1, 0, 1, 2);
    top->addWidget(new QLabel(QStringLiteral("Результат, мкЗв/час"), this), 1, 2, Qt::AlignRight);
    top->addWidget(result_, 1, 3, 1, 2);
    top->setColumnStretch(2, 1);

    // The protocol with its buttons.
    auto* listButtons = new QHBoxLayout;
    listButtons->addWidget(deleteLine_);
    listButtons->addWidget(resetProtocol_);
    listButtons->addStretch(1);
    listButtons->addWidget(saveReport_);
    // What is in force, visible without sound: the alarm level in colour and words, and the
    // measuring channel; then the trend of the session and the log of the level changes.
    alarmLevel_ = new QLabel(this);
    alarmLevel_->setObjectName(QStringLiteral("alarmLevel"));
    alarmLevel_->setAlignment(Qt::AlignCenter);
    alarmLevel_->setMargin(4);
    QFont bold = alarmLevel_->font();
    bold.setBold(true);
    bold.setPointSize(bold.pointSize() + 2);
    alarmLevel_->setFont(bold);
    // A label normally leaves its background unpainted; without this the level colour that
    // showState() puts in the palette would not appear.
    alarmLevel_->setAutoFillBackground(true);
    channel_ = new QLabel(this);
    channel_->setObjectName(QStringLiteral("doseChannel"));
    channel_->setFont(bold);
    auto* status = new QHBoxLayout;
    status->addWidget(alarmLevel_, 1);
    status->addWidget(channel_);
    fault_ = new QLabel(this);
    fault_->setObjectName(QStringLiteral("deviceFault"));
    fault_->setStyleSheet(QStringLiteral("color: #c00000; font-weight: bold"));
    fault_->setWordWrap(true);
    // While hidden, the fault line takes no room in the layout.
    fault_->setVisible(false);
    trend_ = new DoseTrendPlot(*measurement_, state_, this);
    alarmLog_ = new QListWidget(this);
    alarmLog_->setObjectName(QStringLiteral("alarmLog"));
    alarmLog_->setMaximumHeight(alarmLog_->fontMetrics().height() * 4 + 8);

    auto* left = new QVBoxLayout;
    left->addLayout(top);
    left->addLayout(status);
    left->addWidget(fault_);
    left->addSpacing(6);
    left->addWidget(header);
    left->addWidget(protocol_, 1);
    left->addLayout(listButtons);
    left->addWidget(trend_);
    left->addWidget(new QLabel(QStringLiteral("Смена уровня тревоги"), this));
    left->addWidget(alarmLog_);

    // The alarm and the statistics settings.
    auto* alarm = new QFrame(this);
    alarm->setFrameShape(QFrame::StyledPanel);
    // The controls were created as children of the dialog; adding them to this grid makes them
    // children of the frame.
    auto* alarmGrid = new QGridLayout(alarm);
    auto* soundTitle = new QLabel(QStringLiteral("Звуковая\n сигнализация"), this);
    alarmGrid->addWidget(soundTitle, 0, 0, 1, 2);
    alarmGrid->addWidget(sound_, 1, 0, 1, 2);
    alarmGrid->addWidget(new QLabel(QStringLiteral("I порог"), this), 2, 0);
    alarmGrid->addWidget(lim1_, 2, 1);
    alarmGrid->addWidget(new QLabel(QStringLiteral("II порог"), this), 3, 0);
    alarmGrid->addWidget(lim2_, 3, 1);
    alarmGrid->addWidget(new QLabel(QStringLiteral("III порог"), this), 4, 0);
    alarmGrid->addWidget(lim3_, 4, 1);

    auto* stats = new QGridLayout;
    stats->addWidget(new QLabel(QStringLiteral("Длина окна"), this), 0, 0);
    stats->addWidget(windowLength_, 0, 1);
    stats->addWidget(new QLabel(QStringLiteral("Дов. интервал"), this), 1, 0);
    stats->addWidget(artLimit_, 1, 1);

    auto* right = new QVBoxLayout;
    right->addWidget(alarm);
    right->addSpacing(8);
    right->addLayout(stats);
    right->addStretch(1);

    auto* root = new QHBoxLayout(this);
    root->addLayout(left, 1);
    root->addLayout(right);

    // The tab order of the dialog: the fields, the buttons, then the settings at the side.
    setTabOrder(exposure_, start_);
    // Each call puts the second widget directly after the first, so the pairs form a chain and
    // their order matters. A control inserted in the middle must be linked to both its predecessor
    // and its successor.
    setTabOrder(start_, continuous_);
    setTabOrder(continuous_, protocol_);
    setTabOrder(protocol_, deleteLine_);
    setTabOrder(deleteLine_, resetProtocol_);
    setTabOrder(resetProtocol_, saveReport_);
    setTabOrder(saveReport_, sound_);
    setTabOrder(sound_, lim1_);
    setTabOrder(lim1_, lim2_);
    setTabOrder(lim2_, lim3_);
    setTabOrder(lim3_, windowLength_);
    setTabOrder(windowLength_, artLimit_);
}

void TDozaDlg::connectControls() {
    DozaFieldTexts& f = measurement_->fields;
    // Each connection writes into a string inside the measurement, so it is valid only while
    // measurement_ lives. The text is passed on exactly as typed, half-finished numbers included;
    // nothing is checked here.
    auto bind = [this](QLineEdit* e, std::string& field) {
        connect(e, &QLineEdit::textChanged, this,
                [&field](const QString& text) { field = text.toStdString(); });
    };
    bind(exposure_, f.exposure);
    bind(windowLength_, f.windowLength);
    bind(artLimit_, f.artLimit);
    bind(lim1_, f.lim1);
    bind(lim2_, f.lim2);
    bind(lim3_, f.lim3);

    // Calling showState() right after the command shows its effect at once instead of at the next
    // tick.
    connect(start_, &QPushButton::clicked, this, [this] {
        measurement_->start();
        showState();
    });
    // clicked comes only from the user, not from setChecked(), so showState() cannot trigger this
    // handler. The measurement has the last word: showState() sets the box to what it reports,
    // whatever was clicked.
    connect(continuous_, &QCheckBox::clicked, this, [this](bool checked) {
        measurement_->continuousClicked(checked);
        showState();
    });
    connect(resetProtocol_, &QPushButton::clicked, this, [this] {
        measurement_->resetProtocol();
        showState();
    });
    connect(deleteLine_, &QPushButton::clicked, this, [this] {
        const QModelIndexList rows = protocol_->selectionModel()->selectedRows();
        // With nothing selected there is nothing to delete. The list allows a single selection, so
        // the front row is the only one.
        if (rows.isEmpty()) return;
        measurement_->deleteLine(rows.front().row());
        showState();
    });
    connect(sound_, &QCheckBox::clicked, this,
            [this](bool checked) { measurement_->soundClicked(checked); });
    connect(saveReport_, &QPushButton::clicked, this, &TDozaDlg::saveReport);
}

// Copies the measurement's state to the widgets and never the other way, so it may be called after
// any command or tick. The edit fields are left alone, so typing is not disturbed.
void TDozaDlg::showState() {
    if (!measurement_) return;
    const DoseMeasurement& m = *measurement_;
    timer_->setText(qs(m.timerText()));
    result_->setText(qs(m.resultText()));
    {
        const QSignalBlocker block(continuous_);
        continuous_->setChecked(m.continuousChecked());
    }
    {
        const QSignalBlocker block(sound_);
        sound_->setChecked(m.soundChecked());
    }
    // A level outside the range is shown as the nearest valid one, for instance 5 as 3, so that
    // the text and the colour agree.
    const int level = std::clamp<int>(state_.AlarmLevel, 0, 3);
    alarmLevel_->setText(level == 0
                             ? QStringLiteral("Уровень тревоги: нет")
                             : QStringLiteral("Превышен порог %1")
                                   .arg(qs(std::string(DoseMeasurement::alarmLevelName(level)))));
    QPalette pal = alarmLevel_->palette();
    pal.setColor(QPalette::Window, alarmLevelColour(level));
    // Black on the yellow and orange, white on the green and red: each at least 4.5 : 1.
    pal.setColor(QPalette::WindowText, level == 1 || level == 2 ? Qt::black : Qt::white);
    alarmLevel_->setPalette(pal);
    channel_->setText(QStringLiteral("Канал %1")
                          .arg(qs(std::string(DoseMeasurement::channelName(state_.DoseChannel)))));
    trend_->refresh();
    // The log is rebuilt as a whole, but only when its revision moved; otherwise each tick would
    // throw away the user's scroll position.
    if (m.alarmLogRevision() != shownAlarmRevision_) {
        shownAlarmRevision_ = m.alarmLogRevision();
        alarmLog_->clear();
        for (const std::string& line : m.alarmLog())
            alarmLog_->addItem(qs(line));
        alarmLog_->scrollToBottom();
    }
    if (m.linesRevision() != shownRevision_) {
        shownRevision_ = m.linesRevision();
        model_->reload();
        // The reload has dropped the selection, so it is taken from the measurement. With 5 lines,
        // 4 selects the last one, while -1 or 5 leaves nothing selected. As long as the lines stay
        // unchanged, the user's own selection is kept.
        const int selected = m.selectedLine();
        if (selected >= 0 && selected < model_->rowCount({})) {
            const QModelIndex index = model_->index(selected, 0);
            protocol_->setCurrentIndex(index);
            protocol_->scrollTo(index);
        } else {
            protocol_->clearSelection();
        }
    }
}

void TDozaDlg::timerTick() {
    // After closing, the object lives on until its deferred deletion, so a late call must not
    // reach the closed measurement.
    if (finished_) return;
    // A tick spent waiting for a channel to settle leaves the display as it is.
    const bool settling = state_.settling;
    if (measurement_->tickPosted(isVisible()) == DoseMeasurement::TickResult::Closed) {
        // Found hidden: the window closes itself.
        finish();
        // finish() alone does not go through close(), so Qt's delete-on-close does not act and the
        // deletion is asked for here. It is deferred because this slot runs inside a signal of the
        // window's own child timer.
        if (testAttribute(Qt::WA_DeleteOnClose)) deleteLater();
        return;
    }
    // The flag was read before the tick, so a tick that itself ends the settling still leaves the
    // display alone; the next one updates it.
    if (!settling) showState();
    // A stall or a fault shows even while no reading comes.
    showFault();
}

// Follows the same path as timerTick(), but deliver() takes the reading that has arrived and is
// not told whether the window is visible.
void TDozaDlg::deliverReading() {
    if (finished_) return;
    const bool settling = state_.settling;
    if (measurement_->deliver() == DoseMeasurement::TickResult::Closed) {
        finish();
        if (testAttribute(Qt::WA_DeleteOnClose)) deleteLater();
        return;
    }
    if (!settling) showState();
    showFault();
}

void TDozaDlg::showFault() {
    const QString text = qs(measurement_->deviceFault());
    // The label's own text serves as the record of what is shown, so the ticks do not set the text
    // and redo the layout over and over. An empty text hides the line.
    if (text == fault_->text()) return;
    fault_->setText(text);
    fault_->setVisible(!text.isEmpty());
}

QString TDozaDlg::askReportFile(QWidget* parent, const QString& directory) {
    QFileDialog dialog(parent, QStringLiteral("Сохранить отчет в новом файле"), directory,
                       QStringLiteral("Файлы отчета (*.TXT)"));
    // Added when the typed name has no extension: "report" becomes "report.TXT".
    dialog.setDefaultSuffix(QStringLiteral("TXT"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // An empty name stands for cancelled, and saveReport() relies on that. exec() runs its own
    // event loop, so the measurement's ticks go on while the dialog is open.
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.selectedFiles().value(0);
}

void TDozaDlg::saveReport() {
    if (!chooseReportFile_) return;
    const QString name = chooseReportFile_(this, QString::fromStdString(reportDirectory_.string()));
    if (name.isEmpty()) return;
    // encodeName() gives the name in the encoding of the file system, so that names with Cyrillic
    // letters open correctly.
    measurement_->saveReport(QFile::encodeName(name).toStdString());
}

// The flag is set before anything else, so a second call from the destructor, from closeEvent() or
// from a receiver of windowClosed() returns at once. The dose timer stops before the measurement
// closes, so no tick can reach it afterwards, and the signal comes last, when the closing work is
// done.
void TDozaDlg::finish() {
    if (finished_) return;
    finished_ = true;
    if (doseTimer_) doseTimer_->stop();
    // Writes the settings when the fields are valid, switches the speaker off and removes the
    // beeper.
    measurement_->close();
    if (beeperTimer_) beeperTimer_->stop();
    emit windowClosed();
}

// QDialog's own closeEvent() calls reject(), which here calls close() again, so the event is
// accepted without passing it to the base class. Once it is accepted, delete-on-close frees the
// window.
void TDozaDlg::closeEvent(QCloseEvent* event) {
    finish();
    event->accept();
}

void TDozaDlg::accept() {
    close();
}

void TDozaDlg::reject() {
    close();
}

}  // namespace zev
