// The live sampler in the real window, against an X server of the test's own.

#include <QApplication>
#include <QTest>

#include "components/qt/ControlPeer.h"
#include "XTestClient.h"
#include "XvfbServer.h"
#include "components/TApplication.h"
#include "editor/Unit1.h"
#include "screen/Screen.h"
#include "screen/x11/XcbScreen.h"

namespace {
// QtTest calls the test slots without arguments, so main passes its server to initTestCase through
// this pointer, set before the test object exists.
XvfbServer* server = nullptr;
}

class SamplerX11Test final : public QObject {
    Q_OBJECT
    std::unique_ptr<XTestClient> client;

    // Idle passes until the live code shows `code`, as the loop would make them.
    static bool SampleUntil(const char* code) {
        // At most 200 passes with a 5 ms wait after each: a code that never shows fails after
        // about a second.
        for (int i = 0; i < 200; ++i) {
            Application->Idle();
            if (Form1->Edit4->Text() == code)
                return true;
            QTest::qWait(5);
        }
        return false;
    }

private slots:
    void initTestCase() {
        client = std::make_unique<XTestClient>(server->Display());
        // The backend is in place before the form is created; cleanupTestCase takes things down in
        // the reverse order.
        SetScreenBackend(std::make_unique<XcbScreen>(server->Display()));
        Application->SetTitle("Kulvet");
        Application->CreateForm(Form1);
        QVERIFY(QTest::qWaitForWindowExposed(QtWidget(Form1)));
    }

    void cleanupTestCase() {
        Application->DestroyForms();
        SetScreenBackend(nullptr);
        client.reset();
    }

    void followsThePointerOverBlueThenRed() {
        // TColor keeps red in the lowest byte and blue in the third, so 0x00FF0000 shows as
        // "#0000FF".
        client->SetRootColour(0x00FF0000);  // pure blue
        client->MovePointer(5, 5);
        QVERIFY(SampleUntil("#0000FF"));
        QCOMPARE(Form1->Edit7->Color(), TColor{0x00FF0000});

        client->CreateColouredWindow(20, 300, 40, 40, 0x000000FF);  // pure red
        client->MovePointer(30, 310);
        QVERIFY(SampleUntil("#FF0000"));
        QCOMPARE(Form1->Edit7->Color(), TColor{0x000000FF});
    }

    void overTheCurrentSwatchTheLiveColourIsTheCurrentOne() {
        Form1->Edit6->SetText("#3A7B5C");
        // The new text is applied on a key release, and End changes no character of it.
        QTest::keyRelease(QtWidget(Form1->Edit6), Qt::Key_End);
        QCOMPARE(Form1->Edit8->Color(), TColor{0x005C7B3A});
        const QPoint centre = QtWidget(Form1->Edit8)->mapToGlobal(QPoint(12, 9));
        // The pointer moves in screen coordinates, hence mapToGlobal above.
        client->MovePointer(centre.x(), centre.y());
        QVERIFY(SampleUntil("#3A7B5C"));
        QCOMPARE(Form1->Edit7->Color(), Form1->Edit8->Color());
    }
};

int main(int argc, char** argv) {
    XvfbServer xvfb(640, 480, 24);
    server = &xvfb;
    // Qt reads both variables while its application object is constructed, so they must be set
    // before that.
    qputenv("DISPLAY", xvfb.Display().c_str());
    qputenv("QT_QPA_PLATFORM", "xcb");
    TApplication application;
    Application->Initialize();
    int status = 0;
    {
        SamplerX11Test test;
        status = QTest::qExec(&test, argc, argv);
    }
    Application->Finalize();
    return status;
}

#include "SamplerX11Test.moc"
