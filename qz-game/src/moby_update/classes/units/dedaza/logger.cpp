// The logger's walk along its path (see logger.hpp).
#include "qz-game/src/moby_update/classes/units/dedaza/logger.hpp"

#include <array>
#include <cmath>
#include <optional>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/motion.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/creature/fx/colour_flash.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/joint_manip_ops.hpp"
#include "qz-game/src/moby_update/creature/jump.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/creature/region/targets.hpp"
#include "qz-game/src/moby_update/creature/setup.hpp"
#include "qz-game/src/moby_update/manip/joint_manip.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/spawn_helpers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-formats/src/moby/anim/anim_snapshot.hpp"

namespace qz::game {

namespace {

namespace lgp = dedaza_logger_pvar;
namespace lgs = dedaza_logger_state;
using host_words::f;
using host_words::h;

// Shared by logger_walk_path and lg_shove, so a change here alters both the walk and the push
// after a hit.
constexpr GroundStepParams kLoggerWalk{0.25f, 1.5f, 0.75f, 0.87266463f};
constexpr float kLoggerAttackReach = 4.5f;
constexpr float kLoggerPointReach = 1.0f;
// Heading errors are divided by this, so an error of about 9 degrees or more steers at full
// strength and a smaller one in proportion.
constexpr float kLoggerTurnScale = 0.157079637f;
constexpr float kLoggerTurnDamping = 0.00174532947f;
constexpr float kLoggerTurnGain = 0.00349065894f;
constexpr float kLoggerTurnLimit = 0.0523598827f;  // 3 degrees a tick
// A frame's walk at 6 units a second (1/60 x 6), as the single float 0.1.
constexpr float kLoggerStep = 0.1f;
// With this bit set a point number names no point.
constexpr uint16_t kNoPoint = 0x8000;

int32_t logger_frames(const ServicesContext& ctx, int32_t n) {
    return formats::ps2_scale_frames(ctx.game.frame_time_factor, n);
}

// Starts the sequence on the logger and on its linked moby.
void logger_play(ServicesContext& ctx, uint64_t slot, uint8_t sequence, int32_t start, int32_t blend) {
    (void)moby_play_anim(ctx, slot, sequence, start, blend);
    // The link holds the partner's slot plus one, so 0 can mean none. It is widened before the
    // subtraction and checked against the table size.
    const uint32_t linked = pvar_read_u32(ctx.table, slot, lgp::kLinked);
    if (linked == 0 || uint64_t{linked} - 1 >= ctx.table.size()) return;
    (void)moby_play_anim(ctx, uint64_t{linked} - 1, sequence, start, blend);
}

// Returns the origin for a marked or out-of-range point, so callers get a goal in every case.
std::array<float, 2> logger_point(const PathPoints& path, uint16_t point) {
    if ((point & kNoPoint) != 0 || point >= path.size()) return {0.0f, 0.0f};
    const Ps2Vec& p = at(path, point);
    return {h(p.x), h(p.y)};
}

// A NaN fails both comparisons and comes back unchanged.
float logger_clamp(float x, float limit) {
    if (x < -limit) return -limit;
    if (x > limit) return limit;
    return x;
}

}  // namespace

// Handles one tick of walking: it looks for an attack, moves on to the next point when near, eases
// the heading towards it and takes one step. The kPoint and kTurnStep words carry progress from
// tick to tick.
void logger_walk_path(ServicesContext& ctx, uint64_t slot, float target_distance) {
    MobyArray& t = ctx.table;
    if (t[slot].anim.target_sequence != 3) logger_play(ctx, slot, 3, 0, logger_frames(ctx, 12));
    // There is no return here, so the walking step is still taken this tick, and reaching the
    // path's end below can still put kIdle over kAttack.
    if (target_distance < kLoggerAttackReach) {
        logger_play(ctx, slot, 4, 4, logger_frames(ctx, 12));
        t[slot].state = lgs::kAttack;
    }
    const int32_t index = wrapping_cast<int32_t>(pvar_read_u32(t, slot, lgp::kPath));
    // A negative index or one past the path table leaves the logger standing, though the attack
    // test above has already run.
    if (index < 0 || static_cast<uint64_t>(index) >= ctx.game.path_table.size()) return;
    const PathPoints& path = ctx.game.path_table[static_cast<size_t>(index)];
    uint16_t point = pvar_read_u16(t, slot, lgp::kPoint);
    const float x = h(t[slot].position.x), y = h(t[slot].position.y);
    std::array<float, 2> goal = logger_point(path, point);
    {
        const float dx = goal[0] - x, dy = goal[1] - y;
        // Nearness is measured in the plane, so a point's height does not matter.
        if (host::sqrt_f32(dx * dx + dy * dy) < kLoggerPointReach) {
            point = wrapping_cast<uint16_t>(point + 1u);
            pvar_write_u16(t, slot, lgp::kPoint, point);
            // On a path of 5 points, reaching point 4 makes this 5, which ends the walk. kStarted
            // stays set, so lg_idle does not begin the path again.
            if (point == wrapping_cast<uint16_t>(path.size())) {
                // The same doubling as lg_range: an alerted logger sees twice as far.
                float sight = h(pvar_read_word(t, slot, lgp::kSight));
                if (pvar_read_u32(t, slot, lgp::kHitNotice) != 0 || at(t[slot].pvars, lgp::kAggravation) != 0) sight *= 2.0f;
                logger_play(ctx, slot, target_distance > sight ? 0 : 13, 0, logger_frames(ctx, 24));
                t[slot].state = lgs::kIdle;
                return;
            }
            goal = logger_point(path, point);
        }
    }
    const float heading = h(t[slot].rotation.z);
    // Wrapped, so the sign gives the shorter way round to the goal.
    const float u = wrap_angle(host::angle_of(goal[1] - y, goal[0] - x) - heading);
    const float w = logger_clamp(u / kLoggerTurnScale, 1.0f);
    const float v = h(pvar_read_word(t, slot, lgp::kTurnStep));
    // The last turn step is damped slightly and pushed towards the goal, so turning builds up.
    // With an error of 0.3 w is 1: from rest the first step is about 0.00349 and the second about
    // 0.00698.
    const float a = v - kLoggerTurnDamping * v + kLoggerTurnGain * w;
    // The second clamp holds the step to the remaining error, so the heading does not swing past
    // the goal.
    const float turn = logger_clamp(logger_clamp(a, kLoggerTurnLimit), u < 0.0f ? -u : u);
    const float turned = wrap_angle(heading + turn);
    t[slot].rotation.z = f(turned);
    // Kept for the next tick; lg_stagger_step reads and writes the same word.
    pvar_write_f32(t, slot, lgp::kTurnStep, f(turn));
    HostPoint4 current{x, y, h(t[slot].position.z), h(t[slot].position.w)};
    HostPoint4 next{x + host::cos_f32(turned) * kLoggerStep, y + host::sin_f32(turned) * kLoggerStep, current[2],
                    current[3]};
    (void)creature_ground_step(ctx, slot, kLoggerWalk, current, &next, 1);
    // Just x and y are taken from the ground step; height is settled by lg_gravity later in the
    // tick.
    t[slot].position.x = f(next[0]);
    t[slot].position.y = f(next[1]);
}

// ---- The logger's own update ---------------------------------------------------------

namespace {

namespace lgh = creature_host;

// Its burst where it lands or when it falls out of the world.
constexpr ExplosionRecord kLoggerBurst{0.0f, 0.0f, 2.0f, 1.0f, 100000.0f, 1.5f, 15.0f, 10, 3, 4, 1, -1, 1};
constexpr std::array<uint16_t, 3> kLoggerWrecks = {1944, 1945, 1946};
// A draw of 0 to 5 indexes this table, so sequence 0 comes up five times in six and sequence 1
// once.
constexpr std::array<uint8_t, 6> kLoggerIdleChoice = {0, 0, 0, 0, 0, 1};
constexpr float kLoggerPi = 3.1415927f;
constexpr float kLoggerFlinchTilt = -0.5235988f;
constexpr uint16_t kLoggerGridRefresh = 0x0100;
// Bits of scene_state. The first keeps the approach from playing twice; the second makes a stagger
// end in an attack.
constexpr uint8_t kLoggerApproached = 0x1, kLoggerCounterDue = 0x4;

float lg_f(const MobyArray& t, uint64_t m, uint64_t at) { return lgh::pvar_f32(t, m, at); }
void lg_setf(MobyArray& t, uint64_t m, uint64_t at, float v) { lgh::set_pvar_f32(t, m, at, v); }
// Bit 1 of the advance flags is read as "the sequence has ended".
bool lg_ended(const MobyArray& t, uint64_t m) { return (t[m].anim.advance_flags & 2u) != 0; }

// Wraps once, which is enough for inputs within three half turns of zero: 4.0 becomes about
// -2.283. A NaN takes the first branch and stays NaN.
float lg_wrap(float a) {
    if (a >= kLoggerPi || std::isnan(a)) return (a - kLoggerPi) - kLoggerPi;
    if (a < -kLoggerPi) return (a + kLoggerPi) + kLoggerPi;
    return a;
}

// Two zero differences give 0 without calling atan2, so coinciding points have a defined
// direction.
float lg_angle(float dy, float dx) { return dx == 0.0f && dy == 0.0f ? 0.0f : host::atan2_f32(dy, dx); }

std::optional<uint64_t> lg_partner(const MobyArray& t, uint64_t m) {
    const uint32_t link = pvar_read_u32(t, m, lgp::kLinked);
    if (link == 0 || uint64_t{link} - 1 >= t.size()) return std::nullopt;
    return uint64_t{link} - 1;
}

// Alerted while a hit notice is waiting or the aggravation count has not run out.
bool lg_alerted(const MobyArray& t, uint64_t m) {
    return pvar_read_u32(t, m, lgp::kHitNotice) != 0 || at(t[m].pvars, lgp::kAggravation) != 0;
}

float lg_range(const MobyArray& t, uint64_t m) {
    const float sight = lg_f(t, m, lgp::kSight);
    return lg_alerted(t, m) ? sight * 2.0f : sight;
}

// Both mobys get the speed so that their shared sequences stay in step.
void lg_set_speed(MobyArray& t, uint64_t m, float speed) {
    t[m].anim.speed = lgh::w(speed);
    if (const auto p = lg_partner(t, m)) t[*p].anim.speed = lgh::w(speed);
}

void lg_remove(ServicesContext& ctx, uint64_t m) {
    // The partner goes first because the link to it is read from the logger's own block.
    if (const auto p = lg_partner(ctx.table, m)) despawn_moby(ctx, *p);
    despawn_moby(ctx, m);
}

void lg_flash(ServicesContext& ctx, uint64_t m) {
    pvar_write_u8(ctx.table, m, lgp::kFlashStrength, 120);
    creature_flash_start(ctx, m, lgp::kFlash);
}

void lg_flinch(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    // A hit during a running flinch leaves the fading tilt alone and just renews the time;
    // otherwise the tilt starts afresh.
    if (lgh::pvar_i32(t, m, lgp::kFlinchTimer) < 1) lg_setf(t, m, lgp::kFlinch, kLoggerFlinchTilt);
    pvar_write_u32(t, m, lgp::kFlinchTimer, wrapping_cast<uint32_t>(logger_frames(ctx, 30)));
}

void lg_stagger(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    // Marking the counter here is what makes lg_stagger_step answer with an attack. The approach
    // bit also rules out a later approach sequence.
    t[m].scene_state = static_cast<uint8_t>(t[m].scene_state | kLoggerApproached | kLoggerCounterDue);
    logger_play(ctx, m, 5, 0, logger_frames(ctx, 6));
    lg_set_speed(t, m, 2.0f);
    t[m].state = lgs::kStagger;
}

// The entry its damage slot names when it is its own and carries a hit bit;
// an entry of its own without one frees the slot.
DamageRecord lg_hit_record(ServicesContext& ctx, uint64_t m) {
    DamageRecord none;
    // Callers recognise "no hit" by this kind, so it is set before any early return.
    none.source_kind = kNoHitKind;
    const std::optional<uint8_t> e = damage_current_entry(ctx.table, ctx.game.damage_table, m);
    if (!e) return none;
    const DamageRecord& rec = at(ctx.game.damage_table.records, *e);
    // An entry without one of these bits is no hit for the logger, and the slot is freed at once.
    if ((static_cast<uint32_t>(rec.hit_kind) & 0x210000u) == 0) {
        ctx.table[m].damage_slot = 255;
        return none;
    }
    return rec;
}

// The tick's hit: the damage, then a flinch while the hit cooldown runs,
// else the reaction of its kind with the shove and the cooldowns.
void lg_take_hit(ServicesContext& ctx, uint64_t m, float frame) {
    MobyArray& t = ctx.table;
    const DamageRecord rec = lg_hit_record(ctx, m);
    HitReaction r;
    // Runs even when there is no hit; the test below then ends the function.
    creature_hit_react(r, ctx, m, rec, lgp::kHealth, 0, 4);
    if (rec.source_kind == kNoHitKind || r.record.source_kind == kNoHitKind) return;
    const float damage = lgh::f(r.damage);
    // A hit without damage changes nothing below: no flash, no shove and no cooldown.
    if (damage == 0.0f) return;
    const bool from_moby = rec.source_kind == 1 && rec.source < t.size();
    // The attacker's place is the source moby's, if the hit came from a moby other than the hero's
    // own; otherwise the hero's position is used.
    const Ps2Vec& a_at = from_moby && !(ctx.hero_found && rec.source == ctx.hero_slot) ? t[rec.source].position
                                                                                      : ctx.hero.position;
    const float x = lgh::f(t[m].position.x), y = lgh::f(t[m].position.y);
    const float away = lg_angle(y - lgh::f(a_at.y), x - lgh::f(a_at.x));
    pvar_write_u32(t, m, 228, 9);
    lg_setf(t, m, 212, 0.0033333339f);
    pvar_write_u8(t, m, 253, 0);
    lg_setf(t, m, 208, 0.0097222235f);
    lg_setf(t, m, 216, 0.116666675f);
    const float health = lg_f(t, m, lgp::kHealth) - damage;
    lg_setf(t, m, lgp::kHealth, health);
    // Health at or below zero forces the fatal case whatever the reaction was: 3.0 health less 3.0
    // damage gives 0 and kind 1.
    const uint32_t kind = health <= 0.0f ? 1u : r.step;
    // During the cooldown a hit still costs health but brings no stagger, shove or new cooldown. A
    // fatal hit is not held back.
    if (kind != 1 && pvar_read_u16(t, m, lgp::kHitCooldown) != 0) {
        lg_flinch(ctx, m);
        lg_flash(ctx, m);
        return;
    }
    bool half = false;
    switch (kind) {
        case 1: {
            lg_setf(t, m, 232, 1.0f);
            pvar_write_u32(t, m, 224, 1024);
            pvar_jump_velocity(ctx, m, 5.7f, 4.0f, lgp::kLaunch);
            const float px = lgh::f(rec.direction.x), py = lgh::f(rec.direction.y), s = lgh::f(rec.direction.z);
            // With the marker in w, the direction also carries strength: the planar speed is
            // scaled by its length and the vertical speed by z. For x 0.6 and y 0.8 the length is
            // 1.0 and the planar speed stays the same.
            if (rec.direction.w.bits == kPlanarPushMarker) {
                lg_setf(t, m, 216, lg_f(t, m, 216) * host::sqrt_f32(px * px + py * py));
                lg_setf(t, m, 220, lg_f(t, m, 220) * s);
            }
            creature_jump_start(ctx, m, lgp::kLaunch, lg_angle(py, px), 7, 1, 0);
            lg_setf(t, m, 272, 12.0f);
            lg_setf(t, m, 276, 25.0f);
            // The update takes no hits in this state, so the fatal case is not entered again.
            t[m].state = lgs::kDying;
            lg_flash(ctx, m);
            moby_on_destroyed(ctx, m, 0, -1);
            return;
        }
        // The damage stands, but the reaction ends here without shove, flash, cooldown or
        // aggravation.
        case 2: return;
        case 4:
        case 5:
            (void)push_moby_event(ctx, 11, 0, m);
            logger_play(ctx, m, 6, 2, logger_frames(ctx, 4));
            // lg_idle watches this count to time a sound, so a change of the 40 shifts that sound
            // as well.
            pvar_write_u16(t, m, lgp::kActionCooldown, wrapping_cast<uint16_t>(logger_frames(ctx, 40)));
            t[m].state = lgs::kIdle;
            break;
        case 7:
            (void)push_moby_event(ctx, 11, 0, m);
            lg_flinch(ctx, m);
            lg_stagger(ctx, m);
            // Thrown directly away from the attacker, unlike the fatal jump, which follows the
            // hit's own direction.
            creature_jump_start(ctx, m, lgp::kLaunch, away, 5, 1, 0);
            lg_setf(t, m, 276, 10.0f);
            lg_setf(t, m, 272, 5.0f);
            break;
        case 3:
        case 6:
        case 8: {
            (void)push_moby_event(ctx, 11, 0, m);
            lg_flinch(ctx, m);
            const bool classless = (rec.source_kind & 1u) != 0 && rec.source < t.size() && t[rec.source].class_id == 0;
            // Frames 17 to 20 of sequence 4 are the strike itself, in which these hits cannot
            // cause a stagger.
            const bool striking = t[m].anim.current_sequence == 4 && frame >= 17.0f && frame <= 20.0f;
            if ((classless || lgh::f(rec.strength) > 1.0f) && !striking) lg_stagger(ctx, m);
            // These kinds push half as far as the others that reach the shove below.
            half = true;
            break;
        }
        // Any other kind gets the full shove, the flash and the cooldowns, with no sequence of its
        // own.
        default: break;
    }
    const float v = formats::ps2_mul(Ps2Float::from_host(7.0f), ctx.game.frame_time_factor).to_host();
    // With a frame factor of 1.0 this is 3.4 / 7, about 0.486 for the first tick. lg_shove takes
    // it down again.
    const float shove = 3.4f / v;
    lg_setf(t, m, lgp::kShove, half ? shove * 0.5f : shove);
    lg_flash(ctx, m);
    pvar_write_u16(t, m, lgp::kHitCooldown, wrapping_cast<uint16_t>(logger_frames(ctx, 70)));
    // The count lives in one byte, so the scaled value has to stay at 255 or less.
    at(t[m].pvars, lgp::kAggravation) = wrapping_cast<uint8_t>(logger_frames(ctx, 240));
}

// Goes back to idle with sequence 0 when the target is out of range, or 13 when it is within it.
void lg_settle(ServicesContext& ctx, uint64_t m, float d) {
    logger_play(ctx, m, d >= lg_range(ctx.table, m) ? 0 : 13, 0, logger_frames(ctx, 12));
    ctx.table[m].state = lgs::kIdle;
}

void lg_approach_check(ServicesContext& ctx, uint64_t m, float d) {
    MobyArray& t = ctx.table;
    // A running action cooldown blocks the attack as well as the approach.
    if (pvar_read_u16(t, m, lgp::kActionCooldown) != 0) return;
    if (d < kLoggerAttackReach) {
        logger_play(ctx, m, 4, 4, logger_frames(ctx, 12));
        t[m].state = lgs::kAttack;
    } else if (d < lg_range(t, m) && (t[m].scene_state & kLoggerApproached) == 0) {
        logger_play(ctx, m, 2, 0, logger_frames(ctx, 12));
        t[m].state = lgs::kApproach;
        t[m].scene_state = static_cast<uint8_t>(t[m].scene_state | kLoggerApproached);
    }
}

void lg_start(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    lg_setf(t, m, lgp::kHealth, 3.0f);
    pvar_write_u16(t, m, 36, 3);
    pvar_write_u8(t, m, 40, 2);
    pvar_write_u8(t, m, 41, 0);
    pvar_write_u8(t, m, lgp::kAlive, 1);
    lg_setf(t, m, 48, 1.5f);
    pvar_write_u8(t, m, 88, 10);
    pvar_write_u8(t, m, 90, 12);
    t[m].scene_state = 0;
    lg_setf(t, m, lgp::kFallSpeed, 0.0f);
    // With no link, lg_partner_step creates the partner at the end of this same tick.
    pvar_write_u32(t, m, lgp::kLinked, 0);
    pvar_write_u8(t, m, lgp::kCall, 0);
    // The height kept here is the reference for the fall test at the end of dedaza_logger_update.
    pvar_write_vec4(t, m, lgp::kHome, t[m].position);
    // The update calls joint_manip_set_scale on this record before the state runs, so it is
    // installed here only if its second byte is still 0.
    if (lgh::pvar_u8(t, m, lgp::kScaleManip + 1) == 0) joint_manip_install(ctx, m, 0, m, lgp::kScaleManip);
    joint_manip_install(ctx, m, 12, m, lgp::kHeadManip);
    // lg_head works from the change of this bearing, so it needs a starting value: the body's own
    // heading.
    pvar_write_f32(t, m, lgp::kBearing, t[m].rotation.z);
    // Mode 0 starts idle; any other value starts in kWaiting, which leaves through
    // lg_approach_check.
    if (lgh::pvar_u8(t, m, lgp::kStartMode) == 0) {
        t[m].state = lgs::kIdle;
        return;
    }
    t[m].state = lgs::kWaiting;
    logger_play(ctx, m, 10, 0, logger_frames(ctx, 12));
}

void lg_idle(ServicesContext& ctx, uint64_t m, float d) {
    MobyArray& t = ctx.table;
    // Read once, so the tests below judge the sequence as it was before this tick's own changes.
    const uint8_t pending = t[m].anim.target_sequence;
    // A hit of kind 4 or 5 sets 40, and the update lowers it before each state runs. Unscaled,
    // idle sees 39, 38 and then 37, so the sound comes on the third tick.
    if (pending == 6 && wrapping_cast<int16_t>(pvar_read_u16(t, m, lgp::kActionCooldown)) == logger_frames(ctx, 37))
        (void)push_moby_event(ctx, 2, 0, m);
    const float r = lg_range(t, m);
    if (lg_ended(t, m) && d > r) {
        // The random number is drawn just when a sequence has ended with the target out of range;
        // an extra draw would shift later results from the seed.
        const int32_t pick = ps2_randi(ctx.seed, 6);
        logger_play(ctx, m, at(kLoggerIdleChoice, static_cast<uint64_t>(pick)), 0, logger_frames(ctx, 24));
    } else if ((pending == 6 && lg_ended(t, m) && d < r) || (pending != 6 && pending != 13 && d < r)) {
        logger_play(ctx, m, 13, 0, logger_frames(ctx, 24));
    }
    const int32_t cuboid = lgh::pvar_i32(t, m, lgp::kTrigger), path = lgh::pvar_i32(t, m, lgp::kPath);
    // Needs a trigger cuboid and a path, and works once, because kStarted is never cleared here.
    if (cuboid != -1 && path != -1 && pvar_read_u16(t, m, lgp::kStarted) == 0) {
        const Ps2Vec& hero = ctx.hero.position;
        if (lg_alerted(t, m) ||
            point_in_level_cuboid(ctx, cuboid, {lgh::f(hero.x), lgh::f(hero.y), lgh::f(hero.z)})) {
            t[m].state = lgs::kWalking;
            // Setting the approach bit keeps the approach sequence from playing after the walk.
            t[m].scene_state = static_cast<uint8_t>(t[m].scene_state | kLoggerApproached);
            pvar_write_u16(t, m, lgp::kStarted, 1);
            return;
        }
    }
    if (t[m].anim.current_sequence == 13) {
        const uint8_t call = lgh::pvar_u8(t, m, lgp::kCall);
        // Calls at 0 or 1. An unscaled 180 drops to 1 over 179 ticks and the next tick calls
        // again, so calls are 180 ticks apart while sequence 13 runs.
        if (call < 2) {
            (void)push_moby_event(ctx, 10, 0, m);
            pvar_write_u8(t, m, lgp::kCall, wrapping_cast<uint8_t>(logger_frames(ctx, 180)));
        } else {
            pvar_write_u8(t, m, lgp::kCall, static_cast<uint8_t>(call - 1));
        }
    }
    lg_approach_check(ctx, m, d);
}

// The tick's readings, shared by the state handlers. Target, bearing and frame are taken before
// the hit is handled; the distance is taken after it, just before the state runs.
struct LoggerTick {
    TargetPick target;
    float bearing = 0.0f;
    float frame = 0.0f;
    float distance = 0.0f;
};

void lg_strike(ServicesContext& ctx, uint64_t m, const LoggerTick& k) {
    MobyArray& t = ctx.table;
    const float z = lgh::f(t[m].position.z), tz = lgh::f(k.target.position.z);
    const float gap = z - tz;
    // Matching current and target sequences mean no hit lands during a blend. The height test is
    // separate because the distance is planar.
    if (k.distance < kLoggerAttackReach && (gap < 0.0f ? -gap : gap) < 2.0f && k.frame >= 17.0f && k.frame < 20.0f &&
        t[m].anim.current_sequence == t[m].anim.target_sequence && k.target.found != 0) {
        const Ps2Vec& p = k.target.position;
        // Sent on each tick inside the frame window, aimed 0.75 above the target's position, with
        // a push of 0.2 along the bearing.
        attack_submit(ctx, k.target.index, m, lgh::w(1.0f), 1,
                      lgh::point(lgh::f(p.x), lgh::f(p.y), lgh::f(p.z) + 0.75f, lgh::f(p.w)),
                      lgh::point(0.2f * host::cos_f32(k.bearing), 0.2f * host::sin_f32(k.bearing), 0.0f, 0.0f));
    }
    const float speed = lgh::f(t[m].anim.speed);
    if (k.frame > 20.0f && speed > 1.0f) {
        // Brings a sped-up swing back to normal after frame 20: from 1.5 it takes about ten ticks,
        // and the clamp stops it at 1.0.
        const float slower = speed - 0.050000004f;
        lg_set_speed(t, m, slower < 1.0f ? 1.0f : slower);
    }
    if (t[m].anim.current_sequence == 4 && lg_ended(t, m)) {
        // Set before settling, so lg_approach_check cannot start another swing until the cooldown
        // has run out.
        pvar_write_u16(t, m, lgp::kActionCooldown, wrapping_cast<uint16_t>(logger_frames(ctx, 90)));
        lg_settle(ctx, m, k.distance);
    }
}

void lg_stagger_step(ServicesContext& ctx, uint64_t m, const LoggerTick& k) {
    MobyArray& t = ctx.table;
    // Waits until sequence 5 is really playing and past frame 13; a different target sequence does
    // not wait.
    if (t[m].anim.target_sequence == 5 && (k.frame <= 13.0f || t[m].anim.current_sequence != 5)) return;
    if ((t[m].scene_state & kLoggerCounterDue) != 0) {
        // Cleared before the swing so that one stagger gives one counter-attack.
        t[m].scene_state = static_cast<uint8_t>(t[m].scene_state & ~kLoggerCounterDue);
        logger_play(ctx, m, 4, 4, logger_frames(ctx, 6));
        lg_set_speed(t, m, 1.5f);
        t[m].state = lgs::kAttack;
        return;
    }
    // Reached when no counter is due: the logger slides until its speed is used up, then goes
    // idle, ready to act at once.
    const float speed = lg_f(t, m, lgp::kSlideSpeed);
    if (speed <= 0.0f) {
        t[m].state = lgs::kIdle;
        pvar_write_u16(t, m, lgp::kActionCooldown, 0);
        return;
    }
    // The speed falls by a fixed amount and this tick already moves at the lowered value.
    const float v = speed - 0.055555563f;
    lg_setf(t, m, lgp::kSlideSpeed, v);
    const float dir = lg_f(t, m, lgp::kSlideDirection), pitch = lgh::f(t[m].rotation.y);
    const float cp = host::cos_f32(pitch);
    t[m].position.x = lgh::w(lgh::f(t[m].position.x) + v * (host::cos_f32(dir) * cp));
    t[m].position.y = lgh::w(lgh::f(t[m].position.y) + v * (host::sin_f32(dir) * cp));
    t[m].position.z = lgh::w(lgh::f(t[m].position.z) + v * host::sin_f32(pitch));
    // The turn step goes through angular_approach and is stored back, so the turning rate carries
    // over to the next tick.
    float turn = lg_f(t, m, lgp::kTurnStep);
    const float heading =
        angular_approach(lgh::f(t[m].rotation.z), k.bearing, 0.00087266474f, 0.0017453295f, 0.06981318f, turn);
    lg_setf(t, m, lgp::kTurnStep, turn);
    t[m].rotation.z = lgh::w(heading);
}

// The state of the tick; false when the logger is gone.
bool lg_state(ServicesContext& ctx, uint64_t m, const LoggerTick& k) {
    MobyArray& t = ctx.table;
    switch (t[m].state) {
        case lgs::kStart: lg_start(ctx, m); break;
        case lgs::kIdle: lg_idle(ctx, m, k.distance); break;
        case lgs::kApproach:
            // Checks the current sequence too, so an ended flag from the sequence before it does
            // not close the approach.
            if (t[m].anim.current_sequence == 2 && lg_ended(t, m)) lg_settle(ctx, m, k.distance);
            break;
        case lgs::kWaiting:
            if (t[m].anim.current_sequence != 0 && lg_ended(t, m)) logger_play(ctx, m, 11, 0, logger_frames(ctx, 12));
            lg_approach_check(ctx, m, k.distance);
            break;
        case lgs::kWalking: logger_walk_path(ctx, m, k.distance); break;
        case lgs::kAttack: lg_strike(ctx, m, k); break;
        case lgs::kStagger: lg_stagger_step(ctx, m, k); break;
        case lgs::kDying:
            // Dying ends with the jump's animation or when the logger drops below height 1.0,
            // whichever comes first.
            if ((creature_jump_step(ctx, m, lgp::kLaunch) & jump_bits::kAnimEnded) != 0 ||
                lgh::f(t[m].position.z) < 1.0f) {
                explode_at(ctx, kLoggerBurst, m, lgh::words(moby_joint_world(ctx, m, 6)), 0);
                if (const auto p = lg_partner(t, m)) despawn_moby(ctx, *p);
                moby_on_destroyed(ctx, m, 0, -1);
                // The wrecks take their place and rotation from the logger, so they are spawned
                // before it is despawned.
                for (uint16_t c : kLoggerWrecks) (void)spawn_moby_at_spread(ctx, m, c, t[m].position, t[m].rotation, 0, 0);
                despawn_moby(ctx, m);
                // Tells the update to stop, since the remaining steps would work on a despawned
                // moby.
                return false;
            }
            break;
        default: break;
    }
    return true;
}

void lg_shove(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const float s = lg_f(t, m, lgp::kShove);
    if (!(s > 0.0f)) return;
    const float x = lgh::f(t[m].position.x), y = lgh::f(t[m].position.y);
    // The push points away from the hero's position, even when another moby dealt the hit.
    const float e = lg_angle(y - lgh::f(ctx.hero.position.y), x - lgh::f(ctx.hero.position.x));
    // The shove fades only while the fall speed is 0, which lg_gravity sets on the ground; in the
    // air it keeps its strength.
    if (lg_f(t, m, lgp::kFallSpeed) == 0.0f) {
        const float v = formats::ps2_mul(Ps2Float::from_host(7.0f), ctx.game.frame_time_factor).to_host();
        // With a frame factor of 1.0 about 0.069 is lost each tick, so 0.486 lasts about seven
        // ticks and moves the logger about 1.94. The step below uses the value from before this
        // loss.
        lg_setf(t, m, lgp::kShove, s - 3.4f / (v * v));
    }
    HostPoint4 from{x, y, lgh::f(t[m].position.z), lgh::f(t[m].position.w)};
    HostPoint4 to{x + s * host::cos_f32(e), y + s * host::sin_f32(e), from[2], from[3]};
    (void)creature_ground_step(ctx, m, kLoggerWalk, from, &to, 1);
    t[m].position.x = lgh::w(to[0]);
    t[m].position.y = lgh::w(to[1]);
}

void lg_gravity(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const float fall = lg_f(t, m, lgp::kFallSpeed) + 0.0082777785f;
    lg_setf(t, m, lgp::kFallSpeed, fall);
    const float x = lgh::f(t[m].position.x), y = lgh::f(t[m].position.y), w = lgh::f(t[m].position.w);
    // Lifted by 2.0 for the query and lowered again after it, so ground slightly above the feet is
    // still found. From height 10 with a fall of 0.0083, the segment starts at about 12.492 and
    // the height ends at 9.992.
    float z = lgh::f(t[m].position.z) - (fall - 2.0f);
    t[m].position.z = lgh::w(z);
    const CollisionResult hit =
        collision_segment_query(ctx, lgh::point(x, y, z + 0.5f, w), lgh::point(x, y, 0.01f, w), 2, 0, 0);
    z = z - 2.0f;
    t[m].position.z = lgh::w(z);
    // Finding nothing counts as ground at height 0, so the logger does not sink below that.
    const float ground = hit.kind != kHitNone ? lgh::f(hit.point.z) : 0.0f;
    if (ground > z) {
        t[m].position.z = lgh::w(ground);
        // Landing clears the fall speed, which also lets lg_shove fade the push.
        lg_setf(t, m, lgp::kFallSpeed, 0.0f);
    }
}

// Joint 12 follows the change of the bearing to the target relative to the
// body: its quaternion times the turn by -q about z, the half-angle pair
// taken from cos q and sin q.
void lg_head(ServicesContext& ctx, uint64_t m, float start_heading, float bearing) {
    MobyArray& t = ctx.table;
    const float turned = lg_wrap(lgh::f(t[m].rotation.z) - start_heading);
    // The old bearing is carried along with the body's turn this tick. With a turn of 0.1, an old
    // bearing of 1.0 and a new one of 1.2, this is 1.1 and q is 0.1.
    const float c = lg_wrap(turned + lg_f(t, m, lgp::kBearing));
    const float q = lg_wrap(bearing - c);
    lg_setf(t, m, lgp::kBearing, bearing);
    const JointManipulator rec = joint_manip_record(ctx, m, lgp::kHeadManip);
    const float c0 = lgh::f(rec.rotation[0]), c1 = lgh::f(rec.rotation[1]);
    const float c2 = lgh::f(rec.rotation[2]), c3 = lgh::f(rec.rotation[3]);
    const float two_cos = 2.0f * host::cos_f32(q), sin_q = host::sin_f32(q);
    // For a cosine of 0 or more this is twice the cosine of half q, otherwise twice the size of
    // its sine. Choosing the larger of the two keeps the divisions below away from zero.
    const float s = host::sqrt_f32((two_cos < 0.0f ? -two_cos : two_cos) + 2.0f);
    // For q of 0.1, a is about 0.9988 and b about -0.0500: the cosine and negative sine of half
    // the angle. In the other branch both may change sign together, which is still the same
    // rotation.
    const float a = two_cos >= 0.0f ? s / 2.0f : -sin_q / s;
    const float b = two_cos >= 0.0f ? -sin_q / s : s / 2.0f;
    joint_manip_store(ctx, m, m, lgp::kHeadManip,
                      {lgh::w(a * c0 + b * c1).bits, lgh::w(a * c1 - b * c0).bits, lgh::w(a * c2 + b * c3).bits,
                       lgh::w(a * c3 - b * c2).bits});
}

// The partner on joint 13, or a new one at joint 11 when it has none.
void lg_partner_step(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    if (const auto p = lg_partner(t, m)) {
        const Ps2Mat4 pose = moby_class_joint_pose(ctx, m, 13, nullptr);
        // The fourth row of the joint pose is its translation.
        t[*p].position = pose[3];
        moby_anim_advance(ctx, *p);
        // The pose's rows become columns so that the axes can be normalised; this strips the
        // joint's scale from the partner. They are then written back as rows of the partner's
        // matrix, four entries apart.
        formats::Ps2Mat34 columns{};
        for (size_t r = 0; r < 3; ++r) {
            at(columns, 0)[r] = at(pose, r).x;
            at(columns, 1)[r] = at(pose, r).y;
            at(columns, 2)[r] = at(pose, r).z;
        }
        formats::ps2_normalize_axes(columns);
        MobyRecord& n = t[*p];
        for (size_t r = 0; r < 3; ++r)
            for (size_t c = 0; c < 3; ++c) at(n.matrix, 4 * r + c) = at(columns, c)[r];
        const uint16_t flags = n.flags;
        // The refresh bit is set just for the grid call; the flags saved before it are then
        // restored with 0x6 added.
        n.flags = static_cast<uint16_t>(flags | kLoggerGridRefresh);
        moby_refresh_grid(ctx.game, t, ctx.classes, *p);
        t[*p].flags = static_cast<uint16_t>(flags | 0x6u);
        return;
    }
    const SlotSpawn spawned = spawn_moby(ctx, kDedazaLoggerPartnerClass);
    // When no slot is free the link stays 0, so the spawn is tried again next tick.
    if (!spawned.taken || spawned.slot >= t.size()) return;
    const uint64_t p = spawned.slot;
    const HostVec4 at_joint = moby_joint_world(ctx, m, 11);
    MobyRecord& n = t[p];
    const MobyRecord& me = t[m];
    n.position = lgh::words(at_joint);
    n.activation_distance = 255;
    n.always_active = 1;
    // Drawn out to the effects' range, with the logger's own mark.
    n.reserved_word = 511;
    n.spawn_mark = me.spawn_mark;
    n.rotation = {formats::ps2::kZero, formats::ps2::kZero, me.rotation.z, formats::ps2::kZero};
    n.colour = me.colour;
    n.colour_override = me.colour_override;
    moby_refresh_grid(ctx.game, t, ctx.classes, p);
    // Stored as slot plus one, the form lg_partner and logger_play expect.
    pvar_write_u32(t, m, lgp::kLinked, wrapping_cast<uint32_t>(p + 1));
}

}  // namespace

void dedaza_logger_update(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    // A block too small for the unit's fields stops the update before anything is read from it.
    if (t[m].pvars.size() < lgp::kUnitBlock) return;
    // 2, 3: the big head, the target and its bearing.
    joint_manip_set_scale(ctx, ctx.game.manipulators_enabled != 0, 2.5f, m, 0, m, lgp::kScaleManip);
    LoggerTick k;
    // The search range is doubled for an alerted logger, so a hit widens its search from the next
    // tick on.
    creature_find_target(k.target, ctx, m, lg_range(t, m), {}, 0, 0);
    const float x = lgh::f(t[m].position.x), y = lgh::f(t[m].position.y);
    k.bearing = lg_angle(lgh::f(k.target.position.y) - y, lgh::f(k.target.position.x) - x);
    k.frame = moby_anim_frame(ctx, m);
    // Kept from before the state can turn the body; lg_head needs the difference.
    const float start_heading = lgh::f(t[m].rotation.z);
    // 4: frozen while a level flow is pending, thawed after.
    const auto partner = lg_partner(t, m);
    // Sets the flag bits on both mobys but does not return, so the rest of the update still runs.
    // The bits are cleared once the mode is no longer 2 and bit 0 is found set.
    if (ctx.game.flow_mode == 2) {
        t[m].flags = static_cast<uint16_t>(t[m].flags | 0x41u);
        if (partner) t[*partner].flags = static_cast<uint16_t>(t[*partner].flags | 0x41u);
    } else if ((t[m].flags & 0x1u) != 0) {
        t[m].flags = static_cast<uint16_t>(t[m].flags & ~0x41u);
        if (partner) t[*partner].flags = static_cast<uint16_t>(t[*partner].flags & ~0x41u);
    }
    // 5: the shadow.
    if (t[m].always_active != 0) {
        const Ps2Vec& v = ctx.view_position;
        const std::array<float, 3> view{lgh::finite_or_limit(lgh::f(v.x)), lgh::finite_or_limit(lgh::f(v.y)),
                                        lgh::finite_or_limit(lgh::f(v.z))};
        // The ground band and shadow are worked out just within 32 units of the view.
        if (lgh::gap3(view, std::array<float, 3>{x, y, lgh::f(t[m].position.z)}) < 32.0f) {
            moby_ground_band(ctx, m);
            t[m].shadow_byte = 26;
        }
    }
    // 6, 7: the hit cooldown, the hit.
    const int16_t cooldown = wrapping_cast<int16_t>(pvar_read_u16(t, m, lgp::kHitCooldown));
    // Lowered before the hit is taken, so a cooldown of 1 has ended by the time this tick's hit is
    // judged.
    if (cooldown > 0) pvar_write_u16(t, m, lgp::kHitCooldown, wrapping_cast<uint16_t>(cooldown - 1));
    // Hits are left out in kStart, where health is not yet set, and in kDying, where the logger
    // has already fallen.
    if (t[m].state != lgs::kStart && t[m].state != lgs::kDying) lg_take_hit(ctx, m, k.frame);
    // 8, 9: gone, the alert, the alive mark.
    if (t[m].state > 252) return;
    // Reset after lg_take_hit has read it, so the same entry is not taken again next tick.
    t[m].damage_slot = 255;
    if (pvar_read_u32(t, m, lgp::kHitNotice) != 0)
        at(t[m].pvars, lgp::kAggravation) = wrapping_cast<uint8_t>(logger_frames(ctx, 240));
    // The notice has been turned into aggravation by now. The count is lowered in the same tick,
    // so an unscaled 240 leaves here as 239.
    pvar_write_u32(t, m, lgp::kHitNotice, 0);
    if (at(t[m].pvars, lgp::kAggravation) != 0) --at(t[m].pvars, lgp::kAggravation);
    // The alive mark is written by lg_start, so kStart is exempt. Any value but 1 removes both
    // mobys without a burst.
    if (t[m].state != lgs::kStart && lgh::pvar_u8(t, m, lgp::kAlive) != 1) {
        lg_remove(ctx, m);
        return;
    }
    // 10, 11: the action cooldown, the state.
    const int16_t action = wrapping_cast<int16_t>(pvar_read_u16(t, m, lgp::kActionCooldown));
    if (action > 0) pvar_write_u16(t, m, lgp::kActionCooldown, wrapping_cast<uint16_t>(action - 1));
    k.distance = lgh::flat_gap(std::array<float, 2>{lgh::f(t[m].position.x), lgh::f(t[m].position.y)},
                               std::array<float, 2>{lgh::f(k.target.position.x), lgh::f(k.target.position.y)});
    if (!lg_state(ctx, m, k)) return;
    // 12 to 15: the flash, the shove, the flinch, the fall.
    creature_flash_tick(ctx, m, lgp::kFlash);
    lg_shove(ctx, m);
    // The tilt loses 4 percent a tick: after 30 ticks about 29 percent is left, so -0.524 becomes
    // about -0.154.
    lg_setf(t, m, lgp::kFlinch, lg_f(t, m, lgp::kFlinch) * 0.96f);
    const int32_t flinch = lgh::pvar_i32(t, m, lgp::kFlinchTimer);
    if (flinch > 0) pvar_write_u32(t, m, lgp::kFlinchTimer, wrapping_cast<uint32_t>(flinch - 1));
    moby_set_joint_axis_rotation(ctx, m, m, lgp::kScaleManip, lg_f(t, m, lgp::kFlinch), 1);
    // A stagger is not recorded, so this word keeps the state from before it.
    if (t[m].state != lgs::kStagger) pvar_write_u8(t, m, lgp::kPrevious, t[m].state);
    lg_gravity(ctx, m);
    // 16: fallen out of the world.
    if (lgh::f(t[m].position.z) < lg_f(t, m, lgp::kHome + 8) - 8.0f) {
        explode_at(ctx, kLoggerBurst, m, lgh::words(moby_joint_world(ctx, m, 6)), 0);
        lg_remove(ctx, m);
        return;
    }
    // 17, 18: the head, the partner.
    if (t[m].state != lgs::kStart) lg_head(ctx, m, start_heading, k.bearing);
    // Comes last so that the partner takes its place from the logger's final position and head
    // pose.
    lg_partner_step(ctx, m);
}

}  // namespace qz::game
