// The form description: every control and menu item of the window with its
// properties and the handlers it runs, loaded when the window is built.

#include <chrono>

#include "colour/SwatchDescription.h"
#include "components/SystemColors.h"
#include "components/TFont.h"
#include "editor/Unit1.h"
#include "text/Cp932.h"

namespace {

using NotifyHandler = void (TForm1::*)(TObject*);
using KeyHandler = void (TForm1::*)(TObject*, Word&, TShiftState);

// The description of one control of kind Control, as Entry (the kind's own
// description type) extends it. Each kind's entry offers only the properties
// and events that kind has; properties not named keep their defaults.
template <typename Control, typename Entry>
struct ControlEntry {
    Control* TForm1::*field;
    const char* name;
    int left, top, width, height;
    const char* text;  // UTF-8 here, CP932 in the control
    bool enabled = true;
    bool visible = true;
    bool arrowCursor = false;
    int fontHeight = 0;  // 0: the form's font

    Entry& Disabled() { return Set(enabled, false); }
    Entry& Hidden() { return Set(visible, false); }
    Entry& ArrowCursor() { return Set(arrowCursor, true); }
    Entry& FontHeight(int height) { return Set(fontHeight, height); }

protected:
    template <typename Value>
    Entry& Set(Value& property, Value value) {
        property = value;
        return static_cast<Entry&>(*this);
    }
};

// A control that takes the focus and answers clicks: it has a place in the tab order.
template <typename Control, typename Entry>
struct FocusableEntry : ControlEntry<Control, Entry> {
    int tabOrder = -1;
    bool tabStop = true;
    NotifyHandler onClick = nullptr;

    Entry& TabOrder(int order) { return this->Set(tabOrder, order); }
    Entry& NoTabStop() { return this->Set(tabStop, false); }
    Entry& OnClick(NotifyHandler handler) { return this->Set(onClick, handler); }
};

struct LabelEntry final : ControlEntry<TLabel, LabelEntry> {
    TEdit* TForm1::*focusControl = nullptr;

    LabelEntry& FocusControl(TEdit* TForm1::*control) { return Set(focusControl, control); }
};

struct ButtonEntry final : FocusableEntry<TButton, ButtonEntry> {};

struct EditEntry final : FocusableEntry<TEdit, EditEntry> {
    bool ctl3D = true;
    TColor color = clWindow;
    TColor fontColor = clWindowText;
    NotifyHandler onChange = nullptr;
    KeyHandler onKeyUp = nullptr;
    const char* accessibleName = nullptr;  // UTF-8; for a field no label heads
    bool swatch = false;
    std::chrono::milliseconds swatchNotice{0};

    EditEntry& Flat() { return Set(ctl3D, false); }
    EditEntry& AccessibleName(const char* name) { return Set(accessibleName, name); }
    // A swatch: a picture of its colour to assistive technology, its changes
    // told at most once per `notice` (zero: each one).
    EditEntry& Swatch(std::chrono::milliseconds notice) {
        swatchNotice = notice;
        return Set(swatch, true);
    }
    EditEntry& Colors(TColor background, TColor font) {
        fontColor = font;
        return Set(color, background);
    }
    EditEntry& OnChange(NotifyHandler handler) { return Set(onChange, handler); }
    EditEntry& OnKeyUp(KeyHandler handler) { return Set(onKeyUp, handler); }
};

LabelEntry Label(TLabel* TForm1::*f, const char* n, int l, int t, int w, int h, const char* text) {
    return {{f, n, l, t, w, h, text}};
}
EditEntry Edit(TEdit* TForm1::*f, const char* n, int l, int t, int w, int h, const char* text) {
    return {{{f, n, l, t, w, h, text}}};
}
ButtonEntry Button(TButton* TForm1::*f, const char* n, int l, int t, int w, int h,
                   const char* text) {
    return {{{f, n, l, t, w, h, text}}};
}

// Each kind in the order of the description; positions and sizes in client
// pixels at 96 dpi. The labels come first, then the edits, then the buttons.
const LabelEntry kLabels[] = {
    Label(&TForm1::Label1, "Label1", 118, 34, 16, 12, "(R)").FocusControl(&TForm1::Edit1),
    Label(&TForm1::Label2, "Label2", 150, 34, 16, 12, "(G)").FocusControl(&TForm1::Edit2),
    Label(&TForm1::Label3, "Label3", 184, 34, 16, 12, "(B)").FocusControl(&TForm1::Edit3),
    Label(&TForm1::Label5, "Label5", 10, 30, 16, 16, "↓").FontHeight(-16),
    Label(&TForm1::Label4, "Label4", 24, 32, 45, 12, "取得(F1)"),
};

// The live swatch changes with every move of the pointer: a reader hears of it
// at most twice a second, and asks for the colour when it wants it.
constexpr std::chrono::milliseconds kLiveSwatchNotice{500};

const EditEntry kEdits[] = {
    Edit(&TForm1::Edit1, "Edit1", 114, 48, 25, 20, "0").TabOrder(2).OnChange(&TForm1::Edit1Change),
    Edit(&TForm1::Edit2, "Edit2", 146, 48, 25, 20, "0").TabOrder(3).OnChange(&TForm1::Edit1Change),
    Edit(&TForm1::Edit3, "Edit3", 180, 48, 25, 20, "0").TabOrder(4).OnChange(&TForm1::Edit1Change),
    Edit(&TForm1::Edit4, "Edit4", 34, 8, 57, 20, "#000000")
        .Colors(clSilver, clBlack)
        .NoTabStop()
        .TabOrder(0)
        .AccessibleName("ポインタ位置の色"),
    Edit(&TForm1::Edit6, "Edit6", 34, 48, 57, 20, "")
        .TabOrder(1)
        .OnKeyUp(&TForm1::Edit6KeyUp)
        .AccessibleName("現在の色"),
    Edit(&TForm1::Edit7, "Edit7", 5, 9, 25, 18, "")
        .Disabled()
        .NoTabStop()
        .Flat()
        .TabOrder(5)
        .AccessibleName("ポインタ位置の色見本")
        .Swatch(kLiveSwatchNotice),
    Edit(&TForm1::Edit8, "Edit8", 5, 49, 25, 18, "")
        .ArrowCursor()
        .NoTabStop()
        .Flat()
        .TabOrder(6)
        .OnClick(&TForm1::Edit8Click)
        .AccessibleName("現在の色見本")
        .Swatch(std::chrono::milliseconds{0}),
};

const ButtonEntry kButtons[] = {
    Button(&TForm1::Button1, "Button1", 98, 8, 40, 20, "明るく")
        .TabOrder(7)
        .OnClick(&TForm1::Button1Click),
    Button(&TForm1::Button2, "Button2", 138, 8, 40, 20, "暗く")
        .TabOrder(8)
        .OnClick(&TForm1::Button2Click),
    Button(&TForm1::New, "New", 64, 64, 33, 17, "New")
        .Hidden()
        .TabOrder(9)
        .OnClick(&TForm1::NewClick),
    Button(&TForm1::Button3, "Button3", 184, 8, 50, 20, "Webｶﾗｰ")
        .TabOrder(10)
        .OnClick(&TForm1::WebW1Click),
};

struct MenuEntry {
    TMenuItem* TForm1::*field;
    const char* name;
    const char* caption;
    TShortCut shortCut;
    TMenuItem* TForm1::*parent;  // null: on the menu bar
    NotifyHandler onClick;
};

// Bar items, then the entries of the Edit5 submenu, each in its order.
const MenuEntry kMenu[] = {
    {&TForm1::Exit1, "Exit1", "終了", scCtrl | 'Q', nullptr, &TForm1::Exit1Click},
    {&TForm1::Edit5, "Edit5", "編集", scNone, nullptr, nullptr},
    {&TForm1::N1, "N1", "ﾊﾞｰｼﾞｮﾝ", scNone, nullptr, &TForm1::N1Click},
    {&TForm1::D1, "D1", "取得", VK_F1, &TForm1::Edit5, &TForm1::D1Click},
    {&TForm1::N2, "N2", "-", scNone, &TForm1::Edit5, nullptr},
    {&TForm1::Copy1, "Copy1", "コピー 【#000000】", scCtrl | 'C', &TForm1::Edit5,
     &TForm1::Copy1Click},
    {&TForm1::Past1, "Past1", "貼り付け", scCtrl | 'V', &TForm1::Edit5, &TForm1::Past1Click},
    {&TForm1::a1, "a1", "-", scNone, &TForm1::Edit5, nullptr},
    {&TForm1::N3, "N3", "明るく", scCtrl | VK_OEM_4, &TForm1::Edit5, &TForm1::Button1Click},
    {&TForm1::N4, "N4", "暗く", scCtrl | VK_OEM_6, &TForm1::Edit5, &TForm1::Button2Click},
    {&TForm1::WebW1, "WebW1", "Webｶﾗｰへ", scCtrl | 'W', &TForm1::Edit5, &TForm1::WebW1Click},
    {&TForm1::ColDlg, "ColDlg", "ｶﾗｰﾀﾞｲｱﾛｸﾞ", scCtrl | 'S', &TForm1::Edit5, &TForm1::Edit8Click},
};

// The form's font, and the arrow's larger one: "ＭＳ Ｐゴシック" (MS PGothic).
TFont FormFont(int height) {
    return {AnsiFromUtf8("ＭＳ Ｐゴシック"), height, SHIFTJIS_CHARSET, clWindowText};
}

// The handlers as the controls' events call them; a null handler leaves the event unbound.
TNotifyEvent Bind(TForm1* form, NotifyHandler handler) {
    if (handler == nullptr) {
        return nullptr;
    }
    return [form, handler](TObject* Sender) { (form->*handler)(Sender); };
}
TKeyEvent Bind(TForm1* form, KeyHandler handler) {
    if (handler == nullptr) {
        return nullptr;
    }
    return [form, handler](TObject* Sender, Word& Key, TShiftState Shift) {
        (form->*handler)(Sender, Key, Shift);
    };
}

// What every control has, set once its own properties are.
template <typename Control, typename Entry>
void Place(TForm1* form, Control* control, const ControlEntry<Control, Entry>& entry) {
    form->*entry.field = control;
    control->SetBounds(entry.left, entry.top, entry.width, entry.height);
    control->SetEnabled(entry.enabled);
    control->SetVisible(entry.visible);
    if (entry.arrowCursor) {
        control->SetCursor(crArrow);
    }
    if (entry.fontHeight != 0) {
        control->SetFont(FormFont(entry.fontHeight));
    }
}

template <typename Control, typename Entry>
void PlaceFocusable(TForm1* form, Control* control, const FocusableEntry<Control, Entry>& entry) {
    control->OnClick = Bind(form, entry.onClick);
    control->SetTabOrder(entry.tabOrder);
    control->SetTabStop(entry.tabStop);
    Place(form, control, entry);
}

}  // namespace

void TForm1::LoadLayout() {
    SetCaption("Kulvet");
    SetColor(clBtnFace);
    SetFont(FormFont(-12));

    MainMenu1 = Create<TMainMenu>("MainMenu1");
    for (const MenuEntry& entry : kMenu) {
        TMenuItem* item = Create<TMenuItem>(entry.name);
        this->*entry.field = item;
        item->SetCaption(AnsiFromUtf8(entry.caption));
        item->SetShortCut(entry.shortCut);
        item->OnClick = Bind(this, entry.onClick);
        if (entry.parent == nullptr) {
            MainMenu1->Add(item);
        } else {
            (this->*entry.parent)->Add(item);
        }
    }

    for (const LabelEntry& entry : kLabels) {
        TLabel* label = Create<TLabel>(entry.name);
        label->SetCaption(AnsiFromUtf8(entry.text));
        Place(this, label, entry);
    }
    for (const EditEntry& entry : kEdits) {
        TEdit* edit = Create<TEdit>(entry.name);
        if (entry.swatch) {
            edit->ShowAsPicture(&SwatchDescription, entry.swatchNotice);
        }
        if (entry.accessibleName != nullptr) {
            edit->SetAccessibleName(AnsiFromUtf8(entry.accessibleName));
        }
        // Texts are loaded before the handlers are bound: nothing runs here.
        edit->SetText(AnsiFromUtf8(entry.text));
        edit->SetColor(entry.color);
        edit->SetFontColor(entry.fontColor);
        edit->SetCtl3D(entry.ctl3D);
        edit->OnChange = Bind(this, entry.onChange);
        edit->OnKeyUp = Bind(this, entry.onKeyUp);
        PlaceFocusable(this, edit, entry);
    }
    for (const ButtonEntry& entry : kButtons) {
        TButton* button = Create<TButton>(entry.name);
        button->SetCaption(AnsiFromUtf8(entry.text));
        PlaceFocusable(this, button, entry);
    }
    // Once the fields they head exist.
    for (const LabelEntry& entry : kLabels) {
        if (entry.focusControl != nullptr) {
            (this->*entry.field)->SetFocusControl(this->*entry.focusControl);
        }
    }

    ColorDialog1 = Create<TColorDialog>("ColorDialog1");
    ApplyTabOrder();
    SetMenu(MainMenu1);
    SetOuterSize(251, 125);
    SetVisible(true);
}
