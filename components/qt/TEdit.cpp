#include "components/TEdit.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>

#include <memory>

#include "components/Dispatch.h"
#include "components/qt/ControlPeer.h"
#include "components/qt/Cp932Validator.h"
#include "components/qt/DescriptionNotice.h"
#include "components/qt/EditWidget.h"
#include "components/qt/QtColor.h"
#include "components/qt/QtKeys.h"
#include "components/qt/QtText.h"

namespace {

class EditPeer final : public TControlPeer {
public:
    explicit EditPeer(QWidget* parent) : TControlPeer(new EditWidget(parent)) {}

    EditWidget* Edit() const { return static_cast<EditWidget*>(Widget()); }
    FontUse UseOfFont() const override { return FontUse::Field; }

    // While the field is a picture.
    std::unique_ptr<DescriptionNotice> notice;
};

EditPeer& PeerOf(const TEdit& edit) {
    return static_cast<EditPeer&>(edit.Peer());
}

// A picture paints its colour beneath the line edit's own drawing.
void ApplyPalette(const TEdit& control) {
    EditWidget* edit = PeerOf(control).Edit();
    QPalette palette = edit->palette();
    // Every group, the disabled one included: a disabled field keeps its colour.
    const QColor base =
        PeerOf(control).notice ? QColor(Qt::transparent) : ToQColor(control.Color());
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Base, base);
        palette.setColor(group, QPalette::Text, ToQColor(control.FontColor()));
    }
    edit->setPalette(palette);
}

}  // namespace

TEdit::TEdit(std::string name, TWinControl* parent)
    : TWinControl(std::move(name), parent, std::make_unique<EditPeer>(ChildAreaOf(parent))) {
    EditWidget* edit = PeerOf(*this).Edit();
    edit->setValidator(new Cp932Validator(edit));  // owned by the widget
    QObject::connect(edit, &QLineEdit::textChanged, edit, [this] { FireEvent(OnChange, this); });
    edit->onKeyRelease = [this](QKeyEvent* event) {
        Word key = VirtualKeyOf(event->key());
        FireEvent(OnKeyUp, this, key, ShiftStateOf(event->modifiers()));
    };
    edit->onClick = [this] { FireEvent(OnClick, this); };
    if (parent != nullptr) {
        edit->setFont(QtFont(parent->Font(), FontUse::Field));
    }
    ApplyPalette(*this);
}

AnsiString TEdit::Text() const {
    return FromQString(PeerOf(*this).Edit()->text());
}

void TEdit::WriteText(const AnsiString& text) {
    PeerOf(*this).Edit()->setText(ToQString(text));
}

void TEdit::ColorChanged() {
    EditPeer& peer = PeerOf(*this);
    if (peer.notice) {
        peer.Edit()->SetPictureColor(ToQColor(color_));
        peer.notice->Changed();
    } else {
        ApplyPalette(*this);
    }
}

void TEdit::FontColorChanged() {
    ApplyPalette(*this);
}

void TEdit::SetCtl3D(bool ctl3D) {
    PeerOf(*this).Edit()->SetFlat(!ctl3D);
}

void TEdit::ShowAsPicture(std::function<AnsiString(TColor)> describe,
                          std::chrono::milliseconds noticeInterval) {
    EditPeer& peer = PeerOf(*this);
    // Described as painted: a system colour by the palette, an unknown index as black.
    peer.Edit()->describePicture = [this, describe = std::move(describe)] {
        return ToQString(describe(FromQColor(ToQColor(color_))));
    };
    peer.notice = std::make_unique<DescriptionNotice>(peer.Edit(), noticeInterval);
    peer.Edit()->SetPictureColor(ToQColor(color_));
    ApplyPalette(*this);
}

void TEdit::SelectAll() {
    PeerOf(*this).Edit()->selectAll();
}
void TEdit::CopyToClipboard() {
    PeerOf(*this).Edit()->copy();
}
void TEdit::PasteFromClipboard() {
    // An edit control pastes text only. Qt's own paste replaces the selection
    // with whatever the clipboard answers, nothing included, which would empty
    // the field when the clipboard holds no text (an image, no owner, or an
    // owner that never answers).
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (data == nullptr || !data->hasText()) {
        return;
    }
    const QString text = data->text();
    if (!text.isEmpty()) {
        PeerOf(*this).Edit()->insert(text);
    }
}
void TEdit::MoveCaretToEnd() {
    PeerOf(*this).Edit()->end(false);
}
