/*
 * Runs the ship's tick and builds the geometry of its shadow and trail. ship_update acts for the
 * slot recorded as the present ship: the boarding state takes the whole tick, otherwise the engine
 * pulse runs first, then the near test, the prompt and the Triangle press. The pulse may lead to a
 * shadow, whose quad is stored under the ship's index and drawn through a deferred call. A direct
 * press and the end of boarding both finish by setting the ship bytes and pushing the same kind
 * request. The trail mesh is built from its arguments alone.
 */
#include "qz-game/src/travel/ship/ship.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "qz-game/src/cameras/view_record.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/class_updates.hpp"
#include "qz-game/src/cameras/console_vectors.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/interact/interaction.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/emitters.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/message_box.hpp"

namespace qz::game {
namespace {

using host_words::f;
using host_words::h;
using Point3 = std::array<float, 3>;

constexpr uint16_t kFlagHidden = 0x0001;
constexpr uint16_t kFlagNoAnimation = 0x0040;
constexpr uint32_t kTriangle = 0x10;
constexpr uint32_t kTravelMode = 6;
constexpr uint32_t kFlyAwayKind = 3;
// The near flag is a little-endian 16-bit value in pvars bytes 12 and 13.
constexpr uint64_t kNearFlagByte = 12;
constexpr uint32_t kShipRequest = 3;
constexpr int32_t kShipPromptSlot = 2;
// Serves as the horizontal cut-off in ship_pulse, as the 3D cut-off without a view, and as the
// radius for the view's visibility and alpha test.
constexpr float kShadowRange = 32.0f;
constexpr uint8_t kShadowCall = 13;
constexpr uint8_t kPoseCall = 2;
constexpr uint64_t kTrailTexture = 19;

// The help flags of the ship's boarding scenes.
constexpr uint64_t kHelpFirstBoarding = 72;
constexpr uint64_t kHelpSecond = 73;
constexpr uint64_t kHelpThird = 74;
constexpr uint64_t kHelpFourth = 75;
constexpr uint64_t kSeenPlanet = 11;

// Shadow corners by variant: (along row 0, along row 1).
constexpr std::array<std::array<std::array<float, 2>, 4>, 3> kShadowCorners = {{
    {{{4.0f, 1.6f}, {4.0f, -1.6f}, {-4.0f, 1.6f}, {-4.0f, -1.6f}}},
    {{{4.0f, 2.0f}, {4.0f, -2.0f}, {-4.0f, 2.0f}, {-4.0f, -2.0f}}},
    {{{3.5f, 1.5f}, {3.5f, -1.5f}, {-3.5f, 2.0f}, {-3.5f, -2.0f}}},
}};

// In trail_band's corner order, u is 0 on the side the offset is added to and 1 on the other; v
// stays at 0.5 along the whole trail.
constexpr std::array<std::array<float, 2>, 4> kTrailUv = {{{0.0f, 0.5f}, {1.0f, 0.5f}, {0.0f, 0.5f}, {1.0f, 0.5f}}};

Point3 host3(const Ps2Vec& v) { return {h(v.x), h(v.y), h(v.z)}; }

float horizontal_distance(const Point3& a, const Point3& b) {
    const float dx = a[0] - b[0], dy = a[1] - b[1];
    return host::sqrt_f32(dx * dx + dy * dy);
}

float distance3(const Point3& a, const Point3& b) {
    const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return host::sqrt_f32(dx * dx + dy * dy + dz * dz);
}

uint32_t tint_of(int32_t r, int32_t g, int32_t b) {
    return wrapping_cast<uint32_t>(r & 0xff) | wrapping_cast<uint32_t>(g & 0xff) << 8 |
           wrapping_cast<uint32_t>(b & 0xff) << 16;
}

// Grows pvars to 14 bytes when they are shorter. set_near_flag does not grow them, so this has to
// run first on a record, as it does in ship_update.
uint16_t near_flag(MobyRecord& m) {
    if (m.pvars.size() < kNearFlagByte + 2) m.pvars.resize(kNearFlagByte + 2, 0);
    return narrow<uint16_t>(qz::at(m.pvars, kNearFlagByte) | qz::at(m.pvars, kNearFlagByte + 1) << 8);
}

void set_near_flag(MobyRecord& m, uint16_t v) {
    qz::at(m.pvars, kNearFlagByte) = narrow<uint8_t>(v & 0xff);
    qz::at(m.pvars, kNearFlagByte + 1) = narrow<uint8_t>(v >> 8);
}

bool help_flag_clear(const std::vector<uint8_t>& s, uint64_t i) { return qz::at(s, i) == 0; }

// The boarding state: the help scenes not seen yet play one a time, then the
// ship leaves boarding and asks for the travel menu.
void ship_boarding(ServicesContext& ctx, uint64_t moby) {
    GameState& g = ctx.game;
    // Flow mode 2 makes boarding wait: nothing is requested and the state stays as it is.
    if (g.flow_mode == 2) return;
    const bool seen = g.cinematic_seen.size() > kSeenPlanet && qz::at(g.cinematic_seen, kSeenPlanet) != 0;
    const bool first_help = ctx.hero.boarding_help != 0;
    const std::vector<uint8_t>& s = g.level_bytes;
    const uint64_t n = s.size();
    // A level list too short to hold the byte counts as not seen yet. The byte is written only if
    // it exists, while the change log gets its entry either way.
    if (first_help && (n <= kHelpFirstBoarding || help_flag_clear(s, kHelpFirstBoarding))) {
        level_request_0(ctx, 0, 4);
        if (n > kHelpFirstBoarding) qz::at(g.level_bytes, kHelpFirstBoarding) = 1;
        g.change_log.push_back({ProgressKind::Flag, 1, 0, kHelpFirstBoarding, 0});
        return;
    }
    if (seen && (n <= kHelpSecond || help_flag_clear(s, kHelpSecond))) {
        level_request_0(ctx, 0, 5);
        set_level_int(ctx, kHelpSecond, 1);
        return;
    }
    // When the planet was seen, a list of 73 bytes or fewer has already returned above, so length
    // 74 is the one case left here that lacks byte 74, and lacking counts as clear. The test for
    // byte 75 below works the same way with length 75.
    if (seen && (n == kHelpThird || (n > kHelpThird && help_flag_clear(s, kHelpThird)))) {
        level_request_1(ctx, 11);
        set_level_int(ctx, kHelpThird, 1);
        return;
    }
    if (seen && (n == kHelpFourth || (n > kHelpFourth && help_flag_clear(s, kHelpFourth)))) {
        level_request_0(ctx, 0, 6);
        set_level_int(ctx, kHelpFourth, 1);
        return;
    }
    // Reached once no scene is due. Clears the two flags that ship_update set on entering
    // boarding, so the ship is shown and animated again.
    MobyRecord& m = ctx.table[moby];
    m.state = 0;
    m.flags &= static_cast<uint16_t>(~(kFlagHidden | kFlagNoAnimation));
    // The first byte is 1 on this path and 0 when the prompt leads straight to the request.
    g.ship_bytes = {1, 1};
    g.kind_requests.push_back(kShipRequest);
}

// The engine pulse, the posed model's call and pose, and the shadow near the hero.
void ship_pulse(ServicesContext& ctx, uint64_t moby) {
    GameState& g = ctx.game;
    MobyRecord& m = ctx.table[moby];
    // The byte wraps at 256, so a pulse takes 128 calls. One step of the byte is 1/256 of a turn:
    // byte 128 is angle 0 and gives v = 200, byte 0 is half a turn away and gives 100.
    m.effect_byte = wrapping_add(m.effect_byte, uint8_t{2});
    const float angle = static_cast<float>(int32_t{m.effect_byte} - 128) * 0.024543693f;
    const int32_t v = strict_add(saturating_cast<int32_t>(host::cos_f32(angle) * 50.0f), 150);
    // The half-red ship gets half the red: v = 200 gives (100, 200, 200).
    m.colour_override = m.class_id == kHalfRedShip ? tint_of(v / 2, v, v) : tint_of(v, v, v);
    deferred_push_second(g.deferred, deferred_call_of(kPoseCall, moby));
    // Stored under the same moby index that the deferred pose call carries.
    g.space_scene.ship_joint_poses[moby] = moby_class_joint_pose(ctx, moby, 0, nullptr);
    const MobyRecord& ship = ctx.table[moby];
    // A coarse test that ignores height; ship_shadow_quad still decides by depth or by 3D distance
    // whether a shadow is drawn.
    if (horizontal_distance(host3(ship.position), host3(ctx.view_position)) < kShadowRange)
        ship_shadow_update(ctx, moby);
}

Point3 add3(const Point3& a, const Point3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Point3 sub3(const Point3& a, const Point3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Point3 cross3(const Point3& a, const Point3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// w along x's direction, (w x) / |x|; nothing for a zero x.
Point3 offset_along(float w, const Point3& x) {
    const float len = host::sqrt_f32(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]);
    // Happens when left and right points coincide or a cross product vanishes. The band then has
    // no width at that end, where a division by zero would put NaN in its corners.
    if (len == 0.0f) return {0.0f, 0.0f, 0.0f};
    return {w * x[0] / len, w * x[1] / len, w * x[2] / len};
}

Point3 ring_point(const std::array<std::array<Ps2Float, 3>, 32>& points, uint64_t i) {
    const std::array<Ps2Float, 3>& p = qz::at(points, i);
    return {h(p[0]), h(p[1]), h(p[2])};
}

// Corners come as the older pair, then the newer pair, and the colours follow that order, so the
// colour changes along the trail and not across it.
FxPrim trail_band(const Point3& older, const Point3& newer, const Point3& older_offset, const Point3& newer_offset,
                  uint32_t older_colour, uint32_t newer_colour) {
    FxPrim p;
    p.uv = kTrailUv;
    p.corners = {add3(older, older_offset), sub3(older, older_offset), add3(newer, newer_offset),
                 sub3(newer, newer_offset)};
    p.colours = {older_colour, older_colour, newer_colour, newer_colour};
    return p;
}

}  // namespace

void ship_update(ServicesContext& ctx, uint64_t slot) {
    GameState& g = ctx.game;
    if (g.ship.present != 1 || g.ship.slot != slot) return;
    if (ctx.table[slot].state == kShipBoardingState) {
        ship_boarding(ctx, slot);
        return;
    }
    // Comes before the hidden test, so a hidden ship with its effects on still pulses.
    if (ctx.table[slot].effects_on != 0) ship_pulse(ctx, slot);

    MobyRecord& m = ctx.table[slot];
    const Point3 hero = host3(ctx.hero.position);
    const Point3 ship = host3(m.position);
    // Measured to a point one matrix row 0 away from the ship's position, while d2 uses the
    // position itself.
    const float d3 = distance3(hero, add3(ship, ship_matrix_row(m.matrix, 0)));
    const float d2 = horizontal_distance(hero, ship);
    const uint16_t was_near = near_flag(m);
    // Two limits keep the prompt from flickering at the edge. To become near, the hero needs d2
    // below 6 and d3 below 4; once near, he stays so until d3 passes 4.1. At d3 = 4.05 the
    // previous tick's flag decides.
    const bool near = was_near == 0 ? d2 < 6.0f && d3 < 4.0f : !(d3 > 4.1f);
    if ((m.flags & kFlagHidden) != 0) {
        // A ship that is shown again starts from the stricter entry limits.
        set_near_flag(m, 0);
        return;
    }
    set_near_flag(m, near ? 1 : 0);
    if (!near) return;
    // The button is read only after the prompt was accepted, so a press does nothing while the
    // message call returns 0.
    if (show_message_text(g, kShipPromptSlot, kShipPromptText) == 0) return;
    if ((g.pad_bits & kTriangle) == 0) return;
    // This case goes through the boarding state: the ship is hidden and stops animating, and the
    // kind request is left to ship_boarding, once its scenes are through.
    if (g.current_level == 10 && ctx.hero.active_body == 1) {
        MobyRecord& boarding = ctx.table[slot];
        boarding.state = kShipBoardingState;
        boarding.flags |= kFlagHidden | kFlagNoAnimation;
        level_request_0(ctx, 0, 9);
        return;
    }
    if (g.dialog.mode == 2 && g.dialog.hold != 0) {
        g.dialog.timer = 0;
        g.dialog.counter = strict_add(g.dialog.counter, uint32_t{1});
    }
    g.ship_bytes = {0, 1};
    g.kind_requests.push_back(kShipRequest);
}

void ship_shadow_update(ServicesContext& ctx, uint64_t moby) {
    GameState& g = ctx.game;
    const bool travel_mode = g.flow_mode == kTravelMode;
    float ground = 0.0f;
    bool fading = false;
    int32_t tick = 0;
    if (travel_mode) {
        // The ground is searched from half a unit above the ship down to z = 0.01. A miss leaves
        // the ground at 0, just under the end of the segment.
        const Ps2Vec p = ctx.table[moby].position;
        const Ps2Vec top{ps2_flush_zero(p.x), ps2_flush_zero(p.y), ps2_add(p.z, f(0.5f)), ps2::kOne};
        const Ps2Vec bottom{ps2_flush_zero(p.x), ps2_flush_zero(p.y), f(0.01f), ps2::kOne};
        const CollisionResult hit = collision_segment_query(ctx, top, bottom, 2, 0, 0);
        if (hit.kind != kHitNone) ground = h(ps2_to_ieee(hit.point.z));
        if (g.space_travel_kind == kFlyAwayKind) {
            fading = true;
            tick = g.space_travel_elapsed;
        }
    }
    const std::optional<FxPrimBatch> quad =
        ship_shadow_quad(ctx.table[moby], ship_variant(g), travel_mode, ground, host3(ctx.view_position), ctx.view,
                         fading, tick);
    // Without a quad no call is queued either, so the deferred call pushed here has a quad stored
    // in this tick.
    if (!quad) return;
    g.deferred.quad_groups_a[moby] = *quad;
    deferred_push(g.deferred, deferred_call_of(kShadowCall, moby));
}

// The sphere arrives in world units and is scaled by 1024 to match the view's position. t is the
// sphere's depth less its own radius. With radius 32, alpha stays at 128 up to a t of 16 units, is
// 64 at 24 units (8192 >> 7) and reaches 0 at 32.
ShipShadowAlpha ship_shadow_alpha(const ViewRecord& view, Ps2Float radius, const Ps2Vec& sphere) {
    if (sphere_outside_view(view, radius, sphere)) return {};
    const Ps2Float scale = f(1024.0f);
    const Ps2Vec p = vec4_scale_ps2(sphere, scale);
    const Ps2Vec v = view_offset(p, view);
    const std::array<Ps2Float, 16> w = view_record_words(view);
    const Ps2Float depth = ps2_add(ps2_add(ps2_mul(v.x, qz::at(w, 6)), ps2_mul(v.y, qz::at(w, 9))),
                                   ps2_mul(v.z, qz::at(w, 12)));
    const Ps2Float t = ps2_add(ps2_sub(ps2::kZero, p.w), depth);
    const Ps2Float left = ps2_sub(ps2_mul(radius, scale), t);
    return {true, std::clamp(ps2_float_to_int(left) >> 7, 0, 128)};
}

// w is passed through unchanged, so a sphere keeps its radius.
Ps2Vec view_offset(const Ps2Vec& point, const ViewRecord& view) {
    return {ps2_sub(point.x, view.position[0]), ps2_sub(point.y, view.position[1]), ps2_sub(point.z, view.position[2]),
            point.w};
}

std::optional<FxPrimBatch> ship_shadow_quad(const MobyRecord& ship, uint32_t variant, bool use_ground, float ground,
                                            const Point3& reference, const ViewRecord* view, bool fading,
                                            int32_t tick) {
    const Point3 c = ship_bounds_centre(ship);
    int32_t alpha = 0;
    if (view != nullptr) {
        // The ship's bounds are held at 1024 times world units; ship_shadow_alpha expects world
        // units and scales them up again itself.
        const Ps2Float inv = f(1.0f / 1024.0f);
        const Ps2Vec sphere{ps2_mul(ship.bounds.x, inv), ps2_mul(ship.bounds.y, inv), ps2_mul(ship.bounds.z, inv),
                            ps2_mul(ship.bounds.w, inv)};
        const ShipShadowAlpha a = ship_shadow_alpha(*view, f(kShadowRange), sphere);
        if (!a.visible) return std::nullopt;
        alpha = a.alpha;
    } else {
        const float d = distance3(c, reference);
        // Written as a negated test so that a NaN distance also gives no shadow.
        if (!(d < kShadowRange)) return std::nullopt;
        alpha = saturating_cast<int32_t>(std::clamp((1.0f - d / kShadowRange) * 128.0f, 0.0f, 128.0f));
    }
    if (fading && tick > 150) {
        // The fade joins on smoothly, since 4 * 150 = 600: tick 151 takes 4 off, and a full alpha
        // of 128 is used up at tick 182.
        alpha = strict_add(strict_sub(alpha, strict_mul(4, tick)), 600);
        if (alpha <= 0) return std::nullopt;
    }
    // Raised by 0.1 so the quad does not lie in the same plane as the ground and flicker against
    // it.
    const float z = (use_ground ? ground : h(ship.position.z)) + 0.1f;
    const Point3 row0 = ship_matrix_row(ship.matrix, 0), row1 = ship_matrix_row(ship.matrix, 1);
    FxPrim p;
    p.uv = kShipQuadUv;
    for (size_t k = 0; k < 4; ++k) {
        // The variant must be below 3. Just x and y of the matrix rows are used, so the shadow
        // stays level when the ship tilts.
        const auto& [a, b] = qz::at(qz::at(kShadowCorners, variant), k);
        qz::at(p.corners, k) = {c[0] + a * row0[0] + b * row1[0], c[1] + a * row0[1] + b * row1[1], z};
    }
    // Shifting by 23 puts half the alpha in the top byte: 128 gives 0x40808080. The lowest alpha
    // bit lands on a colour bit that is already set, so an odd alpha draws like the even one below
    // it.
    const uint32_t colour = 0x808080u | narrow<uint32_t>(alpha) << 23;
    p.colours = {colour, colour, colour, colour};
    FxPrimBatch batch;
    batch.prims.push_back(p);
    return batch;
}

FxPrimBatch ship_trail_mesh(const TrailRing& ring, const std::array<uint64_t, 3>& colours, uint32_t colour_index,
                            bool flight) {
    // Each entry packs two colours: the low word for the newest end, the high word for the colour
    // the trail blends towards.
    const uint64_t pair = qz::at(colours, colour_index);
    const auto start = narrow<uint32_t>(pair & 0xffffffffu), end = narrow<uint32_t>(pair >> 32);
    FxPrimBatch batch;
    batch.texture = flight ? 0 : kTrailTexture;
    batch.flag_a = 1;
    // Two points make one segment, and a full ring of 32 makes 31. The test keeps an empty ring
    // from wrapping to a huge count.
    const uint64_t segments = ring.count <= 1 ? 0 : ring.count - 1;
    for (uint64_t b = 0; b < segments; ++b) {
        // Walks back from the newest point. Adding 31 and masking steps one slot back in the ring:
        // with newest 0 and b 0, n is 0 and o is 31.
        const uint64_t n = wrapping_sub(ring.newest, b) & 31;
        const uint64_t o = wrapping_add(wrapping_sub(ring.newest, b), uint64_t{31}) & 31;
        const float at_older = static_cast<float>(b + 1) / 32.0f, at_newer = static_cast<float>(b) / 32.0f;
        // The half-width falls from 0.8 at the newest point to 0.6 at age 0.5. A segment's older
        // age equals the next segment's newer age, so widths and colours meet at the joint.
        const float w_older = (1.0f - at_older * at_older) * 0.8f, w_newer = (1.0f - at_newer * at_newer) * 0.8f;
        const uint32_t c_older = rgba_lerp_ps2(f(at_older), start, end);
        const uint32_t c_newer = rgba_lerp_ps2(f(at_newer), start, end);
        const Point3 u = sub3(ring_point(ring.right, o), ring_point(ring.left, o));
        const Point3 v = sub3(ring_point(ring.right, n), ring_point(ring.left, n));
        // Each edge gets two crossed bands, one along the left-right line and one perpendicular to
        // it, so a segment adds four prims.
        for (const auto* points : {&ring.left, &ring.right}) {
            const Point3 older = ring_point(*points, o), newer = ring_point(*points, n);
            const Point3 d = sub3(newer, older);
            // Uses the direction of the previous, newer segment, so the perpendicular offset here
            // equals the one that segment used at its older end and no gap opens. The newest point
            // has no successor and takes its own segment's direction.
            const Point3 e = b == 0 ? d : sub3(ring_point(*points, (n + 1) & 31), newer);
            batch.prims.push_back(trail_band(older, newer, offset_along(w_older, cross3(u, d)),
                                             offset_along(w_newer, cross3(v, e)), c_older, c_newer));
            batch.prims.push_back(trail_band(older, newer, offset_along(w_older, u), offset_along(w_newer, v),
                                             c_older, c_newer));
        }
    }
    return batch;
}

}  // namespace qz::game
