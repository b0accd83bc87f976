// The flame thrower's handler pieces: the slots' tick at the start of a
// tick, the tally of ended uses into hero requests, the flames of a firing
// tick (how many, their flags, their jitter and start, the slot they fill)
// and the ammunition spent every 10 ticks.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/hero/dodirudid/dodirudid.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/hero_fakes.hpp"

namespace qz::game::test {
namespace {

using formats::test::f;

float dht_in(Ps2Float v) { return v.to_host(); }

// The states used here are 0 burning, 1 new and 2 free. One call turns a new slot into a burning
// one without ageing it, so a slot filled on one tick starts to lose life on the next.
TEST(DodirudidHandler, TheSlotsTickByTheirState) {
    std::array<FlameSlot, kFlameSlots> slots{};
    // 0: burning with life left; 1: burning on its last tick; 2: new; 3: free; 4: any other state.
    slots[0].state = 0;
    slots[0].position = {f(100), f(100), f(100)};
    // The slots have no travel set, so this slot loses two ticks of life in one step: 20 becomes
    // 18. The copy with life 1 runs out and becomes free instead of staying in state 0 with a life
    // of zero or less.
    slots[0].life = 20;
    slots[0].life_max = 20;
    slots[0].flags = 4;
    slots[1] = slots[0];
    slots[1].life = 1;
    slots[2] = slots[0];
    slots[2].state = 1;
    slots[3] = slots[0];
    slots[3].state = 2;
    slots[4] = slots[0];
    slots[4].state = 9;
    // The copy is taken before the call so that the free slot can be compared as a whole, which
    // catches a change to any field that the slot's equality covers.
    const std::array<FlameSlot, kFlameSlots> before = slots;
    dodirudid_step_slots(slots, 0);
    EXPECT_EQ(slots[0].state, 0);
    EXPECT_EQ(slots[0].life, 18);  // no travel left: one more
    EXPECT_EQ(slots[1].state, 2);
    EXPECT_EQ(slots[2].state, 0);
    EXPECT_EQ(slots[2].life, 20);  // new slots do not step
    EXPECT_EQ(slots[3], before[3]);
    EXPECT_EQ(slots[4].state, 0);
    EXPECT_EQ(slots[4].position, before[4].position);
}

// Mode 3 counts a tick of use. The other modes in the table end the use: the count is judged once,
// then goes back to zero, so staying in such a mode asks for nothing more. That is why the row
// with no ticks stays silent even with five bursts.
TEST(DodirudidHandler, EndedUsesAreTalliedIntoHeroRequests) {
    struct Row {
        uint8_t mode;
        uint16_t ticks;
        uint8_t bursts;
        uint16_t ticks_after;
        uint8_t bursts_after;
        std::vector<HeroRequest> requests;
    };
    // The limits are tested on both sides: 121 ticks is long and 120 is not, 29 is a burst and 30
    // is not. The burst request depends on the total after the current use is added, so two bursts
    // and a use of 29 ticks make three and ask at once. Where both requests apply, the long use
    // comes first in the list. Both counts stop at their largest value instead of wrapping to
    // zero.
    const std::vector<Row> rows = {
        {3, 5, 0, 6, 0, {}},                                 // firing: counted
        {3, 0, 4, 1, 4, {}},                                 // firing never asks
        {2, 0, 5, 0, 5, {}},                                 // no use to end
        {2, 121, 0, 0, 0, {{1, 0, 10}}},                     // a long use
        {2, 120, 0, 0, 0, {}},                               // neither long nor short
        {2, 30, 0, 0, 0, {}},
        {2, 29, 0, 0, 1, {}},                                // a burst
        {1, 29, 1, 0, 2, {}},
        {2, 29, 2, 0, 3, {{0, 20004, 78}}},                  // the third burst
        {2, 60, 3, 0, 3, {{0, 20004, 78}}},                  // and every use after it
        {4, 121, 3, 0, 3, {{1, 0, 10}, {0, 20004, 78}}},
        {3, 65535, 0, 65535, 0, {}},                         // held past the count's range
        {2, 65535, 0, 0, 0, {{1, 0, 10}}},
        {2, 29, 255, 0, 255, {{0, 20004, 78}}},              // bursts past the count's range
    };
    for (const Row& r : rows) {
        DodirudidState s;
        s.use_ticks = r.ticks;
        // The tally changes the burst count in place, so it works on a copy and the row keeps its
        // starting value.
        uint8_t bursts = r.bursts;
        std::vector<HeroRequest> requests;
        dodirudid_tally_use(s, r.mode, bursts, requests);
        SCOPED_TRACE(testing::Message() << "mode " << int{r.mode} << " ticks " << r.ticks << " bursts " << int{r.bursts});
        EXPECT_EQ(s.use_ticks, r.ticks_after);
        EXPECT_EQ(bursts, r.bursts_after);
        EXPECT_EQ(requests, r.requests);
    }
}

// The same draws written out plainly: per flame a direction, a start
// fraction, then the flame's parameters.
std::vector<DodirudidFlame> dht_model(uint32_t seed, const std::array<float, 3>& start, const std::array<float, 3>& dir,
                                      float reach, float speed, float range, bool first_person) {
    const size_t count = first_person || reach < 4.0f ? 3 : 4;
    // All but the last two flames carry flags 5: two of four, or one of three.
    const size_t strong = count - 2;
    // The jitter shrinks as the reach grows. With a range of 12, a reach of 12 gives (3 - 2) / 60,
    // about 0.0167, and a reach of 0 gives 3 / 60 = 0.05.
    const float j = (3.0f - 2.0f * reach / range) * 0.016666668f;
    std::vector<DodirudidFlame> out;
    for (size_t i = 0; i < count; ++i) {
        Ps2Vec r{};
        // Each draw moves the seed on, so direction, start fraction and parameters must be drawn
        // in this order. Swapping two of them would change this flame and all the later ones.
        ps2_rand_direction(seed, f(0), f(j), r);
        const float t = ps2_rand_float(seed, f(0), f(1)).to_host();
        DodirudidFlame fl;
        fl.flags = i < strong ? 5 : 4;
        // The flags have to be set before this call, because the parameters are drawn for them.
        random_flame_params(fl.params, seed, fl.flags);
        fl.reach = reach;
        const std::array<float, 3> v = {dir[0] * speed, dir[1] * speed, dir[2] * speed};
        fl.velocity = {f(v[0] + r.x.to_host()), f(v[1] + r.y.to_host()), f(v[2] + r.z.to_host())};
        // The start moves along the plain velocity, without the jitter that was added to the
        // flame's own velocity.
        fl.position = {f(start[0] + v[0] * t), f(start[1] + v[1] * t), f(start[2] + v[2] * t)};
        out.push_back(fl);
    }
    return out;
}

// Each case is checked in three ways: against the model, by the number of draws used, and by
// bounds worked out from the inputs, which would still catch a mistake shared by the model and the
// code.
TEST(DodirudidHandler, AFiringTickSendsThreeOrFourFlamesWithTheirJitter) {
    struct Row {
        float reach, speed;
        bool first_person;
        std::vector<uint8_t> flags;
    };
    // Speeds as the reach gives them: sqrt(0.02666667 H) up to 0.26666668.
    const std::vector<Row> rows = {
        {12.0f, 0.26666668f, false, {5, 5, 4, 4}},  // the open
        {4.0f, 0.26666668f, false, {5, 5, 4, 4}},
        {3.99f, 0.26666668f, false, {5, 4, 4}},
        {1.25f, 0.18257420f, false, {5, 4, 4}},    // a wall 2 ahead
        {0.0f, 0.0f, false, {5, 4, 4}},            // the muzzle behind a wall
        {12.0f, 0.26666668f, true, {5, 4, 4}},     // first person
    };
    const std::array<float, 3> start{50.0f, 40.0f, 21.0f};
    // The direction is passed at its full length of 13, since 9 + 144 + 16 = 169, while the model
    // receives the unit vector. The results agree only if the function normalises the direction
    // itself.
    const std::array<float, 3> along{3.0f, 12.0f, 4.0f};  // 13 long
    const std::array<float, 3> unit{3.0f / 13.0f, 12.0f / 13.0f, 4.0f / 13.0f};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "reach " << r.reach << " first person " << r.first_person);
        for (uint32_t s0 : {1u, 0x1234567u, 0xdeadbeefu}) {
            std::array<FlameSlot, kFlameSlots> slots{};
            uint32_t seed = s0;
            std::vector<DodirudidFlame> flames;
            // Tick 7 is not a multiple of four, so this test looks at the flames alone; the
            // filling of a slot has its own test.
            dodirudid_send_flames(slots, seed, 7, start, along, {r.reach, r.speed}, 12.0f, r.first_person, 0, flames);
            ASSERT_EQ(flames.size(), r.flags.size());
            const std::vector<DodirudidFlame> model =
                dht_model(s0, start, unit, r.reach, r.speed, 12.0f, r.first_person);
            // There is no tolerance here, so the model has to do its float arithmetic in the same
            // order as the code. Regrouping a sum or product in the model could make this fail
            // through rounding alone.
            EXPECT_EQ(flames, model);
            // This replay only counts draws. The bounds of 0 to 1 differ from the model's because
            // the values are thrown away, and the single rand_next stands for the start fraction.
            // An extra or missing draw would upset all random results that follow in the game.
            uint32_t end = s0;
            for (size_t i = 0; i < model.size(); ++i) {
                Ps2Vec ignored{};
                ps2_rand_direction(end, f(0), f(1), ignored);
                rand_next(end);
                FlameParams p;
                random_flame_params(p, end, model[i].flags);
            }
            EXPECT_EQ(seed, end);
            const float j = (3.0f - 2.0f * r.reach / 12.0f) * 0.016666668f;
            for (size_t i = 0; i < flames.size(); ++i) {
                EXPECT_EQ(flames[i].flags, r.flags[i]);
                const float dx = dht_in(flames[i].velocity[0]) - unit[0] * r.speed,
                            dy = dht_in(flames[i].velocity[1]) - unit[1] * r.speed,
                            dz = dht_in(flames[i].velocity[2]) - unit[2] * r.speed;
                // Taking away the unjittered velocity leaves the jitter alone, and its length may
                // not exceed j. The factor 1.0001 leaves room for rounding.
                EXPECT_LE(std::sqrt(dx * dx + dy * dy + dz * dz), j * 1.0001f);
                // The start lies along V from J, less than one tick's travel.
                for (size_t k = 0; k < 3; ++k) {
                    // These bounds hold because no component of the direction is negative. With a
                    // negative one the start would lie below its origin and the two comparisons
                    // would have to change places.
                    EXPECT_GE(dht_in(flames[i].position[k]), start[k]);
                    EXPECT_LE(dht_in(flames[i].position[k]), start[k] + unit[k] * r.speed + 1e-5f);
                }
            }
        }
    }
}

TEST(DodirudidHandler, TheThirdFlameFillsASlotOnlyOnTicksThatAreMultiplesOfFour) {
    for (uint64_t frame : {8u, 9u, 10u, 12u}) {
        std::array<FlameSlot, kFlameSlots> slots{};
        // Slots begin free, as the check of the later slots shows. Making slot 0 burn proves that
        // a flame goes into the first free slot and does not overwrite one in use.
        slots[0].state = 0;
        uint32_t seed = 99;
        std::vector<DodirudidFlame> flames;
        dodirudid_send_flames(slots, seed, frame, {50, 40, 21}, {12.75f, 0, 0}, {12.0f, 0.26666668f}, 12.0f,
                              false, 1, flames);
        SCOPED_TRACE(frame);
        // The full reach outside first person gives four flames, so the third, at index 2, is the
        // first with flags 4, the value expected in the slot below.
        ASSERT_EQ(flames.size(), 4u);
        EXPECT_EQ(slots[0].state, 0);
        for (size_t i = 2; i < kFlameSlots; ++i) EXPECT_EQ(slots[i].state, 2);
        if (frame % 4 != 0) {
            EXPECT_EQ(slots[1].state, 2);
            continue;
        }
        EXPECT_EQ(slots[1].state, 1);
        EXPECT_EQ(slots[1].position, flames[2].position);
        EXPECT_EQ(slots[1].velocity, flames[2].velocity);
        EXPECT_EQ(slots[1].flags, 4);
        EXPECT_EQ(slots[1].travel, f(12.0f));
        EXPECT_EQ(slots[1].size, f(52500.0f));
        // The size is cut to a whole number before the integer multiply and divide, so the order
        // matters. A size of 21.7 would give 21, then 63 / 2 = 31, where rounding at the end would
        // give 32.
        EXPECT_EQ(slots[1].life, static_cast<int16_t>(std::trunc(flames[2].params.size.to_host())) * 3 / 2);
    }
}

// Tick 0 counts as a multiple of ten. With nothing left, neither the count nor the shots change,
// so the count does not go below zero. An unlimited item with a count of zero is not reported as
// empty.
TEST(DodirudidHandler, AmmunitionIsSpentOnlyOnEveryTenthTick) {
    struct Row {
        uint32_t item;
        uint8_t limited;
        int32_t count;
        uint64_t frame;
        int32_t count_after, shots_after;
        bool empty;
    };
    const std::vector<Row> rows = {
        {16, 1, 5, 10, 4, 1, false}, {16, 1, 5, 9, 5, 0, false}, {16, 1, 1, 20, 0, 1, true},
        {16, 1, 1, 0, 0, 1, true},   {16, 1, 0, 30, 0, 0, true}, {16, 0, 0, 30, 0, 0, false},
        {16, 1, 1, 11, 1, 0, false}, {36, 1, 1, 40, 0, 1, true},
    };
    for (const Row& r : rows) {
        HeroRecord hero;
        hero.equipment.ammo_limited[r.item] = r.limited;
        hero.item_counts[r.item] = r.count;
        SCOPED_TRACE(testing::Message() << "item " << r.item << " count " << r.count << " frame " << r.frame);
        // The result describes the ammunition after spending: the row that goes from 1 to 0
        // already returns true. It must agree with dodirudid_empty, which is asked again below.
        EXPECT_EQ(dodirudid_spend_ammo(hero, r.item, r.frame), r.empty);
        EXPECT_EQ(hero.item_counts[r.item], r.count_after);
        EXPECT_EQ(hero.equipment.shots[r.item], r.shots_after);
        EXPECT_EQ(dodirudid_empty(hero, r.item), r.empty);
    }
    HeroRecord hero;  // past the item table: never limited
    // Tick 10 is one on which a limited item would spend, so the false result comes from the item
    // number and not from the tick.
    EXPECT_FALSE(dodirudid_spend_ammo(hero, 37, 10));
}

// The parts are put out independently. When the flame moby is not despawned because of its class,
// state or row, its presence is still cleared, a held light is still freed and the slots are still
// emptied.
TEST(DodirudidHandler, StoppingPutsOutTheFlameMobyTheLightTheLoopAndTheSlots) {
    struct Row {
        const char* name;
        uint64_t present, row;
        uint16_t class_id;
        uint8_t moby_state;
        uint32_t light;
        uint8_t loop_active;
        bool despawned;
    };
    const std::vector<Row> rows = {
        {"all lit", 1, 2, 179, 1, 3, 1, true},
        {"moby of another class", 1, 2, 180, 1, 3, 1, false},
        {"moby state 252", 1, 2, 179, 252, 3, 0, true},
        {"moby state 253", 1, 2, 179, 253, 0xffffffffu, 0, false},
        {"row past the table", 1, 4, 179, 1, 0xffffffffu, 1, false},
        {"no flame moby", 0, 2, 179, 1, 0, 0, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        MobyArray mobys;
        // Four records make row 4 the first one past the table, the case where the stored row must
        // not be used as an index.
        mobys.records.resize(4);
        mobys.records[2].class_id = r.class_id;
        mobys.records[2].state = r.moby_state;
        DodirudidState s;
        s.flame_moby_present = r.present;
        s.flame_moby = r.row;
        s.light_slot = r.light;
        // All slots burn except one that is new, so the final check proves that both states are
        // cleared.
        for (FlameSlot& slot : s.flame_slots) slot.state = 0;
        s.flame_slots[3].state = 1;
        HeroRecord hero;
        hero.equipment.gadget_loops[0].active = r.loop_active;
        hero.equipment.gadget_loops[1].active = 1;  // another weapon's loop is left alone
        ItemTickInfo tick;
        tick.frame = 77;
        RecordingGameServices game;
        dodirudid_stop(s, hero, mobys, tick, game);
        EXPECT_EQ(s.flame_moby_present, 0u);
        using DhtDespawns = std::vector<std::pair<uint64_t, uint64_t>>;
        const DhtDespawns despawned = r.despawned ? DhtDespawns{{2, 77}} : DhtDespawns{};
        EXPECT_EQ(game.despawns, despawned);
        // Light 0 is a real slot and has to be freed; 0xffffffff is the value for none. Testing
        // the light against zero would lose the first slot.
        EXPECT_EQ(game.freed(), r.light != 0xffffffffu ? std::vector<uint32_t>{r.light} : std::vector<uint32_t>{});
        EXPECT_EQ(s.light_slot, 0xffffffffu);
        const std::vector<GadgetSoundCommand> stop = {GadgetSoundCommand{6, 0, 0, 0, 0, 0, 0}};
        // The whole queue is compared, so a stop command for the other active loop would fail here
        // as well. With this weapon's loop inactive, nothing is queued.
        EXPECT_EQ(hero.equipment.gadget_sound_queue, r.loop_active ? stop : std::vector<GadgetSoundCommand>{});
        for (const FlameSlot& slot : s.flame_slots) EXPECT_EQ(slot.state, 2);
    }
}

// Eight effect slots, as the game state keeps them.
RecordingGameServices dht_light_services() {
    RecordingGameServices game;
    game.light_table = true;
    game.light_capacity = 8;
    game.lights.resize(8);
    return game;
}

float dht_word(uint32_t bits) { return Ps2Float::from_bits(bits).to_host(); }

TEST(DodirudidHandler, TheLightStartsBlackGlowsOrangeWhileFiringAndFadesOutAfter) {
    RecordingGameServices game = dht_light_services();
    game.lights[0].in_use = 1;  // taken by someone else
    uint32_t light = 0xffffffffu;
    dodirudid_take_light(light, {f(10), f(20), f(30)}, game);
    ASSERT_EQ(light, 1u);
    // Words 0 to 3 hold the colour, 4 to 6 the position and 7 stays at 7.5, all stored as the bits
    // of floats.
    const EffectPayload black = {0, 0, 0, 0, f(10).bits, f(20).bits, f(30).bits, f(7.5f).bits};
    EXPECT_EQ(game.lights[1].payload, black);
    dodirudid_take_light(light, {f(1), f(1), f(1)}, game);  // one is held already
    EXPECT_EQ(light, 1u);
    EXPECT_EQ(game.lights[2].in_use, 0u);

    // The flicker: c = sin(2 pi t / 120 - pi) / 2 + 1/2 is 0 at tick 30, 1 at
    // tick 90 and 1/2 at 0, 60 and 120; the green target is 0.45 + 0.1 c.
    const struct {
        int32_t frame;
        float green_target;
    } ticks[] = {{0, 0.5f}, {30, 0.45f}, {60, 0.5f}, {90, 0.55f}, {120, 0.5f}, {210, 0.55f}};
    for (const auto& t : ticks) {
        SCOPED_TRACE(t.frame);
        // Going back to black makes each case a single step of one tenth toward the target. Red
        // goes from 0 to 0.1, and green at tick 90 from 0 to 0.055. The position is set outright
        // and not eased.
        game.lights[1].payload = black;
        dodirudid_glow_light(light, t.frame, {4, 5, 6}, game);
        const EffectPayload& p = game.lights[1].payload;
        EXPECT_FLOAT_EQ(dht_word(p[0]), 0.1f);
        EXPECT_NEAR(dht_word(p[1]), 0.1f * t.green_target, 3e-7f);
        EXPECT_EQ(dht_word(p[2]), 0.0f);
        EXPECT_FLOAT_EQ(dht_word(p[3]), 0.025f);
        EXPECT_EQ(dht_word(p[4]), 4.0f);
        EXPECT_EQ(dht_word(p[6]), 6.0f);
        EXPECT_EQ(dht_word(p[7]), 7.5f);
    }
    // After 200 steps the gap to the target has shrunk by 0.9^200, which is below 1e-9. The fade
    // below needs this full glow as its start, or its count of ticks would differ.
    for (int i = 0; i < 200; ++i) dodirudid_glow_light(light, 90, {4, 5, 6}, game);
    EXPECT_NEAR(dht_word(game.lights[1].payload[0]), 1.0f, 1e-5f);
    EXPECT_NEAR(dht_word(game.lights[1].payload[1]), 0.55f, 1e-5f);

    // Fading: 10% a tick toward black, freed once below 0.001 long.
    int ticks_lit = 0;
    // The limit of 1000 ends the loop if the light is never given up, so the test fails instead of
    // hanging. After 67 ticks the colour is still about 0.001004 long, just above the limit.
    while (light != 0xffffffffu && ticks_lit < 1000) {
        dodirudid_fade_light(light, game);
        ++ticks_lit;
    }
    // |c| = 1.1683 (1, 0.55, 0, 0.25): 1.1683 * 0.9^n < 0.001 first at n = 68.
    EXPECT_EQ(ticks_lit, 68);
    EXPECT_EQ(game.freed(), std::vector<uint32_t>{1});
    EXPECT_EQ(game.lights[0].in_use, 1u);

    // A slot no longer in use is forgotten, not freed; none taken stays none.
    light = 3;
    dodirudid_fade_light(light, game);
    dodirudid_glow_light(light, 0, {}, game);
    EXPECT_EQ(game.lights[3].in_use, 0u);
    EXPECT_EQ(light, 0xffffffffu);
    EXPECT_EQ(game.freed(), std::vector<uint32_t>{1});
    for (EffectSlot& s : game.lights) s.in_use = 1;
    dodirudid_take_light(light, {}, game);
    EXPECT_EQ(light, 0xffffffffu);
}

TEST(DodirudidHandler, SmokeLeavesWhenItsCountdownRunsOut) {
    DodirudidState s;
    uint32_t seed = 4321;
    std::vector<DodirudidSmoke> smoke;
    const std::array<float, 3> start{50, 40, 21}, v{0.1f, 0.2f, -0.05f};
    std::vector<int> puff_ticks;
    for (int tick = 0; tick < 200; ++tick) {
        const size_t before = smoke.size();
        dodirudid_smoke(s, seed, start, v, 1, smoke);
        if (smoke.size() != before) {
            puff_ticks.push_back(tick);
            EXPECT_GE(s.smoke_timer, 10);
            EXPECT_LE(s.smoke_timer, 29);
        }
    }
    // Puffs are at most 29 ticks apart, so even the slowest run has them at 0, 29, 58, 87, 116,
    // 145 and 174: seven within 200 ticks.
    ASSERT_GE(puff_ticks.size(), 7u);
    EXPECT_EQ(puff_ticks[0], 0);  // an empty countdown puffs at once
    for (size_t i = 1; i < puff_ticks.size(); ++i) {
        EXPECT_GE(puff_ticks[i] - puff_ticks[i - 1], 10);
        EXPECT_LE(puff_ticks[i] - puff_ticks[i - 1], 29);
    }
    for (const DodirudidSmoke& p : smoke) {
        EXPECT_EQ(p.gold_flag, 1);
        EXPECT_EQ(p.position, (std::array<Ps2Float, 3>{f(50), f(40), f(21)}));
        EXPECT_GE(p.size.to_host(), 5000.0f);
        EXPECT_LT(p.size.to_host(), 30000.0f);
        // The flame's share is 0.1 to 0.5 of V, the drift at most 1/30.
        const float vy = p.velocity[1].to_host();
        // With 0.2 as the y velocity, the limits are 0.02 - 0.0333 = -0.0133 and 0.1 + 0.0333 =
        // 0.1333, so a puff may drift slightly against the flame.
        EXPECT_GE(vy, 0.1f * 0.2f - 0.033333335f);
        EXPECT_LE(vy, 0.5f * 0.2f + 0.033333335f);
    }
    // The draws, written out plainly for the first puff.
    uint32_t model = 4321;
    // The countdown is drawn first, then drift, share and size. It is cut to a whole number, which
    // is why a draw from 10 to 30 gives gaps of 10 to 29.
    const float timer = ps2_rand_float(model, f(10), f(30)).to_host();
    Ps2Vec d{};
    ps2_rand_direction(model, f(0), f(0.033333335f), d);
    // The larger bound comes first, as in the code under test; keep this order so that the same
    // draw gives the same share.
    const float k = ps2_rand_float(model, f(0.5f), f(0.1f)).to_host();
    const Ps2Float size = ps2_rand_float(model, f(5000), f(30000));
    EXPECT_EQ(smoke[0].size, size);
    EXPECT_EQ(smoke[0].velocity, (std::array<Ps2Float, 3>{f(d.x.to_host() + k * 0.1f), f(d.y.to_host() + k * 0.2f),
                                                          f(d.z.to_host() + k * -0.05f)}));
    EXPECT_EQ(puff_ticks[1], static_cast<int>(timer));
}

// Glows appear when the life is exactly 10, not at 11 or below 10, so a slot that skips that value
// leaves none. A life under 2 frees a new slot as well as a burning one.
TEST(DodirudidHandler, ASlotWithTenTicksLeftLeavesTwoGlowsAndOneUnderTwoIsFreed) {
    std::array<FlameSlot, kFlameSlots> slots{};
    const struct {
        int16_t life;
        uint8_t state;
        uint8_t state_after;
    } rows[] = {{10, 0, 0}, {10, 1, 1}, {10, 2, 2}, {11, 0, 0}, {2, 0, 0}, {1, 0, 2}, {0, 1, 2}, {-3, 0, 2}};
    for (size_t i = 0; i < std::size(rows); ++i) {
        slots[i].life = rows[i].life;
        slots[i].state = rows[i].state;
        slots[i].position = {f(100), f(200), f(30)};
        slots[i].velocity = {f(0.1f), f(0), f(0)};
        slots[i].size = f(105000.0f);
    }
    uint32_t seed = 777;
    std::vector<DodirudidGlow> glows;
    dodirudid_slot_glows(slots, seed, glows);
    for (size_t i = 0; i < std::size(rows); ++i) EXPECT_EQ(slots[i].state, rows[i].state_after) << i;
    ASSERT_EQ(glows.size(), 4u);  // the burning and the new slot with 10 left
    // The draws of the first glow written out plainly.
    uint32_t model = 777;
    Ps2Vec d1{}, d2{};
    ps2_rand_direction(model, f(0), f(0.016666668f), d1);
    const float u = ps2_rand_float(model, f(0), f(1)).to_host();
    const float v = ps2_rand_float(model, f(0), f(1)).to_host();
    const int32_t la = static_cast<int32_t>(ps2_rand_float(model, f(10), f(20)).to_host());
    const int32_t lb = static_cast<int32_t>(ps2_rand_float(model, f(10), f(20)).to_host());
    ps2_rand_direction(model, f(0), f(0.5f), d2);
    DodirudidGlow g;
    // The glow keeps the seed as it stands after the second direction. The draw after it has no
    // other use but must still be made, or the next glow would start from the wrong seed.
    g.seed_word = model;
    rand_next(model);
    g.position = {f(100 + d2.x.to_host()), f(200 + d2.y.to_host()), f(30 + d2.z.to_host())};
    g.velocity = slots[0].velocity;
    g.drift = {d1.x, d1.y};
    // The mix is cut to a whole number: w = 0.5 gives 48, and since w stays below 1 the result
    // stays below 64. With u = 0.5 the packed first colour is 0x30003040.
    const auto byte = [](float w, float a, float b) { return static_cast<uint32_t>((1 - w) * a + w * b); };
    g.colour_a = 64u | byte(u, 32, 64) << 8 | 48u << 24;
    g.colour_b = 64u | byte(v, 32, 64) << 8 | 16u << 24;
    g.life_a = la;
    g.life_b = lb;
    EXPECT_EQ(glows[0], g);
    for (const DodirudidGlow& x : glows) {
        EXPECT_GE(x.life_a, 10);
        EXPECT_LE(x.life_a, 19);
        // The mask leaves out the green byte, the one part of the colour that is drawn at random.
        EXPECT_EQ(x.colour_a & 0xffff00ffu, 0x30000040u);  // red 64, blue 0, alpha 48
        EXPECT_GE((x.colour_a >> 8) & 0xffu, 32u);
        EXPECT_LT((x.colour_a >> 8) & 0xffu, 64u);
        EXPECT_EQ(x.colour_b & 0xffff00ffu, 0x10000040u);
        const float dx = x.position[0].to_host() - 100, dy = x.position[1].to_host() - 200,
                    dz = x.position[2].to_host() - 30;
        EXPECT_LE(std::sqrt(dx * dx + dy * dy + dz * dz), 0.5f * 1.0001f);
    }
    uint32_t end = 777;  // two directions of three draws, four floats and the unused one: 11 a glow
    for (int i = 0; i < 4 * 11; ++i) rand_next(end);
    EXPECT_EQ(seed, end);
}

TEST(DodirudidHandler, TheHitRecordsOfTheMuzzleAndTheSlots) {
    // The record's words by offset: 0 kind 1, 8 the source, 16/20 the
    // direction, 24 1.0, 28 0x45afdf66, 32 0x10000, 36 the damage, 40 1,
    // 44 the class value, 46 5, 47 the last byte.
    for (uint8_t gold : {0, 1}) {
        for (bool slot : {false, true}) {
            // Only x and y of the direction come from the caller and z is fixed at 1.0, so the
            // stored direction is not a unit vector. Gold doubles the strength, while the slot
            // flag changes just the class value and the last byte.
            const HitTemplate h = dodirudid_hit(7, 0.6f, -0.8f, gold, slot);
            EXPECT_EQ(h.source_kind, 1u);
            EXPECT_EQ(h.source, 7u);
            EXPECT_EQ(h.direction.x, f(0.6f));
            EXPECT_EQ(h.direction.y, f(-0.8f));
            EXPECT_EQ(h.direction.z, f(1.0f));
            EXPECT_EQ(h.direction.w.bits, 0x45afdf66u);
            EXPECT_EQ(h.hit_kind, 0x10000);
            EXPECT_EQ(h.strength, f(gold ? 2.0f : 1.0f));
            EXPECT_EQ(h.direction_present, 1u);
            EXPECT_EQ(h.hit_value, slot ? 176 : 0);
            EXPECT_EQ(h.byte_a, 5);
            EXPECT_EQ(h.byte_b, slot ? 1 : 0);
        }
    }
    MobyArray mobys;
    RecordingGameServices game;
    dodirudid_muzzle_damage(mobys, game, 3, {10, 20, 5}, {0, 2, 0}, {3, 0, 4}, 1);
    const auto spheres = game.of_kind('o');
    ASSERT_EQ(spheres.size(), 2u);
    // The spheres sit 0.6 and 1.6 behind the start at y = 20, measured against the first vector:
    // 20 - 0.6 = 19.4 and 20 - 1.6 = 18.4.
    const std::array<float, 2> ys = {19.4f, 18.4f};
    for (size_t i = 0; i < 2; ++i) {
        const auto& s = spheres[i];
        EXPECT_EQ(s.radius, f(0.42f));
        EXPECT_EQ(s.from.x, f(10));
        EXPECT_FLOAT_EQ(s.from.y.to_host(), ys[i]);
        EXPECT_EQ(s.from.z, f(5));
        EXPECT_EQ(s.flags, 5u);
        EXPECT_EQ(s.mode, 1u);
        EXPECT_EQ(s.ignore_index, 3u);
        // The second vector, {3, 0, 4}, has length 5, so its unit x and y are 0.6 and 0. Its z of
        // 0.8 is dropped for the fixed 1.0.
        EXPECT_EQ(s.hit, dodirudid_hit(3, 0.6f, 0.0f, 1, false));  // D's unit x and y
    }

    std::array<FlameSlot, kFlameSlots> slots{};
    slots[1].state = 0;
    slots[1].position = {f(40), f(41), f(42)};
    slots[1].velocity = {f(0), f(-0.3f), f(0.4f)};
    // The radius follows the size divided by 420000: 105000 gives 0.25 here, and 420000 gives 1.0
    // for the other slot.
    slots[1].size = f(105000.0f);
    slots[4].state = 1;  // new slots burn too
    slots[4].size = f(420000.0f);
    slots[4].position = {Ps2Float::from_bits(0x7f800000u), f(1), Ps2Float::from_bits(0x00000001u)};
    RecordingGameServices game2;
    dodirudid_slot_damage(slots, mobys, game2, 9, 0);
    const auto spheres2 = game2.of_kind('o');
    ASSERT_EQ(spheres2.size(), 2u);
    EXPECT_EQ(spheres2[0].radius, f(0.25f));
    EXPECT_EQ(spheres2[0].from, (Ps2Vec{f(40), f(41), f(42), f(0)}));
    EXPECT_EQ(spheres2[0].flags, 0u);
    EXPECT_EQ(spheres2[0].mode, 1u);
    // The velocity is 0.5 long, so y becomes -0.3 / 0.5 = -0.6. The length includes z even though
    // the record does not keep that component.
    EXPECT_EQ(spheres2[0].hit, dodirudid_hit(9, 0.0f, -0.6f, 0, true));
    EXPECT_EQ(spheres2[1].radius, f(1.0f));
    EXPECT_EQ(spheres2[1].from.x.bits, 0x7f7fffffu);  // the exponent 255 read as the largest float
    EXPECT_EQ(spheres2[1].from.z.bits, 0u);           // a denormal as zero
    // A slot without velocity must give zeros here, not the result of dividing by a length of
    // zero.
    EXPECT_EQ(spheres2[1].hit, dodirudid_hit(9, 0.0f, 0.0f, 0, true));  // no velocity: no direction
}

}  // namespace
}  // namespace qz::game::test
