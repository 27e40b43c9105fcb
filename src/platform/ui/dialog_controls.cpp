/*
 * Builds a push button whose object name carries its control number: 5 gives "button5".
 */
#include "platform/ui/dialog_controls.h"

namespace zev {

QPushButton* dialogButton(int id, const char* text, QWidget* parent) {
    auto* b = new QPushButton(QString::fromUtf8(text), parent);
    b->setObjectName(QStringLiteral("button%1").arg(id));
    b->setAutoDefault(false);
    return b;
}

}  // namespace zev
