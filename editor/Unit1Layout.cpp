// The form description: every control and menu item of the window with its
// properties and the handlers it runs, loaded when the window is built.

#include <QFont>
#include <QFontDatabase>
#include <QStringList>

#include <variant>

#include "components/SystemColors.h"
#include "editor/Unit1.h"
#include "text/Cp932.h"

namespace {

using NotifyHandler = void (TForm1::*)(TObject*);
using KeyHandler = void (TForm1::*)(TObject*, Word&, TShiftState);
using Field = std::variant<TLabel * TForm1::*, TEdit * TForm1::*, TButton * TForm1::*>;

// One control of the description; properties not named keep their defaults.
struct ControlDescription {
    Field field;
    const char* name;
    int left, top, width, height;
    const char* text;  // UTF-8 here, CP932 in the control
    int tabOrder = -1;
    bool tabStop = true;
    bool ctl3D = true;
    TColor color = clWindow;
    TColor fontColor = clWindowText;
    bool arrowCursor = false;
    bool enabled = true;
    bool visible = true;
    int fontHeight = 0;  // 0: the form's font
    NotifyHandler onChange = nullptr;
    NotifyHandler onClick = nullptr;
    KeyHandler onKeyUp = nullptr;

    ControlDescription& TabOrder(int order) {
        tabOrder = order;
        return *this;
    }
    ControlDescription& NoTabStop() {
        tabStop = false;
        return *this;
    }
    ControlDescription& Flat() {
        ctl3D = false;
        return *this;
    }
    ControlDescription& Colors(TColor background, TColor font) {
        color = background;
        fontColor = font;
        return *this;
    }
    ControlDescription& ArrowCursor() {
        arrowCursor = true;
        return *this;
    }
    ControlDescription& Disabled() {
        enabled = false;
        return *this;
    }
    ControlDescription& Hidden() {
        visible = false;
        return *this;
    }
    ControlDescription& FontHeight(int pixels) {
        fontHeight = pixels;
        return *this;
    }
    ControlDescription& OnChange(NotifyHandler h) {
        onChange = h;
        return *this;
    }
    ControlDescription& OnClick(NotifyHandler h) {
        onClick = h;
        return *this;
    }
    ControlDescription& OnKeyUp(KeyHandler h) {
        onKeyUp = h;
        return *this;
    }
};

ControlDescription Label(TLabel* TForm1::*f, const char* n, int l, int t, int w, int h,
                         const char* text) {
    return {f, n, l, t, w, h, text};
}
ControlDescription Edit(TEdit* TForm1::*f, const char* n, int l, int t, int w, int h,
                        const char* text) {
    return {f, n, l, t, w, h, text};
}
ControlDescription Button(TButton* TForm1::*f, const char* n, int l, int t, int w, int h,
                          const char* text) {
    return {f, n, l, t, w, h, text};
}

// In the order of the description; positions and sizes in client pixels at 96 dpi.
const ControlDescription* Controls(std::size_t& count) {
    static const ControlDescription controls[] = {
        Label(&TForm1::Label1, "Label1", 118, 34, 16, 12, "(R)"),
        Label(&TForm1::Label2, "Label2", 150, 34, 16, 12, "(G)"),
        Label(&TForm1::Label3, "Label3", 184, 34, 16, 12, "(B)"),
        Label(&TForm1::Label5, "Label5", 10, 30, 16, 16, "↓").FontHeight(16),
        Label(&TForm1::Label4, "Label4", 24, 32, 45, 12, "取得(F1)"),
        Edit(&TForm1::Edit1, "Edit1", 114, 48, 25, 20, "0")
            .TabOrder(2)
            .OnChange(&TForm1::Edit1Change),
        Edit(&TForm1::Edit2, "Edit2", 146, 48, 25, 20, "0")
            .TabOrder(3)
            .OnChange(&TForm1::Edit1Change),
        Edit(&TForm1::Edit3, "Edit3", 180, 48, 25, 20, "0")
            .TabOrder(4)
            .OnChange(&TForm1::Edit1Change),
        Edit(&TForm1::Edit4, "Edit4", 34, 8, 57, 20, "#000000")
            .Colors(clSilver, clBlack)
            .NoTabStop()
            .TabOrder(0),
        Edit(&TForm1::Edit6, "Edit6", 34, 48, 57, 20, "").TabOrder(1).OnKeyUp(&TForm1::Edit6KeyUp),
        Edit(&TForm1::Edit7, "Edit7", 5, 9, 25, 18, "").Disabled().NoTabStop().Flat().TabOrder(5),
        Edit(&TForm1::Edit8, "Edit8", 5, 49, 25, 18, "")
            .ArrowCursor()
            .NoTabStop()
            .Flat()
            .TabOrder(6)
            .OnClick(&TForm1::Edit8Click),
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
    count = std::size(controls);
    return controls;
}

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

QFont FormFont(int pixelHeight) {
    // The layout's font where installed; IPAPGothic has the same metrics.
    // Families that are not installed are left out: Qt would have fontconfig
    // resolve each of them before it comes to one that is.
    const QStringList wanted = {QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("MS PGothic"),
                                QStringLiteral("IPAPGothic")};
    const QStringList installed = QFontDatabase::families();
    QStringList families;
    for (const QString& family : wanted) {
        if (installed.contains(family, Qt::CaseInsensitive)) {
            families.append(family);
        }
    }
    QFont font;
    font.setFamilies(families.isEmpty() ? wanted : families);
    font.setPixelSize(pixelHeight);
    return font;
}

}  // namespace

void TForm1::LoadLayout() {
    SetCaption("Kulvet");
    SetColor(clBtnFace);
    SetFont(FormFont(12));

    MainMenu1 = Create<TMainMenu>("MainMenu1");
    for (const MenuEntry& entry : kMenu) {
        TMenuItem* item = Create<TMenuItem>(entry.name);
        this->*entry.field = item;
        item->SetCaption(AnsiFromUtf8(entry.caption));
        item->SetShortCut(entry.shortCut);
        if (entry.onClick != nullptr) {
            item->OnClick = [this, h = entry.onClick](TObject* Sender) { (this->*h)(Sender); };
        }
        if (entry.parent == nullptr) {
            MainMenu1->Add(item);
        } else {
            (this->*entry.parent)->Add(item);
        }
    }

    std::size_t count = 0;
    const ControlDescription* controls = Controls(count);
    for (std::size_t i = 0; i < count; ++i) {
        const ControlDescription& described = controls[i];
        TControl* control = nullptr;
        if (auto* field = std::get_if<TLabel * TForm1::*>(&described.field)) {
            TLabel* label = Create<TLabel>(described.name);
            label->SetCaption(AnsiFromUtf8(described.text));
            control = this->*(*field) = label;
        } else if (auto* field = std::get_if<TEdit * TForm1::*>(&described.field)) {
            TEdit* edit = Create<TEdit>(described.name);
            // Texts are loaded before the handlers are bound: nothing runs here.
            edit->SetText(AnsiFromUtf8(described.text));
            edit->SetColor(described.color);
            edit->SetFontColor(described.fontColor);
            edit->SetCtl3D(described.ctl3D);
            if (described.onChange != nullptr) {
                edit->OnChange = [this, h = described.onChange](TObject* Sender) {
                    (this->*h)(Sender);
                };
            }
            if (described.onClick != nullptr) {
                edit->OnClick = [this, h = described.onClick](TObject* Sender) {
                    (this->*h)(Sender);
                };
            }
            if (described.onKeyUp != nullptr) {
                edit->OnKeyUp = [this, h = described.onKeyUp](TObject* Sender, Word& Key,
                                                              TShiftState Shift) {
                    (this->*h)(Sender, Key, Shift);
                };
            }
            control = this->*(*field) = edit;
        } else {
            TButton* button = Create<TButton>(described.name);
            button->SetCaption(AnsiFromUtf8(described.text));
            if (described.onClick != nullptr) {
                button->OnClick = [this, h = described.onClick](TObject* Sender) {
                    (this->*h)(Sender);
                };
            }
            control = this->*std::get<TButton * TForm1::*>(described.field) = button;
        }
        control->SetBounds(described.left, described.top, described.width, described.height);
        control->SetTabOrder(described.tabOrder);
        control->SetTabStop(described.tabStop);
        control->SetEnabled(described.enabled);
        control->SetVisible(described.visible);
        if (described.arrowCursor) {
            control->SetCursor(Qt::ArrowCursor);
        }
        if (described.fontHeight != 0) {
            control->SetFont(FormFont(described.fontHeight));
        }
    }

    ColorDialog1 = Create<TColorDialog>("ColorDialog1");
    ApplyTabOrder();
    SetMenu(MainMenu1);
    SetOuterSize(251, 125);
    SetVisible(true);
}
