#pragma once

#include <memory>
#include <optional>
#include <string>

#include "components/TCursor.h"
#include "components/TFont.h"
#include "components/TObject.h"
#include "text/AnsiString.h"

class TWinControl;
// What stands behind a control on the platform it runs on (a widget, a window
// handle): each platform defines it, and nothing else looks inside.
class TControlPeer;

// A visible control on a form, standing in its parent control.
class TControl : public TComponent {
public:
    ~TControl() override;

    TWinControl* Parent() const { return parent_; }
    TControlPeer& Peer() const { return *peer_; }

    void SetBounds(int left, int top, int width, int height);

    bool Visible() const { return visible_; }
    void SetVisible(bool visible);
    bool Enabled() const;
    void SetEnabled(bool enabled);
    void SetCursor(TCursor cursor);
    // The control's own font, or until it has one its parent's.
    TFont Font() const;
    void SetFont(const TFont& font);
    // The name assistive technology gives the control where neither its own
    // caption nor a label's names it.
    void SetAccessibleName(const AnsiString& name);

    // Position in the form's tab order, and whether the Tab key stops here.
    int TabOrder() const { return tabOrder_; }
    void SetTabOrder(int order) { tabOrder_ = order; }
    bool TabStop() const { return tabStop_; }
    void SetTabStop(bool tabStop);

protected:
    TControl(std::string name, TWinControl* parent, std::unique_ptr<TControlPeer> peer);

private:
    void FontChanged();  // the platform's side of SetFont

    TWinControl* parent_;
    std::unique_ptr<TControlPeer> peer_;
    bool visible_ = true;
    int tabOrder_ = -1;
    bool tabStop_ = false;
    std::optional<TFont> font_;
};

// A control that takes the keyboard focus and in which other controls can stand.
class TWinControl : public TControl {
protected:
    using TControl::TControl;
};
