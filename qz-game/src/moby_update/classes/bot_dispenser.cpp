/*
 * Steps a thrown dispenser through its life, one state step per tick. The update first drops a
 * dispenser that has left the world's bounds, then sets its hidden bits, refreshes the predicted
 * landing points, runs the step of its state, and last copies place and scale to the particle
 * system. The steps share the moby's private block: the phase count is the rest count in flight
 * and the countdown between bots while releasing, so it is cleared on the way from one to the
 * other. Random draws come from the shared seed, and their number and order decide what later
 * draws return.
 */
#include "qz-game/src/moby_update/classes/bot_dispenser.hpp"

#include <cmath>

#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/class_updates.hpp"
#include "qz-game/src/moby_update/classes/enemy_routines.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/motion.hpp"
#include "qz-game/src/moby_update/creature/trigger_frames.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/particles/type32.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace bd_p = bot_dispenser_pvar;
namespace bd_s = bot_dispenser_state;
using creature_host::finite_or_limit;
using BdVec4 = std::array<float, 4>;

// The glove's item, whose upgrade byte is the dispenser's level.
constexpr size_t kBotDispenserItem = 20;
constexpr uint32_t kBotDispenserHeroThrowState = 114;
constexpr uint16_t kBotDispenserHiddenFlags = 0x41;
constexpr float kBotDispenserLow = 2.0f;
constexpr float kBotDispenserHigh = 1021.0f;
constexpr float kBotDispenserGravity = 0.0025000004f;
constexpr float kBotDispenserRest = 0.01f;
constexpr uint32_t kBotDispenserSplashKinds = 14603;  // kinds 0, 1, 3, 8, 11, 12, 13
constexpr int kBotDispenserSplashes = 20;
constexpr uint32_t kBotDispenserThreeMul = 0x807DBCB5u;
constexpr uint32_t kBotDispenserThreeAdd = 0xA70427DFu;
// Compared with a plain "greater than": with 7 live bots another may still come out, with 8 the
// dispenser waits.
constexpr uint32_t kBotDispenserMaxBots = 7;

// Durations in ticks go through this scaling, so they follow the frame time factor and are not
// fixed tick counts.
int32_t bd_frames(const ServicesContext& ctx, int32_t n) {
    return formats::ps2_scale_frames(ctx.game.frame_time_factor, n);
}
float bd_host(Ps2Float v) { return v.to_host(); }
Ps2Float bd_word(float v) { return Ps2Float::from_host(v); }
BdVec4 bd_vec(const Ps2Vec& v) { return {bd_host(v.x), bd_host(v.y), bd_host(v.z), bd_host(v.w)}; }
Ps2Vec bd_words(const BdVec4& v) { return {bd_word(v[0]), bd_word(v[1]), bd_word(v[2]), bd_word(v[3])}; }
// The brackets fix the order of the additions; single precision may round differently in another
// order.
float bd_length(const std::array<float, 3>& v) { return host::sqrt_f32((v[0] * v[0] + v[1] * v[1]) + v[2] * v[2]); }

int16_t bd_phase(const ServicesContext& ctx, uint64_t row) {
    return wrapping_cast<int16_t>(pvar_read_u16(ctx.table, row, bd_p::kPhaseCount));
}
// Only 16 bits are stored. A count of 32767 plus 1 reads back through bd_phase as -32768, so
// callers that compare a raised count read it again first.
void bd_set_phase(ServicesContext& ctx, uint64_t row, int32_t v) {
    pvar_write_u16(ctx.table, row, bd_p::kPhaseCount, wrapping_cast<uint16_t>(v));
}
int32_t bd_i32(const ServicesContext& ctx, uint64_t row, uint64_t offset) {
    return wrapping_cast<int32_t>(pvar_read_u32(ctx.table, row, offset));
}
void bd_set_i32(ServicesContext& ctx, uint64_t row, uint64_t offset, int32_t v) {
    pvar_write_u32(ctx.table, row, offset, wrapping_cast<uint32_t>(v));
}

// The template scale of a class: 0 without a template, an infinity or NaN
// cut to the largest finite value of its sign.
float bd_template_scale(const ServicesContext& ctx, uint16_t class_id) {
    return finite_or_limit(ctx.classes.template_scale(class_id));
}

bool bd_holds_dispenser(const HeroRecord& hero) {
    return hero.held_item.has_value() && hero.held_item->held_item_class == kBotDispenserHeldClass;
}
bool bd_hero_holds_moby(const HeroRecord& hero) { return hero.equipment.gloves.hold != 0; }
// No upgrade gives 1, so the level can be used directly as a factor on the flying dispenser's size
// and on its collision sphere.
float bd_level(const HeroRecord& hero) {
    return static_cast<float>(qz::at(hero.equipment.aim.item_upgrade, kBotDispenserItem)) + 1.0f;
}

// Written as a negated range test so that a NaN coordinate also counts as outside; testing for
// below or above would let it through.
bool bd_outside(float v) { return !(v >= kBotDispenserLow && v <= kBotDispenserHigh); }

// Stores the two points where the throw would land. It does nothing once aiming is done, while the
// throw velocity is zero, in the hero's throw state, or when the hero no longer holds the
// dispenser. When no landing is found the points of an earlier tick stay in place.
void bd_aim(ServicesContext& ctx, uint64_t row) {
    const HeroRecord& hero = ctx.hero;
    const BdVec4 v = bd_vec(pvar_read_vec4(ctx.table, row, bd_p::kThrowVelocity));
    const bool moving = v[0] != 0.0f || v[1] != 0.0f || v[2] != 0.0f;
    if (!bd_hero_holds_moby(hero) || !bd_holds_dispenser(hero) || pvar_read_u16(ctx.table, row, bd_p::kAimDone) != 0 ||
        !moving || hero.state == kBotDispenserHeroThrowState || ctx.game.aim_block != 0)
        return;
    const uint8_t s = ctx.table[row].state;
    int32_t frames;
    if (s == bd_s::kHeld) {
        frames = bd_frames(ctx, 300);
    } else {
        // The flag is set before the query, not instead of it: the tick that sees the aim lock
        // still solves the landing once more, and from the next tick on the early return stops it.
        if (hero.aim_lock != 0) pvar_write_u16(ctx.table, row, bd_p::kAimDone, 1);
        // Out of the hand, the phase count serves as the frame argument in place of the fixed 300
        // scaled frames.
        frames = bd_phase(ctx, row);
    }
    const LobLanding landing =
        enemy_routines(ctx).lob_target(ctx, row, s == bd_s::kHeld ? 1 : 0, {v[0], v[1], v[2]}, frames);
    if (!landing.found) return;
    const auto& a = landing.first;
    const auto& b = landing.second;
    pvar_write_vec4(ctx.table, row, bd_p::kLobPoint, bd_words({a[0], a[1], a[2], 0.0f}));
    pvar_write_vec4(ctx.table, row, bd_p::kLobPoint2, bd_words({b[0], b[1], b[2], 0.0f}));
}

// The trail timer of the held and the flying dispenser: the trail runs when
// it comes round (and `trail` allows it).
void bd_trail_timer(ServicesContext& ctx, uint64_t row, bool trail) {
    // A timer of 1, 0 or below counts as come round. With a refill of 4 the calls see 4, 3, 2 and
    // 1, so the trail runs on every fourth call. The refill happens even when the trail is not
    // allowed, which keeps the rhythm while the item is hidden.
    const int32_t t = bd_i32(ctx, row, bd_p::kTrailTimer);
    if (t > 1) {
        bd_set_i32(ctx, row, bd_p::kTrailTimer, t - 1);
        return;
    }
    bd_set_i32(ctx, row, bd_p::kTrailTimer, bd_frames(ctx, 4));
    if (trail) bot_dispenser_trail(ctx, row);
}

// Grows the scale toward `limit` by `step` a tick.
void bd_grow(MobyRecord& m, float limit, float step) {
    // The limit is tested before the step is added, so the scale can end up to one step above it.
    // A scale already past the limit is left alone, never shrunk.
    const float scale = bd_host(m.scale);
    if (scale < limit) m.scale = bd_word(scale + step);
}

void bd_held(ServicesContext& ctx, uint64_t row) {
    // Held at zero for as long as the dispenser is in the hand, so the flight starts its rest
    // count from nothing.
    bd_set_phase(ctx, row, 0);
    const float g = bd_template_scale(ctx, ctx.table[row].class_id);
    bd_grow(ctx.table[row], 0.25f * g, 0.05f * g);
    bd_trail_timer(ctx, row, ctx.hero.held_item_hidden == 0);
    const uint8_t body = hero_body_override(ctx);
    // Losing the moby from the glove, switching the held item or a body override each end the held
    // dispenser. This comes last because the lines above still work on the row.
    if (body != 0 || !bd_hero_holds_moby(ctx.hero) || !bd_holds_dispenser(ctx.hero)) despawn_moby(ctx, row);
}

// The splash where the dispenser lands on water-like ground: 20 type-5
// particles, each drawing its offset, its colour seed (three steps at once),
// its size and its lifetime whether or not it is made.
void bd_splash(ServicesContext& ctx, uint64_t row) {
    const Ps2Float lo = bd_word(-0.3f), hi = bd_word(0.3f);
    const Ps2Float small = bd_word(100000.0f), big = bd_word(800000.0f);
    for (int i = 0; i < kBotDispenserSplashes; ++i) {
        const float dx = bd_host(ps2_rand_float(ctx.seed, lo, hi));
        const float dy = bd_host(ps2_rand_float(ctx.seed, lo, hi));
        const float dz = bd_host(ps2_rand_float(ctx.seed, lo, hi));
        // The seed from before the jump is kept because the first two colour channels are worked
        // out from it, while the third uses the seed after the jump.
        const uint32_t s0 = ctx.seed;
        const uint32_t s3 = wrapping_add(wrapping_mul(s0, kBotDispenserThreeMul), kBotDispenserThreeAdd);
        ctx.seed = s3;
        const Ps2Float size = ps2_rand_float(ctx.seed, small, big);
        const uint32_t s = rand_next(ctx.seed);
        // The remainder gives 0 to 39 and the addition 10 to 49 frames before scaling: a masked
        // draw of 79 leaves 39 and lives 49 frames.
        const int32_t life = bd_frames(ctx, static_cast<int32_t>((s & 0x7FFFFFFFu) % 40u + 10u));
        const BdVec4 p = bd_vec(ctx.table[row].position);
        const Ps2Vec at = bd_words({p[0] + dx, p[1] + dy, p[2] + dz, p[3]});
        // The first two channels range over 0 to 63. The third mask leaves out bit 4, so that
        // channel is 0 to 15 or 32 to 47.
        const std::array<uint32_t, 3> rgb{wrapping_add(wrapping_mul(s0, 45u), 41u) & 0x3Fu,
                                          wrapping_add(wrapping_mul(s0, 41u), 30u) & 0x3Fu, s3 & 0x2Fu};
        spawn_particle_type05(ctx, size, ps2::kZero, at, rgb, life);
    }
}

// One tick of flight: gravity, then a sphere test at the next place, then a segment test if the
// sphere met nothing. Without a hit the move is simply stored. With one, the dispenser is put at
// the contact, bounced, and perhaps counted as resting or made to vanish.
void bd_flight(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const float l = bd_level(ctx.hero);
    const float g = bd_template_scale(ctx, t[row].class_id);
    BdVec4 v = bd_vec(pvar_read_vec4(t, row, bd_p::kThrowVelocity));
    // 1.
    v[2] = v[2] - kBotDispenserGravity;
    BdVec4 pos = bd_vec(t[row].position);
    const BdVec4 p{pos[0] + v[0], pos[1] + v[1], pos[2] + v[2], pos[3] + v[3]};
    const uint64_t skip_flag = ctx.hero_found ? 1 : 0;
    // 2. The sphere just above the next place.
    const Ps2Vec centre = bd_words({p[0], p[1], p[2] + 0.2f * l, p[3]});
    const CollisionResult sphere = collision_probe_ctx(ctx, centre, bd_word(0.3f * l), 4, skip_flag, ctx.hero_slot);
    CollisionResult hit;
    if (sphere.kind == kHitNone) {
        // 3. The segment from the base of the dispenser to the next place's.
        const float k = bd_host(t[row].scale) * 0.15f / g;
        const Ps2Vec from = bd_words({pos[0], pos[1], pos[2] - k, pos[3]});
        const Ps2Vec to = bd_words({p[0], p[1], p[2] - k, p[3]});
        hit = collision_segment_query(ctx, from, to, 0, skip_flag, ctx.hero_slot);
        if (hit.kind == kHitNone) {
            t[row].position = bd_words(p);
            pvar_write_vec4(t, row, bd_p::kThrowVelocity, bd_words(v));
            return;
        }
        pos[0] = bd_host(hit.point.x);
        pos[1] = bd_host(hit.point.y);
        // The segment ran along the base, so the same distance is added back to get the centre's
        // height.
        pos[2] = k + bd_host(hit.point.z);
    } else {
        // 4. A moved sphere gives its place.
        hit = sphere;
        const bool moved = (sphere.has_push_out & 1u) != 0;
        // Without a push-out the next place itself is used. The pushed-out point is the raised
        // sphere's centre, so the 0.2 lift has to come off its height again.
        pos[0] = moved ? bd_host(sphere.push_out.x) : p[0];
        pos[1] = moved ? bd_host(sphere.push_out.y) : p[1];
        pos[2] = (moved ? bd_host(sphere.push_out.z) : p[2] + 0.2f * l) - 0.2f * l;
    }
    // 5. The bounce, half as fast.
    const std::array<float, 3> n{bd_host(hit.normal.x), bd_host(hit.normal.y), bd_host(hit.normal.z)};
    const std::array<float, 3> r = reflect_off_normal({v[0], v[1], v[2]}, n);
    v = {r[0] * 0.5f, r[1] * 0.5f, r[2] * 0.5f, v[3] * 0.5f};
    // 6. At rest once slower than the ground the hero stands on moves.
    const std::optional<std::array<float, 3>> motion = hero_platform_motion(ctx.hero, t);
    const float threshold = motion ? bd_length(*motion) + kBotDispenserRest : kBotDispenserRest;
    const int32_t surface = wrapping_cast<int32_t>(hit.surface_word);
    if (bd_length({v[0], v[1], v[2]}) < threshold) {
        // A faster bounce does not clear the count; slow contacts add up over the whole flight.
        const int32_t rest = bd_phase(ctx, row) + 1;
        bd_set_phase(ctx, row, rest);
        const int16_t counted = bd_phase(ctx, row);
        // Level geometry or a positive surface word starts the release on the first slow contact.
        // On anything else the dispenser needs more than 240 scaled frames' worth of slow
        // contacts.
        if (surface > 0 || hit.kind == kHitLevel || bd_frames(ctx, 240) < counted) {
            t[row].state = bd_s::kReleasing;
            // The release reads this same count as its countdown, and zero lets the first bot out
            // on the first releasing tick.
            bd_set_phase(ctx, row, 0);
        }
    }
    // 7.
    pvar_write_vec4(t, row, bd_p::kThrowVelocity, bd_words(v));
    // The bounced velocity is added straight away, so the dispenser leaves the contact point in
    // the same tick.
    t[row].position = bd_words({pos[0] + v[0], pos[1] + v[1], pos[2] + v[2], pos[3] + v[3]});
    // 8. Landing on one of the splashing surface kinds.
    const int32_t kind = (surface < 0 || (surface & 31) == 31) ? -1 : (surface & 31);
    if (kind >= 0 && ((kBotDispenserSplashKinds >> kind) & 1u) != 0) {
        bd_splash(ctx, row);
        // Set after the rest test, so on a splashing surface vanishing wins over a release chosen
        // just above and no bots come out.
        t[row].state = bd_s::kVanishing;
    }
}

// The live doom bots, counted up to the first free slot.
uint32_t bd_bots_alive(const MobyArray& t) {
    uint32_t n = 0;
    for (const MobyRecord& m : t.records) {
        if (m.state == moby_state::kFree) break;
        if (m.class_id == kDoomBotClass && m.state < 240) ++n;
    }
    return n;
}

void bd_releasing(ServicesContext& ctx, uint64_t row) {
    // Carried first, so a bot let out on this tick starts from where the moving ground has taken
    // the dispenser.
    bot_dispenser_ground(ctx, row);
    const int16_t phase = bd_phase(ctx, row);
    // After a refill of 8 the ticks see 8 down to 2 and only count, and the one that sees 1 lets
    // the next bot out: eight ticks from bot to bot.
    if (phase > 1) {
        bd_set_phase(ctx, row, phase - 1);
    } else {
        bd_set_phase(ctx, row, 0);
        if (bd_bots_alive(ctx.table) > kBotDispenserMaxBots) {
            // Too many bots alive: try again after 15 scaled frames without using up one of the
            // four releases.
            bd_set_phase(ctx, row, bd_frames(ctx, 15));
        } else {
            const int32_t released = bd_i32(ctx, row, bd_p::kBotsReleased);
            // Releases 0 to 3 point at 0, 90, 180 and 270 degrees. The small offset is used twice,
            // as the starting distance from the dispenser and as the bot's velocity, so each bot
            // moves away from the middle.
            const float angle = static_cast<float>(released) * 6.2831855f / 4.0f;
            const BdVec4 offset{host::cos_f32(angle) * 0.05f, host::sin_f32(angle) * 0.05f, 0.02f, 0.0f};
            const BdVec4 p = bd_vec(ctx.table[row].position);
            spawn_doom_bot(ctx, pvar_read_u32(ctx.table, row, bd_p::kBotFlags),
                           {p[0] + offset[0], p[1] + offset[1], p[2] + offset[2], p[3] + offset[3]}, offset);
            bd_set_phase(ctx, row, bd_frames(ctx, 8));
            // Counted whether or not a moby could be made, so a full table cannot keep the
            // dispenser releasing for good.
            const int32_t now = strict_add(released, 1);
            bd_set_i32(ctx, row, bd_p::kBotsReleased, now);
            if (now > 3) ctx.table[row].state = bd_s::kVanishing;
        }
    }
    // This reads the count just raised above, so the trail ends on the tick the second bot leaves.
    // From then on the short circuit leaves the timer untouched.
    if (bd_i32(ctx, row, bd_p::kBotsReleased) <= 1 && pvar_countdown_u32(ctx.table, row, bd_p::kTrailTimer) != 0) {
        bd_set_i32(ctx, row, bd_p::kTrailTimer, bd_frames(ctx, 4));
        bot_dispenser_trail(ctx, row);
    }
}

void bd_vanishing(ServicesContext& ctx, uint64_t row) {
    bot_dispenser_ground(ctx, row);
    MobyRecord& m = ctx.table[row];
    const uint8_t before = m.alpha;
    m.alpha = static_cast<uint8_t>(before - 4u);
    m.scale = bd_word(bd_host(m.scale) * 0.92f);
    // The test is for exactly 4, so the fade relies on an alpha that is a multiple of 4. From 128
    // it is met on the 32nd tick, when the scale is down to about 7 percent.
    if (before == 4) despawn_moby(ctx, row);
}

void bd_particle_maps(ServicesContext& ctx, uint64_t row) {
    // The maps are keyed by row. A row in state 253 or above is erased from both, so a later user
    // of the row does not inherit a stale place. That is why the update calls this after a despawn
    // as well.
    if (ctx.particles == nullptr) return;
    const MobyRecord& m = ctx.table[row];
    if (m.state < 253) {
        ctx.particles->moby_positions[row] = {m.position.x, m.position.y, m.position.z};
        ctx.particles->moby_scales[row] = m.scale;
    } else {
        ctx.particles->moby_positions.erase(row);
        ctx.particles->moby_scales.erase(row);
    }
}

}  // namespace

std::optional<std::array<float, 3>> hero_platform_motion(const HeroRecord& hero, const MobyArray& mobys) {
    // The range test has to stand before the trigger record test, because that one indexes the
    // table with the mover.
    if (hero.riding != 1 || hero.ride_mover >= mobys.size() || !moby_has_trigger_record(mobys[hero.ride_mover]))
        return std::nullopt;
    const Ps2Vec& c = hero.ride_carry;
    return std::array<float, 3>{finite_or_limit(bd_host(c.x)), finite_or_limit(bd_host(c.y)),
                                finite_or_limit(bd_host(c.z))};
}

void bot_dispenser_trail(ServicesContext& ctx, uint64_t row) {
    particle_type_count(ctx.game, 32);
    if (ctx.particles == nullptr) {
        // Both results are dropped; the calls only move the seed on, so later random results do
        // not depend on whether particles exist. That is also why equal bounds do no harm in the
        // second call.
        ps2_rand_float(ctx.seed, ps2::kZero, ps2::kOne);
        ps2_rand_float(ctx.seed, bd_word(50000.0f), bd_word(50000.0f));
        return;
    }
    if (!particle_type32_spawn(*ctx.particles, ctx.seed, narrow<int32_t>(row), ctx.table[row].position))
        particle_spawn_failed(ctx.game);
}

// Looks straight down from half a unit above the dispenser to just over height zero. If the first
// thing met is a moby with a trigger frame, that frame's motion is applied to both position and
// angles. Other ground leaves the dispenser as it is.
void bot_dispenser_ground(ServicesContext& ctx, uint64_t row) {
    MobyRecord& m = ctx.table[row];
    const BdVec4 p = bd_vec(m.position);
    const Ps2Vec from = bd_words({p[0], p[1], p[2] + 0.5f, p[3]});
    const Ps2Vec to = bd_words({p[0], p[1], 0.01f, p[3]});
    const CollisionResult hit = collision_segment_query(ctx, from, to, 2, 0, 0);
    // The index is checked against the table before it is used, so a hit that names no valid row
    // ends here.
    if ((hit.kind & 1u) == 0 || hit.kind == kHitNone || hit.moby_index >= ctx.table.size()) return;
    const std::optional<TriggerFrame> frame = moby_trigger_frame(ctx.table[hit.moby_index]);
    if (!frame) return;
    MobyRecord& d = ctx.table[row];
    const Pose carried = trigger_frame_carry(
        *frame, Pose{{bd_host(d.position.x), bd_host(d.position.y), bd_host(d.position.z)},
                     {bd_host(d.rotation.x), bd_host(d.rotation.y), bd_host(d.rotation.z)}});
    d.position.x = bd_word(carried.position[0]);
    d.position.y = bd_word(carried.position[1]);
    d.position.z = bd_word(carried.position[2]);
    d.rotation.x = bd_word(carried.angles[0]);
    d.rotation.y = bd_word(carried.angles[1]);
    d.rotation.z = bd_word(carried.angles[2]);
}

void spawn_doom_bot(ServicesContext& ctx, uint32_t flags, const std::array<float, 4>& position,
                    const std::array<float, 4>& velocity) {
    const SlotSpawn s = spawn_moby(ctx, kDoomBotClass);
    if (!s.taken) return;
    const uint64_t row = s.slot;
    // The block must be extended before the writes at offsets 16 and 96 below, and the record
    // reference is taken only afterwards.
    pvar_extend(ctx.table, row, 256);
    MobyRecord& m = ctx.table[row];
    m.activation_distance = 255;
    m.always_active = 1;
    m.spawn_mark = 255;
    m.state = 0;
    m.scene_state = 0;
    m.position = bd_words(position);
    pvar_write_vec4(ctx.table, row, 16, bd_words(velocity));
    pvar_write_u32(ctx.table, row, 96, flags);
    // The hero's slot is only read when a hero was found; otherwise the bot keeps the render word
    // and colour it was spawned with.
    if (ctx.hero_found) {
        const MobyRecord& hero = ctx.table[ctx.hero_slot];
        m.render_word = hero.render_word;
        m.colour = hero.colour;
    }
    // The bot starts at a tenth of its class's template scale.
    m.scale = bd_word(bd_template_scale(ctx, kDoomBotClass) * 0.1f);
}

void bot_dispenser_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // 1, 2.
    pvar_extend(t, row, bd_p::kBlockSize);
    const BdVec4 p = bd_vec(t[row].position);
    if (bd_outside(p[0]) || bd_outside(p[1]) || bd_outside(p[2])) {
        despawn_moby(ctx, row);
        bd_particle_maps(ctx, row);
        return;
    }
    // 3. Hidden with the hero's items while in the hand.
    {
        MobyRecord& m = t[row];
        // Both branches write the bits, so they are decided anew each tick: a dispenser past the
        // held state shows even while the hero's items are hidden.
        if (ctx.hero.held_item_hidden != 0 && m.state <= bd_s::kHeld)
            m.flags = static_cast<uint16_t>(m.flags | kBotDispenserHiddenFlags);
        else
            m.flags = static_cast<uint16_t>(m.flags & ~kBotDispenserHiddenFlags);
    }
    // 4.
    bd_aim(ctx, row);
    // 5.
    switch (t[row].state) {
        case bd_s::kNew:
            t[row].state = bd_s::kHeld;
            bd_set_i32(ctx, row, bd_p::kTrailTimer, bd_frames(ctx, 4));
            bd_set_i32(ctx, row, bd_p::kBotsReleased, 0);
            bd_set_phase(ctx, row, 0);
            break;
        case bd_s::kHeld:
            bd_held(ctx, row);
            break;
        case bd_s::kFlying: {
            const float l = bd_level(ctx.hero);
            const float g = bd_template_scale(ctx, t[row].class_id);
            // The level stretches both the limit and the step, so growth takes the same number of
            // ticks at any level. At level 2 the limit is the full template scale.
            bd_grow(t[row], 0.5f * g * l, 0.05f * g * l);
            bd_trail_timer(ctx, row, true);
            bd_flight(ctx, row);
            break;
        }
        case bd_s::kReleasing:
            bd_releasing(ctx, row);
            break;
        case bd_s::kVanishing:
            bd_vanishing(ctx, row);
            break;
        default:
            // An unknown state starts over as new, which resets the timer, the count and the phase
            // on the next tick.
            t[row].state = bd_s::kNew;
            break;
    }
    // 6.
    bd_particle_maps(ctx, row);
}

}  // namespace qz::game
