// The sampler and the shortcuts around modal loops, with the real message
// loop running: an error box from the sampler, an open menu, the colour
// dialog, and the Tab that follows the dialog.

#include <QColorDialog>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTimer>

#include <functional>
#include <stdexcept>

#include "components/qt/ControlPeer.h"
#include "EditorFixture.h"

namespace {

// Calls `inside` once a popup or modal window is open; polls, as the window
// may open inside a loop that starts later.
void WhenOpen(std::function<void(QWidget*)> inside) {
    // The timer has to outlive this call, as the window opens only later.
    auto* poll = new QTimer(QApplication::instance());  // deletes itself below
    QObject::connect(poll, &QTimer::timeout, poll, [poll, inside] {
        // An open menu is a popup and not a modal widget, so both have to be asked for.
        QWidget* open = QApplication::activePopupWidget();
        if (open == nullptr)
            open = QApplication::activeModalWidget();
        if (open != nullptr) {
            // The timer is stopped before `inside` runs, since `inside` may run a loop of its own
            // in which another tick would call it again. Deletion is deferred because this lambda
            // belongs to the timer's connection, and Qt holds it back until control returns to the
            // loop it was asked for in.
            poll->stop();
            poll->deleteLater();
            inside(open);
        }
    });
    poll->start(10);
}

void RunLoopFor(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the real loop, which makes the idle passes, until `done` holds or five seconds pass.
bool LoopUntil(const std::function<bool()>& done) {
    // 500 rounds of 10 ms make the five seconds. A round lasts longer when a modal window opens
    // inside it, and a condition that already holds runs no loop at all.
    for (int i = 0; i < 500 && !done(); ++i) {
        RunLoopFor(10);
    }
    // Asked once more so that a condition met in the last round still counts.
    return done();
}

}  // namespace

class ModalLoopTest final : public EditorFixture {
    Q_OBJECT
    // What the sampler and a shortcut did while the window in `open` stood open.
    struct WhileOpen {
        int passes = -1;
        TColor colourAfterShortcut = 0;
    };
    // Must be called from inside the open window's loop. It runs a nested loop for 100 ms, counts
    // the cursor reads made meanwhile, then sends two shortcuts to the open window itself, where
    // the user's keys would go.
    WhileOpen CheckWhileOpen(QWidget* open) {
        WhileOpen seen;
        const int reads = screen.cursorReads;
        RunLoopFor(100);
        seen.passes = screen.cursorReads - reads;
        // From #123456 the web colour would give #003366 and a brighter step then #083B6E, so
        // either shortcut, if it ran, would change the swatch.
        QTest::keyClick(open, Qt::Key_W, Qt::ControlModifier);  // web colour, were it to run
        QTest::keyClick(open, Qt::Key_BracketLeft, Qt::ControlModifier);
        seen.colourAfterShortcut = Form1->Edit8->Color();
        return seen;
    }

private slots:
    // Every case starts from a known chosen colour; 0x00563412 below is this code in TColor's byte
    // order.
    void init() {
        StartForm();
        ApplyCode("#123456");
    }
    void cleanup() { StopForm(); }

    void anErrorInTheSamplerIsShownAndSamplingGoesOnAfterIt() {
        bool fail = true;
        screen.pixel = [&fail](int, int) -> TColor {
            if (fail) {
                // Cleared before the throw, so that only the first sample fails and the next pass
                // can succeed.
                fail = false;
                throw std::runtime_error("the screen went away");
            }
            return 0x000000FF;
        };
        QString message;
        WhileOpen seen;
        WhenOpen([&](QWidget* open) {
            auto* box = qobject_cast<QMessageBox*>(open);
            QVERIFY(box != nullptr);
            message = box->text();
            seen = CheckWhileOpen(box);
            box->accept();
        });
        // This loop does all the work: its idle pass raises the error, the box opens within it,
        // the poll closes the box, and later passes fill Edit4 with the sampled code.
        QVERIFY(LoopUntil([] { return Form1->Edit4->Text() == "#FF0000"; }));  // sampling again
        // The exception's text has no full stop; the box adds it.
        QCOMPARE(message, QStringLiteral("the screen went away."));
        QCOMPARE(seen.passes, 0);
        QCOMPARE(seen.colourAfterShortcut, TColor{0x00563412});
        QCOMPARE(Form1->Edit8->Color(), TColor{0x00563412});
    }

    void theSwatchStandsStillAndNoShortcutRunsWhileAMenuOrTheDialogIsOpen_data() {
        QTest::addColumn<QString>("open");
        QTest::newRow("the edit menu") << "menu";
        QTest::newRow("the colour dialog") << "dialog";
    }

    void theSwatchStandsStillAndNoShortcutRunsWhileAMenuOrTheDialogIsOpen() {
        QFETCH(QString, open);
        screen.pixel = [](int, int) { return TColor{0x0000FF00}; };
        // Gives the sampler time to show green in Edit7, the live swatch, as distinct from the
        // chosen colour in Edit8.
        RunLoopFor(50);
        QCOMPARE(Form1->Edit7->Color(), TColor{0x0000FF00});
        // No loop runs between this change to blue and the opening of the window, so Edit7 is
        // still green then, and a single pass while it is open would turn it blue.
        screen.pixel = [](int, int) { return TColor{0x00FF0000}; };
        WhileOpen seen;
        TColor live = 0;
        WhenOpen([&](QWidget* window) {
            seen = CheckWhileOpen(window);
            live = Form1->Edit7->Color();
            // A menu is no QDialog, so the cast also tells which of the two windows is open.
            if (auto* dialog = qobject_cast<QDialog*>(window)) {
                dialog->reject();
            } else {
                window->close();
            }
        });
        if (open == "menu") {
            auto* bar = QtWidget(Form1)->findChild<QMenuBar*>();
            // popup() returns at once, so the loop has to be run here until the menu is closed;
            // Click() in the other branch comes back only after the dialog has closed.
            bar->actions().at(1)->menu()->popup(QtWidget(Form1)->mapToGlobal(QPoint(40, 0)));
            QVERIFY(LoopUntil([] { return QApplication::activePopupWidget() == nullptr; }));
        } else {
            Form1->ColDlg->Click();
        }
        QCOMPARE(seen.passes, 0);
        QCOMPARE(live, TColor{0x0000FF00});  // what it showed before
        QCOMPARE(seen.colourAfterShortcut, TColor{0x00563412});
        QVERIFY(LoopUntil([] { return Form1->Edit7->Color() == 0x00FF0000; }));  // follows again
    }

    void theTabAfterTheDialogFollowsTheModifiersHeld_data() {
        QTest::addColumn<int>("modifier");
        QTest::addColumn<QString>("focusAfter");
        QTest::newRow("none: on to the next") << int(Qt::NoModifier) << "Button1";
        QTest::newRow("Shift: back") << int(Qt::ShiftModifier) << "Edit2";
        QTest::newRow("Alt: nowhere") << int(Qt::AltModifier) << "Edit3";
    }

    void theTabAfterTheDialogFollowsTheModifiersHeld() {
        QFETCH(int, modifier);
        QFETCH(QString, focusAfter);
        QtWidget(Form1->Edit3)->setFocus();
        const auto held = Qt::KeyboardModifiers(modifier);
        const Qt::Key key = held & Qt::ShiftModifier ? Qt::Key_Shift
                            : held & Qt::AltModifier ? Qt::Key_Alt
                                                     : Qt::Key_unknown;
        // The modifier is pressed before the dialog opens and stays down past its closing, so that
        // it counts as held when the Tab follows.
        if (key != Qt::Key_unknown) {
            QTest::keyPress(QtWidget(Form1->Edit3), key, held);
        }
        WhenOpen([](QWidget* window) { qobject_cast<QDialog*>(window)->reject(); });
        Form1->ColDlg->Click();
        // The form's own focus widget is asked for, which does not depend on its window being
        // active again after the dialog.
        QWidget* focused = QtWidget(Form1)->focusWidget();
        QVERIFY(focused != nullptr);
        QCOMPARE(focused->objectName(), focusAfter);
        if (key != Qt::Key_unknown) {
            // Released without modifiers, so the next row does not start with the key still held.
            QTest::keyRelease(focused, key, Qt::NoModifier);
        }
    }
};

KULVET_TEST_MAIN(ModalLoopTest)
#include "ModalLoopTest.moc"
