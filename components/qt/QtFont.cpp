#include "components/qt/QtFont.h"

#include <QFontDatabase>
#include <QStringList>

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
    return result;
}
