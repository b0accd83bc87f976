// Ammo pickups: spawning one for an item and moving its refill into the
// hero's ammo through the frame's hero snapshot.
#include "qz-game/src/moby_update/creature/ammo_pickups.hpp"

#include <bit>
#include <limits>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/tests/support/creature_level.hpp"
#include "qz-game/tests/support/moby_run_fakes.hpp"

namespace qz::game {
namespace {

using namespace creature_host;

// The context points at the rig's own inventory and sound, so a copied rig would still refer to
// the members of the first. Four free slots are enough for the tests that hold up to three pickups
// at once.
struct PickupRig {
    test::CreatureLevel level{1, test::SyntheticLevelBuilder().dynamic_slots(4)};
    ServicesContext ctx = level.ctx();
    InventoryCopy inventory;
    test::CallLog log;
    test::RecordingSound sound;
    PickupRig() {
        ctx.inventory = &inventory;
        sound.log = &log;
        ctx.sound = &sound;
        // Frame 100 with the last sound at 0 lies well beyond the ten-tick wait, so the first
        // pickup in a test plays its sound unless the test changes either value.
        ctx.frame = 100;
        level.game().ammo_counter.word = 0;
    }
    GameState& game() { return level.game(); }
    // The ammo the hero has now (through the inventory copy) and its maximum.
    void ammo(uint32_t item, int32_t count, uint16_t max, uint16_t refill = 0) {
        // The three tables hold the current count, the maximum (0 means no cap) and the default
        // refill, which a spawn with amount -1 uses.
        inventory.values[item] = count;
        inventory.first_words[item] = max;
        inventory.second_words[item] = refill;
        ctx.hero.item_counts[item] = count;
    }
    uint64_t pickup(int32_t item, int32_t amount) {
        const auto [ok, row] = spawn_ammo_pickup(ctx, point(10, 20, 30, 1), item, amount, 0);
        // EXPECT is needed because gtest's ASSERT macros work only in functions returning void.
        // After a failed spawn the row would be 0, which is the level's own moby and no pickup.
        EXPECT_EQ(ok, 1);
        return row;
    }
    // Reads the cached snapshot, not the inventory copy, so the cache must be filled first; each
    // caller here runs ammo_pickup_update before it.
    int32_t hero_ammo(uint32_t item) { return snapshot_ammo(game().hero_snapshot_cache.value().second, item); }
};

TEST(AmmoPickupSpawn, OnlyItemsWithAPickupClass) {
    struct Case {
        int32_t item;
        uint16_t class_id;  // 0: none spawned
    };
    // Items 12 and 14 are gaps between items that have a class, 9 and 26 sit just outside the
    // lowest and highest of them, and -1 checks that a negative item is refused before it can
    // index anything.
    const Case cases[] = {{10, 226}, {11, 204}, {12, 0}, {13, 222}, {25, 1449}, {9, 0}, {26, 0}, {-1, 0}, {14, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        PickupRig rig;
        const auto [ok, row] = spawn_ammo_pickup(rig.ctx, point(1, 2, 3, 1), c.item, 5, 0);
        EXPECT_EQ(ok, c.class_id != 0 ? 1 : 0);
        EXPECT_EQ(rig.game().spawn_counters[2], c.class_id != 0 ? 1u : 0u);
        if (c.class_id != 0) {
            EXPECT_EQ(rig.level.moby(row).class_id, c.class_id);
        } else {
            // Row 0 is also a real row, so a caller has to test ok before using the row.
            EXPECT_EQ(row, 0u);
        }
    }
    // No free slot: nothing spawned, nothing counted.
    test::CreatureLevel full{1};
    // This level is built without dynamic slots, unlike the rig's, so even item 10, which has a
    // class, finds no row. The counter must move after a successful spawn, not before the attempt.
    ServicesContext ctx = full.ctx();
    EXPECT_EQ(spawn_ammo_pickup(ctx, point(1, 2, 3, 1), 10, 5, 0), (std::pair<int32_t, uint64_t>{0, 0}));
    EXPECT_EQ(full.game().spawn_counters[2], 0u);
}

TEST(AmmoPickupSpawn, ThePickupsRecordAndWords) {
    PickupRig rig;
    rig.ammo(10, 0, 50, 25);
    // Unusual values in row 0 make it visible that the pickup copies its render word and colour
    // from there.
    rig.level.moby(0).render_word = 0xABCD;
    rig.level.moby(0).colour = {1, 2, 3, 4};
    rig.game().frame_time_factor = w(2.0f);
    // Amount -1 asks for the default refill, so word 0 becomes the 25 set above. The last
    // argument, 7, is stored as the float 7.0 at offset 12.
    const auto [ok, row] = spawn_ammo_pickup(rig.ctx, point(4, 5, 6, 1), 10, -1, 7);
    ASSERT_EQ(ok, 1);
    const MobyRecord& m = rig.level.moby(row);
    const MobyArray& t = rig.ctx.table;
    EXPECT_EQ(pvar_read_u32(t, row, 0), 25u);  // the item's default refill
    EXPECT_EQ(pvar_read_u32(t, row, 8), 10u);
    EXPECT_EQ(pvar_f32(t, row, 12), 7.0f);
    EXPECT_EQ(pvar_read_u32(t, row, 32), 32u);
    EXPECT_EQ(pvar_f32(t, row, 40), 6.0f);
    EXPECT_EQ(m.state, 1);
    EXPECT_EQ(m.spawn_mark, 255);
    EXPECT_EQ(m.activation_distance, 255);
    EXPECT_EQ(m.always_active, 1);
    EXPECT_EQ(m.position, point(4, 5, 6, 1));
    EXPECT_EQ(m.render_word, 0xABCDu);
    EXPECT_EQ(m.colour, (std::array<uint8_t, 4>{1, 2, 3, 4}));
}

TEST(AmmoPickupSpawn, TheSpawnersValueIsCutTowardZero) {
    struct Case {
        int32_t value;
        float expected;
    };
    // A float carries 24 significant bits, so 16777215 is exact while 16777217 is cut to 16777216.
    // Rounding to nearest would turn 2147483647 into 2147483648 and -16777219 into -16777220;
    // cutting gives 2147483520 and -16777218.
    const Case cases[] = {{0, 0.0f},
                          {-5, -5.0f},
                          {16777215, 16777215.0f},
                          {16777217, 16777216.0f},
                          {2147483647, 2147483520.0f},
                          {-2147483647 - 1, -2147483648.0f},
                          {-16777219, -16777218.0f}};
    for (const Case& c : cases)
        EXPECT_EQ(std::bit_cast<uint32_t>(int_to_float_truncating(c.value)), std::bit_cast<uint32_t>(c.expected))
            << c.value;  // bit for bit: 0 gives +0.0, not -0.0
}

TEST(AmmoPickupUpdate, TheRefillIsCappedAndReported) {
    struct Case {
        const char* what;
        int32_t ammo, refill;
        uint16_t max;
        int32_t result, after;
        uint32_t reported;  // 0: no report
        bool collected;
    };
    // The gain is capped at the maximum less the current ammo: 45 + 10 would pass 50, so 5 are
    // taken. A partial gain still uses up the whole pickup, while a gain of nothing leaves it in
    // place.
    const Case cases[] = {
        {"45 of 50 plus 10: five taken, collected", 45, 10, 50, 1, 50, 5, true},
        {"already full: stays", 50, 10, 50, 0, 50, 0, false},
        {"above its maximum: lowered, stays", 60, 10, 50, 0, 50, 0, false},
        {"no maximum: uncapped", 45, 10, 0, 1, 55, 10, true},
        {"one missing", 49, 10, 50, 1, 50, 1, true},
        {"plenty of room", 10, 10, 50, 1, 20, 10, true},
        {"a refill of one that fits", 10, 1, 50, 1, 11, 1, true},
        {"a refill of one into the last place", 49, 1, 50, 1, 50, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PickupRig rig;
        rig.ammo(10, c.ammo, c.max);
        const uint64_t row = rig.pickup(10, c.refill);
        EXPECT_EQ(ammo_pickup_update(rig.ctx, row), c.result);
        // Checked for refused pickups too: ammo of 60 comes down to its maximum of 50 even though
        // the result is 0 and nothing is reported.
        EXPECT_EQ(rig.hero_ammo(10), c.after);
        const PickupReportView report = pickup_report(rig.game());
        EXPECT_EQ(report.count, c.reported != 0 ? 1u : 0u);
        EXPECT_EQ(report.amount, c.reported);
        EXPECT_EQ(rig.level.moby(row).state, c.collected ? 2 : 1);
        const HeroSnapshot& s = rig.game().hero_snapshot_cache->second;
        // The snapshot records what was really gained, not the pickup's refill: 5 in the first
        // case, not 10.
        EXPECT_EQ(snapshot_picked_up(s, 10), c.collected ? c.after - c.ammo : 0);
        EXPECT_EQ(rig.log.count("sound.play_event"), c.collected ? 1u : 0u);
        // ASSERT stops the test here when the count is wrong, because the first event is indexed
        // below.
        ASSERT_EQ(rig.game().moby_events.size(), c.collected ? 1u : 0u);
        if (c.collected) {
            const MobyRecord& m = rig.level.moby(row);
            EXPECT_EQ(pvar_f32(rig.ctx.table, row, 36), 0.13333334f);
            EXPECT_EQ(pvar_read_u32(rig.ctx.table, row, 24), 0u);
            const MobyEvent& e = rig.game().moby_events[0];
            EXPECT_EQ(e.class_id, m.class_id);
            EXPECT_EQ(e.class_id_again, 213);
            EXPECT_EQ(e.sound, 0);
            EXPECT_EQ(e.slot, row);
            EXPECT_EQ(e.frame, 100u);
        }
    }
}

// A message of its own for a gain of one.
TEST(AmmoPickupUpdate, TheMessageTellsASingleRoundApart) {
    // Both pickups hold 10 rounds. From 49 the cap leaves a gain of one, from 40 all ten fit, so
    // the message depends on the amount taken and not on the refill.
    for (int32_t ammo : {49, 40}) {
        PickupRig rig;
        rig.ammo(10, ammo, 50);
        ammo_pickup_update(rig.ctx, rig.pickup(10, 10));
        EXPECT_EQ(pickup_report(rig.game()).message,
                  static_cast<uint32_t>(inventory_item_message(10, ammo == 49 ? 1 : 0)));
    }
}

TEST(AmmoPickupUpdate, TheSnapshotOfThisFrameCarriesEarlierPickups) {
    PickupRig rig;
    rig.ammo(10, 40, 50);
    const uint64_t a = rig.pickup(10, 6);
    const uint64_t b = rig.pickup(10, 6);
    EXPECT_EQ(ammo_pickup_update(rig.ctx, a), 1);
    EXPECT_EQ(rig.hero_ammo(10), 46);
    // The second sees the first's ammo in the snapshot, not the inventory copy.
    EXPECT_EQ(ammo_pickup_update(rig.ctx, b), 1);
    // Starting from 46, the cap leaves room for 4 of the 6. Had the update read the inventory
    // copy, it would have started from 40 again and ended at 46.
    EXPECT_EQ(rig.hero_ammo(10), 50);
    // The gains of one frame add up: 6 + 4 = 10.
    EXPECT_EQ(snapshot_picked_up(rig.game().hero_snapshot_cache->second, 10), 10);
    EXPECT_EQ(pickup_report(rig.game()).count, 2u);
    // Within ten ticks of the first sound the second plays none.
    EXPECT_EQ(rig.log.count("sound.play_event"), 1u);
    EXPECT_EQ(rig.game().ammo_counter.word, 100u);
}

TEST(AmmoPickupUpdate, PickupsOnConsecutiveTicksPlayOneSound) {
    PickupRig rig;
    rig.ammo(10, 10, 50);
    const uint64_t a = rig.pickup(10, 5), b = rig.pickup(10, 5), c = rig.pickup(10, 5);
    ammo_pickup_update(rig.ctx, a);
    rig.ctx.frame = 101;
    ammo_pickup_update(rig.ctx, b);
    EXPECT_EQ(rig.log.count("sound.play_event"), 1u);
    // Twelve ticks after the sound at 100, which is past the wait, so the third pickup is heard
    // and the counter moves on to 112.
    rig.ctx.frame = 112;
    ammo_pickup_update(rig.ctx, c);
    EXPECT_EQ(rig.log.count("sound.play_event"), 2u);
    EXPECT_EQ(rig.game().ammo_counter.word, 112u);
}

// More than ten scaled ticks must lie between two pickup sounds: exactly
// ten is still too soon, in either direction of the frame counter.
TEST(AmmoPickupUpdate, TheSoundWaitsMoreThanTenTicks) {
    struct Case {
        uint64_t frame;
        uint32_t last_sound;
        float factor;
        bool plays;
    };
    // The distance counts both ways, so 90 is too close to 100 and 89 is far enough, where a plain
    // unsigned subtraction would wrap. The factor scales the wait: at 2.0 it is 20 ticks, so 120
    // is silent and 121 plays.
    const Case cases[] = {{110, 100, 1.0f, false}, {111, 100, 1.0f, true}, {90, 100, 1.0f, false},
                          {89, 100, 1.0f, true},   {120, 100, 2.0f, false}, {121, 100, 2.0f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        PickupRig rig;
        rig.ammo(10, 10, 50);
        rig.game().frame_time_factor = w(c.factor);
        const uint64_t row = rig.pickup(10, 5);
        rig.ctx.frame = c.frame;
        rig.game().ammo_counter.word = c.last_sound;
        // The wait concerns the sound alone; the pickup is collected either way.
        EXPECT_EQ(ammo_pickup_update(rig.ctx, row), 1);
        EXPECT_EQ(rig.log.count("sound.play_event"), c.plays ? 1u : 0u);
        // A silent pickup leaves the counter as it was, so a quick run of pickups can't keep
        // pushing the next sound back.
        EXPECT_EQ(rig.game().ammo_counter.word, c.plays ? uint32_t(c.frame) : c.last_sound);
    }
}

TEST(AmmoPickupUpdate, ACollectedPickupAndOutOfRangeItems) {
    PickupRig rig;
    rig.ammo(36, 1, 5);
    const uint64_t row = rig.pickup(10, 2);
    // Offset 8 holds the item. It is overwritten after the spawn because the spawn refuses items
    // without a pickup class. The refill then goes to item 36: 1 + 2 = 3, below its maximum of 5.
    pvar_write_u32(rig.ctx.table, row, 8, 99);  // clamped to 36
    EXPECT_EQ(ammo_pickup_update(rig.ctx, row), 1);
    EXPECT_EQ(rig.hero_ammo(36), 3);
    EXPECT_EQ(ammo_pickup_update(rig.ctx, row), 0);  // collected already
    EXPECT_EQ(rig.hero_ammo(36), 3);
}

// The snapshot's ammo and picked-up tables hold items 0 to 36; an item past
// them stops instead of touching the bytes after the table.
TEST(AmmoPickupUpdateDeathTest, ItemsPastTheSnapshotTablesStop) {
    // Item 36 is the last of 37 entries and has to work for reads and writes, which fixes the
    // bound from the inside before 37 is tried.
    HeroSnapshot s;
    set_snapshot_ammo(s, 36, 7);
    set_snapshot_picked_up(s, 36, 9);
    EXPECT_EQ(snapshot_ammo(s, 36), 7);
    EXPECT_EQ(snapshot_picked_up(s, 36), 9);
    // EXPECT_DEATH runs its statement in a child process and matches the text on stderr, so these
    // calls leave this process and its snapshot untouched.
    EXPECT_DEATH(snapshot_ammo(s, 37), "index out of bounds");
    EXPECT_DEATH(set_snapshot_ammo(s, 37, 1), "index out of bounds");
    EXPECT_DEATH(snapshot_picked_up(s, 37), "index out of bounds");
    EXPECT_DEATH(set_snapshot_picked_up(s, 37, 1), "index out of bounds");
}

}  // namespace
}  // namespace qz::game
