// The level-15 item socket and its item: the start (remembered or not, its
// groups hidden), the wait for level byte 2 and the hero in his own body,
// the scene camera holding the hand-over back, the hand-over itself (the
// item, the hero's spot on the floor, the reverb point, the reward group
// shown), the slide at three frame-time factors, the used socket keeping its
// item, the reward on the tenth destroyed member, the linked moby carrying
// it; the item's counter off level 15; and a headless run, pinned.
#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/small.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_fakes.hpp"
#include "qz-game/tests/support/rarovi_arena.hpp"
#include "qz-game/tests/support/unit_rows.hpp"

namespace qz::game {
namespace {

namespace rsk_h = creature_host;
namespace rsk_p = rarovi_socket_pvar;
namespace rsk_s = rarovi_socket_state;

// Rows 3 to 12 are the ten reward members: loops over them run from kRskFirstMember up to, but not
// including, kRskOtherA. Rows 13 and 14 make up the second group, so a loop up to and including
// kRskOtherB covers both groups.
constexpr uint64_t kRskSocket = 1, kRskLink = 2, kRskFirstMember = 3, kRskOtherA = 13, kRskOtherB = 14;
constexpr uint8_t kRskReward = 5, kRskOther = 6;
constexpr uint16_t kRskMemberClass = 903;
// Differs from the 1 the rig gives each member and from the 0 of a hidden one, so a member that
// was shown again can be told from one that was left alone.
constexpr uint8_t kRskMemberGrid = 7;
// The key under which the socket is remembered: it is looked up in pending_respawn_ids and, paired
// with the level number, in destroyed_ids.
constexpr int16_t kRskSpawnId = 30;
constexpr int32_t kRskSceneWord = 12;
constexpr float kRskX = 120.0f, kRskY = 120.0f, kRskZ = 8.0f;

// The socket faces +x: the item comes out along -y (heading - pi/2), the
// hero is turned to +y (heading + pi/2).
struct SocketRig : test::RaroviArena {
    // Writes into the arena's own log, so sound calls can be counted by name next to everything
    // else recorded there.
    test::RecordingSound sound;
    SocketRig() : RaroviArena(16) {
        ctx.seed = 0x77u;
        game().current_level = 15;
        game().level_bytes.assign(128, 0);
        // Set by default so that the wait depends on the hero alone; tests of the level byte
        // replace the whole table after the start.
        game().level_bytes[2] = 1;
        sound.log = &log();
        ctx.sound = &sound;
        hero_at(100, 100, 8);
        // The class template supplies the kept_in_grid value a member gets back when its group is
        // shown. Without it shown() would have no distinct value to look for.
        MobySpawnTemplate tpl;
        tpl.kept_in_grid = kRskMemberGrid;
        level.level.classes->templates[kRskMemberClass] = tpl;
        // Members start in a third condition, neither hidden() nor shown(): active, but with
        // kept_in_grid 1 instead of 0 or 7. A test can therefore see that a group was not touched
        // at all.
        for (uint64_t r = kRskFirstMember; r <= kRskOtherB; ++r) {
            moby(r).class_id = kRskMemberClass;
            moby(r).state = 1;
            moby(r).always_active = 1;
            moby(r).kept_in_grid = 1;
            place(r, 100.0f + float(r), 130, 8);
        }
        std::vector<uint64_t> reward;
        for (uint64_t r = kRskFirstMember; r < kRskOtherA; ++r) reward.push_back(r);
        set_group(kRskReward, reward);
        set_group(kRskOther, {kRskOtherA, kRskOtherB});
        // The link moby exists in each rig, but socket() writes -1 into the link word, so nothing
        // follows it until a test sets that word to kRskLink.
        MobyRecord& l = moby(kRskLink);
        l.class_id = 904;
        l.state = 1;
        place(kRskLink, 90, 90, 8);
        socket();
    }
    // Writes a group on both sides: the list of rows in the game state and the group number in
    // each member. The two must agree, so groups are changed through here.
    void set_group(uint8_t g, const std::vector<uint64_t>& rows) {
        auto& groups = game().groups.groups;
        // The number is used as an index, so the table needs g + 1 entries: group 5 makes it 6
        // long, and group 6 then makes it 7.
        if (groups.size() <= g) groups.resize(size_t{g} + 1);
        std::vector<uint16_t> list;
        for (uint64_t r : rows) {
            list.push_back(static_cast<uint16_t>(r));
            moby(r).group = g;
        }
        // A member list ends with 0xFFFF, not with a stored length.
        list.push_back(0xFFFF);
        groups[g] = list;
    }
    // Puts the socket in its start state with fresh pvars. It may be called again on a built rig
    // to start over with another heading, as the angle test does.
    void socket(float heading = 0.0f) {
        MobyRecord& m = moby(kRskSocket);
        m.class_id = kRaroviSocketClass;
        m.state = rsk_s::kStart;
        m.spawn_id = kRskSpawnId;
        m.pvars.assign(40, 0);  // short of the 128 the update grows it to
        place(kRskSocket, kRskX, kRskY, kRskZ);
        m.position.w = rsk_h::w(1.0f);
        m.rotation.z = rsk_h::w(heading);
        // The setters below write at fixed offsets, so the block is brought to its full size
        // first.
        pvar_extend(ctx.table, kRskSocket, rsk_p::kBlock);
        set_i32(kRskSocket, rsk_p::kSceneWord, kRskSceneWord);
        set_i32(kRskSocket, rsk_p::kLink, -1);
        // -1 stands for "no group" or "no link". All group words are cleared before the first two
        // are filled; the first one names the reward group.
        for (uint64_t k = 0; k < rsk_p::kGroupCount; ++k) set_i32(kRskSocket, rsk_p::kGroups + 4 * k, -1);
        set_i32(kRskSocket, rsk_p::kGroups, kRskReward);
        set_i32(kRskSocket, rsk_p::kGroups + 4, kRskOther);
    }
    // The frame advances before the update. What the update stamps with the frame therefore
    // carries the value ctx.frame has after the call.
    void tick() {
        ++ctx.frame;
        rarovi_item_socket_update(ctx, kRskSocket);
    }
    // Ticks until the state changes (at most n); the ticks taken.
    int until_state_changes(int n) {
        // Ticks before it compares, so a change on the first tick returns 1. A result of -1 means
        // that the state held for all n ticks, which is why callers check for a result above 0.
        const uint8_t was = moby(kRskSocket).state;
        for (int k = 1; k <= n; ++k) {
            tick();
            if (moby(kRskSocket).state != was) return k;
        }
        return -1;
    }
    uint8_t state() { return moby(kRskSocket).state; }
    // The item word holds the row plus one, with 0 for none. Item row 20 is stored as 21, and an
    // empty word comes out as -1.
    int64_t item() { return int64_t{rsk_h::pvar_i32(ctx.table, kRskSocket, rsk_p::kItem)} - 1; }
    // Through the start and the wait into the hand-over, the hero beside it.
    void to_hand_over() {
        // The first tick runs the start and leaves the socket waiting; the hero is moved in only
        // after that, so the second tick is the first one that can see him near.
        tick();
        hero_at(kRskX, kRskY - 2.0f, kRskZ);
        tick();
        // A failed ASSERT leaves this helper but not the test that called it, so tests that depend
        // on the state check it again themselves.
        ASSERT_EQ(state(), rsk_s::kHandOver);
    }
    void to_sliding() {
        to_hand_over();
        // The third tick does the whole hand-over as long as the scene camera does not hold it
        // back.
        tick();
        ASSERT_EQ(state(), rsk_s::kSliding);
    }
    void to_used() {
        to_sliding();
        ASSERT_GT(until_state_changes(200), 0);
        ASSERT_EQ(state(), rsk_s::kUsed);
    }
    // Hiding shows in three places at once: not active, both low flag bits set and out of the
    // grid. A half-hidden member fails this check as well as shown().
    bool hidden(uint64_t r) {
        const MobyRecord& m = moby(r);
        return m.always_active == 0 && (m.flags & 3u) == 3u && m.kept_in_grid == 0;
    }
    // The reverse of hidden(), with kept_in_grid back at the template's 7. A member the socket
    // never touched still has 1 there and fails.
    bool shown(uint64_t r) {
        const MobyRecord& m = moby(r);
        return m.always_active == 1 && (m.flags & 3u) == 0u && m.kept_in_grid == kRskMemberGrid;
    }
};

// Expected positions go through the same host sine and cosine as the code under test, because they
// are compared bit for bit and not within a tolerance.
float rsk_cos(float a) { return host::cos_f32(a); }
float rsk_sin(float a) { return host::sin_f32(a); }
// In single precision the cosine of this angle is tiny but not zero, so expected x values are
// written with rsk_cos(kRskA) and not as plain 120.
constexpr float kRskA = -1.5707964f, kRskB = 1.5707964f;  // heading 0 -+ pi / 2

// ---- Start ---------------------------------------------------------------------------------

TEST(RaroviItemSocket, StartsUsedWhenRememberedElseHidesItsGroups) {
    struct Case {
        const char* what;
        int map_flag;  // -1 not in the map
        int32_t set_level;  // 0 not in the set
        bool used;
    };
    const Case cases[] = {
        {"new", -1, 0, false},
        {"in the map with a flag", 3, 0, true},
        {"in the map with flag 0", 0, 0, false},
        {"in the map with flag 0 and in the set", 0, 15, true},
        {"in the set for this level", -1, 15, true},
        {"in the set for another level", -1, 14, false},
    };
    for (const Case& c : cases) {
        SocketRig r;
        if (c.map_flag >= 0) r.game().pending_respawn_ids[kRskSpawnId] = uint8_t(c.map_flag);
        if (c.set_level != 0) r.game().destroyed_ids.insert({c.set_level, kRskSpawnId});
        // A nonzero value put in beforehand separates the two starts: a new socket clears the word
        // to 0, a remembered one leaves the 9.
        r.game().flag_words[1] = 9;
        r.tick();
        EXPECT_EQ(r.moby(kRskSocket).pvars.size(), 128u) << c.what;
        EXPECT_EQ(r.state(), c.used ? rsk_s::kUsed : rsk_s::kWaiting) << c.what;
        EXPECT_EQ(r.game().flag_words[1], c.used ? 9 : 0) << c.what;
        for (uint64_t m = kRskFirstMember; m <= kRskOtherB; ++m) {
            // A remembered start leaves its groups as it found them. They are not shown either,
            // since kept_in_grid stays at the rig's 1 and does not become 7.
            EXPECT_EQ(r.hidden(m), !c.used) << c.what << " member " << m;
            if (c.used) {
                EXPECT_EQ(r.moby(m).kept_in_grid, 1) << c.what;
            }
        }
        EXPECT_EQ(r.moby(kRskLink).flags & 3u, 0u) << "not in a group";
    }
}

// ---- Waiting -------------------------------------------------------------------------------

TEST(RaroviItemSocket, AsksForItsSceneWhenTheHeroComesNearInHisOwnBody) {
    // Own leaves the hero as he is; Worn sets a nonzero active_body. The other two queue an
    // override in the same frame, so they pass only if the update reads the hero with this frame's
    // overrides applied, not active_body alone.
    enum class Body { Own, Worn, WornThenEnded, EnteredOther };
    struct Case {
        const char* what;
        // The size of the level byte table. Byte 2 exists from size 3 on, and a shorter table
        // counts as having the byte clear.
        size_t bytes;
        uint8_t byte2;
        float dx, dy, dz;
        Body body;
        int32_t scene_word;
        bool hands_over;
    };
    // The reach is 3 units measured flat. An offset of (2, 2) is 2.83 away and counts, 3.05 does
    // not, and 20 units of height with 1 unit sideways still counts. Without a scene word the
    // hand-over goes ahead but no scene is asked for.
    const Case cases[] = {
        {"beside it", 128, 1, 0.0f, -2.9f, 0.0f, Body::Own, kRskSceneWord, true},
        {"diagonally within 3", 128, 1, 2.0f, 2.0f, 0.0f, Body::Own, kRskSceneWord, true},
        {"just out of reach", 128, 1, 0.0f, 3.05f, 0.0f, Body::Own, kRskSceneWord, false},
        {"far above counts as near", 128, 1, 1.0f, 0.0f, 20.0f, Body::Own, kRskSceneWord, true},
        {"level byte 2 clear", 128, 0, 0.0f, -1.0f, 0.0f, Body::Own, kRskSceneWord, false},
        {"a table of 2 bytes", 2, 1, 0.0f, -1.0f, 0.0f, Body::Own, kRskSceneWord, false},
        {"a table of 3 bytes", 3, 1, 0.0f, -1.0f, 0.0f, Body::Own, kRskSceneWord, true},
        {"in another body", 128, 1, 0.0f, -1.0f, 0.0f, Body::Worn, kRskSceneWord, false},
        {"another body ended this frame", 128, 1, 0.0f, -1.0f, 0.0f, Body::WornThenEnded, kRskSceneWord, true},
        {"another body entered this frame", 128, 1, 0.0f, -1.0f, 0.0f, Body::EnteredOther, kRskSceneWord, false},
        {"no scene word", 128, 1, 0.0f, -1.0f, 0.0f, Body::Own, -1, true},
    };
    for (const Case& c : cases) {
        SocketRig r;
        // The start runs with the rig's defaults, so each case varies the wait and nothing before
        // it.
        r.tick();
        ASSERT_EQ(r.state(), rsk_s::kWaiting) << c.what;
        r.game().level_bytes.assign(c.bytes, 0);
        if (c.bytes > 2) r.game().level_bytes[2] = c.byte2;
        r.set_i32(kRskSocket, rsk_p::kSceneWord, c.scene_word);
        r.hero_at(kRskX + c.dx, kRskY + c.dy, kRskZ + c.dz);
        // The frame is advanced by hand and the update called directly instead of through tick().
        // The overrides below belong to the snapshot of one frame, and another step of the frame
        // in between would leave them behind.
        ++r.ctx.frame;
        if (c.body == Body::Worn || c.body == Body::WornThenEnded) r.ctx.hero.active_body = 1;
        if (c.body == Body::WornThenEnded) {
            HeroOverride o;
            o.kind = hero_override::kEndBody;
            hero_snapshot_add_override(hero_snapshot_refresh(r.ctx), o);
        }
        if (c.body == Body::EnteredOther) {
            HeroOverride o;
            o.kind = hero_override::kEnterBody;
            o.byte_arg = 2;
            hero_snapshot_add_override(hero_snapshot_refresh(r.ctx), o);
        }
        // Requests are counted from here, so whatever the start may have added does not matter.
        const size_t requests = r.game().scene_requests.size();
        rarovi_item_socket_update(r.ctx, kRskSocket);
        EXPECT_EQ(r.state(), c.hands_over ? rsk_s::kHandOver : rsk_s::kWaiting) << c.what;
        const bool asked = c.hands_over && c.scene_word >= 0;
        ASSERT_EQ(r.game().scene_requests.size(), requests + (asked ? 1 : 0)) << c.what;
        if (asked) {
            EXPECT_EQ(r.game().scene_requests.back().code, scene_kind::kFlagEvent) << c.what;
            EXPECT_EQ(r.game().scene_requests.back().extra, uint64_t(kRskSceneWord)) << c.what;
        }
        // Asking for the scene and making the item are separate steps: the item word stays 0 until
        // the hand-over tick.
        EXPECT_EQ(r.item(), -1) << c.what << ": no item yet";
    }
}

// ---- Hand-over -----------------------------------------------------------------------------

TEST(RaroviItemSocket, TheSceneCameraHoldsTheHandOverBackUntilItSettles) {
    struct Case {
        uint32_t mode, sub;
        float blend;
        bool waits;
    };
    // Only mode 19 holds the hand-over back. Within it, subject 3 lets it go on, and subject 1
    // does so once the blend is above zero (0.5 here), while subject 2 still waits at the same
    // blend. Subject 0x10003 goes on just as 3 does.
    const Case cases[] = {
        {0, 0, 0.0f, false}, {18, 0, 0.0f, false}, {19, 0, 0.0f, true},  {19, 3, 0.0f, false},
        {19, 1, 0.0f, true}, {19, 1, 0.5f, false}, {19, 2, 0.5f, true},  {19, 0x10003, 0.0f, false},
    };
    for (const Case& c : cases) {
        SocketRig r;
        r.to_hand_over();
        // The camera is set after the wait, so it can affect nothing but the hand-over tick.
        r.ctx.camera_mode = c.mode;
        r.ctx.camera_subject = c.sub;
        r.game().camera_float = rsk_h::w(c.blend);
        r.tick();
        EXPECT_EQ(r.state(), c.waits ? rsk_s::kHandOver : rsk_s::kSliding) << c.mode << "/" << c.sub << "/" << c.blend;
        // The item is made on the very tick that leaves the state, so a held hand-over must not
        // have made one already.
        EXPECT_EQ(r.item() >= 0, !c.waits) << c.mode << "/" << c.sub;
    }
}

// Follows one hand-over tick through all it writes: the new item's row, the hero's cached pose and
// requested state, the reverb point and the visibility of the groups.
TEST(RaroviItemSocket, HandsOverTheItemAndPutsTheHeroInFrontOnTheFloor) {
    SocketRig r;
    r.to_hand_over();
    // The groups stay hidden until the hand-over.
    EXPECT_TRUE(r.hidden(kRskFirstMember));
    // Which rows were in use before the tick; made_since() compares against this to find the new
    // row, and that must be the row the item word names.
    const std::vector<bool> before = r.live();
    // tick() advances the frame first, so the values written during it carry the present frame
    // plus one.
    const uint64_t frame = r.ctx.frame + 1;
    r.tick();
    ASSERT_EQ(r.state(), rsk_s::kSliding);
    const uint64_t made = r.made_since(before);
    ASSERT_EQ(r.item(), int64_t(made));
    const MobyRecord& item = r.moby(made);
    EXPECT_EQ(item.class_id, kRaroviSocketItemClass);
    // The item starts 2 units out, at about (120, 118). That agrees with the slide's cos(phase) +
    // 1 at phase 0, so the slide takes over without a jump.
    EXPECT_EQ(item.position.x.to_host(), kRskX + 2.0f * rsk_cos(kRskA));
    EXPECT_EQ(item.position.y.to_host(), kRskY - 2.0f) << "2 units out along heading - pi/2";
    EXPECT_EQ(item.position.z.to_host(), kRskZ);
    EXPECT_EQ(item.position.w.to_host(), 1.0f);
    EXPECT_EQ(item.activation_distance, 255);
    EXPECT_EQ(item.always_active, 1);
    EXPECT_EQ(item.spawn_mark, 255);
    EXPECT_EQ(item.rotation.x.to_host(), 0.0f);
    EXPECT_EQ(item.rotation.y.to_host(), 1.5707964f);
    EXPECT_EQ(item.rotation.z.to_host(), kRskB);
    EXPECT_EQ(rsk_h::pvar_f32(r.ctx.table, kRskSocket, rsk_p::kPhase), 0.0f);

    ASSERT_TRUE(r.game().hero_snapshot_cache.has_value());
    // The pose goes into the cached snapshot under this frame's stamp, so whoever reads that
    // snapshot later in the frame finds the hero already moved.
    const auto& [stamp, snap] = *r.game().hero_snapshot_cache;
    EXPECT_EQ(stamp, frame);
    EXPECT_EQ(snap.posed, 1u);
    // The hero stands 3 units out, one unit beyond the item, at about (120, 117), and is turned
    // back towards the socket.
    const float px = kRskX + 3.0f * rsk_cos(kRskA), py = kRskY + 3.0f * rsk_sin(kRskA);
    EXPECT_EQ(snap.pose_position[0].to_host(), px);
    EXPECT_EQ(snap.pose_position[1].to_host(), py);
    // The height comes from a probe of the floor, not from the socket's own z, hence the small
    // tolerance.
    EXPECT_NEAR(snap.pose_position[2].to_host(), 8.0f, 1e-4f) << "the floor under the spot";
    EXPECT_EQ(snap.pose_heading[0].to_host(), kRskB);
    EXPECT_EQ(snap.pose_heading[1].to_host(), kRskB);
    // Moving the hero and changing what he does are separate: the pose fields place him, and this
    // override asks for his new state.
    EXPECT_EQ(snap.overrides[0].kind, 1);
    EXPECT_EQ(snap.overrides[0].word_arg, kRaroviSocketHeroState);
    EXPECT_EQ(r.game().hero_pose.value, frame);
    EXPECT_EQ(r.game().hero_pose.set, 1);
    EXPECT_EQ(r.log().count("sound.apply_sound_point"), 1u) << "the reverb of the spot";

    // The reward group was hidden by the start and returns here; the second group stays hidden.
    for (uint64_t m = kRskFirstMember; m < kRskOtherA; ++m) EXPECT_TRUE(r.shown(m)) << "reward member " << m;
    EXPECT_TRUE(r.hidden(kRskOtherA)) << "only the first group is shown";
    EXPECT_TRUE(r.hidden(kRskOtherB));
}

TEST(RaroviItemSocket, TheHandOverWithoutAFloorOrASlot) {
    {
        SocketRig r;
        // Moved before the first tick, so that the start, the wait and the hand-over all take
        // place out there.
        r.place(kRskSocket, 300, 300, 8);  // off the arena: nothing below the spot
        r.tick();
        r.hero_at(300, 299, 8);
        r.tick();
        r.tick();
        ASSERT_EQ(r.state(), rsk_s::kSliding);
        // With no floor found the height falls back to 0, not to the socket's 8.
        EXPECT_EQ(r.game().hero_snapshot_cache->second.pose_position[2].to_host(), 0.0f);
    }
    {
        SocketRig r;
        // Cleared before the start, so the reward members are never hidden and keep kept_in_grid
        // 1. The second group is hidden all the same: a -1 does not end the list of groups.
        r.set_i32(kRskSocket, rsk_p::kGroups, -1);
        r.to_hand_over();
        // Marks each dynamic row as in use, which leaves no room to make the item.
        for (uint64_t s = r.ctx.table.first_dynamic; s < r.ctx.table.size(); ++s) r.moby(s).state = 1;
        r.tick();
        ASSERT_EQ(r.state(), rsk_s::kSliding) << "it goes on without the item";
        EXPECT_EQ(r.item(), -1);
        EXPECT_EQ(r.moby(kRskFirstMember).kept_in_grid, 1) << "no reward group to show";
        EXPECT_TRUE(r.hidden(kRskOtherA));
        // 100 ticks are well over the 60 a slide takes at factor 1. Without an item the phase does
        // not grow, so the slide cannot finish.
        for (int k = 0; k < 100; ++k) r.tick();
        EXPECT_EQ(r.state(), rsk_s::kSliding) << "and then waits for good";
        EXPECT_EQ(rsk_h::pvar_f32(r.ctx.table, kRskSocket, rsk_p::kPhase), 0.0f);
    }
}

// ---- Slide ---------------------------------------------------------------------------------

// The phase grows by (360 / (factor x 180, console-exact)) degrees a tick;
// the item sits cos(phase) + 1 units out and is in once that is below 0.5.
TEST(RaroviItemSocket, TheItemSlidesInOverAThirdOfATurn) {
    struct Case {
        float factor;
        int ticks;
    };
    // The item is in once cos(phase) is below -0.5, which is past 120 degrees. Factor 1 gives 2
    // degrees a tick and 60 ticks; factor 2 gives 1 degree and 120. Both end right on the limit,
    // where rounding decides: at factor 0.5 the 30th step of 4 degrees is not quite enough, so it
    // takes 31.
    const Case cases[] = {{1.0f, 60}, {0.5f, 31}, {2.0f, 120}, {1.1f, 66}};
    for (const Case& c : cases) {
        SocketRig r;
        r.game().frame_time_factor = rsk_h::w(c.factor);
        r.to_sliding();
        const uint64_t item = uint64_t(r.item());
        // The divisor is the console's product, because the host's own multiplication can differ
        // in the last bit and the phases are compared exactly.
        const float m = formats::ps2_mul(rsk_h::w(c.factor), rsk_h::w(180.0f)).to_host();
        float phase = 0.0f;
        int ticks = 0;
        // The bound of 400 turns a slide that never ends into a failed count instead of a hanging
        // test.
        while (r.state() == rsk_s::kSliding && ticks < 400) {
            r.tick();
            ++ticks;
            // Repeats the update's arithmetic in the same order and adds up tick by tick.
            // Multiplying the step by the tick count would round differently and break the exact
            // comparison.
            phase += (360.0f / m) * 0.017453292f;
            const float k = host::cos_f32(phase) + 1.0f;
            ASSERT_EQ(rsk_h::pvar_f32(r.ctx.table, kRskSocket, rsk_p::kPhase), phase) << c.factor << " tick " << ticks;
            ASSERT_EQ(r.moby(item).position.y.to_host(), kRskY + k * rsk_sin(kRskA)) << c.factor << " tick " << ticks;
            ASSERT_EQ(r.moby(item).position.x.to_host(), kRskX + k * rsk_cos(kRskA)) << c.factor;
        }
        EXPECT_EQ(ticks, c.ticks) << c.factor;
        EXPECT_EQ(r.state(), rsk_s::kUsed) << c.factor;
        // Being in is recorded at once under level 15 and the spawn id, the very pair that makes a
        // later start come up as used.
        EXPECT_TRUE(r.game().destroyed_ids.contains({15, kRskSpawnId})) << c.factor;
        EXPECT_TRUE(r.game().active_ids.contains(kRskSpawnId)) << c.factor;
    }
}

TEST(RaroviItemSocket, TheSlidePhaseUsesTheConsoleProduct) {
    // A factor whose product with 180 the console truncates below the host's.
    float factor = 1.0f, console = 180.0f;
    // Tries 1.001, 1.002 and so on until the two products differ. It starts with equal values so
    // that the loop is entered.
    for (int k = 1; k < 1000 && console == factor * 180.0f; ++k) {
        factor = 1.0f + 0.001f * float(k);
        console = formats::ps2_mul(rsk_h::w(factor), rsk_h::w(180.0f)).to_host();
    }
    // Without such a factor the test would prove nothing, so running out of candidates is a
    // failure.
    ASSERT_NE(console, factor * 180.0f);
    SocketRig r;
    r.game().frame_time_factor = rsk_h::w(factor);
    r.to_sliding();
    r.tick();
    EXPECT_EQ(rsk_h::pvar_f32(r.ctx.table, kRskSocket, rsk_p::kPhase), (360.0f / console) * 0.017453292f);
}

TEST(RaroviItemSocket, ThePhaseIsWrappedByTwoHalfTurns) {
    // Past pi the phase loses pi twice in single precision; cos(phase) + 1
    // then goes back up and the item would move out again, but it is in
    // first. A phase set near pi shows the wrap.
    SocketRig r;
    r.to_sliding();
    // One step of 2 degrees adds about 0.0349 and takes 3.12 to about 3.155, just past pi.
    rsk_h::set_pvar_f32(r.ctx.table, kRskSocket, rsk_p::kPhase, 3.12f);
    // Keep it sliding: the item is in once k < 0.5, which it is here; the
    // wrap happens before the test.
    r.tick();
    const float raw = 3.12f + (360.0f / 180.0f) * 0.017453292f;
    // Pi is taken off twice, each time rounded to single precision. Folding the two into one
    // subtraction of two pi can change the last bit.
    EXPECT_EQ(rsk_h::pvar_f32(r.ctx.table, kRskSocket, rsk_p::kPhase), (raw + -3.1415927f) + -3.1415927f);
    // The wrapped phase is about -3.128 and cos + 1 is close to 0, so the same tick also ends the
    // slide.
    EXPECT_EQ(r.state(), rsk_s::kUsed);
}

// The item comes out along heading - pi/2 and is turned to heading + pi/2,
// both wrapped by two half turns; at the origin the sign of sin(-pi) shows.
TEST(RaroviItemSocket, ItsAnglesAreWrappedByTwoHalfTurns) {
    // The limits are not symmetric: exactly pi is wrapped, exactly -pi is kept. The a != a test
    // sends a NaN down the first branch.
    const auto wrap = [](float a) {
        if (a >= 3.1415927f || a != a) return (a + -3.1415927f) + -3.1415927f;
        if (a < -3.1415927f) return (a + 3.1415927f) + 3.1415927f;
        return a;
    };
    // The headings reach each branch. 2 turned by +pi/2 gives 3.57 and wraps to about -2.71, while
    // -2 turned by -pi/2 does the reverse. 1.5707964 lands exactly on pi and wraps to -pi;
    // -1.5707964 lands exactly on -pi and stays.
    for (float heading : {0.0f, 2.0f, -2.0f, -5.0f, 4.0f, -1.5707964f, 1.5707964f, 3.0f}) {
        SocketRig r;
        r.socket(heading);
        // At the origin the item's position is the offset itself, so its low bits and its sign are
        // not lost in an addition to 120.
        r.place(kRskSocket, 0, 0, 8);
        r.tick();
        r.hero_at(0, 1, 8);
        r.tick();
        ASSERT_EQ(r.state(), rsk_s::kHandOver) << heading;
        r.tick();
        ASSERT_GE(r.item(), 0) << heading;
        const MobyRecord& item = r.moby(uint64_t(r.item()));
        const float a = wrap(heading - 1.5707964f), b = wrap(heading + 1.5707964f);
        EXPECT_EQ(item.rotation.z.to_host(), b) << heading;
        EXPECT_EQ(item.position.x.to_host(), 2.0f * host::cos_f32(a)) << heading;
        EXPECT_EQ(item.position.y.to_host(), 2.0f * host::sin_f32(a)) << heading;
        EXPECT_EQ(r.game().hero_snapshot_cache->second.pose_heading[0].to_host(), b) << heading;
    }
}

// ---- Used ----------------------------------------------------------------------------------

TEST(RaroviItemSocket, AUsedSocketKeepsItsItemInside) {
    SocketRig r;
    // A nonzero flag under the spawn id takes the socket straight to used on its first tick, with
    // no item made yet.
    r.game().pending_respawn_ids[kRskSpawnId] = 1;
    r.tick();
    ASSERT_EQ(r.state(), rsk_s::kUsed);
    // Cleared after the start, so the 1 found below must come from the used state's own tick.
    r.game().flag_words[1] = 0;
    std::vector<bool> before = r.live();
    r.tick();
    EXPECT_EQ(r.game().flag_words[1], 1);
    const uint64_t first = r.made_since(before);
    ASSERT_EQ(r.item(), int64_t(first)) << "made when missing";
    const MobyRecord& item = r.moby(first);
    EXPECT_EQ(item.class_id, kRaroviSocketItemClass);
    // A used socket keeps its item at a fixed 0.5 units out, whatever distance the slide ended on.
    EXPECT_EQ(item.position.y.to_host(), kRskY - 0.5f);
    EXPECT_EQ(item.position.x.to_host(), kRskX + 0.5f * rsk_cos(kRskA));
    EXPECT_EQ(item.rotation.z.to_host(), kRskB);
    EXPECT_EQ(item.spawn_mark, 255);
    // Moved away, it is put back with its rotation.
    r.place(first, 10, 10, 10);
    r.moby(first).rotation.z = rsk_h::w(2.0f);
    before = r.live();
    r.tick();
    // made_since() gives the table size when no new row is in use.
    EXPECT_EQ(r.made_since(before), r.ctx.table.size()) << "nothing new";
    EXPECT_EQ(r.moby(first).position.y.to_host(), kRskY - 0.5f);
    EXPECT_EQ(r.moby(first).position.z.to_host(), kRskZ);
    EXPECT_EQ(r.moby(first).rotation.z.to_host(), kRskB);
    EXPECT_EQ(r.moby(first).rotation.y.to_host(), 1.5707964f);
    // Its word pointing past the table: made again.
    r.set_i32(kRskSocket, rsk_p::kItem, int32_t(r.ctx.table.size()) + 5);
    before = r.live();
    r.tick();
    const uint64_t second = r.made_since(before);
    ASSERT_LT(second, r.ctx.table.size());
    EXPECT_EQ(r.item(), int64_t(second));
    // No slot: the word is 0, and it tries again every tick.
    r.set_i32(kRskSocket, rsk_p::kItem, 0);
    // With all dynamic rows in use the making fails, and the word stays 0, which item() gives as
    // -1.
    for (uint64_t s = r.ctx.table.first_dynamic; s < r.ctx.table.size(); ++s) r.moby(s).state = 1;
    r.tick();
    EXPECT_EQ(r.item(), -1);
    // State 255 frees a single row, so the retry on the next tick must pick exactly that one.
    r.moby(r.ctx.table.size() - 1).state = 255;
    r.tick();
    EXPECT_EQ(r.item(), int64_t(r.ctx.table.size() - 1));
}

TEST(RaroviItemSocket, TheTenthDestroyedRewardMemberPaysOnce) {
    struct Case {
        const char* what;
        std::vector<uint8_t> member_states;  // of the ten reward members
        // The mark for "already paid" is level byte 109, which exists from a size of 110 on. A
        // shorter table counts as not paid and is grown to 128 when the reward is given.
        size_t bytes;
        uint8_t paid;
        bool pays;
    };
    // States from 253 up count as destroyed and 252 does not. The lists mix 253, 254 and 255, so a
    // test for one single value would not reach ten.
    const std::vector<uint8_t> nine{253, 253, 254, 255, 253, 253, 253, 253, 253, 1};
    const std::vector<uint8_t> ten{253, 253, 254, 255, 253, 253, 253, 253, 253, 253};
    const std::vector<uint8_t> almost{253, 253, 254, 255, 253, 253, 253, 253, 253, 252};
    const Case cases[] = {
        {"nine destroyed", nine, 128, 0, false},
        {"ten destroyed", ten, 128, 0, true},
        {"state 252 is not destroyed", almost, 128, 0, false},
        {"already paid", ten, 128, 1, false},
        {"a table of 50 bytes", ten, 50, 0, true},
        {"a table of 110 bytes with 109 set", ten, 110, 1, false},
        {"a table of 109 bytes", ten, 109, 0, true},
    };
    for (const Case& c : cases) {
        SocketRig r;
        r.game().pending_respawn_ids[kRskSpawnId] = 1;
        r.tick();
        ASSERT_EQ(r.state(), rsk_s::kUsed);
        // Replaced after the start; the next tick then meets exactly this table and these member
        // states.
        r.game().level_bytes.assign(c.bytes, 0);
        if (c.bytes > 109) r.game().level_bytes[109] = c.paid;
        for (size_t k = 0; k < 10; ++k) r.moby(kRskFirstMember + k).state = c.member_states[k];
        // A balance that is not zero shows that the reward is added: 100 becomes 15100.
        r.game().bolts = 100;
        const size_t log = r.game().change_log.size();
        r.tick();
        EXPECT_EQ(r.game().bolts, c.pays ? 15100 : 100) << c.what;
        if (!c.pays) {
            // A tick that does not pay must also leave the change log alone and not grow a short
            // table.
            EXPECT_EQ(r.game().change_log.size(), log) << c.what;
            EXPECT_EQ(r.game().level_bytes.size(), c.bytes) << c.what;
            continue;
        }
        ASSERT_EQ(r.game().level_bytes.size(), 128u) << c.what;
        EXPECT_EQ(r.game().level_bytes[109], 1) << c.what;
        ASSERT_EQ(r.game().change_log.size(), log + 1) << c.what;
        const ProgressChange& e = r.game().change_log.back();
        EXPECT_EQ(e.kind, ProgressKind::Flag) << c.what;
        EXPECT_EQ(e.small, 1) << c.what;
        EXPECT_EQ(e.index, 109u) << c.what;
        // The members are still destroyed on this tick, so it is byte 109 that stops a second
        // payment.
        r.tick();
        EXPECT_EQ(r.game().bolts, 15100) << c.what << ": once";
    }
}

TEST(RaroviItemSocket, TheRewardGroupIsTheLowByteOfItsWord) {
    SocketRig r;
    r.game().pending_respawn_ids[kRskSpawnId] = 1;
    // 0x7705 as a whole would be far past the group table, while its low byte is 5, the reward
    // group.
    r.set_i32(kRskSocket, rsk_p::kGroups, 0x7700 | kRskReward);
    r.tick();
    for (size_t k = 0; k < 10; ++k) r.moby(kRskFirstMember + k).state = 253;
    r.tick();
    EXPECT_EQ(r.game().bolts, 15000);
}

// ---- Link ----------------------------------------------------------------------------------

TEST(RaroviItemSocket, ALinkedMobyCarriesItFromTheWaitOn) {
    SocketRig r;
    // The link word holds the row itself, unlike the item word with its plus one, so 0 would mean
    // row 0 and -1 means none.
    r.set_i32(kRskSocket, rsk_p::kLink, int32_t(kRskLink));
    r.place(kRskLink, 90, 90, 8);
    // A w of its own shows two things: all four components are noted, and the socket's w is not
    // carried along.
    r.moby(kRskLink).position.w = rsk_h::w(3.0f);
    r.tick();  // state 0: the link is noted, not followed
    EXPECT_EQ(rsk_h::pvar_vec(r.ctx.table, kRskSocket, rsk_p::kLinkWas), (std::array<float, 4>{90, 90, 8, 3}));
    r.place(kRskLink, 90, 90, 9);
    EXPECT_EQ(r.moby(kRskSocket).position.z.to_host(), kRskZ);
    // The first tick of the wait applies what the link moved since it was noted: from 8 to 9, so
    // the socket goes up by 1.
    r.tick();
    EXPECT_EQ(r.moby(kRskSocket).position.z.to_host(), kRskZ + 1.0f) << "carried 1 up";
    EXPECT_EQ(r.moby(kRskSocket).position.x.to_host(), kRskX);
    EXPECT_EQ(r.moby(kRskSocket).position.w.to_host(), 1.0f) << "w kept";
    // From (90, 90) to (91.5, 88) is a shift of +1.5 and -2. The socket takes over the difference
    // and keeps its own offset from the link.
    r.place(kRskLink, 91.5f, 88, 9);
    r.tick();
    EXPECT_EQ(r.moby(kRskSocket).position.x.to_host(), kRskX + 1.5f);
    EXPECT_EQ(r.moby(kRskSocket).position.y.to_host(), kRskY - 2.0f);

    SocketRig first;
    first.set_i32(kRskSocket, rsk_p::kLink, int32_t(kRskLink));
    first.place(kRskLink, 90, 90, 12);
    first.tick();
    EXPECT_EQ(first.moby(kRskSocket).position.z.to_host(), kRskZ) << "none followed in state 0";
    // Negative words, a far too large one and the table size itself, the first row past the end,
    // all mean no link: nothing is noted and nothing followed.
    for (int32_t link : {-1, -5, 100000, int32_t(SocketRig{}.ctx.table.size())}) {
        SocketRig none;
        none.set_i32(kRskSocket, rsk_p::kLink, link);
        none.tick();
        none.place(kRskLink, 90, 90, 12);
        none.tick();
        EXPECT_EQ(none.moby(kRskSocket).position.z.to_host(), kRskZ) << link;
        EXPECT_EQ(rsk_h::pvar_vec(none.ctx.table, kRskSocket, rsk_p::kLinkWas), (std::array<float, 4>{0, 0, 0, 0}))
            << link;
    }
}

// ---- The item ------------------------------------------------------------------------------

TEST(RaroviSocketItem, CountsItsCallsOffLevel15Only) {
    SocketRig r;
    r.moby(kRskLink).class_id = kRaroviSocketItemClass;
    // A copy of the whole record, so any write by the update would show, not just a change of
    // position.
    const MobyRecord before = r.moby(kRskLink);
    rarovi_socket_item_update(r.ctx, kRskLink);
    EXPECT_TRUE(r.game().named_counters.empty());
    EXPECT_EQ(r.moby(kRskLink), before);
    // On level 15 the item's routine does nothing, as the socket moves the item. On another level
    // it counts its calls: two calls, counter 2.
    r.game().current_level = 17;
    rarovi_socket_item_update(r.ctx, kRskLink);
    rarovi_socket_item_update(r.ctx, kRskLink);
    EXPECT_EQ(r.game().named_counters.at("rarovi 1428: the item pickup off level 15"), 2u);
    EXPECT_EQ(r.moby(kRskLink), before);
}

TEST(RaroviItemSocket, TheRegistryRowsRunThem) {
    const std::pair<const char*, UnitRoutine> rows[] = {
        {"U556 1430", &rarovi_item_socket_update},
        {"U556 1428", &rarovi_socket_item_update},
    };
    for (const auto& [name, routine] : rows) {
        EXPECT_EQ(test::only_row_routine(name), routine) << name;
    }
    // Class 1428's other row, the level-17 map pickup, keeps its own routine.
    for (size_t k = 0; k < kUnitCount; ++k) {
        // The routines and the rows run in parallel, so the index of the row found by name is also
        // that of its routine.
        if (kUnitRows[k].name == std::string_view("U561 1428")) {
            EXPECT_NE(unit_routines()[k], &rarovi_socket_item_update);
        }
    }
}

// ---- Headless ------------------------------------------------------------------------------

// 400 ticks: the socket waits on a slowly rising link for level byte 2
// (set at tick 40); the hero walks in from 10 units away from tick 60; the
// scene camera holds the hand-over for 20 ticks; the item slides in; from
// tick 200 a reward member is destroyed every 12 ticks, the tenth paying;
// at tick 300 the item is taken away and made again.
struct SocketRun {
    SocketRig rig;
    SocketRun() {
        // The rig sets this byte for the other tests; here it is cleared so that the run contains
        // a stretch of waiting on it.
        rig.game().level_bytes[2] = 0;
        rig.set_i32(kRskSocket, rsk_p::kLink, int32_t(kRskLink));
    }
    // The link, the hero and the camera are all set before the update, so the socket meets them in
    // the same tick.
    void tick(uint64_t t) {
        const MobyRecord& l = rig.moby(kRskLink);
        rig.place(kRskLink, 90, 90, l.position.z.to_host() + 0.01f);
        if (t == 40) rig.game().level_bytes[2] = 1;
        if (t >= 60) {
            // The distance shrinks by 0.1 a tick from 10 at tick 60 to 0 at tick 160. The hero
            // comes within 3 units at tick 141, when d is 1.9.
            const float d = std::max(0.0f, 10.0f - 0.1f * float(t - 60));
            rig.hero_at(kRskX + 0.3f * d, kRskY - 1.0f - d, kRskZ);
        }
        // Reads the state left by the previous tick, so mode 19 starts one tick after the
        // hand-over is entered. From tick 200 on the mode is 0 and cannot hold it any longer.
        rig.ctx.camera_mode = rig.moby(kRskSocket).state == rsk_s::kHandOver && t < 200 ? 19u : 0u;
        // The index (t - 200) / 12 runs from 0 to 9: the first member goes at tick 200, the tenth
        // at tick 308.
        if (t >= 200 && (t - 200) % 12 == 0 && (t - 200) / 12 < 10) rig.moby(kRskFirstMember + (t - 200) / 12).state = 253;
        // Frees the item's row while the socket's word still names it, so the socket has to notice
        // that by itself.
        if (t == 300 && rig.item() >= 0) rig.moby(uint64_t(rig.item())).state = 255;
        rig.tick();
    }
};

// Takes in whole pvar blocks besides positions and flags, so a change in the socket's own words
// shows even if nothing moves. Sizes are cast to a fixed width before they are added.
void rsk_digest(Digest& d, const std::unique_ptr<SocketRun>& r) {
    for (const MobyRecord& m : r->rig.ctx.table.records)
        d.add(m.class_id, m.state, m.position, m.rotation, m.flags, m.always_active, m.kept_in_grid, m.pvars);
    const GameState& g = r->rig.game();
    d.add(g.bolts, g.flag_words[1], static_cast<uint64_t>(g.scene_requests.size()),
          static_cast<uint64_t>(g.change_log.size()), static_cast<uint64_t>(g.destroyed_ids.size()));
}

// These values depend on the socket's behaviour, on the script in SocketRun and on the fields
// rsk_digest() adds. Changing any of the three moves them.
const test::GoldenDigests kRskGoldens[] = {
    {"RaroviSocket", 400, 0x87d76ad7190b8426,
     {0xeb9f836b6e6e02c3, 0xe477773e67e823d5, 0x7f72754eb4d5ae7c, 0xfcc8d85d9dd4d37f, 0x323ae38b169bd670,
      0xd7c07fc58f344a52, 0x80670f86a0606a56, 0xf88cb8604a9e2cc9}},
};

TEST(RaroviItemSocketHeadless, TheSocketRunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<SocketRun>(); };
    const auto tick = [](std::unique_ptr<SocketRun>& r, uint64_t t) { r->tick(t); };
    // Each run builds its own SocketRun. A difference between the two would mean that something
    // outside the rig, or an unset value, leaks into the result.
    const auto digests = test::run_headless(build, tick, rsk_digest, 400);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, rsk_digest, 400)));
    EXPECT_TRUE(test::matches_golden(kRskGoldens, "RaroviSocket", digests));
    // Guards against a run that gets stuck early, which would be repeatable too but would produce
    // few different digests.
    EXPECT_GT(test::distinct_digests(digests), 200u);
    // The runner hands back digests only, so the final state is read from one more run over the
    // same 400 ticks.
    const auto run = std::make_unique<SocketRun>();
    for (uint64_t t = 1; t <= 400; ++t) run->tick(t);
    EXPECT_EQ(run->rig.state(), rsk_s::kUsed);
    // Starts from no bolts and ends with exactly one payment, though the ten members stay
    // destroyed for the rest of the run.
    EXPECT_EQ(run->rig.game().bolts, 15000);
}

}  // namespace
}  // namespace qz::game
