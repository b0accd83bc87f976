// The linked slider: its set-up, the states' answers to the link (state A
// opens, B closes, a gone link opens once), the steps along row 1 of the
// world matrix by class, the arrival on horizontal distance alone, the
// return to the closed position with its voice and flag, the link cut by
// the respawn group, a short block, and a headless run, pinned.
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/zezadu/linked_slider.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/unit_rows.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace lsp = linked_slider_pvar;

constexpr uint64_t kLinkedSlider = 1, kSliderLinkSlot = 2;
constexpr uint8_t kSliderA = 7, kSliderB = 9;

struct SliderRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(4, 0);
    uint64_t frame = 1;
    explicit SliderRig(uint16_t class_id = kLinkedSliderOutwardA, float travel = 0.05f, uint64_t slot = kLinkedSlider) {
        add(slot, class_id, travel, 3);
        level.table.records[kSliderLinkSlot].state = 1;
    }
    void add(uint64_t slot, uint16_t class_id, float travel, uint16_t flag_slot) {
        MobyRecord& m = level.table.records[slot];
        m.class_id = class_id;
        m.state = 0;
        m.respawn_group = 255;
        m.position = {f(5), f(6), f(7), f(1)};
        m.matrix = {};
        m.matrix[5] = f(1.0f);  // row 1 points along +y
        m.pvars.assign(lsp::kBlock, 0);
        m.pvars[lsp::kStartEvent] = 11;
        m.pvars[lsp::kStopEvent] = 12;
        pvar_write_u32(level.table, slot, lsp::kLink, static_cast<uint32_t>(kSliderLinkSlot));
        pvar_write_u16(level.table, slot, lsp::kFlagSlot, flag_slot);
        pvar_write_u16(level.table, slot, lsp::kStateA, kSliderA);
        pvar_write_u32(level.table, slot, lsp::kStateB, kSliderB);
        pvar_write_f32(level.table, slot, lsp::kTravel, f(travel));
    }
    MobyRecord& m(uint64_t slot = kLinkedSlider) { return level.table.records[slot]; }
    void link_state(uint8_t s) { level.table.records[kSliderLinkSlot].state = s; }
    void tick(uint64_t slot = kLinkedSlider) {
        ServicesContext ctx = level.context(frame++);
        linked_slider_update(ctx, slot);
    }
    std::vector<int32_t> events() const {
        std::vector<int32_t> out;
        for (const MobyEvent& e : level.game.moby_events) out.push_back(e.sound);
        return out;
    }
    uint32_t flag(uint64_t n = 3) const { return level.game.mover_flags[n]; }
};

TEST(LinkedSlider, SetUpTakesTheClosedPositionAndClearsItsFlag) {
    SliderRig rig;
    rig.level.game.mover_flags[3] = 1;
    pvar_write_u16(rig.level.table, kLinkedSlider, lsp::kVoice, 5);
    rig.tick();
    EXPECT_EQ(rig.m().state, 1);
    EXPECT_EQ(pvar_read_word(rig.level.table, kLinkedSlider, lsp::kClosed), f(5));
    EXPECT_EQ(pvar_read_word(rig.level.table, kLinkedSlider, lsp::kClosed + 4), f(6));
    EXPECT_EQ(pvar_read_word(rig.level.table, kLinkedSlider, lsp::kClosed + 8), f(7));
    EXPECT_EQ(pvar_read_u16(rig.level.table, kLinkedSlider, lsp::kVoice), 0xffff);
    EXPECT_EQ(rig.flag(), 0u);

    // A slot of 16 or more names no flag.
    SliderRig wide;
    wide.level.game.mover_flags.fill(1);
    pvar_write_u16(wide.level.table, kLinkedSlider, lsp::kFlagSlot, 16);
    wide.tick();
    EXPECT_EQ(wide.level.game.mover_flags, (std::array<uint32_t, 16>{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
}

// What each state does with the link: (state, link state or gone) -> state
// after the tick and the events posted.
TEST(LinkedSlider, StatesFollowTheLink) {
    struct Case {
        uint8_t state;
        int link;  // -1: the link gone (index -1), 253: its moby removed
        uint8_t after;
        std::vector<int32_t> events;
    };
    const Case cases[] = {
        {1, 1, 1, {}},      {1, kSliderA, 2, {11}},   {1, -1, 2, {11}},   {1, 253, 2, {11}}, {2, kSliderB, 4, {11}},
        {2, kSliderA, 2, {}},     {2, -1, 2, {}},     {3, kSliderB, 4, {11}},   {3, kSliderA, 3, {}},    {3, -1, 3, {}},
        {4, kSliderB, 2, {11}},   {4, 1, 2, {11}},    {4, kSliderA, 4, {}},     {4, -1, 4, {}},    {5, kSliderA, 5, {}},    {5, kSliderB, 5, {}},
    };
    for (const Case& c : cases) {
        SliderRig rig(kLinkedSliderOutwardA, 1.0f);
        rig.tick();
        // Open far enough for state 4 to have a step left.
        rig.m().position.y = f(6.5f);
        rig.m().state = c.state;
        if (c.link == -1) pvar_write_u32(rig.level.table, kLinkedSlider, lsp::kLink, 0xffffffffu);
        else rig.link_state(static_cast<uint8_t>(c.link));
        rig.tick();
        EXPECT_EQ(rig.m().state, c.after) << int(c.state) << " " << c.link;
        EXPECT_EQ(rig.events(), c.events) << int(c.state) << " " << c.link;
    }
}

// Classes 1013 and 1065 open toward +row 1, 1014 and 1064 toward -row 1; the
// slider stops once its horizontal distance passes the travel and raises
// its flag with the stop event.
TEST(LinkedSlider, OpensAlongRowOneByClassAndStopsPastTheTravel) {
    struct Case {
        uint16_t class_id;
        float sign;
    };
    for (const Case c : {Case{1013, 1}, Case{1065, 1}, Case{1014, -1}, Case{1064, -1}}) {
        SliderRig rig(c.class_id, 0.05f);
        rig.link_state(kSliderA);
        rig.tick();
        rig.tick();  // start event, state 2
        int ticks = 0;
        while (rig.m().state == 2 && ticks < 100) {
            rig.tick();
            ++ticks;
        }
        EXPECT_EQ(rig.m().state, 3) << c.class_id;
        // Steps of 0.01 until the distance passes the travel.
        float y = 6.0f;
        while (!(std::fabs(y - 6.0f) > 0.05f)) y += c.sign * 0.01f;
        EXPECT_EQ(rig.m().position.y, f(y)) << c.class_id;
        EXPECT_EQ(rig.m().position.x, f(5)) << c.class_id;
        EXPECT_EQ(rig.events(), (std::vector<int32_t>{11, 12})) << c.class_id;
        EXPECT_EQ(rig.flag(), 1u) << c.class_id;
    }
}

// A row 1 pointing up never takes the slider away horizontally: it keeps
// opening, all four lanes moving.
TEST(LinkedSlider, ArrivalCountsTheHorizontalDistanceOnly) {
    SliderRig rig;
    rig.m().matrix[5] = f(0.0f);
    rig.m().matrix[6] = f(1.0f);
    rig.m().matrix[7] = f(0.5f);
    rig.link_state(kSliderA);
    for (int k = 0; k < 40; ++k) rig.tick();
    EXPECT_EQ(rig.m().state, 2);
    EXPECT_GT(rig.m().position.z.to_host(), 7.3f);
    EXPECT_GT(rig.m().position.w.to_host(), 1.15f);
}

// Closing back: steps inward while more than 0.01 from the closed point,
// then lands on it exactly (w 0), stops its own voice only, posts the stop
// event and lowers its flag.
TEST(LinkedSlider, ClosesOntoTheClosedPositionAndStopsItsVoice) {
    for (const bool own_voice : {true, false}) {
        SliderRig rig;
        rig.link_state(kSliderA);
        for (int k = 0; k < 20; ++k) rig.tick();
        ASSERT_EQ(rig.m().state, 3);
        auto& voices = rig.level.rig->sound.voices;
        voices[4] = {true, own_voice ? static_cast<uint32_t>(kLinkedSlider) : 3u, 1};
        pvar_write_u16(rig.level.table, kLinkedSlider, lsp::kVoice, 4);
        rig.level.game.moby_events.clear();
        rig.link_state(kSliderB);
        rig.tick();
        EXPECT_EQ(rig.m().state, 4);
        rig.link_state(kSliderA);  // A keeps it closing
        const float open_y = rig.m().position.y.to_host();
        int model = 0;
        for (float y = open_y; std::fabs(y - 6.0f) > 0.01f; y -= 0.01f) ++model;
        int ticks = 0;
        while (rig.m().state == 4 && ticks < 100) {
            rig.tick();
            ++ticks;
        }
        EXPECT_EQ(ticks, model + 1) << "the inward steps, then the landing";
        EXPECT_EQ(rig.m().state, 1);
        EXPECT_EQ(rig.m().position, (Ps2Vec{f(5), f(6), f(7), f(0)}));
        EXPECT_EQ(voices[4].active, !own_voice) << own_voice;
        EXPECT_EQ(pvar_read_u16(rig.level.table, kLinkedSlider, lsp::kVoice), 0xffff);
        EXPECT_EQ(rig.events(), (std::vector<int32_t>{11, 12}));
        EXPECT_EQ(rig.flag(), 0u);
    }
}

// With a respawn group, a pending kind-2 request for it or its level group
// state 255 cuts the link; without a group (255) the link stays.
TEST(LinkedSlider, TheRespawnGroupCutsTheLink) {
    struct Case {
        uint8_t group;
        bool request;
        uint8_t table_state;
        bool cut;
    };
    const Case cases[] = {{255, true, 255, false}, {4, true, 0, true}, {4, false, 255, true}, {4, false, 0, false}};
    for (const Case& c : cases) {
        SliderRig rig;
        rig.m().respawn_group = c.group;
        if (c.request) rig.level.game.flow_requests.push_back({2, 4, 0});
        LevelGroupRecords groups;
        groups.level = rig.level.game.current_level;
        groups.states[4] = c.table_state;
        ServicesContext ctx = rig.level.context(1);
        ctx.level_groups = &groups;
        linked_slider_update(ctx, kLinkedSlider);
        EXPECT_EQ(static_cast<int32_t>(pvar_read_u32(rig.level.table, kLinkedSlider, lsp::kLink)), c.cut ? -1 : 2)
            << int(c.group) << " " << c.request << " " << int(c.table_state);
    }
}

TEST(LinkedSlider, AShortBlockDoesNothing) {
    SliderRig rig;
    rig.m().pvars.resize(31);
    const MobyRecord before = rig.m();
    rig.tick();
    EXPECT_EQ(rig.m(), before);
    EXPECT_TRUE(rig.level.game.moby_events.empty());
}

TEST(LinkedSlider, TheRegistryRowRunsTheSlider) {
    EXPECT_EQ(test::only_row_routine("U248 1013"), &linked_slider_update);
}

// Two sliders of opposite classes on one link whose state cycles 1, A, B
// every 150 ticks, the second on a slanted row; 600 ticks.
struct SliderRun {
    SliderRig rig;
    SliderRun() {
        rig.add(3, 1064, 0.3f, 5);
        rig.m(3).matrix[4] = f(0.6f);
        rig.m(3).matrix[5] = f(0.8f);
    }
    void tick(uint64_t t) {
        const uint8_t cycle[] = {1, kSliderA, kSliderB, kSliderA};
        rig.link_state(cycle[(t / 150) % 4]);
        rig.tick(kLinkedSlider);
        rig.tick(3);
    }
};

void slider_digest(Digest& d, const std::unique_ptr<SliderRun>& r) {
    for (uint64_t s : {kLinkedSlider, uint64_t{3}}) {
        const MobyRecord& m = r->rig.m(s);
        d.add(m.state, m.position, m.pvars);
    }
    d.add(r->rig.level.game.mover_flags, static_cast<uint64_t>(r->rig.level.game.moby_events.size()));
}

const test::GoldenDigests kSliderGoldens[] = {
    {"LinkedSliders", 600, 0x0dd56c6cae4eacbd,
     {0x8b71f48d33d85871, 0x8b71f48d33d85871, 0x8b71f48d33d85871, 0x5fc6edaecd9d0c0e, 0x5735f3740384eeae,
      0x64141f612e784abc, 0xd37e28f35b4e9c0a, 0x9a3daa29fa49784d, 0xf6c8775c8c1efd36, 0xf6c8775c8c1efd36,
      0xf6c8775c8c1efd36}},
};

TEST(LinkedSliderHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<SliderRun>(); };
    const auto tick = [](std::unique_ptr<SliderRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, slider_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, slider_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kSliderGoldens, "LinkedSliders", digests));
    EXPECT_GT(test::distinct_digests(digests), 100u);
}

}  // namespace
}  // namespace qz::game
