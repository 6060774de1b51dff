#include "components/win32/Fonts.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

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

// The width of the digits in a font.
int DigitsWidth(HDC dc, const LOGFONTW& description, TEXTMETRICW* metrics) {
    static constexpr wchar_t kDigits[] = L"0123456789";
    HFONT font = CreateFontIndirectW(&description);
    HGDIOBJ previous = SelectObject(dc, font);
    SIZE size{};
    GetTextExtentPoint32W(dc, kDigits, 10, &size);
    if (metrics != nullptr) {
        GetTextMetricsW(dc, metrics);
    }
    SelectObject(dc, previous);
    DeleteObject(font);
    return size.cx;
}

// The installed faces of a character set, vertical ones left out.
std::vector<std::wstring> FacesOf(HDC dc, BYTE charset) {
    LOGFONTW wanted{};
    wanted.lfCharSet = charset;
    std::vector<std::wstring> faces;
    EnumFontFamiliesExW(
        dc, &wanted,
        [](const LOGFONTW* font, const TEXTMETRICW*, DWORD, LPARAM data) -> int {
            auto& found = *reinterpret_cast<std::vector<std::wstring>*>(data);
            const std::wstring face = font->lfFaceName;
            if (!face.empty() && face[0] != L'@' &&
                std::find(found.begin(), found.end(), face) == found.end()) {
                found.push_back(face);
            }
            return 1;
        },
        reinterpret_cast<LPARAM>(&faces), 0);
    return faces;
}

// The layout was drawn for MS PGothic, whose digits are half as wide as its
// characters are high. Where Windows draws it in another face (MS PGothic
// comes with the Japanese fonts only) whose digits are wider, as IPAPGothic's
// and VL PGothic's are, the fields' codes and numbers would be cut. The font
// is then drawn in the first installed face of its character set whose digits
// are half-width; with none, the face given is narrowed (lfWidth scales every
// character across) until they are.
LOGFONTW WithHalfWidthDigits(const LOGFONTW& description) {
    if (description.lfHeight >= 0) {
        return description;  // a cell height: no character height to measure against
    }
    const int digitsWidth = 10 * ((-description.lfHeight + 1) / 2);
    HDC dc = CreateCompatibleDC(nullptr);
    TEXTMETRICW metrics{};
    const int width = DigitsWidth(dc, description, &metrics);
    LOGFONTW chosen = description;
    if (width > digitsWidth) {
        bool found = false;
        for (const std::wstring& face : FacesOf(dc, description.lfCharSet)) {
            LOGFONTW other = description;
            std::fill(std::begin(other.lfFaceName), std::end(other.lfFaceName), L'\0');
            face.copy(other.lfFaceName, LF_FACESIZE - 1);
            if (DigitsWidth(dc, other, nullptr) <= digitsWidth) {
                chosen = other;
                found = true;
                break;
            }
        }
        if (!found && metrics.tmAveCharWidth > 0) {
            chosen.lfWidth = MulDiv(metrics.tmAveCharWidth, digitsWidth, width);
            while (chosen.lfWidth > 1 && DigitsWidth(dc, chosen, nullptr) > digitsWidth) {
                --chosen.lfWidth;
            }
        }
    }
    DeleteDC(dc);
    return chosen;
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
    const FontKey key{face, font.Height, font.Charset, dpi};
    if (Fonts().count(key) == 0) {
        description = WithHalfWidthDigits(description);
    }
    return Kept(key, description);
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
