#include "colour/ColorCode.h"
#include "editor/Unit1.h"
#include "screen/Screen.h"

void TForm1::ApplicationIdle(TObject*, bool& Done) {
    // Off the screen: a pointer that cannot be read yields the failure colour.
    TPoint p{-1, -1};
    GetCursorPos(&p);
    {
        ScreenDeviceContext dc;
        // Two reads on purpose: swatch and code each take their own, as the program always did.
        Edit7->SetColor(GetPixel(dc.get(), p.x, p.y));
        Edit4->SetText(ColorToCode(GetPixel(dc.get(), p.x, p.y)));
    }
    Done = false;  // sample again as soon as the queue is empty
}
