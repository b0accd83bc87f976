// Level 14's searchlight sentry (see sentry.hpp): its paths, movement, head
// aim and view test, and its update.
#include "qz-game/src/moby_update/classes/units/voruziz/sentry.hpp"

#include <bit>
#include <optional>
#include <vector>

#include "qz-formats/src/numerics/ps2_vec.hpp"
#include "qz-game/src/cameras/console_vectors.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/units/shared/creature_units.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/sentry_light.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/words.hpp"
#include "qz-game/src/moby_update/creature/accessors.hpp"
#include "qz-game/src/moby_update/creature/effects.hpp"
#include "qz-game/src/moby_update/creature/fx/colour_flash.hpp"
#include "qz-game/src/moby_update/creature/joint_links.hpp"
#include "qz-game/src/moby_update/creature/joint_manip_ops.hpp"
#include "qz-game/src/moby_update/creature/jump.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/creature/region/targets.hpp"
#include "qz-game/src/moby_update/creature/small_routines.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/manip/joint_manip.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/groups.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/src/spline/vector_helpers.hpp"

namespace qz::game {

namespace {

namespace sy_pv = sentry_pvar;
namespace sy_st = sentry_state;
using host_words::f;
using host_words::h;
using voruziz_words::f32_at;
using voruziz_words::i32_at;
using voruziz_words::put_f32;
using voruziz_words::put_i32;

// Passed as the damping of each ps2_damped_step call in these routines. The turn limit below is
// given to the heading step in voruziz_sentry_hover alone; the position, aim and head steps pass a
// zero there.
constexpr Ps2Float kSentryDamping = Ps2Float::from_bits(0x3E4CCCCDu);     // 0.2
constexpr Ps2Float kSentryTurnGain = Ps2Float::from_bits(0x3B449BA6u);    // 0.003
constexpr Ps2Float kSentryTurnLimit = Ps2Float::from_bits(0x3CA3D70Au);   // 0.02
constexpr Ps2Float kSentryHeadGain = Ps2Float::from_bits(0x3B83126Fu);    // 0.004
constexpr float kSentrySnap = std::bit_cast<float>(0x3951B716u);          // 1.9999998e-4
constexpr float kSentryWander = 2.0943952f;                               // 120 degrees
constexpr float kSentryHeadRest = 0.0001f;
constexpr int32_t kSentryNoVoice = -1;
constexpr uint16_t kSentryAlertClassA = 203, kSentryAlertClassB = 270;
constexpr uint16_t kSentryDrawnFlag = 0x1000;

// The burst when shot down (no blast), and the falling head's crash.
constexpr ExplosionRecord kSentryBurst{0.0f, 0.0f, 4.0f, 2.0f, 9.0f, 1.0f, 15.0f, 5, 2, 4, 5, 1, 0};
constexpr ExplosionRecord kSentryCrash{2.0f, 1.0f, 2.0f, 1.0f, 9.0f, 1.0f, 15.0f, 5, 2, 4, 5, 1, 0};

// Timers and some blend lengths are written as plain frame counts and go through the game's
// frame-time factor here. The bare blend values handed to sy_play, such as 5 or 10, are not
// scaled.
int32_t sy_frames(const ServicesContext& ctx, int32_t n) { return formats::ps2_scale_frames(ctx.game.frame_time_factor, n); }

// A path of the list with its segment lengths in w; none past the list.
std::vector<SplinePoint> sy_path(const GameState& g, int32_t index) {
    // The result is a fresh copy on each call, so it shows the path table as it was at that
    // moment. The w words hold segment lengths only once voruziz_sentry_path_length has run over
    // the path, which voruziz_sentry_init_paths sees to at set-up.
    std::vector<SplinePoint> out;
    if (index < 0 || static_cast<uint64_t>(index) >= g.path_table.size()) return out;
    const PathPoints& raw = at(g.path_table, static_cast<uint64_t>(index));
    out.reserve(raw.size());
    for (const Ps2Vec& p : raw) out.push_back({h(p.x), h(p.y), h(p.z), h(p.w)});
    return out;
}

bool sy_looped(const MobyArray& t, uint64_t row) { return pvar_read_u16(t, row, sy_pv::kLoop) != 0; }

// A cursor is a segment index plus the distance covered inside that segment. Its two words are
// addressed by separate offsets, so the caller must pass a matching pair.
SplineCursor sy_cursor(const MobyArray& t, uint64_t row, uint64_t segment, uint64_t distance) {
    return {i32_at(t, row, segment), f32_at(t, row, distance)};
}

void sy_put_cursor(MobyArray& t, uint64_t row, uint64_t segment, uint64_t distance, const SplineCursor& c) {
    put_i32(t, row, segment, c.index);
    put_f32(t, row, distance, c.distance);
}

// Writes x, y and z and leaves the w of the position as it was.
void sy_put_position(MobyRecord& m, const SplineVec& p) {
    m.position.x = f(p.x);
    m.position.y = f(p.y);
    m.position.z = f(p.z);
}

SplineVec sy_vec_at(const MobyArray& t, uint64_t row, uint64_t offset) {
    return {f32_at(t, row, offset), f32_at(t, row, offset + 4), f32_at(t, row, offset + 8)};
}

SplineVec sy_position(const MobyRecord& m) { return {h(m.position.x), h(m.position.y), h(m.position.z)}; }

uint8_t sy_byte(const MobyRecord& m, uint64_t offset) { return at(m.pvars, offset); }

// One console chase step of `value` toward `target` through the rate word.
Ps2Float sy_chase(Ps2Float value, Ps2Float target, Ps2Float gain, MobyArray& t, uint64_t row, uint64_t rate_at) {
    // The rate word carries the speed from one tick to the next: it is read, changed in place by
    // the damped step, stored, and then added to the value. Each chased axis therefore needs a
    // rate word of its own, and set-up has to zero it before the first step.
    Ps2Float v = pvar_read_word(t, row, rate_at);
    formats::ps2_damped_step(formats::ps2_sub(target, value), gain, kSentryDamping, Ps2Float{}, v);
    pvar_write_f32(t, row, rate_at, formats::ps2_to_ieee(v));
    return formats::ps2_to_ieee(formats::ps2_add(value, v));
}

void sy_set_joint(ServicesContext& ctx, uint64_t row, uint64_t record, float angle, uint32_t axis) {
    moby_set_joint_axis_rotation(ctx, row, row, record, angle, axis);
}

// Adds a bit to those already raised this tick. voruziz_sentry_update zeroes the word before the
// states run, so a light lasts one tick unless it is raised again.
void sy_light(MobyArray& t, uint64_t row, uint32_t bit) {
    pvar_write_u32(t, row, sy_pv::kLights, pvar_read_u32(t, row, sy_pv::kLights) | bit);
}

// Whether the hum's voice still plays for the sentry (without a provider:
// whether it holds one).
bool sy_hum_alive(ServicesContext& ctx, uint64_t row) {
    const int32_t voice = i32_at(ctx.table, row, sy_pv::kHumVoice);
    if (ctx.sound == nullptr) return voice != kSentryNoVoice;
    return ctx.sound->voice_owned(wrapping_cast<uint32_t>(voice), wrapping_cast<uint32_t>(row));
}

// Releases the voice only if the sentry still owns it, but puts the word back to -1 in every case.
// A second call therefore releases nothing, and the tail sees no voice held.
void sy_hum_stop(ServicesContext& ctx, uint64_t row) {
    const int32_t voice = i32_at(ctx.table, row, sy_pv::kHumVoice);
    if (voice != kSentryNoVoice && ctx.sound != nullptr &&
        ctx.sound->voice_owned(wrapping_cast<uint32_t>(voice), wrapping_cast<uint32_t>(row)))
        ctx.sound->release_voice(wrapping_cast<uint32_t>(voice), wrapping_cast<uint32_t>(row));
    put_i32(ctx.table, row, sy_pv::kHumVoice, kSentryNoVoice);
}

void sy_colour(MobyRecord& m, uint8_t r, uint8_t g, uint8_t b) { m.colour = {r, g, b, 0xFF}; }

void sy_play(ServicesContext& ctx, uint64_t row, uint8_t sequence, int32_t blend) {
    moby_play_anim(ctx, row, sequence, 0, blend);
}

// Rows are stored plus one so that 0 can mean none. In a table of 10 rows, 10 stands for row 9 and
// passes, while 0 and 11 fail.
bool sy_valid_row(const MobyArray& t, uint32_t index_plus_one) {
    return index_plus_one != 0 && uint64_t{index_plus_one} - 1 < t.size();
}

float sy_length3(float x, float y, float z) { return host::sqrt_f32(x * x + y * y + z * z); }

}  // namespace

// ---- Movement --------------------------------------------------------------------------------

float voruziz_sentry_path_length(GameState& game, int32_t path) {
    // Has two results: the returned length and the w of every point, overwritten in the shared
    // path table with the distance to the next point. The last point gets the distance back to the
    // first, but the sum leaves that closing segment out. Points (0,0,0), (3,0,0) and (3,4,0) get
    // w of 3, 4 and 5, and the sum is 7. A path of one point gives 0, as does an index outside the
    // table.
    if (path < 0 || static_cast<uint64_t>(path) >= game.path_table.size()) return 0.0f;
    PathPoints& points = at(game.path_table, static_cast<uint64_t>(path));
    const uint64_t n = points.size();
    float sum = 0.0f;
    for (uint64_t i = 0; i < n; ++i) {
        const Ps2Vec& a = at(points, i);
        const Ps2Vec& b = at(points, (i + 1) % n);
        const float d = sy_length3(h(b.x) - h(a.x), h(b.y) - h(a.y), h(b.z) - h(a.z));
        at(points, i).w = f(d);
        if (i + 1 < n) sum += d;
    }
    return sum;
}

// Must run before any cursor is walked, because these length calls fill the segment lengths that
// sy_path hands on. The sortie path is measured for that effect alone and its sum is dropped.
void voruziz_sentry_init_paths(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    put_f32(t, row, sy_pv::kSpotLength, voruziz_sentry_path_length(ctx.game, i32_at(t, row, sy_pv::kSpotPath)));
    put_f32(t, row, sy_pv::kBodyLength, voruziz_sentry_path_length(ctx.game, i32_at(t, row, sy_pv::kBodyPath)));
    (void)voruziz_sentry_path_length(ctx.game, i32_at(t, row, sy_pv::kSortiePath));
    // Both cursors go back to the start of their paths, so a start fraction of 0 can leave at once
    // and keep the position that set-up gave the body.
    for (const uint64_t at_ : {sy_pv::kSpotDistance, sy_pv::kSortieSegment, sy_pv::kSpotSegment, sy_pv::kSortieDistance})
        pvar_write_u32(t, row, at_, 0);
    const float fraction = f32_at(t, row, sy_pv::kStartFraction);
    if (fraction == 0.0f) return;
    const bool loop = sy_looped(t, row);
    struct Walk {
        uint64_t path, length, segment, distance;
    };
    // The body's walk borrows the sortie cursor words. That does not disturb the sortie, since
    // sentry_alarm zeroes them before it begins, and in patrol the body's place is worked out from
    // the spot cursor instead.
    for (const Walk& w : {Walk{sy_pv::kSpotPath, sy_pv::kSpotLength, sy_pv::kSpotSegment, sy_pv::kSpotDistance},
                          Walk{sy_pv::kBodyPath, sy_pv::kBodyLength, sy_pv::kSortieSegment, sy_pv::kSortieDistance}}) {
        const std::vector<SplinePoint> pts = sy_path(ctx.game, i32_at(t, row, w.path));
        SplineCursor c{};
        // Walks from a zero cursor by a share of the whole length: a length of 40 with a fraction
        // of 0.25 starts 10 along the path.
        const SplineSample s = spline_point_at(pts, pts.size(), loop, f32_at(t, row, w.length) * fraction, c);
        sy_put_cursor(t, row, w.segment, w.distance, c);
        // Written on both passes, so the second one stands. The body path has to stay last in the
        // list, or the unit would start on its spot path.
        sy_put_position(t[row], s.point);
    }
}

// With no view present nothing counts as culled. The far distance is the row's own spawn_mark, and
// the sphere's radius travels in the w of the centre.
bool voruziz_sentry_view_culls(const ServicesContext& ctx, uint64_t row, const SplineVec& centre, float radius) {
    if (ctx.view == nullptr) return false;
    const float far = static_cast<float>(ctx.table[row].spawn_mark);
    return sphere_outside_view(*ctx.view, f(far), Ps2Vec{f(centre.x), f(centre.y), f(centre.z), f(radius)});
}

// Moves the spot cursor on by the stored speed, taken per tick as it is, and lets the aim chase
// the sampled point rather than jump to it.
void voruziz_sentry_sweep_spot(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const std::vector<SplinePoint> pts = sy_path(ctx.game, i32_at(t, row, sy_pv::kSpotPath));
    const bool loop = sy_looped(t, row);
    const SplineCursor before = sy_cursor(t, row, sy_pv::kSpotSegment, sy_pv::kSpotDistance);
    SplineCursor c = before;
    const SplineSample s = spline_point_at(pts, pts.size(), loop, f32_at(t, row, sy_pv::kSpotSpeed), c);
    sy_put_cursor(t, row, sy_pv::kSpotSegment, sy_pv::kSpotDistance, c);
    voruziz_sentry_move_aim(t, row, s.point, 0.02f);
    // At the end of an open path the cursor from before the step is restored and the speed changes
    // sign, so the next tick sweeps back the other way. A looped path keeps its direction.
    if (!loop && s.end != 0) {
        sy_put_cursor(t, row, sy_pv::kSpotSegment, sy_pv::kSpotDistance, before);
        pvar_write_f32(t, row, sy_pv::kSpotSpeed, formats::ps2_neg(pvar_read_word(t, row, sy_pv::kSpotSpeed)));
    }
}

// Ties the body to the searchlight: the share of the spot path already swept is laid off along the
// body path. With spot segments of 3 and 4, segment 1 and distance 0.5, the sum is 3.5 of 7, so a
// body path of 20 gives the point 10 along. Nothing is stored, so the target stands still whenever
// the spot cursor does.
SplineVec voruziz_sentry_body_target(const MobyArray& table, const GameState& game, uint64_t row) {
    const std::vector<SplinePoint> spot = sy_path(game, i32_at(table, row, sy_pv::kSpotPath));
    const int32_t segment = i32_at(table, row, sy_pv::kSpotSegment);
    // Clamped so that a negative segment adds no lengths and one past the end adds those that
    // exist.
    const uint64_t k = segment < 0 ? 0 : std::min<uint64_t>(static_cast<uint64_t>(segment), spot.size());
    float sum = 0.0f;
    for (uint64_t i = 0; i < k; ++i) sum += at(spot, i).length;
    sum += f32_at(table, row, sy_pv::kSpotDistance);
    // This length leaves the closing segment out, so on a looped path the fraction can pass 1.
    // With segments 3, 4 and a closing 5, a cursor 2.5 into the closing one gives 9.5 / 7, about
    // 1.36.
    const float spot_length = f32_at(table, row, sy_pv::kSpotLength);
    // A spot path of one point (or of coincident ones) has length 0: the body
    // then holds its path's start rather than walking a NaN.
    const float fraction = spot_length == 0.0f ? 0.0f : sum / spot_length;
    const std::vector<SplinePoint> body = sy_path(game, i32_at(table, row, sy_pv::kBodyPath));
    SplineCursor c{};
    return spline_point_at(body, body.size(), pvar_read_u16(table, row, sy_pv::kLoop) != 0,
                           fraction * f32_at(table, row, sy_pv::kBodyLength), c)
        .point;
}

// Each axis is chased alone with its own rate word. The rates are shared by every state that moves
// the body and are not cleared between them, so speed carries over when the state changes. A
// larger gain makes the body follow more tightly.
void voruziz_sentry_move_body(MobyArray& table, uint64_t row, const SplineVec& target, float gain) {
    MobyRecord& m = table[row];
    const Ps2Float g = f(gain);
    m.position.x = sy_chase(m.position.x, f(target.x), g, table, row, sy_pv::kBodyRate);
    m.position.y = sy_chase(m.position.y, f(target.y), g, table, row, sy_pv::kBodyRate + 4);
    m.position.z = sy_chase(m.position.z, f(target.z), g, table, row, sy_pv::kBodyRate + 8);
}

// The same chase as the body's, but on the aim words in the block and with their own three rates.
// The fourth aim word is left alone.
void voruziz_sentry_move_aim(MobyArray& table, uint64_t row, const SplineVec& target, float gain) {
    const Ps2Float g = f(gain);
    const std::array<float, 3> goal{target.x, target.y, target.z};
    for (uint64_t k = 0; k < 3; ++k) {
        const uint64_t offset = sy_pv::kAim + 4 * k;
        pvar_write_f32(table, row, offset,
                       sy_chase(pvar_read_word(table, row, offset), f(at(goal, k)), g, table, row, sy_pv::kAimRate + 4 * k));
    }
}

// Stores the pose of joint 1 as three unit axes and a position. Dividing by the length takes any
// scale out of the axes; an axis of length 0 is stored as zeros instead of being divided, and the
// w of each row is kept.
void voruziz_sentry_lamp_frame(ServicesContext& ctx, uint64_t row) {
    const Ps2Mat4 pose = moby_class_joint_pose(ctx, row, 1, nullptr);
    MobyArray& t = ctx.table;
    for (uint64_t k = 0; k < 3; ++k) {
        const Ps2Vec& a = at(pose, k);
        const float x = h(a.x), y = h(a.y), z = h(a.z);
        const float len = sy_length3(x, y, z);
        const float s = len == 0.0f ? 0.0f : 1.0f / len;
        const Ps2Vec unit = len == 0.0f ? Ps2Vec{f(0.0f), f(0.0f), f(0.0f), a.w} : Ps2Vec{f(x * s), f(y * s), f(z * s), a.w};
        pvar_write_vec4(t, row, sy_pv::kLampAxes + 16 * k, unit);
    }
    pvar_write_vec4(t, row, sy_pv::kLampPosition, at(pose, 3));
}

// Turns the head toward the aim point and returns whether the beam is in view. On false the
// joints, lamp frame, aim copy and lights keep what they had, and sentry_patrol also skips its
// search for a target.
bool voruziz_sentry_aim_head(ServicesContext& ctx, uint64_t row, bool spot) {
    MobyArray& t = ctx.table;
    // The lamp position is read before voruziz_sentry_lamp_frame renews it, so the angles below
    // come from the position stored by an earlier call.
    const SplineVec aim = sy_vec_at(t, row, sy_pv::kAim), lamp = sy_vec_at(t, row, sy_pv::kLampPosition);
    // Half the way from lamp to aim serves both as the step to the beam's middle and as its half
    // length. For a lamp at (0,0,10) and an aim at (6,0,2) it is (3,0,-4), so the tested sphere
    // sits at (3,0,6) with radius 5 + 2 = 7. Halving does not change the angles taken from it.
    const SplineVec g{(aim.x - lamp.x) * 0.5f, (aim.y - lamp.y) * 0.5f, (aim.z - lamp.z) * 0.5f};
    const SplineVec centre{lamp.x + g.x, lamp.y + g.y, lamp.z + g.z};
    if (voruziz_sentry_view_culls(ctx, row, centre, sy_length3(g.x, g.y, g.z) + 2.0f)) return false;
    voruziz_sentry_lamp_frame(ctx, row);
    // The body's heading is taken off because the yaw joint turns relative to the body; wrapping
    // keeps the result within one turn.
    const float yaw = wrap_angle(host::angle_of(g.y, g.x) - h(t[row].rotation.z));
    sy_set_joint(ctx, row, sy_pv::kYawJoint, yaw, 2);
    put_f32(t, row, sy_pv::kHeadYaw, yaw);
    const float pitch = host::angle_of(g.z, host::sqrt_f32(g.x * g.x + g.y * g.y));
    // The pitch goes in with its sign turned: the example beam points about 53 degrees down, so
    // the joint and kHeadPitch get about +53 degrees.
    sy_set_joint(ctx, row, sy_pv::kPitchJoint, -pitch, 1);
    put_f32(t, row, sy_pv::kHeadPitch, -pitch);
    // Keeps the aim that the head was turned to. Patrol sweeps kAim onward in the same tick and
    // then tests for targets against this copy, so the test matches the beam as it was aimed.
    pvar_write_vec4(t, row, sy_pv::kAimCopy, pvar_read_vec4(t, row, sy_pv::kAim));
    // sentry_rejoin passes false: the head follows its point, but no beam is queued and the lamp
    // bit stays down.
    if (spot) {
        voruziz_sentry_queue_hooks(ctx, row, kSentrySpotAddress);
        sy_light(t, row, sentry_light_flag::kLamp);
    }
    return true;
}

// Bob and wobble run in every state that calls this, while the wandering of the heading belongs to
// patrol.
void voruziz_sentry_hover(ServicesContext& ctx, uint64_t row) {
    moby_bob_z(ctx, row, 0.25f, 0.06f, sy_pv::kBobPhase, sy_pv::kBobLast);
    moby_wobble_tilt(ctx, row, 0.15f, 0.05f, 0.025f, sy_pv::kWobblePhase, sy_pv::kWobbleHeading);
    MobyArray& t = ctx.table;
    MobyRecord& m = t[row];
    if (m.state != sy_st::kPatrol) return;
    // Counts of 0 and 1 both choose a new heading, so the 0 written at set-up makes the first
    // patrol tick choose one. The random draw is taken on those ticks alone.
    const uint16_t left = pvar_read_u16(t, row, sy_pv::kHeadingCountdown);
    if (left >= 2) {
        pvar_write_u16(t, row, sy_pv::kHeadingCountdown, static_cast<uint16_t>(left - 1));
    } else {
        pvar_write_u16(t, row, sy_pv::kHeadingCountdown, wrapping_cast<uint16_t>(sy_frames(ctx, 260)));
        const uint32_t r = rand_next(ctx.seed);
        // One bit of the draw picks the side, so the new heading lies 120 degrees to the left or
        // right of the present one.
        const float turn = (r & 0x10000u) != 0 ? -kSentryWander : kSentryWander;
        put_f32(t, row, sy_pv::kTargetHeading, wrap_angle(h(m.rotation.z) + turn));
    }
    const Ps2Float target = pvar_read_word(t, row, sy_pv::kTargetHeading);
    Ps2Float v = pvar_read_word(t, row, sy_pv::kTurnRate);
    formats::ps2_damped_step(formats::ps2_sub(target, m.rotation.z), kSentryTurnGain, kSentryDamping, kSentryTurnLimit, v);
    const Ps2Float turned = formats::ps2_add(m.rotation.z, v);
    // Close to the target the heading is set to it exactly and the rate is cleared, so that the
    // damped step does not creep around it until the next change.
    if (std::abs(h(formats::ps2_sub(target, turned))) < kSentrySnap) {
        m.rotation.z = target;
        pvar_write_f32(t, row, sy_pv::kTurnRate, f(0.0f));
    } else {
        m.rotation.z = formats::ps2_to_ieee(turned);
        pvar_write_f32(t, row, sy_pv::kTurnRate, formats::ps2_to_ieee(v));
    }
}

// Moves a point along the sortie path and lets the body chase it, so the body trails the cursor.
// The speed is scaled by a sixtieth, which makes 4.0 about 0.067 per tick, and a direction of -1
// walks backward. The walk is open whatever kLoop says.
void voruziz_sentry_fly_region(ServicesContext& ctx, uint64_t row, float gain, float speed, float direction) {
    MobyArray& t = ctx.table;
    const std::vector<SplinePoint> pts = sy_path(ctx.game, i32_at(t, row, sy_pv::kSortiePath));
    SplineVec target{};
    // Once the end mark is up the cursor rests and the body keeps closing in on the last point.
    // The mark therefore has to be cleared before the path is flown again.
    if (pvar_read_u16(t, row, sy_pv::kSortieEnd) != 0) {
        if (!pts.empty()) target = pts.back().pos();
    } else {
        SplineCursor c = sy_cursor(t, row, sy_pv::kSortieSegment, sy_pv::kSortieDistance);
        const SplineSample s = spline_point_at(pts, pts.size(), false, speed * host_words::kSixtieth * direction, c);
        sy_put_cursor(t, row, sy_pv::kSortieSegment, sy_pv::kSortieDistance, c);
        // The mark rises at whichever end the walk runs into; sentry_return waits for it to know
        // that the way back is done.
        if (s.end != 0) pvar_write_u16(t, row, sy_pv::kSortieEnd, 1);
        target = s.point;
    }
    voruziz_sentry_move_body(t, row, target, gain);
}

void voruziz_sentry_queue_hooks(ServicesContext& ctx, uint64_t row, uint32_t address) {
    // Without a record for the address neither hook is queued. Otherwise its number fills the
    // upper 16 bits of both codes, so record 3 gives 0x30000 plus the kind, and the frame hook is
    // pushed ahead of the batches.
    const std::optional<uint16_t> record = unit_record_at(14, address);
    if (!record) return;
    const uint32_t code = uint32_t{*record} << 16;
    deferred_push(ctx.game.deferred, deferred_call_of(code | deferred_kind::kFrameHook, row));
    deferred_push(ctx.game.deferred, deferred_call_of(code | deferred_kind::kBatches, row));
}

// ---- Release group ---------------------------------------------------------------------------

bool voruziz_sentry_group_alerted(ServicesContext& ctx, int32_t group) {
    // Members with a short block or a state of 128 and up are passed over. If nobody else is left
    // the answer is true, so an empty or wiped-out group counts as alerted and sends its sentries
    // into the alarm.
    bool running = false;
    for (const uint64_t m : group_members_filtered(ctx, group, group_filter::kPresent)) {
        const MobyRecord& r = ctx.table[m];
        if (r.pvars.size() < 160 || r.state >= 128) continue;
        running = true;
        if (pvar_read_u16(ctx.table, m, 136) != 0) return true;
    }
    return !running;
}

// Marks the members in state 1. The mark at 136 is what voruziz_sentry_group_alerted looks for, so
// one sentry's alarm reaches the others that share its release group.
void voruziz_sentry_group_alert(ServicesContext& ctx, int32_t group) {
    for (const uint64_t m : group_members_filtered(ctx, group, group_filter::kPresent)) {
        if (ctx.table[m].pvars.size() < 160 || ctx.table[m].state != 1) continue;
        pvar_write_u16(ctx.table, m, 136, 1);
    }
}

// All or nothing: the first pass only checks, and one member that is not ready, or whose block is
// too short, holds back the whole group. An empty group also gives false, and the caller then
// stays in its sortie.
bool voruziz_sentry_group_release(ServicesContext& ctx, int32_t group) {
    const std::vector<uint64_t> members = group_members_filtered(ctx, group, group_filter::kPresent);
    if (members.empty()) return false;
    for (const uint64_t m : members) {
        const MobyRecord& r = ctx.table[m];
        if (r.pvars.size() < 160) return false;
        // A member is ready when its byte at 139 is set, or when it is in state 1 or 5.
        if (sy_byte(r, 139) == 0 && r.state != 1 && r.state != 5) return false;
    }
    for (const uint64_t m : members) {
        // Of the ready members just those in state 3 are changed; the others keep their state and
        // timers.
        if (ctx.table[m].state != 3) continue;
        moby_set_anim_sequence(ctx, m, 4);
        MobyRecord& r = ctx.table[m];
        r.state = 5;
        const int32_t frames = sy_frames(ctx, 60);
        pvar_write_u16(ctx.table, m, 116, wrapping_cast<uint16_t>(frames));
        // The later values follow from the scaled count. With 60 frames the word at 120 gets 1/60
        // and the animation speed becomes 1 / (60 * 0.08333), about 0.2.
        const float ticks = static_cast<float>(frames);
        put_f32(ctx.table, m, 120, 1.0f / ticks);
        r.anim.speed = f(1.0f / (ticks * 0.08333f));
        pvar_write_f32(ctx.table, m, 140, r.rotation.z);
        at(r.pvars, 139) = 0;
        pvar_write_u16(ctx.table, m, 136, 0);
    }
    return true;
}

// ---- The unit --------------------------------------------------------------------------------

void voruziz_sentry_flicker(ServicesContext& ctx, uint64_t row) {
    // Draws before the view test, so the generator advances the same whether or not the unit is in
    // view. A remainder of 0, about one tick in five, leaves the lamp dark because the update has
    // already cleared the lights.
    const uint32_t r = (rand_next(ctx.seed) >> 16) & 0x7FFFu;
    if (r % 5 == 0) return;
    if (voruziz_sentry_view_culls(ctx, row, sy_position(ctx.table[row]), 4.0f)) return;
    voruziz_sentry_lamp_frame(ctx, row);
    pvar_write_u32(ctx.table, row, sy_pv::kLights, sentry_light_flag::kLamp);
}

// The table belongs to the game and not to the row, so each controller that ticks moves it on. It
// is made on first use.
void voruziz_sentry_cone_table_step(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // Half a step is gathered per tick: from 0 the sum is 0.5 and d is 0, then 1.0 and d is 1 and
    // the store returns to 0. The phases thus move by one every second tick.
    float acc = f32_at(t, row, sy_pv::kConeStep) + 0.5f;
    const int32_t d = saturating_cast<int32_t>(acc);
    if (acc >= 1.0f) acc = 0.0f;
    put_f32(t, row, sy_pv::kConeStep, acc);
    SentryConeTable& table = ctx.game.sentry_records.cone_table;
    if (table.present == 0) voruziz_sentry_cone_table_make(table);
    const uint64_t n = std::min<uint64_t>({table.phases.size(), table.colours.size(), kSentryConeVertices});
    for (uint64_t k = 0; k < n; ++k) {
        int32_t& e = at(table.phases, k);
        // A phase of 0 marks a vertex that does not pulse; its alpha is left as it was made.
        if (e == 0) continue;
        e += d;
        // Going back by 128 joins the two slopes of the alpha without a jump. Phase 80 gives 80,
        // 81 gives 79 and 144 gives 16; 145 becomes 17 and gives 17, so the alpha swings between
        // 16 and 80.
        if (e >= 145) e -= 128;
        at(at(table.colours, k), 3) = static_cast<uint8_t>(e < 81 ? e : 160 - e);
    }
    table.present = 1;
}

// The hum is let go first, because sentry_tail starts the alarm's sound only when no voice is
// held. The group is then alerted and the timer gives the sentry 120 scaled frames of following
// its target.
void voruziz_sentry_raise_alarm(ServicesContext& ctx, uint64_t row) {
    sy_hum_stop(ctx, row);
    voruziz_sentry_group_alert(ctx, i32_at(ctx.table, row, sy_pv::kReleaseGroup));
    ctx.table[row].state = sy_st::kAlarm;
    pvar_write_u16(ctx.table, row, sy_pv::kAlarmTimer, wrapping_cast<uint16_t>(sy_frames(ctx, 120)));
}

// Serves both the alarm and the sortie. In the alarm it stops after the colour, beacon and hover;
// in the sortie it also flies, straightens the head and waits for the group. It returns the state
// the unit is left in.
uint8_t voruziz_sentry_alarm_step(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    sy_colour(t[row], 0xFF, 0xFF, 0x00);
    // Out of view neither the beacon nor the hover is worked out, while the flight below still
    // goes on.
    if (!voruziz_sentry_view_culls(ctx, row, sy_position(t[row]), 4.0f)) {
        const HostVec4 beacon = moby_joint_world(ctx, row, 2);
        pvar_write_vec4(t, row, sy_pv::kBeacon, Ps2Vec{f(beacon[0]), f(beacon[1]), f(beacon[2]), f(beacon[3])});
        sy_light(t, row, sentry_light_flag::kBeacon);
        voruziz_sentry_hover(ctx, row);
    }
    if (t[row].state != sy_st::kSortie) return t[row].state;
    if (t[row].anim.target_sequence == 0) sy_play(ctx, row, 2, 5);
    voruziz_sentry_fly_region(ctx, row, 0.005f, 4.0f, 1.0f);
    // Both angles are compared with an exact zero word, so the small remainder has to be snapped
    // to 0 below for this work to come to an end.
    if (pvar_read_u32(t, row, sy_pv::kHeadYaw) != 0 || pvar_read_u32(t, row, sy_pv::kHeadPitch) != 0) {
        struct Head {
            uint64_t angle, rate, joint;
            uint32_t axis;
        };
        for (const Head& hd : {Head{sy_pv::kHeadYaw, sy_pv::kYawRate, sy_pv::kYawJoint, 2},
                               Head{sy_pv::kHeadPitch, sy_pv::kPitchRate, sy_pv::kPitchJoint, 1}}) {
            const Ps2Float a = pvar_read_word(t, row, hd.angle);
            Ps2Float v = pvar_read_word(t, row, hd.rate);
            formats::ps2_damped_step(formats::ps2_sub(Ps2Float{}, a), kSentryHeadGain, kSentryDamping, Ps2Float{}, v);
            Ps2Float next = formats::ps2_to_ieee(formats::ps2_add(a, v));
            if (std::abs(h(next)) < kSentryHeadRest) next = f(0.0f);
            pvar_write_f32(t, row, hd.rate, formats::ps2_to_ieee(v));
            pvar_write_f32(t, row, hd.angle, next);
            sy_set_joint(ctx, row, hd.joint, h(next), hd.axis);
        }
    }
    // Tried on each sortie tick until the whole group can be released; until then the sentry holds
    // at or flies toward the end of its path.
    if (!voruziz_sentry_group_release(ctx, i32_at(t, row, sy_pv::kReleaseGroup))) return sy_st::kSortie;
    t[row].state = sy_st::kReturn;
    const std::vector<SplinePoint> pts = sy_path(ctx.game, i32_at(t, row, sy_pv::kSortiePath));
    // The way back starts at the far end of the last segment. With 5 points that is segment 3 at
    // its full length; with a single point the index is -1 and the distance 0.
    const int64_t last = static_cast<int64_t>(pts.size()) - 2;
    const SplineCursor end = last >= 0 ? SplineCursor{narrow<int32_t>(last), at(pts, static_cast<uint64_t>(last)).length}
                                       : SplineCursor{narrow<int32_t>(last), 0.0f};
    sy_put_cursor(t, row, sy_pv::kSortieSegment, sy_pv::kSortieDistance, end);
    // Cleared before the call below, which would otherwise keep chasing the last point instead of
    // taking its first step back.
    pvar_write_u16(t, row, sy_pv::kSortieEnd, 0);
    voruziz_sentry_fly_region(ctx, row, 0.01f, 5.0f, -1.0f);
    sy_play(ctx, row, 0, sy_frames(ctx, 10));
    return sy_st::kReturn;
}

// Runs ahead of the state switch, so a hit is acted on in the same tick: kHit goes straight on to
// the alarm, and kDestroyed to the burst.
void voruziz_sentry_take_hits(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    HitReaction r;
    creature_hit_react(r, ctx, row, creature_hit_record(ctx, row), sy_pv::kHealth, 0, 4);
    MobyRecord& m = t[row];
    // A response of 1, or a unit already at kDestroyed or beyond, loses no health and does not
    // react.
    if (r.response != 1 && m.state < sy_st::kDestroyed) {
        const float health = f32_at(t, row, sy_pv::kHealth) - h(r.damage);
        put_f32(t, row, sy_pv::kHealth, health);
        // Running out of health forces reaction 1. Reactions 1 and 2 from the hit itself destroy
        // the unit whatever health remains.
        const uint32_t reaction = health <= 0.0f ? 1u : r.reaction_code;
        // Only a patrolling sentry is moved to kHit. In the alarm, sortie, return and rejoin a hit
        // costs health but does not break off the state.
        if (m.state == sy_st::kPatrol) m.state = sy_st::kHit;
        if (r.response == 3) m.effect_byte = 1;
        if (reaction == 1 || reaction == 2) {
            m.state = sy_st::kDestroyed;
            m.flags = static_cast<uint16_t>(m.flags & ~kSentryDrawnFlag);
            moby_on_destroyed(ctx, row, 0, -1);
        } else if (reaction == 9 || reaction == 10) {
            at(t[row].pvars, sy_pv::kFlash) = 100;
            sy_play(ctx, row, 1, 5);
        } else if (reaction >= 3 && reaction <= 8) {
            at(t[row].pvars, sy_pv::kFlash) = 200;
            sy_play(ctx, row, 1, 5);
        }
        creature_flash_start(ctx, row, sy_pv::kTimers);
    }
    // Written back to 255 whether or not the hit counted, and the flash is ticked on every call
    // for the same reason: neither may depend on the branch above.
    t[row].damage_slot = 255;
    creature_flash_tick(ctx, row, sy_pv::kTimers);
}

namespace {

// State 0: false when the tick ends there (controller or removed).
bool sentry_set_up(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    MobyRecord& m = t[row];
    if ((m.flags & 0x20u) != 0) {
        // The offset comes out of the block itself, so it is used only when it is not negative and
        // 32 bytes from it still fit.
        const int32_t info = i32_at(t, row, sy_pv::kTargetInfo);
        if (info >= 0 && static_cast<uint64_t>(info) + 32 <= m.pvars.size())
            at(m.pvars, static_cast<uint64_t>(info) + 14) = 1;
    }
    // A row with this mark becomes a controller, which flies no path: from then on its ticks step
    // the shared cone table and queue the cone hooks.
    if (pvar_read_u16(t, row, sy_pv::kControllerMark) == 1) {
        const uint64_t members = group_members(ctx, m.group).size();
        m.kept_in_grid = 0;
        m.state = sy_st::kController;
        m.activation_distance = 255;
        // The net effect is that 0x1000 is cleared while 0x40 and 0x01 are set; the other flags
        // keep their values.
        m.flags = static_cast<uint16_t>((m.flags & ~0x1041u) | 0x41u);
        at(m.pvars, sy_pv::kControllerA) = 17;
        at(m.pvars, sy_pv::kControllerB) = 6;
        pvar_write_u16(t, row, sy_pv::kMembers, wrapping_cast<uint16_t>(members));
        return false;
    }
    const std::vector<SplinePoint> body = sy_path(ctx.game, i32_at(t, row, sy_pv::kBodyPath));
    const std::vector<SplinePoint> spot = sy_path(ctx.game, i32_at(t, row, sy_pv::kSpotPath));
    // A sentry without a body path, a spot path, a release group or a sortie region is removed.
    // The front() calls below and the later states rely on this check.
    if (body.empty() || spot.empty() || i32_at(t, row, sy_pv::kReleaseGroup) < 0 ||
        !region_is_valid(ctx.game, i32_at(t, row, sy_pv::kSortiePath))) {
        despawn_moby(ctx, row);
        return false;
    }
    m.shadow_size = f(32.0f);
    put_f32(t, row, sy_pv::kHealth, 4.0f);
    pvar_write_u16(t, row, sy_pv::kHitWord, 4);
    at(m.pvars, sy_pv::kHitByte) = 3;
    // Comes before voruziz_sentry_init_paths, which moves the body on when the start fraction is
    // not 0. The aim is not moved there, so it begins at the first spot point and chases the
    // cursor from it.
    sy_put_position(m, body.front().pos());
    const SplineVec s0 = spot.front().pos();
    pvar_write_vec4(t, row, sy_pv::kAim, Ps2Vec{f(s0.x), f(s0.y), f(s0.z), pvar_read_word(t, row, sy_pv::kAim + 12)});
    voruziz_sentry_init_paths(ctx, row);
    pvar_write_u16(t, row, sy_pv::kStarted, 1);
    put_f32(t, row, sy_pv::kMinusOne, -1.0f);
    // Rates, phases and lights are carried from tick to tick, so whatever the block held before
    // has to be wiped once here.
    for (const uint64_t o : {sy_pv::kAimRate, sy_pv::kAimRate + 4, sy_pv::kAimRate + 8, sy_pv::kBodyRate,
                             sy_pv::kBodyRate + 4, sy_pv::kBodyRate + 8, sy_pv::kBeaconAngle, sy_pv::kLights,
                             sy_pv::kConeStep, sy_pv::kBobPhase, sy_pv::kBobLast, sy_pv::kWobblePhase,
                             sy_pv::kWobbleHeading, sy_pv::kTurnRate})
        pvar_write_u32(t, row, o, 0);
    pvar_write_u16(t, row, sy_pv::kHeadingCountdown, 0);
    pvar_write_f32(t, row, sy_pv::kTargetHeading, t[row].rotation.z);
    // The whole stretch from the yaw record up to the beacon angle is zeroed ahead of the two
    // installs, so that they begin from empty bytes.
    for (uint64_t b = sy_pv::kYawJoint; b < sy_pv::kBeaconAngle; ++b) at(t[row].pvars, b) = 0;
    joint_manip_install(ctx, row, 0, row, sy_pv::kYawJoint);
    joint_manip_install(ctx, row, 1, row, sy_pv::kPitchJoint);
    for (const uint64_t o : {sy_pv::kPitchRate, sy_pv::kYawRate, sy_pv::kSighted}) pvar_write_u32(t, row, o, 0);
    t[row].state = sy_st::kPatrol;
    t[row].effect_byte = 0;
    return true;
}

void sentry_patrol(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    sy_colour(t[row], 0xAA, 0xAA, 0xAA);
    const int32_t group = i32_at(t, row, sy_pv::kReleaseGroup);
    // An alarm raised by the group changes the state at once, but the rest of this patrol tick
    // still runs. kSighted may still be 0 then, in which case sentry_alarm goes directly to the
    // sortie.
    if (voruziz_sentry_group_alerted(ctx, group)) {
        t[row].state = sy_st::kAlarm;
        pvar_write_u16(t, row, sy_pv::kAlarmTimer, wrapping_cast<uint16_t>(sy_frames(ctx, 120)));
    }
    pvar_write_u16(t, row, sy_pv::kAlarmColour, 0);
    pvar_write_u16(t, row, sy_pv::kSearchlight, 1);
    // The head is aimed before the spot moves on, and the body target is taken after it, so the
    // body follows this tick's spot cursor.
    const bool visible = voruziz_sentry_aim_head(ctx, row, true);
    voruziz_sentry_sweep_spot(ctx, row);
    voruziz_sentry_move_body(t, row, voruziz_sentry_body_target(t, ctx.game, row), 0.02f);
    voruziz_sentry_hover(ctx, row);
    if (!visible) return;
    // Two spheres stand in for the beam: one at its middle and, if that finds nothing, a wider one
    // at the lit point. A spot radius of 5 gives 2.4 and 4.5.
    const float r = f32_at(t, row, sy_pv::kSpotRadius);
    const SplineVec aim = sy_vec_at(t, row, sy_pv::kAimCopy), lamp = sy_vec_at(t, row, sy_pv::kLampPosition);
    const Ps2Vec middle{f((aim.x + lamp.x) * 0.5f), f((aim.y + lamp.y) * 0.5f), f((aim.z + lamp.z) * 0.5f), f(1.0f)};
    std::vector<uint64_t> found = collision_query_objects(t, ctx.game, ctx.classes, ctx.collision_world,
                                                          formats::ps2_flush_zero(f(r * 0.48f)), middle, 0, 0, 0, {});
    if (found.empty())
        found = collision_query_objects(t, ctx.game, ctx.classes, ctx.collision_world,
                                        formats::ps2_flush_zero(f(r * 0.9f)), Ps2Vec{f(aim.x), f(aim.y), f(aim.z), f(1.0f)},
                                        0, 0, 0, {});
    if (found.empty()) return;
    // Only the first object found is judged. If it is neither the hero nor one of the two alert
    // classes, the tick ends without an alarm even when others were found.
    const uint64_t candidate = found.front();
    const bool hero = ctx.hero_found && candidate == ctx.hero_slot;
    const uint16_t cls = candidate < t.size() ? t[candidate].class_id : 0;
    if (!hero && cls != kSentryAlertClassA && cls != kSentryAlertClassB) return;
    pvar_write_u32(t, row, sy_pv::kSighted, narrow<uint32_t>(candidate + 1));
    voruziz_sentry_raise_alarm(ctx, row);
}

void sentry_alarm(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    sy_colour(t[row], 0xFF, 0xFF, 0x00);
    const uint32_t sighted = pvar_read_u32(t, row, sy_pv::kSighted);
    // With a valid row the sentry tracks it until the timer runs out or the target's state reaches
    // 128. With none, control drops to the sortie start below.
    if (sy_valid_row(t, sighted)) {
        const uint64_t target = uint64_t{sighted} - 1;
        pvar_write_u16(t, row, sy_pv::kAlarmColour, 1);
        pvar_write_u16(t, row, sy_pv::kSearchlight, 1);
        voruziz_sentry_aim_head(ctx, row, true);
        const Ps2Vec p = t[target].position;
        // Looks for ground from 0.5 above the target to 3.5 below it: at height 10 the segment
        // runs from 10.5 to 6.5. If nothing is hit, the target's own height is used.
        const float z = h(p.z) + 0.5f;
        const CollisionResult hit = collision_segment_query(ctx, Ps2Vec{p.x, p.y, f(z), p.w},
                                                            Ps2Vec{p.x, p.y, f(z - 4.0f), p.w}, 18, 0, 0);
        const float ground = hit.kind == kHitNone ? h(p.z) : h(hit.point.z);
        // A gain of 0.003 against patrol's 0.02 lets the light lag behind a moving target. The
        // spot cursor does not advance in this state, so the body settles at one point.
        voruziz_sentry_move_aim(t, row, {h(p.x), h(p.y), ground}, 0.003f);
        voruziz_sentry_move_body(t, row, voruziz_sentry_body_target(t, ctx.game, row), 0.02f);
        if (t[target].state < 128 && pvar_countdown_u16(t, row, sy_pv::kAlarmTimer) == 0) {
            voruziz_sentry_alarm_step(ctx, row);
            return;
        }
    }
    // The sortie starts from the first point with its end mark down, and takes its first step in
    // this same tick.
    pvar_write_u32(t, row, sy_pv::kSortieSegment, 0);
    pvar_write_u32(t, row, sy_pv::kSortieDistance, 0);
    pvar_write_u16(t, row, sy_pv::kSortieEnd, 0);
    t[row].state = sy_st::kSortie;
    voruziz_sentry_alarm_step(ctx, row);
}

void sentry_return(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    voruziz_sentry_hover(ctx, row);
    voruziz_sentry_fly_region(ctx, row, 0.01f, 5.0f, -1.0f);
    // The mark is read after the flight step, so the state changes in the tick in which the start
    // of the path is reached.
    if (pvar_read_u16(t, row, sy_pv::kSortieEnd) == 0) return;
    const std::vector<SplinePoint> spot = sy_path(ctx.game, i32_at(t, row, sy_pv::kSpotPath));
    // The spot cursor is set from the body's present position, which makes both the sweep and the
    // body target resume nearby. If no nearest point is found the path starts over from zero.
    const std::optional<SplineNearest> n =
        spline_nearest(spot, spot.size(), false, 40.0f, 5.0f, 0.0f, sy_position(t[row]));
    sy_put_cursor(t, row, sy_pv::kSpotSegment, sy_pv::kSpotDistance,
                  n ? SplineCursor{n->index, n->distance} : SplineCursor{});
    pvar_write_u16(t, row, sy_pv::kSearchlight, 0);
    t[row].state = sy_st::kRejoin;
}

void sentry_rejoin(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    voruziz_sentry_hover(ctx, row);
    const SplineVec target = voruziz_sentry_body_target(t, ctx.game, row);
    voruziz_sentry_move_body(t, row, target, 0.005f);
    voruziz_sentry_aim_head(ctx, row, false);
    const SplineVec p = sy_position(t[row]);
    // The body has already moved this tick, so the distance is the one left. Within 0.5 the patrol
    // takes over on the next tick; the aim below is still updated in this one.
    if (sy_length3(target.x - p.x, target.y - p.y, target.z - p.z) < 0.5f) t[row].state = sy_st::kPatrol;
    const std::vector<SplinePoint> spot = sy_path(ctx.game, i32_at(t, row, sy_pv::kSpotPath));
    SplineCursor c = sy_cursor(t, row, sy_pv::kSpotSegment, sy_pv::kSpotDistance);
    // A step of 0 samples the point under the cursor without advancing it, so the aim returns to
    // the path while the sweep waits.
    const SplineSample s = spline_point_at(spot, spot.size(), sy_looped(t, row), 0.0f, c);
    sy_put_cursor(t, row, sy_pv::kSpotSegment, sy_pv::kSpotDistance, c);
    voruziz_sentry_move_aim(t, row, s.point, 0.02f);
}

// Lasts a single tick: it alerts the group, silences the hum, sets off the burst and draws the
// fall. The random draws share one seed, so their order decides the outcome of each.
void sentry_destroyed(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    pvar_write_u16(t, row, sy_pv::kFallTimer, wrapping_cast<uint16_t>(sy_frames(ctx, 180)));
    voruziz_sentry_group_alert(ctx, i32_at(t, row, sy_pv::kReleaseGroup));
    sy_hum_stop(ctx, row);
    explode_at(ctx, kSentryBurst, row, t[row].position, 0);
    MobyRecord& m = t[row];
    const float dx = h(m.position.x) - h(ctx.hero.position.x), dy = h(m.position.y) - h(ctx.hero.position.y);
    const float speed = h(ps2_rand_float(ctx.seed, f(0.075f), f(0.2f)));
    // The throw points away from the hero in the plane and is then turned by an angle bounded by
    // 40 and 70 degrees. If both stand at the same x and y there is no direction and the flat part
    // is zero.
    const float len = host::sqrt_f32(dx * dx + dy * dy);
    const Ps2Vec flat = len == 0.0f ? Ps2Vec{f(0.0f), f(0.0f), f(0.0f), f(0.0f)}
                                    : Ps2Vec{f(dx / len * speed), f(dy / len * speed), f(0.0f), f(0.0f)};
    const Ps2Float angle = ps2_rand_signed(ctx.seed, f(0.6981317f), f(1.2217305f));
    const std::array<float, 4> fling = vec4_sanitize_ps2(rotate_about_axis_ps2(flat, angle, ctx.hero.gravity_direction));
    put_f32(t, row, sy_pv::kFall, fling[0]);
    put_f32(t, row, sy_pv::kFall + 4, fling[1]);
    pvar_write_f32(t, row, sy_pv::kFall + 8, ps2_rand_float(ctx.seed, f(0.1f), f(0.2f)));
    // The unit shrinks to a tenth while its pitch joint is scaled by 10, and 0.1 * 10 = 1, so the
    // head keeps its size as the rest dwindles. sentry_falling writes the joint scale again on
    // each tick.
    t[row].scale = f(h(t[row].scale) * 0.1f);
    for (uint64_t k = 0; k < 3; ++k) put_f32(t, row, sy_pv::kPitchScale + 4 * k, 10.0f);
    joint_manip_find(ctx, row, row, sy_pv::kPitchJoint);
    for (uint64_t k = 0; k < 3; ++k) pvar_write_f32(t, row, sy_pv::kSpin + 4 * k, ps2_rand_signed(ctx.seed, f(0.0f), f(0.08726646f)));
    MobyRecord& again = t[row];
    again.rotation.x = f(wrap_angle(h(again.rotation.x) + h(ps2_rand_signed(ctx.seed, f(0.0f), f(0.7853982f)))));
    again.rotation.y = f(wrap_angle(h(again.rotation.y) + h(ps2_rand_signed(ctx.seed, f(0.0f), f(0.7853982f)))));
    again.state = sy_st::kFalling;
    voruziz_sentry_flicker(ctx, row);
}

void sentry_falling(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    MobyRecord& m = t[row];
    // The position moves by the speed stored last tick, and the speed is changed afterwards for
    // the next one.
    std::array<float, 3> v{f32_at(t, row, sy_pv::kFall), f32_at(t, row, sy_pv::kFall + 4), f32_at(t, row, sy_pv::kFall + 8)};
    m.position.x = f(h(m.position.x) + v[0]);
    m.position.y = f(h(m.position.y) + v[1]);
    m.position.z = f(h(m.position.z) + v[2]);
    for (uint64_t k = 0; k < 2; ++k)
        if (std::abs(at(v, k)) > 0.05f) at(v, k) *= 0.97f;
    // Rising is damped and falling is not, and 0.003 is taken off in both cases. An upward 0.1
    // becomes 0.094, while a downward 0.1 becomes 0.103 downward.
    v[2] = (v[2] > 0.0f ? v[2] * 0.97f : v[2]) - 0.003f;
    for (uint64_t k = 0; k < 3; ++k) put_f32(t, row, sy_pv::kFall + 4 * k, at(v, k));
    m.rotation.z = f(wrap_angle(h(m.rotation.z) + f32_at(t, row, sy_pv::kSpin + 8)));
    for (uint64_t k = 0; k < 3; ++k) put_f32(t, row, sy_pv::kPitchScale + 4 * k, 10.0f);
    joint_manip_find(ctx, row, row, sy_pv::kPitchJoint);
    const SplineVec p = sy_position(t[row]);
    for (const float c : {p.x, p.y, p.z}) {
        // Written as a negated range test so that a coordinate that is not a number also ends the
        // fall. Leaving the range removes the unit without the crash.
        if (!(c >= 2.0f && c <= 1021.0f)) {
            despawn_moby(ctx, row);
            return;
        }
    }
    // Counted before the probe so that the timer runs on every tick. An expired timer ends in the
    // same crash as touching something, which bounds the fall at 180 scaled frames.
    const bool expired = pvar_countdown_u16(t, row, sy_pv::kFallTimer) != 0;
    if (expired || collision_probe_ctx(ctx, t[row].position, f(0.5f), 0, 1, row).kind != kHitNone) {
        explode_at(ctx, kSentryCrash, row, t[row].position, 0);
        despawn_moby(ctx, row);
        return;
    }
    const int32_t n = ps2_rand_range(ctx.seed, sy_frames(ctx, 10), sy_frames(ctx, 20));
    const Ps2Vec zero{};
    spawn_particle_type21(ctx, f(60000.0f), t[row].position, zero, 0x4F007FFFu, 0x1FFFFFFFu, n, 1);
    spawn_particle_type23_burst(ctx, t[row].position, zero, 2, f(40000.0f), f(100000.0f));
    voruziz_sentry_flicker(ctx, row);
}

// The tail: sparks while hit, then the hum of the state.
void sentry_tail(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    MobyRecord& m = t[row];
    if (m.state == 255) return;
    if (m.state >= 128) {
        // The spark mark set by a response of 3 lives as long as sequence 1 is the target
        // animation; any other sequence or a destroyed state clears it.
        m.effect_byte = 0;
    } else if (m.anim.target_sequence == 1) {
        if (m.effect_byte == 1) creature_jump_sparks(ctx, row, Ps2Vec{}, 20);
    } else {
        m.effect_byte = 0;
    }
    const uint8_t state = t[row].state;
    // Patrol asks for sound 0, alarm and sortie for sound 2. The remaining states start nothing,
    // but do not stop a hum that is already playing either.
    int32_t sound = -1;
    if (state == sy_st::kPatrol) sound = 0;
    if (state == sy_st::kAlarm || state == sy_st::kSortie) sound = 2;
    // This runs every tick, so the check for a living voice is what keeps the hum from being
    // started over and over.
    if (sound < 0 || sy_hum_alive(ctx, row)) return;
    put_i32(t, row, sy_pv::kHumVoice, push_moby_event(ctx, sound, 4, row));
}

}  // namespace

void voruziz_sentry_update(ServicesContext& ctx, uint64_t row) {
    // Comes first because everything after it reads the block at fixed offsets.
    pvar_ensure_len(ctx, row, kSentryBlockBytes);
    MobyArray& t = ctx.table;
    if (at(t[row].pvars, sy_pv::kRemove) == 2) {
        pvar_write_u32(t, row, sy_pv::kLights, 0);
        despawn_moby(ctx, row);
        return;
    }
    if (t[row].state == sy_st::kController) {
        voruziz_sentry_cone_table_step(ctx, row);
        voruziz_sentry_queue_hooks(ctx, row, kSentryConesAddress);
        return;
    }
    // Cleared ahead of the states, which raise their lights again each tick; a state that raises
    // none leaves the unit dark.
    pvar_write_u32(t, row, sy_pv::kLights, 0);
    {
        MobyRecord& m = t[row];
        // When a settled sequence reports its end, the next one follows: 1 leads to 2 and 2 to 3,
        // so after a hit the unit passes through sequence 2 on its way to 3.
        if (m.anim.current_sequence == m.anim.target_sequence && (m.anim.advance_flags & 2u) != 0) {
            if (m.anim.current_sequence == 2) sy_play(ctx, row, 3, 3);
            if (t[row].anim.current_sequence == 1) sy_play(ctx, row, 2, 10);
        }
    }
    voruziz_sentry_take_hits(ctx, row);
    const uint8_t state = t[row].state;
    // The ground band is limited to sentries within 40 of the viewpoint, but the searchlight word
    // is cleared at any distance; patrol and a tracking alarm set it back to 1.
    if (state >= sy_st::kPatrol && state <= sy_st::kRejoin) {
        const Ps2Vec cam = to_ieee_lanes(ctx.view_position);
        const Ps2Vec& p = t[row].position;
        if (sy_length3(h(p.x) - h(cam.x), h(p.y) - h(cam.y), h(p.z) - h(cam.z)) < 40.0f) moby_ground_band(ctx, row);
        pvar_write_u16(t, row, sy_pv::kSearchlight, 0);
    }
    switch (t[row].state) {
        case sy_st::kStart:
            // On false the row has become a controller or has been removed, so the tail must not
            // run on it. On true the unit is already in patrol and the tail starts its hum in this
            // tick.
            if (!sentry_set_up(ctx, row)) return;
            break;
        case sy_st::kPatrol: sentry_patrol(ctx, row); break;
        case sy_st::kHit: voruziz_sentry_raise_alarm(ctx, row); break;
        case sy_st::kAlarm: sentry_alarm(ctx, row); break;
        case sy_st::kSortie: voruziz_sentry_alarm_step(ctx, row); break;
        case sy_st::kReturn: sentry_return(ctx, row); break;
        case sy_st::kRejoin: sentry_rejoin(ctx, row); break;
        // Both end states leave before the tail: the hum was released in sentry_destroyed, and a
        // falling unit may already have been despawned.
        case sy_st::kDestroyed: sentry_destroyed(ctx, row); return;
        case sy_st::kFalling: sentry_falling(ctx, row); return;
        default: break;
    }
    sentry_tail(ctx, row);
}

}  // namespace qz::game
