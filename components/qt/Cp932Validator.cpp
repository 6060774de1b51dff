#include "components/qt/Cp932Validator.h"

#include "components/qt/QtText.h"

QString EditFieldText(const QString& text) {
    qsizetype end = text.size();
    for (const QChar stop : {QChar(u'\0'), QChar(u'\r'), QChar(u'\n')}) {
        const qsizetype at = text.indexOf(stop);
        if (at >= 0 && at < end) {
            end = at;
        }
    }
    return ToQString(FromQString(text.left(end)));
}

QValidator::State Cp932Validator::validate(QString& input, int& position) const {
    const QString kept = EditFieldText(input);
    if (kept != input) {
        // Replacements keep the length of a character or shorten it; keep the caret inside.
        position = std::min<int>(position, static_cast<int>(kept.size()));
        input = kept;
    }
    return Acceptable;
}
