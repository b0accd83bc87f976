// The level-5 lift pad (see lift_pad.hpp).
#include "qz-game/src/moby_update/classes/units/rorive/lift_pad.hpp"

#include <array>
#include <cstring>

#include "qz-formats/src/level/shapes.hpp"
#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_runtime/trigger_records.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace lpp = lift_pad_pvar;
using host_words::f;
using host_words::h;

// Drives the pad through boarding, travel and waiting, with one handler for each pair of mirrored
// states. Position comes from a single progress value between 0 and 1, from which both height and
// heading are worked out. The rider byte links the handlers: waiting stores the coming travel
// state in it, boarding moves that into the state byte once the screen has faded, and travel reads
// it to choose speeds and camera work. The tick notes the pose before the handler runs and writes
// the motion record from the difference afterwards.
constexpr float kLiftPadCentre = 0.5f;
// A whole fade takes eight ticks: seven steps reach 0.931, and the eighth is within a step of 1
// and lands on it.
constexpr float kLiftPadFadeStep = 0.133f;
constexpr float kLiftPadPitch = 0.7853982f;
constexpr float kLiftPadArrived = 0.01f;
constexpr float kLiftPadArrivalSpeed = 0.00125f;
constexpr uint8_t kLiftPadRiding = 1;

float lift_pad_f32(const MobyArray& t, uint64_t slot, uint64_t at) { return h(pvar_read_word(t, slot, at)); }
void lift_pad_put(MobyArray& t, uint64_t slot, uint64_t at, float v) { pvar_write_f32(t, slot, at, f(v)); }
int32_t lift_pad_i32(const MobyArray& t, uint64_t slot, uint64_t at) {
    return wrapping_cast<int32_t>(pvar_read_u32(t, slot, at));
}

// A packed colour (red in the lowest byte) as the record's four bytes.
std::array<uint8_t, 4> lift_pad_colour(uint32_t w) {
    return {static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8), static_cast<uint8_t>(w >> 16),
            static_cast<uint8_t>(w >> 24)};
}

float lift_pad_flat_gap(const Ps2Vec& a, const Ps2Vec& b) {
    const float dx = h(a.x) - h(b.x), dy = h(a.y) - h(b.y);
    return host::sqrt_f32(dx * dx + dy * dy);
}

// The hero stands on this pad and was not just placed.
bool lift_pad_stood_on(const ServicesContext& ctx, uint64_t slot) {
    return ctx.hero.ground_hit_kind == 1 && ctx.hero.ground_hit_moby == slot && ctx.hero.ground_hold == 0;
}
bool lift_pad_centred(const ServicesContext& ctx, uint64_t slot) {
    return lift_pad_flat_gap(ctx.hero.position, ctx.table[slot].position) < kLiftPadCentre;
}

// Has to be repeated on each boarding and ridden tick, as both callers do. Only the low 16 bits of
// the path word are passed on, so -1 goes out as 0xFFFF.
void lift_pad_attach(ServicesContext& ctx, uint64_t slot) {
    const uint32_t path = pvar_read_u32(ctx.table, slot, lpp::kPath);
    hero_snapshot_refresh(ctx).two_words = {1, static_cast<uint16_t>(path & 0xFFFFu)};
}

// The fade value on toward `to` by one step (onto it once within a step),
// shown on the screen.
void lift_pad_fade(ServicesContext& ctx, uint64_t slot, float to) {
    float v = lift_pad_f32(ctx.table, slot, lpp::kFade);
    const float gap = to - v;
    // Landing exactly on the target matters, because boarding compares the stored fade with 1.0
    // for equality.
    if ((gap < 0.0f ? -gap : gap) < kLiftPadFadeStep) v = to;
    else v += gap > 0.0f ? kLiftPadFadeStep : -kLiftPadFadeStep;
    lift_pad_put(ctx.table, slot, lpp::kFade, v);
    ctx.game.fade_level = f(v);
}

// 3.5 behind the pad along its row 0 and 5 above it.
std::array<float, 3> lift_pad_camera_point(const MobyRecord& m) {
    const float rx = h(m.matrix[0]), ry = h(m.matrix[1]), rz = h(m.matrix[2]);
    const float len = host::sqrt_f32(rx * rx + ry * ry + rz * rz);
    float bx = 0.0f, by = 0.0f, bz = 0.0f;
    // Dividing by the row's length keeps the distance at 3.5 whatever the matrix scale. A zero row
    // gives no offset backwards, leaving the point straight above the pad.
    if (len != 0.0f) {
        const float k = -3.5f / len;
        bx = rx * k;
        by = ry * k;
        bz = rz * k;
    }
    return {h(m.position.x) + bx, h(m.position.y) + by, h(m.position.z) + bz + 5.0f};
}

// Packs the word 1 and three floats, as raw bits, into the 16 bytes a scene request takes.
std::array<uint8_t, 16> lift_pad_record(float a, float b, float c) {
    std::array<uint8_t, 16> r{};
    const uint32_t words[4] = {1u, f(a).bits, f(b).bits, f(c).bits};
    std::memcpy(r.data(), words, sizeof(words));
    return r;
}

void lift_pad_loop_sound(ServicesContext& ctx, uint64_t slot) {
    const int32_t voice = lift_pad_i32(ctx.table, slot, lpp::kVoice);
    // With a sound system the test is whether this pad still owns the voice, so a loop that was
    // lost is started again. Without one, a stored number counts as playing, which keeps the event
    // from being pushed every tick.
    const bool plays = ctx.sound != nullptr
                           ? ctx.sound->voice_owned(wrapping_cast<uint32_t>(voice), wrapping_cast<uint32_t>(slot))
                           : voice != -1;
    if (plays) return;
    pvar_write_u32(ctx.table, slot, lpp::kVoice, wrapping_cast<uint32_t>(push_moby_event(ctx, 0, 4, slot)));
}

void lift_pad_stop_sound(ServicesContext& ctx, uint64_t slot) {
    const int32_t voice = lift_pad_i32(ctx.table, slot, lpp::kVoice);
    if (voice == -1) return;
    // The voice is released only while this pad owns it, so a number that has passed to another
    // moby is left alone. The word goes back to -1 either way, which makes a second call harmless.
    if (ctx.sound != nullptr &&
        ctx.sound->voice_owned(wrapping_cast<uint32_t>(voice), wrapping_cast<uint32_t>(slot)))
        ctx.sound->release_voice(wrapping_cast<uint32_t>(voice), wrapping_cast<uint32_t>(slot));
    pvar_write_u32(ctx.table, slot, lpp::kVoice, 0xFFFFFFFFu);
}

// Gives the heading for progress 1. With no cuboid index, level record or matching shape it
// returns the fallback, which the caller sets to the start heading, so the pad then travels
// without turning.
float lift_pad_end_heading(const ServicesContext& ctx, uint64_t slot, float fallback) {
    const int32_t n = lift_pad_i32(ctx.table, slot, lpp::kCuboid);
    if (n < 0 || !ctx.game.shared_level_record) return fallback;
    const formats::LevelShape* c =
        formats::level_shape(ctx.game.shared_level_record->shapes, formats::ShapeKind::Cuboid, n);
    return c == nullptr ? fallback : formats::shape_euler(*c)[2];
}

// One travel tick for both directions, state 2 toward progress 1 and state 3 toward 0. It moves
// progress and speed, derives the pose from them, and on arrival chooses the waiting state by
// whether the hero is aboard.
void lift_pad_move(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    MobyRecord& m = t[slot];
    const bool to_a = m.state == 2;
    const float goal = to_a ? 1.0f : 0.0f;
    lift_pad_loop_sound(ctx, slot);
    const float top = lift_pad_f32(t, slot, lpp::kHeightA), bottom = lift_pad_f32(t, slot, lpp::kHeightB);
    const float span = top - bottom;
    // Rates for an empty pad, in progress per tick: at the top rate of a sixtieth the whole way
    // takes at least 60 ticks, however far apart the ends are.
    float a = 0.0002777778f, v = 0.016666668f;
    const bool aboard = m.scene_state != 0;
    float progress = lift_pad_f32(t, slot, lpp::kProgress);
    float speed = lift_pad_f32(t, slot, lpp::kSpeed);
    if (aboard) {
        lift_pad_attach(ctx, slot);
        lift_pad_fade(ctx, slot, 0.0f);
        // Taken before the pad moves, so the camera record uses the pose left by the previous
        // tick.
        const std::array<float, 3> p = lift_pad_camera_point(m);
        scene_request_1(ctx, lift_pad_record(p[0], p[1], p[2]), lift_pad_record(0.0f, kLiftPadPitch, h(m.rotation.z)));
        // Dividing by the span turns height rates into progress rates, so a ridden pad moves at
        // most 0.1 units a tick. With ends 12 apart that is about 0.0083 of progress, or at least
        // 120 ticks for the trip.
        a = 0.0016666669f / span;
        v = 0.10000001f / span;
    }
    if (aboard && span == 0.0f) {
        // Ends at one height: the ridden rates would be infinite and the
        // height NaN; the pad is at the other end at once.
        progress = goal;
        speed = 0.0f;
    } else {
        seek_with_braking(goal, a, a, v, progress, speed);
    }
    lift_pad_put(t, slot, lpp::kProgress, progress);
    lift_pad_put(t, slot, lpp::kSpeed, speed);
    // Worked out afresh from progress instead of being added up, so rounding cannot pile up. With
    // ends at 20 and 8, a progress of 0.5 gives 14.
    m.position.z = f(span * progress + bottom);
    const float h0 = lift_pad_f32(t, slot, lpp::kHeadingB);
    const float h1 = lift_pad_end_heading(ctx, slot, h0);
    // The difference is wrapped before it is scaled, so headings on either side of the wrap do not
    // cause a nearly full turn: from 3.0 to -3.0 the pad turns about 0.28, not 6.
    m.rotation.z = f(wrap_angle(h0 + wrap_angle(h1 - h0) * progress));
    const float off = progress - goal;
    if (!((off < 0.0f ? -off : off) < kLiftPadArrived)) return;
    // Read by lift_pad_arrived, which holds back a return ride until this has run out.
    pvar_write_u32(t, slot, lpp::kCountdown,
                   wrapping_cast<uint32_t>(formats::ps2_scale_frames(ctx.game.frame_time_factor, 120)));
    lift_pad_stop_sound(ctx, slot);
    // The speed word is kept for the next trip, so what remains of it is limited here.
    lift_pad_put(t, slot, lpp::kSpeed, limited_clamp(speed, kLiftPadArrivalSpeed));
    if (aboard) m.state = to_a ? 6 : 7;
    else m.state = to_a ? 4 : 5;
}

void lift_pad_wait(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    lift_pad_blink(t, slot);
    MobyRecord& m = t[slot];
    const bool at_a = m.state == 4;
    // Stepping on the centre starts a ride to the opposite end: from A the rider byte gets 3, from
    // B it gets 2. The fade must start from 0 for the boarding handler to count it up.
    if (lift_pad_stood_on(ctx, slot) && lift_pad_centred(ctx, slot)) {
        push_moby_event(ctx, 1, 0, slot);
        if (lift_pad_i32(t, slot, lpp::kPath) != -1) lift_pad_circle_path(ctx, slot);
        m.colour = lift_pad_colour(kLiftPadMovingTint);
        m.scene_state = at_a ? 3 : 2;
        m.state = 1;
        lift_pad_put(t, slot, lpp::kFade, 0.0f);
        return;
    }
    const float d = lift_pad_flat_gap(m.position, ctx.hero.position);
    const float other = lift_pad_f32(t, slot, at_a ? lpp::kHeightB : lpp::kHeightA);
    const float dz = h(ctx.hero.ground_height) - other;
    // An empty pad is called over when the hero is more than 5 but less than 32 away and his
    // ground is within 2 of the other end. With the pad at 20, the other end at 8 and the hero's
    // ground at 9, it goes. Clearing the rider byte selects the empty rates.
    if (d > 5.0f && d < 32.0f && (dz < 0.0f ? -dz : dz) < 2.0f) {
        m.scene_state = 0;
        m.state = at_a ? 3 : 2;
    }
}

void lift_pad_board(ServicesContext& ctx, uint64_t slot) {
    lift_pad_attach(ctx, slot);
    lift_pad_fade(ctx, slot, 1.0f);
    MobyRecord& m = ctx.table[slot];
    // The camera is placed and the travel state entered only once the fade is complete.
    if (lift_pad_f32(ctx.table, slot, lpp::kFade) != 1.0f) return;
    const std::array<float, 3> p = lift_pad_camera_point(m);
    scene_request_0(ctx, {f(p[0]), f(p[1]), f(p[2])}, {f(0.0f), f(kLiftPadPitch), m.rotation.z}, 1, 0, 0);
    // The order matters: the rider byte still holds the travel state here and is overwritten by
    // the next line.
    m.state = m.scene_state;
    m.scene_state = kLiftPadRiding;
}

void lift_pad_arrived(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    lift_pad_stop_sound(ctx, slot);
    MobyRecord& m = t[slot];
    const bool at_a = m.state == 6;
    const bool centred = lift_pad_centred(ctx, slot);
    const uint32_t rest = wrapping_cast<uint32_t>(formats::ps2_scale_frames(ctx.game.frame_time_factor, 30));
    uint32_t count = pvar_read_u32(t, slot, lpp::kCountdown);
    // The count runs freely down to 30 scaled frames, and below that only while the hero is off
    // the centre. A hero who stays where he arrived is therefore not carried straight back; he has
    // to step aside first.
    if (wrapping_cast<int32_t>(count) > wrapping_cast<int32_t>(rest) || !centred) {
        count = wrapping_cast<int32_t>(count) > 0 ? count - 1 : 0;
        pvar_write_u32(t, slot, lpp::kCountdown, count);
    }
    // Checked before the countdown, so the hero can leave at any time, and the pad then becomes an
    // empty one at this end.
    if (ctx.hero.ground_hit_kind != 1 || ctx.hero.ground_hit_moby != slot) {
        scene_request_5(ctx, 0);
        m.state = at_a ? 4 : 5;
        return;
    }
    if (count != 0) return;
    lift_pad_blink(t, slot);
    if (lift_pad_stood_on(ctx, slot) && centred) {
        push_moby_event(ctx, 1, 0, slot);
        m.colour = lift_pad_colour(kLiftPadMovingTint);
        // Goes straight to travel without the boarding fade. The rider byte is still nonzero from
        // the trip here, so the ridden rates and camera apply again.
        m.state = at_a ? 3 : 2;
    }
}

}  // namespace

void lift_pad_blink(MobyArray& table, uint64_t slot) {
    const float angle = wrap_angle(lift_pad_f32(table, slot, lpp::kBlink) + 0.104719765f);
    lift_pad_put(table, slot, lpp::kBlink, angle);
    // The tint stays at 32 until the sine passes 0.8125 and reaches 128 at its peak, so the pad
    // shows a short flash in each 60-tick cycle instead of an even pulse.
    const int32_t e = saturating_cast<int32_t>((host::sin_f32(angle) * 4.0f - 3.0f) * 128.0f);
    const uint8_t g = static_cast<uint8_t>(e < 32 ? 32 : e > 128 ? 128 : e);
    table[slot].colour = {g, g, g, 0x80};
}

// Overwrites the level's path in place, so it has to run again whenever the pad boards at another
// height. With five points the angles are a quarter turn apart, and the last point meets the
// first.
void lift_pad_circle_path(ServicesContext& ctx, uint64_t slot) {
    const int32_t index = lift_pad_i32(ctx.table, slot, lpp::kPath);
    if (index < 0 || static_cast<uint64_t>(index) >= ctx.game.path_table.size()) return;
    PathPoints& path = ctx.game.path_table[static_cast<size_t>(index)];
    const size_t n = path.size();
    if (n == 0) return;
    const MobyRecord& m = ctx.table[slot];
    const float x = h(m.position.x), y = h(m.position.y);
    // One point has no step to take.
    const float step = n > 1 ? 6.28318f / static_cast<float>(n - 1) : 0.0f;
    float a = 0.0f;
    for (Ps2Vec& p : path) {
        p.x = f(x + 3.5f * host::cos_f32(a));
        p.y = f(y + 3.5f * host::sin_f32(a));
        p.z = m.position.z;
        a = wrap_angle(a + step);
    }
}

void rorive_lift_pad_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    if (t[slot].pvars.size() < lpp::kBlock) pvar_extend(t, slot, lpp::kBlock);
    // Both copies must be taken before the handler runs, since the motion record is built from the
    // change.
    const Ps2Vec before = t[slot].position;
    const Ps2Vec turned = t[slot].rotation;
    switch (t[slot].state) {
        case 0:
            // Each pad draws its own starting phase. The rotation it was placed with becomes the
            // heading for progress 0, and state 3 then brings it to that end from whatever
            // progress its block holds.
            pvar_write_f32(t, slot, lpp::kBlink, ps2_rand_angle(ctx.seed));
            pvar_write_u32(t, slot, lpp::kVoice, 0xFFFFFFFFu);
            pvar_write_f32(t, slot, lpp::kHeadingB, t[slot].rotation.z);
            t[slot].state = 3;
            break;
        case 1: lift_pad_board(ctx, slot); break;
        case 2:
        case 3: lift_pad_move(ctx, slot); break;
        case 4:
        case 5: lift_pad_wait(ctx, slot); break;
        case 6:
        case 7: lift_pad_arrived(ctx, slot); break;
        default: break;
    }
    const MobyRecord& m = t[slot];
    // Written in every state, so a pad at rest stores a zero position change and a hero on it is
    // not moved by an old one.
    trigger_record_store(t[slot].pvars, lpp::kRide,
                         {f(h(m.position.x) - h(before.x)), f(h(m.position.y) - h(before.y)),
                          f(h(m.position.z) - h(before.z)), f(h(m.position.w) - h(before.w))},
                         {turned.x, turned.y, turned.z}, {m.rotation.x, m.rotation.y, m.rotation.z});
}

}  // namespace qz::game
