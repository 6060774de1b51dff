// The window under a right-to-left locale (run with a Hebrew locale).

#include <QMenuBar>

#include "EditorFixture.h"

class LocaleTest final : public EditorFixture {
    Q_OBJECT
private slots:
    void init() { StartForm(); }
    void cleanup() { StopForm(); }

    void readsLeftToRightUnderAHebrewLocale() {
        // Qt's own translations for the locale are in, and they ask for right to left.
        QCOMPARE(QCoreApplication::translate("QGuiApplication", "QT_LAYOUT_DIRECTION"),
                 QStringLiteral("RTL"));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
        QCoreApplication::processEvents();

        QCOMPARE(QGuiApplication::layoutDirection(), Qt::LeftToRight);
        QCOMPARE(Form1->Widget()->layoutDirection(), Qt::LeftToRight);
        auto* bar = Form1->Widget()->findChild<QMenuBar*>();
        QVERIFY(bar != nullptr);
        const QList<QAction*> items = bar->actions();
        QCOMPARE(items.size(), 3);
        // 終了, 編集, ﾊﾞｰｼﾞｮﾝ from the left.
        QVERIFY(bar->actionGeometry(items[0]).x() < bar->actionGeometry(items[1]).x());
        QVERIFY(bar->actionGeometry(items[1]).x() < bar->actionGeometry(items[2]).x());
        QVERIFY(Form1->Edit1->Widget()->x() < Form1->Edit3->Widget()->x());
    }
};

KULVET_TEST_MAIN(LocaleTest)
#include "LocaleTest.moc"
