#pragma once
// A node of the node cache with the fields a test names; its text offset and record offset at
// their defaults.
#include <cstdint>
#include <string>
#include <utility>

#include "scenario/Records.h"

namespace testsupport {

inline scenario::Syntax SyntaxNode(int32_t id, int32_t engine, int32_t valueType, int32_t expType,
                                   int32_t sib, int32_t kid, int32_t value, std::string command) {
    scenario::Syntax s;
    s.ExpIdentity = id;
    s.EngineIdentity = engine;
    s.ValueType = valueType;
    s.ExpType = expType;
    s.SibExpPointer = sib;
    s.KidExpPointer = kid;
    s.ScriptValue = value;
    s.Command = std::move(command);
    return s;
}

}  // namespace testsupport
