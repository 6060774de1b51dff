// The window under a right-to-left locale (run with a Hebrew locale).

#include <QMenuBar>

#include "components/qt/ControlPeer.h"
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
        QCOMPARE(QtWidget(Form1)->layoutDirection(), Qt::LeftToRight);
        auto* bar = QtWidget(Form1)->findChild<QMenuBar*>();
        QVERIFY(bar != nullptr);
        const QList<QAction*> items = bar->actions();
        QCOMPARE(items.size(), 3);
        // 終了, 編集, ﾊﾞｰｼﾞｮﾝ from the left.
        QVERIFY(bar->actionGeometry(items[0]).x() < bar->actionGeometry(items[1]).x());
        QVERIFY(bar->actionGeometry(items[1]).x() < bar->actionGeometry(items[2]).x());
        QVERIFY(QtWidget(Form1->Edit1)->x() < QtWidget(Form1->Edit3)->x());
    }
};

KULVET_TEST_MAIN(LocaleTest)
#include "LocaleTest.moc"
