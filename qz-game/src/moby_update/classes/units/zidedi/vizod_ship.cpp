#include "qz-game/src/moby_update/classes/units/zidedi/vizod_ship.hpp"

#include <array>
#include <bit>

#include "qz-game/src/core/host_vec3.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace vzp = vizod_ship_pvar;
using V3 = hv::Vec3;
using host_words::f;

// The turn's gain, damping and rate limit, for the heading and the pitch.
constexpr float kVizodTurnGain = 0.00087266474f;
constexpr float kVizodTurnDamping = 0.0017453295f;
constexpr float kVizodTurnLimit = 0.104719765f;
constexpr float kVizodHalfPi = 1.5707964f;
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
    if (i < 0 || static_cast<uint64_t>(i) >= path.size()) return {};
    const Ps2Vec& v = at(path, static_cast<size_t>(i));
    return {hv::point(v), hv::load(v.w)};
}

// The meter record: {10, key, lowest 16, highest 16 m + 15, 0xffff | 1 << 16}.
std::array<uint32_t, 5> vizod_meter_record(const MobyArray& t, uint64_t row) {
    const int32_t top = int32_t{vizod_i16(t, row, vzp::kMaxHealth)} * 16 + 15;
    return {10u, vizod_ship_meter_key(t, row), 16u, wrapping_cast<uint32_t>(top), 0xffffu | (1u << 16)};
}

}  // namespace

uint32_t vizod_ship_meter_value(float health, int16_t maximum) {
    if (!(health > 0.5f)) return 0;
    const int32_t x = saturating_cast<int32_t>(health * 16.0f) & 0xFFF0;
    const int32_t y = saturating_cast<int32_t>((static_cast<float>(maximum) - 0.5f) * 16.0f);
    const int32_t base = y > x ? x : x + 15;
    int32_t step = 0;
    if (maximum < -5 || maximum > 5) {
        const int32_t s = maximum / 6;
        const int32_t k = saturating_cast<int32_t>(health);
        const int32_t v = ((k % s) * 16) / s;
        step = v > 0 ? (v & 0xF) : 0;
    }
    return static_cast<uint32_t>(base + step);
}

uint32_t vizod_ship_meter_key(const MobyArray& table, uint64_t row) {
    const uint16_t id = wrapping_cast<uint16_t>(table[row].spawn_id);
    const uint32_t base = (id & 0x8000u) != 0 ? (wrapping_cast<uint32_t>(row) | 0x8000u) : id;
    return wrapping_add(wrapping_mul(base, 65536u), static_cast<uint32_t>(vzp::kMeterValue));
}

void vizod_ship_meter_show(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const uint32_t key = vizod_ship_meter_key(t, row);
    EventLogEntry value;
    value.kind = 5;
    value.payload = {key, pvar_read_u32(t, row, vzp::kMeterValue), 0, 0, 0};
    event_log_append(ctx.game.event_log, value);
    EventLogEntry shown;
    shown.kind = 0;
    shown.payload = vizod_meter_record(t, row);
    event_log_append(ctx.game.event_log, shown);
    pvar_write_u32(t, row, vzp::kMeterShown, 1);
}

void vizod_ship_meter_hide(MobyArray& table, GameState& game, uint64_t row) {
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
    pvar_extend(table, c.row, 320);
    for (const uint64_t at_word : {280u, 136u, 236u, 140u}) pvar_write_u32(table, c.row, at_word, 0);
}

std::vector<Ps2Vec> vizod_ship_path_copy(const MobyArray& table, const GameState& game, uint64_t row,
                                         uint64_t slot) {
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
        if (i == 0 || d < best) {
            best = d;
            nearest = i;
        }
    }
    const uint32_t r = rand_field15(rand_next(ctx.seed));
    if (path.empty()) return;
    const int32_t n = narrow<int32_t>(path.size());
    const int16_t ahead = wrapping_cast<int16_t>(nearest + r % 5 + 3);
    const int32_t target = ahead % n;
    const int32_t previous = target - 1 < 0 ? n - 1 : target - 1;
    vizod_set_i16(t, row, vzp::kTarget, wrapping_cast<int16_t>(target));
    vizod_set_i16(t, row, vzp::kPrevious, wrapping_cast<int16_t>(previous));
}

bool vizod_ship_path_follow(ServicesContext& ctx, uint64_t row, uint64_t slot, bool turn) {
    MobyArray& t = ctx.table;
    const std::vector<Ps2Vec> path = vizod_ship_path_copy(t, ctx.game, row, slot);
    if (path.empty()) return false;
    const int64_t n = static_cast<int64_t>(path.size());
    // 1. The segment, and the share of it already flown.
    int16_t target = vizod_i16(t, row, vzp::kTarget);
    const VizodPoint to = vizod_point(path, target);
    const VizodPoint from = vizod_point(path, vizod_i16(t, row, vzp::kPrevious));
    const V3 here = hv::point(t[row].position);
    const float segment = hv::length(hv::sub(to.p, from.p));
    const float flown = hv::length(hv::sub(from.p, here));
    float share = hv::load(formats::ps2_div(f(flown), f(segment)));
    // 2. The target reached: on to the next point in the ship's direction.
    const float speed = vizod_f(t, row, vzp::kSpeed);
    bool wrapped = false;
    const float left = segment - flown;
    if (left >= 0.0f && speed > left) {
        vizod_set_i16(t, row, vzp::kPrevious, target);
        const int8_t direction = wrapping_cast<int8_t>(at(t[row].pvars, vzp::kDirection));
        int16_t next = wrapping_add(target, static_cast<int16_t>(direction));
        if (next >= n) {
            next = 0;
            wrapped = true;
        } else if (next < 0) {
            next = wrapping_cast<int16_t>(n - 1);
            wrapped = true;
        }
        target = next;
        vizod_set_i16(t, row, vzp::kTarget, target);
        share = 0.0f;
    }
    // 3. The velocity turns toward the target, the more the farther along.
    const float blend = share < kVizodLeastBlend ? kVizodLeastBlend : (share > 1.0f ? 1.0f : share);
    const VizodPoint goal = vizod_point(path, target);
    const V3 course = hv::scale(hv::unit(hv::sub(goal.p, here)), speed);
    const Ps2Vec old = pvar_read_vec4(t, row, vzp::kVelocity);
    const V3 mixed = hv::add(hv::scale(hv::point(old), 1.0f - blend), hv::scale(course, blend));
    const V3 velocity = hv::scale(hv::unit(mixed), speed);
    const float position_w = hv::load(t[row].position.w);
    const float velocity_w = blend * (goal.w - position_w) + (1.0f - blend) * hv::load(old.w);
    // 4. The move.
    const V3 moved = hv::add(here, velocity);
    MobyRecord& m = t[row];
    m.position = {hv::word(moved[0]), hv::word(moved[1]), hv::word(moved[2]), hv::word(position_w + velocity_w)};
    pvar_write_vec4(t, row, vzp::kVelocity,
                    {hv::word(velocity[0]), hv::word(velocity[1]), hv::word(velocity[2]), hv::word(velocity_w)});
    // 5. The course's angles; the beam keeps the nose on the hero.
    const V3 lean = hv::scale(course, blend);
    float yaw = hv::heading(course[1], course[0]);
    float pitch = hv::heading(lean[2], hv::flat(lean));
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
    moby_turn_damped(ctx, row, yaw, kVizodTurnGain, kVizodTurnDamping, kVizodTurnLimit, vzp::kYawRate);
    MobyArray& t = ctx.table;
    float rate = vizod_f(t, row, vzp::kPitchRate);
    const float turned =
        angular_approach(hv::load(t[row].rotation.y), pitch, kVizodTurnGain, kVizodTurnDamping, kVizodTurnLimit, rate);
    t[row].rotation.y = hv::word(turned);
    vizod_set_f(t, row, vzp::kPitchRate, rate);
    // The bank: the heading's turn rate leans the ship, less the more it leans.
    const float spin = vizod_f(t, row, vzp::kYawRate);
    float roll = hv::load(t[row].rotation.x);
    roll = ((kVizodHalfPi - creature_host::abs_f(roll)) / -kVizodHalfPi) * spin * 0.5f + roll;
    if (roll < -kVizodHalfPi) roll = -kVizodHalfPi;
    if (roll > kVizodHalfPi) roll = kVizodHalfPi;
    t[row].rotation.x = hv::word(roll * kVizodBankKeep);
}

}  // namespace qz::game
