#include "components/TButton.h"

#include <QPushButton>

#include "components/Dispatch.h"
#include "components/QtText.h"

TButton::TButton(std::string name, QWidget* parent)
    : TControl(std::move(name), new QPushButton(parent)),  // owned by the parent widget
      button_(static_cast<QPushButton*>(Widget())) {
    button_->setAutoDefault(false);
    QObject::connect(button_, &QPushButton::clicked, button_, [this] { Click(); });
}

void TButton::SetCaption(const AnsiString& caption) {
    button_->setText(ToQString(caption));
}

void TButton::Click() {
    if (OnClick) {
        Dispatch([this] { OnClick(this); });
    }
}
