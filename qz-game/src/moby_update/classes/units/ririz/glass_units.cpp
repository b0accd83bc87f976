/*
 * Runs the level's glass: a controller that queues panes 0 to 2, a breakable pane that queues one
 * of panes 3 to 6, and the falling shards. Controller and pane both write the camera point to
 * console words and push a deferred call, from which the quads are built later. The breakable pane
 * is a state machine: once armed it either fades to a staged view of the break or, with the hero
 * far off, shatters at once. Both ways end in kDone, where the pane is still queued each tick.
 */
#include "qz-game/src/moby_update/classes/units/ririz/glass_units.hpp"

#include <bit>
#include <cstring>
#include <memory>

#include "qz-formats/src/level/shapes.hpp"
#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/glass.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/services/fixed_spawns.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/switch_helpers.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"

namespace qz::game {

namespace {

// Taken from the shard's vertical speed each tick, so it is in units per tick per tick.
constexpr float kGlassShardFall = 0.0041666673f;
constexpr float kGlassShardScale = 0.1f;

// True when the camera point lies inside one of the four cuboids at `first`.
bool glass_camera_in_set(const ServicesContext& ctx, uint64_t slot, uint64_t first,
                         const std::array<float, 3>& camera) {
    // A set is four cuboid numbers in consecutive words. A negative number marks an unused entry
    // and is skipped.
    for (uint64_t k = 0; k < 4; ++k) {
        const int32_t cuboid = wrapping_cast<int32_t>(pvar_read_u32(ctx.table, slot, first + 4 * k));
        if (cuboid >= 0 && point_in_level_cuboid(ctx, cuboid, camera)) return true;
    }
    return false;
}

namespace gpn_pv = glass_pane_pvar;
namespace gpn_st = glass_pane_state;

constexpr float kGlassPaneScale = 0.7f;
// Flat distances to the hero: below 32 the break gets its staged view, and a pane that shattered
// early waits until he is within 16.
constexpr float kGlassPaneSceneReach = 32.0f;
constexpr float kGlassPaneLateReach = 16.0f;
constexpr float kGlassPaneBlendRate = 0.00027777781f;
constexpr float kGlassPaneBlendTop = 0.025000002f;
// The blend counts as finished just short of 1, so it need not land on exactly 1.
constexpr float kGlassPaneBlendEnd = 0.99999f;
constexpr float kGlassPaneDropAt = 0.05f;
// Minus 10 degrees, in radians.
constexpr float kGlassPaneViewPitch = -0.17453292f;
constexpr int kGlassPaneShards = 50;

int32_t glass_pane_i32(const ServicesContext& ctx, uint64_t slot, uint64_t at) {
    return wrapping_cast<int32_t>(pvar_read_u32(ctx.table, slot, at));
}
void glass_pane_put_i32(ServicesContext& ctx, uint64_t slot, uint64_t at, int32_t v) {
    pvar_write_u32(ctx.table, slot, at, wrapping_cast<uint32_t>(v));
}
float glass_pane_f32(const ServicesContext& ctx, uint64_t slot, uint64_t at) {
    return host_words::h(pvar_read_word(ctx.table, slot, at));
}
// Takes a plain row number, not a row plus one, so -1 or a row past the table gives null.
const MobyRecord* glass_pane_row(const ServicesContext& ctx, int32_t row) {
    if (row < 0 || uint64_t(row) >= ctx.table.size()) return nullptr;
    return &ctx.table[uint64_t(row)];
}
const formats::LevelShape* glass_pane_cuboid(const ServicesContext& ctx, int32_t n) {
    if (n < 0 || !ctx.game.shared_level_record) return nullptr;
    return formats::level_shape(ctx.game.shared_level_record->shapes, formats::ShapeKind::Cuboid, n);
}
// Height is ignored, so a hero far above or below the pane still counts as near.
float glass_pane_flat_distance(const Ps2Vec& a, const Ps2Vec& b) {
    const float dx = host_words::h(a.x) - host_words::h(b.x);
    const float dy = host_words::h(a.y) - host_words::h(b.y);
    return host::sqrt_f32(dx * dx + dy * dy);
}
int32_t glass_pane_frames(const ServicesContext& ctx, int32_t n) {
    return formats::ps2_scale_frames(ctx.game.frame_time_factor, n);
}
std::array<Ps2Float, 3> glass_pane_words(const std::array<float, 3>& v) {
    return {host_words::f(v[0]), host_words::f(v[1]), host_words::f(v[2])};
}
// A camera command record {1, x, y, z}.
std::array<uint8_t, 16> glass_pane_record(const std::array<float, 3>& v) {
    std::array<uint8_t, 16> out{};
    const uint32_t words[4] = {1u, host_words::f(v[0]).bits, host_words::f(v[1]).bits, host_words::f(v[2]).bits};
    std::memcpy(out.data(), words, sizeof(words));
    return out;
}

// Writes three floats at `offset` of cuboid n in a private copy of the
// shared level record.
void glass_pane_cuboid_put(ServicesContext& ctx, int32_t n, size_t offset, const std::array<float, 3>& v) {
    GameState& g = ctx.game;
    // The record must exist, and both callers make sure of it by finding the cuboid first. The
    // record and its shapes are copied, changed and only then swapped in, so other holders of the
    // old record see no change. Pointers into the old shapes must not be used after the swap.
    std::shared_ptr<SharedLevelRecord> copy = shared_level_record_clone(*g.shared_level_record);
    auto shapes = std::make_shared<formats::LevelShapes>(*copy->shapes);
    formats::LevelShape& box = at(shapes->cuboids, uint64_t(n));
    for (size_t k = 0; k < 3; ++k) {
        const uint32_t bits = std::bit_cast<uint32_t>(at(v, k));
        // Stores each float low byte first: 1.0, bits 0x3f800000, becomes 00 00 80 3f.
        for (size_t b = 0; b < 4; ++b) at(box.bytes, offset + 4 * k + b) = uint8_t(bits >> (8 * b));
    }
    copy->shapes = std::move(shapes);
    g.shared_level_record = std::move(copy);
}

void glass_pane_fade(ServicesContext& ctx, uint32_t timer) {
    // Only the last ten ticks of the countdown darken the screen: timer 10 or more leaves the
    // level alone, 5 gives 0.5 and 0 gives 1.
    if (timer < 10) ctx.game.fade_level = host_words::f(1.0f - static_cast<float>(timer) / 10.0f);
}

// The fixed view of the break: the camera cut to the view cuboid, the hero
// turned toward the pane and placed at his cuboid.
void glass_pane_start_view(ServicesContext& ctx, uint64_t slot) {
    using host_words::f;
    // Held until glass_pane_break_view finishes and sets it back to 0.
    ctx.game.camera_hold = 1;
    if (const formats::LevelShape* c = glass_pane_cuboid(ctx, glass_pane_i32(ctx, slot, gpn_pv::kCameraCuboid))) {
        const std::array<float, 3> p = formats::shape_centre(*c), a = formats::shape_euler(*c);
        scene_request_0(ctx, glass_pane_words(p), glass_pane_words(a), 1,
                        wrapping_cast<uint32_t>(glass_pane_frames(ctx, 300)), 0);
        // Written y, x, z: the factors 1.0, 0.001, 1.0, 1.0, 0.001, 1.0.
        scene_request_3(ctx, {f(0.001f), f(1.0f), f(1.0f)}, {f(0.001f), f(1.0f), f(1.0f)});
        scene_request_1(ctx, glass_pane_record(p), glass_pane_record(a));
    }
    pvar_write_f32(ctx.table, slot, gpn_pv::kProgress, f(0.0f));
    const int32_t n = glass_pane_i32(ctx, slot, gpn_pv::kHeroCuboid);
    const formats::LevelShape* c = glass_pane_cuboid(ctx, n);
    // Without the hero's cuboid the camera cut above still stands, but the hero is not moved.
    if (c == nullptr) return;
    // The centre and angles are copied out here because glass_pane_cuboid_put below replaces the
    // shapes that c points into.
    const std::array<float, 3> centre = formats::shape_centre(*c);
    std::array<float, 3> r = formats::shape_euler(*c);
    const MobyRecord& m = ctx.table[slot];
    const float dx = host_words::h(m.position.x) - centre[0], dy = host_words::h(m.position.y) - centre[1];
    // The heading from the cuboid's centre to the pane: a pane straight along +y gives a quarter
    // turn. If the two coincide in x and y the heading is 0.
    r[2] = dx == 0.0f && dy == 0.0f ? 0.0f : host::atan2_f32(dy, dx);
    // The turned angles are stored in the level's cuboid as well as given to the hero.
    glass_pane_cuboid_put(ctx, n, 112, r);
    hero_snapshot_place(ctx, glass_pane_words(centre), {f(r[0]), f(r[1]), f(r[2]), f(0.0f)}, kGlassPaneHeldHero,
                        false);
}

void glass_pane_fade_out(ServicesContext& ctx, uint64_t slot) {
    const uint32_t timer = pvar_read_u32(ctx.table, slot, gpn_pv::kTimer);
    // Timers of 1 and 0 both end the countdown, so a count of 0 cannot wrap below zero. The view
    // is set up in the tick where the fade level reaches 1, which hides the camera cut.
    if (timer > 1) {
        pvar_write_u32(ctx.table, slot, gpn_pv::kTimer, timer - 1);
    } else {
        pvar_write_u32(ctx.table, slot, gpn_pv::kTimer, 0);
        ctx.table[slot].state = gpn_st::kBreakView;
        glass_pane_start_view(ctx, slot);
    }
    // The timer is read again so the fade uses this tick's lowered value.
    glass_pane_fade(ctx, pvar_read_u32(ctx.table, slot, gpn_pv::kTimer));
}

// The camera from the view cuboid toward a point behind the hero, by p.
void glass_pane_blend_camera(ServicesContext& ctx, const formats::LevelShape& c, float p) {
    const HeroRecord& hero = ctx.hero;
    const std::array<float, 3> cc = formats::shape_centre(c), ca = formats::shape_euler(c);
    const Ps2Vec& row = at(hero.rotation_matrix, 0);
    const float rx = host_words::h(row.x), ry = host_words::h(row.y), rz = host_words::h(row.z);
    const float len = host::sqrt_f32(rx * rx + ry * ry + rz * rz);
    // Scales the first row of the hero's rotation matrix to a length of 2 and points it backward.
    // The target is thus 2 units behind him and, with the 0.85 added below, above him. A zero row
    // gives no offset.
    const float k = len == 0.0f ? 0.0f : -2.0f / len;
    const std::array<float, 3> o{rx * k, ry * k, rz * k};
    const std::array<float, 3> hp{host_words::h(hero.position.x), host_words::h(hero.position.y),
                                  host_words::h(hero.position.z)};
    // p = 0 is the view cuboid's centre and p = 1 the point behind the hero, so the camera starts
    // from the fixed view without a jump.
    const std::array<float, 3> pos{cc[0] + (hp[0] + o[0] - cc[0]) * p, cc[1] + (hp[1] + o[1] - cc[1]) * p,
                                   cc[2] + (hp[2] + o[2] + 0.85f - cc[2]) * p};
    const std::array<float, 3> ang{ca[0] + (0.0f - ca[0]) * p, ca[1] + (kGlassPaneViewPitch - ca[1]) * p,
                                   ca[2] + (host_words::h(hero.rotation.z) - ca[2]) * p};
    scene_request_1(ctx, glass_pane_record(pos), glass_pane_record(ang));
}

void glass_pane_break_view(ServicesContext& ctx, uint64_t slot) {
    using host_words::f;
    // The timer, left at 0 by the fade-out, now counts up to 10 and clears the screen: the first
    // tick gives level 0.9, the tenth 0.
    const uint32_t timer = pvar_read_u32(ctx.table, slot, gpn_pv::kTimer);
    if (timer < 10) {
        pvar_write_u32(ctx.table, slot, gpn_pv::kTimer, timer + 1);
        ctx.game.fade_level = f(1.0f - static_cast<float>(timer + 1) / 10.0f);
    }
    float p = glass_pane_f32(ctx, slot, gpn_pv::kProgress);
    if (p < kGlassPaneBlendEnd) {
        // This test uses the progress from before this tick's step. It holds for the rest of the
        // blend, but the first drop sets the cuboid number to -1, so later calls move nothing.
        if (p >= kGlassPaneDropAt) glass_pane_drop_cuboid(ctx, slot);
        const MobyRecord* partner = glass_pane_row(ctx, glass_pane_i32(ctx, slot, gpn_pv::kPartner));
        // The pane breaks once its partner is more than 0.1 away from it in the flat.
        // glass_pane_shatter clears kIntact, so this happens once.
        if (pvar_read_u32(ctx.table, slot, gpn_pv::kIntact) != 0 && partner != nullptr &&
            glass_pane_flat_distance(partner->position, ctx.table[slot].position) > 0.1f) {
            push_moby_event(ctx, 0, 0, slot);
            glass_pane_shatter(ctx, slot);
        }
        // Progress and its speed are kept in the block between ticks. They advance even when the
        // view cuboid is missing, so the scene still comes to its end.
        float speed = glass_pane_f32(ctx, slot, gpn_pv::kSpeed);
        seek_with_braking(1.0f, kGlassPaneBlendRate, kGlassPaneBlendRate, kGlassPaneBlendTop, p, speed);
        pvar_write_f32(ctx.table, slot, gpn_pv::kProgress, f(p));
        pvar_write_f32(ctx.table, slot, gpn_pv::kSpeed, f(speed));
        if (const formats::LevelShape* c = glass_pane_cuboid(ctx, glass_pane_i32(ctx, slot, gpn_pv::kCameraCuboid)))
            glass_pane_blend_camera(ctx, *c, p);
        return;
    }
    // The blend is over: the hero gets a new state override, the camera is handed back and the
    // hold set at the start of the view is lifted.
    ctx.table[slot].state = gpn_st::kDone;
    HeroOverride o;
    o.kind = flow_override::kState;
    o.byte_arg = 0;
    o.word_arg = 0;
    hero_snapshot_add_override(hero_snapshot_refresh(ctx), o);
    scene_request_5(ctx, 2);
    ctx.game.camera_hold = 0;
}

void glass_pane_armed(ServicesContext& ctx, uint64_t slot) {
    // A pane whose partner is -1 needs no trigger. Any other waits until its trigger row exists
    // and has a nonzero scene_state.
    const bool alone = glass_pane_i32(ctx, slot, gpn_pv::kPartner) == -1;
    const MobyRecord* trigger = glass_pane_row(ctx, glass_pane_i32(ctx, slot, gpn_pv::kTrigger));
    if (!alone && (trigger == nullptr || trigger->scene_state == 0)) return;
    if (glass_pane_flat_distance(ctx.table[slot].position, ctx.hero.position) < kGlassPaneSceneReach) {
        ctx.table[slot].state = gpn_st::kFadeOut;
        pvar_write_u32(ctx.table, slot, gpn_pv::kTimer, wrapping_cast<uint32_t>(glass_pane_frames(ctx, 30)));
        return;
    }
    // With the hero out of reach there is no fade or camera work. The cuboid drop is left to the
    // kShatteredEarly state, which waits for him to come near.
    glass_pane_shatter(ctx, slot);
    ctx.table[slot].state = gpn_st::kShatteredEarly;
}

}  // namespace

void glass_pane_shatter(ServicesContext& ctx, uint64_t slot) {
    using host_words::f;
    using host_words::h;
    MobyArray& t = ctx.table;
    // Cleared before anything is spawned, so the break counts even if no slot is free. The update
    // reads it after the state switch and queues the broken pane in the same tick.
    pvar_write_u32(t, slot, gpn_pv::kIntact, 0);
    const SlotSpawn frame = spawn_moby(ctx, kGlassFrameClass);
    if (frame.taken) {
        MobyRecord& b = t[frame.slot];
        const MobyRecord& m = t[slot];
        b.flags = m.flags;
        b.position = m.position;
        b.rotation = m.rotation;
        b.scale = m.scale;
        b.render_word = m.render_word;
        b.colour = m.colour;
        b.spawn_mark = 64;
        b.always_active = 1;
        moby_refresh_grid(ctx.game, t, ctx.classes, frame.slot);
    }
    // Set after the frame has copied the flags, so the frame does not take this bit from here.
    t[slot].flags |= 0x0001;
    for (int k = 0; k < kGlassPaneShards; ++k) {
        // Speed, angle and height are drawn in this order from the shared seed, and reordering the
        // calls would change the scatter and each later draw.
        const float speed = h(ps2_rand_float(ctx.seed, f(1.0f), f(6.0f)));
        const float a = h(ps2_rand_angle(ctx.seed));
        const float height = h(ps2_rand_float(ctx.seed, f(3.3f), f(7.3f)));
        const float ca = host::cos_f32(a), sa = host::sin_f32(a);
        const Ps2Vec& p = t[slot].position;
        // Shards start on a circle of radius 2 around the pane, 3.3 to 7.3 above its position, and
        // move straight outward. The factor is 1 / 60, so a speed of 3 becomes 0.05 per tick.
        const Ps2Vec start{f(h(p.x) + 2.0f * ca), f(h(p.y) + 2.0f * sa), f(h(p.z) + height), p.w};
        const Ps2Vec velocity{f(ca * speed * 0.016666668f), f(sa * speed * 0.016666668f), f(0.0f),
                              f(0.0f)};
        spawn_debris_chunk(ctx, start, velocity, 1.0f);
    }
}

void glass_pane_drop_cuboid(ServicesContext& ctx, uint64_t slot) {
    const int32_t n = glass_pane_i32(ctx, slot, gpn_pv::kDropCuboid);
    if (n >= 0 && glass_pane_cuboid(ctx, n) != nullptr) {
        const Ps2Vec& hp = ctx.hero.position;
        // Moves the cuboid's centre to half a unit below the hero's position.
        glass_pane_cuboid_put(ctx, n, 48, {host_words::h(hp.x), host_words::h(hp.y), host_words::h(hp.z) - 0.5f});
    }
    // Cleared even when the cuboid was not found, so the drop is tried once.
    glass_pane_put_i32(ctx, slot, gpn_pv::kDropCuboid, -1);
}

void ririz_glass_pane_update(ServicesContext& ctx, uint64_t slot) {
    pvar_extend(ctx.table, slot, gpn_pv::kSize);
    {
        MobyRecord& m = ctx.table[slot];
        // Worked out from the class template each tick, so the factor does not build up.
        m.scale = host_words::f(kGlassPaneScale * ctx.classes.template_scale(m.class_id));
    }
    switch (ctx.table[slot].state) {
    case gpn_st::kSetUp:
        pvar_write_u32(ctx.table, slot, gpn_pv::kIntact, 1);
        ctx.table[slot].state = gpn_st::kArmed;
        break;
    case gpn_st::kArmed: glass_pane_armed(ctx, slot); break;
    case gpn_st::kFadeOut: glass_pane_fade_out(ctx, slot); break;
    case gpn_st::kBreakView: glass_pane_break_view(ctx, slot); break;
    case gpn_st::kShatteredEarly:
        if (glass_pane_flat_distance(ctx.table[slot].position, ctx.hero.position) < kGlassPaneLateReach) {
            glass_pane_drop_cuboid(ctx, slot);
            ctx.table[slot].state = gpn_st::kDone;
        }
        break;
    default: break;
    }
    glass_write_camera_words(ctx);
    const bool intact = pvar_read_u32(ctx.table, slot, gpn_pv::kIntact) != 0;
    const bool variant = pvar_read_u32(ctx.table, slot, gpn_pv::kVariant) != 0;
    // Panes 5 and 6 are the intact ones, 3 and 4 the broken ones, and the variant picks the second
    // of each pair. An intact pane with the variant set is 6, and after the break it is 4.
    const uint64_t pane = intact ? (variant ? 6 : 5) : (variant ? 4 : 3);
    glass_queue_pane(ctx, at(kGlassPaneAddresses, pane), slot);
}

// The float bits are stored unchanged for glass_pane_hook, so this must run before the deferred
// pane calls do.
void glass_write_camera_words(ServicesContext& ctx) {
    auto& words = ctx.game.console_globals;
    words[glass_words::kCameraX] = ctx.view_position.x.bits;
    words[glass_words::kCameraY] = ctx.view_position.y.bits;
    words[glass_words::kCameraZ] = ctx.view_position.z.bits;
}

void glass_queue_pane(ServicesContext& ctx, uint32_t address, uint64_t slot) {
    const std::optional<uint16_t> row = unit_record_at(kGlassUnitsLevel, address);
    if (!row) return;
    // The call word holds the record's row in its upper 16 bits and the call kind in the lower
    // ones. An address without a unit record queues nothing.
    deferred_push(ctx.game.deferred, deferred_call_of(uint32_t{*row} << 16 | deferred_kind::kBatches, slot));
}

// Pane 0 is queued every tick, pane 1 while the camera is inside the first set of cuboids, and
// pane 2 while it is inside the second or the hero is in one particular state kind. The two angle
// words written here drive the slide of the grey layers.
void ririz_glass_effects_update(ServicesContext& ctx, uint64_t slot) {
    pvar_extend(ctx.table, slot, glass_controller_pvar::kSize);
    glass_write_camera_words(ctx);
    auto& words = ctx.game.console_globals;
    words[glass_words::kAngleY] = ctx.hero.view_angles[1].bits;
    words[glass_words::kAngleZ] = ctx.hero.view_angles[2].bits;
    glass_queue_pane(ctx, kGlassPaneAddresses[0], slot);
    const std::array<float, 3> camera = {host_words::h(ctx.view_position.x), host_words::h(ctx.view_position.y),
                                         host_words::h(ctx.view_position.z)};
    if (glass_camera_in_set(ctx, slot, glass_controller_pvar::kFirstSet, camera))
        glass_queue_pane(ctx, kGlassPaneAddresses[1], slot);
    if (ctx.hero.state_kind == kGlassControllerHeroKind ||
        glass_camera_in_set(ctx, slot, glass_controller_pvar::kSecondSet, camera))
        glass_queue_pane(ctx, kGlassPaneAddresses[2], slot);
}

void ririz_glass_shard_update(ServicesContext& ctx, uint64_t slot) {
    using host_words::f;
    using host_words::h;
    pvar_extend(ctx.table, slot, glass_shard_pvar::kSize);
    MobyRecord& m = ctx.table[slot];
    m.scale = f(kGlassShardScale * ctx.classes.template_scale(m.class_id));
    // The fall is added before the move, so a shard with no vertical speed already drops by
    // 0.0041666673 in its first tick.
    const float vz = h(pvar_read_word(ctx.table, slot, glass_shard_pvar::kVelocity + 8)) - kGlassShardFall;
    pvar_write_f32(ctx.table, slot, glass_shard_pvar::kVelocity + 8, f(vz));
    const float vx = h(pvar_read_word(ctx.table, slot, glass_shard_pvar::kVelocity));
    const float vy = h(pvar_read_word(ctx.table, slot, glass_shard_pvar::kVelocity + 4));
    m.position.x = f(h(m.position.x) + vx);
    m.position.y = f(h(m.position.y) + vy);
    m.position.z = f(h(m.position.z) + vz);
    // The spin words are angles per tick, and wrapping keeps the rotation in range over a long
    // fall.
    m.rotation.x = f(wrap_angle(h(m.rotation.x) + h(pvar_read_word(ctx.table, slot, glass_shard_pvar::kSpin))));
    m.rotation.y = f(wrap_angle(h(m.rotation.y) + h(pvar_read_word(ctx.table, slot, glass_shard_pvar::kSpin + 4))));
    m.rotation.z = f(wrap_angle(h(m.rotation.z) + h(pvar_read_word(ctx.table, slot, glass_shard_pvar::kSpin + 8))));
    // scene_state is the shard's remaining life in ticks. A life of 1 ends in this tick, while 0
    // wraps to 255 and so lasts 256 ticks.
    const uint8_t life = m.scene_state;
    m.scene_state = wrapping_cast<uint8_t>(life - 1);
    // Last on purpose of order: the record is not touched again once the moby is despawned.
    if (life == 1) despawn_moby(ctx, slot);
}

}  // namespace qz::game
