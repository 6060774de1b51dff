/*
 * Checks the form as it first appears: its values, window, layout, captions, looks and tab order,
 * and then that an exception in a handler ends in an error box with the program still usable.
 * Layout is table-driven, with each row naming a widget, its rectangle, its text and the code page
 * 932 bytes of that text. Apart from the tab and error tests, the cases only read the untouched
 * form that `init` has just built.
 */
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <stdexcept>

#include "components/qt/ControlPeer.h"
#include "EditorFixture.h"
#include "components/Dispatch.h"
#include "components/SystemColors.h"

class StartupTest final : public EditorFixture {
    Q_OBJECT
private slots:
    void init() { StartForm(); }
    void cleanup() { StopForm(); }

    // The displays do not agree yet: the swatch is white while the decimals are 0 and the caption
    // says #000000. They come into step at the first refresh, so a refresh during start-up would
    // break this test.
    void startsWhiteWithEmptyCodeAndFocusInTheCodeField() {
        QCOMPARE(Form1->Edit8->Color(), clWhite);
        QCOMPARE(Form1->Edit6->Text(), AnsiString());
        for (TEdit* field : {Form1->Edit1, Form1->Edit2, Form1->Edit3}) {
            QCOMPARE(field->Text(), AnsiString("0"));
        }
        QCOMPARE(Form1->Copy1->Caption(), Ansi("コピー 【#000000】"));  // an ordinary space until the first refresh
        QCOMPARE(Form1->Edit4->Text(), AnsiString("#000000"));
        QCOMPARE(QApplication::focusWidget(), QtWidget(Form1->Edit6));
    }

    void windowIsTitledCentredAndCannotBeMaximised() {
        QWidget* window = QtWidget(Form1);
        QCOMPARE(window->windowTitle(), QStringLiteral("Kulvet"));
        QVERIFY(!(window->windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(window->windowFlags() & Qt::WindowMinimizeButtonHint);
        QVERIFY(window->minimumSize() != window->maximumSize());  // the frame stays sizeable
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        // The window is centred by a fixed outer size of 251 by 125 on the full screen, with the
        // division rounding down. On a 1920 by 1080 screen that gives (834, 477). The area a task
        // bar takes is not subtracted.
        QCOMPARE(window->frameGeometry().topLeft(),
                 QPoint((screen.width() - 251) / 2, (screen.height() - 125) / 2));
        QCOMPARE(QtChildArea(Form1)->size(), QSize(243, 79));
        auto* menuBar = window->findChild<QMenuBar*>();
        // The menu bar's height is added to the window, so the controls keep their full 79 pixels
        // whatever height the style gives the menu.
        QCOMPARE(window->height(), 79 + menuBar->height());
    }

    void controlsStandWhereTheLayoutPutsThem_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("cp932");  // the caption as the program holds it
        // The name serves both as the row's label and as the key for findChild, so it must match
        // the widget's object name exactly.
        const auto row = [](const char* name, QRect r, const char* text, QByteArray bytes) {
            QTest::newRow(name) << QString(name) << r << QString::fromUtf8(text) << bytes;
        };
        row("Label1", {118, 34, 16, 12}, "(R)", "(R)");
        row("Label2", {150, 34, 16, 12}, "(G)", "(G)");
        row("Label3", {184, 34, 16, 12}, "(B)", "(B)");
        row("Label5", {10, 30, 16, 16}, "↓", "\x81\xAB");
        // Each of the two kanji takes two bytes. The hex escape ends at "(" because that is not a
        // hex digit; a caption going on with a digit or A-F would need a split literal.
        row("Label4", {24, 32, 45, 12}, "取得(F1)", "\x8E\xE6\x93\xBE(F1)");
        row("Edit1", {114, 48, 25, 20}, "0", "0");
        row("Edit2", {146, 48, 25, 20}, "0", "0");
        row("Edit3", {180, 48, 25, 20}, "0", "0");
        row("Edit4", {34, 8, 57, 20}, "#000000", "#000000");
        row("Edit6", {34, 48, 57, 20}, "", "");
        row("Edit7", {5, 9, 25, 18}, "", "");
        row("Edit8", {5, 49, 25, 18}, "", "");
        row("Button1", {98, 8, 40, 20}, "明るく", "\x96\xBE\x82\xE9\x82\xAD");
        row("Button2", {138, 8, 40, 20}, "暗く", "\x88\xC3\x82\xAD");
        row("New", {64, 64, 33, 17}, "New", "New");
        row("Button3", {184, 8, 50, 20}, "Webｶﾗｰ", "Web\xB6\xD7\xB0");  // half-width stays half-width
    }

    void controlsStandWhereTheLayoutPutsThem() {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        QFETCH(QString, text);
        QFETCH(QByteArray, cp932);
        // The search starts at the child area, so the rectangles are relative to it and do not
        // include the menu bar.
        auto* widget = QtChildArea(Form1)->findChild<QWidget*>(name);
        QVERIFY(widget != nullptr);
        QCOMPARE(widget->geometry(), geometry);
        QString shown;
        // Each kind of widget keeps its text behind a different class. A kind not listed leaves
        // `shown` empty and fails any row that expects text.
        if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            shown = edit->text();
        } else if (auto* label = qobject_cast<QLabel*>(widget)) {
            shown = label->text();
        } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
            shown = button->text();
        }
        QCOMPARE(shown, text);
        // The bytes are made from the row's text, which the line above has just matched to the
        // widget. This checks the conversion, for example that half-width kana stay one byte each.
        QCOMPARE(QByteArray::fromStdString(AnsiFromUtf8(text.toStdString())), cp932);
    }

    void swatchesAndFieldsHaveTheirLookAndState() {
        QVERIFY(!Form1->Edit7->Enabled());
        QVERIFY(!LineEdit(Form1->Edit7)->hasFrame());
        QVERIFY(!LineEdit(Form1->Edit8)->hasFrame());
        QVERIFY(LineEdit(Form1->Edit6)->hasFrame());
        // A line edit normally shows a text cursor; the arrow makes this one look like a swatch
        // rather than a field to type in.
        QCOMPARE(QtWidget(Form1->Edit8)->cursor().shape(), Qt::ArrowCursor);
        QCOMPARE(Form1->Edit4->Color(), clSilver);
        // Base is the palette role a line edit fills its background with, so this shows that the
        // colour property reached the widget.
        QCOMPARE(LineEdit(Form1->Edit4)->palette().color(QPalette::Base), QColor(0xC0, 0xC0, 0xC0));
        QVERIFY(!QtWidget(Form1->New)->isVisible());
        QCOMPARE(QtWidget(Form1->Label5)->font().pixelSize(), 16);
        QCOMPARE(QtWidget(Form1->Label4)->font().pixelSize(), 12);
    }

    void tabVisitsTheFieldsAndButtonsInOrder() {
        // Edit6 has the focus at the start and is last in the order, so the first Tab wraps to
        // Edit1 and the seventh comes back to Edit6. Edit4, Edit7 and Edit8 are passed over.
        const QList<QWidget*> expected = {QtWidget(Form1->Edit1),   QtWidget(Form1->Edit2),
                                          QtWidget(Form1->Edit3),   QtWidget(Form1->Button1),
                                          QtWidget(Form1->Button2), QtWidget(Form1->Button3),
                                          QtWidget(Form1->Edit6)};
        QCOMPARE(QApplication::focusWidget(), QtWidget(Form1->Edit6));
        for (QWidget* next : expected) {
            // The key goes to whichever widget has the focus now, so each step depends on the one
            // before.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
        }
    }

    void anErrorInAHandlerIsShownAndTheProgramGoesOn() {
        QString title;
        QString text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        int buttons = 0;
        // Queued before the click because the box runs its own modal loop and Click does not
        // return until it closes. The timer fires inside that loop, copies out what is to be
        // checked and closes the box; the comparisons come after.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box != nullptr);
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
            buttons = static_cast<int>(box->buttons().size());
            box->accept();
        });
        Form1->Button1->OnClick = [](TObject*) { throw std::runtime_error("Cannot read the field"); };
        Form1->Button1->Click();
        QCOMPARE(title, QStringLiteral("Kulvet"));
        // The message was thrown without a full stop; the one expected here is added when the
        // error is shown.
        QCOMPARE(text, QStringLiteral("Cannot read the field."));
        QCOMPARE(icon, QMessageBox::Critical);
        QCOMPARE(buttons, 1);
        // Goes through the normal colour path once more, to show that the exception left the form
        // able to refresh. The throwing handler stays on Button1 but goes with this form.
        ApplyCode("#102030");  // still working
        QCOMPARE(Form1->Edit6->Text(), AnsiString("#102030"));
    }
};

KULVET_TEST_MAIN(StartupTest)
#include "StartupTest.moc"
