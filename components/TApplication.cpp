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
#include "components/NativeWindowWatch.h"
#include "components/NoQtSettings.h"
#include "components/QtText.h"
#include "components/RepaintTransfer.h"
#include "components/TForm.h"
#include "text/Cp932.h"

namespace {
// Qt keeps references to these for the application's lifetime. The program
// reads no command line, so Qt sees only a program name.
int qtArgc = 1;
char qtProgramName[] = "kulvet";
char* qtArgv[] = {qtProgramName, nullptr};
}  // namespace

TApplication* Application = nullptr;

TApplication::TApplication() : TComponent("Application") {
    Application = this;
    SetHandlerErrorSink([this](const std::exception& error) { ShowException(error); });
}

TApplication::~TApplication() {
    Finalize();
    SetHandlerErrorSink(nullptr);
    if (Application == this) {
        Application = nullptr;
    }
}

void TApplication::Initialize() {
    KeepQtSettingsOffDisk();
    SendRepaintsInTheRequest();
    if (QApplication::instance() == nullptr) {
        qtApplication_ = std::make_unique<QApplication>(qtArgc, qtArgv);
    }
    // The system's dialogs (the colour chooser) speak the system's language.
    if (systemTranslator_ == nullptr) {
        systemTranslator_ = std::make_unique<QTranslator>();
        if (systemTranslator_->load(QLocale::system(), QStringLiteral("qtbase"),
                                    QStringLiteral("_"),
                                    QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
            QCoreApplication::installTranslator(systemTranslator_.get());
        }
    }
    // Qt takes the direction from its translations, which mirrors the window
    // under Hebrew or Arabic; the layout reads left to right in every locale.
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    // The layout is drawn in the classic three-dimensional look.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Windows")));
    ConnectIdle();
}

void TApplication::ConnectIdle() {
    if (idleConnected_) {
        return;
    }
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    // aboutToBlock comes on every turn of a loop that may wait for events, just
    // before the turn handles all that is waiting; a message thus waits at most
    // one idle pass.
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, QApplication::instance(),
                     [this] { Idle(); });
    idleConnected_ = true;
}

void TApplication::Idle() {
    // An open menu runs a loop of its own on the platform this stands in for.
    if (IdleSuspended() || QApplication::activePopupWidget() != nullptr) {
        return;
    }
    bool done = true;  // an unbound event leaves it so: the loop waits
    FireEvent(OnIdle, this, done);
    if (!done) {
        QAbstractEventDispatcher::instance()->wakeUp();  // turn again at once
    }
}

TApplication::IdleSuspension::IdleSuspension() {
    ++Application->idleSuspensions_;
}

TApplication::IdleSuspension::~IdleSuspension() {
    if (--Application->idleSuspensions_ == 0) {
        QAbstractEventDispatcher::instance()->wakeUp();  // let the next turn run the idle event
    }
}

bool TApplication::IdleSuspended() const {
    return idleSuspensions_ > 0;
}

void TApplication::AddForm(std::unique_ptr<TForm> form) {
    TForm* added = form.get();
    forms_.push_back(std::move(form));
    if (added->Visible()) {
        added->Show();
    }
}

QWidget* TApplication::MainWindow() const {
    return MainForm() != nullptr ? MainForm()->Widget() : nullptr;
}

void TApplication::Run() {
    if (MainForm() == nullptr) {
        return;
    }
    // The main window destroyed by another client ends the program as closing it does.
    const NativeWindowWatch watch(*MainForm()->Widget(), [] { QApplication::quit(); });
    QApplication::exec();
}

void TApplication::ShowException(const std::exception& error) {
    IdleSuspension suspension;
    const AnsiString text = ErrorBoxText(AnsiFromUtf8(error.what()));
    QMessageBox box(QMessageBox::Critical, ToQString(title_), ToQString(text), QMessageBox::Ok,
                    MainWindow());
    box.exec();
}

void TApplication::DestroyForms() {
    forms_.clear();
}

void TApplication::Finalize() {
    DestroyForms();
    systemTranslator_.reset();
    qtApplication_.reset();
}
