#include "qz-game/src/audio/level_instances.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <set>

#include "qz-game/tests/support/audio_fakes.hpp"

namespace qz::game {
namespace {

using audio_test::sound_def;

// An instance at x with half-size `half` boxes (axes scaled by `half`).
formats::SoundInstance li_instance(int16_t o_class, float x, float range, float half = 1.0f) {
    formats::SoundInstance s;
    s.o_class = o_class;
    s.range = range;
    s.matrix = {half, 0, 0, 0, 0, half, 0, 0, 0, 0, half, 0, x, 0, 0, 1};
    const float inv = 1.0f / half;
    s.inverse = {inv, 0, 0, 0, 0, inv, 0, 0, 0, 0, inv, 0};
    return s;
}

std::array<uint32_t, 5> li_heads(int32_t def, int32_t dmin, int32_t dmax, int32_t countdown = 0, int32_t slot = -1) {
    return {std::bit_cast<uint32_t>(def), std::bit_cast<uint32_t>(dmin), std::bit_cast<uint32_t>(dmax),
            std::bit_cast<uint32_t>(countdown), std::bit_cast<uint32_t>(slot)};
}

int32_t li_head(const AudioState& a, size_t i, size_t k) { return std::bit_cast<int32_t>(a.instance_pvar_heads[i][k]); }

struct LiRig {
    AudioState audio;
    VoiceListener listener;
    uint32_t seed = 77;

    LiRig() {
        audio.level.defs.level_defs = {sound_def(1, 100, 500, 1000, 10), sound_def(1, 100, 500, 1000, 11)};
        formats::SoundDef follows = sound_def(1, 100, 500, 1000, 12);
        follows.follows_owner = 1;
        audio.level.defs.level_defs.push_back(follows);
    }
    void add(formats::SoundInstance s, std::array<uint32_t, 5> heads) {
        audio.instances.push_back(s);
        audio.instance_pvar_heads.push_back(heads);
    }
    void step(float x, uint8_t underwater = 0) { step_at({x, 0, 0}, underwater); }
    void step_at(SlotPoint at, uint8_t underwater = 0) {
        listener.position = at;
        listener.underwater = underwater;
        level_instances_step(audio, listener, seed);
    }
    const VoiceSlot& slot_of(size_t i) const {
        return audio.voice_table.slots.at(size_t(li_head(audio, i, 4)));
    }
};

TEST(LevelInstances, PointStartsInsideItsRangeAndStopsPastOneMore) {
    struct Row {
        float distance;
        bool starts;
    };
    for (const Row r : {Row{9.99f, true}, Row{10.0f, false}, Row{0, true}}) {
        LiRig rig;
        rig.add(li_instance(0, 0, 10), li_heads(1, 0, 0));
        rig.step(r.distance);
        EXPECT_EQ(li_head(rig.audio, 0, 4) >= 0, r.starts) << r.distance;
        if (r.starts) {
            const VoiceSlot& s = rig.slot_of(0);
            EXPECT_EQ(s.state, 7);
            EXPECT_EQ(s.emitter, 0);
            EXPECT_EQ(s.request_id, 1);
            EXPECT_EQ(s.bank_sound, 11);
            EXPECT_EQ(s.position, (SlotPoint{0, 0, 0}));
        }
    }
    struct Leave {
        float distance;
        uint8_t state_before;
        uint8_t want_state;
        int32_t want_head;
    };
    const Leave leaves[] = {
        {11.0f, 2, 2, 0},    // range + 1.0: kept
        {11.01f, 2, 4, -1},  // beyond: stop requested
        {11.01f, 7, 0, -1},  // not started yet: freed at once
        {11.01f, 6, 6, -1},  // already stopping
        {11.01f, 0, 0, -1},
    };
    for (const Leave& l : leaves) {
        LiRig rig;
        rig.add(li_instance(0, 0, 10), li_heads(1, 0, 0));
        rig.step(5);
        ASSERT_EQ(li_head(rig.audio, 0, 4), 0);
        rig.audio.voice_table.slots[0].state = l.state_before;
        rig.step(l.distance);
        EXPECT_EQ(rig.audio.voice_table.slots[0].state, l.want_state) << l.distance << " " << int(l.state_before);
        if (l.state_before == 7) {
            EXPECT_EQ(rig.audio.voice_table.slots[0].owner_kind, 2);
            EXPECT_EQ(rig.audio.voice_table.slots[0].emitter, -1);
        }
        EXPECT_EQ(li_head(rig.audio, 0, 4), l.want_head) << l.distance;
    }
}

TEST(LevelInstances, PointKeepsItsVoiceAndLeavesOthersAlone) {
    LiRig rig;
    rig.add(li_instance(0, 0, 10), li_heads(0, 0, 0));
    rig.step(1);
    ASSERT_EQ(li_head(rig.audio, 0, 4), 0);
    rig.audio.voice_table.slots[0].state = 2;
    rig.step(1);  // busy: no second voice
    EXPECT_EQ(rig.audio.voice_table.slots[1].state, 0);
    // The last slot counts as the instance's too.
    LiRig last;
    last.add(li_instance(0, 0, 10), li_heads(0, 0, 0, 0, 29));
    last.audio.voice_table.slots[29].state = 2;
    last.audio.voice_table.slots[29].emitter = 0;
    last.step(1);
    EXPECT_EQ(last.audio.voice_table.slots[0].state, 0);
    EXPECT_EQ(li_head(last.audio, 0, 4), 29);
    // A slot that another instance now owns is not this one's.
    rig.audio.voice_table.slots[0].emitter = 5;
    rig.step(20);
    EXPECT_EQ(rig.audio.voice_table.slots[0].state, 2);
    EXPECT_EQ(li_head(rig.audio, 0, 4), -1);
    // Without a definition (negative or missing) nothing starts.
    LiRig none;
    none.add(li_instance(0, 0, 10), li_heads(-1, 0, 0));
    none.add(li_instance(0, 0, 10), li_heads(9, 0, 0));
    none.step(1);
    EXPECT_EQ(none.audio.voice_table.slots[0].state, 0);
    // A definition that follows its owner starts with flag 0x04.
    LiRig follows;
    follows.add(li_instance(0, 0, 10), li_heads(2, 0, 0));
    follows.step(1);
    EXPECT_EQ(follows.slot_of(0).flags, kVoiceStopWhenQuiet);
}

TEST(LevelInstances, ReArmCountdownsFromTheDelays) {
    // delay 2..5: 120, 180 or 240 frames, by the seed.
    std::set<int32_t> seen;
    for (uint32_t seed = 0; seed < 64; ++seed) {
        LiRig rig;
        rig.seed = seed;
        rig.add(li_instance(0, 0, 10), li_heads(0, 2, 5));
        rig.step(1);
        const int32_t c = li_head(rig.audio, 0, 3);
        const uint32_t next = seed * 1103515245u + 12345u;
        EXPECT_EQ(c, 60 * (2 + int32_t((next >> 16) & 0x7fff) % 3)) << seed;
        EXPECT_EQ(rig.seed, next);
        seen.insert(c);
    }
    EXPECT_EQ(seen, (std::set<int32_t>{120, 180, 240}));
    // delay_max 0 never re-arms and leaves the seed alone.
    LiRig never;
    never.add(li_instance(0, 0, 10), li_heads(0, 3, 0));
    never.step(1);
    EXPECT_EQ(li_head(never.audio, 0, 3), 0);
    EXPECT_EQ(never.seed, 77u);
    // delay_max one below delay_min: r is 0.
    LiRig back;
    back.add(li_instance(0, 0, 10), li_heads(0, 4, 3));
    back.step(1);
    EXPECT_EQ(li_head(back.audio, 0, 3), 240);
}

TEST(LevelInstancesDeathTest, EqualDelaysDivideByZero) {
    LiRig rig;
    rig.add(li_instance(0, 0, 10), li_heads(0, 3, 3));
    EXPECT_DEATH(rig.step(1), "randi\\(0\\): division by zero \\(break 7 on the PS2\\)");
}

TEST(LevelInstancesDeathTest, MoreInstancesThanHeadsStop) {
    LiRig rig;
    rig.add(li_instance(0, 0, 10), li_heads(0, 0, 0));
    rig.audio.instances.push_back(li_instance(0, 0, 10));
    EXPECT_DEATH(rig.step(1), "index out of bounds");
}

TEST(LevelInstances, CountdownHoldsTheNextPlay) {
    LiRig rig;
    rig.add(li_instance(0, 0, 10), li_heads(0, 0, 0, 3));
    for (int k = 0; k < 2; ++k) {
        rig.step(1);
        EXPECT_EQ(li_head(rig.audio, 0, 4), -1);
    }
    EXPECT_EQ(li_head(rig.audio, 0, 3), 1);
    rig.step(1);
    EXPECT_EQ(li_head(rig.audio, 0, 3), 0);
    EXPECT_EQ(li_head(rig.audio, 0, 4), 0);
    // A negative countdown counts as 1.
    LiRig neg;
    neg.add(li_instance(0, 0, 10), li_heads(0, 0, 0, -5));
    neg.step(1);
    EXPECT_EQ(li_head(neg.audio, 0, 4), 0);
}

TEST(LevelInstances, NearestPointBoxSlidesItsVoice) {
    // A box of half-size 4 at x = 0; range 10 gives an extent of 2.5 local units.
    LiRig rig;
    rig.add(li_instance(1, 0, 10, 4.0f), li_heads(0, 0, 0));
    rig.step(2);  // inside the box: the near volume, at the listener's point
    ASSERT_EQ(li_head(rig.audio, 0, 4), 0);
    const VoiceSlot& s = rig.audio.voice_table.slots[0];
    EXPECT_EQ(s.volume, 1000);
    EXPECT_EQ(s.flags, kVoiceNoFalloff);
    EXPECT_EQ(s.position, (SlotPoint{2, 0, 0}));
    rig.audio.voice_table.slots[0].state = 2;
    rig.step(6);  // local 1.5: clamped to the face at x = 4
    EXPECT_EQ(s.position, (SlotPoint{4, 0, 0}));
    EXPECT_EQ(s.volume, distance_volume(1.5f, 1.0f, console_length(formats::emitter_local_point(
                                                        rig.audio.instances[0], {10, 10, 10})),
                                        1000, 500, 0));
    EXPECT_LT(s.volume, 1000);
    EXPECT_GT(s.volume, 500);
    EXPECT_EQ(rig.audio.voice_table.slots[1].state, 0);  // still one voice
    rig.step(-6);
    EXPECT_EQ(s.position, (SlotPoint{-4, 0, 0}));
    rig.step_at({0, 6, 0});
    EXPECT_EQ(s.position, (SlotPoint{0, 4, 0}));
    rig.step_at({1, 0, -6});
    EXPECT_EQ(s.position, (SlotPoint{1, 0, -4}));
    // Past the extent's length: released.
    rig.step(20);
    EXPECT_EQ(s.state, 4);
    EXPECT_EQ(li_head(rig.audio, 0, 4), -1);
}

TEST(LevelInstances, NearestPointBoxAwayFromTheOrigin) {
    // The same box moved to x = 50, heard from 56 and 44; and while its
    // countdown runs, the slot head stays -1.
    LiRig rig;
    formats::SoundInstance box = li_instance(1, 50, 10, 4.0f);
    box.matrix[13] = 7;
    box.matrix[14] = -5;
    rig.add(box, li_heads(0, 0, 0));
    rig.step_at({56, 7, -5});
    ASSERT_EQ(li_head(rig.audio, 0, 4), 0);
    EXPECT_EQ(rig.audio.voice_table.slots[0].position, (SlotPoint{54, 7, -5}));
    rig.audio.voice_table.slots[0].state = 2;
    rig.step_at({44, 12, -11});
    EXPECT_EQ(rig.audio.voice_table.slots[0].position, (SlotPoint{46, 11, -9}));
    LiRig wait;
    wait.add(li_instance(1, 50, 10, 4.0f), li_heads(0, 0, 0, 2, 7));
    wait.step(51);
    EXPECT_EQ(li_head(wait.audio, 0, 4), -1);
    EXPECT_EQ(li_head(wait.audio, 0, 3), 1);
    EXPECT_EQ(wait.audio.voice_table.slots[0].state, 0);
}

TEST(LevelInstances, RandomPointBoxReArmsEvenWhenRefused) {
    LiRig rig;
    rig.add(li_instance(2, 0, 10, 4.0f), li_heads(0, 1, 2));
    rig.step(1);
    ASSERT_EQ(li_head(rig.audio, 0, 4), 0);
    const VoiceSlot& s = rig.audio.voice_table.slots[0];
    for (float c : s.position) {
        EXPECT_GE(c, -4.0f);
        EXPECT_LE(c, 4.0f);
    }
    EXPECT_NE(s.position, (SlotPoint{0, 0, 0}));
    EXPECT_EQ(s.flags, 0) << "a random point falls off with distance";
    EXPECT_EQ(li_head(rig.audio, 0, 3), 60);
    // All slots busy: the play is refused, and the countdown re-arms anyway.
    LiRig full;
    full.add(li_instance(2, 0, 10, 4.0f), li_heads(0, 1, 2));
    for (size_t k = 0; k < 26; ++k) full.audio.voice_table.slots[k].state = 2;
    full.step(1);
    EXPECT_EQ(li_head(full.audio, 0, 4), -1);
    EXPECT_EQ(li_head(full.audio, 0, 3), 60);
    // While its countdown runs the slot head is -1.
    LiRig wait;
    wait.add(li_instance(2, 0, 10, 4.0f), li_heads(0, 1, 2, 3, 9));
    wait.step(1);
    EXPECT_EQ(li_head(wait.audio, 0, 4), -1);
    EXPECT_EQ(li_head(wait.audio, 0, 3), 2);
    // Along each axis: inside within the extent (2.5 local) + 1, that is
    // 14 world units, outside past it.
    for (const SlotPoint at : {SlotPoint{13.9f, 0, 0}, SlotPoint{0, 13.9f, 0}, SlotPoint{0, 0, -13.9f}}) {
        LiRig in;
        in.add(li_instance(2, 20, 10, 4.0f), li_heads(0, 0, 0));
        in.step_at({at[0] + 20, at[1], at[2]});
        EXPECT_EQ(li_head(in.audio, 0, 4), 0) << at[0] << " " << at[1] << " " << at[2];
        LiRig out2;
        out2.add(li_instance(2, 20, 10, 4.0f), li_heads(0, 0, 0));
        out2.step_at({20 + at[0] * 1.05f, at[1] * 1.05f, at[2] * 1.05f});
        EXPECT_EQ(li_head(out2.audio, 0, 4), -1) << at[0] << " " << at[1] << " " << at[2];
    }
    // Far outside: nothing at all, not even a release.
    LiRig out;
    out.add(li_instance(2, 0, 10, 4.0f), li_heads(0, 1, 2, 0, 0));
    out.audio.voice_table.slots[0].state = 2;
    out.audio.voice_table.slots[0].emitter = 0;
    out.step(40);
    EXPECT_EQ(out.audio.voice_table.slots[0].state, 2);
    EXPECT_EQ(li_head(out.audio, 0, 4), 0);
}

TEST(LevelInstances, UnderWaterAmbienceFollowsTheWater) {
    LiRig rig;
    rig.add(li_instance(5, 100, 1), li_heads(2, 0, 0));  // the owner-following definition: flags 0x15
    rig.step(0, 0);
    EXPECT_EQ(li_head(rig.audio, 0, 4), -1);
    rig.step(0, 1);
    ASSERT_EQ(li_head(rig.audio, 0, 4), 0);
    const VoiceSlot& s = rig.audio.voice_table.slots[0];
    EXPECT_EQ(s.emitter, 0);
    EXPECT_EQ(s.request_id, -1);
    EXPECT_EQ(s.flags, 0x15);  // 0x11 is already held
    rig.audio.voice_table.slots[0].state = 2;
    rig.step(0, 1);  // busy: nothing
    EXPECT_EQ(s.state, 2);
    EXPECT_EQ(rig.audio.voice_table.slots[1].state, 0);
    rig.step(0, 0);  // out of the water: stopped
    EXPECT_EQ(s.state, 4);
    EXPECT_EQ(li_head(rig.audio, 0, 4), -1);
    rig.audio.voice_table.slots[0] = VoiceSlot{};
    rig.step(0, 1);  // back in: started again on the next step
    EXPECT_EQ(li_head(rig.audio, 0, 4), 0);
    // A definition past the list: nothing, and no slot.
    LiRig missing;
    missing.add(li_instance(5, 100, 1), li_heads(40, 0, 0, 0, 3));
    missing.step(0, 1);
    EXPECT_EQ(li_head(missing.audio, 0, 4), -1);
    // A definition that does not follow its owner is refused with 0x15.
    LiRig plain;
    plain.add(li_instance(5, 100, 1), li_heads(-3, 0, 0));
    plain.step(0, 1);
    EXPECT_EQ(li_head(plain.audio, 0, 4), -1);
}

TEST(LevelInstances, OtherClassesPlayNothing) {
    LiRig rig;
    for (int16_t c : {int16_t{3}, int16_t{4}, int16_t{6}, int16_t{9}}) rig.add(li_instance(c, 0, 10), li_heads(0, 0, 0));
    rig.step(0, 1);
    for (const VoiceSlot& s : rig.audio.voice_table.slots) EXPECT_EQ(s.state, 0);
    EXPECT_EQ(rig.seed, 77u);
}

}  // namespace
}  // namespace qz::game
