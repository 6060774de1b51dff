/*
 * Runs the program in a fixed order, with the screen backend in place before the form is created;
 * a standard exception on the way is shown, and finalizing still follows.
 */
#include "app/windows/Program.h"

#include <exception>

#include "components/TApplication.h"
#include "editor/Unit1.h"
#include "screen/Screen.h"

int RunProgram(std::unique_ptr<ScreenBackend> screen) {
    // Here, not static: see TApplication.
    TApplication application;
    try {
        Application->Initialize();
        SetScreenBackend(std::move(screen));
        Application->SetTitle("Kulvet");
        Application->CreateForm(Form1);
        Application->Run();
    } catch (const std::exception& error) {
        Application->ShowException(error);
    }
    Application->Finalize();
    SetScreenBackend(nullptr);
    return 0;
}
