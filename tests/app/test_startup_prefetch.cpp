// The command icons drawn beside the start-up are the pictures the icon engine itself draws:
// a frame that took them shows every button as one that drew its own.
#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QStyle>
#include <QTest>

#include "app/app_setup.h"
#include "app/main_frame.h"
#include "app/startup_prefetch.h"
#include "platform/ui/qt_interaction.h"

using namespace zev;

namespace {

QImage picture(const QIcon& icon, QSize size, QIcon::Mode mode) {
    return icon.pixmap(size, 1.0, mode).toImage().convertToFormat(QImage::Format_ARGB32);
}

}  // namespace

class TestStartupPrefetch : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() {
        initApplicationResources();
        // The fonts and substitutes the program draws the icons' letters with.
        setUpApplication(*qApp);
    }

    void theFrameShowsThePicturesItWouldDrawItself() {
        const int px = QApplication::style()->pixelMetric(QStyle::PM_ToolBarIconSize);
        const QSize size(px, px);
        const QStringList files = MainFrame::commandIconFiles();
        QVERIFY(files.size() > 20);
        StartupPrefetch prefetch(files, size);
        QCOMPARE(int(prefetch.icons().size()), int(files.size()));

        QtInteraction ui;
        MainFrame drawnByEngine(ui);
        MainFrame prefetched(ui);
        prefetched.adoptIconPictures(prefetch.icons(), size);
        int compared = 0;
        for (QAction* own : drawnByEngine.findChildren<QAction*>()) {
            const QVariant id = own->property("zevCommand");
            if (!id.isValid() || own->icon().isNull()) continue;
            QAction* taken = prefetched.action(id.toInt());
            QVERIFY(taken);
            for (QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active}) {
                const QImage a = picture(own->icon(), size, mode);
                const QImage b = picture(taken->icon(), size, mode);
                QVERIFY2(
                    !a.isNull() && a == b,
                    qPrintable(QStringLiteral("command %1 mode %2").arg(id.toInt()).arg(mode)));
            }
            // Another size is still drawn from the file.
            QCOMPARE(picture(taken->icon(), size * 2, QIcon::Normal),
                     picture(own->icon(), size * 2, QIcon::Normal));
            ++compared;
        }
        QCOMPARE(compared, int(files.size()));
    }

    void aFileThatCannotBeReadGivesNoPicture() {
        QVERIFY(drawSvgIcon(QStringLiteral(":/icons/no-such-icon.svg"), QSize(24, 24)).isNull());
        StartupPrefetch prefetch({QStringLiteral(":/icons/no-such-icon.svg")}, QSize(24, 24));
        QVERIFY(prefetch.icons().empty());
    }
};

QTEST_MAIN(TestStartupPrefetch)
#include "test_startup_prefetch.moc"
