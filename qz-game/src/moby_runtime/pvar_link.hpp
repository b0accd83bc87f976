// A moby named by a word of another moby's private block.
#pragma once

#include <cstdint>

namespace qz::game {

struct MobyArray;

// The signed word at `offset` of moby's block, and whether it names a slot of
// the table (not negative and below the slot count). The word is read as the
// accessors read: a slot past the table or a word past the block stops the
// program.
struct PvarMobyLink {
    bool valid = false;
    int32_t index = 0;
    friend bool operator==(const PvarMobyLink&, const PvarMobyLink&) = default;
};
PvarMobyLink pvar_moby_link(const MobyArray& table, uint64_t moby, uint64_t offset);

}  // namespace qz::game
