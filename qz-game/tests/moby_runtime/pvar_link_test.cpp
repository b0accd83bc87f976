// A private word naming a moby: valid from 0 to the last slot, read as a
// signed word (so the high words are negative), and a word past the block
// stops the program as the accessors do.
#include "qz-game/src/moby_runtime/pvar_link.hpp"

#include <cstdint>

#include <gtest/gtest.h>

#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"

namespace qz::game {
namespace {

MobyArray pvar_link_table(size_t slots, size_t block) {
    MobyArray t;
    for (size_t s = 0; s < slots; ++s) {
        MobyRecord r;
        r.pvars.assign(block, 0);
        t.records.push_back(std::move(r));
    }
    return t;
}

TEST(PvarMobyLink, ValidOnlyForASlotOfTheTable) {
    const struct {
        uint32_t word;
        bool valid;
        int32_t index;
    } cases[] = {
        {0, true, 0},           {4, true, 4},           {5, false, 5},           {0xffffffffu, false, -1},
        {0x80000000u, false, INT32_MIN}, {0x7fffffffu, false, INT32_MAX}, {3, true, 3},
    };
    for (const auto& c : cases) {
        MobyArray t = pvar_link_table(5, 16);
        pvar_write_u32(t, 2, 12, c.word);
        EXPECT_EQ(pvar_moby_link(t, 2, 12), (PvarMobyLink{c.valid, c.index})) << c.word;
    }
}

TEST(PvarMobyLinkDeathTest, AWordPastTheBlockStops) {
    const MobyArray t = pvar_link_table(3, 16);
    EXPECT_DEATH(pvar_moby_link(t, 1, 13), "");
    EXPECT_DEATH(pvar_moby_link(t, 3, 0), "");
}

}  // namespace
}  // namespace qz::game
