// The geometry of volume shadows: a class's spheres and capsules, fixed to
// joints, are posed into the world, outlined as seen along the light and
// swept along it between the two heights of the moby's slab into closed
// triangle prisms. Plain single-precision arithmetic in a fixed order, with
// the host maths library's sine, cosine and square root, in game axes
// (x, y horizontal, z up).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "qz-formats/src/moby/moby_collision.hpp"

namespace qz::engine {

using ShadowVec3 = std::array<float, 3>;
using ShadowVec4 = std::array<float, 4>;

// A primitive longer than this many segments draws nothing: the counts are
// disc data, and a huge one would run the outline for minutes.
inline constexpr int32_t kShadowSegmentLimit = 1024;

// One primitive of a class's shadow definition, in joint space. A capsule
// (kind 1) has its two joints, its two segment counts and its two ends; a
// sphere (any other kind) its joint, `segments_a` and the centre in `end_a`.
struct ShadowPrimitiveDef {
    uint16_t kind = 0;
    uint16_t joint_a = 0, joint_b = 0;  // capsule
    int32_t joint = 0;                  // sphere; 0 or less is joint 0
    int32_t segments_a = 0, segments_b = 0;
    ShadowVec4 end_a{}, end_b{};  // x, y, z, radius
    bool capsule() const { return kind == 1; }
    friend bool operator==(const ShadowPrimitiveDef&, const ShadowPrimitiveDef&) = default;
};

// The definition a shadow record of the class block reads as: its type byte
// is the kind (the high byte marks the block's last record).
ShadowPrimitiveDef shadow_primitive_def(const formats::MobyShadowRecord& record);
// The joints a definition names: a capsule's two, a sphere's one (as it
// stands, negative values included, read as unsigned).
std::vector<uint32_t> shadow_primitive_joints(const ShadowPrimitiveDef& def);
// The larger segment count of a definition, when it passes the limit.
bool shadow_primitive_too_long(const ShadowPrimitiveDef& def);

// A primitive posed for this frame.
struct ShadowWorldPrimitive {
    int32_t segments_a = 0, segments_b = 0;
    ShadowVec4 end_a{}, end_b{};
    bool capsule = false;
    friend bool operator==(const ShadowWorldPrimitive&, const ShadowWorldPrimitive&) = default;
};

// Column-major: the first three columns are the joint's axes, the fourth its translation.
using ShadowJointMatrix = std::array<float, 16>;

struct ShadowTransform {
    std::span<const ShadowJointMatrix> pose;
    std::array<ShadowVec3, 3> rows{};  // the moby's rotation rows r0, r1, r2
    ShadowVec3 position{};
    float scale = 1024.0f;  // 1024 = unit scale
    uint16_t size = 4096;   // 4096 = full size
};

struct ShadowBasis {
    bool valid = false;
    ShadowVec3 n{};  // the unit light direction
    ShadowVec3 w{};  // a unit vector across it
};

ShadowVec4 shadow_point_to_world(std::span<const ShadowJointMatrix> pose, const ShadowTransform& t, uint64_t joint,
                                 const ShadowVec4& point, float s);
std::vector<ShadowWorldPrimitive> shadow_primitives_to_world(std::span<const ShadowPrimitiveDef> defs,
                                                             const ShadowTransform& t);

ShadowBasis shadow_basis(const ShadowVec3& v);
void shadow_circle(const ShadowVec3& centre, const ShadowVec3& axis, const ShadowVec3& start, float step,
                   int32_t count, std::vector<ShadowVec3>& points);
void shadow_arc(const ShadowVec3& centre, const ShadowVec3& axis, const ShadowVec3& start, float angle, float step,
                int32_t count, std::vector<ShadowVec3>& points);
// Appends the closed outline (its last point repeats its first).
void shadow_outline(const ShadowWorldPrimitive& p, const ShadowBasis& basis, std::vector<ShadowVec3>& points);
// Appends 4 * count - 8 triangles for a loop of count points (nothing below
// 4 points or unless the light points down).
void extrude_shadow_prism(std::span<const ShadowVec3> points, const ShadowVec3& n, float bottom, float top,
                          std::vector<ShadowVec3>& out);
// Every primitive's prism appended to `out`; the number of triangles added.
uint64_t shadow_volumes_for_moby(std::span<const ShadowWorldPrimitive> prims, const ShadowVec3& dir, float bottom,
                                 float top, std::vector<ShadowVec3>& out);

// The polynomial arc sine of the outline (exact at 0, slightly off elsewhere).
float shadow_asin(float x);

}  // namespace qz::engine
