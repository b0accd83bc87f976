// The pulsing point light: the radius and channels against a plain model over
// 1,000 ticks for a table of settings, the eight light slots (a ninth light
// waits, a loaded frame takes none), the whole-number restart value, the
// start delay, the lifetime's release and the view test.
#include "qz-game/src/moby_update/classes/point_light.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <vector>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/cameras/view_record.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_update/classes/class_updates.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/bolt_level.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace point_light_pv = point_light_pvar;

// One channel's level bytes and its hold and restart settings.
struct ChannelSpec {
    // Levels and steps are hundredths: high 90 is 0.9, and up 3 adds 0.03 per tick.
    uint8_t start, high, low, up, down;
    // Ticks spent at the high value when the channel's hold bit is set. With that bit and 0 here,
    // the rest has no end of its own.
    uint8_t top_hold = 0;
    // Ticks between restarts; 0 means no restart, and only then can the turn bit send a falling
    // channel up again.
    int16_t period = 0;
};

struct LightSpec {
    const char* name;
    // The low four bits steer the radius: 0x1 hold, 0x2 start at rest, 0x4 turn or restart, 0x8
    // start shrinking. Each channel has a group of four from 0x10 up: hold, at rest, turn,
    // falling. 0x10000, 0x20000 and 0x40000 make channels random, and 0x80000 the radius. 0x100000
    // makes the offset random, 0x200000 draws it per axis, and 0x800000 pins the light to its
    // base.
    uint32_t flags;
    std::array<ChannelSpec, 3> channels;
    float start_radius, high, low, grow, shrink;
    uint8_t radius_hold = 0;
    uint16_t radius_period = 0;
    // Offset from the base point per axis. Without a random or pin bit it is added as it stands on
    // each tick.
    std::array<float, 3> jitter{0.0f, 0.0f, 0.0f};
};

// Builds a light that has not run yet: state 0 leaves the setup of base point and slot to the
// first update. A lifetime of -1 lasts through the 1,000-tick test.
void put_light(MobyArray& t, uint64_t slot, const LightSpec& s, int32_t lifetime = -1) {
    MobyRecord& m = t.records[slot];
    m.class_id = 639;
    m.state = 0;
    // This wipes the block, so it has to come before every write below. 128 bytes is also the
    // least the update accepts, as the short block test shows with 127.
    m.pvars.assign(128, 0);
    for (size_t k = 0; k < 3; ++k) pvar_write_f32(t, slot, point_light_pv::kJitter + 4 * k, f(s.jitter[k]));
    // The model test expects this back as 0.75 in the slot's fourth colour word.
    pvar_write_u8(t, slot, point_light_pv::kWeight, 75);
    for (uint64_t i = 0; i < 3; ++i) {
        const ChannelSpec& c = s.channels[i];
        const std::array<uint8_t, 5> bytes{c.start, c.high, c.low, c.up, c.down};
        // Five bytes per channel, packed without gaps: channel 1's low byte lands at kChannels +
        // 7.
        for (uint64_t k = 0; k < 5; ++k) pvar_write_u8(t, slot, point_light_pv::kChannels + 5 * i + k, bytes[k]);
        pvar_write_u8(t, slot, point_light_pv::kTopHold + i, c.top_hold);
        pvar_write_u16(t, slot, point_light_pv::kPeriod + 2 * i, static_cast<uint16_t>(c.period));
    }
    pvar_write_f32(t, slot, point_light_pv::kStartRadius, f(s.start_radius));
    pvar_write_f32(t, slot, point_light_pv::kRadiusHigh, f(s.high));
    pvar_write_f32(t, slot, point_light_pv::kRadiusLow, f(s.low));
    pvar_write_f32(t, slot, point_light_pv::kRadiusGrow, f(s.grow));
    pvar_write_f32(t, slot, point_light_pv::kRadiusShrink, f(s.shrink));
    pvar_write_u32(t, slot, point_light_pv::kLifetime, static_cast<uint32_t>(lifetime));
    pvar_write_u32(t, slot, point_light_pv::kFlags, s.flags);
    pvar_write_u8(t, slot, point_light_pv::kRadiusTopHold, s.radius_hold);
    pvar_write_u16(t, slot, point_light_pv::kRadiusPeriod, s.radius_period);
}

// The light as a plain model: the pulse rules written out on named fields,
// with its own copy of the random sequence (frame-time factor 1, so a scaled
// count is the count itself).
struct PointLightPlainModel {
    struct Channel {
        ChannelSpec spec;
        float value = 0.0f;
        bool falling = false, resting = false;
        // Both start at 0, so a channel with a period restarts on its very first tick.
        int countdown = 0, top_countdown = 0;
        bool hold = false, turn = false, random = false;
    };
    LightSpec spec;
    // Position, radius and channels all draw from this one sequence, so the order and the number
    // of draws must match the update exactly. One extra draw shifts every later value.
    uint32_t seed;
    std::array<Channel, 3> ch;
    float radius;
    bool shrinking = false, resting = false;
    int countdown = 0, top_countdown = 0;
    float x = 0, y = 0, z = 0;
    float bx, by, bz;

    PointLightPlainModel(const LightSpec& s, uint32_t seed_, float px, float py, float pz)
        : spec(s), seed(seed_), radius(s.start_radius), bx(px), by(py), bz(pz) {
        for (int i = 0; i < 3; ++i) {
            ch[i].spec = s.channels[i];
            ch[i].value = float(s.channels[i].start) / 100.0f;
            // Moves the channel's group down to 0x10..0x80. For channel 2, 0x4000 becomes 0x40,
            // the turn bit.
            const uint32_t bits = s.flags >> (4 * i);
            ch[i].hold = (bits & 0x10) != 0;
            ch[i].resting = (bits & 0x20) != 0;
            ch[i].turn = (bits & 0x40) != 0;
            ch[i].falling = (bits & 0x80) != 0;
            ch[i].random = (s.flags & (0x10000u << i)) != 0;
        }
        resting = (s.flags & 0x2) != 0;
        shrinking = (s.flags & 0x8) != 0;
    }
    float rnd(float a, float b) { return rand_float_host(seed, a, b); }

    void tick() {
        const bool hold = (spec.flags & 1) != 0, restart = (spec.flags & 4) != 0, rnd_r = (spec.flags & 0x80000) != 0;
        // Position.
        std::array<float, 3> o = spec.jitter;
        // The pin bit wins over the random bit and makes no draw, so the seed stays where it was.
        if ((spec.flags & 0x800000) != 0) {
            o = {0.0f, 0.0f, 0.0f};
        } else if ((spec.flags & 0x100000) != 0) {
            if ((spec.flags & 0x200000) != 0) {
                for (float& v : o) v = rnd(-v, v);
            } else {
                // One draw serves all axes, which keeps the light on the line from the base to
                // base plus jitter. With r = 0.5, jitter {0.5, 0.25, 1.0} gives {0.25, 0.125,
                // 0.5}.
                const float r = rnd(0.0f, 1.0f);
                for (float& v : o) v = r * v;
            }
        }
        // The offset is added to the fixed base, not to the last position, so the light cannot
        // drift.
        x = bx + o[0], y = by + o[1], z = bz + o[2];
        // Radius.
        bool skip = false;
        if (spec.radius_period != 0) {
            // Testing for more than 1 makes the gap exactly the period: 120 is loaded on a
            // restart, 119 ticks count it down to 1, and the next tick restarts.
            if (countdown > 1) {
                --countdown;
            } else {
                countdown = spec.radius_period;
                // Without the 0x4 bit the countdown still reloads, but the radius is left alone.
                if (restart) {
                    shrinking = false;
                    radius = rnd_r ? rnd(spec.low, spec.high) : spec.low;
                    // A drawn radius is shown as drawn. A plain restart goes on into the pulse in
                    // the same tick, so low 1.0 with grow 0.02 ends the tick at 1.02.
                    skip = rnd_r;
                }
            }
        }
        if (!skip && rnd_r) {
            // With no period a random radius is drawn anew each tick; with one, it keeps its value
            // until the next restart. Neither case pulses.
            if (spec.radius_period == 0) radius = rnd(spec.low, spec.high);
            skip = true;
        }
        if (!skip) {
            if (resting && !hold) resting = false;
            if (resting) {
                if (spec.radius_hold != 0) {
                    const int was = top_countdown;
                    if (top_countdown > 0) --top_countdown;
                    // Tests the count from before the decrement, so a hold of 3 rests on 3, 2 and
                    // 1, and movement resumes on the tick after.
                    if (was < 2) resting = false;
                }
            } else if (shrinking) {
                radius = radius - spec.shrink;
                if (radius <= spec.low) {
                    radius = spec.low;
                    // Unless this runs, the radius keeps shrinking and is clamped to low again
                    // each tick, until a restart if there is one.
                    if (spec.radius_period == 0 && restart) shrinking = resting = false;
                }
            } else {
                radius = radius + spec.grow;
                // An exact hit counts as reaching the top. Going from 2.0 by 0.5 to 4.0, a strict
                // compare would turn one tick late.
                if (radius >= spec.high) {
                    radius = spec.high;
                    shrinking = true;
                    if (hold) resting = true, top_countdown = spec.radius_hold;
                }
            }
        }
        // Channels.
        for (Channel& c : ch) {
            const float hi = float(c.spec.high) / 100.0f, lo = float(c.spec.low) / 100.0f;
            if (c.spec.period != 0) {
                if (c.countdown > 1) {
                    --c.countdown;
                } else {
                    c.countdown = c.spec.period;
                    c.falling = false;
                    // The low byte is not divided by 100 here: low 30 gives 30.0. A pulsing
                    // channel then takes its rising step, passes its high value and is clamped to
                    // it.
                    c.value = float(c.spec.low);
                }
                // A random channel with a period keeps the whole number and makes no draw. Only
                // one without a period draws, once per tick.
                if (c.random) continue;
            } else if (c.random) {
                c.value = rnd(lo, hi);
                continue;
            }
            if (!c.hold) c.resting = false;
            if (c.resting) {
                if (c.spec.top_hold != 0) {
                    const int was = c.top_countdown;
                    // This counter is a byte: 0 wraps to 255, where the radius countdown stops at
                    // 0. The rest ends either way, since the earlier value was below 2.
                    c.top_countdown = (c.top_countdown + 255) % 256;
                    if (was < 2) c.resting = false;
                }
            } else if (c.falling) {
                c.value = c.value - float(c.spec.down) / 100.0f;
                if (c.value <= lo) {
                    c.value = lo;
                    // A channel without its turn bit stays at low for good when it has no period.
                    if (c.spec.period == 0 && c.turn) c.falling = false;
                }
            } else {
                c.value = c.value + float(c.spec.up) / 100.0f;
                if (c.value >= hi) {
                    c.value = hi;
                    // The direction is set before the rest begins, so the channel falls as soon as
                    // the rest ends.
                    c.falling = true;
                    if (c.hold) c.resting = true, c.top_countdown = c.spec.top_hold;
                }
            }
        }
    }
};

constexpr ChannelSpec kSlow{10, 90, 20, 3, 2, 0, 0};
constexpr ChannelSpec kHeld{50, 80, 10, 7, 5, 12, 0};
constexpr ChannelSpec kRestart{0, 60, 30, 4, 4, 0, 45};
// High equals low and the steps are zero, so the value stays at 0.4 in either direction.
constexpr ChannelSpec kFlat{40, 40, 40, 0, 0, 0, 0};
constexpr ChannelSpec kTick{20, 60, 20, 8, 8, 1, 0};
constexpr ChannelSpec kRestartHeld{0, 64, 32, 4, 4, 3, 33};

// The first entry is also the base light of the slot, start and release tests, so changing its
// values changes those too. In "random_values" a tick makes three draws: offset, radius and
// channel 0. Channel 2 is random as well, but its period stops it from drawing.
const LightSpec kLights[] = {
    {"pulse_and_turn", 0x4 | 0x40 | 0x400 | 0x4000, {kSlow, kSlow, kSlow}, 2.0f, 6.0f, 1.0f, 0.05f, 0.03f},
    {"top_holds", 0x1 | 0x4 | 0x10 | 0x40 | 0x100 | 0x400, {kHeld, kHeld, kSlow}, 3.0f, 5.0f, 2.0f, 0.1f, 0.1f, 20},
    {"restart_periods", 0x4 | 0x40, {kRestart, kSlow, kRestart}, 1.0f, 4.0f, 1.0f, 0.02f, 0.05f, 0, 120},
    {"random_values", 0x10000 | 0x40000 | 0x80000 | 0x100000, {kSlow, kHeld, kRestart}, 2.0f, 7.0f, 2.0f, 0, 0, 0, 0,
     {0.5f, 0.25f, 1.0f}},
    {"random_restarts", 0x4 | 0x80000 | 0x20000 | 0x100000 | 0x200000, {kFlat, kRestart, kSlow}, 2.0f, 3.0f, 1.5f,
     0.1f, 0.1f, 0, 30, {0.3f, 0.6f, 0.9f}},
    {"distinct_holds_exact_radius", 0x1 | 0x4 | 0x5550, {kTick, kHeld, kRestartHeld}, 2.0f, 4.0f, 2.0f, 0.5f, 0.5f,
     1, 40},
    {"random_radius_restart", 0x4 | 0x40 | 0x80000, {kSlow, kSlow, kSlow}, 2.0f, 5.0f, 1.0f, 0.1f, 0.1f, 0, 25},
    {"no_turn_stays_low", 0x0, {kSlow, kSlow, kSlow}, 2.0f, 6.0f, 1.0f, 0.05f, 0.03f},
    {"pinned_at_base", 0x800000 | 0x100000 | 0x4, {kSlow, kHeld, kFlat}, 2.0f, 6.0f, 1.0f, 0.5f, 0.5f, 0, 0,
     {3.0f, 3.0f, 3.0f}},
};

class PointLightModel : public ::testing::TestWithParam<LightSpec> {};

// Values are compared as bits, so a rounding difference from another order of float operations
// fails, not just a visible error.
TEST_P(PointLightModel, ChannelsRadiusAndPositionFollowThePlainModelOver1000Ticks) {
    const LightSpec& s = GetParam();
    test::BoltLevel b(1, 0);
    b.place(1, 639, 10.0f, 12.0f, 3.0f);
    put_light(b.level.table, 1, s);
    // The height given to place counts from the level's floor, so the model's base needs the floor
    // added. The seed is copied before the first update draws from it.
    PointLightPlainModel model(s, b.level.seed, 10.0f, 12.0f, test::kBoltFloor + 3.0f);
    for (int tick = 0; tick < 1000; ++tick) {
        ServicesContext ctx = b.context(uint64_t(tick) + 1);
        point_light_update(ctx, 1);
        model.tick();
        const MobyArray& t = b.level.table;
        for (uint64_t i = 0; i < 3; ++i)
            ASSERT_EQ(pvar_read_u32(t, 1, point_light_pv::kValues + 4 * i), std::bit_cast<uint32_t>(model.ch[i].value))
                << s.name << " tick " << tick << " channel " << i;
        ASSERT_EQ(pvar_read_u32(t, 1, point_light_pv::kRadius), std::bit_cast<uint32_t>(model.radius)) << s.name << " " << tick;
        ASSERT_EQ(t[1].position.x.bits, std::bit_cast<uint32_t>(model.x)) << s.name << " " << tick;
        ASSERT_EQ(t[1].position.z.bits, std::bit_cast<uint32_t>(model.z)) << s.name << " " << tick;
        // Catches a missing or extra draw on the tick it happens, even if the values still agree.
        ASSERT_EQ(b.level.seed, model.seed) << s.name << " " << tick;
        const LightSlot& slot = b.level.game.light_slots.slots[0];
        ASSERT_EQ(slot.state, 1);
        ASSERT_EQ(slot.sphere[3].bits, std::bit_cast<uint32_t>(model.radius));
        ASSERT_EQ(slot.colour[1], std::bit_cast<uint32_t>(model.ch[1].value));
        ASSERT_EQ(slot.colour[3], std::bit_cast<uint32_t>(0.75f));
    }
    // The key goes up with each taking of the slot, so 1 after 1,000 ticks means it was never
    // given back and taken again.
    EXPECT_EQ(b.level.game.light_slots.keys[0], 1u) << "the slot is taken once and kept";
}

// The setting's name becomes part of the test name, so it must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Settings, PointLightModel, ::testing::ValuesIn(kLights),
                         [](const auto& info) { return std::string(info.param.name); });

// Nine lights in slots 1..9; the first has the given lifetime.
struct NineLights {
    test::BoltLevel b{9, 0};
    explicit NineLights(int32_t first_life = -1) {
        for (uint64_t s = 1; s <= 9; ++s) {
            b.place(s, 639, float(s) * 3.0f, 5.0f, 1.0f);
            put_light(b.level.table, s, kLights[0], s == 1 ? first_life : -1);
        }
    }
    // Lights run in slot order, so a slot freed by light 1 is open to light 9 within the same
    // tick.
    void tick(uint64_t frame) {
        ServicesContext ctx = b.context(frame);
        for (uint64_t s = 1; s <= 9; ++s)
            if (b.level.table[s].state < moby_state::kDormant) point_light_update(ctx, s);
    }
    // Read as signed so that the "no slot" word 0xFFFFFFFF compares as -1.
    int32_t held(uint64_t s) { return static_cast<int32_t>(pvar_read_u32(b.level.table, s, point_light_pv::kSlot)); }
};

TEST(PointLightSlots, EightLightsHoldAllSlotsAndANinthWaitsUntilOneIsReleased) {
    // A lifetime of 5 leaves 1 after four ticks and runs out on the fifth.
    NineLights l(5);
    for (uint64_t frame = 1; frame <= 4; ++frame) l.tick(frame);
    for (uint64_t s = 1; s <= 8; ++s) EXPECT_EQ(l.held(s), int32_t(s - 1));
    EXPECT_EQ(l.held(9), -1) << "no free slot";
    const LightSlot& ninth_view = l.b.level.game.light_slots.slots[0];
    EXPECT_EQ(ninth_view.sphere[0], l.b.level.table[1].position.x) << "slot 0 still shows the first light";
    l.tick(5);  // the first light's life runs out: it frees slot 0 and goes
    EXPECT_EQ(l.b.level.table[1].state, moby_state::kRemovedStatic);
    EXPECT_EQ(l.held(1), -1);
    EXPECT_EQ(l.held(9), 0) << "the ninth takes the freed slot in the same tick";
    EXPECT_EQ(l.b.level.game.light_slots.slots[0].sphere[0], l.b.level.table[9].position.x);
    // Taken once by the first light and once by the ninth; the other slots below were taken once.
    EXPECT_EQ(l.b.level.game.light_slots.keys[0], 2u);
    for (uint64_t k = 1; k < 8; ++k) EXPECT_EQ(l.b.level.game.light_slots.keys[k], 1u);
}

TEST(PointLightSlots, ALoadedFrameTakesNoSlotButHeldSlotsKeepUpdating) {
    NineLights l;
    // Dormant lights are passed over by tick, so just lights 1 and 2 ask for slots. Each later
    // step wakes one more.
    for (uint64_t s = 3; s <= 9; ++s) l.b.level.table.records[s].state = moby_state::kDormant;
    l.tick(1);
    EXPECT_EQ(l.held(1), 0);
    EXPECT_EQ(l.held(2), 1);
    l.b.level.game.load_extra = f(0.8f);  // not above 0.8: still takes
    l.b.level.table.records[3].state = 0;
    l.tick(2);
    EXPECT_EQ(l.held(3), 2);
    l.b.level.game.load_extra = f(0.80001f);
    // The other load is zero here, so a refusal can come from load_extra alone. The last step
    // swaps the two to show that load_factor has no say.
    l.b.level.game.load_factor = f(0.0f);
    l.b.level.table.records[4].state = 0;
    // Copied before the tick, because the slot is rewritten in place. This light grows by 0.05 per
    // tick, so a slot that follows it must differ.
    const Ps2Float before = l.b.level.game.light_slots.slots[0].sphere[3];
    l.tick(3);
    EXPECT_EQ(l.held(4), -1) << "the frame's second load is above 0.8";
    EXPECT_EQ(l.b.level.game.light_slots.slots[3].state, 0);
    EXPECT_NE(l.b.level.game.light_slots.slots[0].sphere[3], before) << "a held slot follows its light";
    EXPECT_EQ(l.b.level.game.light_slots.slots[0].sphere[3].bits,
              pvar_read_u32(l.b.level.table, 1, point_light_pv::kRadius));
    l.b.level.game.load_extra = f(0.0f);
    l.b.level.game.load_factor = f(0.95f);
    l.tick(4);
    EXPECT_EQ(l.held(4), 3) << "the first load does not count";
}

TEST(PointLightSlots, ASlotWordAboveSevenPublishesNothingAndIsKept) {
    test::BoltLevel b(1, 0);
    b.place(1, 639, 4.0f, 4.0f, 1.0f);
    put_light(b.level.table, 1, kLights[0]);
    // State 1 counts as already set up, so the first update's setup does not replace the slot word
    // written below.
    b.level.table.records[1].state = 1;
    // The slots are 0 to 7, so 8 is the first index past them.
    pvar_write_u32(b.level.table, 1, point_light_pv::kSlot, 8);
    ServicesContext ctx = b.context(1);
    point_light_update(ctx, 1);
    EXPECT_EQ(pvar_read_u32(b.level.table, 1, point_light_pv::kSlot), 8u);
    for (const LightSlot& s : b.level.game.light_slots.slots) EXPECT_EQ(s.state, 0);
}

TEST(PointLightChannels, ARestartJumpsToTheLowByteAsAWholeNumberThenRisingClampsIt) {
    struct Case {
        uint32_t flags;
        float after_first;
    };
    // Low 30, high 60: the restart value is 30.0; rising clamps it to 0.6
    // unless the channel is random, which keeps 30.0.
    for (const Case& c : {Case{0x0, 0.6f}, Case{0x10000, 30.0f}}) {
        test::BoltLevel b(1, 0);
        b.place(1, 639, 4.0f, 4.0f, 1.0f);
        LightSpec s = kLights[0];
        s.flags = c.flags;
        s.channels[0] = kRestart;
        put_light(b.level.table, 1, s);
        ServicesContext ctx = b.context(1);
        point_light_update(ctx, 1);
        EXPECT_EQ(pvar_read_word(b.level.table, 1, point_light_pv::kValues).to_host(), c.after_first) << c.flags;
        // The restart loads the full period and does not count that tick down.
        EXPECT_EQ(pvar_read_u16(b.level.table, 1, point_light_pv::kCountdown), 45u);
    }
}

TEST(PointLightStart, AStartDelayFreezesTheLightForThatManyTicks) {
    test::BoltLevel b(1, 0);
    b.place(1, 639, 4.0f, 4.0f, 1.0f);
    LightSpec s = kLights[0];
    // None of this light's random bits is set, so the offset is a constant 1.0: x goes from 4.0 to
    // 5.0 once the delay is over.
    s.jitter = {1.0f, 0.0f, 0.0f};
    put_light(b.level.table, 1, s);
    // The delay is the low byte of the position's fourth lane, stored with
    // the base point at the first update.
    b.level.table.records[1].position.w = Ps2Float::from_bits(0x7F000003u);
    const uint32_t seed = b.level.seed;
    for (uint64_t frame = 1; frame <= 3; ++frame) {
        ServicesContext ctx = b.context(frame);
        point_light_update(ctx, 1);
        EXPECT_EQ(b.level.table[1].position.x.to_host(), 4.0f) << frame;
        EXPECT_EQ(pvar_read_word(b.level.table, 1, point_light_pv::kRadius).to_host(), 2.0f) << frame;
        EXPECT_EQ(b.level.game.light_slots.slots[0].state, 0) << frame;
    }
    EXPECT_EQ(b.level.table[1].scene_state, 0);
    ServicesContext ctx = b.context(4);
    point_light_update(ctx, 1);
    EXPECT_EQ(b.level.table[1].position.x.to_host(), 5.0f) << "the fixed jitter offset";
    EXPECT_EQ(b.level.game.light_slots.slots[0].state, 1);
    EXPECT_EQ(b.level.seed, seed) << "no jitter draws without the jitter bit";
}

TEST(PointLightStart, AShortBlockDoesNothing) {
    test::BoltLevel b(1, 0);
    b.place(1, 639, 4.0f, 4.0f, 1.0f);
    put_light(b.level.table, 1, kLights[0]);
    // One byte less than the block put_light makes. State 0 afterwards shows that not even the
    // first setup ran.
    b.level.table.records[1].pvars.resize(127);
    ServicesContext ctx = b.context(1);
    point_light_update(ctx, 1);
    EXPECT_EQ(b.level.table[1].state, 0);
    EXPECT_EQ(b.level.game.light_slots.slots[0].state, 0);
}

TEST(PointLightRelease, ReleaseFreesOnlyASlotBelowEight) {
    struct Case {
        int32_t held;
        bool frees;
    };
    // Covers both ends of the valid range and the values just outside. The slot word must read -1
    // afterwards in each case, whether or not a slot was freed.
    for (const Case& c : {Case{-1, false}, Case{0, true}, Case{7, true}, Case{8, false}, Case{-2, false}}) {
        test::BoltLevel b(1, 0);
        b.place(1, 639, 4.0f, 4.0f, 1.0f);
        // Every slot starts taken, so the count below also reveals a wrong slot being freed.
        for (LightSlot& s : b.level.game.light_slots.slots) s.state = 1;
        pvar_write_u32(b.level.table, 1, point_light_pv::kSlot, static_cast<uint32_t>(c.held));
        point_light_release(b.level.table, b.level.game, 1);
        EXPECT_EQ(pvar_read_u32(b.level.table, 1, point_light_pv::kSlot), 0xFFFFFFFFu) << c.held;
        int freed = 0;
        for (const LightSlot& s : b.level.game.light_slots.slots) freed += s.state == 0;
        EXPECT_EQ(freed, c.frees ? 1 : 0) << c.held;
        if (c.frees) {
            EXPECT_EQ(b.level.game.light_slots.slots[size_t(c.held)].state, 0);
        }
    }
}

TEST(PointLightRelease, TheLastTickOfALifetimeReleasesThenRemoves) {
    test::BoltLevel b(1, 0);
    b.place(1, 639, 4.0f, 4.0f, 1.0f);
    // Lifetime 2 gives one ordinary tick that takes a slot, then the tick that reaches 0, gives it
    // back and removes the light.
    put_light(b.level.table, 1, kLights[0], 2);
    ServicesContext c1 = b.context(1);
    point_light_update(c1, 1);
    EXPECT_EQ(pvar_read_u32(b.level.table, 1, point_light_pv::kLifetime), 1u);
    EXPECT_EQ(b.level.game.light_slots.slots[0].state, 1);
    ServicesContext c2 = b.context(2);
    point_light_update(c2, 1);
    EXPECT_EQ(pvar_read_u32(b.level.table, 1, point_light_pv::kLifetime), 0u);
    EXPECT_EQ(b.level.game.light_slots.slots[0].state, 0);
    EXPECT_EQ(b.level.table[1].state, moby_state::kRemovedStatic);
}

// Looking up the z axis from below or above the light (world units x 1024):
// out of view the light gives its slot back and stops for the tick.
TEST(PointLightRelease, ALightOutOfViewReleasesItsSlotAndStops) {
    struct Case {
        float camera_z;
        bool in_view;
    };
    for (const Case& c : {Case{-40.0f, true}, Case{60.0f, false}}) {
        test::BoltLevel b(1, 0);
        b.place(1, 639, 4.0f, 4.0f, 1.0f);
        LightSpec s = kLights[0];
        s.jitter = {0.5f, 0.0f, 0.0f};
        put_light(b.level.table, 1, s);
        ViewRecord view;
        // A tangent of 1 is a half angle of 45 degrees, and the secant that goes with it is the
        // square root of 2.
        view.tan_x = 1.0f, view.tan_y = 1.0f, view.sec_x = 1.4142135f, view.sec_y = 1.4142135f;
        view.rotation = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        view.position = {f(4.0f * 1024), f(4.0f * 1024), f(c.camera_z * 1024)};
        // No view is set for this tick, so the light holds a slot before the view test gets a
        // chance to release it.
        ServicesContext first = b.context(1);
        point_light_update(first, 1);  // takes slot 0
        ASSERT_EQ(b.level.game.light_slots.slots[0].state, 1);
        ServicesContext ctx = b.context(2);
        ctx.view = &view;
        const Ps2Float radius = pvar_read_word(b.level.table, 1, point_light_pv::kRadius);
        point_light_update(ctx, 1);
        EXPECT_EQ(b.level.game.light_slots.slots[0].state, c.in_view ? 1 : 0) << c.camera_z;
        EXPECT_EQ(static_cast<int32_t>(pvar_read_u32(b.level.table, 1, point_light_pv::kSlot)), c.in_view ? 0 : -1);
        // In view the radius must change, out of view it must not; the one compare covers both
        // cases.
        EXPECT_EQ(pvar_read_word(b.level.table, 1, point_light_pv::kRadius) == radius, !c.in_view) << "no pulse when out";
    }
}

TEST(PointLightReads, TheChannelWordsAndTheFiveParameterBytes) {
    test::BoltLevel b(1, 0);
    b.place(1, 639, 4.0f, 4.0f, 1.0f);
    for (uint64_t k = 0; k < 3; ++k) pvar_write_u32(b.level.table, 1, point_light_pv::kValues + 4 * k, 0x11110000u + uint32_t(k));
    // Steps of 2 give each byte its own value, so a wrong offset shows. Offset 42 holds 0xAA, the
    // sixth byte, and 37 holds 0xA0, the first.
    for (uint64_t k = 0; k < 15; ++k) pvar_write_u8(b.level.table, 1, point_light_pv::kChannels + k, uint8_t(0xA0 + 2 * k));
    // The indices are out of order to show that the result follows the request, not the layout.
    EXPECT_EQ(pvar_read_words3({2, 0, 1}, b.level.table, 1),
              (std::array<uint32_t, 3>{0x11110002u, 0x11110000u, 0x11110001u}));
    EXPECT_EQ(pvar_read_bytes5({42, 43, 44, 45, 46}, b.level.table, 1), 0xB2B0AEACAAull) << "first byte lowest";
    EXPECT_EQ(pvar_read_bytes5({46, 37, 37, 37, 37}, b.level.table, 1), 0xA0A0A0A0B2ull);
}

TEST(PointLightPulse, TheRadiusRestsAtItsHighValueForItsHoldTime) {
    test::BoltLevel b(1, 0);
    b.place(1, 639, 4.0f, 4.0f, 1.0f);
    LightSpec s = kLights[0];
    s.flags = 0x1 | 0x4;
    // These are all exact binary fractions, so the float compare at the end needs no tolerance.
    // The first tick takes 1.5 to 2.0, and after the rest four steps of 0.25 reach 1.0 on the
    // eighth.
    s.start_radius = 1.5f, s.high = 2.0f, s.low = 1.0f, s.grow = 0.5f, s.shrink = 0.25f, s.radius_hold = 3;
    put_light(b.level.table, 1, s);
    std::vector<float> radii;
    for (uint64_t frame = 1; frame <= 8; ++frame) {
        ServicesContext ctx = b.context(frame);
        point_light_update(ctx, 1);
        radii.push_back(pvar_read_word(b.level.table, 1, point_light_pv::kRadius).to_host());
    }
    // Up to 2.0, three ticks at rest (countdown 3, 2, 1), then down.
    EXPECT_EQ(radii, (std::vector<float>{2.0f, 2.0f, 2.0f, 2.0f, 1.75f, 1.5f, 1.25f, 1.0f}));
}

}  // namespace
}  // namespace qz::game
