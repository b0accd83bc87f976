// The level-3 moving platform (see mover.hpp).
#include "qz-game/src/moby_update/classes/units/ravazi/mover.hpp"

#include <optional>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_runtime/trigger_records.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/racer_helpers.hpp"

namespace qz::game {

namespace {

namespace rm = ravazi_mover_pvar;
using host_words::f;
using host_words::h;

float mover_f32(const MobyArray& t, uint64_t slot, uint64_t at) { return h(pvar_read_word(t, slot, at)); }
void mover_set_f32(MobyArray& t, uint64_t slot, uint64_t at, float v) { pvar_write_f32(t, slot, at, f(v)); }
int32_t mover_i32(const MobyArray& t, uint64_t slot, uint64_t at) {
    return wrapping_cast<int32_t>(pvar_read_u32(t, slot, at));
}
// The byte is read as signed, so the 0xFF written by mover_start comes back as -1 and 0x01 as 1;
// the sign tests in the glide and the run depend on this.
int8_t mover_direction(const MobyArray& t, uint64_t slot) {
    return wrapping_cast<int8_t>(t[slot].pvars[rm::kDirection]);
}

float mover_gap(float dx, float dy, float dz) { return host::sqrt_f32(dx * dx + dy * dy + dz * dz); }
float mover_gap(const Ps2Vec& a, const Ps2Vec& b) {
    return mover_gap(h(b.x) - h(a.x), h(b.y) - h(a.y), h(b.z) - h(a.z));
}

// One scaled number serves twice: it is the duration of a glide leg and the countdown that
// ravazi_mover_pause stores.
int32_t mover_leg_ticks(const ServicesContext& ctx, const MobyArray& t, uint64_t slot) {
    return formats::ps2_scale_frames(ctx.game.frame_time_factor,
                                     wrapping_cast<int32_t>(pvar_read_u32(t, slot, rm::kPauseFrames)));
}

// Leaves the voice word as it was. Both callers go on to ravazi_mover_pause, which sets it to -1.
void mover_stop_voice(ServicesContext& ctx, uint64_t slot) {
    const int32_t voice = mover_i32(ctx.table, slot, rm::kVoice);
    if (voice == -1 || ctx.sound == nullptr) return;
    ctx.sound->release_voice(wrapping_cast<uint32_t>(voice), wrapping_cast<uint32_t>(slot));
}

// Runs on each tick of state 0, so scale, position, direction and point are written again until
// the start delay has run out; only then are the glide's values prepared and state 1 entered.
void mover_start(ServicesContext& ctx, uint64_t slot, const PathPoints& path, int32_t leg) {
    MobyArray& t = ctx.table;
    MobyRecord& m = t[slot];
    pvar_write_u32(t, slot, rm::kVoice, 0xFFFFFFFFu);
    m.scale = f(ctx.classes.template_scale(m.class_id) * mover_f32(t, slot, rm::kScaleFactor));
    const bool from_first = pvar_read_u32(t, slot, rm::kStartEnd) != 0;
    m.pvars[rm::kDirection] = from_first ? 0xFF : 0x01;
    m.position = from_first ? path.front() : path.back();
    pvar_write_u32(t, slot, rm::kPoint, from_first ? 0u : static_cast<uint32_t>(path.size() - 1));
    if (pvar_countdown_u32(t, slot, rm::kStartDelay) == 0) return;
    const float length = mover_gap(path.front(), path.back());
    mover_set_f32(t, slot, rm::kLength, length);
    pvar_write_u32(t, slot, rm::kLegTicks, 0);
    // Squared in 64 bits, because a leg of 50000 ticks would already overflow 32.
    const int64_t squared = int64_t{leg} * int64_t{leg};
    // Half the length has to be covered in half the leg from rest: L/2 = a(T/2)^2/2, hence a =
    // 4L/T^2. A length of 100 over 20 ticks gives a = 1, and tick 10 then lies at 100 * 1 / 2 =
    // 50.
    mover_set_f32(t, slot, rm::kAcceleration, length * 4.0f / static_cast<float>(squared));
    m.state = 1;
}

// The position is worked out from the leg tick each time, not added up, so rounding errors do not
// gather over a leg.
void mover_glide(ServicesContext& ctx, uint64_t slot, const PathPoints& path, int32_t leg) {
    MobyArray& t = ctx.table;
    if (t[slot].class_id != kRavaziMoverSilentClass) {
        const int32_t voice = mover_i32(t, slot, rm::kVoice);
        // Without a sound service a stored voice counts as still playing, so the event is not
        // pushed again on each tick. A start that yields -1 is tried again on the next tick.
        const bool ended = voice == -1 || (ctx.sound != nullptr && !ctx.sound->voice_owned(wrapping_cast<uint32_t>(voice),
                                                                                            wrapping_cast<uint32_t>(slot)));
        if (ended) {
            const int32_t started = push_moby_event_ex(ctx, 0, 4, slot, kRavaziMoverSoundClass);
            pvar_write_u32(t, slot, rm::kVoice, wrapping_cast<uint32_t>(started));
        }
    }
    // Added as unsigned, where wrapping is defined; a signed overflow would not be.
    const int32_t d = wrapping_cast<int32_t>(pvar_read_u32(t, slot, rm::kLegTicks) + 1u);
    pvar_write_u32(t, slot, rm::kLegTicks, wrapping_cast<uint32_t>(d));
    const float length = mover_f32(t, slot, rm::kLength);
    const float a = mover_f32(t, slot, rm::kAcceleration);
    float s = 0.0f;
    if (d >= leg) {
        // The leg's end: exactly the full length. A leg of no ticks (no
        // pause length) would otherwise divide by zero and throw the
        // platform to infinity; it now reaches the end at once.
        s = length;
    } else if (d > leg / 2) {
        // The braking half mirrors the first: it subtracts what the remaining ticks would cover.
        // With length 100, leg 20 and a = 1, tick 5 lies at 12.5 and tick 15 at 100 - 12.5 = 87.5.
        const int64_t left = int64_t{leg} - int64_t{d};
        s = length - static_cast<float>(left * left) * a / 2.0f;
    } else {
        s = static_cast<float>(int64_t{d} * int64_t{d}) * a / 2.0f;
    }
    // Direction -1 runs the same profile from the last point to the first: 12.5 of 100 becomes
    // 87.5.
    if (mover_direction(t, slot) < 0) s = length - s;
    const Ps2Vec& from = path.front();
    const Ps2Vec& to = path.back();
    const float span = mover_gap(from, to);
    // When the first and last points coincide there is no line to follow; the position stays and
    // the division by zero is avoided, while the leg still counts on to its pause.
    if (span != 0.0f) {
        Ps2Vec& p = t[slot].position;
        const float k = s / span;
        p.x = f(h(from.x) + (h(to.x) - h(from.x)) * k);
        p.y = f(h(from.y) + (h(to.y) - h(from.y)) * k);
        p.z = f(h(from.z) + (h(to.z) - h(from.z)) * k);
        p.w = f(h(from.w) + (h(to.w) - h(from.w)) * k);
    }
    if (d < leg) return;
    t[slot].pvars[rm::kDirection] = wrapping_cast<uint8_t>(static_cast<int32_t>(-mover_direction(t, slot)));
    // Has to come before the pause, which overwrites the voice word and with it the only handle
    // for the release.
    mover_stop_voice(ctx, slot);
    ravazi_mover_pause(ctx, slot, 2);
}

// Needs a path that is not empty, since the count is a divisor; ravazi_mover_update checks this
// first.
void mover_run(ServicesContext& ctx, uint64_t slot, const PathPoints& path) {
    MobyArray& t = ctx.table;
    const int64_t count = static_cast<int64_t>(path.size());
    const int8_t direction = mover_direction(t, slot);
    // The second remainder keeps the index in range for negative sums too. With 5 points, point 0
    // and direction -1 give 4, and point 4 with direction 1 gives 0.
    const int64_t next = ((count + mover_i32(t, slot, rm::kPoint) + direction) % count + count) % count;
    const int64_t end = direction < 0 ? 0 : count - 1;
    const bool loops = pvar_read_u32(t, slot, rm::kLoops) != 0;
    const Ps2Vec& goal = path[static_cast<size_t>(next)];
    // A looping run slows before each point, the other kind only near the end of the path it is
    // heading for.
    const Ps2Vec& measure = path[static_cast<size_t>(loops ? next : end)];
    const float cruise = mover_f32(t, slot, rm::kCruise);
    const float braking = mover_f32(t, slot, rm::kBraking);
    // The factor is 1/60, turning the cruise speed per second into a step per tick: 6 becomes 0.1.
    const float target = mover_gap(t[slot].position, measure) < braking ? 0.008333334f : 0.016666668f * cruise;
    // The largest speed change per tick, v^2/(2s) in tick units: it takes the platform from cruise
    // speed to rest within the braking distance. Cruise 6 and braking 3 give about 0.00167, so 0.1
    // is reached from rest in about 60 ticks.
    const float most = cruise * cruise / braking * 0.0002777778f * 0.5f;
    float speed = mover_f32(t, slot, rm::kSpeed);
    if (target - speed > most) speed += most;
    else if (speed - target > most) speed -= most;
    else speed = target;
    mover_set_f32(t, slot, rm::kSpeed, speed);
    Ps2Vec& p = t[slot].position;
    float sx = h(goal.x) - h(p.x), sy = h(goal.y) - h(p.y), sz = h(goal.z) - h(p.z);
    const float length = mover_gap(sx, sy, sz);
    // The step is cut to the speed only while the goal is farther away than that; otherwise the
    // whole remainder is taken, which lands on the goal without overshooting.
    if (length > speed) {
        const float k = speed / length;
        sx *= k;
        sy *= k;
        sz *= k;
    }
    // The fourth component is not eased: it takes the goal's value in one step.
    const Ps2Vec step{f(sx), f(sy), f(sz), f(h(goal.w) - h(p.w))};
    pvar_write_vec4(t, slot, rm::kStep, step);
    p = {f(h(p.x) + sx), f(h(p.y) + sy), f(h(p.z) + sz), f(h(p.w) + h(step.w))};
    // Tested after the move and with a margin of two steps, so at speed 0.1 the point counts as
    // reached within 0.2. The comparison is strict: at speed 0 no point is reached.
    if (!(mover_gap(p, goal) < 2.0f * speed)) return;
    pvar_write_u32(t, slot, rm::kPoint, static_cast<uint32_t>(next));
    // A run without looping passes through the points before the end; a looping one comes to the
    // pause test at each point it reaches.
    if (next != end && !loops) return;
    if (wrapping_cast<int32_t>(pvar_read_u32(t, slot, rm::kPauseFrames)) < 1) return;
    mover_stop_voice(ctx, slot);
    ravazi_mover_pause(ctx, slot, 4);
}

}  // namespace

// Does not release a playing voice, so mover_stop_voice has to run first. State 2 leads back to
// the glide and state 4 to the run.
uint32_t ravazi_mover_pause(ServicesContext& ctx, uint64_t slot, uint8_t state) {
    MobyArray& t = ctx.table;
    const uint32_t countdown = wrapping_cast<uint32_t>(mover_leg_ticks(ctx, t, slot));
    pvar_write_u32(t, slot, rm::kPause, countdown);
    pvar_write_u32(t, slot, rm::kVoice, 0xFFFFFFFFu);
    t[slot].state = state;
    return countdown;
}

void ravazi_mover_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    if (t[slot].pvars.size() < rm::kBlock) return;
    // Taken before the state code moves anything; the movement record at the end is the difference
    // from these.
    const Ps2Vec before = t[slot].position;
    const Ps2Vec turned = t[slot].rotation;
    const int32_t leg = mover_leg_ticks(ctx, t, slot);
    const int32_t index = mover_i32(t, slot, rm::kPath);
    const bool valid = index >= 0 && static_cast<uint64_t>(index) < ctx.game.path_table.size() &&
                       !ctx.game.path_table[static_cast<size_t>(index)].empty();
    if (!valid) {
        if (t[slot].state < 5) bump_named_counter(ctx.game, kRavaziMoverNoPathNote);
    } else {
        const PathPoints path = ctx.game.path_table[static_cast<size_t>(index)];
        switch (t[slot].state) {
            case 0: mover_start(ctx, slot, path, leg); break;
            case 1: mover_glide(ctx, slot, path, leg); break;
            case 2:
                if (pvar_countdown_u32(t, slot, rm::kPause) != 0) {
                    // Without this reset the glide would find the old tick count at the leg's end
                    // and finish the next leg at once.
                    pvar_write_u32(t, slot, rm::kLegTicks, 0);
                    t[slot].state = 1;
                }
                break;
            case 3: mover_run(ctx, slot, path); break;
            case 4:
                // The run speed is left alone by the pause, so the run goes on from the speed it
                // had.
                if (pvar_countdown_u32(t, slot, rm::kPause) != 0) t[slot].state = 3;
                break;
            default: break;
        }
    }
    const MobyRecord& m = t[slot];
    // Stored in pauses and without a valid path as well, where the displacement is zero; otherwise
    // the record would keep the last movement.
    trigger_record_store(t[slot].pvars, rm::kRide,
                         {f(h(m.position.x) - h(before.x)), f(h(m.position.y) - h(before.y)),
                          f(h(m.position.z) - h(before.z)), f(h(m.position.w) - h(before.w))},
                         {turned.x, turned.y, turned.z}, {m.rotation.x, m.rotation.y, m.rotation.z});
}

}  // namespace qz::game
