/*
 * Builds the whole About box in its constructor: icon and text lines side by side, with a centred
 * close button below. Nothing changes after that, so the module path is the one known when the box
 * was opened.
 */
#include "app/about_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/app_info.h"

namespace zev {

AboutDialog::AboutDialog(QWidget* parent, const QString& modulePath) : QDialog(parent) {
    setObjectName(QStringLiteral("aboutDialog"));
    setWindowTitle(QStringLiteral("О программе ZEV"));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setPixmap(QIcon(QStringLiteral(":/icons/zev.svg")).pixmap(48, 48));
    top->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    auto* version = new QLabel(QString::fromUtf8(appinfo::kVersionLine), this);
    version->setObjectName(QStringLiteral("about22001"));
    auto* product = new QLabel(QString::fromUtf8(appinfo::kProductName), this);
    product->setObjectName(QStringLiteral("about22002"));
    auto* copyright = new QLabel(QString::fromUtf8(appinfo::kCopyright), this);
    copyright->setObjectName(QStringLiteral("about22003"));
    // The label's own font is copied and only its weight changed, so family and size stay those of
    // the application.
    QFont bold = version->font();
    bold.setBold(true);
    version->setFont(bold);
    texts->addWidget(product);
    texts->addWidget(version);
    texts->addWidget(copyright);
    // An empty path means that no driver module is in use, and the line says so instead of ending
    // after the colon.
    auto* module =
        new QLabel(modulePath.isEmpty() ? QStringLiteral("Модуль спектрометра не загружен")
                                        : QStringLiteral("Модуль спектрометра: %1").arg(modulePath),
                   this);
    module->setObjectName(QStringLiteral("aboutModule"));
    // Lets the user mark the path with the mouse and copy it.
    module->setTextInteractionFlags(Qt::TextSelectableByMouse);
    texts->addWidget(module);
    top->addLayout(texts);
    layout->addLayout(top);
    auto* close = new QPushButton(QStringLiteral("Закрыть"), this);
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(close);
    buttons->addStretch();
    layout->addLayout(buttons);
    // Must stay last: the size hint counts only what the layouts hold by now, and a widget added
    // later would be squeezed into the fixed size.
    setFixedSize(sizeHint());
}

}  // namespace zev
