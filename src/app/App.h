#pragma once
// The application object: one per run, holding the application's menu bar, which is the bar
// of MenuBar1. It keeps a non-owning reference; the main window owns the bar once installed.
#include <QMenuBar>
#include <QPointer>

namespace app {

class App {
public:
    // The registered application object, or null before start-up made one and after shut-down.
    static App* Instance();
    // Creates the application object and registers it, replacing any earlier one.
    static App& Create();
    static void Release();

    void SetMenuBar(QMenuBar* bar) { menuBar_ = bar; }
    QMenuBar* MenuBar() const { return menuBar_; }

private:
    QPointer<QMenuBar> menuBar_;
};

}  // namespace app
