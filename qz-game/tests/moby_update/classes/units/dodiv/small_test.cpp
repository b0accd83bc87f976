// The small level-10 units: the barrier that only a blast of class 172 or
// 153 from its front breaks (every other blast on it is lost), the panel
// that slides 3.75 units once its spawn id is marked and marks its own entry
// and the level byte when it arrives, and the piston that rises and sinks
// 1.5 units in 45 scaled ticks and rests 120 scaled ticks at each end. And
// a headless run of the three: one digest a tick, two runs agree, pinned.
#include <memory>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/dodiv/small.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

namespace dsh = creature_host;
constexpr uint64_t kSmallBarrier = 1, kSmallSlider = 2, kSmallPiston = 3, kSmallAttacker = 4;
constexpr uint64_t kSmallNoTarget = ~uint64_t{0};

// A barrier at (100, 100, 8) whose row 0 is +x (spawn id 30), a panel at
// (120, 100, 8) (spawn id 31, respawn group 5) and a piston at (140, 100, 8)
// on level 10; row 4 an attacker moby.
struct DodivSmallRoom : test::UnitArena {
    DodivSmallRoom() : UnitArena(4) {
        game().current_level = 10;
        game().level_bytes.clear();
        MobyRecord& b = moby(kSmallBarrier);
        b.class_id = 1100;
        b.state = 1;
        b.spawn_id = 30;
        b.pvars.clear();
        place(kSmallBarrier, 100, 100, 8);
        b.matrix = {};
        b.matrix[0] = b.matrix[5] = b.matrix[10] = b.matrix[15] = dsh::w(1.0f);
        MobyRecord& s = moby(kSmallSlider);
        s.class_id = 353;
        s.state = 0;
        s.spawn_id = 31;
        s.respawn_group = 5;
        s.pvars.clear();
        place(kSmallSlider, 120, 100, 8);
        MobyRecord& p = moby(kSmallPiston);
        p.class_id = 1033;
        p.state = 0;
        p.pvars.clear();
        place(kSmallPiston, 140, 100, 8);
        moby(kSmallAttacker).state = 1;
        game().damage_table.records.assign(kDamageRingSize, DamageRecord{.target = kSmallNoTarget});
    }
    // A blast on the barrier in ring entry `e` by the attacker of the class
    // standing `ahead` units behind the barrier along -x.
    void blast(uint8_t e, uint16_t class_id, float ahead, int32_t kind = 0x20000, uint64_t source_kind = 1) {
        moby(kSmallAttacker).class_id = class_id;
        place(kSmallAttacker, 100 - ahead, 100, 8);
        DamageRecord& r = game().damage_table.records.at(e);
        r = {};
        r.target = kSmallBarrier;
        r.source = kSmallAttacker;
        r.source_kind = source_kind;
        r.hit_kind = kind;
    }
    void mark(int16_t id) { game().pending_respawn_ids[id] = 1; }
};

TEST(DodivBarrier, OnlyABlastOfClass172Or153FromTheFrontBreaksIt) {
    struct Case {
        const char* name;
        uint16_t class_id;
        float ahead;
        int32_t kind;
        uint64_t source_kind;
        bool breaks;
        bool lost;  // the entry no longer names the barrier
    };
    const Case cases[] = {
        {"class 172 from the front", 172, 1.0f, 0x20000, 1, true, false},
        {"class 153 from the front", 153, 0.26f, 0x20000, 1, true, false},
        {"exactly 0.25 ahead", 172, 0.25f, 0x20000, 1, false, true},
        {"from behind", 153, -2.0f, 0x20000, 1, false, true},
        {"another class", 171, 1.0f, 0x20000, 1, false, true},
        {"no blast flag", 172, 1.0f, 0x40000, 1, false, false},
        {"no attacker moby", 172, 1.0f, 0x20000, 2, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DodivSmallRoom s;
        s.blast(9, c.class_id, c.ahead, c.kind, c.source_kind);
        dodiv_small_barrier_update(s.ctx, kSmallBarrier);
        EXPECT_EQ(s.gone(kSmallBarrier), c.breaks);
        EXPECT_EQ(s.game().destroyed_ids.contains({10, 30}), c.breaks);
        EXPECT_EQ(s.game().damage_table.records[9].target, c.lost ? kSmallNoTarget : kSmallBarrier);
        if (!c.breaks) {
            EXPECT_EQ(s.moby(kSmallBarrier).render_word & 0xFFFFu, 128u);
        }
    }
}

TEST(DodivBarrier, BlastsBeforeTheBreakingOneAreLostAndTheWalkEndsAtIt) {
    DodivSmallRoom s;
    s.blast(40, 172, 1.0f);
    auto& rec = s.game().damage_table.records;
    rec.at(3) = rec.at(40);
    rec.at(3).source = kSmallBarrier;  // a moby of another class
    rec.at(50) = rec.at(40);
    dodiv_small_barrier_update(s.ctx, kSmallBarrier);
    EXPECT_TRUE(s.gone(kSmallBarrier));
    EXPECT_EQ(rec[3].target, kSmallNoTarget);
    EXPECT_EQ(rec[40].target, kSmallBarrier);
    EXPECT_EQ(rec[50].target, kSmallBarrier);
}

TEST(DodivBarrier, AMarkedBarrierIsRemovedAndAnAttackerPastTheTableIsLost) {
    DodivSmallRoom s;
    s.mark(30);
    dodiv_small_barrier_update(s.ctx, kSmallBarrier);
    EXPECT_TRUE(s.gone(kSmallBarrier));

    DodivSmallRoom r;
    r.blast(0, 172, 1.0f);
    r.game().damage_table.records[0].source = r.ctx.table.size();
    dodiv_small_barrier_update(r.ctx, kSmallBarrier);
    EXPECT_FALSE(r.gone(kSmallBarrier));
    EXPECT_EQ(r.game().damage_table.records[0].target, kSmallNoTarget);
}

TEST(DodivSlider, WaitsUntilMarkedThenSlidesAsideAndMarksItsEntryAndTheLevelByte) {
    struct Case {
        uint32_t level;
        uint8_t group;
        uint8_t entry;  // the spawn-id map's entry on arrival
    };
    for (const Case c : {Case{10, 5, 7}, Case{9, 5, 7}, Case{10, 254, 0}}) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << " group " << int(c.group));
        DodivSmallRoom s;
        s.game().current_level = c.level;
        s.moby(kSmallSlider).respawn_group = c.group;
        for (int i = 0; i < 30; ++i) dodiv_slider_update(s.ctx, kSmallSlider);
        // While waiting the start follows the panel.
        s.place(kSmallSlider, 121, 102, 8);
        dodiv_slider_update(s.ctx, kSmallSlider);
        EXPECT_EQ(s.moby(kSmallSlider).state, dodiv_slider_state::kWaiting);
        EXPECT_EQ(pvar_read_vec4(s.ctx.table, kSmallSlider, dodiv_slider_pvar::kStart).y, dsh::w(102.0f));
        s.mark(31);
        dodiv_slider_update(s.ctx, kSmallSlider);
        ASSERT_EQ(s.moby(kSmallSlider).state, dodiv_slider_state::kSliding);
        s.game().pending_respawn_ids[31] = 0;
        // 3.75 at a sixtieth a tick: 225 ticks, give or take the rounding.
        int ticks = 0;
        while (s.moby(kSmallSlider).state == dodiv_slider_state::kSliding && ticks < 400) {
            dodiv_slider_update(s.ctx, kSmallSlider);
            ++ticks;
            EXPECT_GE(s.moby(kSmallSlider).position.y.to_host(), 98.25f - 0.017f);
        }
        EXPECT_GE(ticks, 224);
        EXPECT_LE(ticks, 226);
        EXPECT_EQ(s.moby(kSmallSlider).state, dodiv_slider_state::kOpen);
        EXPECT_EQ(s.moby(kSmallSlider).position.x, dsh::w(121.0f));
        EXPECT_EQ(s.game().pending_respawn_ids[31], c.entry);
        if (c.level == 10) {
            ASSERT_EQ(s.game().level_bytes.size(), 128u);
            EXPECT_EQ(s.game().level_bytes[80], 1);
            ASSERT_EQ(s.game().change_log.size(), 1u);
            const ProgressChange& ch = s.game().change_log[0];
            EXPECT_EQ(ch.kind, ProgressKind::Flag);
            EXPECT_EQ(ch.small, 1);
            EXPECT_EQ(ch.index, 80u);
        } else {
            EXPECT_TRUE(s.game().level_bytes.size() < 81 || s.game().level_bytes[80] == 0);
            EXPECT_TRUE(s.game().change_log.empty());
        }
        // Open: held at the end whatever moves it.
        s.moby(kSmallSlider).position.y = dsh::w(50.0f);
        dodiv_slider_update(s.ctx, kSmallSlider);
        EXPECT_EQ(s.moby(kSmallSlider).position.y, dsh::w(102.0f) - dsh::w(3.75f));
        EXPECT_EQ(s.moby(kSmallSlider).pvars.size(), dodiv_slider_pvar::kBlock);
    }
}

TEST(DodivPiston, RisesAndSinksInFortyFiveScaledTicksAndRestsOneHundredTwentyAtEachEnd) {
    for (const float factor : {1.0f, 2.0f}) {
        SCOPED_TRACE(factor);
        DodivSmallRoom s;
        s.game().frame_time_factor = dsh::w(factor);
        const int scale = static_cast<int>(factor);
        std::vector<std::pair<uint8_t, int>> runs;  // (state, ticks begun in it)
        uint64_t sounds = 0;
        for (int t = 0; t < 700 * scale; ++t) {
            const uint8_t before = s.moby(kSmallPiston).state;
            dodiv_piston_update(s.ctx, kSmallPiston);
            if (runs.empty() || runs.back().first != before) runs.push_back({before, 0});
            ++runs.back().second;
            const float z = s.moby(kSmallPiston).position.z.to_host();
            EXPECT_GE(z, 8.0f);
            EXPECT_LE(z, 9.5f);
            if (before == dodiv_piston_state::kRestingHigh) {
                EXPECT_EQ(s.moby(kSmallPiston).position.z, dsh::w(9.5f));
            }
        }
        for (const SoundRequest& r : s.game().sound_requests) {
            EXPECT_EQ(r.sound, 1033u);
            EXPECT_EQ(r.moby_row, kSmallPiston);
            ++sounds;
        }
        // placed, rise, rest high, sink, rest low, rise, ...
        ASSERT_GE(runs.size(), 6u);
        EXPECT_EQ(runs[0], (std::pair<uint8_t, int>{dodiv_piston_state::kPlaced, 1}));
        for (size_t i = 1; i + 1 < runs.size(); ++i) {
            const auto [state, ticks] = runs[i];
            EXPECT_EQ(state, uint8_t(1 + (i - 1) % 4));
            if (state == dodiv_piston_state::kRestingHigh || state == dodiv_piston_state::kRestingLow)
                EXPECT_EQ(ticks, 120 * scale);
            else
                EXPECT_NEAR(ticks, 45 * scale, 1);
        }
        // One sound as each rest ends.
        uint64_t rests_ended = 0;
        for (size_t i = 1; i + 1 < runs.size(); ++i) {
            const uint8_t st = runs[i].first;
            rests_ended += st == dodiv_piston_state::kRestingHigh || st == dodiv_piston_state::kRestingLow;
        }
        EXPECT_EQ(sounds, rests_ended);
        const MobyArray& t = s.ctx.table;
        EXPECT_EQ(pvar_read_vec4(t, kSmallPiston, dodiv_piston_pvar::kStart).z, dsh::w(8.0f));
        EXPECT_EQ(pvar_read_u16(t, kSmallPiston, dodiv_piston_pvar::kFixedU16b), 5);
        EXPECT_EQ(t[kSmallPiston].pvars.at(dodiv_piston_pvar::kFixedByte), 4);
    }
}

// The headless run: the barrier loses a blast from behind at tick 100 and
// breaks at 300; the panel is marked at 50; the piston runs throughout.
struct SmallScript {
    DodivSmallRoom s;
    void tick(uint64_t t) {
        ++s.ctx.frame;
        if (t == 50) s.mark(31);
        if (t == 60) s.game().pending_respawn_ids[31] = 0;
        if (t == 100) s.blast(7, 172, -1.0f);
        if (t == 300) s.blast(8, 153, 2.0f);
        if (!s.gone(kSmallBarrier)) dodiv_small_barrier_update(s.ctx, kSmallBarrier);
        dodiv_slider_update(s.ctx, kSmallSlider);
        dodiv_piston_update(s.ctx, kSmallPiston);
    }
};

// See headless_runner.hpp; QZ_PRINT_GOLDEN=1 prints the rows.
const test::GoldenDigests kSmallGoldens[] = {
    {"SmallRun", 600, 0x238415d9d6fa896b,
     {0xaaeed61c6376cb62, 0x3a4055857dfb9cce, 0x5b4d9c9d2f7632d4, 0x131afb9c2f8fe163, 0xe0c5ac673b851949,
      0xc8753594418f379d, 0xff260f7f018c6e8c, 0xd6c5d5eb21eeeb6e, 0xf8c8d9518c424ebf, 0x29931d396870a362,
      0x15bd42bffaae2fca}},
};

auto small_build = [] { return std::make_unique<SmallScript>(); };
auto small_tick = [](std::unique_ptr<SmallScript>& f, uint64_t t) { f->tick(t); };
auto small_digest = [](Digest& d, const std::unique_ptr<SmallScript>& f) {
    for (uint64_t r : {kSmallBarrier, kSmallSlider, kSmallPiston}) {
        const MobyRecord& m = f->s.ctx.table[r];
        d.add(m.pvars, m.state, m.position, m.render_word);
    }
    const GameState& g = f->s.game();
    d.add(g.level_bytes, g.destroyed_ids.size(), g.sound_requests.size(), g.change_log.size());
    for (const DamageRecord& r : g.damage_table.records) d.add(r.target);
    for (const auto& [id, v] : g.pending_respawn_ids) d.add(id, v);
};

TEST(DodivSmallHeadless, BarrierPanelAndPistonRunAsPinned) {
    const auto digests = test::run_headless(small_build, small_tick, small_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(small_build, small_tick, small_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kSmallGoldens, "SmallRun", digests));
    SmallScript f;
    for (uint64_t t = 0; t < 600; ++t) f.tick(t);
    EXPECT_TRUE(f.s.gone(kSmallBarrier));
    EXPECT_EQ(f.s.moby(kSmallSlider).state, dodiv_slider_state::kOpen);
    EXPECT_EQ(f.s.game().damage_table.records[7].target, kSmallNoTarget);
}

}  // namespace
}  // namespace qz::game
