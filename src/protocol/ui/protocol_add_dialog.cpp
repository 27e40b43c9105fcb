/*
 * Builds the dialog that adds an entry to the protocol and carries out its commands. The session
 * supplies the options, file names and callbacks, while the spectrum window is looked up anew for
 * each command. The plot image is written when the graph box is on at opening, when it is ticked,
 * or after a colour change, not by the add button, so cancelling leaves an image already written
 * in place. Adding passes the protocol window's text and the new entry to the file code, reloads
 * the window and only then stores the chosen options.
 */
#include "protocol/ui/protocol_add_dialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <system_error>

#include "display/ui/appearance_dialog.h"
#include "display/ui/spectrum_view.h"
#include "platform/interaction.h"
#include "platform/paths.h"
#include "platform/ui/dialog_controls.h"
#include "protocol/protocol_entry.h"
#include "protocol/ui/plot_export.h"
#include "protocol/ui/protocol_session.h"
#include "protocol/ui/protocol_window.h"
#include "spectrum/spectrum_document.h"

namespace zev {

namespace {

// The object name carries the control's id, so the box with id 104 can be found as "check104".
QCheckBox* makeCheck(int id, const char* text, bool on, QWidget* parent) {
    auto* c = new QCheckBox(QString::fromUtf8(text), parent);
    c->setObjectName(QStringLiteral("check%1").arg(id));
    c->setChecked(on);
    return c;
}

QLineEdit* makeReadOnly(int id, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QStringLiteral("edit%1").arg(id));
    e->setReadOnly(true);
    e->setMinimumWidth(260);
    return e;
}

// Used when the setup has no appearance editor of its own. An empty result means the user
// cancelled, which the caller must tell apart from an unchanged look.
std::optional<Ofor> appearanceDialog(const Ofor& start, QWidget* parent) {
    TOform dialog(start, {}, parent);
    if (dialog.exec() != TOform::Accepted) return std::nullopt;
    return dialog.record();
}

}  // namespace

ADProtPar::ADProtPar(ProtocolSession& session, QWidget* spectrumView, QWidget* parent)
    : QDialog(parent), session_(session), source_(spectrumView) {
    setObjectName(QStringLiteral("ADProtPar"));
    setWindowTitle(QString::fromUtf8("Добавить в протокол"));
    const ProtocolOptions& o = session_.options();

    spectrum_ = makeReadOnly(kSpectrum, this);
    file_ = makeReadOnly(kFile, this);
    peaks_ = makeCheck(kPeaks, "Параметры пиков", o.peaks, this);
    detailed_ = makeCheck(kDetailed, "Подробно", o.detailed, this);
    comments_ = makeCheck(kComments, "Комментарии", o.comments, this);
    graph_ = makeCheck(kGraph, "График спектра", o.graph, this);
    saveSpectrum_ = dialogButton(kSaveSpectrum, "Сохранить спектр...", this);
    colours_ = dialogButton(kColours, "Цвета графика", this);
    add_ = dialogButton(kAdd, "Добавить", this);
    add_->setDefault(true);
    cancel_ = dialogButton(kCancel, "Отменить", this);
    help_ = dialogButton(kHelp, "Справка", this);

    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(QString::fromUtf8("Спектр"), this), 0, 0);
    fields->addWidget(spectrum_, 0, 1);
    fields->addWidget(new QLabel(QString::fromUtf8("Файл"), this), 1, 0);
    fields->addWidget(file_, 1, 1);
    auto* options = new QGridLayout;
    options->addWidget(peaks_, 0, 0);
    options->addWidget(detailed_, 0, 1);
    options->addWidget(comments_, 1, 0);
    options->addWidget(graph_, 2, 0);
    options->addWidget(saveSpectrum_, 1, 1);
    options->addWidget(colours_, 2, 1);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {add_, cancel_, help_})
        buttons->addWidget(b);
    auto* top = new QVBoxLayout(this);
    top->addLayout(fields);
    top->addLayout(options);
    top->addLayout(buttons);

    connect(add_, &QPushButton::clicked, this, [this] { add(); });
    connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
    connect(help_, &QPushButton::clicked, this, [this] {
        if (session_.setup().dialogHelp) session_.setup().dialogHelp(ProtocolSession::kHelpContext);
    });
    connect(saveSpectrum_, &QPushButton::clicked, this, [this] { saveSpectrum(); });
    connect(colours_, &QPushButton::clicked, this, [this] { editColours(); });
    // Connected after makeCheck has set the initial state, so a box that starts ticked does not
    // fire here. The explicit export at the end of the constructor covers that case. Unticking
    // leaves the image file alone.
    connect(graph_, &QCheckBox::toggled, this, [this](bool on) {
        if (on) exportGraph();
    });

    refreshFields();
    if (graph_->isChecked()) exportGraph();
}

// Knows only the four check boxes; any other id, including those of the text fields and buttons,
// gives null.
QCheckBox* ADProtPar::option(int id) const {
    switch (id) {
        case kPeaks:
            return peaks_;
        case kDetailed:
            return detailed_;
        case kComments:
            return comments_;
        case kGraph:
            return graph_;
        default:
            return nullptr;
    }
}

QPushButton* ADProtPar::button(int id) const {
    switch (id) {
        case kSaveSpectrum:
            return saveSpectrum_;
        case kColours:
            return colours_;
        case kAdd:
            return add_;
        case kCancel:
            return cancel_;
        case kHelp:
            return help_;
        default:
            return nullptr;
    }
}

// The source is a QPointer, so it turns null if the spectrum window is destroyed while the dialog
// is open. Callers must test the result each time and not keep it.
TFrame_view* ADProtPar::sourceView() const {
    return source_ ? frameViewOf(source_.data()) : nullptr;
}

TFrameDocument* ADProtPar::sourceDocument() const {
    TFrame_view* v = sourceView();
    return v ? &v->document() : nullptr;
}

// The two fields have different sources: the title comes from the window the command was given,
// the image name from the session, which derives it from the signal buffer's title.
void ADProtPar::refreshFields() {
    const TFrameDocument* doc = sourceDocument();
    spectrum_->setText(doc ? QString::fromStdString(doc->title()) : QString());
    file_->setText(QString::fromStdString(session_.names().imageName));
}

void ADProtPar::saveSpectrum() {
    if (TFrameDocument* doc = sourceDocument(); doc && session_.setup().saveSpectrumAs)
        session_.setup().saveSpectrumAs(*doc);
    // Saving under another name can change the title, and with it the image name, so both fields
    // are read again.
    refreshFields();
}

// Reads the file at each call, so a look just saved by editColours() takes effect without being
// cached here. Without a readable file the view's own look is used, and without a plot the default
// one.
Ofor ADProtPar::printLook() const {
    if (auto stored = readAppearanceFile(session_.printAppearanceFile())) return *stored;
    if (TFrame_view* v = sourceView(); v && v->plot()) return v->plot()->attributes().appearance;
    return Ofor{};
}

void ADProtPar::editColours() {
    TFrame_view* v = sourceView();
    const Ofor start = v && v->plot() ? v->plot()->attributes().appearance : Ofor{};
    const auto& edit = session_.setup().editAppearance;
    const std::optional<Ofor> chosen = edit ? edit(start, this) : appearanceDialog(start, this);
    if (!chosen) return;
    const std::filesystem::path file = session_.printAppearanceFile();
    // The file must be written before the export below, because exportGraph() takes its colours
    // from printLook(), which reads this file. If writing fails, the image is not drawn again.
    if (!writeAppearanceFile(file, *chosen)) {
        session_.setup().ui->message("Невозможно записать файл " + file.string(), "ZEV",
                                     Buttons::Ok, Icon::Exclamation);
        return;
    }
    if (graph_->isChecked()) exportGraph();
}

bool ADProtPar::exportGraph() {
    TFrame_view* v = sourceView();
    // Nothing to draw is no error: the result is false without a message. A message appears only
    // when the export itself fails.
    if (!v || !v->plot() || v->plot()->hidden()) return false;
    const ProtocolNames names = session_.names();
    // The error code keeps create_directories from throwing. It is not examined, since a missing
    // directory shows up as a failed export just below.
    std::error_code ec;
    std::filesystem::create_directories(names.archiveDir, ec);
    if (exportPlotImage(*v, printLook(), names.imagePath)) return true;
    session_.setup().ui->message("Ошибка записи BMP - файла", "", Buttons::Ok, Icon::Exclamation);
    return false;
}

bool ADProtPar::add() {
    // Usually the window already opened by addToProtocol(); the call can still give null when the
    // protocol file cannot be started.
    ADProtViev* protocol = session_.open();
    if (!protocol) return false;
    const ProtocolSetup& s = session_.setup();
    protocol->updateTitle();
    if (!appendProtocolEntry(session_.names().workingFile, protocol->text(),
                             protocolEntryText(s.entry(detailed_->isChecked())), *s.ui))
        return false;
    protocol->reload();
    // Set after reload(), so the window ends up marked as modified whatever state the reload left.
    // This also keeps the session's journal covering the new text.
    protocol->setModified(true);
    protocol->moveCursor(QTextCursor::End);
    // Reached only after a successful append, so a cancelled or failed dialog leaves the session's
    // options as they were for the next one.
    ProtocolOptions& o = session_.options();
    o.peaks = peaks_->isChecked();
    o.detailed = detailed_->isChecked();
    o.comments = comments_->isChecked();
    o.graph = graph_->isChecked();
    accept();
    return true;
}

}  // namespace zev
