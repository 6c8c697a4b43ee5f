/*
 * Plain value structs with member-wise equality, which ScenarioState's own defaulted comparison
 * needs for its caches and reflexives, so that two whole states can be compared before and after
 * an action.
 */
#pragma once
// The record classes: plain field holders with their defaults.
#include <cstdint>
#include <string>

namespace scenario {

struct Syntax {
    int32_t ExpIdentity = 0;
    int32_t EngineIdentity = -1;
    int32_t ExpType = 0;
    int32_t SibExpPointer = -1;
    int32_t ScriptTableOffset = 0;
    int32_t ScriptValue = 0;
    int32_t KidExpPointer = 0;
    int32_t offset = 0;
    int32_t ValueType = 0;
    std::string Command;

    // Compares the members in the order they are declared; a member added later joins the
    // comparison by itself.
    bool operator==(const Syntax&) const = default;
};

struct ScriptHeader {
    std::string Name;
    int32_t Type = 0;
    int32_t ReturnType = 0;
    int32_t ExpPointer = 0;
    int32_t Offset = 0;

    bool operator==(const ScriptHeader&) const = default;
};

struct GlobalHeader {
    std::string Name;
    int32_t Type = 0;
    int32_t ExpPointer = 0;
    int32_t Offset = 0;

    bool operator==(const GlobalHeader&) const = default;
};

struct Reflexive {
    int32_t Count = 0;
    int32_t Offset = 0;

    bool operator==(const Reflexive&) const = default;
};

}  // namespace scenario
