#include "colour/ColorCode.h"
#include "colour/CopyCaption.h"
#include "colour/DecimalComponent.h"
#include "editor/Unit1.h"

void TForm1::NewClick(TObject*) {
    Edit6->SetText(ColorToCode(Edit8->Color()));
    const AnsiString code = Edit6->Text();
    const Component red = CodeComponent(code, 2);
    const Component green = CodeComponent(code, 4);
    const Component blue = CodeComponent(code, 6);
    // Each write that changes a field re-enters through Edit1Change before the next.
    Edit1->SetText(DecimalText(red));
    Edit2->SetText(DecimalText(green));
    Edit3->SetText(DecimalText(blue));
    Copy1->SetCaption(CopyCaption(Edit6->Text()));
}

void TForm1::Edit1Change(TObject* Sender) {
    const Component red = DecimalComponent(Edit1->Text());
    const Component green = DecimalComponent(Edit2->Text());
    const Component blue = DecimalComponent(Edit3->Text());
    Edit8->SetColor(PackColor(red, green, blue));
    NewClick(Sender);
}

void TForm1::Edit6KeyUp(TObject* Sender, Word&, TShiftState) {
    const AnsiString code = Edit6->Text();
    if (code.size() <= 6) {
        return;
    }
    Edit8->SetColor(
        PackColor(CodeComponent(code, 2), CodeComponent(code, 4), CodeComponent(code, 6)));
    NewClick(Sender);
}
