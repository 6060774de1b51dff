#include "editor/Unit1.h"

#include "components/TApplication.h"

TForm1* Form1 = nullptr;

TForm1::TForm1(TComponent* Owner) : TForm("Form1", Owner) {
    LoadLayout();
    Application->OnIdle = [this](TObject* Sender, bool& Done) { ApplicationIdle(Sender, Done); };
    Edit8->SetColor(clWhite);  // the first current colour; no refresh runs yet
}

TForm1::~TForm1() {
    // The sampler must not outlive the window it paints.
    Application->OnIdle = nullptr;
}
