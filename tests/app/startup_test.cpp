// The life cycle: start-up order, the event loop's status, the catch-all, and shut-down in order
// whatever happened; the unhandled-exception routine's two outputs.
#include <QAction>
#include <QCoreApplication>
#include <QTimer>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/Startup.h"
#include "AppTesting.h"

namespace {

using apptest::AppTest;

// Records each step, checks what must already exist when it runs, and fails the step named.
class RecordingLifeCycle final : public app::LifeCycle {
public:
    // The name of the step that should throw. Left unset it matches no step, and the run goes
    // through.
    std::string failAt;
    std::vector<std::string> calls;
    std::vector<std::string> unhandled;
    // Runs inside the live event loop, so it can inspect the finished window and must also be what
    // ends the loop.
    std::function<void()> inLoop;  // posted to the event loop before it starts

    void InitFileTypes() override { Step("InitFileTypes", [&] { LifeCycle::InitFileTypes(); }); }
    void NewAppInstance() override {
        Step("NewAppInstance", [&] {
            // The file type must be there before the application object is made.
            EXPECT_NE(scenario::FileTypes1::Scnr(), nullptr);
            LifeCycle::NewAppInstance();
        });
    }
    void ApplicationAddMenuHandlers() override {
        Step("ApplicationAddMenuHandlers", [&] { LifeCycle::ApplicationAddMenuHandlers(); });
    }
    void MakeDefaultView() override {
        Step("MakeDefaultView", [&] {
            // By now the menu bar must exist and the window must not. The window test in the loop
            // later finds this same bar as the window's menu widget.
            EXPECT_NE(app::App::Instance()->MenuBar(), nullptr);
            EXPECT_EQ(app::Window1::Existing(), nullptr);
            LifeCycle::MakeDefaultView();
        });
    }
    int Run() override {
        int status = -1;
        Step("Run", [&] {
            // The zero timer has to be set before LifeCycle::Run, which returns only when the loop
            // ends. The callback fires once the loop handles events.
            if (inLoop) QTimer::singleShot(0, inLoop);
            status = LifeCycle::Run();
        });
        return status;
    }
    void UnhandledException(std::exception_ptr error) override {
        // This routine and the three releases push their names directly instead of going through
        // Step, so failAt cannot make them throw.
        calls.push_back("UnhandledException");
        try {
            // Rethrowing is the way to reach the text inside an exception_ptr. The tests make
            // steps fail with runtime_error, which the handler below catches.
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            unhandled.push_back(e.what());
        }
    }
    void ReleaseWindows() override {
        calls.push_back("ReleaseWindows");
        LifeCycle::ReleaseWindows();
        // Checked after the base call, so it proves that the release itself removed the window.
        EXPECT_EQ(app::Window1::Existing(), nullptr);
    }
    void ReleaseMenuBar() override {
        calls.push_back("ReleaseMenuBar");
        LifeCycle::ReleaseMenuBar();
        EXPECT_EQ(app::MenuBar1::Existing(), nullptr);
    }
    void ReleaseFileType() override {
        calls.push_back("ReleaseFileType");
        EXPECT_EQ(app::MenuBar1::Existing(), nullptr);  // the bar goes before the file type
        LifeCycle::ReleaseFileType();
    }

private:
    // The name is recorded before the throw, so a failing step still appears in calls. The throw
    // comes before the body, so none of that step's real work has been done when the catch-all
    // takes over.
    template <class F>
    void Step(const std::string& name, F&& body) {
        calls.push_back(name);
        if (name == failAt) throw std::runtime_error("failed in " + name);
        body();
    }
};

class LifeCycleTest : public AppTest {
protected:
    // This replaces AppTest's own SetUp, which is not called for these tests.
    void SetUp() override { apptest::EndRun(); }  // start-up registers the file type itself
};

// Holds after a normal run and after a failed one, including a failure so early that some of these
// objects were never made.
void ExpectAllReleased() {
    EXPECT_EQ(app::Window1::Existing(), nullptr);
    EXPECT_EQ(app::MenuBar1::Existing(), nullptr);
    EXPECT_EQ(app::App::Instance(), nullptr);
    EXPECT_EQ(scenario::FileTypes1::Scnr(), nullptr);
    EXPECT_TRUE(platform::RegisteredFileTypes().empty());
}

// Five start-up and loop steps, then three releases. The failure test below cuts this list at the
// failing step to build what it expects.
const std::vector<std::string> kFullRun = {
    "InitFileTypes", "NewAppInstance", "ApplicationAddMenuHandlers", "MakeDefaultView", "Run",
    "ReleaseWindows", "ReleaseMenuBar", "ReleaseFileType"};

TEST_F(LifeCycleTest, QuitEndsTheLoopAndShutDownRunsInOrder) {
    RecordingLifeCycle steps;
    // These checks see the state that exists only while the loop runs. Triggering Quit comes last,
    // because it ends the loop and lets RunLifeCycle go on to the releases.
    steps.inLoop = [] {
        app::Window1* window = app::Window1::Existing();
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->menuWidget(), app::App::Instance()->MenuBar());
        EXPECT_EQ(window->menuWidget(), app::MenuBar1::Existing());
        EXPECT_TRUE(window->State().SyntaxByIdent.empty());
        ASSERT_NE(scenario::FileTypes1::Scnr(), nullptr);
        EXPECT_TRUE(scenario::FileTypes1::Scnr()->Registered());
        EXPECT_EQ(platform::RegisteredFileTypes().size(), 1u);
        window->FileQuit()->trigger();
    };
    EXPECT_EQ(app::RunLifeCycle(steps), 0);
    EXPECT_EQ(steps.calls, kFullRun);
    EXPECT_TRUE(steps.unhandled.empty());
    ExpectAllReleased();
}

TEST_F(LifeCycleTest, ExitStatusIsTheEventLoops) {
    RecordingLifeCycle steps;
    // 7 differs from 0 for a plain quit and from 1 for a caught exception, so it can only have
    // come from the loop.
    steps.inLoop = [] { QCoreApplication::exit(7); };
    EXPECT_EQ(app::RunLifeCycle(steps), 7);
    EXPECT_EQ(steps.calls, kFullRun);
}

TEST_F(LifeCycleTest, AnExceptionInStartUpGoesToTheCatchAllAndShutDownStillRuns) {
    const std::vector<std::string> release = {"UnhandledException", "ReleaseWindows",
                                              "ReleaseMenuBar", "ReleaseFileType"};
    for (const std::string failing : {"InitFileTypes", "NewAppInstance", "MakeDefaultView", "Run"}) {
        SCOPED_TRACE(failing);
        RecordingLifeCycle steps;
        steps.failAt = failing;
        EXPECT_EQ(app::RunLifeCycle(steps), 1);

        // The expected calls are the full run up to and including the failing step, then the
        // catch-all and the three releases. For NewAppInstance that gives InitFileTypes,
        // NewAppInstance, UnhandledException, ReleaseWindows, ReleaseMenuBar, ReleaseFileType.
        std::vector<std::string> want;
        for (const std::string& step : kFullRun) {
            want.push_back(step);
            if (step == failing) break;
        }
        want.insert(want.end(), release.begin(), release.end());
        EXPECT_EQ(steps.calls, want);
        // Exactly one report, carrying the text that Step threw.
        EXPECT_EQ(steps.unhandled, std::vector<std::string>{"failed in " + failing});
        ExpectAllReleased();
    }
}

TEST_F(LifeCycleTest, UnhandledRoutineUsesTheMessageBoxOnlyWithAWindowSystem) {
    // The error text has no full stop, because the routine adds it together with the sentence
    // about files.
    const auto error = std::make_exception_ptr(std::runtime_error("the menu bar could not be built"));
    std::ostringstream err;
    app::ReportUnhandledException(error, false, err);
    const std::string message = "The tool failed: the menu bar could not be built. It changed no file.";
    EXPECT_EQ(err.str(), "scnr-builder: " + message + "\n");
    // Each call uses one output and must leave the other alone: here no message box, and below no
    // text on the stream.
    EXPECT_TRUE(dialogs.messages.empty());

    std::ostringstream quiet;
    app::ReportUnhandledException(error, true, quiet);
    EXPECT_EQ(dialogs.messages, std::vector<std::string>{message});
    EXPECT_EQ(quiet.str(), "");

    std::ostringstream unknown;
    // An int is not a std::exception and has no text to quote, so the routine must fall back to
    // fixed wording.
    app::ReportUnhandledException(std::make_exception_ptr(42), false, unknown);
    EXPECT_EQ(unknown.str(), "scnr-builder: The tool failed: an unknown error stopped it. It changed no file.\n");

    EXPECT_FALSE(app::HasWindowSystem());  // the tests run offscreen
}

}  // namespace
