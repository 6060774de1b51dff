/*
 * Routes Qt's clicked signal through Click() to OnClick, so a press and a call from code run the
 * same handler.
 */
#include "components/TButton.h"

#include <QPushButton>

#include "components/Dispatch.h"

TButton::TButton(std::string name, QWidget* parent) : TCaptionControl(std::move(name), parent) {
    QtControl()->setAutoDefault(false);
    QObject::connect(QtControl(), &QPushButton::clicked, QtControl(), [this] { Click(); });
}

void TButton::Click() {
    FireEvent(OnClick, this);
}
