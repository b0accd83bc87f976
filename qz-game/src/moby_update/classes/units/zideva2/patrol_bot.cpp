// The level-18 patrol bot (see patrol_bot.hpp).
#include "qz-game/src/moby_update/classes/units/zideva2/patrol_bot.hpp"

#include <array>
#include <optional>
#include <vector>

#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/drop_trooper.hpp"
#include "qz-game/src/moby_update/creature/accessors.hpp"
#include "qz-game/src/moby_update/creature/fx/colour_flash.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/jump.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/creature/region/targets.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/creature/words/console_words.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/groups.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_update/services/spawn_helpers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/moby_update/story/story_flags.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace vpb = vuduza_patrol_bot_pvar;
namespace vpbs = vuduza_patrol_bot_state;
namespace vpbh = creature_host;

// 1/900 and 1/12 of a unit, so 75 steps of the rate make up the top speed.
constexpr float kVpbMoveRate = 0.0011111111f, kVpbMoveTop = 0.083333336f;
// A fifth of a degree and 12 degrees in radians, so sixty steps of the rate make up the top.
constexpr float kVpbTurnRate = 0.0034906585f, kVpbTurnTop = 0.20943952f;
constexpr float kVpbSlow = 0.033333335f;
// In radians this is 45 degrees, an eighth of a full circle. vuduza_patrol_bot_face_point compares
// the heading error with it.
constexpr float kVpbQuarterTurn = 0.7853982f;
constexpr uint16_t kVpbShotClass = 49, kVpbHeroWeaponClass = 71, kVpbNoAimClass = 419;
constexpr uint32_t kVpbKillFlag = 29;
constexpr EffectMobyTemplate kVpbDebris{4, kBlastShellClass};
// The explosion picks an entry from each table with a draw modulo 6, so a change of length must be
// made there too.
constexpr std::array<uint32_t, 6> kVpbSparkStart = {0x4f008fffu, 0x4f008fffu, 0x4f007fffu,
                                                     0x4f006fffu, 0x2fffffffu, 0x2fffffffu};
constexpr std::array<uint32_t, 6> kVpbSparkEnd = {0x2f005f7fu, 0x2f004f7fu, 0x2f003f7fu,
                                                   0x2f00004fu, 0x2f000000u, 0x3f000000u};

// Takes dy before dx, as atan2 does, and gives 0 for a zero vector.
float vpb_angle(float dy, float dx) { return dx == 0.0f && dy == 0.0f ? 0.0f : host::atan2_f32(dy, dx); }

// int(ps2_mul(random a..b, frame scale)), saturating.
int32_t vpb_scaled_random(ServicesContext& ctx, float a, float b) {
    const Ps2Float r = ps2_rand_float(ctx.seed, vpbh::w(a), vpbh::w(b));
    return ps2_float_to_int(formats::ps2_mul(r, ctx.game.frame_time_factor));
}

// low + (15-bit draw mod (high - low + 1)).
int32_t vpb_random_between(ServicesContext& ctx, int32_t low, int32_t high) {
    // The span is worked out in 64 bits so that extreme limits cannot overflow. For 15 to 20 it is
    // 6, and a draw of 32767 leaves 1 and gives 16.
    const int64_t span = int64_t{high} - int64_t{low} + 1;
    const uint32_t r = rand_field15(rand_next(ctx.seed));
    // Tested after the draw, so an empty range still uses up one random number and later draws are
    // not shifted.
    if (span <= 0) return low;
    return static_cast<int32_t>(int64_t{low} + int64_t{r} % span);
}

void vpb_play(ServicesContext& ctx, uint64_t row, uint8_t sequence, int32_t blend) {
    moby_play_anim_if_new(ctx, row, sequence, 0, vpbh::scaled_frames(ctx, blend));
}

// The index is stored unsigned but read as signed, so 0xffff comes back as -1 and vpb_point
// rejects it.
int16_t vpb_path_point(const MobyArray& t, uint64_t row) {
    return wrapping_cast<int16_t>(pvar_read_u16(t, row, vpb::kPathPoint));
}

// A negative path number or one past the table means that the bot has no path. The idle state then
// fights from where it hovers.
bool vpb_has_path(const ServicesContext& ctx, uint64_t row) {
    const int32_t p = vpbh::pvar_i32(ctx.table, row, vpb::kPath);
    return p >= 0 && static_cast<uint64_t>(p) < ctx.game.path_table.size();
}

// The path point the bot heads for, when the path and the point exist.
std::optional<Ps2Vec> vpb_point(const ServicesContext& ctx, uint64_t row) {
    if (!vpb_has_path(ctx, row)) return std::nullopt;
    const auto& path = ctx.game.path_table[static_cast<size_t>(vpbh::pvar_i32(ctx.table, row, vpb::kPath))];
    const int16_t i = vpb_path_point(ctx.table, row);
    if (i < 0 || static_cast<size_t>(i) >= path.size()) return std::nullopt;
    return path[static_cast<size_t>(i)];
}

// Moves between points 0 and 1 only. Start may pick any point of the path, but from then on 0 goes
// to 1, 1 to 0, 2 to 1 and 3 to 0.
void vpb_toggle_point(MobyArray& t, uint64_t row) {
    pvar_write_u16(t, row, vpb::kPathPoint, wrapping_cast<uint16_t>(static_cast<int16_t>((vpb_path_point(t, row) + 1) % 2)));
}

// Stops at 0, since one more step would wrap to 65535 and turn a finished wait into a very long
// one.
void vpb_count_down_u16(MobyArray& t, uint64_t row, uint64_t at) {
    const uint16_t n = pvar_read_u16(t, row, at);
    if (n > 0) pvar_write_u16(t, row, at, static_cast<uint16_t>(n - 1));
}

float vpb_angle_to(const MobyArray& t, uint64_t row, const Ps2Vec& p) {
    return vpb_angle(vpbh::f(p.y) - vpbh::f(t[row].position.y), vpbh::f(p.x) - vpbh::f(t[row].position.x));
}

// This frame's hit: the copy of the bot's damage record with its kind
// adjusted, and whether it counts as a moby's.
struct VpbHit {
    // A source_kind of kNoHitKind marks the record as no hit.
    DamageRecord record;
    // Set when the hit had a source kind other than 0, including a shot whose kind was then
    // blanked. vpb_react uses it to decide whether the source row means anything.
    bool counted = false;
};

VpbHit vpb_hit_of(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const DamageTable& table = ctx.game.damage_table;
    VpbHit h;
    h.record.source_kind = kNoHitKind;
    const uint8_t slot = t[row].damage_slot;
    // The slot is trusted only if it is in range and its record names this bot as the target;
    // otherwise the result stays at no hit.
    if (slot == 255 || slot >= table.records.size() || table.records[slot].target != row) return h;
    const DamageRecord& r = table.records[slot];
    // A hit with none of these kind bits is dropped, and its slot is released at once.
    if ((wrapping_cast<uint32_t>(r.hit_kind) & 0x330000u) == 0) {
        t[row].damage_slot = 255;
        return h;
    }
    h.record = r;
    if (r.source_kind != 0 && r.source_kind != kNoHitKind) {
        // A class 49 source is turned into no hit kind, which also leaves its push at zero in
        // vpb_react. The other nonzero kinds become 1, and a kind of 0 passes through unchanged
        // and uncounted.
        const bool shot = r.source < t.size() && t[r.source].class_id == kVpbShotClass;
        h.record.source_kind = shot ? kNoHitKind : 1;
        h.counted = true;
    }
    return h;
}

void vpb_alert_group(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // Group 255 is no group, so only this bot is alerted. In a real group each member draws its
    // own time of 300 to 360 scaled frames, and the alerts run out at different moments.
    if (t[row].group == 255) {
        pvar_write_u32(t, row, vpb::kAlert, wrapping_cast<uint32_t>(vpb_scaled_random(ctx, 300.0f, 360.0f)));
        return;
    }
    for (const uint64_t m : group_members(ctx, t[row].group)) {
        // Rows out of range, in a state of 128 or above, or with a block too short to hold the
        // alert field are passed over before the write.
        if (m >= t.size() || t[m].state >= 128 || t[m].pvars.size() < vpb::kBlock) continue;
        pvar_write_u32(t, m, vpb::kAlert, wrapping_cast<uint32_t>(vpb_scaled_random(ctx, 300.0f, 360.0f)));
    }
}

// Adds one to a count shared through the global words. The tenth kill takes it from 9 to 10 and
// raises the flag, and later kills go on counting without raising it again. It relies on
// vuduza_patrol_bot_update no longer calling vpb_react once the bot is dying, so each bot counts
// once.
void vpb_count_kill(ServicesContext& ctx, uint64_t row) {
    if (ctx.game.current_level != 18 || pvar_read_u32(ctx.table, row, vpb::kCountsKill) == 0) return;
    auto& words = ctx.game.console_globals;
    const uint32_t n = ps2_global_read(words, kVuduzaBotKillsWord) + 1;
    words[kVuduzaBotKillsWord] = n;
    const auto& flags = ctx.game.story_flags;
    const bool raised = flags.size() > kVpbKillFlag && flags[kVpbKillFlag] != 0;
    if (n > 9 && !raised) story_flag_raise(ctx, kVpbKillFlag);
}

// Applies a hit in a fixed order: alert, damage, reset of the motion fields, then the reaction.
// The reset comes before trooper_face_point, and the death and flinch branches put their own knock
// speeds in first.
void vpb_react(ServicesContext& ctx, uint64_t row, const VpbHit& hit, const HitReaction& r) {
    MobyArray& t = ctx.table;
    vpb_alert_group(ctx, row);
    // A counted hit from a moby outside class 71 takes this bot out of the kill count for good,
    // because only vpb_start sets the field to 1. Even if class 71 lands the last hit, the kill is
    // then not counted.
    if (hit.counted && hit.record.source < t.size() && t[hit.record.source].class_id != kVpbHeroWeaponClass)
        pvar_write_u32(t, row, vpb::kCountsKill, 0);
    const float health = vpbh::pvar_f32(t, row, vpb::kHealth) - vpbh::f(r.damage);
    vpbh::set_pvar_f32(t, row, vpb::kHealth, health);
    // Empty health forces code 1 whatever the reaction was. From a health of 3, hits of 1 keep
    // their own codes twice and the third brings it to 0 and kills.
    const uint32_t code = health <= 0.0f ? 1u : r.reaction_code;
    pvar_write_u32(t, row, vpb::kMotion144, 512);
    vpbh::set_pvar_f32(t, row, vpb::kMotion152, 0.5f);
    vpbh::set_pvar_f32(t, row, vpb::kMotion132, 0.0f);
    vpbh::set_pvar_f32(t, row, vpb::kMotionStep, 0.0055555557f);
    pvar_write_u32(t, row, vpb::kMotion148, 1);
    pvar_write_u8(t, row, vpb::kMotion173, 0);
    // Without a usable source the push starts from the bot's own position, so it names no side the
    // hit came from.
    float sx = vpbh::f(t[row].position.x), sy = vpbh::f(t[row].position.y);
    if (hit.counted && hit.record.source < t.size()) {
        sx = vpbh::f(t[hit.record.source].position.x);
        sy = vpbh::f(t[hit.record.source].position.y);
    }
    std::array<float, 4> push{};
    if (hit.record.source_kind != kNoHitKind) {
        const vpbh::Vec4 d = vpbh::vec(hit.record.direction);
        push = {d[0], d[1], d[2], d[3]};
    }
    // Code 2 kills as well, even with health left.
    if (code == 1 || code == 2) {
        vpb_count_kill(ctx, row);
        t[row].flags = static_cast<uint16_t>(t[row].flags & ~0x1000u);
        vpbh::set_pvar_f32(t, row, vpb::kMotionStep, 0.0055555557f);
        // With a body override of 2 the animation runs at half speed and the flat knock is three
        // times as strong, 0.4 against 0.133, for the same upward knock.
        if (hero_body_override(ctx) == 2) {
            t[row].anim.speed = vpbh::w(0.5f);
            vpbh::set_pvar_f32(t, row, vpb::kKnockFlat, 0.4f);
            vpbh::set_pvar_f32(t, row, vpb::kKnockUp, 0.13333334f);
        } else {
            vpbh::set_pvar_f32(t, row, vpb::kKnockUp, 0.13333334f);
            vpbh::set_pvar_f32(t, row, vpb::kKnockFlat, 0.13333334f);
        }
        trooper_face_point(ctx, row, sx, sy, push, 7);
        t[row].state = vpbs::kDying;
        pvar_write_u8(t, row, vpb::kFlashValue, 240);
        moby_on_destroyed(ctx, row, 0, -1);
    } else if (code == 9 || code == 10) {
        pvar_write_u8(t, row, vpb::kFlashValue, 250);
    } else if (code >= 3 && code <= 8) {
        vpbh::set_pvar_f32(t, row, vpb::kKnockUp, 0.1f);
        vpbh::set_pvar_f32(t, row, vpb::kKnockFlat, 0.1f);
        trooper_face_point(ctx, row, sx, sy, push, 6);
        t[row].state = vpbs::kFlinch;
        pvar_write_u8(t, row, vpb::kFlashValue, 120);
    }
    // Reached for every code, so a hit without a branch above still starts the flash with the
    // value already stored.
    creature_flash_start(ctx, row, vpb::kFlash);
}

// Decides each frame whom the bot sees. An alert widens the sight to 255 and drops the region
// limit from the search. The kind says whether there is a target at all; the point and the
// reference may still hold something when it is none.
void vpb_find_target(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const bool alerted = pvar_read_u32(t, row, vpb::kAlert) != 0;
    const float sight = alerted ? 255.0f : vpbh::pvar_f32(t, row, vpb::kSightRange);
    // In this hero state no search is made. The kind becomes none while the point keeps its
    // earlier value.
    if (ctx.hero.state_kind == 22) {
        pvar_write_u32(t, row, vpb::kTargetKind, target_mode::kNone);
    } else {
        const int32_t region = vpbh::pvar_i32(t, row, vpb::kRegion);
        TargetPick pick;
        creature_find_target(pick, ctx, row, 24.0f, {}, !alerted && region >= 0 ? 1u : 0u, region);
        pvar_write_vec4(t, row, vpb::kTargetPoint, pick.position);
        pvar_write_u32(t, row, vpb::kTargetRef, pick.found != 0 ? narrow<uint32_t>(pick.index + 1) : 0u);
        pvar_write_u32(t, row, vpb::kTargetKind, pick.mode);
    }
    const Ps2Vec p = pvar_read_vec4(t, row, vpb::kTargetPoint);
    const float dx = vpbh::f(p.x) - vpbh::f(t[row].position.x), dy = vpbh::f(p.y) - vpbh::f(t[row].position.y);
    // Sight is measured flat, after the search. A moby that was found but lies too far away is
    // turned into no target, though its reference stays.
    if (host::sqrt_f32(dx * dx + dy * dy) > sight) pvar_write_u32(t, row, vpb::kTargetKind, target_mode::kNone);
    if (pvar_read_u32(t, row, vpb::kTargetRef) == 0)
        pvar_write_u32(t, row, vpb::kTargetRef, ctx.hero_found ? narrow<uint32_t>(ctx.hero_slot + 1) : 0u);
}

Ps2Vec vpb_aim_point(const ServicesContext& ctx, uint64_t row) {
    // The reference is row + 1. A 0 wraps to the largest 32-bit number, fails the size test and so
    // ends at the hero's head point, as do the two excluded classes.
    const uint64_t m = uint64_t{wrapping_sub(pvar_read_u32(ctx.table, row, vpb::kTargetRef), 1u)};
    if (m < ctx.table.size() && ctx.table[m].class_id != kVpbNoAimClass && ctx.table[m].class_id != 0)
        return ctx.table[m].position;
    return ctx.hero.head_point;
}

// Runs once to fill the block, place the bot and choose its first state. The random draws are made
// in a fixed order, and moving one would change every value after it.
void vpb_start(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    vpbh::set_pvar_f32(t, row, vpb::kBobSize, 0.0f);
    pvar_write_u8(t, row, vpb::kReactLight, 1);
    pvar_write_u16(t, row, vpb::kReactCount, 3);
    pvar_write_u8(t, row, vpb::kReactWeight, 2);
    vpbh::set_pvar_f32(t, row, vpb::kReactReach, 1.5f);
    vpbh::set_pvar_f32(t, row, vpb::kHealth, 3.0f);
    for (const uint64_t at : {vpb::kBobPhaseX, vpb::kBobPhaseY, vpb::kBobPhaseZ})
        pvar_write_f32(t, row, at, ps2_rand_angle(ctx.seed));
    for (const uint64_t at : {vpb::kBobSpeedX, vpb::kBobSpeedY, vpb::kBobSpeedZ}) {
        const float r = vpbh::f(ps2_rand_float(ctx.seed, vpbh::w(90.0f), vpbh::w(180.0f)));
        // Turns degrees a second into radians a frame at 60 frames a second: 90 becomes about
        // 0.026.
        vpbh::set_pvar_f32(t, row, at, r * 0.017453292f * 0.016666668f);
    }
    pvar_write_u16(t, row, vpb::kPatrolTimer, wrapping_cast<uint16_t>(vpb_scaled_random(ctx, 180.0f, 360.0f)));
    // A coin toss for bit 15, which vuduza_patrol_bot_face_point later uses to choose between the
    // two turning sequences.
    if ((rand_next(ctx.seed) & 0x10000u) != 0) t[row].flags = static_cast<uint16_t>(t[row].flags | 0x8000u);
    else t[row].flags = static_cast<uint16_t>(t[row].flags & ~0x8000u);
    if (vpb_has_path(ctx, row)) {
        const auto& path = ctx.game.path_table[static_cast<size_t>(vpbh::pvar_i32(t, row, vpb::kPath))];
        const float last = static_cast<float>(path.size()) - 1.0f;
        const int32_t i = ps2_float_to_int(ps2_rand_float(ctx.seed, vpbh::w(0.0f), vpbh::w(last)));
        pvar_write_u16(t, row, vpb::kPathPoint, wrapping_cast<uint16_t>(i));
        // The bot is moved onto its random path point before kCentre and kHome are stored, so home
        // is that point and not where it was placed.
        if (const std::optional<Ps2Vec> p = vpb_point(ctx, row)) t[row].position = *p;
    }
    pvar_write_u32(t, row, vpb::kCountsKill, 1);
    pvar_write_vec4(t, row, vpb::kCentre, t[row].position);
    pvar_write_vec4(t, row, vpb::kHome, t[row].position);
    if (pvar_read_u32(t, row, vpb::kStartsCarried) != 0) {
        t[row].always_active = 0;
        // A carried bot starts inactive with bit 0 set. vpb_ride undoes both once it finds the
        // carrier.
        t[row].flags = static_cast<uint16_t>((t[row].flags & ~0x1000u) | 0x1u);
        t[row].kept_in_grid = 0;
        t[row].state = vpbs::kRiding;
        vpb_play(ctx, row, 1, 20);
    } else {
        t[row].state = vpbs::kIdle;
        vpb_play(ctx, row, 0, 10);
    }
}

// Two phases run on one counter. While kWait is 2 or more the bot glides forward along its matrix;
// after that it turns and flies home, going idle once within 1 of it.
void vpb_return(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const uint16_t wait = pvar_read_u16(t, row, vpb::kWait);
    if (wait >= 2) {
        const uint16_t left = static_cast<uint16_t>(wait - 1);
        pvar_write_u16(t, row, vpb::kWait, left);
        const vpbh::Vec4 p = vpbh::vec(t[row].position);
        const float fx = vpbh::f(t[row].matrix[0]), fy = vpbh::f(t[row].matrix[1]), fz = vpbh::f(t[row].matrix[2]);
        const float len = host::sqrt_f32((fx * fx + fy * fy) + fz * fz);
        // The goal lies a tenth of a unit ahead for each frame left, so the glide dies away: 20
        // frames left aims 2 units ahead, 5 left only half a unit. A zero forward row gives no
        // step instead of a division by 0.
        const float k = len == 0.0f ? 0.0f : static_cast<float>(left) * 0.1f / len;
        const Ps2Vec ahead = vpbh::point(p[0] + fx * k, p[1] + fy * k, p[2] + fz * k, p[3] + vpbh::f(t[row].matrix[3]));
        vuduza_patrol_bot_move_toward(ctx, row, ahead);
        return;
    }
    pvar_write_u16(t, row, vpb::kWait, 0);
    const Ps2Vec home = pvar_read_vec4(t, row, vpb::kHome);
    vuduza_patrol_bot_turn_to(t, row, vpb_angle_to(t, row, home));
    const float d = vuduza_patrol_bot_move_toward(ctx, row, home);
    vpb_play(ctx, row, 0, 10);
    if (d < 1.0f) t[row].state = vpbs::kIdle;
}

// Without a target the bot rests until its patrol timer runs out. With one it waits for kWait to
// end, then either moves to its other path point or, having no path, starts to aim.
void vpb_idle(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    vpb_count_down_u16(t, row, vpb::kWait);
    if (pvar_read_u32(t, row, vpb::kTargetKind) == target_mode::kNone) {
        if (pvar_countdown_u16(t, row, vpb::kPatrolTimer) != 0 && vpb_has_path(ctx, row)) {
            vpb_toggle_point(t, row);
            t[row].state = vpbs::kPatrol;
            pvar_write_u16(t, row, vpb::kPatrolTimer, wrapping_cast<uint16_t>(vpbh::scaled_frames(ctx, 180)));
            vuduza_patrol_bot_face_point(ctx, row);
        }
        return;
    }
    if (pvar_read_u16(t, row, vpb::kWait) != 0) return;
    if (!vpb_has_path(ctx, row)) {
        // One chance in twenty each frame, so bots without a path do not all begin to aim
        // together.
        if (rand_field15(rand_next(ctx.seed)) % 20 == 0) {
            t[row].state = vpbs::kAim;
            vpb_play(ctx, row, 2, 10);
        }
        return;
    }
    t[row].state = vpbs::kReposition;
    // The wait now limits the move: vpb_reposition starts aiming when it runs out, even short of
    // the point.
    pvar_write_u16(t, row, vpb::kWait, wrapping_cast<uint16_t>(vpb_scaled_random(ctx, 30.0f, 90.0f)));
    vpb_toggle_point(t, row);
    vuduza_patrol_bot_face_point(ctx, row);
}

void vpb_patrol(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const std::optional<Ps2Vec> p = vpb_point(ctx, row);
    if (!p) return;
    const float d = vuduza_patrol_bot_move_toward(ctx, row, *p);
    // Ends on arrival or when the timer runs out, whichever comes first, so a bot cannot patrol
    // forever toward a point it does not reach. A new rest time is drawn for the idle state.
    if (d < 0.01f || pvar_countdown_u16(t, row, vpb::kPatrolTimer) != 0) {
        t[row].state = vpbs::kIdle;
        vpb_play(ctx, row, 0, 10);
        pvar_write_u16(t, row, vpb::kPatrolTimer, wrapping_cast<uint16_t>(vpb_scaled_random(ctx, 180.0f, 360.0f)));
    }
    // Close to the point and nearly stopped, the bot already blends into sequence 0, so the change
    // of pose is under way before the state ends.
    if (d < 0.5f && vpbh::pvar_f32(t, row, vpb::kMoveSpeed) < kVpbSlow) vpb_play(ctx, row, 0, 30);
}

void vpb_fire(ServicesContext& ctx, uint64_t row, const Ps2Vec& aim) {
    MobyArray& t = ctx.table;
    vuduza_patrol_bot_turn_to(t, row, vpb_angle_to(t, row, aim));
    // Three shots in each run of the sequence. The direction from joint 0 is scaled to a length of
    // 1/3: for an aim 6 units away k is 1/18. An aim exactly at the joint gives a zero step.
    if (anim_frame_reached(ctx, row, 2.0f) || anim_frame_reached(ctx, row, 17.0f) ||
        anim_frame_reached(ctx, row, 32.0f)) {
        const HostVec4 j = moby_joint_world(ctx, row, 0);
        const float dx = vpbh::f(aim.x) - j[0], dy = vpbh::f(aim.y) - j[1], dz = vpbh::f(aim.z) - j[2];
        const float len = host::sqrt_f32((dx * dx + dy * dy) + dz * dz);
        const float k = len == 0.0f ? 0.0f : (1.0f / 3.0f) / len;
        trooper_shot_spawn(ctx, row, {dx * k, dy * k, dz * k, vpbh::f(aim.w) - j[3]}, j);
    } else if (anim_frame_reached(ctx, row, 10.0f)) {
        const uint16_t bursts = static_cast<uint16_t>(pvar_read_u16(t, row, vpb::kBursts) + 1);
        pvar_write_u16(t, row, vpb::kBursts, bursts);
        if (bursts == 3) {
            t[row].state = vpbs::kIdle;
            play_anim_if_new_scaled(ctx, row, 0, 10);
            pvar_write_u16(t, row, vpb::kWait, wrapping_cast<uint16_t>(vpbh::scaled_frames(ctx, 60)));
            pvar_write_u16(t, row, vpb::kBursts, 0);
        }
    }
}

void vpb_reposition(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const std::optional<Ps2Vec> p = vpb_point(ctx, row);
    if (!p) return;
    const float d = vuduza_patrol_bot_move_toward(ctx, row, *p);
    // The result is not used; the wait is read back below, so a wait that was already 0 also
    // starts the aim.
    pvar_countdown_u16(t, row, vpb::kWait);
    if (d < 0.01f || pvar_read_u16(t, row, vpb::kWait) == 0) {
        t[row].state = vpbs::kAim;
        vpb_play(ctx, row, 2, 30);
    }
    if (d < 0.5f && vpbh::pvar_f32(t, row, vpb::kMoveSpeed) < kVpbSlow) play_anim_if_new_scaled(ctx, row, 2, 30);
}

// False when the bot exploded.
bool vpb_dying(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const vpbh::Vec4 was = vpbh::vec(t[row].position);
    // Any of these bits in the jump's result ends the fall. The explosion removes the bot, so the
    // caller must not touch the row after a false result.
    if ((creature_jump_step(ctx, row, vpb::kMotion) & 0x160u) != 0) {
        vuduza_patrol_bot_explode(ctx, row);
        return false;
    }
    const vpbh::Vec4 now = vpbh::vec(t[row].position), c = vpbh::pvar_vec(t, row, vpb::kCentre);
    // The jump moves the body itself, while ordinary flight moves kCentre. Adding the same
    // displacement keeps the two together: a body that drops by 0.2 takes its centre down by 0.2.
    vpbh::set_pvar_vec(t, row, vpb::kCentre,
                       {c[0] + (now[0] - was[0]), c[1] + (now[1] - was[1]), c[2] + (now[2] - was[2]),
                        c[3] + (now[3] - was[3])});
    return true;
}

void vpb_ride(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const uint64_t c = uint64_t{wrapping_sub(pvar_read_u32(t, row, vpb::kCarrier), 1u)};
    if (c >= t.size()) return;
    // While the bot rides, kCentre is an offset in the carrier's own axes, with a heading offset
    // in its fourth number. An offset of (1, 0, 0) puts the bot one first matrix row away from the
    // carrier.
    const vpbh::Vec4 o = vpbh::pvar_vec(t, row, vpb::kCentre);
    const MobyRecord& carrier = t[c];
    const auto m = [&carrier](size_t i) { return vpbh::f(carrier.matrix[i]); };
    const vpbh::Vec4 p = vpbh::vec(carrier.position);
    const float x = ((p[0] + m(0) * o[0]) + m(4) * o[1]) + m(8) * o[2];
    const float y = ((p[1] + m(1) * o[0]) + m(5) * o[1]) + m(9) * o[2];
    const float z = ((p[2] + m(2) * o[0]) + m(6) * o[1]) + m(10) * o[2];
    const float heading = wrap_angle(vpbh::f(carrier.rotation.z) + o[3]);
    t[row].position = vpbh::point(x, y, z, p[3]);
    t[row].always_active = 1;
    t[row].flags = static_cast<uint16_t>(t[row].flags & ~0x1u);
    t[row].rotation.z = vpbh::w(heading);
}

}  // namespace

void vuduza_patrol_bot_explode(ServicesContext& ctx, uint64_t row) {
    const HostVec4 e = moby_joint_world(ctx, row, 2);
    const Ps2Vec at = vpbh::point(e[0], e[1], e[2], e[3]);
    const float vx = vpbh::finite_or_limit(vpbh::f(ctx.view_position.x)) - e[0];
    const float vy = vpbh::finite_or_limit(vpbh::f(ctx.view_position.y)) - e[1];
    const float vz = vpbh::finite_or_limit(vpbh::f(ctx.view_position.z)) - e[2];
    const float w = host::sqrt_f32((vx * vx + vy * vy) + vz * vz);
    // Sparks grow with the distance to the camera: at 3.5 units there are 3 + 2 = 5, just under 8
    // there are 9, and from 8 on there are 10.
    const int32_t n = w < 8.0f ? ps2_float_to_int(vpbh::w(w)) + 2 : 10;
    // Near the camera the sparks are also smaller. At 1 unit 0.1 is taken off a size of 0.133 to
    // 0.167, and even at 0 units the result stays above zero.
    const float shrink = w < 7.0f ? (7.0f - w) / 60.0f : 0.0f;
    for (int32_t k = 0; k < n; ++k) {
        // Each spark draws its size, two colours and two times in this order, and the order is
        // part of the random sequence.
        const float a = vpbh::f(ps2_rand_float(ctx.seed, vpbh::w(8.0f), vpbh::w(10.0f)));
        const uint32_t c1 = kVpbSparkStart[rand_field15(rand_next(ctx.seed)) % 6];
        const uint32_t c2 = kVpbSparkEnd[rand_field15(rand_next(ctx.seed)) % 6];
        const int32_t l1 = vpb_random_between(ctx, vpbh::scaled_frames(ctx, 15), vpbh::scaled_frames(ctx, 20));
        const int32_t l2 = vpb_random_between(ctx, vpbh::scaled_frames(ctx, 25), vpbh::scaled_frames(ctx, 30));
        spawn_particle_type11(ctx, vpbh::w(100000.0f), vpbh::w(a / 60.0f - shrink), at, Ps2Vec{},
                              {wrapping_cast<int32_t>(c1), wrapping_cast<int32_t>(c2), l1, l2, 0, 0});
    }
    struct VpbPuff {
        int32_t frames;
        float scale;
        uint8_t r, g, b, last;
    };
    const auto puff = [&](const VpbPuff& p) {
        spawn_effect_moby(ctx, kVpbDebris, p.scale, row, at, Ps2Vec{}, vpbh::scaled_frames(ctx, p.frames), p.r, p.g,
                          p.b, p.last);
    };
    // Two more puffs, only for a blast more than 9 away and while the load factor is under 0.95.
    if (w > 9.0f && vpbh::f(ctx.game.load_factor) < 0.95f) {
        puff({15, 4.0f, 127, 127, 127, 32});
        puff({24, 4.0f, 127, 32, 0, 32});
    }
    puff({20, 4.0f, 127, 64, 0, 48});
    puff({27, 3.5f, 96, 16, 0, 64});
    puff({29, 3.0f, 32, 0, 0, 32});
    // The event names the row, so it is pushed while the bot still exists. Nothing may use the row
    // after the despawn below.
    push_moby_event(ctx, 0, 0, row);
    despawn_moby(ctx, row);
}

// Moves kCentre and not the body, and returns the distance from before the step, so callers see an
// arrival one frame after it happens. Only the speed is kept between calls. At a distance of 3 and
// a speed of 0.06 the centre covers 0.02 of the way; at distance 0 it stays put.
float vuduza_patrol_bot_move_toward(ServicesContext& ctx, uint64_t row, const Ps2Vec& point) {
    MobyArray& t = ctx.table;
    const vpbh::Vec4 c = vpbh::pvar_vec(t, row, vpb::kCentre), p = vpbh::vec(point);
    const float dx = p[0] - c[0], dy = p[1] - c[1], dz = p[2] - c[2];
    const float d = host::sqrt_f32((dx * dx + dy * dy) + dz * dz);
    float v = vpbh::pvar_f32(t, row, vpb::kMoveSpeed), eased = 0.0f;
    seek_with_braking(d, kVpbMoveRate, kVpbMoveRate, kVpbMoveTop, eased, v);
    vpbh::set_pvar_f32(t, row, vpb::kMoveSpeed, v);
    const float k = d == 0.0f ? 0.0f : v / d;
    vpbh::set_pvar_vec(t, row, vpb::kCentre, {c[0] + dx * k, c[1] + dy * k, c[2] + dz * k, p[3]});
    return d;
}

void vuduza_patrol_bot_turn_to(MobyArray& t, uint64_t row, float angle) {
    float heading = vpbh::f(t[row].rotation.z), speed = vpbh::pvar_f32(t, row, vpb::kTurnSpeed);
    angle_seek_accel(angle, kVpbTurnRate, kVpbTurnRate, kVpbTurnTop, heading, speed);
    t[row].rotation.z = vpbh::w(heading);
    vpbh::set_pvar_f32(t, row, vpb::kTurnSpeed, speed);
}

// Only chooses the animation; the heading is not changed here. Under 45 degrees off, sequence 1
// plays. Beyond that, 5 plays when bit 15 is set and the angle is negative or when neither holds,
// and 4 otherwise, so a bot with the bit set swaps the two turns.
void vuduza_patrol_bot_face_point(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const std::optional<Ps2Vec> p = vpb_point(ctx, row);
    if (!p) return;
    const float x = wrap_angle(vpb_angle_to(t, row, *p) - vpbh::f(t[row].rotation.z));
    uint8_t sequence = 1;
    if (vpbh::abs_by_compare(x) >= kVpbQuarterTurn) sequence = ((t[row].flags & 0x8000u) != 0) == (x < 0.0f) ? 5 : 4;
    moby_play_anim_if_new(ctx, row, sequence, 0, vpbh::scaled_frames(ctx, 20));
}

// The order matters. The block is extended before any field is read, the hit may change the state,
// and the target is found before the states use it. A bot killed this frame therefore takes its
// first dying step in the same call.
void vuduza_patrol_bot_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    pvar_extend(t, row, vpb::kBlock);
    const std::optional<MobySpawnTemplate> tpl = ctx.classes.class_spawn_template(t[row].class_id);
    t[row].scale = tpl ? tpl->scale : vpbh::w(1.0f);

    const VpbHit hit = vpb_hit_of(ctx, row);
    HitReaction r;
    creature_hit_react(r, ctx, row, hit.record, vpb::kHealth, 0, 4);
    if (r.response != 1 && t[row].state != vpbs::kDying) vpb_react(ctx, row, hit, r);
    // Cleared after the reaction has used the record, so one hit is not counted on two frames.
    t[row].damage_slot = 255;
    creature_flash_tick(ctx, row, vpb::kFlash);

    // A request that lasts one frame: it is used here and cleared below, and it renews the alert
    // for 180 to 240 scaled frames. Otherwise the alert counts down, and the clamp to 1 before the
    // subtraction keeps it from going below 0.
    if (pvar_read_u32(t, row, vpb::kNoticed) != 0) {
        pvar_write_u32(t, row, vpb::kAlert, wrapping_cast<uint32_t>(vpb_scaled_random(ctx, 180.0f, 240.0f)));
    } else {
        const int32_t a = vpbh::pvar_i32(t, row, vpb::kAlert);
        pvar_write_u32(t, row, vpb::kAlert, wrapping_cast<uint32_t>((a < 1 ? 1 : a) - 1));
    }
    pvar_write_u32(t, row, vpb::kNoticed, 0);
    vpb_find_target(ctx, row);
    const Ps2Vec aim = vpb_aim_point(ctx, row);
    if (ctx.game.manipulators_enabled != 0) pvar_ensure_write_f32(ctx, vpbh::w(2.5f), row, vpb::kManip1);

    switch (t[row].state) {
        case vpbs::kStart: vpb_start(ctx, row); break;
        case vpbs::kReturn: vpb_return(ctx, row); break;
        case vpbs::kIdle: vpb_idle(ctx, row); break;
        case vpbs::kPatrol: vpb_patrol(ctx, row); break;
        case vpbs::kAim:
            // The bot keeps turning until the aiming animation raises its flag, and only then
            // starts to fire.
            vuduza_patrol_bot_turn_to(t, row, vpb_angle_to(t, row, aim));
            if (moby_anim_flag1(t, row) != 0) {
                t[row].state = vpbs::kFire;
                vpb_play(ctx, row, 3, 10);
            }
            break;
        case vpbs::kFire: vpb_fire(ctx, row, aim); break;
        case vpbs::kReposition: vpb_reposition(ctx, row); break;
        case vpbs::kFlinch:
            if (moby_anim_flag1(t, row) != 0) {
                t[row].state = vpbs::kIdle;
                vpb_play(ctx, row, 0, 10);
            }
            break;
        case vpbs::kDying:
            // The row has been despawned, so the hover step at the end must be skipped.
            if (!vpb_dying(ctx, row)) return;
            break;
        case vpbs::kRiding: vpb_ride(ctx, row); break;
        default: break;
    }
    trooper_hover_and_aim(ctx, row);
}

}  // namespace qz::game
