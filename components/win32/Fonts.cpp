#include "components/win32/Fonts.h"

#include <map>
#include <memory>
#include <tuple>

#include "components/win32/WideText.h"

namespace {

struct FontDeleter {
    void operator()(HFONT font) const { DeleteObject(font); }
};
using OwnedFont = std::unique_ptr<std::remove_pointer_t<HFONT>, FontDeleter>;

using FontKey = std::tuple<std::wstring, int, int, UINT>;

std::map<FontKey, OwnedFont>& Fonts() {
    static std::map<FontKey, OwnedFont> fonts;
    return fonts;
}

HFONT Kept(const FontKey& key, const LOGFONTW& description) {
    auto& fonts = Fonts();
    auto found = fonts.find(key);
    if (found == fonts.end()) {
        found = fonts.emplace(key, OwnedFont(CreateFontIndirectW(&description))).first;
    }
    return found->second.get();
}

}  // namespace

HFONT FontFor(const TFont& font, UINT dpi) {
    const std::wstring face = ToWide(font.Name);
    LOGFONTW description{};
    description.lfHeight = MulDiv(font.Height, static_cast<int>(dpi), 96);
    description.lfWeight = FW_NORMAL;
    description.lfCharSet = font.Charset;
    description.lfOutPrecision = OUT_DEFAULT_PRECIS;
    description.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    description.lfQuality = DEFAULT_QUALITY;
    description.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
    face.copy(description.lfFaceName, LF_FACESIZE - 1);
    return Kept({face, font.Height, font.Charset, dpi}, description);
}

HFONT MessageFontFor(UINT dpi) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (!SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi)) {
        metrics.cbSize = sizeof metrics;
        SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    }
    const LOGFONTW& description = metrics.lfMessageFont;
    return Kept({std::wstring(L"\1message:") + description.lfFaceName, description.lfHeight,
                 description.lfCharSet, dpi},
                description);
}
