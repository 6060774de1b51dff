#include "components/TButton.h"

#include <QPushButton>

#include "components/Dispatch.h"
#include "components/QtText.h"

TButton::TButton(std::string name, QWidget* parent) : TWidgetControl(std::move(name), parent) {
    QtControl()->setAutoDefault(false);
    QObject::connect(QtControl(), &QPushButton::clicked, QtControl(), [this] { Click(); });
}

void TButton::SetCaption(const AnsiString& caption) {
    QtControl()->setText(ToQString(caption));
}

void TButton::Click() {
    FireEvent(OnClick, this);
}
