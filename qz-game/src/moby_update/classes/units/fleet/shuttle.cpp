// The level-17 shuttle (see shuttle.hpp).
#include "qz-game/src/moby_update/classes/units/fleet/shuttle.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "qz-formats/src/level/paths.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_runtime/trigger_records.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/shuttle.hpp"
#include "qz-game/src/moby_update/creature/region/level_tables.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/message_box.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"

namespace qz::game {

namespace {

namespace fs_pv = fleet_shuttle_pvar;
namespace fs_st = fleet_shuttle_state;
using host_words::f;
using host_words::h;

constexpr float kFsPi = 3.1415927f;
// Factors on the class's template scale. The update applies the idle one every tick before the
// state runs; the other two are the ends of the scale change during a flight.
constexpr float kFsIdleScale = 2.2f, kFsSmall = 0.6f, kFsLarge = 2.2f;
constexpr int32_t kFsOwner = 10;
// Indexed by kShown: station A's text first, then station B's. Those are the two values this code
// writes to it.
constexpr std::array<int32_t, 5> kFsTexts{17004, 17003, 6022, 6020, 17003};
constexpr uint32_t kFsHeldHero = 114;
constexpr uint8_t kFsDockedPose = 2, kFsFlyingPose = 0;
constexpr uint32_t kFsTriangle = 0x10u;

uint32_t fs_u32(const ServicesContext& ctx, uint64_t row, uint64_t at) { return pvar_read_u32(ctx.table, row, at); }
int32_t fs_i32(const ServicesContext& ctx, uint64_t row, uint64_t at) {
    return wrapping_cast<int32_t>(fs_u32(ctx, row, at));
}
float fs_f32(const ServicesContext& ctx, uint64_t row, uint64_t at) { return h(pvar_read_word(ctx.table, row, at)); }
void fs_put(ServicesContext& ctx, uint64_t row, uint64_t at, uint32_t v) { pvar_write_u32(ctx.table, row, at, v); }
void fs_put_f(ServicesContext& ctx, uint64_t row, uint64_t at, float v) { pvar_write_f32(ctx.table, row, at, f(v)); }
int32_t fs_frames(const ServicesContext& ctx, int32_t n) {
    return formats::ps2_scale_frames(ctx.game.frame_time_factor, n);
}

// Into [-pi, pi) by two single steps of pi.
float fs_wrap(float a) {
    // One turn at most is removed: 4.0 becomes about -2.283, and pi itself becomes -pi. The input
    // must lie within about three pi of zero, which holds for a sum or difference of two wrapped
    // angles. NaN takes this branch and stays NaN.
    if (a >= kFsPi || std::isnan(a)) return a - kFsPi - kFsPi;
    if (a < -kFsPi) return a + kFsPi + kFsPi;
    return a;
}

using FsPoint = std::array<float, 3>;
using FsPath = std::vector<Ps2Vec>;

FsPath fs_path(const ServicesContext& ctx, int32_t n) {
    // A path number outside the table gives an empty path, which fs_point then reads as the origin
    // throughout.
    if (n < 0 || size_t(n) >= ctx.game.path_table.size()) return {};
    const PathPoints& p = ctx.game.path_table[size_t(n)];
    return FsPath(p.begin(), p.end());
}

// Outside the path the point is the origin. fs_fly leans on this: at the end of a flight it asks
// for the point after the last one, and the zero fraction there cancels it.
FsPoint fs_point(const FsPath& p, int64_t i) {
    if (i < 0 || uint64_t(i) >= p.size()) return {0.0f, 0.0f, 0.0f};
    const Ps2Vec& v = p[size_t(i)];
    return {h(v.x), h(v.y), h(v.z)};
}

float fs_yaw(const FsPoint& a, const FsPoint& b) { return host::angle_of(b[1] - a[1], b[0] - a[0]); }
// Positive when b lies above a. The rotations built from it take the opposite sign, so callers
// negate it.
float fs_pitch(const FsPoint& a, const FsPoint& b) {
    const float dx = b[0] - a[0], dy = b[1] - a[1];
    return host::angle_of(b[2] - a[2], host::sqrt_f32(dx * dx + dy * dy));
}

// Sixteen bytes: the mode word, then x, y and z. Callers pass mode 1 with a value, and mode 0 with
// zeros for the half of scene_request_1 they have nothing new for.
std::array<uint8_t, 16> fs_record(uint32_t mode, const FsPoint& v) {
    std::array<uint8_t, 16> out{};
    const uint32_t words[4] = {mode, f(v[0]).bits, f(v[1]).bits, f(v[2]).bits};
    std::memcpy(out.data(), words, sizeof(words));
    return out;
}

void fs_play(ServicesContext& ctx, uint64_t row, uint8_t sequence, int32_t blend) {
    // A sequence already playing is left alone, so calling this again does not restart it.
    if (ctx.table[row].anim.current_sequence != sequence) moby_play_anim(ctx, row, sequence, 0, blend);
}

// The shuttle at level matrix n (translation and rotation); false, and the
// moby untouched, when there is no such matrix.
bool fs_place(ServicesContext& ctx, uint64_t row, int32_t n) {
    if (n < 0 || !matrix_record_get(ctx, n).found) return false;
    shuttle_place_at_cuboid(ctx, row, n);
    return true;
}

// The hero parked at the hold matrix for the flight.
void fs_hold(ServicesContext& ctx, uint64_t row) {
    hero_snapshot_place_at_joint(ctx, fs_i32(ctx, row, fs_pv::kHoldMatrix), kFsHeldHero, false);
}

// The two path numbers of a kind lie side by side: with set 1, kCameraPaths at 96 is read at 100.
// Set numbers from 1 up all pick the second.
int32_t fs_path_of(const ServicesContext& ctx, uint64_t row, uint64_t first_set) {
    const uint64_t second = fs_u32(ctx, row, fs_pv::kPathSet) < 1 ? 0 : 4;
    return fs_i32(ctx, row, first_set + second);
}

// The ground under the hero must be this very row and he must not be airborne, so jumping on the
// deck hides the offer until he lands.
bool fs_hero_aboard(const ServicesContext& ctx, uint64_t row) {
    return ctx.hero.ground_hit_kind != 0 && ctx.hero.ground_hit_moby == row && ctx.hero.airborne_frames == 0;
}

// Runs once, from state kStart. The shuttle begins at station B, and kShown, kStation and kPathSet
// must agree on that: set 1 is the one flown from B to A.
void fs_start(ServicesContext& ctx, uint64_t row) {
    MobyRecord& m = ctx.table[row];
    if (ctx.hero_found) {
        m.render_word = ctx.table[ctx.hero_slot].render_word;
        m.colour = ctx.table[ctx.hero_slot].colour;
    } else {
        m.render_word = 0;
        m.colour = {0, 0, 0, 0};
    }
    m.spawn_mark = 128;
    m.activation_distance = 255;
    m.state = fs_st::kDocked;
    fs_play(ctx, row, kFsDockedPose, 0);
    fs_put(ctx, row, fs_pv::kShown, 1);
    fs_put(ctx, row, fs_pv::kStation, 1);
    fs_put(ctx, row, fs_pv::kPathSet, 1);
    // The grid is refreshed only when the placing moved the moby.
    if (fs_place(ctx, row, fs_i32(ctx, row, fs_pv::kStationB))) moby_refresh_grid(ctx.game, ctx.table, ctx.classes, row);
}

void fs_take_off(ServicesContext& ctx, uint64_t row) {
    GameState& g = ctx.game;
    // Cleared first: fs_docked takes off whenever this word is set, so a leftover request would
    // launch the shuttle again right after landing.
    fs_put(ctx, row, fs_pv::kRequest, 0);
    // Closes the box only while it shows this shuttle's own message; another owner's text stays
    // up.
    if (g.message_box_owner == uint32_t{kFsOwner} && g.message_showing != 0) {
        g.message_box_state = 0;
        g.message_box_owner = 0;
        g.message_box_released += 1;
    }
    ctx.table[row].state = fs_st::kFlying;
    push_moby_event(ctx, 2, 0, row);
    fs_play(ctx, row, kFsFlyingPose, 0);
    level_request_3(ctx, wrapping_cast<uint32_t>(fs_frames(ctx, 10)));
    // The last flight left its end turn here. kProgress needs no reset at this point, since
    // fs_arrive has already zeroed it.
    fs_put_f(ctx, row, fs_pv::kTurn, 0.0f);

    // The opening shot stands on the first camera point and looks at the first look-at point.
    // fs_fly sends no new camera angle during the first segments, so this aim has to be right.
    const FsPoint c0 = fs_point(fs_path(ctx, fs_path_of(ctx, row, fs_pv::kCameraPaths)), 0);
    const FsPoint l0 = fs_point(fs_path(ctx, fs_path_of(ctx, row, fs_pv::kLookPaths)), 0);
    const float pitch = fs_pitch(c0, l0), yaw = fs_yaw(c0, l0);
    scene_request_0(ctx, {f(c0[0]), f(c0[1]), f(c0[2])}, {f(0.0f), f(-pitch), f(yaw)}, 2,
                    wrapping_cast<uint32_t>(fs_frames(ctx, 300)), 0);
    scene_request_3(ctx, {f(0.001f), f(1.0f), f(1.0f)}, {f(0.001f), f(1.0f), f(1.0f)});
    scene_request_1(ctx, fs_record(1, c0), fs_record(1, {0.0f, -pitch, yaw}));
    fs_hold(ctx, row);
}

float fs_flat_distance(const ServicesContext& ctx, int32_t n) {
    // Height is ignored. A missing matrix counts as lying at the origin, so the distance is then
    // the hero's own distance from the origin.
    const MatrixRecord r = n < 0 ? MatrixRecord{} : matrix_record_get(ctx, n);
    const float x = r.found ? h(r.position[0]) : 0.0f, y = r.found ? h(r.position[1]) : 0.0f;
    const float dx = x - h(ctx.hero.position.x), dy = y - h(ctx.hero.position.y);
    return host::sqrt_f32(dx * dx + dy * dy);
}

// After the first flight: over to the other station when the hero is
// strictly nearer to it.
void fs_follow_hero(ServicesContext& ctx, uint64_t row, float base_scale) {
    if (!moby_spawn_id_marked(ctx.game, ctx.table, row)) return;
    const bool at_a = fs_u32(ctx, row, fs_pv::kStation) < 1;
    const int32_t here = fs_i32(ctx, row, at_a ? fs_pv::kStationA : fs_pv::kStationB);
    const int32_t there = fs_i32(ctx, row, at_a ? fs_pv::kStationB : fs_pv::kStationA);
    // Equal distances keep the shuttle where it is, so it cannot flip between the stations each
    // tick.
    if (!(fs_flat_distance(ctx, here) > fs_flat_distance(ctx, there))) return;
    // The three words change together, so that the next message, path set and destination match
    // the new station. At A they read 0, 0, 0 and at B 1, 1, 1.
    fs_put(ctx, row, fs_pv::kShown, fs_u32(ctx, row, fs_pv::kShown) ^ 1u);
    fs_put(ctx, row, fs_pv::kPathSet, fs_u32(ctx, row, fs_pv::kPathSet) ^ 1u);
    fs_put(ctx, row, fs_pv::kStation, at_a ? 1u : 0u);
    if (fs_place(ctx, row, there)) moby_refresh_grid(ctx.game, ctx.table, ctx.classes, row);
    ctx.table[row].scale = f(base_scale);
}

void fs_docked(ServicesContext& ctx, uint64_t row, float base_scale) {
    GameState& g = ctx.game;
    const MobyRecord& m = ctx.table[row];
    if (m.anim.current_sequence == kFsDockedPose && (m.anim.advance_flags & 2u) != 0 &&
        fs_u32(ctx, row, fs_pv::kArrived) == 0)
        push_moby_event(ctx, 1, 0, row);
    if (fs_hero_aboard(ctx, row)) {
        const uint32_t station = fs_u32(ctx, row, fs_pv::kStation);
        // While docked, kStation says where the shuttle stands. A value above 1 leaves kShown as
        // it was.
        if (station <= 1) fs_put(ctx, row, fs_pv::kShown, station);
        const uint32_t shown = fs_u32(ctx, row, fs_pv::kShown);
        if (shown < kFsTexts.size()) show_message_text(g, kFsOwner, kFsTexts[shown]);
        // The press counts only while the message box belongs to this shuttle, so Triangle cannot
        // start a flight under someone else's text.
        if ((ctx.hero.input.pad.pressed & kFsTriangle) != 0 && g.message_box_owner == uint32_t{kFsOwner}) {
            // Leaving A: kStation turns from the present station into the destination B, set 0 is
            // flown, and the craft shrinks from 2.2 to 0.6 times its template scale.
            if (shown == 0) {
                fs_put(ctx, row, fs_pv::kRequest, 1);
                fs_put(ctx, row, fs_pv::kStation, 1);
                fs_put_f(ctx, row, fs_pv::kScaleStart, kFsLarge);
                fs_put_f(ctx, row, fs_pv::kScaleEnd, kFsSmall);
                fs_put(ctx, row, fs_pv::kPathSet, 0);
            } else if (shown == 1) {
                fs_put(ctx, row, fs_pv::kRequest, 1);
                fs_put(ctx, row, fs_pv::kPathSet, 1);
                fs_put_f(ctx, row, fs_pv::kScaleStart, kFsSmall);
                fs_put_f(ctx, row, fs_pv::kScaleEnd, kFsLarge);
                fs_put(ctx, row, fs_pv::kStation, 0);
            } else if (wrapping_cast<int32_t>(shown) >= 0) {
                fs_put(ctx, row, fs_pv::kRequest, 1);
            }
        }
    }
    // Tested after the button, so a press takes off in the same tick. Following the hero is
    // skipped then, as it would overwrite the destination just chosen.
    if (fs_u32(ctx, row, fs_pv::kRequest) != 0)
        fs_take_off(ctx, row);
    else
        fs_follow_hero(ctx, row, base_scale);
}

// Called at the end of the last flying tick. The station's matrix replaces the path's end point,
// so the craft docks exactly even if the two differ.
void fs_arrive(ServicesContext& ctx, uint64_t row, float base_scale) {
    MobyArray& t = ctx.table;
    t[row].state = fs_st::kArrived;
    fs_put_f(ctx, row, fs_pv::kProgress, 0.0f);
    const bool to_b = fs_i32(ctx, row, fs_pv::kStation) > 0;
    fs_place(ctx, row, fs_i32(ctx, row, to_b ? fs_pv::kStationB : fs_pv::kStationA));
    moby_refresh_grid(ctx.game, t, ctx.classes, row);
    t[row].scale = f(base_scale);

    const MobyRecord& m = t[row];
    const float xx = h(m.matrix[0]), xy = h(m.matrix[1]), xz = h(m.matrix[2]);
    const float length = host::sqrt_f32(xx * xx + xy * xy + xz * xz);
    // Two units along the matrix's first axis. Dividing by the length takes the scale out, and the
    // test avoids a division by zero.
    const FsPoint back = length == 0.0f ? FsPoint{0.0f, 0.0f, 0.0f}
                                        : FsPoint{2.0f * xx / length, 2.0f * xy / length, 2.0f * xz / length};
    // The hero goes to the craft's position plus the matrix's third axis, less the two units. It
    // is read after fs_place, so it refers to the station.
    const std::array<Ps2Float, 3> at{f(h(m.position.x) + h(m.matrix[8]) - back[0]),
                                     f(h(m.position.y) + h(m.matrix[9]) - back[1]),
                                     f(h(m.position.z) + h(m.matrix[10]) - back[2])};
    // He faces opposite to the craft: a heading of 1.0 gives 4.14, wrapped to about -2.14.
    hero_snapshot_place(ctx, at, {f(0.0f), f(0.0f), f(fs_wrap(h(m.rotation.z) + kFsPi)), f(0.0f)}, 0, false);
    scene_request_5(ctx, 0);
    moby_mark_destroyed(ctx, row);
}

void fs_fly(ServicesContext& ctx, uint64_t row, float base_scale) {
    MobyArray& t = ctx.table;
    const FsPath c = fs_path(ctx, fs_path_of(ctx, row, fs_pv::kCameraPaths));
    const FsPath l = fs_path(ctx, fs_path_of(ctx, row, fs_pv::kLookPaths));
    const FsPath fl = fs_path(ctx, fs_path_of(ctx, row, fs_pv::kFlightPaths));

    // A flight lasts 900 frames before scaling, so unscaled each tick adds about 0.0011.
    const float step = 1.0f / float(fs_frames(ctx, 900));
    float p = fs_f32(ctx, row, fs_pv::kProgress);
    // Within one step of the end, progress snaps to exactly 1. The arrival test below compares for
    // equality and relies on it.
    if (step >= std::fabs(1.0f - p))
        p = 1.0f;
    else
        p = p < 1.0f ? p + step : p - step;
    fs_put_f(ctx, row, fs_pv::kProgress, p);

    // Progress is spread evenly over the segments: 11 points at 0.25 give 2.5, that is index 2 and
    // fraction 0.5. The look-at path runs 2 percent ahead and is held at its end from about 0.98
    // on.
    const float e_c = float(int64_t(c.size()) - 1) * p;
    const float e_l = float(int64_t(l.size()) - 1) * std::min(1.02f * p, 1.0f);
    const float e_f = float(int64_t(fl.size()) - 1) * p;
    const int32_t i_c = saturating_cast<int32_t>(e_c), i_l = saturating_cast<int32_t>(e_l);
    const int32_t i_f = saturating_cast<int32_t>(e_f);
    const float f_c = e_c - float(i_c), f_l = e_l - float(i_l), f_f = e_f - float(i_f);

    const FsPoint o = fs_point(fl, i_f), q = fs_point(fl, int64_t{i_f} + 1);
    MobyRecord& m = t[row];
    m.position.x = f(o[0] + f_f * (q[0] - o[0]));
    m.position.y = f(o[1] + f_f * (q[1] - o[1]));
    m.position.z = f(o[2] + f_f * (q[2] - o[2]));

    const FsPoint c0 = fs_point(c, i_c), c1 = fs_point(c, int64_t{i_c} + 1);
    const FsPoint k{c0[0] + f_c * (c1[0] - c0[0]), c0[1] + f_c * (c1[1] - c0[1]), c0[2] + f_c * (c1[2] - c0[2])};
    // Position only; the angle half is sent further down, when there is one.
    scene_request_1(ctx, fs_record(1, k), fs_record(0, {0.0f, 0.0f, 0.0f}));
    fs_hold(ctx, row);

    // The first segment has no earlier one to blend from, so the craft simply points along it.
    if (i_f < 1) {
        const FsPoint a = fs_point(fl, 0), b = fs_point(fl, 1);
        t[row].rotation.y = f(-fs_pitch(a, b));
        t[row].rotation.z = f(fs_yaw(a, b));
    } else {
        const FsPoint n = fs_point(fl, int64_t{i_f} - 1);
        const float yaw_no = fs_yaw(n, o), pitch_no = fs_pitch(n, o);
        // Turns gradually from the previous segment's heading to this one's. Wrapping the
        // difference takes the short way round: from 3.0 to -3.0 it is 0.283, not -6, so a quarter
        // of the way gives 3.07.
        const float heading = fs_wrap(yaw_no + f_f * fs_wrap(fs_yaw(o, q) - yaw_no));
        // The blended pitch, already negated: from 0.2 to 0.4 at half way it is 0.5 * -0.2 - 0.2 =
        // -0.3.
        const float s = fs_wrap(f_f * fs_wrap(pitch_no - fs_pitch(o, q)) - pitch_no);
        const float turn = fs_f32(ctx, row, fs_pv::kTurn);
        // As the end turn swings the craft round to fly tail first, the cosine goes from 1 to -1
        // and reverses the pitch, which keeps the body in line with the path.
        t[row].rotation.y = f(host::cos_f32(turn) * s);
        t[row].rotation.z = f(fs_wrap(heading + turn));
    }

    // Both paths must be past their first segment; until then no new angle is sent.
    if (i_c > 0 && i_l > 0) {
        const FsPoint lo = fs_point(l, i_l), lq = fs_point(l, int64_t{i_l} + 1);
        // The angles towards two neighbouring look-at points are blended, not the points
        // themselves, both seen from this tick's camera position.
        const float yaw_o = fs_yaw(k, lo);
        const float yaw = fs_wrap(yaw_o + f_l * fs_wrap(fs_yaw(k, lq) - yaw_o));
        const float a = fs_pitch(k, lo), b = fs_pitch(k, lq);
        const float s = fs_wrap(f_l * fs_wrap(a - b) - a);
        scene_request_1(ctx, fs_record(0, {0.0f, 0.0f, 0.0f}), fs_record(1, {0.0f, s, yaw}));
    }

    const float s0 = fs_f32(ctx, row, fs_pv::kScaleStart), s1 = fs_f32(ctx, row, fs_pv::kScaleEnd);
    // Replaces the idle scale set at the top of the update. From 2.2 to 0.6, half way gives 1.4.
    t[row].scale = f(base_scale * (s0 - (s0 - s1) * p));
    // In the last fifth the craft turns towards pi. The new angle is stored after the rotation was
    // written, so it shows from the next tick on.
    if (p > 0.8f) {
        float turn = fs_f32(ctx, row, fs_pv::kTurn), speed = fs_f32(ctx, row, fs_pv::kTurnSpeed);
        angle_seek_accel(kFsPi, 0.0034906589f, 0.0034906589f, 0.10471976f, turn, speed);
        fs_put_f(ctx, row, fs_pv::kTurn, turn);
        fs_put_f(ctx, row, fs_pv::kTurnSpeed, speed);
    }
    // Last, because arriving overwrites the position, rotation and scale worked out above.
    if (p == 1.0f) fs_arrive(ctx, row, base_scale);
}

}  // namespace

void fleet_shuttle_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // Must come before any state reads or writes the block.
    pvar_extend(t, row, fs_pv::kBlock);
    // Copies, not references: the motion record at the end needs the pose from before the state
    // moved the moby.
    const Ps2Vec start = t[row].position, start_rotation = t[row].rotation;
    const float base_scale = ctx.classes.template_scale(t[row].class_id);
    t[row].scale = f(kFsIdleScale * base_scale);

    switch (t[row].state) {
        case fs_st::kStart: fs_start(ctx, row); break;
        case fs_st::kDocked: fs_docked(ctx, row, base_scale); break;
        case fs_st::kFlying: fs_fly(ctx, row, base_scale); break;
        // Lasts one tick and leads back to kDocked, this time blending into the docked pose over
        // 30 frames.
        case fs_st::kArrived:
            t[row].state = fs_st::kDocked;
            fs_play(ctx, row, kFsDockedPose, fs_frames(ctx, 30));
            push_moby_event(ctx, 0, 0, row);
            fs_put(ctx, row, fs_pv::kArrived, 1);
            break;
        default: break;
    }

    const MobyRecord& m = t[row];
    // The move is this tick's new position less the old one. A jump between stations is recorded
    // in the same way, with its full distance.
    trigger_record_store(t[row].pvars, fs_pv::kMotion,
                         {f(h(m.position.x) - h(start.x)), f(h(m.position.y) - h(start.y)),
                          f(h(m.position.z) - h(start.z)), f(h(m.position.w) - h(start.w))},
                         {start_rotation.x, start_rotation.y, start_rotation.z},
                         {m.rotation.x, m.rotation.y, m.rotation.z});
}

}  // namespace qz::game
