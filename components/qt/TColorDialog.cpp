#include "components/TColorDialog.h"

#include <QColorDialog>
#include <QGuiApplication>
#include <QScreen>

#include "components/TApplication.h"
#include "components/TForm.h"
#include "components/qt/Centring.h"
#include "components/qt/ControlPeer.h"
#include "components/qt/QtColor.h"

bool TColorDialog::Execute(const TForm* ownerForm) {
    QWidget* owner = ownerForm != nullptr ? QtWidget(ownerForm) : nullptr;
    // The dialog's loop stands for the system's own: the idle event rests meanwhile.
    TApplication::IdleSuspension suspension;

    // Qt keeps custom colours in one global table that the dialog changes at
    // once; ours are put in before and taken back only on confirmation.
    for (int i = 0; i < 16; ++i) {
        QColorDialog::setCustomColor(i, ToQColor(customColors_[static_cast<std::size_t>(i)]));
    }
    QColorDialog dialog(ToQColor(color_), owner);
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    dialog.adjustSize();

    // Centred across the owner's monitor, a third of the way down.
    const QScreen* screen = owner != nullptr ? owner->screen() : QGuiApplication::primaryScreen();
    dialog.move(CentredIn(screen->geometry(), dialog.frameSize().expandedTo(dialog.size()), 3));

    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    color_ = FromQColor(dialog.selectedColor());
    for (int i = 0; i < 16; ++i) {
        customColors_[static_cast<std::size_t>(i)] = FromQColor(QColorDialog::customColor(i));
    }
    return true;
}
