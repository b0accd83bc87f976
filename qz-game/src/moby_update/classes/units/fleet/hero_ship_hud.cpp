// The fleet ship's flight HUD, once per flight tick from the deferred calls.
// Plain single precision with the host maths; the items are built in a
// local list and appended at the end, every item from the third on in
// layer 1.
#include "qz-game/src/moby_update/classes/units/fleet/hero_ship_hud.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <span>
#include <vector>

#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-formats/src/ui/text_block.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_vec3.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/game_state/hud_asks.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/hud/ship_hud_items.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/fx/effect_geometry.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"

namespace qz::game {

namespace {

namespace fhp = fleet_ship_pvar;

// Angles here are radians kept from -pi up to, but not including, pi. The wrap, the spin and the
// stored arrow phase all hold to that range.
constexpr float kFleetHudPi = 3.1415927f;
constexpr float kFleetHudTwoPi = 6.2831855f;
constexpr float kFleetHudHalfPi = 1.5707964f;
// Colour words carry alpha in the top byte, so this grey has alpha 0x70. The arrow and the lock
// marker build their colours the same way by shifting a computed alpha left by 24.
constexpr uint32_t kFleetHudGrey = 0x70808080u;
constexpr uint32_t kFleetHudRightButton = 0x2000u;
constexpr uint16_t kFleetHudHiddenFlag = 0x0001;  // hidden and inactive
// A new lock starts its timer here. From 600 down to 501 the lock is still closing in, from 500
// down to 1 it is complete, and at 0 the hook drops it.
constexpr int32_t kFleetHudLockTime = 600;
constexpr int32_t kFleetHudLowHealthText = 21097;
constexpr int32_t kFleetHudMissionText = 21054;

// Offsets from the item's centre, with the tip at (0, -8). Because the tip points along negative
// y, the heading in fleet_hud_arrow gets an extra quarter turn.
constexpr std::array<ShipHudPoint, 3> kFleetHudArrow{{{2, 8}, {-2, 8}, {0, -8}}};
constexpr std::array<ShipHudPoint, 25> kFleetHudMissile{{
    {-32, -14}, {-16, -12}, {-24, -2}, {-12, -6}, {-24, 2}, {-4, -8}, {-32, 14}, {-12, 6}, {-16, 12},
    {-16, 12},  {-16, 12},  {-12, 6},  {-12, 6},  {-4, -8}, {-4, 8},  {4, -9},   {4, 9},   {12, -8},
    {12, 8},    {18, -6},   {18, 6},   {22, -3},  {22, 4},  {24, -1}, {24, 2},
}};
constexpr std::array<ShipHudPoint, 30> kFleetHudRing{{
    {-12, -3}, {-9, -3}, {-9, -9}, {-7, -7}, {-3, -12}, {-3, -9}, {-3, -9}, {3, -12}, {3, -12}, {3, -9},
    {9, -9},   {7, -7},  {12, -3}, {9, -3},  {9, -3},   {12, 2},  {12, 2},  {9, 2},   {9, 8},   {7, 6},
    {3, 11},   {3, 8},   {3, 8},   {-3, 11}, {-3, 11},  {-3, 8},  {-9, 8},  {-7, 6},  {-12, 2}, {-9, 2},
}};

// From pi up (and NaN) pi taken off twice, below -pi pi added twice.
float fleet_hud_wrap(float a) {
    // One turn at most is removed, so callers must pass sums that lie within a turn of the range.
    // 4.0 becomes about -2.283, but 10.0 would come out as about 3.717, still above pi. NaN stays
    // NaN.
    if (a >= kFleetHudPi || a != a) return (a - kFleetHudPi) - kFleetHudPi;
    if (a < -kFleetHudPi) return (a + kFleetHudPi) + kFleetHudPi;
    return a;
}

// frac((tick / n + pi) / 2 pi) x 2 pi - pi.
float fleet_hud_spin(uint64_t tick, float n) {
    // Tick 0 gives q = 0.5 and so angle 0. A full turn takes 2 pi x n ticks, about 126 for n = 20
    // and about 188 for n = 30.
    const float q = (static_cast<float>(tick) / n + kFleetHudPi) / kFleetHudTwoPi;
    return (q - host::trunc_f32(q)) * kFleetHudTwoPi - kFleetHudPi;
}

// The bits are reinterpreted, not converted, so a stored 0xffffffff reads back as -1, the "no
// class" value of kLockClass.
int32_t fleet_hud_get(const ServicesContext& ctx, uint64_t row, uint64_t at) {
    return std::bit_cast<int32_t>(pvar_read_u32(ctx.table, row, at));
}
void fleet_hud_put(ServicesContext& ctx, uint64_t row, uint64_t at, int32_t v) {
    pvar_write_u32(ctx.table, row, at, std::bit_cast<uint32_t>(v));
}
float fleet_hud_getf(const ServicesContext& ctx, uint64_t row, uint64_t at) {
    return hv::load(pvar_read_word(ctx.table, row, at));
}

// The row a stored "row + 1" names, when it is one of the table.
std::optional<uint64_t> fleet_hud_row(const ServicesContext& ctx, int32_t link) {
    // Widened before the subtraction so the smallest 32-bit value cannot overflow. A link of 0
    // gives -1 and means no row; a link of 5 names row 4.
    const int64_t r = int64_t{link} - 1;
    if (r < 0 || static_cast<uint64_t>(r) >= ctx.table.size()) return std::nullopt;
    return static_cast<uint64_t>(r);
}
std::optional<uint64_t> fleet_hud_lock(const ServicesContext& ctx, uint64_t row) {
    return fleet_hud_row(ctx, fleet_hud_get(ctx, row, fhp::kLockTarget));
}

// Clears the lock and the missiles' target together. kLockTimer and kOutOfWindow are left as they
// are: a new lock resets the timer, and fleet_hud_decide looks after the counter.
void fleet_hud_drop(ServicesContext& ctx, uint64_t row) {
    fleet_hud_put(ctx, row, fhp::kMissileTarget, 0);
    fleet_hud_put(ctx, row, fhp::kLockClass, -1);
    fleet_hud_put(ctx, row, fhp::kLockTarget, 0);
}

bool fleet_hud_dying(uint8_t state) { return state == 253 || state == 254; }

// The caller must test visible before using x and y as a place on the screen.
HudPoint fleet_hud_project(const ServicesContext& ctx, const hv::Vec3& p) {
    HudPoint h;
    world_to_hud_point(h, ctx, p, 0);
    return h;
}

// The kind is the low byte of the template's kind word. A class without a template counts as not
// being of kind 5.
bool fleet_hud_kind5(const ServicesContext& ctx, uint16_t cls) {
    const std::optional<MobySpawnTemplate> t = ctx.classes.class_spawn_template(cls);
    return t && (t->kind_word & 0xFFu) == 5;
}

// Working values for one tick, filled by the hook before the table scan and handed to the helpers.
// side and up are the view's axes in world space, aim_x and aim_y the crosshair in HUD units, and
// items the list that the hook appends to the game's quads at the end.
struct FleetHudFrame {
    uint64_t row = 0;
    int32_t base = 0;
    int32_t aim_x = 0, aim_y = 0;
    hv::Vec3 side{}, up{};
    float ring_angle = 0;
    float view_x = 0, view_y = 0;
    std::vector<ShipHudItem> items;
};

// Two copies of the same outline round one point. Callers pass opposite angles, so the rings turn
// against each other.
void fleet_hud_rings(FleetHudFrame& f, const HudPoint& at, float s1, float a1, float s2, float a2, uint32_t colour) {
    const float x = static_cast<float>(at.x), y = static_cast<float>(at.y);
    hud_push_line_strip(f.items, x, y, s1, a1, kFleetHudRing, colour);
    hud_push_line_strip(f.items, x, y, s2, a2, kFleetHudRing, colour);
}

void fleet_hud_blip(const ServicesContext& ctx, FleetHudFrame& f, uint64_t m, uint32_t kind, uint32_t colour) {
    hud_push_radar_blip(ctx, f.items, f.view_x, f.view_y, m, kind, colour, f.base, true);
}

// What one pass over the table gathers. candidate means something only once found is set, and best
// and nearest start high so that the first match within those limits wins.
struct FleetHudScan {
    bool found = false;
    uint64_t candidate = 0;
    int64_t best = 2147483647;
    bool turret_in_view = false;
    std::optional<uint64_t> turret;
    float nearest = 100000.0f;
    int32_t counted = 0;
};

// Whether the moby lies in the lock window round the aim point, and its
// squared HUD distance from it.
std::optional<int64_t> fleet_hud_in_window(const ServicesContext& ctx, const FleetHudFrame& f, const MobyRecord& v) {
    // The cheap record tests come first, so that the template lookup and the two projections are
    // spent on few mobies. The kCollected bit has to be set here, not clear.
    if ((v.flags & moby_flag::kCollected) == 0 || v.target_active != 1 || v.always_active == 0) return std::nullopt;
    if (!fleet_hud_kind5(ctx, v.class_id)) return std::nullopt;
    const hv::Vec3 p = hv::point(v.position);
    const HudPoint at = fleet_hud_project(ctx, p);
    if (at.visible == 0) return std::nullopt;
    // Taken in 64 bits because the aim point is a stored word that may hold any 32-bit value.
    const int64_t dx = int64_t{at.x} - f.aim_x, dy = int64_t{at.y} - f.aim_y;
    // A second point, moved along the view's side axis in proportion to bounds.w, is projected to
    // learn how large the moby looks on the HUD. If it lands 12 across and 5 down from the centre,
    // the size is 13 and the window half-width becomes 28 + 13 = 41. If that point is not visible
    // the plain 28 stays.
    const HudPoint edge = fleet_hud_project(ctx, hv::add(p, hv::scale(f.side, hv::load(v.bounds.w) / 1280.0f)));
    float k = 28.0f;
    if (edge.visible != 0) {
        const float ex = static_cast<float>(int64_t{edge.x} - at.x), ey = static_cast<float>(int64_t{edge.y} - at.y);
        k = 28.0f + host::sqrt_f32(ex * ex + ey * ey);
    }
    // The window is a square, tested on each axis, with its border outside. Written as a negated
    // "less than" so that a NaN width refuses the moby.
    if (!(static_cast<float>(std::llabs(dx)) < k && static_cast<float>(std::llabs(dy)) < k)) return std::nullopt;
    // Ranking uses the round distance although the window is square, so a moby near a corner loses
    // to one straight beside the aim point.
    return dx * dx + dy * dy;
}

void fleet_hud_candidate(const ServicesContext& ctx, const FleetHudFrame& f, uint64_t m,
                         std::optional<uint64_t> held, int64_t passed_over, FleetHudScan& s) {
    const std::optional<int64_t> d2 = fleet_hud_in_window(ctx, f, ctx.table[m]);
    if (!d2) return;
    // While a lock is held, no other moby can become the candidate, however close to the aim point
    // it is. The scan then just answers whether the held target is still inside the window.
    if (held) {
        if (m == *held) {
            s.found = true;
            s.candidate = m;
            s.best = 0;
        }
        return;
    }
    // passed_over is -1 when nothing is to be skipped, which matches no row.
    if (static_cast<int64_t>(m) == passed_over) return;
    // Strictly less, so of two mobies at the same distance the one earlier in the update order is
    // kept.
    if (*d2 < s.best) {
        s.found = true;
        s.candidate = m;
        s.best = *d2;
    }
}

// The rings, blip and count of one moby by its class.
void fleet_hud_marker(const ServicesContext& ctx, FleetHudFrame& f, uint64_t m, FleetHudScan& s) {
    const MobyRecord& v = ctx.table[m];
    // always_active serves as the "in view" test throughout: rings need it, while most of the
    // radar blips below are pushed without it.
    const bool shown = v.always_active != 0;
    const hv::Vec3 p = hv::point(v.position);
    const float z = f.ring_angle;
    switch (v.class_id) {
        case 82: fleet_hud_blip(ctx, f, m, 1, 0x70004080u); return;
        case 83: fleet_hud_blip(ctx, f, m, 1, 0x70007080u); return;
        case 1215:
            // Below state 2 this class gets neither ring nor blip; from 2 on it is treated like
            // 111 and 1214.
            if (v.state < 2) return;
            [[fallthrough]];
        case 111:
        case 1214: {
            if ((v.flags & kFleetHudHiddenFlag) != 0) return;
            if (shown) {
                const HudPoint at = fleet_hud_project(ctx, p);
                if (at.visible != 0)
                    hud_push_line_strip(f.items, static_cast<float>(at.x), static_cast<float>(at.y), 1.0f, -z,
                                        kFleetHudRing, 0xff00ff00u);
            }
            fleet_hud_blip(ctx, f, m, 1, kFleetHudGrey);
            return;
        }
        case 224:
        case 228:
        case 1218:
        case 1220: fleet_hud_blip(ctx, f, m, 2, kFleetHudGrey); return;
        case 347: {
            if (shown) {
                // Set before the projection, so a turret whose ring point is not visible still
                // counts as in view. One such turret is enough to suppress the arrow, even if a
                // different turret is the nearest.
                s.turret_in_view = true;
                const HudPoint at = fleet_hud_project(ctx, hv::add(p, hv::Vec3{0.0f, 0.0f, 4.0f}));
                if (at.visible != 0) fleet_hud_rings(f, at, 2.0f, z, 2.5f, -z, 0x400000ffu);
            }
            // Measured from the hero's position, not from the ship's row. A turret 100000 or more
            // units away is never recorded as the nearest.
            const float d = hv::length(hv::sub(p, hv::point(ctx.hero.position)));
            if (d < s.nearest) {
                s.nearest = d;
                s.turret = m;
            }
            fleet_hud_blip(ctx, f, m, 0, kFleetHudGrey);
            // The sum ends up in kTargetsLeft, so a class handled here without this step is drawn
            // but not counted as a target.
            s.counted = strict_add(s.counted, 1);
            return;
        }
        case 388:
            fleet_hud_blip(ctx, f, m, 0, kFleetHudGrey);
            s.counted = strict_add(s.counted, 1);
            return;
        case 401:
        case 1003:
        case 1284: {
            if (shown) {
                const HudPoint at = fleet_hud_project(ctx, p);
                if (at.visible != 0) fleet_hud_rings(f, at, 1.0f, z, 1.3f, -z, 0x500000ffu);
            }
            fleet_hud_blip(ctx, f, m, 0, kFleetHudGrey);
            // Class 401 shares the rings and the blip of the other two but does not add to the
            // targets left.
            if (v.class_id != 401) s.counted = strict_add(s.counted, 1);
            return;
        }
        default: break;
    }
    const uint16_t c = v.class_id;
    // These classes leave before the kind test, so they get no blip even if their template says
    // kind 5. The remaining kind 5 classes get the general one.
    if ((c >= 389 && c <= 396) || c == 399 || c == 400 || (c >= 1332 && c <= 1338)) return;
    if (fleet_hud_kind5(ctx, c)) fleet_hud_blip(ctx, f, m, 1, kFleetHudGrey);
}

// The arrow toward the nearest turret, blinking faster the closer the
// ship's nose points at it.
void fleet_hud_arrow(ServicesContext& ctx, FleetHudFrame& f, uint64_t turret) {
    const hv::Vec3 t = hv::point(ctx.table[turret].position);
    const hv::Vec3 d = hv::sub(t, hv::point(ctx.hero.position));
    // The direction to the turret is laid on the view's axes and negated to give HUD directions.
    // Its length is then set to 160: x = 3, y = 4 gives k = 32 and the offset (96, 128), which
    // puts the arrow at (352, 336) round the centre (256, 208).
    float x = -hv::dot(f.side, d), y = -hv::dot(f.up, d);
    float angle = kFleetHudHalfPi;
    // With the turret exactly along the view axis there is no direction to scale. Skipping the
    // division leaves the arrow at the centre with the default quarter-turn angle.
    if (x != 0.0f || y != 0.0f) {
        const float k = 160.0f / host::sqrt_f32(x * x + y * y);
        x *= k;
        y *= k;
        angle = fleet_hud_wrap(hv::heading(y, x) + kFleetHudHalfPi);
    }
    const hv::Vec3 ship = hv::point(ctx.table[f.row].position);
    // Yaw error between the bearing from the ship to the turret and the ship's own yaw. It is
    // wrapped so that headings on either side of pi give a small difference rather than nearly a
    // full turn.
    const float h =
        fleet_hud_wrap(hv::heading(t[1] - ship[1], t[0] - ship[0]) - fleet_hud_getf(ctx, f.row, fhp::kYaw));
    const float gx = t[0] - ship[0], gy = t[1] - ship[1];
    // Pitch error, with the elevation negated before the ship's pitch is taken off. Together with
    // h it makes up the aiming error that sets the blink rate.
    const float e = fleet_hud_wrap(-hv::heading(t[2] - ship[2], host::sqrt_f32(gx * gx + gy * gy)) -
                                   fleet_hud_getf(ctx, f.row, fhp::kPitch));
    // Pointing straight at the turret the step would be 0.1 / 0 and the
    // phase would stay infinite (the arrow unseen for good): no step then.
    float phase = fleet_hud_getf(ctx, f.row, fhp::kArrowPhase);
    const float root = host::sqrt_f32(std::fabs(e * e + h * h));
    if (root != 0.0f) {
        // The step is 0.1 x pi / error: an error of pi / 2 advances the phase by 0.2 each tick,
        // and one of pi / 10 by 1.0.
        phase = fleet_hud_wrap(phase + 0.1f / (root / kFleetHudPi));
        pvar_write_f32(ctx.table, f.row, fhp::kArrowPhase, hv::word(phase));
    }
    // The sine keeps this between about 21 and 127, so the arrow fades but never vanishes, and the
    // value fits the alpha byte.
    const int32_t alpha = saturating_cast<int32_t>((host::sin_f32(phase) + 1.4f) * 53.0f);
    // Nearer turrets get a bigger arrow: 2.5 at a distance of 240, sinking toward 1.5 far away.
    const float scale = 240.0f / hv::length(hv::sub(t, ship)) + 1.5f;
    hud_push_line_strip(f.items, x + 256.0f, y + 208.0f, scale, angle, kFleetHudArrow,
                        uint32_t{wrapping_cast<uint8_t>(alpha)} << 24 | 0x8000u);
}

// The lock after the scan: dropped, kept, taken or counted out of the window.
void fleet_hud_decide(ServicesContext& ctx, uint64_t row, const FleetHudScan& s, std::optional<uint64_t> held) {
    const MobyArray& t = ctx.table;
    const uint8_t missiles = ctx.game.ship_status.bytes[kShipMissiles];
    const int32_t timer = fleet_hud_get(ctx, row, fhp::kLockTimer);
    // While the lock is still closing in (timer 501 or more), losing the window drops it at once.
    // Later the target may leave the window for a while, which the counter below measures.
    if (!s.found && held && timer >= 501) fleet_hud_drop(ctx, row);
    if (s.found && !(held && s.candidate == *held) && timer >= 501) fleet_hud_drop(ctx, row);
    if (missiles == 0) fleet_hud_drop(ctx, row);

    // Read after the drops above, so a lock that has just been lost counts as none and a found
    // candidate can be taken in the same tick.
    const int32_t locked = fleet_hud_get(ctx, row, fhp::kLockTarget);
    const std::optional<uint64_t> now = fleet_hud_row(ctx, locked);
    bool take = false;
    // With no lock, whatever was found is taken. With a lock, a candidate replaces it if the link
    // no longer names a row, or if the candidate is of class 1003 and the current target is not.
    if (locked == 0)
        take = s.found;
    else if (s.found)
        take = !now || (t[*now].class_id != 1003 && t[s.candidate].class_id == 1003);
    if (take && missiles != 0) {
        // Stored as row + 1 so that 0 can stand for no target: row 0 is written as 1.
        fleet_hud_put(ctx, row, fhp::kLockTarget, wrapping_cast<int32_t>(s.candidate + 1));
        fleet_hud_put(ctx, row, fhp::kLockTimer, kFleetHudLockTime);
        // The class is kept beside the row so that a different moby later using the same row is
        // noticed and not taken for the old target.
        fleet_hud_put(ctx, row, fhp::kLockClass, int32_t{t[s.candidate].class_id});
    }

    // Read again because the step above may have changed the lock; a target taken this tick
    // therefore starts with the counter at 0.
    const std::optional<uint64_t> after = fleet_hud_lock(ctx, row);
    bool grows = false;
    if (!s.found)
        grows = locked != 0 && now.has_value();
    else
        grows = !(after && *after == s.candidate);
    if (!grows) {
        fleet_hud_put(ctx, row, fhp::kOutOfWindow, 0);
    } else {
        // Consecutive ticks are counted, since one tick with the locked target in the window
        // writes 0 again. With a scaled limit of 60, the 61st tick outside drops the lock.
        const int32_t n = strict_add(fleet_hud_get(ctx, row, fhp::kOutOfWindow), 1);
        fleet_hud_put(ctx, row, fhp::kOutOfWindow, n);
        if (n > formats::ps2_scale_frames(ctx.game.frame_time_factor, 60)) fleet_hud_drop(ctx, row);
    }

    const std::optional<uint64_t> l = fleet_hud_lock(ctx, row);
    // Waits until the missile cooldown is 0 before releasing a dead or replaced target. Unlike
    // fleet_hud_drop, this leaves kMissileTarget alone.
    if (l && fleet_hud_get(ctx, row, fhp::kMissileCooldown) == 0 &&
        (int32_t{t[*l].class_id} != fleet_hud_get(ctx, row, fhp::kLockClass) || fleet_hud_dying(t[*l].state))) {
        fleet_hud_put(ctx, row, fhp::kLockTarget, 0);
        fleet_hud_put(ctx, row, fhp::kLockClass, -1);
    }
}

void fleet_hud_lock_marker(ServicesContext& ctx, FleetHudFrame& f) {
    const std::optional<uint64_t> target = fleet_hud_lock(ctx, f.row);
    if (!target) return;
    HudPoint at = fleet_hud_project(ctx, hv::point(ctx.table[*target].position));
    // A target that cannot be projected puts the marker at 0, 0, but the steps below still run, so
    // the missiles' target is kept up to date.
    if (at.visible == 0) at.x = at.y = 0;
    const float x = static_cast<float>(at.x), y = static_cast<float>(at.y);
    const int32_t timer = fleet_hud_get(ctx, f.row, fhp::kLockTimer);
    if (timer <= 500) {
        // The parity of q flips the colour. With a scaled period of 20, timer 500 gives 25 and one
        // colour, 499 to 480 give 24 and the other. The lower bound of 1 prevents a division by
        // zero.
        const int32_t q = timer / std::max(formats::ps2_scale_frames(ctx.game.frame_time_factor, 20), 1);
        hud_push_marker_arrows(f.items, 46, x, y, 1.0f, 0.0f, q % 2 != 0 ? 0x600000ffu : 0x6000ffffu);
        // The missiles get their target here, once the timer has come down to 500; the closing-in
        // branch below writes 0 instead.
        fleet_hud_put(ctx, f.row, fhp::kMissileTarget, fleet_hud_get(ctx, f.row, fhp::kLockTarget));
        return;
    }
    // c falls from 1 at timer 600 to 0.01 at 501, shrinking the marker from scale 6 to 1.05. Alpha
    // rises meanwhile: 0 at 600, 48 at 575, and 96 from 550 on.
    const float c = static_cast<float>(timer - 500) / 100.0f;
    const int32_t alpha = saturating_cast<int32_t>(std::min((1.0f - c) * 2.0f, 1.0f) * 96.0f);
    hud_push_marker_arrows(f.items, 46, x, y, c * 5.0f + 1.0f, fleet_hud_spin(ctx.frame, 30.0f),
                           uint32_t{wrapping_cast<uint8_t>(alpha)} << 24 | 0xff00u);
    fleet_hud_put(ctx, f.row, fhp::kMissileTarget, 0);
}

ShipHudItem fleet_hud_sprite(uint64_t texture, float x, float y, float half, float texels) {
    ShipHudItem s;
    s.kind = ship_hud_kind::kSprite;
    s.texture = texture;
    // The corners go left to right at the larger y, then at the smaller y, and uv must follow the
    // same order. Texture coordinates start at 1, not 0.
    s.corners = {{{x - half, y + half}, {x + half, y + half}, {x - half, y - half}, {x + half, y - half}}};
    s.uv = {{{1, 1}, {texels, 1}, {1, texels}, {texels, texels}}};
    s.colour = 0xff20ff20u;
    return s;
}

void fleet_hud_health(ServicesContext& ctx, FleetHudFrame& f) {
    const float health = ctx.game.ship_status.health, top = ctx.game.ship_status.health_max;
    float shown = fleet_hud_getf(ctx, f.row, fhp::kShownHealth);
    // The shown value closes a fifth of the gap per tick, by at most 1. A gap of 10 moves it by 1,
    // a gap of 2 by 0.4, so a big hit drains visibly.
    float step = (health - shown) * 0.2f;
    if (step > 1.0f) step = 1.0f;
    if (step < -1.0f) step = -1.0f;
    shown += step;
    pvar_write_f32(ctx.table, f.row, fhp::kShownHealth, hv::word(shown));
    // Half health gives 125 and a bar of 127; full health gives 251 and 253. The bar stays within
    // 2 to 253, which fits the byte-sized level. A negative value, or one saturated at the top,
    // shows the empty bar of 2.
    const int32_t v = saturating_cast<int32_t>(shown * 251.0f / top);
    const int32_t bar = v >= 0 && v < 2147483646 ? 2 + std::min(v, 251) : 2;
    fleet_hud_put(ctx, f.row, fhp::kBarLength, bar);
    ShipHudItem meter;
    meter.corners = {{{368, 272}, {496, 272}, {368, 400}, {496, 400}}};
    meter.uv = {{{0, 0}, {128, 0}, {0, 128}, {128, 128}}};
    meter.colour = kFleetHudGrey;
    meter.kind = ship_hud_kind::kLevelled;
    meter.level = static_cast<uint8_t>(bar);
    meter.texture = wrapping_cast<uint64_t>(int64_t{f.base} + 40);
    // This item and the next must be the first two in the list, because the hook raises the layer
    // flag from index 2 on. Anything pushed before them would shift that split.
    f.items.push_back(meter);
    // The same rectangle is reused for the second picture as a plain sprite, with the level
    // cleared.
    meter.kind = ship_hud_kind::kSprite;
    meter.level = 0;
    meter.texture = wrapping_cast<uint64_t>(int64_t{f.base} + 41);
    f.items.push_back(meter);
}

void fleet_hud_text(ServicesContext& ctx, int32_t id, int32_t y, uint32_t colour) {
    const std::span<const uint8_t> text = formats::message_text(*ctx.game.text_table, static_cast<uint32_t>(id));
    HudTextRequest r;
    // The message is copied into the request, which is queued in hud_asks and not drawn here. The
    // text table must be set before this is called.
    r.text.assign(text.begin(), text.end());
    r.x = 256;
    r.y = y;
    r.colour = colour;
    r.max_chars = 100;
    r.no_centring = 0;
    r.font = 1;
    ctx.game.hud_asks.texts.push_back(std::move(r));
}

}  // namespace

void fleet_hero_ship_hud_hook(ServicesContext& ctx, uint64_t row) {
    // Checked before any private word is read, since the offsets used below need the whole block.
    if (row >= ctx.table.size() || ctx.table[row].pvars.size() < fhp::kBlock) return;
    const MobyArray& t = ctx.table;
    const ShipStatus& status = ctx.game.ship_status;
    FleetHudFrame f;
    f.row = row;
    f.base = fleet_hud_get(ctx, row, fhp::kPictureBase);

    // Runs before everything else that draws, because its two items have to open the list.
    fleet_hud_health(ctx, f);

    // The countdown stands still in flow modes 3 and 4. Raising the value to at least 1 before
    // subtracting makes it stop at 0.
    if (ctx.game.flow_mode != 3 && ctx.game.flow_mode != 4)
        fleet_hud_put(ctx, row, fhp::kLockTimer, std::max(fleet_hud_get(ctx, row, fhp::kLockTimer), 1) - 1);

    // The lock is kept while its target is the same live class in view,
    // Right is not pressed and missiles are left.
    const std::optional<uint64_t> entry = fleet_hud_lock(ctx, row);
    // Right gives up the present target. The row is remembered in passed_over, so the scan moves
    // to another moby instead of choosing the same one again.
    const bool right = (ctx.hero.input.pad.pressed & kFleetHudRightButton) != 0;
    const bool stays = entry && fleet_hud_get(ctx, row, fhp::kLockTimer) != 0 &&
                       int32_t{t[*entry].class_id} == fleet_hud_get(ctx, row, fhp::kLockClass) &&
                       !fleet_hud_dying(t[*entry].state) && t[*entry].always_active != 0 && !right &&
                       status.bytes[kShipMissiles] != 0;
    if (!stays) fleet_hud_drop(ctx, row);
    // After a cycle the old target cannot be chosen again this tick.
    const int64_t passed_over = right && entry ? static_cast<int64_t>(*entry) : -1;
    // Read again after the possible drop: it is empty when the lock was lost, which opens the scan
    // to every candidate.
    const std::optional<uint64_t> held = fleet_hud_lock(ctx, row);

    fleet_hud_put(ctx, row, fhp::kTargetsLeft, 0);
    f.aim_x = fleet_hud_get(ctx, row, fhp::kAimX);
    f.aim_y = fleet_hud_get(ctx, row, fhp::kAimY);
    const float r0 = hv::load(ctx.hero.view_angles[0]), r1 = hv::load(ctx.hero.view_angles[1]);
    const float r2 = hv::load(ctx.hero.view_angles[2]);
    const float s0 = host::sin_f32(r0), c0 = host::cos_f32(r0), s1 = host::sin_f32(r1), c1 = host::cos_f32(r1);
    const float s2 = host::sin_f32(r2), c2 = host::cos_f32(r2);
    // The two axes are rows of the rotation built from the three view angles. With all angles 0,
    // side is (0, 1, 0) and up is (0, 0, 1).
    f.side = {s0 * s1 * c2 - c0 * s2, c0 * c2 + s0 * s1 * s2, s0 * c1};
    f.up = {s0 * s2 + s1 * c0 * c2, s1 * c0 * s2 - s0 * c2, c0 * c1};
    f.ring_angle = fleet_hud_spin(ctx.frame, 20.0f);
    f.view_x = hv::load(ctx.view_position.x);
    f.view_y = hv::load(ctx.view_position.y);

    FleetHudScan scan;
    const std::vector<uint64_t> order = moby_update_order(ctx.table, ctx.view_position, ctx.game.groups).order;
    // Candidate and marker share one pass, so the lock, the turret search and the count all see
    // the table in the same state and order.
    for (const uint64_t m : order) {
        fleet_hud_candidate(ctx, f, m, held, passed_over, scan);
        fleet_hud_marker(ctx, f, m, scan);
    }
    fleet_hud_put(ctx, row, fhp::kTargetsLeft, scan.counted);

    if (scan.turret && !scan.turret_in_view) fleet_hud_arrow(ctx, f, *scan.turret);

    // Must come before the marker, which reads the lock and timer settled here; a target taken
    // this tick is thus marked at once.
    fleet_hud_decide(ctx, row, scan, held);
    fleet_hud_lock_marker(ctx, f);

    const uint32_t n = status.bytes[kShipMissiles], limit = status.bytes[kShipMissileLimit];
    float x = 24.0f, y = 64.0f;
    for (uint32_t i = 0; i < limit; ++i) {
        hud_push_line_strip(f.items, x, y, 0.5f, 0.0f, kFleetHudMissile, i < n ? 0x50008f00u : 0x20004f00u);
        // The column changes after the icon at index limit / 2. With a limit of 8, icons 0 to 4
        // stand at x = 24 and 5 to 7 at x = 54. The first n icons are bright, the rest dim.
        if (i == limit / 2) {
            x += 30.0f;
            y = 64.0f;
        } else {
            y += 18.0f;
        }
    }

    const float ax = static_cast<float>(f.aim_x), ay = static_cast<float>(f.aim_y);
    f.items.push_back(fleet_hud_sprite(17, ax, ay, 20.0f, 63.0f));
    f.items.push_back(fleet_hud_sprite(18, ax, ay, 20.0f, 63.0f));
    f.items.push_back(fleet_hud_sprite(8, ax, ay, 5.0f, 31.0f));

    // Below a tenth of full health the warning shows in alternate spans of 90 frames: off for 0 to
    // 89, on for 90 to 179.
    if (status.health < status.health_max / 10.0f && (ctx.frame / 90) % 2 != 0)
        fleet_hud_text(ctx, kFleetHudLowHealthText, 390, 0x80000080u);
    if (t[row].state == 8) fleet_hud_text(ctx, kFleetHudMissionText, 200, 0x80005080u);

    for (size_t k = 2; k < f.items.size(); ++k) f.items[k].flag = 1;
    for (const ShipHudItem& item : f.items)
        ctx.game.hud_quads.push_back(
            HudQuad{item.texture, item.corners, item.uv, item.colour, item.flag, item.kind, item.level});
}

}  // namespace qz::game
