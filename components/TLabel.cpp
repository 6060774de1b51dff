#include "components/TLabel.h"

#include <QLabel>

#include "components/QtText.h"

TLabel::TLabel(std::string name, QWidget* parent)
    : TControl(std::move(name), new QLabel(parent)),  // owned by the parent widget
      label_(static_cast<QLabel*>(Widget())) {
    label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label_->setTextFormat(Qt::PlainText);
    label_->setFocusPolicy(Qt::NoFocus);
}

void TLabel::SetCaption(const AnsiString& caption) {
    label_->setText(ToQString(caption));
}
