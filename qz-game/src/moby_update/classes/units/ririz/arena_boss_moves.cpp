// The arena boss's movement, scene camera and wave routines (see
// arena_boss_moves.hpp).
#include "qz-game/src/moby_update/classes/units/ririz/arena_boss_moves.hpp"

#include <array>
#include <cstring>
#include <vector>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/crawler.hpp"
#include "qz-game/src/moby_update/classes/units/shared/creature_units.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/region/level_tables.hpp"
#include "qz-game/src/moby_update/creature/setup.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/groups.hpp"
#include "qz-game/src/moby_update/services/path_helpers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace ch = creature_host;
namespace arp = arena_boss_pvar;
using ch::Vec4;
using host_words::f;
using host_words::h;

// Half a turn in radians. Added to the hero's bearing from the arena centre, it gives the bearing
// on the far side.
constexpr float kBossAwayFromHero = 3.14159f;
constexpr uint64_t kArenaLeapRecordEnd = crawler_pvar::kRig + 72;
// An eighth of a turn, 45 degrees: the furthest round the circle that a goal may lie from the
// boss's present bearing.
constexpr float kBossOrbitStep = 0.7853982f;
// In degrees these are 0.1 for the turn acceleration and 3 for the top turn rate.
constexpr float kBossTurnAccel = 0.0017453295f, kBossTurnTop = 0.05235988f;
// Both are per call: 0.0833 is 5/60 of a unit, and the ramp changes the speed by 8/3600. From
// rest, full strafe speed takes 38 calls, the last adding only the remainder.
constexpr float kBossStrafe = 0.083333336f, kBossRamp = 0.0022222225f;

float boss_flat(float ax, float ay, float bx, float by) {
    const float dx = bx - ax, dy = by - ay;
    return host::sqrt_f32(dx * dx + dy * dy);
}
Vec4 boss_pos(const MobyArray& t, uint64_t row) { return ch::vec(t[row].position); }

// The forward row scaled to length k (zero without a length).
std::array<float, 3> boss_scaled_row(const Ps2Vec& r, float k) {
    const float x = h(r.x), y = h(r.y), z = h(r.z);
    const float l = host::sqrt_f32((x * x + y * y) + z * z);
    if (l == 0.0f) return {};
    return {x / l * k, y / l * k, z / l * k};
}
Ps2Vec boss_row0(const MobyRecord& m) { return {m.matrix[0], m.matrix[1], m.matrix[2], m.matrix[3]}; }

// Packs a vector as four words: the integer 1, then the raw bits of x, y and z. The position and
// the angles of a camera request both use this layout.
std::array<uint8_t, 16> boss_camera_record(const std::array<float, 3>& v) {
    std::array<uint8_t, 16> out{};
    const uint32_t words[4] = {1u, f(v[0]).bits, f(v[1]).bits, f(v[2]).bits};
    std::memcpy(out.data(), words, sizeof(words));
    return out;
}

// Copies the raw bits of each point, 16 bytes apiece, so boss_path_points gives back exactly the
// same points. The two must keep the same word order.
std::vector<uint8_t> boss_path_bytes(const std::vector<Ps2Vec>& points) {
    std::vector<uint8_t> out(points.size() * 16);
    for (size_t k = 0; k < points.size(); ++k) {
        const uint32_t words[4] = {points[k].x.bits, points[k].y.bits, points[k].z.bits, points[k].w.bits};
        std::memcpy(out.data() + 16 * k, words, sizeof(words));
    }
    return out;
}
std::vector<Ps2Vec> boss_path_points(const std::vector<uint8_t>& bytes) {
    std::vector<Ps2Vec> out(bytes.size() / 16);
    for (size_t k = 0; k < out.size(); ++k) {
        uint32_t words[4];
        std::memcpy(words, bytes.data() + 16 * k, sizeof(words));
        out[k] = {Ps2Float{words[0]}, Ps2Float{words[1]}, Ps2Float{words[2]}, Ps2Float{words[3]}};
    }
    return out;
}

}  // namespace

std::vector<uint64_t> arena_boss_group(const ServicesContext& ctx, int32_t n) {
    // A group number must fit a signed byte; any other gives an empty list, so the loops over a
    // group then do nothing.
    if (n < -128 || n > 127) return {};
    return group_members(ctx, n);
}

// Moves the stored speed toward the wanted one by at most one ramp step. The last step is the
// exact difference, so a boss told to stop reaches exactly 0, which arena_boss_circle_step tests
// for.
void arena_boss_ramp_speed(MobyArray& table, uint64_t row, float wanted) {
    const float s = ch::pvar_f32(table, row, arp::kSpeed);
    float d = wanted - s;
    if (d > kBossRamp) d = kBossRamp;
    if (d < -kBossRamp) d = -kBossRamp;
    ch::set_pvar_f32(table, row, arp::kSpeed, s + d);
}

void arena_boss_turn_to(ServicesContext& ctx, uint64_t row, float x, float y) {
    const Vec4 p = boss_pos(ctx.table, row);
    moby_seek_angle(ctx, row, host::angle_of(y - p[1], x - p[0]), kBossTurnAccel, kBossTurnAccel, kBossTurnTop,
                    arp::kTurnRate);
}

std::optional<uint64_t> arena_boss_target_row(const MobyArray& table, uint64_t row) {
    // The field holds the row plus one, so 0 means no target and 5 means row 4. The subtraction is
    // done in 64 bits so that the lowest 32-bit value cannot overflow.
    const int64_t r = int64_t(ch::pvar_i32(table, row, arp::kTarget)) - 1;
    if (r < 0 || uint64_t(r) >= table.size()) return std::nullopt;
    return uint64_t(r);
}

// Steps in the ground plane only, then pushes the result out of the arena path. The step is not
// shortened near the goal, so the caller has to slow down before arriving.
void arena_boss_move_toward(MobyArray& table, const GameState& game, uint64_t row, float x, float y, float step) {
    MobyRecord& m = table[row];
    const float px = h(m.position.x), py = h(m.position.y);
    const float vx = x - px, vy = y - py;
    // Standing exactly on the goal would divide by a zero length, so the step is skipped; the push
    // against the path still runs.
    if (vx != 0.0f || vy != 0.0f) {
        const float l = host::sqrt_f32(vx * vx + vy * vy);
        m.position.x = f(px + vx * step / l);
        m.position.y = f(py + vy * step / l);
    }
    const int32_t path = ch::pvar_i32(table, row, arp::kArenaPath);
    if (!region_index_valid(game, path)) return;
    const std::vector<PolylinePoint> points = region_points(game, path);
    const std::optional<PolylinePoint> pushed = polyline_push_circle_out(points, 1.0f, ch::vec(m.position));
    if (pushed) m.position = ch::words(*pushed);
}

// Strafes toward the point of the circle opposite the hero. The goal is led round in short arcs
// from where the boss is, so it follows the circle rather than cutting across the centre.
void arena_boss_circle_step(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const Vec4 c = ch::pvar_vec(t, row, arp::kCentre), p = boss_pos(t, row), hero = ch::vec(ctx.hero.position);
    const float hx = hero[0] - c[0], hy = hero[1] - c[1];
    // With the hero exactly on the centre there is no bearing to take, so the half turn itself
    // serves as the goal bearing.
    float m = hx == 0.0f && hy == 0.0f ? kBossAwayFromHero
                                       : host::one_turn_wrap(host::atan2_f32(hy, hx) + kBossAwayFromHero);
    float g = host::angle_of(p[1] - c[1], p[0] - c[0]);
    // From here m is the signed short way round from the boss to the far side. With the hero at 0
    // degrees and the boss at 90, m is 90, is cut to 45, and the goal lies at 135.
    m = host::one_turn_wrap(m - g);
    if (m < -kBossOrbitStep) m = -kBossOrbitStep;
    if (m > kBossOrbitStep) m = kBossOrbitStep;
    g = host::one_turn_wrap(g + m);
    const float radius = ch::pvar_f32(t, row, arp::kOrbit);
    const float gx = c[0] + host::cos_f32(g) * radius, gy = c[1] + host::sin_f32(g) * radius;
    const std::optional<uint64_t> target = arena_boss_target_row(t, row);
    const Vec4 tp = target ? boss_pos(t, *target) : Vec4{};
    arena_boss_turn_to(ctx, row, tp[0], tp[1]);
    // The centre's height counts in the distance although the movement is flat, so a boss more
    // than one unit above or below the centre never counts as arrived.
    const float dz = c[2] - p[2];
    const float to_goal = host::sqrt_f32(((gx - p[0]) * (gx - p[0]) + (gy - p[1]) * (gy - p[1])) + dz * dz);
    // The boss slows to a stop within one unit of its goal, or while the hero is 16 units or more
    // away.
    const bool still = to_goal <= 1.0f || boss_flat(p[0], p[1], hero[0], hero[1]) >= 16.0f;
    arena_boss_ramp_speed(t, row, still ? 0.0f : kBossStrafe);
    const float speed = ch::pvar_f32(t, row, arp::kSpeed);
    const uint8_t want = speed == 0.0f ? 1 : 0;
    // Sequence 1 goes with standing and 0 with moving. It is started only when it differs from the
    // current target, as a start on every call would keep it from playing on.
    if (t[row].anim.target_sequence != want) moby_play_anim(ctx, row, want, 0, ch::scaled_frames(ctx, 20));
    arena_boss_move_toward(t, ctx.game, row, gx, gy, speed);
}

// Moves the scene camera from in front of the boss (blend 0) to behind the hero (blend 1), aimed
// at the boss throughout. While sequence a is the target the blend is frozen and the camera stays
// at the current view position. Returns true once the blend is complete and the boss's target
// sequence is 1.
bool arena_boss_camera_blend(ServicesContext& ctx, uint64_t row, uint8_t a, float acceleration, float top_speed) {
    MobyArray& t = ctx.table;
    float o = ch::pvar_f32(t, row, arp::kBlend);
    const bool holding = t[row].anim.target_sequence == a;
    if (!holding) {
        float speed = ch::pvar_f32(t, row, arp::kBlendSpeed);
        // The caller gives rates per second; 1/3600 and 1/60 turn them into per-tick values at 60
        // ticks a second.
        const float rate = acceleration * 0.0002777778f;
        seek_with_braking(1.0f, rate, rate, top_speed * 0.016666668f, o, speed);
        ch::set_pvar_f32(t, row, arp::kBlend, o);
        ch::set_pvar_f32(t, row, arp::kBlendSpeed, speed);
    }
    const Vec4 p = boss_pos(t, row);
    std::array<float, 3> at{};
    if (holding) {
        at = {h(ctx.view_position.x), h(ctx.view_position.y), h(ctx.view_position.z)};
    } else {
        const std::array<float, 3> fw = boss_scaled_row(boss_row0(t[row]), 8.0f);
        const std::array<float, 3> back = boss_scaled_row(ctx.hero.rotation_matrix[0], -7.0f);
        const Vec4 hero = ch::vec(ctx.hero.position);
        const float w = hero[2];
        for (size_t k = 0; k < 2; ++k) {
            const float front = p[k] + fw[k];
            at[k] = front + o * ((hero[k] + back[k]) - front);
        }
        // The height runs from 2 above the hero to 4 above, plus the rise of the hero's backward
        // offset. With the hero at 10 and upright, it goes from 12 to 14.
        at[2] = o * ((w + back[2] + 4.0f) - (2.0f + w)) + (2.0f + w);
    }
    const float e = host::angle_of(p[2] - at[2], boss_flat(at[0], at[1], p[0], p[1]));
    const float yaw = host::angle_of(p[1] - at[1], p[0] - at[0]);
    // The aim at the boss is offset by 30 degrees at the start, and the offset fades to none as
    // the blend reaches 1.
    const float pitch = (1.0f - o) * -30.0f * 0.017453292f - e;
    scene_request_1(ctx, boss_camera_record(at), boss_camera_record({0.0f, pitch, yaw}));
    return o >= 1.0f && t[row].anim.target_sequence == 1;
}

// Starts a scene: places the hero at the cuboid if it is found, cuts the camera to the blend's
// starting view, and puts the arena path away until arena_boss_scene_end restores it.
void arena_boss_camera_cut(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    ch::set_pvar_f32(t, row, arp::kBlend, 0.0f);
    const int32_t cuboid = ch::pvar_i32(t, row, arp::kCuboid);
    const MatrixRecord where = cuboid >= 0 ? matrix_record_get(ctx, cuboid) : MatrixRecord{};
    if (where.found) hero_snapshot_place_at_joint(ctx, cuboid, kArenaBossPlacement, false);
    const std::array<float, 3> fw = boss_scaled_row(boss_row0(t[row]), 8.0f);
    const Vec4 p = boss_pos(t, row);
    const float lx = p[0] + fw[0], ly = p[1] + fw[1];
    const float base = where.found ? h(where.position[2]) : h(ctx.hero.position.z);
    const float height = fw[2] + base + 2.0f;
    const float e = host::angle_of(p[2] - height, boss_flat(lx, ly, p[0], p[1]));
    const float yaw = host::angle_of(p[1] - ly, p[0] - lx);
    // The same 30 degree offset that arena_boss_camera_blend uses at blend 0, so the pitch does
    // not jump when the blend takes over.
    const float pitch = -0.5235988f - e;
    scene_request_0(ctx, {f(lx), f(ly), f(height)}, {f(0.0f), f(pitch), f(yaw)}, 1, 0, 0);
    scene_request_1(ctx, boss_camera_record({lx, ly, height}), boss_camera_record({0.0f, pitch, yaw}));
    const int32_t path = ch::pvar_i32(t, row, arp::kArenaPath);
    // An already emptied path stops here, so a second cut before the scene ends cannot overwrite
    // the saved points with an empty copy.
    if (!region_index_valid(ctx.game, path) || ctx.game.path_table[size_t(path)].empty()) return;
    std::vector<Ps2Vec>& points = ctx.game.path_table[size_t(path)];
    ctx.game.unit_maps.maps[kArenaSavedPaths][uint64_t(path)] = boss_path_bytes(points);
    // The points go but the entry stays, so the other paths keep their indexes. The copy above
    // must be made first.
    points.clear();
}

void arena_boss_scene_end(ServicesContext& ctx, uint64_t row) {
    hero_snapshot_set_slot0(ctx, 0, 0);
    const int32_t path = ch::pvar_i32(ctx.table, row, arp::kArenaPath);
    if (path >= 0) {
        auto& saved = ctx.game.unit_maps.maps[kArenaSavedPaths];
        const auto it = saved.find(uint64_t(path));
        if (it != saved.end()) {
            if (size_t(path) < ctx.game.path_table.size()) ctx.game.path_table[size_t(path)] = boss_path_points(it->second);
            // The copy is used once: a later call finds nothing saved and leaves the path as it
            // is.
            saved.erase(it);
        }
    }
    scene_request_5(ctx, 2);
}

void arena_boss_release_crawlers(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    for (const uint64_t c : arena_boss_group(ctx, ch::pvar_i32(t, row, arp::kCrawlerGroup))) {
        // Drawn before the test, so skipped members also advance the generator; moving it below
        // would change every later random value.
        const float lift = h(ps2_rand_float(ctx.seed, f(15.0f), f(20.0f)));
        // The leap record runs to 0x168: a shorter block (the level's data
        // asks only 352 bytes) would stop the program at its write.
        if (t[c].state != crawler_state::kDormant || t[c].pvars.size() < kArenaLeapRecordEnd) continue;
        MobyRecord& m = t[c];
        m.position.z = f(h(m.position.z) + lift);
        m.state = crawler_state::kFalling;
        const std::optional<MobySpawnTemplate> tpl = ctx.classes.class_spawn_template(m.class_id);
        m.kept_in_grid = tpl ? tpl->kept_in_grid : 0;
        // Clears bits 0x40 and 0x1 and sets 0x1000, leaving the others: 0x0043 becomes 0x1002.
        m.flags = static_cast<uint16_t>((m.flags & ~0x41u) | 0x1000u);
        m.rotation = {Ps2Float{}, Ps2Float{}, Ps2Float{}, m.rotation.w};
        m.rotation.z = ps2_rand_angle(ctx.seed);
        // Comes after the new height and kept_in_grid are written, so that the refresh sees them.
        moby_refresh_grid(ctx.game, t, ctx.classes, c);
        pvar_write_u32(t, c, 0x134, 0);
        pvar_write_u32(t, c, 0x144, 5);
        pvar_write_u8(t, c, 0x15d, 3);
        // At 60 ticks a second, the rise and speed are 2 units a second and the gravity 20 units a
        // second squared.
        ch::set_pvar_f32(t, c, crawler_pvar::kLeapRise, 0.033333335f);
        ch::set_pvar_f32(t, c, crawler_pvar::kLeapGravity, 0.0055555557f);
        ch::set_pvar_f32(t, c, crawler_pvar::kLeapSpeed, 0.033333335f);
        creature_jump_start(ctx, c, crawler_pvar::kRig, h(ps2_rand_angle(ctx.seed)), 2, 1, 0);
        // Flips only the top bit, which negates the word when read as a float. It works on what
        // the jump start leaves there, so it must stay after that call.
        pvar_write_u32(t, c, 0x128, pvar_read_u32(t, c, 0x128) ^ 0x80000000u);
    }
}

void arena_boss_switch_group(ServicesContext& ctx, uint64_t row, float value) {
    MobyArray& t = ctx.table;
    for (const uint64_t m : arena_boss_group(ctx, ch::pvar_i32(t, row, arp::kSwitchGroup))) {
        // The float at 0x28 fills bytes 40 to 43, so a block needs at least 44 bytes; members of
        // another class are passed over.
        if (t[m].class_id != kArenaSwitchClass || t[m].pvars.size() <= 43) continue;
        t[m].state = 2;
        ch::set_pvar_f32(t, m, 0x28, value);
    }
}

}  // namespace qz::game
