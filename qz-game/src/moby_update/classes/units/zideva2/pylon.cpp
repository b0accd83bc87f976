// The level-18 arena pylon (see pylon.hpp).
#include "qz-game/src/moby_update/classes/units/zideva2/pylon.hpp"

#include <array>
#include <cmath>
#include <optional>

#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/moby_active.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"

namespace qz::game {

namespace {

namespace vpyl_p = vuduza_pylon_pvar;
namespace vpyl_s = vuduza_pylon_state;
namespace vpyl_h = creature_host;

constexpr float kVpylPi = 3.1415927f;
// Slightly less than kVpylPi, so a heading of 0 turned by it stays under the wrap limit and is
// kept as 3.14159 instead of flipping to the negative side.
constexpr float kVpylHalfTurn = 3.14159f;
// Offsets from the ground height: with ground at 10 the centre rests at 7.2 and rises to 9.0.
constexpr float kVpylDown = -2.8f, kVpylUp = -1.0f;
constexpr float kVpylCentreAccel = 0.004444445f, kVpylCentreBrake = 0.0011111112f, kVpylCentreTop = 0.13333334f;
constexpr float kVpylOpenAccel = 0.0011111112f, kVpylOpenBrake = 0.0011111112f, kVpylOpenTop = 0.06666667f;
constexpr float kVpylSink = 0.2f;
constexpr uint32_t kVpylStompState = 34;
constexpr uint8_t kVpylPartDistance = 64;
constexpr uint16_t kVpylPartMode = 86, kVpylTurnedHalfMode = 64;
constexpr int64_t kVpylRemovalScene = 3, kVpylLateScene = 4;
constexpr uint32_t kVpylSceneFlow = 2;

// Once into [-pi, pi): pi or more (or NaN) loses two pi, below -pi gains it.
float vpyl_wrap(float a) {
    // At most one turn is removed, so 7 becomes about 0.72 but 10 would still come out near 3.72.
    // A heading already in range plus a half turn needs no more than that.
    if (a >= kVpylPi || std::isnan(a)) return (a - kVpylPi) - kVpylPi;
    if (a < -kVpylPi) return (a + kVpylPi) + kVpylPi;
    return a;
}

// Twice the class's template scale (0 without a template).
Ps2Float vpyl_template_value(const ServicesContext& ctx, uint16_t class_id) {
    const std::optional<MobySpawnTemplate> tpl = ctx.classes.class_spawn_template(class_id);
    return vpyl_h::w(tpl ? 2.0f * vpyl_h::f(tpl->scale) : 0.0f);
}

// The row a link word names (row + 1), when it is one of the table.
std::optional<uint64_t> vpyl_link(const MobyArray& t, uint64_t row, uint64_t offset) {
    const int32_t link = vpyl_h::pvar_i32(t, row, offset);
    // The sign is tested before the cast, so 0 and negative words count as no link rather than as
    // huge rows.
    if (link < 1 || static_cast<uint64_t>(link - 1) >= t.size()) return std::nullopt;
    return static_cast<uint64_t>(link - 1);
}

// Both modes need flow mode 2 and a pending scene. Scene 5 passes the late test, which accepts 4
// and above, but not the removal test, which wants exactly 3.
bool vpyl_scene(const GameState& g, int64_t at_least, bool exactly) {
    if (g.flow_mode != kVpylSceneFlow || !g.pending_scene) return false;
    return exactly ? g.pending_scene->scene == at_least : g.pending_scene->scene >= at_least;
}

// One part: its settings, and its link word (0 when the spawn failed).
void vpyl_spawn_part(ServicesContext& ctx, uint64_t row, uint16_t class_id, uint64_t link, uint16_t mode,
                     bool at_base, const Ps2Vec& rotation) {
    const SlotSpawn s = spawn_moby(ctx, class_id);
    if (!s.taken) return;
    MobyRecord& p = ctx.table[s.slot];
    p.scale = vpyl_template_value(ctx, class_id);
    p.activation_distance = kVpylPartDistance;
    p.always_active = 1;
    p.spawn_mark = mode;
    // Only the base piece is placed here; the halves get their position from vpyl_place_halves on
    // the first running tick.
    if (at_base) p.position = pvar_read_vec4(ctx.table, row, vpyl_p::kBase);
    p.rotation = rotation;
    moby_refresh_grid(ctx.game, ctx.table, ctx.classes, s.slot);
    pvar_write_u32(ctx.table, row, link, wrapping_cast<uint32_t>(s.slot + 1));
}

// Runs for one tick: finds the ground, stores the base point, spawns the three parts and switches
// to the running state.
void vpyl_setup(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // The byte stays 0 during the ground query and the spawns, and gets its class value back at
    // the end.
    t[row].kept_in_grid = 0;
    const float z = vpyl_h::f(t[row].position.z) + 1.0f;
    const Ps2Vec p = t[row].position;
    // The segment starts 1.5 above the pylon and ends at height 0.01, so a pylon at 20 searches
    // down from 21.5. A miss takes 0 as the ground.
    const CollisionResult hit =
        collision_segment_query(ctx, {p.x, p.y, vpyl_h::w(z + 0.5f), p.w}, {p.x, p.y, vpyl_h::w(0.01f), p.w}, 2, 0, 0);
    const float ground = hit.kind != kHitNone ? vpyl_h::f(hit.point.z) : 0.0f;
    t[row].position.z = vpyl_h::w(ground);
    // Stored after the height is corrected and before the parts spawn, because the base piece
    // copies this point and the halves are later measured from it.
    pvar_write_vec4(t, row, vpyl_p::kBase, t[row].position);
    if (hit.kind == kHitMoby) pvar_write_u32(t, row, vpyl_p::kOnMoby, 1);
    const Ps2Vec r = t[row].rotation;
    vpyl_spawn_part(ctx, row, kVuduzaPylonBaseClass, vpyl_p::kBasePiece, kVpylPartMode, true, r);
    vpyl_spawn_part(ctx, row, kVuduzaPylonHalfClass, vpyl_p::kHalfA, kVpylPartMode, false, r);
    Ps2Vec turned = r;
    // Both halves share one class and one placing formula that works along each half's own axes,
    // so this half turn is what tells them apart.
    turned.z = vpyl_h::w(vpyl_wrap(vpyl_h::f(r.z) + kVpylHalfTurn));
    vpyl_spawn_part(ctx, row, kVuduzaPylonHalfClass, vpyl_p::kHalfB, kVpylTurnedHalfMode, false, turned);
    MobyRecord& m = t[row];
    m.state = vpyl_s::kRunning;
    vpyl_h::set_pvar_f32(t, row, vpyl_p::kBaseHeight, ground);
    vpyl_h::set_pvar_f32(t, row, vpyl_p::kCentre, kVpylDown);
    m.kept_in_grid = class_grid_byte(ctx, m.class_id);
}

// Scene 3 takes a pylon standing on a moby away with its parts.
bool vpyl_removed(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if (!vpyl_scene(ctx.game, kVpylRemovalScene, true) || pvar_read_u32(t, row, vpyl_p::kOnMoby) == 0) return false;
    // The links live in the pylon's own block, so the parts are removed before the pylon.
    for (uint64_t link : {vpyl_p::kHalfA, vpyl_p::kHalfB, vpyl_p::kBasePiece})
        if (const std::optional<uint64_t> part = vpyl_link(t, row, link)) despawn_moby(ctx, *part);
    despawn_moby(ctx, row);
    return true;
}

// Clearing the charge both stops further discharge steps and makes vpyl_animate start closing.
void vpyl_discharge(ServicesContext& ctx, uint64_t row) {
    (void)push_moby_event(ctx, 0, 0, row);
    vpyl_h::set_pvar_f32(ctx.table, row, vpyl_p::kCharge, 0.0f);
}

void vpyl_discharge_step(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if (vpyl_h::pvar_f32(t, row, vpyl_p::kCharge) == 0.0f) return;
    bool fired = false;
    // A hold freezes the countdown without resetting it. A countdown of 0 means none is running; 3
    // goes to 2, then 1, and fires on the third tick.
    if (pvar_read_u32(t, row, vpyl_p::kHold) == 0) {
        const int32_t c = vpyl_h::pvar_i32(t, row, vpyl_p::kCountdown);
        if (c != 0) {
            fired = c <= 1;
            pvar_write_u32(t, row, vpyl_p::kCountdown, fired ? 0u : wrapping_cast<uint32_t>(c - 1));
        }
    }
    // The late scenes fire even while held or with no countdown running.
    if (vpyl_scene(ctx.game, kVpylLateScene, false)) fired = true;
    if (fired) vpyl_discharge(ctx, row);
    // A hero on the ground in the stomp state also discharges it, whatever the hold and countdown
    // say.
    if (ctx.hero.airborne_frames == 0 && ctx.hero.state == kVpylStompState) vpyl_discharge(ctx, row);
}

// Opening first, then the centre; closing the other way round.
void vpyl_animate(ServicesContext& ctx, uint64_t row) {
    // The charge is also the target opening. With a charge of 2 the opening goes to 2 while the
    // centre waits at -2.8, then the centre rises to -1.0. Once the charge is 0 the centre sinks
    // first, then the opening returns to 0. Only one of them moves in a tick, so both share one
    // speed word.
    MobyArray& t = ctx.table;
    float a = vpyl_h::pvar_f32(t, row, vpyl_p::kOpening);
    const float b = vpyl_h::pvar_f32(t, row, vpyl_p::kCharge);
    float d = vpyl_h::pvar_f32(t, row, vpyl_p::kCentre);
    float speed = vpyl_h::pvar_f32(t, row, vpyl_p::kSpeed);
    if (b == 0.0f) {
        // The exact comparison hands over to the opening only when the centre has landed on its
        // rest value.
        if (d != kVpylDown)
            (void)seek_with_braking(kVpylDown, kVpylCentreAccel, kVpylCentreBrake, kVpylCentreTop, d, speed);
        else
            (void)seek_with_braking(0.0f, kVpylOpenAccel, kVpylOpenBrake, kVpylOpenTop, a, speed);
    } else if (a != b) {
        (void)seek_with_braking(b, kVpylOpenAccel, kVpylOpenBrake, kVpylOpenTop, a, speed);
    } else {
        (void)seek_with_braking(kVpylUp, kVpylCentreAccel, kVpylCentreBrake, kVpylCentreTop, d, speed);
    }
    vpyl_h::set_pvar_f32(t, row, vpyl_p::kOpening, a);
    vpyl_h::set_pvar_f32(t, row, vpyl_p::kCentre, d);
    vpyl_h::set_pvar_f32(t, row, vpyl_p::kSpeed, speed);
}

// The axis of a matrix row at unit length; a zero row gives zero.
std::array<float, 3> vpyl_unit(const MobyRecord& m, size_t r) {
    const std::array<float, 3> v{vpyl_h::f(at(m.matrix, 4 * r)), vpyl_h::f(at(m.matrix, 4 * r + 1)),
                                 vpyl_h::f(at(m.matrix, 4 * r + 2))};
    const float len = host::sqrt_f32((v[0] * v[0] + v[1] * v[1]) + v[2] * v[2]);
    // Avoids dividing by zero, which would put NaN into the half's position.
    if (len == 0.0f) return {};
    return {v[0] / len, v[1] / len, v[2] / len};
}

void vpyl_place_halves(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // Measured from the fixed base point each tick, not from the pylon's own moving position, so
    // offsets do not add up over time.
    const vpyl_h::Vec4 base = vpyl_h::vec(pvar_read_vec4(t, row, vpyl_p::kBase));
    const float a = vpyl_h::pvar_f32(t, row, vpyl_p::kOpening);
    for (uint64_t link : {vpyl_p::kHalfA, vpyl_p::kHalfB}) {
        const std::optional<uint64_t> half = vpyl_link(t, row, link);
        if (!half) continue;
        MobyRecord& h = t[*half];
        const std::array<float, 3> r1 = vpyl_unit(h, 1), r2 = vpyl_unit(h, 2);
        const float sink = kVpylSink * a;
        vpyl_h::Vec4 p{};
        // Each half moves back along its second matrix row by the opening and along its third by a
        // fifth of that: an opening of 2 gives 2 and 0.4.
        for (size_t k = 0; k < 3; ++k) at(p, k) = (at(base, k) - a * at(r1, k)) - sink * at(r2, k);
        p[3] = (base[3] + vpyl_h::f(at(h.matrix, 7))) + vpyl_h::f(at(h.matrix, 11));
        h.position = vpyl_h::words(p);
        moby_refresh_grid(ctx.game, t, ctx.classes, *half);
    }
}

void vpyl_run(ServicesContext& ctx, uint64_t row) {
    // After a removal the row must not be touched again this tick.
    if (vpyl_removed(ctx, row)) return;
    // Discharging comes before animating, so closing starts in the same tick, and the halves are
    // placed last from the new opening.
    vpyl_discharge_step(ctx, row);
    vpyl_animate(ctx, row);
    vpyl_place_halves(ctx, row);
    MobyArray& t = ctx.table;
    // Rebuilt from the stored ground height plus the centre offset rather than stepped from the
    // old height.
    t[row].position.z =
        vpyl_h::w(vpyl_h::pvar_f32(t, row, vpyl_p::kBaseHeight) + vpyl_h::pvar_f32(t, row, vpyl_p::kCentre));
}

}  // namespace

void vuduza_pylon_update(ServicesContext& ctx, uint64_t row) {
    MobyRecord& m = ctx.table[row];
    if (m.pvars.size() < vpyl_p::kBlock) return;
    // Any other state leaves the pylon wholly alone, including its scale.
    if (m.state != vpyl_s::kSetup && m.state != vpyl_s::kRunning) return;
    m.scale = vpyl_template_value(ctx, m.class_id);
    if (m.state == vpyl_s::kSetup)
        vpyl_setup(ctx, row);
    else
        vpyl_run(ctx, row);
}

}  // namespace qz::game
