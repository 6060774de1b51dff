/*
 * Backs TButton with a QPushButton whose clicked signal calls Click(). The constructor creates
 * that widget, which is what makes the cast in ButtonOf valid.
 */
#include "components/TButton.h"

#include <QPushButton>

#include "components/qt/ControlPeer.h"
#include "components/qt/QtText.h"

namespace {
QPushButton* ButtonOf(const TButton& button) {
    return static_cast<QPushButton*>(button.Peer().Widget());
}
}  // namespace

TButton::TButton(std::string name, TWinControl* parent)
    : TWinControl(std::move(name), parent,
                  std::make_unique<TControlPeer>(new QPushButton(ChildAreaOf(parent)))) {
    ButtonOf(*this)->setAutoDefault(false);
    QObject::connect(ButtonOf(*this), &QPushButton::clicked, ButtonOf(*this), [this] { Click(); });
}

void TButton::SetCaption(const AnsiString& caption) {
    // Qt takes a single "&" here as a mnemonic marker and "&&" as a literal ampersand.
    ButtonOf(*this)->setText(ToQString(caption));
}
