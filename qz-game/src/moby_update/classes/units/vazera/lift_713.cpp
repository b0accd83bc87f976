// The level-2 stop lift "U103 713" (see lift_713.hpp).
#include "qz-game/src/moby_update/classes/units/vazera/lift_713.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <span>

#include "qz-formats/src/level/shapes.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/shared/hints.hpp"
#include "qz-game/src/moby_update/creature/region/level_tables.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/moby_runtime/trigger_records.hpp"
#include "qz-game/src/path/path_sample.hpp"

namespace qz::game {

namespace {

namespace vazera_lift_713_pv = vazera_lift_713_pvar;
using host_words::f;
using host_words::h;

constexpr float kDoorStep = 0.083333336f;
// At this rate the top speed is 30 steps away from rest. The lift and its two parts share both
// values.
constexpr float kSeekRate = 0.004444445f, kSeekTop = 0.13333334f;
constexpr float kBelowFloor = 6.0f;
constexpr float kFarStopReach = 16.0f;
constexpr float kLiftLargest = 3.4028235e38f;
constexpr uint8_t kHeroPlaced = 114;
constexpr uint8_t kFree = 255;

int32_t lift_i32_at(const MobyArray& t, uint64_t row, uint64_t at) {
    return wrapping_cast<int32_t>(pvar_read_u32(t, row, at));
}
float lift_f32_at(const MobyArray& t, uint64_t row, uint64_t at) { return h(pvar_read_word(t, row, at)); }
void lift_put_f32(MobyArray& t, uint64_t row, uint64_t at, float v) { pvar_write_f32(t, row, at, f(v)); }
void lift_put_i32(MobyArray& t, uint64_t row, uint64_t at, int32_t v) {
    pvar_write_u32(t, row, at, wrapping_cast<uint32_t>(v));
}

int32_t frames(const ServicesContext& ctx, int32_t n) { return formats::ps2_scale_frames(ctx.game.frame_time_factor, n); }

// The row of a part (pvars 132 or 136), none for 0. A row past the table
// stops the program where it is used.
std::optional<uint64_t> part_row(const MobyArray& t, uint64_t row, uint64_t at) {
    // The pvar holds the row plus 1, as vazera_lift_713_spawn_parts writes it, which leaves 0 free
    // for a part that could not be made.
    const int32_t v = lift_i32_at(t, row, at);
    if (v == 0) return std::nullopt;
    return wrapping_cast<uint64_t>(int64_t{v} - 1);
}

// The byte offsets of one part's three pvars, which lets the loops below treat both parts alike.
struct PartSlot {
    uint64_t row_at, speed_at, offset_at;
};
constexpr std::array<PartSlot, 2> kParts = {{{vazera_lift_713_pv::kPart1, vazera_lift_713_pv::kPart1Speed, vazera_lift_713_pv::kPart1Offset},
                                              {vazera_lift_713_pv::kPart2, vazera_lift_713_pv::kPart2Speed, vazera_lift_713_pv::kPart2Offset}}};

// The offsets are heights relative to the lift, and setting them moves nothing yet.
// vazera_lift_713_carry_parts jumps to them and vazera_lift_713_move_parts seeks them. The ride
// uses -1 and -1 for the drawn-in parts, 2 and -4 for the spread ones.
void set_offsets(MobyArray& t, uint64_t row, float a, float b) {
    lift_put_f32(t, row, vazera_lift_713_pv::kPart1Offset, a);
    lift_put_f32(t, row, vazera_lift_713_pv::kPart2Offset, b);
}

// Must run after the heights are written, because each part's heading is worked out from its
// height over the lift. The grid is refreshed last so that it gets the finished position and
// heading.
void screw_and_refresh(ServicesContext& ctx, uint64_t row) {
    for (const PartSlot& p : kParts) {
        const std::optional<uint64_t> part = part_row(ctx.table, row, p.row_at);
        if (!part) continue;
        vazera_lift_713_screw_part(ctx.table, *part, row);
        moby_refresh_grid(ctx.game, ctx.table, ctx.classes, *part);
    }
}

// The camera path's points; empty for a negative index or one past the list.
std::span<const Ps2Vec> camera_path(const ServicesContext& ctx, uint64_t row) {
    const int32_t index = lift_i32_at(ctx.table, row, vazera_lift_713_pv::kCameraPath);
    const std::vector<PathPoints>& paths = ctx.game.path_table;
    if (index < 0 || static_cast<uint64_t>(index) >= paths.size()) return {};
    return at(paths, static_cast<uint64_t>(index));
}

// Yaw and pitch of a view from `point` at the lift, `rise` over the lift.
std::array<float, 2> view_angles(const MobyRecord& lift, float px, float py, float pz, float rise) {
    const float lx = h(lift.position.x), ly = h(lift.position.y);
    const float ax = lx - px, ay = ly - py;
    // A point straight above or below the lift has no direction in plan, so its yaw is 0.
    const float yaw = ax == 0.0f && ay == 0.0f ? 0.0f : host::atan2_f32(ay, ax);
    const float height = rise + h(lift.position.z) - pz;
    const float bx = px - lx, by = py - ly;
    // The run takes the height in as well: with a height of 3 and 4 units in plan it is 5, and the
    // pitch is atan2(3, 5), about 0.54.
    const float run = host::sqrt_f32(height * height + bx * bx + by * by);
    const float pitch = height == 0.0f && run == 0.0f ? 0.0f : host::atan2_f32(height, run);
    return {yaw, pitch};
}

// The camera's kind-1 request: the point, then minus the pitch and the yaw.
void camera_records(ServicesContext& ctx, float px, float py, float pz, const std::array<float, 2>& angles) {
    // Both blocks are filled byte for byte: the first with four 32-bit words, the second with a
    // 64-bit 1 and then two floats from byte 8. The floats are copied as bit patterns and not
    // converted.
    std::array<uint8_t, 16> first{}, second{};
    const uint32_t a[4] = {1u, f(px).bits, f(py).bits, f(pz).bits};
    std::memcpy(first.data(), a, sizeof(a));
    const uint64_t one = 1;
    const uint32_t b[2] = {f(-angles[1]).bits, f(angles[0]).bits};
    std::memcpy(second.data(), &one, sizeof(one));
    std::memcpy(second.data() + 8, b, sizeof(b));
    scene_request_1(ctx, first, second);
}

bool hero_on_lift(const ServicesContext& ctx, uint64_t row) {
    // The row counts only together with a ground hit, so the row number alone does not put the
    // hero on the lift.
    return ctx.hero.ground_hit_kind != 0 && ctx.hero.ground_hit_moby == row;
}

// An infinity becomes the largest finite value of its sign. A value that is not a number passes
// through and then fails the comparison in ride_starts.
float finite_or_largest(float v) {
    if (std::isinf(v)) return v > 0.0f ? kLiftLargest : -kLiftLargest;
    return v;
}

// A stop at height 10 puts the lift at 4, and the rising states bring it up from there.
void place_below(MobyRecord& m, const LiftStop& stop) {
    m.position = {stop.translation[0], stop.translation[1], f(h(stop.translation[2]) - kBelowFloor),
                  stop.translation[3]};
}

// Slides up to four doors by one step along the first axis of their matrix, even entries backwards
// and odd ones forwards, so a pair parts. Unlike the part pvars, the door pvars hold plain rows,
// and a negative one or one past the table is skipped.
void doors_open(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    std::array<std::optional<uint64_t>, 4> doors{};
    for (uint64_t k = 0; k < 4; ++k) {
        const int32_t d = lift_i32_at(t, row, vazera_lift_713_pv::kDoors + 4 * k);
        if (d < 0 || static_cast<uint64_t>(d) >= t.size()) continue;
        at(doors, k) = static_cast<uint64_t>(d);
        MobyRecord& door = t[static_cast<uint64_t>(d)];
        const float x = h(door.matrix[0]), y = h(door.matrix[1]), z = h(door.matrix[2]);
        const float length = host::sqrt_f32(x * x + y * y + z * z);
        // A zero axis has no direction and would divide by zero. The door stays where it is but is
        // still refreshed below.
        if (length == 0.0f) continue;
        const float step = k % 2 == 0 ? -kDoorStep : kDoorStep;
        door.position.x = f(h(door.position.x) + x / length * step);
        door.position.y = f(h(door.position.y) + y / length * step);
        door.position.z = f(h(door.position.z) + z / length * step);
    }
    for (const std::optional<uint64_t>& d : doors)
        if (d) moby_refresh_grid(ctx.game, t, ctx.classes, *d);
}

// Counts a countdown down; true while it still runs (it was above 1).
bool count_down(MobyArray& t, uint64_t row, uint64_t at) {
    // A countdown of 3 gives true, true and false over three calls, ending at 0. One already at 0
    // stays there and gives false.
    const uint32_t c = pvar_read_u32(t, row, at);
    if (c == 0) return false;
    pvar_write_u32(t, row, at, std::max(c, 1u) - 1);
    return c > 1;
}

// State 5: the hero near the far stop calls the lift there; the hero on it
// starts the ride.
void wait_for_hero(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // scene_state names the stop the lift is at: 1 for stop B, 0 for stop A. The far stop is
    // therefore the other one, and any other value skips the call.
    const uint8_t s = t[row].scene_state;
    if (s == 0 || s == 1) {
        const LiftStop far = vazera_lift_713_read_stop(ctx, row, s == 1 ? vazera_lift_713_pv::kStopA : vazera_lift_713_pv::kStopB);
        const float dx = h(ctx.hero.position.x) - h(far.translation[0]);
        const float dy = h(ctx.hero.position.y) - h(far.translation[1]);
        const float dz = h(ctx.hero.position.z) - h(far.translation[2]);
        // The lift does not travel to the far stop. It is put below it with its parts drawn in and
        // rises there in state 3, and the return keeps a ride from starting in the same tick.
        if (far.found && host::sqrt_f32(dx * dx + dy * dy + dz * dz) < kFarStopReach) {
            place_below(t[row], far);
            set_offsets(t, row, -1.0f, -1.0f);
            vazera_lift_713_carry_parts(ctx, row);
            t[row].state = 3;
            t[row].scene_state = s ^ 1;
            push_moby_event(ctx, 1, 0, row);
            return;
        }
    }
    // Standing on the lift is not enough: a hero with ground_hold set or a body override in force
    // is left alone until both are clear.
    if (!hero_on_lift(ctx, row) || ctx.hero.ground_hold != 0 || hero_body_override(ctx) != 0) return;

    const std::span<const Ps2Vec> points = camera_path(ctx, row);
    const int32_t e = wrapping_cast<int32_t>(points.size());
    uint64_t near_at = vazera_lift_713_pv::kStopA;
    // The camera path runs forwards from stop B and backwards from stop A. With 10 points the
    // parameter goes from 0 to 9 or from 9 to 0, and follow_path takes an end of 0 as the sign of
    // the backward run.
    if (s == 1) {
        lift_put_f32(t, row, vazera_lift_713_pv::kPathParameter, 0.0f);
        lift_put_i32(t, row, vazera_lift_713_pv::kPathEnd, e - 1);
        near_at = vazera_lift_713_pv::kStopB;
    } else {
        lift_put_i32(t, row, vazera_lift_713_pv::kPathEnd, 0);
        lift_put_f32(t, row, vazera_lift_713_pv::kPathParameter, static_cast<float>(e - 1));
    }
    const LiftStop near = vazera_lift_713_read_stop(ctx, row, near_at);

    // The opening view is taken from the point at which the ride's path will start. An empty path
    // leaves the point at zero.
    const int32_t i = std::max(saturating_cast<int32_t>(lift_f32_at(t, row, vazera_lift_713_pv::kPathParameter)), 0);
    std::array<float, 3> d{};
    if (i < e) {
        const Ps2Vec& p = at(points, static_cast<uint64_t>(i));
        d = {h(p.x), h(p.y), h(p.z)};
    }
    const std::array<float, 2> angles = view_angles(t[row], d[0], d[1], d[2], 2.0f);

    t[row].state = 6;
    // The hero gets 180 scaled frames to walk to the lift's position. ride_starts counts them down
    // and gives up at the end.
    pvar_write_u32(t, row, vazera_lift_713_pv::kRideCountdown, wrapping_cast<uint32_t>(frames(ctx, 180)));

    const MobyRecord& m = t[row];
    hero_snapshot_add_override(hero_snapshot_refresh(ctx),
                               walk_to_point_override({{m.position.x, m.position.y, m.position.z},
                                                       near.found ? near.heading : f(0.0f), 0}));

    // The request's byte of frames holds 255 at most: a slower frame rate
    // stops there.
    scene_request_0(ctx, {ctx.view_position.x, ctx.view_position.y, ctx.view_position.z}, {f(0), f(0), f(0)}, 3, 0,
                    narrow<uint8_t>(std::clamp(frames(ctx, 240), 0, 255)));
    scene_request_3(ctx, {f(0.01f), f(0.02f), f(0.0f)}, {f(0.01f), f(0.02f), f(0.0f)});
    camera_records(ctx, d[0], d[1], d[2], angles);
}

// The hero's own state decides. While he walks, the countdown runs; once he turns on the spot, the
// ride begins; any other state means that something else has taken him over, and the ride is
// dropped. Dropping it leads to state 13, which waits until he has left the lift, so the ride does
// not start again under his feet.
void ride_starts(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const uint32_t state = ctx.hero.state;
    if (state == kHeroWalkToPoint || state == kHeroWalkToPointStop) {
        if (count_down(t, row, vazera_lift_713_pv::kRideCountdown)) return;
        scene_request_5(ctx, 2);
        t[row].state = 13;
        // The hero is still walking when the time runs out, so his speed chooses between slot
        // values 0 and 3.
        const bool still = finite_or_largest(h(ctx.hero.frame_speed)) < 0.045f;
        hero_snapshot_set_slot0(ctx, still ? 0 : 3, 1);
    } else if (state == kHeroWalkToPointTurn) {
        t[row].state = 7;
        push_moby_event(ctx, 2, 0, row);
        hero_snapshot_set_slot0(ctx, kHeroPlaced, 0);
    } else {
        // The hero's slot is not written here, because he is already in a state that this lift did
        // not give him.
        scene_request_5(ctx, 2);
        t[row].state = 13;
    }
}

// State 8: sinks; below the floor it moves to the other stop with the hero.
// False when a stop is missing (the update ends there).
bool sink(ServicesContext& ctx, uint64_t row, float v) {
    MobyArray& t = ctx.table;
    vazera_lift_713_seek_height(t, row, v - kBelowFloor);
    vazera_lift_713_carry_parts(ctx, row);
    // The limit lies 0.001 above the goal of 6 units down, so the change does not depend on
    // reaching the goal exactly.
    if (!(h(t[row].position.z) < v - 5.999f)) return true;
    const uint8_t c = t[row].scene_state;
    // The flip marks the other stop as the current one. The copy in c still holds the old value,
    // which the two reads below need.
    t[row].scene_state = c ^ 1;
    const LiftStop to = vazera_lift_713_read_stop(ctx, row, c == 1 ? vazera_lift_713_pv::kStopA : vazera_lift_713_pv::kStopB);
    const LiftStop from = vazera_lift_713_read_stop(ctx, row, c == 1 ? vazera_lift_713_pv::kStopB : vazera_lift_713_pv::kStopA);
    if (!to.found || !from.found) return false;
    place_below(t[row], to);
    const Ps2Vec& hp = ctx.hero.position;
    // The hero is shifted by the difference between the stops and so keeps his place on the
    // platform. With stops at x 100 and 340, a hero at 101 arrives at 341.
    const std::array<Ps2Float, 3> moved = {
        f(h(hp.x) + (h(to.translation[0]) - h(from.translation[0]))),
        f(h(hp.y) + (h(to.translation[1]) - h(from.translation[1]))),
        f(h(hp.z) + (h(to.translation[2]) - h(from.translation[2])))};
    hero_snapshot_place(ctx, moved, Ps2Vec{f(0), f(0), to.heading, f(0)}, kHeroPlaced, false);
    // The speed left from sinking points down. Turning its sign lets it carry into the rise of
    // state 10.
    lift_put_f32(t, row, vazera_lift_713_pv::kSpeed, -lift_f32_at(t, row, vazera_lift_713_pv::kSpeed));
    t[row].state = 9;
    scene_request_4(ctx, 2, frames(ctx, 180));
    return true;
}

void follow_path(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const int32_t end = lift_i32_at(t, row, vazera_lift_713_pv::kPathEnd);
    float parameter = lift_f32_at(t, row, vazera_lift_713_pv::kPathParameter), speed = lift_f32_at(t, row, vazera_lift_713_pv::kPathSpeed);
    const float rate = lift_f32_at(t, row, vazera_lift_713_pv::kPathAcceleration);
    // The parameter and speed are passed in and changed in place, so both must be written back for
    // the next tick.
    seek_with_braking(static_cast<float>(end), rate, rate, lift_f32_at(t, row, vazera_lift_713_pv::kPathTopSpeed), parameter, speed);
    lift_put_f32(t, row, vazera_lift_713_pv::kPathParameter, parameter);
    lift_put_f32(t, row, vazera_lift_713_pv::kPathSpeed, speed);
    // A forward run ends at or past its last point, a backward one at or below 0. The camera is
    // still placed below on the tick that ends the run.
    if ((end != 0 && static_cast<float>(end) <= parameter) || (end == 0 && parameter <= 0.0f)) t[row].state = 10;
    const std::span<const Ps2Vec> points = camera_path(ctx, row);
    const PathSample p = path_sample(points, points.size(), false, parameter, true);
    const std::array<float, 2> angles = view_angles(t[row], p.position[0], p.position[1], p.position[2], 8.0f);
    camera_records(ctx, p.position[0], p.position[1], p.position[2], angles);
}

// The ride's help text: once the play clock has run an hour past slot 157's
// stamp, while slot 72 has not been met on this level.
void ride_help(ServicesContext& ctx) {
    const GameState& g = ctx.game;
    // The hour and the clock pass through the same frame scaling, so they compare in one unit.
    // Without scaling the hour is 3600 x 60 = 216000.
    const int32_t hour = saturating_cast<int32_t>(static_cast<float>(frames(ctx, 3600)) * 60.0f);
    const int32_t clock = frames(ctx, wrapping_cast<int32_t>(g.help_state.progress.play_time));
    // A stamp counts in steps of 600, and the product is taken in 64 bits so that it cannot
    // overflow. A clock of 300000 and a stamp of 100 give 240000, which is past the hour.
    const int64_t since = int64_t{clock} - 600 * int64_t{help_record_slot(g, kLiftHelpStampSlot).stamp};
    const uint32_t mask = help_record_slot(g, kLiftHelpSlot).level_mask;
    // The mask has 32 bits, so the level is checked before the shift. A level of 32 or more counts
    // as not met.
    const bool met_here = g.current_level < 32 && (mask >> g.current_level & 1u) != 0;
    if (int64_t{hour} < since && !met_here) help_request(ctx.game, kLiftHelpMessage, kLiftHelpSlot);
}

}  // namespace

LiftStop vazera_lift_713_read_stop(const ServicesContext& ctx, uint64_t row, uint64_t offset) {
    const int32_t index = lift_i32_at(ctx.table, row, offset);
    if (!ctx.game.shared_level_record) return {};
    const formats::LevelShape* shape =
        formats::level_shape(ctx.game.shared_level_record->shapes, formats::ShapeKind::Cuboid, index);
    // With no level record or no such cuboid the default stop is returned, and callers test found
    // before they act on a stop.
    if (shape == nullptr) return {};
    // The numbers are byte offsets into the shape: four words of translation from 48 and the
    // heading at 120.
    const auto word = [&](size_t a) { return f(formats::shape_float(*shape, a)); };
    return {true, {word(48), word(52), word(56), word(60)}, word(120)};
}

void vazera_lift_713_spawn_parts(ServicesContext& ctx, uint64_t row) {
    for (const auto& [at_, cls] : {std::pair{vazera_lift_713_pv::kPart1, kVazeraLiftPart1Class}, std::pair{vazera_lift_713_pv::kPart2, kVazeraLiftPart2Class}}) {
        const SlotSpawn s = spawn_moby(ctx, cls);
        if (!s.taken) {
            // Writing 0 makes part_row report no part, so the loops that move the parts pass over
            // it.
            lift_put_i32(ctx.table, row, at_, 0);
            continue;
        }
        // The lift's record is copied after the spawn, so nothing here relies on a reference held
        // across spawn_moby.
        const MobyRecord lift = ctx.table[row];
        MobyRecord& part = ctx.table[s.slot];
        part.position = lift.position;
        part.rotation = lift.rotation;
        part.spawn_mark = 64;
        part.always_active = 1;
        part.render_word = lift.render_word;
        part.colour = lift.colour;
        part.flags = lift.flags;
        lift_put_i32(ctx.table, row, at_, wrapping_cast<int32_t>(s.slot + 1));
    }
}

// Fixes the parts to the lift at their offsets at once, in plan as well as in height. It is used
// while the lift itself moves, where seeking would let them lag behind.
void vazera_lift_713_carry_parts(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    for (const PartSlot& p : kParts) {
        const std::optional<uint64_t> part = part_row(t, row, p.row_at);
        if (!part) continue;
        const Ps2Vec lift = t[row].position;
        const float offset = lift_f32_at(t, row, p.offset_at);
        MobyRecord& m = t[*part];
        m.position = {lift.x, lift.y, f(h(lift.z) + offset), lift.w};
        // Clearing the seek speed makes the next vazera_lift_713_move_parts start from rest.
        lift_put_f32(t, row, p.speed_at, 0.0f);
    }
    screw_and_refresh(ctx, row);
}

// Seeks the height of each part with a speed of its own and leaves x and y alone, which fits the
// states in which the lift stands still.
void vazera_lift_713_move_parts(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    for (const PartSlot& p : kParts) {
        const std::optional<uint64_t> part = part_row(t, row, p.row_at);
        if (!part) continue;
        const float target = h(t[row].position.z) + lift_f32_at(t, row, p.offset_at);
        float z = h(t[*part].position.z), speed = lift_f32_at(t, row, p.speed_at);
        seek_with_braking(target, kSeekRate, kSeekRate, kSeekTop, z, speed);
        t[*part].position.z = f(z);
        lift_put_f32(t, row, p.speed_at, speed);
    }
    screw_and_refresh(ctx, row);
}

void vazera_lift_713_screw_part(MobyArray& table, uint64_t part, uint64_t lift) {
    const MobyRecord& l = table[lift];
    MobyRecord& p = table[part];
    // A part turns 56 degrees backwards for each unit it stands over the lift, like a nut on a
    // thread. With the lift's heading at 0, a part 4 units below gets +224 degrees, which the fold
    // below turns into -136.
    float heading = h(l.rotation.z) + (h(p.position.z) - h(l.position.z)) * -56.0f * 0.017453292f;
    // One turn is enough for offsets from -4 to 2 as long as the lift's own heading lies within
    // half a turn either way.
    if (heading >= host::kPi || heading != heading) {
        heading = heading - host::kPi - host::kPi;
    } else if (heading < -host::kPi) {
        heading = heading + host::kPi + host::kPi;
    }
    p.rotation.z = f(heading);
}

// Compares heights alone, measured from the lift. A missing part gives false, and states 4, 7 and
// 11 go on only when the answer is true.
bool vazera_lift_713_parts_at(const MobyArray& table, uint64_t row, float offset1, float offset2, float tolerance) {
    const std::array<float, 2> offsets = {offset1, offset2};
    const float lift_z = h(table[row].position.z);
    for (size_t k = 0; k < 2; ++k) {
        const std::optional<uint64_t> part = part_row(table, row, at(kParts, k).row_at);
        if (!part) return false;
        // The negated comparison also treats a height that is not a number as not there yet.
        if (!(std::fabs(h(table[*part].position.z) - lift_z - at(offsets, k)) < tolerance)) return false;
    }
    return true;
}

// The speed is kept in the private block from tick to tick and across states, which is how the
// sign change in sink reaches the next rise.
void vazera_lift_713_seek_height(MobyArray& table, uint64_t row, float target) {
    float z = h(table[row].position.z), speed = lift_f32_at(table, row, vazera_lift_713_pv::kSpeed);
    seek_with_braking(target, kSeekRate, kSeekRate, kSeekTop, z, speed);
    table[row].position.z = f(z);
    lift_put_f32(table, row, vazera_lift_713_pv::kSpeed, speed);
}

void vazera_lift_713_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if (t[row].pvars.size() < vazera_lift_713_pv::kBlock) return;
    // The position and heading are taken before any state can move the lift, because the movement
    // record at the end is the difference from them.
    const Ps2Vec before = t[row].position;
    const Ps2Vec turn = t[row].rotation;
    const LiftStop stop_a = vazera_lift_713_read_stop(ctx, row, vazera_lift_713_pv::kStopA);
    // The height of stop A is the level for the rising and sinking states, whichever stop the lift
    // is at. A missing stop gives 0.
    const float v = stop_a.found ? h(stop_a.translation[2]) : 0.0f;

    switch (t[row].state) {
        case 0: {
            t[row].activation_distance = kFree;
            // The lift begins below stop B, so scene_state has to say 1.
            t[row].scene_state = 1;
            const LiftStop stop_b = vazera_lift_713_read_stop(ctx, row, vazera_lift_713_pv::kStopB);
            if (stop_b.found) place_below(t[row], stop_b);
            t[row].state = 1;
            vazera_lift_713_spawn_parts(ctx, row);
            set_offsets(t, row, -1.0f, -1.0f);
            const float m = static_cast<float>(camera_path(ctx, row).size());
            // Acceleration and top speed grow with the number of path points, so the ride's timing
            // does not depend on how finely the path is cut. With 100 points the top speed is 0.5
            // points a tick, and it is 180 steps from rest for any number.
            lift_put_f32(t, row, vazera_lift_713_pv::kPathAcceleration, 2.7777782e-5f * m);
            lift_put_f32(t, row, vazera_lift_713_pv::kPathTopSpeed, 0.0050000004f * m);
            vazera_lift_713_carry_parts(ctx, row);
            break;
        }
        case 1:
            if (level_request_pending(ctx, t[row].respawn_group)) {
                pvar_write_u32(t, row, vazera_lift_713_pv::kDoorCountdown, wrapping_cast<uint32_t>(frames(ctx, 30)));
                t[row].state = 2;
            }
            break;
        case 2:
            // The doors move before the countdown is tested, so a countdown of 30 gives 30 steps
            // of 1/12, which is 2.5 units.
            doors_open(ctx, row);
            if (count_down(t, row, vazera_lift_713_pv::kDoorCountdown)) break;
            t[row].state = 3;
            push_moby_event(ctx, 1, 0, row);
            break;
        case 3:
            vazera_lift_713_seek_height(t, row, v);
            vazera_lift_713_carry_parts(ctx, row);
            if (h(t[row].position.z) >= v - 0.0001f) {
                t[row].state = 4;
                push_moby_event(ctx, 0, 0, row);
            }
            break;
        case 4:
            // The parts spread to 2 over and 4 under the lift, and the hero is not looked for
            // until both have arrived.
            set_offsets(t, row, 2.0f, -4.0f);
            vazera_lift_713_move_parts(ctx, row);
            if (vazera_lift_713_parts_at(t, row, 2.0f, -4.0f, 0.0001f)) t[row].state = 5;
            break;
        case 5: wait_for_hero(ctx, row); break;
        case 6: ride_starts(ctx, row); break;
        case 7:
            // The parts are drawn in again before the lift sinks, because state 8 carries them
            // along fixed at these offsets.
            set_offsets(t, row, -1.0f, -1.0f);
            vazera_lift_713_move_parts(ctx, row);
            if (vazera_lift_713_parts_at(t, row, -1.0f, -1.0f, 0.01f)) t[row].state = 8;
            break;
        case 8:
            // With a stop missing, the tick ends here and no movement record is stored.
            if (!sink(ctx, row, v)) return;
            break;
        case 9: follow_path(ctx, row); break;
        case 10:
            vazera_lift_713_seek_height(t, row, v);
            vazera_lift_713_carry_parts(ctx, row);
            if (v <= h(t[row].position.z)) {
                t[row].state = 11;
                push_moby_event(ctx, 0, 0, row);
            }
            break;
        case 11:
            set_offsets(t, row, 2.0f, -4.0f);
            vazera_lift_713_move_parts(ctx, row);
            if (vazera_lift_713_parts_at(t, row, 2.0f, -4.0f, 0.01f)) {
                ride_help(ctx);
                // State 13 comes between two rides: the hero has just arrived on the lift and
                // would start the way back at once if state 5 followed directly.
                t[row].state = 13;
                scene_request_5(ctx, 2);
                hero_snapshot_set_slot0(ctx, 0, 1);
            }
            break;
        case 12:
            t[row].position.z = f(h(t[row].position.z) + 0.06666667f);
            if (v <= h(t[row].position.z)) t[row].state = 5;
            break;
        case 13:
            if (!hero_on_lift(ctx, row)) t[row].state = 5;
            break;
        case 14:
            vazera_lift_713_spawn_parts(ctx, row);
            t[row].state = 15;
            break;
        case 15:
            set_offsets(t, row, 0.0f, 0.0f);
            vazera_lift_713_move_parts(ctx, row);
            break;
        case 16:
        case 17: t[row].state = 15; break;
        default: break;
    }

    // The movement record: the displacement of the tick (none for a jump of
    // more than 4 units) and the turn, for a hero standing on the lift.
    const Ps2Vec after = t[row].position;
    std::array<float, 4> d = {h(after.x) - h(before.x), h(after.y) - h(before.y), h(after.z) - h(before.z),
                              h(after.w) - h(before.w)};
    // A jump this long is a change of stop and not travel. sink has already placed the hero at the
    // new stop, so handing on the displacement would carry him a second time.
    if (host::sqrt_f32(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) > 4.0f) d = {};
    trigger_record_store(t[row].pvars, vazera_lift_713_pv::kMovement, {f(d[0]), f(d[1]), f(d[2]), f(d[3])},
                         {turn.x, turn.y, turn.z}, {t[row].rotation.x, t[row].rotation.y, t[row].rotation.z});
}

}  // namespace qz::game
