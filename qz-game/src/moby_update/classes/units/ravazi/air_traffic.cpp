// The level-3 air traffic and its exhaust puffs (see air_traffic.hpp).
#include "qz-game/src/moby_update/classes/units/ravazi/air_traffic.hpp"

#include <algorithm>
#include <bit>
#include <optional>
#include <vector>

#include "qz-game/src/cameras/console_vectors.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/particle_requests.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/flyer.hpp"
#include "qz-game/src/moby_update/creature/effects.hpp"
#include "qz-game/src/moby_update/scheduler/moby_routines.hpp"
#include "qz-game/src/moby_update/services/groups.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/path_helpers.hpp"
#include "qz-game/src/moby_update/services/racer_helpers.hpp"
#include "qz-game/src/moby_update/services/sound_fx.hpp"
#include "qz-game/src/moby_update/services/spawn_helpers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/moby_update/story/story_flags.hpp"
#include "qz-game/src/particles/colour_blend.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace at_pv = ravazi_air_traffic_pvar;
namespace pf_pv = ravazi_air_puff_pvar;
using host_words::f;
using host_words::h;
using AtVec = std::array<float, 4>;

constexpr float kDegree = 0.017453292f;
constexpr uint16_t kAirFlagHidden = 0x0001, kAirFlagNoDraw = 0x0040, kAirFlagShown = 0x1000;

float rf(const MobyArray& t, uint64_t slot, uint64_t o) { return h(pvar_read_word(t, slot, o)); }
void wf(MobyArray& t, uint64_t slot, uint64_t o, float v) { pvar_write_f32(t, slot, o, f(v)); }
int32_t ri32(const MobyArray& t, uint64_t slot, uint64_t o) { return std::bit_cast<int32_t>(pvar_read_u32(t, slot, o)); }
void wi32(MobyArray& t, uint64_t slot, uint64_t o, int32_t v) { pvar_write_u32(t, slot, o, std::bit_cast<uint32_t>(v)); }
int16_t ri16(const MobyArray& t, uint64_t slot, uint64_t o) { return std::bit_cast<int16_t>(pvar_read_u16(t, slot, o)); }
// Keeps the low 16 bits without clamping, and ri16 reads them back signed: 40000 written here
// comes back as -25536.
void wi16(MobyArray& t, uint64_t slot, uint64_t o, int32_t v) {
    pvar_write_u16(t, slot, o, static_cast<uint16_t>(wrapping_cast<uint32_t>(v) & 0xFFFFu));
}
uint8_t ru8(const MobyArray& t, uint64_t slot, uint64_t o) { return at(t[slot].pvars, o); }
AtVec host_vec(const Ps2Vec& v) { return {h(v.x), h(v.y), h(v.z), h(v.w)}; }
Ps2Vec ps2_vec(const AtVec& v) { return {f(v[0]), f(v[1]), f(v[2]), f(v[3])}; }
AtVec rv(const MobyArray& t, uint64_t slot, uint64_t o) { return host_vec(pvar_read_vec4(t, slot, o)); }
void wv(MobyArray& t, uint64_t slot, uint64_t o, const AtVec& v) { pvar_write_vec4(t, slot, o, ps2_vec(v)); }

float len3(float x, float y, float z) { return host::sqrt_f32(x * x + y * y + z * z); }
// Two zeros give angle 0 by rule, so a craft that has not moved between two ticks gets a defined
// direction.
float angle_of(float y, float x) { return (y == 0.0f && x == 0.0f) ? 0.0f : host::atan2_f32(y, x); }

// Scales a nominal tick count by the frame time factor. Durations pass through here so that they
// last the same time at another frame rate.
int32_t frames(const ServicesContext& ctx, int32_t n) { return formats::ps2_scale_frames(ctx.game.frame_time_factor, n); }

float camera_distance(const ServicesContext& ctx, const MobyRecord& m) {
    return len3(h(m.position.x) - h(ctx.view_position.x), h(m.position.y) - h(ctx.view_position.y),
                h(m.position.z) - h(ctx.view_position.z));
}

// Gives null for a negative index, -1 included, and for one past the table. The result points into
// the game's own path table, so a change made through it is seen by every craft on that path.
PathPoints* path_of(GameState& game, int32_t path) {
    if (path < 0 || static_cast<uint64_t>(path) >= game.path_table.size()) return nullptr;
    return &at(game.path_table, static_cast<uint64_t>(path));
}

// An index outside the path gives the zero vector instead of reading out of range.
AtVec point_of(std::span<const Ps2Vec> points, int64_t i) {
    if (i < 0 || static_cast<uint64_t>(i) >= points.size()) return {};
    return host_vec(at(points, static_cast<uint64_t>(i)));
}

// The top bit of the path mode marks an open path; with the bit clear the last point joins back to
// the first.
bool looped(const MobyArray& t, uint64_t slot) { return (ru8(t, slot, at_pv::kPathMode) & 0x80) == 0; }

// Tells the shared flyer code where this craft's block keeps each value that flyer_path_start
// needs. The entries are positional, so their order must match FlyerStartLayout.
const FlyerStartLayout kRavaziAirStartLayout{
    at_pv::kPoint, at_pv::kPhaseByte, at_pv::kClearA, at_pv::kStartDistance, at_pv::kStartHeading,
    at_pv::kClearB, at_pv::kStanding, at_pv::kProgress, at_pv::kTension, at_pv::kBias, at_pv::kEndTangent,
    at_pv::kStartPoint, at_pv::kEndPoint, at_pv::kRollRate, at_pv::kPitchRate, at_pv::kSideOffset,
    at_pv::kInitByteC, at_pv::kWobbleAmplitude, at_pv::kWobblePhase, at_pv::kComputed};

// An index past the largest (n - 1 on a loop, 0 on an open path) becomes its
// remainder.
int32_t wrap_index(int32_t i, int32_t largest) {
    // On a loop of five points the largest index is 4, so 5 becomes 5 % 5 = 0 and the craft starts
    // the round again.
    if (i > largest) return i % strict_add(largest, 1);
    return i;
}

// The spawn mark's 16 bits are read as a signed distance, which the view tests below use as their
// range.
float draw_distance(const MobyRecord& m) { return static_cast<float>(std::bit_cast<int16_t>(m.spawn_mark)); }

// An always active craft never counts as unseen, and without a view every other craft does.
// Otherwise a sphere of radius 7 about the position is tested against the view.
bool unseen_of(const ServicesContext& ctx, const MobyRecord& m) {
    if (m.always_active != 0) return false;
    if (ctx.view == nullptr) return true;
    const Ps2Vec sphere{m.position.x, m.position.y, m.position.z, f(7.0f)};
    return sphere_outside_view(*ctx.view, f(draw_distance(m)), sphere);
}

bool engine_class(uint16_t c) { return c == 75 || (c >= 115 && c <= 120); }
bool horn_class(uint16_t c) { return c == 51 || c == 64 || c == 75 || c == 115 || c == 116 || c == 118 || c == 119; }

// A negative voice means that none is held. Without a sound system a held voice counts as playing,
// so engine_loop does not ask for another one.
bool voice_playing(ServicesContext& ctx, uint64_t slot, int32_t voice) {
    if (voice < 0) return false;
    if (ctx.sound == nullptr) return true;
    return ctx.sound->voice_owned(wrapping_cast<uint32_t>(voice), wrapping_cast<uint32_t>(slot));
}

// Keeps one engine sound running for the classes that have one, and stores its voice in the block
// so that ravazi_air_traffic_stop_engine can release it.
void engine_loop(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    if (t[slot].state == 0) {
        // Before set-up the block's voice word is not yet a voice of this craft, so it is made
        // "none" before anything can test or release it.
        wi32(t, slot, at_pv::kVoice, -1);
        return;
    }
    // Each craft checks its voice one tick in eight, and neighbouring slots take different ticks:
    // slot 1 checks when the frame's low three bits are 0, slot 4 when they are 3.
    if (((wrapping_sub(slot, uint64_t{1}) ^ ctx.frame) & 7u) != 0) return;
    const uint16_t c = t[slot].class_id;
    // A craft hidden after a hit stays silent, since its countdown is not zero; the loop can start
    // again once that reaches 0.
    if (pvar_read_u16(t, slot, at_pv::kHidden) != 0 || voice_playing(ctx, slot, ri32(t, slot, at_pv::kVoice)) ||
        !engine_class(c))
        return;
    const int32_t sound = (c == 117 || c == 120) ? 0 : 1;
    wi32(t, slot, at_pv::kVoice, push_moby_event(ctx, sound, 4, slot));
}

// Runs the horn's countdown. 0xFFFF asks for a first wait from the block's own range, 2 or more
// counts down, and 0 or 1 is the moment to sound and draw the next wait.
void horn(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    if (!horn_class(t[slot].class_id)) return;
    const uint16_t c = pvar_read_u16(t, slot, at_pv::kHorn);
    int32_t lo = 0, hi = 0;
    if (c == 0xFFFF) {
        lo = ri16(t, slot, at_pv::kHornMin);
        // The second block value is a width and not an upper bound: a minimum of 100 and an extra
        // of 50 draw between 100 and 150.
        hi = lo + ri16(t, slot, at_pv::kHornExtra);
    } else if (c >= 2) {
        pvar_write_u16(t, slot, at_pv::kHorn, static_cast<uint16_t>(c - 1));
        return;
    } else {
        pvar_write_u16(t, slot, at_pv::kHorn, 0);
        const float d = camera_distance(ctx, t[slot]);
        // The horn sounds between 15 and 90 units from the camera. Outside that range this turn is
        // skipped and not put off, because a new wait is drawn either way.
        if (d > 15.0f && d < 90.0f) push_moby_event(ctx, 0, 0, slot);
        lo = frames(ctx, 2200);
        hi = frames(ctx, 2200) + frames(ctx, 1000);
    }
    const int32_t drawn = ps2_rand_range(ctx.seed, lo, hi);
    wi16(t, slot, at_pv::kHorn, frames(ctx, drawn));
}

// ---- State 0 ---------------------------------------------------------------------------

void initialise(ServicesContext& ctx, uint64_t slot) {
    // Prepares the craft and chooses its next state: 1 to fly, 2 when there is no usable path, 3
    // when the block asks for a wait first.
    MobyArray& t = ctx.table;
    t[slot].flags |= kAirFlagShown;
    const int32_t path = ri32(t, slot, at_pv::kPath);
    PathPoints* points = path_of(ctx.game, path);
    if (points != nullptr && !points->empty()) {
        const AtVec a = host_vec(points->front()), b = host_vec(points->back());
        // A last point within half a unit of the first only closes the ring, which the index wrap
        // already does; kept, it would add a tiny extra segment. It is removed from the shared
        // path table itself.
        if (len3(a[0] - b[0], a[1] - b[1], a[2] - b[2]) < 0.5f) points->pop_back();
    }
    t[slot].activation_distance = 255;
    pvar_write_u8(t, slot, at_pv::kInitByteA, 1);
    pvar_write_u8(t, slot, at_pv::kInitByteB, 37);
    for (uint64_t o : {at_pv::kSideOffset, at_pv::kUpOffset}) {
        const float v = rf(t, slot, o);
        // An offset above 500 is not a distance but a request for a random one, in thousandths:
        // 2000 draws between -2 and 2 units. Smaller values are used as they stand.
        if (v > 500.0f) {
            const float r = rand_float_host(ctx.seed, -1.0f, 1.0f);
            wf(t, slot, o, (v * r) / 1000.0f);
        }
    }
    // An index of -1 is the ordinary way to have no path, so it is not counted, unlike the other
    // indices out of range below.
    if (path == -1) {
        t[slot].state = 2;
        return;
    }
    if (points == nullptr) {
        bump_named_counter(ctx.game, kRavaziAirTrafficBadPath);
        t[slot].state = 2;
        return;
    }
    // A path without points (or one point, dropped as its own end) has no
    // segment to fly: it rests as no path until it has points.
    if (points->empty()) {
        t[slot].state = 2;
        return;
    }
    // The curve is prepared before the wait is looked at, so state 3 can go straight on to state 1
    // without coming back here.
    flyer_path_start(ctx, slot, kRavaziAirStartLayout, path, *points, looped(t, slot));
    if (ri16(t, slot, at_pv::kWait) > 0) {
        t[slot].state = 3;
        return;
    }
    pvar_write_u16(t, slot, at_pv::kHidden, 0);
    t[slot].state = 1;
}

// ---- State 1 ---------------------------------------------------------------------------

void fly(ServicesContext& ctx, uint64_t slot, bool unseen) {
    // Moves the craft one step along a Hermite curve between two path points, with the progress
    // running from 0 to 1 on each segment. It then turns the craft, places it, and runs its
    // exhaust and its damage.
    MobyArray& t = ctx.table;
    const int32_t path = ri32(t, slot, at_pv::kPath);
    PathPoints* points = path_of(ctx.game, path);
    if (points == nullptr || points->empty()) return;
    // The position is taken before anything moves it, because the exhaust below needs the whole
    // movement of this tick, side offset included.
    const AtVec p0 = host_vec(t[slot].position);
    const int32_t n = saturating_cast<int32_t>(static_cast<double>(points->size()));
    const bool loop = looped(t, slot);
    const int32_t largest = loop ? n - 1 : 0;
    const float tension = rf(t, slot, at_pv::kTension), bias = rf(t, slot, at_pv::kBias);

    float progress = rf(t, slot, at_pv::kProgress);
    if (progress >= 1.0f) {
        // The part beyond 1 is carried into the next segment, so 1.03 starts it at 0.03 and the
        // craft does not hesitate at a path point.
        progress = progress - 1.0f;
        const int32_t k = wrap_index(strict_add(ri32(t, slot, at_pv::kPoint), 1), largest);
        wi32(t, slot, at_pv::kPoint, k);
        const AtVec end_tangent = flyer_path_tangent(n, loop, *points, k, 1, tension, bias);
        const AtVec end_point = point_of(*points, wrap_index(strict_add(k, 1), largest));
        // The old end becomes the new start, so this copy and the one for the points must come
        // before their ends are overwritten. The shared tangent keeps the direction smooth across
        // the joint.
        wv(t, slot, at_pv::kStartTangent, rv(t, slot, at_pv::kEndTangent));
        wv(t, slot, at_pv::kEndTangent, end_tangent);
        wv(t, slot, at_pv::kStartPoint, rv(t, slot, at_pv::kEndPoint));
        wv(t, slot, at_pv::kEndPoint, end_point);
        wf(t, slot, at_pv::kProgress, progress);
    }

    const AtVec start = rv(t, slot, at_pv::kStartPoint), end = rv(t, slot, at_pv::kEndPoint);
    const AtVec t0 = rv(t, slot, at_pv::kStartTangent), t1 = rv(t, slot, at_pv::kEndTangent);
    const float phase = rf(t, slot, at_pv::kWobblePhase);
    // The speed swings about its base value: a base of 0.5 and an amplitude of 0.1 give 0.4 to 0.6
    // units a tick. The phase advances by the wobble rate, which is in degrees.
    const float v = host::sin_f32(phase) * rf(t, slot, at_pv::kWobbleAmplitude) + rf(t, slot, at_pv::kSpeed);
    wf(t, slot, at_pv::kWobblePhase, flyer_wrap(phase + rf(t, slot, at_pv::kWobbleRate) * kDegree));
    float step = 0.0f, tt = 0.0f;
    const bool one_point = start[0] == end[0] && start[1] == end[1] && start[2] == end[2] && t0[0] == 0.0f &&
                           t0[1] == 0.0f && t0[2] == 0.0f && t1[0] == 0.0f && t1[1] == 0.0f && t1[2] == 0.0f;
    const bool pass = start[3] == 0.0f || one_point;
    if (pass) {
        // A segment of no arc length (two points in one place) would step by
        // an infinite amount and leave the craft at NaN for good, and one
        // whose summed chords are only rounding by a huge one: it is passed
        // at once, the craft at its end.
        tt = 1.0f;
        step = 1.0f - progress;
    } else {
        // The start point's fourth word is the segment's length, so this turns units into a share
        // of the segment: 0.5 units on a length of 20 is 0.025, or 40 ticks for the whole segment.
        step = v / start[3];
        tt = progress + step;
    }
    const AtVec curve = flyer_hermite(start, t0, t1, end, tt);
    // The point computed last tick is where the craft stands now, and the new one lies a step
    // ahead. Their difference gives the direction of flight, so the craft faces where it will go
    // next.
    const AtVec before = rv(t, slot, at_pv::kComputed);
    wv(t, slot, at_pv::kStanding, before);
    wv(t, slot, at_pv::kComputed, {curve[0], curve[1], curve[2], start[3]});

    MobyRecord& m = t[slot];
    const float dx = curve[0] - before[0], dy = curve[1] - before[1], dz = curve[2] - before[2];
    if (unseen) {
        // Out of view the craft takes its heading at once, with no roll or pitch, and the gradual
        // turning below is left out.
        m.rotation = {f(0.0f), f(0.0f), f(angle_of(dy, dx)), f(0.0f)};
    } else {
        float roll = h(m.rotation.x), pitch = h(m.rotation.y), heading = h(m.rotation.z);
        const float offset = static_cast<float>(ri16(t, slot, at_pv::kYawOffset)) * kDegree;
        const float target = flyer_wrap(angle_of(dy, dx) + offset);
        // The heading closes a fixed share of the gap each tick: a divisor of 10 and a gap of 0.5
        // radians turn it by 0.05. The divisor comes from the block and must not be zero.
        const float s = (1.0f / rf(t, slot, at_pv::kYawDivisor)) * flyer_wrap(target - heading);
        heading = flyer_wrap(heading + s);

        const float flat = host::sqrt_f32(dx * dx + dy * dy);
        const float rise = angle_of(dz, flat);
        // Pitch is the negative of the climb angle. A craft rising as fast as it moves forward has
        // a rise of 0.785 and so aims for a pitch of -0.785.
        const float pd = flyer_wrap(-rise - pitch);
        const float pr = flyer_turn_step(rf(t, slot, at_pv::kPitchTurnRate), rf(t, slot, at_pv::kPitchRate), pd);
        // The turn rate is kept in the block because the next tick's step starts from it; the roll
        // rate below works the same way.
        wf(t, slot, at_pv::kPitchRate, pr);
        pitch = flyer_wrap(pitch + pr);

        // Roll follows this tick's heading step. With a step of 0.05, factors of 8 and 0.5 and no
        // roll yet, the first value is 0.4 and the second (0 - 0.4) * 0.5 = -0.2, which becomes
        // the roll aimed for.
        const float w1 = ravazi_air_traffic_truncating_wrap(s * rf(t, slot, at_pv::kBankFirst));
        const float w2 = ravazi_air_traffic_truncating_wrap(flyer_wrap(roll - w1) * rf(t, slot, at_pv::kBankSecond));
        const float rd = flyer_wrap(w2 - roll);
        const float rr = flyer_turn_step(rf(t, slot, at_pv::kRollTurnRate), rf(t, slot, at_pv::kRollRate), rd);
        wf(t, slot, at_pv::kRollRate, rr);
        roll = flyer_wrap(roll + rr);
        m.rotation.x = f(roll);
        m.rotation.y = f(pitch);
        m.rotation.z = f(heading);
    }

    // A passed segment is marked complete, so the next tick moves on to the following one with
    // nothing carried over.
    wf(t, slot, at_pv::kProgress, pass ? 1.0f : progress + step);
    m.position = ps2_vec(before);
    // The stored curve point stays free of the side offset, which is added to the position alone.
    // Otherwise the offset would bend the direction worked out from that point next tick.
    if (!unseen) flyer_apply_offset(t, slot, at_pv::kSideOffset);
    const AtVec now = host_vec(t[slot].position);
    // The exhaust comes before the damage, so a craft hit this tick still gives off its exhaust
    // before it is hidden.
    ravazi_air_traffic_exhaust(ctx, slot, {now[0] - p0[0], now[1] - p0[1], now[2] - p0[2], now[3] - p0[3]}, unseen);
    ravazi_air_traffic_hit(ctx, slot, unseen);
}

void no_path(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    // The craft stays here until its index names a path with points; an
    // index out of range would otherwise count itself every other tick.
    const PathPoints* points = path_of(ctx.game, ri32(t, slot, at_pv::kPath));
    // State 0 runs the whole set-up again, which the curve needs before the craft can fly.
    if (points != nullptr && !points->empty()) t[slot].state = 0;
    // engine_loop has already run this tick and may have started a voice, so the resting craft
    // releases it here.
    ravazi_air_traffic_stop_engine(ctx, slot);
}

// Counts the wait down and hands over to flight. A wait of 3 returns at 2 and at 1, then reaches 0
// and sets state 1, and the first flying tick is the one after.
void wait(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    const int32_t w = ri16(t, slot, at_pv::kWait);
    if (w != 0) {
        // A negative wait is treated as 1, so it ends on this tick instead of counting further
        // down.
        const int32_t left = std::max(w, 1) - 1;
        wi16(t, slot, at_pv::kWait, left);
        if (left > 0) return;
    }
    t[slot].state = 1;
}

// ---- Exhaust ---------------------------------------------------------------------------

constexpr uint32_t kParticleGrey = 0x80808080u;
constexpr uint32_t kParticleSecond = 0x808080u;

// One kind of exhaust burst. The speed is the random spread in units a second, the base is the
// share of the craft's own movement that the particles keep, and the limit is the camera distance
// beyond which the burst is left out.
struct ParticleSet {
    int32_t count;
    float speed;
    float base;
    float size;
    uint32_t colour;
    int32_t life;
    float limit;
};
constexpr ParticleSet kSetA{10, 0.6f, 0.7f, 105000.0f, kParticleGrey, 35, 75.0f};
constexpr ParticleSet kSetA118{15, 1.2f, 0.5f, 168000.0f, kParticleGrey, 45, 90.0f};
// Class 116 emits without a distance test, so the limit of 0 here is not read.
constexpr ParticleSet kSet116{2, 0.15f, 0.35f, 84000.0f, 0x8040C0F0u, 20, 0.0f};

AtVec scaled(const AtVec& v, float k) { return {v[0] * k, v[1] * k, v[2] * k, v[3] * k}; }

void set_particles(ServicesContext& ctx, uint64_t slot, const ParticleSet& s, const AtVec& moved,
                   const uint32_t* joints, uint32_t joint_count) {
    ravazi_air_traffic_particles(ctx, slot, s.count, joints, joint_count, s.speed, scaled(moved, s.base), s.size,
                                 s.colour, s.life);
}

}  // namespace

float ravazi_air_traffic_truncating_wrap(float v) { return host::truncating_turn_wrap(v); }

void ravazi_air_traffic_stop_engine(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    const int32_t voice = ri32(t, slot, at_pv::kVoice);
    if (voice != -1 && ctx.sound != nullptr)
        ctx.sound->release_voice(wrapping_cast<uint32_t>(voice), wrapping_cast<uint32_t>(slot));
    // The voice is forgotten even without a sound system, so engine_loop can ask for a new one
    // later and a released voice is not released twice.
    wi32(t, slot, at_pv::kVoice, -1);
}

// Puts a whole group into a short wait when none of its members can be seen. The first living
// member decides for all, so the test is made once a tick for each group.
void ravazi_air_traffic_group_pause(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    const MobyRecord& m = t[slot];
    // 255 means no group. A craft still to be set up and one already waiting do not start a pause.
    if (m.group == 255 || m.state == 0 || m.state == 3) return;
    std::vector<uint64_t> members;
    for (uint64_t s : group_members(ctx, m.group))
        if (s < t.size() && t[s].state < 128) members.push_back(s);
    if (members.empty() || members.front() != slot) return;
    if (ctx.view != nullptr) {
        // The bounds are stored in 1/1024 units and are scaled back for the view test: 7168
        // becomes 7 units.
        const Ps2Float k = f(1.0f / 1024.0f);
        for (uint64_t s : members) {
            const Ps2Vec& b = t[s].bounds;
            const Ps2Vec sphere{formats::ps2_mul(b.x, k), formats::ps2_mul(b.y, k), formats::ps2_mul(b.z, k),
                                formats::ps2_mul(b.w, k)};
            // One member in view is enough to keep the whole group flying.
            if (!sphere_outside_view(*ctx.view, f(draw_distance(t[s])), sphere)) return;
        }
    }
    const int32_t wait_ticks = frames(ctx, 5);
    for (uint64_t s : members) {
        t[s].state = 3;
        // A member with too short a block for the wait field still changes state, but gets no
        // countdown written.
        if (t[s].pvars.size() > 339) wi16(t, s, at_pv::kWait, wait_ticks);
    }
}

// Runs one tick: the group's pause, the engine and horn sounds, then the routine for the craft's
// state. The visibility is tested once at the start and handed down, so flight, exhaust and damage
// agree on it.
void ravazi_air_traffic_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    const bool unseen = unseen_of(ctx, t[slot]);
    if (t[slot].pvars.size() < at_pv::kBlock) return;
    // The state of the tick is the one the craft came in with: a leader that
    // pauses its group still flies this tick, so a group out of view moves
    // one tick in every pause.
    const uint8_t state = t[slot].state;
    ravazi_air_traffic_group_pause(ctx, slot);
    engine_loop(ctx, slot);
    horn(ctx, slot);
    switch (state) {
        case 0: initialise(ctx, slot); break;
        case 1: fly(ctx, slot, unseen); break;
        case 2: no_path(ctx, slot); break;
        case 3: wait(ctx, slot); break;
        default: break;
    }
}

// Answers a hit with bolts, a blast, debris and a sound, then runs the countdown that keeps the
// craft hidden. The craft goes on along its path meanwhile, since its state does not change.
void ravazi_air_traffic_hit(ServicesContext& ctx, uint64_t slot, bool unseen) {
    MobyArray& t = ctx.table;
    if (const std::optional<uint8_t> entry = damage_current_entry(t, ctx.game.damage_table, slot)) {
        const DamageRecord& r = at(ctx.game.damage_table.records, *entry);
        const uint32_t bits = wrapping_cast<uint32_t>(r.hit_kind);
        // A hit counts only with one of the masked kind bits set; source kind 2 and the byte pair
        // 2 and 1 are ignored.
        if ((bits & 0x00A30000u) != 0 && r.source_kind != 2 && !(r.byte_a == 2 && r.byte_b == 1)) {
            MobyRecord& m = t[slot];
            Ps2Vec e = m.position;
            if (m.class_id == 75) {
                const float heading = h(m.rotation.z);
                // Class 75 explodes 2.747 units behind its centre along its heading: at heading 0
                // the blast is moved by -2.747 in x and 0 in y.
                e.x = f(h(e.x) + -2.747f * host::cos_f32(heading));
                e.y = f(h(e.y) + -2.747f * host::sin_f32(heading));
            }
            // This hit bit raises the two bolt amounts from 3 and 5 to 10 and 20.
            const bool rich = (bits & 0x00800000u) != 0;
            moby_routines(ctx).neighbours->drop_bolts(ctx, slot, rich ? 10 : 3, rich ? 20 : 5, 2, -1);
            // The countdown is set before the lower part of this routine reads it, so the craft
            // disappears in the tick of the hit.
            pvar_write_u16(t, slot, at_pv::kHidden, static_cast<uint16_t>(frames(ctx, 600)));
            static constexpr ExplosionRecord kBlast{0.0f, 0.0f, 4.0f, 2.0f, 100000.0f, 3.0f, 15.0f, 20, 3, 4, 1, -1, 1};
            explode_at(ctx, kBlast, slot, e, 0);
            const uint16_t c = t[slot].class_id;
            if ((c >= 115 && c <= 120) || c == 132) {
                static constexpr std::array<std::array<uint16_t, 3>, 7> kDebris = {{{1705, 1706, 1707},
                                                                                    {1708, 1709, 1710},
                                                                                    {1711, 1712, 1713},
                                                                                    {1714, 1715, 1716},
                                                                                    {1717, 1718, 1719},
                                                                                    {1720, 1721, 1722},
                                                                                    {1724, 1726, 1727}}};
                // Rows follow the class number, so 117 takes row 2 (1711 to 1713), and 132 takes
                // the last row. A new class needs its own row and a place in the test above.
                const size_t row = c == 132 ? 6 : static_cast<size_t>(c - 115);
                for (uint16_t piece : at(kDebris, row)) {
                    const int32_t life = frames(ctx, 90);
                    const MobyRecord& craft = t[slot];
                    // Each piece flies off at 0.075 units a tick along the first three matrix
                    // words, with 0.08 more upwards.
                    Ps2Vec velocity{f(0.075f * h(craft.matrix[0])), f(0.075f * h(craft.matrix[1])),
                                    f(0.075f * h(craft.matrix[2]) + 0.08f), f(0.075f * h(craft.matrix[3]))};
                    Ps2Vec spin{};
                    spawn_moby_spread(ctx, slot, piece, craft.position, craft.rotation, life, 0, velocity, spin,
                                      Ps2Vec{});
                }
            } else if (c == 795) {
                story_flag_raise(ctx, 4);
            }
            moby_play_sound(ctx, 0, 0, slot);
        }
    }
    // The hit is cleared even when it was ignored, so the same entry is not looked at again next
    // tick.
    t[slot].damage_slot = 255;
    const uint16_t g = pvar_read_u16(t, slot, at_pv::kHidden);
    if (g == 0) return;
    pvar_write_u16(t, slot, at_pv::kHidden, g < 2 ? 0 : static_cast<uint16_t>(g - 1));
    MobyRecord& m = t[slot];
    if (!unseen || g > 1) {
        m.kept_in_grid = 0;
        m.flags |= kAirFlagHidden | kAirFlagNoDraw;
        ravazi_air_traffic_stop_engine(ctx, slot);
        t[slot].flags &= static_cast<uint16_t>(~kAirFlagShown);
        return;
    }
    // The mask clears the hidden, no-draw and shown bits (0x1041) together, then the shown bit is
    // set again; the other flags are kept.
    m.flags = static_cast<uint16_t>((m.flags & 0xEFBEu) | kAirFlagShown);
    // Hiding set the grid value to 0, so it is taken back from the class's spawn template.
    const std::optional<MobySpawnTemplate> tpl = ctx.classes.class_spawn_template(m.class_id);
    m.kept_in_grid = tpl ? tpl->kept_in_grid : 0;
}

// Gives off exhaust by class: timed particle bursts, puffs that are mobies of their own, or a
// steady stream. A hidden craft gives off none.
void ravazi_air_traffic_exhaust(ServicesContext& ctx, uint64_t slot, const AtVec& moved, bool unseen) {
    MobyArray& t = ctx.table;
    const uint16_t c = t[slot].class_id;
    if ((t[slot].flags & kAirFlagHidden) != 0 || c < 75 || c > 132) return;
    const float speed = len3(moved[0], moved[1], moved[2]);
    static constexpr uint32_t kJoint0[] = {0};
    if (c == 115 || c == 117 || c == 118 || c == 120 || c == 132) {
        if (unseen) return;
        const uint8_t left = ru8(t, slot, at_pv::kExhaustCountdown);
        if (left > 0) pvar_write_u8(t, slot, at_pv::kExhaustCountdown, static_cast<uint8_t>(left - 1));
        // The byte was read before it was lowered, so 2 stores 1 and stops here, while 1 stores 0
        // and goes on to a burst.
        if (left > 1) return;
        const ParticleSet& set = c == 118 ? kSetA118 : kSetA;
        // A craft moving two thirds of a unit a tick or more, or one too far away, skips the
        // burst, but the next wait is drawn all the same.
        if (speed < 0.6666667f && camera_distance(ctx, t[slot]) < set.limit) set_particles(ctx, slot, set, moved, kJoint0, 1);
        const int32_t drawn = ps2_rand_range(ctx.seed, frames(ctx, 7), frames(ctx, 20));
        pvar_write_u8(t, slot, at_pv::kExhaustCountdown, static_cast<uint8_t>(wrapping_cast<uint32_t>(drawn) & 0xFFu));
        return;
    }
    if (c == 75 || c == 119) {
        // This countdown is set to a puff's lifetime at each spawn, so it stays above zero while a
        // puff may still be alive.
        uint8_t puff = ru8(t, slot, at_pv::kPuffCountdown);
        if (puff > 0) pvar_write_u8(t, slot, at_pv::kPuffCountdown, --puff);
        // Living puffs take their place from this craft's joint, so the work goes on out of view
        // until the last one has ended.
        if (unseen && puff == 0) return;
        uint8_t exhaust = ru8(t, slot, at_pv::kExhaustCountdown);
        if (exhaust > 0) pvar_write_u8(t, slot, at_pv::kExhaustCountdown, --exhaust);
        // The joint must be stored before a puff is spawned, because the spawn copies its position
        // from the block, and every tick after that for the puffs to follow.
        if (exhaust == 0 || puff != 0) wv(t, slot, at_pv::kJoint0, moby_joint_world(ctx, slot, 0));
        if (exhaust != 0) return;
        if (speed < 0.6666667f && camera_distance(ctx, t[slot]) < 90.0f) {
            const uint32_t full = c == 75 ? 12448u : 41024u;
            const uint32_t end = c == 75 ? 37024u : 41088u;
            ravazi_air_traffic_spawn_puff(ctx, 0.041666668f, 0.15f, slot, full, end, frames(ctx, 50));
            pvar_write_u8(t, slot, at_pv::kPuffCountdown, static_cast<uint8_t>(frames(ctx, 50) & 0xFF));
        }
        // A puff every 13 ticks with a life of 50 leaves about four in the air at once. The count
        // is stored in one byte.
        pvar_write_u8(t, slot, at_pv::kExhaustCountdown, static_cast<uint8_t>(frames(ctx, 13) & 0xFF));
        return;
    }
    if (c == 116 && !unseen) {
        static constexpr uint32_t kJoints01[] = {0, 1};
        // While in view, two particles leave every tick, one from each joint, at any speed or
        // distance.
        set_particles(ctx, slot, kSet116, moved, kJoints01, 2);
    }
}

// Sends out particles from the given joints in turn, each in a random direction on top of the base
// movement. The joint count must not be zero, as it divides the index.
void ravazi_air_traffic_particles(ServicesContext& ctx, uint64_t slot, int32_t count, const uint32_t* joints,
                                  uint32_t joint_count, float speed, const AtVec& base, float size, uint32_t colour,
                                  int32_t life_frames) {
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t joint = joints[static_cast<uint32_t>(i) % joint_count];
        const AtVec j = moby_joint_world(ctx, slot, joint);
        // The two angles are drawn in separate statements to fix their order; swapping them would
        // change every later result from the shared seed.
        const float a1 = h(ps2_rand_angle(ctx.seed));
        const float a2 = h(ps2_rand_angle(ctx.seed));
        // Turns units a second into units a tick: 0.6 becomes 0.01. The three products below then
        // form a vector of just that length.
        const float s = speed * 0.016666668f;
        const float c2 = host::cos_f32(a2);
        Type22Request p;
        for (size_t k = 0; k < 4; ++k) p.words[k] = f(j[k]).bits;
        p.words[4] = f(host::cos_f32(a1) * c2 * s + base[0]).bits;
        p.words[5] = f(host::sin_f32(a1) * c2 * s + base[1]).bits;
        p.words[6] = f(host::sin_f32(a2) * s + base[2]).bits;
        p.words[7] = f(base[3]).bits;
        p.words[8] = f(size).bits;
        p.words[9] = colour;
        p.words[10] = kParticleSecond;
        p.words[11] = wrapping_cast<uint32_t>(frames(ctx, life_frames));
        spawn_particle_type22(ctx, p);
    }
}

// Spawns one puff at the craft's stored joint and returns 1, or 0 when no slot could be taken. In
// that case nothing is drawn from the seed here.
int32_t ravazi_air_traffic_spawn_puff(ServicesContext& ctx, float growth, float scale_factor, uint64_t craft,
                                      uint32_t colour_full, uint32_t colour_end, int32_t life) {
    const SlotSpawn spawned = spawn_moby(ctx, kRavaziAirPuffClass);
    if (!spawned.taken) return 0;
    const float roll = h(ps2_rand_angle(ctx.seed));
    MobyArray& t = ctx.table;
    const uint64_t p = spawned.slot;
    MobyRecord& puff = t[p];
    puff.activation_distance = 255;
    puff.always_active = 1;
    puff.spawn_mark = 127;
    puff.scale = f(scale_factor * h(puff.scale));
    if (puff.pvars.size() < pf_pv::kBlock) pvar_extend(t, p, pf_pv::kGrownBlock);
    // The puff keeps the craft's slot number and looks the craft up again every tick.
    wi32(t, p, pf_pv::kCraft, wrapping_cast<int32_t>(craft));
    t[p].position = pvar_read_vec4(t, craft, at_pv::kJoint0);
    t[p].rotation = t[craft].rotation;
    t[p].rotation.x = f(roll);
    pvar_write_u32(t, p, pf_pv::kColourEnd, colour_end);
    // The ticks left and the whole life start equal; the puff's fade is their ratio, so both must
    // be set.
    pvar_write_u16(t, p, pf_pv::kLeft, static_cast<uint16_t>(wrapping_cast<uint32_t>(life) & 0xFFFFu));
    wf(t, p, pf_pv::kGrowth, growth);
    pvar_write_u16(t, p, pf_pv::kLife, static_cast<uint16_t>(wrapping_cast<uint32_t>(life) & 0xFFFFu));
    pvar_write_u32(t, p, pf_pv::kColourFull, colour_full);
    // The lowest byte goes to the first colour channel: 12448 gives 160, 48 and 0.
    for (size_t k = 0; k < 3; ++k) t[p].colour[k] = static_cast<uint8_t>((colour_full >> (8 * k)) & 0xFFu);
    // The grid is refreshed last, once the puff has its final position and scale.
    moby_refresh_grid(ctx.game, t, ctx.classes, p);
    return 1;
}

void ravazi_air_puff_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    if (t[slot].pvars.size() < pf_pv::kBlock) return;
    const uint16_t left = pvar_read_u16(t, slot, pf_pv::kLeft);
    // A life of 50 gives 49 moving ticks, and the puff is removed on the 50th.
    if (left < 2) {
        pvar_write_u16(t, slot, pf_pv::kLeft, 0);
        despawn_moby(ctx, slot);
        return;
    }
    pvar_write_u16(t, slot, pf_pv::kLeft, static_cast<uint16_t>(left - 1));
    const int32_t c = ri32(t, slot, pf_pv::kCraft);
    // The life was already lowered above, so a puff without a usable craft stands still but still
    // ends on time.
    if (c < 0 || static_cast<uint64_t>(c) >= t.size()) return;
    const uint64_t craft = static_cast<uint64_t>(c);
    if (t[craft].pvars.size() < at_pv::kBlock) return;
    MobyRecord& p = t[slot];
    p.rotation.y = t[craft].rotation.y;
    p.rotation.z = t[craft].rotation.z;
    // The distance grows by a fixed amount a tick: at 0.041666668 the puff falls back one unit in
    // 24 ticks.
    const float d = rf(t, slot, pf_pv::kDistance) + rf(t, slot, pf_pv::kGrowth);
    wf(t, slot, pf_pv::kDistance, d);
    const float y = h(p.rotation.y), z = h(p.rotation.z);
    const AtVec j = rv(t, craft, at_pv::kJoint0);
    // The puff is placed afresh from the craft's joint, back along the craft's present heading and
    // pitch, so the whole trail swings round when the craft turns.
    p.position = {f(j[0] - d * host::cos_f32(y) * host::cos_f32(z)), f(j[1] - d * host::cos_f32(y) * host::sin_f32(z)),
                  f(j[2] - d * host::sin_f32(y)), f(j[3])};
    // The puff rolls by five degrees a tick.
    p.rotation.x = f(flyer_wrap(h(p.rotation.x) + 0.08726647f));
    // The share of life left runs from 49/50 = 0.98 on the first tick down to 0.02. The stored
    // life must not be zero.
    const float w = static_cast<float>(ri16(t, slot, pf_pv::kLeft)) / static_cast<float>(ri16(t, slot, pf_pv::kLife));
    const uint32_t rgb = rgba_lerp_ps2(f(w), pvar_read_u32(t, slot, pf_pv::kColourEnd),
                                       pvar_read_u32(t, slot, pf_pv::kColourFull));
    for (size_t k = 0; k < 3; ++k) p.colour[k] = static_cast<uint8_t>((rgb >> (8 * k)) & 0xFFu);
    // The alpha fades with the life left, from about 125 on the first tick to about 2 on the last.
    p.alpha = static_cast<uint8_t>(wrapping_cast<uint32_t>(saturating_cast<int32_t>(w * 128.0f)) & 0xFFu);
    // Growth compounds, so 49 ticks at 1.02 make the puff about 2.6 times its starting size.
    p.scale = f(h(p.scale) * 1.02f);
}

}  // namespace qz::game
