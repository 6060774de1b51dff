/*
 * Backs a label with a QLabel held by its control peer, and passes captions and the focus link on
 * to it.
 */
#include "components/TLabel.h"

#include <QLabel>

#include "components/qt/ControlPeer.h"
#include "components/qt/QtText.h"

namespace {
QLabel* LabelOf(const TLabel& label) {
    // The cast holds because the constructor below gives the peer a QLabel.
    return static_cast<QLabel*>(label.Peer().Widget());
}
}  // namespace

TLabel::TLabel(std::string name, TWinControl* parent)
    : TControl(std::move(name), parent,
               std::make_unique<TControlPeer>(new QLabel(ChildAreaOf(parent)))) {
    LabelOf(*this)->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Plain text, so that a caption with characters such as "<b>" is shown literally.
    LabelOf(*this)->setTextFormat(Qt::PlainText);
    LabelOf(*this)->setFocusPolicy(Qt::NoFocus);
}

void TLabel::SetCaption(const AnsiString& caption) {
    LabelOf(*this)->setText(ToQString(caption));
}

void TLabel::SetFocusControl(TWinControl* control) {
    LabelOf(*this)->setBuddy(control->Peer().Widget());
}
