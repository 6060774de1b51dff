/*
 * Tests the sampler that shows the colour under the pointer, over a fake screen whose pointer,
 * pixels and change reports each test sets. Some tests run single idle passes by hand, others run
 * the real event loop for a set time and count the passes. Together they check what a pass shows,
 * that an unchanged colour repaints nothing, and when the loop spins, waits or is suspended.
 */
#include <QEventLoop>
#include <QTimer>

#include "components/qt/ControlPeer.h"
#include "EditorFixture.h"
#include "components/SystemColors.h"

class SamplerTest final : public EditorFixture {
    Q_OBJECT
    // Runs the real message loop for a while; returns the idle passes made.
    int PassesDuring(int milliseconds) {
        // A pass reads the pointer once, so the growth of this counter is the number of passes. A
        // handler that does not read the pointer has to be counted in another way.
        const int before = screen.cursorReads;
        QEventLoop loop;
        QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
        loop.exec();
        return screen.cursorReads - before;
    }

private slots:
    void init() { StartForm(); }
    void cleanup() { StopForm(); }

    void aPassShowsThePixelUnderThePointer() {
        screen.pointer = {40, 30};
        // Only the pixel at the pointer is blue, so swapped or shifted coordinates would read
        // black. 0x00FF0000 has its blue in the high byte and shows as "#0000FF".
        screen.pixel = [](int x, int y) { return x == 40 && y == 30 ? 0x00FF0000u : clBlack; };
        bool done = true;
        Form1->ApplicationIdle(Application, done);
        // Clearing `done` asks for another pass; this is what keeps the sampler running without
        // any events.
        QVERIFY(!done);
        QCOMPARE(Form1->Edit7->Color(), TColor{0x00FF0000});
        QCOMPARE(Form1->Edit4->Text(), AnsiString("#0000FF"));
        QCOMPARE(screen.cursorReads, 1);
        QCOMPARE(screen.pixelReads, 2);  // read twice, never compared
        QCOMPARE(OpenScreenDCCount(), 0);
    }

    void aFailedReadShowsTheFailureValueAndTheNextPassReadsAgain() {
        // CLR_INVALID has all bits set. Its three low bytes give the code "#FFFFFF", while the
        // swatch keeps the whole value and so stays distinct from white.
        screen.pixel = [](int, int) { return CLR_INVALID; };
        Application->Idle();
        QCOMPARE(Form1->Edit4->Text(), AnsiString("#FFFFFF"));
        QCOMPARE(Form1->Edit7->Color(), CLR_INVALID);
        // Painted black, inside its border.
        QCOMPARE(LineEdit(Form1->Edit7)->grab().toImage().pixelColor(5, 5), QColor(Qt::black));

        screen.pointerReadable = false;  // a pointer that cannot be read is off the screen
        // Starts at a point other than (-1, -1), so the values checked below can come only from
        // the call.
        TPoint asked{0, 0};
        screen.pixel = [&asked](int x, int y) {
            asked = {x, y};
            return CLR_INVALID;
        };
        Application->Idle();
        QCOMPARE(asked.x, -1);
        QCOMPARE(asked.y, -1);

        screen.pointerReadable = true;
        screen.pixel = [](int, int) { return TColor{0x00123456}; };
        Application->Idle();
        // 0x00123456 is blue 12, green 34, red 56, so the code reads in the opposite order.
        QCOMPARE(Form1->Edit4->Text(), AnsiString("#563412"));
        QCOMPARE(Form1->Edit7->Color(), TColor{0x00123456});
        QCOMPARE(OpenScreenDCCount(), 0);
    }

    void aStillPointerRepaintsNothing() {
        screen.pixel = [](int, int) { return TColor{0x00336699}; };
        Application->Idle();
        QTest::qWait(50);  // let the first change paint
        PaintCounter edit4Paints(QtWidget(Form1->Edit4));
        PaintCounter edit7Paints(QtWidget(Form1->Edit7));
        for (int i = 0; i < 1000; ++i) {
            Application->Idle();
            QCoreApplication::processEvents();
        }
        QTest::qWait(50);
        QCOMPARE(edit4Paints.Count(), 0);
        QCOMPARE(edit7Paints.Count(), 0);
        // One first pass and 1000 in the loop, with two reads each. The exact count also shows
        // that qWait and processEvents made no passes of their own.
        QCOMPARE(screen.pixelReads, 2 * 1001);

        screen.pixel = [](int, int) {
            return TColor{0x00000000};
        };  // the counter does see a change
        Application->Idle();
        QTRY_VERIFY(edit4Paints.Count() > 0);
    }

    void theLoopSamplesContinuouslyAndStillDeliversMessages() {
        bool timerFired = false;
        QTimer::singleShot(20, [&timerFired] { timerFired = true; });
        // The bound is far below what a spinning loop reaches, so that a slow machine still
        // passes.
        QVERIFY(PassesDuring(200) > 50);
        QVERIFY(timerFired);

        // A typed key is handled while the sampler spins.
        Form1->Edit6->SetText("");
        LineEdit(Form1->Edit6)->setFocus();
        QTimer::singleShot(10, [] { QTest::keyClick(LineEdit(Form1->Edit6), Qt::Key_A); });
        PassesDuring(50);
        // One character is too short to be a code, so its key release leaves the text as typed.
        QCOMPARE(Form1->Edit6->Text(), AnsiString("a"));
    }

    // A screen that reports its changes: the loop waits until one comes, then
    // reads once, and looks once more before waiting again.
    void whileTheScreenReportsNoChangeTheLoopWaits() {
        screen.reportsChanges = true;
        screen.changed = true;
        screen.pixel = [](int, int) { return TColor{0x00336699}; };
        QCOMPARE(PassesDuring(100), 1);
        QCOMPARE(Form1->Edit4->Text(), AnsiString("#996633"));

        int turns = 0;
        // Counts each call of the handler, including those that read nothing. Zero passes alone
        // would not tell a waiting loop from one that spins and skips the read.
        Application->OnIdle = [&turns](TObject* sender, bool& done) {
            ++turns;
            Form1->ApplicationIdle(sender, done);
        };
        QCOMPARE(PassesDuring(200), 0);
        QVERIFY2(turns < 20, qPrintable(QString::number(turns)));

        // A change comes while a menu's loop or the colour dialog holds the sampler.
        {
            TApplication::IdleSuspension suspension;
            screen.changed = true;
            screen.pixel = [](int, int) { return TColor{0x00000080}; };
            QCOMPARE(PassesDuring(50), 0);
        }
        // The change reported during the suspension is kept, and is read exactly once when idling
        // resumes. 0x00000080 is red 128, or "#800000".
        QCOMPARE(PassesDuring(50), 1);
        QCOMPARE(Form1->Edit4->Text(), AnsiString("#800000"));
        QCOMPARE(Form1->Edit7->Color(), TColor{0x00000080});
    }

    void anIdleHandlerThatIsDoneLetsTheLoopWait() {
        int passes = 0;
        // This handler never reads the pointer, so PassesDuring would report 0 here whatever the
        // loop did; the test counts calls itself.
        Application->OnIdle = [&passes](TObject*, bool&) { ++passes; };  // leaves Done true
        QEventLoop loop;
        QTimer::singleShot(200, &loop, &QEventLoop::quit);
        loop.exec();
        QVERIFY2(passes < 20, qPrintable(QString::number(passes)));
    }

    void noPassesWhileSuspended() {
        int passes = 0;
        {
            // The event loop still runs in full inside this block, so a count of 0 comes from the
            // suspension and not from a stopped loop.
            TApplication::IdleSuspension suspension;
            passes = PassesDuring(100);
        }
        QCOMPARE(passes, 0);
        QVERIFY(PassesDuring(100) > 0);  // and sampling resumes after
    }
};

KULVET_TEST_MAIN(SamplerTest)
#include "SamplerTest.moc"
