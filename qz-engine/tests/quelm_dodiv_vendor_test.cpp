// Level 10's vendor and teleport pads in the program: quelm on level 10 of
// the demo folder, which holds the vendor north of the hero's start, facing
// him, and two pads, each the other's partner. The level start finds the
// vendor's, the pads' and the warp trigger's routines in the level's
// program. Walking up to the vendor and pressing Triangle buys its first
// purchase: the bolts fall by its price, and only when he has more bolts
// than that. In body 1 (which the warp trigger hands him at the start) the
// hero stepping on a pad is sent to its partner, and from there back again;
// in his own body the pads leave him be.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/demo_refusals.hpp"
#include "qz-engine/tests/support/pinned_digests.hpp"
#include "qz-engine/tests/support/play_trace_ticks.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-engine/tests/support/traced_play.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;
using D = DemoLevel;

struct QuelmDemoDodivVendor : ::testing::Test {
    fs::path dir = fresh_dir(std::string("demo-dodiv-vendor-") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path data = dir / "data";

    // A traced run on level 10 playing `script`, with the variables `more`.
    std::vector<PlayTraceTick> run(uint64_t frames, const std::string& script,
                                   const std::map<std::string, std::string>& more) {
        return traced_play({.data = data, .dir = dir, .level = 10, .script = script, .frames = frames, .more = more});
    }
};

// The bolt count of a trace line (-1: none shown).
int32_t dodiv_bolts_of(const PlayTraceTick& t) {
    int32_t n = -1;
    scan_after(t.line, " bolts ", "%d", &n);
    return n;
}

float dodiv_across(const std::array<float, 3>& a, const std::array<float, 3>& b) {
    return std::hypot(a[0] - b[0], a[1] - b[1]);
}

// Triangle at frame 40, where he starts, six units south of the vendor;
// then he walks north, and Triangle again at frame 200, in front of it.
constexpr const char* kDodivVendorScript = "40:press TRIANGLE,100-160:stick -127 0,200:press TRIANGLE";
constexpr uint64_t kDodivVendorFrames = 260;
constexpr uint64_t kDodivVendorFarPress = 40, kDodivVendorNearPress = 200;

// With more bolts than the price the press in front of the vendor buys the
// purchase: the bolts fall by the price once, on the tick of the press, and
// by nothing else; the press at the start, out of its reach, buys nothing.
// With exactly the price, or less, nothing is sold. Two runs trace alike;
// the digests of the first are pinned.
TEST_F(QuelmDemoDodivVendor, InFrontOfTheVendorAPressBuysOnlyWithMoreBoltsThanThePrice) {
    write_demo_folder(data, {.dodiv_vendor = true});
    struct Case {
        int32_t bolts;
        bool sold;
    };
    const Case cases[] = {{5000, true}, {D::kDodivVendorPrice + 1, true}, {D::kDodivVendorPrice, false},
                          {D::kDodivVendorPrice - 1, false}};
    std::vector<PlayTraceTick> first;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bolts);
        const std::vector<PlayTraceTick> ticks =
            run(kDodivVendorFrames, kDodivVendorScript, {{"QZ_GIVE_BOLTS", std::to_string(c.bolts)}});
        ASSERT_GT(ticks.size(), kDodivVendorNearPress + 20);
        EXPECT_GT(dodiv_across(ticks[kDodivVendorFarPress].pos, D::kDodivVendorSpot), 4.0f)
            << ticks[kDodivVendorFarPress].line;
        EXPECT_LT(dodiv_across(ticks[kDodivVendorNearPress].pos, D::kDodivVendorSpot), 4.0f)
            << ticks[kDodivVendorNearPress].line;
        EXPECT_LT(ticks[kDodivVendorNearPress].pos[1], D::kDodivVendorSpot[1]) << "in front of it, south";
        size_t changes = 0;
        for (size_t k = 0; k < ticks.size(); ++k) {
            const int32_t n = dodiv_bolts_of(ticks[k]);
            const bool after = c.sold && ticks[k].tick >= kDodivVendorNearPress;
            EXPECT_EQ(n, after ? c.bolts - D::kDodivVendorPrice : c.bolts) << ticks[k].line;
            if (k > 0 && n != dodiv_bolts_of(ticks[k - 1])) ++changes;
        }
        EXPECT_EQ(changes, c.sold ? 1u : 0u);
        if (first.empty()) first = ticks;
    }
    expect_same_trace(first, run(kDodivVendorFrames, kDodivVendorScript, {{"QZ_GIVE_BOLTS", "5000"}}));
    expect_pinned_digests(first, {{0, 0x5aacd9cf7f44f9c4},
                                  {60, 0x0aa16d7801f9675f},
                                  {120, 0xe180977ac8987319},
                                  {180, 0x1a3afb9e28fdf9dd},
                                  {240, 0xf7f1e17a8c729f76},
                                  {first.size() - 1, 0x1636bd82dc41ff63}});
}

// Put in body 1 one unit west of the first pad, he walks east: once within
// half a unit of it he is at the partner pad, and since that pad's partner
// is the first he is sent back and forth, one pad a tick. Two runs trace
// alike; the digests are pinned.
constexpr const char* kDodivPadScript = "30-75:stick 0 -127";
constexpr uint64_t kDodivPadFrames = 180;

TEST_F(QuelmDemoDodivVendor, InBodyOneThePadSendsHimToItsPartnerAndBack) {
    write_demo_folder(data, {.dodiv_vendor = true, .dodiv_vendor_warp = true});
    const std::vector<PlayTraceTick> ticks = run(kDodivPadFrames, kDodivPadScript, {});
    ASSERT_GT(ticks.size(), 100u);
    EXPECT_NE(ticks.front().line.find("| body moby "), std::string::npos)
        << "body 1 from the start: " << ticks.front().line;
    EXPECT_LT(dodiv_across(ticks.front().pos, D::kDodivPadWalkStart), 0.01f) << ticks.front().line;
    const auto& a = D::kDodivPadSpots[0];
    const auto& b = D::kDodivPadSpots[1];
    size_t sent = 0;
    while (sent < ticks.size() && ticks[sent].pos != b) ++sent;
    ASSERT_LT(sent, ticks.size()) << "never at the partner pad: " << ticks.back().line;
    ASSERT_GT(sent, 30u) << "not before he walks";
    for (size_t k = 0; k + 1 < sent; ++k) EXPECT_GE(dodiv_across(ticks[k].pos, a), 0.5f) << ticks[k].line;
    EXPECT_LT(dodiv_across(ticks[sent - 1].pos, a), 0.5f) << "sent from within half a unit: " << ticks[sent - 1].line;
    for (size_t k = sent; k < ticks.size(); ++k) {
        const std::array<float, 3>& at = (k - sent) % 2 == 0 ? b : a;
        EXPECT_EQ(ticks[k].pos, at) << ticks[k].line;
        EXPECT_NE(ticks[k].line.find("| body moby "), std::string::npos) << ticks[k].line;
    }
    expect_same_trace(ticks, run(kDodivPadFrames, kDodivPadScript, {}));
    expect_pinned_digests(ticks,
                          {{0, 0x2d4a1fdb20a4a68e},
                           {60, 0xc6434b0a446ab438},
                           {120, 0x6064a89ff9e0c3b6},
                           {ticks.size() - 1, 0x7c1e28d9b422b2d1}});
}

// In his own body, put at the same place, the same walk takes him over the
// first pad and on east: never sent, no step longer than half a unit.
TEST_F(QuelmDemoDodivVendor, InHisOwnBodyThePadsLeaveHimBe) {
    write_demo_folder(data, {.dodiv_vendor = true});
    const auto& s = D::kDodivPadWalkStart;
    const std::vector<PlayTraceTick> ticks =
        run(kDodivPadFrames, kDodivPadScript, {{"QZ_HERO_AT", fmt::format("{},{},{}", s[0], s[1], s[2])}});
    ASSERT_GT(ticks.size(), 100u);
    for (size_t k = 0; k < ticks.size(); ++k) {
        EXPECT_EQ(ticks[k].line.find("| body moby "), std::string::npos) << ticks[k].line;
        if (k > 0) {
            EXPECT_LT(dodiv_across(ticks[k].pos, ticks[k - 1].pos), 0.5f) << ticks[k].line;
        }
    }
    EXPECT_GT(ticks.back().pos[0], D::kDodivPadSpots[0][0] + 0.5f) << "walked over the pad: " << ticks.back().line;
}

// The vendor takes the place (block, spawn id) of the escape controller
// and the other units there, and level 10 whole: with each of those it is
// refused, and so is a second level; the warp trigger comes only with it,
// and not beside the level-0 program's units.
TEST(QuelmDemoDodivVendorFolder, SharesItsPlaceWithNone) {
    const fs::path dir = fresh_dir("demo-dodiv-vendor-refusals");
    expect_refused_beside(dir, &DemoVariant::dodiv_vendor,
                          {&DemoVariant::escape, &DemoVariant::rerer_turret, &DemoVariant::dadurude_thrower,
                           &DemoVariant::zaduvo_raft, &DemoVariant::zezadu_mover});
    EXPECT_THROW(write_demo_folder(dir / "second", {.second_level = 3u, .dodiv_vendor = true}), std::logic_error);
    EXPECT_THROW(write_demo_folder(dir / "warp", {.dodiv_vendor_warp = true}), std::logic_error);
    EXPECT_THROW(write_demo_folder(dir / "beamer", {.beamer = true, .dodiv_vendor = true, .dodiv_vendor_warp = true}),
                 std::logic_error);
    EXPECT_NO_THROW(write_demo_folder(dir / "both", {.dodiv_vendor = true, .dodiv_vendor_warp = true}));
}

}  // namespace
}  // namespace qz::engine
