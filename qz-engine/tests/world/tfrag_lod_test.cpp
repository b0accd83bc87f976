// The tfrags' levels of detail: cube corners, saturating conversions, the
// switch distances of each detail level, the mode of one tfrag on the
// edges that matter (in every axis turn of camera and scene), the modes of
// random levels and cameras with their occlusion words and the switch, the
// LOD state and the fade rows.
#include "qz-engine/src/world/tfrag_lod.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "platform/src/math.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/world/occlusion.hpp"
#include "qz-engine/src/world/tfrag_render.hpp"
#include "qz-engine/tests/support/process.hpp"

namespace qz::engine {
namespace {

using namespace qz::platform;

// Each stored word is multiplied by 64, and corner k's x, y and z land at 3k to 3k + 2. The 5 and
// 99 in the fourth words are there to show up if they leaked in and shifted the corners after
// them. The 32767 and -32768 show that the product is made wide enough not to wrap at 16 bits.
TEST(TfragCubeCorners, SixtyFourthsOfAUnitWithTheFourthWordSkipped) {
    std::array<std::array<int16_t, 4>, 8> cube{};
    cube[0] = {1, -1, 32767, 5};
    cube[3] = {-32768, 0, 0, 0};
    cube[7] = {0, 0, 12, 99};
    const auto c = tfrag_cube_corners(cube);
    EXPECT_EQ(c[0], 64.0f);
    EXPECT_EQ(c[1], -64.0f);
    EXPECT_EQ(c[2], 2097088.0f);
    EXPECT_EQ(c[9], -2097152.0f);
    EXPECT_EQ(c[23], 768.0f) << "corner 7's z is the last element";
}

// A plain C++ cast of a NaN or of a float outside the int32 range is undefined, so the conversion
// has to settle these inputs itself: NaN gives 0, too large or too small clamps. 2147483520 is the
// largest float below 2^31 and must pass through unclamped.
TEST(TfragDistances, SaturatingConversionAndTheDetailLevels) {
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max(), kMin = std::numeric_limits<int32_t>::min();
    for (const auto& [v, want] : std::vector<std::pair<float, int32_t>>{{std::nanf(""), 0},
                                                                        {2147483648.0f, kMax},
                                                                        {1e10f, kMax},
                                                                        {-2147483648.0f, kMin},
                                                                        {-3e9f, kMin},
                                                                        {1.9f, 1},
                                                                        {-1.9f, -1},
                                                                        {2147483520.0f, 2147483520}})
        EXPECT_EQ(saturating_i32(v), want) << v;
    // The three distances are 6, 4 and 2 times the scale, in 1024ths of a unit: 6 · 2 · 1024 =
    // 12288, and so on down.
    const TfragSwitchDistances original = tfrag_switch_distances(2.0f);
    EXPECT_EQ(original, (TfragSwitchDistances{12288, 8192, 4096}));
    struct Case {
        DetailLevel detail;
        float L;
        TfragSwitchDistances want;
    };
    // Far doubles the distances, Farther takes them four times and Maximum a thousand times. The
    // scale of 400 makes only the first product overflow, which shows that each distance saturates
    // on its own.
    for (const Case& c : std::vector<Case>{
             {DetailLevel::Original, 2.0f, {12288, 8192, 4096}},
             {DetailLevel::Far, 2.0f, {24576, 16384, 8192}},
             {DetailLevel::Farther, 2.0f, {49152, 32768, 16384}},
             {DetailLevel::Maximum, 2.0f, {12288000, 8192000, 4096000}},
             // 6 · 400 · 1000 · 1024 is beyond 2^31; 4 · 400 · 1000 · 1024 is not.
             {DetailLevel::Maximum, 400.0f, {kMax, 1638400000, 819200000}},
         })
        EXPECT_EQ(tfrag_switch_distances_for(c.detail, c.L, tfrag_switch_distances(c.L)), c.want) << c.L;
    // Original takes the stored distances, whatever they are.
    EXPECT_EQ(tfrag_switch_distances_for(DetailLevel::Original, 2.0f, {1, 2, 3}), (TfragSwitchDistances{1, 2, 3}));
}

// A camera at the origin looking along console +y, z up.
TfragCamera forward_camera() {
    // Only the axes are set here. The position, the view's width and height and the far plane keep
    // the struct's defaults, and the edge cases rely on them.
    TfragCamera c;
    c.right = {1, 0, 0};
    c.up = {0, 0, 1};
    c.forward = {0, 1, 0};
    return c;
}

// Bounds of a sphere with a cube of half-size h around it (or given corners).
TfragBounds sphere(float x, float y, float z, float r, float h) {
    TfragBounds b;
    b.sphere = {x, y, z, r};
    // The bits of k choose the side on each axis: bit 0 is x, bit 1 is y, bit 2 is z. Corner 5
    // (binary 101) is at +x, -y, +z.
    for (int k = 0; k < 8; ++k) {
        b.corners[3 * k] = x + ((k & 1) ? h : -h);
        b.corners[3 * k + 1] = y + ((k & 2) ? h : -h);
        b.corners[3 * k + 2] = z + ((k & 4) ? h : -h);
    }
    return b;
}
// Only the corners' x changes and the sphere stays, so the two no longer agree. A case can then
// show which of them decided the mode. This relies on sphere() giving bit 0 of the corner number
// to x.
TfragBounds with_corners_x(TfragBounds b, float lo, float hi) {
    for (int k = 0; k < 8; ++k) b.corners[3 * k] = (k & 1) ? hi : lo;
    return b;
}

struct TfragEdgeCase {
    const char* what;
    TfragBounds b;
    TfragLodInfo info;
    uint32_t want;
};
// D0, D1 and D2, from far to near. They are apart by far more than the 200 that a sphere of radius
// 100 spans, so such a sphere straddles one of them at most.
constexpr TfragSwitchDistances kEdgeDistances{60000, 40000, 20000};

// The edges of the view and of the switch distances for forward_camera().
std::vector<TfragEdgeCase> tfrag_edge_cases() {
    // With x and z at 0 the sphere's y is its distance, and the LOD radius in the info, not the
    // sphere's radius, is what is added and taken away for the switches. At 39950 with radius 100
    // the tfrag spans 39850 to 40050, across D1, so 14. In the last case 30000 with a LOD radius
    // of 20000 spans 10000 to 50000, across both D1 and D2, and D1 decides: 14 again.
    return {
        {"behind the camera", sphere(0, -1000, 0, 100, 100), {100, 0}, 0},
        {"reaching no nearer than 32", sphere(0, -68, 0, 100, 100), {100, 0}, 0},
        {"beyond 512000 past its radius", sphere(0, 600000, 0, 1000, 1000), {1000, 0}, 0},
        {"left of the view", sphere(-100000, 10000, 0, 100, 100), {100, 0}, 0},
        {"above the view", sphere(0, 10000, 9000, 100, 100), {100, 0}, 0},
        // Wholly inside: the cube is never looked at, however far it reaches.
        {"wholly inside, a cube behind the camera", with_corners_x(sphere(0, 10000, 0, 100, 100), -1e9f, 1e9f),
         {100, 0},
         20},
        {"straddling the near distance", sphere(0, 50, 0, 100, 50), {100, 0}, 2},
        {"straddling the left plane inside the guard band", sphere(-6300, 10000, 0, 100, 100), {100, 0}, 20},
        {"straddling, every corner left of the view", with_corners_x(sphere(-6350, 10000, 0, 100, 100), -9500, -9000),
         {100, 0},
         0},
        {"straddling, a corner beyond the guard band", with_corners_x(sphere(-6300, 10000, 0, 100, 100), -30000, -6200),
         {100, 0},
         2},
        {"the LOD-2 flag", sphere(0, 10000, 0, 100, 100), {100, 1}, 6},
        {"near edge beyond D0", sphere(0, 70000, 0, 100, 100), {100, 0}, 6},
        {"straddling D0", sphere(0, 59950, 0, 100, 100), {100, 0}, 8},
        {"between D1 and D0", sphere(0, 50000, 0, 100, 100), {100, 0}, 10},
        {"straddling D1", sphere(0, 39950, 0, 100, 100), {100, 0}, 14},
        {"within D1, not wholly within D2", sphere(0, 30000, 0, 100, 100), {100, 0}, 16},
        {"straddling D2", sphere(0, 19950, 0, 100, 100), {100, 0}, 16},
        {"wholly within D2", sphere(0, 10000, 0, 100, 100), {100, 0}, 20},
        {"a LOD radius wider than the sphere", sphere(0, 30000, 0, 100, 100), {20000, 0}, 14},
    };
}

TEST(TfragLodMode, TheEdgesOfTheViewAndTheSwitchDistances) {
    const TfragCamera cam = forward_camera();
    for (const TfragEdgeCase& c : tfrag_edge_cases())
        EXPECT_EQ(tfrag_lod_mode(c.b, c.info, cam, kEdgeDistances), c.want) << c.what;
}

// A narrower view and a nearer far plane than the defaults.
TEST(TfragLodMode, TheViewsWidthAndFarPlaneComeFromTheCamera) {
    struct Case {
        const char* what;
        float tan_x, far;
        TfragBounds b;
        uint32_t want;
    };
    // At depth 10000 a width of 0.63 reaches 6300 to the side and one of 0.1 only 1000, so the
    // same sphere at 2000 is in or out. For the far plane at 100000 the sphere at 99950 reaches
    // 100050 but its cube only 99960, so the cube clears it of clipping and it gets its ordinary
    // mode, 6.
    const Case cases[] = {
        {"2000 to the side at 10000, within a width of 0.63", 0.63f, 745472, sphere(2000, 10000, 0, 100, 100), 20},
        {"the same beyond a width of 0.1", 0.1f, 745472, sphere(2000, 10000, 0, 100, 100), 0},
        {"wholly within a far plane at 100000", 0.63f, 100000, sphere(0, 70000, 0, 100, 100), 6},
        {"its sphere past the far plane, its cube within", 0.63f, 100000, sphere(0, 99950, 0, 100, 10), 6},
        {"straddling the far plane", 0.63f, 100000, sphere(0, 100000, 0, 100, 100), 2},
        {"wholly past the far plane", 0.63f, 100000, sphere(0, 150000, 0, 100, 100), 0},
    };
    for (const Case& c : cases) {
        TfragCamera cam = forward_camera();
        cam.tan_x = c.tan_x;
        cam.far = c.far;
        EXPECT_EQ(tfrag_lod_mode(c.b, {100, 0}, cam, kEdgeDistances), c.want) << c.what;
    }
}

// The test is made in the camera's own frame: turning camera and scene
// together by any of the 48 axis turns and mirrorings, and moving both,
// changes no mode. (Signed axis swaps and moves by multiples of 1024 keep
// every figure exact.)
TEST(TfragLodMode, TheSameForEveryAxisTurnAndMoveOfCameraAndScene) {
    const std::array<float, 3> move{1024.0f, -2048.0f, 512.0f};
    // next_permutation stops after the last order in sorting sequence, so the axes must start
    // sorted for all 6 orders to be visited. With 8 sign choices each that makes the 48 turns.
    std::array<int, 3> axes{0, 1, 2};
    int turns = 0;
    do {
        for (int signs = 0; signs < 8; ++signs) {
            ++turns;
            auto turn = [&](const std::array<float, 3>& v) {
                std::array<float, 3> out{};
                // Component a moves to axis axes[a], negated if bit a of signs is set. With axes
                // {1, 2, 0} and signs 1, the vector (1, 0, 0) becomes (0, -1, 0).
                for (int a = 0; a < 3; ++a) out[axes[a]] = (signs >> a & 1) ? -v[a] : v[a];
                return out;
            };
            // For points only: the turn comes first, then the move. The camera's axes are
            // directions and go through turn() alone, since adding the move would spoil their
            // length and direction.
            auto place = [&](std::array<float, 3> v) {
                v = turn(v);
                for (int a = 0; a < 3; ++a) v[a] += move[a];
                return v;
            };
            TfragCamera cam = forward_camera();
            cam.position = place(cam.position);
            cam.right = turn(cam.right);
            cam.up = turn(cam.up);
            cam.forward = turn(cam.forward);
            for (const TfragEdgeCase& c : tfrag_edge_cases()) {
                // The radius is left alone, as no turn or move changes a length. The corners keep
                // their numbers while their places change, so after a turn bit 0 need no longer
                // mean x; the mode must treat them as eight plain points.
                TfragBounds b = c.b;
                const auto centre = place({b.sphere[0], b.sphere[1], b.sphere[2]});
                std::copy(centre.begin(), centre.end(), b.sphere.begin());
                for (int k = 0; k < 8; ++k) {
                    const auto corner = place({b.corners[3 * k], b.corners[3 * k + 1], b.corners[3 * k + 2]});
                    std::copy(corner.begin(), corner.end(), b.corners.begin() + 3 * k);
                }
                EXPECT_EQ(tfrag_lod_mode(b, c.info, cam, kEdgeDistances), c.want)
                    << c.what << ", axes " << axes[0] << axes[1] << axes[2] << " signs " << signs;
            }
        }
    } while (std::next_permutation(axes.begin(), axes.end()));
    EXPECT_EQ(turns, 48);
}

TEST(TfragLodModes, RandomLevelsAndCamerasTakeEachTfragsOwnModeTheWordsAndTheSwitch) {
    std::mt19937 g(5);
    std::uniform_real_distribution<float> u(-1, 1);
    std::array<uint64_t, 8> seen{};
    uint64_t occluded_seen = 0;
    for (int round = 0; round < 300; ++round) {
        const size_t n = 1 + g() % 200;
        std::vector<TfragBounds> bounds(n);
        std::vector<TfragLodInfo> info(n);
        // A quarter of the rounds have words for the first half of the tfrags only; with n = 1
        // that is none at all. The tfrags past the end must behave as if their word were 0x7f80.
        std::vector<uint16_t> words(g() % 4 == 0 ? n / 2 : n);  // sometimes fewer words than tfrags
        for (size_t i = 0; i < n; ++i) {
            // The near spread puts many tfrags around the switch distances, the wide one puts many
            // outside the view or too far away. Both are needed for every mode to turn up.
            const float spread = g() % 2 ? 40000.0f : 600000.0f;
            bounds[i] = sphere(u(g) * spread, u(g) * spread, u(g) * spread, 10.0f + std::fabs(u(g)) * 8000, 0);
            for (float& c : bounds[i].corners) c = 0;
            // Corners reach up to 1.2 radii from the centre on each axis, so some lie outside the
            // sphere and the sphere and cube tests can disagree.
            for (int k = 0; k < 8; ++k)
                for (int a = 0; a < 3; ++a)
                    bounds[i].corners[3 * k + a] = bounds[i].sphere[a] + u(g) * bounds[i].sphere[3] * 1.2f;
            info[i] = {bounds[i].sphere[3] * (0.5f + std::fabs(u(g))), uint8_t(g() % 10 == 0)};
        }
        for (auto& w : words) {
            // One word in eight is the 0x7f80 of a tfrag without a word, one has bit 15 set, which
            // hides it under any mask, and the rest point at a random mask byte and bits.
            const uint32_t pick = g() % 8;
            w = pick == 0 ? 0x7f80 : pick == 1 ? uint16_t(0x8000 | (g() & 0x7fff)) : uint16_t(g() & 0x7fff);
        }
        formats::OcclusionMask mask;
        for (auto& b : mask) b = uint8_t(g());
        // Word 0x7f80 selects byte 127 and bit 0x80. Keeping that bit set means a tfrag without a
        // word of its own is not hidden by the random mask.
        mask[127] |= 0x80;
        TfragCamera cam;
        cam.position = {u(g) * 30000, u(g) * 30000, u(g) * 30000};
        const Quat q = Quat::from_euler_yxz(u(g) * 3.1f, u(g) * 1.5f, u(g) * 3.1f);
        // The rotation is made in the platform's axes, with y up and -z ahead, and the tfrags use
        // z up and +y ahead. Without a rotation this gives the axes of forward_camera(): (0, 0,
        // -1) becomes (0, 1, 0).
        auto console = [](Vec3 v) { return std::array<float, 3>{v.x, -v.z, v.y}; };
        cam.right = console(q.rotate({1, 0, 0}));
        cam.up = console(q.rotate({0, 1, 0}));
        cam.forward = console(q.rotate({0, 0, -1}));
        if (g() % 3 == 0) {
            cam.tan_x = 0.3f + std::fabs(u(g));
            cam.tan_y = 0.3f + std::fabs(u(g));
            cam.far = 100000.0f + std::fabs(u(g)) * 700000;
        }
        const TfragSwitchDistances d = tfrag_switch_distances(std::fabs(u(g)) * 20.0f);
        const bool with_mask = g() % 2, lod_off = g() % 5 == 0;
        // 99 is not a mode, so an entry that the call leaves unwritten fails the comparison below.
        std::vector<uint32_t> modes(n, 99);
        TfragModeCounts counts;
        tfrag_lod_modes(bounds, info, words, with_mask ? &mask : nullptr, cam, d, lod_off, modes, counts);
        TfragModeCounts want_counts;
        for (size_t i = 0; i < n; ++i) {
            uint32_t want;
            const uint16_t h = i < words.size() ? words[i] : uint16_t(0x7f80);
            // The expected result is worked out here independently. Bits 8 to 14 of the word pick
            // the mask byte and the low byte the bits in it: 0x0304 is hidden when mask[3] & 0x04
            // is 0. Without a mask the words are not looked at, not even bit 15.
            if (with_mask && ((h & 0x8000) || (mask[h >> 8 & 0x7f] & (h & 0xff)) == 0)) {
                want = 0;
                ++want_counts.occluded;
            } else {
                want = tfrag_lod_mode(bounds[i], info[i], cam, d);
                // The switch forces 20 on whatever is in view, including tfrags that would be
                // clipped (2), but culled ones stay 0.
                if (lod_off && want != 0) want = 20;
            }
            ASSERT_EQ(modes[i], want) << "round " << round << ", tfrag " << i;
            // An occluded tfrag is counted twice on purpose: in occluded, and here in the slot of
            // mode 0. The occluded figure is therefore a part of the culled one, not an addition
            // to it.
            const size_t slot = std::find(kTfragModes.begin(), kTfragModes.end(), want) - kTfragModes.begin();
            ++want_counts.counts[slot];
        }
        ASSERT_EQ(counts.counts, want_counts.counts) << "round " << round;
        ASSERT_EQ(counts.occluded, want_counts.occluded) << "round " << round;
        for (size_t k = 0; k < 8; ++k) seen[k] += counts.counts[k];
        occluded_seen += counts.occluded;
    }
    // Guards the test itself: if a change to the random ranges stopped producing some mode, the
    // comparisons above would still pass without having tried it.
    for (size_t k = 0; k < 8; ++k) EXPECT_GT(seen[k], 20u) << "mode " << kTfragModes[k] << " was met";
    EXPECT_GT(occluded_seen, 100u);
}

TEST(TfragLodState, TheLodBufferLayoutAndTheSwitch) {
    LevelData level;
    level.tfrags.resize(3);
    level.tfrags[1].cube[2] = {10, 20, 30, 40};
    level.tfrags[1].header.bytes[12] = 0x00;
    // The bytes are a little-endian float, 0x40a00000. The length is given because the literal
    // begins with zero bytes, which would end it as a C string.
    std::memcpy(level.tfrags[1].header.bytes.data() + 12, "\x00\x00\xa0\x40", 4);  // radius 5.0
    level.occlusion.tfrag_words = {1, 2, 3};
    level.tfrag_mips.block_header = {16, 3, std::bit_cast<uint32_t>(2.0f), 0};
    struct Case {
        std::optional<std::string> value;
        bool off;
    };
    // Only a lone 0, with blanks around it allowed, turns the levels of detail off; 00 is a
    // different string and leaves them on.
    for (const Case& c : std::vector<Case>{{std::nullopt, false}, {"0", true}, {" 0\t", true}, {"00", false}, {"1", false}}) {
        test_support::ScopedEnv env({{"QZ_LOD", c.value}});
        StorageBuffers buffers;
        const TfragLodState s = tfrag_lod_state_new(level, buffers);
        EXPECT_EQ(s.lod_off, c.off) << (c.value ? *c.value : "(unset)");
        if (c.value) continue;
        // One 4-byte mode per tfrag, then 4 bytes per tfrag that start as ff ff 00 00, then 256
        // zero bytes: 12 + 12 + 256 = 280 for three tfrags. The light part is everything after the
        // modes.
        std::vector<uint8_t> want(12, 0);
        for (int i = 0; i < 3; ++i) want.insert(want.end(), {0xff, 0xff, 0, 0});
        want.resize(want.size() + 256, 0);
        EXPECT_EQ(buffers.get(s.lod_buffer)->bytes, want);
        EXPECT_EQ(s.light_part, std::vector<uint8_t>(want.begin() + 12, want.end()));
        EXPECT_EQ(s.distances, (TfragSwitchDistances{12288, 8192, 4096}));
        EXPECT_EQ(s.occlusion_words, level.occlusion.tfrag_words);
        // Element 6 is corner 2's x, 10 · 64.
        EXPECT_EQ(s.bounds[1].corners[6], 640.0f);
        EXPECT_EQ(s.info[1].lod_radius, 5.0f) << "the stand-in's LOD radius is the sphere's";
    }
    // No tfrags: the buffer is laid out as for one.
    StorageBuffers buffers;
    // The buffer has one mode and one 4-byte entry although there is nothing to draw, so count()
    // and not the buffer's size tells how many tfrags there are.
    const TfragLodState empty = tfrag_lod_state_new(LevelData{}, buffers);
    std::vector<uint8_t> want = {0, 0, 0, 0, 0xff, 0xff, 0, 0};
    want.resize(want.size() + 256, 0);
    EXPECT_EQ(buffers.get(empty.lod_buffer)->bytes, want);
    EXPECT_EQ(empty.count(), 0u);
}

TEST(TfragLodFade, TheRowsOfEveryMaterialFromTheScaleTheDetailAndTheFog) {
    const auto rows = tfrag_lod_fade_rows(2.0f, 4.0f, 2048, 65536, 255, 64);
    // The fog's change over one unit of 1024: -191 over 62 units, about -3.08. The next line takes
    // it at 48, 32 and 16 units, which are the switch distances for scale 2 and factor 4.
    const float e = (64.0f - 255.0f) / ((65536.0f - 2048.0f) / 1024.0f);
    const float f6 = e * 6.0f * 2.0f * 4.0f, f4 = e * 4.0f * 2.0f * 4.0f, f2 = e * 2.0f * 2.0f * 4.0f;
    const float h = 1.0f / (f6 - f4), i = 1.0f / (f4 - f2);
    // The fog slope cancels out of the combined terms: -0.5 · f4 · h is -1, h · f6 is 3, -0.5 · f2
    // · i is -0.5 and i · f4 is 2. The comparison is exact, so regrouping these products may
    // change a last bit and fail it.
    const std::array<float, 17> want = {0.5f * h,       -h,    0, f6, 0.5f * i,       -i,    0, f4, -0.5f * f4 * h,
                                        h * f6,         0,     0, -0.5f * f2 * i, i * f4, 0,     0,
                                        (64.0f - 255.0f) / (65536.0f - 2048.0f)};
    EXPECT_EQ(rows, want);

    World w;
    w.insert_resource(TfragMaterials{});
    TfragMaterial m;
    // The 7s mark values nobody has written, both for the call without a LOD state and for the
    // constants after the first 17.
    m.constants.fill(7.0f);
    const auto a = w.res_mut<TfragMaterials>().add(m), b = w.res_mut<TfragMaterials>().add(m);
    tfrag_lod_fade_system(w);
    EXPECT_EQ(w.res<TfragMaterials>().get(a)->constants[0], 7.0f) << "nothing without a LOD state";
    TfragLodState state;
    state.block_header[2] = std::bit_cast<uint32_t>(2.0f);
    w.insert_resource(std::move(state));
    w.insert_resource(fog_settings_new({}, LevelFog{2048, 65536, 255, 64, {}}));
    // Farther stands for the factor 4 passed directly above, and header word 2 holds the scale 2
    // as float bits, so the system must arrive at the same 17 values, in both materials.
    GraphicsSettings gfx;
    gfx.detail = DetailLevel::Farther;
    w.insert_resource(gfx);
    tfrag_lod_fade_system(w);
    for (auto h : {a, b}) {
        const auto& c = w.res<TfragMaterials>().get(h)->constants;
        EXPECT_TRUE(std::equal(want.begin(), want.end(), c.begin()));
        for (size_t k = 17; k < 24; ++k) EXPECT_EQ(c[k], 7.0f) << "row 4's other values and row 5 stay";
    }
}

}  // namespace
}  // namespace qz::engine
