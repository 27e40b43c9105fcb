#pragma once
// The help window: HTML topics by context number. The main window's topics ("zev") are named
// by command number, the dialogs' topics ("qel") by their context numbers 91...98. A topic
// that does not exist opens the contents.
#include <QString>
#include <QWidget>

class QTextBrowser;

namespace zev {

class HelpWindow : public QWidget {
    Q_OBJECT
  public:
    enum class Book { Zev, Qel };

    // `root` is the folder holding index.html, zev/ and qel/ (by default the built-in topics).
    explicit HelpWindow(QWidget* parent = nullptr, const QString& root = QStringLiteral(":/help"));

    void showContents();
    // Shows the topic of `context` in `book`, or the contents when there is none.
    void showTopic(Book book, int context);
    // How to use help (24382).
    void showUsage();

    // The file a topic would come from, empty when it does not exist.
    QString topicPath(Book book, int context) const;
    QString currentSource() const;

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    // Shows the file in front (see presentWindow), above the dialog holding the input if any.
    void showFile(const QString& path);

    QString root_;
    QTextBrowser* browser_;
};

}  // namespace zev
