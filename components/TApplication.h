#pragma once

#include <exception>
#include <memory>
#include <vector>

#include "components/TObject.h"
#include "text/AnsiString.h"

class TForm;

// The application object: the platform's application, the forms it owns, the
// title, the message loop with its idle event, and the error box, which it
// installs as the sink for errors that escape an event handler. Each entry
// point creates one in its own scope, which makes it `Application`. It must not
// be a static object: a platform may end the process with exit() when its
// display goes, and the exit handlers would destroy the forms after the
// platform's own state.
class TApplication final : public TComponent {
public:
    TApplication();
    ~TApplication() override;

    // Starts the platform's application unless one runs already (a test's).
    void Initialize();

    const AnsiString& Title() const { return title_; }
    void SetTitle(const AnsiString& title) { title_ = title; }

    // Creates a form owned by the application; the first one is the main form.
    template <typename Form>
    void CreateForm(Form*& reference) {
        auto form = std::make_unique<Form>(this);
        reference = form.get();
        AddForm(std::move(form));
    }
    TForm* MainForm() const { return forms_.empty() ? nullptr : forms_.front().get(); }

    // Runs the message loop until the main form closes.
    void Run();

    // Runs when the message queue is empty. Done starts true; a handler that
    // leaves it false is called again at once instead of waiting for a message.
    TIdleEvent OnIdle;
    // One idle turn, as the loop makes it (tests call it directly).
    void Idle();

    // While any suspension exists the idle event does not run: the error box
    // and the colour dialog hold one, as their loops belong to the system.
    class IdleSuspension final {
    public:
        IdleSuspension();
        ~IdleSuspension();
        IdleSuspension(const IdleSuspension&) = delete;
        IdleSuspension& operator=(const IdleSuspension&) = delete;
    };
    bool IdleSuspended() const { return idleSuspensions_ > 0; }

    // The error box: stop icon, the title as caption, one OK button.
    void ShowException(const std::exception& error);

    // Destroys the forms (tests start each case afresh).
    void DestroyForms();
    // Destroys the forms and the platform's application (the destructor does it too).
    void Finalize();

private:
    void AddForm(std::unique_ptr<TForm> form);
    // Makes the loop turn once more, so that it runs the idle event again.
    void WakeUp();

    // The platform's own state: its application object and what it keeps for
    // the run. Each platform defines it, and deletes it.
    struct Platform;
    struct PlatformDeleter {
        void operator()(Platform* platform) const;
    };
    std::unique_ptr<Platform, PlatformDeleter> platform_;
    AnsiString title_;
    std::vector<std::unique_ptr<TForm>> forms_;
    int idleSuspensions_ = 0;
};

extern TApplication* Application;
