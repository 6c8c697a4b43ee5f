// The application object, registered once, and the menu bar it holds.
#include "app/App.h"

#include <memory>

namespace app {
namespace {
std::unique_ptr<App>& Registered() {
    static std::unique_ptr<App> app;
    return app;
}
}  // namespace

App* App::Instance() { return Registered().get(); }

App& App::Create() {
    Registered() = std::make_unique<App>();
    return *Registered();
}

void App::Release() { Registered().reset(); }

}  // namespace app
