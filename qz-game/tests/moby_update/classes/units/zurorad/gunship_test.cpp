// The zurorad gunships: the first tick that spawns and places the parts
// (missing anchors, failed spawns, the respawn check), the pinning of the
// parts against a plain model for the three classes, the looping sound,
// the falling parts with their smoke and splash, the patrol with its bombs
// (a zero segment included), the jump onto the combat path, the hits on
// core, mid and outer parts with the breaks they lead to, the drones
// launched at the turret and its attacker slots, the break-up, and a
// headless run of four gunships on patrol, in combat and breaking apart.
#include "qz-game/src/moby_update/classes/units/zurorad/gunship.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "qz-game/src/core/digest.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/gunship_field.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game {
namespace {

namespace gch = creature_host;
namespace gunsp = gunship_pvar;

using test::GunshipField;
using test::gunship_loop;
using test::gunship_path;
using test::gunship_set_up_field;
using test::kGunshipRow;
using test::kGunshipTurretRow;

// Compares the bit patterns, not the values: unlike ==, this tells 0.0 from -0.0 and lets a NaN
// equal a NaN of the same bits.
bool gunship_same_bits(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }

// ---- The first tick --------------------------------------------------------------

TEST(ZuroradGunshipSetUp, EachClassSpawnsItsPartsOnceAndStartsOnPatrol) {
    // The numbers hang together: the part list has one entry more than there are parts, since
    // entry 0 stands for the gunship itself, and the block takes 16 bytes for each entry plus 112
    // more. For class 444 that is 16 * 34 + 112 = 656, for 462 it is 16 * 13 + 112 = 320, for 463
    // it is 16 * 17 + 112 = 384. A part added to a list changes parts and block together.
    struct Case {
        uint16_t class_id;
        uint64_t parts;       // part mobys spawned
        uint64_t block;       // bytes the block grows to
        uint64_t hub_pieces;  // class-443 parts
    };
    // A class outside 444 and 462 is built as class 463.
    for (const Case& c : {Case{444, 33, 656, 24}, Case{462, 12, 320, 8}, Case{463, 16, 384, 8}, Case{999, 16, 384, 8}}) {
        SCOPED_TRACE(c.class_id);
        GunshipField rig = gunship_set_up_field(c.class_id);
        EXPECT_EQ(rig.m(kGunshipRow).state, gunship_state::kPatrol);
        EXPECT_EQ(rig.m(kGunshipRow).pvars.size(), c.block);
        // References between mobys are stored as row + 1, which leaves 0 free to mean "none".
        // Record 0 names the gunship, so a lookup of part 0 gives the gunship's own row.
        EXPECT_EQ(rig.i32(gunsp::kParts), static_cast<int32_t>(kGunshipRow + 1));
        EXPECT_EQ(rig.parts_named(), c.parts);
        EXPECT_NE(rig.m(kGunshipRow).flags & 0x4000u, 0);
        // On the first point of the loop, heading for the second.
        const PathPoints& loop = rig.level.game.path_table[0];
        EXPECT_EQ(rig.m(kGunshipRow).position, loop[0]);
        // Built with the same host atan2 and the same order of subtraction as the expected heading
        // needs, because the next check wants equal bits and not merely a close angle.
        const float want = host::atan2_f32(gch::f(loop[1].y) - gch::f(loop[0].y), gch::f(loop[1].x) - gch::f(loop[0].x));
        EXPECT_TRUE(gunship_same_bits(gch::f(rig.m(kGunshipRow).rotation.z), want));
        uint64_t hub_pieces = 0;
        std::set<uint64_t> slots;
        // Starts at 1 to pass over the gunship's own record. value() throws when a record names no
        // moby, so a part that failed to spawn ends the test here instead of being counted as row
        // 0.
        for (uint64_t k = 1; k < gunship_config(c.class_id).parts.size(); ++k) {
            const uint64_t p = rig.part(k).value();
            slots.insert(p);
            const MobyRecord& r = rig.m(p);
            EXPECT_EQ(r.spawn_mark, 255);
            EXPECT_EQ(r.activation_distance, 255);
            EXPECT_EQ(r.always_active, 1);
            EXPECT_NE(r.flags & 0x4000u, 0);
            if (r.class_id != 443) continue;
            ++hub_pieces;
            // A hub piece follows a hub (class 448) and its record names it.
            const std::optional<uint64_t> owner =
                static_cast<uint64_t>(rig.i32(gunsp::kParts + 16 * k + 4)) - 1;
            EXPECT_EQ(rig.m(*owner).class_id, 448);
        }
        // The rows went into a set, so this also proves that no two records name the same moby;
        // parts_named alone would not notice a shared row.
        EXPECT_EQ(slots.size(), c.parts);
        EXPECT_EQ(hub_pieces, c.hub_pieces);
        // A second tick spawns nothing more.
        const uint32_t free_before = rig.level.table.free_count;
        rig.tick();
        EXPECT_EQ(rig.parts_named(), c.parts);
        EXPECT_EQ(rig.level.table.free_count, free_before);
    }
}

// The heading comes from x and y alone: the "north" case also climbs two units and still gives
// atan2(10, 0), a quarter turn. Two points at one place give atan2(0, 0), which is 0.
TEST(ZuroradGunshipSetUp, ItStartsFacingTheSecondPointOfItsPath) {
    struct Case {
        const char* what;
        std::array<float, 3> second;
        float heading;
    };
    const Case cases[] = {
        {"east", {70, 60, 50}, 0.0f},
        {"west, straight back along x", {50, 60, 50}, 3.1415927f},
        {"north", {60, 70, 52}, 1.5707964f},
        {"on the first point", {60, 60, 50}, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GunshipField rig;
        rig.level.game.path_table = {gunship_path({{60, 60, 50}, c.second})};
        rig.add(kGunshipRow, 463, 0);
        // A heading that none of the cases expects, so the two cases expecting 0 show that the
        // tick wrote the value and did not just leave a zero in place.
        rig.m(kGunshipRow).rotation.z = gch::w(0.7f);
        rig.tick();
        EXPECT_EQ(gch::f(rig.m(kGunshipRow).rotation.z), c.heading);
    }
}

TEST(ZuroradGunshipSetUp, PartsMeetTheirAnchorsJointAndTakeMirrorAndSize) {
    // Class 463: part 2 (442) is placed against the hub (part 3), part 4
    // (441) against part 2; parts 6 and 8 are mirrored, part 1 is sized.
    GunshipField rig = gunship_set_up_field(463);
    ServicesContext ctx = rig.context(rig.frame);
    const uint64_t hub = rig.part(3).value(), arm = rig.part(2).value(), gun = rig.part(4).value();
    // Word 4 of a 16-byte part record is the owner reference, again row + 1. The chain here is gun
    // on arm, arm on hub, so the hub has to be placed before the arm and the arm before the gun.
    EXPECT_EQ(rig.i32(gunsp::kParts + 16 * 2 + 4), static_cast<int32_t>(hub + 1));
    EXPECT_EQ(rig.i32(gunsp::kParts + 16 * 4 + 4), static_cast<int32_t>(arm + 1));
    EXPECT_EQ(rig.m(arm).rotation, rig.m(hub).rotation);
    // A fresh moby's rows are zero until its refresh, so the placement puts
    // the gun's origin on the arm's joint 0 (the arm has not moved since).
    const HostVec4 want = moby_joint_world(ctx, arm, 0);
    const gch::Vec4 have = gch::vec(rig.m(gun).position);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(have[i], want[i]) << i;
    // The arm met the hub's joint 1, off the hub's origin.
    const HostVec4 hub_joint = moby_joint_world(ctx, hub, 1);
    const gch::Vec4 arm_at = gch::vec(rig.m(arm).position);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(arm_at[i], hub_joint[i]) << i;
    // Guards the check above: if the hub's joint had no offset, an arm put at the hub's origin
    // would pass as well.
    EXPECT_NE(arm_at[0], gch::vec(rig.m(hub).position)[0]);
    uint64_t mirrored = 0;
    // The flag is looked for on the 16 parts, and the count afterwards is needed because the check
    // inside the loop would also pass if neither part 6 nor part 8 had it.
    for (uint64_t k = 1; k < 17; ++k) {
        const MobyRecord& p = rig.m(rig.part(k).value());
        if ((p.flags & 0x8000u) != 0) {
            ++mirrored;
            EXPECT_TRUE(k == 6 || k == 8) << k;
        }
    }
    EXPECT_EQ(mirrored, 2u);
    const MobyRecord& sized = rig.m(rig.part(1).value());
    // A sized part multiplies its class's template scale, so the stored scale is 0.75 times the
    // template and not 0.75 itself. The hub, which has no size of its own, keeps the plain
    // template scale.
    EXPECT_FLOAT_EQ(gch::f(sized.scale), 0.75f * rig.level.classes->template_scale(sized.class_id));
    EXPECT_FLOAT_EQ(gch::f(rig.m(hub).scale), rig.level.classes->template_scale(448));
}

// Set up by hand, as the colours on row 0 must be in place before the first tick: that tick spawns
// the parts and copies the colours to them.
TEST(ZuroradGunshipSetUp, TheHerosColoursGoOntoEveryPart) {
    GunshipField rig(120);
    rig.level.game.path_table = {gunship_loop(100, 100, 50, 20, 12)};
    rig.m(0).render_word = 0x12345678;
    rig.m(0).colour = {9, 8, 7, 6};
    rig.add(kGunshipRow, 462, 0);
    rig.tick();
    for (uint64_t k = 1; k < 13; ++k) {
        const MobyRecord& p = rig.m(rig.part(k).value());
        EXPECT_EQ(p.render_word, 0x12345678u);
        EXPECT_EQ(p.colour, (std::array<uint8_t, 4>{9, 8, 7, 6}));
    }
}

// Tells apart the two ways a part can be absent. A spawn that was tried and failed leaves word 0
// at 0 but keeps owner and joints; a part whose anchor is absent is not tried at all and its four
// words stay 0. The follow pass goes by word 0 and so passes over both.
TEST(ZuroradGunshipSetUp, FailedSpawnsLeaveTheirRecordsAndSkipThePartsAnchoredOnThem) {
    // Four free slots for class 444: parts 3, 1, 2 and the hub 7 spawn; hub
    // 8 fails (its record keeps the owner and joints), hub 9 anchored on 8
    // and part 5 anchored on 9 are skipped (records all zero), part 6 on hub
    // 7 and everything after fail for want of slots.
    GunshipField rig = gunship_set_up_field(444, 4);
    for (uint64_t k : {3, 1, 2, 7}) EXPECT_TRUE(rig.part(k).has_value()) << k;
    const uint64_t rec8 = gunsp::kParts + 16 * 8;
    EXPECT_EQ(rig.i32(rec8), 0);
    EXPECT_EQ(rig.i32(rec8 + 4), static_cast<int32_t>(kGunshipRow + 1));
    EXPECT_EQ(rig.i32(rec8 + 8), 1);
    EXPECT_EQ(rig.i32(rec8 + 12), 1);
    for (uint64_t k : {9, 5})
        for (uint64_t w = 0; w < 16; w += 4) EXPECT_EQ(rig.i32(gunsp::kParts + 16 * k + w), 0) << k;
    // Part 6 was tried against hub 7: its record names hub 7 as its owner.
    EXPECT_EQ(rig.i32(gunsp::kParts + 16 * 6 + 4), static_cast<int32_t>(rig.part(7).value() + 1));
    // Part 4 follows part 6, which is missing: its owner reference is 0.
    EXPECT_EQ(rig.i32(gunsp::kParts + 16 * 4 + 4), 0);
    // Running out of slots does not hold up the state change: the gunship goes on patrol with the
    // four parts it has.
    EXPECT_EQ(rig.m(kGunshipRow).state, gunship_state::kPatrol);
}

// Two signs of a removed group are tried: a pending flow request naming group 3, and the group's
// stored state of 255. Either one must be seen before the first spawn and the first random draw,
// or parts would be left behind without a gunship and later draws would shift.
TEST(ZuroradGunshipSetUp, ARemovedRespawnGroupTakesTheGunshipAwayBeforeItSpawns) {
    for (const bool by_request : {true, false}) {
        SCOPED_TRACE(by_request);
        GunshipField rig;
        rig.level.game.path_table = {gunship_loop(100, 100, 50, 20, 12)};
        rig.add(kGunshipRow, 444, 0);
        rig.m(kGunshipRow).respawn_group = 3;
        if (by_request)
            rig.level.game.flow_requests.push_back({2, 3, 0});
        else
            rig.groups.states[3] = 255;
        ServicesContext ctx = rig.context(rig.frame);
        const uint32_t seed = rig.level.seed;
        zurorad_gunship_update(ctx, kGunshipRow);
        EXPECT_EQ(rig.m(kGunshipRow).state, moby_state::kRemovedStatic);
        EXPECT_EQ(rig.parts_named(), 0u);
        EXPECT_EQ(rig.level.seed, seed);  // no launch timer drawn
    }
}

// The path index only decides the starting place and heading. Without a path the rest of the setup
// still runs: the 12 parts are spawned and the state moves on to patrol.
TEST(ZuroradGunshipSetUp, WithoutAPatrolPathItStaysWhereTheLevelPutIt) {
    GunshipField rig;
    rig.add(kGunshipRow, 462, 7);
    const Ps2Vec at = rig.m(kGunshipRow).position;
    rig.tick();
    EXPECT_EQ(rig.m(kGunshipRow).position, at);
    EXPECT_EQ(rig.m(kGunshipRow).state, gunship_state::kPatrol);
    EXPECT_EQ(rig.parts_named(), 12u);
}

// The draw lies in 300 to 600 frames and is cut to a whole number before it is scaled by the frame
// time factor. With a factor of 0.5 a draw of 400 is stored as 200, which is why the bounds below
// are 150 and 300.
TEST(ZuroradGunshipSetUp, TheLaunchTimerIsDrawnScaledAndOfItsClasssWidth) {
    for (uint16_t c : {444, 462, 463}) {
        SCOPED_TRACE(c);
        GunshipField rig;
        rig.level.game.frame_time_factor = gch::w(0.5f);
        rig.add(kGunshipRow, c, -1);
        const GunshipConfig& cfg = gunship_config(c);
        // The level's bytes beside a 16-bit timer stay; a 32-bit one is
        // written whole.
        rig.set(cfg.launch_timer_offset, -1);
        // A copy of the seed, taken before the tick, so that replaying the draw leaves the rig's
        // own generator alone. The stored value can only match if the timer is the first thing the
        // setup draws.
        uint32_t seed = rig.level.seed;
        const int32_t frames = static_cast<int32_t>(
            ps2_rand_float(seed, gch::w(300.0f), gch::w(600.0f)).to_host());
        rig.tick();
        if (c == 462) {
            // Class 462 has a 16-bit timer. The two bytes after it were filled with ones before
            // the tick and must survive, so a 32-bit write here would be caught.
            EXPECT_EQ(pvar_read_u16(rig.level.table, kGunshipRow, cfg.launch_timer_offset + 2), 0xFFFF);
        }
        const int32_t stored = c == 462 ? int32_t{pvar_read_u16(rig.level.table, kGunshipRow, cfg.launch_timer_offset)}
                                        : rig.i32(cfg.launch_timer_offset);
        EXPECT_EQ(stored, formats::ps2_scale_frames(gch::w(0.5f), frames));
        EXPECT_GE(stored, 150);
        EXPECT_LT(stored, 300);
    }
}

// The class-463 layout puts the 32-bit launch timer at 378 across the 16-bit
// damage counter at 380: the counter is the timer's upper half.
TEST(ZuroradGunshipSetUp, TheSmallGunshipsDamageCounterIsItsLaunchTimersUpperHalf) {
    GunshipField rig = gunship_set_up_field(463);
    const GunshipConfig& c = gunship_config(463);
    const uint32_t timer = pvar_read_u32(rig.level.table, kGunshipRow, c.launch_timer_offset);
    EXPECT_LT(timer, 0x10000u);
    EXPECT_EQ(rig.counter(), 0u);
    // Goes straight to the combat state, without the entering tick. The exact sum checked at the
    // end also shows that a combat tick does not count the launch timer down, as the lower half is
    // unchanged.
    rig.m(kGunshipRow).state = gunship_state::kCombat;
    rig.hit(kGunshipRow);
    rig.tick();
    EXPECT_EQ(rig.counter(), 1u);
    EXPECT_EQ(pvar_read_u32(rig.level.table, kGunshipRow, c.launch_timer_offset), timer + 0x10000u);
}

// ---- The looping sound -----------------------------------------------------------

TEST(ZuroradGunshipSound, ALostVoiceIsStartedAgainAndAKeptOneLeftAlone) {
    GunshipField rig = gunship_set_up_field(462);
    const uint64_t started = rig.events(3);
    EXPECT_EQ(started, 1u);
    rig.tick();
    // The first voice still plays for the gunship: no new event.
    EXPECT_EQ(rig.events(3), 1u);
    // Marks the gunship's voices as no longer playing while the voice number in its block stays as
    // it was. The gunship must therefore ask the sound side about its voice and not trust the
    // stored number.
    for (auto& v : rig.level.rig->sound.voices)
        if (v.owner == kGunshipRow) v.active = false;
    rig.tick();
    EXPECT_EQ(rig.events(3), 2u);
    EXPECT_EQ(rig.level.game.moby_events.back().kind, 4u);
}

// With nothing to ask whether a voice still plays, the stored number decides: 0xFFFF means no
// voice and starts the sound, another number such as 7 counts as playing. Starting the sound
// cannot fill in a number either, so the field still holds 0xFFFF after the first tick.
TEST(ZuroradGunshipSound, WithoutASoundSideOnlyTheNoneVoiceStartsTheSound) {
    GunshipField rig;
    rig.level.with_providers = false;
    rig.level.game.path_table = {gunship_loop(100, 100, 50, 20, 12)};
    rig.add(kGunshipRow, 463, 0);
    const uint64_t voice_at = gunship_config(463).voice_offset;
    pvar_write_u16(rig.level.table, kGunshipRow, voice_at, 0xFFFF);
    rig.tick();
    EXPECT_EQ(rig.events(3), 1u);
    EXPECT_EQ(pvar_read_u16(rig.level.table, kGunshipRow, voice_at), 0xFFFF);
    pvar_write_u16(rig.level.table, kGunshipRow, voice_at, 7);
    rig.tick();
    EXPECT_EQ(rig.events(3), 1u);
}

// ---- Pinning the parts ---------------------------------------------------------------

// The pinning written out plainly: each part takes the gunship's heading and
// moves by the difference of its owner's parent joint and its own child
// joint (the joint's offset from the class data, turned by the moby's rows);
// the rotors turn by pi/360 (the middle hub of the large gunship backward),
// the large gunship's turret faces the hero, and a mirrored part of the
// small gunship gets its second row negated after the refresh.
void gunship_follow_model(ServicesContext& ctx, uint64_t g, uint64_t count, uint8_t mode) {
    MobyArray& t = ctx.table;
    // Turns a stored reference into a row. Zero, a negative number or one past the table gives
    // nothing, so the record is skipped, or the gunship stands in when it is an owner that is
    // absent.
    const auto named = [&](int32_t n) -> std::optional<uint64_t> {
        if (n < 1 || static_cast<uint64_t>(n) > t.size()) return std::nullopt;
        return static_cast<uint64_t>(n - 1);
    };
    // The four words of a record are the part at 0, its owner at 4, the part's own joint at 8 and
    // the owner's joint at 12.
    const auto word = [&](uint64_t k, uint64_t w) {
        return static_cast<int32_t>(pvar_read_u32(t, g, gunsp::kParts + 16 * k + w));
    };
    // World place of a joint: the moby's position plus the joint's offset times the three rows.
    // The brackets fix the order of the float additions, since the results are compared exactly
    // and another order may round differently. The fourth component is the position's w, untouched
    // by the offset.
    const auto joint = [&](uint64_t s, int32_t b) {
        const HostVec4 o = class_joint_offset(ctx, s, static_cast<uint32_t>(b));
        const MobyRecord& r = t[s];
        std::array<float, 4> out{};
        for (int j = 0; j < 3; ++j)
            out[j] = ((r.position[j].to_host() + o[0] * r.matrix[j].to_host()) + o[1] * r.matrix[4 + j].to_host()) +
                     o[2] * r.matrix[8 + j].to_host();
        out[3] = r.position.w.to_host();
        return out;
    };
    for (uint64_t k = 1; k < count; ++k) {
        const std::optional<uint64_t> p = named(word(k, 0));
        if (!p) continue;
        // Changes the angle but not the rows, so the part's joint on the next line is still
        // computed with the rows from before the turn.
        t[*p].rotation.z = t[g].rotation.z;
        const auto e = joint(*p, word(k, 8));
        const auto d = joint(named(word(k, 4)).value_or(g), word(k, 12));
        // Moves the part so that its joint lands on the owner's joint. With the part's joint at x
        // = 10 and the owner's at x = 12, the part moves by 2. Index 3 is included, so the part
        // ends up with its owner's w as well.
        for (int j = 0; j < 4; ++j) t[*p].position[j] = gch::w(t[*p].position[j].to_host() + (d[j] - e[j]));
    }
    const auto spin = [&](uint64_t k, float by) {
        if (const std::optional<uint64_t> p = named(word(k, 0)))
            t[*p].rotation.x = gch::w(wrap_angle(t[*p].rotation.x.to_host() + by));
    };
    // Mode 0 has three hubs, at 7 to 9, and the turret at part 3; the other modes have one hub,
    // and it is part 3. The turret's heading replaces the gunship heading given in the first pass,
    // and it has to come after that pass because the angle is measured from the pinned position.
    if (mode == 0) {
        spin(7, 0.008726647f);
        spin(8, -0.008726647f);
        spin(9, 0.008726647f);
        if (const std::optional<uint64_t> p = named(word(3, 0))) {
            const float dy = ctx.hero.position.y.to_host() - t[*p].position.y.to_host();
            const float dx = ctx.hero.position.x.to_host() - t[*p].position.x.to_host();
            t[*p].rotation.z = gch::w(host::atan2_f32(dy, dx));
        }
    } else {
        spin(3, 0.008726647f);
    }
    // The rows are rebuilt last, from the final position and angles. The negation must follow the
    // rebuild for the same part, as the refresh writes the rows anew and would undo it.
    for (uint64_t k = 1; k < count; ++k) {
        const std::optional<uint64_t> p = named(word(k, 0));
        if (!p) continue;
        moby_refresh_grid(ctx.game, t, ctx.classes, *p);
        if (mode == 2 && (t[*p].flags & 0x8000u) != 0)
            for (int i = 4; i < 8; ++i) t[*p].matrix[i] = gch::w(-t[*p].matrix[i].to_host());
    }
}

// Runs the code and the model from the same table: the state is copied, the code runs on it, the
// result is kept, the copy is put back and the model runs. Whole records are then compared over
// the whole table, so a write to a row that is no part would show up too.
TEST(ZuroradGunshipFollow, PinsEveryClassesPartsAsThePlainModelDoes) {
    for (uint16_t c : {444, 462, 463}) {
        SCOPED_TRACE(c);
        GunshipField rig = gunship_set_up_field(c);
        const GunshipConfig& cfg = gunship_config(c);
        // The gunship moved and turned since the parts were placed; a part
        // rolled and one part's owner is gone (it follows the gunship).
        MobyRecord& g = rig.m(kGunshipRow);
        g.position = gch::point(71.5f, 64.25f, 52.0f, 1.0f);
        g.rotation = gch::point(0.1f, -0.2f, 2.9f, 0.0f);
        {
            ServicesContext ctx = rig.context(rig.frame);
            // The parts hang on joints computed from the gunship's rows, so the rows have to match
            // the new position and angles before the pass starts.
            moby_refresh_grid(ctx.game, ctx.table, ctx.classes, kGunshipRow);
        }
        // In classes 462 and 463 part 3 is the spinning hub: 3.14 + 0.0087 is past pi and has to
        // come out near -3.134. In class 444 part 3 is the turret, whose roll the pass leaves
        // alone.
        rig.m(rig.part(3).value()).rotation.x = gch::w(3.14f);  // wraps past pi
        // Two kinds of missing reference: a zero owner makes part 4 hang on the gunship, while a
        // zero part reference, set for part 2 below, takes the record out of the pass altogether.
        rig.set(gunsp::kParts + 16 * 4 + 4, 0);
        const uint64_t detached = rig.part(2).value();
        rig.set(gunsp::kParts + 16 * 2, 0);  // part 2 detached: no longer followed
        const MobyArray before = rig.level.table;
        {
            ServicesContext ctx = rig.context(rig.frame);
            gunship_parts_follow(ctx, kGunshipRow, cfg.parts.size(), cfg.mode);
        }
        const MobyArray by_code = rig.level.table;
        rig.level.table = before;
        {
            ServicesContext ctx = rig.context(rig.frame);
            gunship_follow_model(ctx, kGunshipRow, cfg.parts.size(), cfg.mode);
        }
        for (uint64_t s = 0; s < by_code.size(); ++s) EXPECT_TRUE(by_code.records[s] == rig.level.table.records[s]) << s;
        // The model moved the parts: the comparison is not of two untouched tables.
        EXPECT_FALSE(rig.level.table == before);
        // The detached part stayed where it was.
        EXPECT_EQ(by_code.records[detached].position, before.records[detached].position);
        EXPECT_EQ(by_code.records[detached].rotation, before.records[detached].rotation);
    }
}

// Class 444 runs in mode 0, where a part carrying the mirror flag must keep its rows exactly as
// the refresh makes them; in mode 2 the same flag turns the sign of matrix entries 4 to 7.
TEST(ZuroradGunshipFollow, OnlyTheSmallGunshipNegatesItsMirroredPartsSecondRow) {
    for (uint16_t c : {444, 463}) {
        SCOPED_TRACE(c);
        GunshipField rig = gunship_set_up_field(c);
        const GunshipConfig& cfg = gunship_config(c);
        ServicesContext ctx = rig.context(rig.frame);
        gunship_parts_follow(ctx, kGunshipRow, cfg.parts.size(), cfg.mode);
        for (uint64_t k = 1; k < cfg.parts.size(); ++k) {
            const uint64_t p = rig.part(k).value();
            // The record as the pass left it is set against a refresh of the same part in a copy
            // of the table. Position and angles are equal in both, so the sign of the second row
            // is the one difference left to find.
            MobyRecord fresh = rig.m(p);
            MobyArray one = rig.level.table;
            moby_refresh_grid(ctx.game, one, ctx.classes, p);
            const bool mirrored = (fresh.flags & 0x8000u) != 0;
            for (int i = 4; i < 8; ++i) {
                const float want = one.records[p].matrix[i].to_host();
                EXPECT_EQ(fresh.matrix[i].to_host(), (mirrored && cfg.mode == 2) ? -want : want) << k;
            }
        }
    }
}

TEST(ZuroradGunshipFollow, TheLargeGunshipsTurretFacesTheHeroAndItsHubsSpin) {
    GunshipField rig = gunship_set_up_field(444);
    const uint64_t turret = rig.part(3).value();
    std::array<float, 3> hubs{};
    for (int i = 0; i < 3; ++i) hubs[i] = gch::f(rig.m(rig.part(7 + i).value()).rotation.x);
    ServicesContext ctx = rig.context(rig.frame);
    gunship_parts_follow(ctx, kGunshipRow, 34, 0);
    const MobyRecord& q = rig.m(turret);
    // The hero of this field stands at x = 120, y = 140. The angle uses the turret's position
    // after the pass, in line with the turret being pinned first and turned afterwards.
    EXPECT_EQ(gch::f(q.rotation.z), host::atan2_f32(140.0f - gch::f(q.position.y), 120.0f - gch::f(q.position.x)));
    EXPECT_NE(q.rotation.z, rig.m(kGunshipRow).rotation.z);
    // Half a degree a tick, in radians. The difference of two rounded angles is not exact, so a
    // small tolerance is allowed here, unlike in the comparison with the model.
    EXPECT_NEAR(gch::f(rig.m(rig.part(7).value()).rotation.x) - hubs[0], 0.0087266f, 1e-6f);
    EXPECT_NEAR(gch::f(rig.m(rig.part(8).value()).rotation.x) - hubs[1], -0.0087266f, 1e-6f);
    EXPECT_NEAR(gch::f(rig.m(rig.part(9).value()).rotation.x) - hubs[2], 0.0087266f, 1e-6f);
}

// ---- Falling parts -----------------------------------------------------------------

struct GunshipFallingPart {
    GunshipField rig;
    uint64_t row = 2;
    GunshipFallingPart(float x, float y, float z, uint8_t state = 1) {
        MobyRecord& p = rig.m(row);
        p.class_id = 448;
        p.state = state;
        p.position = gch::point(x, y, z, 1.0f);
        p.pvars.assign(16, 0);
        gch::set_pvar_vec(rig.level.table, row, gunship_part_pvar::kVelocity, {0.1f, -0.05f, 0.2f, 0.0f});
    }
    MobyRecord& me() { return rig.m(row); }
};

TEST(ZuroradGunshipPart, ADetachedPartDrawsItsSpinAndFallsUnderItsPull) {
    GunshipFallingPart part(100, 100, 200);
    // The replay works on a copy of the seed and must draw in the order of the routine, roll first
    // and pitch second. Both rates lie within 1.5 degrees a tick either way.
    uint32_t seed = part.rig.level.seed;
    const float roll = gch::f(ps2_rand_float(seed, gch::w(-0.02617994f), gch::w(0.02617994f)));
    const float pitch = gch::f(ps2_rand_float(seed, gch::w(-0.02617994f), gch::w(0.02617994f)));
    part.rig.tick_part(part.row);
    EXPECT_EQ(part.me().state, 2);
    // The first tick doubles the block, making room for the two rates and the timer behind the
    // velocity, which must keep its value through the growth.
    EXPECT_EQ(part.me().pvars.size(), 32u);
    EXPECT_EQ(gch::pvar_f32(part.rig.level.table, part.row, gunship_part_pvar::kRollRate), roll);
    EXPECT_EQ(gch::pvar_f32(part.rig.level.table, part.row, gunship_part_pvar::kPitchRate), pitch);
    const int32_t timer = part.rig.i32(gunship_part_pvar::kTimer, part.row);
    EXPECT_GE(timer, 90);
    EXPECT_LT(timer, 150);
    // The pull is two float steps above 0.0015.
    const float vz = 0.2f - std::bit_cast<float>(std::bit_cast<uint32_t>(0.0015f) + 2);
    EXPECT_EQ(gch::pvar_vec(part.rig.level.table, part.row, 0)[2], vz);
    EXPECT_EQ(gch::f(part.me().position.z), 200.0f + vz);
    EXPECT_EQ(gch::f(part.me().rotation.x), roll);
    EXPECT_EQ(gch::f(part.me().rotation.y), pitch);
    // Its velocity is kept: the second tick falls faster.
    part.rig.tick_part(part.row);
    EXPECT_LT(gch::pvar_vec(part.rig.level.table, part.row, 0)[2], vz);
}

// Covers a part still attached, state 0, and two numbers outside the falling states. Besides the
// record the seed is compared, as a stray draw would shift the random numbers of everything that
// runs later.
TEST(ZuroradGunshipPart, AttachedAndUnknownStatesDoNothing) {
    for (uint8_t s : {0, 4, 9}) {
        GunshipFallingPart part(100, 100, 200, s);
        const MobyRecord before = part.me();
        const uint32_t seed = part.rig.level.seed;
        part.rig.tick_part(part.row);
        EXPECT_TRUE(part.me() == before) << int(s);
        EXPECT_EQ(part.rig.level.seed, seed);
    }
}

// The cases close in on the limits from both sides: 7.5 is out and 8.1 is in, 500.5 is out and
// 499.9 is in. State 3 has no upper limit on height, so 800 stays, yet it still goes when it is
// too low or too far to the side.
TEST(ZuroradGunshipPart, APartLeavingTheBoxIsRemoved) {
    struct Case {
        float x, y, z;
        uint8_t state;
        bool removed;
    };
    const Case cases[] = {
        {7.5f, 100, 200, 2, true},   {100, 500.5f, 200, 2, true}, {100, 100, 500.5f, 2, true},
        {100, 100, 499, 2, false},   {8.1f, 499.9f, 20, 2, false}, {100, 100, 8.5f, 3, false},
        {100, 100, 7.0f, 3, true},   {600, 100, 300, 3, true},     {100, 100, 800, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " " << c.y << " " << c.z << " state " << int(c.state));
        GunshipFallingPart part(c.x, c.y, c.z, c.state);
        // An upward speed that matches one tick's pull, so the part keeps its height for the tick
        // and the height in the case is the one that gets tested.
        gch::set_pvar_vec(part.rig.level.table, part.row, 0, {0, 0, 0.0015000002f, 0});
        part.rig.tick_part(part.row);
        EXPECT_EQ(part.me().state >= moby_state::kRemovedStatic, c.removed);
    }
}

// Each tick draws once to decide on smoke, and the part smokes when the drawn field divides by 3.
// Four more draws then follow, so the count is 1 without smoke and 5 plus the spawn's own with it.
// Seeds 1, 8, 15 and so on are tried until both outcomes have been met five times.
TEST(ZuroradGunshipPart, ItsSmokeDrawsOnceATickAndFourMoreWhenItSmokes) {
    // The type-11 spawn's own draws (the load mirror without a particle
    // system) are measured apart and taken off.
    uint64_t smoked = 0, plain = 0;
    for (uint32_t seed = 1; seed < 400 && (smoked < 5 || plain < 5); seed += 7) {
        GunshipFallingPart part(100, 100, 200, 2);
        part.rig.level.with_providers = false;
        part.rig.level.seed = seed;
        const uint32_t before = part.rig.level.seed;
        part.rig.tick_part(part.row);
        // Repeats just the deciding draw on a copy of the starting seed, to know which of the two
        // counts to expect.
        uint32_t s = before;
        rand_next(s);
        const bool smokes = rand_field15(s) % 3 == 0;
        int mirror = 0;
        if (smokes) {
            // A second, untouched part gives the cost of one type-11 spawn by itself. The
            // parameters do not have to match the smoke's, as it is the number of generator steps
            // that is taken over, not the drawn values.
            GunshipFallingPart probe(100, 100, 200, 2);
            probe.rig.level.with_providers = false;
            ServicesContext ctx = probe.rig.context(1);
            const uint32_t at = probe.rig.level.seed;
            spawn_particle_type11(ctx, gch::w(100000.0f), gch::w(0.2f), probe.me().position, {}, {1, 1, 20, 30, 0, 0});
            mirror = test::steps_between(at, probe.rig.level.seed);
        }
        EXPECT_EQ(test::steps_between(before, part.rig.level.seed), smokes ? 5 + mirror : 1) << seed;
        (smokes ? smoked : plain) += 1;
    }
    EXPECT_GE(smoked, 5u);
    EXPECT_GE(plain, 5u);
}

TEST(ZuroradGunshipPart, BelowTheWaterlineItSplashesFiftyDropsAndFallsOn) {
    // Starts at 15.201 with no speed, so the pull of one tick alone carries it to about 15.1995.
    // The splash depends on the height after the move, not on the height the tick began with.
    GunshipFallingPart part(100, 120, 15.201f, 2);
    gch::set_pvar_vec(part.rig.level.table, part.row, 0, {0, 0, 0, 0});
    const uint32_t before = part.rig.level.seed;
    part.rig.tick_part(part.row);
    EXPECT_EQ(part.me().state, 3);
    const std::vector<Type02Params>& drops = part.rig.level.rig->particles.type02;
    ASSERT_EQ(drops.size(), 50u);
    // The draws: the smoke's one or five (with its type-11 mirror), then
    // seven for each drop (angle, two offsets, three lifetimes and the
    // spawn's own).
    const int steps = test::steps_between(before, part.rig.level.seed);
    // Fifty drops of seven draws make 350 steps; what remains belongs to the smoke, which is drawn
    // first. The remainder tells the replay below how far to advance before the first drop.
    const int smoke_steps = steps - 350;
    EXPECT_TRUE(smoke_steps == 1 || smoke_steps >= 5) << steps;
    // Replay the drops' draws from where the smoke left the seed.
    uint32_t s = before;
    for (int i = 0; i < smoke_steps; ++i) rand_next(s);
    // The sums run on from drop to drop and are not reset: the third drop's end velocity in x is 2
    // * (cos a1 + cos a2 + cos a3). The replay has to accumulate in the same order to match
    // exactly.
    float sum_c = 0, sum_s = 0;
    for (const Type02Params& d : drops) {
        const float a = ps2_rand_angle(s).to_host();
        const float dx = ps2_rand_float(s, gch::w(-3.0f), gch::w(3.0f)).to_host();
        const float dy = ps2_rand_float(s, gch::w(-3.0f), gch::w(3.0f)).to_host();
        std::array<int32_t, 3> times{};
        for (int32_t& n : times) n = static_cast<int32_t>(ps2_rand_float(s, gch::w(30.0f), gch::w(60.0f)).to_host());
        // The result is not used, but the generator must advance past the spawn's own draw, or the
        // next drop's angle would be read one step early.
        ps2_rand_float(s, gch::w(0.0f), gch::w(255.0f));
        sum_c += host::cos_f32(a);
        sum_s += host::sin_f32(a);
        EXPECT_EQ(gch::f(d.position.x), 100.0f + dx);
        EXPECT_EQ(gch::f(d.position.y), 120.0f + dy);
        EXPECT_EQ(gch::f(d.end_velocity[0]), 2.0f * sum_c);
        EXPECT_EQ(gch::f(d.end_velocity[1]), 2.0f * sum_s);
        EXPECT_EQ(d.velocity, (std::array<Ps2Float, 3>{gch::w(0.0f), gch::w(0.0f), gch::w(0.06666667f)}));
        EXPECT_EQ(gch::f(d.start_size), 3.0f);
        EXPECT_EQ(gch::f(d.end_size), 6.0f);
        EXPECT_EQ(d.end_colour, d.start_colour);
        EXPECT_EQ(gch::f(d.end_velocity[2]), -0.016666668f);
        EXPECT_EQ(d.time_a, times[0]);
        EXPECT_EQ(d.time_b, times[1]);
        EXPECT_EQ(d.time_c, times[2]);
        EXPECT_EQ(d.start_colour, std::bit_cast<uint32_t>(6.1494794f));
        EXPECT_EQ(d.options, -1);
    }
    // Falling on after the splash, it neither smokes nor splashes again.
    const uint32_t after = part.rig.level.seed;
    // State 3 makes no draw at all, not even the one that decides on smoke, so the seed stands
    // still as well as the number of drops.
    part.rig.tick_part(part.row);
    EXPECT_EQ(part.rig.level.seed, after);
    EXPECT_EQ(drops.size(), 50u);
}

// ---- Patrol and bombs ----------------------------------------------------------------

TEST(ZuroradGunshipPatrol, ItFliesItsLoopATwelfthATickAndMovesOnNearEachPoint) {
    for (uint16_t c : {444, 462, 463}) {
        SCOPED_TRACE(c);
        GunshipField rig = gunship_set_up_field(c);
        const PathPoints& loop = rig.level.game.path_table[0];
        std::set<int32_t> points;
        for (int i = 0; i < 900; ++i) {
            const gch::Vec4 a = gch::vec(rig.m(kGunshipRow).position);
            rig.tick();
            const gch::Vec4 b = gch::vec(rig.m(kGunshipRow).position);
            const float d = std::sqrt((b[0] - a[0]) * (b[0] - a[0]) + (b[1] - a[1]) * (b[1] - a[1]) +
                                      (b[2] - a[2]) * (b[2] - a[2]));
            EXPECT_LE(d, 0.0834f);
            // Collects the index of the point being flown to. A gunship that got stuck circling
            // one point would keep within the speed limit, so the size of this set is what proves
            // progress.
            points.insert(rig.i32(gunsp::kPatrolPoint));
        }
        EXPECT_GE(points.size(), 4u);
        // Parts are carried along: the hub stays near the gunship.
        const gch::Vec4 hub = gch::vec(rig.m(rig.part(3).value()).position);
        const gch::Vec4 g = gch::vec(rig.m(kGunshipRow).position);
        EXPECT_LT(std::abs(hub[0] - g[0]) + std::abs(hub[1] - g[1]), 2.0f);
        // Round the loop: it has been near the far side.
        EXPECT_TRUE(points.count(static_cast<int32_t>(loop.size() / 2)) == 1);
    }
}

TEST(ZuroradGunshipPatrol, TwoPointsAtOnePlaceGiveTheNextSegmentsHeadingNotANaN) {
    for (uint16_t c : {462, 463}) {
        SCOPED_TRACE(c);
        GunshipField rig;
        // The first two points coincide, so a direction found by dividing by the distance between
        // them would be 0/0. A NaN heading would not stay with the gunship: the follow pass copies
        // its heading to the parts, which is why they are checked too.
        rig.level.game.path_table = {gunship_path({{90, 90, 50}, {90, 90, 50}, {110, 90, 50}, {100, 110, 50}})};
        rig.add(kGunshipRow, c, 0);
        rig.tick();
        rig.tick();
        const float h = gch::f(rig.m(kGunshipRow).rotation.z);
        EXPECT_FALSE(std::isnan(h));
        // Segment 0 -> 1 has no length: the heading is the one of 1 -> 2 (east).
        EXPECT_EQ(h, 0.0f);
        for (uint64_t k = 1; k < gunship_config(c).parts.size(); ++k)
            EXPECT_FALSE(std::isnan(gch::f(rig.m(rig.part(k).value()).rotation.z))) << k;
    }
}

// The path index is spoilt after the setup, so the patrol state itself has to cope with it. The
// hub's unchanged rotation shows that the follow pass is left out as well, since it would have
// turned the hub by half a degree.
TEST(ZuroradGunshipPatrol, AMissingPatrolPathHoldsTheGunshipInPlace) {
    GunshipField rig = gunship_set_up_field(463);
    rig.set(gunsp::kPatrolPath, 9);
    const MobyArray before = rig.level.table;
    rig.tick();
    EXPECT_EQ(rig.m(kGunshipRow).position, before.records[kGunshipRow].position);
    EXPECT_EQ(rig.m(rig.part(3).value()).rotation, before.records[rig.part(3).value()].rotation);
}

TEST(ZuroradGunshipPatrol, WhenTheTimerRunsOutTheGunPartDropsABombAndTheTimerIsArmedAgain) {
    for (uint16_t c : {444, 462, 463}) {
        SCOPED_TRACE(c);
        GunshipField rig = gunship_set_up_field(c);
        const GunshipConfig& cfg = gunship_config(c);
        // The timer is set to its last frame with the width its class uses. A 32-bit write for
        // class 462 would also clear the two bytes behind the timer.
        if (c == 462)
            pvar_write_u16(rig.level.table, kGunshipRow, cfg.launch_timer_offset, 1);
        else
            rig.set(cfg.launch_timer_offset, 1);
        rig.tick();
        uint64_t bombs = 0, bomb = 0;
        // Counts the live bombs over the whole table, as the spawn may take any free row. States
        // from 128 up mark removed mobys and are left out.
        for (uint64_t s = 0; s < rig.level.table.size(); ++s)
            if (rig.m(s).class_id == kGunshipBomberClass && rig.m(s).state < 128) ++bombs, bomb = s;
        ASSERT_EQ(bombs, 1u);
        const MobyRecord& b = rig.m(bomb);
        const uint64_t gun = rig.part(4).value();
        EXPECT_EQ(b.state, 5);
        EXPECT_EQ(b.rotation.z, rig.m(gun).rotation.z);
        EXPECT_EQ(gch::f(b.rotation.y), 0.0f);
        // A bomb has no target, where a drone names the turret here. Its elevation is drawn
        // between -30 and -15 degrees, where a drone gets 10 to 30.
        EXPECT_EQ(rig.i32(gunship_bomber_pvar::kTarget, bomb), 0);
        const float elevation = gch::pvar_f32(rig.level.table, bomb, gunship_bomber_pvar::kElevation);
        EXPECT_GE(elevation, -0.5235988f);
        EXPECT_LT(elevation, -0.2617994f);
        EXPECT_EQ(gch::pvar_f32(rig.level.table, bomb, gunship_bomber_pvar::kRadius), 70.0f);
        // The bomb leaves at a sixth of a unit along the gunship's way.
        const gch::Vec4 v = gch::pvar_vec(rig.level.table, bomb, gunship_bomber_pvar::kVelocity);
        EXPECT_NEAR(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]), 0.16666667f, 1e-6f);
        EXPECT_FLOAT_EQ(gch::f(b.scale), 1.5f);
        EXPECT_EQ(b.colour[0], 0x80);
        EXPECT_EQ(b.colour[1], 0x40);
        EXPECT_EQ(b.colour[2], 0x50);
        const int32_t timer = c == 462 ? int32_t{pvar_read_u16(rig.level.table, kGunshipRow, cfg.launch_timer_offset)}
                                       : rig.i32(cfg.launch_timer_offset);
        // The timer is armed with the same range as in the setup, 300 to 600 frames. Reading it
        // with the width of its class keeps neighbouring bytes out of the value.
        EXPECT_GE(timer, 300);
        EXPECT_LT(timer, 600);
    }
}

// The first case meets the five conditions; each of the others spoils exactly one: flow mode,
// switch, scene word, stage or frame. A condition dropped from the code therefore makes one named
// case jump that should not.
TEST(ZuroradGunshipPatrol, TheMidGunshipJumpsAlongItsPathInItsScene) {
    struct Case {
        uint32_t flow;
        uint16_t enabled;
        int32_t word, stage, frame;
        bool jumps;
    };
    const Case cases[] = {{2, 1, 0, 0, 2, true},  {1, 1, 0, 0, 2, false}, {2, 0, 0, 0, 2, false},
                          {2, 1, -1, 0, 2, false}, {2, 1, 0, 1, 2, false}, {2, 1, 0, 0, 3, false}};
    // The jump goes to point 15, so the path needs at least 16 points. 16 is the shortest path
    // that allows it and 15 the longest that does not.
    for (const int points : {20, 16, 15}) {
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << points << " points " << c.flow << c.enabled << c.word << c.stage << c.frame);
        const bool jumps = c.jumps && points > 15;
        GunshipField rig = gunship_set_up_field(462);
        rig.level.game.path_table[0] = gunship_loop(100, 100, 50, 20, points);
        pvar_write_u16(rig.level.table, kGunshipRow, gunsp::kSceneJump, c.enabled);
        rig.level.game.flow_mode = c.flow;
        rig.level.game.small_units.scene_word = c.word;
        rig.level.game.small_units.scene_stage = c.stage;
        rig.level.game.small_units.scene_frame = c.frame;
        rig.tick();
        EXPECT_EQ(rig.i32(gunsp::kPatrolPoint) >= 15, jumps);
        const float x = gch::f(rig.m(kGunshipRow).position.x);
        // On the 15-point path index 15 does not exist, so the last point, 14, is used for the
        // comparison. The 0.2 below leaves room for the step flown in the same tick as the jump.
        const float px = gch::f(rig.level.game.path_table[0][std::min(points - 1, 15)].x);
        EXPECT_EQ(std::abs(x - px) < 0.2f, jumps);
    }
    }
}

// ---- Combat ----------------------------------------------------------------------------

GunshipField gunship_in_combat(uint16_t class_id) {
    GunshipField rig = gunship_set_up_field(class_id);
    rig.m(kGunshipRow).state = gunship_state::kEnterCombat;
    rig.tick();
    return rig;
}

TEST(ZuroradGunshipCombat, TheTurretsSwitchPutsItOnTheCombatPathsFirstPoint) {
    for (uint16_t c : {444, 462, 463}) {
        SCOPED_TRACE(c);
        GunshipField rig = gunship_set_up_field(c);
        rig.m(kGunshipRow).rotation.x = gch::w(0.3f);
        rig.m(kGunshipRow).state = gunship_state::kEnterCombat;
        rig.tick();
        const PathPoints& path = rig.level.game.path_table[1];
        EXPECT_EQ(rig.m(kGunshipRow).state, gunship_state::kCombat);
        EXPECT_EQ(rig.m(kGunshipRow).position, path[0]);
        EXPECT_EQ(gch::f(rig.m(kGunshipRow).rotation.x), c == 444 ? 0.0f : 0.3f);
        const float want = host::atan2_f32(gch::f(path[1].y) - gch::f(path[0].y), gch::f(path[1].x) - gch::f(path[0].x));
        EXPECT_EQ(gch::f(rig.m(kGunshipRow).rotation.z), want);
        // Equality is expected for classes 462 and 463, where part 3 is a hub that takes the
        // gunship's heading, and ruled out for 444, where part 3 is the turret and faces the hero
        // instead.
        EXPECT_EQ(gch::f(rig.m(rig.part(3).value()).rotation.z) == want, c != 444);
    }
}

// The step is a signed byte added to the point index. With 0 the target stays point 0; with 0xFF,
// which is -1, the index goes below 0 and wraps to the end of the path, the one way to be at point
// 6 when flying backward from 0.
TEST(ZuroradGunshipCombat, AStepOfZeroKeepsItCirclingItsPoint) {
    GunshipField rig = gunship_in_combat(463);
    pvar_write_u8(rig.level.table, kGunshipRow, gunsp::kCombatStep, 0);
    const Ps2Vec home = rig.level.game.path_table[1][0];
    for (int i = 0; i < 300; ++i) rig.tick();
    const gch::Vec4 p = gch::vec(rig.m(kGunshipRow).position), h = gch::vec(home);
    EXPECT_LT(std::abs(p[0] - h[0]) + std::abs(p[1] - h[1]), 0.2f);
    EXPECT_EQ(rig.i32(gunsp::kCombatPoint), 0);
    // With a step of -1 it flies the loop backward.
    pvar_write_u8(rig.level.table, kGunshipRow, gunsp::kCombatStep, 0xFF);
    for (int i = 0; i < 300; ++i) rig.tick();
    EXPECT_EQ(rig.i32(gunsp::kCombatPoint), 6);
}

// The hits of one tick on the listed parts (0: the gunship), with the
// counter starting at `counter`: the counter after, the event kinds pushed
// and how many parts broke off.
struct GunshipHitOutcome {
    uint16_t counter = 0;
    std::vector<int32_t> events;
    uint64_t broken = 0;
    uint8_t state = 0;
    int steps = 0;
};

// Plays one tick with hits and compares it with a twin that has none. Part 0 means the gunship
// itself. Counts of parts and events are taken just before the tick, so the outcome holds what
// this one tick changed.
GunshipHitOutcome gunship_hits(uint16_t class_id, const std::vector<uint64_t>& parts, uint16_t counter,
                               uint64_t kind = 1) {
    GunshipField rig = gunship_in_combat(class_id);
    rig.set_counter(counter);
    for (uint64_t k : parts) rig.hit(k == 0 ? kGunshipRow : rig.part(k).value(), kind);
    const uint64_t named = rig.parts_named();
    const size_t events = rig.level.game.moby_events.size();
    // The draws of the tick without the hits, to count the random break.
    GunshipField quiet = gunship_in_combat(class_id);
    quiet.set_counter(0);
    // The twin gets the same seed, so its tick makes the same usual draws and the difference in
    // steps is due to the hits.
    quiet.level.seed = rig.level.seed;
    const uint32_t quiet_seed = quiet.level.seed;
    quiet.tick();
    const uint32_t seed = rig.level.seed;
    rig.tick();
    GunshipHitOutcome o;
    o.counter = rig.counter();
    for (size_t i = events; i < rig.level.game.moby_events.size(); ++i)
        if (rig.level.game.moby_events[i].slot == kGunshipRow && rig.level.game.moby_events[i].sound != 3)
            o.events.push_back(rig.level.game.moby_events[i].sound);
    o.broken = named - rig.parts_named();
    o.state = rig.m(kGunshipRow).state;
    o.steps = test::steps_between(seed, rig.level.seed) - test::steps_between(quiet_seed, quiet.level.seed);
    // A broken part's blast draws on its own: measured apart and taken off.
    if (o.broken != 0) {
        GunshipField probe = gunship_in_combat(class_id);
        ServicesContext ctx = probe.context(probe.frame);
        const uint32_t at = probe.level.seed;
        spawn_explosion_fx(ctx, explosion_records::kFxStandard, 2.0f, 13.0f, kGunshipRow,
                           probe.m(kGunshipRow).position, -1);
        o.steps -= test::steps_between(at, probe.level.seed);
    }
    return o;
}

// Core counts 1, mid 2, outer 4. Core and mid in one tick give the larger, 2, while outer is added
// on top, so mid and outer make 6. At the threshold a part breaks, the threshold is taken off and
// no hit event is pushed: with 12, a counter of 9 and an outer hit make 13, leaving 1. An outer
// hit breaks the part that was struck; otherwise the part is drawn, which costs one step.
TEST(ZuroradGunshipCombat, HitsCountBySeverityAndBreakAPartAtTheThreshold) {
    struct Case {
        const char* what;
        uint16_t class_id;
        std::vector<uint64_t> parts;
        uint16_t counter;
        uint16_t counter_after;
        std::vector<int32_t> events;
        uint64_t broken;
        int steps;  // the random break's draw, beside the tick's own
    };
    // Class 463: core 0..2, mid 3..8, outer 9..16, threshold 12.
    // Class 444: core 0..6, mid 7..9, outer 10..33, threshold 8.
    // Class 462: core 0..2, mid 3..4, outer 5..12, threshold 8.
    const Case cases[] = {
        {"no hits", 463, {}, 0, 0, {}, 0, 0},
        {"the gunship itself is a core part", 463, {0}, 0, 1, {1}, 0, 0},
        {"core", 463, {1}, 0, 1, {1}, 0, 0},
        {"two cores count once", 463, {1, 2}, 0, 1, {1}, 0, 0},
        {"mid", 463, {5}, 0, 2, {1}, 0, 0},
        {"core and mid", 463, {1, 5}, 0, 2, {1}, 0, 0},
        {"mid then core", 463, {5, 1}, 0, 2, {1}, 0, 0},
        {"outer", 463, {10}, 0, 4, {2}, 0, 0},
        {"two outers count once", 463, {10, 12}, 0, 4, {2}, 0, 0},
        {"core and outer", 463, {1, 10}, 0, 5, {2}, 0, 0},
        {"mid and outer", 463, {5, 10}, 0, 6, {2}, 0, 0},
        {"outer at the threshold breaks it", 463, {10}, 9, 1, {}, 1, 0},
        {"core at the threshold breaks a random part", 463, {1}, 11, 0, {}, 1, 1},
        {"mid at the threshold breaks a random part", 463, {5}, 10, 0, {}, 1, 1},
        {"a hit of kind 2 does not count", 463, {1}, 0, 0, {}, 0, 0},
        {"large: core", 444, {3}, 0, 1, {1}, 0, 0},
        {"large: mid", 444, {8}, 0, 2, {1}, 0, 0},
        {"large: outer", 444, {20}, 0, 4, {2}, 0, 0},
        {"large: core at the threshold", 444, {3}, 7, 0, {}, 1, 1},
        {"mid class: core below the threshold", 462, {1}, 6, 7, {1}, 0, 0},
        {"mid class: core at the threshold", 462, {1}, 7, 0, {}, 1, 1},
        {"mid class: mid at the threshold", 462, {4}, 6, 0, {}, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The kind of hit is taken from the case's label, so the words "kind 2" in that label are
        // part of the test's data: rewording it would send a hit of kind 1.
        const bool kind2 = std::string_view(c.what).find("kind 2") != std::string_view::npos;
        const GunshipHitOutcome o = gunship_hits(c.class_id, c.parts, c.counter, kind2 ? 2 : 1);
        EXPECT_EQ(o.counter, c.counter_after);
        EXPECT_EQ(o.events, c.events);
        EXPECT_EQ(o.broken, c.broken);
        EXPECT_EQ(o.state, gunship_state::kCombat);
        EXPECT_EQ(o.steps, c.steps);
    }
}

// With the other breakable records emptied, the search must come to the last part from whatever
// start is drawn, going round the end of the list if need be. The different seeds vary that start.
TEST(ZuroradGunshipCombat, TheRandomBreakFindsTheLastBreakablePartWhereverItsDrawStarts) {
    for (uint32_t seed = 1; seed < 400; seed += 19) {
        SCOPED_TRACE(seed);
        GunshipField rig = gunship_in_combat(462);
        const GunshipConfig& cfg = gunship_config(462);
        const uint64_t last = cfg.parts.size() - 1;
        for (uint64_t k = cfg.first_breakable; k < last; ++k) rig.set(gunsp::kParts + 16 * k, 0);
        const uint64_t p = rig.part(last).value();
        // One below the threshold, so the single core hit that follows, worth 1, reaches it
        // exactly: 7 + 1 = 8 for this class.
        rig.set_counter(static_cast<uint16_t>(cfg.damage_threshold - 1));
        rig.hit(kGunshipRow);
        rig.level.seed = seed;
        const MobyArray before = rig.level.table;
        rig.tick();
        EXPECT_FALSE(rig.part(last).has_value());
        EXPECT_EQ(rig.m(p).state, 1);
        EXPECT_EQ(rig.m(kGunshipRow).state, gunship_state::kCombat);
        // Nothing past the parts' records was taken for a part: only the
        // one part changed its state.
        uint64_t changed = 0;
        // Rows at 128 or above before the tick are passed over, since the blast may take free rows
        // and change their state. Among the live ones just the broken part may change, from
        // attached to state 1.
        for (uint64_t s = 0; s < before.size(); ++s)
            changed += before.records[s].state < 128 && before.records[s].state != rig.m(s).state;
        EXPECT_EQ(changed, 1u);
    }
}

TEST(ZuroradGunshipCombat, TheOuterPartHitIsTheOneThatBreaksAndFliesOffItsOwner) {
    GunshipField rig = gunship_in_combat(463);
    // An outer hit brings 11 to 15; taking off the threshold of 12 leaves the 3 that is checked
    // further down.
    rig.set_counter(11);
    const uint64_t p = rig.part(12).value();
    const uint64_t owner = static_cast<uint64_t>(rig.i32(gunsp::kParts + 16 * 12 + 4)) - 1;
    EXPECT_NE(owner, kGunshipRow);
    // Both positions are read before the tick. The direction from owner to part, brought to length
    // 1 and divided by 6, is the speed the part leaves with.
    const gch::Vec4 from = gch::vec(rig.m(owner).position), was = gch::vec(rig.m(p).position);
    rig.hit(p);
    rig.tick();
    EXPECT_FALSE(rig.part(12).has_value());
    EXPECT_EQ(rig.m(p).state, 1);
    const gch::Vec4 v = gch::pvar_vec(rig.level.table, p, 0);
    // A sixth of a unit a tick away from its owner (the hub).
    const float dx = was[0] - from[0], dy = was[1] - from[1], dz = was[2] - from[2];
    const float len = std::sqrt(dx * dx + dy * dy + dz * dz);
    EXPECT_NEAR(v[0], dx / len / 6.0f, 1e-6f);
    EXPECT_NEAR(v[1], dy / len / 6.0f, 1e-6f);
    EXPECT_NEAR(v[2], dz / len / 6.0f, 1e-6f);
    // The broken part is no longer hit or followed.
    const Ps2Vec at = rig.m(p).position;
    EXPECT_EQ(rig.counter(), 3u);
    // The part has no record any more, so its hit is not collected and the counter stays at 3. Its
    // position stays too: the gunship's tick no longer pins it, and a falling part moves in its
    // own routine, which this tick does not run.
    rig.hit(p);
    rig.tick();
    EXPECT_EQ(rig.m(p).position, at);
    EXPECT_EQ(rig.counter(), 3u);
}

// A damage slot of 255 means no hit is pending. The hit on the gunship is released without
// counting, while the kind-2 record on the part is left in its slot, so the two ignored hits end
// differently.
TEST(ZuroradGunshipCombat, AHitWithoutItsFlagIsLetGoAndAKindTwoRecordKept) {
    GunshipField rig = gunship_in_combat(462);
    HitTemplate h;
    h.source_kind = 1;
    h.hit_kind = 0x20000;
    h.strength = gch::w(1.0f);
    damage_submit(rig.level.table, rig.level.game.damage_table, kGunshipRow, h);
    const uint64_t mid = rig.part(3).value();
    rig.hit(mid, 2);
    rig.tick();
    EXPECT_EQ(rig.m(kGunshipRow).damage_slot, 255);
    EXPECT_NE(rig.m(mid).damage_slot, 255);
    EXPECT_EQ(rig.counter(), 0u);
}

TEST(ZuroradGunshipCombat, WithNoBreakablePartLeftItBreaksApartWithItsEvent) {
    for (uint16_t c : {444, 463}) {
        SCOPED_TRACE(c);
        GunshipField rig = gunship_in_combat(c);
        const GunshipConfig& cfg = gunship_config(c);
        // Empties the breakable records, so the search for a part to break comes back with
        // nothing. That, and not the damage count by itself, is what sends the gunship into its
        // break-up.
        for (uint64_t k = cfg.first_breakable; k < cfg.parts.size(); ++k) rig.set(gunsp::kParts + 16 * k, 0);
        rig.set_counter(static_cast<uint16_t>(cfg.damage_threshold - 1));
        rig.hit(kGunshipRow);
        const size_t events = rig.level.game.moby_events.size();
        rig.tick();
        EXPECT_EQ(rig.m(kGunshipRow).state, gunship_state::kBreakApart);
        // Exactly one event is pushed, the break-up's: sound 0 for the large gunship, 1 for class
        // 463. The usual hit event is absent, though a hit was counted.
        ASSERT_EQ(rig.level.game.moby_events.size(), events + 1);
        EXPECT_EQ(rig.level.game.moby_events.back().sound, c == 444 ? 0 : 1);
        // The next tick every attached part flies off a twelfth a tick and the
        // gunship is gone.
        std::vector<uint64_t> parts;
        for (uint64_t k = 1; k < cfg.first_breakable; ++k) parts.push_back(rig.part(k).value());
        // A part right at the gunship's centre drops straight down.
        rig.m(parts[0]).position = rig.m(kGunshipRow).position;
        rig.m(parts[0]).position.w = gch::w(3.0f);
        rig.tick();
        EXPECT_EQ(gch::pvar_vec(rig.level.table, parts[0], 0), (gch::Vec4{0.0f, 0.0f, 0.0f, 2.0f}));
        EXPECT_EQ(rig.m(kGunshipRow).state, moby_state::kRemovedStatic);
        for (uint64_t p : parts) {
            EXPECT_EQ(rig.m(p).state, 1);
            const gch::Vec4 v = gch::pvar_vec(rig.level.table, p, 0);
            const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
            EXPECT_TRUE(len == 0.0f || std::abs(len - 0.083333336f) < 1e-6f) << len;
        }
        EXPECT_EQ(rig.parts_named(), 0u);
    }
}

// ---- Drones ----------------------------------------------------------------------------

TEST(ZuroradGunshipDrone, TheUnitByteLaunchesADroneAtTheTurretAndRegistersIt) {
    for (uint16_t c : {444, 462, 463}) {
        SCOPED_TRACE(c);
        GunshipField rig = gunship_in_combat(c);
        rig.m(kGunshipRow).scene_state = 1;
        rig.tick();
        EXPECT_EQ(rig.m(kGunshipRow).scene_state, 0);
        const int32_t slot1 = static_cast<int32_t>(pvar_read_u32(rig.level.table, kGunshipTurretRow, kAttackerSlots));
        ASSERT_GT(slot1, 0);
        const uint64_t drone = static_cast<uint64_t>(slot1 - 1);
        const MobyRecord& d = rig.m(drone);
        EXPECT_EQ(d.class_id, kGunshipBomberClass);
        EXPECT_EQ(d.state, 1);
        EXPECT_FLOAT_EQ(gch::f(d.scale), 0.4f);
        EXPECT_EQ(rig.i32(gunship_bomber_pvar::kTarget, drone), static_cast<int32_t>(kGunshipTurretRow + 1));
        const float e = gch::pvar_f32(rig.level.table, drone, gunship_bomber_pvar::kElevation);
        EXPECT_GE(e, 0.17453292f);
        EXPECT_LT(e, 0.5235988f);
        // It faces the camera.
        const gch::Vec4 p = gch::vec(d.position);
        // The field's camera is at 100, 100, 80. The pitch is negated, so a drone below the camera
        // gets a negative rotation.y. The expected angles use the standard functions and not the
        // host ones, hence the tolerance.
        EXPECT_NEAR(gch::f(d.rotation.z), std::atan2(100.0f - p[1], 100.0f - p[0]), 1e-5f);
        EXPECT_NEAR(gch::f(d.rotation.y),
                    -std::atan2(80.0f - p[2], std::hypot(100.0f - p[0], 100.0f - p[1])), 1e-5f);
    }
}

TEST(ZuroradGunshipDrone, ItsElevationAndAzimuthAreTheTicksOnlyDraws) {
    // Class 462 launches from its gun part without a draw for the muzzle:
    // the tick draws the elevation, then the azimuth's spread.
    for (uint32_t seed : {5u, 77u, 1234u, 99999u}) {
        SCOPED_TRACE(seed);
        GunshipField rig = gunship_in_combat(462);
        // The seed is set after the entry into combat, so the tick begins exactly here and the
        // replay can start from the same number.
        rig.level.seed = seed;
        rig.m(kGunshipRow).scene_state = 1;
        rig.tick();
        uint32_t s = seed;
        const float elevation = ps2_rand_float(s, gch::w(0.17453292f), gch::w(0.5235988f)).to_host();
        const gch::Vec4 g = gch::vec(rig.m(kGunshipRow).position), t = gch::vec(rig.m(kGunshipTurretRow).position);
        // The direction from gunship to turret, turned round by half a circle, then spread by -15
        // to 45 degrees. Both steps wrap, as each may leave the range of -pi to pi.
        float az = wrap_angle(host::atan2_f32(t[1] - g[1], t[0] - g[0]) + 3.1415927f);
        az = wrap_angle(az + ps2_rand_float(s, gch::w(-0.2617994f), gch::w(0.7853982f)).to_host());
        // Angles close to 0 are pushed out to 0.34 on their own side: 0.1 becomes 0.34 and -0.1
        // becomes -0.34. Zero itself goes to the negative side.
        if (az > 0.0f && az < 0.34f) az = 0.34f;
        if (az > -0.34f && az <= 0.0f) az = -0.34f;
        // An equal seed means the tick drew these two numbers and nothing more; a further draw
        // would leave it one step ahead.
        EXPECT_EQ(rig.level.seed, s);
        const uint64_t drone = pvar_read_u32(rig.level.table, kGunshipTurretRow, kAttackerSlots) - 1;
        EXPECT_EQ(gch::pvar_f32(rig.level.table, drone, gunship_bomber_pvar::kElevation), elevation);
        EXPECT_EQ(gch::pvar_f32(rig.level.table, drone, gunship_bomber_pvar::kAzimuth), az);
    }
}

// The target row lies far past the table, so nothing is spawned. The byte is cleared all the same,
// which keeps the request from being tried again on the following ticks.
TEST(ZuroradGunshipDrone, ATargetOutOfRangeSkipsTheLaunchButClearsTheByte) {
    GunshipField rig = gunship_in_combat(462);
    rig.set(gunship_config(462).target_offset, 100000);
    rig.m(kGunshipRow).scene_state = 4;
    const uint32_t free_before = rig.level.table.free_count;
    rig.tick();
    EXPECT_EQ(rig.m(kGunshipRow).scene_state, 0);
    EXPECT_EQ(rig.level.table.free_count, free_before);
}

// The patrol state does not read the byte and does not clear it either, so a request made too
// early waits for the combat state.
TEST(ZuroradGunshipDrone, APatrollingGunshipKeepsTheByteUntilItFights) {
    GunshipField rig = gunship_set_up_field(463);
    rig.m(kGunshipRow).scene_state = 1;
    rig.tick();
    EXPECT_EQ(rig.m(kGunshipRow).scene_state, 1);
}

TEST(ZuroradGunshipDrone, TheAzimuthStaysOutsideTheNarrowBandAndTheLargeGunshipsMuzzleAlternates) {
    std::set<uint64_t> muzzles;
    uint64_t launches = 0;
    for (uint32_t seed = 3; launches < 200; seed += 11) {
        GunshipField rig = gunship_in_combat(444);
        rig.level.seed = seed;
        // The turret right behind the gunship, so the azimuth centres on 0.
        const gch::Vec4 g = gch::vec(rig.m(kGunshipRow).position);
        // Seen from the gunship the turret lies at pi; turned by half a circle that is about 0.
        // The spread then falls largely inside the forbidden band, so the push out to 0.34 is put
        // to work on many of the seeds.
        rig.m(kGunshipTurretRow).position = gch::point(g[0] - 10.0f, g[1], g[2], 1.0f);
        rig.m(kGunshipRow).scene_state = 1;
        ServicesContext ctx = rig.context(rig.frame);
        // The two joints a drone may leave from, on parts 3 and 4, taken before the tick. They
        // shift slightly during it, so the drone is given to the nearer one below rather than
        // compared exactly.
        const HostVec4 three = moby_joint_world(ctx, rig.part(3).value(), 1);
        const HostVec4 four = moby_joint_world(ctx, rig.part(4).value(), 1);
        rig.tick();
        const int32_t n = static_cast<int32_t>(pvar_read_u32(rig.level.table, kGunshipTurretRow, kAttackerSlots));
        ASSERT_GT(n, 0);
        const uint64_t drone = static_cast<uint64_t>(n - 1);
        ++launches;
        const float az = gch::pvar_f32(rig.level.table, drone, gunship_bomber_pvar::kAzimuth);
        EXPECT_FALSE(az > -0.34f && az < 0.34f) << az;
        EXPECT_GE(az, -3.1415927f);
        EXPECT_LT(az, 3.1415927f);
        // The parts moved this tick: the muzzle is near one of the two joints.
        const gch::Vec4 p = gch::vec(rig.m(drone).position);
        const float d3 = std::abs(p[0] - three[0]) + std::abs(p[1] - three[1]);
        const float d4 = std::abs(p[0] - four[0]) + std::abs(p[1] - four[1]);
        muzzles.insert(d3 < d4 ? 3 : 4);
    }
    // Over 200 launches both muzzles must have been used; a fixed choice would leave one number in
    // the set.
    EXPECT_EQ(muzzles, (std::set<uint64_t>{3, 4}));
}

// Ten rows are offered to eight slots: rows 10 to 17 are stored as 11 to 18 and the last two are
// dropped, with the word behind the slots still 0. A slot emptied in the middle, the third, is the
// next one filled. A block one byte too short is left untouched.
TEST(ZuroradGunshipDrone, TheAttackerSlotsFillInOrderAndAShortOrFullBlockTakesNone) {
    GunshipField rig;
    ServicesContext ctx = rig.context(1);
    for (uint64_t a = 10; a < 20; ++a) register_attacker(ctx, kGunshipTurretRow, a);
    for (uint64_t i = 0; i < 8; ++i)
        EXPECT_EQ(pvar_read_u32(rig.level.table, kGunshipTurretRow, kAttackerSlots + 4 * i), 11 + i);
    EXPECT_EQ(pvar_read_u32(rig.level.table, kGunshipTurretRow, kAttackerSlots + 32), 0u);
    pvar_write_u32(rig.level.table, kGunshipTurretRow, kAttackerSlots + 8, 0);
    register_attacker(ctx, kGunshipTurretRow, 40);
    EXPECT_EQ(pvar_read_u32(rig.level.table, kGunshipTurretRow, kAttackerSlots + 8), 41u);
    rig.m(kGunshipTurretRow).pvars.assign(kAttackerBlock - 1, 0);
    register_attacker(ctx, kGunshipTurretRow, 50);
    for (uint8_t b : rig.m(kGunshipTurretRow).pvars) EXPECT_EQ(b, 0);
}

// With an infinite camera the distance would be infinite, and arithmetic such as infinity over
// infinity gives a NaN. Taken as the largest float it is merely very far along x, so both angles
// come out as 0.
TEST(ZuroradGunshipDrone, AnInfiniteCameraIsTakenAsTheLargestFloat) {
    GunshipField rig;
    rig.level.view_position = gch::point(INFINITY, 0, 0, 1);
    ServicesContext ctx = rig.context(1);
    const GunshipLaunch l = gunship_launch_bomber(ctx, 0.2f, 1.0f, {10, 0, 0, 1}, false, 0, {0, 0, 0, 0});
    ASSERT_TRUE(l.spawned);
    EXPECT_EQ(gch::f(rig.m(l.slot).rotation.z), 0.0f);
    EXPECT_EQ(gch::f(rig.m(l.slot).rotation.y), -0.0f);
    EXPECT_FALSE(std::isnan(gch::f(rig.m(l.slot).rotation.y)));
}

// ---- Routine table ----------------------------------------------------------------------

TEST(ZuroradGunshipRoutines, TheGunshipAndPartRowsRunTheirRoutines) {
    for (uint64_t k : {496, 497, 498}) EXPECT_EQ(unit_routines()[k], &zurorad_gunship_update) << kUnitRows[k].name;
    EXPECT_EQ(unit_routines()[499], &gunship_part_update);
}

// ---- Headless --------------------------------------------------------------------------

// Four gunships (444, 462, 463, 463) on their patrol loops for 1,200 ticks,
// then switched into combat as the turret would; from then on a hit every
// few ticks on a part drawn from the seed, a drone asked of each gunship
// every 150 ticks, until they break apart and their parts fall.
struct GunshipBattle {
    GunshipField rig{160};
    // The battle has its own generator for picking targets, so those draws do not advance the
    // level's seed.
    uint32_t chooser = 77;
    GunshipBattle() {
        rig.level.game.path_table = {gunship_loop(100, 100, 50, 30, 12), gunship_loop(150, 120, 70, 25, 9),
                                     gunship_loop(80, 160, 40, 20, 7),   gunship_loop(200, 200, 90, 40, 16),
                                     gunship_loop(110, 110, 60, 15, 8),  gunship_loop(140, 100, 55, 12, 6),
                                     gunship_loop(90, 140, 45, 10, 5),   gunship_loop(190, 190, 85, 18, 10)};
        const uint16_t classes[] = {444, 462, 463, 463};
        // Gunship i sits in row 1 + i, patrols path i and fights on path 4 + i, so the eight paths
        // above must keep their order.
        for (uint64_t i = 0; i < 4; ++i) rig.add(1 + i, classes[i], static_cast<int32_t>(i), static_cast<int32_t>(4 + i));
        // Row 4, the second class-463 gunship, flies its combat path backward.
        pvar_write_u8(rig.level.table, 4, gunsp::kCombatStep, 0xFF);
    }
    void tick(uint64_t t) {
        if (t == 1200)
            for (uint64_t g = 1; g <= 4; ++g)
                if (rig.m(g).state == gunship_state::kPatrol) rig.m(g).state = gunship_state::kEnterCombat;
        if (t > 1200) {
            // One hit is tried each tick after 1200: the upper bits pick the gunship, then the
            // part. Index 0 picks the gunship itself, a core hit. The try is lost if that gunship
            // is gone or the part has broken off, so hits grow rarer toward the end. They are
            // placed before the tick below, which can then take them up at once.
            const uint64_t g = 1 + (rand_next(chooser) >> 16) % 4;
            if (rig.m(g).state < 128 && rig.m(g).class_id != 0) {
                const uint64_t n = gunship_config(rig.m(g).class_id).parts.size();
                const uint64_t k = (rand_next(chooser) >> 16) % n;
                if (const std::optional<uint64_t> p = rig.part(k, g)) rig.hit(*p);
            }
        }
        // The requests fall on ticks 1350, 1500 and so on up to 2250. The byte is also written on
        // gunships already gone.
        if (t > 1200 && t % 150 == 0)
            for (uint64_t g = 1; g <= 4; ++g) rig.m(g).scene_state = 1;
        rig.tick_all();
    }
};

// Covers the moving state of each moby with its whole block, but just the number of events and
// particles, not their contents. The order of the fields is part of the result, so adding or
// moving one changes the pinned numbers.
void gunship_battle_digest(Digest& d, const std::unique_ptr<GunshipBattle>& b) {
    for (const MobyRecord& m : b->rig.level.table.records)
        d.add(m.state, m.position, m.rotation, m.matrix, m.scale, m.flags, m.damage_slot, m.scene_state, m.pvars);
    d.add(b->rig.level.seed, static_cast<uint64_t>(b->rig.level.game.moby_events.size()),
          static_cast<uint64_t>(b->rig.level.rig->particles.type02.size()),
          static_cast<uint64_t>(b->rig.level.rig->particles.type11.size()));
}

// Pinned results of the whole run. A change in a digested field, in the order of the routines or
// in the number of random draws alters them, even where the single tests still pass.
const test::GoldenDigests kGunshipGoldens[] = {
    {"ZuroradGunships", 2400, 0x4d06473ddb7fe67d,
     {0x7bfdc1063b58c923, 0xfaa63882820864aa, 0xc85037ed104e43eb, 0xecb3ac2271d92465, 0xc82d0b7344082e1e,
      0x103a87956cd5bd3e, 0xf71206b985e34f56, 0x00d1ecd4b7b5eaf6, 0x98fae0230878fc48, 0x896e7b42c330dcba,
      0x03c4705b43f4794d, 0x19bbe119e95ab244, 0x748dd1633792180e, 0xf51f09a9bc11ece6, 0x9fea09d334ae5531,
      0x23580d64a3faaae4, 0x597f8b72fec1256d, 0xe508fb13f53925a4, 0x346e262e11bb4f43, 0x5b8482ec959b9f49,
      0xedb3e2b3073f578f, 0xd9be941b8b9f0053, 0x111f62b48f46410d, 0x88f1fc3b4b0dcb2a, 0x15170fb5b65f9cef,
      0x3c6bd3ae52024f50, 0x9dc7539c7d5970f6, 0xce68cfe0211ffe57, 0x5fd90a455694a331, 0xaee90e4a83723c16,
      0xf5d95f53de8fa618, 0x9cbb49457666d1e5, 0x5a0767fa45a381ec, 0x215fc568245887c8, 0xaa60a7d1735470be,
      0xe882fc89875d8731, 0xe882fc89875d8731, 0xe882fc89875d8731, 0xe882fc89875d8731, 0xe882fc89875d8731,
      0xe882fc89875d8731}},
};

TEST(ZuroradGunshipHeadless, FourGunshipsPatrolFightAndBreakApartAsPinned) {
    const auto build = [] { return std::make_unique<GunshipBattle>(); };
    const auto tick = [](std::unique_ptr<GunshipBattle>& b, uint64_t t) { b->tick(t); };
    const auto digests = test::run_headless(build, tick, gunship_battle_digest, 2400);
    // A second run from a fresh battle must give the same digests; this tells a run that depends
    // on something outside its own state from one that changed but repeats itself.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, gunship_battle_digest, 2400)));
    EXPECT_TRUE(test::matches_golden(kGunshipGoldens, "ZuroradGunships", digests));
    // Of the 2400 ticks more than 2000 must differ. It keeps a battle that stands still from
    // passing on repeatability alone, while leaving room for equal ticks once everything has come
    // to rest.
    EXPECT_GT(test::distinct_digests(digests), 2000u);
    // The run ends with the gunships gone.
    auto b = build();
    // The runner hands back digests and not the battle, so it is played once more by hand to look
    // at the final states; 128 and above means removed.
    for (uint64_t t = 0; t < 2400; ++t) b->tick(t);
    for (uint64_t g = 1; g <= 4; ++g) EXPECT_GE(b->rig.m(g).state, 128) << g;
}

}  // namespace
}  // namespace qz::game
