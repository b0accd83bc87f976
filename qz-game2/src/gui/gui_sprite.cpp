/*
 * Poses a jointed sprite at a given time and turns its quads into flat screen items.
 * draw_gui_sprite asks gui_sprite_pose for one matrix per joint, moves each vertex by its joint's
 * matrix, and only then walks the quads, which refer to vertices by index. Times past the last
 * frame wrap round, so an animation loops.
 */
#include "qz-game2/src/gui/gui_sprite.hpp"

#include <algorithm>

#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/host_math.hpp"

namespace qz::game2 {

namespace {

using formats::GuiJoint;
using game::saturating_cast;

// The numbers of a joint pose: quaternion x y z w, scale x y z, translation x y z.
using GuiPoseNumbers = std::array<float, 10>;

// Gathers the ten numbers in one flat array so that frames can be blended in a single loop;
// gui_local_matrix relies on this order.
GuiPoseNumbers gui_pose_numbers(const GuiJoint& j) {
    return {j.rotation[0], j.rotation[1], j.rotation[2], j.rotation[3], j.scaled[0], j.scaled[1], j.scaled2,
            j.plain[0],    j.plain[1],    j.last};
}

Kep2Joint34 gui_local_matrix(const GuiPoseNumbers& p) {
    const float x = p[0], y = p[1], z = p[2], w = p[3];
    const float sx = p[4], sy = p[5], sz = p[6];
    // The rotation of the quaternion as it stands (not normalised).
    const float r00 = 1.0f - 2.0f * (y * y + z * z), r01 = 2.0f * (x * y - z * w), r02 = 2.0f * (x * z + y * w);
    const float r10 = 2.0f * (x * y + z * w), r11 = 1.0f - 2.0f * (x * x + z * z), r12 = 2.0f * (y * z - x * w);
    const float r20 = 2.0f * (x * z - y * w), r21 = 2.0f * (y * z + x * w), r22 = 1.0f - 2.0f * (x * x + y * y);
    // The scales multiply whole columns, so a point is scaled first, then rotated, then moved.
    return {r00 * sx, r01 * sy, r02 * sz, p[7],  //
            r10 * sx, r11 * sy, r12 * sz, p[8],  //
            r20 * sx, r21 * sy, r22 * sz, p[9]};
}

// The product a * b with an implied last row of 0 0 0 1: b acts first, and a's translation enters
// the fourth column only.
Kep2Joint34 gui_compose(const Kep2Joint34& a, const Kep2Joint34& b) {
    Kep2Joint34 m{};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) {
            float v = a[size_t(4 * r)] * b[size_t(c)] + a[size_t(4 * r + 1)] * b[size_t(4 + c)] +
                      a[size_t(4 * r + 2)] * b[size_t(8 + c)];
            if (c == 3) v += a[size_t(4 * r + 3)];
            m[size_t(4 * r + c)] = v;
        }
    }
    return m;
}

// Multiplies channel by channel with 128 as one: 128 by 96 stays 96, while 255 by 255 would give
// 508 and is held at 255.
uint32_t gui_tint(uint32_t vertex, uint32_t colour) {
    uint32_t out = 0;
    for (int k = 0; k < 4; ++k) {
        const uint32_t v = (vertex >> (8 * k)) & 0xFF;
        const uint32_t c = (colour >> (8 * k)) & 0xFF;
        out |= std::min<uint32_t>(255, v * c / 128) << (8 * k);
    }
    return out;
}

}  // namespace

std::vector<Kep2Joint34> gui_sprite_pose(const formats::GuiSprite& sprite, float t) {
    std::vector<Kep2Joint34> out;
    const uint64_t frames = sprite.frames.size();
    if (frames == 0) return out;
    const float whole = game::host::floor_f32(std::max(t, 0.0f));
    // With four frames, t = 5.25 starts from frame 1 and goes a quarter of the way to frame 2; the
    // last frame blends into frame 0.
    const uint64_t i0 = saturating_cast<uint64_t>(whole) % frames;
    const uint64_t i1 = (i0 + 1) % frames;
    const float u = t - game::host::floor_f32(t);
    const auto& first = sprite.frames[i0];
    const auto& second = sprite.frames[i1];
    out.reserve(first.size());
    for (size_t j = 0; j < first.size(); ++j) {
        GuiPoseNumbers p = gui_pose_numbers(first[j]);
        // A joint that the second frame lacks keeps the numbers of the first.
        if (u > 0.001f && j < second.size()) {
            const GuiPoseNumbers q = gui_pose_numbers(second[j]);
            for (size_t k = 0; k < p.size(); ++k) p[k] = (1.0f - u) * p[k] + u * q[k];
        }
        const Kep2Joint34 local = gui_local_matrix(p);
        const auto& joint = first[j];
        // A parent counts only if it comes before its child, because its finished matrix must
        // already be in out. Any other joint is placed as a root.
        const bool parented = joint.has_parent != 0 && joint.parent >= 0 && uint64_t(joint.parent) < j;
        out.push_back(parented ? gui_compose(out[size_t(joint.parent)], local) : local);
    }
    return out;
}

void draw_gui_sprite(std::vector<Kep2DrawItem>& items, const formats::GuiSprite& sprite, float x, float y, float t,
                     float sx, float sy, uint32_t colour) {
    if ((colour >> 24) == 0) return;
    const auto pose = gui_sprite_pose(sprite, t);
    const float k = sprite.scale;
    std::vector<Kep2Point> screen;
    std::vector<uint32_t> tints;
    screen.reserve(sprite.vertices.size());
    tints.reserve(sprite.vertices.size());
    for (const auto& v : sprite.vertices) {
        float px = v.x, py = v.y;
        // A vertex whose joint is not in the pose keeps its own coordinates.
        if (v.g < pose.size()) {
            const auto& m = pose[v.g];
            px = m[0] * v.x + m[1] * v.y + m[3];
            py = m[4] * v.x + m[5] * v.y + m[7];
        }
        // y is subtracted because the sprite's axis points up and the screen's points down.
        screen.push_back({x + k * 412.90323f * sx * px / 16.0f + 0.5f, y - k * 432.88242f * sy * py / 16.0f + 0.5f});
        tints.push_back(gui_tint(v.c, colour));
    }
    bool skipping = false;
    for (const auto& q : sprite.quads) {
        // A flagged quad is a switch and is never drawn: its first index, compared with value6,
        // hides or shows the quads that follow until the next flagged one.
        if (q.flag != 0) {
            skipping = q.indices[0] < sprite.value6;
            continue;
        }
        if (skipping) continue;
        // A quad naming a vertex the sprite lacks is left out.
        if (std::any_of(q.indices.begin(), q.indices.end(), [&](uint8_t i) { return i >= screen.size(); })) continue;
        Kep2DrawItem item;
        item.kind = Kep2DrawKind::Flat;
        // The quad's indices go round its outline, while an item wants its corners row by row, so
        // the last two change places. The item has a single colour, taken from the vertex at index
        // 2.
        item.corners = {screen[q.indices[0]], screen[q.indices[1]], screen[q.indices[3]], screen[q.indices[2]]};
        item.colour = tints[q.indices[2]];
        items.push_back(item);
    }
}

// Null when the id is unknown, so callers must test it. The pointer refers into the map and lasts
// only as long as that entry.
const formats::GuiSprite* gui_sprite_lookup(const std::map<uint32_t, formats::GuiSprite>& sprites, uint32_t id) {
    const auto it = sprites.find(id);
    return it == sprites.end() ? nullptr : &it->second;
}

}  // namespace qz::game2
