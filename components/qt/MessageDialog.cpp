#include "components/MessageDialog.h"

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

#include "components/TApplication.h"
#include "components/qt/Centring.h"
#include "components/qt/MessageFont.h"
#include "components/qt/NeverMaximised.h"
#include "components/qt/QtApplication.h"
#include "components/qt/QtText.h"

void ShowMessageDialog(const AnsiString& text) {
    QDialog dialog(QtMainWindow(), Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    dialog.setWindowTitle(ToQString(Application->Title()));
    KeepNeverMaximised(&dialog);

    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    auto* label = new QLabel(ToQString(text), &dialog);  // owned by the dialog
    label->setObjectName(QStringLiteral("message"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    dialog.setFont(MessageFont());
    // As wide as its longest line, up to half the screen; a word-wrapping label
    // would otherwise choose a narrow column of its own.
    const int widest = QFontMetrics(label->font()).boundingRect(QRect(), 0, label->text()).width();
    label->setMinimumWidth(std::min(widest, screen.width() / 2));
    label->setMaximumWidth(screen.width() / 2);

    auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);  // owned by the dialog
    ok->setDefault(true);  // Enter; Esc rejects, which closes it the same way
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);

    auto* layout = new QVBoxLayout(&dialog);  // owned by the dialog
    layout->addWidget(label);
    layout->addWidget(ok, 0, Qt::AlignHCenter);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    dialog.adjustSize();
    dialog.move(CentredIn(screen, dialog.size()));
    dialog.exec();
}
