#pragma once
// The program's life cycle: start-up in a fixed order inside one catch-all, the event loop, and
// shut-down in the reverse order of what start-up made, whatever happened before.
#include <exception>
#include <iosfwd>

namespace app {

// The steps, each overridable so tests can watch the order and make a step fail.
class LifeCycle {
public:
    virtual ~LifeCycle() = default;
    virtual void InitFileTypes();
    virtual void NewAppInstance();
    virtual void ApplicationAddMenuHandlers();
    virtual void MakeDefaultView();
    virtual int Run();  // the event loop; its status
    virtual void UnhandledException(std::exception_ptr error);
    virtual void ReleaseWindows();
    virtual void ReleaseMenuBar();
    virtual void ReleaseFileType();
};

// Runs the life cycle inside an existing QApplication. Returns the event loop's status, or 1
// when an exception reached the catch-all.
int RunLifeCycle(LifeCycle& steps);

// The whole program: creates the QApplication and runs the life cycle.
int RunApplication(int& argc, char** argv);

// The unhandled-exception routine: a message box when a window system is there, otherwise a
// line on `err`.
void ReportUnhandledException(std::exception_ptr error, bool windowSystem, std::ostream& err) noexcept;

// Whether the application shows windows to a user (false offscreen and without a display).
bool HasWindowSystem();

}  // namespace app
