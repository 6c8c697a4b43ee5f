#pragma once
// The main window: owns the scenario state; its 22 controls come from the layout tables and are
// reached by name. Each handler reads the controls, calls one operation and shows the result;
// no exception leaves a handler.
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <string>
#include <string_view>

#include "platform/Errors.h"
#include "scenario/ScenarioState.h"

class QAction;

namespace app {

class ContentArea;

// An action the window runs: the name its messages give it, and the sentence on what its
// refusals and failures leave as it was.
struct Action {
    std::string_view name;
    std::string_view kept;
};
inline constexpr Action kLoadAction{"Load", "The window's scenario is unchanged."};
inline constexpr Action kBuildAction{"Build", "Both files are unchanged."};
inline constexpr Action kConvertAction{"Convert", "The node cache is unchanged."};
inline constexpr Action kNodeViewAction{"Node view", "The node fields are unchanged."};

class Window1 final : public QMainWindow {
    Q_OBJECT

public:
    // The single-instance accessor: the open main window, created if there is none. This is the
    // only place a main window is created.
    static Window1* Instance();
    // The main window if it exists, without creating one.
    static Window1* Existing();
    // Shut-down: destroys the main window, and with it the menu bar it owns.
    static void Release();

    ~Window1() override;

    scenario::ScenarioState& State() { return state_; }
    const scenario::ScenarioState& State() const { return state_; }

    // The control of that name, of that class; MissingObjectError when there is none.
    template <class T>
    T* Control(std::string_view name) const {
        auto* control = FindControl(name);
        auto* typed = qobject_cast<T*>(control);
        if (!typed) {
            throw platform::MissingObjectError("the window has no control \"" + std::string(name) +
                                               "\" of the expected kind");
        }
        return typed;
    }
    ContentArea* Content() const { return content_; }

    // Event handlers.
    void BtnTry_Action();
    void LB_go_Change();
    void BtnBuild_Action();
    bool FileLoadscnr_Action();
    void Event_Open();

    // Menu-item accessors: the entry of that name on the window's menu bar.
    QAction* EditMenu() const;
    QAction* EditSelectAll() const;
    QAction* UntitledMenu0() const;
    QAction* EditClear() const;
    QAction* EditPaste() const;
    QAction* EditCopy() const;
    QAction* EditCut() const;
    QAction* UntitledMenu1() const;
    QAction* EditUndo() const;
    QAction* FileMenu() const;
    QAction* FileQuit() const;
    QAction* UntitledSeparator() const;
    QAction* FileLoadscnr() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    Window1();
    void Layout();
    void CreateControls();
    void CreateControls0();
    void AddMenuHandlers(QWidget* w);

    QWidget* FindControl(std::string_view name) const;
    QAction* MenuItem(std::string_view name) const;
    // The text of Input that Build and Convert take.
    std::string InputText() const;
    void ShowMessage(std::string_view text) noexcept;
    // Runs the handler; a refusal or failure is shown in the action's words.
    template <class F>
    void Guarded(const Action& action, F&& handler) noexcept;

    scenario::ScenarioState state_;
    ContentArea* content_ = nullptr;
    bool opened_ = false;

    static QPointer<Window1> implicitInstance_;
};

}  // namespace app
