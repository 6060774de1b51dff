#include "components/TApplication.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QStyleFactory>
#include <QTranslator>

#include "components/Dispatch.h"
#include "components/ErrorBox.h"
#include "components/TForm.h"
#include "components/qt/ControlPeer.h"
#include "components/qt/NativeWindowWatch.h"
#include "components/qt/NoQtSettings.h"
#include "components/qt/QtApplication.h"
#include "components/qt/QtText.h"
#include "components/qt/RepaintTransfer.h"
#include "text/Cp932.h"

namespace {
// Qt keeps references to these for the application's lifetime. The program
// reads no command line, so Qt sees only a program name.
int qtArgc = 1;
char qtProgramName[] = "kulvet";
char* qtArgv[] = {qtProgramName, nullptr};
}  // namespace

struct TApplication::Platform {
    std::unique_ptr<QApplication> application;  // null when a test's runs already
    std::unique_ptr<QTranslator> systemTranslator;
    bool idleConnected = false;
};

void TApplication::PlatformDeleter::operator()(Platform* platform) const {
    delete platform;
}

QWidget* QtMainWindow() {
    TForm* form = Application != nullptr ? Application->MainForm() : nullptr;
    return form != nullptr ? QtWidget(form) : nullptr;
}

void TApplication::Initialize() {
    KeepQtSettingsOffDisk();
    SendRepaintsInTheRequest();
    if (platform_ == nullptr) {
        platform_.reset(new Platform);
    }
    if (QApplication::instance() == nullptr) {
        platform_->application = std::make_unique<QApplication>(qtArgc, qtArgv);
    }
    // The system's dialogs (the colour chooser) speak the system's language.
    if (platform_->systemTranslator == nullptr) {
        platform_->systemTranslator = std::make_unique<QTranslator>();
        if (platform_->systemTranslator->load(QLocale::system(), QStringLiteral("qtbase"),
                                              QStringLiteral("_"),
                                              QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
            QCoreApplication::installTranslator(platform_->systemTranslator.get());
        }
    }
    // Qt takes the direction from its translations, which mirrors the window
    // under Hebrew or Arabic; the layout reads left to right in every locale.
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    // The layout is drawn in the classic three-dimensional look.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Windows")));
    if (!platform_->idleConnected) {
        // aboutToBlock comes on every turn of a loop that may wait for events,
        // just before the turn handles all that is waiting; a message thus
        // waits at most one idle pass.
        QObject::connect(QAbstractEventDispatcher::instance(),
                         &QAbstractEventDispatcher::aboutToBlock, QApplication::instance(),
                         [this] { Idle(); });
        platform_->idleConnected = true;
    }
}

void TApplication::Idle() {
    // An open menu runs a loop of its own on the platform this stands in for.
    if (IdleSuspended() || QApplication::activePopupWidget() != nullptr) {
        return;
    }
    bool done = true;  // an unbound event leaves it so: the loop waits
    FireEvent(OnIdle, this, done);
    if (!done) {
        WakeUp();  // turn again at once
    }
}

void TApplication::WakeUp() {
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) {
        dispatcher->wakeUp();
    }
}

void TApplication::Run() {
    if (MainForm() == nullptr) {
        return;
    }
    // The main window destroyed by another client ends the program as closing it does.
    const NativeWindowWatch watch(*QtMainWindow(), [] { QApplication::quit(); });
    QApplication::exec();
}

void TApplication::ShowException(const std::exception& error) {
    IdleSuspension suspension;
    const AnsiString text = ErrorBoxText(AnsiFromUtf8(error.what()));
    QMessageBox box(QMessageBox::Critical, ToQString(title_), ToQString(text), QMessageBox::Ok,
                    QtMainWindow());
    box.exec();
}

void TApplication::Finalize() {
    DestroyForms();
    if (platform_ != nullptr) {
        platform_->systemTranslator.reset();
        platform_->application.reset();
    }
}
