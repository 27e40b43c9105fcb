#pragma once
// What the Qt tests share: the scripted user's complaints, pictures of the layout on request,
// the texts a list shows, the controls of a dialog by name, and a hook for modal dialogs.
#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QWidget>

namespace zev::test {

// Message and input boxes the scripted user met without a script so far. It records them as
// GoogleTest failures outside any GoogleTest test, which a Qt test has to look at itself.
int unscriptedBoxes();
// The same, counted since the last call.
int newUnscriptedBoxes();

// With ZEV_SHOT_DIR naming a folder, saves a picture of `w` there as `name`.png, to look at the
// layout; with `fitFirst` the widget takes its preferred size before.
void saveShot(QWidget& w, const QString& name, bool fitFirst = true);

// The texts of the items, in order.
QStringList itemTexts(const QListWidget* list);
QStringList itemTexts(const QComboBox* box);

// The control `name` of `parent`; the test program stops when there is none.
template <class W>
W* child(QWidget* parent, const char* name) {
    W* w = parent->findChild<W*>(QLatin1StringView(name));
    if (!w) qFatal("no control %s", name);
    return w;
}
// Clicks the button `button` of `parent`.
void click(QWidget* parent, const char* button);
// Replaces the text of the edit `field` of `parent` by typing `text`.
void type(QWidget* parent, const char* field, const QString& text);

// Runs `action` on the visible top-level window of type T once the event loop reaches it (the
// modal dialogs run their own loop).
template <class T, class F>
void whenShown(F action) {
    QTimer::singleShot(0, [action] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* d = qobject_cast<T*>(w); d && d->isVisible()) {
                action(d);
                return;
            }
        }
        QFAIL("dialog did not open");
    });
}

}  // namespace zev::test
