// What the fields and the version box show, read back as pixels of the real
// window on a test's own X server.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>

#include "KulvetWindow.h"
#include "XvfbServer.h"
#include "colour/ColorCode.h"
#include "colour/DecimalComponent.h"

namespace {

using namespace std::chrono_literals;

struct Field {
    const char* name;
    int left, top, width, height;  // layout pixels
    int characters;                // of the text it shows here
    TColor background;
};

// The ink of a field's text against its interior, in screen pixels.
struct TextInField {
    int interiorLeft = -1, interiorRight = -1;
    int inkLeft = -1, inkRight = -1;
    int glyphs = 0;  // runs of inked columns between blank ones
};

TextInField Measure(KulvetWindow& kulvet, const Field& field) {
    const int s = kulvet.Scale();
    const int x0 = kulvet.ScreenX(field.left), y0 = kulvet.ScreenY(field.top);
    const int w = field.width * s, h = field.height * s;
    const std::vector<TColor> pixels = kulvet.Client().Grab(x0, y0, w, h);
    auto at = [&](int x, int y) { return pixels[static_cast<std::size_t>(y * w + x)]; };

    // The interior's first row (above the text) and its sides.
    const TColor background = field.background;
    int firstRow = 0;
    while (firstRow < h / 2 && at(w / 2, firstRow) != background) {
        ++firstRow;
    }
    TextInField m;
    for (int x = 0; x < w && m.interiorLeft < 0; ++x) {
        if (at(x, firstRow) == background)
            m.interiorLeft = x;
    }
    for (int x = w - 1; x >= 0 && m.interiorRight < 0; --x) {
        if (at(x, firstRow) == background)
            m.interiorRight = x;
    }
    bool inked = false;
    for (int x = m.interiorLeft; x <= m.interiorRight; ++x) {
        bool column = false;
        for (int y = firstRow; y < h - firstRow; ++y) {
            if (at(x, y) != background) {
                if (m.inkLeft < 0)
                    m.inkLeft = x;
                m.inkRight = x;
                column = true;
            }
        }
        if (column && !inked)
            ++m.glyphs;
        inked = column;
    }
    return m;
}

// The only face fontconfig offers the program (none: every installed face),
// so that it stands in for the form's MS PGothic, which Linux lacks.
class OnlyFace final {
public:
    explicit OnlyFace(const char* family) : family_(family) {
        if (family == nullptr) {
            return;
        }
        char pattern[] = "/tmp/kulvet-faces-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            return;
        }
        folder_ = pattern;
        std::string file = RunCommand(
            "", std::string("fc-list -f '%{file}\\n' ':family=") + family + "' | head -1");
        file = file.substr(0, file.find('\n'));
        std::filesystem::create_directory(folder_ + "/fonts");
        if (!file.empty()) {
            const std::filesystem::path path(file);
            std::filesystem::create_symlink(path, folder_ + "/fonts/" + path.filename().string());
        }
        std::ofstream(folder_ + "/fonts.conf")
            << "<?xml version=\"1.0\"?>\n<fontconfig><dir>" << folder_ << "/fonts</dir>"
            << "<include ignore_missing=\"yes\">/etc/fonts/conf.d</include><cachedir>" << folder_
            << "/cache</cachedir></fontconfig>\n";
    }
    ~OnlyFace() {
        if (!folder_.empty()) {
            std::filesystem::remove_all(folder_);
        }
    }
    bool Found() const { return folder_.empty() || !std::filesystem::is_empty(folder_ + "/fonts"); }
    std::vector<std::string> Environment() const {
        if (folder_.empty()) {
            return {};
        }
        return {"FONTCONFIG_FILE=" + folder_ + "/fonts.conf"};
    }

private:
    const char* family_;
    std::string folder_;
};

struct Faces {
    const char* family;  // null: every installed face
    int scale;
};

void PrintTo(const Faces& faces, std::ostream* out) {
    *out << (faces.family != nullptr ? faces.family : "every face") << " at scale " << faces.scale;
}

class FieldTexts : public testing::TestWithParam<Faces> {};

TEST_P(FieldTexts, ShowWholeWithBackgroundOnBothSides) {
    const int scale = GetParam().scale;
    const OnlyFace face(GetParam().family);
    ASSERT_TRUE(face.Found()) << "the face is not installed";
    XvfbServer server(1024, 768, 24);
    KulvetWindow kulvet(server.Display(), face.Environment(), scale);
    for (const TColor colour : {TColor{0x00888888}, TColor{0x00FFFFFF}, TColor{0x00000000}}) {
        kulvet.Client().SetRootColour(colour);
        kulvet.Client().MovePointer(2, 2);  // the live code shows the root's colour
        const std::string code = ColorToCode(colour);
        kulvet.TypeCode(code);
        ASSERT_EQ(kulvet.SwatchBecomes(colour), colour);
        kulvet.Client().MovePointer(2, 2);
        std::this_thread::sleep_for(300ms);
        const int digits = static_cast<int>(DecimalText(RedOf(colour)).size());
        const Field fields[] = {{"Edit4", 34, 8, 57, 20, 7, clSilver},
                                {"Edit6", 34, 48, 57, 20, 7, clWhite},
                                {"Edit1", 114, 48, 25, 20, digits, clWhite},
                                {"Edit2", 146, 48, 25, 20, digits, clWhite},
                                {"Edit3", 180, 48, 25, 20, digits, clWhite}};
        for (const Field& field : fields) {
            const TextInField m = Measure(kulvet, field);
            SCOPED_TRACE(std::string(field.name) + " showing " + code);
            ASSERT_GE(m.inkLeft, 0) << "no text";
            EXPECT_GT(m.inkLeft, m.interiorLeft) << "touches the left edge";
            EXPECT_LT(m.inkRight, m.interiorRight) << "touches the right edge";
            // Half-width characters of 6 pixels, or each its own run of
            // columns where a narrowed face draws them: a text cut at an edge
            // loses one or more.
            EXPECT_TRUE(m.inkRight - m.inkLeft + 1 >= (6 * field.characters - 3) * scale ||
                        m.glyphs == field.characters)
                << "narrower than its " << field.characters << " characters";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(FacesAndScales, FieldTexts,
                         testing::Values(Faces{nullptr, 1}, Faces{nullptr, 2},
                                         Faces{"IPAGothic", 1}, Faces{"IPAGothic", 2},
                                         Faces{"IPAPGothic", 1}, Faces{"IPAPGothic", 2},
                                         Faces{"VL PGothic", 1}, Faces{"VL PGothic", 2}));

// The version box, as pixels, under a given locale.
std::vector<TColor> VersionBox(const std::string& locale) {
    XvfbServer server(640, 480, 24);
    KulvetWindow kulvet(server.Display(), {"LANG=" + locale, "LC_ALL=" + locale});
    kulvet.ClickAt(86, -9);  // the menu bar item ﾊﾞｰｼﾞｮﾝ
    std::optional<XTestClient::Geometry> box;
    for (int i = 0; i < 250 && !box; ++i) {
        std::this_thread::sleep_for(20ms);
        box = kulvet.Client().FindWindow("Kulvet", kulvet.Geometry().window);
    }
    if (!box) {
        ADD_FAILURE() << "no version box under " << locale;
        return {};
    }
    std::this_thread::sleep_for(300ms);
    return kulvet.Client().Grab(box->x, box->y, box->width, box->height);
}

TEST(VersionBox, LooksTheSameInEveryLocale) {
    const std::vector<TColor> c = VersionBox("C");
    ASSERT_FALSE(c.empty());
    EXPECT_TRUE(c == VersionBox("ja_JP.UTF-8")) << "the box is drawn differently under Japanese";
}

}  // namespace
