/*
 * Builds a top-level window from a menu bar and a client area, sizes it from classic outer
 * metrics, and offers key presses to the menu before the focused control. An application-wide
 * event filter passes a key to the form, which looks it up in the attached menu and clicks the
 * item found. SetOuterSize and SetMenu both end in ResizeToClient, so they can come in either
 * order. Controls created after ApplyTabOrder need another call to take their place.
 */
#include "components/TForm.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

#include "components/Accessibility.h"
#include "components/Centring.h"
#include "components/ControlArea.h"
#include "components/PhysicalKey.h"
#include "components/QtText.h"
#include "components/SystemColors.h"
#include "components/TControl.h"
#include "components/TMenu.h"

namespace {
// Classic window metrics at 96 dpi, in which the layout gives its outer size.
constexpr int kFrame = 4;
constexpr int kCaption = 18;
constexpr int kMenuBar = 20;
}  // namespace

class FormWindow final : public QWidget {
public:
    explicit FormWindow(TForm& form)
        : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                               Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                               Qt::WindowCloseButtonHint),
          form_(form),
          menuBar_(new QMenuBar(this)),  // owned by this window
          client_(new ControlArea(this)) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->setMenuBar(menuBar_);
        layout->addWidget(client_, 1);
        setAutoFillBackground(true);
        // A filter on the application sees a key before the receiving widget does, whichever child
        // has the focus.
        QApplication::instance()->installEventFilter(this);
    }

    QMenuBar* MenuBar() const { return menuBar_; }
    QWidget* Client() const { return client_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Qt delivers a key press to the native window object first, which is not a widget;
        // passing over it leaves the match to the widget's own event.
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) {
            return false;
        }
        // Only keys for this window, and none while a modal box or a menu is open.
        const auto* widget = static_cast<QWidget*>(watched);
        if (widget->window() != this || QApplication::activeModalWidget() != nullptr ||
            QApplication::activePopupWidget() != nullptr) {
            return false;
        }
        return form_.HandleShortCut(*static_cast<QKeyEvent*>(event));
    }

private:
    TForm& form_;
    QMenuBar* menuBar_;
    QWidget* client_;
};

TForm::TForm(std::string name, TComponent*)
    : TComponent(std::move(name)), window_(std::make_unique<FormWindow>(*this)) {
    InstallAccessibleFactory();
}

TForm::~TForm() = default;

QWidget* TForm::Widget() const {
    return window_.get();
}
QWidget* TForm::Client() const {
    return window_->Client();
}

void TForm::SetCaption(const AnsiString& caption) {
    window_->setWindowTitle(ToQString(caption));
}

void TForm::SetOuterSize(int width, int height) {
    width_ = width;
    height_ = height;
    ResizeToClient();
}

int TForm::ClientWidth() const {
    return width_ - 2 * kFrame;
}
// An outer height of 300 gives 300 - 2 * 4 - 18 - 20 = 254. The menu bar's 20 comes off even when
// no menu is attached.
int TForm::ClientHeight() const {
    return height_ - 2 * kFrame - kCaption - kMenuBar;
}

void TForm::ResizeToClient() {
    // Qt's window size excludes the frame and caption but includes the menu bar,
    // whose real height follows the font and the width it wraps in.
    int menuBarHeight = 0;
    if (menu_ != nullptr) {
        const QMenuBar* bar = window_->MenuBar();
        // Taking the larger value leaves room for a bar that wraps onto a second row. With a
        // client height of 254 and a bar of 24, the window becomes 278 high and the client area
        // keeps its 254.
        menuBarHeight = std::max(bar->heightForWidth(ClientWidth()), bar->sizeHint().height());
    }
    window_->resize(ClientWidth(), ClientHeight() + menuBarHeight);
}

void TForm::SetColor(TColor color) {
    QPalette palette = window_->palette();
    palette.setColor(QPalette::Window, ToQColor(color));
    window_->setPalette(palette);
}

void TForm::SetFont(const QFont& font) {
    window_->setFont(font);
}

// The menu is not owned and must not be null. It needs its items beforehand, since Attach walks
// them just once.
void TForm::SetMenu(TMainMenu* menu) {
    menu_ = menu;
    menu_->Attach(window_->MenuBar());
    ResizeToClient();
}

void TForm::Show() {
    if (!centred_) {
        centred_ = true;
        window_->move(CentredIn(QGuiApplication::primaryScreen()->geometry(), {width_, height_}));
    }
    window_->show();
    // focusWidget() also reports a child given the focus while the window was hidden, so a choice
    // made before Show is kept.
    if (TControl* first = FirstTabStop(); first != nullptr && Client()->focusWidget() == nullptr) {
        first->Widget()->setFocus(Qt::TabFocusReason);
    }
}

void TForm::Close() {
    window_->close();
}

namespace {
std::vector<TControl*> ControlsInTabOrder(
    const std::vector<std::unique_ptr<TComponent>>& components) {
    std::vector<TControl*> controls;
    for (const auto& component : components) {
        auto* control = dynamic_cast<TControl*>(component.get());
        // A negative order, which is the default, keeps a control out of the sequence.
        if (control != nullptr && control->TabOrder() >= 0) {
            controls.push_back(control);
        }
    }
    // Stable, so controls with equal orders stay in order of creation: orders 2, 0, 2 give the
    // second control, then the first, then the third.
    std::stable_sort(controls.begin(), controls.end(),
                     [](TControl* a, TControl* b) { return a->TabOrder() < b->TabOrder(); });
    return controls;
}
}  // namespace

void TForm::ApplyTabOrder() {
    const std::vector<TControl*> controls = ControlsInTabOrder(components_);
    // Each call places one control right after its predecessor, so the pairs must be linked from
    // front to back.
    for (std::size_t i = 1; i < controls.size(); ++i) {
        QWidget::setTabOrder(controls[i - 1]->Widget(), controls[i]->Widget());
    }
}

TControl* TForm::FirstTabStop() const {
    for (TControl* control : ControlsInTabOrder(components_)) {
        if (control->TabStop() && control->Visible() && control->Enabled()) {
            return control;
        }
    }
    return nullptr;
}

bool TForm::HandleShortCut(const QKeyEvent& key) {
    if (menu_ == nullptr) {
        return false;
    }
    // One key press can yield several codes; the first that matches an item wins.
    for (const TShortCut shortCut : ShortCutsOf(key)) {
        if (TMenuItem* item = menu_->FindShortCut(shortCut)) {
            item->Click();
            return true;  // a matched key-down goes no further
        }
    }
    return false;
}
