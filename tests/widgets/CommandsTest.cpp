/*
 * Drives the colour editor's commands as a user would, by key, menu, button and dialog, and checks
 * the fields, captions, clipboard and focus they leave behind. Qt Test runs init and cleanup
 * around every case and data row, so each starts from a new form and a reset scripted screen. A
 * case that opens a dialog must first queue its callback with WhenModalOpens and then give the
 * command, since the command returns only once the callback has closed the dialog. What the
 * callback sees travels out in captured locals and is compared afterwards.
 */
#include <QAction>
#include <QClipboard>
#include <QColorDialog>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <functional>

#include "components/qt/ControlPeer.h"
#include "EditorFixture.h"

namespace {

// Runs `inside` with the modal dialog of type T once it is open.
template <typename T>
void WhenModalOpens(std::function<void(T*)> inside) {
    // The zero timer fires in the next event loop to run, which is the dialog's own, so nothing
    // may run a loop between this call and the command. `inside` is captured by value because this
    // function has returned by then. The cast gives null for a dialog of another type, which fails
    // the case.
    QTimer::singleShot(0, [inside] {
        auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        QVERIFY(dialog != nullptr);
        inside(dialog);
    });
}

QWidget* Focused() {
    return QApplication::focusWidget();
}

}  // namespace

// One process serves all cases, so the clipboard carries over from one to the next; a case that
// copies or pastes sets it first.
class CommandsTest final : public EditorFixture {
    Q_OBJECT
    void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // The key goes to the widget that has the focus, so cases set the focus first to prove
        // that a command wins over the field being edited.
        QTest::keyClick(Focused(), static_cast<Qt::Key>(key), modifiers);
    }

private slots:
    void init() { StartForm(); }
    void cleanup() { StopForm(); }

    void captureTakesTheLastSampledColour() {
        // TColor keeps red in its low byte and blue in its third, so 0x000000FF is #FF0000; the
        // expected values below use the same order.
        screen.pixel = [](int, int) { return TColor{0x000000FF}; };  // pure red
        // One idle pass takes the sample. The count is noted after it, so a further read caused by
        // F1 would show.
        Application->Idle();
        const int reads = screen.pixelReads;
        QtWidget(Form1->Edit1)->setFocus();
        Press(Qt::Key_F1);
        QCOMPARE(screen.pixelReads, reads);  // the screen is not read again
        QCOMPARE(Form1->Edit8->Color(), TColor{0x000000FF});
        QCOMPARE(Form1->Edit6->Text(), AnsiString("#FF0000"));
        QCOMPARE(Form1->Edit1->Text(), AnsiString("255"));
        QCOMPARE(Form1->Edit2->Text(), AnsiString("0"));
        QCOMPARE(Form1->Edit3->Text(), AnsiString("0"));
        QCOMPARE(Form1->Copy1->Caption(), Ansi("コピー　【#FF0000】"));
    }

    // A route is a way in and a command letter joined by a colon, so "menu:w" triggers the web
    // colour item. The first four rows are repeated for each of the three ways in.
    void adjustmentsWorkFromEveryWayIn_data() {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("start");
        QTest::addColumn<int>("times");
        QTest::addColumn<QString>("end");
        // Commands: b brighter, d darker, w web colour.
        for (const char* route : {"button", "menu", "shortcut"}) {
            const QString r = route;
            // A step adds 8 to each channel and stops at FF: F8 is 248, and 248 + 8 would be 256.
            // The next row checks that a further step neither wraps round nor moves.
            QTest::addRow("brighter to white, %s", route) << r + ":b"
                                                          << "#F8F8F8" << 1 << "#FFFFFF";
            QTest::addRow("brighter stays white, %s", route) << r + ":b"
                                                             << "#F8F8F8" << 2 << "#FFFFFF";
            // Likewise 7 - 8 stops at 0 instead of wrapping to FF.
            QTest::addRow("darker to black, %s", route) << r + ":d"
                                                        << "#070707" << 1 << "#000000";
            // Web levels are multiples of 51, and each channel here lies just past the middle
            // between two: 1A is 26, nearer to 51 (33) than to 0; 4D is 77, nearer to 102 (66); 80
            // is 128, nearer to 153 (99).
            QTest::addRow("web levels, %s", route) << r + ":w"
                                                   << "#1A4D80" << 1 << "#336699";
        }
        // 31 steps of 8 make 248, which is F8; the 32nd in the next row reaches the limit.
        QTest::newRow("31 brighter steps") << "button:b"
                                           << "#000000" << 31 << "#F8F8F8";
        QTest::newRow("32 brighter steps") << "button:b"
                                           << "#000000" << 32 << "#FFFFFF";
        // From 255, 31 steps leave 7, and the 32nd is cut off at 0.
        QTest::newRow("32 darker steps") << "button:d"
                                         << "#FFFFFF" << 32 << "#000000";
        // Channels already on a web level must stay as they are.
        QTest::newRow("web of each level") << "menu:w"
                                           << "#00CC99" << 1 << "#00CC99";
    }

    void adjustmentsWorkFromEveryWayIn() {
        QFETCH(QString, route);
        QFETCH(QString, start);
        QFETCH(int, times);
        QFETCH(QString, end);
        ApplyCode(start.toLatin1().constData());
        // The focus is put in a field other than the code field, so the shortcut route has to work
        // from there too.
        QtWidget(Form1->Edit2)->setFocus();
        const QString how = route.section(':', 0, 0);
        const QChar command = route.section(':', 1, 1).at(0);
        TButton* button = command == 'b'   ? Form1->Button1
                          : command == 'd' ? Form1->Button2
                                           : Form1->Button3;
        TMenuItem* item = command == 'b' ? Form1->N3 : command == 'd' ? Form1->N4 : Form1->WebW1;
        const int key = command == 'b'   ? Qt::Key_BracketLeft
                        : command == 'd' ? Qt::Key_BracketRight
                                         : Qt::Key_W;
        for (int i = 0; i < times; ++i) {
            if (how == "button") {
                QTest::mouseClick(QtWidget(button), Qt::LeftButton);
            } else if (how == "menu") {
                MenuAction(item)->trigger();
            } else {
                Press(key, Qt::ControlModifier);
            }
        }
        // The result is read back from the code field, so the row also checks that a command
        // rewrites the code in upper case with its leading #.
        QCOMPARE(LineEdit(Form1->Edit6)->text(), end);
    }

    void menuHasItsItemsInOrderWithShortcutTexts() {
        auto* bar = QtWidget(Form1)->findChild<QMenuBar*>();
        QStringList top;
        for (QAction* action : bar->actions())
            top << action->text();
        QCOMPARE(top, QStringList({"終了", "編集", "ﾊﾞｰｼﾞｮﾝ"}));  // Exit shows no shortcut
        QStringList entries;
        // Index 1 is the edit menu, second in the order checked above. Separators are written as
        // "-" so that their places are compared as well.
        for (QAction* action : bar->actions().at(1)->menu()->actions()) {
            entries << (action->isSeparator() ? QString("-") : action->text());
        }
        // The shortcut text is part of the action's own text, behind a tab.
        QCOMPARE(entries, QStringList({"取得\tF1", "-", "コピー 【#000000】\tCtrl+C",
                                       "貼り付け\tCtrl+V", "-", "明るく\tCtrl+[", "暗く\tCtrl+]",
                                       "Webｶﾗｰへ\tCtrl+W", "ｶﾗｰﾀﾞｲｱﾛｸﾞ\tCtrl+S"}));
        // The caption a new form starts with has an ordinary space before the bracket, while the
        // one rewritten for a colour has a full-width space. The two expected strings differ on
        // purpose.
        ApplyCode("#123456");
        QCOMPARE(MenuAction(Form1->Copy1)->text(), QString("コピー　【#123456】\tCtrl+C"));
    }

    void copyTakesTheCodeWhereverTheFocusIs() {
        ApplyCode("#ABCDEF");
        // With the focus in Edit1, a plain text field's own Ctrl+C would concern that field; the
        // "old" text below shows whether the clipboard was written at all.
        QtWidget(Form1->Edit1)->setFocus();
        QGuiApplication::clipboard()->setText("old");
        Press(Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("#ABCDEF"));
        QLineEdit* code = LineEdit(Form1->Edit6);
        QVERIFY(!code->hasSelectedText());
        // 7 is the length of "#ABCDEF": the cursor ends behind the code with nothing selected.
        QCOMPARE(code->cursorPosition(), 7);
        // 171 is AB in decimal, so the field that had the focus kept its value.
        QCOMPARE(Form1->Edit1->Text(), AnsiString("171"));
    }

    void pasteGoesToTheCodeFieldAndAppliesOnItsNextKeyRelease() {
        QGuiApplication::clipboard()->setText("#102030");
        QtWidget(Form1->Edit1)->setFocus();
        // Both the press and the release of V go to Edit1, so the code field has seen no key
        // release yet and the colour is not applied.
        Press(Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(Form1->Edit6->Text(), AnsiString("#102030"));
        QCOMPARE(Form1->Edit1->Text(), AnsiString("0"));  // not pasted into the focused field
        QCOMPARE(Form1->Edit8->Color(), clWhite);         // the colour waits
        QVERIFY(!LineEdit(Form1->Edit6)->hasSelectedText());
        QCOMPARE(LineEdit(Form1->Edit6)->cursorPosition(), 7);
        QTest::keyRelease(LineEdit(Form1->Edit6), Qt::Key_Control);
        QCOMPARE(Form1->Edit8->Color(), TColor{0x00302010});

        // In the code field itself the releases of V and Ctrl apply it at once.
        QGuiApplication::clipboard()->setText("#0a0b0c");
        QtWidget(Form1->Edit6)->setFocus();
        Press(Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(Form1->Edit6->Text(), AnsiString("#0A0B0C"));
        QCOMPARE(Form1->Edit8->Color(), TColor{0x000C0B0A});

        // Six bytes or fewer change the field only.
        QGuiApplication::clipboard()->setText("#12345");
        Press(Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(Form1->Edit6->Text(), AnsiString("#12345"));
        QCOMPARE(Form1->Edit8->Color(), TColor{0x000C0B0A});
    }

    void pasteOfHostileClipboardTextsNeverBreaksTheField_data() {
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QString>("held");  // after the paste and the key releases of Ctrl+V
        // The field keeps at most 32767 characters; the releases then apply its first seven bytes.
        QTest::newRow("a mebibyte") << QString(1 << 20, QChar('A')) << "#AAAAAA";
        // The literal is split after \0, as digits right behind it would be read into the octal
        // escape; the length 8 keeps the NUL and what follows. The field stops at the NUL, and
        // four bytes are too few to be applied.
        QTest::newRow("NUL inside") << QString::fromUtf16(
                                           u"#123\0"
                                           "456",
                                           8)
                                    << "#123";
        // The first seven bytes are exactly the first code, so the line break and the second code
        // drop out when it is applied.
        QTest::newRow("line breaks") << "#445566\r\n#778899\n"
                                     << "#445566";
        // The tab takes the place of the #, which shifts the pairs by one; "#4" is no hex number
        // and counts as 00.
        QTest::newRow("tab first") << "\t#445566"
                                   << "#004556";  // pairs "#4", "45", "56"
        // Each character that CP932 lacks becomes one question mark, which leaves four bytes, too
        // few to be applied.
        QTest::newRow("outside CP932") << QString::fromUtf8("#😀😀😀") << "#???";
        // The C3 byte does not form a character with 28 and is replaced by a substitute, so the
        // middle pair is no hex number and counts as 00 between "12" and "45".
        QTest::newRow("malformed UTF-8") << QString::fromUtf8(
                                                "#12\xC3\x28"
                                                "456")
                                         << "#120045";
    }

    void pasteOfHostileClipboardTextsNeverBreaksTheField() {
        QFETCH(QString, clipboard);
        QFETCH(QString, held);
        QGuiApplication::clipboard()->setText(clipboard);
        QtWidget(Form1->Edit6)->setFocus();
        Press(Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(LineEdit(Form1->Edit6)->text(), held);
    }

    void aMebibyteFillsTheFieldToItsLimit() {
        QGuiApplication::clipboard()->setText(QString(1 << 20, QChar('7')));
        // No key is released in the code field on this route, so the full length can be seen
        // before anything shortens it to a code.
        MenuAction(Form1->Past1)->trigger();  // from the menu: nothing applies yet
        QCOMPARE(LineEdit(Form1->Edit6)->text().size(), 32767);
        QCOMPARE(Form1->Edit8->Color(), clWhite);
    }

    void colourDialogConfirmedSetsTheColourAndTabsOnFromTheSwatch() {
        ApplyCode("#A1B2C3");
        QColor preselected;
        QPoint position;
        // Starting at -1 keeps a callback that never ran apart from one that counted no passes.
        int passesDuring = -1;
        WhenModalOpens<QColorDialog>([&](QColorDialog* dialog) {
            preselected = dialog->currentColor();
            position = dialog->pos();
            const int before = screen.cursorReads;
            // Let the dialog's own loop run a while before confirming.
            QTimer::singleShot(50, dialog, [&, dialog, before] {
                passesDuring = screen.cursorReads - before;
                dialog->setCurrentColor(QColor(0x12, 0x34, 0x56));
                dialog->accept();
            });
        });
        QTest::mouseClick(QtWidget(Form1->Edit8), Qt::LeftButton);
        QCOMPARE(preselected, QColor(0xA1, 0xB2, 0xC3));
        QCOMPARE(passesDuring, 0);  // the sampler stands still meanwhile
        QCOMPARE(Form1->Edit6->Text(), AnsiString("#123456"));
        QCOMPARE(QtWidget(Form1)->focusWidget(), QtWidget(Form1->Button1));
        const QRect screenArea = QGuiApplication::primaryScreen()->geometry();
        QVERIFY(position.y() < screenArea.height() / 2);
    }

    void colourDialogCancelledChangesNothingButStillTabsOn() {
        ApplyCode("#A1B2C3");
        QtWidget(Form1->Edit3)->setFocus();
        WhenModalOpens<QColorDialog>([](QColorDialog* dialog) {
            // Another colour is chosen before cancelling, so a choice that leaked through would
            // show in the fields.
            dialog->setCurrentColor(Qt::green);
            dialog->reject();
        });
        MenuAction(Form1->ColDlg)->trigger();
        QCOMPARE(Form1->Edit6->Text(), AnsiString("#A1B2C3"));
        QCOMPARE(Form1->Edit8->Color(), TColor{0x00C3B2A1});
        QCOMPARE(QtWidget(Form1)->focusWidget(), QtWidget(Form1->Button1));  // Edit3, then one Tab
    }

    void theTabAfterTheDialogMovesNothingWhileCtrlIsHeld() {
        QtWidget(Form1->Edit3)->setFocus();
        WhenModalOpens<QColorDialog>([](QColorDialog* dialog) { dialog->reject(); });
        // Ctrl+S opens the dialog, and Ctrl is still down when it closes.
        QTest::keyPress(Focused(), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(QtWidget(Form1)->focusWidget(), QtWidget(Form1->Edit3));
        // The releases end the key chord, so that Ctrl does not count as held in a later case.
        QTest::keyRelease(QtWidget(Form1->Edit3), Qt::Key_S, Qt::ControlModifier);
        QTest::keyRelease(QtWidget(Form1->Edit3), Qt::Key_Control);
    }

    void customColoursAreKeptOnlyWhenConfirmed() {
        QColor atOpening;
        WhenModalOpens<QColorDialog>([&](QColorDialog* dialog) {
            // Qt keeps its custom colours for the whole process, not per dialog; reading slot 0
            // inside the callback shows what was loaded for this opening.
            atOpening = QColorDialog::customColor(0);
            QColorDialog::setCustomColor(0, Qt::red);
            dialog->reject();
        });
        MenuAction(Form1->ColDlg)->trigger();
        QCOMPARE(atOpening, QColor(Qt::white));  // empty at the first opening
        QCOMPARE(Form1->ColorDialog1->CustomColors()[0], clWhite);

        WhenModalOpens<QColorDialog>([&](QColorDialog* dialog) {
            atOpening = QColorDialog::customColor(0);  // the cancelled change is gone
            QColorDialog::setCustomColor(0, Qt::blue);
            dialog->accept();
        });
        MenuAction(Form1->ColDlg)->trigger();
        QCOMPARE(atOpening, QColor(Qt::white));
        // Qt::blue is 0x00FF0000 in TColor's byte order.
        QCOMPARE(Form1->ColorDialog1->CustomColors()[0], TColor{0x00FF0000});

        WhenModalOpens<QColorDialog>([&](QColorDialog* dialog) {
            atOpening = QColorDialog::customColor(0);
            dialog->reject();
        });
        MenuAction(Form1->ColDlg)->trigger();
        QCOMPARE(atOpening, QColor(Qt::blue));
    }

    void versionBoxShowsTheTitleAndVersionWhileSamplingGoesOn() {
        QString title, text;
        int buttons = 0, icons = 0, passes = 0;
        bool shortcutIgnored = false;
        WhenModalOpens<QDialog>([&](QDialog* dialog) {
            title = dialog->windowTitle();
            text = dialog->findChild<QLabel*>("message")->text();
            buttons = static_cast<int>(dialog->findChildren<QPushButton*>().size());
            for (QLabel* label : dialog->findChildren<QLabel*>())
                icons += !label->pixmap().isNull();
            const int before = screen.cursorReads;
            // Let the box's own loop run a while before closing it.
            QTimer::singleShot(50, dialog, [&, dialog, before] {
                passes = screen.cursorReads - before;
                const TColor colour = Form1->Edit8->Color();
                // F1 would copy the sampled colour to Edit8, so the swatch is compared before and
                // after the key.
                QTest::keyClick(dialog, Qt::Key_F1);  // shortcuts rest while the box is open
                shortcutIgnored = Form1->Edit8->Color() == colour;
                QTest::keyClick(dialog, Qt::Key_Escape);
            });
        });
        // A new form's swatch is white, so with red on the screen a capture that did run would be
        // seen.
        screen.pixel = [](int, int) { return TColor{0x000000FF}; };
        MenuAction(Form1->N1)->trigger();
        QCOMPARE(title, QString("Kulvet"));
        QVERIFY(text.startsWith(QString::fromUtf8("　 Kulvet Ver0.01\n\n")));
        // Both line breaks are in the prefix checked above, so just one line follows the blank
        // one.
        QCOMPARE(text.count('\n'), 2);
        QCOMPARE(buttons, 1);
        QCOMPARE(icons, 0);
        QVERIFY(passes > 0);
        QVERIFY(shortcutIgnored);
    }

    void versionBoxAnswersEnter() {
        WhenModalOpens<QDialog>([](QDialog* dialog) { QTest::keyClick(dialog, Qt::Key_Return); });
        MenuAction(Form1->N1)->trigger();  // returns only once the box is closed
        QVERIFY(QApplication::activeModalWidget() == nullptr);
    }

    void exitClosesTheWindow() {
        QtWidget(Form1->Edit1)->setFocus();
        Press(Qt::Key_Q, Qt::ControlModifier);
        QVERIFY(!QtWidget(Form1)->isVisible());
    }
};

KULVET_TEST_MAIN(CommandsTest)
#include "CommandsTest.moc"
