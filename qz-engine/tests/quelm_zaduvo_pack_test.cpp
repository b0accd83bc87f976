// The level-9 pack biters in the program: quelm on the demo folder that
// holds a pack of three on the floor's north side and a fourth on a patch of
// deadly ground (surface class 1) in the north-east. The level start finds
// their routine through the level-9 program. A biter does nothing while the
// hero is farther than 40; the hero walks in from the west: the biter on the
// deadly ground blows up on the tick he comes within 40 of it, and the pack
// comes at him and bites (his health drops on a bite's frame).
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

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

constexpr uint64_t kPackFrames = 700;
constexpr const char* kPackWalk = "5-230:stick 0 -127";

struct QuelmDemoZaduvoPack : ::testing::Test {
    fs::path dir = fresh_dir(std::string("demo-zaduvo-pack-") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path data = dir / "data";
    void SetUp() override { write_demo_folder(data, {.zaduvo_pack = true}); }
    // The walk east from the pack's walk start, a moby dump at `dump_at`
    // when above 0; the program's output.
    std::string walk(uint64_t frames, uint64_t dump_at = 0) {
        TracedPlay play{.data = data, .dir = dir, .hero_at = D::kZaduvoPackWalkStart, .script = kPackWalk, .frames = frames};
        if (dump_at > 0) play.more = {{"QZ_MOBY_DUMP_AT", std::to_string(dump_at)}, {"QZ_MOBY_DUMP_RADIUS", "200"}};
        const ProgramRun r = traced_play_run(play);
        return r.out;
    }
};

// A number after `key` on a trace line, -1 when the line shows none.
int32_t pack_trace_value(const PlayTraceTick& t, const char* key) {
    int32_t v = -1;
    const size_t at = t.line.find(key);
    if (at == std::string::npos || std::sscanf(t.line.c_str() + at + std::char_traits<char>::length(key), "%d", &v) != 1)
        return -1;
    return v;
}

// A dumped moby: its class, state and place.
struct PackDumped {
    uint32_t class_id = 0, state = 0;
    std::array<float, 3> pos{};
};

std::vector<PackDumped> pack_dump(const std::string& out) {
    std::vector<PackDumped> rows;
    for (size_t at = out.find("dump:   moby "); at != std::string::npos; at = out.find("dump:   moby ", at + 1)) {
        const std::string line = out.substr(at, out.find('\n', at) - at);
        PackDumped d;
        unsigned long long row = 0;
        const size_t pos = line.find("pos (");
        if (std::sscanf(line.c_str(), "dump:   moby %llu class %u state %x", &row, &d.class_id, &d.state) != 3 ||
            pos == std::string::npos ||
            std::sscanf(line.c_str() + pos, "pos (%f, %f, %f)", &d.pos[0], &d.pos[1], &d.pos[2]) != 3)
            continue;
        rows.push_back(d);
    }
    return rows;
}

size_t pack_count(const std::vector<PackDumped>& rows, uint32_t class_id) {
    size_t n = 0;
    for (const PackDumped& d : rows) n += d.class_id == class_id ? 1 : 0;
    return n;
}

float pack_flat(const std::array<float, 3>& a, const std::array<float, 3>& b) {
    return std::hypot(a[0] - b[0], a[1] - b[1]);
}

// He walks east along the north side. The biter on the deadly ground,
// frozen while he is farther than 40, blows up on the tick after he came
// within 40 of it (the mobys run before he moves): the dump after holds three biters, none at its spot, and the
// running mobys fall by one but for the explosion's own effect mobys (its
// two shells and its fire). He stops short of the pack; it comes at him
// and a biter in its bite (state 4) beside him takes one point of his
// health, his first loss. Two runs trace alike; the digests are pinned.
TEST_F(QuelmDemoZaduvoPack, TheDeadlyGroundBlowsOneUpAndThePackBitesTheHero) {
    const std::vector<PlayTraceTick> ticks = play_trace_ticks(walk(kPackFrames));
    ASSERT_GT(ticks.size(), kPackFrames - 5);
    const auto& deadly = D::kZaduvoPackDeadlySpot;
    EXPECT_GT(pack_flat(ticks[0].pos, deadly), 40.0f) << ticks[0].line;
    size_t near = 0;
    while (near < ticks.size() && pack_flat(ticks[near].pos, deadly) >= 40.0f) ++near;
    ASSERT_LT(near, ticks.size()) << "never within 40: " << ticks.back().line;
    // The mobys run before the hero moves: the biters see where he stood
    // the tick before.
    const size_t blast = near + 1;
    const int32_t before = pack_trace_value(ticks[near], " mobys ");
    for (size_t k = 1; k < blast; ++k)
        EXPECT_EQ(pack_trace_value(ticks[k], " mobys "), before) << "nothing blows up before: " << ticks[k].line;
    EXPECT_NE(pack_trace_value(ticks[blast], " mobys "), before) << "the blast on that tick: " << ticks[blast].line;

    // The dump asked for at N shows the mobys as trace tick N - 2 left them.
    const std::vector<PackDumped> standing = pack_dump(walk(ticks[near].tick + 4, ticks[near].tick + 2));
    const std::vector<PackDumped> after = pack_dump(walk(ticks[blast].tick + 4, ticks[blast].tick + 2));
    ASSERT_EQ(pack_count(standing, D::kZaduvoPackClass), 4u);
    ASSERT_EQ(pack_count(after, D::kZaduvoPackClass), 3u) << "one blew up";
    for (const PackDumped& d : after) {
        if (d.class_id == D::kZaduvoPackClass) {
            EXPECT_GT(pack_flat(d.pos, deadly), 1.0f) << "not the one on the ground";
        }
    }
    const size_t effects = pack_count(after, 112) + pack_count(after, 639) - pack_count(standing, 112) -
                           pack_count(standing, 639);
    EXPECT_EQ(effects, 3u) << "two shells and a fire";
    EXPECT_EQ(after.size(), standing.size() - 1 + effects) << "the running mobys fall by one, but for the effects";
    EXPECT_EQ(int32_t(after.size()), pack_trace_value(ticks[blast], " mobys ")) << ticks[blast].line;
    EXPECT_EQ(int32_t(standing.size()), before);

    const int32_t health = pack_trace_value(ticks[0], "| hp ");
    ASSERT_GT(health, 0) << ticks[0].line;
    size_t bitten = 0;
    while (bitten < ticks.size() && pack_trace_value(ticks[bitten], "| hp ") == health) ++bitten;
    ASSERT_LT(bitten, ticks.size()) << "never bitten: " << ticks.back().line;
    EXPECT_EQ(pack_trace_value(ticks[bitten], "| hp "), health - 1) << ticks[bitten].line;
    EXPECT_GT(bitten, blast);
    EXPECT_EQ(bitten, 581u) << "pinned";
    EXPECT_EQ(blast, 59u) << "pinned";
    const std::vector<PackDumped> biting = pack_dump(walk(ticks[bitten].tick + 4, ticks[bitten].tick + 2));
    bool beside = false;
    for (const PackDumped& d : biting)
        if (d.class_id == D::kZaduvoPackClass && d.state == 4 && pack_flat(d.pos, ticks[bitten].pos) < 2.5f)
            beside = true;
    EXPECT_TRUE(beside) << "a biter in its bite beside him: " << ticks[bitten].line;
    for (size_t k = 1; k < ticks.size(); ++k)
        EXPECT_LE(pack_trace_value(ticks[k], "| hp "), pack_trace_value(ticks[k - 1], "| hp ")) << ticks[k].line;

    const std::vector<PlayTraceTick> again = play_trace_ticks(walk(kPackFrames));
    expect_same_trace(ticks, again);
    expect_pinned_digests(ticks, {{0, 0x03f546370e4c08b8}, {blast, 0x3158076afd4de800}, {bitten, 0x7334d2e08d057b7f},
                                  {kPackFrames - 2, 0xa09d508481b90347}});
}

// The pack takes the place (blocks, spawn ids) of the escape controller
// and of every unit that takes it, and writes the level-9 program the
// tiered breakable writes: each of those alone makes a folder, with the
// pack it is refused.
TEST(QuelmDemoZaduvoPackFolder, SharesItsPlaceWithNone) {
    const fs::path dir = fresh_dir("demo-zaduvo-pack-refusals");
    expect_refused_beside(dir, &DemoVariant::zaduvo_pack,
                          {&DemoVariant::escape, &DemoVariant::voruziz_cart, &DemoVariant::zurorad_tank,
                           &DemoVariant::main_road, &DemoVariant::ravazi_troopers, &DemoVariant::zezadu_beast,
                           &DemoVariant::zaduvo_breakables, &DemoVariant::ravazi_hover_ship,
                           &DemoVariant::rorive_rocking});
}

}  // namespace
}  // namespace qz::engine
