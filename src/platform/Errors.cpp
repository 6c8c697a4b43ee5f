#include "platform/Errors.h"

namespace platform {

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
