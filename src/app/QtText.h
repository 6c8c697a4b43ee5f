#pragma once
// Texts between the core (UTF-8 std::string) and Qt (QString), converted in one place.
#include <QString>
#include <string_view>

namespace app {

inline QString ToQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace app
