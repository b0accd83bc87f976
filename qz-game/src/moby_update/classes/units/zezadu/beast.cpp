/*
 * Runs one large swamp creature through a tick: hits, target choice, decisions, effects, state
 * handler, then light and shadow. Control enters at the update at the end, which turns the sight
 * of the hero into a decision record and hands it to one handler per state. Handlers share the
 * private words +352 (a timer) and +356 (a step counter), whose meaning changes with the state, so
 * whoever starts a state must set them. The byte scene_state is the fight's phase: a hit reaction,
 * a fall and a climb each move it on, and the decisions are masked by it. The displacement
 * measured at the end of a tick serves as the velocity of the next.
 */
#include "qz-game/src/moby_update/classes/units/zezadu/beast.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <vector>

#include "qz-formats/src/level/shapes.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/units/shared/creature_units.hpp"
#include "qz-game/src/moby_update/creature/ammo_pickups.hpp"
#include "qz-game/src/moby_update/classes/units/zezadu/beast_fx.hpp"
#include "qz-game/src/moby_update/creature/fx/colour_flash.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/joint_manip_ops.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/creature/accessors.hpp"
#include "qz-game/src/moby_update/creature/region/regions.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/creature/walk.hpp"
#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/creature/region/targets.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/interact/interaction.hpp"
#include "qz-game/src/moby_update/manip/joint_manip.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/emitters.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/map_pulse.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_update/services/shot_spawners.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/moby_update/services/sound_fx.hpp"
#include "qz-game/src/particles/colour_blend.hpp"
#include "qz-game/src/particles/type25.hpp"
#include "qz-game/src/particles/type45.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/src/spline/spline.hpp"

namespace qz::game {

namespace {

namespace ch = creature_host;
namespace pv = beast_pv;
namespace st = beast_state;
using ch::pvar_f32;
using ch::pvar_i16;
using ch::pvar_i32;
using ch::pvar_u8;
using ch::set_pvar_f32;

constexpr float kBeastHeadLimit = 1.3962634f;  // 80 degrees
constexpr std::array<uint16_t, 1> kBeastClasses{kSwampBeastClass};

void set_i32(MobyArray& t, uint64_t moby, uint64_t at, int32_t v) { pvar_write_u32(t, moby, at, wrapping_cast<uint32_t>(v)); }
// Only the low 16 bits are kept, so a scaled frame count must stay below 32768 or it reads back
// negative.
void set_i16(MobyArray& t, uint64_t moby, uint64_t at, int32_t v) { pvar_write_u16(t, moby, at, wrapping_cast<uint16_t>(v)); }

// One step of the shared random seed, reduced to 15 bits. Each call moves the seed on, so adding,
// dropping or reordering calls changes every random choice that follows.
uint32_t beast_r15(ServicesContext& ctx) { return rand_field15(rand_next(ctx.seed)); }

float dist2d(const Ps2Vec& a, const Ps2Vec& b) {
    const float dx = ch::f(b.x) - ch::f(a.x), dy = ch::f(b.y) - ch::f(a.y);
    return host::sqrt_f32(dx * dx + dy * dy);
}

float beast_heading(const MobyArray& t, uint64_t moby) { return ch::f(t[moby].rotation.z); }

// A valid moby index of the table from a signed private word.
std::optional<uint64_t> valid_moby(const MobyArray& t, int64_t n) {
    if (n < 0 || static_cast<uint64_t>(n) >= t.size()) return std::nullopt;
    return static_cast<uint64_t>(n);
}

// Step 4: the beast does nothing while the hero is outside its arena.
bool hero_in_arena(const ServicesContext& ctx, uint64_t moby) {
    const int32_t arena = pvar_i32(ctx.table, moby, pv::kArena);
    // The word -1 means no arena at all and lets the beast act anywhere, while an index whose
    // cuboid can't be found holds it still.
    if (arena == -1) return true;
    const formats::LevelShape* box =
        ctx.game.shared_level_record == nullptr
            ? nullptr
            : formats::level_shape(ctx.game.shared_level_record->shapes, formats::ShapeKind::Cuboid, arena);
    if (box == nullptr) return false;
    const Ps2Vec& h = ctx.hero.position;
    // In the cuboid's own space its faces lie at -1 and 1 on each axis, so the test needs no size
    // or rotation of the box.
    const std::array<float, 3> q = formats::point_to_shape_space(*box, {ch::f(h.x), ch::f(h.y), ch::f(h.z)});
    // Compared as the console compares: a NaN coordinate is not outside.
    return !(ch::abs_f(q[0]) > 1.0f || ch::abs_f(q[1]) > 1.0f || ch::abs_f(q[2]) > 1.0f);
}

// The pending hit: the entry the damage slot names when it is this moby's
// and carries a live-hit bit. A slot past the table names no entry.
DamageRecord beast_hit_record(ServicesContext& ctx, uint64_t moby) {
    if (ctx.table[moby].damage_slot < kDamageRingSize) return creature_hit_record(ctx, moby);
    DamageRecord none;
    none.source_kind = kNoHitKind;
    return none;
}

// State 120 is the one the tongue puts the hero in. The check lets each way out of the tongue
// (death, hurt reaction, withdrawal) call this without touching a hero who isn't held.
void release_held_hero(ServicesContext& ctx) {
    if (ctx.hero.state == 120) hero_snapshot_set_slot0(ctx, 0, 1);
}

// Step 7: the hit of this tick.
void beast_take_hit(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    HitReaction r;
    creature_hit_react(r, ctx, moby, beast_hit_record(ctx, moby), pv::kHealth, 0, 4);
    const uint64_t kind = r.record.source_kind;
    float d = ch::f(r.damage);
    // Step 1 stands for a hit without effect: both branches below ask for 2 or more. Only an odd
    // hit kind from an attacker of another class replaces it with the reaction's own step, so an
    // even kind takes no health.
    uint32_t code = 1;
    if (kind != kNoHitKind && d > 0.0f) {
        const uint16_t type = wrapping_cast<uint16_t>(r.source_id);
        // Three damage types are levelled to a fixed amount whatever strength came in. A hit of no
        // strength stays at nothing because of the test around this.
        if (type == 121 || type == 186) d = 1.0f;
        else if (type == 305) d = 0.2f;
    }
    // The beast's own globs and rings never hurt it.
    if (kind != kNoHitKind && (kind & 1) != 0) {
        const std::optional<uint64_t> attacker =
            valid_moby(t, static_cast<int64_t>(std::min<uint64_t>(r.record.source, INT64_MAX)));
        // An attacker that is no row of the table gets class 0, which passes the next test, so its
        // hit still counts.
        const uint16_t cls = attacker ? t[*attacker].class_id : 0;
        if (cls != 1046 && cls != 1049) code = r.step;
    }
    // The shimmer acts as a shield while it has any height or is still changing. Mode counts too
    // because the rise starts from height 0, and the first tick of it must already block.
    const bool shimmer_up = pvar_f32(t, moby, pv::kShimmer) > 0.0f || pvar_u8(t, moby, pv::kShimmerMode) != 0;
    if (shimmer_up) {
        // A blocked hit only lights the shield. The step at the end of this method takes 20 off in
        // the same call, so 255 becomes 235 at once and reaches 0 on the 13th call.
        if (code > 1) pvar_write_u8(t, moby, pv::kShieldFlash, 255);
    } else if (code >= 2) {
        const float h = pvar_f32(t, moby, pv::kHealth);
        const int16_t maximum = pvar_i16(t, moby, pv::kMaxHealth);
        // A hit that equals the remaining health kills. Health is set to exactly 0 and not to a
        // negative rest, because the meter and the fall read it again.
        if (d >= h) {
            set_pvar_f32(t, moby, pv::kHealth, 0.0f);
            t[moby].flags = static_cast<uint16_t>(t[moby].flags & ~moby_flag::kCollected);
            moby_on_destroyed(ctx, moby, 0, -1);
            pvar_write_u8(t, moby, pv::kFlashValue, 120);
            creature_flash_start(ctx, moby, pv::kFlash);
            if (t[moby].anim.target_sequence != 2) {
                const int32_t blend = 10 + static_cast<int32_t>(beast_r15(ctx) % 4u);
                moby_play_anim(ctx, moby, 2, 0, ch::scaled_frames(ctx, blend));
            }
            release_held_hero(ctx);
            beast_death_bookkeeping(ctx, moby);
            t[moby].state = st::kDying;
        } else {
            // A sixth of the full health is the unit of the fight: crossing a border between
            // sixths causes the hurt reaction, and a fall drains one more sixth.
            const float s = static_cast<float>(maximum) / 6.0f;
            // The tilt is twice the damage, at most 2, and negative: 0.2 damage gives -0.4, 1 or
            // more gives -2. The update adds 0.3 back each tick, so the full tilt is gone after 7
            // ticks.
            set_pvar_f32(t, moby, pv::kTilt, -std::min(2.0f * d, 2.0f));
            // With full health 60 a sixth is 10. At health 34 the band is 3 and its lower border
            // 30, so a hit of 5 leaves 29 and crosses it. At full health the division would give 6
            // and a border of 60, which any scratch would cross, hence the fixed 5.
            const float band = h > static_cast<float>(maximum) - 1.0f ? 5.0f : host::floor_f32(h / s);
            const float left = h - d;
            set_pvar_f32(t, moby, pv::kHealth, left);
            pvar_write_u8(t, moby, pv::kFlashValue, 250);
            set_i16(t, moby, pv::kHitStamp, ch::scaled_frames(ctx, 0));
            creature_flash_start(ctx, moby, pv::kFlash);
            // States numbered after kBeam don't react, so a beast that is already hurt, falling or
            // downed isn't thrown back into the reaction and the phase isn't counted up twice.
            if (left < band * s && t[moby].state <= st::kBeam) {
                release_held_hero(ctx);
                beast_play_hurt(ctx, moby);
                // The shield starts again from nothing and rises by itself in beast_shimmer_step.
                // It then stays up until the beast lands in the swamp, where mode 2 lowers it.
                set_pvar_f32(t, moby, pv::kShimmer, 0.0f);
                pvar_write_u8(t, moby, pv::kShimmerMode, 1);
                // The old voice must be released before the next line stores a new one, since the
                // private word holds a single voice and the old number would be lost.
                beast_stop_shimmer_sound(ctx, moby);
                set_i32(t, moby, pv::kVoice, push_moby_event(ctx, 15, 4, moby));
                t[moby].state = st::kHitReaction;
                // Moves the phase from the first to the second of its group of three, for example
                // 0 to 1 or 3 to 4.
                t[moby].scene_state = wrapping_cast<uint8_t>(t[moby].scene_state + 1);
            }
            // Permission for the tongue is given only when a hit crosses one of two marks. With a
            // sixth of 10 they are 17.5 and 12.5, so a hit from 18 to 17 grants it and one from 17
            // to 16 doesn't. beast_tongue_end takes it away again.
            if ((h > 1.75f * s && left <= 1.75f * s) || (h > 1.25f * s && left <= 1.25f * s))
                pvar_write_u8(t, moby, pv::kTongueAllowed, 1);
        }
    }
    pvar_write_u8(t, moby, pv::kShieldFlash, static_cast<uint8_t>(std::max(pvar_u8(t, moby, pv::kShieldFlash) - 20, 0)));
    // The slot is given up once it has been read, so the same hit isn't taken again next tick.
    t[moby].damage_slot = 255;
}

// Step 14: the shimmer rises or falls and is drawn while it is up.
void beast_shimmer_step(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    const uint8_t mode = pvar_u8(t, moby, pv::kShimmerMode);
    if (mode == 1 || mode == 2) {
        // A fade without a voice gets one here, so the sound runs for as long as the level moves,
        // however the fade was started.
        if (pvar_i32(t, moby, pv::kVoice) == -1) set_i32(t, moby, pv::kVoice, push_moby_event(ctx, 15, 4, moby));
        float level = pvar_f32(t, moby, pv::kShimmer);
        if (mode == 1) {
            // A hundredth a tick makes a full rise or fall last about 100 ticks. At the top the
            // mode goes to 0 but the level stays at 1, which leaves the shield standing with no
            // further work.
            level = level + 0.01f;
            if (level >= 1.0f) {
                pvar_write_u8(t, moby, pv::kShimmerMode, 0);
                level = 1.0f;
            }
        } else {
            level = level - 0.01f;
            if (level <= 0.0f) {
                beast_stop_shimmer_sound(ctx, moby);
                pvar_write_u8(t, moby, pv::kShimmerMode, 0);
                level = 0.0f;
            }
        }
        set_pvar_f32(t, moby, pv::kShimmer, level);
    }
    // Written as a negated test so that a level that isn't a number draws nothing either.
    if (!(pvar_f32(t, moby, pv::kShimmer) > 0.0f)) return;
    const std::optional<uint16_t> hook = unit_record_at(7, beast_fx_hook::kShimmer);
    if (hook) deferred_push(ctx.game.deferred, {deferred_kind::kBatches, 0, *hook, 0, moby});
}

// Step 15: the head looks at the hero, tilted by the last hit.
void beast_head_step(ServicesContext& ctx, uint64_t moby, float hero_angle) {
    MobyArray& t = ctx.table;
    float yaw = 0.0f;
    // The order of the state numbers matters here: from kDying upwards the head is brought back to
    // straight ahead. Below that it follows the hero by at most 80 degrees to each side, measured
    // from the body's heading.
    if (t[moby].state < st::kDying)
        yaw = std::clamp(host::one_turn_wrap(hero_angle - beast_heading(t, moby)), -kBeastHeadLimit, kBeastHeadLimit);
    set_pvar_f32(t, moby, pv::kHeadManip + 104, yaw);
    // The head record takes the tilt at +100 and the yaw at +104. Both must be written before the
    // update call, which applies them to joint 11.
    set_pvar_f32(t, moby, pv::kHeadManip + 100, pvar_f32(t, moby, pv::kTilt));
    joint_manip_update(ctx, moby, moby, pv::kHeadManip, 11, ch::w(0.03f), ch::w(0.3f));
}

// ---- Set-up, choice, walking and turning -------------------------------------

// The path's points, or none for an index out of range.
std::vector<Ps2Vec>* beast_path(ServicesContext& ctx, int32_t n) {
    if (n < 0 || static_cast<uint64_t>(n) >= ctx.game.path_table.size()) return nullptr;
    // Points into the game's own path table, so writing through it changes the path for everyone
    // and the pointer is good only while the table isn't resized.
    return &ctx.game.path_table[static_cast<uint64_t>(n)];
}

float dist3d(const Ps2Vec& a, const Ps2Vec& b) {
    const float dx = ch::f(b.x) - ch::f(a.x), dy = ch::f(b.y) - ch::f(a.y), dz = ch::f(b.z) - ch::f(a.z);
    return host::sqrt_f32(dx * dx + dy * dy + dz * dz);
}

// Each point's w becomes its distance to the next one (the last's to the
// first); the sum of them.
float beast_loop_lengths(std::vector<Ps2Vec>& points) {
    float sum = 0.0f;
    for (size_t i = 0; i < points.size(); ++i) {
        // The remainder closes the loop: the last point measures to the first, and a single point
        // measures 0 to itself. Corners of a 3, 4, 5 triangle give w values of those lengths and a
        // sum of 12.
        const float d = dist3d(points[i], points[(i + 1) % points.size()]);
        points[i].w = ch::w(d);
        sum = sum + d;
    }
    return sum;
}

// The index of the point nearest p (3-D, the first of equals); none for an
// empty list.
std::optional<size_t> nearest_point(const std::vector<Ps2Vec>& points, const Ps2Vec& p) {
    std::optional<size_t> best;
    float best_d = 0.0f;
    for (size_t i = 0; i < points.size(); ++i) {
        const float d = dist3d(points[i], p);
        // The strict comparison keeps the earliest of equally near points, so the result doesn't
        // depend on rounding between exact ties.
        if (!best || d < best_d) best = i, best_d = d;
    }
    return best;
}

// A number from 0 to n - 1. n must not be 0, as it is a divisor.
int32_t beast_draw(ServicesContext& ctx, uint32_t n) { return static_cast<int32_t>(beast_r15(ctx) % n); }

// Unless the sequence is the next one: from start frame random s with a
// blend of b + random r (two draws, scaled).
void beast_play(ServicesContext& ctx, uint64_t moby, uint8_t sequence, uint32_t s, int32_t b, uint32_t r) {
    // Leaving before the draws means a repeated request for the same sequence neither restarts it
    // nor uses up random numbers. Handlers can therefore call this every tick.
    if (ctx.table[moby].anim.target_sequence == sequence) return;
    // The start frame must be drawn before the blend. For s 3, b 20 and r 6 the start is 0 to 2
    // and the blend 20 to 25 frames before scaling.
    const int32_t start = beast_draw(ctx, s);
    const int32_t blend = b + beast_draw(ctx, r);
    moby_play_anim(ctx, moby, sequence, start, ch::scaled_frames(ctx, blend));
}

void beast_anim_speed(MobyArray& t, uint64_t moby, float v) { t[moby].anim.speed = ch::w(v); }

// Bit 1 of the advance flags tells that the sequence came round its end. The handlers use it as
// the moment at which a change of sequence or state looks natural.
bool beast_wrapped(const MobyArray& t, uint64_t moby) { return (t[moby].anim.advance_flags & 2u) != 0; }


constexpr uint32_t kBeastFireColour = 0x800060ffu;  // RGBA (255, 96, 0, 128)

// +356's step of the attacks, as a signed word.
int32_t beast_step(const MobyArray& t, uint64_t moby) { return pvar_i32(t, moby, 356); }

Ps2Vec beast_joint(ServicesContext& ctx, uint64_t moby, uint32_t joint) {
    const HostVec4 j = moby_joint_world(ctx, moby, joint);
    return ch::point(j[0], j[1], j[2], j[3]);
}

// The two calls of an effect record for the next moby run and the draw: none
// without the record, the draw's dropped when the step's fills the queue.
void beast_queue_fx(ServicesContext& ctx, uint64_t moby, uint32_t address) {
    const std::optional<uint16_t> record = unit_record_at(7, address);
    if (!record) return;
    // The record number sits in the upper 16 bits and the kind of call in the lower ones. The step
    // goes in first, so the draw is never queued by itself.
    if (!deferred_push(ctx.game.deferred, deferred_call_of(uint32_t{*record} << 16 | deferred_kind::kFrameHook, moby)))
        return;
    deferred_push(ctx.game.deferred, deferred_call_of(uint32_t{*record} << 16 | deferred_kind::kBatches, moby));
}

// A 15-bit draw's countdown in +352: lowered while above 1; true once it
// has run out (0 or 1 left).
bool beast_timer_out(MobyArray& t, uint64_t moby) {
    // A timer set to n answers true on the nth call: 10 falls to 1 over nine calls and runs out on
    // the tenth. It then answers true on each call until someone sets it again, so callers that
    // want a rhythm must reload it.
    const int32_t left = pvar_i32(t, moby, 352);
    if (left > 1) {
        set_i32(t, moby, 352, left - 1);
        return false;
    }
    set_i32(t, moby, 352, 0);
    return true;
}

}  // namespace

// Starts the beam at stage 0 and aims 3 above the platform the hero stands on. The aim is stored
// once, so the beam goes for the platform even if the hero leaves it. If he stands on no moby, the
// aim already in +336 stays.
void beast_beam_start(MobyArray& t, const HeroRecord& hero, uint64_t moby) {
    set_i32(t, moby, 356, 0);
    if (hero.ground_hit_kind == 1 && hero.ground_hit_moby < t.size()) {
        const ch::Vec4 p = ch::vec(t[hero.ground_hit_moby].position);
        ch::set_pvar_vec(t, moby, 336, {p[0], p[1], p[2] + 3.0f, p[3]});
    }
    t[moby].state = st::kBeam;
}

// Spits one glob each time the timer runs out and returns the state the caller should go to. The
// chase stores that result. The walk drops it, so there the end of a volley only sets the pauses.
uint8_t beast_spit_globs(ServicesContext& ctx, uint64_t moby, const Ps2Vec& target) {
    MobyArray& t = ctx.table;
    const int32_t left = pvar_i32(t, moby, 352);
    if (left > 1) {
        set_i32(t, moby, 352, left - 1);
        return t[moby].state;
    }
    const int32_t n = beast_step(t, moby);
    // The lowest bit of the glob count picks joint 0 or joint 1, so the globs leave from the two
    // in turn.
    const Ps2Vec j = beast_joint(ctx, moby, static_cast<uint32_t>(n & 1));
    const ch::Vec4 a = ch::vec(j), b = ch::vec(target);
    // The factor 10.7 drops out when the vector is cut to length below, except against the added
    // 0.5, which lifts the aim by about 0.05. The cap at 0 keeps a glob from ever being sent
    // upwards.
    const float vx = (b[0] - a[0]) * 10.7f, vy = (b[1] - a[1]) * 10.7f, vz = std::min((b[2] - a[2]) * 10.7f + 0.5f, 0.0f);
    const float len = host::sqrt_f32(vx * vx + vy * vy + vz * vz);
    // Each glob flies 0.15 a tick whatever the distance. A target exactly at the joint gives
    // length 0 and a glob without speed instead of a division by 0.
    const float k = len > 0.0f ? 0.15f / len : 0.0f;
    beast_spawn_glob(ctx, j, ch::point(vx * k, vy * k, vz * k, b[3] - a[3]), moby);
    push_moby_event(ctx, 0, 0, moby);
    beast_light_set(ctx, moby, 10.0f, 0, &j, static_cast<int16_t>(ch::scaled_frames(ctx, 30)), kBeastFireColour, 0);
    set_i32(t, moby, 352, ch::scaled_frames(ctx, 9));
    set_i32(t, moby, 356, n + 1);
    // A count that began at 0 passes this test up to 20, so the 21st glob ends the volley and
    // starts the longer rest.
    if (n + 1 <= 20) return t[moby].state;
    set_i16(t, moby, pv::kCloseCool, ch::scaled_frames(ctx, 35));
    set_i32(t, moby, 352, ch::scaled_frames(ctx, 30));
    return st::kIdle;
}

namespace {

constexpr float kBeastTurnGain = 0.0005817765f;
constexpr float kBeastTurnDamping = 0.00019392549f;
// In radians: 0.034906588 is 2 degrees. The stomp uses its own smaller limit of 1 degree.
constexpr float kBeastTurnLimit = 0.034906588f;

// Blocked: onto the approach-path point nearest the beast, or by the step
// limit toward it when it is farther (x, y and z alike; w the point's).
void beast_unblock(ServicesContext& ctx, uint64_t moby, const std::vector<Ps2Vec>& approach) {
    MobyArray& t = ctx.table;
    const std::optional<size_t> n = nearest_point(approach, t[moby].position);
    if (!n) return;
    const ch::Vec4 p = ch::vec(approach[*n]), me = ch::vec(t[moby].position);
    const float dx = p[0] - me[0], dy = p[1] - me[1], dz = p[2] - me[2];
    const float d = host::sqrt_f32(dx * dx + dy * dy + dz * dz);
    // The walk stores its current step length at +148 before it moves, so this correction can't
    // outrun a normal step.
    const float limit = pvar_f32(t, moby, 148);
    // Dividing by d comes only after this test, so d is above the limit there. With a limit of
    // 0.06 and a point 0.6 away, k is 0.1 and the beast covers a tenth of the gap.
    if (!(d > limit)) {
        t[moby].position = approach[*n];
        return;
    }
    const float k = limit / d;
    t[moby].position = ch::point(me[0] + dx * k, me[1] + dy * k, me[2] + dz * k, p[3]);
}

// Every fourth tick: a riding float under the beast is told it is stood on,
// and one whose byte +190 is set draws the beast halfway to it.
void beast_float_step(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    const ch::Vec4 me = ch::vec(t[moby].position);
    // The ray runs from just above the feet to 1 below them, but never under height 0.
    const CollisionResult hit = collision_segment_query(ctx, ch::point(me[0], me[1], me[2] + 0.1f, me[3]),
                                                        ch::point(me[0], me[1], std::max(me[2] - 1.0f, 0.0f), me[3]),
                                                        34, 1, moby);
    if (hit.kind != 1 || hit.moby_index >= t.size()) return;
    MobyRecord& f = t[hit.moby_index];
    // Only a float of class 1069 whose scene_state is still 0 is told, so a signal it hasn't used
    // up yet isn't repeated and the beast isn't drawn to it again.
    if (f.class_id != 1069 || f.scene_state != 0) return;
    if (f.pvars.size() > 190 && f.pvars[190] != 0) {
        const ch::Vec4 q = ch::vec(f.position);
        // Height is left alone: the pull centres the beast on the float, and the walk decides how
        // high it stands.
        t[moby].position = ch::point(me[0] + (q[0] - me[0]) * 0.5f, me[1] + (q[1] - me[1]) * 0.5f, me[2],
                                     me[3] + (q[3] - me[3]) * 0.5f);
    }
    f.scene_state = 1;
}

// Step 9 of the walk while it goes on: its sequence, the attacks its timer
// lets start, the stop when the hero is no longer far, the globs.
void beast_walk_choice(ServicesContext& ctx, uint64_t moby, const BeastDecision& d, const Ps2Vec& target,
                       float target_distance) {
    MobyArray& t = ctx.table;
    // A beast on its way to a fixed path point never counts as close, so it keeps sequence 10 and
    // spits nothing until it gets there.
    const bool close = target_distance < 20.0f && d.path_point == 0;
    if (t[moby].anim.target_sequence != 10) {
        if (!close && beast_wrapped(t, moby)) moby_play_anim(ctx, moby, 10, 5, ch::scaled_frames(ctx, 10 + beast_draw(ctx, 4)));
    } else if (close && beast_wrapped(t, moby)) {
        moby_play_anim(ctx, moby, 12, 5, ch::scaled_frames(ctx, 10 + beast_draw(ctx, 4)));
    }
    // The tests below don't exclude one another. They run in order and each may overwrite the
    // state, so a later attack wins over an earlier one, and a hero who is no longer far sends the
    // beast to idle whatever was started above.
    if (pvar_countdown_u32(t, moby, 352) != 0) {
        if (d.fire_line != 0) {
            set_i32(t, moby, 356, 0);
            set_i32(t, moby, 352, 0);
            // The walk plays faster than normal, so the speed goes back to 1 before an attack; its
            // frame marks would otherwise pass too quickly.
            beast_anim_speed(t, moby, 1.0f);
            beast_play(ctx, moby, 5, 3, 20, 6);
            t[moby].state = st::kFireLine;
        }
        if (d.stomp != 0) {
            set_i32(t, moby, 356, 0);
            beast_play(ctx, moby, 4, 6, 20, 21);
            t[moby].state = st::kStomp;
            beast_anim_speed(t, moby, 1.0f);
        }
        if (d.platform != 0) beast_beam_start(t, ctx.hero, moby);
        if (d.tongue != 0) {
            beast_anim_speed(t, moby, 1.0f);
            beast_tongue_start(ctx, moby, 20);
        }
    }
    if (d.far == 0) {
        beast_anim_speed(t, moby, 1.0f);
        beast_idle_repick(ctx, moby, [](uint32_t r) { return static_cast<int32_t>(r % 3u); },
                          [](uint32_t r) { return 28 + static_cast<int32_t>(r % 13u); });
        t[moby].state = st::kIdle;
    }
    // Globs belong to sequence 12, and the current sequence is tested instead of the target so
    // that none fly while it is still being blended in.
    if (t[moby].anim.current_sequence == 12) beast_spit_globs(ctx, moby, target);
}


// ---- Falls, recovery and death -----------------------------------------------

constexpr ExplosionRecord kBeastBlast{0.0f, 0.0f, 7.0f, 5.0f, 10.0f, 1.0f, 50.0f, 20, 12, 64, 1, -1, 1};

// Unless the sequence is the next one: from the fixed start frame with a
// blend of b + random r (one draw, scaled).
void beast_play_at(ServicesContext& ctx, uint64_t moby, uint8_t sequence, int32_t start, int32_t b, uint32_t r) {
    if (ctx.table[moby].anim.target_sequence == sequence) return;
    // With r 0 the blend is exactly b and no random number is used up.
    const int32_t blend = r == 0 ? b : b + beast_draw(ctx, r);
    moby_play_anim(ctx, moby, sequence, start, ch::scaled_frames(ctx, blend));
}

bool beast_has_class_data(const ServicesContext& ctx, uint64_t moby) {
    return ctx.classes.class_data(ctx.table[moby].class_id) != nullptr;
}

// The (x, y) translation of the level cuboid a platform's +40 names; 0, 0
// when the platform has no such word or the cuboid is missing.
std::array<float, 2> platform_cuboid_xy(const ServicesContext& ctx, uint64_t platform) {
    const MobyRecord& m = ctx.table[platform];
    // The word at +40 takes four bytes, hence the block of at least 44.
    if (m.pvars.size() < 44 || ctx.game.shared_level_record == nullptr) return {0.0f, 0.0f};
    const formats::LevelShape* box = formats::level_shape(ctx.game.shared_level_record->shapes,
                                                          formats::ShapeKind::Cuboid, pvar_i32(ctx.table, platform, 40));
    if (box == nullptr) return {0.0f, 0.0f};
    const std::array<float, 3> c = formats::shape_centre(*box);
    return {c[0], c[1]};
}

// The platform word of drop point k (`second` picks the +484 one).
int32_t beast_platform_word(const MobyArray& t, uint64_t moby, uint8_t k, bool second) {
    // Two tables of three words each: drop point 1 reads +476 from the first and +488 from the
    // second. k has to be 0 to 2, since 3 would already run from the first table into the second.
    const uint64_t at = (second ? 484u : 472u) + 4u * uint64_t{k};
    return at + 4 <= t[moby].pvars.size() ? pvar_i32(t, moby, at) : -1;
}

// State 12: the fall begins toward the drop point's platform.
void beast_state_fall(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    // A whole-number sixth here: full health 100 gives 16, not 16.7. At or below it the beast has
    // no sixth left to lose and plays sequence 8, the same one that the death in the swamp uses.
    const int16_t maximum = pvar_i16(t, moby, pv::kMaxHealth);
    if (pvar_f32(t, moby, pv::kHealth) <= static_cast<float>(maximum / 6)) beast_play_at(ctx, moby, 8, 53, 10, 4);
    else beast_play_at(ctx, moby, 11, 61, 1, 0);
    t[moby].state = st::kFalling;
    set_pvar_f32(t, moby, 264, 0.0f);
    uint8_t phase = t[moby].scene_state;
    // Moves the phase up to the third of its group: 0 and 1 both become 2, 3 and 4 become 5, and a
    // phase that is already there stays. Two passes suffice, as the third is at most two away. The
    // cap at 8 keeps the last fall the last.
    for (int i = 0; i < 2; ++i)
        if (phase % 3 != 2) ++phase;
    t[moby].scene_state = std::min<uint8_t>(phase, 8);
    const uint8_t k = pvar_u8(t, moby, 413);
    const int32_t first_word = beast_platform_word(t, moby, k, false);
    if (first_word == -1) return;
    std::optional<uint64_t> chosen = valid_moby(t, first_word);
    const std::optional<uint64_t> second = valid_moby(t, beast_platform_word(t, moby, k, true));
    // Both platforms must carry a cuboid word before they are compared. If only the first is
    // usable it is taken as it is, and the beast keeps its heading.
    if (chosen && second && t[*chosen].pvars.size() >= 44 && t[*second].pvars.size() >= 44) {
        const std::array<float, 2> c1 = platform_cuboid_xy(ctx, *chosen), c2 = platform_cuboid_xy(ctx, *second);
        const float hx = ch::f(ctx.hero.position.x), hy = ch::f(ctx.hero.position.y);
        const float d1 = host::sqrt_f32((c1[0] - hx) * (c1[0] - hx) + (c1[1] - hy) * (c1[1] - hy));
        const float d2 = host::sqrt_f32((c2[0] - hx) * (c2[0] - hx) + (c2[1] - hy) * (c2[1] - hy));
        // Of two platforms the beast falls towards the one nearer the hero; at equal distance the
        // first is kept.
        const std::array<float, 2> aim = d1 > d2 ? c2 : c1;
        if (d1 > d2) chosen = second;
        const Ps2Vec& me = t[moby].position;
        t[moby].rotation.z = ch::w(creature_angle_to(ch::f(me.x), ch::f(me.y), aim[0], aim[1]));
    }
    if (chosen) t[*chosen].scene_state = 1;
}

// State 13: the beast drops into the swamp, dripping.
void beast_state_falling(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    const bool has_class = beast_has_class_data(ctx, moby);
    const float frame = moby_anim_frame(ctx, moby);
    if (frame > 10.0f) beast_drip(ctx, moby);
    bool landed = false;
    if (t[moby].scene_state == 8) {
        // In phase 8 the fall is a real drop. The stored displacement of the last tick is the
        // velocity: its flat part keeps 70 percent a tick while the fall gains about 0.163 a tick.
        // It ends below the height in +440.
        ch::Vec4 v = ch::pvar_vec(t, moby, pv::kMoved);
        v = {v[0] * 0.7f, v[1] * 0.7f, v[2] - 0.16333334f, v[3] * 0.7f};
        ch::set_pvar_vec(t, moby, pv::kMoved, v);
        const ch::Vec4 p = ch::vec(t[moby].position);
        t[moby].position = ch::point(p[0] + v[0], p[1] + v[1], p[2] + v[2], p[3] + v[3]);
        landed = p[2] + v[2] < pvar_f32(t, moby, 440);
    } else {
        // In the other phases the sequence itself shows the fall, so the landing is a frame mark.
        // Without class data there is no frame to trust, and the beast isn't taken as landed.
        landed = has_class && frame > 79.0f;
    }
    if (!landed) return;
    set_i32(t, moby, 352, ch::scaled_frames(ctx, 10));
    // The shield that has stood since the hurt reaction starts to sink on landing, which makes the
    // beast open to hits again as it lies there.
    pvar_write_u8(t, moby, pv::kShimmerMode, 2);
    t[moby].state = st::kDowned;
    // The step word becomes the number of health points to drain: full health 60 gives 10, and 100
    // gives 16.
    set_i32(t, moby, 356, pvar_i16(t, moby, pv::kMaxHealth) / 6);
}

// The drop-point path's point i, or none.
std::optional<Ps2Vec> beast_drop_point(ServicesContext& ctx, uint64_t moby, size_t i) {
    const std::vector<Ps2Vec>* path = beast_path(ctx, pvar_i32(ctx.table, moby, 416));
    if (path == nullptr || i >= path->size()) return std::nullopt;
    return (*path)[i];
}

// Step 5 of state 14: the climb-out point and the walk-path point to head for.
void beast_get_up(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    const uint8_t k = pvar_u8(t, moby, 413);
    uint8_t used = pvar_u8(t, moby, 412);
    std::optional<Ps2Vec> target;
    // Clearing bit k opens the region that belongs to this drop point: beast_region_ids leaves out
    // region 3 + k as long as the bit is set. From here on the beast may walk there.
    if (k <= 2) used = static_cast<uint8_t>(used & ~(1u << k));
    if (k == 0 || k == 1) {
        target = beast_drop_point(ctx, moby, k);
    } else if (k == 2) {
        // The third drop point has two ways out, points 2 and 3 of the path, and the one nearer
        // the hero is used.
        const Ps2Vec origin = ch::point(0, 0, 0, 0);
        const Ps2Vec a = beast_drop_point(ctx, moby, 2).value_or(origin);
        const Ps2Vec b = beast_drop_point(ctx, moby, 3).value_or(origin);
        target = dist2d(b, ctx.hero.position) < dist2d(a, ctx.hero.position) ? b : a;
    }
    pvar_write_u8(t, moby, 412, used);
    if (target) pvar_write_vec4(t, moby, 288, *target);
    // The byte at 468 + k holds the walk-path point that the set-up found for this drop point.
    // While the word isn't -1, phases 3 and 6 make the beast walk to it before it may do anything
    // else at close range.
    set_i32(t, moby, pv::kPathPoint, pvar_u8(t, moby, 468 + uint64_t{k}));
    const int32_t walk = pvar_i32(t, moby, 392);
    if (beast_path(ctx, walk) != nullptr) {
        // The region list is built after the changed bits were written, so the newly opened region
        // is marked along with the others.
        const std::vector<uint64_t> ids = beast_region_ids(t, moby);
        region_mark_points(ctx, ids, static_cast<uint64_t>(walk));
    }
    t[moby].state = st::kClimb;
}

// State 14: downed in the swamp, losing a point of health per step of its
// timer until a sixth is drained, then up again (or dead).
void beast_state_downed(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    const ch::Vec4 v = ch::pvar_vec(t, moby, pv::kMoved);
    // The drift dies off quickly: each tick keeps 40 percent of the last one, so a slide of 1
    // becomes 0.4, then 0.16.
    const ch::Vec4 slow{v[0] * 0.4f, v[1] * 0.4f, v[2] * 0.4f, v[3] * 0.4f};
    ch::set_pvar_vec(t, moby, pv::kMoved, slow);
    const ch::Vec4 p = ch::vec(t[moby].position);
    t[moby].position = ch::point(p[0] + slow[0], p[1] + slow[1], p[2] + slow[2], p[3] + slow[3]);
    if (!beast_has_class_data(ctx, moby) || moby_anim_frame(ctx, moby) < 168.0f) beast_drip(ctx, moby);
    // Rising out of the swamp sets off two shock rings, one at joint 5 and one at joint 6 half a
    // frame later. Only the second adds a shake of its own.
    if (anim_frame_reached(ctx, moby, 168.0f)) {
        const HostVec4 j = moby_joint_world(ctx, moby, 5);
        beast_spawn_ring(ctx, kBeastRing, moby, ch::point(j[0], j[1], j[2], j[3]));
    }
    if (anim_frame_reached(ctx, moby, 168.5f)) {
        const HostVec4 j = moby_joint_world(ctx, moby, 6);
        beast_spawn_ring(ctx, kBeastRing, moby, ch::point(j[0], j[1], j[2], j[3]));
        beast_push_shake(ctx, moby);
    }
    const int32_t left = pvar_i32(t, moby, 352);
    if (left > 1) {
        set_i32(t, moby, 352, left - 1);
        return;
    }
    set_i32(t, moby, 352, 0);
    int32_t drain = pvar_i32(t, moby, 356);
    // With a drain of 10 the beast loses ten single points, one each time the timer runs out. The
    // test comes before the subtraction, so the climb starts only at the expiry after the last
    // point.
    if (drain <= 0) return beast_get_up(ctx, moby);
    drain -= 1;
    set_i32(t, moby, 356, drain);
    const float health = pvar_f32(t, moby, pv::kHealth) - 1.0f;
    set_pvar_f32(t, moby, pv::kHealth, health);
    pvar_write_u8(t, moby, pv::kFlashValue, 250);
    creature_flash_start(ctx, moby, pv::kFlash);
    if (health > 0.0f) {
        // The last point is followed by a pause twice as long as the others before the beast gets
        // up.
        set_i32(t, moby, 352, ch::scaled_frames(ctx, drain < 1 ? 20 : 10));
        return;
    }
    // The drain can be fatal too. It goes through the same bookkeeping as a killing hit, so the
    // door, respawn and checkpoint work doesn't depend on how the beast died.
    set_pvar_f32(t, moby, pv::kHealth, 0.0f);
    beast_play_at(ctx, moby, 8, 0, 10, 4);
    beast_death_bookkeeping(ctx, moby);
    t[moby].state = st::kDying;
}

// State 15: out of the swamp onto the bank, then walking again.
void beast_state_climb(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    // The climb sequence carries joint 10 to the bank while the moby's own position stays behind.
    // This records where the joint has got to, its heading, and the height of the climb-out point
    // (+296 is the third float of +288), for use when the walk sequence takes over.
    if (moby_anim_frame(ctx, moby) > 198.0f) {
        beast_play_at(ctx, moby, 10, 0, 0, 0);
        const HostVec4 j = moby_joint_world(ctx, moby, 10);
        const Ps2Mat4 pose = moby_class_joint_pose(ctx, moby, 10, ctx.classes.class_data(t[moby].class_id));
        const float heading = host::atan2_f32(ch::f(pose[0].y), ch::f(pose[0].x));
        ch::set_pvar_vec(t, moby, 192, {j[0], j[1], pvar_f32(t, moby, 296), heading});
    }
    // The position is moved only once sequence 10 is the one being shown. Moving it earlier would
    // shift the old pose by the length of the climb.
    if (t[moby].anim.current_sequence != 10) return;
    const ch::Vec4 c = ch::pvar_vec(t, moby, 192);
    t[moby].position = ch::point(c[0], c[1], c[2], 1.0f);
    t[moby].rotation.z = ch::w(c[3]);
    if (const std::optional<uint64_t> platform = valid_moby(t, beast_platform_word(t, moby, pvar_u8(t, moby, 413), false)))
        t[*platform].scene_state = 0;
    beast_anim_speed(t, moby, 1.5f);
    // Begins the next group of three: phase 2 becomes 3, and 5 becomes 6.
    t[moby].scene_state = wrapping_cast<uint8_t>(t[moby].scene_state + 1);
    // A walk counter of 0 makes beast_state_walk work out its route on the first tick instead of
    // using an old way point.
    set_i32(t, moby, 664, 0);
    t[moby].state = st::kWalk;
    set_i32(t, moby, 352, ch::scaled_frames(ctx, 55));
}

// State 10: the meter withdrawn, and at the end of the death sequence the
// explosion, the linked marker and the sink to the dead depth.
void beast_state_dying(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    // The shown mark allows the withdrawal once only, though this state lasts many ticks.
    if (pvar_i32(t, moby, pv::kMeterShown) != -1) {
        event_ring_push3(ctx.game.event_log,
                         beast_meter_record(beast_meter_key(t, moby), pvar_i16(t, moby, pv::kMaxHealth)));
        set_i32(t, moby, pv::kMeterShown, -1);
    }
    if (!beast_wrapped(t, moby)) return;
    const ch::Vec4 v = ch::pvar_vec(t, moby, pv::kMoved);
    const float n = host::sqrt_f32(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // A beast that didn't move has length 0, and this guard keeps the direction at 0 instead of
    // dividing by it.
    const float k = n > 0.0f ? 1.0f / n : 0.0f;
    ch::set_pvar_vec(t, moby, pv::kMoved, {v[0] * k, v[1] * k, v[2] * k, 1.0f});
    const Ps2Vec& me = t[moby].position;
    // The blast is placed just above the swamp's height, not at the body's. It has to come before
    // the last line of the method, because that line moves the beast itself down.
    explode_at(ctx, kBeastBlast, moby, {me.x, me.y, ch::w(pvar_f32(t, moby, 440) + 1.0f), me.w}, 0);
    t[moby].flags = static_cast<uint16_t>(t[moby].flags | 0x41u);
    if (const std::optional<uint64_t> marker = valid_moby(t, pvar_i32(t, moby, 460))) moby_start_map_pulse(ctx, *marker);
    t[moby].state = st::kDead;
    t[moby].position.z = ch::w(20.0f);
}

// State 16: the linked moby rises; once it is up (or there is none) the
// beast is removed.
void beast_state_dead(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    beast_light_free(ctx, moby);
    if (const std::optional<uint64_t> raised = valid_moby(t, pvar_i32(t, moby, 464))) {
        const float z = ch::f(t[*raised].position.z);
        if (z < 34.5f) {
            // Each tick closes a tenth of the gap to 34.6, so 24.6 goes to 25.6. The aim lies
            // above the 34.5 of the test on purpose: moving towards 34.5 itself would only come
            // closer and closer, and the beast would never be removed.
            t[*raised].position.z = ch::w(z + (34.6f - z) * 0.1f);
            return;
        }
    }
    despawn_moby(ctx, moby);
}

// ---- Attacks -------------------------------------------------------------------

// State 2: breathing fire, turning after the target and spitting globs
// until the target is too far for the phase.
void beast_state_chase(ServicesContext& ctx, uint64_t moby, const Ps2Vec& target, float target_angle,
                       float target_distance) {
    MobyArray& t = ctx.table;
    // The heading is noted before the turn so that the real change of this tick can be measured
    // afterwards.
    const float h0 = beast_heading(t, moby);
    if (ctx.frame % 6 == 0) spawn_particle_type61(ctx, ch::w(600000.0f), {ch::w(5.0f), ch::w(0.0f)}, moby, 0);
    else if (ctx.frame % 6 == 2) spawn_particle_type61(ctx, ch::w(600000.0f), {ch::w(5.0f), ch::w(0.0f)}, moby, 1);
    // A target too far to the side hands the tick over to the turning state, which comes back here
    // when the beast faces it.
    if (beast_turn_start(ctx, moby, ctx.hero.position, 9, 0)) return;
    moby_turn_damped(ctx, moby, target_angle, kBeastTurnGain, kBeastTurnDamping, kBeastTurnLimit, 360);
    // The mark is a sixth of a degree. Below it the beast counts as standing still and plays
    // sequence 9, above it the turning sequence 13.
    const bool turning = ch::abs_f(host::one_turn_wrap(beast_heading(t, moby) - h0)) > 0.0029088822f;
    beast_play(ctx, moby, turning ? 13 : 9, 2, 15, 8);
    const uint8_t cur = t[moby].anim.current_sequence;
    if (cur == 9 || cur == 13) t[moby].state = beast_spit_globs(ctx, moby, target);
    const uint8_t p = t[moby].scene_state % 3;
    // The first phase of a group gives up beyond 13 and the second beyond 20. This runs after the
    // globs and may overwrite the state they returned.
    if ((target_distance > 13.0f && p == 0) || (target_distance > 20.0f && p == 1)) {
        set_i16(t, moby, pv::kCloseCool, ch::scaled_frames(ctx, 35));
        set_i32(t, moby, 352, ch::scaled_frames(ctx, 30));
        t[moby].state = st::kIdle;
    }
}

// State 3: three stomps (frames 31, 67 and 101), each a shock ring, a light
// at the foot, 55 sparks and a shake; after the third, rest.
void beast_state_stomp(ServicesContext& ctx, uint64_t moby, float hero_angle, bool fire_line) {
    MobyArray& t = ctx.table;
    moby_turn_damped(ctx, moby, hero_angle, 0.00043633237f, 0.00019392549f, 0.017453294f, 360);
    if (anim_frame_reached(ctx, moby, 31.0f) || anim_frame_reached(ctx, moby, 67.0f) ||
        anim_frame_reached(ctx, moby, 101.0f)) {
        // Counted before use, so the first stomp is 1. The lowest bit then chooses the foot:
        // joints 6, 5 and 6 for the three stomps.
        const int32_t c = beast_step(t, moby) + 1;
        set_i32(t, moby, 356, c);
        set_pvar_f32(t, moby, 360, 0.0f);
        beast_spawn_ring(ctx, kBeastRing, moby, t[moby].position);
        const Ps2Vec j = beast_joint(ctx, moby, static_cast<uint32_t>(5 + (c & 1)));
        beast_light_set(ctx, moby, 10.0f, 1, &j, static_cast<int16_t>(ch::scaled_frames(ctx, 30)), kBeastFireColour, 0);
        const float jx = ch::f(j.x), jy = ch::f(j.y), z = ch::f(t[moby].position.z);
        for (int i = 0; i < 55; ++i) {
            const float a = ch::f(ps2_rand_angle(ctx.seed));
            // Elevation lies between 22.5 and 45 degrees, so the sparks always leave the ground at
            // a slant.
            const float e = ch::f(ps2_rand_float(ctx.seed, ch::w(0.39269909f), ch::w(0.78539819f)));
            const float ce = host::cos_f32(e);
            const ch::Vec4 u{ce * host::cos_f32(a) / 12.0f, ce * host::sin_f32(a) / 12.0f, host::sin_f32(e) / 12.0f, 0.0f};
            const float n = host::sqrt_f32(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
            // The velocity is a unit direction divided by 12. Scaling it to 0.75 puts the spark's
            // start that far out from the foot, so the 55 sparks form a ring at once instead of
            // bursting from one point.
            const float k = n > 0.0f ? 0.75f / n : 0.0f;
            beast_spawn_spark(ctx, ch::point(jx + u[0] * k, jy + u[1] * k, z + u[2] * k + 0.1f, ch::f(j.w)),
                              ch::point(u[0], u[1], u[2], u[3]));
        }
        beast_push_shake(ctx, moby);
    }
    // The first pass through frame 51 comes after a single stomp and has to be let through. The
    // counter makes sure that the three stomps have been made before the state ends.
    if (!(beast_step(t, moby) > 2 && anim_frame_reached(ctx, moby, 51.0f))) return;
    if (fire_line) {
        set_i16(t, moby, pv::kStompCool, 192);
        set_i32(t, moby, 352, 170);
    } else {
        set_i16(t, moby, pv::kStompCool, ch::scaled_frames(ctx, 60));
        set_i32(t, moby, 352, ch::scaled_frames(ctx, 55));
        // If the fire line would become ready during this rest, its wait is made longer, so it
        // doesn't follow the stomps the moment the rest ends. Without scaling, a wait of 40
        // becomes 100 and one of 56 stays.
        if (ch::scaled_frames(ctx, 55) >= pvar_i16(t, moby, pv::kFireCool))
            set_i16(t, moby, pv::kFireCool, pvar_i16(t, moby, pv::kFireCool) + ch::scaled_frames(ctx, 60));
    }
    beast_anim_speed(t, moby, 1.0f);
    beast_idle_repick(ctx, moby, [](uint32_t r) { return static_cast<int32_t>(r & 15u); },
                      [](uint32_t r) { return 30 + static_cast<int32_t>(r % 13u); });
    t[moby].state = st::kIdle;
}

// State 4: turned to the hero, the jaws charge with fire, then a line of
// fire is laid across the hero's path 40 frames ahead of him and swept from
// its near end to its far end over 60 frames.
void beast_state_fire_line(ServicesContext& ctx, uint64_t moby, const TargetPick& target) {
    MobyArray& t = ctx.table;
    if (beast_turn_start(ctx, moby, ctx.hero.position, 5, 0)) return;
    // In this state +352 counts upwards from 0, unlike in the others. The jaws glow for the first
    // half of the sweep time, and also while sequence 5 is still blending in, since the counter
    // stands still then.
    if (pvar_i32(t, moby, 352) < ch::scaled_frames(ctx, 60) / 2) {
        const Ps2Vec j = beast_joint(ctx, moby, 2);
        beast_light_set(ctx, moby, 10.0f, 2, &j, static_cast<int16_t>(ch::scaled_frames(ctx, 30)), kBeastFireColour, 0);
        if ((ctx.frame & 7) == 0) spawn_particle_type61(ctx, ch::w(0.0f), {ch::w(0.2f), ch::w(0.0f)}, moby, 2);
        else if ((ctx.frame & 7) == 4) spawn_particle_type61(ctx, ch::w(0.0f), {ch::w(0.2f), ch::w(0.0f)}, moby, 3);
    }
    // The sweep time starts to run only when the sequence is really shown.
    if (t[moby].anim.current_sequence != 5) return;
    const Ps2Vec& tp = target.position;
    // Looks for the ground under the target from half a unit above it, so a target standing
    // exactly on the surface still finds it. With nothing hit the line lies at height 0.
    const CollisionResult ground = collision_segment_query(
        ctx, {tp.x, tp.y, formats::ps2_add(tp.z, ch::w(0.5f)), tp.w}, {tp.x, tp.y, ch::w(0.01f), tp.w}, 2, 0, 0);
    float g = ground.kind == kHitNone ? 0.0f : ch::f(ground.point.z);
    // Only a value that isn't a number differs from itself. It and the infinities are removed here
    // because the height is carried into each later point of the line.
    if (!(g == g)) g = 0.0f;
    g = std::clamp(g, -std::numeric_limits<float>::max(), std::numeric_limits<float>::max());
    const int32_t elapsed = pvar_i32(t, moby, 352) + 1;
    set_i32(t, moby, 352, elapsed);
    const int32_t sweep = ch::scaled_frames(ctx, 60);
    if (beast_step(t, moby) == 0) {
        const ch::Vec4 tv = ch::vec(tp), b = ch::vec(t[moby].position);
        // The line is built from two directions at right angles: u points from the target to the
        // beast, and p is the part of the target's facing that lies across u. If the target faces
        // along u, p is 0 and the line runs straight along u.
        float ux = b[0] - tv[0], uy = b[1] - tv[1];
        const float un = host::sqrt_f32(ux * ux + uy * uy);
        ux = un > 0.0f ? ux / un : 0.0f;
        uy = un > 0.0f ? uy / un : 0.0f;
        const float theta = ch::f(target.rotation.z);
        const float hx = host::cos_f32(theta), hy = host::sin_f32(theta);
        const float hu = hx * ux + hy * uy;
        float px = hx - hu * ux, py = hy - hu * uy;
        const float pn = host::sqrt_f32(px * px + py * py);
        px = pn > 0.0f ? px / pn : 0.0f;
        py = pn > 0.0f ? py / pn : 0.0f;
        // From the start to the end the line goes 10 against u and 12 along p, about 15.6 in all.
        // The offsets give it its slant and its length; where it lies is settled by the shift
        // below.
        const float a0x = tv[0] + 8.0f * ux - 4.0f * px, a0y = tv[1] + 8.0f * uy - 4.0f * py;
        const float b0x = tv[0] - 2.0f * ux + 8.0f * px, b0y = tv[1] - 2.0f * uy + 8.0f * py;
        const float lead = static_cast<float>(ch::scaled_frames(ctx, 40));
        const ch::Vec4 moved = ch::vec(ctx.hero.frame_displacement);
        // The shift moves the middle of the line onto the place the hero reaches after 40 scaled
        // ticks at his present speed, plus 0.075 towards the beast. Standing still, he has the
        // line's middle almost at his feet.
        const float sx = tv[0] + moved[0] * lead + 0.075f * ux - (a0x + b0x) / 2.0f;
        const float sy = tv[1] + moved[1] * lead + 0.075f * uy - (a0y + b0y) / 2.0f;
        const ch::Vec4 a{a0x + sx, a0y + sy, g, tv[3] + 3.0f * (b[3] - tv[3])};
        const ch::Vec4 e{b0x + sx, b0y + sy, g, tv[3] - (b[3] - tv[3])};
        const float n = static_cast<float>(sweep);
        ch::set_pvar_vec(t, moby, 272, a);
        ch::set_pvar_vec(t, moby, 288, e);
        ch::set_pvar_vec(t, moby, 320, a);
        // The step per tick is the whole line divided by the sweep time, so a line of 15.6 over 60
        // ticks advances 0.26 a tick.
        ch::set_pvar_vec(t, moby, 304, {(e[0] - a[0]) / n, (e[1] - a[1]) / n, (e[2] - a[2]) / n, (e[3] - a[3]) / n});
        ch::set_pvar_vec(t, moby, 336, {a[0], a[1], a[2], 0.0f});
        set_i32(t, moby, 356, 1);
        // The line is only laid out in this tick; the sweep and its effect begin with the next.
        return;
    }
    if (elapsed < sweep) {
        const ch::Vec4 at = ch::pvar_vec(t, moby, 320), step = ch::pvar_vec(t, moby, 304);
        ch::set_pvar_vec(t, moby, 320, {at[0] + step[0], at[1] + step[1], at[2] + step[2], at[3] + step[3]});
        beast_queue_fx(ctx, moby, beast_fx_hook::kFireLine);
        set_i32(t, moby, 356, 2);
        return;
    }
    // The counters go back to 0 and the rest is set before leaving, because idle reads +352 as a
    // countdown again.
    set_i32(t, moby, 356, 0);
    set_i16(t, moby, pv::kFireCool, ch::scaled_frames(ctx, 240));
    set_i32(t, moby, 352, ch::scaled_frames(ctx, 200));
    t[moby].state = st::kIdle;
}

// State 9: turned to the platform, the beam charges at the jaws, runs out
// to the platform, sweeps its end toward where it met and dies away.
void beast_state_beam(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    const Ps2Vec target = pvar_read_vec4(t, moby, 336);
    // Turning is allowed only at stage 0. Later the beam has begun, and an excursion into the
    // turning state would break off its sequence.
    if (beast_step(t, moby) < 1 && beast_turn_start(ctx, moby, target, 7, 1)) return;
    const Ps2Vec& me = t[moby].position;
    moby_turn_damped(ctx, moby, creature_angle_to(ch::f(me.x), ch::f(me.y), ch::f(target.x), ch::f(target.y)),
                     kBeastTurnGain, kBeastTurnDamping, kBeastTurnLimit, 360);
    switch (beast_step(t, moby)) {
        case 0:
            beast_play_at(ctx, moby, 7, 0, 10, 4);
            // An empty timer makes stage 2 give off its first charge particles at once.
            set_i32(t, moby, 352, 0);
            set_i32(t, moby, 356, 1);
            return;
        case 1: {
            beast_play_at(ctx, moby, 7, 0, 10, 4);
            if (t[moby].anim.current_sequence != 7 || !(moby_anim_frame(ctx, moby) >= 9.5f)) return;
            const HostVec4 a = moby_joint_world(ctx, moby, 0), b = moby_joint_world(ctx, moby, 1);
            // The beam starts midway between joints 0 and 1, the same pair the globs leave from,
            // with its unit direction to the target stored at +304.
            const ch::Vec4 m{(a[0] + b[0]) * 0.5f, (a[1] + b[1]) * 0.5f, (a[2] + b[2]) * 0.5f, (a[3] + b[3]) * 0.5f};
            const ch::Vec4 g = ch::vec(target);
            const float dx = g[0] - m[0], dy = g[1] - m[1], dz = g[2] - m[2];
            const float n = host::sqrt_f32(dx * dx + dy * dy + dz * dz);
            const float k = n > 0.0f ? 1.0f / n : 0.0f;
            ch::set_pvar_vec(t, moby, 272, m);
            ch::set_pvar_vec(t, moby, 304, {dx * k, dy * k, dz * k, g[3] - m[3]});
            set_i32(t, moby, 356, 2);
            return;
        }
        case 2:
            beast_play_at(ctx, moby, 7, 0, 7, 4);
            // During the charge the timer is a rhythm: each time it runs out it is loaded again
            // and both jaws give off a particle.
            if (beast_timer_out(t, moby)) {
                set_i32(t, moby, 352, ch::scaled_frames(ctx, 10));
                spawn_particle_type61(ctx, ch::w(800000.0f), {ch::w(5.0f), ch::w(0.0f)}, moby, 0);
                spawn_particle_type61(ctx, ch::w(800000.0f), {ch::w(5.0f), ch::w(0.0f)}, moby, 1);
            }
            // Length and the word at +284 are cleared in the tick that opens stage 3, so the beam
            // grows from nothing.
            if (moby_anim_frame(ctx, moby) >= 31.5f) {
                set_pvar_f32(t, moby, 364, 0.0f);
                set_i32(t, moby, 356, 3);
                set_pvar_f32(t, moby, 284, 0.0f);
            }
            return;
        case 3: {
            const float length = pvar_f32(t, moby, 364) + 1.0f;
            set_pvar_f32(t, moby, 364, length);
            // The beam grows by 1 a tick and is compared with the flat distance, so a platform 12
            // away is reached on the twelfth tick.
            if (length >= dist2d(me, target)) set_i32(t, moby, 356, 4);
            // Stage 3 keeps loading the timer, and stage 4 lives on whatever is left of it, which
            // is at most 20 scaled ticks.
            if (beast_timer_out(t, moby)) set_i32(t, moby, 352, ch::scaled_frames(ctx, 20));
            beast_queue_fx(ctx, moby, beast_fx_hook::kBeam);
            return;
        }
        case 4: {
            const ch::Vec4 a = ch::pvar_vec(t, moby, 272), b = ch::pvar_vec(t, moby, 288);
            const float dx = b[0] - a[0], dy = b[1] - a[1], dz = b[2] - a[2];
            const float n = host::sqrt_f32(dx * dx + dy * dy + dz * dz);
            const float k = n > 0.0f ? 1.0f / n : 0.0f;
            // The near end of the beam runs after the point in +288 by one unit a tick, so the
            // beam shortens from the jaws outwards.
            ch::set_pvar_vec(t, moby, 272, {a[0] + dx * k, a[1] + dy * k, a[2] + dz * k, b[3]});
            const Ps2Vec at_light = pvar_read_vec4(t, moby, 272);
            beast_light_set(ctx, moby, 10.0f, 3, &at_light, static_cast<int16_t>(ch::scaled_frames(ctx, 30)),
                            kBeastFireColour, 0);
            if (beast_timer_out(t, moby)) set_i32(t, moby, 356, 5);
            beast_queue_fx(ctx, moby, beast_fx_hook::kBeam);
            return;
        }
        case 5:
            beast_anim_speed(t, moby, 1.0f);
            set_i32(t, moby, 356, 0);
            set_i32(t, moby, 352, 0);
            beast_idle_repick(ctx, moby, [](uint32_t r) { return static_cast<int32_t>(r & 7u); },
                              [](uint32_t r) { return 27 + static_cast<int32_t>(r % 19u); });
            t[moby].state = st::kIdle;
            return;
        default: return;
    }
}

}  // namespace

// ---- The tongue ---------------------------------------------------------------

namespace {

// The order in which the tongue takes the hero's ammunition: the weapon and
// the least amount of a pickup.
struct BeastTheftRow {
    uint32_t weapon;
    // The lower limit of one pickup. A stock of 16 for weapon 10 would give an eighth of 2, so
    // pickups of 5 are thrown instead.
    int32_t least;
};
// The row number is kept in +356, and the tongue lets go when it reaches the size of this table. A
// row added here is taken up without any other change.
constexpr std::array<BeastTheftRow, 11> kBeastTheftRows{{{10, 5}, {11, 3}, {13, 2}, {15, 50}, {16, 50}, {17, 5},
                                                         {19, 50}, {20, 4}, {23, 5}, {24, 10}, {25, 4}}};

// A thrown pickup: where it starts, its velocity and the height it aims at.
struct BeastThrow {
    ch::Vec4 start{};
    ch::Vec4 velocity{};
    // Stays 0 for a throw without a path; only the lob along the loop path sets it.
    float aim_height = 0.0f;
};

// Without a loop path: a short random hop off the hero.
BeastThrow beast_throw_near(ServicesContext& ctx) {
    Ps2Vec d{};
    ps2_rand_direction(ctx.seed, ch::w(0.06666667f), ch::w(0.16666667f), d);
    // A direction that is flat or points down gets a new upward part, so the pickup always hops
    // off the ground.
    if (ch::f(d.z) < 0.033333335f) d.z = ps2_rand_float(ctx.seed, ch::w(0.050000004f), ch::w(0.10000001f));
    const ch::Vec4 h = ch::vec(ctx.hero.position), v = ch::vec(d);
    const float n = host::sqrt_f32(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    const float k = n > 0.0f ? 0.9f / n : 0.0f;
    BeastThrow r;
    r.start = {h[0] + v[0] * k, h[1] + v[1] * k, h[2] + v[2] * k, h[3]};
    r.velocity = {v[0], v[1], v[2], 0.0f};
    return r;
}

// Along the loop path: the next point of the path 8 from the hero and 12
// from the beast, in steps of 10 from +428; after one lap without such a
// point the last one is taken. The pickup is lobbed onto it.
BeastThrow beast_throw_along(ServicesContext& ctx, uint64_t moby, const std::vector<Ps2Vec>& loop) {
    MobyArray& t = ctx.table;
    std::vector<SplinePoint> points(loop.size());
    for (size_t i = 0; i < loop.size(); ++i) {
        const ch::Vec4 p = ch::vec(loop[i]);
        points[i] = {p[0], p[1], p[2], p[3]};
    }
    // The lap length was summed by the set-up, which also wrote each point's distance to the next
    // into its w. Both have to be there before the path can be walked by distance.
    const float lap = ch::finite_or_limit(pvar_f32(t, moby, 400));
    // A lap of 95 gives 10 steps and one more, so the search comes past its own start. The clamp
    // bounds the loop when the stored length makes no sense.
    const int64_t tries = std::clamp<int64_t>(saturating_cast<int64_t>(host::ceil_f32(lap / 10.0f)), 0, 100000) + 1;
    const ch::Vec4 h = ch::vec(ctx.hero.position), me = ch::vec(t[moby].position);
    float along = pvar_f32(t, moby, 428);
    SplineVec p{};
    for (int64_t n = 0; n < tries; ++n) {
        along = along + 10.0f;
        SplineCursor cursor;
        p = spline_point_at(points, points.size(), true, along, cursor).point;
        const float hx = p.x - h[0], hy = p.y - h[1], bx = p.x - me[0], by = p.y - me[1];
        if (host::sqrt_f32(hx * hx + hy * hy) >= 8.0f && host::sqrt_f32(bx * bx + by * by) >= 12.0f) break;
    }
    // Half a unit of scatter each way keeps pickups from lying exactly on the line of the path.
    const float qx = p.x + ch::f(ps2_rand_float(ctx.seed, ch::w(-0.5f), ch::w(0.5f)));
    const float qy = p.y + ch::f(ps2_rand_float(ctx.seed, ch::w(-0.5f), ch::w(0.5f)));
    const float qz = p.z;
    float dx = qx - h[0], dy = qy - h[1], dz = qz - h[2];
    const float n = host::sqrt_f32(dx * dx + dy * dy + dz * dz);
    const float k = n > 0.0f ? 0.9f / n : 0.0f;
    BeastThrow r;
    // The throw begins 0.9 from the hero on the way to the landing spot, and the flat distance is
    // measured again from there.
    r.start = {h[0] + dx * k, h[1] + dy * k, h[2] + dz * k, 0.0f};
    dx = qx - r.start[0], dy = qy - r.start[1];
    const float flat = host::sqrt_f32(dx * dx + dy * dy);
    const float u = flat > 0.0f ? 0.25f / flat : 0.0f;
    // The flat speed is 0.25 a tick, so the flight lasts four ticks for each unit.
    const float time = 4.0f * flat;
    // The upward speed that brings the pickup to height qz after that time under gravity. A level
    // throw over 10 lasts 40 ticks and needs 0.0027222226 * 40 / 2, about 0.054. With no distance
    // to cover it is 0.
    const float rise = time != 0.0f ? -(-0.0027222226f * time * time / 2.0f + (r.start[2] - qz)) / time : 0.0f;
    r.velocity = {dx * u, dy * u, rise, -h[3]};
    r.aim_height = qz;
    // The next search starts a little past this landing spot, so pickups are spread along the loop
    // instead of piling up.
    set_pvar_f32(t, moby, 428, along + ch::f(ps2_rand_float(ctx.seed, ch::w(0.7f), ch::w(2.0f))));
    return r;
}

// One pickup of the amount of the weapon thrown out of the hero.
void beast_throw_pickup(ServicesContext& ctx, uint64_t moby, uint32_t weapon, int32_t amount) {
    MobyArray& t = ctx.table;
    const std::vector<Ps2Vec>* loop = beast_path(ctx, pvar_i32(t, moby, 396));
    const BeastThrow b = loop != nullptr && !loop->empty() ? beast_throw_along(ctx, moby, *loop) : beast_throw_near(ctx);
    push_moby_event(ctx, 11, 0, moby);
    const auto [ok, row] = spawn_ammo_pickup(ctx, ch::words(b.start), wrapping_cast<int32_t>(weapon), amount, 0);
    if (ok == 1 && row < t.size()) {
        // The block is made long enough first, because the height goes into the four bytes at +40.
        pvar_ensure_len(ctx, row, 44);
        ch::set_pvar_vec(t, row, 16, b.velocity);
        set_pvar_f32(t, row, 40, b.aim_height);
    }
    HeroSnapshot& s = hero_snapshot_refresh(ctx);
    set_snapshot_ammo(s, weapon, saturating_sub(snapshot_ammo(s, weapon), amount));
    set_i32(t, moby, 352, 0);
}

// The tongue withdrawn: a held hero let go, no second tongue until the
// beast allows it again, its voice stopped.
void beast_tongue_end(ServicesContext& ctx, uint64_t moby) {
    zezadu_beast_fx_tongue_reset(ctx, moby);
    release_held_hero(ctx);
    pvar_write_u8(ctx.table, moby, pv::kTongueAllowed, 0);
    beast_stop_shimmer_sound(ctx, moby);
}

// Carried: the hero is drawn a tenth of the way to the hold target a tick,
// spinning 24 degrees a tick.
void beast_carry_hero(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    const ch::Vec4 a = ch::pvar_vec(t, moby, 272), b = ch::pvar_vec(t, moby, 288);
    // A tenth of the remaining way each tick: a lift of 2 starts with 0.2, and after ten ticks
    // about 35 percent of it is still left. The hero slows down as he nears the top and never goes
    // beyond it.
    const ch::Vec4 p{a[0] + (b[0] - a[0]) * 0.1f, a[1] + (b[1] - a[1]) * 0.1f, a[2] + (b[2] - a[2]) * 0.1f,
                     a[3] + (b[3] - a[3]) * 0.1f};
    ch::set_pvar_vec(t, moby, 272, p);
    HeroSnapshot& s = hero_snapshot_refresh(ctx);
    // The hero isn't moved directly. His pose is requested through the snapshot, and the private
    // word +272 remembers it for the next tick.
    s.posed = 1;
    s.pose_position = {ch::w(p[0]), ch::w(p[1]), ch::w(p[2])};
    s.pose_heading[0] = ch::w(host::one_turn_wrap(ch::f(ctx.hero.rotation.z) + 0.41887906f));
    s.pose_heading[1] = ch::w(ch::finite_or_limit(std::bit_cast<float>(ctx.hero.placement_word)));
}

// The theft of this tick from the row +356 (past the last row, none).
void beast_theft_step(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    const int32_t k = beast_step(t, moby);
    if (k < 0 || k >= static_cast<int32_t>(kBeastTheftRows.size())) return;
    const BeastTheftRow& row = kBeastTheftRows[static_cast<size_t>(k)];
    // A pickup size of 0 means that this row hasn't been started yet. The size is fixed once from
    // the stock at that moment; working it out again each tick would make the pickups smaller and
    // smaller.
    if (pvar_i16(t, moby, 414) == 0) {
        const int32_t a = hero_ammo_now(ctx, row.weapon);
        set_i16(t, moby, 414, std::max(a / 8, row.least));
        const float at = pvar_f32(t, moby, 428);
        // Each new weapon starts its pickups 20 to 100 further along the loop, which keeps the
        // kinds apart.
        set_pvar_f32(t, moby, 428, ch::f(ps2_rand_float(ctx.seed, ch::w(at + 20.0f), ch::w(at + 100.0f))));
    }
    const int32_t a = hero_ammo_now(ctx, row.weapon);
    const int32_t per = pvar_i16(t, moby, 414);
    const int32_t amount = beast_theft_amount(a, per);
    // Less than one pickup left ends the row. The rest is still thrown below, so the stock ends at
    // 0, and an empty stock passes on without a throw.
    if (a < per) {
        set_i16(t, moby, 414, 0);
        set_i32(t, moby, 356, k + 1);
    }
    if (amount > 0) beast_throw_pickup(ctx, moby, row.weapon, amount);
}

}  // namespace

// Puts what eight equal pickups don't cover into the first one. With 87 rounds and a size of 10
// the first takes 17, leaving 70 for seven more of 10. Once the stock is below eight sizes the
// extra is 0, and a stock of 3 at size 5 gives just 3.
int32_t beast_theft_amount(int32_t ammo, int32_t per) {
    if (ammo < per) return ammo;
    // The amount per pickup is a 16-bit word: eight of it fit a word.
    const int32_t eight = std::clamp(per, -32768, 32767) * 8;
    return saturating_add(per, std::max(saturating_sub(ammo, eight), 0));
}

void beast_tongue_start(ServicesContext& ctx, uint64_t moby, int32_t blend) {
    MobyArray& t = ctx.table;
    // The last value completes the blend's range to 25 frames for either caller: 20 leaves 6
    // choices and 15 leaves 11. It is held at 1 or more because it is used as a divisor.
    beast_play(ctx, moby, 6, 3, blend, wrapping_cast<uint32_t>(std::max(26 - blend, 1)));
    set_i32(t, moby, 356, 0);
    set_pvar_f32(t, moby, 364, 0.0f);
    // Nobody is held yet and the reach is 0, so an earlier use of the tongue can't count as a
    // catch.
    pvar_write_u8(t, moby, 452, 0);
    t[moby].state = st::kTongue;
    set_i32(t, moby, 660, 0);
    set_i32(t, moby, pv::kVoice, push_moby_event(ctx, 9, 4, moby));
}

void beast_state_tongue(ServicesContext& ctx, uint64_t moby, float hero_angle, bool tongue, bool close) {
    MobyArray& t = ctx.table;
    // The beast first turns to the hero. The turning state returns here with +660 still 0, so the
    // angle is tested again; once it is good the mark is set and the tongue is no longer
    // interrupted by turns.
    if (pvar_i32(t, moby, 660) < 1) {
        if (beast_turn_start(ctx, moby, ctx.hero.position, 6, 0)) return;
        set_i32(t, moby, 660, 1);
    }
    moby_turn_damped(ctx, moby, hero_angle, kBeastTurnGain, kBeastTurnDamping, kBeastTurnLimit, 360);
    const float e = zezadu_beast_fx_tongue_step(ctx, moby, beast_joint(ctx, moby, 4));
    if (t[moby].anim.current_sequence == 6) {
        const ch::Vec4 h = ch::vec(ctx.hero.position);
        ch::set_pvar_vec(t, moby, 320, {h[0], h[1], h[2] + 0.6f, h[3]});
        const float d = dist2d(t[moby].position, ctx.hero.position);
        bool hold = false;
        // The reach grows by 0.25 a tick until it covers the flat distance, so a hero 10 away is
        // reached after 40 ticks if he stays. If he runs, the tongue goes on growing instead of
        // catching.
        if (pvar_f32(t, moby, 364) < d) {
            set_i32(t, moby, 352, 0);
            set_pvar_f32(t, moby, 364, pvar_f32(t, moby, 364) + 0.25f);
        } else if (pvar_u8(t, moby, 452) != 0) {
            hold = true;
        } else {
            // Not held yet: the tip must be at the hero once the timer is out.
            const bool out = beast_timer_out(t, moby);
            hold = e < 0.6f && out;
        }
        if (hold) {
            pvar_write_u8(t, moby, 452, 1);
            // The first tick of the hold: his place is saved as the start of the carry and the
            // theft begins at row 0. It is told by the hero's own state, so these lines run again
            // until he really is in 120.
            if (ctx.hero.state != 120) {
                ch::set_pvar_vec(t, moby, 272, h);
                // The hero is lifted to 2 above himself or the beast, whichever stands higher.
                const float top = std::max(h[2], ch::f(t[moby].position.z)) + 2.0f;
                ch::set_pvar_vec(t, moby, 288, {h[0], h[1], top, h[3]});
                hero_snapshot_set_slot0(ctx, 120, 1);
                set_i32(t, moby, 356, 0);
                set_pvar_f32(t, moby, 428, 20.0f);
                set_i16(t, moby, 414, 0);
            }
            beast_carry_hero(ctx, moby);
            // While he is held the reach follows the distance, so the carry itself doesn't make
            // the tongue seem too short on the next tick.
            set_pvar_f32(t, moby, 364, d);
            beast_theft_step(ctx, moby);
            // With all rows emptied the beast lets go by itself and takes the long rest.
            if (beast_step(t, moby) >= static_cast<int32_t>(kBeastTheftRows.size())) {
                set_i32(t, moby, 356, 0);
                set_i16(t, moby, pv::kTongueCool, ch::scaled_frames(ctx, 800));
                set_i32(t, moby, 352, ch::scaled_frames(ctx, 240));
                beast_tongue_end(ctx, moby);
                t[moby].state = st::kIdle;
                return;
            }
        }
    }
    // The decision is made anew each tick, so the tongue is also called off in the middle of a
    // hold, for instance when the hero gets 30 away or more than 80 degrees to the side.
    if (!tongue) {
        set_i32(t, moby, 356, 0);
        set_i16(t, moby, pv::kTongueCool, ch::scaled_frames(ctx, 15));
        beast_tongue_end(ctx, moby);
        set_i32(t, moby, 352, ch::scaled_frames(ctx, 70));
        t[moby].state = st::kIdle;
        return;
    }
    if (close) {
        set_i16(t, moby, pv::kTongueCool, ch::scaled_frames(ctx, 30));
        beast_play(ctx, moby, 9, 3, 16, 10);
        beast_tongue_end(ctx, moby);
        t[moby].state = st::kChase;
    }
}

uint32_t beast_meter_key(const MobyArray& table, uint64_t moby) {
    const uint16_t id = wrapping_cast<uint16_t>(table[moby].spawn_id);
    // A spawn number with its top bit set doesn't name the beast, so the row number with that bit
    // is used instead. The rest is the base in the upper half and 436 in the lower: spawn number 5
    // gives 328116.
    const uint32_t base = (id & 0x8000u) != 0 ? (wrapping_cast<uint32_t>(moby) | 0x8000u) : id;
    return wrapping_add(wrapping_mul(base, 65536u), 436u);
}

uint32_t beast_meter_value(float h, int16_t m, uint8_t phase) {
    // Health in sixteenths with the fraction cut off: 34.5 gives 552, and clearing the low four
    // bits leaves 544. Those four bits are then free for the second display below.
    const int32_t v = saturating_cast<int32_t>(16.0f * h) & 0xfff0;
    const int32_t limit = saturating_cast<int32_t>((static_cast<float>(m) - 0.5f) * 16.0f);
    // Within half a point of full the low bits are filled. A full health of 60 gives 960 + 15 =
    // 975, the same number beast_meter_record names as the top.
    int32_t value = v < limit ? v : v + 15;
    switch (phase % 3) {
        case 2: value += 15; break;
        case 0:
            if (h > 0.5f && (m < -5 || m > 5)) {
                // In the first phase of a group the low bits show how far health is into the
                // current third. For 34 of 60 the third is 20, the rest 14, and 14 * 16 / 20 is
                // 11, so 544 becomes 555. The test on m keeps the third from being 0.
                const int32_t third = m / 3;
                value += std::max(saturating_cast<int32_t>(h) % third * 16 / third, 0) & 15;
            }
            // Half a point or less is shown as empty, whatever was added above.
            if (h <= 0.5f) value = 0;
            break;
        default: break;
    }
    return wrapping_cast<uint32_t>(value);
}

// The fixed description of the meter. Showing and withdrawing it both build it from the same key
// and full health, so the two match.
std::array<uint32_t, 5> beast_meter_record(uint32_t key, int16_t maximum) {
    const int32_t top = int32_t{maximum} * 16 + 15;
    return {10u, key, 16u, wrapping_cast<uint32_t>(top), 0xffffu | (6u << 16)};
}

// Two entries in this order: the value under its key, then the description of the meter. The
// update sends both each tick the beast is alive.
void beast_meter_push(EventLog& log, uint32_t key, uint32_t value, int16_t maximum) {
    EventLogEntry shown;
    shown.kind = 5;
    shown.payload = {key, value, 0, 0, 0};
    event_log_append(log, shown);
    EventLogEntry record;
    record.kind = 0;
    record.payload = beast_meter_record(key, maximum);
    event_log_append(log, record);
}

// Adds a record as an entry of kind 3. The dying state sends the meter's own description this way
// to withdraw it.
void event_ring_push3(EventLog& log, const std::array<uint32_t, 5>& record) {
    EventLogEntry e;
    e.kind = 3;
    e.payload = record;
    event_log_append(log, e);
}

// Lowers the cooldowns as it decides, so it must run once a tick and no more. Phase masks are
// applied last, after the counting, so a cooldown goes on running in phases that don't allow its
// attack.
BeastDecision beast_decide(ServicesContext& ctx, uint64_t moby, const BeastSight& sight) {
    MobyArray& t = ctx.table;
    const uint8_t state = t[moby].state;
    const uint8_t phase = t[moby].scene_state;
    const bool first_of_third = phase % 3 == 1;
    BeastDecision b;
    const uint8_t far_count = pvar_u8(t, moby, pv::kFarCount);
    // After the end of a walk this count holds back the question whether the hero is far, which
    // keeps the beast from setting off again at once.
    if (far_count > 1) {
        pvar_write_u8(t, moby, pv::kFarCount, static_cast<uint8_t>(far_count - 1));
    } else {
        pvar_write_u8(t, moby, pv::kFarCount, 0);
        const float dh = sight.hero_distance;
        // Two distances keep the beast from wavering: it sets out beyond 8 and goes on until 6. In
        // the second phase of a group 6 is enough to set out. At 7 away an idle beast stays in
        // phase 0 but goes in phase 1.
        b.far = ((state != st::kApproach && dh > 8.0f) || (dh > 6.0f && (state == st::kApproach || first_of_third))) ? 1 : 0;
    }
    // Counts a cooldown down to 0 at the lowest and returns the value from before, so a test for
    // less than 2 is true when it is 0 now.
    const auto lowered = [&t, moby](uint64_t at) {
        const int16_t v = pvar_i16(t, moby, at);
        set_i16(t, moby, at, std::max(v - 1, 0));
        return v;
    };
    b.stomp = lowered(pv::kStompCool) < 2 ? 1 : 0;
    const int16_t fire_old = lowered(pv::kFireCool);
    b.tongue = (pvar_u8(t, moby, pv::kTongueAllowed) != 0 && sight.found && sight.is_hero &&
                sight.target_distance < 30.0f && ch::abs_f(sight.target_turn) < kBeastHeadLimit)
                   ? 1
                   : 0;
    const int16_t close_count = pvar_i16(t, moby, pv::kCloseCool);
    if (close_count > 1) {
        set_i16(t, moby, pv::kCloseCool, close_count - 1);
    } else {
        set_i16(t, moby, pv::kCloseCool, 0);
        // The same idea for closeness: 14 while approaching or in the second phase of a group,
        // otherwise 10.
        const float reach = (state == st::kApproach || first_of_third) ? 14.0f : 10.0f;
        b.close = sight.target_distance < reach ? 1 : 0;
    }
    // Not used at 9 or nearer, where the line would begin behind the beast's own feet.
    b.fire_line = (sight.target_distance > 9.0f && fire_old < 2) ? 1 : 0;
    const HeroRecord& hero = ctx.hero;
    // The hero counts as up on a platform only when his ground is more than 1 above the beast and
    // belongs to one of four neighbouring classes.
    if (hero.ground_hit_kind == 1 && ch::f(hero.ground_height) > ch::f(t[moby].position.z) + 1.0f) {
        const std::optional<uint64_t> under = valid_moby(t, static_cast<int64_t>(std::min<uint64_t>(hero.ground_hit_moby, INT64_MAX)));
        if (under && t[*under].class_id >= 1113 && t[*under].class_id <= 1116) b.platform = 1;
    }
    // Of the phases 0 to 8 only phase 6 leaves the tongue as decided. The third phases of the
    // groups (2, 5 and 8), in which the beast falls and lies downed, switch off the tongue, the
    // stomp, the chase and the fire line.
    switch (phase) {
        case 0: b.tongue = 0, b.far = 0; break;
        case 2:
        case 5:
        case 8: b.tongue = 0, b.stomp = 0, b.close = 0, b.fire_line = 0; break;
        case 3:
        case 6: {
            if (phase == 3) b.tongue = 0;
            // After a climb the beast has a point to walk to. Until it arrives, far is forced on
            // and stomp and chase off; afterwards far is forced off, so it stays in place for the
            // rest of the phase.
            const bool has_point = pvar_i32(t, moby, pv::kPathPoint) != -1;
            b.far = has_point ? 1 : 0;
            if (has_point) b.stomp = 0, b.close = 0;
            b.path_point = has_point ? 1 : 0;
            break;
        }
        case 1:
        case 4:
        case 7:
            b.tongue = 0, b.stomp = 0;
            // In the second phases a line of fire can begin from idle only, not in the middle of a
            // walk.
            if (state != st::kIdle) b.fire_line = 0;
            break;
        default: break;
    }
    return b;
}

void beast_play_hurt(ServicesContext& ctx, uint64_t moby) { beast_play(ctx, moby, 2, 3, 20, 3); }

void beast_stop_shimmer_sound(ServicesContext& ctx, uint64_t moby) {
    const int32_t voice = pvar_i32(ctx.table, moby, pv::kVoice);
    if (voice != -1 && ctx.sound != nullptr)
        ctx.sound->release_voice(wrapping_cast<uint32_t>(voice), wrapping_cast<uint32_t>(moby));
    // The word is cleared even when there is no sound system, so a later fade starts a new voice
    // instead of trusting an old number.
    set_i32(ctx.table, moby, pv::kVoice, -1);
}

void beast_light_step(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    const int16_t slot = pvar_i16(t, moby, pv::kLightSlot);
    const bool held = slot >= 0 && slot < 8;
    const int16_t left = pvar_i16(t, moby, pv::kLightLeft);
    // A light with one tick left ends here. Its slot is freed only if it is one of the eight, but
    // the private words are cleared for any number other than -1.
    if (left < 2) {
        set_i16(t, moby, pv::kLightLeft, 0);
        if (slot != -1) {
            if (held) at(ctx.game.light_slots.slots, static_cast<uint64_t>(slot)).state = 0;
            set_i16(t, moby, pv::kLightKind, -1);
            set_i16(t, moby, pv::kLightSlot, -1);
        }
        return;
    }
    set_i16(t, moby, pv::kLightLeft, left - 1);
    if (!held) return;
    const int32_t f = pvar_i16(t, moby, pv::kLightLength);
    const int32_t g = left - 1;
    // The first eighth of the life is a fade-in, the rest a fade from colour a to colour b. For a
    // life of 32 the border is 28: at 30 the light is half of a, at 28 fully a, at 14 halfway to
    // b.
    const int32_t h = 7 * f / 8;
    const uint32_t a = pvar_read_u32(t, moby, pv::kLightA), b = pvar_read_u32(t, moby, pv::kLightB);
    const float fg = static_cast<float>(g), ff = static_cast<float>(f), fh = static_cast<float>(h);
    const uint32_t colour = g > h ? rgba_lerp_ps2(ch::w(1.0f - (fg - fh) / (ff - fh)), 0u, a)
                                  : rgba_lerp_ps2(ch::w(1.0f - fg / fh), a, b);
    LightSlot& light = at(ctx.game.light_slots.slots, static_cast<uint64_t>(slot));
    // A slot whose lit bit is gone is no longer this light's to colour.
    if ((light.state & 1) == 0) return;
    for (size_t k = 0; k < 3; ++k)
        light.colour[k] = ch::w(static_cast<float>((colour >> (8 * k)) & 0xffu) / 128.0f).bits;
}

void beast_death_bookkeeping(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    const int32_t cuboid = pvar_i32(t, moby, pv::kSlotCuboid);
    if (cuboid != -1) {
        const int32_t slot = interact_slot_of(ctx, moby);
        if (slot >= 0) {
            std::vector<int32_t>& values = ctx.game.interaction_values;
            const auto i = static_cast<uint64_t>(slot);
            // The progress entry is written only while the value isn't 1 yet, so a door that has
            // been recorded isn't recorded again.
            if (i >= values.size() || values[i] != 1) {
                if (i < values.size()) values[i] = 1;
                ctx.game.change_log.push_back({ProgressKind::Talked, 0, 1, i, 0});
            }
        }
    }
    moby_on_destroyed(ctx, moby, 0, -1);
    // Group 255 stands for none.
    if (t[moby].respawn_group != 255) level_request_2(ctx, t[moby].respawn_group);
    if (cuboid < 0 || ctx.game.shared_level_record == nullptr) return;
    const formats::LevelShape* box =
        formats::level_shape(ctx.game.shared_level_record->shapes, formats::ShapeKind::Cuboid, cuboid);
    if (box == nullptr) return;
    const std::array<float, 3> c = formats::shape_centre(*box), e = formats::shape_euler(*box);
    // The checkpoint is the cuboid's centre with its rotation, so where the hero starts again is
    // set by the level, not by where the beast fell.
    checkpoint_commit(ctx, {{ch::w(c[0]), ch::w(c[1]), ch::w(c[2])}, {ch::w(e[0]), ch::w(e[1]), ch::w(e[2])}});
}

void beast_light_free(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    const int16_t slot = pvar_i16(t, moby, pv::kLightSlot);
    if (slot >= 0 && slot < 8) at(ctx.game.light_slots.slots, static_cast<uint64_t>(slot)).state = 0;
    // All three words are cleared, which makes further calls harmless: the dead state calls this
    // on each of its ticks.
    set_i16(t, moby, pv::kLightSlot, -1);
    set_i16(t, moby, pv::kLightKind, -1);
    set_i16(t, moby, pv::kLightLeft, 0);
}

void beast_light_set(ServicesContext& ctx, uint64_t moby, float r, int16_t k, const Ps2Vec* position, int16_t n,
                     uint32_t colour_a, uint32_t colour_b) {
    MobyArray& t = ctx.table;
    const auto byte_of = [](uint32_t c, size_t lane) {
        return ch::w(static_cast<float>((c >> (8 * lane)) & 0xffu) / 128.0f).bits;
    };
    const Ps2Vec at_light = position != nullptr ? *position : t[moby].position;
    if (pvar_i16(t, moby, pv::kLightSlot) == -1) {
        if (n < 1) return;
        const std::array<uint32_t, 8> entry = {byte_of(colour_a, 0), byte_of(colour_a, 1), byte_of(colour_a, 2), 0u,
                                               at_light.x.bits,      at_light.y.bits,      at_light.z.bits,
                                               ch::w(r).bits};
        const std::optional<uint32_t> taken = slot8_insert(ctx.game.light_slots, entry, ctx.game.load_extra);
        set_i16(t, moby, pv::kLightSlot, taken ? static_cast<int32_t>(*taken) : -1);
        // With no time left, the test below always takes the branch that gives a new light its
        // full length.
        set_i16(t, moby, pv::kLightLeft, 0);
        if (!taken) return;
    }
    const int16_t left = pvar_i16(t, moby, pv::kLightLeft);
    // The same kind while still burning is only refreshed. With a length of 32, a light at 10 goes
    // back to 28, past the fade-in, and one at 30 is left alone. Calls on every tick therefore
    // give a steady light instead of one that starts from dark each time.
    if (k != -1 && left != 0 && k == pvar_i16(t, moby, pv::kLightKind)) {
        const int32_t keep = 7 * pvar_i16(t, moby, pv::kLightLength) / 8;
        if (keep >= left) set_i16(t, moby, pv::kLightLeft, keep);
    } else {
        set_i16(t, moby, pv::kLightLength, n);
        set_i16(t, moby, pv::kLightLeft, n);
    }
    pvar_write_u32(t, moby, pv::kLightA, colour_a);
    pvar_write_u32(t, moby, pv::kLightB, colour_b);
    const int16_t held = pvar_i16(t, moby, pv::kLightSlot);
    if (held >= 0 && held < 8) {
        LightSlot& light = at(ctx.game.light_slots.slots, static_cast<uint64_t>(held));
        const bool was_lit = (light.state & 1) != 0;
        light.state = 1;
        for (size_t lane = 0; lane < 3; ++lane) light.colour[lane] = byte_of(colour_a, lane);
        if (!was_lit) light.colour[3] = 0;
        if (position != nullptr) {
            light.sphere = {position->x, position->y, position->z, position->w};
        } else {
            if (!was_lit) light.sphere = {at_light.x, at_light.y, at_light.z, light.sphere[3]};
            light.sphere[3] = ch::w(r);
        }
    }
    if (k != -1) set_i16(t, moby, pv::kLightKind, k);
}

namespace {

// The fields a beast's glob or ring starts with.
void beast_spawned_fields(MobyRecord& m, const Ps2Vec& point) {
    m.spawn_mark = 255;
    m.activation_distance = 255;
    m.always_active = 1;
    m.position = point;
    m.flags = static_cast<uint16_t>(m.flags | 0x200u);
}

}  // namespace

bool beast_spawn_ring(ServicesContext& ctx, const BeastRing& ring, uint64_t beast, const Ps2Vec& point) {
    // Class 1046 is one of the two that beast_take_hit passes over, as is 1049 for the globs. A
    // new projectile of another class would hurt the beast itself.
    const SlotSpawn spawn = spawn_moby(ctx, 1046);
    if (!spawn.taken) return false;
    MobyArray& t = ctx.table;
    const uint64_t row = spawn.slot;
    pvar_extend(t, row, 32);
    beast_spawned_fields(t[row], point);
    set_pvar_f32(t, row, 0, ring.p1);
    set_pvar_f32(t, row, 4, ring.p2);
    set_pvar_f32(t, row, 8, ring.p1);
    set_pvar_f32(t, row, 12, ring.p4);
    set_pvar_f32(t, row, 16, ring.p3);
    // The beast's row is stored plus one, which leaves 0 free to mean no beast.
    pvar_write_u32(t, row, 20, wrapping_cast<uint32_t>(beast + 1));
    set_i32(t, row, 24, ring.p6);
    set_pvar_f32(t, row, 28, ring.p5);
    // The shake weakens by a hundredth for each unit between ring and hero: 0.2 at 10 away,
    // nothing at 30.
    ctx.game.shake_requests.push_back(
        {ch::w(0.3f - dist2d(point, ctx.hero.position) / 100.0f), wrapping_cast<uint32_t>(ch::scaled_frames(ctx, 20)), 0});
    // The grid is refreshed after the position was set, since that is what the row is filed by.
    moby_refresh_grid(ctx.game, t, ctx.classes, row);
    push_moby_event(ctx, 0, 0, row);
    return true;
}

bool beast_spawn_glob(ServicesContext& ctx, const Ps2Vec& point, const Ps2Vec& velocity, uint64_t beast) {
    const SlotSpawn spawn = spawn_moby(ctx, 1049);
    // Returning before the three angles are drawn leaves the random sequence untouched when there
    // is no free slot.
    if (!spawn.taken) return false;
    MobyArray& t = ctx.table;
    const uint64_t row = spawn.slot;
    pvar_extend(t, row, 20);
    const Ps2Float rx = ps2_rand_angle(ctx.seed);
    const Ps2Float ry = ps2_rand_angle(ctx.seed);
    const Ps2Float rz = ps2_rand_angle(ctx.seed);
    beast_spawned_fields(t[row], point);
    t[row].rotation = {rx, ry, rz, ps2::kZero};
    t[row].alpha = 48;
    pvar_write_vec4(t, row, 0, velocity);
    pvar_write_u32(t, row, 16, wrapping_cast<uint32_t>(beast + 1));
    moby_refresh_grid(ctx.game, t, ctx.classes, row);
    spawn_particle_type26(ctx, 500000.0f, row, 0x800040ffu, 128);
    return true;
}

void beast_spawn_spark(ServicesContext& ctx, const Ps2Vec& position, const Ps2Vec& velocity) {
    particle_type_count(ctx.game, 65);
    // Without a particle system the sequence moves as a made spark moves it.
    if (ctx.particles == nullptr) {
        rand_next(ctx.seed);
        return;
    }
    if (!particle_type65_spawn(*ctx.particles, ctx.seed, position, velocity)) particle_spawn_failed(ctx.game);
}

void beast_drip(ServicesContext& ctx, uint64_t moby) {
    const HostVec4 j = moby_joint_world(ctx, moby, 10);
    // On average one call in 26 makes a drip, but the draw itself is made each time.
    if (beast_r15(ctx) % 26u != 0) return;
    particle_type_count(ctx.game, 45);
    // Without a particle system the sequence moves as a made drip moves it.
    if (ctx.particles == nullptr) {
        ctx.seed = rand_steps(ctx.seed, 3);
        return;
    }
    if (!particle_type45_spawn(*ctx.particles, ctx.seed, ch::w(1.6f), ch::w(14700.0f),
                               ch::point(j[0], j[1], j[2], 34.6f), 0, 0x40103080u)
             .first)
        particle_spawn_failed(ctx.game);
}

std::vector<uint64_t> beast_region_ids(const MobyArray& t, uint64_t moby) {
    std::vector<uint64_t> ids;
    // The first three regions are always open. Each of the other three is shut while its bit in
    // +412 is set: 7 shuts all of them, and 5, with bit 1 cleared, lets in the fifth word at +384.
    const uint8_t used = ch::pvar_u8(t, moby, 412);
    for (uint64_t k = 0; k < 6; ++k) {
        if (k >= 3 && (used & (1u << (k - 3))) != 0) continue;
        const int32_t id = pvar_i32(t, moby, 368 + 4 * k);
        if (id != -1) ids.push_back(wrapping_cast<uint64_t>(int64_t{id}));
    }
    return ids;
}

std::vector<uint64_t> beast_region_ids_collect(const MobyArray& t, uint64_t moby) {
    std::vector<uint64_t> ids;
    for (uint64_t k = 0; k < 3; ++k) {
        const int32_t id = pvar_i32(t, moby, 368 + 4 * k);
        if (id >= 0) ids.push_back(static_cast<uint64_t>(id));
    }
    return ids;
}

void beast_idle_repick(ServicesContext& ctx, uint64_t moby, BeastRepick start, BeastRepick blend) {
    const uint32_t b = rand_next(ctx.seed) & 1u;
    if (ctx.table[moby].anim.target_sequence == b) return;
    // The value isn't used, but the step must stay: without it all later draws would shift by one.
    rand_next(ctx.seed);
    const uint32_t v3 = rand_field15(rand_next(ctx.seed));
    const uint32_t v4 = rand_field15(rand_next(ctx.seed));
    moby_play_anim(ctx, moby, static_cast<uint8_t>(1u - b), start(v3), ch::scaled_frames(ctx, blend(v4)));
}

void beast_state_init(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    t[moby].state = st::kIdle;
    t[moby].scene_state = 0;
    set_i16(t, moby, pv::kLightSlot, -1);
    set_pvar_f32(t, moby, 400, 0.0f);
    if (std::vector<Ps2Vec>* loop = beast_path(ctx, pvar_i32(t, moby, 396)))
        set_pvar_f32(t, moby, 400, beast_loop_lengths(*loop));
    // Only the lengths written into the points matter for this path, so the sum is dropped.
    if (std::vector<Ps2Vec>* approach = beast_path(ctx, pvar_i32(t, moby, 656))) beast_loop_lengths(*approach);
    const int32_t walk = pvar_i32(t, moby, 392);
    // On the walk path w is a tag, not a length, which is why beast_loop_lengths isn't run on it.
    // A point tagged 0 to 3 leaves its index in the byte 468 + tag, where beast_get_up looks it
    // up; of several with one tag the last wins.
    if (const std::vector<Ps2Vec>* points = beast_path(ctx, walk))
        for (size_t i = 0; i < points->size(); ++i) {
            const int32_t tag = saturating_cast<int32_t>(ch::f((*points)[i].w));
            if (tag >= 0 && tag <= 3) pvar_write_u8(t, moby, 468 + static_cast<uint64_t>(tag), wrapping_cast<uint8_t>(i));
        }
    pvar_write_u32(t, moby, 168, pvar_read_u32(t, moby, 168) & ~8u);
    t[moby].flags = static_cast<uint16_t>(t[moby].flags | moby_flag::kCollected);
    if (walk >= 0) {
        const std::vector<uint64_t> ids = beast_region_ids_collect(t, moby);
        region_mark_points(ctx, ids, static_cast<uint64_t>(walk));
    }
    // All three extra regions start shut, and beast_get_up opens them one at a time.
    pvar_write_u8(t, moby, 412, 7);
    t[moby].activation_distance = 255;
    t[moby].spawn_mark = 255;
    set_i32(t, moby, pv::kMeterShown, -1);
    set_i32(t, moby, pv::kPathPoint, -1);
    const std::vector<Ps2Vec>* points = beast_path(ctx, walk);
    const std::optional<size_t> near = points ? nearest_point(*points, t[moby].position) : std::nullopt;
    pvar_write_u32(t, moby, 448, near ? narrow<uint32_t>(*near) : 0u);
    BeastFxBlock& fx = ctx.game.beast_effects;
    fx.brightness[0] = 0;
    fx.reseed = 1;
    fx.clear = 1;
    // The scale is multiplied, not set, so a second run of this state would make the beast larger
    // again. Leaving kStart in the first line prevents that.
    t[moby].scale = ch::w(ch::f(t[moby].scale) * 1.75f);
    pvar_write_u8(t, moby, pv::kTongueAllowed, 0);
    // The angle at which a walk or attack stops for a turn, 100 degrees. The turning state ends at
    // a quarter of it, 25 degrees, so a finished turn doesn't start the next one.
    set_pvar_f32(t, moby, 152, 1.7453293f);
    pvar_write_u8(t, moby, 41, 1);
    pvar_write_u8(t, moby, 88, 30);
    pvar_write_u8(t, moby, 90, 40);
}

// Hands over to the turning state if the point is more than the limit to the side. True means that
// the state has already changed, so the caller must return at once.
bool beast_turn_start(ServicesContext& ctx, uint64_t moby, const Ps2Vec& point, uint8_t after, uint8_t fixed) {
    MobyArray& t = ctx.table;
    const Ps2Vec& me = t[moby].position;
    const float a = creature_angle_to(ch::f(me.x), ch::f(me.y), ch::f(point.x), ch::f(point.y));
    if (!(ch::abs_f(host::one_turn_wrap(beast_heading(t, moby) - a)) > pvar_f32(t, moby, 152))) return false;
    set_pvar_f32(t, moby, 360, 0.0f);
    beast_anim_speed(t, moby, 1.0f);
    // The present state is saved before it is replaced, along with the sequence to play
    // afterwards. beast_state_turn returns by these two bytes, which hold a single turn only.
    pvar_write_u8(t, moby, 500, t[moby].state);
    pvar_write_u8(t, moby, 502, after);
    pvar_write_u8(t, moby, 501, fixed);
    pvar_write_vec4(t, moby, 192, point);
    beast_play(ctx, moby, a < 0.0f ? 3 : 14, 2, 15, 6);
    t[moby].state = st::kTurn;
    return true;
}

void beast_state_idle(ServicesContext& ctx, uint64_t moby, const BeastDecision& d) {
    MobyArray& t = ctx.table;
    if (beast_wrapped(t, moby))
        beast_idle_repick(ctx, moby, [](uint32_t v) { return static_cast<int32_t>(v & 15u); },
                          [](uint32_t v) { return 30 + static_cast<int32_t>(v % 13u); });
    const int32_t timer = pvar_i32(t, moby, 352);
    if (timer > 1) {
        set_i32(t, moby, 352, timer - 1);
    } else {
        set_i32(t, moby, 352, 0);
        // Once the timer is out the choices are tried in order and each may overwrite the one
        // before: closeness comes last and wins.
        if (d.fire_line != 0) {
            set_i32(t, moby, 356, 0);
            set_i32(t, moby, 352, 0);
            beast_play(ctx, moby, 5, 3, 18, 3);
            t[moby].state = st::kFireLine;
        }
        if (d.stomp != 0) {
            set_i32(t, moby, 356, 0);
            beast_play(ctx, moby, 4, 10, 20, 21);
            t[moby].state = st::kStomp;
            beast_anim_speed(t, moby, 1.0f);
        }
        if (d.tongue != 0) beast_tongue_start(ctx, moby, 15);
        if (d.close != 0) {
            beast_play(ctx, moby, 9, 3, 17, 9);
            t[moby].state = st::kChase;
        }
    }
    // Tested on every tick, even with the timer running. A far hero turns each choice above into
    // an approach, except the tongue, which is meant for a distance.
    if (d.far != 0 && t[moby].state != st::kTongue) {
        beast_play(ctx, moby, 10, 5, 20, 11);
        beast_anim_speed(t, moby, 1.5f);
        set_i32(t, moby, 664, 0);
        t[moby].state = st::kApproach;
    }
}

void beast_state_turn(ServicesContext& ctx, uint64_t moby, const Ps2Vec& fallback, bool close) {
    MobyArray& t = ctx.table;
    // Without the fixed mark the aim follows the target as it moves; with it the stored point
    // stays. The walk and the beam fix theirs.
    if (ch::pvar_u8(t, moby, 501) == 0) pvar_write_vec4(t, moby, 192, fallback);
    const Ps2Vec aim = pvar_read_vec4(t, moby, 192);
    const Ps2Vec& me = t[moby].position;
    const float a = creature_angle_to(ch::f(me.x), ch::f(me.y), ch::f(aim.x), ch::f(aim.y));
    const float f = host::one_turn_wrap(a - beast_heading(t, moby));
    // The direction of the sequence is corrected only when it comes round, and not for a close
    // target.
    if (!close && beast_wrapped(t, moby)) {
        const uint8_t s = f < 0.0001f ? 3 : 14;
        if (t[moby].anim.target_sequence != s)
            moby_play_anim(ctx, moby, s, 5, ch::scaled_frames(ctx, 10 + beast_draw(ctx, 4)));
    }
    formats::MobyAnimState& anim = t[moby].anim;
    if (anim.current_sequence == 3 || anim.current_sequence == 13 || anim.current_sequence == 14) {
        const float frame = moby_anim_frame(ctx, moby);
        // The body turns only while the feet are off the ground. The pauses at frames 14.5 to 19
        // and 35.5 to 40.5 enclose the footfalls at 16 and 37 that shake the view below.
        if (frame < 14.5f || frame > 40.5f || (frame > 19.0f && frame < 35.5f))
            moby_turn_damped(ctx, moby, a, kBeastTurnGain, kBeastTurnDamping, kBeastTurnLimit, 360);
        // The two turning sequences share their frames: the one playing is
        // swapped for the other in place.
        if (anim.current_sequence == 3 && f > 0.001f) anim.current_sequence = anim.target_sequence = 14;
        else if (anim.current_sequence == 14 && f < 0.001f) anim.current_sequence = anim.target_sequence = 3;
    } else {
        set_pvar_f32(t, moby, 132, 0.0f);
    }
    const float left = host::one_turn_wrap(beast_heading(t, moby) - a);
    // A quarter of the starting limit is near enough: 25 degrees. The state that asked for the
    // turn finishes the rest with its own damped turning.
    if (ch::abs_f(left) < pvar_f32(t, moby, 152) / 4.0f) {
        ch::set_pvar_vec(t, moby, pv::kMoved, {0, 0, 0, 0});
        beast_play(ctx, moby, ch::pvar_u8(t, moby, 502), 3, 15, 13);
        t[moby].state = ch::pvar_u8(t, moby, 500);
    }
    const uint8_t cur = t[moby].anim.current_sequence;
    if (cur == 3 || cur == 14) {
        if (anim_frame_reached(ctx, moby, 16.0f) || anim_frame_reached(ctx, moby, 37.0f)) beast_push_shake(ctx, moby);
    } else if (cur == 13) {
        if (anim_frame_reached(ctx, moby, 13.0f) || anim_frame_reached(ctx, moby, 34.0f)) beast_push_shake(ctx, moby);
    }
}

void beast_state_walk(ServicesContext& ctx, uint64_t moby, const BeastDecision& d, const Ps2Vec& target,
                      float target_distance) {
    MobyArray& t = ctx.table;
    const std::vector<uint64_t> ids = beast_region_ids(t, moby);
    const int32_t walk = pvar_i32(t, moby, 392);
    const std::vector<Ps2Vec> walk_points = path_points_clone(ctx.game, walk);
    const std::vector<Ps2Vec> approach = path_points_clone(ctx.game, pvar_i32(t, moby, 656));
    // A copy, taken before the beast moves. All distances and angles of this tick refer to where
    // it stood at the start.
    const Ps2Vec me = t[moby].position;
    // 2.
    Ps2Vec goal = me;
    float reach = 6.0f, v = 0.0f;
    const int32_t zone = pvar_i32(t, moby, 668);
    // Three goals in order of rank: the fixed point after a climb, the drop point nearest the
    // target when both first drop points are open and the target is inside the zone, and otherwise
    // the approach path.
    if (d.path_point != 0) {
        const auto i = static_cast<uint64_t>(std::max(pvar_i32(t, moby, pv::kPathPoint), 0));
        if (i < walk_points.size()) goal = walk_points[i];
        reach = 2.0f;
        v = dist2d(me, goal);
    } else if (zone != -1 && (ch::pvar_u8(t, moby, 412) & 3u) == 0 &&
               point_in_level_cuboid(ctx, zone, {ch::f(target.x), ch::f(target.y), ch::f(target.z)})) {
        const std::vector<Ps2Vec> drops = path_points_clone(ctx.game, pvar_i32(t, moby, 416));
        const std::optional<size_t> n = nearest_point(drops, target);
        goal = n ? drops[*n] : target;
        v = dist2d(me, goal);
    } else {
        const std::optional<size_t> n = nearest_point(approach, target);
        const Ps2Vec near = n ? approach[*n] : target;
        v = dist2d(me, near);
        // The target itself is the goal only if the approach point nearest to it is within the
        // distance in +156 plus 1.
        goal = v < pvar_f32(t, moby, 156) + 1.0f ? target : near;
    }
    // 3.
    float step = 0.06f;
    if (v > reach) {
        const float x = std::min(std::max(v - reach, 0.0f), 50.0f) / 50.0f;
        // The step grows with the square of the way left beyond the reach: 0.06 at the edge, 0.07
        // at 25 further and 0.1 from 50 on. The beast hurries over long distances and arrives
        // slowly.
        step = 0.040000003f * (x * x) + 0.06f;
    }
    set_pvar_f32(t, moby, 444, step);
    set_pvar_f32(t, moby, 148, step);
    // The sequence follows the ground speed: at 0.06 it plays at 1.5, at 0.08 at 2, so the feet
    // don't slide.
    beast_anim_speed(t, moby, pvar_f32(t, moby, 128) / 0.06f * 1.5f);
    // 4.
    const int32_t walked = pvar_i32(t, moby, 664);
    // The route is searched on every fourth tick of the walk only. Between those the way point in
    // +320 is used again, so it has to survive the tick.
    if ((walked & 3) == 0 && walk >= 0 && static_cast<uint64_t>(walk) < ctx.game.path_table.size()) {
        const auto path = static_cast<uint64_t>(walk);
        std::optional<RegionPoint> way = region_clip_move(ctx, 0.0f, ids, path, ch::vec(me), ch::vec(goal));
        // If no move towards the goal fits the regions, the walk point near the goal's approach
        // point is tried, and at last the nearest walk point is taken without a check. The beast
        // gets a way point unless the paths are empty.
        if (!way) {
            const std::optional<size_t> m = nearest_point(approach, goal);
            const std::optional<size_t> w = m ? nearest_point(walk_points, approach[*m]) : std::nullopt;
            if (w) way = region_clip_move(ctx, 0.0f, ids, path, ch::vec(me), ch::vec(walk_points[*w]));
        }
        if (!way) {
            const std::optional<size_t> w = nearest_point(walk_points, me);
            if (w) way = ch::vec(walk_points[*w]);
        }
        if (way) ch::set_pvar_vec(t, moby, 320, *way);
    }
    // 5, 6.
    set_i32(t, moby, 664, wrapping_add(walked, 1));
    const Ps2Vec way = pvar_read_vec4(t, moby, 320);
    const float a = creature_angle_to(ch::f(me.x), ch::f(me.y), ch::f(way.x), ch::f(way.y));
    // The same hand-over as beast_turn_start, but always fixed on the way point and always to
    // sequence 10 afterwards.
    if (ch::abs_f(host::one_turn_wrap(beast_heading(t, moby) - a)) > pvar_f32(t, moby, 152)) {
        beast_anim_speed(t, moby, 1.0f);
        pvar_write_u8(t, moby, 500, t[moby].state);
        pvar_write_u8(t, moby, 502, 10);
        pvar_write_u8(t, moby, 501, 1);
        pvar_write_vec4(t, moby, 192, way);
        beast_play(ctx, moby, 3, 2, 15, 8);
        t[moby].state = st::kTurn;
    } else {
        // 7.
        bool arrived = true;
        if (dist2d(me, goal) > reach) {
            std::array<float, 4> made{};
            const uint32_t r = creature_goto_point(ctx, moby, 112, ch::vec(way), made);
            ch::set_pvar_vec(t, moby, pv::kMoved, made);
            arrived = (r & walk_bits::kArrived) != 0;
            if ((r & walk_bits::kBlocked) != 0) beast_unblock(ctx, moby, approach);
        } else {
            // Already within reach: the beast only turns to the hero, and since arrived is still
            // true the walk ends below.
            const Ps2Vec& h = ctx.hero.position;
            moby_turn_damped(ctx, moby, creature_angle_to(ch::f(me.x), ch::f(me.y), ch::f(h.x), ch::f(h.y)),
                             kBeastTurnGain, kBeastTurnDamping, kBeastTurnLimit, 360);
        }
        // 8.
        if ((ctx.frame & 3u) == 3u) beast_float_step(ctx, moby);
        // 9.
        const ch::Vec4 moved = ch::pvar_vec(t, moby, pv::kMoved);
        const float length = host::sqrt_f32(moved[0] * moved[0] + moved[1] * moved[1] + moved[2] * moved[2]);
        // A beast that hardly moves counts as arrived too, so one that is stuck goes to idle
        // instead of walking on the spot.
        if (arrived || length <= 0.00016666666f) {
            pvar_write_u8(t, moby, pv::kFarCount, wrapping_cast<uint8_t>(ch::scaled_frames(ctx, 90)));
            beast_idle_repick(ctx, moby, [](uint32_t r) { return static_cast<int32_t>(r % 10u); },
                              [](uint32_t r) { return 20 + static_cast<int32_t>(r % 21u); });
            // Giving up the fixed point here is what ends the forced walk of phases 3 and 6.
            set_i32(t, moby, pv::kPathPoint, -1);
            t[moby].state = st::kIdle;
        } else {
            beast_walk_choice(ctx, moby, d, target, target_distance);
        }
    }
    // 10.
    const uint8_t cur = t[moby].anim.current_sequence;
    if ((cur == 12 || cur == 10) && (anim_frame_reached(ctx, moby, 27.5f) || anim_frame_reached(ctx, moby, 73.0f)))
        beast_push_shake(ctx, moby);
}

void beast_push_shake(ServicesContext& ctx, uint64_t moby) {
    const float d = creature_distance_to_view(ctx, moby);
    // The shake falls in a straight line with the distance to the view: 0.1 close by, 0.05 at 40,
    // none from 80 on.
    ctx.game.shake_requests.push_back({ch::w(0.1f * (80.0f - std::min(d, 80.0f)) / 80.0f), 20, 0});
}


// Step 17: the state handler.
void beast_state_step(ServicesContext& ctx, uint64_t moby, const BeastDecision& d, const TargetPick& pick,
                      float target_distance, float target_angle, float hero_angle) {
    const Ps2Vec& target = pick.position;
    switch (ctx.table[moby].state) {
        case beast_state::kStart: return beast_state_init(ctx, moby);
        case beast_state::kIdle: return beast_state_idle(ctx, moby, d);
        case beast_state::kApproach:
        case beast_state::kWalk: return beast_state_walk(ctx, moby, d, target, target_distance);
        case beast_state::kTurn: return beast_state_turn(ctx, moby, target, d.close != 0);
        case beast_state::kChase: return beast_state_chase(ctx, moby, target, target_angle, target_distance);
        case beast_state::kStomp: return beast_state_stomp(ctx, moby, hero_angle, d.fire_line != 0);
        case beast_state::kFireLine: return beast_state_fire_line(ctx, moby, pick);
        case beast_state::kBeam: return beast_state_beam(ctx, moby);
        case beast_state::kTongue: return beast_state_tongue(ctx, moby, hero_angle, d.tongue != 0, d.close != 0);
        case beast_state::kDying: return beast_state_dying(ctx, moby);
        case beast_state::kHitReaction:
            // The hurt sequence has to finish first. After it, a hero up on a platform gets the
            // beam at once, and anyone else finds the beast idle.
            if (!beast_wrapped(ctx.table, moby)) return;
            if (d.platform != 0) return beast_beam_start(ctx.table, ctx.hero, moby);
            ctx.table[moby].state = st::kIdle;
            return;
        case beast_state::kFallStart: return beast_state_fall(ctx, moby);
        case beast_state::kFalling: return beast_state_falling(ctx, moby);
        case beast_state::kDowned: return beast_state_downed(ctx, moby);
        case beast_state::kClimb: return beast_state_climb(ctx, moby);
        case beast_state::kDead: return beast_state_dead(ctx, moby);
        default: return;
    }
}

void zezadu_beast_update(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    // 1, 2.
    if (t[moby].pvars.size() < kSwampBeastBlock) t[moby].pvars.resize(kSwampBeastBlock, 0);
    joint_manip_set_scale(ctx, ctx.game.manipulators_enabled != 0, 2.5f, moby, 11, moby, pv::kBigHeadManip);
    scene_big_head_manip(ctx, kBeastClasses, 11, ch::w(2.75f));
    // 3, 4.
    if (ctx.game.flow_mode == 2) return;
    // Leaving here skips everything that follows, so timers, cooldowns and hits stand still until
    // the hero is back in the arena.
    if (!hero_in_arena(ctx, moby)) return;
    // 5, 6.
    if (t[moby].always_active != 0 && creature_distance_to_view(ctx, moby) < 35.0f) {
        moby_ground_band(ctx, moby);
        t[moby].shadow_byte = 28;
    }
    // Kept until the end of the tick, where the difference to the new position becomes the
    // displacement.
    const ch::Vec4 before = ch::vec(t[moby].position);
    // 7, 8.
    if (t[moby].state != st::kDying) beast_take_hit(ctx, moby);
    creature_flash_tick(ctx, moby, pv::kFlash);
    // Runs after the hit was taken, so a fresh tilt of -2 is already -1.7 when the head uses it
    // this tick.
    set_pvar_f32(t, moby, pv::kTilt, std::min(pvar_f32(t, moby, pv::kTilt) + 0.3f, 0.0f));
    // 9.
    TargetPick pick;
    creature_find_target(pick, ctx, moby, 30.0f, {}, 0, 0);
    const Ps2Vec& me = t[moby].position;
    const float target_angle = creature_angle_to(ch::f(me.x), ch::f(me.y), ch::f(pick.position.x), ch::f(pick.position.y));
    const float hero_angle =
        creature_angle_to(ch::f(me.x), ch::f(me.y), ch::f(ctx.hero.position.x), ch::f(ctx.hero.position.y));
    // 10.
    BeastSight sight;
    sight.found = pick.found != 0;
    sight.is_hero = ctx.hero_found && pick.mode == target_mode::kHero;
    sight.target_distance = dist2d(me, pick.position);
    sight.hero_distance = dist2d(me, ctx.hero.position);
    sight.target_turn = host::one_turn_wrap(target_angle - beast_heading(t, moby));
    // Decided after the hit and before the handler, so a phase change by this tick's hit already
    // counts.
    const BeastDecision decision = beast_decide(ctx, moby, sight);
    // 11.
    const int16_t maximum = pvar_i16(t, moby, pv::kMaxHealth);
    // Worked out here and sent further down, before the handler runs, so health drained by the
    // handler shows one tick later.
    pvar_write_u32(t, moby, pv::kMeterValue,
                   beast_meter_value(pvar_f32(t, moby, pv::kHealth), maximum, t[moby].scene_state));
    // 12.
    BeastFxBlock& fx = ctx.game.beast_effects;
    fx.frame_copy = ctx.frame;
    const HostVec4 centre = moby_joint_world(ctx, moby, 9);
    fx.shimmer_centre = {ch::w(centre[0]), ch::w(centre[1]), ch::w(centre[2])};
    fx.view_vector = ctx.view_vector;
    // 13, 14, 15.
    if (t[moby].state != st::kStart && t[moby].state != st::kTongue) push_deferred_unit_call(ctx, moby);
    beast_shimmer_step(ctx, moby);
    beast_head_step(ctx, moby, hero_angle);
    // 16.
    const uint8_t state = t[moby].state;
    if (state != st::kStart && state != st::kDying && state != st::kDead) {
        beast_meter_push(ctx.game.event_log, beast_meter_key(t, moby), pvar_read_u32(t, moby, pv::kMeterValue),
                         maximum);
        // Tells the dying state that there is a meter to withdraw.
        set_i32(t, moby, pv::kMeterShown, 1);
    }
    // 17, 18.
    beast_state_step(ctx, moby, decision, pick, sight.target_distance, target_angle, hero_angle);
    // The handler may have removed the beast, and nothing of the row may be touched after that.
    if (moby >= t.size() || t[moby].state >= moby_state::kRemovedStatic) return;
    const ch::Vec4 now = ch::vec(t[moby].position);
    // Covers every way the position changed this tick, be it a step, a pull by a float or a snap
    // after the climb. The fall and the downed state take it as their velocity next tick.
    ch::set_pvar_vec(t, moby, pv::kMoved, {now[0] - before[0], now[1] - before[1], now[2] - before[2], now[3] - before[3]});
    // 19, 20.
    if (t[moby].state < st::kDying) moby_blob_shadow(ctx, 2.5f, moby);
    // The light is lowered after the handler, so one lit this tick loses its first tick here and
    // already shows a fade-in colour.
    beast_light_step(ctx, moby);
}

}  // namespace qz::game
