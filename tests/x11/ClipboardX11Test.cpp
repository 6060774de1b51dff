// Ctrl+V when the clipboard has no text to give: the code field stays as it was.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "ClipboardOwner.h"
#include "KulvetWindow.h"
#include "XvfbServer.h"

namespace {

using namespace std::chrono_literals;

struct EmptyClipboard {
    const char* what;
    // Runs after the code is typed and before the paste. It returns null where no ClipboardOwner
    // has to be kept alive for the test.
    std::function<std::unique_ptr<ClipboardOwner>(KulvetWindow&, const std::string& display)> make;
};

void PrintTo(const EmptyClipboard& c, std::ostream* out) {
    *out << c.what;
}

class PasteWithoutText : public testing::TestWithParam<EmptyClipboard> {};

TEST_P(PasteWithoutText, LeavesTheCodeFieldAsItWas) {
    XvfbServer server(640, 480, 24);
    KulvetWindow kulvet(server.Display());
    kulvet.TypeCode("#123456");
    // The code's bytes stand reversed in a TColor: #123456 gives 0x00563412.
    ASSERT_EQ(kulvet.SwatchBecomes(TColor{0x00563412}), TColor{0x00563412});
    // Declared last, so it is destroyed first, while the X server it is connected to still runs.
    const auto owner = GetParam().make(kulvet, server.Display());

    kulvet.Key("ctrl+v");  // in Edit6: the releases would apply whatever it holds
    // Gives a wrong paste time to reach the field before the copy reads it back.
    std::this_thread::sleep_for(300ms);
    kulvet.Key("ctrl+c");  // Edit6's text, whatever it now is
    EXPECT_EQ(kulvet.ClipboardBecomes("#123456"), "#123456");
    // The swatch is checked as well, since a pasted code could be applied as a colour.
    EXPECT_EQ(kulvet.SwatchBecomes(TColor{0x00563412}), TColor{0x00563412});
}

INSTANTIATE_TEST_SUITE_P(
    Owners, PasteWithoutText,
    testing::Values(
        EmptyClipboard{"no owner", [](KulvetWindow&, const std::string&) { return nullptr; }},
        EmptyClipboard{"an image only",
                       [](KulvetWindow& kulvet, const std::string&) {
                           // The data ends in a valid colour code, so a paste that took the
                           // image's bytes for text could leave something other than #123456 in
                           // the field.
                           kulvet.Run(
                               "printf '\\211PNG\\r\\n\\032\\n#ABCDEF' | xclip -selection "
                               "clipboard -t image/png -i >/dev/null 2>&1");
                           // Time for xclip to own the selection before Ctrl+V asks for it.
                           std::this_thread::sleep_for(200ms);
                           return std::unique_ptr<ClipboardOwner>();
                       }},
        EmptyClipboard{"formats only",
                       [](KulvetWindow&, const std::string& display) {
                           // UTF8_STRING is on the list this owner gives, so a paste may go on to
                           // request it and then meet the refusal.
                           return std::make_unique<ClipboardOwner>(
                               display, ClipboardOwner::Answers::FormatsOnly);
                       }},
        EmptyClipboard{"an owner that never answers",
                       [](KulvetWindow&, const std::string& display) {
                           return std::make_unique<ClipboardOwner>(
                               display, ClipboardOwner::Answers::Nothing);
                       }}),
    [](const testing::TestParamInfo<EmptyClipboard>& info) {
        // GoogleTest accepts only letters, digits and underscores here: "no owner" becomes
        // "no_owner".
        std::string name = info.param.what;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

}  // namespace
