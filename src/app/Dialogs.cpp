// The open-file dialog and the message box the window uses, and the seam tests answer them through.
#include "app/Dialogs.h"

#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QString>

#include "platform/Errors.h"
#include "platform/FileType.h"

namespace app {
namespace {

class QtDialogs final : public Dialogs {
public:
    std::optional<std::filesystem::path> GetOpenFile(QWidget* parent,
                                                     const std::string& filter) override {
        const QString chosen =
            QFileDialog::getOpenFileName(parent, QString(), QString(), QString::fromStdString(filter));
        if (chosen.isEmpty()) return std::nullopt;
        // The file system's own encoding of the name, not UTF-8 by assumption.
        return std::filesystem::path(QFile::encodeName(chosen).toStdString());
    }

    void ShowMessage(QWidget* parent, std::string_view text) override {
        QMessageBox box(parent);
        box.setIcon(QMessageBox::NoIcon);
        // The length is passed because a string_view need not end in a null character.
        box.setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
        box.setStandardButtons(QMessageBox::Ok);
        box.exec();
    }
};

QtDialogs& QtOwn() {
    static QtDialogs dialogs;
    return dialogs;
}

Dialogs* current = nullptr;

}  // namespace

Dialogs& CurrentDialogs() { return current ? *current : QtOwn(); }

ScopedDialogs::ScopedDialogs(Dialogs& standIn) : previous_(current) { current = &standIn; }
ScopedDialogs::~ScopedDialogs() { current = previous_; }

std::string OpenFilterFor(std::string_view fileTypeName) {
    for (const platform::RegisteredFileType& type : platform::RegisteredFileTypes()) {
        if (type.name == fileTypeName) return type.name + " (*" + type.extension + ")";
    }
    throw platform::MissingObjectError("the file type \"" + std::string(fileTypeName) +
                                       "\" is not registered, so no scenario can be chosen");
}

}  // namespace app
