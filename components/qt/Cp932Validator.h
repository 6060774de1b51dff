#pragma once

#include <QValidator>

// Keeps an edit field to what an ANSI single-line edit control can hold: the
// text ends at the first NUL or line break, and characters outside CP932
// become "?". Every input, typed or pasted, passes through it.
class Cp932Validator final : public QValidator {
    Q_OBJECT
public:
    using QValidator::QValidator;
    State validate(QString& input, int& position) const override;
};

// What an edit field keeps of `text`.
QString EditFieldText(const QString& text);
