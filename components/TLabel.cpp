#include "components/TLabel.h"

#include <QLabel>

#include "components/QtText.h"

TLabel::TLabel(std::string name, QWidget* parent) : TWidgetControl(std::move(name), parent) {
    QtControl()->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QtControl()->setTextFormat(Qt::PlainText);
    QtControl()->setFocusPolicy(Qt::NoFocus);
}

void TLabel::SetCaption(const AnsiString& caption) {
    QtControl()->setText(ToQString(caption));
}
