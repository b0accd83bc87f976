// The combat ship's targeting HUD: radar, reticles, arrows, lock, missile
// icons, crosshair, energy. Plain single precision with the host maths.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <optional>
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
#include "qz-game/src/moby_update/classes/units/rarovi/building.hpp"
#include "qz-game/src/moby_update/creature/fx/effect_geometry.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"

namespace qz::game {

namespace {

namespace shp = ship_hud_pvar;

constexpr float kShipHookPi = 3.1415927f;
constexpr float kShipHookTwoPi = 6.2831855f;
constexpr float kShipHookQuarterTurn = 0.7853982f;  // pi / 4
// Colour words carry alpha in the top byte and red in the lowest, so 0x500000ff below is red at
// alpha 0x50.
constexpr uint32_t kShipHookGrey = 0x75808080u;
constexpr uint32_t kShipHookReticleRed = 0x500000ffu;
constexpr int32_t kShipHookLowEnergyText = 21097;

// Offsets from the anchor in strip order. The repeated points belong to the strip and must not be
// removed as duplicates.
constexpr std::array<ShipHudPoint, 30> kShipHookReticle{{
    {-12, -3}, {-9, -3}, {-9, -9}, {-7, -7}, {-3, -12}, {-3, -9}, {-3, -9}, {3, -12}, {3, -12}, {3, -9},
    {9, -9},   {7, -7},  {12, -3}, {9, -3},  {9, -3},   {12, 2},  {12, 2},  {9, 2},   {9, 8},   {7, 6},
    {3, 11},   {3, 8},   {3, 8},   {-3, 11}, {-3, 11},  {-3, 8},  {-9, 8},  {-7, 6},  {-12, 2}, {-9, 2},
}};
constexpr std::array<ShipHudPoint, 25> kShipHookMissile{{
    {-32, -14}, {-16, -12}, {-24, -2}, {-12, -6}, {-24, 2}, {-4, -8}, {-32, 14}, {-12, 6}, {-16, 12},
    {-16, 12},  {-16, 12},  {-12, 6},  {-12, 6},  {-4, -8}, {-4, 8},  {4, -9},   {4, 9},   {12, -8},
    {12, 8},    {18, -6},   {18, 6},   {22, -3},  {22, 4},  {24, -1}, {24, 2},
}};
// The tip is at (0, -8), towards smaller y. The angle worked out in ship_hook_tracked relies on
// this.
constexpr std::array<ShipHudPoint, 3> kShipHookArrow{{{2, 8}, {-2, 8}, {0, -8}}};

// Into [-pi, pi): from pi up (and NaN) pi taken off twice, below -pi pi
// added twice, each a single addition.
float ship_hook_wrap(float a) {
    // One turn at most is taken off: 4.0 becomes about -2.28, but 10.0 only gets to 3.72 and stays
    // outside the range. NaN goes through here and stays NaN.
    if (a >= kShipHookPi || a != a) return (a + -kShipHookPi) + -kShipHookPi;
    if (a < -kShipHookPi) return (a + kShipHookPi) + kShipHookPi;
    return a;
}

// The spin angle of period 2 pi x n frames, in [-pi, pi).
float ship_hook_spin(uint64_t frame, float n) {
    // Half a turn is added before the division and taken off after it, so frame 0 gives q = 0.5
    // and angle 0. With n = 20 a full turn takes about 126 frames.
    const float q = (static_cast<float>(frame) / n + kShipHookPi) / kShipHookTwoPi;
    return (q - host::trunc_f32(q)) * kShipHookTwoPi - kShipHookPi;
}

// The block holds raw 32-bit words; the bit cast brings a stored 0xFFFFFFFF back as -1, the mark
// for no locked class.
int32_t ship_hook_get(const ServicesContext& ctx, uint64_t row, uint64_t at) {
    return std::bit_cast<int32_t>(pvar_read_u32(ctx.table, row, at));
}
void ship_hook_put(ServicesContext& ctx, uint64_t row, uint64_t at, int32_t v) {
    pvar_write_u32(ctx.table, row, at, std::bit_cast<uint32_t>(v));
}

// The row a stored "row + 1" names, when it is one of the table.
std::optional<uint64_t> ship_hook_row(const ServicesContext& ctx, int32_t link) {
    // Widened before the subtraction so the smallest int32 cannot overflow. Link 0 becomes -1 and
    // names no row, link 5 names row 4.
    const int64_t r = int64_t{link} - 1;
    if (r < 0 || static_cast<uint64_t>(r) >= ctx.table.size()) return std::nullopt;
    return static_cast<uint64_t>(r);
}

// Clears the lock words but leaves the lock timer and the lost-frame count as they are; taking a
// new target reloads the timer.
void ship_hook_release(ServicesContext& ctx, uint64_t row) {
    ship_hook_put(ctx, row, shp::kCompletedLock, 0);
    ship_hook_put(ctx, row, shp::kLockedClass, -1);
    ship_hook_put(ctx, row, shp::kLocked, 0);
}

// A target in either of these states loses the lock, both at entry and at the end of the lock
// update.
bool ship_hook_dying(uint8_t state) { return state == 253 || state == 254; }

HudPoint ship_hook_project(const ServicesContext& ctx, const hv::Vec3& p) {
    HudPoint h;
    world_to_hud_point(h, ctx, p, 0);
    return h;
}

// Scratch state for one call of the hook, shared by the helpers. The items are copied to hud_quads
// at the end in push order, so the order of the helper calls decides the order of the quads.
struct ShipHookFrame {
    uint64_t row = 0;
    int32_t base = 0;
    int32_t cx = 0, cy = 0;
    hv::Vec3 side{}, up{};
    float spin20 = 0, spin30 = 0;
    float view_x = 0, view_y = 0;
    std::vector<ShipHudItem> items;
};

// Two copies of the same shape turn in opposite directions, the outer one 1.3 times as large.
void ship_hook_reticles(ShipHookFrame& f, const HudPoint& at) {
    const float x = static_cast<float>(at.x), y = static_cast<float>(at.y);
    hud_push_line_strip(f.items, x, y, 1.0f, f.spin20, kShipHookReticle, kShipHookReticleRed);
    hud_push_line_strip(f.items, x, y, 1.3f, -f.spin20, kShipHookReticle, kShipHookReticleRed);
}

void ship_hook_blip(const ServicesContext& ctx, ShipHookFrame& f, uint64_t m, uint32_t sprite, uint32_t colour) {
    hud_push_radar_blip(ctx, f.items, f.view_x, f.view_y, m, sprite, colour, f.base, false);
}

// The blips and green reticles of the classes that are no targets.
void ship_hook_markers(const ServicesContext& ctx, ShipHookFrame& f, uint64_t m) {
    const MobyRecord& v = ctx.table[m];
    // The class alone picks the sprite and colour here; classes not listed add nothing.
    switch (v.class_id) {
        case 82: ship_hook_blip(ctx, f, m, 1, 0x75004080u); return;
        case 83: ship_hook_blip(ctx, f, m, 1, 0x75007080u); return;
        case 1215:
            // Below state 2 this class shows nothing; from state 2 on it is handled like 111 and
            // 1214.
            if (v.state < 2) return;
            [[fallthrough]];
        case 111:
        case 1214: {
            if ((v.flags & 1u) != 0) return;
            // The reticle needs the moby in view and its point visible, but the blip below is
            // added either way, so the radar also shows what is off screen.
            if (v.always_active != 0) {
                const HudPoint at = ship_hook_project(ctx, hv::point(v.position));
                if (at.visible != 0)
                    hud_push_line_strip(f.items, static_cast<float>(at.x), static_cast<float>(at.y), 1.0f, -f.spin20,
                                        kShipHookReticle, 0xff00ff00u);
            }
            ship_hook_blip(ctx, f, m, 1, kShipHookGrey);
            return;
        }
        case 224:
        case 228:
        case 1218:
        case 1220: ship_hook_blip(ctx, f, m, 2, kShipHookGrey); return;
        default: return;
    }
}

// A tracked target (1003, 388, 1284; 401 only on screen): its reticles, or
// its arrow when off screen or far off the nose, its blip and its count.
void ship_hook_tracked(ServicesContext& ctx, ShipHookFrame& f, uint64_t m) {
    const MobyRecord& v = ctx.table[m];
    const uint16_t c = v.class_id;
    // Class 401 returns on both sides of the view test below, so it gets reticles at most and
    // never an arrow, a blip or a place in the count.
    if (c != 1003 && c != 388 && c != 1284 && c != 401) return;
    const hv::Vec3 p = hv::point(v.position);
    const HudPoint at = ship_hook_project(ctx, p);
    if (v.always_active != 0) {
        if (c != 388 && at.visible != 0) ship_hook_reticles(f, at);
        if (c == 401) return;
    } else {
        if (c == 401) return;
        const hv::Vec3 d = hv::sub(p, hv::point(ctx.hero.position));
        // The offset from the hero is split along the view's side and up axes, then k stretches it
        // to length 160. With a = 30 and b = 40 the length is 50, k is 3.2 and the arrow sits at
        // (160, 80), on a circle around (256, 208). A zero length keeps k at 1 and avoids the
        // division.
        const float a = hv::dot(d, f.side), b = hv::dot(d, f.up);
        const float ab = a * a + b * b;
        const float k = ab != 0.0f ? 160.0f / host::sqrt_f32(ab) : 1.0f;
        const float ax = 256.0f - a * k, ay = 208.0f - b * k;
        // The quarter turn matches the angle to the arrow shape: a target straight along the up
        // axis gives -pi/2 + pi/2 = 0, the unturned arrow with its tip away from the centre.
        const float phi = ship_hook_wrap(hv::heading(-b * k, -a * k) + kShipHookPi / 2.0f);
        const hv::Vec3 ship = hv::point(ctx.table[f.row].position);
        const float yaw = hv::heading(p[1] - ship[1], p[0] - ship[0]);
        // One wrap is enough as long as both angles lie in [-pi, pi), because their difference
        // then stays within a single turn of the range.
        const float d_yaw = ship_hook_wrap(yaw - hv::load(pvar_read_word(ctx.table, f.row, shp::kNoseYaw)));
        const float gx = ship[0] - p[0], gy = ship[1] - p[1];
        const float pitch = hv::heading(p[2] - ship[2], host::sqrt_f32(gx * gx + gy * gy));
        // The elevation is positive for a higher target and is negated here, so the stored nose
        // pitch counts the other way round.
        const float d_pitch = ship_hook_wrap(-pitch - hv::load(pvar_read_word(ctx.table, f.row, shp::kNosePitch)));
        // Exactly on the nose the step would be 0.1 / 0: the infinity would
        // stay in the phase and hide every later arrow, so no step then.
        const float off = host::sqrt_f32(std::fabs(d_pitch * d_pitch + d_yaw * d_yaw)) / kShipHookPi;
        // The pulse quickens as the target nears the nose: half a turn off gives off = 1 and a
        // step of 0.1, a quarter turn gives 0.5 and 0.2. The phase is one word in the ship's
        // block, so several targets out of view advance it several times in a call.
        const float step = off == 0.0f ? 0.0f : 0.1f / off;
        const float phase = ship_hook_wrap(step + hv::load(pvar_read_word(ctx.table, f.row, shp::kPulsePhase)));
        pvar_write_f32(ctx.table, f.row, shp::kPulsePhase, hv::word(phase));
        // An arrow needs 45 degrees or more in yaw or pitch. Closer to the nose the reticles are
        // drawn if the point projects as visible, otherwise just the blip is added.
        if (std::fabs(d_yaw) >= kShipHookQuarterTurn || std::fabs(d_pitch) >= kShipHookQuarterTurn) {
            const float dist = hv::length(hv::sub(p, ship));
            // The sine moves the alpha between about 21 (0.4 x 53) and 127 (2.4 x 53), which fits
            // the byte it is shifted into.
            const int32_t alpha = saturating_cast<int32_t>((host::sin_f32(phase) + 1.4f) * 53.0f);
            // The arrow grows as the target comes closer: scale 2.5 at distance 240, 4.5 at 80.
            hud_push_line_strip(f.items, ax, ay, 240.0f / dist + 1.5f, phi, kShipHookArrow,
                                uint32_t{wrapping_cast<uint8_t>(alpha)} << 24 | 0x8000u);
        } else if (at.visible != 0) {
            ship_hook_reticles(f, at);
        }
    }
    ship_hook_blip(ctx, f, m, 0, kShipHookGrey);
    // The hook zeroes this count before its loop, so after the loop it holds the number of tracked
    // targets met in this call.
    ship_hook_put(ctx, f.row, shp::kDrawnTargets, strict_add(ship_hook_get(ctx, f.row, shp::kDrawnTargets), 1));
}

// A target must have both low flag bits clear, the collected flag set, be in view and marked as a
// hero candidate, and its class template must have 5 in the low byte of the kind word. A class
// without a template fails.
bool ship_hook_candidate(const ServicesContext& ctx, const MobyRecord& v) {
    if ((v.flags & 3u) != 0 || (v.flags & moby_flag::kCollected) == 0) return false;
    if (v.always_active == 0 || v.hero_candidate == 0) return false;
    const std::optional<MobySpawnTemplate> t = ctx.classes.class_spawn_template(v.class_id);
    return t && (t->kind_word & 0xFFu) == 5;
}

// The best hit so far over the whole loop. The chosen row means something only while found is
// true; best is a squared screen distance.
struct ShipHookSearch {
    bool found = false;
    uint64_t chosen = 0;
    int64_t best = 2147483647;
};

// Rows as signed numbers, -1 for none.
void ship_hook_search(const ServicesContext& ctx, const ShipHookFrame& f, uint64_t m, int64_t held,
                      int64_t passed_over, ShipHookSearch& s) {
    const MobyRecord& v = ctx.table[m];
    if (!ship_hook_candidate(ctx, v)) return;
    const hv::Vec3 p = hv::point(v.position);
    const HudPoint at = ship_hook_project(ctx, p);
    if (at.visible == 0) return;
    const int64_t dx = int64_t{at.x} - f.cx, dy = int64_t{at.y} - f.cy;
    // A second point, moved along the side axis by the bounds radius, is projected to get the
    // target's size on screen. If it lands 40 pixels away, r is 68; if it is not visible, r stays
    // at the 28 pixel margin.
    const HudPoint edge = ship_hook_project(ctx, hv::add(p, hv::scale(f.side, hv::load(v.bounds.w) / 1280.0f)));
    int64_t r = 28;
    if (edge.visible != 0) {
        const float ex = static_cast<float>(int64_t{edge.x} - at.x), ey = static_cast<float>(int64_t{edge.y} - at.y);
        r = int64_t{saturating_cast<int32_t>(host::sqrt_f32(ex * ex + ey * ey))} + 28;
    }
    // A square test and not a circle: with r = 68 an offset of (-60, 60) still counts.
    if (!(std::llabs(dx) < r && std::llabs(dy) < r)) return;
    // With a lock held no other row can be found, so a target nearer the crosshair does not steal
    // it.
    if (held >= 0) {
        if (static_cast<int64_t>(m) == held) s = {true, m, 0};
        return;
    }
    // The target dropped by this call's button press is skipped, so the press moves the lock on to
    // another one.
    if (static_cast<int64_t>(m) == passed_over) return;
    const int64_t d2 = dx * dx + dy * dy;
    // The strict comparison gives equal distances to the row that comes first in the update order.
    if (d2 < s.best) s = {true, m, d2};
}

// The lock after the search: released, kept, taken or counted lost.
void ship_hook_lock_update(ServicesContext& ctx, uint64_t row, const ShipHookSearch& s,
                           std::optional<uint64_t> held) {
    const MobyArray& t = ctx.table;
    const auto frames = [&](int32_t n) { return formats::ps2_scale_frames(ctx.game.frame_time_factor, n); };
    const uint8_t missiles = ctx.game.controlled.counters[0];
    // True when a target turns up with no lock held, or when the held one was not found. A lock
    // whose timer is still above 500 is then dropped at once instead of going through the lost
    // count below.
    const bool moved = (s.found && !(held && s.chosen == *held)) || (!s.found && held);
    if (moved && ship_hook_get(ctx, row, shp::kLockTimer) > 500) ship_hook_release(ctx, row);
    if (missiles == 0) ship_hook_release(ctx, row);

    // Read after the two releases above, which may just have cleared it.
    const int32_t locked = ship_hook_get(ctx, row, shp::kLocked);
    const std::optional<uint64_t> now = ship_hook_row(ctx, locked);
    bool acquire = false, count_lost = false, check_lost = true;
    if (locked == 0) {
        acquire = s.found;
        check_lost = s.found;
    } else if (s.found) {
        // While a lock stands, a found target replaces it only if the link names no row, or if the
        // found one is class 1003 and the locked one is not.
        acquire = !now || (t[*now].class_id != 1003 && t[s.chosen].class_id == 1003);
    } else {
        check_lost = now.has_value();
        count_lost = check_lost;
    }
    if (!check_lost) {
        ship_hook_put(ctx, row, shp::kLostFrames, 0);
    } else {
        if (acquire && missiles != 0) {
            // Stored as row + 1 so that 0 can mean no lock. The class is kept beside it so that a
            // different moby in the same row is noticed later.
            ship_hook_put(ctx, row, shp::kLocked, wrapping_cast<int32_t>(s.chosen + 1));
            ship_hook_put(ctx, row, shp::kLockTimer, ship_hook_get(ctx, row, shp::kLockDuration));
            ship_hook_put(ctx, row, shp::kLockedClass, int32_t{t[s.chosen].class_id});
        }
        if (!count_lost) {
            const std::optional<uint64_t> l = ship_hook_row(ctx, ship_hook_get(ctx, row, shp::kLocked));
            // A target that was found but could not be taken, for instance with no missiles left,
            // counts as lost too.
            count_lost = !(l && *l == s.chosen);
        }
        if (!count_lost) {
            ship_hook_put(ctx, row, shp::kLostFrames, 0);
        } else {
            const int32_t lost = strict_add(ship_hook_get(ctx, row, shp::kLostFrames), 1);
            ship_hook_put(ctx, row, shp::kLostFrames, lost);
            // If the scaled limit is 60, the 61st lost call in a row releases the lock; any call
            // that resets the count starts it again from 0.
            if (lost > frames(60)) ship_hook_release(ctx, row);
        }
    }
    const std::optional<uint64_t> l = ship_hook_row(ctx, ship_hook_get(ctx, row, shp::kLocked));
    // While the missile cooldown runs, a lock on a dying or replaced target is left alone. The
    // completed lock is not cleared here; the next call does it, since it finds no locked row at
    // entry.
    if (l && ship_hook_get(ctx, row, shp::kMissileCooldown) == 0 &&
        (int32_t{t[*l].class_id} != ship_hook_get(ctx, row, shp::kLockedClass) || ship_hook_dying(t[*l].state))) {
        ship_hook_put(ctx, row, shp::kLocked, 0);
        ship_hook_put(ctx, row, shp::kLockedClass, -1);
    }
}

void ship_hook_marker(ServicesContext& ctx, ShipHookFrame& f) {
    const int32_t locked = ship_hook_get(ctx, f.row, shp::kLocked);
    const std::optional<uint64_t> target = ship_hook_row(ctx, locked);
    if (!target) return;
    const auto frames = [&](int32_t n) { return formats::ps2_scale_frames(ctx.game.frame_time_factor, n); };
    HudPoint at = ship_hook_project(ctx, hv::point(ctx.table[*target].position));
    // A target that does not project as visible puts the marker at (0, 0), while the lock words
    // below are still updated.
    if (at.visible == 0) at.x = at.y = 0;
    const float x = static_cast<float>(at.x), y = static_cast<float>(at.y);
    const int32_t l = ship_hook_get(ctx, f.row, shp::kLockTimer), s = frames(500);
    if (l > s) {
        // If the timer starts 75 scaled frames above s, k falls from 1 to 0 as the marker closes
        // in. At k = 1 the size is 6 and the alpha 0, at 0.5 they are 3.5 and 96, and near 0 the
        // size is 1 with alpha still 96.
        const float k = static_cast<float>(int64_t{l} - s) / static_cast<float>(frames(75));
        const int32_t alpha = saturating_cast<int32_t>(std::min((1.0f - k) * 2.0f, 1.0f) * 96.0f);
        hud_push_marker_arrows(f.items, 55, x, y, k * 5.0f + 1.0f, f.spin30,
                               uint32_t{wrapping_cast<uint8_t>(alpha)} << 24 | 0xff00u);
        ship_hook_put(ctx, f.row, shp::kCompletedLock, 0);
        return;
    }
    // The colour swaps every 20 scaled frames. With l = 45 and a period of 20, q is 2 and the even
    // colour shows; at 25 it is 1 and the odd one shows. The lower bound of 1 prevents a division
    // by zero.
    const int32_t q = l / std::max(frames(20), 1);
    hud_push_marker_arrows(f.items, 55, x, y, 1.0f, 0.0f, q % 2 != 0 ? 0x600000ffu : 0x6000ffffu);
    // The lock counts as completed from here on, under the same row + 1 value as the lock itself.
    ship_hook_put(ctx, f.row, shp::kCompletedLock, locked);
}

ShipHudItem ship_hook_sprite(uint64_t texture, float x, float y, float half, float texels) {
    ShipHudItem s;
    s.kind = ship_hud_kind::kSprite;
    s.texture = texture;
    // The smallest v goes with the larger y, the reverse of the energy meter's quads below.
    s.corners = {{{x - half, y + half}, {x + half, y + half}, {x - half, y - half}, {x + half, y - half}}};
    s.uv = {{{1, 1}, {texels, 1}, {1, texels}, {texels, texels}}};
    s.colour = 0xff20ff20u;
    return s;
}

void ship_hook_energy(ServicesContext& ctx, ShipHookFrame& f) {
    const float energy = hv::load(ctx.game.controlled.hull), top = hv::load(ctx.game.controlled.hull_max);
    // Below a tenth of the maximum the warning alternates every 90 frames: off for frames 0 to 89,
    // on for 90 to 179.
    if (energy < top / 10.0f && (ctx.frame / 90) % 2 != 0) {
        const std::span<const uint8_t> text =
            formats::message_text(*ctx.game.text_table, static_cast<uint32_t>(kShipHookLowEnergyText));
        HudTextRequest r;
        r.text.assign(text.begin(), text.end());
        r.x = 256;
        r.y = 390;
        r.colour = 0x80000080u;
        r.max_chars = 100;
        r.no_centring = 0;
        r.font = 1;
        ctx.game.hud_asks.texts.push_back(std::move(r));
    }
    float shown = hv::load(pvar_read_word(ctx.table, f.row, shp::kShownEnergy));
    // The shown value closes a fifth of the gap per call, at most 1. From 50 towards 100 the step
    // of 10 is cut to 1; from 98 it is 0.4.
    float step = (energy - shown) * 0.2f;
    if (std::fabs(step) > 1.0f) step = step / std::fabs(step);
    shown += step;
    pvar_write_f32(ctx.table, f.row, shp::kShownEnergy, hv::word(shown));
    const int32_t level = saturating_cast<int32_t>(shown * 251.0f / top);
    // Levels run from 2 to 253: full energy gives 251 + 2, half gives 125 + 2. The upper bound in
    // the test keeps level + 2 from overflowing, and values outside it or negative take 2.
    const int32_t byte = level >= 0 && level <= 2147483645 ? std::min(level + 2, 253) : 2;
    ship_hook_put(ctx, f.row, shp::kMeterLevel, byte);
    ShipHudItem meter;
    meter.corners = {{{368, 272}, {496, 272}, {368, 400}, {496, 400}}};
    meter.uv = {{{0, 0}, {128, 0}, {0, 128}, {128, 128}}};
    meter.colour = 0x70808080u;
    meter.kind = ship_hud_kind::kLevelled;
    meter.level = static_cast<uint8_t>(byte);
    meter.texture = wrapping_cast<uint64_t>(int64_t{f.base} + 40);
    f.items.push_back(meter);
    // The same quad is pushed again as a plain sprite with the next texture, so it follows the
    // levelled one in the list.
    meter.kind = ship_hud_kind::kSprite;
    meter.level = 0;
    meter.texture = wrapping_cast<uint64_t>(int64_t{f.base} + 41);
    f.items.push_back(meter);
}

}  // namespace

// Runs the HUD for the ship in this row, and does nothing if its block is too short. The lock is
// checked first, then one pass over the mobys gathers the best target and the markers, and after
// it the lock is updated, so the marker drawn next already shows this call's result.
void ship_hud_hook(ServicesContext& ctx, uint64_t row) {
    if (ctx.table[row].pvars.size() < shp::kBlock) return;
    const MobyArray& t = ctx.table;
    ShipHookFrame f;
    f.row = row;

    // The timer stands still in flow modes 3 and 4. Raising it to at least 1 before the
    // subtraction stops it at 0.
    if (ctx.game.flow_mode != 3 && ctx.game.flow_mode != 4)
        ship_hook_put(ctx, row, shp::kLockTimer, std::max(ship_hook_get(ctx, row, shp::kLockTimer), 1) - 1);

    // The lock at entry: kept only while its target is the same live class
    // in view, the button is not pressed and missiles are left.
    const std::optional<uint64_t> entry = ship_hook_row(ctx, ship_hook_get(ctx, row, shp::kLocked));
    const bool pressed = (ctx.hero.input.pad.pressed & 0x2000u) != 0;
    // A timer that has run out ends the lock too, but the same target can be taken again in this
    // call, because passed_over is set by a button press alone.
    const bool stays = entry && ship_hook_get(ctx, row, shp::kLockTimer) != 0 &&
                       int32_t{t[*entry].class_id} == ship_hook_get(ctx, row, shp::kLockedClass) &&
                       !ship_hook_dying(t[*entry].state) && t[*entry].always_active != 0 && !pressed &&
                       ctx.game.controlled.counters[0] != 0;
    if (!stays) ship_hook_release(ctx, row);
    const int64_t passed_over = pressed && entry ? static_cast<int64_t>(*entry) : -1;

    const std::optional<uint64_t> held = ship_hook_row(ctx, ship_hook_get(ctx, row, shp::kLocked));
    ship_hook_put(ctx, row, shp::kDrawnTargets, 0);
    f.base = ship_hook_get(ctx, row, shp::kTextureBase);
    f.cx = ship_hook_get(ctx, row, shp::kCrosshairX);
    f.cy = ship_hook_get(ctx, row, shp::kCrosshairY);
    const float a0 = hv::load(ctx.hero.view_angles[0]), a1 = hv::load(ctx.hero.view_angles[1]);
    const float a2 = hv::load(ctx.hero.view_angles[2]);
    const float s0 = host::sin_f32(a0), c0 = host::cos_f32(a0), s1 = host::sin_f32(a1), c1 = host::cos_f32(a1);
    const float s2 = host::sin_f32(a2), c2 = host::cos_f32(a2);
    // The second and third axes of the view's rotation. With all three angles 0, side is (0, 1, 0)
    // and up is (0, 0, 1).
    f.side = {s0 * s1 * c2 - c0 * s2, s0 * s1 * s2 + c0 * c2, s0 * c1};
    f.up = {s0 * s2 + c0 * s1 * c2, c0 * s1 * s2 - s0 * c2, c0 * c1};
    f.spin20 = ship_hook_spin(ctx.frame, 20.0f);
    f.spin30 = ship_hook_spin(ctx.frame, 30.0f);
    f.view_x = hv::load(ctx.view_position.x);
    f.view_y = hv::load(ctx.view_position.y);

    ShipHookSearch search;
    const std::vector<uint64_t> order = moby_update_order(ctx.table, ctx.view_position, ctx.game.groups).order;
    for (const uint64_t m : order) {
        ship_hook_search(ctx, f, m, held ? static_cast<int64_t>(*held) : -1, passed_over, search);
        ship_hook_markers(ctx, f, m);
        ship_hook_tracked(ctx, f, m);
    }
    // This has to wait for the end of the loop, since a later row may still be nearer the
    // crosshair.
    ship_hook_lock_update(ctx, row, search, held);
    ship_hook_marker(ctx, f);

    const uint32_t n = ctx.game.controlled.counters[0], c = ctx.game.controlled.counters[1];
    float x = 24.0f, y = 64.0f;
    for (uint32_t i = 0; i < c; ++i) {
        hud_push_line_strip(f.items, x, y, 0.5f, 0.0f, kShipHookMissile, i < n ? 0x50008f00u : 0x20004f00u);
        // The first column takes c / 2 + 1 icons: with c = 8, icons 0 to 4 stand at x = 24 and 5
        // to 7 at x = 54. With n = 3 the first three are bright and the rest dim.
        if (i == (c >> 1)) {
            x += 30.0f;
            y = 64.0f;
        } else {
            y += 18.0f;
        }
    }

    const float hx = static_cast<float>(f.cx), hy = static_cast<float>(f.cy);
    f.items.push_back(ship_hook_sprite(17, hx, hy, 20.0f, 63.0f));
    f.items.push_back(ship_hook_sprite(18, hx, hy, 20.0f, 63.0f));
    f.items.push_back(ship_hook_sprite(8, hx, hy, 5.0f, 31.0f));

    ship_hook_energy(ctx, f);

    for (const ShipHudItem& item : f.items)
        ctx.game.hud_quads.push_back(
            HudQuad{item.texture, item.corners, item.uv, item.colour, item.flag, item.kind, item.level});
}

}  // namespace qz::game
