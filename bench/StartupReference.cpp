// The floor the start-up benchmark measures against: a bare Qt Widgets window
// with the controls, style and font of Kulvet's window, built straight on Qt
// with nothing of ours in between.

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QStyleFactory>
#include <QVBoxLayout>

namespace {

// Captions in IPAPGothic, the fields in IPAGothic, as in Kulvet's window.
QFont Font(int pixels, const QString& standIn = QStringLiteral("IPAPGothic")) {
    // Qt tries the families in order, so `standIn` is used only where neither name of the MS font
    // is installed.
    QFont font;
    font.setFamilies({QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("MS PGothic"), standIn});
    // The size is in pixels, not points, so the text keeps its proportion to the fixed pixel
    // geometry in main.
    font.setPixelSize(pixels);
    return font;
}

// `Widget` needs a constructor taking a text and a parent, which QLabel, QLineEdit and QPushButton
// all have. The position counts from the parent's top left corner.
template <typename Widget>
Widget* Place(QWidget* parent, const char* text, int x, int y, int width, int height) {
    auto* widget = new Widget(QString::fromUtf8(text), parent);  // owned by the parent
    widget->setGeometry(x, y, width, height);
    return widget;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // The application takes ownership of the style.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Windows")));

    // CustomizeWindowHint turns off the default title bar set, leaving just the hints listed here,
    // so there is no maximize button. Declared after `application`, the window is destroyed before
    // it, as Qt requires of widgets.
    QWidget window(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                                Qt::WindowCloseButtonHint);
    window.setWindowTitle(QStringLiteral("Kulvet"));
    // Child widgets inherit this font, so the labels and buttons below set none of their own
    // unless they differ.
    window.setFont(Font(12));
    auto* layout = new QVBoxLayout(&window);
    // Without margins or spacing the client area starts right under the menu bar and spans the
    // full width, so the coordinates below hold as given.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QMenuBar(&window);
    layout->setMenuBar(bar);
    auto* client = new QWidget(&window);
    layout->addWidget(client, 1);

    bar->addAction(QString::fromUtf8("終了"))->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
    QMenu* edit = bar->addMenu(QString::fromUtf8("編集"));
    bar->addAction(QString::fromUtf8("ﾊﾞｰｼﾞｮﾝ"));
    edit->addAction(QString::fromUtf8("取得"))->setShortcut(QKeySequence(Qt::Key_F1));
    edit->addSeparator();
    edit->addAction(QString::fromUtf8("コピー 【#000000】"))->setShortcut(QKeySequence::Copy);
    edit->addAction(QString::fromUtf8("貼り付け"))->setShortcut(QKeySequence::Paste);
    edit->addSeparator();
    edit->addAction(QString::fromUtf8("明るく"))
        ->setShortcut(QKeySequence(QStringLiteral("Ctrl+[")));
    edit->addAction(QString::fromUtf8("暗く"))->setShortcut(QKeySequence(QStringLiteral("Ctrl+]")));
    edit->addAction(QString::fromUtf8("Webｶﾗｰへ"))
        ->setShortcut(QKeySequence(QStringLiteral("Ctrl+W")));
    edit->addAction(QString::fromUtf8("ｶﾗｰﾀﾞｲｱﾛｸﾞ"))
        ->setShortcut(QKeySequence(QStringLiteral("Ctrl+S")));

    Place<QLabel>(client, "(R)", 118, 34, 16, 12);
    Place<QLabel>(client, "(G)", 150, 34, 16, 12);
    Place<QLabel>(client, "(B)", 184, 34, 16, 12);
    Place<QLabel>(client, "↓", 10, 30, 16, 16)->setFont(Font(16));
    Place<QLabel>(client, "取得(F1)", 24, 32, 45, 12);
    const QFont fieldFont = Font(12, QStringLiteral("IPAGothic"));
    Place<QLineEdit>(client, "0", 114, 48, 25, 20)->setFont(fieldFont);
    Place<QLineEdit>(client, "0", 146, 48, 25, 20)->setFont(fieldFont);
    Place<QLineEdit>(client, "0", 180, 48, 25, 20)->setFont(fieldFont);
    Place<QLineEdit>(client, "#000000", 34, 8, 57, 20)->setFont(fieldFont);
    QLineEdit* code = Place<QLineEdit>(client, "", 34, 48, 57, 20);
    code->setFont(fieldFont);
    // The window is not shown yet; Qt remembers the focus and applies it once the window becomes
    // active.
    code->setFocus();
    Place<QLineEdit>(client, "", 5, 9, 25, 18)->setEnabled(false);
    Place<QLineEdit>(client, "", 5, 49, 25, 18);
    Place<QPushButton>(client, "明るく", 98, 8, 40, 20);
    Place<QPushButton>(client, "暗く", 138, 8, 40, 20);
    // An explicitly hidden child stays hidden when its window is shown.
    Place<QPushButton>(client, "New", 64, 64, 33, 17)->hide();
    Place<QPushButton>(client, "Webｶﾗｰ", 184, 8, 50, 20);

    // The client area is 79 pixels high and the menu bar comes on top: a bar 20 pixels high at
    // this width gives a window of 243 by 99.
    window.resize(243, 79 + bar->heightForWidth(243));
    window.show();
    return QApplication::exec();
}
