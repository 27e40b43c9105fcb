#include "platform/ui/help_window.h"

#include <QApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

#include "platform/ui/present_window.h"

namespace zev {

HelpWindow::HelpWindow(QWidget* parent, const QString& root)
    : QWidget(parent, Qt::Window), root_(root), browser_(new QTextBrowser(this)) {
    setObjectName(QStringLiteral("helpWindow"));
    setWindowTitle(QStringLiteral("Справка ZEV"));
    browser_->setOpenLinks(true);
    browser_->setSearchPaths({root_});
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    auto* contents = new QPushButton(QStringLiteral("&Содержание"), this);
    auto* back = new QPushButton(QStringLiteral("&Назад"), this);
    bar->addWidget(contents);
    bar->addWidget(back);
    bar->addStretch();
    layout->addLayout(bar);
    layout->addWidget(browser_);
    connect(contents, &QPushButton::clicked, this, &HelpWindow::showContents);
    connect(back, &QPushButton::clicked, browser_, &QTextBrowser::backward);
    connect(browser_, &QTextBrowser::backwardAvailable, back, &QPushButton::setEnabled);
    back->setEnabled(false);
    resize(640, 520);
}

QString HelpWindow::topicPath(Book book, int context) const {
    const QString path = root_ +
                         (book == Book::Zev ? QStringLiteral("/zev/") : QStringLiteral("/qel/")) +
                         QString::number(context) + QStringLiteral(".html");
    return QFile::exists(path) ? path : QString();
}

QString HelpWindow::currentSource() const {
    return browser_->source().toString();
}

void HelpWindow::showFile(const QString& path) {
    const QUrl url = path.startsWith(QLatin1Char(':')) ? QUrl(QStringLiteral("qrc") + path)
                                                       : QUrl::fromLocalFile(path);
    browser_->setSource(url);
    // Asked from a dialog that holds the input (its "Справка"), help must come up in front of it
    // and take the input while the dialog waits; asked from anywhere else it is an ordinary
    // window beside the program's. The modality can only change while the window is hidden.
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == this) modal = nullptr;
    const Qt::WindowModality wanted = modal ? Qt::ApplicationModal : Qt::NonModal;
    if (windowModality() != wanted) {
        hide();
        setWindowModality(wanted);
    }
    if (!windowHandle()) create();
    if (QWindow* h = windowHandle()) h->setTransientParent(modal ? modal->windowHandle() : nullptr);
    presentWindow(this);
}

void HelpWindow::keyPressEvent(QKeyEvent* event) {
    // Help is left with Escape as the dialogs are; above a dialog that waits for it, that gives
    // the dialog its input back.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void HelpWindow::showContents() {
    showFile(root_ + QStringLiteral("/index.html"));
}

void HelpWindow::showUsage() {
    const QString path = root_ + QStringLiteral("/usage.html");
    if (QFile::exists(path))
        showFile(path);
    else
        showContents();
}

void HelpWindow::showTopic(Book book, int context) {
    const QString path = topicPath(book, context);
    if (path.isEmpty())
        showContents();
    else
        showFile(path);
}

}  // namespace zev
