#pragma once
// The one way the window reaches the user outside its own controls: the open-file dialog and the
// modal message box. Tests install a stand-in that answers them.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

class QWidget;

namespace app {

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // A modal open-file dialog offering the files that `filter` (Qt's "name (*.ext)") matches;
    // nothing when the user cancels.
    virtual std::optional<std::filesystem::path> GetOpenFile(QWidget* parent,
                                                             const std::string& filter) = 0;
    // A modal message box; returns when the user dismisses it.
    virtual void ShowMessage(QWidget* parent, std::string_view text) = 0;
};

// The dialogs in use: Qt's own unless a stand-in is installed.
Dialogs& CurrentDialogs();

// Installs a stand-in for its lifetime and puts the previous dialogs back afterwards.
class ScopedDialogs {
public:
    explicit ScopedDialogs(Dialogs& standIn);
    ~ScopedDialogs();
    ScopedDialogs(const ScopedDialogs&) = delete;
    ScopedDialogs& operator=(const ScopedDialogs&) = delete;

private:
    Dialogs* previous_;
};

// The open dialog's filter for a registered file type, found by name in the registry:
// "scnr (*.scnr.meta)". Raises MissingObjectError when no such type is registered.
std::string OpenFilterFor(std::string_view fileTypeName);

}  // namespace app
