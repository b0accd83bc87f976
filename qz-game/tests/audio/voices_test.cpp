/*
 * Checks how a SoundPlayer turns tone volume, pan and group volume into SPU volume registers, and
 * how it hands out the 48 voices. The arithmetic is compared with small independent models over
 * seeded random input, then pinned by hand-computed rows at the edges. Allocation and group-volume
 * tests start from a fixture that keeps two records in step: the SPU voice and the player's claim
 * on it. A claim counts only while its voice_id equals the voice's key_on_count, and many cases
 * work by breaking that match.
 */
#include "qz-game/src/audio/voices.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace qz::game {
namespace {

// ---- plain models --------------------------------------------------------------

PanEntry voices_model_pan_entry(int k) {
    // Steps are half a degree, so k = 0..180 covers one quarter circle and k = 90 is 45 degrees,
    // where both parts are 11584.
    const double a = k * 3.14159265358979323846 / 360.0;
    PanEntry e{int16_t(std::trunc(std::cos(a) * 16383.0)), int16_t(std::trunc(std::sin(a) * 16383.0))};
    // The formula gives 142 for k = 1, but the table under test holds 182, so the model has to
    // make this one exception.
    if (k == 1) e.sin = 182;
    return e;
}

// The console's law in its own 32-bit arithmetic (valid up to factor 1448).
uint32_t voices_model_law(int32_t factor, int16_t l, int16_t r) {
    // Order matters, as each division truncates. With factor 1024 and x = 16383, y / 1024 is
    // 16383, its square over 32766 is 8191, and the final shift leaves 4095. At factor 1448 the
    // largest square is 46333 * 46333 = 2146746889, which still fits in 32 bits; at 1449 it would
    // overflow.
    auto side = [&](int32_t x) -> uint32_t {
        const int32_t y = factor * std::min(x, 32766);
        const int32_t m = (y / 1024) * (y / 1024) / 32766;
        const int32_t v = y < -1023 ? -m : m;
        return uint32_t(uint16_t(v)) >> 1;
    };
    // The right volume goes in the high half and the left in the low half, the reverse of the
    // argument order.
    return side(r) << 16 | side(l);
}

// Full volume gives 127 * 127 * 258 / 127 = 32766. The angle is wrapped into 0..359 and turned by
// 90, so centre reads entry 90. From 180 up the same quarter table is reused with cosine and sine
// swapped: a pan of 90 becomes 180, entry 0, giving left 0 and right 32766.
PanPair voices_model_pan(bool mono, int sv, int sp, int tv, int tp) {
    int e = tv * sv * 258;
    if (e >= -126 && e <= 126) return {};
    e /= 127;
    if (mono) return {int16_t(e), int16_t(e)};
    int a = ((sp + tp) % 360 + 360) % 360;
    a = (a + 90) % 360;
    const PanEntry p = voices_model_pan_entry(a < 180 ? a : a - 180);
    if (a < 180) return {int16_t(e * p.cos / 16383), int16_t(e * p.sin / 16383)};
    return {int16_t(e * p.sin / 16383), int16_t(e * p.cos / 16383)};
}

// A volume of 1024 with a scale of 0x10000 yields factor 1024, at which the square law leaves
// 32766 unchanged. Groups 1, 2 and 4 are confined to voices 24..47; the rest may use them all.
TEST(SoundPlayerNew, BuildsTheGroupsRangesAndPanTable) {
    const SoundPlayer p = sound_player_new();
    for (size_t g = 0; g < kVoiceGroups; ++g) {
        EXPECT_EQ(p.group_volumes[g], 1024);
        EXPECT_EQ(p.group_scales[g], 0x10000);
        const bool upper = g == 1 || g == 2 || g == 4;
        EXPECT_EQ(p.voice_ranges[g], (VoiceRange{upper ? 24u : 0u, 47u})) << g;
    }
    for (int k = 0; k < 181; ++k) EXPECT_EQ(p.pan_table[size_t(k)], voices_model_pan_entry(k)) << k;
    EXPECT_EQ(p.pan_table[0], (PanEntry{16383, 0}));
    EXPECT_EQ(p.pan_table[1], (PanEntry{16382, 182}));
    EXPECT_EQ(p.pan_table[90], (PanEntry{11584, 11584}));
    EXPECT_EQ(p.pan_table[180], (PanEntry{0, 16383}));
    EXPECT_EQ(p.next_handle, 1);
    EXPECT_EQ(p.grain_seed, 1u);
    EXPECT_TRUE(p.playing.empty());
    for (const VoiceClaim& c : p.claims) EXPECT_EQ(c, VoiceClaim{});
}

// Signed ordering would put 0x80000000 and -1 first. The repeated 5 lands on the existing entry,
// so four handles remain from five insertions.
TEST(SoundPlayerNew, PlayingSoundsRunInUnsignedHandleOrder) {
    SoundPlayer p = sound_player_new();
    for (int32_t h : {-1, 5, 1, int32_t(0x80000000u), 5}) p.playing[h].sound = uint64_t(uint32_t(h));
    std::vector<int32_t> order;
    for (const auto& [h, s] : p.playing) order.push_back(h);
    EXPECT_EQ(order, (std::vector<int32_t>{1, 5, int32_t(0x80000000u), -1}));
    EXPECT_EQ(p.playing.count(5), 1u);
}

TEST(PanVolume, MatchesThePlainModel) {
    std::mt19937 rng(112);
    for (const bool mono : {false, true}) {
        SoundPlayer p = sound_player_new();
        p.mono = mono ? 1 : 0;
        for (int n = 0; n < 20000; ++n) {
            const int sv = int(rng() % 128), tv = int(rng() % 128);
            // The sum of the two pans runs from -720 to 1439, so wrapping is exercised both below
            // zero and past several full turns.
            const int sp = int(rng() % 1441) - 720, tp = int(rng() % 720);
            ASSERT_EQ(pan_volume(p, sv, sp, tv, tp), voices_model_pan(mono, sv, sp, tv, tp))
                << sv << " " << sp << " " << tv << " " << tp;
        }
    }
}

// Centre is 32766 * 11584 / 16383 = 23168 on each side, about 0.707 of full volume.
TEST(PanVolume, CentreSidesAndQuietVolumes) {
    const SoundPlayer p = sound_player_new();
    const int16_t centre = int16_t(32766 * 11584 / 16383);
    struct Row {
        int sv, sp, tv, tp;
        PanPair out;
    };
    const Row rows[] = {
        {127, 0, 127, 0, {centre, centre}},      // centre
        {127, 90, 127, 0, {0, 32766}},           // full right
        {127, 180, 127, 0, {centre, centre}},    // centre again
        {127, 200, 127, 70, {32766, 0}},         // 270: full left
        {127, -90, 127, 0, {32766, 0}},          // negative sums wrap upward
        {1, 0, 0, 0, {0, 0}},                    // e = 0
        {1, 90, 1, 0, {0, 2}},                   // e = 258 is past 126: 258 / 127
        {-1, 0, 1, 0, {-1, -1}},                // e = -2: divisions truncate toward zero
    };
    for (const Row& r : rows) EXPECT_EQ(pan_volume(p, r.sv, r.sp, r.tv, r.tp), r.out) << r.sp;
}

TEST(VoiceVolumeRegister, FollowsTheSquareLawUpToFactor1448) {
    std::mt19937 rng(3);
    SoundPlayer p = sound_player_new();
    for (int n = 0; n < 20000; ++n) {
        const uint8_t g = uint8_t(rng() % 15);
        p.group_volumes[g] = int32_t(rng() % 1449);
        p.group_scales[g] = 0x10000;
        if (n % 3 == 0) {  // a scale that keeps the factor in range
            p.group_volumes[g] = 1024;
            // With the volume at 1024 the factor is scale / 64, so the largest scale, 1448 * 64,
            // gives exactly 1448, the last factor the model can compute.
            p.group_scales[g] = int32_t(rng() % (1448 * 64 + 1));
        }
        const int32_t factor = int32_t(int64_t(p.group_volumes[g]) * p.group_scales[g] / 0x10000);
        const int16_t l = int16_t(rng()), r = int16_t(rng());
        ASSERT_EQ(voice_volume_register(p, l, r, g), voices_model_law(factor, l, r)) << factor << " " << l << " " << r;
    }
    EXPECT_EQ(voice_volume_register(sound_player_new(), 32766, 16383, 0), 0x0fff3fffu);  // a quarter at half volume
    EXPECT_EQ(voice_volume_register(sound_player_new(), 32767, 32767, 3), 0x3fff3fffu);  // 32767 counts as 32766
}

// Groups from 15 up skip both the square law and the group volume: group 20 is set to 0 and still
// gives 32766 >> 1 on the left.
TEST(VoiceVolumeRegister, UpperGroupsAreLinearAndLargeFactorsSaturate) {
    SoundPlayer p = sound_player_new();
    p.group_volumes[20] = 0;
    for (uint8_t g : {uint8_t(15), uint8_t(20), uint8_t(31)})
        EXPECT_EQ(voice_volume_register(p, 32766, -2, g), (uint32_t(uint16_t(-2)) >> 1) << 16 | (32766u >> 1))
            << int(g);
    // Factors past 1448 leave the console's 32 bits: the halves saturate.
    p.group_volumes[0] = 4096;
    // left: (4096 * 32766 / 1024)^2 / 32766 is past 16 bits; right: 400^2 / 32766 = 4.
    EXPECT_EQ(voice_volume_register(p, 32766, 100, 0), 0x00027fffu);
    // Even the most negative input saturates to 0x7fff in its half, while a zero input stays zero
    // however large the factor.
    p.group_volumes[0] = 0x7fffffff;
    p.group_scales[0] = 0x7fffffff;
    EXPECT_EQ(voice_volume_register(p, 32766, -32768, 0), 0x7fff7fffu);
    EXPECT_EQ(voice_volume_register(p, 0, 0, 0), 0u);
}

// Builds matching voice and claim states by hand, so a test can spoil one side and see how the
// player reacts.
struct VoicesClaimFixture {
    SoundPlayer player = sound_player_new();
    SpuState spu = spu_state_new(std::make_shared<const std::vector<uint8_t>>(32, uint8_t(0)), 32);

    // Voice v held by a playing tone that is still alive.
    void hold(uint64_t v, int8_t priority, uint64_t tick, int32_t state = kClaimSound) {
        // The count is raised before the claim records it, so the new claim is current. Calling
        // hold again on the same voice replaces its claim with another valid one.
        SpuVoice& voice = spu.voices[v];
        voice.key_on_count += 1;
        voice.envelope.phase = kEnvSustain;
        voice.envelope.level = 0x1000;
        player.claims[v] = VoiceClaim{state, 9, tick, 100, 100, voice.key_on_count, priority, 0};
    }
    // Both ends are included. Ticks rise with the voice number, so without further changes the
    // lowest voice is also the oldest.
    void hold_range(uint64_t first, uint64_t last, int8_t priority) {
        for (uint64_t v = first; v <= last; ++v) hold(v, priority, 100 + v);
    }
};

TEST(VoiceAllocate, TakesTheFirstFreeVoiceOfTheGroupsRange) {
    struct Row {
        uint8_t group;
        uint64_t voice;
    };
    for (const Row r : {Row{0, 0}, Row{1, 24}, Row{2, 24}, Row{3, 0}, Row{4, 24}, Row{31, 0}, Row{200, 0}}) {
        VoicesClaimFixture f;
        EXPECT_EQ(voice_allocate(f.player, f.spu, r.group, 0), (VoicePick{true, r.voice})) << int(r.group);
    }
    // A stale state-1 claim (voice ended or re-keyed) counts as free untouched.
    VoicesClaimFixture f;
    // Every claim has priority 50 and the requests below have 0, so nothing can be stolen and only
    // a stale claim can supply a voice.
    f.hold_range(0, 47, 50);
    f.spu.voices[7].envelope.phase = kEnvOff;
    f.spu.voices[9].key_on_count += 1;
    EXPECT_EQ(voice_allocate(f.player, f.spu, 0, 0), (VoicePick{true, 7}));
    EXPECT_EQ(f.player.claims[7], VoiceClaim{});
    // Voice 7 gets a claim again, this time with an id that does not match its key-on count; the
    // voice itself is still in kEnvOff.
    f.player.claims[7] = f.player.claims[8];
    f.player.claims[7].voice_id = f.spu.voices[7].key_on_count + 5;
    const SpuVoice before = f.spu.voices[9];
    EXPECT_EQ(voice_allocate(f.player, f.spu, 0, 0), (VoicePick{true, 7}));
    EXPECT_EQ(f.spu.voices[9].envelope.level, before.envelope.level);
    // Group 1 never uses the lower voices, even when they are free.
    VoicesClaimFixture g;
    // Priority 50 cannot take a voice from priority 100, so group 1 fails while group 0 finds
    // voice 0 free.
    g.hold_range(24, 47, 100);
    EXPECT_EQ(voice_allocate(g.player, g.spu, 1, 50), VoicePick{});
    EXPECT_EQ(voice_allocate(g.player, g.spu, 0, 50), (VoicePick{true, 0}));
}

// Unchanged voices hold priority 50 with ticks 124..147. The changed ones have later ticks, so
// their selection shows that priority is weighed before age. In the signed case, an unsigned
// comparison would read -5 as 251 and take voice 27 instead.
TEST(VoiceAllocate, StealsTheLeastImportantOldestLowestVoice) {
    struct Row {
        const char* name;
        std::vector<std::tuple<uint64_t, int8_t, uint64_t>> changes;  // voice, priority, tick
        int8_t priority;
        VoicePick pick;
    };
    const Row rows[] = {
        {"lowest priority", {{30, 10, 900}}, 20, {true, 30}},
        {"equal priority: oldest tick", {{30, 10, 900}, {40, 10, 800}}, 20, {true, 40}},
        {"equal tick: lowest voice", {{40, 10, 800}, {35, 10, 800}}, 20, {true, 35}},
        {"equal priority to the new tone is stolen", {{33, 20, 900}}, 20, {true, 33}},
        {"all higher: nothing", {}, 20, {}},
        {"negative priorities compare signed", {{26, -5, 900}, {27, 3, 1}}, -5, {true, 26}},
    };
    for (const Row& row : rows) {
        VoicesClaimFixture f;
        f.hold_range(24, 47, 50);
        for (const auto& [v, pr, tick] : row.changes) f.hold(v, pr, tick);
        const VoicesClaimFixture before = f;
        EXPECT_EQ(voice_allocate(f.player, f.spu, 1, row.priority), row.pick) << row.name;
        // All 48 voices are compared: the stolen one must be silenced with its claim reset, and no
        // other may change.
        for (uint64_t v = 0; v < 48; ++v) {
            if (row.pick.found && v == row.pick.voice) {
                EXPECT_EQ(f.spu.voices[v].envelope.phase, kEnvOff) << row.name;
                EXPECT_EQ(f.spu.voices[v].envelope.level, 0) << row.name;
                EXPECT_EQ(f.player.claims[v], VoiceClaim{}) << row.name;
            } else {
                EXPECT_EQ(f.spu.voices[v].envelope.phase, before.spu.voices[v].envelope.phase) << row.name << v;
                EXPECT_EQ(f.player.claims[v], before.player.claims[v]) << row.name << v;
            }
        }
    }
    // Held voices (music, scene) are never stolen, even by priority 127.
    VoicesClaimFixture f;
    for (uint64_t v = 24; v <= 47; ++v) f.hold(v, 127, 0, kClaimHeld);
    f.hold(30, -128, 0, kClaimHeld);
    EXPECT_EQ(voice_allocate(f.player, f.spu, 1, 127), VoicePick{});
    // An empty range fails.
    f.player.voice_ranges[5] = VoiceRange{10, 9};
    // Voices 9 and 10 are free here, so the failure comes from the reversed range alone.
    EXPECT_EQ(voice_allocate(f.player, f.spu, 5, 0), VoicePick{});
}

// A register is rewritten when the claim is not free, its group matches and its voice_id is
// current. The envelope phase plays no part, unlike in voice_allocate, where an ended voice makes
// a kClaimSound claim stale.
TEST(SetGroupVolume, RewritesTheRegistersOfTheGroupsLiveClaims) {
    VoicesClaimFixture f;
    f.hold(3, 10, 1);
    f.player.claims[3].group = 2;
    f.player.claims[3].left = 32766;
    f.player.claims[3].right = 16383;
    f.hold(4, 10, 1);
    f.player.claims[4].group = 2;
    f.player.claims[4].voice_id += 1;  // re-keyed since: not this claim's voice
    f.hold(5, 10, 1);
    f.player.claims[5].group = 6;
    f.hold(6, 10, 1, kClaimHeld);
    f.player.claims[6].group = 2;
    f.spu.voices[6].envelope.phase = kEnvOff;  // any phase is rewritten
    f.hold(7, 10, 1);
    f.player.claims[7].group = 2;
    f.player.claims[7].state = kClaimFree;
    f.hold(0, 10, 1);  // the first and the last voice count too
    f.player.claims[0].group = 2;
    f.hold(47, 10, 1);
    f.player.claims[47].group = 2;
    // A marker value reveals which registers were written. Claims at 100 come out as 0, since 100
    // halves to 50 and 50 * 50 / 32766 truncates to 0.
    for (uint64_t v : {0, 3, 4, 5, 6, 7, 47}) f.spu.voices[v].volume = 0xabcd;

    set_group_volume(f.player, 2, 512, f.spu);
    EXPECT_EQ(f.player.group_volumes[2], 512);
    EXPECT_EQ(f.spu.voices[3].volume, voice_volume_register(f.player, 32766, 16383, 2));
    EXPECT_EQ(f.spu.voices[3].volume, voices_model_law(512, 32766, 16383));
    EXPECT_EQ(f.spu.voices[4].volume, 0xabcdu);
    EXPECT_EQ(f.spu.voices[5].volume, 0xabcdu);
    EXPECT_EQ(f.spu.voices[6].volume, voices_model_law(512, 100, 100));
    EXPECT_EQ(f.spu.voices[7].volume, 0xabcdu);
    EXPECT_EQ(f.spu.voices[0].volume, voices_model_law(512, 100, 100));
    EXPECT_EQ(f.spu.voices[47].volume, voices_model_law(512, 100, 100));

    // The same value again rewrites nothing.
    f.spu.voices[3].volume = 0x1111;
    // An unchanged volume returns before touching any register, so this call cannot be used to
    // refresh registers after editing a claim's left or right.
    set_group_volume(f.player, 2, 512, f.spu);
    EXPECT_EQ(f.spu.voices[3].volume, 0x1111u);
    // Volume 0 silences the group.
    set_group_volume(f.player, 2, 0, f.spu);
    EXPECT_EQ(f.spu.voices[3].volume, 0u);
    // Upper groups are halved, ignoring the volume.
    f.player.claims[5].group = 17;
    // The value 3 differs from the initial 1024, so the rewrite does run; each half is 100 >> 1 =
    // 50.
    set_group_volume(f.player, 17, 3, f.spu);
    EXPECT_EQ(f.spu.voices[5].volume, (100u >> 1) << 16 | (100u >> 1));
    // Groups above 31 are ignored.
    set_group_volume(f.player, 32, 7, f.spu);
    for (int32_t v : f.player.group_volumes) EXPECT_NE(v, 7);
}

}  // namespace
}  // namespace qz::game
