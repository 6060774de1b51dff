#include "colour/Adjustments.h"
#include "components/KeyboardInput.h"
#include "components/MessageDialog.h"
#include "components/ShortCut.h"
#include "editor/Unit1.h"
#include "text/Cp932.h"

void TForm1::D1Click(TObject* Sender) {
    Edit8->SetColor(Edit7->Color());
    NewClick(Sender);
}

void TForm1::Button1Click(TObject* Sender) {
    ApplyDecimalFields(Sender, Brighten);
}
void TForm1::Button2Click(TObject* Sender) {
    ApplyDecimalFields(Sender, Darken);
}
void TForm1::WebW1Click(TObject* Sender) {
    ApplyDecimalFields(Sender, SnapToWebLevel);
}

void TForm1::Edit8Click(TObject* Sender) {
    ColorDialog1->SetColor(Edit8->Color());
    if (ColorDialog1->Execute(this)) {
        Edit8->SetColor(ColorDialog1->Color());
        NewClick(Sender);
    }
    // A click on the swatch left the caret in it; one Tab moves the focus on.
    keybd_event(VK_TAB, 0, 0, 0);
}

void TForm1::Copy1Click(TObject*) {
    Edit6->SelectAll();
    Edit6->CopyToClipboard();
    Edit6->MoveCaretToEnd();
}

void TForm1::Past1Click(TObject*) {
    // The pasted code applies at the next key release in Edit6, not here.
    Edit6->SelectAll();
    Edit6->PasteFromClipboard();
    Edit6->MoveCaretToEnd();
}

void TForm1::N1Click(TObject*) {
    static const AnsiString text =
        AnsiFromUtf8("　 Kulvet Ver0.01\n\n画面の色を調べて編集する小さな道具です。");
    ShowMessageDialog(text);
}

void TForm1::Exit1Click(TObject*) {
    Close();
}
