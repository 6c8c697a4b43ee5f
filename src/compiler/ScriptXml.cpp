// The script-command XML's parse and the reading of its numbers.
#include "compiler/ScriptXml.h"

#include "platform/Errors.h"
#include "platform/TextNumber.h"

namespace compiler {

platform::XmlDocument ParseScriptXml(std::string_view input) {
    try {
        return platform::XmlDocument::Parse(input, kMaxNestingDepth);
    } catch (const platform::MalformedXmlError& e) {
        throw platform::MalformedXmlError(std::string("Input ") + e.what(), e.Line(), e.Column());
    }
}

int32_t NumberOf(std::string_view text) {
    // Short decimal integers, the common case, are read here as Val reads them.
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative || (!text.empty() && text[0] == '+')) ++i;
    const std::size_t digits = text.size() - i;
    if (digits > 0 && digits <= 9) {
        int32_t value = 0;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
            value = value * 10 + (text[i] - '0');
        }
        if (i == text.size()) return negative ? -value : value;
    }
    return platform::ToInt32(platform::Val(text));
}

}  // namespace compiler
