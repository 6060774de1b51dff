/*
 * Builds the message font from two families: the face fontconfig matches for English text, then
 * the application's own family for characters the first lacks.
 */
#include "components/qt/MessageFont.h"

#include <fontconfig/fontconfig.h>

#include <QApplication>

#include <memory>

namespace {

struct PatternDestroy {
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
using Pattern = std::unique_ptr<FcPattern, PatternDestroy>;

// The face fontconfig gives `family` for English text; empty when it gives none.
QString LatinFaceOf(const QString& family) {
    const QByteArray name = family.toUtf8();
    Pattern pattern(FcPatternCreate());
    if (!pattern) {
        return {};
    }
    FcPatternAddString(pattern.get(), FC_FAMILY,
                       reinterpret_cast<const FcChar8*>(name.constData()));
    FcPatternAddString(pattern.get(), FC_LANG, reinterpret_cast<const FcChar8*>("en"));
    // Both substitutions must come before FcFontMatch, which expects a pattern already completed
    // by the configuration and the defaults.
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    const Pattern match(FcFontMatch(nullptr, pattern.get(), &result));
    FcChar8* face = nullptr;
    if (!match || FcPatternGetString(match.get(), FC_FAMILY, 0, &face) != FcResultMatch) {
        return {};
    }
    // The string belongs to the matched pattern, so it is copied before that is destroyed on
    // return.
    return QString::fromUtf8(reinterpret_cast<const char*>(face));
}

}  // namespace

QFont MessageFont() {
    QFont font = QApplication::font("QMessageBox");
    // Matched once per process; later calls reuse this face.
    static const QString latinFace = LatinFaceOf(font.family());
    if (!latinFace.isEmpty()) {
        font.setFamilies({latinFace, font.family()});
    }
    return font;
}
