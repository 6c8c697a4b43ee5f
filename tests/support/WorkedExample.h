#pragma once
// The one-script example that Build, the loader and the window tests share: script "x" of
// type 1 returning 4, whose only statement is sleep with the 16-bit value 30, and what its
// Build writes.
#include <string_view>

namespace testsupport {

inline constexpr const char* kWorkedInput =
    "<scripts><script NameAttr=\"x\" TypeAttr=\"1\" ReTypeAttr=\"4\">"
    "<ScriptCommand Command=\"sleep\" EngineId=\"2\" ValueType=\"0\">"
    "<ScriptValue ValueType=\"7\" ExpType=\"9\" Value=\"30\"/>"
    "</ScriptCommand></script></scripts>";

// The ten records its Build writes, slot 0 first.
inline constexpr const char* kWorkedRecords[10] = {
    "00 00 FF FF 01 00 00 00 FF FF FF FF 00 00 00 00 01 00 74 E3",
    "00 00 FF FF 00 00 01 00 02 00 75 E3 00 00 00 00 00 00 00 00",
    "00 00 FF FF 00 00 01 00 03 00 76 E3 00 00 00 00 00 00 00 00",
    "00 00 FF FF 00 00 01 00 04 00 77 E3 00 00 00 00 00 00 00 00",
    "77 E3 02 00 00 00 08 00 FF FF FF FF 06 00 00 00 05 00 78 E3",
    "78 E3 02 00 02 00 09 00 06 00 79 E3 06 00 00 00 00 00 00 00",
    "79 E3 07 00 07 00 09 00 FF FF FF FF 0C 00 00 00 1E 00 FF FF",
    "7A E3 00 00 04 00 08 00 FF FF FF FF 00 00 00 00 08 00 7B E3",
    // the begin name node: its next reference's slot half is f's slot (4), not the ReturnType
    "7B E3 00 00 02 00 09 00 04 00 77 E3 00 00 00 00 00 00 00 00",
    "00 00 00 00 02 00 01 00 04 00 78 E3 FF FF FF FF 00 00 00 00",
};

// Two of them on their own: the call node of sleep and the value node of 30.
inline constexpr const char* kWorkedCallRecord = kWorkedRecords[4];
inline constexpr const char* kWorkedValueRecord = kWorkedRecords[6];

// The script header record its Build writes, 92 bytes: the name, then type 1, return type 4 and
// the begin call node's slot 7 and identity 0xE37A.
inline constexpr const char* kWorkedHeader =
    "78 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
    "01 00 04 00 07 00 7A E3 00 00 00 00 00 00 00 00"
    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
    "00 00 00 00 00 00 00 00 00 00 00 00";

// Its texts: "begin" and "sleep", each with its zero byte.
inline constexpr std::string_view kWorkedTexts{"begin\0sleep\0", 12};

}  // namespace testsupport
