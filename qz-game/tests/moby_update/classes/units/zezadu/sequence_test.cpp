// The swamp script controller: the whole script in its order (flow steps,
// level bytes, hides and shows, hero placements, the music switch, the help
// close, the cut-scene requests, the cinematic, the cleared map rectangle,
// the self-removal); a reload after byte 41 or 42; the guard moby that holds
// the second trigger back; the cuboids of -1; a missing matrix; the pull of
// the last moby; and a headless visit with a reload, pinned.
#include "qz-game/src/moby_update/classes/units/zezadu/sequence.hpp"

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_fakes.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/shape_records.hpp"
#include "qz-game/tests/support/unit_rows.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace zsq = zezadu_sequence_pvar;

constexpr uint64_t kSeqScript = 1, kSeqGone = 2, kSeqGuard = 3, kSeqLast = 4, kSeqAlso = 5;
constexpr uint16_t kSeqScriptClass = 436;

// Cuboid 0 the first trigger around (20, 20, 0), cuboid 1 the second
// around (60, 20, 0) (half-size 2); matrices 2 and 3 the hero's places,
// with headings 0.5 and -1.25.
struct SeqScriptRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(6, 0);
    test::RecordingSound sound;
    bool with_sound = true;
    uint64_t frame = 1;
    explicit SeqScriptRig(int32_t first = 0, int32_t second = 1, int32_t place_a = 2, int32_t place_b = 3) {
        auto shapes = std::make_shared<formats::LevelShapes>();
        formats::ShapeRecord a = test::cuboid_at(30.0f, 30.0f, 5.0f), b = test::cuboid_at(70.0f, 30.0f, 6.0f);
        test::put_shape_float(a, 120, 0.5f);
        test::put_shape_float(b, 120, -1.25f);
        shapes->cuboids = {test::cuboid_at(20.0f, 20.0f, 0.0f), test::cuboid_at(60.0f, 20.0f, 0.0f), a, b};
        auto record = std::make_shared<SharedLevelRecord>();
        record->shapes = shapes;
        level.game.shared_level_record = record;
        level.game.map_state.fog.assign(32768, 0xFF);
        for (uint64_t r = 1; r <= 6; ++r) {
            level.table.records[r].state = 1;
            level.table.records[r].class_id = 100;
            level.table.records[r].position = {f(float(r)), f(0.0f), f(0.0f), f(1.0f)};
        }
        MobyRecord& m = s();
        m.class_id = kSeqScriptClass;
        m.state = 0;
        m.pvars.assign(8, 0);  // short: the step makes it 32 bytes
        pvar_extend(level.table, kSeqScript, zsq::kBlock);
        put(zsq::kFirstCuboid, first);
        put(zsq::kSecondCuboid, second);
        put(zsq::kGoneAfterFirst, int32_t(kSeqGone));
        put(zsq::kGuard, int32_t(kSeqGuard));
        put(zsq::kLastHidden, int32_t(kSeqLast));
        put(zsq::kAlsoHidden, int32_t(kSeqAlso));
        put(zsq::kFirstPlace, place_a);
        put(zsq::kSecondPlace, place_b);
        hero_at(0, 0, 0);
    }
    MobyRecord& s() { return level.table.records[kSeqScript]; }
    MobyRecord& m(uint64_t r) { return level.table.records[r]; }
    void put(uint64_t at, int32_t v) { pvar_write_u32(level.table, kSeqScript, at, static_cast<uint32_t>(v)); }
    void hero_at(float x, float y, float z) { level.hero.position = {f(x), f(y), f(z), f(1.0f)}; }
    void tick() {
        ServicesContext ctx = level.context(frame++);
        ctx.sound = with_sound ? &sound : nullptr;
        zezadu_sequence_update(ctx, kSeqScript);
    }
    // The flow side finishing its step.
    void step_done() { level.game.flow_mode = 0; }
    bool hidden(uint64_t r) { return (m(r).flags & 0x41) == 0x41; }
    bool removed(uint64_t r) { return m(r).state == 253 || m(r).state == 254; }
    uint8_t byte(uint64_t n) { return n < level.game.level_bytes.size() ? level.game.level_bytes[n] : 0; }
    // The hero's placement in the snapshot of the last tick, if any.
    const HeroSnapshot* placed() {
        const auto& c = level.game.hero_snapshot_cache;
        if (!c || c->first != frame - 1 || c->second.pose_mark != 1) return nullptr;
        return &c->second;
    }
    uint32_t placement_word() {
        for (const HeroOverride& o : level.game.hero_snapshot_cache->second.overrides)
            if (o.kind == 1) return o.word_arg;
        return ~0u;
    }
    std::vector<std::pair<uint32_t, uint64_t>> flows() {
        std::vector<std::pair<uint32_t, uint64_t>> out;
        for (const FlowRequest& r : level.game.flow_requests)
            out.emplace_back(r.kind, r.kind == 0 ? r.extra : uint64_t(r.value));
        return out;
    }
};

using SeqFlowList = std::vector<std::pair<uint32_t, uint64_t>>;

// The whole script: entry step, first trigger with its two steps and the
// placement at matrix 2, the shows and the music switch, the wait for the
// guard, the second trigger with its placement at matrix 3 (held, 114), the
// cut-scene request, the last step, the rectangle, the cinematic, the end.
TEST(ZezaduSequence, RunsTheScriptInItsOrder) {
    SeqScriptRig r;
    r.level.game.flow_mode = 1;  // a request still pending: state 0 waits
    r.tick();
    EXPECT_EQ(r.s().state, 0);
    EXPECT_EQ(r.s().pvars.size(), 32u);
    r.step_done();
    r.tick();
    EXPECT_EQ(r.s().state, 1);
    r.tick();
    EXPECT_EQ(r.s().state, 2);
    EXPECT_EQ(r.byte(40), 1);
    EXPECT_EQ(r.flows(), (SeqFlowList{{0, 0}}));
    EXPECT_EQ(r.level.game.flow_mode, 2u);
    r.tick();
    EXPECT_EQ(r.s().state, 2) << "the step is running";
    r.step_done();
    for (int k = 0; k < 10; ++k) r.tick();
    EXPECT_EQ(r.s().state, 4) << "waits at the first trigger";
    EXPECT_FALSE(r.removed(kSeqGone));

    r.hero_at(20.5f, 19.0f, 1.0f);
    r.tick();
    EXPECT_EQ(r.s().state, 5);
    EXPECT_EQ(r.byte(41), 1);
    EXPECT_TRUE(r.hidden(kSeqGuard));
    EXPECT_TRUE(r.hidden(kSeqAlso));
    EXPECT_FALSE(r.hidden(kSeqLast));
    EXPECT_TRUE(r.removed(kSeqGone)) << "removed as the trigger fires";
    EXPECT_EQ(r.flows(), (SeqFlowList{{0, 0}, {0, 1}}));
    r.tick();
    EXPECT_EQ(r.s().state, 5);
    r.step_done();
    r.tick();
    EXPECT_EQ(r.s().state, 6);
    EXPECT_EQ(r.flows(), (SeqFlowList{{0, 0}, {0, 1}, {0, 2}}));
    r.step_done();
    r.tick();
    EXPECT_EQ(r.s().state, 7);
    const HeroSnapshot* p = r.placed();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->pose_position, (std::array<Ps2Float, 3>{f(30.0f), f(30.0f), f(5.0f)}));
    EXPECT_EQ(p->pose_heading[0], f(0.5f));
    EXPECT_EQ(r.placement_word(), 0u);
    r.tick();
    EXPECT_EQ(r.s().state, 8);
    EXPECT_FALSE(r.hidden(kSeqGuard));
    EXPECT_FALSE(r.hidden(kSeqAlso));
    EXPECT_EQ(r.sound.values_set, (std::vector<std::pair<uint32_t, uint32_t>>{{2, 4}}));

    // The guard still lives: the second trigger waits with the hero inside.
    r.hero_at(60.0f, 21.0f, 0.0f);
    for (int k = 0; k < 3; ++k) r.tick();
    EXPECT_EQ(r.s().state, 8);
    EXPECT_FALSE(r.hidden(kSeqLast)) << "hidden only as the state leaves 8";
    r.m(kSeqGuard).state = 254;
    // An open help message of the help voice that is still speaking.
    HelpState& help = r.level.game.help_state;
    help.open = 1;
    help.kind = 1;
    help.help_table = std::make_shared<const std::vector<uint16_t>>(std::vector<uint16_t>{7, 0});
    help.entry_index = 0;
    help.talk_value = 30007;
    help.talk_state = 2;
    r.tick();
    EXPECT_EQ(r.s().state, 9);
    EXPECT_EQ(r.byte(42), 1);
    EXPECT_TRUE(r.hidden(kSeqLast));
    p = r.placed();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->pose_position, (std::array<Ps2Float, 3>{f(70.0f), f(30.0f), f(6.0f)}));
    EXPECT_EQ(r.placement_word(), 114u);
    EXPECT_EQ(r.flows().back(), (std::pair<uint32_t, uint64_t>{0, 3}));
    // The request of step 3 closed the help already (a voice still
    // speaking is told to stop).
    EXPECT_EQ(help.open, 0);
    EXPECT_EQ(help.talk_state, 5u);
    r.step_done();
    r.tick();
    EXPECT_EQ(r.s().state, 10);
    EXPECT_EQ(r.flows().back(), (std::pair<uint32_t, uint64_t>{1, 8}));
    EXPECT_EQ(r.level.game.flow_mode, 1u);
    r.tick();
    EXPECT_EQ(r.s().state, 11) << "flow mode 1 is no running step";
    EXPECT_EQ(r.flows().back(), (std::pair<uint32_t, uint64_t>{0, 4}));
    EXPECT_EQ(r.byte(42), 1);
    r.tick();
    EXPECT_EQ(r.s().state, 11);
    r.hero_at(80.0f, 40.0f, 2.0f);
    r.step_done();
    r.tick();
    EXPECT_EQ(r.s().state, 12);
    EXPECT_TRUE(r.removed(kSeqLast));
    EXPECT_EQ(r.flows(), (SeqFlowList{{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 8}, {0, 4}, {12, 8}, {11, 8}}));
    ASSERT_GE(r.level.game.cinematic_seen.size(), 9u);
    EXPECT_EQ(r.level.game.cinematic_seen[8], 1);
    p = r.placed();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->pose_position, (std::array<Ps2Float, 3>{f(70.0f), f(30.0f), f(6.0f)}));
    EXPECT_EQ(r.placement_word(), 0u);
    r.tick();
    EXPECT_EQ(r.s().state, 13);
    EXPECT_FALSE(r.removed(kSeqScript));
    r.tick();
    EXPECT_TRUE(r.removed(kSeqScript));
}

// The level map: exactly the bits of rows 12..71, columns 135..220 are
// cleared in the bitmap of 512 rows of 64 bytes; a shorter bitmap loses
// only the bytes it has.
TEST(ZezaduSequence, ClearsTheMapRectangleOnly) {
    for (const size_t size : {size_t{32768}, size_t{64 * 40 + 20}}) {
        SeqScriptRig r;
        r.level.game.map_state.fog.assign(size, 0xFF);
        r.s().state = 11;
        r.tick();
        EXPECT_EQ(r.s().state, 12);
        const std::vector<uint8_t>& fog = r.level.game.map_state.fog;
        ASSERT_EQ(fog.size(), size);
        size_t cleared = 0;
        for (size_t byte = 0; byte < size; ++byte) {
            for (uint32_t bit = 0; bit < 8; ++bit) {
                const size_t row = byte / 64, col = (byte % 64) * 8 + bit;
                const bool inside = row >= 12 && row <= 71 && col >= 135 && col <= 220;
                const bool set = (fog[byte] >> bit & 1u) != 0;
                EXPECT_EQ(set, !inside) << "row " << row << " col " << col;
                cleared += set ? 0 : 1;
            }
        }
        // The short one ends in row 40 after column 159.
        EXPECT_EQ(cleared, size == 32768 ? 60u * 86u : 28u * 86u + 25u) << size;
    }
}

// State 11 pulls the last moby to within 0.9 of the hero (a nearer one
// stays where it is) and removes it.
TEST(ZezaduSequence, PullsTheLastMobyToTheHero) {
    struct Case {
        std::array<float, 3> from, expected;
    };
    const Case cases[] = {
        {{13.0f, 4.0f, 2.0f}, {10.0f + 0.9f * 0.6f, 0.9f * 0.8f, 2.0f}},
        {{10.0f, 0.0f, 12.0f}, {10.0f, 0.0f, 2.9f}},
        {{10.5f, 0.0f, 2.0f}, {10.5f, 0.0f, 2.0f}},
    };
    for (const Case& c : cases) {
        SeqScriptRig r;
        r.hero_at(10.0f, 0.0f, 2.0f);
        r.m(kSeqLast).position = {f(c.from[0]), f(c.from[1]), f(c.from[2]), f(1.0f)};
        r.s().state = 11;
        r.tick();
        EXPECT_NEAR(r.m(kSeqLast).position.x.to_host(), c.expected[0], 1e-5);
        EXPECT_NEAR(r.m(kSeqLast).position.y.to_host(), c.expected[1], 1e-5);
        EXPECT_NEAR(r.m(kSeqLast).position.z.to_host(), c.expected[2], 1e-5);
        EXPECT_TRUE(r.removed(kSeqLast));
    }
}

// A reload after byte 41: the moby at +8 goes in state 0 already, and the
// first trigger is skipped (4 to 7) with no flow step of its own; after
// byte 42 too, state 8 goes on to 12, which removes a live last moby.
TEST(ZezaduSequence, ReloadSkipsTheStepsDone) {
    SeqScriptRig r;
    r.level.game.level_bytes.assign(128, 0);
    r.level.game.level_bytes[40] = 1;
    r.level.game.level_bytes[41] = 1;
    r.level.game.flow_mode = 1;
    r.tick();
    EXPECT_TRUE(r.removed(kSeqGone));
    EXPECT_EQ(r.s().state, 0);
    r.step_done();
    std::vector<uint8_t> states;
    for (int k = 0; k < 6; ++k) {
        r.tick();
        states.push_back(r.s().state);
    }
    EXPECT_EQ(states, (std::vector<uint8_t>{1, 3, 4, 7, 8, 8})) << "the guard still lives";
    EXPECT_TRUE(r.flows().empty());
    r.level.game.level_bytes[42] = 1;
    r.tick();
    EXPECT_EQ(r.s().state, 12);
    EXPECT_TRUE(r.hidden(kSeqLast)) << "hidden as the state leaves 8";
    r.tick();
    EXPECT_EQ(r.s().state, 13);
    EXPECT_TRUE(r.removed(kSeqLast));
    EXPECT_TRUE(r.flows().empty());
}

// A first cuboid of -1 goes straight to the second trigger; a second
// cuboid of -1 ends the script; a missing matrix skips the placement;
// invalid moby indexes are skipped; no sound provider, no music switch.
TEST(ZezaduSequence, MissingCuboidsMatricesAndMobysAreSkipped) {
    {
        SeqScriptRig r(-1, -1);
        r.s().state = 4;
        r.tick();
        EXPECT_EQ(r.s().state, 8);
        EXPECT_TRUE(r.removed(kSeqGone)) << "the state left 4";
        r.m(kSeqGuard).state = 253;
        r.tick();
        EXPECT_EQ(r.s().state, 13);
        EXPECT_TRUE(r.hidden(kSeqLast));
        EXPECT_TRUE(r.flows().empty());
    }
    {
        SeqScriptRig r(0, 1, 9, -1);
        r.with_sound = false;
        r.put(zsq::kGuard, -1);
        r.put(zsq::kAlsoHidden, static_cast<int32_t>(r.level.table.size()));  // just past the table
        r.s().state = 6;
        r.tick();
        EXPECT_EQ(r.s().state, 7);
        EXPECT_EQ(r.placed(), nullptr) << "matrix 9 is missing";
        r.tick();
        EXPECT_EQ(r.s().state, 8);
        EXPECT_TRUE(r.sound.values_set.empty());
        r.hero_at(60.0f, 20.0f, 0.0f);
        r.tick();
        EXPECT_EQ(r.s().state, 9) << "no guard: the trigger fires";
        EXPECT_EQ(r.placed(), nullptr) << "matrix -1";
    }
}

TEST(ZezaduSequence, TheRegistryRowRunsTheScript) {
    EXPECT_EQ(test::only_row_routine("U248 436"), &zezadu_sequence_update);
}

// A visit: the hero walks into the first cuboid at tick 100 and on at 150,
// the flow steps end 30 ticks after each request; at 300, with byte 41 set,
// the level is reloaded (a fresh controller and mobys, the level bytes
// kept); the guard dies at 400 and the hero walks into the second cuboid at
// 430.
struct SeqScriptRun {
    SeqScriptRig rig;
    uint64_t request_tick = 0;
    size_t requests = 0;
    void reload() {
        rig.s().state = 0;
        for (uint64_t r : {kSeqGone, kSeqGuard, kSeqLast, kSeqAlso}) {
            rig.m(r).state = 1;
            rig.m(r).flags = 0;
        }
    }
    void tick(uint64_t t) {
        if (t == 100) rig.hero_at(20.0f, 20.0f, 0.5f);
        if (t == 150) rig.hero_at(30.0f, 30.0f, 5.0f);
        if (t == 300) reload();
        if (t == 400) rig.m(kSeqGuard).state = 254;
        if (t == 430) rig.hero_at(61.0f, 19.0f, 0.0f);
        if (rig.level.game.flow_requests.size() != requests) {
            requests = rig.level.game.flow_requests.size();
            request_tick = t;
        }
        if (rig.level.game.flow_mode != 0 && t >= request_tick + 30) rig.step_done();
        rig.tick();
    }
};

void seq_script_digest(Digest& d, const std::unique_ptr<SeqScriptRun>& r) {
    const GameState& g = r->rig.level.game;
    for (uint64_t s = 1; s <= 5; ++s) {
        const MobyRecord& m = r->rig.level.table.records[s];
        d.add(m.state, m.flags, m.position);
    }
    d.add(g.level_bytes, g.flow_mode, static_cast<uint64_t>(g.flow_requests.size()), g.cinematic_seen);
    for (const FlowRequest& q : g.flow_requests) d.add(q.kind, q.value, q.extra);
    d.add(static_cast<uint64_t>(r->rig.sound.values_set.size()));
    uint64_t fog_sum = 0;
    for (uint8_t b : g.map_state.fog) fog_sum = fog_sum * 31 + b;
    d.add(fog_sum);
}

const test::GoldenDigests kSeqScriptGoldens[] = {
    {"ZezaduSequence", 900, 0xbfc654472efd20fe,
     {0xd98a2537403f5363, 0xe4fc5c22f4ff002b, 0xc89e5fef3ab390aa, 0x96b6db1ade2ad410, 0x96b6db1ade2ad410,
      0xf0d18ec34e3d086a, 0xea57d50184a05334, 0xa7f1a64a3efbcb07, 0xe74eb70c5aef8f02, 0x381ab3b4b76834b8,
      0x381ab3b4b76834b8, 0x381ab3b4b76834b8, 0x381ab3b4b76834b8, 0x381ab3b4b76834b8, 0x381ab3b4b76834b8,
      0x381ab3b4b76834b8}},
};

TEST(ZezaduSequenceHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<SeqScriptRun>(); };
    const auto tick = [](std::unique_ptr<SeqScriptRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, seq_script_digest, 900);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, seq_script_digest, 900)));
    EXPECT_TRUE(test::matches_golden(kSeqScriptGoldens, "ZezaduSequence", digests));
    EXPECT_GT(test::distinct_digests(digests), 10u);
    // The triggers in order: the first visit's three steps, none after the
    // reload until the second trigger's, and the controller gone.
    SeqScriptRun run;
    for (uint64_t t = 0; t < 900; ++t) run.tick(t);
    EXPECT_EQ(run.rig.flows(), (SeqFlowList{{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 8}, {0, 4}, {12, 8}, {11, 8}}));
    EXPECT_TRUE(run.rig.removed(kSeqScript));
    EXPECT_EQ(run.rig.sound.values_set.size(), 2u) << "the music switch on both visits";
}

}  // namespace
}  // namespace qz::game
