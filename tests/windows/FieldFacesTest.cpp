#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/windows/KulvetDriver.h"
#include "tests/windows/PaintedWindow.h"

// Every text whole in kulvet.exe's fields whatever face the system draws
// "ＭＳ Ｐゴシック" (MS PGothic) in, at each dpi: the prefix's font
// substitutes and dpi set for one run of the program at a time, and the
// fields judged by the pixels drawn on the screen.

namespace {

using namespace std::chrono_literals;

// A registry value set for the test's time, then put back as it was.
class RegistryValue final {
public:
    RegistryValue(HKEY root, const std::wstring& key, const std::wstring& name,
                  std::optional<std::vector<BYTE>> value, DWORD type)
        : root_(root), key_(key), name_(name), type_(type) {
        std::vector<BYTE> data(4096);
        DWORD size = static_cast<DWORD>(data.size());
        DWORD oldType = 0;
        if (RegGetValueW(root, key.c_str(), name.c_str(), RRF_RT_ANY | RRF_NOEXPAND, &oldType,
                         data.data(), &size) == ERROR_SUCCESS) {
            data.resize(size);
            old_ = data;
            type_ = oldType;
        }
        Write(value, type);
    }
    ~RegistryValue() { Write(old_, type_); }
    RegistryValue(const RegistryValue&) = delete;
    RegistryValue& operator=(const RegistryValue&) = delete;

private:
    void Write(const std::optional<std::vector<BYTE>>& value, DWORD type) const {
        HKEY key = nullptr;
        if (RegCreateKeyExW(root_, key_.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                            nullptr) != ERROR_SUCCESS) {
            ADD_FAILURE() << "cannot open a registry key";
            return;
        }
        if (value) {
            RegSetValueExW(key, name_.c_str(), 0, type, value->data(),
                           static_cast<DWORD>(value->size()));
        } else {
            RegDeleteValueW(key, name_.c_str());
        }
        RegCloseKey(key);
    }

    HKEY root_;
    std::wstring key_, name_;
    DWORD type_;
    std::optional<std::vector<BYTE>> old_;
};

std::vector<BYTE> StringValue(const std::wstring& text) {
    const auto* bytes = reinterpret_cast<const BYTE*>(text.c_str());
    return {bytes, bytes + (text.size() + 1) * sizeof(wchar_t)};
}
std::vector<BYTE> DwordValue(DWORD value) {
    const auto* bytes = reinterpret_cast<const BYTE*>(&value);
    return {bytes, bytes + sizeof value};
}

// The face that stands in for MS PGothic (none: Wine's own choice of a face
// of the character set), and the dpi, for the programs started meanwhile.
class Setting final {
public:
    Setting(const wchar_t* face, int dpi) {
        const wchar_t* substitutes =
            L"Software\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes";
        std::optional<std::vector<BYTE>> value;
        if (face != nullptr) {
            value = StringValue(face);
        }
        for (const wchar_t* name : {L"MS PGothic", L"ＭＳ Ｐゴシック"}) {
            values_.push_back(std::make_unique<RegistryValue>(HKEY_LOCAL_MACHINE, substitutes, name,
                                                              value, REG_SZ));
        }
        values_.push_back(std::make_unique<RegistryValue>(HKEY_CURRENT_USER,
                                                          L"Control Panel\\Desktop", L"LogPixels",
                                                          DwordValue(dpi), REG_DWORD));
        values_.push_back(std::make_unique<RegistryValue>(
            HKEY_CURRENT_CONFIG, L"Software\\Fonts", L"LogPixels", DwordValue(dpi), REG_DWORD));
    }

private:
    std::vector<std::unique_ptr<RegistryValue>> values_;
};

// The screen's pixels in a rectangle, row by row.
struct Shot {
    RECT area;
    std::vector<COLORREF> pixels;

    COLORREF At(int x, int y) const {
        const int width = area.right - area.left;
        return pixels[static_cast<std::size_t>((y - area.top) * width + (x - area.left))];
    }
};

Shot TakeShot(RECT area) {
    const int width = area.right - area.left, height = area.bottom - area.top;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, area.left, area.top, SRCCOPY);
    SelectObject(memory, previous);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    std::vector<DWORD> raw(static_cast<std::size_t>(width * height));
    GetDIBits(memory, bitmap, 0, height, raw.data(), &info, DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    Shot shot{area, {}};
    for (const DWORD pixel : raw) {  // 0x00RRGGBB to COLORREF's 0x00BBGGRR
        shot.pixels.push_back(RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF));
    }
    return shot;
}

// The shot as a BMP file, to look at where a case fails.
void Save(const Shot& shot, const std::string& path) {
    const int width = shot.area.right - shot.area.left;
    const int height = shot.area.bottom - shot.area.top;
    BITMAPFILEHEADER file{};
    BITMAPINFOHEADER info{};
    info.biSize = sizeof info;
    info.biWidth = width;
    info.biHeight = -height;
    info.biPlanes = 1;
    info.biBitCount = 32;
    info.biCompression = BI_RGB;
    const DWORD bytes = static_cast<DWORD>(shot.pixels.size() * 4);
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof file + sizeof info;
    file.bfSize = file.bfOffBits + bytes;
    std::vector<DWORD> raw;
    for (const COLORREF pixel : shot.pixels) {
        raw.push_back((GetRValue(pixel) << 16) | (GetGValue(pixel) << 8) | GetBValue(pixel));
    }
    if (FILE* out = std::fopen(path.c_str(), "wb")) {
        std::fwrite(&file, sizeof file, 1, out);
        std::fwrite(&info, sizeof info, 1, out);
        std::fwrite(raw.data(), 4, raw.size(), out);
        std::fclose(out);
    }
}

// Where a field's text is drawn: its interior (the client area, inside the
// sunken edge) and the columns that hold ink of another colour than its background.
struct Ink {
    RECT interior;
    int left = -1, right = -1;
    std::vector<bool> columns;  // from the interior's left, whether a column holds ink
};

Ink InkOf(const Shot& shot, HWND field, COLORREF background) {
    Ink ink;
    GetClientRect(field, &ink.interior);
    MapWindowPoints(field, nullptr, reinterpret_cast<POINT*>(&ink.interior), 2);
    for (int x = ink.interior.left; x < ink.interior.right; ++x) {
        bool column = false;
        for (int y = ink.interior.top; y < ink.interior.bottom && !column; ++y) {
            column = shot.At(x, y) != background;
        }
        if (column) {
            if (ink.left < 0) {
                ink.left = x;
            }
            ink.right = x;
        }
        ink.columns.push_back(column);
    }
    return ink;
}

std::string Narrow(const std::wstring& text) {
    std::string narrow;
    for (const wchar_t c : text) {
        narrow += c < 128 ? static_cast<char>(c) : '?';
    }
    return narrow;
}

struct Face {
    const char* name;
    const wchar_t* face;  // null: no substitute
};

struct Case {
    Face face;
    int dpi;
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.face.name << " at " << c.dpi << " dpi";
}

class FieldFaces : public testing::TestWithParam<Case> {};

TEST_P(FieldFaces, EveryTextIsWholeInsideItsField) {
    const Case& c = GetParam();
    const Setting setting(c.face.face, c.dpi);
    const auto scale = [&](int value) { return MulDiv(value, c.dpi, 96); };
    // The program's own colours meet the test's painted ones away from its window.
    PaintedWindow painted({20, 20, 120, 80}, kRed, kRed);
    KulvetDriver kulvet(KULVET_EXE);
    RECT client;
    GetClientRect(kulvet.Window(), &client);
    ASSERT_EQ(client.right, scale(243)) << "the dpi was not taken";

    struct Field {
        const char* name;
        int left, top;
        bool code;  // a colour code, else a decimal component
        COLORREF background;
    };
    const Field fields[] = {{"Edit4", 34, 8, true, RGB(192, 192, 192)},
                            {"Edit6", 34, 48, true, RGB(255, 255, 255)},
                            {"Edit1", 114, 48, false, RGB(255, 255, 255)},
                            {"Edit2", 146, 48, false, RGB(255, 255, 255)},
                            {"Edit3", 180, 48, false, RGB(255, 255, 255)}};
    HWND windows[5];
    for (int i = 0; i < 5; ++i) {
        windows[i] = kulvet.Control(scale(fields[i].left), scale(fields[i].top));
        ASSERT_NE(windows[i], nullptr) << fields[i].name;
    }
    // Codes with the digits and letters of the widest texts seen cut, and their decimals.
    for (const auto& [code, colour] : {std::pair{L"#E07020", RGB(0xE0, 0x70, 0x20)},
                                       std::pair{L"#DBDBDB", RGB(0xDB, 0xDB, 0xDB)}}) {
        SCOPED_TRACE(testing::Message() << "showing " << std::string(code, code + 7));
        painted.Repaint(colour, colour);
        kulvet.Activate();
        RECT edit6;
        GetWindowRect(windows[1], &edit6);
        kulvet.Click(edit6.left + 3, edit6.top + 3);
        ASSERT_TRUE(WaitUntil([&] { return kulvet.Focus() == windows[1]; }));
        kulvet.Press('A', {VK_CONTROL});
        kulvet.Type(code);
        kulvet.MovePointer(70, 50);  // the live code Edit4 shows the painted colour
        ASSERT_TRUE(WaitUntil([&] {
            return kulvet.Text(windows[0]) == code && kulvet.Text(windows[1]) == code;
        })) << "the codes were not shown: "
            << Narrow(kulvet.Text(windows[0])) << " and " << Narrow(kulvet.Text(windows[1]));
        // The test's own window in front: the field loses its blinking caret.
        SetForegroundWindow(painted.handle());
        PumpMessages(700ms);

        RECT outer;
        GetWindowRect(kulvet.Window(), &outer);
        const Shot shot = TakeShot(outer);
        for (int i = 0; i < 5; ++i) {
            const Field& field = fields[i];
            const std::wstring text = kulvet.Text(windows[i]);
            SCOPED_TRACE(field.name);
            const Ink ink = InkOf(shot, windows[i], field.background);
            ASSERT_GE(ink.left, 0) << "no text drawn";
            EXPECT_GT(ink.left, ink.interior.left) << "the text touches the left edge";
            EXPECT_LT(ink.right, ink.interior.right - 1) << "the text touches the right edge";
            // Each character drawn where the field places it, inside the
            // interior: a text cut short at a gap between two characters has
            // its last ones placed past the edge, where nothing is drawn.
            const int width = static_cast<int>(ink.columns.size());
            for (std::size_t k = 0; k < text.size(); ++k) {
                const auto at = [&](std::size_t index) {
                    return static_cast<short>(
                        LOWORD(SendMessageW(windows[i], EM_POSFROMCHAR, index, 0)));
                };
                const int from = at(k);
                const int to = k + 1 < text.size() ? at(k + 1) : width;
                bool drawn = false;
                for (int x = std::max(from, 0); x < std::min(to, width) && !drawn; ++x) {
                    drawn = ink.columns[static_cast<std::size_t>(x)];
                }
                EXPECT_TRUE(drawn)
                    << "character " << k + 1 << " of \"" << Narrow(text)
                    << "\" is not drawn (placed at " << from << " of " << width << ")";
            }
        }
        if (HasFailure()) {
            Save(shot,
                 std::string("field-faces-") + c.face.name + "-" + std::to_string(c.dpi) + ".bmp");
        }
    }
}

const Face kFaces[] = {{"IPAGothic", L"IPAGothic"},
                       {"IPAPGothic", L"IPAPGothic"},
                       {"VL PGothic", L"VL PGothic"},
                       {"no stand-in", nullptr}};

std::vector<Case> AllCases() {
    std::vector<Case> cases;
    for (const Face& face : kFaces) {
        for (const int dpi : {96, 120, 144, 192}) {
            cases.push_back({face, dpi});
        }
    }
    return cases;
}

std::string CaseName(const testing::TestParamInfo<Case>& info) {
    std::string name;
    for (const char* c = info.param.face.name; *c != '\0'; ++c) {
        if (std::isalnum(static_cast<unsigned char>(*c))) {
            name += *c;
        }
    }
    return name + "_" + std::to_string(info.param.dpi);
}

INSTANTIATE_TEST_SUITE_P(FacesAndDpis, FieldFaces, testing::ValuesIn(AllCases()), CaseName);

}  // namespace
