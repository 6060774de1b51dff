/*
 * Translates keys and modifiers between Qt's numbering and virtual-key codes. Letters, digits and
 * function keys are converted by range, other keys through one table searched in both directions,
 * and modifiers through a second table. ShortCutOf packs a key and its modifiers into one code,
 * which ShortCutText takes apart again to make a menu label.
 */
#include "components/qt/QtKeys.h"

#include <QKeySequence>

namespace {

struct KeyPair {
    int qtKey;
    Word virtualKey;
};

// Keys outside the letter, digit and function-key ranges.
constexpr KeyPair kOtherKeys[] = {
    {Qt::Key_Backspace, 0x08},
    {Qt::Key_Tab, VK_TAB},
    {Qt::Key_Backtab, VK_TAB},
    {Qt::Key_Return, 0x0D},
    {Qt::Key_Enter, 0x0D},
    {Qt::Key_Shift, 0x10},
    {Qt::Key_Control, 0x11},
    {Qt::Key_Alt, 0x12},
    {Qt::Key_Escape, 0x1B},
    {Qt::Key_Space, 0x20},
    {Qt::Key_PageUp, 0x21},
    {Qt::Key_PageDown, 0x22},
    {Qt::Key_End, 0x23},
    {Qt::Key_Home, 0x24},
    {Qt::Key_Left, 0x25},
    {Qt::Key_Up, 0x26},
    {Qt::Key_Right, 0x27},
    {Qt::Key_Down, 0x28},
    {Qt::Key_Insert, 0x2D},
    {Qt::Key_Delete, 0x2E},
    {Qt::Key_BracketLeft, VK_OEM_4},
    {Qt::Key_BraceLeft, VK_OEM_4},
    {Qt::Key_BracketRight, VK_OEM_6},
    {Qt::Key_BraceRight, VK_OEM_6},
};

}  // namespace

Word VirtualKeyOf(int qtKey) {
    if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)) {
        return static_cast<Word>(qtKey);  // the same codes in both
    }
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) {
        // Key_F3 lies two past Key_F1, so it becomes VK_F1 + 2.
        return static_cast<Word>(VK_F1 + (qtKey - Qt::Key_F1));
    }
    for (const KeyPair& pair : kOtherKeys) {
        if (pair.qtKey == qtKey) {
            return pair.virtualKey;
        }
    }
    return 0;
}

int QtKeyOf(Word virtualKey) {
    if ((virtualKey >= 'A' && virtualKey <= 'Z') || (virtualKey >= '0' && virtualKey <= '9')) {
        return virtualKey;
    }
    if (virtualKey >= VK_F1 && virtualKey < VK_F1 + 24) {
        return Qt::Key_F1 + (virtualKey - VK_F1);
    }
    // The first match wins, so where Qt keys share a code the earlier row decides: 0x0D gives
    // Key_Return, VK_TAB gives Key_Tab and VK_OEM_4 the unshifted bracket. Reordering the table
    // would change these answers.
    for (const KeyPair& pair : kOtherKeys) {
        if (pair.virtualKey == virtualKey) {
            return pair.qtKey;
        }
    }
    return 0;
}

namespace {

// Each modifier in the three ways it is written.
struct ModifierBits {
    Qt::KeyboardModifier qt;
    int qtKeyBit;
    TShiftState shift;
    TShortCut shortCut;
};
constexpr ModifierBits kModifiers[] = {
    {Qt::ShiftModifier, Qt::SHIFT, ssShift, scShift},
    {Qt::ControlModifier, Qt::CTRL, ssCtrl, scCtrl},
    {Qt::AltModifier, Qt::ALT, ssAlt, scAlt},
};

}  // namespace

TShiftState ShiftStateOf(Qt::KeyboardModifiers modifiers) {
    TShiftState state = 0;
    for (const ModifierBits& m : kModifiers) {
        if (modifiers & m.qt)
            state |= m.shift;
    }
    return state;
}

TShortCut ShortCutOf(int qtKey, Qt::KeyboardModifiers modifiers) {
    const Word key = VirtualKeyOf(qtKey);
    if (key == 0) {
        return scNone;
    }
    TShortCut code = key;
    // Ctrl+C starts as 0x43 and gains scCtrl. Modifiers without a row, such as the keypad flag,
    // are dropped, so 1 on the keypad and 1 on the main keys make the same code.
    for (const ModifierBits& m : kModifiers) {
        if (modifiers & m.qt)
            code |= m.shortCut;
    }
    return code;
}

QString ShortCutText(TShortCut shortCut) {
    // The mask strips the modifier flags and leaves the virtual key for the lookup.
    const int qtKey = QtKeyOf(shortCut & 0xFF);
    if (shortCut == scNone || qtKey == 0) {
        return {};
    }
    int combination = qtKey;
    for (const ModifierBits& m : kModifiers) {
        if (shortCut & m.shortCut)
            combination |= m.qtKeyBit;
    }
    return QKeySequence(combination).toString(QKeySequence::NativeText);
}
