// The timed target group of level 13: the master's claim of its group, a hurt
// and a destroyed target, the countdown started by the first destruction and
// its tick sounds, success before expiry (a group of one at once) with the
// green and blue flash, expiry and the reset, the countdown restarted after
// success, a master whose time value is negative, and a headless run.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/timed_targets.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/unit_rows.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace ztp = zidedi_timed_targets_pvar;
namespace zts = zidedi_timed_targets_state;
namespace zte = zidedi_timed_targets_event;

// Group 0: four targets in rows 1..4; group 1: one target in row 5.
constexpr uint64_t kSolo = 5;

struct TimedTargetsRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(8, 4);
    uint64_t frame = 1;
    explicit TimedTargetsRig(int32_t time = 300, int16_t restore = 120) {
        level.game.current_level = 13;
        level.game.groups.groups = {std::vector<uint16_t>{1, 2, 3, 4}, std::vector<uint16_t>{kSolo}};
        for (uint64_t r = 1; r <= kSolo; ++r) {
            MobyRecord& m = level.table.records[r];
            m.class_id = kZidediTimedTargetClass;
            m.state = zts::kStart;
            m.group = r == kSolo ? 1 : 0;
            m.flags = 0x1000;
            m.position = {f(float(r) * 3.0f), f(0.0f), f(1.0f), f(1.0f)};
            m.pvars.assign(ztp::kBlock, 0);
            pvar_write_f32(level.table, r, ztp::kHealth, f(3.0f));
            pvar_write_u16(level.table, r, ztp::kFullHealth, 3);
            m.pvars.at(ztp::kHealth + 8) = 3;  // the heaviest weight: a hit is not a kill outright
            pvar_write_u32(level.table, r, ztp::kTime, static_cast<uint32_t>(time));
            pvar_write_u16(level.table, r, ztp::kRestore, static_cast<uint16_t>(restore));
        }
    }
    MobyRecord& m(uint64_t row) { return level.table.records[row]; }
    uint8_t byte(uint64_t row, uint64_t at) { return m(row).pvars.at(at); }
    int16_t i16(uint64_t row, uint64_t at) { return static_cast<int16_t>(pvar_read_u16(level.table, row, at)); }
    float health(uint64_t row) { return pvar_read_word(level.table, row, ztp::kHealth).to_host(); }
    void tick() {
        for (uint64_t r = 1; r <= kSolo; ++r) tick_one(r);
    }
    void tick_one(uint64_t row) {
        ServicesContext ctx = level.context(frame);
        zidedi_timed_targets_update(ctx, row);
        if (row == kSolo) ++frame;
    }
    // A shot of the hero's at the target, taken on its next tick.
    void shoot(uint64_t row, float strength) {
        ServicesContext ctx = level.context(frame);
        attack_submit(ctx, row, 0, f(strength), 0x10000, m(row).position, Ps2Vec{});
    }
    std::vector<int32_t> events_of(uint64_t row) {
        std::vector<int32_t> out;
        for (const MobyEvent& e : level.game.moby_events)
            if (e.slot == row) out.push_back(e.sound);
        return out;
    }
    std::vector<uint8_t> states() {
        std::vector<uint8_t> s;
        for (uint64_t r = 1; r <= kSolo; ++r) s.push_back(m(r).state);
        return s;
    }
};

TEST(ZidediTimedTargets, TheFirstTargetClaimsItsGroup) {
    TimedTargetsRig r;
    r.m(3).pvars.resize(100);  // its block too short when the master looks
    r.m(4).class_id = 230;     // another class in the group
    r.tick_one(1);
    EXPECT_EQ(r.byte(1, ztp::kMember), 0);
    EXPECT_EQ(r.byte(1, ztp::kMemberCount), 4) << "every listed member, itself included";
    EXPECT_EQ(pvar_read_u32(r.level.table, 1, ztp::kMaster), 2u);
    EXPECT_EQ(r.byte(2, ztp::kMember), 1);
    EXPECT_EQ(pvar_read_u32(r.level.table, 2, ztp::kMaster), 2u);
    EXPECT_EQ(r.m(3).pvars.size(), 100u);
    EXPECT_EQ(r.byte(4, ztp::kMember), 0) << "another class is not claimed";
    EXPECT_EQ(pvar_read_u32(r.level.table, 4, ztp::kMaster), 0u);
    EXPECT_EQ(r.m(1).state, zts::kArmed);
    EXPECT_EQ(r.m(2).state, zts::kStart) << "its own tick arms it";

    TimedTargetsRig whole;
    whole.tick();
    for (uint64_t row = 1; row <= 4; ++row) {
        EXPECT_EQ(whole.byte(row, ztp::kMember), row == 1 ? 0 : 1) << row;
        EXPECT_EQ(pvar_read_u32(whole.level.table, row, ztp::kMaster), 2u) << row;
    }
    EXPECT_EQ(whole.byte(kSolo, ztp::kMemberCount), 1);
    EXPECT_EQ(pvar_read_u32(whole.level.table, kSolo, ztp::kMaster), kSolo + 1);
    for (uint64_t row = 1; row <= kSolo; ++row) {
        EXPECT_EQ(whole.m(row).state, zts::kArmed) << row;
        EXPECT_EQ(whole.m(row).colour, (std::array<uint8_t, 4>{0x80, 0x80, 0x80, 0x00})) << row;
    }
}

TEST(ZidediTimedTargets, AHurtAndADestroyedTarget) {
    TimedTargetsRig r;
    r.tick();
    r.shoot(2, 1.0f);
    r.tick();
    EXPECT_EQ(r.health(2), 2.0f);
    EXPECT_EQ(r.byte(2, ztp::kFlashRed), 250);
    EXPECT_EQ(r.i16(2, ztp::kHurt), 60);
    EXPECT_EQ(r.m(2).damage_slot, 255);
    EXPECT_EQ(r.m(1).state, zts::kArmed) << "a hurt target starts nothing";
    EXPECT_TRUE(r.events_of(2).empty());
    for (int i = 0; i < 40; ++i) r.tick();  // past the hit's cooldown
    r.shoot(2, 2.0f);  // exactly the health left
    r.tick();
    EXPECT_EQ(r.health(2), 0.0f);
    EXPECT_EQ(r.byte(2, ztp::kFlashRed), 120);
    EXPECT_EQ(r.m(2).flags & 0x1000, 0);
    EXPECT_EQ(pvar_read_u16(r.level.table, 2, ztp::kDestroyed), 1);
    EXPECT_EQ(r.m(2).colour, (std::array<uint8_t, 4>{0x00, 0xff, 0x00, 0x00}));
    EXPECT_EQ(r.events_of(2), std::vector<int32_t>{zte::kDestroyed});
    EXPECT_EQ(r.m(1).state, zts::kRunning) << "the first destruction starts the master";
    EXPECT_EQ(r.byte(1, ztp::kDestroyedCount), 1);
    // A destroyed target takes no more hits.
    r.shoot(2, 5.0f);
    r.tick();
    EXPECT_NE(r.m(2).damage_slot, 255) << "left in its slot";
    EXPECT_EQ(r.byte(1, ztp::kDestroyedCount), 1);
}

TEST(ZidediTimedTargets, TickSoundsComeFasterAsTheCountdownRunsOut) {
    // With m ticks left the next tick sound comes min(45, 5 + m / 40) ticks on.
    TimedTargetsRig r(2000);
    r.tick();
    r.shoot(4, 9.0f);
    r.tick();
    ASSERT_EQ(r.m(1).state, zts::kRunning);
    EXPECT_EQ(r.i16(1, ztp::kMain), 2000) << "set from the destroyed target's time value";
    std::vector<std::pair<int32_t, int32_t>> ticks;  // (countdown at the sound, ticks since the last)
    int32_t last = 0, n = 0;
    while (r.m(1).state == zts::kRunning && n < 2100) {
        const size_t before = r.events_of(1).size();
        r.tick();
        ++n;
        const std::vector<int32_t> ev = r.events_of(1);
        if (ev.size() > before && ev.back() == zte::kTick) {
            ticks.emplace_back(r.i16(1, ztp::kMain), n - last);
            last = n;
        }
    }
    ASSERT_GT(ticks.size(), 10u);
    for (size_t k = 1; k < ticks.size(); ++k) {
        const int32_t m_prev = ticks[k - 1].first;
        const int32_t want = std::min(45, 5 + m_prev / 40);
        EXPECT_EQ(ticks[k].second, want) << "after a sound at " << m_prev;
    }
    EXPECT_EQ(ticks[1].second, 45);
    EXPECT_EQ(ticks.back().second, 5);
    EXPECT_EQ(r.m(1).state, zts::kReset);
    EXPECT_EQ(r.events_of(1).back(), zte::kExpired);
}

TEST(ZidediTimedTargets, AGroupOfOneSucceedsOnItsTick) {
    TimedTargetsRig r(300, 90);
    r.tick();
    r.shoot(kSolo, 3.0f);
    r.tick();
    EXPECT_EQ(r.m(kSolo).state, zts::kSuccess);
    EXPECT_EQ(r.byte(kSolo, ztp::kDestroyedCount), 1);
    EXPECT_EQ(r.events_of(kSolo), (std::vector<int32_t>{zte::kDestroyed, zte::kSuccess}));
    EXPECT_EQ(r.i16(kSolo, ztp::kMain), 90) << "restored for the success state";
    // The flash: blue first, green 20 ticks later, and the restored countdown runs.
    r.tick();
    EXPECT_EQ(r.m(kSolo).colour, (std::array<uint8_t, 4>{0, 0, 255, 0}));
    EXPECT_EQ(r.i16(kSolo, ztp::kMain), 89);
    for (int i = 0; i < 20; ++i) r.tick();
    EXPECT_EQ(r.m(kSolo).colour, (std::array<uint8_t, 4>{0, 255, 0, 0}));
    for (int i = 0; i < 20; ++i) r.tick();
    EXPECT_EQ(r.m(kSolo).colour, (std::array<uint8_t, 4>{0, 0, 255, 0}));
    // Run out: reset, then armed again with full health and the rest colour.
    for (int i = 0; i < 200 && r.m(kSolo).state == zts::kSuccess; ++i) r.tick();
    EXPECT_EQ(r.m(kSolo).state, zts::kReset);
    EXPECT_EQ(r.events_of(kSolo).back(), zte::kExpired);
    r.tick();
    EXPECT_EQ(r.m(kSolo).state, zts::kArmed);
    EXPECT_EQ(r.health(kSolo), 3.0f);
    EXPECT_EQ(pvar_read_u16(r.level.table, kSolo, ztp::kDestroyed), 0);
    EXPECT_EQ(r.m(kSolo).colour, (std::array<uint8_t, 4>{0x80, 0x80, 0x80, 0x00}));
    // The hit's cooldown, stopped while the group was not armed, runs out first.
    r.shoot(kSolo, 3.0f);
    r.tick();
    EXPECT_EQ(r.m(kSolo).state, zts::kArmed) << "a hit inside the cooldown does nothing";
    for (int i = 0; i < 30; ++i) r.tick();
    r.shoot(kSolo, 3.0f);
    r.tick();
    EXPECT_EQ(r.m(kSolo).state, zts::kSuccess) << "played again";
}

TEST(ZidediTimedTargets, AllFourBeforeExpiryOrTheGroupResets) {
    struct Case {
        const char* what;
        int32_t shots, gap;  // targets shot (rows 1 on), ticks after each shot
        uint8_t end;
    };
    // A countdown of 300 ticks from the first shot.
    const Case cases[] = {{"all four in time", 4, 50, zts::kSuccess}, {"three, too slowly", 3, 110, zts::kArmed}};
    for (const Case& c : cases) {
        TimedTargetsRig r(300);
        r.tick();
        for (int32_t k = 0; k < c.shots; ++k) {
            r.shoot(uint64_t(1 + k), 5.0f);
            for (int32_t i = 0; i < c.gap; ++i) r.tick();
        }
        for (uint64_t row = 1; row <= 4; ++row) EXPECT_EQ(r.m(row).state, c.end) << c.what << " row " << row;
        const std::vector<int32_t> ev = r.events_of(1);
        ASSERT_FALSE(ev.empty());
        EXPECT_EQ(ev.front(), zte::kDestroyed) << c.what;
        EXPECT_EQ(std::count(ev.begin(), ev.end(), zte::kExpired), c.end == zts::kArmed ? 1 : 0) << c.what;
        EXPECT_EQ(std::count(ev.begin(), ev.end(), zte::kSuccess), c.end == zts::kSuccess ? 1 : 0) << c.what;
        if (c.end == zts::kArmed) {
            EXPECT_EQ(ev.back(), zte::kExpired) << c.what;
            for (uint64_t row = 1; row <= 4; ++row) {
                EXPECT_EQ(r.health(row), 3.0f) << "full again, row " << row;
                EXPECT_EQ(pvar_read_u16(r.level.table, row, ztp::kDestroyed), 0) << row;
            }
        }
    }
}

TEST(ZidediTimedTargets, ANegativeTimeValueNeverExpires) {
    TimedTargetsRig r(-1);
    r.tick();
    r.shoot(2, 5.0f);
    for (int i = 0; i < 1000; ++i) r.tick();
    EXPECT_EQ(r.m(1).state, zts::kRunning);
    EXPECT_EQ(r.i16(1, ztp::kMain), 0) << "never set: the master's value is not above 0";
    EXPECT_EQ(r.events_of(1), std::vector<int32_t>{});
}

TEST(ZidediTimedTargets, TheRegistryRowRunsTheTargets) {
    EXPECT_EQ(test::only_row_routine("U462 231"), &zidedi_timed_targets_update);
}

// ---- Headless ----------------------------------------------------------------------

// The group of four: two targets shot (the countdown expires and the group
// resets), then all four in time (success, whose restored countdown expires
// in turn), then one more that is left to expire; the group of one shot
// every 250 ticks. 900 ticks.
struct TargetsRun {
    TimedTargetsRig rig{240, 150};
    void tick(uint64_t t) {
        if (t == 10) rig.shoot(1, 4.0f);
        if (t == 110) rig.shoot(2, 4.0f);
        if (t >= 300 && t <= 360 && t % 20 == 0) rig.shoot(1 + (t - 300) / 20, 4.0f);
        if (t == 600) rig.shoot(3, 4.0f);
        if (t % 250 == 100) rig.shoot(kSolo, 4.0f);
        rig.tick();
    }
};

void targets_digest(Digest& d, const std::unique_ptr<TargetsRun>& r) {
    for (const MobyRecord& m : r->rig.level.table.records)
        d.add(m.state, m.colour, m.flags, m.pvars, m.damage_slot);
    for (const MobyEvent& e : r->rig.level.game.moby_events) d.add(e.slot, e.sound, e.frame);
    d.add(r->rig.level.seed);
}

const test::GoldenDigests kTargetsGoldens[] = {
    {"ZidediTimedTargets", 900, 0x83b88ce34e5a3086,
     {0x92f901e32802542f, 0x55bacc1499b3e0b4, 0x194d202dcf4f4074, 0x0e9ce9bfd8118ae6, 0x367b6f76fa4f7929,
      0x4efd174d8464a4cd, 0x7c88f3160220c863, 0xc38030caefe9f851, 0xe1f18ea5cf135175, 0x98f8ce2aa1311af6,
      0x4ba3a270b258ac08, 0x40e4ab72825b3b29, 0x50866bc16c28c5a3, 0xa24146df83b8745a, 0xeccd27c3d7bff303,
      0x579936425cca7109}},
};

TEST(ZidediTimedTargetsHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<TargetsRun>(); };
    const auto tick = [](std::unique_ptr<TargetsRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, targets_digest, 900);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, targets_digest, 900)));
    EXPECT_TRUE(test::matches_golden(kTargetsGoldens, "ZidediTimedTargets", digests));
    TargetsRun run;
    int successes = 0, expiries = 0;
    for (uint64_t t = 0; t < 900; ++t) run.tick(t);
    for (const MobyEvent& e : run.rig.level.game.moby_events) {
        if (e.slot != 1) continue;
        successes += e.sound == zte::kSuccess;
        expiries += e.sound == zte::kExpired;
    }
    EXPECT_EQ(successes, 1);
    EXPECT_EQ(expiries, 3);
}

}  // namespace
}  // namespace qz::game
