#include "qz-game/src/audio/voice_players.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>

#include "qz-game/tests/support/audio_fakes.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/console_model.hpp"

namespace qz::game {
namespace {

using audio_test::FakeOwners;
using audio_test::WallCollision;
using audio_test::sound_def;

// ---- a plain model of the distance law ---------------------------------------
// One console operation at a time; the edges, the 24-bit difference and the
// saturating sum written out in 64-bit integers.
namespace vp_cm = test::console_model;
using formats::Ps2Float;

int32_t vp_model_distance_volume(float d_host, float near_host, float far_host, int32_t vnear, int32_t vfar,
                                 uint8_t falloff) {
    auto flushed = [](float f) {
        const Ps2Float p = Ps2Float::from_host(f);
        return p.exponent() == 0 ? Ps2Float::from_bits(p.bits & 0x80000000u) : p;
    };
    const Ps2Float d = flushed(d_host), near = flushed(near_host), far = flushed(far_host);
    if (!vp_cm::lt(near, d)) return vnear;
    if (!vp_cm::lt(d, far)) return vfar;
    const int64_t diff_i = std::clamp<int64_t>(int64_t{vnear} - vfar, INT32_MIN, INT32_MAX);
    // The top 24 bits of the difference, truncated.
    const uint64_t mag = static_cast<uint64_t>(diff_i < 0 ? -diff_i : diff_i);
    uint64_t kept = mag;
    int drop = 0;
    while ((kept >> 24) != 0) {
        kept >>= 1;
        ++drop;
    }
    const double diff_d = static_cast<double>(kept << drop) * (diff_i < 0 ? -1.0 : 1.0);
    const Ps2Float diff = Ps2Float::from_host(static_cast<float>(diff_d));
    Ps2Float num = vp_cm::sub(far, d);
    Ps2Float den = vp_cm::sub(far, near);
    if (falloff & 1) {
        num = vp_cm::mul(num, num);
        den = vp_cm::mul(den, den);
    }
    const float q = vp_cm::div(vp_cm::mul(num, diff), den).to_host();
    const int64_t step = static_cast<int64_t>(std::trunc(static_cast<double>(q)));
    return static_cast<int32_t>(std::clamp<int64_t>(vfar + step, INT32_MIN, INT32_MAX));
}

TEST(DistanceVolume, MatchesThePlainModelBitForBit) {
    std::mt19937 rng(68115);
    std::uniform_real_distribution<float> span(0.5f, 200.0f);
    std::uniform_int_distribution<int32_t> vol(-3000, 3000);
    for (int n = 0; n < 40000; ++n) {
        const float near = span(rng);
        const float far = near + span(rng);
        std::uniform_real_distribution<float> at(near - 1.0f, far + 1.0f);
        const float d = at(rng);
        const int32_t vnear = vol(rng), vfar = vol(rng);
        const uint8_t falloff = static_cast<uint8_t>(n & 3);
        ASSERT_EQ(distance_volume(d, near, far, vnear, vfar, falloff),
                  vp_model_distance_volume(d, near, far, vnear, vfar, falloff))
            << "d " << d << " near " << near << " far " << far << " volumes " << vnear << " " << vfar;
    }
}

TEST(DistanceVolume, EdgesOfTheLaw) {
    struct Row {
        float d, near, far;
        int32_t vnear, vfar;
        uint8_t falloff;
        int32_t want;
    };
    const Row rows[] = {
        {10.0f, 10.0f, 50.0f, 1000, 100, 0, 1000},  // exactly at near
        {50.0f, 10.0f, 50.0f, 1000, 100, 0, 100},   // exactly at far
        {30.0f, 10.0f, 50.0f, 1000, 100, 0, 550},   // halfway, linear
        {30.0f, 10.0f, 50.0f, 1000, 100, 1, 325},   // halfway, squared: 100 + 900/4
        {0.0f, 10.0f, 50.0f, 1000, 100, 0, 1000},
        {1e30f, 10.0f, 50.0f, 1000, 100, 0, 100},
        // Volumes whose difference passes 32 bits saturate instead of wrapping.
        {30.0f, 10.0f, 50.0f, INT32_MAX, INT32_MIN, 0, -1073741952},
        {1e-40f, 0.0f, 50.0f, 7, 3, 0, 7},  // a denormal distance is zero
    };
    for (const Row& r : rows)
        EXPECT_EQ(distance_volume(r.d, r.near, r.far, r.vnear, r.vfar, r.falloff), r.want) << r.d << " " << r.falloff;
}

TEST(ConsoleLength, SquaresSummedInConsoleFloats) {
    EXPECT_EQ(console_length({3.0f, 4.0f, 0.0f}), 5.0f);
    EXPECT_EQ(console_length({0.0f, 0.0f, 0.0f}), 0.0f);
    EXPECT_EQ(console_length({-2.0f, 0.0f, 0.0f}), 2.0f);
    // The console saturates its squares where IEEE would overflow: the root
    // of the largest console magnitude, finite.
    EXPECT_EQ(console_length({3e38f, 3e38f, 0.0f}), formats::ps2_sqrt(Ps2Float::from_bits(0x7fffffffu)).to_host());
    EXPECT_TRUE(std::isfinite(console_length({3e38f, 3e38f, 3e38f})));
}

VoiceListener vp_listener_at(SlotPoint p) {
    VoiceListener l;
    l.position = p;
    l.rows = {SlotPoint{1, 0, 0}, SlotPoint{0, 1, 0}, SlotPoint{0, 0, 1}};
    return l;
}

TEST(PanDegrees, FromTheCameraAxes) {
    struct Row {
        SlotPoint p;
        int32_t want;
    };
    const Row rows[] = {
        {{10, 0, 0}, 0},      // straight ahead
        {{0, 10, 0}, -89},    // along row 1 (the console's products truncate)
        {{0, -10, 0}, 89},    // the other way
        {{0.5f, 0.5f, 0}, 0}, // within one unit: front
        {{0, 0, 10}, 0},      // above: no pan
        {{0, 0, 0}, 0},       // at the listener
        {{0, 1.5f, 0}, -44},  // half a unit past one: half the angle
        {{-10, 0.001f, 0}, -179},  // behind
    };
    for (const Row& r : rows) EXPECT_EQ(pan_degrees(r.p, vp_listener_at({0, 0, 0})), r.want) << r.p[1];
}

TEST(ProbePoint, WithinItsRadiusAndPulledInByAWall) {
    uint32_t seed = 99;
    for (int n = 0; n < 200; ++n) {
        const SlotPoint p = probe_point({10, 10, 10}, nullptr, seed);
        const float len = std::sqrt((p[0] - 10) * (p[0] - 10) + (p[1] - 10) * (p[1] - 10) + (p[2] - 10) * (p[2] - 10));
        EXPECT_GE(len, 0.49f);
        EXPECT_LE(len, 6.01f);
    }
    // The same draws with a wall at x = 10.5: points past it come back to
    // three quarters of the way to the wall.
    uint32_t s1 = 7, s2 = 7;
    WallCollision wall(10.5f);
    int pulled = 0;
    for (int n = 0; n < 200; ++n) {
        const SlotPoint free = probe_point({10, 10, 10}, nullptr, s1);
        const SlotPoint p = probe_point({10, 10, 10}, &wall, s2);
        if (free[0] > 10.5f) {
            ++pulled;
            EXPECT_NEAR(p[0], 10.375f, 1e-4f);
        } else {
            EXPECT_EQ(p, free);
        }
    }
    EXPECT_EQ(s1, s2);
    EXPECT_GT(pulled, 10);
}

TEST(LevelVoiceCollision, TheLevelsSegmentQuery) {
    // A floor at z 10 over x and y 96..112.
    test::LevelBuilder b;
    b.floor(24, 27, 24, 27, 10.0, 0);
    const formats::LevelCollision level = b.build();
    const LevelVoiceCollision c(level);
    const std::optional<SlotPoint> hit = c.segment_hit({100, 101, 12}, {100, 101, 8});
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(*hit, (SlotPoint{100, 101, 10}));
    EXPECT_FALSE(c.segment_hit({100, 101, 12}, {100, 101, 11}).has_value());
    EXPECT_FALSE(c.segment_hit({90, 101, 12}, {90, 101, 8}).has_value());
}

// ---- start_voice ---------------------------------------------------------------

TEST(StartVoice, RefusalsAndSlotRanges) {
    const formats::SoundDef plain = sound_def(10, 50, 100, 1000);
    formats::SoundDef follows = plain;
    follows.follows_owner = 1;
    uint32_t seed = 1;
    VoiceTable t;
    const SlotPoint at{0, 0, 0};
    const PositionSource here{1, {1, 0, 0}};
    // The owner-following definition and the request flag 0x04 must agree.
    EXPECT_EQ(start_voice(t, follows, 0, 3, 0, here, {}, 1024, at, seed), -1);
    EXPECT_EQ(start_voice(t, plain, kVoiceStopWhenQuiet, 3, 0, here, {}, 1024, at, seed), -1);
    EXPECT_EQ(start_voice(t, follows, kVoiceStopWhenQuiet, 3, 0, here, {}, 1024, at, seed), 0);
    // Moby requests take 0..25 only; hero requests fall back on 26..29.
    for (int k = 1; k < 26; ++k) ASSERT_EQ(start_voice(t, plain, 0, 3, 0, here, {}, 1024, at, seed), k);
    EXPECT_EQ(start_voice(t, plain, 0, 3, 0, here, {}, 1024, at, seed), -1);
    EXPECT_EQ(start_voice(t, plain, 0, 3, 2, {}, {}, 1024, at, seed), -1);
    EXPECT_EQ(start_voice(t, plain, 0, 3, 1, here, {}, 1024, at, seed), 26);
    t.slots[3].state = 0;
    EXPECT_EQ(start_voice(t, plain, 0, 3, 1, here, {}, 1024, at, seed), 3);
}

TEST(StartVoice, DistanceVolumeDecidesAndSlotIsFilled) {
    uint32_t seed = 1;
    VoiceTable t;
    // volume 31 at the far end: refused, and the slot stays free.
    const formats::SoundDef quiet = sound_def(10, 50, 31, 1000);
    EXPECT_EQ(start_voice(t, quiet, 0, 3, 0, PositionSource{1, {60, 0, 0}}, {}, 1024, {0, 0, 0}, seed), -1);
    EXPECT_EQ(t.slots[0].state, 0);
    EXPECT_EQ(t.slots[0].owner_kind, 2);
    // With 0x10 the given volume decides.
    EXPECT_EQ(start_voice(t, quiet, kVoiceNoFalloff, 3, 0, PositionSource{1, {60, 0, 0}}, {}, 31, {0, 0, 0}, seed), -1);
    EXPECT_EQ(start_voice(t, quiet, kVoiceNoFalloff, 3, 0, PositionSource{1, {60, 0, 0}}, {}, 32, {0, 0, 0}, seed), 0);

    formats::SoundDef d = sound_def(10, 50, 100, 1000);
    d.falloff = 0x05;
    d.bank_sound = 77;
    d.extra = -9;
    VoiceTable u;
    u.slots[0].second_position = {1, 2, 3};
    u.slots[0].occlusion_pos = 12;
    const int32_t s = start_voice(u, d, 0x08, 41, 0, PositionSource{1, {2, 3, 4}}, {}, 900, {0, 0, 0}, seed);
    ASSERT_EQ(s, 0);
    const VoiceSlot& v = u.slots[0];
    EXPECT_EQ(v.position, (SlotPoint{2, 3, 5}));  // z raised by one
    EXPECT_EQ(v.owner, 41u);
    EXPECT_EQ(v.owner_kind, 0);
    EXPECT_EQ(v.def_flags, 0x004d0500u);
    EXPECT_EQ(v.def_extra, -9);
    EXPECT_EQ(v.bank_sound, 77);
    EXPECT_EQ(v.volume, 900);
    EXPECT_EQ(v.state, 7);
    EXPECT_EQ(v.flags, 0x08);
    EXPECT_EQ(v.driver_handle, -1);
    EXPECT_EQ(v.occlusion_pos, 0u);
    EXPECT_EQ(v.second_position, (SlotPoint{0, 0, 0}));
    EXPECT_EQ(v.request_id, -1);
    EXPECT_EQ(v.emitter, -1);
}

TEST(StartVoice, PositionByKind) {
    uint32_t seed = 1;
    const formats::SoundDef d = sound_def(10, 50, 100, 1000);
    const SlotPoint listener{5, 6, 7};
    struct Row {
        uint8_t kind;
        PositionSource a, b;
        SlotPoint want;
        uint8_t flags;
        uint8_t owner_kind;
    };
    const Row rows[] = {
        {2, {1, {1, 1, 1}}, {1, {9, 9, 9}}, {9, 9, 9}, 0x00, 2},
        {2, {1, {1, 1, 1}}, {0, {9, 9, 9}}, {5, 6, 7}, 0x11, 2},  // no position: the listener's, 0x11
        {0, {1, {1, 2, 3}}, {}, {1, 2, 4}, 0x00, 0},
        {1, {0, {1, 2, 3}}, {}, {5, 6, 8}, 0x00, 1},               // absent: the listener's, raised
        {0, {3, {1, 2, 3}}, {}, {1, 2, 4}, 0x00, 0},               // only bit 0 of `present` counts
    };
    for (const Row& r : rows) {
        VoiceTable t;
        ASSERT_EQ(start_voice(t, d, 0, 8, r.kind, r.a, r.b, 1024, listener, seed), 0);
        EXPECT_EQ(t.slots[0].position, r.want) << int(r.kind);
        EXPECT_EQ(t.slots[0].flags, r.flags) << int(r.kind);
        EXPECT_EQ(t.slots[0].owner_kind, r.owner_kind) << int(r.kind);
    }
}

// Heard at the listener: the volume-only and no-falloff bits are set, so a
// request that holds them already keeps its other bits.
TEST(StartVoice, TheListenersBitsAreSetNotAdded) {
    formats::SoundDef d = sound_def(10, 50, 100, 1000);
    d.follows_owner = 1;
    uint32_t seed = 1;
    VoiceTable t;
    ASSERT_EQ(start_voice(t, d, 0x15, 0, 2, {}, {}, 1024, {0, 0, 0}, seed), 0);
    EXPECT_EQ(t.slots[0].flags, 0x15);
    ASSERT_EQ(start_voice(t, d, 0x24, 0, 2, {}, {}, 1024, {0, 0, 0}, seed), 1);
    EXPECT_EQ(t.slots[1].flags, 0x35);
}

TEST(StartVoice, BendDrawnFromTheSeed) {
    struct Row {
        int32_t low, high;
    };
    for (const Row r : {Row{0, 0}, Row{-100, 100}, Row{5, 4}, Row{10, 13}, Row{50, -50}}) {
        formats::SoundDef d = sound_def(10, 50, 100, 1000);
        d.bend_low = r.low;
        d.bend_high = r.high;
        uint32_t seed = 4321;
        VoiceTable t;
        ASSERT_EQ(start_voice(t, d, 0, 0, 2, {}, {}, 1024, {0, 0, 0}, seed), 0);
        const int32_t n = r.high - r.low;
        uint32_t want_seed = 4321;
        int32_t want = r.low;
        if (n != 0) {
            want_seed = want_seed * 1103515245u + 12345u;
            if (n != -1) want += static_cast<int32_t>((want_seed >> 16) & 0x7fff) % n;
        }
        EXPECT_EQ(t.slots[0].bend, want) << r.low << ".." << r.high;
        EXPECT_EQ(seed, want_seed);
    }
}

// ---- voice_players_step ----------------------------------------------------------

struct VpRig {
    FakeOwners owners;
    uint32_t seed = 1234;
    VoiceTable table;
    VoiceListener listener = vp_listener_at({0, 0, 0});
    const VoiceCollision* collision = nullptr;
    uint32_t tick = 0;
    uint32_t view_mode = 6;  // heard, not probing
    int32_t effects = 1000, music = 700;
    uint8_t menu_music = 0, cutscene = 0;

    std::vector<SoundCommand> step() {
        VoiceContext c{owners, collision, listener, seed, tick, effects, music, view_mode, menu_music, cutscene};
        return voice_players_step(table, c);
    }
    // A playing slot at `p` with handle 50 + index.
    VoiceSlot& playing(size_t i, SlotPoint p, uint8_t flags = 0) {
        VoiceSlot& s = table.slots[i];
        s = VoiceSlot{};
        s.state = 2;
        s.driver_handle = int32_t(50 + i);
        s.position = p;
        s.near_distance = 10;
        s.far_distance = 50;
        s.volume_near = 1000;
        s.volume_far = 0;
        s.volume = 1024;
        s.flags = flags;
        return s;
    }
};

std::vector<SoundCommand> vp_without_groups(std::vector<SoundCommand> c) {
    EXPECT_GE(c.size(), 6u);
    c.erase(c.begin(), c.begin() + 6);
    return c;
}

TEST(VoicePlayersStep, GroupVolumesByMode) {
    struct Row {
        uint8_t underwater, menu_music, cutscene;
        std::array<int32_t, 6> want;
    };
    const Row rows[] = {
        {0, 0, 0, {800, 700, 800, 700, 700, 1000}},
        {1, 0, 0, {800, 420, 800, 700, 700, 1000}},
        {0, 1, 0, {800, 700, 700, 700, 700, 1000}},
        {0, 0, 1, {400, 0, 800, 350, 700, 1000}},
        {1, 1, 1, {400, 0, 700, 350, 700, 1000}},
    };
    for (const Row& r : rows) {
        VpRig rig;
        rig.effects = 1000;
        rig.music = 700;
        rig.listener.underwater = r.underwater;
        rig.menu_music = r.menu_music;
        rig.cutscene = r.cutscene;
        const std::vector<SoundCommand> c = rig.step();
        ASSERT_EQ(c.size(), 6u);
        for (size_t g = 0; g < 6; ++g) {
            const auto& cmd = std::get<SetGroupVolumeCommand>(c[g]);
            EXPECT_EQ(cmd.group, g);
            EXPECT_EQ(cmd.volume, r.want[g]) << "group " << g << " mode " << int(r.underwater) << int(r.menu_music)
                                             << int(r.cutscene);
        }
    }
    VpRig odd;
    odd.effects = 1023;
    odd.music = 1023;
    odd.listener.underwater = 1;
    const auto c = odd.step();
    EXPECT_EQ(std::get<SetGroupVolumeCommand>(c[0]).volume, 818);  // truncated
    EXPECT_EQ(std::get<SetGroupVolumeCommand>(c[1]).volume, 613);
    EXPECT_EQ(std::get<SetGroupVolumeCommand>(c[3]).volume, 716);
}

TEST(VoicePlayersStep, StartSendsPlayWithVolumePanAndNote) {
    VpRig rig;
    VoiceSlot& s = rig.playing(4, {0, 30, 0});
    s.state = 7;
    s.driver_handle = -1;
    s.bank_sound = 12;
    s.bend = 5;
    const auto c = vp_without_groups(rig.step());
    ASSERT_EQ(c.size(), 1u);
    const auto& play = std::get<PlaySoundCommand>(c[0]);
    EXPECT_EQ(play.sound, 12);
    EXPECT_EQ(play.volume, 500);  // halfway between near 10 and far 50
    EXPECT_EQ(play.pan, -89);
    EXPECT_EQ(play.note, 0);
    EXPECT_EQ(play.bend, 5);
    EXPECT_EQ(play.tag, 4u);
    EXPECT_EQ(rig.table.slots[4].state, 1);
    EXPECT_EQ(rig.table.slots[4].driver_handle, -1);
}

TEST(VoicePlayersStep, UpdateFlagsByRequestFlags) {
    struct Row {
        uint8_t flags;
        int32_t bend;
        uint8_t underwater;
        int32_t want_flags;
        int32_t want_pan;
        int32_t want_note;
    };
    const Row rows[] = {
        {0x00, 0, 0, 1 | 6 | 8, -89, 0},
        {0x00, 3, 0, 1 | 16 | 6 | 8, -89, 0},
        {0x20, 0, 0, 1 | 6, -89, 0},        // no pitch updates
        {0x01, 0, 0, 1, 0, 0},              // volume only
        {0x01, 0, 1, 1 | 8, 0, -1524},      // under water: pitched down anyway
        {0x00, 0, 1, 1 | 6 | 8, -89, -1524},
    };
    for (const Row& r : rows) {
        VpRig rig;
        rig.listener.underwater = r.underwater;
        rig.listener.water_height = 100;  // the sound is below the surface
        VoiceSlot& s = rig.playing(2, {0, 30, 0}, r.flags);
        s.bend = r.bend;
        const auto c = vp_without_groups(rig.step());
        ASSERT_EQ(c.size(), 1u);
        const auto& u = std::get<UpdateSoundCommand>(c[0]);
        EXPECT_EQ(u.handle, 52);
        EXPECT_EQ(u.flags, r.want_flags) << int(r.flags);
        EXPECT_EQ(u.pan, r.want_pan) << int(r.flags);
        EXPECT_EQ(u.note, r.want_note) << int(r.flags);
        EXPECT_EQ(u.volume, 500);
        EXPECT_EQ(u.bend, r.bend);
        EXPECT_EQ(u.tag, 2u);
        EXPECT_EQ(rig.table.slots[2].driver_handle, -1);
    }
}

TEST(VoicePlayersStep, UnderWaterHalvesSoundsAboveTheSurface) {
    struct Row {
        float z, water;
        uint8_t underwater, falloff;
        int32_t want;
    };
    const Row rows[] = {
        {5, 0, 1, 0, 500}, {5, 10, 1, 0, 1000}, {5, 0, 0, 0, 1000}, {5, 0, 1, 0x04, 1000},
    };
    for (const Row& r : rows) {
        VpRig rig;
        rig.listener.underwater = r.underwater;
        rig.listener.water_height = r.water;
        VoiceSlot& s = rig.playing(0, {0, 0, r.z}, 0x01);
        s.def_flags = uint32_t{r.falloff} << 8 | 0x08u << 8;  // bit 3: never pitched down
        const auto c = vp_without_groups(rig.step());
        EXPECT_EQ(std::get<UpdateSoundCommand>(c.at(0)).volume, r.want) << r.z << " " << r.water;
    }
}

TEST(VoicePlayersStep, SoundAtTheListenerHasNoDopplerOrPan) {
    VpRig rig;
    rig.playing(0, {0, 0, 0});
    const auto c = vp_without_groups(rig.step());
    const auto& u = std::get<UpdateSoundCommand>(c.at(0));
    EXPECT_EQ(u.pan, 0);
    EXPECT_EQ(u.note, 0);
    EXPECT_EQ(u.volume, 1000);
}

TEST(VoicePlayersStep, DopplerFromOwnerMotionAndListenerVelocity) {
    // An owner moving 0.5 a tick towards the listener raises the pitch by
    // trunc(0.5 * 300) * 1524 / 741.
    VpRig rig;
    VoiceSlot& s = rig.playing(0, {20, 0, 1});
    s.owner_kind = 0;
    s.owner = 9;
    rig.owners.at[9] = {19.5f, 0, 0};
    rig.listener.position = {0, 0, 1};
    const auto c = vp_without_groups(rig.step());
    EXPECT_EQ(std::get<UpdateSoundCommand>(c.at(0)).note, 150 * 1524 / 741);
    EXPECT_EQ(rig.table.slots[0].position, (SlotPoint{19.5f, 0, 1}));

    // The listener moving at 0.25 a tick towards a still sound: the history
    // averages the differences shorter than one unit.
    VpRig lis;
    lis.playing(0, {20, 0, 0}, kVoiceStayPut);
    for (int k = 0; k < 4; ++k) {
        lis.listener.position = {0.25f * float(k), 0, 0};
        lis.step();
        lis.table.slots[0].driver_handle = 50;
    }
    lis.listener.position = {1.0f, 0, 0};
    const auto d = vp_without_groups(lis.step());
    EXPECT_EQ(std::get<UpdateSoundCommand>(d.at(0)).note, 75 * 1524 / 741);

    // Two short steps after a jump: their mean, 0.25.
    VpRig two;
    two.playing(0, {20, 0, 0}, kVoiceStayPut);
    for (float x : {-5.0f, 0.0f, 0.25f}) {
        two.listener.position = {x, 0, 0};
        two.step();
        two.table.slots[0].driver_handle = 50;
    }
    two.listener.position = {0.5f, 0, 0};
    EXPECT_EQ(std::get<UpdateSoundCommand>(vp_without_groups(two.step()).at(0)).note, 75 * 1524 / 741);

    // A jump of one unit or more ends the walk back: no velocity.
    VpRig jump;
    jump.playing(0, {20, 0, 0}, kVoiceStayPut);
    jump.listener.position = {0, 0, 0};
    jump.step();
    jump.table.slots[0].driver_handle = 50;
    jump.listener.position = {1.0f, 0, 0};
    const auto e = vp_without_groups(jump.step());
    EXPECT_EQ(std::get<UpdateSoundCommand>(e.at(0)).note, 0);

    // A listener standing still away from the origin from its first tick:
    // the history starts full of that place, so no velocity.
    VpRig still;
    still.playing(0, {20, 0, 0}, kVoiceStayPut);
    still.listener.position = {0.5f, 0, 0};
    still.step();
    still.table.slots[0].driver_handle = 50;
    EXPECT_EQ(std::get<UpdateSoundCommand>(vp_without_groups(still.step()).at(0)).note, 0);
}

TEST(VoicePlayersStep, StopsQueriesAndOwnersGone) {
    VpRig rig;
    rig.playing(0, {0, 0, 0}).state = 4;  // stop requested
    VoiceSlot& gone = rig.playing(1, {0, 0, 0});
    gone.owner_kind = 0;
    gone.owner = 77;
    gone.def_flags = 1;  // follows its owner
    VoiceSlot& fresh = rig.playing(2, {0, 0, 0});
    fresh.state = 7;
    fresh.owner_kind = 0;
    fresh.owner = 78;
    fresh.def_flags = 1;
    fresh.emitter = 3;
    VoiceSlot& loose = rig.playing(3, {0, 0, 0});  // owner gone, but does not follow it
    loose.owner_kind = 1;
    loose.owner = 79;
    rig.playing(4, {0, 0, 0}).state = 6;  // stop sent, reply pending: left alone
    rig.table.slots[4].driver_handle = -1;
    const auto c = vp_without_groups(rig.step());
    ASSERT_EQ(c.size(), 5u);
    EXPECT_EQ(std::get<StopSoundCommand>(c[0]).handle, 50);
    EXPECT_EQ(std::get<QuerySoundCommand>(c[1]).handle, 50);
    EXPECT_EQ(std::get<QuerySoundCommand>(c[1]).tag, 0u);
    EXPECT_EQ(std::get<StopSoundCommand>(c[2]).handle, 51);
    EXPECT_EQ(std::get<QuerySoundCommand>(c[3]).tag, 1u);
    EXPECT_EQ(std::get<UpdateSoundCommand>(c[4]).tag, 3u);
    EXPECT_EQ(rig.table.slots[0].state, 6);
    EXPECT_EQ(rig.table.slots[1].state, 6);
    EXPECT_EQ(rig.table.slots[1].owner_kind, 2);
    // A slot not yet started is freed without any command.
    EXPECT_EQ(rig.table.slots[2].state, 0);
    EXPECT_EQ(rig.table.slots[2].owner_kind, 2);
    EXPECT_EQ(rig.table.slots[2].emitter, -1);
    EXPECT_EQ(rig.table.slots[3].owner_kind, 2);
    EXPECT_EQ(rig.table.slots[4].state, 6);
}

TEST(VoicePlayersStep, OtherViewsOnlyQueryAndQuietSoundsStop) {
    VpRig rig;
    rig.view_mode = 1;
    rig.playing(0, {0, 0, 0});
    const auto c = vp_without_groups(rig.step());
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(std::get<QuerySoundCommand>(c[0]).handle, 50);

    struct Row {
        float x;
        uint8_t flags;
        bool stops;
    };
    // far_distance 50 with volume_far 0: inaudible past it.
    for (const Row r : {Row{60, kVoiceStopWhenQuiet, true}, Row{60, 0, false}, Row{40, kVoiceStopWhenQuiet, false}, Row{49, kVoiceStopWhenQuiet, true}}) {
        VpRig q;
        q.playing(0, {r.x, 0, 0}, r.flags);
        const auto d = vp_without_groups(q.step());
        EXPECT_EQ(std::holds_alternative<StopSoundCommand>(d.at(0)), r.stops) << r.x;
    }
}

TEST(VoicePlayersStep, OcclusionHistoryScalesTheVolume) {
    struct Row {
        int blocked;
        int32_t want;
    };
    for (const Row r : {Row{36, 0}, Row{35, 55}, Row{27, 500}, Row{19, 944}, Row{18, 1000}, Row{0, 1000}}) {
        VpRig rig;  // view 6: heard but not probing, so the history stays
        VoiceSlot& s = rig.playing(0, {0, 0, 0}, 0x01);
        for (int k = 0; k < r.blocked; ++k) s.occlusion[size_t(k)] = 1;
        const auto c = vp_without_groups(rig.step());
        EXPECT_EQ(std::get<UpdateSoundCommand>(c.at(0)).volume, r.want) << r.blocked;
    }
    // falloff bit 1: no occlusion at all.
    VpRig none;
    VoiceSlot& s = none.playing(0, {0, 0, 0}, 0x01);
    s.def_flags = 0x0200;
    s.occlusion.fill(1);
    EXPECT_EQ(std::get<UpdateSoundCommand>(vp_without_groups(none.step()).at(0)).volume, 1000);
    // A probing view on the voice's test tick: a clear path writes a clear
    // entry over a fully blocked history.
    VpRig clear;
    clear.view_mode = 2;
    clear.tick = 4;
    clear.playing(0, {0, 0, 0}, 0x01).occlusion.fill(1);
    EXPECT_EQ(std::get<UpdateSoundCommand>(vp_without_groups(clear.step()).at(0)).volume, 55);
}

TEST(VoicePlayersStep, StartingVoicesTestSixProbesOnce) {
    VpRig rig;
    rig.view_mode = 0;
    WallCollision wall(5.0f);  // between the listener and the sound
    rig.collision = &wall;
    for (size_t i : {size_t{0}, size_t{1}}) {
        VoiceSlot& s = rig.playing(i, {8, 0, 0});
        s.state = 7;
        s.driver_handle = -1;
    }
    rig.step();
    EXPECT_EQ(rig.table.probe_ready, 1u);
    EXPECT_EQ(rig.table.probe_tick, 0u);
    // One query for the probe origin and one for each of six probes pulled
    // in by the wall; then 6 path tests per starting voice.
    EXPECT_EQ(wall.calls, 1 + 6 + 12);
    for (size_t i : {size_t{0}, size_t{1}})
        for (size_t k = 0; k < 6; ++k) {
            const bool blocked = rig.table.probe_points[k][0] < 5.0f;
            for (size_t j = 0; j < 6; ++j) EXPECT_EQ(rig.table.slots[i].occlusion[6 * k + j], blocked ? 1 : 0);
        }
}

TEST(VoicePlayersStep, ThePathEndsThreeQuartersOfTheWayAtMost64Long) {
    struct Row {
        float x;
        float want_end;
    };
    for (const Row r : {Row{8, 6}, Row{6.6f, 0.75f * 6.6f}, Row{100, 64}, Row{-200, -64}, Row{0, 0}}) {
        VpRig rig;
        rig.view_mode = 2;
        rig.tick = 4;  // slot 0 tests on this tick
        WallCollision wall(1000.0f);
        rig.collision = &wall;
        const bool off = r.x == 0;  // then along y and z
        rig.playing(0, off ? SlotPoint{0, 6.6f, -4.4f} : SlotPoint{r.x, 0, 0});
        rig.step();
        ASSERT_EQ(wall.segments.size(), 2u);  // the probe origin, then the path
        EXPECT_FLOAT_EQ(wall.segments[1][1][0], r.want_end) << r.x;
        if (off) {
            EXPECT_FLOAT_EQ(wall.segments[1][1][1], 0.75f * 6.6f);
            EXPECT_FLOAT_EQ(wall.segments[1][1][2], 0.75f * -4.4f);
        }
        EXPECT_EQ(wall.segments[1][0], wall.segments[0][1]);  // from the probe origin
    }
}

TEST(VoicePlayersStep, PlayingVoicesTestOnTheirStaggeredTicks) {
    struct Row {
        uint8_t flags;
        size_t slot;
        uint32_t tick;
        bool tests;
    };
    const Row rows[] = {
        {0, 0, 4, true},  {0, 0, 5, false}, {0, 1, 5, true}, {0, 3, 7, true},
        {kVoiceStopWhenQuiet, 0, 1, true}, {kVoiceStopWhenQuiet, 1, 1, false}, {kVoiceStopWhenQuiet, 2, 1, true},
    };
    for (const Row& r : rows) {
        VpRig rig;
        rig.view_mode = 2;
        rig.tick = r.tick;
        WallCollision wall(5.0f);
        rig.collision = &wall;
        VoiceSlot& s = rig.playing(r.slot, {8, 0, 0}, r.flags);
        s.def_flags = r.flags & kVoiceStopWhenQuiet ? 1 : 0;
        s.occlusion_pos = 35;
        s.occlusion[35] = 1;  // the previous entry, copied when not testing
        rig.step();
        const VoiceSlot& after = rig.table.slots[r.slot];
        EXPECT_EQ(after.occlusion_pos, 0u);
        // The probe origin is within 6 units, the path end at 6: the wall at 5
        // blocks it unless the origin lies beyond the wall.
        EXPECT_EQ(wall.calls, r.tests ? 2 : 1) << r.slot << " " << r.tick;
        if (!r.tests) {
            EXPECT_EQ(after.occlusion[0], 1);
        }
    }
}

}  // namespace
}  // namespace qz::game
