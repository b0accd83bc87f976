// The level-5 sea beast (see sea_beast.hpp).
#include "qz-game/src/moby_update/classes/units/rorive/sea_beast.hpp"

#include <bit>
#include <cfloat>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/region/regions.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/creature/water_fx.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace sbp = sea_beast_pvar;
namespace sbs = sea_beast_state;
using host_words::f;
using host_words::h;

constexpr uint16_t kSeaBeastHideFlag = 0x0001;
// Has the same number as the next constant but is compared with the hero's state_kind, while the
// next one is compared with the hero's state. The two cannot stand in for each other.
constexpr uint32_t kSeaBeastSwimKind = 18;    // the surface-swimming states' kind
constexpr uint32_t kSeaBeastJumpOut = 18;     // "jump out of the water"
constexpr uint32_t kSeaBeastHeroHeld = 114;   // "scripted hold"
constexpr float kSeaBeastPitch = 1.553343f;   // about 89 degrees
constexpr float kSeaBeastHalfPi = 1.5707964f;

// One matrix row, or a vector made from it, as host floats.
struct SeaBeastRow {
    float x, y, z, w;
};

int32_t sea_beast_i32(const MobyArray& t, uint64_t slot, uint64_t at) {
    return wrapping_cast<int32_t>(pvar_read_u32(t, slot, at));
}
float sea_beast_f32(const MobyArray& t, uint64_t slot, uint64_t at) { return h(pvar_read_word(t, slot, at)); }
void sea_beast_set_f32(MobyArray& t, uint64_t slot, uint64_t at, float v) { pvar_write_f32(t, slot, at, f(v)); }
int32_t sea_beast_frames(const ServicesContext& ctx, int32_t n) {
    return formats::ps2_scale_frames(ctx.game.frame_time_factor, n);
}
float sea_beast_sea_level(const ServicesContext& ctx) { return ctx.game.water_state.water_plane.height; }

// The countdown of a u32 word: 2 or more loses 1, anything else becomes 0.
uint32_t sea_beast_count_down(MobyArray& t, uint64_t slot, uint64_t at) {
    // A word of 3 gives 2, 1 and then 0 on the third call. A word that is already 0 also returns
    // 0, so callers that test for 0 see an unset timer as run out.
    const uint32_t n = pvar_read_u32(t, slot, at);
    const uint32_t left = n >= 2 ? n - 1 : 0;
    pvar_write_u32(t, slot, at, left);
    return left;
}

// The path named by the index word, when the index lies inside the table.
const PathPoints* sea_beast_path(const ServicesContext& ctx, int32_t index) {
    if (index < 0 || static_cast<uint64_t>(index) >= ctx.game.path_table.size()) return nullptr;
    return &ctx.game.path_table[static_cast<size_t>(index)];
}

// The matrix is a flat run of words, four to a row, so row 2 starts at word 8.
SeaBeastRow sea_beast_row(const MobyRecord& m, size_t row) {
    return {h(m.matrix[4 * row]), h(m.matrix[4 * row + 1]), h(m.matrix[4 * row + 2]), h(m.matrix[4 * row + 3])};
}

// The row's x, y, z scaled to length `length` (zero for a zero row), its
// fourth value kept.
SeaBeastRow sea_beast_row_scaled(const SeaBeastRow& r, float length) {
    const float l = host::sqrt_f32(r.x * r.x + r.y * r.y + r.z * r.z);
    // Avoids dividing by zero. Otherwise (3, 0, 4) at length 0.05 has l = 5 and s = 0.01, which
    // gives (0.03, 0, 0.04).
    if (l == 0.0f) return {0.0f, 0.0f, 0.0f, r.w};
    const float s = length / l;
    return {r.x * s, r.y * s, r.z * s, r.w};
}

// Brings the matrix in line with the angles. The attack and the seizing state read row 2 right
// after changing the pitch, so they must call this in between or they would use the old direction.
void sea_beast_rebuild_matrix(MobyRecord& m) {
    const formats::Ps2Mat34 rows = formats::euler_to_matrix(m.rotation.x, m.rotation.y, m.rotation.z);
    for (size_t r = 0; r < 3; ++r) {
        m.matrix[4 * r] = rows[r].x;
        m.matrix[4 * r + 1] = rows[r].y;
        m.matrix[4 * r + 2] = rows[r].z;
        m.matrix[4 * r + 3] = rows[r].w;
    }
}

// The water surface under the hero; a non-finite word counts as the largest
// float of its sign.
float sea_beast_hero_surface(const ServicesContext& ctx) {
    const uint32_t bits = ctx.hero.water_level.bits;
    if ((bits & 0x7F800000u) == 0x7F800000u) return (bits & 0x80000000u) != 0 ? -FLT_MAX : FLT_MAX;
    return h(ctx.hero.water_level);
}

void sea_beast_set_lifetime(ServicesContext& ctx, uint32_t index, int32_t frames) {
    // The frame count is cut to 16 bits, so 65536 frames would become 0.
    at(ctx.particles->particles, index).set_frames_u16(wrapping_cast<uint16_t>(frames));
}

void sea_beast_start(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    MobyRecord& m = t[slot];
    // The kind word picks one of two behaviours: nonzero lurks hidden for the hero, zero swims
    // along a path. It also decides how kArea is read, as a region index for the lurker and as a
    // path index for the swimmer.
    if (pvar_read_u32(t, slot, sbp::kKind) != 0) {
        m.state = sbs::kLurking;
        m.flags = static_cast<uint16_t>(m.flags | kSeaBeastHideFlag);
        m.activation_distance = 255;
        // The placed height is kept because the beast moves later. It is compared with the water
        // surface to start an attack and marks the depth at which the seizure ends the hero's
        // health.
        pvar_write_f32(t, slot, sbp::kLurkHeight, m.position.z);
        pvar_write_u32(t, slot, sbp::kPatience, wrapping_cast<uint32_t>(sea_beast_frames(ctx, 30)));
        return;
    }
    const PathPoints* path = sea_beast_path(ctx, sea_beast_i32(t, slot, sbp::kArea));
    // A swimmer needs at least one point: the code below draws an index from the count and reads
    // the first point's height.
    if (path == nullptr || path->empty()) {
        despawn_moby(ctx, slot);
        return;
    }
    const int32_t count = wrapping_cast<int32_t>(path->size());
    pvar_write_u32(t, slot, sbp::kPoint, wrapping_cast<uint32_t>(ps2_randi(ctx.seed, count)));
    pvar_write_u32(t, slot, sbp::kPointFrames, wrapping_cast<uint32_t>(sea_beast_frames(ctx, 600)));
    if (t[slot].anim.current_sequence != 1) moby_play_anim_if_new(ctx, slot, 1, 0, sea_beast_frames(ctx, 10));
    // The swimmer starts one unit below the first path point, whatever point was drawn above.
    const float depth = h(path->front().z) - 1.0f;
    t[slot].position.z = f(depth);
    sea_beast_set_f32(t, slot, sbp::kStartDepth, depth);
    t[slot].state = sbs::kSwimming;
}

void sea_beast_swim(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    const int32_t path_index = sea_beast_i32(t, slot, sbp::kArea);
    const PathPoints* path = sea_beast_path(ctx, path_index);
    const int32_t point = sea_beast_i32(t, slot, sbp::kPoint);
    // Without a valid point the beast's own position is the target. The gap after the step is then
    // far below 3, so a new point is chosen on the same tick.
    Ps2Vec target = t[slot].position;
    if (path != nullptr && point >= 0 && static_cast<uint64_t>(point) < path->size())
        target = (*path)[static_cast<size_t>(point)];

    MobyRecord& m = t[slot];
    float heading = h(m.rotation.z);
    float rate = sea_beast_f32(t, slot, sbp::kTurnRate);
    const float want = host::angle_of(h(target.y) - h(m.position.y), h(target.x) - h(m.position.x));
    // Heading and turn rate are both updated in place, so the rate has to be stored again for the
    // turn to carry on smoothly next tick. The acceleration is 0.05 degrees and the top rate 3
    // degrees.
    angle_seek_accel(want, 0.00087266474f, 0.00087266474f, 0.052359883f, heading, rate);
    m.rotation.z = f(heading);
    sea_beast_set_f32(t, slot, sbp::kTurnRate, rate);

    // The step follows row 0 of the stored matrix at 0.05 units a tick, not the heading just
    // written, since this state does not rebuild the matrix.
    const SeaBeastRow step = sea_beast_row_scaled(sea_beast_row(m, 0), 0.05f);
    if (step.x != 0.0f || step.y != 0.0f || step.z != 0.0f) {
        m.position = {f(h(m.position.x) + step.x), f(h(m.position.y) + step.y), f(h(m.position.z) + step.z),
                      f(h(m.position.w) + step.w)};
    }

    const float dx = h(target.x) - h(m.position.x), dy = h(target.y) - h(m.position.y),
                dz = h(target.z) - h(m.position.z);
    const float gap = host::sqrt_f32(dx * dx + dy * dy + dz * dz);
    const bool far = gap >= 3.0f;
    // A point is given up when the beast comes within 3 units, measured in all three axes, or when
    // its time runs out. A near beast skips the countdown, which does not matter because the timer
    // is refilled below.
    if (!far || sea_beast_count_down(t, slot, sbp::kPointFrames) == 0) {
        int64_t c = path != nullptr ? static_cast<int64_t>(path->size()) : 1;
        if (c < 1) c = 1;
        const int64_t r = static_cast<int64_t>(rand_field15(rand_next(ctx.seed)));
        // The draw is an offset from the current point: with 5 points, point 4 and a draw of 13,
        // 13 % 5 is 3, 3 + 4 is 7 and 7 % 5 gives point 2. An offset of 0 keeps the same point.
        // Holding c at 1 or more keeps the remainder defined without a path.
        const int64_t next = ((r % c) + static_cast<int64_t>(point)) % c;
        pvar_write_u32(t, slot, sbp::kPoint, wrapping_cast<uint32_t>(next));
        pvar_write_u32(t, slot, sbp::kPointFrames, wrapping_cast<uint32_t>(sea_beast_frames(ctx, 600)));
    }

    const HeroRecord& hero = ctx.hero;
    const float sea = sea_beast_sea_level(ctx);
    const float hx = h(hero.position.x) - h(t[slot].position.x), hy = h(hero.position.y) - h(t[slot].position.y);
    // The distance is horizontal, so the beast's depth has no part in it, and a hero who is
    // neither swimming at the surface nor jumping out does not count as near.
    const bool hero_near = (hero.state_kind == kSeaBeastSwimKind || hero.state == kSeaBeastJumpOut) &&
                           host::sqrt_f32(hx * hx + hy * hy) < 8.0f;
    float wanted = 0.0f;
    if (hero_near) {
        // With the sea at 10 the beast heads for 7 when the hero is near and for 8.5 otherwise.
        // Bubbles come with the shallower depth alone.
        wanted = (sea - 1.0f) - 2.0f;
    } else {
        wanted = (sea - 1.0f) - 0.5f;
        sea_beast_bubbles(ctx, slot);
    }
    float z = h(t[slot].position.z);
    float rise = sea_beast_f32(t, slot, sbp::kRise);
    // Height is eased apart from the path step, with its own stored speed, so the beast sinks and
    // surfaces gradually when the wanted depth changes.
    seek_with_braking(wanted, 0.0005555556f, 0.0005555556f, 0.033333335f, z, rise);
    t[slot].position.z = f(z);
    sea_beast_set_f32(t, slot, sbp::kRise, rise);
}

void sea_beast_attack(ServicesContext& ctx, uint64_t slot) {
    MobyRecord& m = ctx.table[slot];
    // The beast is stood almost upright and turned a quarter turn from the camera's yaw. The
    // matrix is rebuilt before row 2 is read, as the position below depends on the new direction.
    m.rotation.y = f(-kSeaBeastPitch);
    m.rotation.z = f(wrap_angle(h(ctx.camera_yaw) + kSeaBeastHalfPi));
    sea_beast_rebuild_matrix(m);
    const SeaBeastRow n = sea_beast_row_scaled(sea_beast_row(m, 2), 1.0f);
    const HeroRecord& hero = ctx.hero;
    // Places the beast one unit back from the hero along row 2 and 2 more units down, so it comes
    // up from beneath.
    m.position = {f(h(hero.position.x) - n.x), f(h(hero.position.y) - n.y), f(h(hero.position.z) - (n.z + 2.0f)),
                  f(h(hero.position.w) - n.w)};
    m.flags = static_cast<uint16_t>(m.flags & ~kSeaBeastHideFlag);
    // Cleared so that the seizing state can make its falling splash once for this attack.
    m.scene_state = 0;
    m.state = sbs::kSeizing;
    // The upward speed of the lunge. It loses 0.002777778 a tick, so it reaches zero after about
    // 60 ticks and some 5 units of climb.
    sea_beast_set_f32(ctx.table, slot, sbp::kRise, 0.16666667f);
    sea_beast_lunge_anim(ctx, slot);
    const Ps2Vec& eye = ctx.view_position;
    scene_request_0(ctx, {eye.x, eye.y, eye.z}, hero.view_angles, 0, 0, 0);
}

void sea_beast_lurk(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    // Counted before any test, so patience also runs on ticks when the hero is jumping out. On the
    // other ticks away from the lurking surface it is refilled below, so in effect it runs out
    // while the hero keeps swimming there.
    const uint32_t patience = sea_beast_count_down(t, slot, sbp::kPatience);
    const float u = sea_beast_hero_surface(ctx);
    const HeroRecord& hero = ctx.hero;
    // The hero must be swimming in water whose surface is within 0.33 of the lurking height, so
    // swimming in water at another level does not set off the attack.
    if (creature_host::abs_f(u - sea_beast_f32(t, slot, sbp::kLurkHeight)) < 0.33f && hero.state_kind == kSeaBeastSwimKind) {
        if (patience != 0) return;
        sea_beast_attack(ctx, slot);
        return;
    }
    // A jump out of the water leaves the count as it is instead of refilling it, so hopping does
    // not buy the hero more time.
    if (hero.state == kSeaBeastJumpOut) return;
    const int32_t region = sea_beast_i32(t, slot, sbp::kArea);
    // A negative index counts as outside and is tested before the cast to unsigned. Inside the
    // region the hero gets 600 frames of patience, elsewhere 180, both scaled by the frame time.
    const bool inside =
        region >= 0 && region_contains(ctx, static_cast<uint64_t>(region), h(hero.position.x), h(hero.position.y));
    pvar_write_u32(t, slot, sbp::kPatience, wrapping_cast<uint32_t>(sea_beast_frames(ctx, inside ? 600 : 180)));
}

void sea_beast_hold_hero(ServicesContext& ctx, uint64_t slot, float u) {
    const HeroRecord& hero = ctx.hero;
    // Until the hero is in the held state, this makes the splash and asks for the hold. Once he
    // is, the other branch ties his pose to the beast on each call.
    if (hero.state != kSeaBeastHeroHeld) {
        sea_beast_splash(ctx, {hero.position.x, hero.position.y, f(u), hero.position.w});
        hero_snapshot_place(ctx, {hero.position.x, hero.position.y, hero.position.z}, hero.rotation,
                            kSeaBeastHeroHeld, false);
    } else {
        HeroSnapshot& s = hero_snapshot_refresh(ctx);
        const MobyRecord& m = ctx.table[slot];
        s.posed = 1;
        s.pose_position = {m.position.x, m.position.y, m.position.z};
        s.pose_heading = {hero.rotation.z, hero.target_heading};
    }
    HeroSnapshot& s = hero_snapshot_refresh(ctx);
    s.camera_flag = 1;
    s.camera_flag_value = 1;
    // The held branch has just written this height from the beast's position, so the 20 is added
    // to a fresh value and does not pile up: a beast at -5 gives 15 on every tick.
    if (s.posed != 0) s.pose_position[2] = f(h(s.pose_position[2]) + 20.0f);
}

void sea_beast_seize(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    const float u = sea_beast_hero_surface(ctx);
    // The hold starts when the beast breaks the surface, or at the latest when it begins to fall,
    // and goes on through the fall below the water. The speed tested is the one left by the
    // previous tick.
    if (sea_beast_f32(t, slot, sbp::kRise) < 0.0f || h(t[slot].position.z) > u) sea_beast_hold_hero(ctx, slot, u);

    float rise = sea_beast_f32(t, slot, sbp::kRise);
    // The beast moves by the old speed first and loses speed afterwards, so the first tick uses
    // the full lunge speed.
    t[slot].position.z = f(h(t[slot].position.z) + rise);
    rise = rise - 0.002777778f;
    sea_beast_set_f32(t, slot, sbp::kRise, rise);

    // The turn-over begins shortly before the top of the climb, after about 48 ticks, and goes on
    // through the fall.
    if (rise < 0.033333335f) {
        MobyRecord& m = t[slot];
        // Taken before the pitch changes, since the shift below needs the direction from both
        // before and after the turn.
        const SeaBeastRow a = sea_beast_row_scaled(sea_beast_row(m, 2), 1.0f);
        float pitch = h(m.rotation.y);
        float rate = sea_beast_f32(t, slot, sbp::kTurnRate);
        angle_seek_accel(kSeaBeastPitch, 0.0034906589f, 0.0034906589f, 0.41887906f, pitch, rate);
        m.rotation.y = f(pitch);
        sea_beast_set_f32(t, slot, sbp::kTurnRate, rate);
        sea_beast_rebuild_matrix(m);
        const SeaBeastRow b = sea_beast_row_scaled(sea_beast_row(m, 2), 1.0f);
        // Keeps the point one unit along row 2 fixed, so the beast turns about that point and not
        // its origin. From the origin with a = (0, 0, 1) and b = (1, 0, 0) the position becomes
        // (-1, 0, 1), and adding b gives (0, 0, 1) as before.
        m.position = {f(h(m.position.x) - (b.x - a.x)), f(h(m.position.y) - (b.y - a.y)),
                      f(h(m.position.z) - (b.z - a.z)), f(h(m.position.w) - (b.w - a.w))};
    }

    if (rise < 0.0f) {
        MobyRecord& m = t[slot];
        // scene_state serves as a latch: the event and splash come on the first falling tick below
        // the surface, and setting it to 1 holds them back afterwards.
        if (u > h(m.position.z) && m.scene_state == 0) {
            m.scene_state = 1;
            push_moby_event(ctx, 0, 0, slot);
            const SeaBeastRow n = sea_beast_row_scaled(sea_beast_row(t[slot], 2), 1.0f);
            const MobyRecord& b = t[slot];
            sea_beast_splash(ctx, {f(h(b.position.x) + n.x), f(h(b.position.y) + n.y), f(u), f(h(b.position.w) + n.w)});
        }
        // Eight units under the lurking height the hero's health is taken through an override. The
        // state stays kSeizing, so the override is added on each tick the beast is that deep.
        if (h(t[slot].position.z) < sea_beast_f32(t, slot, sbp::kLurkHeight) - 8.0f) {
            HeroOverride o;
            o.kind = flow_override::kNoHealth;
            hero_snapshot_add_override(hero_snapshot_refresh(ctx), o);
        }
    }

    // The sequence test keeps sequence 1 from being started again on later ticks while the flag is
    // up.
    if ((t[slot].anim.advance_flags & 2u) != 0 && t[slot].anim.current_sequence != 1)
        moby_play_anim(ctx, slot, 1, 0, sea_beast_frames(ctx, 10));
}

}  // namespace

void sea_beast_lunge_anim(ServicesContext& ctx, uint64_t slot) {
    // Starting sequence 2 only when another one is playing means a repeated call does not restart
    // the lunge.
    if (ctx.table[slot].anim.current_sequence != 2) moby_play_anim(ctx, slot, 2, 0, sea_beast_frames(ctx, 5));
}

void sea_beast_bubbles(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    const uint32_t left = pvar_read_u32(t, slot, sbp::kSprayFrames);
    if (left >= 2) {
        pvar_write_u32(t, slot, sbp::kSprayFrames, left - 1);
        return;
    }
    pvar_write_u32(t, slot, sbp::kSprayFrames, 0);
    const float sea = sea_beast_sea_level(ctx);
    for (const float drift : {2.0f, -2.0f}) {
        // The result is not used, but the draw moves the shared seed on. Removing it would change
        // the offset and every later draw from that seed.
        ps2_rand_float(ctx.seed, f(-0.785398f), f(0.785398f));
        const float d = h(ps2_rand_float(ctx.seed, f(-0.5f), f(0.5f)));
        const MobyRecord& m = t[slot];
        const SeaBeastRow side = sea_beast_row(m, 1);
        // The spray appears up to half a unit to either side along row 1, just above the sea,
        // whatever the beast's depth.
        const Ps2Vec point{f(h(m.position.x) + d * side.x), f(h(m.position.y) + d * side.y), f(sea + 0.05f),
                           f(h(m.position.w) + d * side.w)};
        const auto [spawned, index] = sea_beast_spray_particle(ctx, point, drift);
        if (spawned) sea_beast_set_lifetime(ctx, index, sea_beast_frames(ctx, 15));
        const Ps2Float wait = ps2_rand_float(ctx.seed, f(3.0f), f(5.0f));
        // Both passes write the wait, so the second draw is the one that lasts. A draw of 4.6 is
        // stored as 4 and the next spray comes four calls later. Unlike the particle's lifetime,
        // this wait is not scaled by the frame time.
        pvar_write_u32(t, slot, sbp::kSprayFrames, wrapping_cast<uint32_t>(saturating_cast<int32_t>(h(wait))));
    }
}

std::pair<bool, uint32_t> sea_beast_spray_particle(ServicesContext& ctx, const Ps2Vec& point, float drift) {
    // The size is drawn and the type counted before the check for a particle system, so the seed
    // and the count move on in the same way without one.
    const Ps2Float size = ps2_rand_float(ctx.seed, f(0.7f), f(1.0f));
    particle_type_count(ctx.game, 46);
    if (ctx.particles == nullptr) return {false, 0};
    const auto result = water_fx_particles(ctx).particle_type46_spawn(*ctx.particles, ctx.seed, size, f(drift), point,
                                                                      Ps2Vec{}, f(sea_beast_sea_level(ctx)));
    // A failed spawn is recorded here and still returned, so callers must test the first value
    // before they use the index.
    if (!result.first) particle_spawn_failed(ctx.game);
    return result;
}

void sea_beast_splash(ServicesContext& ctx, const Ps2Vec& point) {
    water_splash_fx(ctx, 3.0f, point);
    const float sea = sea_beast_sea_level(ctx);
    for (int i = 0; i < 16; ++i) {
        Ps2Vec dir{};
        ps2_rand_direction(ctx.seed, f(1.0f), f(1.0f), dir);
        // The sprays ring the point at a height taken from the sea level; the point's own z
        // matters to the main splash effect alone.
        const Ps2Vec at_point{f(h(point.x) + h(dir.x)), f(h(point.y) + h(dir.y)), f(sea + 0.05f), point.w};
        // The first of the 16 sprays drifts one way and the other 15 the opposite way.
        const auto [spawned, index] = sea_beast_spray_particle(ctx, at_point, i == 0 ? 2.0f : -2.0f);
        // A failed spawn also skips the lifetime draw, so the number of draws from the seed
        // depends on how many particles were made.
        if (!spawned) continue;
        const Ps2Float life = formats::ps2_mul(ps2_rand_float(ctx.seed, f(30.0f), f(60.0f)), ctx.game.frame_time_factor);
        sea_beast_set_lifetime(ctx, index, formats::ps2_float_to_int(life));
    }
}

void rorive_sea_beast_update(ServicesContext& ctx, uint64_t slot) {
    // Grown before the state runs, because each handler reads its timers and speeds from this
    // block.
    pvar_extend(ctx.table, slot, sbp::kBlock);
    switch (ctx.table[slot].state) {
        case sbs::kStartUp: sea_beast_start(ctx, slot); break;
        case sbs::kSwimming: sea_beast_swim(ctx, slot); break;
        case sbs::kLurking: sea_beast_lurk(ctx, slot); break;
        case sbs::kSeizing: sea_beast_seize(ctx, slot); break;
        default: break;
    }
}

}  // namespace qz::game
