// The swamp's riding floats (see riding_floats.hpp).
#include "qz-game/src/moby_update/classes/units/zezadu/riding_floats.hpp"

#include <algorithm>
#include <array>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_runtime/trigger_records.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/region/level_tables.hpp"
#include "qz-game/src/moby_update/creature/vector_sanitize.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/moby_update/services/switch_helpers.hpp"
#include "qz-game/src/rng/field_angle.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace rfp = riding_float_pvar;
namespace rfs = riding_float_state;
using host_words::f;
using host_words::h;
using RidingVec3 = std::array<float, 3>;

constexpr float kRidingFloatDegree = 0.017453292f;
constexpr float kRidingFloatTilt = 1.3962634f;        // 80 degrees, the sunk tilt
constexpr float kRidingFloatLean = 0.0029088822f;     // the most a tick turns
constexpr float kRidingFloatLeanLimit = 0.5235988f;   // 30 degrees
// Speeds here are units a tick: under a rider the float goes down 0.0042 each tick, about 240
// ticks for one unit.
constexpr float kRidingFloatRiderSink = -0.004166667f;
constexpr float kRidingFloatLift = 0.9f;
constexpr float kRidingFloatFall = 0.0027222226f;
constexpr float kRidingFloatRise = 0.083333336f;
constexpr float kRidingFloatSunk = 15.0f;

float riding_f32(const MobyArray& t, uint64_t slot, uint64_t at) { return h(pvar_read_word(t, slot, at)); }
void riding_put(MobyArray& t, uint64_t slot, uint64_t at, float v) { pvar_write_f32(t, slot, at, f(v)); }
// Block words are unsigned; the wrapping cast keeps the bits, so 0xffffffff reads back as -1,
// which kLink and kSplashWait rely on.
int32_t riding_i32(const MobyArray& t, uint64_t slot, uint64_t at) {
    return wrapping_cast<int32_t>(pvar_read_u32(t, slot, at));
}
void riding_put_i32(MobyArray& t, uint64_t slot, uint64_t at, int32_t v) {
    pvar_write_u32(t, slot, at, wrapping_cast<uint32_t>(v));
}
RidingVec3 riding_rotation(const MobyRecord& m) { return {h(m.rotation.x), h(m.rotation.y), h(m.rotation.z)}; }
float riding_clamp(float v, float limit) { return std::min(std::max(v, -limit), limit); }
// The console's check of a stored float: a zero exponent is a zero of its
// sign, the exponent 255 the largest finite value of its sign.
float riding_checked(float v) { return sanitize_lane(creature_host::flushed(v)); }

// The linked moby, when the index names a live record of the table.
MobyRecord* riding_link(MobyArray& t, uint64_t slot) {
    const int32_t link = riding_i32(t, slot, rfp::kLink);
    if (link < 0 || static_cast<uint64_t>(link) >= t.size()) return nullptr;
    MobyRecord& m = t[static_cast<uint64_t>(link)];
    // An index can outlive the moby it named, so a removed or free slot counts as no link:
    // riding_delay then sets nothing off and riding_under does not wait.
    if (moby_state::is_removed(m.state) || m.state == moby_state::kFree)
        return nullptr;
    return &m;
}

// A phase angle: (field - 2048) x pi/2 by the console multiply, over 2048.
float riding_phase_draw(uint32_t& seed) {
    // The 12-bit field puts the phase between -pi/2 and just under pi/2; a field of 3072 gives
    // pi/4.
    return h(ps2_field_angle(rand_field12(rand_next(seed)), f(1.5707964f)));
}

// State 0. False when the float was removed.
bool riding_start(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    riding_put(t, slot, rfp::kWord32, 0.0f);
    pvar_write_u8(t, slot, rfp::kByte36, 0);
    pvar_write_u8(t, slot, rfp::kByte37, 0);
    pvar_write_u8(t, slot, rfp::kByte40, 4);
    pvar_write_u16(t, slot, rfp::kShort62, 13);
    MobyRecord& m = t[slot];
    // The low bit of one draw turns about half the floats by pi in z. The draw is made for each
    // float that starts, so skipping it would shift later draws from the same seed.
    if ((rand_next(ctx.seed) & 1u) != 0) m.rotation.z = f(host::one_turn_wrap(h(m.rotation.z) + host::kPi));
    // The base tilt is saved once; riding_floats_rock adds to it afresh each time, so the rocking
    // cannot pile up in the rotation.
    riding_put(t, slot, rfp::kBaseX, h(m.rotation.x));
    riding_put(t, slot, rfp::kBaseY, h(m.rotation.y));
    riding_put_i32(t, slot, rfp::kSplashWait, -1);
    m.state = rfs::kAfloat;
    m.scene_state = 0;
    // A respawn group of 255 skips this test. Otherwise a pending request starts the float five
    // units lower, and bobbing brings it up from there, since kRest is left as it was.
    if (m.respawn_group != 255 && level_request_pending(ctx, m.respawn_group)) {
        m.position.z = f(h(m.position.z) - 5.0f);
        if (creature_host::pvar_u8(t, slot, rfp::kComesBack) != 0) {
            m.state = rfs::kBobbing;
        } else {
            despawn_moby(ctx, slot);
            return false;
        }
    }
    return true;
}

void riding_afloat(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    // Only scene state 1 rocks and signals here; with any other value this state leaves the float
    // as it is.
    if (t[slot].scene_state != 1) return;
    // The draw gives 0 to 9. A 0 leaves the counter empty, so the next tick draws again; a nonzero
    // value stays and fixes the pose until the delay starts counting.
    if (riding_i32(t, slot, rfp::kCounter) == 0)
        riding_put_i32(t, slot, rfp::kCounter, wrapping_cast<int32_t>((rand_next(ctx.seed) & 0x7fffffffu) % 10u));
    if (creature_host::pvar_u8(t, slot, rfp::kLeader) != 0) group_set_signal_b(ctx, t[slot].group, 2);
    riding_floats_rock(slot, t);
}

void riding_delay(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    riding_floats_rock(slot, t);
    // The update loads the counter and runs this state in the same tick, so a delay of 5 counts 5,
    // 4, 3, 2, 1 and turns to sinking on the fifth tick. Delays of 0 and 1 both end at once.
    const int32_t left = riding_i32(t, slot, rfp::kCounter);
    if (left >= 2) {
        riding_put_i32(t, slot, rfp::kCounter, left - 1);
        return;
    }
    riding_put_i32(t, slot, rfp::kCounter, 0);
    if (creature_host::pvar_u8(t, slot, rfp::kLeader) != 0) {
        if (MobyRecord* link = riding_link(t, slot)) {
            // The linked moby's block may be too short, so it grows with zeros until byte 413
            // exists. State 12 set below is also the lowest state that riding_under waits on.
            if (link->pvars.size() < 414) link->pvars.resize(414, 0);
            at(link->pvars, uint64_t{413}) = creature_host::pvar_u8(t, slot, rfp::kLinkValue);
            link->state = 12;
        }
    }
    t[slot].state = rfs::kSinking;
}

// False when the float was removed.
bool riding_sinking(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    MobyRecord& m = t[slot];
    // Each tick closes a twentieth of the tilt still left, so the turn slows as it nears 80
    // degrees. From level, the first tick turns 0.07 rad and the sine term below lowers z by about
    // 0.22.
    const float u = (kRidingFloatTilt - h(m.rotation.x)) * 0.05f;
    m.rotation.x = f(h(m.rotation.x) + u);
    float z = h(m.position.z) + host::sin_f32(u) * -3.1f;
    // This second part of the fall builds up tick by tick and takes over as the tilt term dies
    // away. With kSinking at 3.6 the speed grows by 0.001 a tick.
    const float speed = riding_f32(t, slot, rfp::kSpeed) - riding_f32(t, slot, rfp::kSinking) * 0.0002777778f;
    riding_put(t, slot, rfp::kSpeed, speed);
    z += speed;
    m.position.z = f(z);
    if (z < riding_f32(t, slot, rfp::kRest) - kRidingFloatSunk) {
        if (creature_host::pvar_u8(t, slot, rfp::kComesBack) == 0) {
            despawn_moby(ctx, slot);
            return false;
        }
        riding_put(t, slot, rfp::kSpeed, 0.0f);
        m.state = rfs::kUnder;
    }
    return true;
}

void riding_under(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    if (const MobyRecord* link = riding_link(t, slot)) {
        // The wait lasts while the link is in state 12 or above and its byte 239 is below 2; a
        // block too short to hold that byte also counts as waiting. Without a live link the float
        // comes up at once.
        const bool waiting = link->state >= 12 && (link->pvars.size() < 240 || at(link->pvars, uint64_t{239}) < 2);
        if (waiting) return;
    }
    riding_put(t, slot, rfp::kSpeed, h(ps2_rand_float(ctx.seed, f(0.016666668f), f(0.06666667f))));
    riding_put(t, slot, rfp::kPhaseA, riding_phase_draw(ctx.seed));
    // riding_bobbing replaces this phase with one derived from kPhaseA, but the draw still moves
    // the shared seed on, so dropping it would change every later draw.
    riding_put(t, slot, rfp::kPhaseB, riding_phase_draw(ctx.seed));
    MobyRecord& m = t[slot];
    m.state = rfs::kBobbing;
    // Sinking left the float tilted by nearly 80 degrees; it is levelled while still some fifteen
    // units down, so it comes up flat.
    m.rotation.x = f(0.0f);
    m.rotation.y = f(0.0f);
    riding_put_i32(t, slot, rfp::kCounter, 0);
}

void riding_bobbing(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    // The vertical speed goes by the value returned here, the lean and the carry by the counter as
    // it stands after the call.
    const int32_t rider = moby_ridden_timer(ctx, slot, rfp::kCounter, 90);
    const float rest = riding_f32(t, slot, rfp::kRest);
    float z = h(t[slot].position.z);
    float v = 0.0f;
    if (rider != 0) {
        // A rider takes the float down to about 2.6 below rest, where the speed becomes zero and
        // it holds.
        v = z > rest - 2.6f ? kRidingFloatRiderSink : 0.0f;
    } else {
        v = riding_f32(t, slot, rfp::kSpeed);
        // The pull is a fifth of the gap left after this tick's move, and there is none above
        // rest. One unit below, it adds 0.2, which the cap on the next line cuts to 0.083; above
        // rest only the fall of 0.0027 a tick acts, so the float coasts over and drops back.
        if (rest > z + v) v += riding_clamp((rest - (z + v)) * 0.2f, kRidingFloatLift);
        v = std::min(v - kRidingFloatFall, kRidingFloatRise);
    }
    riding_put(t, slot, rfp::kSpeed, v);
    z += v;
    t[slot].position.z = f(z);
    // The second phase follows the first, as the float's code has it.
    const float a = host::one_turn_wrap(riding_f32(t, slot, rfp::kPhaseA) + 0.01f);
    riding_put(t, slot, rfp::kPhaseA, a);
    const float b = host::one_turn_wrap(a + 0.017f);
    riding_put(t, slot, rfp::kPhaseB, b);
    float target_x = host::sin_f32(a) * 0.02f;
    const float target_y = host::sin_f32(b) * 0.02f;
    const int32_t counter = riding_i32(t, slot, rfp::kCounter);
    if (counter != 0) {
        riding_put_i32(t, slot, rfp::kCounter, std::max(counter - 1, 0));
        const MobyRecord& m = t[slot];
        const Ps2Vec& hp = ctx.hero.position;
        // The hero's offset from the float is projected on its matrix rows, so the lean grows with
        // his distance from the centre: 2 units along row 0 add 0.06 rad to the target.
        const creature_host::V3 d{creature_host::finite_or_limit(h(hp.x)) - h(m.position.x),
                                  creature_host::finite_or_limit(h(hp.y)) - h(m.position.y),
                                  creature_host::finite_or_limit(h(hp.z)) - h(m.position.z)};
        const creature_host::V3 row0{h(m.matrix[0]), h(m.matrix[1]), h(m.matrix[2])};
        const creature_host::V3 row1{h(m.matrix[4]), h(m.matrix[5]), h(m.matrix[6])};
        // Both leans go into the x target (row 1, then row 0), as the
        // float's code has it; y keeps its rocking target.
        target_x = host::one_turn_wrap(target_x - 0.03f * creature_host::dot3(d, row1));
        target_x = host::one_turn_wrap(target_x + 0.03f * creature_host::dot3(d, row0));
        const RidingVec3 now = riding_rotation(m);
        // Equal rotations cancel out, so the offset written is about zero; the float's real
        // movement goes out in the motion record at the end of the update.
        riding_carry_hero(ctx, slot, now, now, 0.0f);
    }
    MobyRecord& m = t[slot];
    const float x = h(m.rotation.x), y = h(m.rotation.y);
    // Wrapping the difference turns the float the short way round. A target 0.06 rad away takes
    // about 21 ticks at a sixth of a degree each.
    const float nx = host::one_turn_wrap(x + riding_clamp(host::one_turn_wrap(target_x - x), kRidingFloatLean));
    const float ny = host::one_turn_wrap(y + riding_clamp(host::one_turn_wrap(target_y - y), kRidingFloatLean));
    m.rotation.x = f(riding_clamp(nx, kRidingFloatLeanLimit));
    m.rotation.y = f(riding_clamp(ny, kRidingFloatLeanLimit));
}

// The splash test of a bobbing float: once the cooldown is out, a crossing
// of the rest height this tick splashes and draws the next cooldown.
void riding_splash(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    const int32_t wait = riding_i32(t, slot, rfp::kSplashWait);
    // A wait of 20 counts down for 19 ticks and tests on the twentieth. The starting -1 falls
    // through, so a new float is tested at once.
    if (wait >= 2) {
        riding_put_i32(t, slot, rfp::kSplashWait, wait - 1);
        return;
    }
    riding_put_i32(t, slot, rfp::kSplashWait, 0);
    const float z = h(t[slot].position.z), rest = riding_f32(t, slot, rfp::kRest);
    const float last = riding_f32(t, slot, rfp::kLastZ);
    // Reaching the rest height exactly does not count, but leaving it does, so a float that stops
    // on it for a tick splashes once and not twice.
    const bool crossed = (z < rest && rest <= last) || (z > rest && rest >= last);
    if (!crossed) return;
    push_moby_event(ctx, 0, 0, slot);
    const uint32_t s = rand_next(ctx.seed);
    const int32_t n = formats::ps2_scale_frames(ctx.game.frame_time_factor, 20);
    // Below a frame-time factor of 0.025 the period scales to 0: no cooldown.
    const int32_t next = n > 0 ? n + wrapping_cast<int32_t>((s & 0x7fffffffu) % wrapping_cast<uint32_t>(n)) : 0;
    riding_put_i32(t, slot, rfp::kSplashWait, next);
}

}  // namespace

void riding_floats_rock(uint64_t slot, MobyArray& table) {
    // The pose depends on the counter alone: at 0 the x tilt is its base and the y tilt one degree
    // above its base. The unequal factors 0.75 and 0.89 keep the two axes out of step.
    const float c = static_cast<float>(riding_i32(table, slot, rfp::kCounter));
    MobyRecord& m = table[slot];
    const float x = riding_f32(table, slot, rfp::kBaseX) +
                    host::sin_f32(host::truncating_turn_wrap(0.75f * c)) * kRidingFloatDegree;
    const float y = riding_f32(table, slot, rfp::kBaseY) +
                    host::cos_f32(host::truncating_turn_wrap(0.89f * c)) * kRidingFloatDegree;
    m.rotation.x = f(riding_checked(x));
    m.rotation.y = f(riding_checked(y));
}

std::array<float, 3> rotate_between_eulers(const std::array<float, 3>& point, const std::array<float, 3>& body,
                                           const std::array<float, 3>& old_rotation,
                                           const std::array<float, 3>& new_rotation) {
    const auto mo = euler_matrix_f64(old_rotation), mn = euler_matrix_f64(new_rotation);
    const std::array<double, 3> d{double{point[0] - body[0]}, double{point[1] - body[1]}, double{point[2] - body[2]}};
    // transpose(M(old)) d, then M(new) of it.
    std::array<double, 3> back{};
    // Reading mo by columns applies its transpose, which undoes the old rotation and leaves the
    // point in the body's own frame. If the new rotation is the old one plus half a turn in z, a
    // point one unit along x from an unrotated body ends one unit on the other side.
    for (size_t i = 0; i < 3; ++i) at(back, i) = mo[0][i] * d[0] + mo[1][i] * d[1] + mo[2][i] * d[2];
    std::array<float, 3> out{};
    for (size_t i = 0; i < 3; ++i) {
        const double turned = at(mn, i)[0] * back[0] + at(mn, i)[1] * back[1] + at(mn, i)[2] * back[2];
        at(out, i) = static_cast<float>(turned) + at(body, i);
    }
    return out;
}

void riding_carry_hero(ServicesContext& ctx, uint64_t slot, const std::array<float, 3>& old_rotation,
                       const std::array<float, 3>& new_rotation, float height) {
    const Ps2Vec& hp = ctx.hero.position;
    const RidingVec3 p{creature_host::finite_or_limit(h(hp.x)), creature_host::finite_or_limit(h(hp.y)),
                       creature_host::finite_or_limit(h(hp.z))};
    const MobyRecord& m = ctx.table[slot];
    const RidingVec3 body{h(m.position.x), h(m.position.y), h(m.position.z)};
    const RidingVec3 q = rotate_between_eulers(p, body, old_rotation, new_rotation);
    // The refresh comes before the write so that it cannot overwrite the offset. The hero's
    // position itself is not changed here.
    HeroSnapshot& s = hero_snapshot_refresh(ctx);
    s.copied_vectors[1] = {f(q[0] - p[0]), f(q[1] - p[1]), f(q[2] - p[2] + height), hp.w};
}

void riding_floats_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    // The block must reach its full length before anything below reads or writes the float's
    // fields.
    pvar_extend(t, slot, rfp::kBlock);
    // Position and rotation are copied before the state runs, because the motion record below
    // needs the values from before the move.
    const Ps2Vec old_position = t[slot].position;
    const RidingVec3 old_rotation = riding_rotation(t[slot]);
    // The signal is taken in whatever state the float is. Moving scene_state on to 3 makes it
    // count once; otherwise the delay would be reloaded every tick and never run out.
    if (t[slot].scene_state == 2) {
        t[slot].state = rfs::kDelay;
        t[slot].scene_state = 3;
        riding_put_i32(t, slot, rfp::kCounter, creature_host::pvar_u8(t, slot, rfp::kDelay));
    }
    bool kept = true;
    switch (t[slot].state) {
        case rfs::kStart: kept = riding_start(ctx, slot); break;
        case rfs::kAfloat: riding_afloat(ctx, slot); break;
        case rfs::kDelay: riding_delay(ctx, slot); break;
        case rfs::kSinking: kept = riding_sinking(ctx, slot); break;
        case rfs::kUnder: riding_under(ctx, slot); break;
        case rfs::kBobbing: riding_bobbing(ctx, slot); break;
        default: break;
    }
    // A despawned float must not be touched again, so its splash test and motion record are
    // skipped.
    if (!kept) return;
    // The state is read again after the switch, so a float that began bobbing this tick is tested
    // too.
    if (t[slot].state == rfs::kBobbing) riding_splash(ctx, slot);
    const MobyRecord& m = t[slot];
    // This has to follow the splash test, which compares the new height with the one stored a tick
    // earlier.
    riding_put(t, slot, rfp::kLastZ, h(m.position.z));
    const std::array<Ps2Float, 4> moved{f(h(m.position.x) - h(old_position.x)), f(h(m.position.y) - h(old_position.y)),
                                        f(h(m.position.z) - h(old_position.z)), f(h(m.position.w) - h(old_position.w))};
    trigger_record_store(t[slot].pvars, rfp::kMotion, moved, {f(old_rotation[0]), f(old_rotation[1]), f(old_rotation[2])},
                         {m.rotation.x, m.rotation.y, m.rotation.z});
}

}  // namespace qz::game
