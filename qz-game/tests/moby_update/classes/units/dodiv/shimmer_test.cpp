// The dodiv shimmer panel: its first tick, the side of the panel it tells
// the hero snapshot (by the hero's collision probe point, only while the hero
// is within 8.0), its film's draw asked for every tick, and a full call queue.
#include "qz-game/src/moby_update/classes/units/dodiv/shimmer.hpp"

#include <optional>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

namespace sph = creature_host;
constexpr uint64_t kShimmerPanel = 1;
// The film's draw record in the registry.
constexpr uint16_t kShimmerDrawRow = 456;

// A panel at (100, 100, 8) with identity rows; the hero beside it.
struct ShimmerRoom : test::UnitArena {
    ShimmerRoom() : UnitArena(2) {
        game().current_level = 10;
        MobyRecord& m = moby(kShimmerPanel);
        m.class_id = 1378;
        m.state = 0;
        // The block starts empty, so the size of kBlock seen after the first tick is the update's
        // own work.
        m.pvars.clear();
        m.always_active = 1;
        place(kShimmerPanel, 100, 100, 8);
        m.matrix = {};
        m.matrix[0] = m.matrix[5] = m.matrix[10] = m.matrix[15] = sph::w(1.0f);
        hero_at(101, 100, 9);
    }
    void probe(float x, float y, float z) { ctx.hero.collision_probe = sph::point(x, y, z, 1); }
    // The frame advances before the update, so told() can tell a snapshot written in this tick
    // from one left over from an earlier tick.
    void run() {
        ++ctx.frame;
        dodiv_shimmer_update(ctx, kShimmerPanel);
    }
    // The result is empty when there is no snapshot, when it belongs to another frame, or when its
    // shimmer flag is 0. A side of 0 is a real answer, which is why the side is read after the
    // flag.
    std::optional<uint8_t> told() const {
        const auto& cache = ctx.game.hero_snapshot_cache;
        if (!cache || cache->first != ctx.frame || cache->second.shimmer_flag == 0) return std::nullopt;
        return cache->second.shimmer_side;
    }
};

TEST(DodivShimmer, ItsFirstTickSetsItUpAndQueuesNothing) {
    ShimmerRoom r;
    // The same hero and probe places give side 1 on a second tick (the first case of the next
    // test), so the empty answer here comes from the set-up tick and not from the distance.
    r.probe(101, 100.2f, 10);
    r.run();
    const MobyRecord& m = r.moby(kShimmerPanel);
    EXPECT_EQ(m.state, 1);
    EXPECT_EQ(m.always_active, 0);
    EXPECT_EQ(m.flags & 0x1, 0x1);
    EXPECT_EQ(m.pvars.size(), dodiv_shimmer_pvar::kBlock);
    EXPECT_FALSE(r.told().has_value());
    EXPECT_TRUE(r.game().deferred.calls.empty());
}

TEST(DodivShimmer, TellsTheHerosSideOfThePanel) {
    struct Case {
        const char* name;
        std::array<float, 3> hero, probe;
        std::optional<uint8_t> side;
    };
    // The panel stands at (100, 100, 8) with identity rows, so x is across, y is through the plane
    // and z is height. Near the panel a probe at y 100.2 gives 1 and one at 100.7 gives 0. Past 5
    // across or 8 up, a probe beyond the plane still gives 0, but one behind it gives no answer.
    const Case cases[] = {
        {"in front, near side", {101, 100, 9}, {101, 100.2f, 10}, 1},
        {"in front, beyond the side line", {101, 100, 9}, {101, 100.7f, 10}, 0},
        {"in front, behind the plane", {101, 100, 9}, {101, 99.0f, 10}, 1},
        {"4.9 across", {101, 100, 9}, {104.9f, 100.7f, 10}, 0},
        {"5.1 across, beyond the plane", {101, 100, 9}, {105.1f, 100.2f, 10}, 0},
        {"5.1 across, behind the plane", {101, 100, 9}, {105.1f, 99.0f, 10}, std::nullopt},
        {"below the panel, behind", {101, 100, 9}, {101, 99.0f, 7.9f}, std::nullopt},
        {"8.0 above, behind", {101, 100, 9}, {101, 99.0f, 16.0f}, std::nullopt},
        {"8.0 above, beyond", {101, 100, 9}, {101, 100.3f, 16.0f}, 0},
        {"the hero 8.1 away", {108.1f, 100, 8}, {101, 100.2f, 10}, std::nullopt},
        {"the hero just 8.0 away", {108.0f, 100, 8}, {101, 100.2f, 10}, std::nullopt},
        {"the hero 7.9 away", {107.9f, 100, 8}, {101, 100.2f, 10}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShimmerRoom r;
        // The first tick is used up by the set-up; the hero and the probe are placed for the
        // second, which is the one measured.
        r.run();
        r.hero_at(c.hero[0], c.hero[1], c.hero[2]);
        r.probe(c.probe[0], c.probe[1], c.probe[2]);
        r.run();
        EXPECT_EQ(r.told(), c.side);
    }
}

TEST(DodivShimmer, AsksForItsFilmEveryTickUnlessTheQueueIsFull) {
    ShimmerRoom r;
    r.run();
    // The hero is now about 141 away, far outside the 8.0 within which a side is told, and the
    // film must still be asked for.
    r.hero_at(200, 200, 8);
    r.run();
    // Two ticks have run, but the first queues nothing, so exactly one call is expected.
    ASSERT_EQ(r.game().deferred.calls.size(), 1u);
    const DeferredCall& call = r.game().deferred.calls[0];
    EXPECT_EQ(call.kind, deferred_kind::kBatches);
    EXPECT_EQ(call.value, kShimmerDrawRow);
    EXPECT_EQ(call.argument, kShimmerPanel);
    // The queue is filled to its limit with blank calls; the next tick must drop its request and
    // not grow the list.
    r.game().deferred.calls.assign(kDeferredQueueLimit, DeferredCall{});
    r.run();
    EXPECT_EQ(r.game().deferred.calls.size(), kDeferredQueueLimit);
}

}  // namespace
}  // namespace qz::game
