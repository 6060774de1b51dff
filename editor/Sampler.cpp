#include "colour/ColorCode.h"
#include "editor/Unit1.h"
#include "screen/Screen.h"

void TForm1::ApplicationIdle(TObject*, bool& Done) {
    // The pixel under the pointer changes only when the pointer moves or
    // something is drawn. Until the screen reports one of those, the loop
    // waits (Done stays true); the report wakes it.
    if (!TakeScreenChange()) {
        return;
    }
    // Off the screen: a pointer that cannot be read yields the failure colour.
    TPoint p{-1, -1};
    GetCursorPos(&p);
    {
        ScreenDeviceContext dc;
        // Two reads on purpose: swatch and code each take their own, as the program always did.
        Edit7->SetColor(GetPixel(dc.get(), p.x, p.y));
        Edit4->SetText(ColorToCode(GetPixel(dc.get(), p.x, p.y)));
    }
    // Look once more before waiting: a change may have been reported while
    // the pass read. Where changes cannot be watched this samples continuously.
    Done = false;
}
