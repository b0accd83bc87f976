// Shrub distance hiding: the band edges of body and band entities under
// each detail setting, the band rule against a plainly written model over
// random inputs, and the system on a small world (depth along the viewing
// direction, the first camera, writes only on change, the detail setting,
// no camera).
#include "qz-engine/src/world/shrub_distance.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "platform/src/camera.hpp"
#include "platform/src/visibility.hpp"

namespace qz::engine {
namespace {

using platform::Visibility;

// Sets just the three inputs of the band rule and leaves `centre` at the default of `ShrubCull`.
// The pure band tests pass a depth directly and need no centre; `HideWorld::shrub` fills it in for
// the system tests.
ShrubCull cull_of(float far, float switch_distance, uint8_t kind) {
    ShrubCull c;
    c.draw_distance = far;
    c.billboard_distance = switch_distance;
    c.kind = kind;
    return c;
}

constexpr uint8_t kBody = 1, kBand = 2;
// The smallest float above 102, which is F + 2 for the F = 100 used in the table. Paired with rows
// at exactly 102 it pins the far limit as inclusive: 102 still shows and the very next float does
// not.
const float kAfter102 = std::nextafter(102.0f, 200.0f);

TEST(ShrubDistance, BandEdges) {
    struct Case {
        const char* what;
        DetailLevel detail;
        float far, g;
        uint8_t kind;
        float depth;
        bool visible;
    };
    // Several rows are chosen so that the two rules disagree. With F = 100 and G = 95 under the
    // original detail, a band at depth 91 is hidden because it must pass S - 2 = 93, while the far
    // band would show it from 90 on. The same G puts S + 10 at 105, so there the F + 2 limit is
    // what ends the body.
    const Case cases[] = {
        // Original detail: S = G even when it reaches F − 24.
        {"body before S + 10", DetailLevel::Original, 100, 80, kBody, 89.9f, true},
        {"body at S + 10", DetailLevel::Original, 100, 80, kBody, 90.0f, false},
        {"body behind the camera", DetailLevel::Original, 100, 80, kBody, -500.0f, true},
        {"band at S - 2", DetailLevel::Original, 100, 80, kBand, 78.0f, false},
        {"band past S - 2", DetailLevel::Original, 100, 80, kBand, 78.01f, true},
        {"band before S + 10", DetailLevel::Original, 100, 80, kBand, 89.9f, true},
        {"band at S + 10", DetailLevel::Original, 100, 80, kBand, 90.0f, false},
        {"G = 95: body up to F + 2", DetailLevel::Original, 100, 95, kBody, 102.0f, true},
        {"G = 95: body past F + 2", DetailLevel::Original, 100, 95, kBody, kAfter102, false},
        {"G = 95: band near the far end", DetailLevel::Original, 100, 95, kBand, 102.0f, true},
        {"G = 95: band at F - 10 + 1", DetailLevel::Original, 100, 95, kBand, 91.0f, false},
        // Far detail, S = 2G below F − 24: the band rule at the scaled distance.
        {"far: body before 2G + 10", DetailLevel::Far, 100, 30, kBody, 69.9f, true},
        {"far: body at 2G + 10", DetailLevel::Far, 100, 30, kBody, 70.0f, false},
        {"far: band at 2G - 2", DetailLevel::Far, 100, 30, kBand, 58.0f, false},
        {"far: band past 2G - 2", DetailLevel::Far, 100, 30, kBand, 58.5f, true},
        {"far: S = 75 keeps the band rule", DetailLevel::Far, 100, 37.5f, kBody, 86.0f, false},
        // Scaled S reaching F − 24: the far band.
        {"far: S = F - 24, body to F + 2", DetailLevel::Far, 100, 38, kBody, 102.0f, true},
        {"far: S = F - 24, band at F - 10", DetailLevel::Far, 100, 38, kBand, 90.0f, false},
        {"far: S = F - 24, band past F - 10", DetailLevel::Far, 100, 38, kBand, 90.01f, true},
        {"far: S = F - 24, band near S", DetailLevel::Far, 100, 38, kBand, 77.0f, false},
        {"farther: 4G past F - 24", DetailLevel::Farther, 100, 20, kBody, 101.0f, true},
        {"maximum: G = 1, body to F + 2", DetailLevel::Maximum, 100, 1, kBody, 102.0f, true},
        {"maximum: G = 1, body past F + 2", DetailLevel::Maximum, 100, 1, kBody, kAfter102, false},
        {"maximum: G = 1, band in the last 12", DetailLevel::Maximum, 100, 1, kBand, 95.0f, true},
        {"maximum: G = 1, band near G", DetailLevel::Maximum, 100, 1, kBand, 5.0f, false},
        // No switch distance (−1: the class has no billboard): far band, unscaled.
        {"G = -1: body to F + 2", DetailLevel::Far, 100, -1, kBody, 102.0f, true},
        {"G = -1: body past F + 2", DetailLevel::Original, 100, -1, kBody, kAfter102, false},
        {"G = -1: band at F - 9", DetailLevel::Original, 100, -1, kBand, 91.0f, true},
        {"G = -1: band at F - 11", DetailLevel::Original, 100, -1, kBand, 89.0f, false},
        // G = 0 is not scaled: the band rule at 0 under any detail.
        {"G = 0: body before 10", DetailLevel::Maximum, 100, 0, kBody, 9.5f, true},
        {"G = 0: body at 10", DetailLevel::Maximum, 100, 0, kBody, 10.0f, false},
        {"G = 0: band past -2", DetailLevel::Far, 100, 0, kBand, -1.5f, true},
        // Other kinds are bodies.
        {"kind 0 is a body", DetailLevel::Original, 100, 80, 0, 10.0f, true},
        {"kind 3 is a body", DetailLevel::Original, 100, 80, 3, 10.0f, true},
        // A depth that is not a number is never inside a band.
        {"NaN depth, body", DetailLevel::Original, 100, -1, kBody, std::nanf(""), false},
        {"NaN depth, band", DetailLevel::Original, 100, -1, kBand, std::nanf(""), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shrub_in_band(c.depth, cull_of(c.far, c.g, c.kind), c.detail), c.visible) << c.what;
}

// The band rule as written out, step by step.
bool band_model(float depth, float far, float g, uint8_t kind, DetailLevel detail) {
    // The numeric value of the detail level indexes the multiplier table, so the enumerators must
    // stay 0 to 3 in the order original, far, farther, maximum.
    const int d = static_cast<int>(detail);
    const float multiplier[4] = {1.0f, 2.0f, 4.0f, 1000.0f};
    float s = g;
    // Zero and negative distances stay unscaled: -1 is a marker for "no switch distance", and 0
    // would not change anyway.
    if (!(d == 0 || g <= 0.0f)) s = g * multiplier[d];
    // Decides between the switch band and the far band. With F = 100 and G = 30, the far detail
    // gives S = 60, below 76, so the switch band applies; farther gives 120 and falls through to
    // the far band. The original detail skips the F - 24 comparison. S >= 0 then sends G = -1 to
    // the far band under every detail.
    const bool applies = (d == 0 || g <= 0.0f || s < far - 24.0f) && s >= 0.0f;
    // Every return below includes this comparison, and it is false for a NaN depth, so NaN is
    // hidden for all kinds.
    const bool within_far = depth <= far + 2.0f;
    if (applies) {
        // Both ends are exclusive. For S = 60 the band shows between 58 and 70 while the body
        // shows up to 70, so the two overlap for 12 units of depth unless F + 2 cuts in first.
        if (kind == 2) return s - 2.0f < depth && depth < s + 10.0f && within_far;
        return depth < s + 10.0f && within_far;
    }
    // The far band opens just past F - 10 and closes at F + 2 inclusive, for example 90 to 102
    // with F = 100. Bodies have no near limit and run through the same stretch.
    if (kind == 2) return far - 10.0f < depth && within_far;
    return within_far;
}

TEST(ShrubDistance, MatchesThePlainModelOverRandomInputs) {
    // The fixed seed repeats the same generator sequence on each run, so a failing case can be
    // reproduced.
    std::mt19937 rng(36);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    // Both ends are included, giving eight equally likely values: `== 0` is true one time in
    // eight, `< 3` three in eight and `< 4` half the time.
    std::uniform_int_distribution<int> pick(0, 7);
    uint64_t shown = 0, hidden = 0;
    for (int n = 0; n < 200000; ++n) {
        // Whole and half distances hit the edges exactly; others land anywhere.
        auto distance = [&](float top) {
            const float v = unit(rng) * top;
            // Rounds to the nearest half, for example 3.3 to 6.6 to 7 to 3.5.
            return pick(rng) < 3 ? std::round(v * 2.0f) / 2.0f : v;
        };
        const float far = distance(520.0f);
        float g = distance(260.0f);
        if (pick(rng) == 0) g = -1.0f;
        // Drawn separately from the line before, so it can replace a -1 with 0.
        if (pick(rng) == 0) g = 0.0f;
        const auto detail = static_cast<DetailLevel>(rng() % 4);
        // Covers kinds 0 and 3 as well, which both sides must treat as bodies.
        const uint8_t kind = static_cast<uint8_t>(rng() % 4);
        const float edges[] = {g, 2 * g, 4 * g, far, far - 24.0f};
        float depth = distance(600.0f) - 40.0f;
        // Moves the depth a whole -14 to 14 units off a threshold, which reaches the offsets -10,
        // -2, 2 and 10 exactly. The inner cast to int comes before the subtraction because `rng()`
        // is unsigned and 0 - 14 would wrap to a huge value.
        if (pick(rng) < 4) depth = edges[rng() % 5] + static_cast<float>(static_cast<int>(rng() % 29) - 14);
        // One float step to either side of F + 2, the finest test of that limit.
        if (pick(rng) == 0) depth = std::nextafter(far + 2.0f, pick(rng) < 4 ? 1e9f : -1e9f);
        const bool want = band_model(depth, far, g, kind, detail);
        ASSERT_EQ(shrub_in_band(depth, cull_of(far, g, kind), detail), want)
            << "depth " << depth << " F " << far << " G " << g << " kind " << int(kind) << " detail "
            << int(detail);
        (want ? shown : hidden)++;
    }
    // Agreement means little if nearly all inputs fall on one side, so each outcome must make up
    // more than a tenth of the 200000 cases.
    EXPECT_GT(shown, 20000u);
    EXPECT_GT(hidden, 20000u);
}

struct HideWorld {
    platform::World w;
    platform::Entity camera;
    // The camera sits at the origin unrotated and looks along -Z, so a shrub at z = -50 has depth
    // 50.
    HideWorld() {
        camera = w.spawn();
        w.insert(camera, platform::Camera{});
        w.insert(camera, platform::Camera3d{});
        w.insert(camera, platform::Transform::from_translation({0, 0, 0}));
    }
    platform::Entity shrub(std::array<float, 3> centre, float far, float g, uint8_t kind, Visibility v) {
        const platform::Entity e = w.spawn();
        ShrubCull c = cull_of(far, g, kind);
        c.centre = centre;
        w.insert(e, c);
        w.insert(e, v);
        return e;
    }
    Visibility vis(platform::Entity e) { return *w.get<Visibility>(e); }
    uint32_t tick_of(platform::Entity e) {
        uint32_t t = 0;
        w.get_with_tick<Visibility>(e, t);
        return t;
    }
};

TEST(ShrubDistance, SystemHidesByDepthAlongTheView) {
    HideWorld h;
    // Camera at (10, 0, 0) turned a quarter turn about +Y: it looks along −X.
    platform::Transform t = platform::Transform::from_translation({10, 0, 0});
    t.rotation = platform::Quat::from_axis_angle({0, 1, 0}, std::numbers::pi_v<float> / 2);
    *h.w.get_mut<platform::Transform>(h.camera) = t;
    // Depth 150 straight ahead; 30 ahead but 500 to the side; 150 behind.
    const auto ahead = h.shrub({-140, 0, 0}, 100, -1, kBody, Visibility::Inherited);
    // The straight-line distance is about 501, far beyond F + 2 = 102, so this shrub shows only if
    // depth along the view is measured. Each shrub here starts in the state opposite to the
    // expected one, so a system that does nothing fails on all four.
    const auto aside = h.shrub({-20, 0, 500}, 100, -1, kBody, Visibility::Hidden);
    const auto behind = h.shrub({160, 0, 0}, 100, -1, kBody, Visibility::Hidden);
    const auto band = h.shrub({-85, 3, 0}, 100, -1, kBand, Visibility::Hidden);
    // Another 3D camera, spawned later, is not the one used.
    const auto other = h.w.spawn();
    // Seen from this unrotated camera, `ahead` and `band` would both have depth 0, which shows the
    // body and hides the band, the reverse of what is expected below.
    h.w.insert(other, platform::Camera{});
    h.w.insert(other, platform::Camera3d{});
    h.w.insert(other, platform::Transform::from_translation({-1000, 0, 0}));
    shrub_distance_hide(h.w);
    EXPECT_EQ(h.vis(ahead), Visibility::Hidden);
    EXPECT_EQ(h.vis(aside), Visibility::Inherited);
    EXPECT_EQ(h.vis(behind), Visibility::Inherited);
    EXPECT_EQ(h.vis(band), Visibility::Inherited);
}

TEST(ShrubDistance, SystemWritesOnlyChanges) {
    HideWorld h;
    const auto stays_shown = h.shrub({0, 0, -50}, 100, -1, kBody, Visibility::Inherited);
    const auto stays_hidden = h.shrub({0, 0, -150}, 100, -1, kBody, Visibility::Hidden);
    const auto shown_now = h.shrub({0, 0, -50}, 100, -1, kBody, Visibility::Hidden);
    const auto hidden_now = h.shrub({0, 0, -150}, 100, -1, kBody, Visibility::Inherited);
    // An explicit `Visible` inside the band also counts as a change: the system settles on
    // `Inherited` for shown shrubs.
    const auto was_visible = h.shrub({0, 0, -50}, 100, -1, kBody, Visibility::Visible);
    // Closes the setup and opens a new system run, so that writes made by the hiding get a later
    // tick than the inserts above.
    h.w.end_system();
    h.w.begin_system(h.w.change_tick());
    const uint32_t before = h.tick_of(stays_shown);
    ASSERT_EQ(h.tick_of(stays_hidden), before);
    shrub_distance_hide(h.w);
    const uint32_t now = h.w.change_tick();
    // Without distinct ticks the comparisons below could not tell a write from no write.
    ASSERT_NE(now, before);
    EXPECT_EQ(h.tick_of(stays_shown), before);
    EXPECT_EQ(h.tick_of(stays_hidden), before);
    EXPECT_EQ(h.vis(shown_now), Visibility::Inherited);
    EXPECT_EQ(h.tick_of(shown_now), now);
    EXPECT_EQ(h.vis(hidden_now), Visibility::Hidden);
    EXPECT_EQ(h.tick_of(hidden_now), now);
    EXPECT_EQ(h.vis(was_visible), Visibility::Inherited);
    EXPECT_EQ(h.tick_of(was_visible), now);
}

TEST(ShrubDistance, SystemReadsTheDetailSetting) {
    HideWorld h;
    // G = 30, F = 100, at depth 80: hidden under the band rule at 30 and at
    // 2G = 60 ("far"); shown once 4G = 120 ("farther") or 1000G ("maximum")
    // reaches F − 24, when bodies show up to F + 2.
    const auto e = h.shrub({0, 0, -80}, 100, 30, kBody, Visibility::Inherited);
    struct Step {
        DetailLevel detail;
        Visibility want;
    };
    // One world runs through all four settings, so the shrub goes from shown to hidden, stays
    // hidden, comes back and stays shown. The setting therefore has to be read again on each call.
    for (const Step& s : {Step{DetailLevel::Original, Visibility::Hidden}, Step{DetailLevel::Far, Visibility::Hidden},
                          Step{DetailLevel::Farther, Visibility::Inherited},
                          Step{DetailLevel::Maximum, Visibility::Inherited}}) {
        GraphicsSettings g;
        g.detail = s.detail;
        h.w.insert_resource(g);
        shrub_distance_hide(h.w);
        EXPECT_EQ(h.vis(e), s.want) << variant_name(s.detail);
    }
}

TEST(ShrubDistance, SystemWithoutCameraLeavesEverything) {
    platform::World w;
    const auto e = w.spawn();
    w.insert(e, cull_of(100, -1, kBody));
    // Starts hidden, so a system that reset shrubs to `Inherited` when it finds no camera would be
    // noticed.
    w.insert(e, Visibility::Hidden);
    shrub_distance_hide(w);
    EXPECT_EQ(*w.get<Visibility>(e), Visibility::Hidden);
}

}  // namespace
}  // namespace qz::engine
