// The one form of every message the tool shows, and the system's reason in that voice.
#include "platform/Errors.h"

#include <cctype>
#include <cstring>

namespace platform {

std::string SystemReason(int error) {
    std::string reason = std::strerror(error);
    if (!reason.empty()) reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
    return reason;
}

std::string ActionMessage(std::string_view action, const std::exception& error, std::string_view kept) {
    const auto* own = dynamic_cast<const Error*>(&error);
    std::string message(action);
    if (dynamic_cast<const RefusedError*>(&error)) {
        message += " refused: ";
    } else if (dynamic_cast<const std::logic_error*>(&error)) {
        message += " failed: internal error: ";
    } else {
        message += " failed: ";
    }
    message += error.what();
    message += ". ";
    message += own && !own->Kept().empty() ? std::string_view(own->Kept()) : kept;
    return message;
}

}  // namespace platform
