/*
 * Keeps the swatch, the code, the decimal fields and the Copy caption in agreement: an edit
 * becomes a colour in Edit8, and the refresh rewrites the rest from it.
 */
#include "colour/ColorCode.h"
#include "colour/CopyCaption.h"
#include "colour/DecimalComponent.h"
#include "editor/Unit1.h"

void TForm1::NewClick(TObject*) {
    Edit6->SetText(ColorToCode(Edit8->Color()));
    // Read back from the text just written, so the decimals match the code on display.
    const TColor shown = CodeToColor(Edit6->Text());
    // Each write that changes a field re-enters through Edit1Change before the next.
    Edit1->SetText(DecimalText(RedOf(shown)));
    Edit2->SetText(DecimalText(GreenOf(shown)));
    Edit3->SetText(DecimalText(BlueOf(shown)));
    Copy1->SetCaption(CopyCaption(Edit6->Text()));
}

void TForm1::Edit1Change(TObject* Sender) {
    ApplyDecimalFields(Sender, nullptr);
}

void TForm1::ApplyDecimalFields(TObject* Sender, ComponentAdjustment adjust) {
    // Read afresh from the fields each time.
    Edit8->SetColor(DecimalsToColor(Edit1->Text(), Edit2->Text(), Edit3->Text(), adjust));
    NewClick(Sender);
}

void TForm1::Edit6KeyUp(TObject* Sender, Word&, TShiftState) {
    const AnsiString code = Edit6->Text();
    // A half-typed code changes nothing, so typing can go on undisturbed.
    if (!CodeIsComplete(code)) {
        return;
    }
    Edit8->SetColor(CodeToColor(code));
    NewClick(Sender);
}
