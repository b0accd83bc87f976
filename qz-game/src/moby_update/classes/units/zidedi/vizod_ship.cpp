/*
 * Flies a boss ship along the level's paths while the player fights it from a ship of his own.
 * Each update grows the boss's block, works out its meter value, runs the handler of the current
 * state and then a shared tail that clamps the position, places linked mobys and keeps the
 * dialogue going. The group-control byte holds the phase of the fight: it picks the path, the
 * health at which the phase ends and the piece that breaks off then. Hits on the weak point, the
 * pieces or the body all drain one health value, and draining it leads through the dying and
 * falling states to the boss's removal. Spawning, attacks, the beam and the larger effects go
 * through the VizodShipFight object that the caller passes in.
 */
#include "qz-game/src/moby_update/classes/units/zidedi/vizod_ship.hpp"

#include <array>
#include <bit>
#include <map>
#include <optional>
#include <utility>

#include "qz-formats/src/level/shapes.hpp"
#include "qz-game/src/core/host_vec3.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/fx/colour_flash.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace vzp = vizod_ship_pvar;
using V3 = hv::Vec3;
using host_words::f;

// The turn's gain, damping and rate limit, for the heading and the pitch.
constexpr float kVizodTurnGain = 0.00087266474f;
constexpr float kVizodTurnDamping = 0.0017453295f;
// In radians: the limit is 6 degrees, the damping 0.1 degree and the gain 0.05 degree.
constexpr float kVizodTurnLimit = 0.104719765f;
constexpr float kVizodHalfPi = 1.5707964f;
// The share of the bank kept per turn step; without a turn rate the ship levels out by 1.5 percent
// each time.
constexpr float kVizodBankKeep = 0.985f;
constexpr float kVizodLeastBlend = 0.05f;
constexpr uint8_t kVizodBeamState = 5;

float vizod_f(const MobyArray& t, uint64_t row, uint64_t at) { return hv::load(pvar_read_word(t, row, at)); }
void vizod_set_f(MobyArray& t, uint64_t row, uint64_t at, float v) { pvar_write_f32(t, row, at, f(v)); }
int32_t vizod_i32(const MobyArray& t, uint64_t row, uint64_t at) {
    return std::bit_cast<int32_t>(pvar_read_u32(t, row, at));
}
int16_t vizod_i16(const MobyArray& t, uint64_t row, uint64_t at) {
    return std::bit_cast<int16_t>(pvar_read_u16(t, row, at));
}
void vizod_set_i16(MobyArray& t, uint64_t row, uint64_t at, int16_t v) {
    pvar_write_u16(t, row, at, std::bit_cast<uint16_t>(v));
}

// A path point as four host floats; zero for an index outside the path.
struct VizodPoint {
    V3 p{};
    float w = 0.0f;
};
VizodPoint vizod_point(const std::vector<Ps2Vec>& path, int64_t i) {
    // The index is signed and wide, so a negative or overlong target read from the block is caught
    // here, before the cast.
    if (i < 0 || static_cast<uint64_t>(i) >= path.size()) return {};
    const Ps2Vec& v = at(path, static_cast<size_t>(i));
    return {hv::point(v), hv::load(v.w)};
}

// The meter record: {10, key, lowest 16, highest 16 m + 15, 0xffff | 1 << 16}.
std::array<uint32_t, 5> vizod_meter_record(const MobyArray& t, uint64_t row) {
    // Health is measured in sixteenths on the meter, with the low four bits full at the top: a
    // maximum of 120 gives 120 x 16 + 15 = 1935, the value vizod_ship_meter_value returns at full
    // health.
    const int32_t top = int32_t{vizod_i16(t, row, vzp::kMaxHealth)} * 16 + 15;
    return {10u, vizod_ship_meter_key(t, row), 16u, wrapping_cast<uint32_t>(top), 0xffffu | (1u << 16)};
}

// The damped turn of the heading and the pitch, without the bank.
void vizod_turn_unbanked(ServicesContext& ctx, uint64_t row, float yaw, float pitch) {
    moby_turn_damped(ctx, row, yaw, kVizodTurnGain, kVizodTurnDamping, kVizodTurnLimit, vzp::kYawRate);
    MobyArray& t = ctx.table;
    // The heading's rate is kept in the block by moby_turn_damped, while the pitch's is loaded and
    // stored here by hand; without the store the pitch would lose its momentum between ticks.
    float rate = vizod_f(t, row, vzp::kPitchRate);
    const float turned =
        angular_approach(hv::load(t[row].rotation.y), pitch, kVizodTurnGain, kVizodTurnDamping, kVizodTurnLimit, rate);
    t[row].rotation.y = hv::word(turned);
    vizod_set_f(t, row, vzp::kPitchRate, rate);
}

}  // namespace

uint32_t vizod_ship_meter_value(float health, int16_t maximum) {
    // Written as a negated comparison so that a NaN also gives 0. Health of 0.5 or less shows as
    // empty.
    if (!(health > 0.5f)) return 0;
    // Clearing the low four bits drops the fraction of a health point and leaves room for the step
    // added below.
    const int32_t x = saturating_cast<int32_t>(health * 16.0f) & 0xFFF0;
    const int32_t y = saturating_cast<int32_t>((static_cast<float>(maximum) - 0.5f) * 16.0f);
    // Within half a point of the maximum the low bits are filled instead. For a maximum of 120, y
    // is 1912: health 120 gives x = 1920 and a base of 1935, while health 90 gives x = 1440 and
    // keeps 1440.
    const int32_t base = y > x ? x : x + 15;
    int32_t step = 0;
    // A maximum of -5 to 5 divided by 6 is 0 in whole numbers, and the remainder and the division
    // below would then divide by zero.
    if (maximum < -5 || maximum > 5) {
        const int32_t s = maximum / 6;
        const int32_t k = saturating_cast<int32_t>(health);
        // How far the health lies within its sixth of the maximum, in sixteenths. For a maximum of
        // 120, s is 20; health 90 leaves 10, and 10 x 16 / 20 = 8, so the meter value is 1448.
        const int32_t v = ((k % s) * 16) / s;
        step = v > 0 ? (v & 0xF) : 0;
    }
    return static_cast<uint32_t>(base + step);
}

uint32_t vizod_ship_meter_key(const MobyArray& table, uint64_t row) {
    const uint16_t id = wrapping_cast<uint16_t>(table[row].spawn_id);
    // A spawn id with its top bit set is replaced by the row with that bit set, so the key then
    // follows the row: row 300 gives 0x812c. This lands in the upper half of the key and the
    // offset of the meter value in the lower half.
    const uint32_t base = (id & 0x8000u) != 0 ? (wrapping_cast<uint32_t>(row) | 0x8000u) : id;
    return wrapping_add(wrapping_mul(base, 65536u), static_cast<uint32_t>(vzp::kMeterValue));
}

void vizod_ship_meter_show(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const uint32_t key = vizod_ship_meter_key(t, row);
    EventLogEntry value;
    value.kind = 5;
    // The value is logged before the meter record, both under the same key. The intro lap and the
    // cruise call this each tick, which is how a changed health gets through to the log.
    value.payload = {key, pvar_read_u32(t, row, vzp::kMeterValue), 0, 0, 0};
    event_log_append(ctx.game.event_log, value);
    EventLogEntry shown;
    shown.kind = 0;
    shown.payload = vizod_meter_record(t, row);
    event_log_append(ctx.game.event_log, shown);
    pvar_write_u32(t, row, vzp::kMeterShown, 1);
}

void vizod_ship_meter_hide(MobyArray& table, GameState& game, uint64_t row) {
    // The -1 makes a second call do nothing. A block that has never been touched holds 0 here,
    // which counts as shown, so the first hide does log its event.
    if (vizod_i32(table, row, vzp::kMeterShown) == -1) return;
    EventLogEntry gone;
    gone.kind = 2;
    gone.payload = vizod_meter_record(table, row);
    event_log_append(game.event_log, gone);
    pvar_write_u32(table, row, vzp::kMeterShown, 0xFFFFFFFFu);
}

void vizod_ship_reset_controlled(MobyArray& table, GameState& game) {
    const ControlledMoby& c = game.controlled;
    if (c.flag != 1 || c.row >= table.size()) return;
    // The highest word cleared lies at 280, and the growth comes first because the block of a
    // controlled moby may be shorter than that.
    pvar_extend(table, c.row, 320);
    for (const uint64_t at_word : {280u, 136u, 236u, 140u}) pvar_write_u32(table, c.row, at_word, 0);
}

std::vector<Ps2Vec> vizod_ship_path_copy(const MobyArray& table, const GameState& game, uint64_t row,
                                         uint64_t slot) {
    // A bad slot is a programming error and stops here, whereas a slot whose index names no path
    // gives an empty one, which the callers have to handle.
    if (slot >= kVizodShipPathSlots) index_out_of_bounds(kVizodShipPathSlots, slot);
    const int32_t index = vizod_i32(table, row, vzp::kPathSlots + 4 * slot);
    if (index < 0 || static_cast<uint64_t>(index) >= game.path_table.size()) return {};
    return game.path_table[static_cast<size_t>(index)];
}

void vizod_ship_path_pick_start(ServicesContext& ctx, uint64_t row, uint64_t slot) {
    MobyArray& t = ctx.table;
    const std::vector<Ps2Vec> path = vizod_ship_path_copy(t, ctx.game, row, slot);
    const V3 here = hv::point(t[row].position);
    uint64_t nearest = 0;
    float best = 0.0f;
    for (uint64_t i = 0; i < path.size(); ++i) {
        const float d = hv::length(hv::sub(hv::point(path[i]), here));
        // The first point seeds the minimum, and the strict comparison keeps the lower index when
        // two points are equally near.
        if (i == 0 || d < best) {
            best = d;
            nearest = i;
        }
    }
    // Drawn before the empty check, so the shared random sequence moves on by one whether or not
    // the path has points.
    const uint32_t r = rand_field15(rand_next(ctx.seed));
    if (path.empty()) return;
    const int32_t n = narrow<int32_t>(path.size());
    // Aims 3 to 7 points past the nearest one, wrapping round the path. With 10 points, the
    // nearest 8 and r % 5 equal to 2, this is 13, so the target becomes 3 and the previous point
    // 2.
    const int16_t ahead = wrapping_cast<int16_t>(nearest + r % 5 + 3);
    const int32_t target = ahead % n;
    const int32_t previous = target - 1 < 0 ? n - 1 : target - 1;
    vizod_set_i16(t, row, vzp::kTarget, wrapping_cast<int16_t>(target));
    vizod_set_i16(t, row, vzp::kPrevious, wrapping_cast<int16_t>(previous));
}

bool vizod_ship_path_follow(ServicesContext& ctx, uint64_t row, uint64_t slot, bool turn) {
    MobyArray& t = ctx.table;
    const std::vector<Ps2Vec> path = vizod_ship_path_copy(t, ctx.game, row, slot);
    // Also keeps the index arithmetic below away from a path of length 0. The ship does not move
    // in this case, and no lap is reported.
    if (path.empty()) return false;
    const int64_t n = static_cast<int64_t>(path.size());
    // 1. The segment, and the share of it already flown.
    int16_t target = vizod_i16(t, row, vzp::kTarget);
    const VizodPoint to = vizod_point(path, target);
    const VizodPoint from = vizod_point(path, vizod_i16(t, row, vzp::kPrevious));
    const V3 here = hv::point(t[row].position);
    const float segment = hv::length(hv::sub(to.p, from.p));
    const float flown = hv::length(hv::sub(from.p, here));
    // Progress is measured as the straight distance from the previous point, so it can exceed 1
    // when the ship swings wide; the blend below is capped for that reason.
    float share = hv::load(formats::ps2_div(f(flown), f(segment)));
    // 2. The target reached: on to the next point in the ship's direction.
    const float speed = vizod_f(t, row, vzp::kSpeed);
    bool wrapped = false;
    const float left = segment - flown;
    // The point counts as reached when the next step would cover what is left: a segment of 10
    // with 9.5 flown leaves 0.5, which a speed of 0.7 passes.
    if (left >= 0.0f && speed > left) {
        vizod_set_i16(t, row, vzp::kPrevious, target);
        // The direction byte is signed, so 255 means -1 and the path is flown backwards.
        const int8_t direction = wrapping_cast<int8_t>(at(t[row].pvars, vzp::kDirection));
        int16_t next = wrapping_add(target, static_cast<int16_t>(direction));
        // Running off either end reports a wrap. The intro lap takes that as a finished lap and
        // the dying state as the end of the death path.
        if (next >= n) {
            next = 0;
            wrapped = true;
        } else if (next < 0) {
            next = wrapping_cast<int16_t>(n - 1);
            wrapped = true;
        }
        target = next;
        vizod_set_i16(t, row, vzp::kTarget, target);
        // The new segment starts with the smallest blend of 0.05, so the ship curves into it
        // instead of snapping round.
        share = 0.0f;
    }
    // 3. The velocity turns toward the target, the more the farther along.
    const float blend = share < kVizodLeastBlend ? kVizodLeastBlend : (share > 1.0f ? 1.0f : share);
    const VizodPoint goal = vizod_point(path, target);
    // Aims at the new target if it has just changed, since the goal is looked up after the switch.
    const V3 course = hv::scale(hv::unit(hv::sub(goal.p, here)), speed);
    const Ps2Vec old = pvar_read_vec4(t, row, vzp::kVelocity);
    const V3 mixed = hv::add(hv::scale(hv::point(old), 1.0f - blend), hv::scale(course, blend));
    // Mixing two vectors of different directions shortens them, so the length is set back to the
    // speed; otherwise the ship would slow down in each curve.
    const V3 velocity = hv::scale(hv::unit(mixed), speed);
    const float position_w = hv::load(t[row].position.w);
    // The fourth component is eased like the others, from the path point's w, but it is not scaled
    // to the speed.
    const float velocity_w = blend * (goal.w - position_w) + (1.0f - blend) * hv::load(old.w);
    // 4. The move.
    const V3 moved = hv::add(here, velocity);
    MobyRecord& m = t[row];
    m.position = {hv::word(moved[0]), hv::word(moved[1]), hv::word(moved[2]), hv::word(position_w + velocity_w)};
    pvar_write_vec4(t, row, vzp::kVelocity,
                    {hv::word(velocity[0]), hv::word(velocity[1]), hv::word(velocity[2]), hv::word(velocity_w)});
    // 5. The course's angles; the beam keeps the nose on the hero.
    const V3 lean = hv::scale(course, blend);
    // The nose follows the course to the target and not the eased velocity, so it turns into a
    // curve ahead of the ship's actual motion.
    float yaw = hv::heading(course[1], course[0]);
    float pitch = hv::heading(lean[2], hv::flat(lean));
    // Only the angles change here; the ship still moves along its path while it faces the hero.
    if (m.state == kVizodBeamState) {
        const V3 sight = hv::sub(hv::point(ctx.hero.position), moved);
        yaw = hv::heading(sight[1], sight[0]);
        pitch = hv::heading(sight[2], hv::flat(sight));
    }
    // 6.
    if (turn) vizod_ship_turn(ctx, row, yaw, -pitch);
    return wrapped;
}

void vizod_ship_turn(ServicesContext& ctx, uint64_t row, float yaw, float pitch) {
    // Has to come first: it updates the heading's rate, from which the bank below is worked out.
    vizod_turn_unbanked(ctx, row, yaw, pitch);
    MobyArray& t = ctx.table;
    // The bank: the heading's turn rate leans the ship, less the more it leans.
    const float spin = vizod_f(t, row, vzp::kYawRate);
    float roll = hv::load(t[row].rotation.x);
    // The push is half the turn rate at level flight and shrinks to nothing at a quarter turn,
    // with the opposite sign to the rate. A rate of 0.1 from a roll of 0 gives -0.05, stored as
    // -0.04925 after the decay.
    roll = ((kVizodHalfPi - creature_host::abs_f(roll)) / -kVizodHalfPi) * spin * 0.5f + roll;
    if (roll < -kVizodHalfPi) roll = -kVizodHalfPi;
    if (roll > kVizodHalfPi) roll = kVizodHalfPi;
    t[row].rotation.x = hv::word(roll * kVizodBankKeep);
}

// ---- The states ------------------------------------------------------------------

namespace {

namespace vzs = vizod_ship_state;

// The position in this list is the piece's number: it goes to spawn_piece and picks the link slot
// at kPieces, and the phase table further down uses the same numbering. Reordering it would break
// off the wrong pieces.
constexpr std::array<uint16_t, kVizodShipPieces> kVizodPieceClasses = {395, 396, 399, 400, 390,
                                                                       391, 392, 393, 394, 389};
// The path slot each phase flies (phases past 11 count as 11).
constexpr std::array<uint8_t, 12> kVizodPhaseSlots = {0, 1, 1, 2, 2, 2, 3, 1, 1, 1, 1, 1};
constexpr float kVizodStartSpeed = 0.07000001f;
constexpr float kVizodLapSpeed = 0.70000005f;
// 4 degrees in radians, so the spin of a dying ship comes round in 90 ticks.
constexpr float kVizodRollStep = 0.06981318f;
constexpr uint32_t kVizodFightClockKey = 0x161954;
constexpr uint8_t kVizodMountedHeroState = 50;

int32_t vizod_frames(const ServicesContext& ctx, int32_t n) {
    // A timer started from a scaled count must be compared with scaled marks too, as the dying and
    // falling states do.
    return formats::ps2_scale_frames(ctx.game.frame_time_factor, n);
}
void vizod_set_i32(MobyArray& t, uint64_t row, uint64_t at, int32_t v) {
    pvar_write_u32(t, row, at, std::bit_cast<uint32_t>(v));
}
// The reference points into the block's vector, so it must not be kept across a pvar_extend of the
// same row, which may move the bytes.
uint8_t& vizod_byte(MobyArray& t, uint64_t row, uint64_t at) { return qz::at(t[row].pvars, at); }

float vizod_class_scale(const ServicesContext& ctx) {
    const std::optional<MobySpawnTemplate> c = ctx.classes.class_spawn_template(kVizodShipClass);
    return c ? hv::load(c->scale) : 0.0f;
}

// The row a link names, when it is valid.
std::optional<uint64_t> vizod_link(const MobyArray& t, uint64_t row, uint64_t at) {
    // These links hold the row + 1, so 0 in a cleared block means none and a link of 5 names row
    // 4. A valid link says nothing about whether that moby has been removed.
    const int32_t link = vizod_i32(t, row, at);
    if (link <= 0 || static_cast<uint64_t>(link - 1) >= t.size()) return std::nullopt;
    return static_cast<uint64_t>(link - 1);
}

void vizod_open_player_ship(ServicesContext& ctx) {
    if (MobyRecord* ship = vizod_ship_player_ship(ctx)) ship->scene_state = 0;
}

// The first point of slot 0's path (zero when it is empty), and the heading
// from it toward the second.
void vizod_to_path_start(ServicesContext& ctx, uint64_t row, bool heading) {
    const std::vector<Ps2Vec> path = vizod_ship_path_copy(ctx.table, ctx.game, row, 0);
    MobyRecord& m = ctx.table[row];
    m.position = path.empty() ? Ps2Vec{} : qz::at(path, 0);
    if (!heading) return;
    const V3 a = vizod_point(path, 0).p, b = vizod_point(path, 1).p;
    m.rotation.z = hv::word(hv::heading(b[1] - a[1], b[0] - a[0]));
}

void vizod_set_up(ServicesContext& ctx, uint64_t row, VizodShipFight& fight) {
    MobyArray& t = ctx.table;
    // A respawn group of 255 means none. The boss is removed before it has spawned a single piece,
    // so nothing is left behind.
    if (t[row].respawn_group != 255 && level_request_pending(ctx, t[row].respawn_group)) {
        despawn_moby(ctx, row);
        return;
    }
    t[row].scale = hv::word(vizod_class_scale(ctx) * 4.0f);
    for (uint32_t i = 0; i < kVizodShipPieces; ++i) {
        const int32_t link = fight.spawn_piece(ctx, row, qz::at(kVizodPieceClasses, i), i);
        vizod_set_i32(t, row, vzp::kPieces + 4 * i, link);
    }
    // The boss links to itself so that the damage loop can treat the body like another piece.
    vizod_set_i32(t, row, vzp::kSelf, narrow<int32_t>(row + 1));
    // A closed path's last point, lying on its first, is dropped from the
    // level's path itself.
    for (uint64_t slot = 0; slot < kVizodShipPathSlots; ++slot) {
        // The edit is made to the shared table, not to a copy, so it lasts through later fights.
        // Without it the doubled point would form a segment of almost no length, by which the path
        // code divides.
        const int32_t index = vizod_i32(t, row, vzp::kPathSlots + 4 * slot);
        if (index < 0 || static_cast<uint64_t>(index) >= ctx.game.path_table.size()) continue;
        PathPoints& path = ctx.game.path_table[static_cast<size_t>(index)];
        if (path.empty()) continue;
        if (hv::length(hv::sub(hv::point(path.back()), hv::point(path.front()))) < 0.5f) path.pop_back();
    }
    vizod_set_f(t, row, vzp::kSpeed, kVizodStartSpeed);
    const float h = hv::load(t[row].rotation.z);
    // The velocity starts along the present heading, which is why the reset turns the boss toward
    // the second path point before it comes back here.
    pvar_write_vec4(t, row, vzp::kVelocity,
                    {hv::word(host::cos_f32(h) * kVizodStartSpeed), hv::word(host::sin_f32(h) * kVizodStartSpeed),
                     hv::word(0.0f), hv::word(0.0f)});
    vizod_to_path_start(ctx, row, false);
    vizod_set_i16(t, row, vzp::kPrevious, 0);
    vizod_set_i16(t, row, vzp::kTarget, 1);
    MobyRecord& m = t[row];
    m.spawn_mark = 255;
    m.activation_distance = 255;
    m.state = vzs::kWait;
    vizod_byte(t, row, vzp::kDirection) = 1;
    vizod_byte(t, row, vzp::kWeapon) = 0;
    vizod_byte(t, row, vzp::kLauncher) = 0;
    vizod_byte(t, row, vzp::kEscorts) = 8;
    vizod_set_i32(t, row, vzp::kShield, 0);
    // These words use -1 for none, because 0 could be a real voice or slot.
    for (const uint64_t w : {vzp::kEngineVoice, vzp::kShieldVoice, vzp::kBeamVoice, vzp::kLightSlot})
        vizod_set_i32(t, row, w, -1);
    // The maximum comes from the block itself, so a value lowered by a long fight carries over
    // into the next set-up.
    vizod_set_f(t, row, vzp::kHealth, static_cast<float>(vizod_i16(t, row, vzp::kMaxHealth)));
    pvar_write_u16(t, row, vzp::kSaidLines, 0);
    vizod_byte(t, row, vzp::kNearPhase) = 0;
    pvar_write_u32(t, row, vzp::kUsedLines, 0);
    if (vizod_i32(t, row, vzp::kMeterShown) != -1) vizod_ship_meter_hide(t, ctx.game, row);
    t[row].kept_in_grid = 0;
    // vizod_wait clears these same two bits when the boss shows itself; the two masks belong
    // together.
    t[row].flags = static_cast<uint16_t>(t[row].flags | 0x41u);
}

// The player has boarded: the boss shows itself and, the longer the fight
// has taken over all tries, the weaker it starts and the sturdier the ship.
void vizod_wait(ServicesContext& ctx, uint64_t row) {
    GameState& g = ctx.game;
    // Nothing happens until the hero is in the mounted state and a moby is under control; both
    // have to hold.
    if (ctx.hero.state != kVizodMountedHeroState || g.controlled.flag == 0) return;
    MobyArray& t = ctx.table;
    const std::optional<MobySpawnTemplate> c = ctx.classes.class_spawn_template(kVizodShipClass);
    t[row].kept_in_grid = c ? c->kept_in_grid : 0;
    t[row].flags = static_cast<uint16_t>(t[row].flags & ~0x41u);
    t[row].spawn_mark = 1023;
    const uint32_t now = g.help_state.progress.play_time;
    // The time is stored once, on the first fight, and later tries find it there, so the
    // difference below spans them all. A stored 0xffffffff counts as not set.
    auto [stored, fresh] = g.console_globals.try_emplace(kVizodFightClockKey, now);
    if (stored->second == 0xFFFFFFFFu) stored->second = now;
    const int32_t elapsed = std::bit_cast<int32_t>(wrapping_sub(now, stored->second));
    uint32_t ship_value = 0;
    // The longer time is tested first, since it also meets the shorter one. An elapsed value of
    // 10000 fails here and takes the second branch, a maximum of 120.
    if (elapsed >= 14760) {
        // Lowering the maximum along with the health keeps the meter full at the start and moves
        // the phase limits, which are sixths of it: 17 points each for 102, 20 for 120.
        vizod_set_i16(t, row, vzp::kMaxHealth, 102);
        vizod_set_f(t, row, vzp::kHealth, 102.0f);
        ship_value = 545;
    } else if (elapsed >= 9360) {
        vizod_set_i16(t, row, vzp::kMaxHealth, 120);
        vizod_set_f(t, row, vzp::kHealth, 120.0f);
        ship_value = 564;
    }
    if (ship_value != 0 && g.controlled.flag == 1 && g.controlled.row < t.size()) {
        pvar_extend(t, g.controlled.row, 320);
        pvar_write_u32(t, g.controlled.row, 312, ship_value);
    }
    t[row].state = vzs::kIntroLap;
}

void vizod_intro_lap(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    vizod_open_player_ship(ctx);
    vizod_ship_meter_show(ctx, row);
    const float speed = vizod_f(t, row, vzp::kSpeed);
    // Closes a tenth of the gap to the lap speed per tick: 0.07, then 0.133, then about 0.19. It
    // nears 0.7 without jumping.
    vizod_set_f(t, row, vzp::kSpeed, (kVizodLapSpeed - speed) * 0.1f + speed);
    // Stays in this state until the path wraps, which is one whole lap of slot 0.
    if (!vizod_ship_path_follow(ctx, row, 0, true)) return;
    t[row].scene_state = 1;
    vizod_ship_reset_controlled(t, ctx.game);
    // The slot is stored by hand here because vizod_ship_path_pick_start sets the target and the
    // previous point but not the slot.
    vizod_byte(t, row, vzp::kPathSlot) = 1;
    vizod_set_i32(t, row, vzp::kTimer, vizod_frames(ctx, 20));
    t[row].state = vzs::kCruise;
    vizod_ship_path_pick_start(ctx, row, 1);
}

// The boss heads for the neighbour of its target farther from the hero:
// turning about waits until it has slowed below 0.15; otherwise it keeps a
// speed that falls with its distance from the hero.
void vizod_cruise_speed(ServicesContext& ctx, uint64_t row, const std::vector<Ps2Vec>& path) {
    MobyArray& t = ctx.table;
    const int64_t n = static_cast<int64_t>(path.size());
    const int16_t target = vizod_i16(t, row, vzp::kTarget);
    const int64_t after = target + 1 < n ? target + 1 : 0;
    const int64_t before = target < 1 ? n - 1 : target - 1;
    const V3 hero = hv::point(ctx.hero.position);
    const float d_after = hv::length(hv::sub(vizod_point(path, after).p, hero));
    const float d_before = hv::length(hv::sub(vizod_point(path, before).p, hero));
    const int8_t direction = wrapping_cast<int8_t>(vizod_byte(t, row, vzp::kDirection));
    // On a tie the boss keeps its present direction, so equal distances do not make it swing to
    // and fro.
    const int8_t wanted = (d_after > d_before || (d_after == d_before && direction == 1)) ? 1 : -1;
    float speed = vizod_f(t, row, vzp::kSpeed);
    if (wanted != direction) {
        // Losing a tenth per tick, a ship at 0.7 needs 15 ticks to fall below 0.15 and turn about.
        speed *= 0.9f;
        if (speed < 0.15f) {
            vizod_byte(t, row, vzp::kDirection) = std::bit_cast<uint8_t>(wanted);
            // Swapping the two points makes the ship fly its current segment backwards, toward the
            // point it came from.
            const int16_t previous = vizod_i16(t, row, vzp::kPrevious);
            vizod_set_i16(t, row, vzp::kPrevious, target);
            vizod_set_i16(t, row, vzp::kTarget, previous);
        }
    } else {
        // The wanted speed is the reach divided by the distance: 30 / 60 = 0.5 at a distance of
        // 60, or 1.5 in phase 4. The closer the hero, the faster the boss flees, with 12 percent
        // of the gap closed per tick.
        const float reach = t[row].scene_state == 4 ? 90.0f : 30.0f;
        const float d = hv::length(hv::sub(hv::point(t[row].position), hero));
        const float next = (reach / d - speed) * 0.12f + speed;
        speed = next > 0.0f ? next : 0.0f;
    }
    vizod_set_f(t, row, vzp::kSpeed, speed);
}

void vizod_cruise(ServicesContext& ctx, uint64_t row, VizodShipFight& fight) {
    MobyArray& t = ctx.table;
    vizod_ship_meter_show(ctx, row);
    vizod_open_player_ship(ctx);
    // Runs before the flight, so a state it changes already counts for the nose direction in
    // vizod_ship_path_follow.
    fight.attack_step(ctx, row);
    const uint8_t slot = vizod_byte(t, row, vzp::kPathSlot);
    const std::vector<Ps2Vec> path = vizod_ship_path_copy(t, ctx.game, row, slot);
    if (!path.empty()) {
        vizod_cruise_speed(ctx, row, path);
        vizod_ship_path_follow(ctx, row, slot, true);
    }
    // After the flight step, so the switch is judged by the target the ship is now heading for.
    vizod_ship_path_switch(ctx, row);
    // In phase 4 the boss takes no hits from here and only its flash is carried on.
    if (t[row].scene_state != 4)
        vizod_ship_take_damage(ctx, row, fight);
    else
        creature_flash_tick(ctx, row, vzp::kHitFlash);
}

void vizod_gloat(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    vizod_open_player_ship(ctx);
    vizod_ship_path_follow(ctx, row, vizod_byte(t, row, vzp::kPathSlot), true);
    const int16_t said = vizod_i16(t, row, vzp::kSaidLines);
    // The tail already tries a line on entering this state. This is the retry for when that one
    // was refused, and the counter stops it after one success.
    if (dialogue_free(ctx.game.dialogue) && said < 1 && vizod_ship_gloat_line(ctx, row))
        vizod_set_i16(t, row, vzp::kSaidLines, wrapping_add(said, int16_t{1}));
}

void vizod_roll(MobyRecord& m) { m.rotation.x = hv::word(wrap_angle(hv::load(m.rotation.x) + kVizodRollStep)); }

void vizod_dying(ServicesContext& ctx, uint64_t row, VizodShipFight& fight) {
    MobyArray& t = ctx.table;
    vizod_open_player_ship(ctx);
    const int32_t timer = vizod_i32(t, row, vzp::kTimer);
    // Compares the value from before the countdown, so it holds for one tick only: the timer then
    // drops to 0 and stays there.
    if (timer == 1) {
        fight.detach_piece(ctx, row, 8);
        push_moby_event(ctx, 7, 0, row);
    }
    vizod_set_i32(t, row, vzp::kTimer, timer > 1 ? timer - 1 : 0);
    const uint8_t slot = vizod_byte(t, row, vzp::kPathSlot);
    const std::vector<Ps2Vec> path = vizod_ship_path_copy(t, ctx.game, row, slot);
    const int64_t n = static_cast<int64_t>(path.size());
    // The turn is left out because the nose is set further down from points ahead on the path.
    const bool wrapped = vizod_ship_path_follow(ctx, row, slot, false);
    const int16_t target = vizod_i16(t, row, vzp::kTarget);
    // The flight ends as soon as the last point becomes the target, without waiting to reach it; a
    // wrap covers a step past it. An empty path ends it at once, as n - 1 is then -1.
    if (wrapped || target >= n - 1) {
        vizod_set_i32(t, row, vzp::kTimer, vizod_frames(ctx, 180));
        t[row].state = vzs::kFalling;
    }
    vizod_roll(t[row]);
    // The nose toward a point three ahead on the death path.
    const int64_t ahead = std::min<int64_t>(int64_t{target} + 3, n - 1);
    const V3 d = hv::sub(vizod_point(path, ahead).p, vizod_point(path, target).p);
    vizod_turn_unbanked(ctx, row, hv::heading(d[1], d[0]), -hv::heading(d[2], hv::flat(d)));
    // Over 600 ticks this shrinks the ship to about 64 percent of its size.
    t[row].scale = hv::word(hv::load(t[row].scale) * 0.99925f);
    vizod_set_f(t, row, vzp::kSpeed, vizod_f(t, row, vzp::kSpeed) * 0.9992f);
    fight.dying_effects(ctx, row);
    vizod_ship_dying_lines(ctx, row);
}

// The last seconds; true when the fight has ended and the boss is gone.
bool vizod_falling(ServicesContext& ctx, uint64_t row, VizodShipFight& fight) {
    MobyArray& t = ctx.table;
    vizod_open_player_ship(ctx);
    MobyRecord& m = t[row];
    vizod_roll(m);
    m.scale = hv::word(hv::load(m.scale) * 0.98f);
    // Pitch and heading are taken from the hero's view each tick, while the roll goes on spinning
    // on its own.
    m.rotation.y = qz::at(ctx.hero.view_angles, 1);
    m.rotation.z = qz::at(ctx.hero.view_angles, 2);
    const int32_t timer = vizod_i32(t, row, vzp::kTimer);
    // The timer falls by one per tick from a larger start, so this equality is met once.
    if (timer == vizod_frames(ctx, 30)) fight.final_explosion(ctx, row);
    fight.smoke(ctx, row);
    if (timer >= 2) {
        vizod_set_i32(t, row, vzp::kTimer, timer - 1);
        return false;
    }
    vizod_set_i32(t, row, vzp::kTimer, 0);
    // The ship's row is a plain row read as unsigned, so a stored -1 becomes a huge number and
    // fails the range test.
    const uint32_t ship = pvar_read_u32(t, row, vzp::kShipRow);
    if (ship < t.size()) {
        t[ship].state = 8;
        t[ship].flags = static_cast<uint16_t>(t[ship].flags | 2u);
    }
    fight.release_light(ctx, row);
    const int32_t scene = vizod_i32(t, row, vzp::kSceneId);
    if (scene >= 0) {
        SceneRequest r;
        r.code = 25;
        r.extra = static_cast<uint64_t>(scene);
        ctx.game.scene_requests.push_back(r);
    }
    despawn_moby(ctx, row);
    // Tells the update to skip the tail, which would otherwise go on working on a removed boss.
    return true;
}

void vizod_stop_voice(ServicesContext& ctx, uint64_t row, uint64_t at_word) {
    const int32_t v = vizod_i32(ctx.table, row, at_word);
    if (v != -1 && ctx.sound != nullptr)
        ctx.sound->release_voice(std::bit_cast<uint32_t>(v), wrapping_cast<uint32_t>(row));
    // Marked as none even without a sound service, so the old number cannot be released a second
    // time.
    vizod_set_i32(ctx.table, row, at_word, -1);
}

// Everything cleared for a new fight from the set-up state.
void vizod_reset(ServicesContext& ctx, uint64_t row, VizodShipFight& fight) {
    MobyArray& t = ctx.table;
    std::vector<uint64_t> links = {vzp::kWeakPoint, vzp::kShield};
    for (uint64_t i = 0; i < kVizodShipPieces; ++i) links.push_back(vzp::kPieces + 4 * i);
    for (const uint64_t link : links) {
        if (const std::optional<uint64_t> r = vizod_link(t, row, link)) despawn_moby(ctx, *r);
        // A link left behind would soon name whatever moby gets that row next, and a later reset
        // would remove it.
        vizod_set_i32(t, row, link, 0);
    }
    for (const uint64_t v : {vzp::kShieldVoice, vzp::kEngineVoice, vzp::kBeamVoice}) vizod_stop_voice(ctx, row, v);
    // Released before the slot word is cleared on the next line.
    fight.release_light(ctx, row);
    vizod_set_i32(t, row, vzp::kLightSlot, -1);
    vizod_ship_meter_hide(t, ctx.game, row);
    // The heading is wanted here because the set-up builds the first velocity from it and does not
    // set it itself.
    vizod_to_path_start(ctx, row, true);
    vizod_byte(t, row, vzp::kDirection) = 1;
    vizod_byte(t, row, vzp::kNearPhase) = 0;
    vizod_set_i16(t, row, vzp::kTarget, 0);
    vizod_set_i16(t, row, vzp::kPrevious, 0);
    for (const uint64_t w : {vzp::kCleared160, vzp::kPitchRate, vzp::kYawRate, vzp::kSpeed, vzp::kCleared244,
                             vzp::kTimer, vzp::kBeamTimer, vzp::kShotCooldown, vzp::kUsedLines})
        pvar_write_u32(t, row, w, 0);
    for (const uint64_t b : {vzp::kLauncher, vzp::kBurstLeft, vzp::kWeapon, vzp::kBeamLocked, vzp::kCleared269,
                             vzp::kEscorts, vzp::kEscortsAttacking, vzp::kLineAsked, vzp::kPathSlot})
        vizod_byte(t, row, b) = 0;
    // These are 16-bit fields, cleared apart from the words above so that the bytes beside them
    // are left alone.
    for (const uint64_t h : {vzp::kSaidLines, vzp::kGeneralPause, vzp::kPhasePause}) pvar_write_u16(t, row, h, 0);
    t[row].scene_state = 0;
    pvar_write_vec4(t, row, vzp::kVelocity, {});
    pvar_write_vec4(t, row, vzp::kBeamEnd, {});
    t[row].state = vzs::kSetUp;
}

void vizod_count_down(MobyArray& t, uint64_t row, uint64_t at_word) {
    const int16_t v = vizod_i16(t, row, at_word);
    if (v > 0) vizod_set_i16(t, row, at_word, static_cast<int16_t>(v - 1));
}

void vizod_tail(ServicesContext& ctx, uint64_t row, VizodShipFight& fight) {
    MobyArray& t = ctx.table;
    // Holds each coordinate within 22 to 1001, after the state's own movement and before linked
    // mobys are placed, so they follow the clamped position.
    for (Ps2Float* w : {&t[row].position.x, &t[row].position.y, &t[row].position.z}) {
        const float v = hv::load(*w);
        *w = hv::word(v < 22.0f ? 22.0f : (v > 1001.0f ? 1001.0f : v));
    }
    fight.shield_and_escort(ctx, row);
    if (t[row].state >= vzs::kIntroLap) fight.place_linked(ctx, row);
    // Cleared once per tick, so whatever sets it has to do so again for the next tick.
    vizod_byte(t, row, vzp::kEscortsAttacking) = 0;
    if (t[row].state != vzs::kGloat) {
        const uint32_t ship = pvar_read_u32(t, row, vzp::kShipRow);
        // The stored row must still hold a player ship; the class check catches a row that has
        // been given to another moby.
        const bool ship_flies = ship < t.size() && t[ship].class_id == kVizodShipPlayerShipClass &&
                                !moby_state::is_removed(t[ship].state) && t[ship].state != 7;
        if (!ship_flies) {
            t[row].state = vzs::kGloat;
            pvar_write_u16(t, row, vzp::kSaidLines, vizod_ship_gloat_line(ctx, row) ? 1 : 0);
        }
    }
    vizod_ship_dialogue_upkeep(ctx, row);
    vizod_count_down(t, row, vzp::kGeneralPause);
    vizod_count_down(t, row, vzp::kPhasePause);
    // Read again, because the check above may just have moved the boss to gloating. The range
    // tests here and in vizod_ship_take_damage depend on the numeric order of the states.
    const uint8_t s = t[row].state;
    if (s >= vzs::kIntroLap && s <= vzs::kBeam && (ctx.game.controlled.request & 1u) != 0) t[row].state = vzs::kReset;
}

}  // namespace

// ---- Damage, phases, lines --------------------------------------------------------

namespace {

// Line numbers by entry of the boss's line table.
constexpr std::array<uint8_t, 37> kVizodLines = {0,  0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                                                 12, 13, 14, 21, 19, 15, 16, 17, 18, 27, 22, 23, 24,
                                                 20, 25, 26, 31, 30, 29, 28, 32, 33, 34, 35};
constexpr int32_t kVizodLineBase = 50000;
constexpr uint32_t kVizodHitMask = 0x230000;
constexpr uint32_t kVizodGloatKey = 0x161950;
// The piece that breaks off as a phase ends (by the phase less one, 0
// staying 0, capped at 5); none for phase 4.
constexpr std::array<int8_t, 6> kVizodPhasePieces = {3, 2, 1, -1, 0, 9};

uint8_t vizod_line(uint64_t entry) { return entry > 36 ? 0 : qz::at(kVizodLines, entry); }

void vizod_ask(ServicesContext& ctx, uint64_t row, int32_t line) {
    // Overwrites a line that is still pending, so callers that must not cut in check dialogue_free
    // first. The byte set below makes the upkeep wait for this line to end.
    ctx.game.dialogue.pending_line = line;
    vizod_byte(ctx.table, row, vzp::kLineAsked) = 1;
}

// The first row of the level cuboid's record, its x, y, z at the length of
// the death flight's step.
Ps2Vec vizod_death_velocity(const ServicesContext& ctx, int32_t cuboid) {
    if (ctx.game.shared_level_record == nullptr) return {};
    const formats::LevelShape* s =
        formats::level_shape(ctx.game.shared_level_record->shapes, formats::ShapeKind::Cuboid, cuboid);
    if (s == nullptr) return {};
    V3 r{formats::shape_float(*s, 0), formats::shape_float(*s, 4), formats::shape_float(*s, 8)};
    const float l = hv::length(r);
    // Scales the row to a length of one sixth, whatever its own length; a row of length 0 stays
    // zero, which avoids the division.
    r = l == 0.0f ? V3{} : hv::scale(r, 0.16666667f / l);
    return {hv::word(r[0]), hv::word(r[1]), hv::word(r[2]), hv::word(formats::shape_float(*s, 12))};
}

void vizod_killing_hit(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    vizod_set_f(t, row, vzp::kHealth, 0.0f);
    t[row].flags = static_cast<uint16_t>(t[row].flags & ~0x1000u);
    moby_on_destroyed(ctx, row, 0, -1);
    // The strength byte sits 7 bytes into the flash block and is written before the flash is
    // started, as in the hurt branch, which uses 250.
    vizod_byte(t, row, vzp::kHitFlash + 7) = 120;
    creature_flash_start(ctx, row, vzp::kHitFlash);
    // Slot 4 is the death path. It is stored directly, since the phase table holds slots 0 to 3
    // and would not lead there.
    vizod_byte(t, row, vzp::kPathSlot) = 4;
    vizod_set_i16(t, row, vzp::kTarget, 0);
    pvar_write_vec4(t, row, vzp::kVelocity, vizod_death_velocity(ctx, vizod_i32(t, row, vzp::kDeathJoint)));
    const std::vector<Ps2Vec> path = vizod_ship_path_copy(t, ctx.game, row, 4);
    if (!path.empty()) {
        MobyRecord& m = t[row];
        // The boss jumps straight to the path's first point and faces the second, wherever it was
        // hit.
        m.position = qz::at(path, 0);
        const V3 d = hv::sub(vizod_point(path, 1).p, vizod_point(path, 0).p);
        m.rotation.z = hv::word(hv::heading(d[1], d[0]));
        m.rotation.y = hv::word(-hv::heading(d[2], hv::flat(d)));
        vizod_byte(t, row, vzp::kDirection) = 1;
    }
    const uint32_t ship = pvar_read_u32(t, row, vzp::kShipRow);
    if (ship < t.size()) {
        t[ship].flags = static_cast<uint16_t>(t[ship].flags | 3u);
        t[ship].always_active = 0;
    }
    push_flag_event(ctx, vizod_i32(t, row, vzp::kSceneId));
    t[row].state = vzs::kDying;
    vizod_set_f(t, row, vzp::kSpeed, 1.3333334f);
    // The dying lines are timed against this countdown, so a change here moves them as well.
    vizod_set_i32(t, row, vzp::kTimer, vizod_frames(ctx, 600));
    // The result is dropped; the draw still moves the shared random sequence on by one.
    rand_next(ctx.seed);
    vizod_ask(ctx, row, kVizodLineBase + 33);
    pvar_write_u16(t, row, vzp::kSaidLines, 0);
    vizod_byte(t, row, vzp::kNearPhase) = 0;
    vizod_ship_meter_hide(t, ctx.game, row);
    // From here on the bits no longer mean used lines: bits 31 and 30 each mark a dying line still
    // to be said, and vizod_ship_dying_lines clears them.
    pvar_write_u32(t, row, vzp::kUsedLines, 0xFFFFFFFFu);
}

// The health below the phase's threshold: the phase's piece broken off, the
// phase raised.
void vizod_next_phase(ServicesContext& ctx, uint64_t row, bool weak, uint8_t before, VizodShipFight& fight) {
    MobyArray& t = ctx.table;
    const int8_t piece = vizod_ship_phase_piece(before);
    // Both branches do the same two things in a different order: the event comes first for a hit
    // on the weak point, the piece first otherwise. Phase 4 has the piece -1, which must not reach
    // the unsigned cast.
    if (weak) {
        if (before != 4) {
            push_moby_event(ctx, 7, 0, row);
            fight.detach_piece(ctx, row, static_cast<uint64_t>(piece));
        }
    } else {
        if (before != 4) fight.detach_piece(ctx, row, static_cast<uint64_t>(piece));
        push_moby_event(ctx, 7, 0, row);
    }
    if (t[row].state == vzs::kBeam) t[row].state = vzs::kAttack;
    // Raised after the piece is looked up from the old phase; the line spoken afterwards goes by
    // the new one.
    t[row].scene_state = wrapping_add(t[row].scene_state, uint8_t{1});
    vizod_stop_voice(ctx, row, vzp::kBeamVoice);
    vizod_ship_reset_controlled(t, ctx.game);
    pvar_write_u16(t, row, vzp::kSaidLines, 0);
    vizod_byte(t, row, vzp::kNearPhase) = 0;
    // Entering phase 7 also sheds pieces 4 to 7, on top of the phase's own piece.
    if (t[row].scene_state == 7) {
        for (const uint64_t s : {4u, 5u, 6u, 7u}) fight.detach_piece(ctx, row, s);
        push_moby_event(ctx, 7, 0, row);
    }
}

void vizod_phase_line(ServicesContext& ctx, uint64_t row) {
    switch (ctx.table[row].scene_state) {
        // The two numbers are the first entry and the size of a line group, so phase 2 picks among
        // entries 12 to 15. The result is not looked at: a refused line is dropped, not kept for
        // later.
        case 2: vizod_ship_say_line(ctx, row, 12, 4); break;
        case 3:
            vizod_set_i32(ctx.table, row, vzp::kBeamTimer, vizod_frames(ctx, 120));
            vizod_ship_say_line(ctx, row, 16, 1);
            break;
        case 4: vizod_ship_say_line(ctx, row, 17, 1); break;
        case 6: vizod_ship_say_line(ctx, row, 19, 1); break;
        case 7: vizod_ship_say_line(ctx, row, 22, 1); break;
        default: break;
    }
}

// One hit applied: its amount by where it struck and what struck, the kill
// or the hurt, the phase's step and the lines.
void vizod_apply_hit(ServicesContext& ctx, uint64_t row, uint64_t struck, bool weak, const DamageRecord& hit,
                     VizodShipFight& fight) {
    MobyArray& t = ctx.table;
    // Kept from before the hit, because the phase may be raised further down while the damage and
    // the threshold belong to the old one.
    const uint8_t before = t[row].scene_state;
    const uint16_t source = std::bit_cast<uint16_t>(hit.hit_value);
    float amount = 0.0f;
    if (hit.source_kind != kNoHitKind) {
        const float d = hv::load(hit.strength);
        // A strength of 0 or less is taken as it is, past the special cases for single sources.
        if (d <= 0.0f)
            amount = d;
        else if (weak)
            amount = source == 1009 ? 0.3f : d;
        else
            amount = source == 295 ? d * 0.5f : (source == 1009 ? 0.1f : d);
        // In the last phase hits count half as much again: source 295 with a strength of 8 does 4
        // to the body, and 6 in phase 7.
        if (before == 7) amount *= 1.5f;
    }
    const float health = vizod_f(t, row, vzp::kHealth);
    if (amount >= health) {
        vizod_killing_hit(ctx, row);
    } else {
        vizod_set_f(t, row, vzp::kHealth, health - amount);
        vizod_byte(t, row, vzp::kHitFlash + 7) = 250;
        pvar_write_u16(t, row, 38, 0);
        creature_flash_start(ctx, row, vzp::kHitFlash);
    }
    // Frees the slot so the same record is not applied again on the next tick.
    t[struck].damage_slot = 255;
    bool changed = false;
    if (t[row].state == vzs::kDying) {
        // The kill raises the phase as well, without going through vizod_next_phase, so no piece
        // breaks off here.
        t[row].scene_state = wrapping_add(t[row].scene_state, uint8_t{1});
        vizod_ship_reset_controlled(t, ctx.game);
        changed = true;
    } else {
        const float h = vizod_f(t, row, vzp::kHealth);
        const float step = static_cast<float>(vizod_i16(t, row, vzp::kMaxHealth)) / 6.0f;
        // Phases 4 and 5 share a limit, so from phase 5 on the count is one less. With a maximum
        // of 120 the limits for phases 1 to 7 are 100, 80, 60, 40, 40, 20 and 0.
        const int32_t past = int32_t{before} - (before >= 5 ? 1 : 0);
        const float threshold = static_cast<float>(6 - past) * step;
        if (h >= threshold) {
            // Within three tenths of a step above the limit the phase counts as nearly over, for
            // instance below 106 in phase 1 with a maximum of 120. This holds back the general
            // lines.
            if (h < threshold + step * 0.3f) vizod_byte(t, row, vzp::kNearPhase) = 1;
        } else if (h < threshold) {
            // One hit raises the phase by one at most, even if it falls past two limits; the next
            // hit then raises it again.
            vizod_next_phase(ctx, row, weak, before, fight);
            changed = true;
        }
    }
    if (changed) {
        vizod_phase_line(ctx, row);
        return;
    }
    if (t[row].scene_state != 7 || vizod_byte(t, row, vzp::kNearPhase) == 0) return;
    uint16_t said = pvar_read_u16(t, row, vzp::kSaidLines);
    // One bit for each of two remarks, set only when the line was accepted, so a refused one is
    // tried again on a later hit.
    if ((said & 1u) == 0 && vizod_ship_say_line(ctx, row, 20, 2)) said |= 1u;
    if ((said & 2u) == 0 && vizod_ship_say_line(ctx, row, 20, 2)) said |= 2u;
    pvar_write_u16(t, row, vzp::kSaidLines, said);
}

}  // namespace

void vizod_ship_take_damage(ServicesContext& ctx, uint64_t row, VizodShipFight& fight) {
    MobyArray& t = ctx.table;
    if (t[row].state > vzs::kBeam) {
        creature_flash_tick(ctx, row, vzp::kHitFlash);
        return;
    }
    // The order is the priority: the weak point, then the pieces, then the body. The loop stops
    // after the first hit that counts, so a weak point struck in the same tick as the body wins.
    std::array<uint64_t, 12> entries{vzp::kWeakPoint};
    for (uint64_t i = 0; i < kVizodShipPieces; ++i) entries[1 + i] = vzp::kPieces + 4 * i;
    entries[11] = vzp::kSelf;
    const std::vector<DamageRecord>& ring = ctx.game.damage_table.records;
    for (const uint64_t link : entries) {
        const std::optional<uint64_t> e = vizod_link(t, row, link);
        if (!e) continue;
        DamageRecord hit;
        hit.source_kind = kNoHitKind;
        MobyRecord& struck = t[*e];
        // The slot may have been reused for another victim, so the record is believed only if it
        // names this row as its target.
        if (struck.damage_slot != 255 && struck.damage_slot < ring.size() && ring[struck.damage_slot].target == *e) {
            if ((std::bit_cast<uint32_t>(ring[struck.damage_slot].hit_kind) & kVizodHitMask) != 0)
                hit = ring[struck.damage_slot];
            else
                struck.damage_slot = 255;
        }
        HitReaction reaction;
        // The reaction is worked out on the boss's own row, whichever piece was struck, so all
        // parts share one hit block at 32.
        creature_hit_react(reaction, ctx, row, hit, 32, 0, 4);
        if (reaction.record.source_kind != kNoHitKind) hit = reaction.record;
        const uint16_t source = std::bit_cast<uint16_t>(hit.hit_value);
        if (hit.source_kind != 0 && hit.source_kind != kNoHitKind && (source == 82 || source == 83 || source == 212)) {
            // These sources are discarded and the search goes on with the next part.
            t[*e].damage_slot = 255;
            continue;
        }
        if (reaction.response <= 1) continue;
        vizod_apply_hit(ctx, row, *e, link == vzp::kWeakPoint, hit, fight);
        // At most one hit is applied per tick; records on other parts keep their slots.
        break;
    }
    creature_flash_tick(ctx, row, vzp::kHitFlash);
}

bool vizod_ship_say_line(ServicesContext& ctx, uint64_t row, uint32_t base, uint32_t count) {
    MobyArray& t = ctx.table;
    if (count == 0) return false;
    uint64_t c = (rand_next(ctx.seed) & 0x7FFFFFFFu) % count;
    uint8_t line = vizod_line(uint64_t{base} + c);
    // Entries from 29 on skip the pauses, the free check and the used bits, and so are accepted
    // without conditions.
    if (base >= 29) {
        vizod_ask(ctx, row, kVizodLineBase + line);
        return true;
    }
    const bool near = vizod_byte(t, row, vzp::kNearPhase) != 0;
    if (base >= 12) {
        // Phase lines wait only for the short pause, except that entries 23 to 26 are also held
        // back near the end of a phase. General lines, below 12, are held back by that and by the
        // long pause.
        if (vizod_i16(t, row, vzp::kPhasePause) > 0 || (base >= 23 && base <= 26 && near)) return false;
    } else if (near || vizod_i16(t, row, vzp::kGeneralPause) > 0) {
        return false;
    }
    if (!dialogue_free(ctx.game.dialogue)) return false;
    uint32_t used = pvar_read_u32(t, row, vzp::kUsedLines);
    const auto bit = [](uint8_t l) { return 1u << (l % 32); };
    // Starts at a random member and walks round the group until it meets an unused line or has
    // tried them all.
    for (uint32_t tries = 0; (used & bit(line)) != 0;) {
        // The general lines free a used line now and then, so that a
        // group never runs dry for good.
        if (base < 12 && (rand_next(ctx.seed) & 0x30000u) == 0) used &= ~bit(line);
        c = (c + 1) % count;
        line = vizod_line(uint64_t{base} + c);
        if (++tries == count) {
            // A general group that is used up frees the line it stopped at for next time. A phase
            // group stays silent until its bits are cleared.
            if (base < 12) {
                used &= ~bit(line);
                pvar_write_u32(t, row, vzp::kUsedLines, used);
            }
            return false;
        }
    }
    vizod_ask(ctx, row, kVizodLineBase + line);
    pvar_write_u32(t, row, vzp::kUsedLines, used | bit(line));
    return true;
}

bool vizod_ship_gloat_line(ServicesContext& ctx, uint64_t row) {
    std::map<uint32_t, uint32_t>& g = ctx.game.console_globals;
    const auto it = g.find(kVizodGloatKey);
    // The counter lives in the game's globals and not in the boss's block, so the gloats go on in
    // turn over several tries: entries 29, 30, 31, 32, then 29 again.
    const uint32_t k = it == g.end() ? 0 : it->second;
    if (!vizod_ship_say_line(ctx, row, wrapping_add(29u, k), 1)) return false;
    // Moves on only after an accepted line, so none is skipped.
    g[kVizodGloatKey] = wrapping_add(k, 1u) & 3u;
    return true;
}

void vizod_ship_dialogue_upkeep(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    DialogueLines& d = ctx.game.dialogue;
    if (vizod_byte(t, row, vzp::kLineAsked) != 0) {
        // While a line is pending or running nothing else is said; the pauses start when the
        // dialogue reaches state 3.
        if (d.state != 3) return;
        if (d.active == 1) {
            d.state = 4;
            d.events.push_back(257);
        }
        // Counted from the end of the line, not from its start: 360 frames for general lines and
        // 60 for phase lines.
        vizod_set_i16(t, row, vzp::kGeneralPause, wrapping_cast<int16_t>(vizod_frames(ctx, 360)));
        vizod_set_i16(t, row, vzp::kPhasePause, wrapping_cast<int16_t>(vizod_frames(ctx, 60)));
        vizod_byte(t, row, vzp::kLineAsked) = 0;
        return;
    }
    if (t[row].state == vzs::kGloat || ctx.hero.state != kVizodMountedHeroState) return;
    if (vizod_ship_player_ship(ctx) == nullptr) return;
    const uint64_t ship = ctx.game.controlled.row;
    pvar_extend(t, ship, 320);
    // A value of 1 to 9999 in the player's ship lets the boss remark on it; a random bit then
    // skips about half the chances.
    const int32_t struck_by = std::bit_cast<int32_t>(pvar_read_u32(t, ship, 288));
    if (struck_by < 1 || struck_by > 9999) return;
    if (!rand_bit16(rand_next(ctx.seed))) vizod_ship_say_line(ctx, row, 3, 9);
}

void vizod_ship_dying_lines(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if (!dialogue_free(ctx.game.dialogue)) return;
    const int32_t timer = vizod_i32(t, row, vzp::kTimer);
    const uint32_t used = pvar_read_u32(t, row, vzp::kUsedLines);
    // The countdown starts from 600 scaled frames, so this line comes after about 180 and the next
    // after about 420. The else lets one be asked per tick, in that order.
    if ((used & 0x80000000u) != 0 && timer < vizod_frames(ctx, 420)) {
        rand_next(ctx.seed);
        vizod_ask(ctx, row, kVizodLineBase + 34);
        pvar_write_u32(t, row, vzp::kUsedLines, used & ~0x80000000u);
    } else if ((used & 0x40000000u) != 0 && timer < vizod_frames(ctx, 180)) {
        rand_next(ctx.seed);
        vizod_ask(ctx, row, kVizodLineBase + 35);
        pvar_write_u32(t, row, vzp::kUsedLines, used & ~0x40000000u);
    }
}

MobyRecord* vizod_ship_player_ship(ServicesContext& ctx) {
    const ControlledMoby& c = ctx.game.controlled;
    // Wants a flag of exactly 1, while vizod_wait accepts any value but 0.
    if (c.flag != 1 || c.row >= ctx.table.size()) return nullptr;
    MobyRecord& m = ctx.table[c.row];
    return m.class_id == kVizodShipPlayerShipClass ? &m : nullptr;
}

void vizod_ship_path_switch(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const std::vector<Ps2Vec> path = vizod_ship_path_copy(t, ctx.game, row, vizod_byte(t, row, vzp::kPathSlot));
    const int16_t target = vizod_i16(t, row, vzp::kTarget);
    if (target < 0 || static_cast<uint64_t>(target) >= path.size()) return;
    // The boss changes path only while heading for a point whose w is above 0, so the level's path
    // data decides where it may leave.
    if (!(hv::load(qz::at(path, static_cast<size_t>(target)).w) > 0.0f)) return;
    const uint8_t phase = std::min<uint8_t>(t[row].scene_state, 11);
    const uint8_t slot = qz::at(kVizodPhaseSlots, phase);
    if (slot == vizod_byte(t, row, vzp::kPathSlot)) return;
    // Stored along with a fresh target, because the old target index belongs to the old path.
    vizod_byte(t, row, vzp::kPathSlot) = slot;
    vizod_ship_path_pick_start(ctx, row, slot);
}

void vizod_ship_update_with(ServicesContext& ctx, uint64_t row, VizodShipFight& fight) {
    MobyArray& t = ctx.table;
    if (row >= t.size()) index_out_of_bounds(t.size(), row);
    pvar_extend(t, row, vzp::kBlock);
    // Worked out before the state runs, so a hit taken in this tick shows on the meter one tick
    // later.
    pvar_write_u32(t, row, vzp::kMeterValue,
                   vizod_ship_meter_value(vizod_f(t, row, vzp::kHealth), vizod_i16(t, row, vzp::kMaxHealth)));
    switch (t[row].state) {
        case vzs::kSetUp:
            vizod_set_up(ctx, row, fight);
            // The set-up ends in the wait state unless it removed the boss, so any other state
            // here means there is nothing left for the tail to work on.
            if (t[row].state != vzs::kWait) return;  // removed
            break;
        case vzs::kWait: vizod_wait(ctx, row); break;
        case vzs::kIntroLap: vizod_intro_lap(ctx, row); break;
        case vzs::kCruise:
        case vzs::kAttack: vizod_cruise(ctx, row, fight); break;
        case vzs::kBeam: fight.beam(ctx, row); break;
        case vzs::kGloat: vizod_gloat(ctx, row); break;
        case vzs::kDying: vizod_dying(ctx, row, fight); break;
        case vzs::kFalling:
            if (vizod_falling(ctx, row, fight)) return;
            break;
        // Leaves before the tail, because the links have just been cleared and the next tick
        // starts again from the set-up.
        case vzs::kReset: vizod_reset(ctx, row, fight); return;
        default: break;
    }
    vizod_tail(ctx, row, fight);
}

int8_t vizod_ship_phase_piece(uint8_t phase) {
    // Phases 0 and 1 both give piece 3, phase 4 gives -1, and phases from 6 on give piece 9.
    return qz::at(kVizodPhasePieces, std::min<uint64_t>(phase == 0 ? 0 : phase - 1u, 5));
}

void vizod_ship_update(ServicesContext& ctx, uint64_t row) {
    // One object serves every call and lasts between ticks, so anything it stored would be shared
    // by all ships of this class.
    static VizodShipFightRoutines fight;
    vizod_ship_update_with(ctx, row, fight);
}

}  // namespace qz::game
