#pragma once
// The ten nodes that loading the worked example's built file gives, checked field by field.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "scenario/Records.h"

namespace testsupport {

// scriptTable: the file offset of the script string data; firstRecord: that of syntax record 0.
inline void ExpectWorkedNodes(const std::vector<scenario::Syntax>& nodes, int32_t scriptTable,
                              int32_t firstRecord) {
    struct Node {
        int32_t id, engine, valueType, expType, sib, textAt, value, kid;
        std::string command;
    };
    const Node want[10] = {
        {0, -1, 1, 0, -1, scriptTable, 1, -7308, "begin"},
        {0, -1, 0, 1, -7307, scriptTable, 0, 0, "begin"},
        {0, -1, 0, 1, -7306, scriptTable, 0, 0, "begin"},
        {0, -1, 0, 1, -7305, scriptTable, 0, 0, "begin"},
        {-7305, 2, 0, 8, -1, scriptTable + 6, 5, -7304, "sleep"},
        {-7304, 2, 2, 9, -7303, scriptTable + 6, 0, 0, "sleep"},
        {-7303, 7, 7, 9, -1, scriptTable + 12, 30, -1, ""},
        {-7302, 0, 4, 8, -1, scriptTable, 8, -7301, "begin"},
        {-7301, 0, 2, 9, -7305, scriptTable, 0, 0, "begin"},
        // The closing record's text offset 0xFFFFFFFF: its text starts at ScriptTable - 1, on the
        // fixture's fixed byte.
        {0, 0, 2, 1, -7304, scriptTable - 1, 0, 0, "\xA5" "begin"},
    };
    ASSERT_EQ(nodes.size(), 10u);
    for (int k = 0; k < 10; ++k) {
        const scenario::Syntax& n = nodes[static_cast<std::size_t>(k)];
        const Node& w = want[k];
        EXPECT_EQ(n.ExpIdentity, w.id) << "position " << k;
        EXPECT_EQ(n.EngineIdentity, w.engine) << "position " << k;
        EXPECT_EQ(n.ValueType, w.valueType) << "position " << k;
        EXPECT_EQ(n.ExpType, w.expType) << "position " << k;
        EXPECT_EQ(n.SibExpPointer, w.sib) << "position " << k;
        EXPECT_EQ(n.ScriptTableOffset, w.textAt) << "position " << k;
        EXPECT_EQ(n.ScriptValue, w.value) << "position " << k;
        EXPECT_EQ(n.KidExpPointer, w.kid) << "position " << k;
        EXPECT_EQ(n.offset, firstRecord + 20 * k) << "position " << k;
        EXPECT_EQ(n.Command, w.command) << "position " << k;
    }
}

}  // namespace testsupport
