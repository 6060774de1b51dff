#pragma once

#include <cstdint>
#include <functional>
#include <string>

// The roots of the component library: every event names its sender.
class TObject {
public:
    virtual ~TObject() = default;
};

// A component has a name and belongs to an owner that destroys it.
class TComponent : public TObject {
public:
    explicit TComponent(std::string name = {}) : name_(std::move(name)) {}
    const std::string& Name() const { return name_; }

private:
    std::string name_;
};

using Word = std::uint16_t;

// Modifier keys held during a key event.
enum TShiftFlag : unsigned { ssShift = 1, ssAlt = 2, ssCtrl = 4 };
using TShiftState = unsigned;

using TNotifyEvent = std::function<void(TObject* Sender)>;
using TKeyEvent = std::function<void(TObject* Sender, Word& Key, TShiftState Shift)>;
using TIdleEvent = std::function<void(TObject* Sender, bool& Done)>;
