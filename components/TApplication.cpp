/*
 * Ties the global application pointer and the handler error sink to one object's lifetime, and
 * counts idle suspensions.
 */
#include "components/TApplication.h"

#include "components/Dispatch.h"
#include "components/TForm.h"

TApplication* Application = nullptr;

TApplication::TApplication() : TComponent("Application") {
    Application = this;
    SetHandlerErrorSink([this](const std::exception& error) { ShowException(error); });
}

TApplication::~TApplication() {
    Finalize();
    // The sink captures `this`, so it must not outlive the object.
    SetHandlerErrorSink(nullptr);
    if (Application == this) {
        Application = nullptr;
    }
}

void TApplication::AddForm(std::unique_ptr<TForm> form) {
    // Taken before the move, which leaves `form` null.
    TForm* added = form.get();
    forms_.push_back(std::move(form));
    if (added->Visible()) {
        added->Show();
    }
}

void TApplication::DestroyForms() {
    forms_.clear();
}

TApplication::IdleSuspension::IdleSuspension() {
    ++Application->idleSuspensions_;
}

TApplication::IdleSuspension::~IdleSuspension() {
    // Suspensions nest: going from 2 to 1 wakes nothing, from 1 to 0 does.
    if (--Application->idleSuspensions_ == 0) {
        Application->WakeUp();  // let the next turn run the idle event
    }
}
