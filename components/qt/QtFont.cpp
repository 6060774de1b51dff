#include "components/qt/QtFont.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QStringList>

#include <algorithm>
#include <cstdlib>

#include "components/qt/QtText.h"

namespace {

// The names a face goes by on Linux, and the faces that stand in for it.
struct KnownFace {
    QString name;
    QStringList aliases;
    QString captionStandIn;
    QString fieldStandIn;
};

const KnownFace* KnownFaceNamed(const QString& name) {
    static const KnownFace kFaces[] = {
        {QStringLiteral("ＭＳ Ｐゴシック"),
         {QStringLiteral("MS PGothic")},
         QStringLiteral("IPAPGothic"),
         QStringLiteral("IPAGothic")},
    };
    for (const KnownFace& face : kFaces) {
        if (face.name == name || face.aliases.contains(name)) {
            return &face;
        }
    }
    return nullptr;
}

// Whether a font's digits are at most half as wide as its characters are high.
bool HalfWidthDigits(const QFont& font) {
    const int halfWidth = (font.pixelSize() + 1) / 2;
    return QFontMetrics(font).horizontalAdvance(QStringLiteral("0123456789")) <= 10 * halfWidth;
}

// A field's font with half-width digits, as the layout's sizes need.
QFont WithHalfWidthDigits(const QFont& font) {
    if (HalfWidthDigits(font)) {
        return font;
    }
    for (const QString& family : QFontDatabase::families(QFontDatabase::Japanese)) {
        QFont other = font;
        other.setFamilies({family});
        if (HalfWidthDigits(other)) {
            return other;
        }
    }
    QFont narrowed = font;
    const int halfWidth = (font.pixelSize() + 1) / 2;
    const int width = QFontMetrics(font).horizontalAdvance(QStringLiteral("0123456789"));
    int stretch = 100 * 10 * halfWidth / std::max(width, 1);
    narrowed.setStretch(stretch);
    while (stretch > 1 && !HalfWidthDigits(narrowed)) {
        narrowed.setStretch(--stretch);
    }
    return narrowed;
}

}  // namespace

QFont QtFont(const TFont& font, FontUse use) {
    const QString name = ToQString(font.Name);
    QStringList wanted = {name};
    if (const KnownFace* face = KnownFaceNamed(name)) {
        wanted = QStringList{face->name} + face->aliases;
        wanted.append(use == FontUse::Field ? face->fieldStandIn : face->captionStandIn);
    }
    // Families that are not installed are left out: Qt would have fontconfig
    // resolve each of them before it comes to one that is.
    const QStringList installed = QFontDatabase::families();
    QStringList families;
    for (const QString& family : wanted) {
        if (installed.contains(family, Qt::CaseInsensitive)) {
            families.append(family);
        }
    }
    QFont result;
    result.setFamilies(families.isEmpty() ? wanted : families);
    // A character height and a cell height differ by the internal leading,
    // which Qt's pixel size leaves out as the character height does.
    result.setPixelSize(std::abs(font.Height));
    return use == FontUse::Field ? WithHalfWidthDigits(result) : result;
}
