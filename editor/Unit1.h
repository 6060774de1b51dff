#pragma once

// The colour editor window.
//
// The current colour is Edit8's background colour and nothing else; the
// live colour is Edit7's. Every change of the current colour ends in the
// refresh NewClick, which writes the code (Edit6), the decimal fields
// (Edit1-3) and the Copy caption from the swatch. The input handlers
// Edit1Change and Edit6KeyUp, and every command, only compute a new swatch
// colour and call NewClick. A refresh that changes a decimal field re-enters
// through Edit1Change once; the nesting settles at the second level.
// ApplicationIdle, the live sampler, runs whenever the message queue is empty
// and reads the screen when the pointer or the picture may have changed.
//
// Unit1.cpp        construction
// Unit1Layout.cpp  the form description: controls, properties, menu, bindings
// Refresh.cpp      NewClick, Edit1Change, Edit6KeyUp, ApplyDecimalFields
// Commands.cpp     the menu, button and swatch commands
// Sampler.cpp      ApplicationIdle

#include "colour/DecimalComponent.h"
#include "components/TButton.h"
#include "components/TColorDialog.h"
#include "components/TEdit.h"
#include "components/TForm.h"
#include "components/TLabel.h"
#include "components/TMenu.h"

class TForm1 final : public TForm {
public:
    TMainMenu* MainMenu1;
    TMenuItem* Exit1;
    TEdit* Edit1;
    TEdit* Edit2;
    TEdit* Edit3;
    TEdit* Edit4;
    TLabel* Label1;
    TLabel* Label2;
    TLabel* Label3;
    TMenuItem* N1;
    TMenuItem* Edit5;
    TMenuItem* Copy1;
    TEdit* Edit6;
    TMenuItem* D1;
    TMenuItem* WebW1;
    TEdit* Edit7;
    TEdit* Edit8;
    TMenuItem* Past1;
    TMenuItem* N2;
    TButton* Button1;
    TButton* Button2;
    TButton* New;
    TMenuItem* a1;
    TMenuItem* N3;
    TMenuItem* N4;
    TButton* Button3;
    TLabel* Label5;
    TLabel* Label4;
    TColorDialog* ColorDialog1;
    TMenuItem* ColDlg;

    explicit TForm1(TComponent* Owner);
    ~TForm1() override;

    // The refresh and the input handlers.
    void NewClick(TObject* Sender);
    void Edit1Change(TObject* Sender);
    void Edit6KeyUp(TObject* Sender, Word& Key, TShiftState Shift);

    // Commands.
    void D1Click(TObject* Sender);
    void Button1Click(TObject* Sender);
    void Button2Click(TObject* Sender);
    void WebW1Click(TObject* Sender);
    void Edit8Click(TObject* Sender);
    void Copy1Click(TObject* Sender);
    void Past1Click(TObject* Sender);
    void N1Click(TObject* Sender);
    void Exit1Click(TObject* Sender);

    // The live sampler.
    void ApplicationIdle(TObject* Sender, bool& Done);

private:
    void LoadLayout();
    // The current colour from the decimal fields, each component adjusted
    // when `adjust` is given, then the refresh: Edit1Change and the
    // brighter, darker and web-colour commands.
    void ApplyDecimalFields(TObject* Sender, ComponentAdjustment adjust);
};

extern TForm1* Form1;
