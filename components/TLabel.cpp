/*
 * Sets up a QLabel so that markup in a caption shows as typed, and ties it to a control as its
 * buddy.
 */
#include "components/TLabel.h"

#include <QLabel>

TLabel::TLabel(std::string name, QWidget* parent) : TCaptionControl(std::move(name), parent) {
    QtControl()->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QtControl()->setTextFormat(Qt::PlainText);
    QtControl()->setFocusPolicy(Qt::NoFocus);
}

void TLabel::SetFocusControl(TControl* control) {
    QtControl()->setBuddy(control->Widget());
}
