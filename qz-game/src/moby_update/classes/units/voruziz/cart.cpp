// The level-14 cart "U502 685" (see cart.hpp).
#include "qz-game/src/moby_update/classes/units/voruziz/cart.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <optional>
#include <vector>

#include "qz-formats/src/numerics/ps2_vec.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_runtime/trigger_records.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/words.hpp"
#include "qz-game/src/moby_update/creature/region/level_tables.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/spline/spline.hpp"

namespace qz::game {

namespace {

namespace cpv = voruziz_cart_pvar;
namespace cst = voruziz_cart_state;
using host_words::f;
using host_words::h;

// Serves both as the cursor's step along the path and as the amount added to the travelled total
// in each riding update, so 15 updates cover one unit of path length.
constexpr float kRideStep = 0.06666667f;                                // 0x3D888889
constexpr Ps2Float kApproachGain = Ps2Float::from_bits(0x3B449BA6u);   // 0.003
constexpr Ps2Float kApproachDamping = Ps2Float::from_bits(0x3E4CCCCDu); // 0.2
constexpr float kStoppedSpeed = 0.001f;                                 // 0x3A83126F
constexpr float kBoardingReach = 1.0f;
constexpr float kLampReach = 40.0f;
constexpr float kLampStep = 0.10471976f;  // a thirtieth of a half turn
constexpr float kBlendKeep = 0.9f, kBlendTake = 0.1f;
constexpr int32_t kNoVoice = -1;
// Stands in for a stored sound parameter that is still negative, which is how start() marks it as
// unset.
constexpr int32_t kDefaultParameter = 1024;
// Boarding and stopping request the same sound; only the parameter differs, the full stored value
// on boarding and a third of it on stopping.
constexpr int32_t kRollSound = 0, kRollLoop = 4, kBoardSound = 1, kStopSound = 1;

// The outline's corners in the cart's frame: x along the first row of its
// matrix, y along the second.
constexpr std::array<std::array<uint32_t, 2>, kVoruzizCartOutlinePoints> kOutlineBits = {{
    {0xBFF17482u, 0x3FFB2746u}, {0x3FF17479u, 0x3FFB2746u}, {0x401DBCF5u, 0x3F80AD1Du},
    {0x402ABC0Eu, 0xBB8F42FFu}, {0x401DBCF9u, 0xBF81CBB4u}, {0x3FF17482u, 0xBFFB2746u},
    {0xBFF1748Au, 0xBFFB2746u}, {0xC01DBCFDu, 0xBF81CBABu}, {0xC02ABC0Eu, 0xBB8F42FFu},
    {0xC01DBCF9u, 0x3F80AD25u}, {0xBFF17482u, 0x3FFB2746u},
}};

using voruziz_words::i32_at;
using voruziz_words::put_i32;
using voruziz_words::f32_at;
// A console store: an infinite result kept as the largest value of its sign.
void put_stored_f32(MobyArray& t, uint64_t row, uint64_t at, float v) {
    pvar_write_f32(t, row, at, formats::ps2_to_ieee(f(v)));
}

// The path at the index, none when the index names none.
PathPoints* path_at(GameState& g, int32_t index) {
    if (index < 0 || static_cast<uint64_t>(index) >= g.path_table.size()) return nullptr;
    return &at(g.path_table, static_cast<uint64_t>(index));
}

// The cursor that parks the cart at the far end of a path: the last segment
// and the length in the fourth lane of its first point (0 when absent).
void park_at_far_end(MobyArray& t, uint64_t row, const PathPoints& points) {
    // With 5 points the cursor becomes segment 3, at the distance held in point 3's fourth lane.
    // voruziz_cart_spline_length writes those lanes, so it has to run on the path first; start()
    // does that for both splines.
    const int64_t n = static_cast<int64_t>(points.size());
    put_i32(t, row, cpv::kCursorSegment, wrapping_cast<int32_t>(n - 2));
    const int64_t k = std::max<int64_t>(n - 2, 0);
    const float w = k < n ? h(at(points, static_cast<uint64_t>(k)).w) : 0.0f;
    put_stored_f32(t, row, cpv::kCursorDistance, w);
}

void park_at_start(MobyArray& t, uint64_t row) {
    put_i32(t, row, cpv::kCursorSegment, 0);
    put_stored_f32(t, row, cpv::kCursorDistance, 0.0f);
}

// The spline in use: its path index, and the pvar offsets (not the values) of its length and of
// its end rotation.
struct Selected {
    int32_t index;
    uint64_t length_at;
    uint64_t end_rotation_at;
};
Selected selected(const MobyArray& t, uint64_t row) {
    // Only kSplineA picks the first set. Both kSplineB and kSplineBBoarded fall through to the
    // second.
    if (t[row].scene_state == voruziz_cart_mode::kSplineA) return {i32_at(t, row, cpv::kSplineA), cpv::kLengthA, cpv::kEndRotationA};
    return {i32_at(t, row, cpv::kSplineB), cpv::kLengthB, cpv::kEndRotationB};
}

// One damped lane: the current value moves by its speed, which follows the
// remaining difference (console arithmetic; both stored as console words).
void damped_lane(Ps2Float target, Ps2Float& current, Ps2Float& speed) {
    const Ps2Float t = formats::ps2_flush_zero(target);
    const Ps2Float c = formats::ps2_flush_zero(current);
    // The speed carries over between calls, so the caller must keep it next to the value it moves.
    // It is updated first and then added, which means a change of target already shows in this
    // step.
    Ps2Float v = formats::ps2_flush_zero(speed);
    const Ps2Float diff = formats::ps2_sub(t, c);
    formats::ps2_damped_step(diff, kApproachGain, kApproachDamping, Ps2Float{}, v);
    speed = formats::ps2_to_ieee(v);
    current = formats::ps2_to_ieee(formats::ps2_add(c, v));
}

// The lanes x, y, z of `value` toward the target, their speeds at `speeds`.
void approach_lanes(MobyArray& t, uint64_t row, const std::array<Ps2Float, 3>& target, std::array<Ps2Float*, 3> value,
                    uint64_t speeds) {
    for (uint64_t lane = 0; lane < 3; ++lane) {
        // The three speeds lie in consecutive 4-byte pvar words, so `speeds` must point at the x
        // one.
        Ps2Float v = pvar_read_word(t, row, speeds + 4 * lane);
        damped_lane(at(target, lane), *at(value, lane), v);
        pvar_write_f32(t, row, speeds + 4 * lane, v);
    }
}

// Pointers into the record itself, so approach_lanes moves the cart in place. The fourth lane is
// left out and keeps its value.
std::array<Ps2Float*, 3> position_lanes(MobyRecord& m) { return {&m.position.x, &m.position.y, &m.position.z}; }
std::array<Ps2Float*, 3> rotation_lanes(MobyRecord& m) { return {&m.rotation.x, &m.rotation.y, &m.rotation.z}; }

// Each colour byte a tenth of the way to the target, the low 8 bits kept.
void colour_blend(MobyRecord& m, const std::array<uint8_t, 4>& target) {
    for (uint64_t k = 0; k < 4; ++k) {
        // A byte of 48 heading for 128 computes to about 56 in one update and about 63 in the
        // next, so the colour eases over instead of jumping.
        const float v = static_cast<float>(at(m.colour, k)) * kBlendKeep + static_cast<float>(at(target, k)) * kBlendTake;
        at(m.colour, k) = static_cast<uint8_t>(wrapping_cast<uint32_t>(saturating_cast<int32_t>(v)) & 0xFFu);
    }
}

bool in_cuboid(const ServicesContext& ctx, int32_t cuboid) {
    // A negative index means the cart has no such zone, and is rejected before the box is looked
    // up.
    return cuboid >= 0 && point_in_hero_joint_box(ctx, ctx.hero.position, cuboid);
}

// Accepts every nonzero ground hit kind, which is looser than boarding in parked(), where the kind
// must be exactly 1.
bool hero_on(const ServicesContext& ctx, uint64_t row) { return ctx.hero.ground_hit_kind != 0 && ctx.hero.ground_hit_moby == row; }

void set_parameter(ServicesContext& ctx, int32_t voice, int32_t value) {
    if (ctx.sound != nullptr) ctx.sound->set_voice_first(wrapping_cast<uint32_t>(voice), wrapping_cast<uint32_t>(value));
}

// The rolling loop: a new request whenever the voice no longer plays for the
// cart; true when a new voice was obtained.
bool keep_rolling(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const int32_t voice = i32_at(t, row, cpv::kRollVoice);
    // Without a sound service ownership can't be asked, so a stored id other than -1 counts as
    // still playing and no new request is made in each update.
    const bool alive = ctx.sound != nullptr
                           ? ctx.sound->voice_owned(wrapping_cast<uint32_t>(voice), wrapping_cast<uint32_t>(row))
                           : voice != kNoVoice;
    if (alive) return false;
    const int32_t started = push_moby_event(ctx, kRollSound, kRollLoop, row);
    // The result is stored even when the request fails. The caller sets the parameter only after a
    // true return, since a new voice has not been given one yet.
    put_i32(t, row, cpv::kRollVoice, started);
    return started >= 0;
}

// The movement record: the move since the pose remembered before the state
// step (its fourth lane the position's), and the turn.
void store_movement(MobyArray& t, uint64_t row, const Ps2Vec& before, const std::array<Ps2Float, 3>& turned_from) {
    MobyRecord& m = t[row];
    // Call this after the lanes have moved: the difference is taken against the pose saved at the
    // top of the update, and an earlier call would record no move.
    const std::array<Ps2Float, 4> moved = {f(h(m.position.x) - h(before.x)), f(h(m.position.y) - h(before.y)),
                                           f(h(m.position.z) - h(before.z)), m.position.w};
    trigger_record_store(m.pvars, cpv::kMovement, moved, turned_from, xyz(m.rotation));
}

// First update of the cart: checks its paths, measures both splines, and parks it at the start of
// spline A with the direction set for an outward ride.
void start(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    MobyRecord& m = t[row];
    m.scene_state = voruziz_cart_mode::kSplineA;
    m.state = cst::kParked;
    const int32_t a = i32_at(t, row, cpv::kSplineA);
    const PathPoints* path_a = path_at(ctx.game, a);
    const PathPoints* outline = path_at(ctx.game, i32_at(t, row, cpv::kOutline));
    // Spline A supplies the starting position and the outline is rewritten corner by corner, so
    // the cart is removed if A is missing or empty or the outline has another point count. Spline
    // B is not required; when absent its length is stored as 0.
    if (path_a == nullptr || path_a->empty() || outline == nullptr || outline->size() != kVoruzizCartOutlinePoints) {
        despawn_moby(ctx, row);
        return;
    }
    // Besides giving the total, this call fills the fourth lanes that the far-end cursor reads, so
    // it must come before the cart is parked there.
    put_stored_f32(t, row, cpv::kLengthA, voruziz_cart_spline_length(ctx.game, a));
    put_stored_f32(t, row, cpv::kLengthB, voruziz_cart_spline_length(ctx.game, i32_at(t, row, cpv::kSplineB)));
    // The sign tells which end the cart belongs to: -1 the start, +1 the far end. Boarding negates
    // it, so the same field then gives the direction of travel.
    put_stored_f32(t, row, cpv::kDirection, -1.0f);
    park_at_start(t, row);
    m.position = at(*path_at(ctx.game, a), 0);
    m.rotation = pvar_read_vec4(t, row, cpv::kStartRotation);
    // Decided once, here: the first leg uses spline B only if the spawn id is unmarked and the
    // group's request is pending at this moment.
    const bool use_b = !moby_spawn_id_marked(ctx.game, t, row) && level_request_pending(ctx, pvar_read_u32(t, row, cpv::kGroup));
    pvar_write_u16(t, row, cpv::kUseB, use_b ? 1 : 0);
    m.activation_distance = 255;
    m.colour = {0x30, 0x30, 0x30, 0x80};
    // -1 marks both parameters as unset and the roll voice as absent; the defaults are filled in
    // when a voice is first obtained.
    put_i32(t, row, cpv::kBoardParameter, -1);
    put_i32(t, row, cpv::kRollVoice, -1);
    put_i32(t, row, cpv::kRollParameter, -1);
    put_stored_f32(t, row, cpv::kLampPhase, 0.0f);
}

// Keeps the cart waiting at the end where the hero is, then checks whether he boards. Only cursor,
// mode and direction change here; parked_approach does the actual gliding later in the same
// update.
void parked(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    voruziz_cart_lamp(t, ctx.hero, row);
    if (in_cuboid(ctx, i32_at(t, row, cpv::kZoneStart))) {
        t[row].scene_state = voruziz_cart_mode::kSplineA;
        put_stored_f32(t, row, cpv::kDirection, -1.0f);
        park_at_start(t, row);
    }
    struct Zone {
        uint64_t cuboid_at;
        uint8_t mode;
        uint64_t spline_at;
    };
    // The zones are tested in the order start, end A, end B, and a later hit overrides an earlier
    // one if they overlap.
    for (const Zone& z : {Zone{cpv::kZoneEndA, voruziz_cart_mode::kSplineA, cpv::kSplineA},
                          Zone{cpv::kZoneEndB, voruziz_cart_mode::kSplineB, cpv::kSplineB}}) {
        if (!in_cuboid(ctx, i32_at(t, row, z.cuboid_at))) continue;
        t[row].scene_state = z.mode;
        // The cursor is left alone when the path is missing, though the mode and direction still
        // change.
        if (const PathPoints* p = path_at(ctx.game, i32_at(t, row, z.spline_at))) park_at_far_end(t, row, *p);
        put_stored_f32(t, row, cpv::kDirection, 1.0f);
    }
    const HeroRecord& hero = ctx.hero;
    const MobyRecord& m = t[row];
    // Height is left out of the reach test; the ground hit on this row already ties the hero to
    // the cart.
    const float dx = h(hero.position.x) - h(m.position.x), dy = h(hero.position.y) - h(m.position.y);
    if (ctx.hero.ground_hit_kind != 1 || ctx.hero.ground_hit_moby != row || hero.contact_frames != 0 ||
        !(host::sqrt_f32(dx * dx + dy * dy) < kBoardingReach))
        return;
    const int32_t voice = push_moby_event(ctx, kBoardSound, 0, row);
    if (voice >= 0) {
        if (i32_at(t, row, cpv::kBoardParameter) < 0) put_i32(t, row, cpv::kBoardParameter, kDefaultParameter);
        set_parameter(ctx, voice, i32_at(t, row, cpv::kBoardParameter));
    }
    const float direction = f32_at(t, row, cpv::kDirection);
    // The spline is chosen only when leaving the start. From the far end the mode stays as it is,
    // so the cart returns along the spline that ends there.
    if (direction == -1.0f)
        t[row].scene_state = pvar_read_u16(t, row, cpv::kUseB) != 0 ? voruziz_cart_mode::kSplineBBoarded : voruziz_cart_mode::kSplineA;
    t[row].state = cst::kRiding;
    // The turn in riding() is driven by this total, so each ride has to begin at 0.
    put_stored_f32(t, row, cpv::kTravelled, 0.0f);
    // Uses the value read before the mode was chosen: -1 at the start becomes +1 for the outward
    // ride, and +1 at the far end becomes -1 for the way back.
    put_stored_f32(t, row, cpv::kDirection, -direction);
}

// One riding step. The cursor runs ahead along the spline and the position follows it with
// damping, while the rotation is set directly from the share of the path covered.
void riding(ServicesContext& ctx, uint64_t row, const Ps2Vec& before, const std::array<Ps2Float, 3>& turned_from) {
    MobyArray& t = ctx.table;
    if (keep_rolling(ctx, row)) {
        if (i32_at(t, row, cpv::kRollParameter) < 0) put_i32(t, row, cpv::kRollParameter, kDefaultParameter);
        set_parameter(ctx, i32_at(t, row, cpv::kRollVoice), i32_at(t, row, cpv::kRollParameter));
    }
    colour_blend(t[row], {64, 128, 128, 128});
    const Selected s = selected(t, row);
    if (const PathPoints* path = path_at(ctx.game, s.index)) {
        std::vector<SplinePoint> points;
        points.reserve(path->size());
        for (const Ps2Vec& p : *path) points.push_back({h(p.x), h(p.y), h(p.z), h(p.w)});
        const float direction = f32_at(t, row, cpv::kDirection);
        SplineCursor cursor{i32_at(t, row, cpv::kCursorSegment), f32_at(t, row, cpv::kCursorDistance)};
        // The direction signs the step, so a return ride walks the same cursor backward; the moved
        // cursor is written back for the next update.
        const SplineSample q = spline_point_at(points, points.size(), false, direction * kRideStep, cursor);
        put_i32(t, row, cpv::kCursorSegment, cursor.index);
        put_stored_f32(t, row, cpv::kCursorDistance, cursor.distance);
        approach_lanes(t, row, {f(q.point.x), f(q.point.y), f(q.point.z)}, position_lanes(t[row]), cpv::kVelocity);
        const float travelled = f32_at(t, row, cpv::kTravelled) + kRideStep;
        put_stored_f32(t, row, cpv::kTravelled, travelled);
        // For a length of 20, 150 updates give 10 / 20 = 0.5. Reaching the path's end forces 1
        // even if the total falls short, and a zero length divides to infinity, which the minimum
        // caps at 1.
        const float fraction = q.end != 0 ? 1.0f : std::fmin(travelled / f32_at(t, row, s.length_at), 1.0f);
        // Measured from the path's start whichever way the cart goes: 0 is the start rotation, 1
        // the end rotation.
        const float z = direction < 0.0f ? 1.0f - fraction : fraction;
        float tilt;
        // The x turn happens only in the second half of either ride. Outward, z = 0.75 gives 0.5
        // and everything up to 0.5 gives 0; returning, it stays 1 until z falls to 0.5, and z =
        // 0.25 gives 0.5.
        if (direction > 0.0f) tilt = z > 0.5f ? (z - 0.5f) * 2.0f : 0.0f;
        else tilt = z <= 0.5f ? 2.0f * z : 1.0f;
        const Ps2Vec from = pvar_read_vec4(t, row, cpv::kStartRotation);
        const Ps2Vec to = pvar_read_vec4(t, row, s.end_rotation_at);
        MobyRecord& m = t[row];
        // The difference is wrapped before scaling so that the cart turns the short way round when
        // the two angles lie on either side of the wrap point.
        const auto blend = [](float a, float b, float k) { return wrap_angle(a + k * wrap_angle(b - a)); };
        m.rotation.x = f(blend(h(from.x), h(to.x), std::fmin(tilt, 1.0f)));
        m.rotation.y = f(blend(h(from.y), h(to.y), z));
        m.rotation.z = f(blend(h(from.z), h(to.z), z));
        if (q.end != 0) {
            // Puts the cursor exactly on the end so the next ride starts from there. The damped
            // position still lags behind, and the glide during braking closes that gap.
            if (direction > 0.0f) park_at_far_end(t, row, *path);
            else park_at_start(t, row);
            m.state = cst::kBraking;
            // Braking fades the sound from this copy, leaving the roll parameter itself intact for
            // the next ride.
            pvar_write_u16(t, row, cpv::kBrakeParameter,
                           static_cast<uint16_t>(pvar_read_u32(t, row, cpv::kRollParameter) & 0xFFFFu));
        }
    }
    voruziz_cart_outline(ctx, row);
    store_movement(t, row, before, turned_from);
}

void stop_rolling(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const int32_t voice = i32_at(t, row, cpv::kRollVoice);
    if (voice >= 0 && ctx.sound != nullptr) {
        const VoiceQuery q = ctx.sound->query_voice(wrapping_cast<uint32_t>(voice));
        // The voice is released only if it is active and still belongs to this cart, since the id
        // may by now be playing for another owner. The stored id is cleared in every case.
        if (q.active && q.owner == row) ctx.sound->release_voice(wrapping_cast<uint32_t>(voice), wrapping_cast<uint32_t>(row));
    }
    put_i32(t, row, cpv::kRollVoice, kNoVoice);
}

// Lasts until the glide has nearly stopped. The velocity tested here is changed by
// parked_approach, which the update runs after this handler; without that call the cart would
// never leave this state.
void braking(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const float vx = f32_at(t, row, cpv::kVelocity), vy = f32_at(t, row, cpv::kVelocity + 4),
                vz = f32_at(t, row, cpv::kVelocity + 8);
    if (host::sqrt_f32(vx * vx + vy * vy + vz * vz) >= kStoppedSpeed) {
        keep_rolling(ctx, row);
        // The rolling sound fades toward a quarter of its riding value: from 1024 it heads for
        // 256.
        const float target = static_cast<float>(i32_at(t, row, cpv::kRollParameter)) * 0.25f;
        Ps2Float current = f(static_cast<float>(wrapping_cast<int16_t>(pvar_read_u16(t, row, cpv::kBrakeParameter))));
        Ps2Float speed = pvar_read_word(t, row, cpv::kBrakeSpeed);
        damped_lane(f(target), current, speed);
        pvar_write_f32(t, row, cpv::kBrakeSpeed, speed);
        // The value is kept as a signed 16-bit word, so it is limited to that range before it is
        // narrowed.
        const int16_t parameter = saturating_cast<int16_t>(std::clamp(h(current), -32768.0f, 32767.0f));
        pvar_write_u16(t, row, cpv::kBrakeParameter, wrapping_cast<uint16_t>(parameter));
        const int32_t voice = i32_at(t, row, cpv::kRollVoice);
        if (voice >= 0) set_parameter(ctx, voice, parameter);
        voruziz_cart_outline(ctx, row);
        return;
    }
    voruziz_cart_lamp(t, ctx.hero, row);
    stop_rolling(ctx, row);
    const int32_t voice = push_moby_event(ctx, kStopSound, 0, row);
    if (voice >= 0) set_parameter(ctx, voice, i32_at(t, row, cpv::kBoardParameter) / 3);
    // A hero still aboard leads to kOccupied, where boarding isn't tested; otherwise the cart
    // could set off again as soon as it stopped. He has to step off before it counts as parked.
    t[row].state = hero_on(ctx, row) ? cst::kOccupied : cst::kParked;
}

// The glide toward the parked end (and its turn there at the far end).
void parked_approach(ServicesContext& ctx, uint64_t row, const Ps2Vec& before, const std::array<Ps2Float, 3>& turned_from) {
    MobyArray& t = ctx.table;
    const Selected s = selected(t, row);
    if (const PathPoints* path = path_at(ctx.game, s.index)) {
        const float direction = f32_at(t, row, cpv::kDirection);
        Ps2Vec end{};
        // A positive direction means the cart belongs at the last point, a negative one at the
        // first.
        if (!path->empty()) end = direction > 0.0f ? path->back() : path->front();
        approach_lanes(t, row, xyz(end), position_lanes(t[row]), cpv::kVelocity);
        if (direction > 0.0f)
            approach_lanes(t, row, xyz(pvar_read_vec4(t, row, s.end_rotation_at)), rotation_lanes(t[row]), cpv::kTurnVelocity);
    }
    // The movement is recorded here only while the hero stands on the cart, whereas riding()
    // records it in every update.
    if (hero_on(ctx, row)) store_movement(t, row, before, turned_from);
}

}  // namespace

// Returns the open length and leaves each segment's length in the fourth lane of its first point.
// The last point gets the distance back to the first, which is not part of the sum: (0,0,0),
// (3,4,0), (3,4,12) store 5, 12, 13 and return 17. A missing or empty path gives 0.
float voruziz_cart_spline_length(GameState& game, int32_t index) {
    PathPoints* path = path_at(game, index);
    if (path == nullptr || path->empty()) return 0.0f;
    const PathPoints copy = *path;
    const auto distance = [](const Ps2Vec& a, const Ps2Vec& b) {
        const float dx = h(a.x) - h(b.x), dy = h(a.y) - h(b.y), dz = h(a.z) - h(b.z);
        return host::sqrt_f32(dx * dx + dy * dy + dz * dz);
    };
    float sum = 0.0f;
    const uint64_t n = copy.size();
    for (uint64_t i = 0; i + 1 < n; ++i) {
        const float d = distance(at(copy, i), at(copy, i + 1));
        at(*path, i).w = f(d);
        sum += d;
    }
    at(*path, n - 1).w = f(distance(at(copy, n - 1), at(copy, 0)));
    return sum;
}

void voruziz_cart_lamp(MobyArray& table, const HeroRecord& hero, uint64_t row) {
    MobyRecord& m = table[row];
    std::array<uint8_t, 4> target = {48, 48, 48, 128};
    // A square test, each axis on its own. Outside it the phase stands still and the colour
    // settles toward the plain grey of 48.
    if (std::fabs(h(m.position.x) - h(hero.position.x)) <= kLampReach &&
        std::fabs(h(m.position.y) - h(hero.position.y)) <= kLampReach) {
        const float phase = wrap_angle(f32_at(table, row, cpv::kLampPhase) + kLampStep);
        put_stored_f32(table, row, cpv::kLampPhase, phase);
        // A sine of 1 gives 128, while 0.8125 or less gives the floor of 32, so the target is a
        // short flash around the peak of a cycle of 60 updates. The blend below softens it
        // further.
        const int32_t g = std::clamp(saturating_cast<int32_t>((host::sin_f32(phase) * 4.0f - 3.0f) * 128.0f), 32, 128);
        const uint8_t grey = static_cast<uint8_t>(g);
        target = {grey, grey, grey, 128};
    }
    colour_blend(table[row], target);
}

// Moves the platform outline with the cart by rewriting the points of its level path in world
// coordinates. Riding and braking call it in each update in which the cart still moves.
void voruziz_cart_outline(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const int32_t index = i32_at(t, row, cpv::kOutline);
    PathPoints* outline = path_at(ctx.game, index);
    if (outline == nullptr) return;
    const MobyRecord& m = t[row];
    const std::array<float, 3> x = {h(m.matrix[0]), h(m.matrix[1]), h(m.matrix[2])};
    const std::array<float, 3> y = {h(m.matrix[4]), h(m.matrix[5]), h(m.matrix[6])};
    const std::array<float, 3> p = {h(m.position.x), h(m.position.y), h(m.position.z)};
    // The first and last corners are equal, which closes the outline. The size check guards
    // against a path shorter than the corner table.
    for (uint64_t i = 0; i < kVoruzizCartOutlinePoints && i < outline->size(); ++i) {
        const float lx = std::bit_cast<float>(at(kOutlineBits, i)[0]), ly = std::bit_cast<float>(at(kOutlineBits, i)[1]);
        std::array<float, 3> q{};
        // Only two matrix rows are used, so the corners lie in the cart's own x-y plane through
        // its position and tilt with it.
        for (uint64_t k = 0; k < 3; ++k) at(q, k) = (ly * at(y, k) + lx * at(x, k)) + at(p, k);
        at(*outline, i) = {f(q[0]), f(q[1]), f(q[2]), f(1.0f)};
    }
    // The snapshot's pair of values carries the platform: kind 1 and the
    // outline's path (its low 16 bits).
    hero_snapshot_refresh(ctx).two_values = {1, wrapping_cast<int16_t>(index)};
}

void voruziz_cart_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // Has to come first, because the handlers below read and write offsets up to the end of this
    // block.
    pvar_extend(t, row, cpv::kBlock);
    MobyRecord& m = t[row];
    // A cart that rode out in the kSplineBBoarded mode is not let back along it: a negative
    // direction is turned positive again, the cursor returns to the far end and the mode becomes
    // plain kSplineB. The start state is excluded because start() has not yet written the
    // direction.
    if (m.state != cst::kStart && m.scene_state == voruziz_cart_mode::kSplineBBoarded &&
        f32_at(t, row, cpv::kDirection) < 0.0f) {
        if (const PathPoints* b = path_at(ctx.game, i32_at(t, row, cpv::kSplineB))) {
            pvar_write_f32(t, row, cpv::kDirection, formats::ps2_neg(pvar_read_word(t, row, cpv::kDirection)));
            park_at_far_end(t, row, *b);
            m.scene_state = voruziz_cart_mode::kSplineB;
        }
    }
    // Saved before the handlers move anything, as both movement records of an update are measured
    // from this pose.
    const Ps2Vec before = m.position;
    const std::array<Ps2Float, 3> turned_from = xyz(m.rotation);
    switch (m.state) {
        // Returns at once, since start() may have removed the cart.
        case cst::kStart: start(ctx, row); return;
        case cst::kParked: parked(ctx, row); break;
        case cst::kRiding: riding(ctx, row, before, turned_from); break;
        case cst::kBraking: braking(ctx, row); break;
        case cst::kOccupied:
            voruziz_cart_lamp(t, ctx.hero, row);
            if (!hero_on(ctx, row)) t[row].state = cst::kParked;
            break;
        default: break;
    }
    // Read again because the handlers change the state. A ride that ends in this update already
    // glides here, and a cart just boarded does not, leaving its movement to riding() from the
    // next update on.
    const uint8_t s = t[row].state;
    if (s != cst::kStart && s != cst::kRiding) parked_approach(ctx, row, before, turned_from);
}

}  // namespace qz::game
