// The gadgetbot's shared routines: the target filter, the scoring and its
// eight kept targets, the votes and the crews with their spread, the bots
// that take part, region tracking and steering, the spark burst's draws,
// the glow and its one request per group and frame, the angle step; and a
// headless run of assignments, glows and bursts.
#include "qz-game/src/moby_update/classes/units/shared/gadgetbot_targets.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <vector>

#include "qz-game/src/core/digest.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/shared/gadgetbot_pvars.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/tests/support/bot_room.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game {
namespace {

namespace pv = gadgetbot_pvar;
// Two different target classes, so that the tests do not depend on one class id.
constexpr uint16_t kCrate = 1015, kDock = 945;
constexpr float kDeg = 0.017453292f;

// Links are stored as row plus one, so that 0 can mean no link: row 2 is kept as 3.
uint32_t link(uint64_t row) { return static_cast<uint32_t>(row + 1); }

// A moby passes if its template_byte is set and its class has a spawn template of the right kind.
// Row 2 fails the first test, row 3 has kind 4, and row 5 has no class record to look up, which
// must count as a refusal and not as an error.
TEST(GadgetbotTargets, TheFilterKeepsSetTargetBytesOfKindFive) {
    test::BotRoom r(6);
    r.target(1, kCrate, 100, 100);
    r.target(2, kCrate, 101, 100);
    r.moby(2).template_byte = 0;
    r.target(3, 1301, 102, 100);
    MobySpawnTemplate kind4;
    kind4.kind_word = 0x104;
    r.level.level.classes->templates[1301] = kind4;
    r.target(4, kDock, 103, 100);
    r.moby(5).class_id = 77;  // no class record at all
    r.moby(5).template_byte = 1;
    r.target(6, kDock, 104, 100);
    // Handed over in falling order, so that a filter which sorted its result or walked the table
    // would be caught.
    const std::vector<uint64_t> all{6, 5, 4, 3, 2, 1};
    EXPECT_EQ(gadgetbot_target_filter(r.ctx, all), (std::vector<uint64_t>{6, 4, 1})) << "in the list's order";
}

// Row 1 comes last although it is first in the table, because members of a group follow all the
// ungrouped mobys. Rows 3 and 4 are missing for their flags alone; otherwise they are set up like
// rows 2 and 5.
TEST(GadgetbotTargets, TheCandidatesAreTheUpdateOrdersFlaggedMobys) {
    test::BotRoom r(5);
    r.bot(1, 100, 100);
    r.target(2, kCrate, 102, 100);
    r.target(3, kCrate, 104, 100);
    r.moby(3).flags = 0x1000 | 0x2;  // left out of the update order
    r.target(4, kCrate, 106, 100);
    r.moby(4).flags = 0;  // no candidate flag
    r.target(5, kCrate, 108, 100);
    // The ungrouped in table order, then the members of the bots' group.
    EXPECT_EQ(gadgetbot_candidate_list(r.ctx), (std::vector<uint64_t>{2, 5, 1}));
}

// Bots 1.. in a row; the targets after them.
struct Crew {
    const char* what;
    int bots;
    // No value means a target without a crew header, which still takes one bot. That differs from
    // a header with 0 or a negative number, which takes none.
    std::optional<int16_t> capacity;
    // The length of this list is also the expected crew size.
    std::vector<float> spread_degrees;  // by the crew's order, the best score first
};

TEST(GadgetbotTargets, ACrewUpToTheCapacitySpreadsAroundItsTarget) {
    // Neighbours stand 30 degrees apart, centred on 0: two bots get -15 and 15, three get -30, 0
    // and 30. Five would span 4 * 30 = 120, which is cut to 100 and leaves steps of 25. The span
    // follows the bots actually seated, not the capacity, as the rows with 3 seats for 2 bots and
    // 6 seats for 5 bots show.
    const Crew cases[] = {
        {"no header: one bot", 3, std::nullopt, {0}},
        {"capacity 0: none", 3, 0, {}},
        {"capacity -2: none", 3, -2, {}},
        {"capacity 1", 3, 1, {0}},
        {"capacity 3 of 3 bots", 3, 3, {-30, 0, 30}},
        {"capacity 3 of 2 bots", 2, 3, {-15, 15}},
        {"five bots, the span capped at 100 degrees", 5, 6, {-50, -25, 0, 25, 50}},
    };
    for (const Crew& c : cases) {
        SCOPED_TRACE(c.what);
        test::BotRoom r(c.bots + 1);
        // Bot k sits 1 + k units west of the target: bot 1 scores best.
        for (int k = 1; k <= c.bots; ++k) r.bot(k, 110.0f - float(k), 100);
        const uint64_t t = c.bots + 1;
        r.target(t, kCrate, 110, 100, c.capacity);
        r.ctx.frame = 77;
        gadgetbot_assign_targets(r.ctx);
        for (int k = 1; k <= c.bots; ++k) {
            // Bot 1 is nearest and so seated first. With a capacity of 1, bot 1 alone is crew and
            // bots 2 and 3 must show no trace of a target.
            const bool crew = size_t(k) <= c.spread_degrees.size();
            EXPECT_EQ(r.u32(k, pv::kTargetLink), crew ? link(t) : 0u) << "bot " << k;
            EXPECT_EQ(r.u32(k, pv::kOfferedLink), crew ? link(t) : 0u);
            EXPECT_EQ(r.u16(k, pv::kOffered), crew ? 1 : 0);
            // The pending mark, the frame stamp and the scored count are written for bots left
            // without a seat too, since scoring comes before the seats are handed out.
            EXPECT_EQ(r.u16(k, pv::kPending), 1);
            EXPECT_EQ(r.u32(k, pv::kAssignFrame), 77u);
            EXPECT_EQ(r.u16(k, pv::kScoredCount), 1);
            if (crew) { EXPECT_NEAR(r.f(k, pv::kApproachAngle), c.spread_degrees[k - 1] * kDeg, 2e-6f); }
        }
    }
}

TEST(GadgetbotTargets, TheCrewHeaderIsReadOnlyWhereTheBlockHoldsIt) {
    // The header at offset 8 names three seats; the block must hold the
    // 32 bytes from there on, and the flag 0x20 must be set.
    struct Case {
        const char* what;
        // The header needs bytes 8 to 39, so a block of 40 is just enough and 39 is one short.
        // When the header cannot be read the target falls back to a crew of one, as if it had
        // none.
        size_t block;
        int32_t offset;
        bool flagged;
        int crew;
    };
    const Case cases[] = {
        {"the block holds it", 40, 8, true, 3},
        {"one byte short", 39, 8, true, 1},
        {"a negative offset", 48, -4, true, 1},
        {"no header flag", 48, 8, false, 1},
        {"a block too short for the offset word", 3, 8, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::BotRoom r(4);
        for (int k = 1; k <= 3; ++k) r.bot(k, 110.0f - float(k), 100);
        r.target(4, kCrate, 110, 100, int16_t{3});
        if (!c.flagged) r.moby(4).flags &= ~0x20;
        // Written before the block is cut, because the last case leaves three bytes, too few for
        // this four-byte word.
        r.set_u32(4, 0, uint32_t(c.offset));
        // Cuts or lengthens the block after the header is in place, so the size is all that
        // differs between the first two cases.
        r.moby(4).pvars.resize(c.block);
        gadgetbot_assign_targets(r.ctx);
        int crew = 0;
        for (int k = 1; k <= 3; ++k) crew += r.u32(k, pv::kTargetLink) == link(4) ? 1 : 0;
        EXPECT_EQ(crew, c.crew);
    }
}

TEST(GadgetbotTargets, TheEightLowestScoresAreKeptInOrder) {
    // Nine targets east of the bot at 1..9 units; the view looks along +x,
    // so each score is its distance. Two more at the same distance, either
    // side of the axis, score the same: the earlier candidate stays first.
    test::BotRoom r(12);
    r.bot(1, 100, 100);
    // The farthest target gets the lowest row, which makes the table order the reverse of the
    // score order, so the right result cannot come from leaving the list unsorted.
    for (int k = 0; k < 9; ++k) r.target(2 + k, kCrate, 109.5f - float(k), 100);
    r.target(11, kCrate, 103, 101);
    r.target(12, kCrate, 103, 99);
    gadgetbot_assign_targets(r.ctx);
    ASSERT_EQ(r.u16(1, pv::kScoredCount), 8);
    // Straight ahead the scores are 1.5 for row 10, 2.5 for row 9 and so on up to 6.5 for row 5.
    // The pair off the axis is 3.16 away and turned by 0.322, which makes 13 * 0.322 + 3.16 =
    // 7.35. That beats row 4 at 7.5, so rows 4, 3 and 2 are the ones dropped.
    const std::vector<uint64_t> order{10, 9, 8, 7, 6, 5, 11, 12};
    for (size_t k = 0; k < 8; ++k) {
        EXPECT_EQ(r.u32(1, pv::kScoredLinks + 4 * k), link(order[k])) << "place " << k;
        if (k > 0) { EXPECT_LE(r.f(1, pv::kScores + 4 * (k - 1)), r.f(1, pv::kScores + 4 * k)); }
    }
    EXPECT_FLOAT_EQ(r.f(1, pv::kScores), 1.5f);
    // Compared for exact equality, since a tie is what makes the earlier candidate, row 11, stay
    // ahead of row 12. Offsets 24 and 28 are places 6 and 7.
    EXPECT_EQ(r.f(1, pv::kScores + 24), r.f(1, pv::kScores + 28)) << "the mirrored pair scores the same";
}

TEST(GadgetbotTargets, WhatScoresAndWhatIsOutOfReach) {
    struct Case {
        const char* what;
        // The bot stands at height 8, so a tz of 9 is the highest step still accepted and 9.01 is
        // just past it.
        float tx, ty, tz;
        uint16_t offered;  // the bot's 0x198
        bool blocker;      // a solid moby half-way
        bool scored;
        // A value of -1 marks a target that must score but whose exact score is not checked.
        float score;  // when scored and known
    };
    // Both reach limits include their end: 12 and 5 score, 12.01 does not. Directly behind the
    // bot, the view and the heading are each off by half a turn, so the score is (3 + 10) *
    // 3.14159 + 4, about 44.84.
    const Case cases[] = {
        {"ahead, 4 away", 104, 100, 8, 0, false, true, 4.0f},
        {"12 away", 112, 100, 8, 0, false, true, 12.0f},
        {"past 12", 112.01f, 100, 8, 0, false, false, 0},
        {"offered once: 5 at most", 106, 100, 8, 1, false, false, 0},
        {"offered once, 5 away", 105, 100, 8, 1, false, true, 5.0f},
        {"a step up of 1", 104, 100, 9, 0, false, true, -1},
        {"more than 1 up", 104, 100, 9.01f, 0, false, false, 0},
        {"behind: the view and heading weigh the turn", 96, 100, 8, 0, false, true,
         3.0f * 3.1415927f + 10.0f * 3.1415927f + 4.0f},
        {"a moby in the way", 104, 100, 8, 0, true, false, 0},
        {"beyond the wall", 100, 163, 8, 0, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::BotRoom r(3);
        // For the wall case the bot is moved to y = 157. The target at 163 is then 6 away, well
        // within reach, so the wall between them is the one reason left to refuse it.
        r.bot(1, 100, c.ty > 160 ? 157 : 100);
        r.set_u16(1, pv::kOffered, c.offered);
        r.target(2, kCrate, c.tx, c.ty, std::nullopt, c.tz);
        // The solid panel stands at x = 102, midway between the bot at 100 and the target at 104,
        // so it cuts the line between them.
        if (c.blocker) r.panel(3, 102, 100);
        gadgetbot_assign_targets(r.ctx);
        EXPECT_EQ(r.u16(1, pv::kScoredCount), c.scored ? 1 : 0);
        EXPECT_EQ(r.u32(1, pv::kTargetLink), c.scored ? link(2) : 0u);
        if (c.scored && c.score >= 0) { EXPECT_NEAR(r.f(1, pv::kScores), c.score, 1e-5f); }
    }
}

TEST(GadgetbotTargets, AnUnshadowedTargetCostsTen) {
    test::BotRoom r(2);
    r.bot(1, 100, 100);
    r.target(2, kCrate, 103, 100);
    // These two fields make the target count as unshadowed. It lies straight ahead, so the turn
    // adds nothing and the score is the distance 3 plus 10.
    r.moby(2).always_active = 0;
    r.moby(2).activation_distance = 255;
    gadgetbot_assign_targets(r.ctx);
    EXPECT_FLOAT_EQ(r.f(1, pv::kScores), 13.0f);
}

// A bot takes part in state 5 with sub-state 1 or 4, and only if its present target is gone. A
// link to a removed or freed moby, or past the table's end, counts as no target; a live one keeps
// the bot out.
TEST(GadgetbotTargets, OnlyFreeWorkingBotsTakePart) {
    struct Case {
        const char* what;
        uint8_t state, sub_state;
        int64_t target;  // the bot's link: -1 none, else a row
        uint8_t target_state;
        size_t block;
        bool takes_part;
    };
    const Case cases[] = {
        {"free", 5, 1, -1, 1, 912, true},
        {"idle", 5, 4, -1, 1, 912, true},
        {"striking", 5, 2, -1, 1, 912, false},
        {"following", 3, 1, -1, 1, 912, false},
        {"a live target", 5, 1, 3, 1, 912, false},
        {"a removed target", 5, 1, 3, moby_state::kRemovedStatic, 912, true},
        {"a freed target", 5, 1, 3, moby_state::kRemoved, 912, true},
        {"a link past the table", 5, 1, 99, 1, 912, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::BotRoom r(3);
        r.bot(1, 100, 100);
        r.moby(1).state = c.state;
        r.moby(1).scene_state = c.sub_state;
        r.target(2, kCrate, 103, 100);
        r.moby(3).class_id = 300;
        r.moby(3).state = c.target_state;
        // Turns the row into its stored form, with -1 becoming the 0 that means no link.
        const uint32_t old = c.target < 0 ? 0 : link(uint64_t(c.target));
        r.set_u32(1, pv::kTargetLink, old);
        // Any frame but 0 will do: the stamp field reads 0 on a bot that was passed over, so 5
        // tells the two apart.
        r.ctx.frame = 5;
        gadgetbot_assign_targets(r.ctx);
        EXPECT_EQ(r.u32(1, pv::kAssignFrame), c.takes_part ? 5u : 0u);
        // A bot that is passed over must keep its old link as it was, not have it cleared.
        EXPECT_EQ(r.u32(1, pv::kTargetLink), c.takes_part ? link(2) : old);
    }
}

TEST(GadgetbotTargets, ABotWithoutTargetsIsStampedAndKeepsItsOfferedMark) {
    for (const uint16_t offered : {uint16_t{0}, uint16_t{1}}) {
        test::BotRoom r(2);
        r.bot(1, 100, 100);
        r.set_u16(1, pv::kOffered, offered);
        // A leftover link to row 1, put there so that the clearing can be seen.
        r.set_u32(1, pv::kOfferedLink, 2);
        r.ctx.frame = 9;
        gadgetbot_assign_targets(r.ctx);
        EXPECT_EQ(r.u32(1, pv::kTargetLink), 0u);
        EXPECT_EQ(r.u32(1, pv::kOfferedLink), 0u);
        // The mark has to outlive an assignment without targets, because it shortens the bot's
        // reach from 12 to 5 the next time targets are scored.
        EXPECT_EQ(r.u16(1, pv::kOffered), offered);
        EXPECT_EQ(r.u16(1, pv::kPending), 1);
        EXPECT_EQ(r.u32(1, pv::kAssignFrame), 9u);
    }
}

TEST(GadgetbotTargets, TheMostVotedTargetIsCrewedFirst) {
    // Bots 1 and 2 both rank target 3 first and 4 second; each takes one
    // bot. Target 3 goes to bot 2 (nearer), target 4 to bot 1 although bot 1
    // scored 4 worse than bot 2 did.
    test::BotRoom r(4);
    // Both bots give target 3 eight votes and target 4 seven, so the tallies are 16 and 14. Target
    // 3 chooses first and takes bot 2, at a distance of 2 against 4; bot 1 is all that is left for
    // target 4, at 6.5 against the 4.5 of bot 2.
    r.bot(1, 100, 100);
    r.bot(2, 102, 100);
    r.target(3, kCrate, 104, 100, 1);
    r.target(4, kCrate, 106.5f, 100, 1);
    gadgetbot_assign_targets(r.ctx);
    EXPECT_EQ(r.u32(2, pv::kTargetLink), link(3));
    EXPECT_EQ(r.u32(1, pv::kTargetLink), link(4));
}

TEST(GadgetbotTargets, SixteenFirstVotesWrapTheSignedTally) {
    // Sixteen bots rank target 17 first (16 x 8 = 128 wraps to -128) and 18
    // second (112): 18 is crewed first; the next pick finds the taken
    // entry's -1 above -128 and crews 18 again, so 17 gets nobody.
    test::BotRoom r(18);
    // The bots stand at x = 100.1 to 101.6, all west of both targets and within reach, so they
    // agree on the ranking and bot 16 has the lowest score for either target.
    for (int k = 1; k <= 16; ++k) r.bot(k, 100.0f + 0.1f * float(k), 100);
    r.target(17, kCrate, 103.7f, 100, 1);
    r.target(18, kCrate, 104.7f, 100, 1);
    gadgetbot_assign_targets(r.ctx);
    // Bots by the link they ended up with. Looking up a target nobody was sent to gives 0, which
    // the check on row 17 needs.
    std::map<uint32_t, int> crews;
    for (int k = 1; k <= 16; ++k) ++crews[r.u32(k, pv::kTargetLink)];
    // Each target has one seat, but row 18 is picked in both rounds and seats one more bot each
    // time. A tally wider than 8 bits would give one bot to each target, so the width must be
    // kept.
    EXPECT_EQ(crews[link(18)], 2);
    EXPECT_EQ(crews[link(17)], 0);
    EXPECT_EQ(r.u32(16, pv::kTargetLink), link(18)) << "the nearest bot first";
}

// The plain model of one assignment over an open floor: every bot's scored
// targets sorted (stable) by score, the best 8 kept; votes summed in 8-bit
// wrapping arithmetic; the targets taken greedily by tally, each crewed by
// its lowest-scoring bots still unoffered.
struct ModelBot {
    // Pairs of score and target row, with the score first for the sort.
    std::vector<std::pair<float, uint64_t>> scored;
};

// Recomputes an assignment from positions and headings alone and returns the target row per seated
// bot; a bot without a seat is missing from the map. It knows nothing of heights, obstacles or the
// shortened reach, so it fits flat open rooms with bots that were not offered a target before.
std::map<uint64_t, uint64_t> model_assign(const test::BotRoom& r, const std::vector<uint64_t>& bots,
                                          const std::vector<uint64_t>& targets,
                                          const std::map<uint64_t, int>& capacity) {
    const MobyArray& t = r.level.level.play->tick.mobys;
    std::vector<ModelBot> model(bots.size());
    for (size_t i = 0; i < bots.size(); ++i) {
        const MobyRecord& b = t[bots[i]];
        for (const uint64_t g : targets) {
            const MobyRecord& m = t[g];
            const float dx = m.position.x.to_host() - b.position.x.to_host();
            const float dy = m.position.y.to_host() - b.position.y.to_host();
            const float d = host::sqrt_f32(dx * dx + dy * dy);
            if (d > 12.0f) continue;
            const float a = host::atan2_f32(dy, dx);
            // The difference of two angles can exceed half a turn and is then taken the other way
            // round: 3.0 against -3.0 gives 6.0, which becomes 6.283 - 6.0 = 0.283.
            float turn = std::fabs(a - b.rotation.z.to_host());
            if (turn > 3.1415927f) turn = 6.2831855f - turn;
            // The view is taken to look along +x, so the angle to the target is itself the
            // deviation from the view.
            float view = std::fabs(a);
            if (view > 3.1415927f) view = 6.2831855f - view;
            model[i].scored.push_back({3.0f * view + 10.0f * turn + d, g});
        }
        // The sort must be stable: among equal scores the earlier candidate stays in front, which
        // decides both who is kept among the 8 and how many votes it gets.
        std::stable_sort(model[i].scored.begin(), model[i].scored.end(),
                         [](const auto& x, const auto& y) { return x.first < y.first; });
        if (model[i].scored.size() > 8) model[i].scored.resize(8);
    }
    // Kept in the order in which the targets are first met, since max_element returns the first of
    // several equal tallies. A sorted container would settle ties differently.
    std::vector<std::pair<uint64_t, int8_t>> votes;
    for (const ModelBot& b : model)
        for (size_t k = 0; k < b.scored.size(); ++k) {
            auto it = std::find_if(votes.begin(), votes.end(), [&](auto& v) { return v.first == b.scored[k].second; });
            // First place is worth 8 votes and eighth place 1. The sum is cut back to 8 signed
            // bits at each step, so 120 + 8 becomes -128.
            if (it == votes.end()) votes.push_back({b.scored[k].second, int8_t(8 - k)});
            else it->second = int8_t(it->second + int8_t(8 - k));
        }
    std::map<uint64_t, uint64_t> offered;
    // As many rounds as there are targets with votes. A finished target is not removed but set to
    // -1, so it can be chosen again when the tallies left have wrapped below that.
    for (size_t round = 0; round < votes.size(); ++round) {
        auto best = std::max_element(votes.begin(), votes.end(), [](auto& x, auto& y) { return x.second < y.second; });
        best->second = -1;
        const uint64_t g = best->first;
        // The number of seats must be known for each target that got votes; at() throws for one
        // missing from the map.
        for (int seat = 0; seat < capacity.at(g); ++seat) {
            std::optional<size_t> who;
            float low = 0;
            for (size_t i = 0; i < bots.size(); ++i) {
                // A bot already seated is skipped, so it gets one target even if several rank it
                // best.
                if (offered.count(bots[i])) continue;
                for (const auto& s : model[i].scored)
                    if (s.second == g && (!who || s.first < low)) who = i, low = s.first;
            }
            // No free bot has this target among its kept eight; further seats would stay empty as
            // well.
            if (!who) break;
            offered[bots[*who]] = g;
        }
    }
    return offered;
}

TEST(GadgetbotTargets, AgreesWithThePlainModelOnRandomRooms) {
    // A fixed seed, so a failing room number can be run again with the same library.
    std::mt19937 gen(120);
    // Places spread over 40 by 40 units against a reach of 12, so many pairs are too far apart and
    // some bots end up with nothing.
    std::uniform_real_distribution<float> at(90.0f, 130.0f), turn(-3.0f, 3.0f);
    std::uniform_int_distribution<int> count(1, 12), seats(0, 3);
    for (int room = 0; room < 60; ++room) {
        SCOPED_TRACE(room);
        const int nb = count(gen), nt = count(gen);
        test::BotRoom r(nb + nt);
        std::vector<uint64_t> bots, targets;
        std::map<uint64_t, int> capacity;
        for (int k = 0; k < nb; ++k) {
            const uint64_t row = 1 + k;
            r.bot(row, at(gen), at(gen));
            r.moby(row).rotation.z = formats::Ps2Float::from_host(turn(gen));
            bots.push_back(row);
        }
        for (int k = 0; k < nt; ++k) {
            const uint64_t row = 1 + nb + k;
            const int c = seats(gen);
            // A drawn 3 stands for a target without a header. It is entered as one seat for the
            // model, matching what the assignment gives such a target.
            r.target(row, kCrate, at(gen), at(gen), c == 3 ? std::nullopt : std::optional<int16_t>(int16_t(c)));
            capacity[row] = c == 3 ? 1 : c;
            targets.push_back(row);
        }
        gadgetbot_assign_targets(r.ctx);
        // The model reads the room after the assignment has run, so it counts on positions and
        // headings being left as they were.
        const std::map<uint64_t, uint64_t> model = model_assign(r, bots, targets, capacity);
        for (const uint64_t b : bots) {
            const auto it = model.find(b);
            EXPECT_EQ(r.u32(b, pv::kTargetLink), it == model.end() ? 0u : link(it->second)) << "bot " << b;
        }
    }
}

// Regions for level 10: region 0 the square 90..110, region 1 the square
// 100..120 (both solid), region 2 far off.
void square(GameState& g, size_t n, float x0, float y0, float x1, float y1) {
    // Grows the table when needed; regions may be added in any order, and those skipped stay
    // empty.
    if (g.path_table.size() <= n) g.path_table.resize(n + 1);
    const Ps2Float solid = test::f32(1.0f);
    // Five points for four corners: the first is repeated at the end so that the last wall is
    // closed too. The fourth component marks each point as solid.
    g.path_table[n] = {{test::f32(x0), test::f32(y0), {}, solid}, {test::f32(x1), test::f32(y0), {}, solid},
                       {test::f32(x1), test::f32(y1), {}, solid}, {test::f32(x0), test::f32(y1), {}, solid},
                       {test::f32(x0), test::f32(y0), {}, solid}};
}

// The bot and the hero both stand where the squares 0 and 1 overlap. The slots hold the regions 0,
// 2 and 1, so slot and region numbers differ from the second slot on and mixing them up shows.
struct RegionRoom : test::BotRoom {
    RegionRoom() : BotRoom(1) {
        game().current_level = 10;
        square(game(), 0, 90, 90, 110, 110);
        square(game(), 1, 100, 100, 120, 120);
        square(game(), 2, 300, 300, 310, 310);
        bot(1, 105, 105);
        set_u32(1, pv::kRegionCount, 3);
        set_u32(1, pv::kRegionIds, 0);
        set_u32(1, pv::kRegionIds + 4, 2);
        set_u32(1, pv::kRegionIds + 8, 1);
        // The slots not in use hold -1; the steering test below uses slot 4 for its negative
        // region id.
        for (uint64_t n = 3; n < 16; ++n) set_u32(1, pv::kRegionIds + 4 * n, 0xffffffffu);
        // -1 here means that no region has a list of points to steer by, so the steering can only
        // return the goal itself.
        for (uint64_t n = 0; n < 16; ++n) set_u32(1, pv::kRegionPoints + 4 * n, 0xffffffffu);
        ctx.hero.position = test::vec(106, 106, 8);
    }
};

TEST(GadgetbotRegions, TheLastSlotHoldingHeroAndBotIsTracked) {
    struct Case {
        const char* what;
        uint32_t level;
        int32_t count;
        float hero_x;
        int32_t slot;
    };
    // With the hero at x = 106 both overlapping squares hold the pair, and slot 2 wins over slot
    // 0. At 95 the hero is inside region 0 alone, at 150 in none, which gives -1. With a single
    // slot in use the answer is -1 even though that slot would match.
    const Case cases[] = {
        {"both squares hold both: the last wins", 10, 3, 106, 2},
        {"the hero only in the first", 10, 3, 95, 0},
        {"the hero in neither", 10, 3, 150, -1},
        {"fewer than two slots in use", 10, 1, 106, -1},
        {"level 6 keeps its slot", 6, 3, 106, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RegionRoom r;
        r.game().current_level = c.level;
        r.set_u32(1, pv::kRegionCount, uint32_t(c.count));
        // 7 is a result that no search here could give, so it shows whether the slot was written
        // or left alone, as on level 6.
        r.set_u32(1, pv::kRegionSlot, 7);
        r.ctx.hero.position.x = test::f32(c.hero_x);
        gadgetbot_track_region(r.ctx, 1);
        EXPECT_EQ(int32_t(r.u32(1, pv::kRegionSlot)), c.slot);
    }
}

TEST(GadgetbotRegions, SteeringKeepsTheBotOffTheWallsOfItsRegion) {
    RegionRoom r;
    // The goal lies outside the region, whose east wall is at x = 110. Steering returns it
    // unchanged in all the steps below; what varies is whether the bot itself gets pushed.
    const Ps2Vec goal = test::vec(130, 105, 8);
    // No slot: the goal, the bot stays.
    EXPECT_EQ(gadgetbot_steer_point(r.ctx, 1, goal), goal);
    EXPECT_EQ(r.moby(1).position, test::vec(105, 105, 8));
    // Slot 0 (region 0), no point list: the goal; the bot 0.05 from the
    // east wall is pushed out to 0.17 from it.
    r.set_u32(1, pv::kRegionSlot, 0);
    r.moby(1).position = test::vec(109.95f, 105, 8);
    EXPECT_EQ(gadgetbot_steer_point(r.ctx, 1, goal), goal);
    // The bot started at 109.95 and ends near 109.83. The push goes straight away from the wall,
    // so y keeps its exact value.
    EXPECT_NEAR(r.moby(1).position.x.to_host(), 110.0f - 0.17f, 1e-4f);
    EXPECT_EQ(r.moby(1).position.y, test::f32(105));
    // A slot whose region id is negative: the goal, no push.
    r.set_u32(1, pv::kRegionSlot, 4);
    r.moby(1).position = test::vec(109.95f, 105, 8);
    EXPECT_EQ(gadgetbot_steer_point(r.ctx, 1, goal), goal);
    EXPECT_EQ(r.moby(1).position.x, test::f32(109.95f));
    // Slot 16 is no slot.
    r.set_u32(1, pv::kRegionSlot, 16);
    EXPECT_EQ(gadgetbot_steer_point(r.ctx, 1, goal), goal);
    EXPECT_EQ(r.moby(1).position.x, test::f32(109.95f));
}

TEST(GadgetbotSparks, NineSparksOfThirteenDrawsEach) {
    for (const bool with_particles : {true, false}) {
        SCOPED_TRACE(with_particles);
        test::BotRoom r(1);
        ParticleSystem particles;
        // Without a particle system nothing is spawned, yet the same number of draws must be made.
        // Otherwise the random sequence, and with it the rest of the game, would depend on whether
        // particles are present.
        r.ctx.particles = with_particles ? &particles : nullptr;
        const uint32_t before = r.ctx.seed;
        const Ps2Vec p{test::f32(100), test::f32(100), test::f32(8), test::f32(0.75f)};
        const Ps2Vec last = gadgetbot_spark_burst(r.ctx, p, {});
        // Nine sparks at 13 draws each make 117.
        EXPECT_EQ(test::steps_between(before, r.ctx.seed), 9 * 13);
        EXPECT_EQ(last.w, p.w);
        // The last spark's place is returned: up to 0.25 to either side of the given point and up
        // to 0.5 above it, with the fourth component passed through unchanged.
        EXPECT_GE(last.x.to_host(), 99.75f);
        EXPECT_LE(last.x.to_host(), 100.25f);
        EXPECT_GE(last.z.to_host(), 8.0f);
        EXPECT_LT(last.z.to_host(), 8.5f);
        if (with_particles) { EXPECT_EQ(particles.created_count, 9u); }
    }
}

TEST(GadgetbotSparks, WhatEachSparkIsGiven) {
    // Through the particle fake: the size pair g x 0.07 and g x 0.7, the
    // rate, a life of 15 to 30 frames, a colour of 64..255 per channel with
    // alpha 0x7f, no spin, a sign of +1 or -1 (both over a few bursts), and
    // a velocity that rises by 1/24 to 1/12 a tick; a start velocity along x
    // is cut to a length below 1/60.
    test::BotRoom r(1);
    ParticleSystem particles;
    // Puts the fake in place of the real spawning, so the values handed over can be read back from
    // fills53.
    r.run.install(r.ctx, &particles);
    std::vector<Type53Fill>& fills = r.run.particles.fills53;
    bool plus = false, minus = false;
    // Four bursts give 36 sparks, enough for both signs to turn up; with the room's starting seed
    // the outcome is the same on each run.
    for (int burst = 0; burst < 4; ++burst) {
        // Leaves just the coming burst's sparks in the list, so the count of nine holds for each
        // round.
        fills.clear();
        // The first burst alone starts with a velocity. The others start from zero, so their
        // sideways velocity must be exactly 0.
        const Ps2Vec start = burst == 0 ? test::vec(1, 0, 0) : Ps2Vec{};
        gadgetbot_spark_burst(r.ctx, test::vec(100, 100, 8), start);
        ASSERT_EQ(fills.size(), 9u);
        for (size_t k = 0; k < fills.size(); ++k) {
            const Type53Fill& s = fills[k];
            EXPECT_NEAR(s.b.to_host(), s.a.to_host() * 10.0f, 1e-5f);
            EXPECT_GE(s.b.to_host(), 0.07f - 1e-6f);
            EXPECT_LT(s.b.to_host(), 0.7f);
            EXPECT_EQ(s.c, test::f32(0.0041666673f));
            EXPECT_GE(s.d.to_host(), 15.0f);
            EXPECT_LE(s.d.to_host(), 30.0f);
            EXPECT_EQ(s.e >> 24, 0x7fu);
            for (int ch = 0; ch < 3; ++ch) EXPECT_GE(s.e >> (8 * ch) & 0xff, 64u);
            EXPECT_EQ(s.spin, 0);
            // The sign is stored as a byte, so 255 is -1.
            EXPECT_TRUE(s.g == 1 || s.g == 255) << s.g;
            plus = plus || s.g == 1;
            minus = minus || s.g == 255;
            EXPECT_GE(s.velocity[2].to_host(), 0.041666668f);
            EXPECT_LT(s.velocity[2].to_host(), 0.083333336f);
            EXPECT_EQ(s.velocity[1].to_host(), 0.0f);
            if (burst == 0 && k == 0) {
                EXPECT_GE(s.velocity[0].to_host(), 0.0f);
                EXPECT_LT(s.velocity[0].to_host(), 0.016666668f);
            } else if (burst != 0) {
                EXPECT_EQ(s.velocity[0].to_host(), 0.0f);
            }
        }
    }
    EXPECT_TRUE(plus && minus);
}

TEST(GadgetbotGlow, TheStateGivesTheHue) {
    struct Case {
        uint8_t state;
        int strong;  // bits: 1 red, 2 green, 4 blue
    };
    // States 3 to 9 have their own hues and the others listed, 0, 2, 10 and 200, share red with
    // green. The number is a set of bits, so 3 means that red and green are strong and blue is
    // not.
    const Case cases[] = {{3, 2}, {4, 3}, {5, 1}, {6, 2}, {7, 4}, {8, 3}, {9, 1}, {0, 3}, {2, 3}, {10, 3}, {200, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.state));
        const uint32_t colour = gadgetbot_glow_colour(c.state);
        // The top byte is the same 0x32 for all states; the state changes the hue alone.
        EXPECT_EQ(colour >> 24, 0x32u);
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_EQ((colour >> (8 * ch) & 0xff) == 0xaa, ((c.strong >> ch) & 1) != 0) << "channel " << ch;
    }
}

TEST(GadgetbotGlow, TheTintSettlesOnThePulsedColour) {
    test::BotRoom r(1);
    r.bot(1, 100, 100);
    r.moby(1).state = 7;
    r.moby(1).colour_override = 0;
    // Each tick closes about a tenth of the gap, so after 200 ticks what remains is due to
    // truncation and not to too few steps.
    for (int k = 0; k < 200; ++k) {
        // The phase lands on 0 (k = 1) every tick.
        r.set_u32(1, pv::kGlowPhase, formats::Ps2Float::from_host(-0.049450997f).bits);
        // The update adds its step before using the phase, so setting the phase one step below 0
        // gives the plain, unscaled colour on each tick.
        r.ctx.frame = k;
        gadgetbot_glow_update(r.ctx, 1);
    }
    const uint32_t tint = r.moby(1).colour_override;
    EXPECT_EQ(r.u32(1, pv::kGlowColour), tint);
    // Each channel stops a little short of the blue glow's (the blend truncates).
    EXPECT_GE(tint & 0xff, 0x18u);
    EXPECT_LE(tint & 0xff, 0x28u);
    EXPECT_EQ(tint >> 8 & 0xff, tint & 0xff);
    // The strong channel aims at 0xaa = 170. At 161 a tenth of the gap is 0.9, which truncates
    // away, so the channel stops there. The lower bound of 0x9a = 154 leaves room for this.
    EXPECT_GE(tint >> 16 & 0xff, 0x9au);
    EXPECT_LE(tint >> 16 & 0xff, 0xaau);
    EXPECT_GE(tint >> 24, 0x28u);
    EXPECT_LE(tint >> 24, 0x32u);
    EXPECT_FLOAT_EQ(r.f(1, pv::kGlowPhase), 0.0f);
}

TEST(GadgetbotGlow, ThePulseRunsBetweenHalfAndOneAndAHalf) {
    test::BotRoom r(1);
    r.bot(1, 100, 100);
    r.moby(1).state = 5;  // red 0xaa: pulsed up to 255 (capped), down to 85
    uint32_t low = 255, high = 0;
    // A full turn of the phase takes about 127 ticks at 0.0495 each, so 260 ticks pass both the
    // top and the bottom of the pulse twice.
    for (int k = 0; k < 260; ++k) {
        r.ctx.frame = k + 1;
        // Starting from black each time makes the result a tenth of that tick's target alone, free
        // of what earlier ticks blended in.
        r.moby(1).colour_override = 0;
        gadgetbot_glow_update(r.ctx, 1);
        // One tenth of the pulsed red, truncated.
        const uint32_t red = r.moby(1).colour_override & 0xff;
        low = std::min(low, red);
        high = std::max(high, red);
        EXPECT_GE(r.f(1, pv::kGlowPhase), -3.1415927f);
        EXPECT_LT(r.f(1, pv::kGlowPhase), 3.1415927f);
    }
    // At the top 170 * 1.5 = 255, a tenth of which is 25.5 and truncates to 25. At the bottom 170
    // * 0.5 = 85 gives 8.5 and so 8.
    EXPECT_EQ(high, 25u);
    EXPECT_EQ(low, 8u);
}

TEST(GadgetbotGlow, OneRequestPerGroupAndFrame) {
    test::BotRoom r(3);
    // Sixteen bytes of marks, one four-byte word per group at the offset each bot carries. Offset
    // 4 fits, while offset 14 would need bytes up to 17.
    r.game().marker_buffer.assign(16, 0);
    r.bot(1, 100, 100);
    r.bot(2, 101, 100);
    r.bot(3, 102, 100);
    // Bots 1 and 2 share a word. Bot 1 is updated first, stamps the frame there and queues the
    // request; bot 2 finds the stamp and queues nothing.
    r.set_u32(1, pv::kGroupStamp, 4);
    r.set_u32(2, pv::kGroupStamp, 4);
    r.set_u32(3, pv::kGroupStamp, 14);  // its word passes the buffer's end: every tick
    const auto tick = [&](uint64_t frame) {
        r.ctx.frame = frame;
        for (uint64_t row = 1; row <= 3; ++row) gadgetbot_glow_update(r.ctx, row);
    };
    // The record is looked up by address on level 6; its number is what the requests must carry so
    // that the drawing finds the glow hook.
    const std::optional<uint16_t> glow = unit_record_at(6, kGadgetbotGlowAddress);
    ASSERT_TRUE(glow);
    EXPECT_EQ(*glow, 541);
    tick(0);
    EXPECT_TRUE(r.game().deferred.calls.empty()) << "frame 0 queues nothing";
    tick(1);
    tick(2);
    const DeferredCall a{deferred_kind::kBillboards, 0, *glow, 0, 1};
    const DeferredCall c{deferred_kind::kBillboards, 0, *glow, 0, 3};
    // The queue is not emptied between the two frames, so it holds both: bot 1 for its group and
    // bot 3 for itself, each time.
    EXPECT_EQ(r.game().deferred.calls, (std::vector<DeferredCall>{a, c, a, c}));
    // No group: nothing at all, the phase kept.
    r.moby(2).group = 255;
    // A known value to compare with: an update that ran would have moved the phase on from 0, so
    // finding 0 shows that it turned back before any work.
    r.set_u32(2, pv::kGlowPhase, 0);
    r.ctx.frame = 3;
    gadgetbot_glow_update(r.ctx, 2);
    EXPECT_EQ(r.u32(2, pv::kGlowPhase), 0u);
    // A full queue takes nothing more.
    r.game().deferred.calls.resize(kDeferredQueueLimit);
    r.ctx.frame = 4;
    gadgetbot_glow_update(r.ctx, 3);
    EXPECT_EQ(r.game().deferred.calls.size(), kDeferredQueueLimit);
}

TEST(GadgetbotGlow, TheGlowPointsAreTheJointsInTheWorld) {
    test::BotRoom r(1);
    r.bot(1, 100, 101, 8);
    gadgetbot_glow_update(r.ctx, 1);
    // No class data: each point is the bot's position.
    for (uint64_t j = 0; j < 3; ++j) {
        // The points lie 16 bytes apart, with x at 0 and y at 4 within each.
        EXPECT_EQ(r.f(1, pv::kGlowPoints + 16 * j), 100.0f);
        EXPECT_EQ(r.f(1, pv::kGlowPoints + 16 * j + 4), 101.0f);
    }
}

TEST(GadgetbotAngles, TheStepIsBoundedAndWrapped) {
    struct Case {
        const char* what;
        float target, step, angle, expected;
    };
    // From -3.1 to 3.0 the short way is down across the seam: the step gives -3.2, stored as about
    // 3.083. From -3.0 the gap is just 0.283, less than the step of 0.5, so the angle lands on the
    // target exactly.
    const Case cases[] = {
        {"within the step: on the target", 0.5f, 0.1f, 0.45f, 0.5f},
        {"up by the step", 0.5f, 0.1f, 0.0f, 0.1f},
        {"down by the step", -0.5f, 0.1f, 0.0f, -0.1f},
        {"down across the seam, wrapped", 3.0f, 0.1f, -3.1f, -3.2f + 6.2831855f},
        {"the short way across the seam reaches it", 3.0f, 0.5f, -3.0f, 3.0f},
        {"a step of 0 holds", 0.0f, 0.0f, 1.0f, 1.0f},
        {"already there", 3.1f, 0.1f, 3.1f, 3.1f},
        {"up across the seam, wrapped", -3.0f, 0.1f, 3.1f, 3.2f - 6.2831855f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        float a = c.angle;
        // The angle is changed in place, hence the copy of the case's value.
        angle_step_toward(c.target, c.step, a);
        EXPECT_NEAR(a, c.expected, 1e-6f);
    }
}

// Six bots, four targets of capacities 0, 1, 3 and none; the targets are
// removed and put back on a schedule, the bots go striking and free again,
// a burst every 50 ticks.
struct BotRun {
    test::BotRoom r{11};
    ParticleSystem particles;
    BotRun() {
        r.ctx.particles = &particles;
        // Two words of four bytes, one for each stamp offset given below, so bots 1 to 3 and bots
        // 4 to 6 form two groups with a request each.
        r.game().marker_buffer.assign(8, 0);
        for (int k = 0; k < 6; ++k) {
            r.bot(1 + k, 100.0f + 1.5f * float(k), 100.0f + float(k % 2));
            r.set_u32(1 + k, pv::kGroupStamp, k < 3 ? 0 : 4);
            r.moby(1 + k).rotation.z = formats::Ps2Float::from_host(0.3f * float(k));
        }
        // Row 7 has no seats, so it gathers votes without ever being given a bot; the test at the
        // end checks that.
        r.target(7, kCrate, 104, 103, 0);
        r.target(8, kCrate, 108, 98, 1);
        r.target(9, kDock, 103, 96, 3);
        r.target(10, kDock, 110, 104);
        // A solid panel among the targets, so that some lines of sight are blocked during the run.
        r.panel(11, 106, 97);
    }
    void tick(uint64_t k) {
        // Starts at frame 1, as the glow queues nothing on frame 0.
        r.ctx.frame = k + 1;
        r.ctx.camera_yaw = formats::Ps2Float::from_host(0.01f * float(k % 300) - 1.5f);
        // Takes away rows 8, 9 and 10 in turn, at ticks 40, 140, 240 and so on. All targets are
        // back 50 ticks later, so the bots that held the missing one become free to be assigned
        // anew.
        if (k % 100 == 40) r.moby(8 + (k / 100) % 3).state = moby_state::kRemovedStatic;
        if (k % 100 == 90) for (uint64_t t = 7; t <= 10; ++t) r.moby(t).state = 1;
        // One bot at a time is set striking, which keeps it out of the assignment until all are
        // freed again 35 ticks later.
        if (k % 70 == 0) r.moby(1 + (k / 70) % 6).scene_state = 2;
        if (k % 70 == 35) for (uint64_t b = 1; b <= 6; ++b) r.moby(b).scene_state = 1;
        // Drops one bot's link now and then, so that it looks for a target again although its old
        // one is still there.
        if (k % 130 == 0) r.set_u32(1 + (k / 130) % 6, pv::kTargetLink, 0);
        gadgetbot_assign_targets(r.ctx);
        for (uint64_t b = 1; b <= 6; ++b) {
            // Borrowed for the glow alone: the states go from 3 to 9 so that the different hues
            // are passed through. The state must be back at 5 before the next tick, since the
            // assignment takes bots in that state only.
            r.moby(b).state = uint8_t(3 + (k / 60 + b) % 7);
            gadgetbot_glow_update(r.ctx, b);
            r.moby(b).state = 5;
        }
        if (k % 50 == 0) gadgetbot_spark_burst(r.ctx, r.moby(1 + k % 6).position, {});
        // Emptying every fourth tick lets requests of several frames pile up, so the digest sees
        // their order across frames.
        if (k % 4 == 0) r.game().deferred.calls.clear();
    }
};

// The seed catches an extra or missing random draw even where nothing else shows it, and the
// blocks carry the links, scores and glow values. A change to any of these alters the digest from
// that tick on.
void bot_run_digest(Digest& d, const std::unique_ptr<BotRun>& run) {
    d.add(run->r.ctx.seed, run->particles.created_count, run->r.game().marker_buffer);
    for (uint64_t b = 1; b <= 6; ++b) d.add(run->r.moby(b).pvars, run->r.moby(b).colour_override);
    for (const DeferredCall& c : run->r.game().deferred.calls) d.add(c.kind, c.value, c.argument);
}

// Recorded results of the 1200-tick run. They depend on the whole schedule in BotRun, so a change
// to its rows, places or timings needs new values just as a change in the routines does.
const test::GoldenDigests kBotGoldens[] = {
    {"GadgetbotAssign", 1200, 0xf9c02f16a7f0e98f,
     {0xd8f4f9e5a0caa33b, 0x7c07633972bb1711, 0xb6af7f3af1aec953, 0x76e13bc4932b5276, 0x3a1593f14ee216f4,
      0x7fd4acc8f1801209, 0x2697987d0eb8a73a, 0xcd2fd2c86ffc2b96, 0x42945adb68a80fb8, 0x54696f1f19854e5c,
      0x84d163e147d428cb, 0x6a3461c443d6711a, 0xf135562700711992, 0x1d7ba982b0cebe80, 0x7de6596f864b3395,
      0xc33efd6a10301a76, 0xb17a1dcf10afe36b, 0x4c5d5aedb778020a, 0xe1842e0599281129, 0xecfb0a6f1ad6d8e8,
      0x3ac0e5d7a8ef7fbf}},
};

TEST(GadgetbotHeadless, AssignmentsGlowsAndBurstsRunAsPinned) {
    const auto build = [] { return std::make_unique<BotRun>(); };
    const auto tick = [](std::unique_ptr<BotRun>& r, uint64_t k) { r->tick(k); };
    const auto digests = test::run_headless(build, tick, bot_run_digest, 1200);
    // A second run from a fresh build must match the first, which rules out results that hang on
    // addresses or leftover state before the pinned values are compared.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, bot_run_digest, 1200)));
    EXPECT_TRUE(test::matches_golden(kBotGoldens, "GadgetbotAssign", digests));
    // Guards against a run that has come to a standstill, which would repeat itself faithfully and
    // still pass the comparison of the two runs.
    EXPECT_GE(test::distinct_digests(digests), 600u);
    // What the run went through: every target with room was crewed at some
    // tick, the one of capacity 0 never; the bursts spawned their sparks.
    BotRun run;
    std::map<uint32_t, int> crewed;
    for (uint64_t k = 0; k < 1200; ++k) {
        run.tick(k);
        // Adds up, over all ticks, how many bots held each link; bots without a target are counted
        // under 0.
        for (uint64_t b = 1; b <= 6; ++b) ++crewed[run.r.u32(b, pv::kTargetLink)];
    }
    // Asks with count() because indexing would create the entry it is meant to find missing.
    EXPECT_EQ(crewed.count(link(7)), 0u);
    for (const uint64_t t : {8, 9, 10}) EXPECT_GT(crewed[link(t)], 0) << "target " << t;
    // A burst at ticks 0, 50 and so on up to 1150 makes 1200 / 50 = 24, with nine sparks each.
    EXPECT_EQ(run.particles.created_count, 24u * 9u);
}

}  // namespace
}  // namespace qz::game
