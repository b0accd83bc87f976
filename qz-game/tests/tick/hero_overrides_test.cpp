#include "qz-game/src/tick/hero_overrides.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/moby_runtime/hero_snapshot.hpp"
#include "qz-game/src/tick/play.hpp"
#include "qz-game/tests/support/tick_fakes.hpp"

namespace qz::game::test {
namespace {

using formats::test::f;
using ::testing::ElementsAre;
using ::testing::IsEmpty;


HeroOverride slot(uint8_t kind, uint32_t word = 0, uint8_t byte = 0) {
    HeroOverride o;
    o.kind = kind;
    o.word_arg = word;
    o.byte_arg = byte;
    return o;
}

struct OverrideRig {
    CallLog log;
    RecordingHeroCore hero{log};
    RecordingHeroAnim anim{log};
    Play play;
    HeroTickContext tick_env;
    uint32_t seed = 5;
    HeroFrameArgs env{&tick_env, &anim, &seed, nullptr};
    HeroSnapshot snapshot;
    void run(std::array<HeroOverride, 4> slots) {
        snapshot.overrides = slots;
        hero_overrides_apply(hero, snapshot, play, env, nullptr);
    }
    HeroRecord& h() { return play.tick.hero; }
};

const HeroOverride kFree{};

TEST(HeroOverrides, SlotsInOrder) {
    OverrideRig r;
    r.run({slot(0, 10, 1), slot(0, 11), slot(0, 12, 2), slot(0, 13)});
    EXPECT_THAT(r.log.calls(), ElementsAre(call("hero.set_state", 10, 1, false), call("hero.set_state", 11, 0, false),
                                           call("hero.set_state", 12, 2, false), call("hero.set_state", 13, 0, false)));
}

TEST(HeroOverrides, Kinds) {
    struct Case {
        const char* name;
        HeroOverride o;
        std::function<void(OverrideRig&)> setup;
        std::vector<std::string> calls;
        std::function<void(OverrideRig&)> check;
    };
    HeroOverride anim = slot(2, 33, 4);
    anim.block = {0xfe, 0xff, 0xff, 0xff};
    HeroOverride launch = slot(4, 0x11223344);
    for (uint8_t i = 0; i < 16; ++i) launch.block[i] = i;
    HeroOverride reset = slot(5, 9, 3);
    reset.reference = 77;
    reset.block[0] = 6;
    reset.word2_arg = 0x00020108;  // advance flags 8, trigger count 1, hold 2
    reset.short_arg = 12;
    auto none = [](OverrideRig&) {};
    const std::vector<Case> cases = {
        {"re-place where the hero stands", slot(1, 4),
         [](OverrideRig& r) {
             r.h().position = {f(1), Ps2Float::from_bits(0x7f800000), f(3), f(1)};
             r.h().rotation = {f(0), f(0), Ps2Float::from_bits(0xffffffff), f(0)};
         },
         {call("hero.set_transform", Ps2Vec{f(1), Ps2Float::from_bits(0x7f7fffff), f(3), f(1)},
               Ps2Vec{f(0), f(0), Ps2Float::from_bits(0xff7fffff), f(0)}, 4, 0)},
         none},
        {"animation", anim, none, {call("hero.start_anim", 33, 4, -2)}, none},
        {"checkpoint event", slot(3),
         [](OverrideRig& r) { r.h().checkpoint = {1, 5, 7, {}}; }, {},
         [](OverrideRig& r) {
             EXPECT_EQ(r.h().checkpoint.events, (std::vector<HeroCheckpointEvent>{{5 * 65536 + 1, 7 * 256 + 1}}));
             EXPECT_EQ(r.h().position_invalid, 1);
         }},
        {"checkpoint byte 255", slot(3), [](OverrideRig& r) { r.h().checkpoint = {1, 5, 255, {}}; }, {},
         [](OverrideRig& r) { EXPECT_EQ(r.h().checkpoint.events[0].half, 255 * 256); }},
        {"no checkpoint", slot(3), [](OverrideRig& r) { r.h().checkpoint = {2, 5, 7, {{1, 1}}}; }, {},
         [](OverrideRig& r) {
             EXPECT_EQ(r.h().checkpoint.events, (std::vector<HeroCheckpointEvent>{{1, 1}, {0, 0}}));
             EXPECT_EQ(r.h().position_invalid, 1);
         }},
        {"launch", launch, [](OverrideRig& r) { r.h().state = 50; }, {call("hero.set_state", 101, 1, false)},
         [](OverrideRig& r) {
             EXPECT_EQ(r.h().launch, (HeroLaunch{0x11223344, {0, 1, 2, 3}, 0x07060504, {8, 9, 10, 11, 12, 13, 14, 15}}));
         }},
        {"launch in state 102", launch, [](OverrideRig& r) { r.h().state = 102; }, {},
         [](OverrideRig& r) { EXPECT_EQ(r.h().launch.second, 0x07060504u); }},
        {"launch in state 101", launch, [](OverrideRig& r) { r.h().state = 101; }, {}, none},
        {"launch in state 104", launch, [](OverrideRig& r) { r.h().state = 104; },
         {call("hero.set_state", 101, 1, false)}, none},
        {"body switch", reset, none, {call("hero.reset", 3, 9, 77, Ps2Float::from_bits(6), 2, 12)}, none},
        {"body end keeping the body moby", slot(6, 2, 0), [](OverrideRig& r) { r.h().body_moby = 4; },
         {call("hero.end_body", 2)}, [](OverrideRig& r) { EXPECT_EQ(r.h().body_moby, std::optional<uint64_t>(4)); }},
        {"body end clearing the body moby", slot(6, 2, 1), [](OverrideRig& r) { r.h().body_moby = 4; },
         {call("hero.end_body", 2)}, [](OverrideRig& r) { EXPECT_FALSE(r.h().body_moby.has_value()); }},
        {"body state of the hero", slot(7), none, {call("hero.set_state", 0, 1, false)}, none},
        {"body state of body 1", slot(7), [](OverrideRig& r) { r.h().active_body = 1; }, {call("hero.set_state", 67, 1, false)},
         none},
        {"body state of body 2", slot(7), [](OverrideRig& r) { r.h().active_body = 2; }, {call("hero.set_state", 90, 1, false)},
         none},
        {"body state of body 3", slot(7), [](OverrideRig& r) { r.h().active_body = 3; }, {call("hero.set_state", 83, 1, false)},
         none},
        {"body 4 has none", slot(7), [](OverrideRig& r) { r.h().active_body = 4; }, {}, none},
        {"position invalid", slot(8), none, {}, [](OverrideRig& r) { EXPECT_EQ(r.h().position_invalid, 1); }},
        {"slot counter wraps", slot(9, 2), [](OverrideRig& r) { r.h().slot_counter = std::numeric_limits<int32_t>::max(); }, {},
         [](OverrideRig& r) { EXPECT_EQ(r.h().slot_counter, std::numeric_limits<int32_t>::min() + 1); }},
        {"slot counter down", slot(9, 0xfffffffd), [](OverrideRig& r) { r.h().slot_counter = 1; }, {},
         [](OverrideRig& r) { EXPECT_EQ(r.h().slot_counter, -2); }},
        {"kind 10", slot(10, 5), none, {}, [](OverrideRig& r) { EXPECT_EQ(r.h(), HeroRecord{}); }},
        {"free slot", kFree, none, {}, [](OverrideRig& r) { EXPECT_EQ(r.h(), HeroRecord{}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OverrideRig r;
        c.setup(r);
        r.run({kFree, c.o, kFree, kFree});
        EXPECT_EQ(r.log.calls(), c.calls);
        c.check(r);
    }
}

// A kind-5 slot's body switch, field by field from its block and words: the
// block's 16 bytes and the second word's four are the animation state's 20.
TEST(HeroOverrides, TheBodySwitchOfASlot) {
    HeroOverride o = slot(5, 0x0badcafe, 2);
    for (uint8_t i = 0; i < 16; ++i) o.block[i] = static_cast<uint8_t>(0x10 + i);
    o.word2_arg = 0x23222120;
    o.reference = 41;
    o.short_arg = 0x1234;
    BodySwitchRequest want;
    want.body_switch_state = 0x0badcafe;
    want.body_switch_body = 2;
    want.body_switch_moby = 41;
    want.body_switch_class = 0x1234;
    formats::MobyAnimState& a = want.body_switch_anim;
    a.phase = Ps2Float::from_bits(0x13121110);
    a.speed = Ps2Float::from_bits(0x17161514);
    a.step = Ps2Float::from_bits(0x1b1a1918);
    a.current_sequence = 0x1c;
    a.current_frame = 0x1d;
    a.target_sequence = 0x1e;
    a.next_frame = 0x1f;
    a.advance_flags = 0x20;
    a.trigger_count = 0x21;
    a.hold = 0x22;
    EXPECT_EQ(body_switch_of(o), want);
}

TEST(HeroOverrides, ClosingFields) {
    OverrideRig r;
    r.snapshot.camera_flag = 1;
    r.snapshot.closing_short = 0x1234;
    r.snapshot.closing_flag = 1;
    r.snapshot.camera_flag_value = 6;
    r.run({kFree, kFree, kFree, kFree});
    EXPECT_EQ(r.h().camera_hold, 1);
    EXPECT_EQ(r.h().snapshot_short, 0x1234);
    EXPECT_EQ(r.h().camera_flag, 6);
    // Without the flags only the short is copied.
    OverrideRig s;
    s.h().camera_flag = 2;
    s.snapshot.camera_flag_value = 6;
    s.snapshot.closing_short = 9;
    s.run({kFree, kFree, kFree, kFree});
    EXPECT_EQ(s.h().camera_hold, 0);
    EXPECT_EQ(s.h().camera_flag, 2);
    EXPECT_EQ(s.h().snapshot_short, 9);
    EXPECT_THAT(s.log.calls(), IsEmpty());
}

}  // namespace
}  // namespace qz::game::test
