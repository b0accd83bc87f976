/*
 * Drives a flying object through a state machine: it waits, flees along escape paths when the hero
 * comes near, or circles a carrier until that lets it drop along a path of its own. When the hero
 * reaches it, it plays a cinematic, commits a restart point, sends its level requests and
 * despawns. Speed, turn, roll and pitch rates persist in the private block between ticks. Path
 * flight sets the speed first, then the heading, then moves, because each step reads what the one
 * before it stored. Level shapes and the carrier are reached through a replaceable set of
 * neighbour calls.
 */
#include "qz-game/src/moby_update/classes/infobot_flyer.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

#include "qz-formats/src/level/shapes.hpp"

#include "qz-game/src/cinematic/cinematic.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/infobot.hpp"
#include "qz-game/src/moby_update/creature/trigger_frames.hpp"
#include "qz-game/src/moby_update/creature/accessors.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/interact/interaction.hpp"
#include "qz-game/src/moby_update/scheduler/moby_routines.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/emitters.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/moby_update/services/switch_helpers.hpp"
#include "qz-game/src/spline/spline.hpp"

namespace qz::game {

namespace {

using host_words::f;
using host_words::h;

// Errors of this size (9 degrees) or more get the full gain; smaller ones get a proportional
// share.
constexpr float kFlyerErrorScale = 0.15707964f;  // π / 20
constexpr float kFlyerBank = 1.3089968f;

struct FlyerAxis {
    float damping, gain, limit;
};
// Damping is negative here because the step adds it, whereas flyer_turn takes a positive damping
// and subtracts it. The pitch constants are twice the roll ones.
constexpr FlyerAxis kFlyerRoll{-0.00029088825f, 0.00014544412f, 0.013089971f};
constexpr FlyerAxis kFlyerPitch{-0.0005817765f, 0.00029088825f, 0.026179941f};

float flyer_clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// One rate step of an axis toward `target`: the new angle, the rate stored.
float flyer_axis_step(MobyArray& t, uint64_t slot, uint64_t rate_at, float angle, float target, const FlyerAxis& k) {
    // The wrapped error makes the axis take the short way round. From rest, a roll error of 0.5 is
    // over the scale, so m is 1 and the new rate is the gain, 0.000145.
    const float e = infobot_wrap(target - angle);
    const float m = flyer_clamp(e / kFlyerErrorScale, -1.0f, 1.0f);
    const float old = h(pvar_read_word(t, slot, rate_at));
    float r = k.damping * old + m * k.gain + old;
    r = flyer_clamp(r, -k.limit, k.limit);
    // A rate larger than the remaining error is cut to it, so the angle lands on the target
    // instead of swinging past.
    const float span = std::fabs(e);
    r = flyer_clamp(r, -span, span);
    pvar_write_f32(t, slot, rate_at, f(r));
    return angle + r;
}

void flyer_bank(MobyArray& t, uint64_t slot, float roll_target, float pitch_target) {
    namespace fp = infobot_flyer_pvar;
    MobyRecord& m = t[slot];
    const float roll = flyer_axis_step(t, slot, fp::kRollRate, h(m.rotation.x), roll_target, kFlyerRoll);
    const float pitch = flyer_axis_step(t, slot, fp::kPitchRate, h(m.rotation.y), pitch_target, kFlyerPitch);
    t[slot].rotation.x = f(roll);
    t[slot].rotation.y = f(pitch);
}

}  // namespace

// Brings an angle into [-π, π) by at most one turn, so the input must lie within [-3π, 3π). For
// example 3.5 becomes about -2.78. NaN stays NaN.
float infobot_wrap(float a) {
    if (a >= host::kPi || std::isnan(a)) return a - host::kTwoPi;
    if (a < -host::kPi) return a + host::kTwoPi;
    return a;
}

// Works as the roll and pitch step does, but with the caller's constants, and the heading is
// wrapped again after the step since it can cross ±π.
void flyer_turn(MobyArray& table, uint64_t slot, float target, float gain, float damping, float limit) {
    namespace fp = infobot_flyer_pvar;
    const float heading = h(table[slot].rotation.z);
    const float e = infobot_wrap(target - heading);
    const float m = flyer_clamp(e / kFlyerErrorScale, -1.0f, 1.0f);
    const float old = h(pvar_read_word(table, slot, fp::kTurnRate));
    float r = gain * m - damping * old + old;
    r = flyer_clamp(r, -limit, limit);
    const float span = std::fabs(e);
    r = flyer_clamp(r, -span, span);
    table[slot].rotation.z = f(infobot_wrap(heading + r));
    pvar_write_f32(table, slot, fp::kTurnRate, f(r));
}

void flyer_level_out(MobyArray& table, uint64_t slot) { flyer_bank(table, slot, 0.0f, 0.0f); }

void flyer_move(MobyArray& table, uint64_t slot, const Ps2Vec& target) {
    namespace fp = infobot_flyer_pvar;
    MobyRecord& m = table[slot];
    const float speed = h(pvar_read_word(table, slot, fp::kSpeed));
    const float vx = h(target.x) - h(m.position.x), vy = h(target.y) - h(m.position.y),
                vz = h(target.z) - h(m.position.z);
    const float length = host::sqrt_f32(vx * vx + vy * vy + vz * vz);
    // With no distance left there is no direction, and the division by the length has to be
    // skipped.
    if (length > 0.0f) {
        // The step is the speed, but no longer than the way left. At speed 0.5 and 0.2 to go, k is
        // 1 and the object lands exactly on the target.
        const float k = std::min(speed, length) / length;
        m.position.x = f(h(m.position.x) + vx * k);
        m.position.y = f(h(m.position.y) + vy * k);
        m.position.z = f(h(m.position.z) + vz * k);
    }
    // The angle between travel and heading splits the lean over two axes. Flying straight ahead
    // gives a roll target of 1.309 times the speed and no pitch; flying at 90 degrees to the
    // heading gives pitch and no roll. The heading must already be turned for this tick, and vx
    // and vy still hold the offset from before the move.
    const float a = infobot_wrap(host::angle_of(vy, vx) - h(m.rotation.z));
    flyer_bank(table, slot, host::cos_f32(a) * kFlyerBank * speed, -host::sin_f32(a) * kFlyerBank * speed);
}

// Chooses between speeding up and braking by comparing the braking distance at the current speed,
// its square over the braking constant, with the straight distance to `end`. Bends in the path are
// not counted. The result is stored for flyer_move to read.
void flyer_speed(MobyArray& table, uint64_t slot, const Ps2Vec& end, float floor) {
    namespace fp = infobot_flyer_pvar;
    const MobyRecord& m = table[slot];
    const float dx = h(end.x) - h(m.position.x), dy = h(end.y) - h(m.position.y), dz = h(end.z) - h(m.position.z);
    const float d = host::sqrt_f32(dx * dx + dy * dy + dz * dz);
    const float speed = h(pvar_read_word(table, slot, fp::kSpeed));
    // Braking stops at `floor`, and also lifts a speed that is below it. Speeding up stops at the
    // top speed.
    const float next = speed * speed / kFlyerBraking >= d ? std::max(speed - kFlyerSpeedStep, floor)
                                                          : std::min(speed + kFlyerSpeedStep, kFlyerTopSpeed);
    pvar_write_f32(table, slot, fp::kSpeed, f(next));
}

namespace {

// The second value holds the first one's bit, so a test against kFlyerHidden also finds objects
// hidden with kFlyerHiddenStill.
constexpr uint16_t kFlyerHidden = 0x01, kFlyerHiddenStill = 0x41;
constexpr uint32_t kFlyerGlowA = 0x4040FFFF, kFlyerGlowB = 0x1040FFFF;
// At this step a full circle takes 120 updates; the frame-time factor is not applied.
constexpr float kFlyerOrbitStep = 0.052359883f;  // π / 60 a frame
constexpr float kFlyerHalfPi = 1.5707964f;
constexpr float kFlyerEscapeFloor = 1.0f / 600.0f;
constexpr float kFlyerAhead = 2.0f;
constexpr float kFlyerSearchLimit = 1000.0f, kFlyerSearchStep = 5.0f;
constexpr int32_t kFlyerCatchPlanet = 12;
constexpr int32_t kFlyerLastFrames = 1180;
// In the request bytes and in respawn_group this value means that there is nothing to request.
constexpr uint8_t kFlyerNoByte = 255;

Ps2Vec flyer_vec(float x, float y, float z) { return {f(x), f(y), f(z), f(0.0f)}; }

float flyer_distance(const Ps2Vec& a, const Ps2Vec& b) {
    const float dx = h(a.x) - h(b.x), dy = h(a.y) - h(b.y), dz = h(a.z) - h(b.z);
    return host::sqrt_f32(dx * dx + dy * dy + dz * dz);
}

float flyer_flat_distance(const Ps2Vec& a, const Ps2Vec& b) {
    const float dx = h(a.x) - h(b.x), dy = h(a.y) - h(b.y);
    return host::sqrt_f32(dx * dx + dy * dy);
}

float flyer_heading_to(const Ps2Vec& from, const Ps2Vec& to) {
    return host::angle_of(h(to.y) - h(from.y), h(to.x) - h(from.x));
}

int32_t flyer_i32(const MobyArray& t, uint64_t slot, uint64_t at) {
    return wrapping_cast<int32_t>(pvar_read_u32(t, slot, at));
}

uint8_t flyer_request_byte(const MobyArray& t, uint64_t slot, uint32_t which) {
    // Byte 0 is the lowest. A word of 0xFFFF0705 gives 5 for `which` 0, 7 for 1 and 255, no
    // request, for 2.
    return static_cast<uint8_t>((pvar_read_u32(t, slot, infobot_flyer_pvar::kRequestBytes) >> (8 * which)) & 0xFF);
}

// The radius is exclusive, and a hero with no health does not count as near.
bool flyer_hero_within(const ServicesContext& ctx, const MobyRecord& m, float radius) {
    return flyer_distance(ctx.hero.position, m.position) < radius && ctx.hero.health != 0;
}

bool flyer_seen(const ServicesContext& ctx, const MobyArray& t, uint64_t slot) {
    const int32_t planet = flyer_i32(t, slot, infobot_flyer_pvar::kPlanet);
    // A negative planet, or one past the end of the list, counts as not seen. The sign test has to
    // come before the cast to unsigned.
    if (planet < 0) return false;
    const std::vector<uint8_t>& seen = ctx.game.cinematic_seen;
    const auto i = static_cast<uint64_t>(planet);
    return i < seen.size() && seen[i] != 0;
}

void flyer_pulse_init(ServicesContext& ctx, uint64_t slot) {
    pulse4_init(ctx, slot, infobot_flyer_pvar::kPulse, {f(-1.0f), f(-2.25f), f(1.25f), f(2.5f)},
                {f(2.5f), f(3.0f), f(3.0f), f(2.5f)});
}

std::vector<SplinePoint> flyer_spline(const std::vector<Ps2Vec>& path) {
    std::vector<SplinePoint> points;
    points.reserve(path.size());
    // The fourth word goes along too; path_segment_lengths leaves the length of the segment there.
    for (const Ps2Vec& p : path) points.push_back({h(p.x), h(p.y), h(p.z), h(p.w)});
    return points;
}

// One frame along a copied path: the speed toward its last point, the target
// 2 units past the nearest point (the end itself on the last segment), and
// the turn and the move. Gives the segment flown, none when the search found
// no point.
struct FlyerLeg {
    int32_t segment = 0;
    bool last_segment = false;
};
// The path must not be empty, as its last point is read without a test; the callers check this.
// `toward_segment` makes the heading follow the path itself instead of the next point or the hero.
std::optional<FlyerLeg> flyer_follow(ServicesContext& ctx, uint64_t slot, const std::vector<Ps2Vec>& path,
                                     float floor, bool toward_segment) {
    MobyArray& t = ctx.table;
    const std::vector<SplinePoint> points = flyer_spline(path);
    const Ps2Vec at = t[slot].position;
    const std::optional<SplineNearest> nearest = spline_nearest(
        points, points.size(), false, kFlyerSearchLimit, kFlyerSearchStep, 0.0f, {h(at.x), h(at.y), h(at.z)});
    if (!nearest) return std::nullopt;
    const uint64_t n = path.size();
    const Ps2Vec& last = qz::at(path, n - 1);
    // In a path of 5 points the last segment starts at point 3, and 3 + 2 reaches 5.
    FlyerLeg leg{nearest->index, static_cast<uint64_t>(nearest->index) + 2 >= n};
    Ps2Vec target = last;
    if (!leg.last_segment) {
        SplineCursor cursor{nearest->index, nearest->distance};
        const SplineSample ahead = spline_point_at(points, points.size(), false, kFlyerAhead, cursor);
        target = flyer_vec(ahead.point.x, ahead.point.y, ahead.point.z);
    }
    flyer_speed(t, slot, last, floor);
    const auto segment = static_cast<uint64_t>(nearest->index);
    float heading = 0.0f;
    if (toward_segment) {
        // The clamp keeps the second index inside the path when the nearest index is already the
        // last point.
        const uint64_t next = std::min(segment + 1, n - 1);
        heading = flyer_heading_to(qz::at(path, segment), qz::at(path, next));
    } else if (segment + 8 >= n) {
        heading = flyer_heading_to(t[slot].position, ctx.hero.position);
    } else {
        heading = flyer_heading_to(t[slot].position, qz::at(path, segment + 1));
    }
    flyer_turn(t, slot, heading, kFlyerTurnGain, kFlyerTurnDamping, kFlyerTurnLimit);
    flyer_move(t, slot, target);
    return leg;
}

// The angle is kept in the private block, so the circling round the path's end picks up where the
// circling round the carrier stopped.
float flyer_orbit_step(MobyArray& t, uint64_t slot) {
    const float angle = infobot_wrap(h(pvar_read_word(t, slot, infobot_flyer_pvar::kOrbit)) + kFlyerOrbitStep);
    pvar_write_f32(t, slot, infobot_flyer_pvar::kOrbit, f(angle));
    return angle;
}

// The start: home kept, shown or hidden, then on the escape paths or on the
// carrier.
void flyer_start(ServicesContext& ctx, uint64_t slot) {
    namespace fp = infobot_flyer_pvar;
    // The state set first is the fallback: visible or catchable objects wait in state 2, the
    // others stay idle in state 1. It remains when there is neither a carrier nor a usable first
    // path.
    MobyArray& t = ctx.table;
    MobyRecord& m = t[slot];
    m.spawn_mark = 255;
    pvar_write_vec4(t, slot, fp::kHome, m.position);
    pvar_write_f32(t, slot, fp::kHomeHeading, m.rotation.z);
    if (pvar_read_u32(t, slot, fp::kStartsVisible) != 0) {
        m.state = 2;
        flyer_pulse_init(ctx, slot);
    } else {
        t[slot].state = pvar_read_u32(t, slot, fp::kCatchable) != 0 ? 2 : 1;
        t[slot].flags |= kFlyerHiddenStill;
    }
    // A key of -1 means no carrier. The segment lengths of the escape paths are then filled in
    // before any flight, and the object is put on the first point with its own w kept.
    if (flyer_i32(t, slot, fp::kCarrierKey) == -1) {
        const int32_t first = flyer_i32(t, slot, fp::kEscapePaths);
        const std::vector<Ps2Vec> path = path_points_clone(ctx.game, first);
        if (first == -1 || path.empty()) return;
        for (uint64_t i = 0; i < fp::kEscapePathCount; ++i)
            path_segment_lengths(ctx.game, flyer_i32(t, slot, fp::kEscapePaths + 4 * i));
        const Ps2Vec& start = path.front();
        t[slot].position = {start.x, start.y, start.z, t[slot].position.w};
        pvar_write_u32(t, slot, fp::kSelector, 0);
        t[slot].state = 3;
        return;
    }
    // With a carrier the flyer goes to state 5, whatever was chosen above. The attach at the end
    // of this same update already places it, with a zero offset.
    t[slot].state = 5;
    flyer_pulse_init(ctx, slot);
}

// Runs for one tick. The object is hidden but not despawned, since the following states still read
// their request bytes and the planet from its private block.
void flyer_caught(ServicesContext& ctx, uint64_t slot) {
    namespace fp = infobot_flyer_pvar;
    MobyArray& t = ctx.table;
    t[slot].flags |= kFlyerHiddenStill;
    play_cinematic(ctx, flyer_i32(t, slot, fp::kPlanet));
    if (t[slot].respawn_group != kFlyerNoByte) level_request_2(ctx, t[slot].respawn_group);
    InfobotFlyerNeighbours& world = infobot_flyer_neighbours(ctx);
    const uint32_t entry = pvar_read_u32(t, slot, fp::kActiveEntry);
    // The restart point comes from the active entry's shape. Without such a shape the checkpoint
    // is left alone; with a point but no angles, default angles are used.
    if (const std::optional<Ps2Vec> p = world.joint_entry_point(ctx, entry)) {
        const std::array<Ps2Float, 3> angles = world.joint_entry_angles(ctx, entry).value_or(std::array<Ps2Float, 3>{});
        world.moby_set_active_set(ctx, {p->x, p->y, p->z}, angles);
    }
    t[slot].state = 9;
    const uint8_t request = flyer_request_byte(t, slot, 0);
    if (request != kFlyerNoByte) level_request_0(ctx, request, 0);
}

// The planet is read from the private block while the object still exists, so the despawn has to
// come last. The duration is scaled by the frame time.
void flyer_finish(ServicesContext& ctx, uint64_t slot) {
    GameState& g = ctx.game;
    level_request_5(ctx);
    CinematicRequest& r = g.cinematic_request;
    r.counter = strict_add(r.counter, uint32_t{1});
    r.code = cinematic_code(flyer_i32(ctx.table, slot, infobot_flyer_pvar::kPlanet));
    r.duration = formats::ps2_scale_frames(g.frame_time_factor, kFlyerLastFrames);
    despawn_moby(ctx, slot);
}

}  // namespace

namespace {

// Cuboid `entry` of the level's shape list, or null.
const formats::LevelShape* flyer_entry_cuboid(const ServicesContext& ctx, uint32_t entry) {
    // The shape lookup takes a signed index, so larger entries are refused. This also covers a key
    // of -1, which arrives here as 0xFFFFFFFF.
    if (!ctx.game.shared_level_record || entry > static_cast<uint32_t>(INT32_MAX)) return nullptr;
    return formats::level_shape(ctx.game.shared_level_record->shapes, formats::ShapeKind::Cuboid,
                                static_cast<int32_t>(entry));
}

}  // namespace

std::optional<Ps2Vec> InfobotFlyerLevel::joint_entry_point(const ServicesContext& ctx, uint32_t entry) {
    const formats::LevelShape* box = flyer_entry_cuboid(ctx, entry);
    if (box == nullptr) return std::nullopt;
    return Ps2Vec{Ps2Float::from_bits(box->u32(48)), Ps2Float::from_bits(box->u32(52)),
                  Ps2Float::from_bits(box->u32(56)), Ps2Float::from_bits(box->u32(60))};
}

std::optional<std::array<Ps2Float, 3>> InfobotFlyerLevel::joint_entry_angles(const ServicesContext& ctx,
                                                                              uint32_t entry) {
    const formats::LevelShape* box = flyer_entry_cuboid(ctx, entry);
    if (box == nullptr) return std::nullopt;
    return std::array<Ps2Float, 3>{Ps2Float::from_bits(box->u32(112)), Ps2Float::from_bits(box->u32(116)),
                                   Ps2Float::from_bits(box->u32(120))};
}

// Changes the shape by copy and swap: the record and its shape list are cloned, the clone is
// edited, and then it replaces the shared one. Other holders of the old record keep seeing the old
// point. Shape pointers taken before this call refer to the old record and should be looked up
// again.
void InfobotFlyerLevel::joint_entry_store(ServicesContext& ctx, uint32_t entry, const Ps2Vec& point) {
    GameState& g = ctx.game;
    if (flyer_entry_cuboid(ctx, entry) == nullptr) return;
    std::shared_ptr<SharedLevelRecord> copy = shared_level_record_clone(*g.shared_level_record);
    auto shapes = std::make_shared<formats::LevelShapes>(*copy->shapes);
    formats::LevelShape& box = at(shapes->cuboids, uint64_t{entry});
    const std::array<uint32_t, 3> words{point.x.bits, point.y.bits, point.z.bits};
    // The words are stored low byte first, x at 48, y at 52 and z at 56. The fourth word at 60
    // keeps its value.
    for (size_t k = 0; k < 3; ++k)
        for (size_t b = 0; b < 4; ++b) at(box.bytes, 48 + 4 * k + b) = static_cast<uint8_t>(at(words, k) >> (8 * b));
    copy->shapes = std::move(shapes);
    g.shared_level_record = std::move(copy);
}

std::optional<Ps2Vec> InfobotFlyerLevel::carrier_volume_place(const ServicesContext& ctx, uint64_t carrier,
                                                              const Ps2Vec& point) {
    const std::optional<TriggerFrame> frame = moby_trigger_frame(ctx.table[carrier]);
    // A carrier without a trigger frame places nothing, and flyer_attach then uses the entry's
    // point as it is.
    if (!frame) return std::nullopt;
    const Vec3f placed = volume_contains_point(*frame, {h(point.x), h(point.y), h(point.z)});
    return Ps2Vec{f(placed[0]), f(placed[1]), f(placed[2]), point.w};
}

void InfobotFlyerLevel::moby_set_active_set(ServicesContext& ctx, const std::array<Ps2Float, 3>& position,
                                            const std::array<Ps2Float, 3>& rotation) {
    checkpoint_commit(ctx, RestartPoint{position, rotation});
}

InfobotFlyerNeighbours& infobot_flyer_neighbours(const ServicesContext& ctx) {
    static InfobotFlyerLevel level;
    // A set installed in the routines takes precedence; otherwise all callers share one default
    // that works on the level's own shapes.
    InfobotFlyerNeighbours* set = moby_routines(ctx).infobot_flyer;
    return set != nullptr ? *set : level;
}

std::optional<std::vector<Ps2Vec>> path_copy_if_long(std::vector<Ps2Vec> copy) {
    // State 5 reads the first two points to get a heading, so a shorter path counts as none.
    if (copy.size() <= 1) return std::nullopt;
    return copy;
}

// Puts the flyer at the carrier's entry point plus `offset`. Each check that fails leaves the
// position as it was, so the call is harmless for flyers without a carrier.
void flyer_attach(ServicesContext& ctx, uint64_t slot, const std::array<float, 3>& offset) {
    namespace fp = infobot_flyer_pvar;
    MobyArray& t = ctx.table;
    const int32_t key = flyer_i32(t, slot, fp::kCarrierKey);
    if (key == -1) return;
    const int32_t carrier = flyer_i32(t, slot, fp::kCarrier);
    if (carrier < 0 || static_cast<uint64_t>(carrier) >= t.records.size()) return;
    const auto carrier_slot = static_cast<uint64_t>(carrier);
    // A slot in range is not enough: the object in it must be of the carrier's class.
    if (t[carrier_slot].class_id != kFlyerCarrierClass) return;
    InfobotFlyerNeighbours& world = infobot_flyer_neighbours(ctx);
    const auto entry = wrapping_cast<uint32_t>(key);
    std::optional<Ps2Vec> point = world.joint_entry_point(ctx, entry);
    if (!point) return;
    if (const std::optional<Ps2Vec> placed = world.carrier_volume_place(ctx, carrier_slot, *point)) {
        point = placed;
        // The placed point goes back into the level's shape, so it is also what the next call
        // starts from.
        world.joint_entry_store(ctx, entry, *point);
    }
    MobyRecord& m = t[slot];
    m.position.x = f(h(point->x) + offset[0]);
    m.position.y = f(h(point->y) + offset[1]);
    m.position.z = f(h(point->z) + offset[2]);
}

void infobot_flyer_update(ServicesContext& ctx, uint64_t slot) {
    namespace fp = infobot_flyer_pvar;
    MobyArray& t = ctx.table;
    pvar_extend(t, slot, fp::kBlock);
    // The state is read once. The glow, the seen test and the attach at the end all go by the
    // state the tick began with, even when the switch changes it.
    const uint8_t state = t[slot].state;
    const bool glows = state >= 2 && state <= 7;
    if (glows && (t[slot].flags & kFlyerHidden) == 0) {
        const Ps2Vec& p = t[slot].position;
        pulse_glow_emit(ctx, slot, fp::kPulse, {h(p.x), h(p.y), h(p.z)}, 1.0f, ctx.game.flow_mode != 2, kFlyerGlowA,
                        kFlyerGlowB);
    }
    // States 4, 6 and 7 are left out, so a flyer already under way is not removed in mid-flight.
    if ((state == 2 || state == 3 || state == 5) && flyer_seen(ctx, t, slot)) {
        despawn_moby(ctx, slot);
        return;
    }
    std::array<float, 3> offset{};
    switch (state) {
        case 0: flyer_start(ctx, slot); break;
        case 1: break;
        case 2: {
            flyer_turn(t, slot, h(pvar_read_word(t, slot, fp::kHomeHeading)), kFlyerTurnGain, kFlyerTurnDamping,
                       kFlyerTurnLimit);
            flyer_level_out(t, slot);
            // The catch radius is 3 instead of 1 for a hidden, catchable flyer and for the one
            // special planet number.
            const bool marked = (t[slot].flags & kFlyerHidden) != 0 && pvar_read_u32(t, slot, fp::kCatchable) != 0;
            const bool far_catch = marked || flyer_i32(t, slot, fp::kPlanet) == kFlyerCatchPlanet;
            if (flyer_hero_within(ctx, t[slot], far_catch ? 3.0f : 1.0f)) t[slot].state = 8;
            break;
        }
        case 3: {
            const int32_t selector = std::clamp(flyer_i32(t, slot, fp::kSelector), 0, 7);
            const int32_t path = flyer_i32(t, slot, fp::kEscapePaths + 4 * static_cast<uint64_t>(selector));
            // An entry that names no path ends the escape. With the list 4, 9, -1 the flyer flies
            // path 4, waits, flies path 9, and at selector 2 settles in state 2, where it can be
            // caught.
            if (path < 0 || static_cast<uint64_t>(path) >= ctx.game.path_table.size()) {
                t[slot].state = 2;
                break;
            }
            flyer_turn(t, slot, flyer_heading_to(t[slot].position, ctx.hero.position), kFlyerTurnGain,
                       kFlyerTurnDamping, kFlyerTurnLimit);
            flyer_level_out(t, slot);
            // Coming within 8 units starts the next escape and, if the flyer has an interaction
            // slot, logs it as talked to.
            if (flyer_distance(ctx.hero.position, t[slot].position) < 8.0f) {
                t[slot].state = 4;
                const int32_t interaction = interact_slot_of(ctx, slot);
                if (interaction >= 0) {
                    std::vector<int32_t>& values = ctx.game.interaction_values;
                    const auto i = static_cast<uint64_t>(interaction);
                    if (i < values.size()) values[i] = 1;
                    ctx.game.change_log.push_back({ProgressKind::Talked, 0, 1, i, 0});
                }
            }
            break;
        }
        case 4: {
            const int32_t selector = std::clamp(flyer_i32(t, slot, fp::kSelector), 0, 7);
            const std::vector<Ps2Vec> path =
                path_points_clone(ctx.game, flyer_i32(t, slot, fp::kEscapePaths + 4 * static_cast<uint64_t>(selector)));
            if (path.empty()) break;
            if (!flyer_follow(ctx, slot, path, kFlyerEscapeFloor, false)) break;
            // The leg ends when the flyer is within 1 unit on the ground plane and has braked to
            // the floor speed. That floor is above zero, so it keeps creeping towards the end and
            // does not stall short of it.
            if (flyer_flat_distance(t[slot].position, path.back()) < 1.0f &&
                h(pvar_read_word(t, slot, fp::kSpeed)) <= kFlyerEscapeFloor) {
                t[slot].state = 3;
                // The selector moves on here, so state 3 waits at the end of this path for the
                // hero to trigger the next.
                pvar_write_u32(t, slot, fp::kSelector,
                               wrapping_cast<uint32_t>(strict_add(flyer_i32(t, slot, fp::kSelector), int32_t{1})));
            }
            break;
        }
        case 5: {
            const float angle = flyer_orbit_step(t, slot);
            // A circle of radius 1, 3 units above the entry point. The heading is a quarter turn
            // ahead of the angle, along the direction of flight.
            offset = {host::cos_f32(angle), host::sin_f32(angle), 3.0f};
            t[slot].rotation.z = f(angle + kFlyerHalfPi);
            const int32_t carrier = flyer_i32(t, slot, fp::kCarrier);
            const int32_t drop = flyer_i32(t, slot, fp::kDropPath);
            if (carrier < 0 || static_cast<uint64_t>(carrier) >= t.records.size() || drop == -1) break;
            const MobyRecord& c = t[static_cast<uint64_t>(carrier)];
            // The drop starts when the carrier shows its drop effect; until then the flyer keeps
            // circling.
            if (c.class_id != kFlyerCarrierClass || c.effect_byte != kFlyerCarrierDropEffect) break;
            const std::optional<std::vector<Ps2Vec>> path = path_copy_if_long(path_points_clone(ctx.game, drop));
            if (!path) break;
            t[slot].state = 6;
            // Clearing the key makes the attach at the end of this tick return at once. Without it
            // the flyer would be pulled back to the carrier from the path's first point.
            pvar_write_u32(t, slot, fp::kCarrierKey, wrapping_cast<uint32_t>(int32_t{-1}));
            const Ps2Vec& first = (*path)[0];
            t[slot].position = {first.x, first.y, first.z, t[slot].position.w};
            t[slot].rotation.z = f(flyer_heading_to(first, (*path)[1]));
            path_segment_lengths(ctx.game, drop);
            break;
        }
        case 6: {
            const std::vector<Ps2Vec> path = path_points_clone(ctx.game, flyer_i32(t, slot, fp::kDropPath));
            if (path.empty()) break;
            const std::optional<FlyerLeg> leg = flyer_follow(ctx, slot, path, 0.0f, true);
            // The floor is 0 here, so the speed can fall to a single step or less. The position
            // then snaps to the last point, the centre of the circle that follows.
            if (leg && leg->last_segment && h(pvar_read_word(t, slot, fp::kSpeed)) <= kFlyerSpeedStep) {
                t[slot].state = 7;
                const Ps2Vec& last = path.back();
                t[slot].position = {last.x, last.y, last.z, t[slot].position.w};
            }
            break;
        }
        case 7: {
            const std::vector<Ps2Vec> path = path_points_clone(ctx.game, flyer_i32(t, slot, fp::kDropPath));
            if (path.empty()) return;
            // The radius grows by 1/60 a tick up to 1, so the flyer spirals out from the centre
            // over about a second at 60 ticks and does not jump.
            const float radius = std::min(h(pvar_read_word(t, slot, fp::kRadius)) + 1.0f / 60.0f, 1.0f);
            pvar_write_f32(t, slot, fp::kRadius, f(radius));
            const float angle = flyer_orbit_step(t, slot);
            flyer_turn(t, slot, infobot_wrap(angle + kFlyerHalfPi), kFlyerCircleGain, kFlyerCircleDamping,
                       kFlyerCircleLimit);
            const Ps2Vec& centre = path.back();
            t[slot].position.x = f(h(centre.x) + host::cos_f32(angle) * radius);
            t[slot].position.y = f(h(centre.y) + host::sin_f32(angle) * radius);
            t[slot].position.z = centre.z;
            if (flyer_hero_within(ctx, t[slot], 2.0f)) t[slot].state = 8;
            flyer_level_out(t, slot);
            return;
        }
        case 8: flyer_caught(ctx, slot); break;
        // States 9 to 11 each wait until the flow mode is no longer 2. They send request byte 1,
        // then byte 2, then finish, at one state per tick at most, which keeps the requests in
        // order.
        case 9: {
            if (ctx.game.flow_mode == 2) break;
            t[slot].state = 10;
            const uint8_t value = flyer_request_byte(t, slot, 1);
            if (value != kFlyerNoByte) level_request_1(ctx, value);
            break;
        }
        case 10: {
            if (ctx.game.flow_mode == 2) break;
            const uint8_t value = flyer_request_byte(t, slot, 2);
            if (value != kFlyerNoByte) level_request_0(ctx, value, 0);
            t[slot].state = 11;
            break;
        }
        case 11:
            if (ctx.game.flow_mode != 2) flyer_finish(ctx, slot);
            // The finish has despawned the object, so nothing after the switch may touch its slot.
            return;
        default: return;
    }
    // States 6 and 7 set their own position along the drop path and must not be attached. For the
    // others listed, a key of -1 makes the call do nothing.
    if (state <= 5 || (state >= 8 && state <= 10)) flyer_attach(ctx, slot, offset);
}

}  // namespace qz::game
