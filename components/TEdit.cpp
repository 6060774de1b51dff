#include "components/TEdit.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>

#include "components/Cp932Validator.h"
#include "components/DescriptionNotice.h"
#include "components/Dispatch.h"
#include "components/EditWidget.h"
#include "components/QtText.h"
#include "components/ShortCut.h"
#include "components/SystemColors.h"

TEdit::TEdit(std::string name, QWidget* parent)
    : TWidgetControl(std::move(name), parent),
      edit_(QtControl()),
      color_(clWindow),
      fontColor_(clWindowText) {
    edit_->setValidator(new Cp932Validator(edit_));
    QObject::connect(edit_, &QLineEdit::textChanged, edit_, [this] { FireEvent(OnChange, this); });
    edit_->onKeyRelease = [this](QKeyEvent* event) {
        Word key = VirtualKeyOf(event->key());
        FireEvent(OnKeyUp, this, key, ShiftStateOf(event->modifiers()));
    };
    edit_->onClick = [this] { FireEvent(OnClick, this); };
    ApplyPalette();
}

TEdit::~TEdit() = default;

AnsiString TEdit::Text() const {
    return FromQString(edit_->text());
}

void TEdit::SetText(const AnsiString& text) {
    if (text != Text()) {
        edit_->setText(ToQString(text));
    }
}

void TEdit::SetColor(TColor color) {
    if (color != color_) {
        color_ = color;
        if (notice_) {
            edit_->SetPictureColor(ToQColor(color_));
            notice_->Changed();
        } else {
            ApplyPalette();
        }
    }
}

void TEdit::SetFontColor(TColor color) {
    if (color != fontColor_) {
        fontColor_ = color;
        ApplyPalette();
    }
}

void TEdit::ApplyPalette() {
    QPalette palette = edit_->palette();
    // Every group, the disabled one included: a disabled field keeps its colour.
    // A picture paints its colour beneath the line edit's own drawing.
    const QColor base = notice_ ? QColor(Qt::transparent) : ToQColor(color_);
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Base, base);
        palette.setColor(group, QPalette::Text, ToQColor(fontColor_));
    }
    edit_->setPalette(palette);
}

void TEdit::SetCtl3D(bool ctl3D) {
    edit_->SetFlat(!ctl3D);
}

void TEdit::ShowAsPicture(std::function<AnsiString(TColor)> describe,
                          std::chrono::milliseconds noticeInterval) {
    // Described as painted: a system colour by the palette, an unknown index as black.
    edit_->describePicture = [this, describe = std::move(describe)] {
        return ToQString(describe(FromQColor(ToQColor(color_))));
    };
    notice_ = std::make_unique<DescriptionNotice>(edit_, noticeInterval);
    edit_->SetPictureColor(ToQColor(color_));
    ApplyPalette();
}

void TEdit::SelectAll() {
    edit_->selectAll();
}
void TEdit::CopyToClipboard() {
    edit_->copy();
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
        edit_->insert(text);
    }
}
void TEdit::MoveCaretToEnd() {
    edit_->end(false);
}
