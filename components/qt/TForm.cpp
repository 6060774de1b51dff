/*
 * Gives a form its top-level window: a menu bar above a ControlArea, held through a FormPeer that
 * hands out the area as the parent for child controls. The window also filters the application's
 * events, turning key presses meant for it into shortcut codes for TForm::HandleShortCut.
 * Construction leaves the form hidden; Show centres it the first time, shows it and places the
 * focus.
 */
#include "components/TForm.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

#include "components/TMenu.h"
#include "components/qt/Accessibility.h"
#include "components/qt/Centring.h"
#include "components/qt/ControlArea.h"
#include "components/qt/ControlPeer.h"
#include "components/qt/MenuBar.h"
#include "components/qt/NeverMaximised.h"
#include "components/qt/PhysicalKey.h"
#include "components/qt/QtColor.h"
#include "components/qt/QtText.h"

namespace {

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
        // Filtering at the application lets shortcuts be tried before the focused widget sees the
        // key, whichever child has the focus.
        QApplication::instance()->installEventFilter(this);
        KeepNeverMaximised(this);
    }

    QMenuBar* MenuBar() const { return menuBar_; }
    QWidget* Client() const { return client_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Qt delivers key events to QWindow objects too, and the cast below needs a widget.
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) {
            return false;
        }
        // Only keys for this window, and none while a modal box or a menu is open.
        const auto* widget = static_cast<QWidget*>(watched);
        if (widget->window() != this || QApplication::activeModalWidget() != nullptr ||
            QApplication::activePopupWidget() != nullptr) {
            return false;
        }
        // True ends the key press here; false lets it go on to the widget as typing.
        return form_.HandleShortCut(ShortCutsOf(*static_cast<QKeyEvent*>(event)));
    }

private:
    // Not owned; the form deletes this window in its destructor, so the reference outlasts its
    // use.
    TForm& form_;
    QMenuBar* menuBar_;
    QWidget* client_;
};

class FormPeer final : public TControlPeer {
public:
    explicit FormPeer(TForm& form) : TControlPeer(new FormWindow(form)) {}

    FormWindow* Window() const { return static_cast<FormWindow*>(Widget()); }
    QWidget* ChildArea() const override { return Window()->Client(); }
    // Makes TControl::SetVisible record the flag without touching the window, which Show brings
    // up.
    bool ShowsWhenVisible() const override { return false; }
};

FormWindow* WindowOf(const TForm& form) {
    return static_cast<FormPeer&>(form.Peer()).Window();
}

}  // namespace

// The peer is built before the form's own base class, so FormWindow's constructor may store the
// form reference but not call through it.
TForm::TForm(std::string name, TComponent*)
    : TWinControl(std::move(name), nullptr, std::make_unique<FormPeer>(*this)) {
    InstallAccessibleFactory();
    // A form is shown when the application creates it, if its Visible says so.
    SetVisible(false);
}

TForm::~TForm() {
    // The window and its widgets go first, while the components they would
    // still reach exist.
    delete WindowOf(*this);
}

void TForm::SetCaption(const AnsiString& caption) {
    WindowOf(*this)->setWindowTitle(ToQString(caption));
}

void TForm::ResizeToClient() {
    // Qt's window size excludes the frame and caption but includes the menu bar,
    // whose real height follows the font and the width it wraps in.
    int menuBarHeight = 0;
    if (menu_ != nullptr) {
        const QMenuBar* bar = WindowOf(*this)->MenuBar();
        // With a client height of 300 and a bar 22 high, the window becomes 322 high and the
        // controls keep their full 300.
        menuBarHeight = std::max(bar->heightForWidth(ClientWidth()), bar->sizeHint().height());
    }
    WindowOf(*this)->resize(ClientWidth(), ClientHeight() + menuBarHeight);
}

void TForm::SetColor(TColor color) {
    // Starting from the current palette keeps its other roles. The Window role is what the
    // window's automatic background fill paints.
    QPalette palette = WindowOf(*this)->palette();
    palette.setColor(QPalette::Window, ToQColor(color));
    WindowOf(*this)->setPalette(palette);
}

void TForm::AttachMenu() {
    // Needs menu_ to be set already, as it is dereferenced unchecked.
    BuildMenuBar(*menu_, WindowOf(*this)->MenuBar());
}

void TForm::Show() {
    FormWindow* window = WindowOf(*this);
    // A later Show leaves the window where the user has moved it.
    if (!centred_) {
        centred_ = true;
        window->move(CentredIn(QGuiApplication::primaryScreen()->geometry(), {Width(), Height()}));
    }
    window->show();
    // Focus already given to a widget in the client area is kept, so showing the form again does
    // not send it back to the first control.
    if (TControl* first = FirstTabStop();
        first != nullptr && window->Client()->focusWidget() == nullptr) {
        QtWidget(first)->setFocus(Qt::TabFocusReason);
    }
}

void TForm::Close() {
    WindowOf(*this)->close();
}

void TForm::ApplyTabOrder() {
    const std::vector<TControl*> controls = ControlsInTabOrder();
    // Each call places the second widget right after the first, so the pairs must run front to
    // back: A-B, then B-C. With fewer than two controls nothing is done.
    for (std::size_t i = 1; i < controls.size(); ++i) {
        QWidget::setTabOrder(QtWidget(controls[i - 1]), QtWidget(controls[i]));
    }
}
