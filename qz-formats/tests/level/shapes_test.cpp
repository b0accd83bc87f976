/*
 * Checks how a shape is looked up by kind and index and how a world point is moved into the space
 * of a shape. The helpers write floats straight into the raw record, with the centre at 48 and the
 * inverse rows from 64, so the tests also fix the record's layout. The transform subtracts the
 * centre and multiplies by the inverse, and its exact rounding matters as well as its value.
 */
#include "qz-formats/src/level/shapes.hpp"

#include <bit>
#include <cstring>

#include <gtest/gtest.h>

namespace qz::formats {
namespace {

void put_f32(LevelShape& s, size_t at, float v) {
    const uint32_t b = std::bit_cast<uint32_t>(v);
    for (size_t k = 0; k < 4; ++k) s.bytes[at + k] = static_cast<uint8_t>(b >> (8 * k));
}
// The twelve values are three rows of four words, starting at 64, 80 and 96.
void set_inverse(LevelShape& s, const std::array<float, 12>& rows) {
    for (size_t k = 0; k < 12; ++k) put_f32(s, 64 + 4 * k, rows[k]);
}

LevelShape cuboid_at(float cx, float cy, float cz) {
    LevelShape s{};
    // Words 0, 5, 10 and 15 are the diagonal of the forward matrix. It stays at 1 while the
    // inverse below scales, so the expected points only come out if the inverse is used.
    for (size_t k : {0u, 5u, 10u, 15u}) put_f32(s, 4 * k, 1);
    put_f32(s, 48, cx);
    put_f32(s, 52, cy);
    put_f32(s, 56, cz);
    set_inverse(s, {0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 0.125f, 0});
    return s;
}

LevelShapes three_cuboids_no_spheres() {
    LevelShapes t;
    for (int i = 0; i < 3; ++i) t.cuboids.push_back(cuboid_at(float(i), 0, 0));
    return t;
}

TEST(LevelShapeLookup, IndexBoundsPerKind) {
    const LevelShapes t = three_cuboids_no_spheres();
    struct Case {
        ShapeKind kind;
        int32_t index;
        bool found;
    };
    // Index 3 equals the count and is the first one out of bounds. The last case is the lowest
    // 32-bit value; like -1 it must be rejected as a signed number.
    const Case cases[] = {
        {ShapeKind::Cuboid, 0, true},   {ShapeKind::Cuboid, 2, true},    {ShapeKind::Cuboid, 3, false},
        {ShapeKind::Cuboid, -1, false}, {ShapeKind::Sphere, 0, false},   {ShapeKind::Sphere, -1, false},
        {ShapeKind::Cylinder, 0, false}, {ShapeKind::Pill, 0, false},
        {ShapeKind::Cuboid, static_cast<int32_t>(0x80000000u), false},
    };
    for (const auto& c : cases) {
        const LevelShape* s = level_shape(t, c.kind, c.index);
        EXPECT_EQ(s != nullptr, c.found) << int(c.kind) << " " << c.index;
    }
    // The reference points into the table: the last record is the section's last.
    EXPECT_EQ(level_shape(t, ShapeKind::Cuboid, 2), &t.cuboids[2]);
}

TEST(LevelShapeLookup, NothingBeforeShapesAreInstalled) {
    SharedLevelShapes none;
    // A null table pointer and a table without shapes both give a null result.
    for (uint8_t k = 0; k < 4; ++k) EXPECT_EQ(level_shape(none, ShapeKind(k), 0), nullptr);
    SharedLevelShapes empty = std::make_shared<LevelShapes>();
    for (uint8_t k = 0; k < 4; ++k) EXPECT_EQ(level_shape(empty, ShapeKind(k), 0), nullptr);
}

TEST(PointToShapeSpace, CentreAndScaledCorner) {
    const LevelShape s = cuboid_at(10, 20, 30);
    const auto centre = point_to_shape_space(s, {10, 20, 30});
    EXPECT_EQ(centre, (std::array<float, 3>{0, 0, 0}));
    // The offset from the centre is (2, 4, 8), and times 0.5, 0.25 and 0.125 it gives 1 on each
    // axis.
    const auto corner = point_to_shape_space(s, {12, 24, 38});
    EXPECT_EQ(corner, (std::array<float, 3>{1, 1, 1}));  // exactly: counted as inside
}

TEST(PointToShapeSpace, UsesColumnsOfTheInverseRows) {
    // A rotation by 90 degrees about z: local x = world y, local y = -world x.
    LevelShape s = cuboid_at(0, 0, 0);
    // Multiplying by rows instead of columns would turn (2, 3, 4) into (-3, 2, 4).
    set_inverse(s, {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0});
    EXPECT_EQ(point_to_shape_space(s, {2, 3, 4}), (std::array<float, 3>{3, -2, 4}));
}

TEST(PointToShapeSpace, SummationOrderIsFixed) {
    // (a + b) + c differs from a + (b + c) for these values; the first is required.
    LevelShape s = cuboid_at(0, 0, 0);
    set_inverse(s, {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0});
    // Floats near 1e8 are 8 apart, so b + c rounds back to -1e8 and a + (b + c) is 0.
    const float a = 1e8f, b = -1e8f, c = 1.0f;
    EXPECT_EQ(point_to_shape_space(s, {a, b, c})[0], 1.0f);
    EXPECT_NE((a + (b + c)), 1.0f);
}

TEST(PointToShapeSpace, IgnoresStoredExtras) {
    const LevelShape plain = cuboid_at(10, 20, 30);
    LevelShape noisy = plain;
    for (size_t at : {76u, 92u, 108u}) put_f32(noisy, at, 99);  // the inverse rows' fourth words
    put_f32(noisy, 112, 1), put_f32(noisy, 116, 2), put_f32(noisy, 120, 3);
    put_f32(noisy, 124, -5);
    put_f32(noisy, 60, 42);  // the centre's fourth word
    EXPECT_EQ(shape_euler(noisy), (std::array<float, 3>{1, 2, 3}));
    const std::array<float, 3> p{11.5f, -3, 7};
    const auto a = point_to_shape_space(plain, p);
    const auto b = point_to_shape_space(noisy, p);
    // Compares bits, because == would let 0 and -0 pass as equal.
    for (int k = 0; k < 3; ++k) EXPECT_EQ(std::bit_cast<uint32_t>(a[k]), std::bit_cast<uint32_t>(b[k]));
}

}  // namespace
}  // namespace qz::formats
