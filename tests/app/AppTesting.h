#pragma once
// Shared by the window tests: a stand-in for the dialogs and a fixture that starts each test as
// a fresh run (file type registered, no window, menu bar or application object yet).
#include <gtest/gtest.h>

#include <QRect>
#include <QSize>
#include <QString>
#include <deque>
#include <ostream>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/App.h"
#include "app/Dialogs.h"
#include "app/MenuBar1.h"
#include "app/Window1.h"
#include "platform/FileType.h"
#include "scenario/FileTypes1.h"

// Readable failure output for the Qt values the tests compare.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QSize& s, std::ostream* os) { *os << s.width() << " x " << s.height(); }
inline void PrintTo(const QRect& r, std::ostream* os) {
    *os << "(" << r.x() << ", " << r.y() << ") " << r.width() << " x " << r.height();
}

namespace apptest {

class StandInDialogs final : public app::Dialogs {
public:
    // The answers the open dialog gives, in turn; nothing means the user cancels.
    std::deque<std::optional<std::filesystem::path>> answers;
    std::vector<std::string> filters;
    std::vector<std::string> messages;

    std::optional<std::filesystem::path> GetOpenFile(QWidget*, const std::string& filter) override {
        filters.push_back(filter);
        if (answers.empty()) {
            ADD_FAILURE() << "the open dialog was shown with no answer prepared";
            return std::nullopt;
        }
        std::optional<std::filesystem::path> answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void ShowMessage(QWidget*, std::string_view text) override { messages.emplace_back(text); }
};

inline void EndRun() {
    app::Window1::Release();
    app::MenuBar1::Release();
    app::App::Release();
    scenario::FileTypes1::Release();
    platform::ClearFileTypeRegistry();
}

class AppTest : public ::testing::Test {
protected:
    void SetUp() override {
        EndRun();
        scenario::FileTypes1::Initialize();
    }
    void TearDown() override { EndRun(); }

    StandInDialogs dialogs;
    app::ScopedDialogs scoped{dialogs};
};

}  // namespace apptest
