// The command icons drawn beside the start-up are the pictures Qt's icon engine itself draws
// of their files: a frame that took them shows every button as an icon of the file would. The
// frame's icons read their files only when first drawn, so the pictures are compared with
// icons Qt makes of the files.
#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QStyle>
#include <QTest>

#include "app/app_setup.h"
#include "app/deferred_svg_icon.h"
#include "app/deferring_style.h"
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
        MainFrame asBuilt(ui);
        MainFrame prefetched(ui);
        prefetched.adoptIconPictures(prefetch.icons(), size);
        int compared = 0;
        for (QAction* built : asBuilt.findChildren<QAction*>()) {
            const QVariant id = built->property("zevCommand");
            if (!id.isValid() || built->icon().isNull()) continue;
            const QIcon own(QStringLiteral(":/icons/%1.svg").arg(id.toInt()));
            QAction* taken = prefetched.action(id.toInt());
            QVERIFY(taken);
            for (QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active}) {
                const QImage a = picture(own, size, mode);
                const QImage b = picture(taken->icon(), size, mode);
                // The frame's own icon, read from its file when drawn, is the file's icon too.
                QVERIFY(picture(built->icon(), size, mode) == a);
                QVERIFY2(
                    !a.isNull() && a == b,
                    qPrintable(QStringLiteral("command %1 mode %2").arg(id.toInt()).arg(mode)));
            }
            // Another size is still drawn from the file.
            QCOMPARE(picture(taken->icon(), size * 2, QIcon::Normal),
                     picture(own, size * 2, QIcon::Normal));
            ++compared;
        }
        QCOMPARE(compared, int(files.size()));
    }

    // The window's icon as the window system takes it (no sizes of its own, so the sizes it
    // asks an SVG icon for), and as the rest of the program draws it: in the sub-windows'
    // title bars, at other sizes, modes and scales.
    void theWindowIconIsThePictureItWouldDrawItself() {
        StartupPrefetch prefetch(MainFrame::commandIconFiles(), QSize(24, 24));
        QCOMPARE(prefetch.windowIcons().size(), std::size(kWindowIconSizes));
        QtInteraction ui;
        MainFrame prefetched(ui);
        prefetched.adoptWindowIconPictures(prefetch.windowIcons());
        const QIcon own(QString::fromLatin1(kProgramIconFile)), taken = prefetched.windowIcon();
        QVERIFY(!taken.isNull());
        QCOMPARE(taken.availableSizes(), own.availableSizes());
        QList<int> sizes(std::begin(kWindowIconSizes), std::end(kWindowIconSizes));
        sizes << 20 << 48;
        for (int px : sizes)
            for (QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled})
                for (qreal scale : {1.0, 2.0}) {
                    const QSize size(px, px);
                    const QImage a = own.pixmap(size, scale, mode)
                                         .toImage()
                                         .convertToFormat(QImage::Format_ARGB32);
                    const QImage b = taken.pixmap(size, scale, mode)
                                         .toImage()
                                         .convertToFormat(QImage::Format_ARGB32);
                    QVERIFY2(
                        !a.isNull() && a == b,
                        qPrintable(
                            QStringLiteral("%1 px mode %2 scale %3").arg(px).arg(mode).arg(scale)));
                }
        // Painted into a rectangle, as a style paints a title bar's icon.
        QImage a(40, 40, QImage::Format_ARGB32), b = a;
        a.fill(0);
        b.fill(0);
        QPainter pa(&a), pb(&b);
        own.paint(&pa, QRect(3, 5, 20, 16));
        taken.paint(&pb, QRect(3, 5, 20, 16));
        pa.end();
        pb.end();
        QCOMPARE(a, b);
    }

    // The application's style hands out its standard icons unread; drawn, each is the icon
    // the style underneath gives, at every size, mode and scale.
    void theStylesIconsAreItsOwnWhenDrawn() {
        DeferringStyle style;
        QStyle* own = style.baseStyle();
        for (QStyle::StandardPixmap sp :
             {QStyle::SP_TitleBarMinButton, QStyle::SP_TitleBarMaxButton,
              QStyle::SP_TitleBarCloseButton, QStyle::SP_TitleBarNormalButton,
              QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_DockWidgetCloseButton,
              QStyle::SP_DialogOkButton, QStyle::SP_MessageBoxWarning}) {
            const QIcon a = own->standardIcon(sp, nullptr, nullptr);
            const QIcon b = style.standardIcon(sp, nullptr, nullptr);
            QCOMPARE(b.isNull(), a.isNull());
            QCOMPARE(b.availableSizes(), a.availableSizes());
            for (int px : {16, 24, 32, 48})
                for (QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active})
                    for (qreal scale : {1.0, 2.0}) {
                        QVERIFY2(a.pixmap(QSize(px, px), scale, mode).toImage() ==
                                     b.pixmap(QSize(px, px), scale, mode).toImage(),
                                 qPrintable(QStringLiteral("icon %1 at %2 px, mode %3, scale %4")
                                                .arg(sp)
                                                .arg(px)
                                                .arg(mode)
                                                .arg(scale)));
                    }
        }
    }

    void aFileThatCannotBeReadGivesNoPicture() {
        QVERIFY(drawSvgIcon(QStringLiteral(":/icons/no-such-icon.svg"), QSize(24, 24)).isNull());
        StartupPrefetch prefetch({QStringLiteral(":/icons/no-such-icon.svg")}, QSize(24, 24));
        QVERIFY(prefetch.icons().empty());
        // An icon of it is null as Qt's own is, until it is given a picture.
        QIcon icon = deferredSvgIcon(QStringLiteral(":/icons/no-such-icon.svg"));
        QVERIFY(icon.isNull());
        QImage red(16, 16, QImage::Format_ARGB32);
        red.fill(Qt::red);
        icon.addPixmap(QPixmap::fromImage(red));
        QVERIFY(!icon.isNull());
        QCOMPARE(picture(icon, QSize(16, 16), QIcon::Normal), red);
        QVERIFY(!deferredSvgIcon(QString::fromLatin1(kProgramIconFile)).isNull());
    }
};

QTEST_MAIN(TestStartupPrefetch)
#include "test_startup_prefetch.moc"
