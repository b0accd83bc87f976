/*
 * Turns the node tree into one camera's ordered draw list. Roots belonging to that camera are
 * placed recursively, which records each reached node's rectangle and visibility and gathers the
 * stacking roots. Those roots are then sorted and drawn depth first. Placement has to finish
 * before drawing starts, because drawing looks rectangles up instead of computing them.
 */
#include "platform/src/ui_layout.hpp"

#include <algorithm>
#include <map>

#include "platform/src/visibility.hpp"

namespace qz::platform {

namespace {

// A percentage is taken of `parent`: 25 percent of 800 gives 200. Auto returns the caller's
// default.
float ui_resolve(Val v, float parent, float automatic) {
    switch (v.kind) {
        case Val::Kind::Px: return v.value;
        case Val::Kind::Percent: return parent * v.value / 100.0f;
        case Val::Kind::Auto: break;
    }
    return automatic;
}

UiRect ui_place(const Node& n, const UiRect& parent) {
    const float left = ui_resolve(n.left, parent.w, 0.0f);
    const float top = ui_resolve(n.top, parent.h, 0.0f);
    // Auto fills what is left of the parent: left 100 in a width of 800 gives 700. With left 900
    // that would be -100, which the clamp below turns into 0. Explicit sizes may reach beyond the
    // parent.
    const float w = ui_resolve(n.width, parent.w, parent.w - left);
    const float h = ui_resolve(n.height, parent.h, parent.h - top);
    return {parent.x + left, parent.y + top, std::max(w, 0.0f), std::max(h, 0.0f)};
}

bool ui_has_parent_node(World& world, Entity e) {
    const Parent* p = world.get<Parent>(e);
    return p != nullptr && world.has<Node>(p->entity);
}

struct UiPlaced {
    UiRect rect;
    bool visible = true;
};

class UiStacker {
public:
    UiStacker(World& world, Vec2 view) : world_(world), view_(view) {}

    // An entity without a Node ends the descent, so nodes below it are not reached through it.
    void place(Entity e, const UiRect& parent, bool parent_visible) {
        const Node* n = world_.get<Node>(e);
        if (n == nullptr) return;
        bool visible = parent_visible;
        if (const Visibility* v = world_.get<Visibility>(e)) {
            if (*v == Visibility::Hidden) visible = false;
            else if (*v == Visibility::Visible) visible = true;
        }
        const UiRect rect = ui_place(*n, parent);
        // Hidden nodes are recorded too, since drawing passes through them to reach children that
        // are Visible themselves.
        placed_[e.bits()] = {rect, visible};
        // A nested node with a GlobalZIndex leaves its parent's drawing order but keeps the
        // rectangle laid out inside that parent.
        if (world_.has<GlobalZIndex>(e) || !ui_has_parent_node(world_, e)) stack_roots_.push_back(e);
        if (const Children* c = world_.get<Children>(e))
            for (Entity child : c->entities) place(child, rect, visible);
    }

    std::array<float, 4> ui_node_uv(const UiImageNode& node) {
        if (!node.source) return {0, 0, 1, 1};
        // While the image cannot be found its size is unknown, so the source rectangle cannot be
        // scaled and the full uv range is used.
        const Images* images = world_.resource<Images>();
        const Image* image = images ? images->get(node.image) : nullptr;
        if (image == nullptr) return {0, 0, 1, 1};
        return ui_source_uv(*node.source, image->width, image->height);
    }

    void draw(Entity e, std::vector<UiDraw>& out) {
        const auto it = placed_.find(e.bits());
        if (it == placed_.end()) return;
        if (it->second.visible) {
            if (const UiMaterialNode* m = world_.get<UiMaterialNode>(e))
                out.push_back({e, it->second.rect, m->material, {}});
            else if (const UiImageNode* i = world_.get<UiImageNode>(e))
                out.push_back({e, it->second.rect, {}, i->image, ui_node_uv(*i)});
        }
        const Children* c = world_.get<Children>(e);
        if (c == nullptr) return;
        std::vector<std::pair<int32_t, Entity>> kids;
        for (Entity child : c->entities) {
            // Children with a GlobalZIndex are already stacking roots; descending into them here
            // would draw them twice.
            if (!world_.has<Node>(child) || world_.has<GlobalZIndex>(child)) continue;
            const ZIndex* z = world_.get<ZIndex>(child);
            kids.push_back({z ? z->value : 0, child});
        }
        std::stable_sort(kids.begin(), kids.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [z, child] : kids) draw(child, out);
    }

    std::vector<Entity> sorted_roots() {
        std::vector<Entity> roots = stack_roots_;
        // The key compares global index, then ZIndex, then entity index. A parentless node with
        // ZIndex 5 gets (0, 5, index) and so follows a nested node with GlobalZIndex 0, whose own
        // ZIndex is ignored here.
        auto key = [&](Entity e) {
            const GlobalZIndex* g = world_.get<GlobalZIndex>(e);
            const ZIndex* z = world_.get<ZIndex>(e);
            const bool root = !ui_has_parent_node(world_, e);
            return std::tuple<int32_t, int32_t, uint32_t>(g ? g->value : 0, root && z ? z->value : 0, e.index);
        };
        std::stable_sort(roots.begin(), roots.end(), [&](Entity a, Entity b) { return key(a) < key(b); });
        return roots;
    }

    Vec2 view() const { return view_; }

private:
    World& world_;
    Vec2 view_;
    std::map<uint64_t, UiPlaced> placed_;
    std::vector<Entity> stack_roots_;
};

// May return none, when the target is missing or inactive and there is no fallback; the root is
// then drawn by no camera.
std::optional<Entity> ui_camera_of_root(World& world, Entity root, std::optional<Entity> fallback) {
    if (const UiTargetCamera* t = world.get<UiTargetCamera>(root)) {
        const Camera* c = world.get<Camera>(t->camera);
        if (c != nullptr && c->active) return t->camera;
    }
    return fallback;
}

}  // namespace

// The last two values are a width and a height, not the far corner: {64, 0, 128, 32} in a 256 x 64
// image gives {0.25, 0, 0.25, 0.5}. A zero image size counts as 1 to avoid dividing by zero.
std::array<float, 4> ui_source_uv(const std::array<float, 4>& source, uint32_t w, uint32_t h) {
    const float fw = float(std::max(w, 1u)), fh = float(std::max(h, 1u));
    return {source[0] / fw, source[1] / fh, (source[2] - source[0]) / fw, (source[3] - source[1]) / fh};
}

std::optional<Entity> default_ui_camera(World& world) {
    // A marked camera needs only to be active; the window condition applies just to the search
    // below.
    for (Entity e : world.entities_with<Camera, DefaultUiCamera>())
        if (world.get<Camera>(e)->active) return e;
    std::optional<Entity> best;
    int32_t best_order = 0;
    world.each<const Camera>([&](Entity e, const Camera& c) {
        if (!c.active || !c.target.is_window()) return;
        // Testing `best` first lets a camera with a negative order qualify. On equal orders the
        // camera visited later wins.
        if (!best || c.order >= best_order) {
            best = e;
            best_order = c.order;
        }
    });
    return best;
}

std::vector<UiDraw> ui_draws_for_camera(World& world, Entity camera, Vec2 view) {
    std::vector<UiDraw> out;
    const std::vector<Entity> nodes = world.entities_with<Node>();
    if (nodes.empty()) return out;
    const std::optional<Entity> fallback = default_ui_camera(world);
    UiStacker stacker(world, view);
    for (Entity e : nodes) {
        if (ui_has_parent_node(world, e)) continue;
        const std::optional<Entity> cam = ui_camera_of_root(world, e, fallback);
        if (!cam || *cam != camera) continue;
        stacker.place(e, UiRect{0, 0, view.x, view.y}, true);
    }
    for (Entity root : stacker.sorted_roots()) stacker.draw(root, out);
    return out;
}

// For an 800 x 600 view, (0, 0) maps to (-1, 1) and (800, 600) to (1, -1). A size that is not
// positive is replaced by 1, which keeps the matrix finite.
Mat4 ui_clip_from_world(Vec2 view) {
    const float w = view.x > 0 ? view.x : 1.0f, h = view.y > 0 ? view.y : 1.0f;
    return Mat4::from_columns({2.0f / w, 0, 0, 0}, {0, -2.0f / h, 0, 0}, {0, 0, 1, 0}, {-1, 1, 0, 1});
}

// Maps local coordinates from -0.5 to 0.5 onto the rectangle: x 100 with width 50 is centred at
// 125 and spans 100 to 150. The negative y scale puts local +0.5 on the top edge, as y runs down.
Mat4 ui_rect_transform(const UiRect& r) {
    return Mat4::from_columns({r.w, 0, 0, 0}, {0, -r.h, 0, 0}, {0, 0, 1, 0}, {r.x + r.w * 0.5f, r.y + r.h * 0.5f, 0, 1});
}

}  // namespace qz::platform
