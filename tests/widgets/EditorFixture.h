#pragma once

// What every window test starts from: a freshly built Form1 on the offscreen
// platform, shown and active, reading a scripted screen.

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include "components/qt/ControlPeer.h"
#include "components/TApplication.h"
#include "editor/Unit1.h"
#include "screen/Screen.h"
#include "screen/ScriptedScreen.h"
#include "text/Cp932.h"

inline AnsiString Ansi(const char* utf8) { return AnsiFromUtf8(utf8); }

class EditorFixture : public QObject {
protected:
    ScriptedScreen::State screen;

    void StartForm() {
        screen = {};
        SetScreenBackend(std::make_unique<ScriptedScreen>(screen));
        Application->SetTitle("Kulvet");
        Application->CreateForm(Form1);
        QWidget* window = QtWidget(Form1);
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
    }

    void StopForm() {
        Application->DestroyForms();
        Form1 = nullptr;
        SetScreenBackend(nullptr);
    }

    // Puts a colour in the way the user would: typing its code into Edit6.
    static void ApplyCode(const char* code) {
        Form1->Edit6->SetText(code);
        QTest::keyRelease(LineEdit(Form1->Edit6), Qt::Key_End);
    }

    static QLineEdit* LineEdit(TEdit* edit) { return qobject_cast<QLineEdit*>(QtWidget(edit)); }

    // The action that shows a menu item: it carries the item's name.
    static QAction* MenuAction(TMenuItem* item) {
        return QtWidget(Form1)->findChild<QAction*>(QString::fromStdString(item->Name()));
    }
};

// Counts the paint events a widget receives from the moment it is made.
class PaintCounter final : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int Count() const { return count_; }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        count_ += event->type() == QEvent::Paint;
        return false;
    }

private:
    int count_ = 0;
};

// Creates the application object before Qt Test runs the cases.
#define KULVET_TEST_MAIN(TestClass)                 \
    int main(int argc, char** argv) {               \
        TApplication application;                   \
        Application->Initialize();                  \
        int status = 0;                             \
        {                                           \
            TestClass test;                         \
            status = QTest::qExec(&test, argc, argv); \
        }                                           \
        Application->Finalize();                    \
        return status;                              \
    }
