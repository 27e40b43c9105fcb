#pragma once
// The text of an editor exactly as it holds it. QTextDocument::toPlainText() turns the no-break
// space into an ordinary one, but the stamps pad their day and month names with it (CP1251 0xA0),
// so a text taken that way is no longer the bytes that were put in.
#include <QString>

class QTextDocument;

namespace zev {

// Blocks joined with "\n", every other character as stored.
QString exactPlainText(const QTextDocument& document);

}  // namespace zev
