#include "components/qt/Accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include "components/qt/ControlArea.h"
#include "components/qt/EditWidget.h"

namespace {

// An edit field as a picture of its colour: no text to read or edit, a name,
// and a description its control writes when asked.
class PictureAccessible final : public QAccessibleWidget {
public:
    explicit PictureAccessible(EditWidget* edit) : QAccessibleWidget(edit, QAccessible::Graphic) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Description) {
            return static_cast<EditWidget*>(widget())->describePicture();
        }
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        // A swatch that refuses the caret is disabled as a field; as a picture
        // it is not, and a reader would call it unavailable.
        state.disabled = false;
        return state;
    }
};

// A client area whose children are the controls that show when the form does.
class ControlAreaAccessible final : public QAccessibleWidget {
public:
    explicit ControlAreaAccessible(ControlArea* area) : QAccessibleWidget(area) {}

    int childCount() const override { return static_cast<int>(Shown().size()); }

    QAccessibleInterface* child(int index) const override {
        const QList<QWidget*> shown = Shown();
        if (index < 0 || index >= shown.size()) {
            return nullptr;
        }
        return QAccessible::queryAccessibleInterface(shown.at(index));
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        if (child == nullptr || !child->object()->isWidgetType()) {
            return -1;
        }
        return static_cast<int>(Shown().indexOf(static_cast<QWidget*>(child->object())));
    }

private:
    QList<QWidget*> Shown() const {
        QList<QWidget*> shown;
        for (QObject* child : widget()->children()) {
            if (child->isWidgetType()) {
                auto* control = static_cast<QWidget*>(child);
                if (!control->isWindow() && control->isVisibleTo(widget())) {
                    shown.append(control);
                }
            }
        }
        return shown;
    }
};

QAccessibleInterface* Presentation(const QString& className, QObject* object) {
    if (auto* edit = qobject_cast<EditWidget*>(object); edit != nullptr && edit->describePicture) {
        return new PictureAccessible(edit);  // owned by Qt's accessibility cache
    }
    if (auto* area = dynamic_cast<ControlArea*>(object)) {
        return new ControlAreaAccessible(area);  // owned by Qt's accessibility cache
    }
    // A form's window is a plain widget, which Qt would present as a client
    // area inside nothing: a reader would not call it a window.
    if (className == QLatin1String("QWidget") && static_cast<QWidget*>(object)->isWindow()) {
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    }
    return nullptr;
}

}  // namespace

void InstallAccessibleFactory() {
    static const bool installed = (QAccessible::installFactory(&Presentation), true);
    static_cast<void>(installed);
}
