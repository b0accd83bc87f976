/*
 * Flies the ship off a planet in two stages: a lift from its parking place to the first path
 * point, then a run along the banked path until it ends or the screen has faded. fly_away_prepare
 * stores the start pose, the path and the first segment's direction in SpaceTravel, and
 * fly_away_step reads them on the ticks that follow. A first step without that preparation starts
 * a fade instead of moving anything. In later steps the camera blends first, then the ship moves,
 * and last the two seated copies are put back in place beside it.
 */
#include "qz-game/src/travel/space/fly_away.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <numbers>

#include "qz-formats/src/level/shapes.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/path/path_sample.hpp"
#include "qz-game/src/travel/space/space_scenes.hpp"

namespace qz::game {

namespace {

constexpr uint16_t kHeroCopyClass = 0;
constexpr uint16_t kEscortClass = 10;
constexpr uint16_t kCopyFlags = 0x6;
// Two pad bits; either one is enough to start the closing fade.
constexpr uint32_t kFlyAwaySkipButtons = 0x10 | 0x40;
// Radians, about 20 degrees.
constexpr float kLargestBank = 0.34906584f;
constexpr float kBlendRate = 0.000185f;
constexpr float kBlendTop = 1.0f / 120.0f;
constexpr Ps2Float kLiftFadeStep = Ps2Float::from_host(0.125f);
constexpr Ps2Float kFlyAwayFadeStep = Ps2Float::from_host(0.0625f);
// Added once per tick, so from rest the ship needs about 125 ticks to reach kTopSpeed.
constexpr Ps2Float kSpeedStep = Ps2Float::from_host(0.8f);
constexpr Ps2Float kTopSpeed = Ps2Float::from_host(100.0f);
constexpr Ps2Float kTickTime = Ps2Float::from_host(1.0f / 60.0f);
constexpr Ps2Float kFlyAwayTrailBack = Ps2Float::from_host(3.5f);
constexpr Ps2Float kPuffSize = Ps2Float::from_host(-0.0625f);

// Distances along the rows of the ship's matrix, so a seat turns with the ship.
struct Offsets {
    float row0, row1, row2;
};

// The copies' seats (along the ship's rows 0, 1 and 2) by ship variant.
constexpr std::array<Offsets, 3> kHeroCopySeat = {{{1.6f, 0.45f, 0.9f}, {2.0f, 0.5f, 2.1f}, {0.7f, 0.3f, 0.7f}}};
constexpr std::array<Offsets, 3> kEscortSeat = {{{1.6f, -0.45f, 1.3f}, {2.0f, -0.5f, 2.6f}, {0.7f, -0.3f, 1.25f}}};

// The trail emitters along rows 1 and 2 by ship variant (left, right).
struct TrailEmitters {
    std::array<float, 2> left, right;
};
constexpr std::array<TrailEmitters, 3> kTrailEmitters = {{
    {{1.5f, 1.2f}, {-1.5f, 1.2f}},
    {{1.8f, 2.6f}, {-1.8f, 2.6f}},
    {{1.2f, 1.2f}, {-1.2f, 1.2f}},
}};

// The ship number as it is, without a clamp: the glow test and the audio id use it. Table lookups
// must go through clamped_variant.
int16_t fly_away_ship_variant(const GameState& game) { return wrapping_cast<int16_t>(game.ship.ship_number); }
size_t clamped_variant(const GameState& game) {
    return static_cast<size_t>(std::clamp<int16_t>(fly_away_ship_variant(game), 0, 2));
}

// Frame counts are scaled by the game's frame time factor, so the elapsed ticks are compared with
// this result and not with n itself.
int32_t fly_away_frames(const ServicesContext& ctx, int32_t n) { return ps2_scale_frames(ctx.game.frame_time_factor, n); }

// Brings an angle into -pi to pi with a single turn, which is enough for the difference of two
// headings. 3.5 becomes about -2.78.
float wrap_plain(float a) {
    const float pi = std::numbers::pi_v<float>;
    if (a >= pi) return a - 2.0f * pi;
    if (a < -pi) return a + 2.0f * pi;
    return a;
}

// The same wrap in console arithmetic. Pi is taken off twice instead of 2 pi once, and each step
// rounds, so joining them could change the last bits.
Ps2Float wrap_ps2(Ps2Float a) {
    if (a >= ps2::kPi) return (a - ps2::kPi) - ps2::kPi;
    if (a < ps2::kZero - ps2::kPi) return (a + ps2::kPi) + ps2::kPi;
    return a;
}

// The heading of the step from a to b; 0 for no step.
float heading_of(const Ps2Vec& a, const Ps2Vec& b) {
    const float dx = b.x.to_host() - a.x.to_host(), dy = b.y.to_host() - a.y.to_host(),
                dz = b.z.to_host() - a.z.to_host();
    if (dx == 0.0f && dy == 0.0f && dz == 0.0f) return 0.0f;
    return host::atan2_f32(dy, dx);
}

Ps2Vec matrix_row(const MobyRecord& m, size_t r) {
    return {qz::at(m.matrix, 4 * r), qz::at(m.matrix, 4 * r + 1), qz::at(m.matrix, 4 * r + 2),
            qz::at(m.matrix, 4 * r + 3)};
}

// position + a row0 + b row1 + c row2, each lane summed in that order.
std::array<Ps2Float, 3> along_rows(const MobyRecord& m, Ps2Float a, Ps2Float b, Ps2Float c) {
    const Ps2Vec r0 = matrix_row(m, 0), r1 = matrix_row(m, 1), r2 = matrix_row(m, 2);
    std::array<Ps2Float, 3> out{};
    for (int k = 0; k < 3; ++k)
        qz::at(out, static_cast<size_t>(k)) = ((m.position[k] + a * r0[k]) + b * r1[k]) + c * r2[k];
    return out;
}

// Works from the ship's current matrix and position, so it must follow the ship's move and
// refresh. When `present` is 0 the index names no copy and nothing is touched.
void seat_copy(ServicesContext& ctx, uint64_t ship, uint32_t present, uint64_t copy, const Offsets& seat) {
    if (present == 0) return;
    const MobyRecord& s = ctx.table[ship];
    const std::array<Ps2Float, 3> p =
        along_rows(s, Ps2Float::from_host(seat.row0), Ps2Float::from_host(seat.row1), Ps2Float::from_host(seat.row2));
    const Ps2Vec rotation = s.rotation;
    MobyRecord& c = ctx.table[copy];
    c.position.x = p[0];
    c.position.y = p[1];
    c.position.z = p[2];
    c.rotation = rotation;
    moby_refresh_grid(ctx.game, ctx.table, ctx.classes, copy);
}

void spawn_copy(ServicesContext& ctx, uint16_t class_id, uint32_t& present, uint64_t& index) {
    const SlotSpawn spawned = spawn_moby(ctx, class_id);
    if (spawned.taken) {
        MobyRecord& m = ctx.table[spawned.slot];
        m.reserved_word = 511;
        m.template_byte = 255;
        m.kept_in_grid = 0;
        m.flags |= kCopyFlags;
        // The copy takes the hero's zone light and colour, so it is lit like the hero; without a
        // hero it keeps the spawned values.
        if (ctx.hero_found) {
            const MobyRecord& hero = ctx.table[ctx.hero_slot];
            m.zone_light = hero.zone_light;
            m.colour = hero.colour;
        }
    }
    // The index is stored even when no slot was taken, so users must test `present` first.
    present = spawned.taken ? 1 : 0;
    index = spawned.slot;
}

// Sixteen bytes: the word 1, then the bit patterns of the three floats, with no conversion.
std::array<uint8_t, 16> request_record(Ps2Float a, Ps2Float b, Ps2Float c) {
    const std::array<uint32_t, 4> words{1u, a.bits, b.bits, c.bits};
    std::array<uint8_t, 16> out{};
    std::memcpy(out.data(), words.data(), out.size());
    return out;
}

void blend_camera(SpaceTravel& travel, ServicesContext& ctx, FlyAwayCameraJoints& joints) {
    const std::array<int32_t, 2> c = fly_away_camera_joints(ctx.game.ship);
    // A negative index means the ship has no camera pair; the blend then does not advance.
    if (c[0] < 0 || c[1] < 0) return;
    float t = travel.camera_blend.to_host(), rate = travel.camera_blend_rate.to_host();
    // The blend moves on before the joints are looked up, so it keeps running on ticks when a
    // joint cannot be found.
    seek_with_braking(1.0f, kBlendRate, kBlendRate, kBlendTop, t, rate);
    travel.camera_blend = Ps2Float::from_host(t);
    travel.camera_blend_rate = Ps2Float::from_host(rate);
    const std::optional<FlyAwayCameraJoint> j1 = joints.joint(ctx.game, static_cast<uint32_t>(c[0]));
    const std::optional<FlyAwayCameraJoint> j2 = joints.joint(ctx.game, static_cast<uint32_t>(c[1]));
    if (!j1 || !j2) return;
    const Ps2Float blend = travel.camera_blend;
    std::array<Ps2Float, 3> point{};
    for (size_t k = 0; k < 3; ++k) {
        const Ps2Float from = qz::at(j1->position, k);
        qz::at(point, k) = from + (qz::at(j2->position, k) - from) * blend;
    }
    // Wrapping the difference first turns the camera the short way. From 3.0 to -3.0 the
    // difference -6 becomes about 0.283, so a quarter of the blend gives 3.07 and not 1.5.
    const Ps2Float a = wrap_ps2(j1->angle_a + wrap_ps2(j2->angle_a - j1->angle_a) * blend);
    const Ps2Float b = wrap_ps2(j1->angle_b + wrap_ps2(j2->angle_b - j1->angle_b) * blend);
    scene_request_1(ctx, request_record(point[0], point[1], point[2]), request_record(a, b, ps2::kZero));
}

// Moves the ship from its parked pose to the first path point on an eased blend. The animation
// phase is set to the same blend, so the two finish together; from then on the ship waits at the
// point until the path stage starts.
void lift(SpaceTravel& travel, ServicesContext& ctx, uint64_t ship) {
    const Ps2Float t = Ps2Float::from_host(fly_away_lift_blend(travel.elapsed, fly_away_frames(ctx, 120)));
    MobyRecord& s = ctx.table[ship];
    s.anim.phase = t;
    const Ps2Vec first{travel.first_point_xy[0], travel.first_point_xy[1], travel.first_point_z,
                       Ps2Float{travel.first_point_bank}};
    const Ps2Vec& start = travel.ship_start_position;
    // All four lanes are blended; the fourth ends at the first point's bank, as the path stage
    // also fills four lanes.
    for (int k = 0; k < 4; ++k) s.position[k] = start[k] + (first[k] - start[k]) * t;
    const Ps2Vec& turn = travel.ship_start_rotation;
    s.rotation.x = ps2::kZero;
    s.rotation.y = wrap_ps2(turn.y + wrap_ps2(travel.first_pitch - turn.y) * t);
    s.rotation.z = wrap_ps2(turn.z + wrap_ps2(travel.first_yaw - turn.z) * t);
    if (travel.fade > ps2::kZero) travel.fade = std::max(travel.fade - kLiftFadeStep, ps2::kZero);
    // The puffs stop once the ship has reached the first point.
    if (t < ps2::kOne) ship_exhaust_puffs(ctx, kPuffSize, ship);
}

// Adds one pair per tick, so a full ring covers the last 32 ticks. The emitters are offsets along
// the ship's matrix rows, which have to be up to date by then.
void push_trail(ServicesContext& ctx, uint64_t ship) {
    const TrailEmitters& e = qz::at(kTrailEmitters, clamped_variant(ctx.game));
    TrailRing& ring = ctx.game.space_scene.trail_ring;
    ring.newest = (ring.newest + 1) & 31;
    ring.count = std::min<uint64_t>(ring.count + 1, 32);
    const MobyRecord& s = ctx.table[ship];
    const Ps2Float back = ps2::kZero - kFlyAwayTrailBack;
    qz::at(ring.left, ring.newest) =
        along_rows(s, back, Ps2Float::from_host(e.left[0]), Ps2Float::from_host(e.left[1]));
    qz::at(ring.right, ring.newest) =
        along_rows(s, back, Ps2Float::from_host(e.right[0]), Ps2Float::from_host(e.right[1]));
}

// True when the fly-away ended this tick.
bool fly_along_path(SpaceTravel& travel, ServicesContext& ctx, uint32_t pad, SpaceTravelFrame& frame, uint64_t ship) {
    travel.path_speed = std::min(travel.path_speed + kSpeedStep, kTopSpeed);
    const uint64_t n = travel.path.size();
    // The number of points, not the last index. With 40 points the fade starts past position 34
    // and the flight ends past 39.
    const Ps2Float last = ps2_int_to_float(narrow<int32_t>(n));
    if ((pad & kFlyAwaySkipButtons) != 0 || travel.path_position > last - Ps2Float::from_host(6.0f))
        travel.fade = std::max(travel.fade, kFlyAwayFadeStep);
    const int16_t variant = fly_away_ship_variant(ctx.game);
    // Uses the unclamped number, so ship 2 and any number outside the table get no call 14.
    if (variant == 0 || variant == 1) {
        MobyRecord& s = ctx.table[ship];
        s.effect_byte = 50;
        s.ship_effect_spread = 10;
        deferred_push(ctx.game.deferred, deferred_call_of(14, ship));
    }
    // The position counts points, not distance, and each segment is taken to be as long as the
    // first. At speed 60 with a first segment of 10 the ship advances 60 / 60 / 10 = 0.1 points
    // per tick.
    travel.path_position = travel.path_position + travel.path_speed * kTickTime / travel.first_segment_length;
    // Tested after the advance and before sampling, so the path is not sampled beyond its last
    // point.
    if (travel.path_position > last - ps2::kOne || travel.fade >= ps2::kOne) {
        frame.outcome = space_outcome::kFlyAwayEnded;
        frame.destination_level = travel.destination_level;
        travel.mode = space_mode::kIdle;
        return true;
    }
    std::vector<Ps2Vec> points;
    points.reserve(n);
    // The bank travels as the fourth lane, beside the position.
    for (const FlyAwayPoint& p : travel.path) points.push_back({p.x, p.y, p.z, p.bank});
    const PathSample at = path_sample(points, n, true, travel.path_position.to_host(), true);
    MobyRecord& s = ctx.table[ship];
    for (int k = 0; k < 4; ++k) s.position[k] = Ps2Float::from_host(qz::at(at.position, static_cast<size_t>(k)));
    // Lane 3 of the sampled orientation fills both x and w; lane 0 is not used.
    s.rotation = {Ps2Float::from_host(at.orientation[3]), Ps2Float::from_host(at.orientation[1]),
                  Ps2Float::from_host(at.orientation[2]), Ps2Float::from_host(at.orientation[3])};
    moby_refresh_grid(ctx.game, ctx.table, ctx.classes, ship);
    // Comes after the refresh, since the emitters are placed by the ship's matrix and not by its
    // angles.
    push_trail(ctx, ship);
    deferred_push(ctx.game.deferred, deferred_call_of(15, ship));
    if (travel.fade > ps2::kZero) travel.fade = std::min(travel.fade + kFlyAwayFadeStep, ps2::kOne);
    return false;
}

}  // namespace

std::optional<FlyAwayCameraJoint> LevelCuboidCameraJoints::joint(const GameState& game, uint32_t index) {
    // level_shape takes a signed index, so a larger value is refused here before the cast could
    // make it negative.
    if (!game.shared_level_record || index > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()))
        return std::nullopt;
    const formats::LevelShape* cuboid =
        formats::level_shape(game.shared_level_record->shapes, formats::ShapeKind::Cuboid, static_cast<int32_t>(index));
    if (cuboid == nullptr) return std::nullopt;
    const std::array<float, 3> centre = formats::shape_centre(*cuboid);
    const std::array<float, 3> angles = formats::shape_euler(*cuboid);
    return FlyAwayCameraJoint{{Ps2Float::from_host(centre[0]), Ps2Float::from_host(centre[1]),
                               Ps2Float::from_host(centre[2])},
                              Ps2Float::from_host(angles[0]),
                              Ps2Float::from_host(angles[1])};
}

// Gives each point a bank in proportion to the turn there, scaled so that the sharpest inner turn
// gets kLargestBank. With a largest turn of 0.7 a turn of -0.35 gets about -0.175, or 10 degrees.
// The first point stays level, and so does a path of two points, which has no inner turn to scale
// by.
std::vector<FlyAwayPoint> fly_away_banked_path(std::span<const Ps2Vec> points) {
    std::vector<FlyAwayPoint> out;
    out.reserve(points.size());
    for (const Ps2Vec& p : points) out.push_back({p.x, p.y, p.z, ps2::kZero});
    const size_t n = points.size();
    if (n < 2) return out;
    const auto p = [&](size_t i) -> const Ps2Vec& { return qz::at(points, i); };
    std::vector<float> banks(n, 0.0f);
    float largest = 0.0f;
    for (size_t i = 1; i + 1 < n; ++i) {
        const float turn = wrap_plain(heading_of(p(i), p(i + 1)) - heading_of(p(i - 1), p(i)));
        qz::at(banks, i) = turn;
        largest = std::max(largest, turn < 0.0f ? -turn : turn);
    }
    // The last point is measured as if the path closed back to its first point. This turn is
    // scaled like the others but does not count towards `largest`.
    qz::at(banks, n - 1) = wrap_plain(heading_of(p(n - 1), p(0)) - heading_of(p(n - 2), p(n - 1)));
    // Without a turn the scaling would divide by zero: the banks stay 0.
    if (largest == 0.0f) return out;
    const float scale = kLargestBank / largest;
    for (size_t i = 0; i < n; ++i) qz::at(out, i).bank = Ps2Float::from_host(qz::at(banks, i) * scale);
    return out;
}

// A half cosine that starts and stops gently: for k = 120 it gives 0 at tick 0, about 0.146 at 30
// and 0.5 at 60. The early return makes the end exactly 1 and keeps a k of 0 out of the division
// for e from 0 up.
float fly_away_lift_blend(int32_t e, int32_t k) {
    if (e >= k) return 1.0f;
    const float c = host::cos_f32(static_cast<float>(e) * std::numbers::pi_v<float> / static_cast<float>(k));
    return (1.0f - c) * 0.5f;
}

void fly_away_prepare(SpaceTravel& travel, ServicesContext& ctx) {
    // Set before the early returns, so that fly_away_step does not ask for the fade again even
    // when there is no ship.
    travel.fly_away_prepared = 1;
    if (ctx.game.ship.present != 1) return;
    const uint64_t ship = ctx.game.ship.slot;
    {
        MobyRecord& s = ctx.table[ship];
        // The ship goes from sequence 1 to 2; the lift drives the phase from this 0 up to 1.
        s.anim.current_sequence = 1;
        s.anim.target_sequence = 2;
        s.anim.phase = ps2::kZero;
        s.template_byte = 255;
        s.kept_in_grid = 0;
    }
    // The path's index. When it is negative no copies are spawned, and fly_away_step stops after
    // the camera.
    const int32_t path = ctx.game.ship.saved_private[0];
    if (path >= 0) {
        spawn_copy(ctx, kHeroCopyClass, travel.hero_copy_present, travel.hero_copy);
        spawn_copy(ctx, kEscortClass, travel.escort_present, travel.escort);
    }
    const std::array<Ps2Float, 3>& view = ctx.hero.view_angles;
    // Starts the scene camera from the current view, which belongs with the blend reset to 0
    // below.
    scene_request_0(ctx, {ctx.view_position.x, ctx.view_position.y, ctx.view_position.z}, view, 1, 0, 0);
    travel.camera_blend = ps2::kZero;
    travel.camera_blend_rate = ps2::kZero;

    if (path < 0 || static_cast<uint64_t>(path) >= ctx.game.path_table.size()) return;
    const PathPoints& points = qz::at(ctx.game.path_table, static_cast<uint64_t>(path));
    // Two points are needed for the first segment's length and direction.
    if (points.size() <= 1) return;
    travel.path = fly_away_banked_path(points);
    const Ps2Vec& p0 = qz::at(points, 0);
    const Ps2Vec& p1 = qz::at(points, 1);
    const float dx = p1.x.to_host() - p0.x.to_host(), dy = p1.y.to_host() - p0.y.to_host();
    const float dz = p1.z.to_host() - p0.z.to_host();
    const float flat = host::sqrt_f32(dx * dx + dy * dy);
    travel.first_segment_length = Ps2Float::from_host(host::sqrt_f32(dx * dx + dy * dy + dz * dz));
    travel.path_position = ps2::kZero;
    TrailRing& ring = ctx.game.space_scene.trail_ring;
    ring.newest = 0;
    ring.count = 0;
    const MobyRecord& s = ctx.table[ship];
    // The lift blends from these saved values on each tick; reading the moving record instead
    // would add up the blend.
    travel.ship_start_position = s.position;
    travel.ship_start_rotation = s.rotation;
    const FlyAwayPoint& first = travel.path.front();
    travel.first_point_xy = {first.x, first.y};
    travel.first_point_z = first.z;
    // Kept as raw bits; the lift turns them back into a float without rounding.
    travel.first_point_bank = first.bank.bits;
    // Start less end, so a climbing segment gives a negative pitch: 10 up over 10 along gives
    // atan2(-10, 10), about -0.785.
    const float rise = p0.z.to_host() - p1.z.to_host();
    travel.first_pitch = Ps2Float::from_host(rise == 0.0f && flat == 0.0f ? 0.0f : host::atan2_f32(rise, flat));
    travel.first_yaw = Ps2Float::from_host(dy == 0.0f && dx == 0.0f ? 0.0f : host::atan2_f32(dy, dx));
}

void fly_away_step(SpaceTravel& travel, ServicesContext& ctx, uint32_t pad, SpaceTravelFrame& frame,
                   FlyAwayCameraJoints& joints) {
    // elapsed stays at -1 here, so the first step after the preparation still counts from the
    // beginning.
    if (travel.elapsed == -1 && travel.fly_away_prepared == 0) {
        frame.requests.push_back({0, 0});
        travel.audio_pending = 1;
        // The ship number plus 15: ship 2 asks for 17.
        travel.audio_id = wrapping_cast<uint32_t>(int32_t{fly_away_ship_variant(ctx.game)} + 15);
        travel.mode = space_mode::kFading;
        travel.fade_length = narrow<uint32_t>(fly_away_frames(ctx, 12));
        travel.fade_step = 0;
        travel.after_fade = 2;
        frame.fade = std::clamp(travel.fade, ps2::kZero, ps2::kOne).to_host();
        return;
    }
    // Goes from -1 to 0 on the first moving tick, so the lift begins at blend 0.
    travel.elapsed = strict_add(travel.elapsed, int16_t{1});
    blend_camera(travel, ctx, joints);
    if (ctx.game.ship.present == 0 || ctx.game.ship.saved_private[0] < 0) return;
    const uint64_t ship = ctx.game.ship.slot;
    // The lift's blend is complete after 120 scaled frames, which leaves 30 with the ship held at
    // the first point.
    if (travel.elapsed < fly_away_frames(ctx, 150)) {
        lift(travel, ctx, ship);
    } else {
        fly_along_path(travel, ctx, pad, frame, ship);
    }
    // The lift does not refresh the ship itself, and the seats below are measured along its matrix
    // rows.
    moby_refresh_grid(ctx.game, ctx.table, ctx.classes, ship);
    const size_t variant = clamped_variant(ctx.game);
    seat_copy(ctx, ship, travel.hero_copy_present, travel.hero_copy, qz::at(kHeroCopySeat, variant));
    seat_copy(ctx, ship, travel.escort_present, travel.escort, qz::at(kEscortSeat, variant));
}

}  // namespace qz::game
