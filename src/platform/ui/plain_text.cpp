/*
 * Joins the text of a document's blocks with one line feed between neighbours and none after the
 * last.
 */
#include "platform/ui/plain_text.h"

#include <QTextBlock>
#include <QTextDocument>

namespace zev {

QString exactPlainText(const QTextDocument& document) {
    QString out;
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next()) {
        if (b != document.begin()) out += QLatin1Char('\n');
        out += b.text();
    }
    return out;
}

}  // namespace zev
