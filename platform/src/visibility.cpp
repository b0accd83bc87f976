/*
 * Decides in two stages whether an entity is seen. The first system resolves Visibility through
 * the parents into InheritedVisibility. The second combines that result with render layers and
 * frustum tests against the active cameras and writes ViewVisibility. Propagation should run
 * first, or the check works from the previous result; an entity without one yet counts as not
 * hidden.
 */
#include "platform/src/visibility.hpp"

#include <cmath>
#include <unordered_map>
#include <vector>

#include "platform/src/material.hpp"

namespace qz::platform {

// Conservative: a box outside the frustum may still pass near a corner, which costs a draw but
// loses no visible mesh. An empty box has nothing to test and passes.
bool aabb_in_frustum(const Aabb& local, const Mat4& m, const Frustum& frustum) {
    if (local.empty()) return true;
    const Vec3 c = (local.min + local.max) * 0.5f, e = (local.max - local.min) * 0.5f;
    // The box in world space as a centre and the extents of the carried box.
    const Vec3 wc = m.transform_point(c);
    // Absolute matrix entries give the axis-aligned extents enclosing the turned box: extents (1,
    // 1, 1) turned 45 degrees about z become about (1.41, 1.41, 1).
    const Vec3 we{std::abs(m.m[0][0]) * e.x + std::abs(m.m[1][0]) * e.y + std::abs(m.m[2][0]) * e.z,
                  std::abs(m.m[0][1]) * e.x + std::abs(m.m[1][1]) * e.y + std::abs(m.m[2][1]) * e.z,
                  std::abs(m.m[0][2]) * e.x + std::abs(m.m[1][2]) * e.y + std::abs(m.m[2][2]) * e.z};
    for (const Vec4& h : frustum.half_spaces) {
        // `reach` is how far the box extends along the plane's normal. For the half-space x >= 0
        // and a reach of 2, a centre at x = -3 gives -1 and is rejected, while -1 gives 1 and
        // stays.
        const float reach = std::abs(h.x) * we.x + std::abs(h.y) * we.y + std::abs(h.z) * we.z;
        if (h.x * wc.x + h.y * wc.y + h.z * wc.z + h.w + reach < 0) return false;
    }
    return true;
}

void visibility_propagate_system(World& world) {
    struct Found {
        Entity e;
        Visibility own;
    };
    // Collected first, so that the inserts below happen after the walk over the world has ended.
    std::vector<Found> found;
    world.each<const Visibility>([&](Entity e, const Visibility& v) { found.push_back({e, v}); });
    // By entity index: 0 not yet known, 1 hidden, 2 visible.
    std::unordered_map<uint32_t, uint8_t> known;
    // Only Inherited looks at the parent; Visible stays visible under a hidden one. Without a
    // parent, or with a parent that has no Visibility, the entity is visible. The depth limit also
    // ends a parent cycle, which resolves to visible. Results are remembered, so siblings do not
    // climb the same chain again.
    auto inherited = [&](auto&& self, Entity e, Visibility own, int depth) -> bool {
        if (auto it = known.find(e.index); it != known.end()) return it->second == 2;
        bool visible = own != Visibility::Hidden;
        if (own == Visibility::Inherited && depth < 256) {
            if (const Parent* p = world.get<Parent>(e))
                if (const Visibility* pv = world.get<Visibility>(p->entity)) visible = self(self, p->entity, *pv, depth + 1);
        }
        known[e.index] = visible ? 2 : 1;
        return visible;
    };
    for (const Found& f : found) {
        const InheritedVisibility value{inherited(inherited, f.e, f.own, 0)};
        const InheritedVisibility* now = world.get<InheritedVisibility>(f.e);
        if (!now) world.insert(f.e, value);
        else if (*now != value) *world.get_mut<InheritedVisibility>(f.e) = value;
    }
}

System check_visibility_system() {
    struct CachedBox {
        uint64_t version = 0;
        Aabb box;
    };
    // The box cache lives in the closure and persists between runs, so a mesh's positions are
    // scanned again only when its version changes.
    return make_system("check_visibility_system", [boxes = std::unordered_map<uint32_t, CachedBox>{}](World& world) mutable {
        struct View {
            uint64_t layers;
            bool culls;
            Frustum frustum;
        };
        std::vector<View> views;
        world.each<const Camera>([&](Entity e, const Camera& cam) {
            if (!cam.active) return;
            const RenderLayers* l = world.get<RenderLayers>(e);
            View v{(l ? *l : RenderLayers{}).mask, false, {}};
            const Projection* p = world.get<Projection>(e);
            const Transform* t = world.get<Transform>(e);
            // Only a 3D camera with both a projection and a transform culls; other active cameras
            // accept an entity on layers alone.
            if (p && t && world.has<Camera3d>(e)) {
                v.culls = true;
                v.frustum = p->get().frustum(*t);
            }
            views.push_back(v);
        });
        const Meshes* meshes = world.resource<Meshes>();
        auto box_of = [&](Handle<Mesh> h) -> Aabb {
            const auto version = meshes ? meshes->version(h) : std::nullopt;
            // A mesh that is not available yields an empty box, which the frustum test lets
            // through.
            if (!version) return {};
            CachedBox& c = boxes[h.id];
            if (c.version != *version) {
                c.version = *version;
                c.box = {};
                for (const Vec3& p : meshes->get(h)->positions) {
                    if (c.box.empty()) {
                        c.box = {p, p};
                        continue;
                    }
                    c.box.min = {std::min(c.box.min.x, p.x), std::min(c.box.min.y, p.y), std::min(c.box.min.z, p.z)};
                    c.box.max = {std::max(c.box.max.x, p.x), std::max(c.box.max.y, p.y), std::max(c.box.max.z, p.z)};
                }
            }
            return c.box;
        };
        // New components wait here until the walk is over; existing ones are changed in place, and
        // only when the value differs.
        std::vector<std::pair<Entity, ViewVisibility>> inserts;
        world.each<const Visibility>([&](Entity e, const Visibility&) {
            bool visible = false;
            const InheritedVisibility* inh = world.get<InheritedVisibility>(e);
            if (!inh || inh->visible) {
                const RenderLayers* l = world.get<RenderLayers>(e);
                const uint64_t layers = (l ? *l : RenderLayers{}).mask;
                const MeshDraw* md = world.get<MeshDraw>(e);
                const bool cull = md && !world.has<NoFrustumCulling>(e);
                // One accepting view is enough. Masks 1 and 2 share no bit, so that view is
                // skipped; masks 3 and 2 do. With no active camera nothing is visible.
                for (const View& v : views) {
                    if ((v.layers & layers) == 0) continue;
                    if (cull && v.culls) {
                        const Transform* t = world.get<Transform>(e);
                        if (!aabb_in_frustum(box_of(md->mesh), t ? t->matrix() : Mat4::identity(), v.frustum)) continue;
                    }
                    visible = true;
                    break;
                }
            }
            const ViewVisibility value{visible};
            const ViewVisibility* now = world.get<ViewVisibility>(e);
            if (!now) inserts.push_back({e, value});
            else if (*now != value) *world.get_mut<ViewVisibility>(e) = value;
        });
        for (const auto& [e, v] : inserts) world.insert(e, v);
    });
}

}  // namespace qz::platform
