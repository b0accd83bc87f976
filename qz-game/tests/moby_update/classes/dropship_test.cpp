// The dropship: parked with no trigger cuboid it holds sequence 5; new, it
// hides; waiting, it carries its hidden passengers until the hero enters
// its cuboid; flying, it lands at the first point whose w is 1.0 as loaded,
// releases its passengers of classes 340, 427 and 459 one at a time (one
// draw each, 20 to 30 ticks apart) turned toward the hero, returns to
// sequence 0 when empty, and is removed at the end of its path unless it
// stays. A headless landing, pinned; the draws as an rng_steps table.
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/moby_update/classes/class_updates.hpp"
#include "qz-game/src/moby_update/classes/dropship.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/dispatch.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/rng_steps.hpp"
#include "qz-game/tests/support/shape_records.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace dropship_pv = dropship_pvar;

constexpr uint64_t kDropshipSlot = 1;
constexpr std::array<uint64_t, 4> kDropshipRiders = {2, 3, 4, 5};  // classes 340, 427, 459, and 459 with a short block

// The flyer code as the dropship's tests see it: every call recorded, the
// segment index moved on one point every `every` calls and the ship put at
// the segment's start; landed with passengers aboard, it holds.
struct RecordingFlight final : DropshipFlight {
    uint64_t calls = 0;
    uint64_t every = 10;
    void flyer_group_update(ServicesContext& ctx, uint64_t slot) override {
        ++calls;
        if (calls % every != 0) return;
        if (pvar_read_u32(ctx.table, slot, dropship_pv::kLanded) != 0) {
            bool aboard = false;
            for (uint64_t i = 0; i < dropship_pv::kSeatCount; ++i)
                aboard |= static_cast<int32_t>(pvar_read_u32(ctx.table, slot, dropship_pv::kSeats + 4 * i)) >= 0 &&
                          pvar_read_u32(ctx.table, slot, dropship_pv::kSeats + 4 * i) < ctx.table.size();
            if (aboard) return;
        }
        const int32_t k = static_cast<int32_t>(pvar_read_u32(ctx.table, slot, dropship_pv::kSegment)) + 1;
        pvar_write_u32(ctx.table, slot, dropship_pv::kSegment, static_cast<uint32_t>(k));
        const PathPoints& p = ctx.game.path_table.at(0);
        const Ps2Vec& q = p.at(static_cast<size_t>(std::min<int32_t>(k, int32_t(p.size()) - 1)));
        ctx.table[slot].position = {q.x, q.y, q.z, ctx.table[slot].position.w};
    }
};

// Six points; point 3 is the stop (w exactly 1.0), point 1 is near it.
std::vector<Ps2Vec> dropship_path() {
    return {{f(0), f(0), f(10), f(0)},  {f(10), f(0), f(10), f(1.0000001f)}, {f(20), f(0), f(10), f(0)},
            {f(30), f(0), f(2), f(1)},  {f(40), f(0), f(10), f(1)},          {f(50), f(0), f(10), f(0)}};
}

struct ShipRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(6, 0);
    RecordingFlight flight;
    uint64_t frame = 1;
    ShipRig() {
        level.game.path_table = {dropship_path()};
        auto shapes = std::make_shared<formats::LevelShapes>();
        shapes->cuboids = {test::cuboid_at(0, 0, 0), test::cuboid_at(40, 40, 0)};
        auto record = std::make_shared<SharedLevelRecord>();
        record->shapes = shapes;
        level.game.shared_level_record = record;
        std::vector<std::optional<test::SequenceShape>> seqs(6, test::SequenceShape{.frame_times = {16, 16, 16}});
        level.classes->data[kDropshipClass] = test::encoded_class(seqs);
        MobyRecord& m = ship();
        m.class_id = kDropshipClass;
        m.state = 1;
        m.position = {f(0), f(0), f(10), f(1)};
        m.matrix = {f(0), f(1), f(0), f(0), f(-1), f(0), f(0), f(0), f(0), f(0), f(1), f(0), f(0), f(0), f(0), f(1)};
        m.rotation = {f(0.1f), f(0.2f), f(1.5707964f), f(0)};
        m.flags = 0x80;  // animation mode 2
        m.pvars.assign(dropship_pv::kSize, 0);
        put(dropship_pv::kTrigger, 1);
        put(dropship_pv::kPath, 0);
        put(dropship_pv::kCamera, -1);
        put(dropship_pv::kStopPoint, -7);
        for (uint64_t i = 0; i < dropship_pv::kSeatCount; ++i) put(dropship_pv::kSeats + 4 * i, -1);
        const std::array<uint16_t, 4> classes = {340, 427, 459, 459};
        for (size_t i = 0; i < kDropshipRiders.size(); ++i) {
            MobyRecord& r = level.table.records[kDropshipRiders[i]];
            r.class_id = classes[i];
            r.state = 9;
            r.pvars.assign(i == 3 ? 495 : 496, 0);
            put(dropship_pv::kSeats + 4 * (2 * i), int32_t(kDropshipRiders[i]));  // seats 0, 2, 4, 6
        }
        put(dropship_pv::kSeats + 4 * 7, 99);  // past the table: empty
        hero_at(0, 0, 0);
    }
    MobyRecord& ship() { return level.table.records[kDropshipSlot]; }
    MobyRecord& rider(size_t i) { return level.table.records[kDropshipRiders[i]]; }
    void put(uint64_t at, int32_t v) { pvar_write_u32(level.table, kDropshipSlot, at, static_cast<uint32_t>(v)); }
    int32_t iv(uint64_t at) { return static_cast<int32_t>(pvar_read_u32(level.table, kDropshipSlot, at)); }
    void pvars_phase(uint16_t p) { pvar_write_u16(level.table, kDropshipSlot, dropship_pv::kPhase, p); }
    uint16_t phase() { return pvar_read_u16(level.table, kDropshipSlot, dropship_pv::kPhase); }
    int16_t countdown() { return static_cast<int16_t>(pvar_read_u16(level.table, kDropshipSlot, dropship_pv::kCountdown)); }
    void hero_at(float x, float y, float z) { level.hero.position = {f(x), f(y), f(z), f(1)}; }
    // As the moby run does: the animation advanced, then the update.
    void tick() {
        ServicesContext ctx = level.context(frame++);
        if ((ship().flags & 0x40) == 0) moby_anim_advance(ctx, kDropshipSlot);
        dropship_update_with(ctx, kDropshipSlot, flight);
    }
};

TEST(Dropship, ParkedWithoutATriggerCuboidItHoldsSequenceFive) {
    ShipRig rig;
    rig.put(dropship_pv::kTrigger, -1);
    rig.hero_at(40, 40, 0);
    rig.tick();
    // Sequence 5 from its first frame with no blend, as the plain call gives.
    ShipRig plain;
    {
        ServicesContext ctx = plain.level.context(plain.frame++);
        moby_anim_advance(ctx, kDropshipSlot);
        moby_play_anim(ctx, kDropshipSlot, 5, 0, 0);
    }
    EXPECT_EQ(rig.ship().anim, plain.ship().anim);
    for (int k = 0; k < 19; ++k) rig.tick();
    EXPECT_EQ(rig.ship().anim.target_sequence, 5);
    EXPECT_EQ(rig.phase(), 0) << "nothing else";
    EXPECT_EQ(rig.flight.calls, 0u);
    EXPECT_EQ(rig.rider(0).position, Ps2Vec{});

    ShipRig short_block;
    short_block.ship().pvars.resize(dropship_pv::kSize - 1);
    const MobyRecord before = short_block.ship();
    short_block.tick();
    EXPECT_EQ(short_block.ship(), before) << "407 bytes: nothing";
}

// New: hidden and waiting. Waiting: passengers carried at their seats,
// facing backwards, still hidden; the hero in the cuboid sets it flying
// with the stop point of the loaded points (the first w exactly 1.0).
TEST(Dropship, WaitsHiddenCarryingItsPassengersUntilTheHeroEntersItsCuboid) {
    ShipRig rig;
    rig.tick();
    EXPECT_EQ(rig.phase(), 1);
    EXPECT_EQ(rig.ship().flags & 0x41, 0x41);
    EXPECT_EQ(rig.ship().activation_distance, 255);
    EXPECT_EQ(rig.iv(dropship_pv::kWord404), -1);
    EXPECT_EQ(rig.rider(0).position, Ps2Vec{}) << "the new tick ends at once";
    for (size_t i = 0; i < kDropshipRiders.size(); ++i) rig.rider(i).flags = 0x41;
    rig.tick();
    EXPECT_EQ(rig.phase(), 1);
    EXPECT_EQ(rig.iv(dropship_pv::kStopPoint), -7);
    for (size_t i = 0; i < kDropshipRiders.size(); ++i) {
        const MobyRecord& r = rig.rider(i);
        // Seat 2i: s = -1 + i; row 0 (0, 1, 0), row 2 (0, 0, 1).
        const float s = dropship_seat_across(2 * i);
        EXPECT_EQ(r.position, (Ps2Vec{f(0), f(s), f(10 + 1.75f), f(1)})) << i;
        EXPECT_EQ(r.rotation.x, f(0.1f));
        EXPECT_EQ(r.rotation.y, f(0.2f));
        EXPECT_EQ(r.rotation.z, f(1.5707964f + 3.1415927f - 3.1415927f - 3.1415927f)) << "yaw + pi, wrapped";
        EXPECT_EQ(r.flags, 0x41 | 0x6) << "hidden while waiting, skipped by the update order";
    }
    rig.hero_at(40, 40, 0);
    rig.put(dropship_pv::kCamera, 3);
    rig.tick();
    EXPECT_EQ(rig.phase(), 2);
    EXPECT_EQ(rig.ship().flags & 0x41, 0);
    EXPECT_EQ(rig.iv(dropship_pv::kStopPoint), 3);
    EXPECT_EQ(rig.level.game.named_counters[kDropshipCameraCounter], 1u);
    for (size_t i = 0; i < kDropshipRiders.size(); ++i) EXPECT_EQ(rig.rider(i).flags, 0x6) << "shown once it flies";
    EXPECT_EQ(rig.flight.calls, 0u) << "it flies from the next tick";
    rig.tick();
    EXPECT_EQ(rig.flight.calls, 1u);
    EXPECT_EQ(rig.level.game.named_counters[kDropshipCameraCounter], 2u);
}

// A seat holds a row of the table (0 too); -1 and rows past the table are empty.
TEST(Dropship, SeatsHoldRowsOfTheTableOnly) {
    ShipRig rig;
    const int32_t size = static_cast<int32_t>(rig.level.table.size());
    const std::array<int32_t, 8> seats = {-1, 0, size, size - 1, -1, -1, -1, -1};
    for (uint64_t i = 0; i < 8; ++i) rig.put(dropship_pv::kSeats + 4 * i, seats[i]);
    rig.tick();
    rig.tick();
    const Ps2Vec& ship = rig.ship().position;
    EXPECT_EQ(rig.level.table.records[0].position, (Ps2Vec{f(0), f(dropship_seat_across(1)), f(11.75f), ship.w}));
    EXPECT_EQ(rig.level.table.records[uint64_t(size - 1)].position,
              (Ps2Vec{f(0), f(dropship_seat_across(3)), f(11.75f), ship.w}));
    EXPECT_EQ(rig.level.table.records[0].flags & 0x6, 0x6);
}

TEST(Dropship, TheStopPointIsTheFirstPointOfWOneAsLoaded) {
    struct Case {
        std::vector<float> ws;
        int32_t stop;
    };
    const Case cases[] = {{{0, 1, 1}, 1}, {{1, 0}, 0}, {{0, 1.0000001f, 0.99999994f}, -7}, {{}, -7}, {{0, -1, 1}, 2}};
    for (const Case& c : cases) {
        ShipRig rig;
        PathPoints p;
        for (float w : c.ws) p.push_back({f(0), f(0), f(0), f(w)});
        rig.level.game.path_table = {p};
        rig.tick();
        rig.hero_at(40, 40, 0);
        rig.tick();
        EXPECT_EQ(rig.iv(dropship_pv::kStopPoint), c.stop) << c.ws.size();
        EXPECT_EQ(rig.phase(), 2);
    }
    for (const int32_t path : {1, 4, -1}) {
    ShipRig no_path;
    no_path.put(dropship_pv::kPath, path);
    no_path.tick();
    no_path.hero_at(40, 40, 0);
    no_path.tick();
    EXPECT_EQ(no_path.iv(dropship_pv::kStopPoint), -7) << "a path index that names no path";
    for (int k = 0; k < 100; ++k) no_path.tick();
    EXPECT_EQ(no_path.ship().state, 1) << "and no end of path";
    }
}

// Flying: at the stop point it lands (sequence 2); the first passenger
// leaves on that tick's release, each next one 20 to 30 ticks later (one
// draw each: field15 mod 11 + 20); released ones face the hero and start
// their own behaviour; the empty ship returns to sequence 0; at the segment
// two below the point count it is removed, unless it stays.
TEST(Dropship, LandsAtItsStopPointAndReleasesItsPassengersOneByOne) {
    for (const bool stays : {false, true}) {
        ShipRig rig;
        rig.tick();
        rig.hero_at(40, 40, 0);
        rig.tick();
        rig.put(dropship_pv::kStays, stays ? 1 : 0);
        rig.hero_at(30, 20, 0);
        rig.flight.every = 10;
        std::vector<uint64_t> release_ticks;
        std::vector<int> draws;
        uint64_t landed_at = 0;
        for (uint64_t t = 0; t < 400 && rig.ship().state < 128; ++t) {
            const uint32_t seed = rig.level.seed;
            const int16_t before = rig.countdown();
            std::array<int32_t, 8> seats{};
            for (uint64_t i = 0; i < 8; ++i) seats[i] = rig.iv(dropship_pv::kSeats + 4 * i);
            rig.tick();
            if (landed_at == 0 && rig.iv(dropship_pv::kLanded) == 1) {
                landed_at = t;
                EXPECT_EQ(rig.iv(dropship_pv::kSegment), 3);
                EXPECT_EQ(rig.ship().anim.target_sequence, 2);
            }
            bool released = false;
            for (uint64_t i = 0; i < 8; ++i) released |= seats[i] != rig.iv(dropship_pv::kSeats + 4 * i);
            draws.push_back(test::steps_between(seed, rig.level.seed));
            if (!released) {
                EXPECT_EQ(draws.back(), 0) << t;
                continue;
            }
            release_ticks.push_back(t);
            EXPECT_EQ(draws.back(), 1) << t;
            EXPECT_LE(before, 1) << "released when the countdown ran out";
            EXPECT_EQ(rig.countdown(), int16_t(rand_field15(rig.level.seed) % 11 + 20));
        }
        ASSERT_EQ(release_ticks.size(), 4u) << stays;
        EXPECT_FALSE(rig.level.game.named_counters.contains(kDropshipCameraCounter)) << "no camera moby (-1)";
        EXPECT_EQ(release_ticks[0], landed_at) << "the first one on the landing tick";
        for (size_t i = 1; i < 4; ++i) {
            EXPECT_GE(release_ticks[i] - release_ticks[i - 1], 20u);
            EXPECT_LE(release_ticks[i] - release_ticks[i - 1], 31u);
        }
        EXPECT_EQ(rig.rider(0).state, 2);
        EXPECT_EQ(rig.rider(1).state, 4);
        EXPECT_EQ(rig.rider(2).state, 9) << "class 459 keeps its state";
        EXPECT_EQ(pvar_read_u32(rig.level.table, kDropshipRiders[2], dropship_passenger459_pvar::kReleased), 1u);
        EXPECT_EQ(pvar_read_u16(rig.level.table, kDropshipRiders[2], dropship_passenger459_pvar::kTimer), 30);
        EXPECT_EQ(pvar_read_u32(rig.level.table, kDropshipRiders[3], 488 - 4), 0u);
        EXPECT_EQ(rig.rider(3).pvars, std::vector<uint8_t>(495, 0)) << "a shorter block gets no fields";
        for (size_t i = 0; i < kDropshipRiders.size(); ++i) {
            EXPECT_EQ(rig.rider(i).flags & 0x6, 0) << i;
            EXPECT_EQ(rig.rider(i).rotation.x, f(0)) << i;
            EXPECT_EQ(rig.rider(i).rotation.w, f(0)) << i;
        }
        if (stays) {
            EXPECT_EQ(rig.ship().state, 1) << "it stays at the end of its path";
            EXPECT_EQ(rig.ship().anim.target_sequence, 0) << "empty: back to sequence 0";
        } else {
            EXPECT_GE(rig.ship().state, 253) << "removed";
            EXPECT_EQ(rig.iv(dropship_pv::kSegment), 4) << "on the segment that ends at the last point";
        }
    }
}

// The yaw of a released passenger toward the hero, from the ship's position.
TEST(Dropship, ReleasedPassengersFaceTheHero) {
    struct Case {
        std::array<float, 2> hero;
        float yaw;
    };
    const Case cases[] = {{{30, 10}, 0.0f}, {{20, 20}, 1.5707964f}, {{10, 10}, 3.1415927f}, {{20, 0}, -1.5707964f}, {{20, 10}, 0.0f}};
    for (const Case& c : cases) {
        ShipRig rig;
        rig.ship().position = {f(20), f(10), f(0), f(1)};
        rig.put(dropship_pv::kLanded, 1);
        rig.pvars_phase(2);
        rig.hero_at(c.hero[0], c.hero[1], 0);
        rig.tick();
        const float yaw = rig.rider(0).rotation.z.to_host();
        EXPECT_NEAR(yaw, c.yaw, 1e-6f) << c.hero[0] << " " << c.hero[1];
        EXPECT_EQ(rig.iv(dropship_pv::kSeats), -1);
    }
    // Landed but not in animation mode 2: carried, not released.
    ShipRig waiting;
    waiting.ship().flags = 0;
    waiting.put(dropship_pv::kLanded, 1);
    waiting.pvars_phase(2);
    waiting.tick();
    EXPECT_EQ(waiting.iv(dropship_pv::kSeats), int32_t(kDropshipRiders[0]));
    EXPECT_EQ(waiting.rider(0).flags & 0x6, 0x6);
}

TEST(Dropship, TheDispatcherRunsItWithNoFlightYet) {
    ShipRig rig;
    ServicesContext ctx = rig.level.context(1);
    moby_update_dispatch(23, ctx, kDropshipSlot);
    EXPECT_EQ(rig.phase(), 1);
}

// ---- Headless ----------------------------------------------------------------

// New, waiting 20 ticks, then the hero in the cuboid; it flies a point every
// 10 ticks, lands at point 3, releases its four passengers and is removed
// at the end of its path.
struct ShipRun {
    ShipRig rig;
    void tick(uint64_t t) {
        if (t == 20) rig.hero_at(40, 40, 0);
        if (t == 25) rig.hero_at(35, 5, 1);
        rig.tick();
    }
};

void dropship_digest(Digest& d, const std::unique_ptr<ShipRun>& r) {
    const test::MobyRunLevel& l = r->rig.level;
    for (uint64_t s = 1; s <= 5; ++s) {
        const MobyRecord& m = l.table.records[s];
        d.add(m.position, m.rotation, m.state, m.flags, m.pvars, m.anim.target_sequence, m.anim.current_sequence);
    }
    d.add(l.seed, r->rig.flight.calls);
}

const test::GoldenDigests kDropshipGoldens[] = {
    {"DropshipLanding", 300, 0x8aa182e90873e584,
     {0x61b9adf0f9b8ce50, 0x12cbde7cfadd5626, 0xe02c98309ec88119, 0x28d06f32a6be7cb7, 0xde897eae6be874e4,
      0x53450e687a437d31}},
};

TEST(DropshipHeadless, ALandingRunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<ShipRun>(); };
    const auto tick = [](std::unique_ptr<ShipRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, dropship_digest, 300);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, dropship_digest, 300)));
    EXPECT_TRUE(test::matches_golden(kDropshipGoldens, "DropshipLanding", digests));
    EXPECT_GT(test::distinct_digests(digests), 40u);
    auto r = build();
    for (uint64_t t = 0; t < 300; ++t) r->tick(t);
    EXPECT_GE(r->rig.ship().state, 253) << "removed at the end of its path";
    for (size_t i = 0; i < kDropshipRiders.size(); ++i) EXPECT_EQ(r->rig.rider(i).flags & 0x6, 0) << "released " << i;
}

}  // namespace
}  // namespace qz::game
