#include <memory>
#include <stdexcept>

#include "app/windows/Program.h"
#include "screen/windows/GdiScreen.h"
#include "tests/windows/FaultColor.h"

#include <windows.h>

// kulvet.exe's program over a screen that raises an error wherever it reads
// kFaultColor: the sampler's idle event then fails as any handler can, and
// the test sees the error box and the program going on after it.

namespace {

class FaultyScreen final : public ScreenBackend {
public:
    bool ReadCursorPos(TPoint& point) override { return screen_.ReadCursorPos(point); }
    TColor ReadPixel(int x, int y) override {
        const TColor pixel = screen_.ReadPixel(x, y);
        if (pixel == kFaultColor) {
            throw std::runtime_error("画面を読めません");
        }
        return pixel;
    }
    bool TakeChange() override { return screen_.TakeChange(); }

private:
    GdiScreen screen_;
};

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    return RunProgram(std::make_unique<FaultyScreen>());
}
