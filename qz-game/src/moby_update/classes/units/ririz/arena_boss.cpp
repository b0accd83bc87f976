// The arena boss's update (see arena_boss.hpp).
#include "qz-game/src/moby_update/classes/units/ririz/arena_boss.hpp"

#include <array>
#include <vector>

#include "qz-formats/src/level/shapes.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/arena_boss_moves.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/crawler.hpp"
#include "qz-game/src/moby_update/classes/units/shared/creature_units.hpp"
#include "qz-game/src/moby_update/classes/units/zezadu/beast.hpp"
#include "qz-game/src/moby_update/creature/accessors.hpp"
#include "qz-game/src/moby_update/creature/debris.hpp"
#include "qz-game/src/moby_update/creature/fx/colour_flash.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/joint_manip_ops.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/creature/region/level_tables.hpp"
#include "qz-game/src/moby_update/creature/region/targets.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/groups.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/moby_update/story/story_flags.hpp"
#include "qz-game/src/particles/colour_blend.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace ch = creature_host;
namespace abp = arena_boss_pvar;
namespace abs_state = arena_boss_state;
using ch::Vec4;
using host_words::f;
using host_words::h;

// The fight is cut into three stages of ten points: boss_hits stops the health at 20 and at 10,
// and boss_stage_change starts the next stage from there.
constexpr float kBossFullHealth = 30.0f;
constexpr int16_t kBossMeterTop = 30;  // the meter record's top: 30 x 16 + 15
constexpr uint32_t kBossMeterKeyLow = 272;
constexpr float kBossQuarter = 0.7853982f, kBossTenDegrees = 0.17453292f;
constexpr float kBossApproach = 0.06666667f;
constexpr uint8_t kBossWrenchItem = 8, kBossOtherItemButton = 0x20;
constexpr uint8_t kBossCameraTriggerKind = 18;
constexpr uint32_t kBossStoryFlag = 10;

int32_t boss_i32(const MobyArray& t, uint64_t row, uint64_t at) { return ch::pvar_i32(t, row, at); }
void boss_put(MobyArray& t, uint64_t row, uint64_t at, int32_t v) {
    pvar_write_u32(t, row, at, static_cast<uint32_t>(v));
}
Vec4 boss_at(const MobyArray& t, uint64_t row) { return ch::vec(t[row].position); }
float boss_angle_to(const Vec4& from, const Vec4& to) { return host::angle_of(to[1] - from[1], to[0] - from[0]); }

// |heading - bearing| folded into [0, pi].
float boss_bearing_error(const MobyRecord& m, const Vec4& p) {
    // The fold expects both angles within one turn of each other. A heading of 3.0 and a bearing
    // of -3.0 differ by 6.0, which folds to about 0.28.
    const float a = boss_angle_to(ch::vec(m.position), p);
    float e = ch::abs_by_compare(h(m.rotation.z) - a);
    if (e >= host::kPi) e = host::kTwoPi - e;
    return e;
}

float boss_view_distance(const ServicesContext& ctx, uint64_t row) {
    const Vec4 p = boss_at(ctx.table, row), v = ch::vec(ctx.view_position);
    const float dx = v[0] - p[0], dy = v[1] - p[1], dz = v[2] - p[2];
    return host::sqrt_f32((dx * dx + dy * dy) + dz * dz);
}

bool boss_cycle_done(const MobyArray& t, uint64_t row) { return moby_anim_flag1(t, row) != 0; }

// Gives the grid flag a class normally spawns with, 0 if it has no template. It restores the flag
// that boss_init clears on the boss and on the held group.
uint8_t boss_template_grid(const ServicesContext& ctx, uint16_t class_id) {
    const std::optional<MobySpawnTemplate> tpl = ctx.classes.class_spawn_template(class_id);
    return tpl ? tpl->kept_in_grid : 0;
}

// The key of the boss's meter records.
uint32_t boss_meter_key(const MobyArray& t, uint64_t row) {
    // A moby without a spawn id uses its row with bit 15 set, a bit no non-negative 16-bit id has,
    // so the two kinds of key do not collide. Id 5 gives 0x00050110, row 5 without an id
    // 0x80050110.
    const int16_t id = t[row].spawn_id;
    const uint32_t who = id < 0 ? static_cast<uint32_t>(row | 0x8000u) : static_cast<uint32_t>(id);
    return who * 65536u + kBossMeterKeyLow;
}

// Pushes a record under the same key that arena_boss_update uses for the running meter, then marks
// the fight as over with -1.
void boss_meter_withdrawn(ServicesContext& ctx, uint64_t row) {
    event_ring_push3(ctx.game.event_log, beast_meter_record(boss_meter_key(ctx.table, row), kBossMeterTop));
    boss_put(ctx.table, row, abp::kFight, -1);
}

void boss_link_react(ServicesContext& ctx, uint64_t row, uint64_t at, bool a) {
    // The link word is a plain moby index, unlike the target word, which holds index + 1. A
    // negative or too large index means that nothing is linked.
    const int32_t r = boss_i32(ctx.table, row, at);
    if (r < 0 || uint64_t(r) >= ctx.table.size()) return;
    if (a) ririz_u233_hit_a(ctx, uint64_t(r));
    else ririz_u233_hit_b(ctx, uint64_t(r));
}

const formats::LevelShape* boss_cuboid(const ServicesContext& ctx, int32_t n) {
    if (n < 0 || !ctx.game.shared_level_record) return nullptr;
    return formats::level_shape(ctx.game.shared_level_record->shapes, formats::ShapeKind::Cuboid, n);
}

// ---- Death and stages ----------------------------------------------------------

void boss_death_entry(ServicesContext& ctx, uint64_t row) {
    // The state becomes kDying before the rest, and boss_hits drops hits in that state, so the
    // death animation is not cut short by more damage. If the boss has a cuboid, its two float
    // triples become a new restart point. Flash byte 7 gets 250 here against 200 for an ordinary
    // hit.
    MobyArray& t = ctx.table;
    boss_meter_withdrawn(ctx, row);
    t[row].state = abs_state::kDying;
    moby_on_destroyed(ctx, row, 0, -1);
    if (const formats::LevelShape* c = boss_cuboid(ctx, boss_i32(t, row, abp::kCuboid))) {
        const auto w = [&](size_t at) { return f(formats::shape_float(*c, at)); };
        checkpoint_commit(ctx, RestartPoint{{w(48), w(52), w(56)}, {w(112), w(116), w(120)}});
    }
    t[row].flags = static_cast<uint16_t>(t[row].flags & ~0x1000u);
    if (t[row].anim.target_sequence != 10) moby_play_anim(ctx, row, 10, 0, ch::scaled_frames(ctx, 10));
    pvar_write_u8(t, row, abp::kFlash + 7, 250);
}

void boss_stage_change(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // boss_hits has held the health at exactly 20 or 10 by now, so the test against 10 tells the
    // stages apart: 20 leads to 19.9 and kScene1, 10 to 9.9 and kScene2. The new value lies just
    // under the threshold, so the same threshold cannot be crossed again.
    const float health = ch::pvar_f32(t, row, abp::kHealth);
    const bool first = health > 10.0f;
    ch::set_pvar_f32(t, row, abp::kHealth, first ? 19.9f : 9.9f);
    t[row].state = first ? abs_state::kScene1 : abs_state::kScene2;
    boss_put(t, row, abp::kFading, 0);
    const int32_t cuboid = boss_i32(t, row, abp::kCuboid);
    // For the second change the hero is put at the cuboid, and the boss faces the cuboid's matrix
    // position if there is one. Otherwise it faces the hero's position. The boss is moved home
    // first, because the angle is measured from there.
    if (!first) hero_snapshot_place_at_joint(ctx, cuboid, kArenaBossPlacement, true);
    t[row].position = pvar_read_vec4(t, row, abp::kHome);
    Vec4 face = ch::vec(ctx.hero.position);
    if (!first) {
        const MatrixRecord m = cuboid >= 0 ? matrix_record_get(ctx, cuboid) : MatrixRecord{};
        if (m.found) face = {h(m.position[0]), h(m.position[1]), h(m.position[2]), 0.0f};
    }
    t[row].rotation.z = f(boss_angle_to(boss_at(t, row), face));
    // The grid must follow the jump back to the home position, or lookups would still find the
    // boss at its old place.
    moby_refresh_grid(ctx.game, t, ctx.classes, row);
    if (t[row].anim.target_sequence != 6) moby_play_anim_if_new(ctx, row, 6, 0, ch::scaled_frames(ctx, 5));
    arena_boss_camera_cut(ctx, row);
}

// ---- The preamble --------------------------------------------------------------

// Steps 3 to 5: the hit, its scaling by the attacker, the stage floors.
void boss_hits(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    HitReaction r;
    creature_hit_react(r, ctx, row, creature_hit_record(ctx, row), abp::kHealth, 0, 4);
    const uint8_t state = t[row].state;
    // Hits during the two scenes and the death animation change nothing, and neither does a
    // reaction that answers 1. The flash is not started for them either.
    if (r.response == 1 || state == abs_state::kScene1 || state == abs_state::kScene2 || state == abs_state::kDying) return;
    float d = ch::f(r.damage);
    const DamageRecord& rec = r.record;
    // The attacker's class scales the damage: 4 points become 6 from a crawler or from class 121
    // or 176, and about 2.7 from class 305. The range check on the source must come before the
    // table is read.
    if (rec.source_kind != 0 && rec.source_kind != 2 && rec.source < t.size()) {
        const uint16_t c = t[rec.source].class_id;
        if (c == 121 || c == 176 || c == kCrawlerClass) d = d * 1.5f;
        else if (c == 305) d = d * 0.666f;
    }
    float health = ch::pvar_f32(t, row, abp::kHealth) - d;
    // While a stage change is fading out, the health cannot drop below the stored floor, so hits
    // in that time cannot reach the next stage.
    if (pvar_read_u32(t, row, abp::kFading) != 0) {
        const float floor = ch::pvar_f32(t, row, abp::kFloor);
        if (health < floor) health = floor;
    } else if (int64_t(pvar_read_u32(t, row, abp::kFade)) >= ch::scaled_frames(ctx, 10)) {
        // The old value is needed to see a crossing. A hit of 20 at health 25 would leave 5, but
        // the first test wins and stops it at 20, so one hit never skips a stage. It also starts
        // the 30-frame countdown that ends in boss_stage_change.
        const float old = health + d;
        float floor = 0.0f;
        if (health <= 20.0f && old > 20.0f) floor = 20.0f;
        else if (health <= 10.0f && old > 10.0f) floor = 10.0f;
        if (floor != 0.0f) {
            ch::set_pvar_f32(t, row, abp::kFloor, floor);
            boss_put(t, row, abp::kFading, 1);
            health = floor;
            boss_put(t, row, abp::kFade, ch::scaled_frames(ctx, 30));
        }
    }
    ch::set_pvar_f32(t, row, abp::kHealth, health);
    // Step 2 kills whatever health is left. Steps 1 and 3 to 10 only set the flash byte, which is
    // written before creature_flash_start is called.
    if (health <= 0.0f || r.step == 2) boss_death_entry(ctx, row);
    else if (r.step == 1 || (r.step >= 3 && r.step <= 10)) pvar_write_u8(t, row, abp::kFlash + 7, 200);
    creature_flash_start(ctx, row, abp::kFlash);
}

// Step 9: the fade-out toward a stage change, or the fade-in.
void boss_fade(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const uint32_t n = pvar_read_u32(t, row, abp::kFade);
    const int32_t ten = ch::scaled_frames(ctx, 10);
    const Ps2Float factor = ctx.game.frame_time_factor;
    // With kFading set the counter runs down and the screen fades only over its last ten frames:
    // from 30, the first twenty show nothing, then the level climbs from 0.1 at 9 left to 1 at 0
    // left, for a frame factor of 1.
    if (n != 0 && pvar_read_u32(t, row, abp::kFading) != 0) {
        pvar_write_u32(t, row, abp::kFade, n - 1);
        if (int64_t(n - 1) < ten) {
            const Ps2Float k = formats::ps2_div(formats::ps2_int_to_float(int32_t(n - 1)), formats::ps2_mul(f(10.0f), factor));
            ctx.game.fade_level = formats::ps2_sub(formats::ps2::kOne, k);
        }
        // The switch happens on the tick the counter reaches 0, when the fade is complete, so the
        // jump in position is hidden. A dormant boss uses the same fade for its entrance, and
        // boss_dormant acts on it instead.
        if (n == 1 && t[row].state != abs_state::kDormant) boss_stage_change(ctx, row);
    } else if (int64_t(n) < ten) {
        // With kFading clear the counter climbs from 0 to ten frames and the level falls from 0.9
        // back to 0. A counter already at ten or more, such as the 30 from boss_init, leaves the
        // screen alone.
        pvar_write_u32(t, row, abp::kFade, n + 1);
        const Ps2Float k = formats::ps2_div(formats::ps2_int_to_float(int32_t(n + 1)), f(10.0f));
        ctx.game.fade_level = formats::ps2_sub(formats::ps2::kOne, k);
    }
}

void boss_pulse(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // The phase moves 2 degrees a tick, so the colour swings once in 180 ticks; the wrap keeps it
    // within -pi and pi. The two colours differ only in their second-lowest byte, and the sine is
    // mapped to 0..1 to blend them.
    float a = ch::pvar_f32(t, row, abp::kPulse) + 0.03490659f;
    if (a >= host::kPi) a = (a - host::kPi) - host::kPi;
    else if (a < -host::kPi) a = (a + host::kPi) + host::kPi;
    ch::set_pvar_f32(t, row, abp::kPulse, a);
    t[row].colour_override = rgba_lerp_ps2(f((host::sin_f32(a) + 1.0f) * 0.5f), 0x80808080u, 0x80804080u);
}

void boss_target(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const int32_t path = boss_i32(t, row, abp::kArenaPath);
    TargetPick pick;
    creature_find_target(pick, ctx, row, 255.0f, {}, path >= 0 ? 1u : 0u, path);
    pvar_write_vec4(t, row, abp::kTargetAt, pick.position);
    // The target is kept as index + 1 so that 0 can mean none. If the search finds nothing, the
    // hero's slot is stored instead, but kSight and kTargetAt keep the search result, so the
    // states must check kSight for 2 and not rely on the target word.
    boss_put(t, row, abp::kTarget, pick.found != 0 ? int32_t(pick.index + 1) : 0);
    boss_put(t, row, abp::kSight, int32_t(pick.mode));
    if (boss_i32(t, row, abp::kTarget) == 0 && ctx.hero_found)
        boss_put(t, row, abp::kTarget, int32_t(ctx.hero_slot + 1));
}

// Steps 2 to 11 of the tick (a forced death skips from step 7 on).
void boss_preamble(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // The meter is taken before boss_hits runs, so it shows a hit one tick later. It counts
    // sixteenths: 20.5 health gives 328, full health 480.
    boss_put(t, row, abp::kMeter, saturating_cast<int32_t>(ch::pvar_f32(t, row, abp::kHealth) * 16.0f));
    boss_hits(ctx, row);
    t[row].damage_slot = 255;
    creature_flash_tick(ctx, row, abp::kFlash);
    // Bit 2 of the hit mode forces the death without any damage. The early return skips the fade,
    // the pulse and the target search, and boss_dying runs later in the same tick.
    const bool forced = (ch::pvar_u8(t, row, abp::kHitMode) & 2u) != 0;
    if (forced && t[row].state != abs_state::kGone) {
        boss_meter_withdrawn(ctx, row);
        t[row].state = abs_state::kDying;
        return;
    }
    // Once the fight is on, pressing the button with an item other than 8 in hand sets a mark that
    // nothing but boss_init clears. boss_debris_death withholds the reward when it is set.
    const bool watch = forced || t[row].state > abs_state::kDormant;
    if (watch && ctx.hero.current_item_id != kBossWrenchItem && (ctx.hero.input.pad.buttons & kBossOtherItemButton) != 0)
        boss_put(t, row, abp::kItemUsed, 1);
    boss_fade(ctx, row);
    boss_pulse(ctx, row);
    boss_target(ctx, row);
}

// ---- The states ----------------------------------------------------------------

void boss_init(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    ch::set_pvar_f32(t, row, abp::kHealth, kBossFullHealth);
    pvar_write_u8(t, row, 0x28, 3);
    pvar_write_u8(t, row, abp::kHitMode, 1);
    pvar_write_u8(t, row, 0x29, 1);
    pvar_write_u16(t, row, 0x24, 30);
    pvar_write_u8(t, row, 0x58, 14);
    pvar_write_u8(t, row, 0x5a, 18);
    boss_put(t, row, abp::kPhase, ch::scaled_frames(ctx, 1200));
    boss_put(t, row, abp::kItemUsed, 0);
    // The home position is stored before the boss is lifted by 17.5 further down, so boss_drop has
    // the floor height to land on.
    pvar_write_vec4(t, row, abp::kHome, t[row].position);
    boss_put(t, row, abp::kFight, -1);
    const int32_t path = boss_i32(t, row, abp::kArenaPath);
    const std::vector<Ps2Vec> points = path_points_clone(ctx.game, path);
    boss_put(t, row, abp::kPathCount, int32_t(points.size()));
    if (!points.empty()) {
        // The centre is the midpoint between the first point and the one halfway along the list,
        // for eight points number 0 and number 4. This suits a closed loop with evenly spread
        // points. The flat distance from there to the boss becomes kOrbit.
        const Vec4 a = ch::vec(points.front()), b = ch::vec(points[points.size() / 2]);
        const Vec4 c{(a[0] + b[0]) * 0.5f, (a[1] + b[1]) * 0.5f, (a[2] + b[2]) * 0.5f, (a[3] + b[3]) * 0.5f};
        ch::set_pvar_vec(t, row, abp::kCentre, c);
        ch::set_pvar_f32(t, row, abp::kOrbit, creature_host::flat_gap(boss_at(t, row), c));
    }
    pvar_write_f32(t, row, abp::kPulse, ps2_rand_angle(ctx.seed));
    boss_put(t, row, abp::kFade, ch::scaled_frames(ctx, 30));
    t[row].kept_in_grid = 0;
    t[row].flags = static_cast<uint16_t>((t[row].flags & ~0x1000u) | 0x4001u);
    t[row].position.z = f(h(t[row].position.z) + 17.5f);
    for (const uint64_t m : arena_boss_group(ctx, boss_i32(t, row, abp::kHeldGroup))) {
        // The held group is parked in state 18 until kScene2 looks for exactly this value to
        // release it.
        t[m].state = 18;
        t[m].kept_in_grid = 0;
        t[m].flags = static_cast<uint16_t>((t[m].flags & ~0x1000u) | 0x0001u);
    }
    const std::vector<uint8_t>& bytes = ctx.game.level_bytes;
    const bool defeated = bytes.size() > kArenaBossDefeatByte && bytes[kArenaBossDefeatByte] != 0;
    const std::vector<uint8_t>& owned = ctx.game.owned_items;
    const bool returned = owned.size() > kArenaBossReturnItem && owned[kArenaBossReturnItem] != 0;
    // A boss already beaten is removed at once, unless the return item is owned, in which case it
    // can be fought again.
    if (defeated && !returned) despawn_moby(ctx, row);
    else t[row].state = abs_state::kDormant;
}

void boss_dormant(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // The entrance takes two passes: the first valid target starts a ten-frame fade-out, and the
    // boss drops once that counter has reached 0. Until then it returns without touching the links
    // or the group. Clearing kFading afterwards lets boss_fade bring the picture back.
    if (boss_i32(t, row, abp::kSight) == 2) return;
    const std::optional<uint64_t> target = arena_boss_target_row(t, row);
    if (!target || t[*target].class_id != 0) return;
    if (pvar_read_u32(t, row, abp::kFading) == 0) {
        boss_put(t, row, abp::kFading, 1);
        boss_put(t, row, abp::kFade, ch::scaled_frames(ctx, 10));
        return;
    }
    if (pvar_read_u32(t, row, abp::kFade) != 0) return;
    boss_link_react(ctx, row, abp::kLinkA, false);
    boss_link_react(ctx, row, abp::kLinkB, false);
    arena_boss_switch_group(ctx, row, 1.0f);
    boss_put(t, row, abp::kFading, 0);
    t[row].state = abs_state::kDrop;
    t[row].kept_in_grid = boss_template_grid(ctx, t[row].class_id);
    t[row].flags = static_cast<uint16_t>((t[row].flags & ~0x0001u) | 0x1000u);
    play_anim_if_new_scaled(ctx, row, 8, 1);
    arena_boss_camera_cut(ctx, row);
}

void boss_drop(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const float speed = ch::pvar_f32(t, row, abp::kDropSpeed);
    float z = h(t[row].position.z) + speed;
    t[row].position.z = f(z);
    const float now = speed - 0.008333335f;
    ch::set_pvar_f32(t, row, abp::kDropSpeed, now);
    const float home_z = ch::pvar_vec(t, row, abp::kHome)[2];
    if (t[row].anim.target_sequence == 8) {
        // The height left divided by the speed is the number of ticks to the landing. At 1.2 above
        // home and 0.2 a tick this is 6, so the landing animation 9 starts here. The clamp to the
        // home height below applies only after that change.
        if (ch::abs_by_compare((z - home_z) / now) <= 6.0f) play_anim_if_new_scaled(ctx, row, 9, 5);
    } else {
        if (home_z > z) t[row].position.z = f(home_z);
        if (h(t[row].anim.phase) == 0.0f && boss_cycle_done(t, row))
            play_anim_if_new_scaled(ctx, row, t[row].anim.target_sequence == 9 ? 6 : 1, 30);
    }
    if (arena_boss_camera_blend(ctx, row, 8, 3.0f, 2.0f)) {
        t[row].state = abs_state::kReady;
        arena_boss_scene_end(ctx, row);
    }
}

bool boss_scene_pose_ended(const MobyArray& t, uint64_t row) {
    // Playing another sequence makes this false, so the scene step that follows it runs once.
    return t[row].anim.target_sequence == 6 && h(t[row].anim.phase) == 0.0f && boss_cycle_done(t, row);
}

void boss_start_attack(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    t[row].state = abs_state::kApproach;
    boss_put(t, row, abp::kPhase, ch::scaled_frames(ctx, 1200));
    if (t[row].anim.target_sequence != 3) moby_play_anim(ctx, row, 3, 0, ch::scaled_frames(ctx, 20));
}

void boss_crawler_wave(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    arena_boss_release_crawlers(ctx, row);
    arena_boss_circle_step(ctx, row);
    for (const uint64_t m : arena_boss_group(ctx, boss_i32(t, row, abp::kCrawlerGroup))) {
        // Crawlers that are removed or thrown no longer count; one other crawler in the group
        // keeps the wave going. The attack starts when none is left.
        const uint8_t s = t[m].state;
        if (t[m].class_id == kCrawlerClass && !moby_state::is_removed(s) && s != crawler_state::kThrown) return;
    }
    boss_start_attack(ctx, row);
}

void boss_approach(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const std::optional<uint64_t> target = arena_boss_target_row(t, row);
    const Vec4 p = target ? boss_at(t, *target) : Vec4{};
    const float d = creature_host::flat_gap(boss_at(t, row), p);
    const float err = boss_bearing_error(t[row], p);
    arena_boss_turn_to(ctx, row, p[0], p[1]);
    float wanted = kBossApproach;
    // The boss walks forward only when farther than 7 and turned to within 45 degrees. At a
    // distance of 10 with an error of 60 degrees it only turns, at 5 it stands, and below 4 it
    // backs away.
    if (d <= 7.0f || err >= kBossQuarter) wanted = d < 4.0f ? -kBossApproach : 0.0f;
    arena_boss_ramp_speed(t, row, wanted);
    arena_boss_move_toward(t, ctx.game, row, p[0], p[1], ch::pvar_f32(t, row, abp::kSpeed));
    if (boss_i32(t, row, abp::kSight) == 2) {
        t[row].state = abs_state::kReturnHome;
        return;
    }
    // A result of 0 keeps the chase going, and the boss winds up when it is nearer than 7 and
    // within 10 degrees. Any other result sends it into a rest of 360 frames.
    if (pvar_countdown_u32(t, row, abp::kPhase) == 0) {
        if (d < 7.0f && err < kBossTenDegrees) {
            t[row].state = abs_state::kWindUp;
            // This is the state boss_back_to_signal returns to after the strike, so it must be set
            // before the wind-up begins.
            t[row].scene_state = abs_state::kReady;
            moby_play_anim_if_new(ctx, row, 4, 0, ch::scaled_frames(ctx, 20));
        }
        return;
    }
    boss_put(t, row, abp::kPhase, ch::scaled_frames(ctx, 360));
    t[row].state = abs_state::kRest;
}

void boss_phase_down(MobyArray& t, uint64_t row) {
    const uint32_t n = pvar_read_u32(t, row, abp::kPhase);
    // The count is unsigned, so it stops at 0; one more step would wrap it to a huge value.
    if (n != 0) pvar_write_u32(t, row, abp::kPhase, n - 1);
}

void boss_back_to_signal(ServicesContext& ctx, uint64_t row) {
    ctx.table[row].state = ctx.table[row].scene_state;
    play_anim_if_new_scaled(ctx, row, 1, 20);
}

void boss_strike(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const float a = h(t[row].rotation.z);
    HitTemplate attack;
    attack.source_kind = 1;
    attack.source = row;
    attack.direction = ch::point(host::cos_f32(a), host::sin_f32(a), 0.0f, 0.0f);
    attack.direction_present = 1;
    attack.hit_kind = 1;
    attack.strength = f(1.0f);
    // The blow is tested at joints 0 to 6, with the larger size of 1.1 for the last two. Its
    // direction is the boss's heading, flat along the ground.
    for (uint32_t j = 0; j < 7; ++j) {
        const HostVec4 at = moby_joint_world(ctx, row, j);
        collision_query_ctx(ctx, f(j < 5 ? 0.5f : 1.1f), ch::point(at[0], at[1], at[2], at[3]), 0, 1, row, attack);
    }
}

void boss_debris_death(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const Vec4 p = boss_at(t, row);
    spawn_explosion_fx(ctx, explosion_records::kFxQuietGreen, 2.0f, 20.0f, row, ch::point(p[0], p[1], p[2] + 1.0f, p[3]),
                       -1);
    spawn_debris_set(ctx, row, 1698, 1, 1699, 3, 6, true);
    boss_link_react(ctx, row, abp::kLinkB, true);
    arena_boss_switch_group(ctx, row, 0.0f);
    t[row].state = abs_state::kGone;
    play_anim_if_new_scaled(ctx, row, 1, 20);
    t[row].kept_in_grid = 0;
    t[row].always_active = 0;
    t[row].flags |= 0x0001;
    const std::vector<uint8_t>& flags = ctx.game.story_flags;
    // The reward is given once and only for a fight without the item mark. The flag is checked
    // before it is set, so a repeated fight brings no second sound or message.
    const bool rewarded = flags.size() > kBossStoryFlag && flags[kBossStoryFlag] != 0;
    if (pvar_read_u32(t, row, abp::kItemUsed) != 0 || rewarded) return;
    story_flag_set(ctx, kBossStoryFlag);
    if (ctx.sound != nullptr) ctx.sound->play_sound(1, 0, ctx.seed);
    ctx.game.message_seq = strict_add(ctx.game.message_seq, 1);
    ctx.game.message_id = kStoryMessage;
    ctx.game.message_frames = 0xffffffffu;
}

void boss_dying(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // boss_init reads this byte on a later load to keep the beaten boss away.
    set_level_byte(ctx, kArenaBossDefeatByte, 1);
    boss_put(t, row, abp::kMeter, 0);
    t[row].activation_distance = 255;
    // A forced death goes straight to kGone with the same links, group and flags as
    // boss_debris_death, but without explosion, debris or reward. An ordinary one waits for the
    // death animation to finish.
    if (ch::pvar_u8(t, row, abp::kHitMode) == 2) {
        boss_link_react(ctx, row, abp::kLinkB, true);
        arena_boss_switch_group(ctx, row, 0.0f);
        t[row].state = abs_state::kGone;
        t[row].flags |= 0x0001;
        t[row].always_active = 0;
        t[row].kept_in_grid = 0;
        play_anim_if_new_scaled(ctx, row, 1, 20);
        return;
    }
    if (boss_cycle_done(t, row)) boss_debris_death(ctx, row);
}

void boss_gone(ServicesContext& ctx, uint64_t row) {
    const auto& lists = ctx.game.unit_maps.lists;
    const auto it = lists.find(kLevelCameraKinds);
    if (it != lists.end() && !it->second.empty()) {
        const std::vector<uint8_t>& kinds = it->second.front();
        // Only the first matching entry among the first 48 is pushed, and this repeats each tick
        // until the flow mode becomes 2 and the boss is removed.
        for (size_t k = 0; k < kinds.size() && k < 48; ++k) {
            if (kinds[k] != kBossCameraTriggerKind) continue;
            push_camera_trigger(ctx, k);
            break;
        }
    }
    if (ctx.game.flow_mode != 2) return;
    boss_link_react(ctx, row, abp::kLinkA, true);
    despawn_moby(ctx, row);
}

void boss_run_state(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    switch (t[row].state) {
        case abs_state::kInit: boss_init(ctx, row); break;
        case abs_state::kDormant: boss_dormant(ctx, row); break;
        case abs_state::kDrop: boss_drop(ctx, row); break;
        case abs_state::kScene1:
            if (boss_scene_pose_ended(t, row)) {
                play_anim_if_new_scaled(ctx, row, 1, 20);
                arena_boss_release_crawlers(ctx, row);
            }
            if (arena_boss_camera_blend(ctx, row, 6, 0.5f, 0.5f)) {
                t[row].state = abs_state::kCrawlerWave;
                arena_boss_scene_end(ctx, row);
            }
            break;
        case abs_state::kCrawlerWave: boss_crawler_wave(ctx, row); break;
        case abs_state::kScene2:
            if (boss_scene_pose_ended(t, row)) {
                play_anim_if_new_scaled(ctx, row, 1, 20);
                for (const uint64_t m : arena_boss_group(ctx, boss_i32(t, row, abp::kHeldGroup))) {
                    // Members that have left state 18 are passed over, so only those still parked
                    // by boss_init are woken.
                    if (t[m].state != 18) continue;
                    t[m].state = 0;
                    t[m].kept_in_grid = boss_template_grid(ctx, t[m].class_id);
                    t[m].flags = static_cast<uint16_t>((t[m].flags & ~0x0001u) | 0x1000u);
                }
            }
            if (arena_boss_camera_blend(ctx, row, 6, 0.5f, 0.5f)) {
                t[row].state = abs_state::kHeldWave;
                arena_boss_scene_end(ctx, row);
            }
            break;
        case abs_state::kHeldWave:
            arena_boss_circle_step(ctx, row);
            if (group_count_alive(ctx, boss_i32(t, row, abp::kHeldGroup), -1) == 0)
                boss_start_attack(ctx, row);
            break;
        case abs_state::kReady:
            if (boss_i32(t, row, abp::kSight) == 2) break;
            t[row].state = abs_state::kApproach;
            play_anim_if_new_scaled(ctx, row, 3, 20);
            break;
        case abs_state::kApproach: boss_approach(ctx, row); break;
        case abs_state::kWindUp:
            boss_phase_down(t, row);
            if (boss_cycle_done(t, row)) {
                t[row].state = abs_state::kStrike;
                play_anim_if_new_scaled(ctx, row, 5, 20);
            }
            break;
        case abs_state::kStrike: {
            boss_phase_down(t, row);
            const float frame = moby_anim_frame(ctx, row);
            // The blow counts only between frames 1 and 8, both excluded, and is tested on each
            // tick in that window. Outside it the end of the animation sends the boss back to the
            // state stored in scene_state.
            if (ctx.classes.class_data(t[row].class_id) != nullptr && frame > 1.0f && frame < 8.0f) {
                boss_strike(ctx, row);
            } else if (boss_cycle_done(t, row)) {
                boss_back_to_signal(ctx, row);
            }
            break;
        }
        case abs_state::kRestEnd:
            if (boss_cycle_done(t, row)) boss_back_to_signal(ctx, row);
            break;
        case abs_state::kRest: {
            arena_boss_circle_step(ctx, row);
            const uint32_t n = pvar_read_u32(t, row, abp::kPhase);
            // The rest ends at a count of 1 or 0. The counter is then refilled with 1200 frames
            // for the next chase, and scene_state is set for the return from kRestEnd.
            if (n > 1) {
                pvar_write_u32(t, row, abp::kPhase, n - 1);
                break;
            }
            boss_put(t, row, abp::kPhase, ch::scaled_frames(ctx, 1200));
            t[row].scene_state = abs_state::kReady;
            t[row].state = abs_state::kRestEnd;
            play_anim_if_new_scaled(ctx, row, 6, 20);
            break;
        }
        case abs_state::kReturnHome: {
            const Vec4 home = ch::pvar_vec(t, row, abp::kHome);
            const float d = creature_host::flat_gap(boss_at(t, row), home);
            const float err = boss_bearing_error(t[row], home);
            arena_boss_turn_to(ctx, row, home[0], home[1]);
            // The boss turns first and walks only once it faces home to within 45 degrees. If
            // kSight stops being 2 on the way, it goes to kReady and from there back to the chase.
            if (err < kBossQuarter) arena_boss_move_toward(t, ctx.game, row, home[0], home[1], kBossApproach);
            if (boss_i32(t, row, abp::kSight) != 2) {
                t[row].state = abs_state::kReady;
            } else if (d < 1.0f) {
                t[row].state = abs_state::kReady;
                play_anim_if_new_scaled(ctx, row, 1, 20);
            }
            break;
        }
        case abs_state::kDying: boss_dying(ctx, row); break;
        case abs_state::kGone: boss_gone(ctx, row); break;
        default: break;
    }
}

// The linked mobys' switch of the two reactions, from the signal byte on: a
// moby whose block cannot hold its link words is not switched.
bool boss_reaction_start(ServicesContext& ctx, uint64_t row, uint8_t expected) {
    MobyArray& t = ctx.table;
    // The signal byte is written even when the switch is refused, so callers must not take it as a
    // sign that the state changed.
    t[row].scene_state = 1;
    if (t[row].state != expected || t[row].pvars.size() < kRiriz233SwitchBlock) return false;
    push_moby_event(ctx, 0, 0, row);
    return true;
}

}  // namespace

void ririz_u233_hit_a(ServicesContext& ctx, uint64_t row) {
    // This check keeps a moby with a short block wholly untouched; calling ririz_u233_switch_a
    // directly would still write its signal byte.
    if (ctx.table[row].pvars.size() < kRiriz233SwitchBlock) return;
    ririz_u233_switch_a(ctx, row);
}

void ririz_u233_hit_b(ServicesContext& ctx, uint64_t row) {
    if (ctx.table[row].pvars.size() < kRiriz233SwitchBlock) return;
    ririz_u233_switch_b(ctx, row);
}

void ririz_u233_switch_a(ServicesContext& ctx, uint64_t row) {
    if (!boss_reaction_start(ctx, row, 2)) return;
    MobyArray& t = ctx.table;
    t[row].state = 4;
    pvar_write_u32(t, row, 0x18, 0);
    pvar_write_u32(t, row, 0x14, 0);
    // Seven link words from 0x24 to 0x3c, each holding index + 1. A 0 becomes -1 and is skipped,
    // and the range check drops whatever lies past the table.
    for (uint64_t at = 0x24; at <= 0x3c; at += 4) {
        const int64_t link = int64_t(pvar_read_u32(t, row, at)) - 1;
        if (link >= 0 && uint64_t(link) < t.size()) t[uint64_t(link)].state = 5;
    }
}

void ririz_u233_switch_b(ServicesContext& ctx, uint64_t row) {
    // Works only from state 6, as switch A works only from state 2, so a second call finds another
    // state and changes no links.
    if (!boss_reaction_start(ctx, row, 6)) return;
    MobyArray& t = ctx.table;
    t[row].always_active = 1;
    t[row].state = 8;
    t[row].flags = static_cast<uint16_t>(t[row].flags & ~0x0001u);
    pvar_write_u32(t, row, 0x18, 0);
    for (uint64_t at = 0x24; at <= 0x3c; at += 4) {
        const int64_t link = int64_t(pvar_read_u32(t, row, at)) - 1;
        if (link < 0 || uint64_t(link) >= t.size()) continue;
        MobyRecord& m = t[uint64_t(link)];
        m.state = 9;
        m.flags = static_cast<uint16_t>(m.flags & ~0x0001u);
        m.always_active = 1;
    }
}

void arena_boss_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    pvar_ensure_len(ctx, row, kArenaBossBlock);
    // The preamble must wait until boss_init has set the health: with 0 stored, boss_hits could
    // take the boss for dead.
    if (t[row].state != abs_state::kInit) boss_preamble(ctx, row);
    if (t[row].state == 254) return;
    joint_manip_set_scale(ctx, ctx.game.manipulators_enabled != 0, 1.9f, row, 5, row, abp::kHead);
    if (t[row].always_active != 0 && boss_view_distance(ctx, row) < 45.0f) {
        moby_ground_band(ctx, row);
        t[row].shadow_byte = 36;
    }
    const uint8_t s = t[row].state;
    // The range test relies on the numeric order of the states. The state is read after the
    // preamble, so a boss killed this tick pushes no new meter record after the withdrawn one.
    if (s >= abs_state::kScene1 && s <= abs_state::kReturnHome) {
        beast_meter_push(ctx.game.event_log, boss_meter_key(t, row), pvar_read_u32(t, row, abp::kMeter), kBossMeterTop);
        boss_put(t, row, abp::kFight, 1);
    }
    boss_run_state(ctx, row);
}

}  // namespace qz::game
