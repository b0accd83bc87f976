/*
 * Picks the mobys that cast a volume shadow this frame and builds the triangles of their volumes.
 * A first loop over the moby table filters by state, flags, slab and view and collects candidates
 * with a cost and a size. The budget then cuts that list, and a second loop poses each remaining
 * moby and adds its volume to one shared vertex list. Selection works in game axes at 1024 per
 * unit and turns to the renderer's axes for the view test; the finished vertices are turned the
 * same way before ShadowVolumes receives them.
 */
#include "qz-engine/src/shadows/shadow_casters.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include <fmt/format.h>

#include "core/src/checked.hpp"
#include "platform/src/camera.hpp"
#include "platform/src/math.hpp"
#include "qz-engine/src/settings/env.hpp"
#include "qz-engine/src/view/game_camera.hpp"
#include "qz-engine/src/gameplay/hero_layers.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/moby_anim/moby_anim.hpp"
#include "qz-engine/src/moby_render/moby_lod.hpp"
#include "qz-engine/src/moby_render/moby_lod_pass.hpp"
#include "qz-engine/src/shadows/scene_presence.hpp"
#include "qz-engine/src/shadows/shadow_slabs.hpp"
#include "qz-formats/src/moby/anim/anim_snapshot.hpp"
#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/hero/anim/render_entries.hpp"

namespace qz::engine {

// The size shrinks over the last 8192 units before the draw distance: distance 10 and near 8192
// leave 2048, so the size is 1024. The subtraction is unsigned, so a near beyond the draw distance
// wraps to a huge span and gives 4096.
uint16_t shadow_fade_size(uint8_t draw_distance, int32_t near) {
    const uint32_t span = static_cast<uint32_t>(draw_distance) * 1024u - static_cast<uint32_t>(near);
    return static_cast<uint16_t>(std::min<uint32_t>(4096u, span >> 1));
}

// Two primitives of kinds 1 and 2 cost 32 + 48 + 64 = 144.
uint64_t shadow_class_cost(std::span<const ShadowPrimitiveDef> defs) {
    uint64_t cost = 32;
    for (const ShadowPrimitiveDef& d : defs) cost += 16u * d.kind + 32u;
    return cost;
}

size_t shadow_budget_take(std::span<const ShadowCandidate> candidates, uint64_t budget) {
    uint64_t before = 0;
    size_t taken = 0;
    for (const ShadowCandidate& c : candidates) {
        // The test looks at the cost before this candidate, so the last one taken may overshoot
        // and the first is always taken. With budget 100, costs 60, 50 and 10 give 2: the third
        // sees 110.
        if (before > budget) break;
        ++taken;
        before += c.cost;
    }
    return taken;
}

// With joint 6 the highest named, 7 joints are wanted; a class of 5 joints limits that to 5. No
// primitives, or a class without joints, still gives 1.
uint64_t shadow_pose_joint_count(std::span<const ShadowPrimitiveDef> defs, uint32_t class_joints) {
    uint64_t j = 1;
    if (!defs.empty()) {
        uint64_t highest = 0;
        for (const ShadowPrimitiveDef& d : defs)
            for (uint32_t joint : shadow_primitive_joints(d)) highest = std::max<uint64_t>(highest, joint);
        j = highest + 1;
    }
    return std::max<uint64_t>(1, std::min<uint64_t>(class_joints, j));
}

int32_t shadow_near(float depth, float radius) { return game::saturating_cast<int32_t>(depth - radius); }

// The 600 here must match the frame count at which update_shadow_volumes prints and resets its
// sums. A total of 7,380,000 ns gives 12.3 µs per frame.
std::string shadow_perf_line(uint64_t seconds, uint32_t nanos, uint64_t triangles) {
    const double total = static_cast<double>(seconds) + static_cast<double>(nanos) * 1e-9;
    return fmt::format("shadows: collect {:.1f} µs per frame, {} triangles per frame (mean of 600)\n",
                       total * 1000000.0 / 600.0, triangles / 600);
}

std::string shadow_trace_line(uint64_t frame, uint64_t moby, uint16_t class_id, uint16_t size, const ShadowSlab& slab,
                              uint64_t triangles) {
    // The class id is printed as signed, so 0xFFFF shows as -1.
    return fmt::format("shadows: frame {} moby {} class {} size {:#x} slab [{:.3f}, {:.3f}] dir {} {} triangles\n",
                       frame, moby, static_cast<int16_t>(class_id), size, slab.bottom, slab.top, slab.dir, triangles);
}

namespace {

using ShadowClock = std::chrono::steady_clock;

// The view of the first camera that carries ShadowCamera; none without one.
std::optional<ShadowView> caster_view(platform::World& world) {
    std::optional<ShadowView> out;
    world.each<const ShadowCamera, const platform::Transform>(
        [&](platform::Entity e, const ShadowCamera&, const platform::Transform& t) {
            // The walk goes on over the other cameras, so this keeps the first one found.
            if (out) return;
            ShadowView v;
            const platform::Vec3 r = t.rotation.rotate({1, 0, 0}), u = t.rotation.rotate({0, 1, 0}),
                                 b = t.rotation.rotate({0, 0, 1});
            v.right = {r.x, r.y, r.z};
            v.up = {u.x, u.y, u.z};
            // The camera looks along its own negative z axis.
            v.forward = {-b.x, -b.y, -b.z};
            // From the renderer's axes to the game's: (x, y, z) becomes (x, -z, y) times 1024, so
            // (1, 2, -3) gives (1024, 3072, 2048). Without a GameProjection the tangents keep
            // their defaults.
            v.position = {1024.0f * t.translation.x, -1024.0f * t.translation.z, 1024.0f * t.translation.y};
            if (const platform::Projection* p = world.get<platform::Projection>(e))
                if (const GameProjection* g = p->as<GameProjection>()) {
                    v.tan_x = g->tan_x;
                    v.tan_y = g->tan_y;
                }
            out = v;
        });
    return out;
}

// Searches actors_a before actors_b, and the first entry for the slot wins. The pointer is into
// the scene's lists, so it holds only while they are unchanged.
const SceneActorEntry* caster_override(const ActiveScene* scene, uint64_t slot) {
    if (scene == nullptr) return nullptr;
    for (const auto* list : {&scene->actors_a, &scene->actors_b})
        for (const SceneActorEntry& e : *list)
            if (e.moby == slot) return &e;
    return nullptr;
}

float caster_dot(const std::array<float, 3>& a, const std::array<float, 3>& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

void clear_shadow_volumes(platform::World& world) {
    const ShadowVolumes* v = world.resource<ShadowVolumes>();
    if (v == nullptr) return;
    // Puts in a new empty list instead of emptying the old one, which is shared as const and may
    // still be held elsewhere. Mutable access is taken only when there is something to clear.
    if (v->vertex_count() != 0) world.resource_mut<ShadowVolumes>()->vertices = std::make_shared<const ShadowVertexList>();
    if (!world.resource<ShadowVolumes>()->casters.empty()) world.resource_mut<ShadowVolumes>()->casters.clear();
}

}  // namespace

namespace {

// The pose a caster playing no sequence of its own blends from: the hero's
// blend snapshot, kept in his entry of the moby animation cache; any other
// moby's captured pose of its class animation slot. None when absent.
const formats::MobyFrame* caster_anim_override(const platform::World& world, const gameplay::Play& play,
                                               uint64_t moby) {
    if (moby == play.hero_moby) {
        const MobyAnim* anim = world.resource<MobyAnim>();
        if (anim == nullptr || !play.hero_anim_entry || *play.hero_anim_entry >= anim->snapshots.size()) return nullptr;
        const std::optional<formats::MobyFrame>& pose = qz::at(anim->snapshots, *play.hero_anim_entry);
        return pose ? &*pose : nullptr;
    }
    const auto& slots = play.game.game.class_anim_slots;
    if (moby >= slots.size()) return nullptr;
    const std::optional<formats::MobyFrame>& pose = qz::at(slots, moby);
    return pose ? &*pose : nullptr;
}

}  // namespace

// Runs the whole selection and build once per call. The frame number rises even on calls that
// leave early, while the performance sums count only calls that reach the end.
void update_shadow_volumes(platform::World& world) {
    if (world.resource<ShadowVolumeLocals>() == nullptr) world.insert_resource(ShadowVolumeLocals{});
    ShadowVolumeLocals& locals = *world.resource_mut<ShadowVolumeLocals>();
    ++locals.frame;
    const ShadowClock::time_point start = ShadowClock::now();
    const gameplay::Play* play = world.resource<gameplay::Play>();
    const ShadowGame* g = world.resource<ShadowGame>();
    const ShadowSettings* settings = world.resource<ShadowSettings>();
    const std::optional<ShadowView> view = caster_view(world);
    // Without any one of these the volumes are emptied, so the last frame's shadows do not stay on
    // screen.
    if (play == nullptr || g == nullptr || !view || settings == nullptr || !settings->enabled) {
        clear_shadow_volumes(world);
        return;
    }
    const ActiveScene* scene = world.resource<ActiveScene>();
    const LevelData* level = world.resource<LevelData>();
    bool hero_excluded = scene != nullptr && (scene->actor_flag != 0 || scene->actor_mode == 1);
    if (!hero_excluded) hero_excluded = !world.entities_with<VendorHidden>().empty();

    const game::MobyArray& table = play->game.tick.mobys;
    // The draw-distance cap of the missile view holds for the shadows too.
    const MobyLodScale lod_scale = moby_lod_scale_now(world);
    std::vector<ShadowCandidate> candidates;
    for (uint64_t i = 0; i < table.size(); ++i) {
        const game::MobyRecord& m = table[i];
        const SceneActorEntry* over = caster_override(scene, i);
        if (m.state > 252) continue;
        // Of bits 0x0400 and 0x0800 just the first may be set, and 0x0080 must be clear. Unlike
        // the next two tests, a scene entry does not lift this one.
        if ((m.flags & 0x0C00u) != 0x0400u || (m.flags & 0x0080u) != 0) continue;
        if ((m.flags & 0x0001u) != 0 && over == nullptr) continue;
        if (m.always_active == 0 && over == nullptr) continue;
        const ShadowSlab* slab = g->slab(i);
        // Written as a negated comparison so that a NaN top is rejected too.
        if (slab == nullptr || !(slab->top > 0.0f)) continue;
        if (hero_excluded && i == play->hero_moby) continue;
        const auto cls = g->class_shadows.find(m.class_id);
        if (cls == g->class_shadows.end()) continue;
        const ShadowDirection& dir = g->direction(slab->dir);
        // The projection below divides by this component.
        if (dir[2] == 0.0f) continue;
        // The slab is in game units and the bounds in 1/1024 of them. A slab from 9.88 to 10.24
        // gives half 184.32 and mid 10301.44.
        const float half = (slab->top * 1024.0f - slab->bottom * 1024.0f) * 0.5f;
        const float mid = slab->bottom * 1024.0f + half;
        const float bx = m.bounds.x.to_host(), by = m.bounds.y.to_host(), bz = m.bounds.z.to_host(),
                    br = m.bounds.w.to_host();
        // Slides the centre of the bounds along the light direction to the slab's middle height,
        // so the view test looks at where the shadow falls, not at the moby. With mid 1000 below
        // bz and a direction of (0.5, 0, -1), s is 1000 and the centre moves 500 in x.
        const float s = (mid - bz) / dir[2];
        const std::array<float, 3> centre{bx + s * dir[0], by + s * dir[1], mid};
        const float radius = half + br;
        const std::array<float, 3> dg{centre[0] - view->position[0], centre[1] - view->position[1],
                                      centre[2] - view->position[2]};
        // The view's unit vectors are in the renderer's axes, so the offset is turned to them
        // before the dot products.
        const std::array<float, 3> d{dg[0], dg[2], -dg[1]};
        MobyLodInput in;
        in.x = caster_dot(d, view->right);
        in.y = caster_dot(d, view->up);
        in.z = caster_dot(d, view->forward);
        in.r = radius;
        in.draw_distance = shadow_draw_distance(m);
        in.lod_distance = 255;
        in.metal_distance = 0;
        in.alpha = 128;
        // A low byte of 2 drops the moby before it can use up any budget.
        if ((lod_fade_distance(in, view->tan_x, view->tan_y, lod_scale) & 0xffu) == 2) continue;
        const int32_t near = shadow_near(in.z, radius);
        candidates.push_back({i, shadow_class_cost(*cls->second), shadow_fade_size(shadow_draw_distance(m), near)});
    }
    const size_t taken = shadow_budget_take(candidates);
    // Holds each moby the budget took, including one that the loop below skips for want of a class
    // slot.
    std::set<uint64_t> casters;
    for (size_t k = 0; k < taken; ++k) casters.insert(candidates[k].moby);

    auto vertices = std::make_shared<ShadowVertexList>();
    const bool trace = env_counts_as("QZ_SHADOW_TRACE", "1");
    std::string trace_lines;
    for (size_t k = 0; k < taken; ++k) {
        const ShadowCandidate& c = candidates[k];
        const game::MobyRecord& m = table[c.moby];
        const auto cls = g->class_shadows.find(m.class_id);
        const auto slot = g->class_slots.find(m.class_id);
        if (cls == g->class_shadows.end() || slot == g->class_slots.end()) continue;
        const SceneActorEntry* over = caster_override(scene, c.moby);
        const formats::MobyBindPose* pose_class = nullptr;
        // A scene entry decides the class record even when its own is null; the level's record is
        // not used as a fallback then. Without a record the pose stays empty.
        if (over != nullptr)
            pose_class = over->class_record.get();
        else if (level != nullptr && slot->second < level->class_data.size())
            pose_class = level->class_data[slot->second].get();
        const std::vector<ShadowPrimitiveDef>& defs = *cls->second;
        std::vector<ShadowJointMatrix> pose;
        if (pose_class != nullptr) {
            const uint64_t n = shadow_pose_joint_count(defs, pose_class->joint_count);
            std::vector<formats::PoseJointList> lists;
            // One list per joint, in joint order, each naming that single joint.
            lists.reserve(n);
            for (uint64_t j = 0; j < n; ++j) lists.push_back({static_cast<uint8_t>(j)});
            const formats::MobyFrame* snapshot =
                m.anim.current_sequence == formats::kSnapshotSequence ? caster_anim_override(world, *play, c.moby) : nullptr;
            // The layers refer to `holding`, which must outlive the pose.
            std::array<game::HeroLayerOverride, 2> holding;
            std::vector<formats::AnimLayer> layers;
            // The layer slots come from the hero's own state, so other mobys are posed without
            // layers.
            if (c.moby == play->hero_moby) {
                layers = game::collect_render_entries(game::hero_layer_slots(play->game.tick.hero),
                                                      gameplay::hero_layer_tables(*play, holding));
            }
            const std::vector<formats::Ps2Mat4> posed =
                formats::pose_joint_matrices(*pose_class, m.anim, snapshot, lists, layers, {});
            pose.resize(posed.size());
            // Flattens each 4 by 4 matrix row by row into 16 host floats: row 2, element 1 lands
            // at index 9.
            for (size_t j = 0; j < posed.size(); ++j)
                for (size_t r = 0; r < 4; ++r)
                    for (int e = 0; e < 4; ++e) pose[j][4 * r + size_t(e)] = posed[j][r][e].to_host();
        }
        ShadowTransform t;
        t.pose = pose;
        // The moby matrix is stored four values to a row; the fourth of each is left out.
        for (size_t r = 0; r < 3; ++r)
            for (size_t e = 0; e < 3; ++e) t.rows[r][e] = m.matrix[4 * r + e].to_host();
        t.position = {m.position.x.to_host(), m.position.y.to_host(), m.position.z.to_host()};
        t.scale = m.scale.to_host();
        t.size = c.size;
        const std::vector<ShadowWorldPrimitive> prims = shadow_primitives_to_world(defs, t);
        // Not null here, because the first loop admitted only mobys with a slab and nothing in
        // between changes them.
        const ShadowSlab& slab = *g->slab(c.moby);
        const ShadowDirection& dir = g->direction(slab.dir);
        const uint64_t triangles =
            shadow_volumes_for_moby(prims, {dir[0], dir[1], dir[2]}, slab.bottom, slab.top, *vertices);
        if (trace) trace_lines += shadow_trace_line(locals.frame, c.moby, m.class_id, c.size, slab, triangles);
    }
    // Game axes to the renderer's, (x, y, z) to (x, z, -y), done once after all volumes are built
    // in game axes. The right side is complete before it is assigned, so no component is read
    // after being overwritten.
    for (ShadowVertex& v : *vertices) v = {v[0], v[2], -v[1]};
    if (!trace_lines.empty()) {
        std::fputs(trace_lines.c_str(), stdout);
        std::fflush(stdout);
    }
    if (env_counts_as("QZ_SHADOW_PERF", "1")) {
        const auto spent = std::chrono::duration_cast<std::chrono::nanoseconds>(ShadowClock::now() - start).count();
        // Summed in 64 bits, then whole seconds are carried over: 900,000,000 kept plus
        // 200,000,000 spent adds 1 second and keeps 100,000,000. The kept part thus stays below
        // one second and fits its 32 bits.
        const uint64_t nanos = uint64_t{locals.perf_nanos} + static_cast<uint64_t>(spent);
        locals.perf_seconds += nanos / 1000000000u;
        locals.perf_nanos = static_cast<uint32_t>(nanos % 1000000000u);
        locals.perf_triangles += vertices->size() / 3;
        if (++locals.perf_frames == 600) {
            const std::string line = shadow_perf_line(locals.perf_seconds, locals.perf_nanos, locals.perf_triangles);
            std::fputs(line.c_str(), stdout);
            std::fflush(stdout);
            locals.perf_seconds = 0;
            locals.perf_nanos = 0;
            locals.perf_frames = 0;
            locals.perf_triangles = 0;
        }
    }
    if (world.resource<ShadowVolumes>() == nullptr) world.insert_resource(ShadowVolumes{});
    ShadowVolumes& out = *world.resource_mut<ShadowVolumes>();
    // The new list takes the place of the old one instead of being written into it, so a holder of
    // the last frame's vertices still sees them unchanged.
    out.vertices = std::move(vertices);
    out.casters = std::move(casters);
    out.debug = settings->debug;
}

}  // namespace qz::engine
