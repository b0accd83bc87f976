/*
 * Builds a small playable level with one or more objects of eleven kinds and drives it tick by
 * tick with a scripted hero. The constructor lays the floor, ramp, cuboids and class tables first,
 * then places the objects and fills their pvars, noting each one in a shared list. Each tick moves
 * the hero along a fixed round, submits hits to breakable things near it, and then runs the update
 * matching each listed object's kind. Placement order matters, because it fixes slot numbers, the
 * links between objects and the order of updates.
 */
#include "qz-game/tests/support/common_objects_level.hpp"

#include <cmath>
#include <map>
#include <memory>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_update/classes/class_updates.hpp"
#include "qz-game/src/moby_update/classes/crate_.hpp"
#include "qz-game/src/moby_update/classes/gold_bolt.hpp"
#include "qz-game/src/moby_update/classes/props.hpp"
#include "qz-game/src/moby_update/classes/activation_zone.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/shape_records.hpp"

namespace qz::game::test {

namespace {

using formats::Ps2Float;

Ps2Float common_f(float v) { return Ps2Float::from_host(v); }

// Dispatches on the kind noted at placement, not on the record's class, so the four bolt classes
// share one update and so do the four crate classes. Only breakables use the entry number.
void common_update(ServicesContext& ctx, const CommonObject& o) {
    switch (o.kind) {
        case CommonKind::Bolt: bolt_update(ctx, o.slot); return;
        case CommonKind::Crate: crate_update(ctx, o.slot); return;
        case CommonKind::Lift: lift_update(ctx, o.slot); return;
        case CommonKind::Door: sliding_door_update(ctx, o.slot); return;
        case CommonKind::Spinner: spinner_update(ctx, o.slot); return;
        case CommonKind::Shootable: shootable_update(ctx, o.slot); return;
        case CommonKind::Collapse: collapse_update(ctx, o.slot); return;
        case CommonKind::Breakable: breakables_update(ctx, o.slot, o.entry); return;
        case CommonKind::Zone: activation_zone_update(ctx, o.slot); return;
        case CommonKind::Checkpoint: checkpoint_volume_update(ctx, o.slot); return;
        case CommonKind::GoldBolt: gold_bolt_pickup_update(ctx, o.slot); return;
    }
}

// A class shape record: a ball and a tube, the last one ending the list.
DebrisRecord common_shapes(float radius) {
    DebrisRecord r;
    DebrisPrimitive ball;
    ball.kind = 0;
    ball.shape_flags = 0x20000;
    ball.radius = radius;
    ball.offset = {0.0f, 0.0f, 0.5f, 0.0f};
    // Copied from the ball before its own fields are set, so the tube keeps the same radius.
    DebrisPrimitive tube = ball;
    tube.kind = 3;
    tube.shape_flags = 0x20000 | 0x80000000u;
    // The index field carries the raw bits of a float here, 0x3F800000 for 1.0, not a small
    // integer.
    tube.index = std::bit_cast<uint32_t>(1.0f);
    tube.offset = {0.0f, 0.0f, 0.0f, radius * 0.5f};
    r.primitives = {ball, tube};
    return r;
}

}  // namespace

// The 19 passed to the base matches the objects placed below, which take slots 1 to 19.
CommonObjectsLevel::CommonObjectsLevel() : b(19, 160, 4.0f, 4.0f) {
    // The floor and a ramp rising from x 32 to 36 (z 8 to 12) over y 8 .. 12.
    b.level.world->level =
        LevelBuilder()
            .floor(0, 11, 0, 11, kBoltFloor, 0x0a)
            .quad({8, 2, 2}, {kRampFootX, kRampY0, kBoltFloor}, {kRampFootX, kRampY1, kBoltFloor},
                  {kRampTopX, kRampY1, kBoltFloor + 4.0}, {kRampTopX, kRampY0, kBoltFloor + 4.0}, 0x0a)
            .build();
    // Cuboid 0 the collapse's trigger, cuboid 1 the checkpoint's.
    auto shapes = std::make_shared<formats::LevelShapes>();
    shapes->cuboids = {cuboid_at(40.0f, 40.0f, kBoltFloor), cuboid_at(20.0f, 40.0f, kBoltFloor + 1.0f)};
    auto record = std::make_shared<SharedLevelRecord>();
    record->shapes = shapes;
    b.level.game.shared_level_record = record;
    // Keyed by the three breakable classes placed further down; a breakable of another class would
    // have no record here.
    std::map<uint16_t, DebrisRecord> debris{{754, common_shapes(0.5f)}, {817, common_shapes(0.75f)},
                                            {1856, common_shapes(1.0f)}};
    b.level.game.debris_table = std::make_shared<const std::map<uint16_t, DebrisRecord>>(std::move(debris));
    for (uint16_t c : {500, 501, 502, 505, 511, 754, 817, 1856, 1857, 1816, 1817}) {
        MobySpawnTemplate t;
        t.scale = formats::ps2::kOne;
        b.level.classes->templates[c] = t;
    }

    uint64_t slot = 1;
    // Hands out slots in sequence and returns the one just used. The pvars block is zeroed at the
    // given size, so any field not written afterwards reads as zero, and a block of 0 leaves no
    // pvars to write. Slot and list order agree, which the neighbour arithmetic below relies on.
    auto put = [&](CommonKind kind, uint16_t class_id, float x, float y, float z, uint64_t block, uint8_t entry = 0) {
        b.place(slot, class_id, x, y, z);
        MobyRecord& m = b.level.table.records[slot];
        m.pvars.assign(block, 0);
        m.group = 255;
        objects.push_back({slot, kind, entry});
        return slot++;
    };
    // The bolts stand at x 6, 10, 14 and 18 on y 4, right on the first leg of the hero's round.
    for (uint16_t c = 13; c <= 16; ++c) put(CommonKind::Bolt, c, 6.0f + 4.0f * float(c - 13), 4.0f, 0.5f, 128);

    // The lift shares x and y with the crates, so the stack stands over it.
    const uint64_t lift = put(CommonKind::Lift, 703, 30.0f, 30.0f, 0.0f, lift_pvar::kSize);
    b.level.table.records[lift].pvars[lift_pvar::kStartSide] = 1;
    pvar_write_f32(b.level.table, lift, lift_pvar::kTravel, common_f(2.0f));
    pvar_write_f32(b.level.table, lift, lift_pvar::kTravelTime, common_f(1.0f));
    const uint16_t crates[4] = {501, 502, 505, 511};
    for (int k = 0; k < 4; ++k) {
        const uint64_t s = put(CommonKind::Crate, crates[k], 30.0f, 30.0f, 0.25f + float(k), crate_pvar::kBlock);
        MobyRecord& m = b.level.table.records[s];
        m.base_reward = 10;
        m.reward_slot = -1;
        pvar_write_u32(b.level.table, s, crate_pvar::kDropPath, uint32_t(-1));
        pvar_write_u8(b.level.table, s, crate_pvar::kRespawns, 1);
        // Links hold the neighbour's slot plus one, leaving 0 to mean none. The crates take slots
        // 6 to 9: the one in slot 7 stores 9 above (slot 8) and 7 below (slot 6), while the bottom
        // one stores 0 below and the top one 0 above.
        pvar_write_u32(b.level.table, s, crate_pvar::kAbove, k < 3 ? uint32_t(s + 2) : 0u);
        pvar_write_u32(b.level.table, s, crate_pvar::kBelow, k > 0 ? uint32_t(s) : 0u);
    }

    const uint64_t door = put(CommonKind::Door, kDoorLeftClass, 20.0f, 10.0f, 0.0f, door_pvar::kSize);
    pvar_write_f32(b.level.table, door, door_pvar::kRadius, common_f(3.0f));
    put(CommonKind::Spinner, 705, 30.0f, 10.0f, 0.0f, spinner_pvar::kSize);
    const uint64_t shootable = put(CommonKind::Shootable, 1042, 10.0f, 30.0f, 0.0f, 0);
    b.level.table.records[shootable].state = 1;
    const uint64_t collapse = put(CommonKind::Collapse, 701, 40.0f, 40.0f, 0.0f, collapse_pvar::kSize);
    pvar_write_u32(b.level.table, collapse, collapse_pvar::kCuboid, 0);
    pvar_write_u16(b.level.table, collapse, collapse_pvar::kDelay, 30);
    pvar_write_u32(b.level.table, collapse, collapse_pvar::kSceneMarker, uint32_t(-1));

    // Class and entry pairs; the entry is handed to the update on every tick.
    const std::pair<uint16_t, uint8_t> breakables[3] = {{754, 0}, {817, 3}, {1856, 15}};
    for (int k = 0; k < 3; ++k) {
        const uint64_t s =
            put(CommonKind::Breakable, breakables[k].first, 10.0f + 10.0f * float(k), 20.0f, 0.0f, 0, breakables[k].second);
        MobyRecord& m = b.level.table.records[s];
        m.flags = 0x4000;
        m.render_word = 0x1234;
    }

    // The zone switches group 0 (the door and the spinner) while the hero is inside its 5-unit ball.
    const uint64_t zone = put(CommonKind::Zone, 258, 10.0f, 40.0f, 0.0f, zone_pvar::kSize);
    auto zone_word = [&](uint64_t offset, uint32_t v) { pvar_write_u32(b.level.table, zone, offset, v); };
    zone_word(0, 0xFFFFFFFFu);
    pvar_write_f32(b.level.table, zone, 4, common_f(5.0f));
    for (uint64_t k = 0; k < 6; ++k) zone_word(8 + 4 * k, 0xFFFFFFFFu);
    for (uint64_t k = 0; k < zone_pvar::kGroupSlots; ++k) zone_word(zone_pvar::kGroups + 4 * k, 0xFFFFFFFFu);
    for (uint64_t k = 0; k < zone_pvar::kMobySlots; ++k) zone_word(zone_pvar::kMobys + 4 * k, 0xFFFFFFFFu);
    // Must follow the fill above, which would otherwise overwrite it: the first group entry
    // becomes group 0 and the rest stay at all ones.
    zone_word(zone_pvar::kGroups, 0);
    zone_word(zone_pvar::kUpdateMode, static_cast<uint32_t>(zone_modes(-1, -1, 0)));
    // Relies on the spinner being placed straight after the door: slots 10 and 11. Anything placed
    // between them would join the group in the spinner's stead.
    b.level.game.groups.groups = {std::vector<uint16_t>{uint16_t(door), uint16_t(door + 1)}};

    const uint64_t checkpoint = put(CommonKind::Checkpoint, 805, 20.0f, 40.0f, 0.0f, 28);
    b.level.table.records[checkpoint].state = 1;
    b.level.table.records[checkpoint].spawn_id = 7;
    pvar_write_u32(b.level.table, checkpoint, 0, 1);
    // The last word of the 28-byte block, bytes 24 to 27.
    pvar_write_u32(b.level.table, checkpoint, 24, uint32_t(-1));

    const uint64_t gold = put(CommonKind::GoldBolt, kGoldBoltClass, 40.0f, 20.0f, 0.5f, gold_bolt_pvar::kBlock);
    pvar_write_u32(b.level.table, gold, gold_bolt_pvar::kIndex, 0);
    pvar_write_u32(b.level.table, gold, gold_bolt_pvar::kCameraA, uint32_t(-1));
    pvar_write_u32(b.level.table, gold, gold_bolt_pvar::kCameraB, uint32_t(-1));
    b.level.table.records[gold].pvars[gold_bolt_pvar::kQuick] = 1;
    // Runs last, once every record is in place, so the count takes them all in.
    moby_free_slots_recount(b.level.table, 0);
}

// Returns the first placed object of the kind, so slot 1 for bolts and 6 for crates. As slots
// start at 1, 0 can only mean that none was found.
uint64_t CommonObjectsLevel::slot_of(CommonKind kind) const {
    for (const CommonObject& o : objects)
        if (o.kind == kind) return o.slot;
    return 0;
}

void CommonObjectsLevel::tick(uint64_t t) {
    // Every 600 ticks a round: along the bolts, up the ramp, past the
    // breakables, the shootable, the zone, the checkpoint and the collapse's
    // cuboid, to the gold bolt and back.
    static constexpr float kRound[][2] = {{4, 4},   {22, 4},  {38, 10}, {34, 20}, {8, 20}, {10, 28},
                                          {10, 40}, {20, 40}, {40, 40}, {40, 20}, {4, 4}};
    constexpr uint64_t kLegs = sizeof(kRound) / sizeof(kRound[0]) - 1;
    // Ten legs of 60 ticks each, whatever their length, so the hero's speed varies. At t 105, u is
    // 1.75: leg 1, three quarters along, giving x 34 and y 8.5.
    const float u = float(t % 600) / 600.0f * float(kLegs);
    // The clamp keeps leg + 1 inside the table even if u were to round up to 10.
    const uint64_t leg = std::min<uint64_t>(static_cast<uint64_t>(u), kLegs - 1);
    const float w = u - float(leg);
    const float x = kRound[leg][0] + (kRound[leg + 1][0] - kRound[leg][0]) * w;
    const float y = kRound[leg][1] + (kRound[leg + 1][1] - kRound[leg][1]) * w;
    // The ramp rises one unit per unit of x, so the height is simply the distance past its foot: 2
    // at x 34.
    const bool on_ramp = x > kRampFootX && x < kRampTopX && y > kRampY0 && y < kRampY1;
    b.hero_at(x, y, on_ramp ? x - kRampFootX : 0.0f);
    for (const CommonObject& o : objects) {
        MobyRecord& m = b.level.table.records[o.slot];
        if (m.state >= moby_state::kRemovedStatic) continue;
        const bool hittable = o.kind == CommonKind::Breakable || o.kind == CommonKind::Shootable ||
                              (o.kind == CommonKind::Crate && t % 300 == 150);
        const float dx = m.position.x.to_host() - x, dy = m.position.y.to_host() - y;
        // The distance ignores height. Along y 20 the hero covers 26 units in 60 ticks, about 0.43
        // a tick, so a breakable is in reach for four or five ticks and takes a hit on each until
        // its state reaches dormant.
        if (hittable && m.state < moby_state::kDormant && std::sqrt(dx * dx + dy * dy) < 1.0f) {
            HitTemplate h;
            h.source_kind = 1;
            h.hit_kind = 0x10000;
            h.strength = common_f(1.0f);
            damage_submit(b.level.table, b.level.game.damage_table, o.slot, h);
        }
    }
    // Made after the hero has moved and the hits are in, so the updates see this tick's position
    // and damage.
    ServicesContext ctx = b.context(t + 1);
    for (const CommonObject& o : objects) {
        // The state is read afresh for each object, so one put to dormant by an earlier update in
        // this same pass is skipped.
        if (b.level.table.records[o.slot].state >= moby_state::kDormant) continue;
        common_update(ctx, o);
    }
}

}  // namespace qz::game::test
