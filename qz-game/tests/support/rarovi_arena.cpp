/*
 * Extends the unit arena with the paths, cuboids and creatures used by the rarovi unit tests. The
 * constructor adds the paths; after that each builder turns an existing table row into one kind of
 * moby by setting its class and state, zeroing its private block and writing the fields that
 * differ from zero. The room functions replace the shared level record with a copy holding extra
 * cuboids, which the shock pool and the sliding doors refer to by index. Some builders also change
 * state shared by the whole arena, such as the current level or a class template, so the order of
 * calls can matter.
 */
#include "qz-game/tests/support/rarovi_arena.hpp"

#include <array>
#include <cmath>
#include <memory>

#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/barrier_field.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/gear.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/giant_pad.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/guard.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/hover.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/jet_bot.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/seeker.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/shock_pool.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/sliding_door.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/small.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/sparks.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/wind_vent.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/tests/support/moved_joint_class.hpp"
#include "qz-game/tests/support/shape_records.hpp"

namespace qz::game::test {

namespace rarena_p = rarovi_guard_pvar;

// The paths are appended to whatever the base arena has already put in the table, so a path's
// number depends on the order of these pushes. Inserting one in the middle renumbers those after
// it.
RaroviArena::RaroviArena(int statics) : UnitArena(statics) {
    animated(kRaroviGuardClass, 24, 32);
    auto& paths = game().path_table;
    auto p = [](float x, float y) { return creature_host::point(x, y, 8, 0); };
    paths.push_back({p(100, 100), p(140, 100), p(140, 140), p(100, 140)});
    paths.push_back({p(110, 110), p(130, 110), p(130, 130)});
    PathPoints approach;
    // Eleven points 4 apart, from x 100 to x 140 at height 12.
    for (int k = 0; k < 11; ++k) approach.push_back(creature_host::point(100.0f + 4.0f * static_cast<float>(k), 150, 12, 0));
    paths.push_back(approach);
    paths.push_back({p(116, 116), p(124, 116), p(124, 124), p(116, 124)});
    PathPoints jet;
    for (int k = 0; k < 10; ++k) {
        const float s = static_cast<float>(k);
        // The path descends by 1 for every 3 units of x, from (90, 120, 20) to (117, 120, 11).
        jet.push_back(creature_host::point(90.0f + 3.0f * s, 120, 20.0f - s, 0));
    }
    paths.push_back(jet);
    paths.push_back({p(110, 110), p(130, 110), p(130, 130)});
    paths.push_back({p(110, 130), p(120, 140), p(140, 120)});
}

// The cast keeps the bit pattern, so -1 is stored as 0xFFFFFFFF.
void RaroviArena::set_i32(uint64_t row, uint64_t at, int32_t v) {
    pvar_write_u32(ctx.table, row, at, static_cast<uint32_t>(v));
}

void RaroviArena::guard(uint64_t row, float x, float y, uint8_t state, int32_t area, float heading) {
    MobyRecord& m = moby(row);
    m.class_id = kRaroviGuardClass;
    m.state = state;
    // The zeroed block comes first, because the fields that must hold -1 are written over it
    // below.
    m.pvars.assign(rarena_p::kBlock, 0);
    place(row, x, y, 8);
    m.rotation.z = creature_host::w(heading);
    set_i32(row, rarena_p::kArea, area);
    for (uint64_t at : {rarena_p::kPatrol, rarena_p::kAlarm, rarena_p::kLinkA, rarena_p::kLinkB, rarena_p::kWatchGroup,
                        rarena_p::kActivationA, rarena_p::kActivationB, rarena_p::kSleepA, rarena_p::kSleepB})
        set_i32(row, at, -1);
    // The start links are four consecutive words, each set to -1.
    for (uint64_t k = 0; k < 4; ++k) set_i32(row, rarena_p::kStartLinks + 4 * k, -1);
    creature_host::set_pvar_f32(ctx.table, row, rarena_p::kHealth, 3.0f);
    pvar_write_u16(ctx.table, row, rarena_p::kDamageShort, 3);
    pvar_write_u8(ctx.table, row, rarena_p::kDamageByteA, 2);
    pvar_write_u8(ctx.table, row, rarena_p::kUnaware, 1);
    solid(row, 0.6f);
    // The flag is or-ed in, so the bits the row already has stay set.
    m.flags = static_cast<uint16_t>(m.flags | moby_flag::kTakesHits);
}

// A bare companion row: its 64-byte block stays zero and it gets neither collision nor hit flag
// here.
void RaroviArena::fellow(uint64_t row, float x, float y, uint8_t state) {
    MobyRecord& m = moby(row);
    m.class_id = kRaroviFellowClass;
    m.state = state;
    m.pvars.assign(64, 0);
    place(row, x, y, 8);
}

// Sends a hit on the row through damage_submit() instead of changing the health field directly.
// The direction is the constant (1, 0, 1), not worked out from the positions of source and target.
void RaroviArena::hit_from(uint64_t row, uint64_t source, float strength) {
    HitTemplate h;
    h.source_kind = 1;
    h.source = source;
    h.hit_kind = 0x10000;
    h.strength = creature_host::w(strength);
    h.direction_present = 1;
    h.direction = creature_host::point(1, 0, 1, 0);
    damage_submit(ctx.table, game().damage_table, row, h);
}

namespace {

formats::ShapeRecord rarena_box(float cx, float cy, float cz, float half) {
    formats::ShapeRecord r = cuboid_at(cx, cy, cz);
    // The three offsets are the diagonal of a matrix with 16-byte rows starting at byte 64. It
    // holds the reciprocal of the half-size: a half of 20 stores 0.05, which scales an offset of
    // 20 to 1. The half must not be 0.
    for (size_t at : {size_t{64}, size_t{84}, size_t{104}}) put_shape_float(r, at, 1.0f / half);
    return r;
}

}  // namespace

void RaroviArena::hover(uint64_t row, float x, float y, float z, uint8_t state) {
    namespace rhov = rarovi_hover_pvar;
    MobyRecord& m = moby(row);
    m.class_id = kRaroviHoverClass;
    m.state = state;
    m.pvars.assign(rhov::kBlock, 0);
    place(row, x, y, z);
    m.scale = creature_host::w(1.0f);
    // Entries 0, 5, 10 and 15 become 1 and the next line clears 15, leaving three unit axes. This
    // follows place(), so the translation entries end up 0 as well.
    for (size_t k = 0; k < 16; ++k) m.matrix[k] = creature_host::w(k % 5 == 0 ? 1.0f : 0.0f);
    m.matrix[15] = creature_host::w(0.0f);
    for (uint64_t at : {rhov::kWakeGroup, rhov::kPost, rhov::kApproach, rhov::kWakeView}) set_i32(row, at, -1);
    creature_host::set_pvar_f32(ctx.table, row, rhov::kHiddenSight, 40.0f);
    creature_host::set_pvar_f32(ctx.table, row, rhov::kSight, 60.0f);
    // The cruise height is the height the creature is placed at.
    creature_host::set_pvar_f32(ctx.table, row, rhov::kCruise, z);
    creature_host::set_pvar_f32(ctx.table, row, rhov::kHitPoints, 3.0f);
    pvar_write_u8(ctx.table, row, rhov::kAlive, 1);
    m.flags = static_cast<uint16_t>(m.flags | moby_flag::kTakesHits);
}

void RaroviArena::jet_bot(uint64_t row, float x, float y, float z, uint8_t state) {
    namespace rjet = rarovi_jet_bot_pvar;
    MobySpawnTemplate tpl;
    // The template belongs to the class, not to the row, and its scale of 2 differs from the 3
    // given to the row below. A test can thus tell which of the two was used.
    tpl.scale = creature_host::w(2.0f);
    tpl.kept_in_grid = 9;
    level.level.classes->templates[kRaroviJetBotClass] = tpl;
    MobyRecord& m = moby(row);
    m.class_id = kRaroviJetBotClass;
    m.state = state;
    m.pvars.assign(rjet::kBlock, 0);
    place(row, x, y, z);
    m.scale = creature_host::w(3.0f);
    for (size_t k = 0; k < 16; ++k) m.matrix[k] = creature_host::w(k % 5 == 0 ? 1.0f : 0.0f);
    m.matrix[15] = creature_host::w(0.0f);
    for (uint64_t at : {rjet::kApproach, rjet::kJumpSetA, rjet::kJumpSetB, rjet::kWakeGroup, rjet::kGuardArea,
                        rjet::kWakeView, rjet::kJetVoice})
        set_i32(row, at, -1);
    creature_host::set_pvar_f32(ctx.table, row, rjet::kHiddenSight, 90.0f);
    creature_host::set_pvar_f32(ctx.table, row, rjet::kSight, 60.0f);
    // The hit points of 12 are held twice, as a float here and as a 16-bit value on the next line;
    // change them together.
    creature_host::set_pvar_f32(ctx.table, row, rjet::kHitPoints, 12.0f);
    pvar_write_u16(ctx.table, row, rjet::kHitShort, 12);
    pvar_write_u8(ctx.table, row, rjet::kHitByte, 3);
    pvar_write_u8(ctx.table, row, rjet::kHitFlags, 2);
    creature_host::set_pvar_f32(ctx.table, row, rjet::kHitFloat, 6.0f);
    m.flags = static_cast<uint16_t>(m.flags | moby_flag::kTakesHits);
}

// Only returns the box, which spans x and y 100 to 140; the caller has to install it where it is
// needed.
std::vector<formats::ShapeRecord> RaroviArena::hover_views() const { return {rarena_box(120, 120, 8, 20)}; }

// Works on copies of the record and of its shapes, then swaps the pointer, so holders of the old
// record still see the old cuboids. Both the record and its shapes must already exist.
void RaroviArena::shock_pool_room() {
    auto record = std::make_shared<SharedLevelRecord>(*game().shared_level_record);
    auto shapes = std::make_shared<formats::LevelShapes>(*record->shapes);
    // Resizing pads or cuts the list so that the next push gets the index kRaroviPoolPresence. The
    // pushes must stay in the order the other kRaroviPool constants expect, and cuboids that stood
    // at or above this index are lost.
    shapes->cuboids.resize(kRaroviPoolPresence);
    shapes->cuboids.push_back(rarena_box(136, 136, 8, 30));
    shapes->cuboids.push_back(rarena_box(136, 136, 6, 10));
    shapes->cuboids.push_back(rarena_box(136, 136, 8, 8));
    shapes->cuboids.push_back(rarena_box(140, 140, 6, 2));
    shapes->cuboids.push_back(rarena_box(112, 112, 8, 2));
    shapes->cuboids.push_back(rarena_box(120, 112, 8, 2));
    record->shapes = shapes;
    game().shared_level_record = record;
}

// The pool refers to cuboids by the indices shock_pool_room() fills, and it stands at the centre
// those boxes share in x and y, (136, 136).
void RaroviArena::shock_pool(uint64_t row, float seconds) {
    namespace spool = shock_pool_pvar;
    MobyRecord& m = moby(row);
    m.class_id = kShockPoolClass;
    m.state = 0;
    m.pvars.assign(spool::kBlock, 0);
    place(row, 136, 136, 8);
    // The whole block is first set to -1, and the fields that need 0 or a real value are then
    // written one by one. Moving this loop down would wipe them.
    for (uint64_t at = 0; at < spool::kBlock; at += 4) set_i32(row, at, -1);
    pvar_write_u32(ctx.table, row, spool::kPeriod, 0);
    creature_host::set_pvar_f32(ctx.table, row, spool::kOffSeconds, seconds);
    pvar_write_u32(ctx.table, row, spool::kStrikes, 0);
    // The range is half-open: it stops before kWater, which gets its cuboid index further down.
    // The loop up to kLightSlot works the same way.
    for (uint64_t at = spool::kSavedFog; at < spool::kWater; at += 4) pvar_write_u32(ctx.table, row, at, 0);
    pvar_write_u32(ctx.table, row, spool::kOwner, 0);
    pvar_write_u32(ctx.table, row, spool::kSavedFogColour, 0);
    pvar_write_u32(ctx.table, row, spool::kOffPads, 0);
    for (uint64_t at = spool::kBoltStart; at < spool::kLightSlot; at += 4) pvar_write_u32(ctx.table, row, at, 0);
    set_i32(row, spool::kPresence, kRaroviPoolPresence);
    set_i32(row, spool::kStrikeZones, kRaroviPoolStrike);
    set_i32(row, spool::kWater, kRaroviPoolWater);
    set_i32(row, spool::kResetA, kRaroviPoolResetA);
    set_i32(row, spool::kResetB, kRaroviPoolResetB);
}

namespace {
// Byte offset, inside a carrier's private block, of the record that holds its shift.
constexpr uint64_t kRaroviCarrierRecord = 32;
}  // namespace

// Stores the shift without moving anything; carrier_step() applies it. The word at byte 8 holds
// the record's offset, and the three floats lie at 48, 52 and 56.
void RaroviArena::carrier(uint64_t row, uint16_t class_id, float x, float y, float z,
                          const std::array<float, 3>& shift) {
    mesh_moby(row, class_id, x, y, z, {{-2048, -2048, 0}, {-2048, 2048, 0}, {2048, -2048, 0}, {2048, 2048, 0}});
    MobyRecord& m = moby(row);
    m.flags = static_cast<uint16_t>(m.flags | moby_flag::kTarget);
    m.pvars.assign(128, 0);
    pvar_write_u32(ctx.table, row, 8, uint32_t(kRaroviCarrierRecord));
    for (uint64_t i = 0; i < 3; ++i)
        creature_host::set_pvar_f32(ctx.table, row, kRaroviCarrierRecord + 16 + 4 * i, shift[i]);
}


void RaroviArena::carrier_step(uint64_t row) {
    MobyRecord& m = moby(row);
    for (uint64_t i = 0; i < 3; ++i) {
        // The shift is read back from the block on each step, so a test that rewrites it changes
        // the next move. With a shift of 0.5, x goes from 100 to 100.5 and then to 101.
        const float d = creature_host::pvar_f32(ctx.table, row, kRaroviCarrierRecord + 16 + 4 * i);
        Ps2Float& c = i == 0 ? m.position.x : i == 1 ? m.position.y : m.position.z;
        c = creature_host::w(c.to_host() + d);
    }
    // follow() comes last, so that it works from the new position.
    follow(row);
}

void RaroviArena::barrier(uint64_t row, float x, float y, float z, int32_t link, uint8_t group, float heading) {
    // The level number is set in the game and in the groups alike, and the context is pointed at
    // the groups. This affects the whole arena, not just this row.
    game().current_level = 15;
    groups.level = 15;
    ctx.level_groups = &groups;
    MobyRecord& m = moby(row);
    m.class_id = kBarrierFieldClass;
    m.state = 0;
    m.pvars.assign(barrier_field_pvar::kBlock, 0);
    place(row, x, y, z);
    const float c = std::cos(heading), s = std::sin(heading);
    // A turn about z, four floats to a row: a quarter turn makes the first axis (0, 1, 0) and the
    // second (-1, 0, 0). The same heading goes into rotation.z, so the two agree.
    const std::array<float, 12> rows{c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0};
    for (size_t k = 0; k < 12; ++k) m.matrix[k] = creature_host::w(rows[k]);
    m.rotation.z = creature_host::w(heading);
    m.respawn_group = group;
    m.scene_state = 255;
    m.always_active = 1;
    set_i32(row, barrier_field_pvar::kLink, link);
}

void RaroviArena::seeker(uint64_t row, float x, float y, float z, uint8_t state, int32_t stamp) {
    game().current_level = 15;
    animated(kRaroviSeekerClass, 4, 8);
    MobyRecord& m = moby(row);
    m.class_id = kRaroviSeekerClass;
    m.state = state;
    m.pvars.assign(rarovi_seeker_pvar::kBlock, 0);
    place(row, x, y, z);
    m.always_active = 1;
    m.kept_in_grid = 1;
    set_i32(row, rarovi_seeker_pvar::kStamp, stamp);
    // The marker buffer only grows: a stamp of 5 ensures at least 9 entries, and a negative stamp
    // leaves it alone. Growing may move the entries, so pointers into the buffer do not survive
    // this call.
    if (stamp >= 0 && game().marker_buffer.size() < static_cast<size_t>(stamp) + 4)
        game().marker_buffer.resize(static_cast<size_t>(stamp) + 4);
}

void RaroviArena::seekers(std::initializer_list<uint64_t> rows, float x, float y, float z, uint8_t g, int32_t stamp) {
    float k = 0.0f;
    for (uint64_t r : rows) {
        // The rows are spaced 1 apart along x and share one stamp, so rows 4, 5 and 6 stand at x,
        // x + 1 and x + 2.
        seeker(r, x + k, y, z, 0, stamp);
        k += 1.0f;
    }
    group(g, rows);
}

void RaroviArena::timed_panel(uint64_t row, float x, float y, float z, int32_t limit, uint32_t restore) {
    game().current_level = 15;
    // Class data and joints are registered per class, so they serve all panels in the arena.
    level.level.classes->data[kRaroviTimedPanelClass] = moved_joint_class();
    game().class_joints[kRaroviTimedPanelClass] = {{0}};
    MobyRecord& m = moby(row);
    m.class_id = kRaroviTimedPanelClass;
    m.state = 0;
    // The spawn id differs from the row number: row 3 gets 63.
    m.spawn_id = static_cast<int16_t>(60 + row);
    m.pvars.assign(rarovi_timed_panel_pvar::kBlock, 0);
    place(row, x, y, z);
    // Clearing the matrix after place() leaves nothing but the three unit axes set below; the
    // translation and entry 15 are 0.
    m.matrix = {};
    for (size_t k = 0; k < 3; ++k) m.matrix[5 * k] = creature_host::w(1.0f);
    m.scale = creature_host::w(32.0f);
    m.anim.current_sequence = m.anim.target_sequence = 0;
    set_i32(row, rarovi_timed_panel_pvar::kLimit, limit);
    pvar_write_u32(ctx.table, row, rarovi_timed_panel_pvar::kRestore, restore);
}

// The position is not touched, so a test that depends on it has to place the row itself.
void RaroviArena::gear(uint64_t row, int32_t link, float heading) {
    MobyRecord& m = moby(row);
    m.class_id = kRaroviGearClass;
    m.state = 1;
    m.pvars.assign(rarovi_gear_pvar::kBlock, 0);
    set_i32(row, rarovi_gear_pvar::kLink, link);
    m.rotation.z = creature_host::w(heading);
}

void RaroviArena::machine(uint64_t row, uint8_t state, uint64_t bytes, uint32_t word) {
    MobyRecord& m = moby(row);
    m.class_id = 40;
    m.state = state;
    m.pvars.assign(bytes, 0);
    // The word takes bytes 16 to 19, so a block under 20 bytes is left without it.
    if (bytes >= 20) pvar_write_u32(ctx.table, row, 16, word);
}

// Starts in state 1 with the height as its only non-zero private value.
void RaroviArena::spout(uint64_t row, float x, float y, float z, float height) {
    MobyRecord& m = moby(row);
    m.class_id = kRaroviSparksClass;
    m.state = 1;
    m.pvars.assign(rarovi_sparks_pvar::kBlock, 0);
    creature_host::set_pvar_f32(ctx.table, row, rarovi_sparks_pvar::kHeight, height);
    place(row, x, y, z);
}

void RaroviArena::wind_vent(uint64_t row, float x, float y, float z, float heading) {
    MobyRecord& m = moby(row);
    m.class_id = kRaroviWindVentClass;
    // Starts in the setup state, so the first update works with the position and heading given
    // here.
    m.state = rarovi_wind_vent_state::kSetup;
    m.pvars.assign(rarovi_wind_vent_pvar::kBlock, 0);
    place(row, x, y, z);
    m.rotation.z = creature_host::w(heading);
}

void RaroviArena::sliding_door_room() {
    auto record = std::make_shared<SharedLevelRecord>(*game().shared_level_record);
    auto shapes = std::make_shared<formats::LevelShapes>(*record->shapes);
    // As in shock_pool_room(), the resize cuts off cuboids from this index on, so running both
    // rooms on one arena can drop boxes of the first.
    shapes->cuboids.resize(kRaroviDoorOpening);
    // The boxes span y 58 to 62 and y 64 to 68, so a point at y 63 is in neither.
    shapes->cuboids.push_back(rarena_box(60, 60, 8, 2));
    shapes->cuboids.push_back(rarena_box(60, 66, 8, 2));
    record->shapes = shapes;
    game().shared_level_record = record;
}

void RaroviArena::sliding_door(uint64_t row, uint16_t class_id, float x, float y, float heading, int32_t link,
                               int32_t opening, int32_t keeping, float template_scale) {
    namespace rsld = rarovi_sliding_door_pvar;
    // A template scale of 0 means no template, and erasing removes one left by an earlier call.
    // Since templates are kept per class, this also affects doors of the same class made before.
    if (template_scale != 0.0f) {
        MobySpawnTemplate tpl;
        tpl.scale = creature_host::w(template_scale);
        level.level.classes->templates[class_id] = tpl;
    } else {
        level.level.classes->templates.erase(class_id);
    }
    MobyRecord& m = moby(row);
    m.class_id = class_id;
    m.state = rarovi_sliding_door_state::kSetup;
    m.pvars.assign(rsld::kBlock, 0);
    place(row, x, y, 8);
    m.scale = creature_host::w(1.0f);
    m.rotation.z = creature_host::w(heading);
    set_i32(row, rsld::kLink, link);
    set_i32(row, rsld::kOpenCuboid, opening);
    set_i32(row, rsld::kKeepCuboid, keeping);
}

void RaroviArena::giant_pad(uint64_t row, int32_t giant) {
    MobyRecord& m = moby(row);
    m.class_id = kRaroviGiantPadClass;
    m.state = rarovi_giant_pad_state::kSetup;
    m.group = 3;
    m.pvars.assign(108, 0);
    // The link is stored before the check below, so a pad keeps even an index that names no row.
    set_i32(row, rarovi_giant_pad_pvar::kGiant, giant);
    // The sign is tested first, because a negative index would turn into a huge one in the cast.
    // In that case only the pad is set up.
    if (giant < 0 || static_cast<uint64_t>(giant) >= ctx.table.size()) return;
    MobySpawnTemplate tpl;
    tpl.kept_in_grid = 9;
    level.level.classes->templates[kRaroviGiantClass] = tpl;
    MobyRecord& g = moby(static_cast<uint64_t>(giant));
    g.class_id = kRaroviGiantClass;
    g.state = 1;
    g.always_active = 1;
    g.kept_in_grid = 9;
    // The giant's flags are cleared completely, unlike the builders that or a bit in.
    g.flags = 0;
}

}  // namespace qz::game::test
