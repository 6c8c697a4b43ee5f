#pragma once
// The layout of the scenario meta file: every fixed offset and size the tool reads or writes,
// and the fixed numbers and text of its records.
#include <cstdint>
#include <string_view>

namespace scenario::layout {

// Main block.
inline constexpr uint32_t kMainBlockSize = 0x5B0;
inline constexpr uint32_t kAnchorCount = 0x30;
inline constexpr uint32_t kAnchorPointer = 0x34;
inline constexpr uint32_t kSyntaxDataSize = 0x474;
inline constexpr uint32_t kSyntaxDataPointer = 0x480;
inline constexpr uint32_t kScriptStringDataSize = 0x488;
inline constexpr uint32_t kScriptStringDataPointer = 0x494;
inline constexpr uint32_t kScriptsCount = 0x49C;
inline constexpr uint32_t kScriptsPointer = 0x4A0;
inline constexpr uint32_t kGlobalsCount = 0x4A8;
inline constexpr uint32_t kGlobalsPointer = 0x4AC;

// Script and global header records (elements of the two lists).
inline constexpr uint32_t kHeaderRecordSize = 92;
inline constexpr uint32_t kHeaderNameSize = 0x20;
inline constexpr uint32_t kHeaderType = 0x20;
inline constexpr uint32_t kScriptHeaderReturnType = 0x22;
inline constexpr uint32_t kScriptHeaderBeginSlot = 0x24;
inline constexpr uint32_t kScriptHeaderBeginIdentity = 0x26;
inline constexpr uint32_t kScriptHeaderReadBytes = 0x28;  // what the loader reads of one
inline constexpr uint32_t kGlobalHeaderIdentity = 0x2A;
inline constexpr uint32_t kGlobalHeaderReadBytes = 0x2C;

// Syntax data: a head, then the records. ScriptNode is the syntax data's offset plus 0x24.
inline constexpr uint32_t kScriptNodeFromSyntaxData = 0x24;
inline constexpr uint32_t kSyntaxHeadSize = 0x38;
inline constexpr uint32_t kHeadLastSlot = 0x2E;
inline constexpr uint32_t kHeadRealNodeCount = 0x30;
inline constexpr uint32_t kHeadLastIdentity = 0x32;
inline constexpr uint32_t kHeadZero = 0x34;
inline constexpr uint32_t kLastSlotFromScriptNode = 10;
inline constexpr uint32_t kFirstRecordFromScriptNode = 0x14;

// Syntax record.
inline constexpr uint32_t kSyntaxRecordSize = 20;
inline constexpr uint32_t kRecIdentity = 0x00;
inline constexpr uint32_t kRecEngineIdentity = 0x02;
inline constexpr uint32_t kRecValueType = 0x04;
inline constexpr uint32_t kRecExpType = 0x06;
inline constexpr uint32_t kRecNextSlot = 0x08;
inline constexpr uint32_t kRecNextIdentity = 0x0A;
inline constexpr uint32_t kRecTextOffset = 0x0C;
inline constexpr uint32_t kRecValue = 0x10;
inline constexpr uint32_t kRecKidIdentity = 0x12;

// Value types: how the record's value field is read. A name node (the record after a call node,
// naming the command called) has its own.
inline constexpr int32_t kValueTypeName = 2;
inline constexpr int32_t kValueTypeBoolean = 5;
inline constexpr int32_t kValueTypeFloat = 6;
inline constexpr int32_t kValueTypeInt16 = 7;
inline constexpr int32_t kValueTypeInt32 = 8;

// The value field of a truth value: 0xFFFFFF01 and 0xFFFFFF00.
inline constexpr int32_t kTrueValue = -255;
inline constexpr int32_t kFalseValue = -256;

// Expression types: a call of a command; a value (a literal, or the name a name node holds);
// a global's value.
inline constexpr int32_t kExpTypeCall = 8;
inline constexpr int32_t kExpTypeValue = 9;
inline constexpr int32_t kExpTypeGlobal = 13;

// The text of every script's begin nodes, first in the script string data.
inline constexpr std::string_view kBeginText = "begin";

// Script string data: texts, a trailer counted in the size field, then a pad to 4 bytes.
inline constexpr uint32_t kStringTrailerSize = 0x400;
inline constexpr uint32_t kStringPadAlignment = 4;
inline constexpr uint8_t kStringPadByte = 0xFF;

}  // namespace scenario::layout
