// The meteor module's shatter: nothing without a linked moby; otherwise the
// sound on the caller, twelve pieces of the right classes thrown from the
// caller's position (not the linked moby's), the linked moby gone and the
// link cleared.
#include "qz-game/src/moby_update/classes/units/zaduvo/meteors.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/tests/support/bot_room.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"

namespace qz::game {
namespace {

// Rows in the table. The link field holds row + 1, so row 2 is linked as 3 and 0 can mean no link.
constexpr uint64_t kShatterCaller = 1, kShatterLinked = 2;

// A caller at (100, 110, 8) and a second moby at (150, 150, 20). They stand far enough apart that
// a piece's position tells which of the two it was thrown from. The link itself is left for each
// test to write.
struct ShatterRoom : test::BotRoom {
    ShatterRoom() : BotRoom(3, 40) {
        MobyRecord& c = moby(kShatterCaller);
        c.class_id = 827;
        c.state = 1;
        c.position = test::vec(100, 110, 8);
        c.pvars.assign(528, 0);
        MobyRecord& l = moby(kShatterLinked);
        l.class_id = 345;
        l.state = 1;
        l.position = test::vec(150, 150, 20);
    }
    std::vector<uint64_t> pieces() {
        std::vector<uint64_t> out;
        // The scan starts past the caller and the linked moby, and skips removed rows.
        for (uint64_t row = 4; row < ctx.table.size(); ++row)
            if (moby(row).state < 128 && moby(row).class_id >= 357 && moby(row).class_id <= 359) out.push_back(row);
        return out;
    }
};

TEST(MeteorsShatter, NothingWithoutALinkedMoby) {
    for (uint32_t link : {0u, 999u, 0xffffffffu, 0x7fffffffu, 1u << 31, 1u}) {
        ShatterRoom r;
        // The link is row + 1, so size + 1 names row size, the first index that does not exist.
        // The 1 in the list is just a marker for this case, as the size is known only once the
        // room is built.
        if (link == 1u) link = uint32_t(r.ctx.table.size() + 1);  // the row just past the table
        SCOPED_TRACE(link);
        r.set_u32(kShatterCaller, kMeteorShatterLink, link);
        const uint32_t seed = r.ctx.seed;
        zaduvo_meteors_shatter(r.ctx, kShatterCaller);
        // An unchanged seed shows that the refusal comes before the first random draw, which
        // matters to whatever draws next from the shared seed.
        EXPECT_EQ(r.ctx.seed, seed);
        EXPECT_TRUE(r.pieces().empty());
        EXPECT_TRUE(r.game().moby_events.empty());
        // A link that names no row stays as it was; clearing belongs to a shatter that took place.
        EXPECT_EQ(r.u32(kShatterCaller, kMeteorShatterLink), link);
    }
}

TEST(MeteorsShatter, TwelvePiecesFromTheCallerAndTheLinkedMobyGone) {
    ShatterRoom r;
    r.set_u32(kShatterCaller, kMeteorShatterLink, uint32_t{kShatterLinked + 1});
    zaduvo_meteors_shatter(r.ctx, kShatterCaller);
    const std::vector<uint64_t> pieces = r.pieces();
    ASSERT_EQ(pieces.size(), 12u);
    int small = 0, a = 0, b = 0;
    for (size_t k = 0; k < pieces.size(); ++k) {
        const MobyRecord& p = r.moby(pieces[k]);
        // The first four pieces have a fixed class. The other eight are 358 or 359 in a mix that
        // may vary, so just their sum is checked below.
        if (k < 4) {
            EXPECT_EQ(p.class_id, 357) << k;
        }
        small += p.class_id == 357;
        a += p.class_id == 358;
        b += p.class_id == 359;
        // About the caller at (100, 110, 8): +-0.625 across, 0.5..1.75 up.
        EXPECT_NEAR(p.position.x.to_host(), 100.0f, 0.626f);
        EXPECT_NEAR(p.position.y.to_host(), 110.0f, 0.626f);
        EXPECT_GE(p.position.z.to_host(), 8.5f);
        EXPECT_LE(p.position.z.to_host(), 9.75f);
        // Thrown at 1 to 4 units a second, upward or level.
        const float vx = r.f(pieces[k], 16), vy = r.f(pieces[k], 20), vz = r.f(pieces[k], 24);
        // The velocity words are in units per tick, hence the division by 60 in the bounds. The
        // small margin absorbs the rounding from normalising and scaling.
        const float speed = std::sqrt(vx * vx + vy * vy + vz * vz);
        EXPECT_GE(speed, 1.0f / 60.0f - 1e-6f);
        EXPECT_LE(speed, 4.0f / 60.0f + 1e-6f);
        EXPECT_GE(vz, 0.0f);
    }
    EXPECT_EQ(small, 4);
    EXPECT_EQ(a + b, 8);
    EXPECT_GE(r.moby(kShatterLinked).state, 128) << "the linked moby removed";
    EXPECT_EQ(r.u32(kShatterCaller, kMeteorShatterLink), 0u);
    ASSERT_EQ(r.game().moby_events.size(), 1u);
    EXPECT_EQ(r.game().moby_events[0].slot, kShatterCaller);
    EXPECT_EQ(r.game().moby_events[0].sound, 4);
    EXPECT_EQ(r.game().moby_events[0].kind, 0u);
}

TEST(MeteorsShatter, TheFirstPieceAsItsDrawsMakeIt) {
    ShatterRoom r;
    r.set_u32(kShatterCaller, kMeteorShatterLink, uint32_t{kShatterLinked + 1});
    // Copied before the call, so the draws below replay the ones the shatter makes.
    uint32_t seed = r.ctx.seed;
    zaduvo_meteors_shatter(r.ctx, kShatterCaller);
    // The order of the draws is part of the result: speed, then x, y and z. Swapping two of them
    // in the module would give each a different random number and fail the exact comparisons
    // below.
    const float speed = rand_float_host(seed, 1.0f, 4.0f);
    const float dx = rand_float_host(seed, -0.625f, 0.625f), dy = rand_float_host(seed, -0.625f, 0.625f);
    const float dz = rand_float_host(seed, 0.0f, 1.25f);
    // The direction comes from the offset before its 0.5 lift. As dz is never negative, no piece
    // starts downwards. The grouping of the sum matters too, since the results are compared bit
    // for bit.
    const float len = std::sqrt((dx * dx + dy * dy) + dz * dz);
    const uint64_t first = r.pieces().front();
    EXPECT_EQ(r.f(first, 16), dx / len * speed / 60.0f);
    EXPECT_EQ(r.f(first, 20), dy / len * speed / 60.0f);
    EXPECT_EQ(r.f(first, 24), dz / len * speed / 60.0f);
    EXPECT_EQ(r.moby(first).position.x.to_host(), 100.0f + dx);
    EXPECT_EQ(r.moby(first).position.y.to_host(), 110.0f + dy);
    // The lift is added to dz first and the caller's height after that; another grouping could
    // round differently. With dz at 1.25 the piece starts at 9.75, the top of the range checked in
    // the test above.
    EXPECT_EQ(r.moby(first).position.z.to_host(), 8.0f + (0.5f + dz));
}

}  // namespace
}  // namespace qz::game
