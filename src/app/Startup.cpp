// Start-up and shut-down in their order, inside the one catch-all, and its unhandled-error routine.
#include "app/Startup.h"

#include <QApplication>
#include <QString>
#include <iostream>
#include <stdexcept>
#include <string>

#include "app/App.h"
#include "app/Dialogs.h"
#include "app/MenuBar1.h"
#include "app/Window1.h"
#include "platform/Errors.h"
#include "platform/FileType.h"
#include "scenario/FileTypes1.h"

namespace app {
namespace {

// What an error that reached the catch-all says, in the voice of every other message.
std::string Describe(std::exception_ptr error) {
    constexpr std::string_view kAction = "The tool";
    constexpr std::string_view kKept = "It changed no file.";
    try {
        // Rethrowing restores the stored exception's own type, so the handlers below can tell a
        // std::exception from anything else. Rethrowing a null pointer is undefined, so a null
        // error takes the throw on the next line and gets the unknown-error text.
        if (error) std::rethrow_exception(error);
        throw std::runtime_error("an unknown error stopped it");
    } catch (const std::exception& e) {
        return platform::ActionMessage(kAction, e, kKept);
    } catch (...) {
        return platform::ActionMessage(kAction, std::runtime_error("an unknown error stopped it"), kKept);
    }
}

}  // namespace

void LifeCycle::InitFileTypes() { scenario::FileTypes1::Initialize(); }

void LifeCycle::NewAppInstance() { App::Create().SetMenuBar(MenuBar1::Instance()); }

// The application installs no menu handlers of its own.
void LifeCycle::ApplicationAddMenuHandlers() {}

void LifeCycle::MakeDefaultView() { Window1::Instance(); }

int LifeCycle::Run() { return QApplication::exec(); }

void LifeCycle::UnhandledException(std::exception_ptr error) {
    ReportUnhandledException(error, HasWindowSystem(), std::cerr);
}

void LifeCycle::ReleaseWindows() { Window1::Release(); }

void LifeCycle::ReleaseMenuBar() { MenuBar1::Release(); }

void LifeCycle::ReleaseFileType() {
    scenario::FileTypes1::Release();
    platform::ClearFileTypeRegistry();
}

// The status starts at 1 and is replaced only when the event loop returns. If NewAppInstance
// throws, for example, the next three steps are skipped, the error is reported, the four releases
// still run and the result is 1.
int RunLifeCycle(LifeCycle& steps) {
    int status = 1;
    try {
        steps.InitFileTypes();
        steps.NewAppInstance();
        steps.ApplicationAddMenuHandlers();
        steps.MakeDefaultView();
        status = steps.Run();
    } catch (...) {
        steps.UnhandledException(std::current_exception());
        status = 1;
    }
    // These calls stand outside the try block so that they run after success and failure alike.
    // Each must therefore cope with a step that was never reached, as Window1::Release does when
    // there is no window.
    steps.ReleaseWindows();
    steps.ReleaseMenuBar();
    steps.ReleaseFileType();
    App::Release();
    return status;
}

// Qt widgets need a living QApplication. It is declared first and destroyed last, after
// RunLifeCycle has released the window.
int RunApplication(int& argc, char** argv) {
    QApplication application(argc, argv);
    LifeCycle steps;
    return RunLifeCycle(steps);
}

void ReportUnhandledException(std::exception_ptr error, bool windowSystem, std::ostream& err) noexcept {
    const std::string message = Describe(error);
    if (windowSystem) {
        try {
            CurrentDialogs().ShowMessage(nullptr, message);
            return;
        } catch (...) {
            // Fall through to standard error.
        }
    }
    try {
        err << "scnr-builder: " << message << '\n' << std::flush;
    } catch (...) {
    }
}

// Without a QApplication there is no platform to ask, so the answer is false before the name is
// read.
bool HasWindowSystem() {
    if (!qApp) return false;
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

}  // namespace app
