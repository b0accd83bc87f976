// The morph beam: the candidates it may aim at, the auto-aim's choice and
// its turn of the angles, and the handler as the item row runs it (the fire
// gates, the drain to the morph on the 20th tick, 16th with the gold weapon,
// releasing and re-taking, the retarget hold, the beam's length, the light
// and its fade, the stop when another item is held), and a pinned run.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero/guns/roridev.hpp"
#include "qz-game/src/hero/morph_ray/morph_ray.hpp"
#include "qz-game/tests/support/item_rig.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/synthetic_level.hpp"

namespace qz::game::test {
namespace {

// The rig lists the gun's id in the hero's item classes and the enemy's id in the category table,
// where category 5 is what lets a moby be aimed at.
constexpr uint16_t kMrtGunClass = 221;
constexpr uint16_t kMrtEnemyClass = 500;

// A target header at offset 8: resistance, toughness, radius byte, aim height.
void mrt_header(MobyRecord& m, float resistance, int16_t toughness, uint8_t radius, float height) {
    // Without this flag the moby counts as having no header, however its block is filled; the
    // `bare` record below relies on that.
    m.flags |= 0x20;
    m.pvars.assign(32, 0);
    // The first byte holds the header's offset, so the other fields sit at 8 plus their own:
    // resistance at 8, toughness at 12, radius at 18, aim height at 24. The height's last byte is
    // 27, so a usable block needs at least 28 bytes.
    m.pvars[0] = 8;
    // Floats go in as their raw bits, copied bytewise, since the block is plain bytes with no
    // typed fields.
    const auto put = [&](size_t at, float v) {
        const uint32_t bits = rf(v).bits;
        std::memcpy(&m.pvars[at], &bits, 4);
    };
    put(8, resistance);
    // Low byte first. The cast through uint16_t keeps negative values intact: -3 becomes 0xfffd
    // and is stored as fd, ff.
    m.pvars[12] = static_cast<uint8_t>(static_cast<uint16_t>(toughness) & 0xff);
    m.pvars[13] = static_cast<uint8_t>(static_cast<uint16_t>(toughness) >> 8);
    m.pvars[18] = radius;
    put(24, height);
}

// Builds an enemy that passes each candidate check, so a test can break one property at a time.
// The aim height of 1 puts its aim point one unit above `position`.
MobyRecord mrt_enemy(float x, float y, float z, float resistance = 1.0f, int16_t toughness = 10) {
    MobyRecord m;
    m.class_id = kMrtEnemyClass;
    m.state = 1;
    m.always_active = 1;
    m.position = {rf(x), rf(y), rf(z), {}};
    mrt_header(m, resistance, toughness, 8, 1.0f);
    return m;
}

TEST(MorphTargets, OnlyLiveTargetableEnemiesWithAHeaderAreCandidates) {
    RecordingGameServices game;
    // 1422 and 1106 share the enemy's category, so only an exclusion by class id can turn them
    // down. 77 fails on its category, and class 9 has no entry here.
    game.categories = {{kMrtEnemyClass, 5}, {77, 4}, {1422, 5}, {1106, 5}};
    MobyArray mobys;
    mobys.records.push_back(mrt_enemy(1, 2, 3));  // 0: a candidate
    MobyRecord dying = mrt_enemy(0, 0, 0);
    dying.state = 128;
    MobyRecord other = mrt_enemy(0, 0, 0);
    other.class_id = 77;
    MobyRecord hidden = mrt_enemy(0, 0, 0);
    hidden.always_active = 0;
    MobyRecord bare = mrt_enemy(0, 0, 0);
    bare.flags = 0;
    MobyRecord short_block = mrt_enemy(0, 0, 0);
    // One byte short: the aim height takes bytes 24 to 27, so a block of 27 cuts its last byte off
    // and the moby must be skipped rather than read past its end.
    short_block.pvars.resize(27);
    MobyRecord excluded_a = mrt_enemy(0, 0, 0), excluded_b = mrt_enemy(0, 0, 0);
    excluded_a.class_id = 1422;
    excluded_b.class_id = 1106;
    MobyRecord unknown = mrt_enemy(0, 0, 0);
    unknown.class_id = 9;
    for (const MobyRecord& m : {dying, other, hidden, bare, short_block, excluded_a, excluded_b, unknown})
        mobys.records.push_back(m);
    mobys.records.push_back(mrt_enemy(4, 5, 6));  // 9: a candidate
    // The rows run out of table order and end with 40, past the ten records. The result must keep
    // the order of this list, 9 before 0, and drop the row that has no record.
    const std::vector<uint64_t> targets{9, 1, 2, 3, 4, 5, 6, 7, 8, 0, 40};
    const std::vector<MorphCandidate> got = morph_collect_targets(mobys, targets, game);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], (MorphCandidate{9, {4, 5, 6}, {4, 5, 7}, 1, 8}));
    EXPECT_EQ(got[1].index, 0u);
}

// `at` is the aim point, the one the cone and line checks work on; the moby's own position is put
// one unit below it.
MorphCandidate mrt_candidate(uint64_t index, const MorphVec& at, uint8_t radius = 0) {
    return {index, {at[0], at[1], at[2] - 1.0f}, at, 1, radius};
}

TEST(MorphPick, TheCloseOneInFrontThenTheNearestInTheConeWithAClearLine) {
    // The muzzle is level with the aim points at z = 1 and the angles start at 0, so for those a
    // candidate's angle off the beam is simply atan2(y, x).
    const MorphVec o{0, 0, 1};
    struct Case {
        const char* what;
        std::vector<MorphCandidate> list;
        std::vector<uint64_t> blocked;  // lines to these candidates are blocked
        // All ones matches no candidate's index, so by default no line hits a moby.
        uint64_t hit_other = ~uint64_t{0};  // the line to this one hits another moby
        bool found;
        uint64_t index;
        // Kept last, with a default, so that the rows which do not need it can leave it out.
        uint64_t hit_self = ~uint64_t{0};  // the line to this one hits it
    };
    const uint64_t none = ~uint64_t{0};
    // With the cone's edge at 0.1745, (6, 0.5) lies at 0.083 and is in, while (6, 2) lies at 0.322
    // and is out until its radius of 16 widens the cone. The close check comes first and ignores
    // the cone: (1, 1.5) is 56 degrees off and still beats (4, 0) straight ahead. It asks for a
    // wholly clear line, where the cone check also accepts a line that ends on the candidate
    // itself.
    const std::vector<Case> cases = {
        {"nothing", {}, {}, ~uint64_t{0}, false, 0},
        {"in the cone", {mrt_candidate(3, {6, 0.5f, 1})}, {}, ~uint64_t{0}, true, 3},
        {"outside the cone", {mrt_candidate(3, {6, 2, 1})}, {}, ~uint64_t{0}, false, 0},
        {"widened by its radius", {mrt_candidate(3, {6, 2, 1}, 16)}, {}, ~uint64_t{0}, true, 3},
        // y = 0x3f876b4b puts it exactly on the cone's edge (0.17453292): that
        // is outside, and a radius widens only what lies beyond the edge.
        {"on the edge, a radius does not widen it", {mrt_candidate(3, {6, 1.05796182f, 1}, 16)}, {}, none, false, 0},
        {"beyond 8", {mrt_candidate(3, {8.5f, 0, 1})}, {}, ~uint64_t{0}, false, 0},
        {"the nearer of two", {mrt_candidate(3, {7, 0, 1}), mrt_candidate(4, {5, 0, 1})}, {}, ~uint64_t{0}, true, 4},
        {"a blocked nearer one", {mrt_candidate(3, {7, 0, 1}), mrt_candidate(4, {5, 0, 1})}, {4}, ~uint64_t{0}, true,
         3},
        {"another moby in the way", {mrt_candidate(3, {7, 0, 1})}, {}, 3, false, 0},
        {"the line hits the candidate itself", {mrt_candidate(3, {7, 0, 1})}, {}, none, true, 3, 3},
        {"close but its line hits it, and off the cone", {mrt_candidate(4, {1, 1.5f, 1})}, {}, none, false, 0, 4},
        {"close but blocked, then the cone", {mrt_candidate(4, {1.5f, 0, 1}), mrt_candidate(5, {6, 0, 1})}, {4}, none,
         true, 5},
        {"close in front first", {mrt_candidate(3, {4, 0, 1}), mrt_candidate(4, {1, 1.5f, 1})}, {}, ~uint64_t{0},
         true, 4},
        {"close but behind", {mrt_candidate(4, {-1, 0.2f, 1})}, {}, ~uint64_t{0}, false, 0},
        {"close but far below", {mrt_candidate(4, {1, 0, -1.5f})}, {}, ~uint64_t{0}, false, 0},
    };
    for (const Case& c : cases) {
        // Stands in for the level's line check. The first value of the answer is 0 for blocked, 1
        // for a moby hit, whose index is the second value, and 2 for clear. The candidate is
        // recognised by its aim point, so no two in a case may share one.
        const MorphLineTest line = [&](const MorphVec&, const MorphVec& to) {
            for (const MorphCandidate& k : c.list) {
                if (to != k.aim_point) continue;
                for (uint64_t b : c.blocked)
                    if (b == k.index) return MorphLine{0, 0};
                if (k.index == c.hit_other) return MorphLine{1, 77};
                if (k.index == c.hit_self) return MorphLine{1, k.index};
                return MorphLine{2, 0};
            }
            // Lines that end at no candidate, such as the one up to the muzzle, are clear, so a
            // case fails only through its own candidates.
            return MorphLine{2, 0};
        };
        float yaw = 0, pitch = 0;
        const auto [found, index] = morph_pick_target(c.list, o, yaw, pitch, {0, 0, 0}, {0, 0, 0}, 0.0f, 0.0f, line);
        EXPECT_EQ(found, c.found) << c.what;
        if (c.found) {
            EXPECT_EQ(index, c.index) << c.what;
        } else {
            // A failed pick must leave the angles as they came in, because the beam still fires
            // along them.
            EXPECT_EQ(yaw, 0.0f) << c.what;
        }
    }
}

TEST(MorphPick, TheAnglesTurnTowardTheChoiceAndABlockedMuzzleFindsNothing) {
    const MorphVec o{0, 0, 1};
    // Seen from the muzzle the aim point is off by (6, 0.5, 0.5), so both angles have to change:
    // yaw to about 0.0831 and pitch to about 0.0829. Pitch is measured against the horizontal
    // distance 6.02, not against x alone.
    const std::vector<MorphCandidate> list{mrt_candidate(3, {6, 0.5f, 1.5f})};
    const MorphLineTest clear = [](const MorphVec&, const MorphVec&) { return MorphLine{2, 0}; };
    float yaw = 0, pitch = 0;
    ASSERT_TRUE(morph_pick_target(list, o, yaw, pitch, {}, {}, 0.0f, 0.0f, clear).first);
    EXPECT_NEAR(yaw, std::atan2(0.5f, 6.0f), 1e-6f);
    EXPECT_NEAR(pitch, std::atan2(0.5f, std::hypot(6.0f, 0.5f)), 1e-6f);
    // The line from the hero's moby up to the muzzle is tested first.
    std::vector<std::pair<MorphVec, MorphVec>> lines;
    const MorphLineTest blocked = [&](const MorphVec& a, const MorphVec& b) {
        lines.push_back({a, b});
        return MorphLine{0, 0};
    };
    // Nonzero angles, so that a pick which cleared them on failure would show up as well as one
    // that turned them.
    yaw = 0.25f;
    pitch = 0.5f;
    EXPECT_FALSE(morph_pick_target(list, o, yaw, pitch, {}, {3, 4, 0}, 0.0f, 0.0f, blocked).first);
    // Exactly one line: the pick gives up before it tests any candidate. That line starts at (3,
    // 4, 1) although the moby's position is passed as (3, 4, 0).
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].first, (MorphVec{3, 4, 1}));
    EXPECT_EQ(lines[0].second, o);
    EXPECT_EQ(yaw, 0.25f);
    EXPECT_EQ(pitch, 0.5f);
}

// Records what the handler hands its neighbours; the morph answers `answer`.
struct MrtNeighbours final : MorphRayNeighbours {
    // The moby's row and the frame of each morph, in the order they happened.
    std::vector<std::pair<uint64_t, int32_t>> morphs;
    int restarts = 0;
    // `targets` and `lengths` grow together, one entry for each firing tick, so the same index in
    // both belongs to the same tick and their size counts the ticks fired.
    std::vector<BeamTarget> targets;
    std::vector<float> lengths;
    // What the morph hands back; the handler is expected to append it to `morph_results`, which is
    // where the 7 checked below comes from.
    std::optional<uint64_t> answer = 7;
    void chain_restart(MorphBeam&, const MorphVec&, const MorphVec&) override { ++restarts; }
    void beam_step(MorphBeam&, const MorphVec&, const MorphVec&, float, float, const BeamTarget& target, float length,
                   const MorphVec&, uint32_t&, std::vector<EffectRequest>&) override {
        targets.push_back(target);
        lengths.push_back(length);
    }
    std::optional<uint64_t> morph(ServicesContext&, uint64_t moby, int32_t frame) override {
        morphs.push_back({moby, frame});
        return answer;
    }
};

// The hero's moby at (10, 20, 30) facing +x, the Vazor-e-Vid drawn and
// ready (its model at (10.5, 20, 31) with no attach points, so the muzzle is
// there), an enemy of resistance 1 and toughness 10 six ahead in row 1.
// The services keep the point lights they hand out, answer the beam's
// segment with a wall at `wall_x` when set, and run their closures over the
// rig's table, hero and seed and a game state of their own.
struct MrtRig : ItemRig {
    RecordingGameServices svc;
    std::optional<float> wall_x;
    FakeClassProvider svc_classes;
    std::unique_ptr<GameState> svc_state = std::make_unique<GameState>();
    MrtNeighbours beam;
    NoShotSpawns shots;
    SilentGunSounds sounds;
    // Built from the two members above, which must therefore stay declared before it: members are
    // constructed in the order they are declared.
    GunItemHandlers guns{shots, sounds};
    // The rows offered to the auto-aim. A test changes this between ticks to bring enemies in or
    // take them away without touching the table.
    std::vector<uint64_t> target_rows{1};
    std::array<Ps2Vec, 3> camera_rows{};
    // The rules set in the constructor capture `this`, so a copy would keep answering from the rig
    // it was copied from. Deleting the copy also leaves the rig without a move.
    MrtRig(const MrtRig&) = delete;
    MrtRig& operator=(const MrtRig&) = delete;
    MrtRig() {
        svc.categories = {{kMrtEnemyClass, 5}};
        svc.light_table = true;
        // A hit keeps the y and z of the probe's start and only replaces x, which is right only
        // for a beam that runs level along x, as it does from this rig's muzzle.
        svc.probe_rule = [this](const RecordingGameServices::Probe& p) -> std::pair<bool, Ps2Vec> {
            EXPECT_EQ(p.flags, 20u);
            if (!wall_x) return {false, {}};
            return {true, {rf(*wall_x), p.from.y, p.from.z, {}}};
        };
        // The context is built anew for each closure from the rig's own table, hero and seed, so
        // what a closure changes there is seen by the handler and by the checks that follow.
        svc.run_rule = [this](const std::function<void(ServicesContext&)>& body) {
            ServicesContext ctx = services_context_new(mobys, hero, seed, svc_classes, *svc_state, 0);
            body(ctx);
        };
        guns.set_morph_neighbours(beam);
        ItemClassRecord gun;
        gun.class_id = kMrtGunClass;
        gun.pose = item_class_pose(3, 16);
        // The class list is held by a shared pointer, so the gun is added to a copy which then
        // takes the list's place, leaving any other holder's list as it was.
        auto classes = std::make_shared<std::vector<ItemClassRecord>>(*model.classes);
        classes->push_back(gun);
        model.classes = classes;
        model.slots[kMorphRayItem] = {0, kMrtGunClass, 0};
        hero.position = {rf(10), rf(20), rf(30), {}};
        hero.rotation_matrix[0] = {rf(1), {}, {}, {}};
        hero.held_item_id = kMorphRayItem;
        // 2 is the drawn state; the gate test uses 3 for an item that is put away.
        hero.held_item_tag = 2;
        hero.attack_button_mask = pad::kCircle;
        HeldItem m;
        m.held_item_class = kMrtGunClass;
        m.held_item_position = {rf(10.5f), rf(20), rf(31)};
        m.held_item_rows = {Ps2Vec{rf(1), {}, {}, {}}, Ps2Vec{{}, rf(1), {}, {}}, Ps2Vec{{}, {}, rf(1), {}}};
        // Both sequences at 1 make the gun ready. With the target sequence at 0 it does not fire.
        m.layer.anim.current_sequence = 1;
        m.layer.anim.target_sequence = 1;
        hero.held_item = m;
        hero.held_item->held_item_mode = 1;
        // The aim height lifts the aim point to (16.5, 20, 31), level with the muzzle and exactly
        // 6 ahead of it, so the auto-aim leaves yaw and pitch at 0.
        mobys.records[1] = mrt_enemy(16.5f, 20, 30);
    }
    // Sets the whole button word, so letting go also clears any other button. Circle matches the
    // hero's attack mask set above.
    void hold(bool on) { pad.buttons = on ? pad::kCircle : 0; }
    // Built afresh for each tick, so it picks up the current pad, target rows and camera rows.
    ItemTickInfo info() {
        ItemTickInfo t = tick();
        t.env.target_rows = target_rows;
        t.env.camera_rows = camera_rows;
        return t;
    }
    // The frame moves on only after the handler has run, so anything recorded during a tick
    // carries the frame as it was before the call.
    void run() {
        guns.run_handler(kMorphRayItem, hero, mobys, anim, info(), svc, seed);
        ++frame;
    }
    MorphState& ms() { return hero.equipment.morph; }
};

TEST(MorphRayFlow, ATargetIsMorphedOnThe20thDrainingTick16thWithTheGoldWeapon) {
    struct Case {
        uint8_t gold;
        float resistance;
        int16_t toughness;
        size_t tick;  // the firing tick of the morph, 1 = the tick it is taken
    };
    // A plain drain takes about 0.05 a tick, so resistance 1 lasts 20 ticks and 0.5 lasts 10.
    // Toughness 1 or -3 gives way on the first tick whatever the resistance, even 5.
    const Case cases[] = {{0, 1.0f, 10, 20}, {1, 1.0f, 10, 16}, {0, 1.0f, 1, 1}, {0, 5.0f, -3, 1}, {0, 0.5f, 10, 10}};
    for (const Case& c : cases) {
        MrtRig r;
        r.hero.equipment.aim.item_upgrade[kMorphRayItem] = c.gold;
        mrt_header(r.mobys.records[1], c.resistance, c.toughness, 8, 1.0f);
        r.hold(true);
        size_t morphed_on = 0;
        // The cap of 40 is twice the longest case; if no morph comes, `morphed_on` stays 0 and the
        // comparison fails instead of the loop running on.
        for (size_t t = 1; t <= 40 && morphed_on == 0; ++t) {
            // Read before the run, which advances it, so that it equals the frame the morph was
            // given.
            const int32_t frame = r.frame;
            r.run();
            if (!r.beam.morphs.empty()) {
                morphed_on = t;
                EXPECT_EQ(r.beam.morphs[0], (std::pair<uint64_t, int32_t>{1, frame}));
            }
        }
        EXPECT_EQ(morphed_on, c.tick) << int{c.gold} << " " << c.resistance << " " << c.toughness;
        EXPECT_EQ(r.ms().morph_results, std::vector<uint64_t>{7});
        // The morph lets go of the target on the same tick, while the progress stays at its full
        // 10000.
        EXPECT_EQ(r.ms().target_held, 0u);
        EXPECT_EQ(r.ms().morph_progress, 10000);
        EXPECT_EQ(r.ms().target_taken, 1);
    }
}

TEST(MorphRayFlow, ReleasingDropsTheTargetAndAPressTakesOneAtOnce) {
    MrtRig r;
    r.hold(true);
    for (int i = 0; i < 5; ++i) r.run();
    EXPECT_EQ(r.ms().target_held, 1u);
    // Taking the target sets the timer to 30 and each of the next four ticks takes one off,
    // leaving 26.
    EXPECT_EQ(r.ms().retarget_timer, 26);
    // Progress is counted against the toughness (10), not the resistance.
    EXPECT_NEAR(r.ms().morph_progress, 9250, 1);
    r.hold(false);
    r.run();
    // One tick without the button is enough to drop the target and clear the timer, which is why
    // the next press need not wait out the 26 ticks.
    EXPECT_EQ(r.ms().target_held, 0u);
    EXPECT_EQ(r.ms().retarget_timer, 0);
    EXPECT_EQ(r.ms().beam_on, 0);
    EXPECT_EQ(r.ms().morph_beam.ended, 1);
    r.hold(true);
    r.run();
    EXPECT_EQ(r.ms().target_held, 1u);
    EXPECT_EQ(r.ms().retarget_timer, 30);
    // Taken afresh: its resistance read again, one tick drained.
    EXPECT_NEAR(r.ms().morph_left, 0.95f, 1e-6f);
    // The chain starts afresh from the muzzle only after a release.
    EXPECT_EQ(r.beam.restarts, 1);
}

TEST(MorphRayFlow, WhileTheTimerRunsANewCandidateDoesNotReplaceTheHeldOne) {
    MrtRig r;
    r.hold(true);
    r.run();
    ASSERT_EQ(r.ms().target_index, 1u);
    // A nearer enemy steps in front: found, but the held one stays and drains.
    r.mobys.records[2] = mrt_enemy(14, 20, 30, 5.0f, 10);
    r.target_rows = {2, 1};
    for (int i = 0; i < 3; ++i) r.run();
    EXPECT_EQ(r.ms().target_index, 1u);
    // The taking tick drains too, so one run and three more make four drains and leave 0.8.
    EXPECT_NEAR(r.ms().morph_left, 1.0f - 4 * 0.050000004f, 1e-6f);
    // Once the timer is out the nearer one is taken.
    for (int i = 0; i < 27; ++i) r.run();
    EXPECT_EQ(r.ms().target_index, 2u);
    EXPECT_EQ(r.ms().retarget_timer, 30);
    // With nobody in the cone the held one drains while the timer runs,
    // and holds once it is out.
    r.target_rows = {};
    // The tick that took the enemy drained once and 29 of these runs drain again, 30 drains in
    // all, which leaves 3.5 of its 5. The last run finds the timer out and drains nothing.
    for (int i = 0; i < 30; ++i) r.run();
    const float left = r.ms().morph_left;
    EXPECT_NEAR(left, 5.0f - 30 * 0.050000004f, 1e-4f);
    r.run();
    // An exact comparison on purpose: holding means that nothing at all is taken off, yet the
    // target is not dropped.
    EXPECT_EQ(r.ms().morph_left, left);
    EXPECT_EQ(r.ms().target_held, 1u);
}

TEST(MorphRayFlow, TheBeamReachesItsTargetAWallOrEightUnits) {
    struct Case {
        std::vector<uint64_t> rows;
        std::optional<float> wall_x;
        uint64_t present;
        float length;
    };
    // Lengths are measured from the muzzle at x = 10.5: the enemy at 16.5 gives 6, the wall at
    // 13.5 gives 3, and with neither the beam runs its full 8.
    const Case cases[] = {{{1}, std::nullopt, 1, 6.0f}, {{}, std::nullopt, 0, 8.0f}, {{}, 13.5f, 0, 3.0f}};
    for (const Case& c : cases) {
        MrtRig r;
        r.target_rows = c.rows;
        r.wall_x = c.wall_x;
        r.hold(true);
        r.run();
        ASSERT_EQ(r.beam.targets.size(), 1u);
        EXPECT_EQ(r.beam.targets[0].present, c.present);
        EXPECT_NEAR(r.beam.lengths[0], c.length, 1e-5f);
        if (c.present == 1) {
            // The beam is handed the moby's own position with the aim height beside it, not the
            // raised aim point.
            EXPECT_EQ(r.beam.targets[0].position, (MorphVec{16.5f, 20, 30}));
            EXPECT_EQ(r.beam.targets[0].height, 1.0f);
        }
        EXPECT_EQ(r.ms().morph_beam.active, 1u);
        EXPECT_EQ(r.ms().morph_beam.frame, 10u);
        EXPECT_EQ(r.hero.equipment.gadget_sound_queue.back(), (GadgetSoundCommand{5, 0, 0, 4, 5, 0, 0}));
    }
}

TEST(MorphRayFlow, TheFireGatesHoldTheBeamBack) {
    struct Case {
        const char* what;
        uint32_t state_kind;
        uint8_t tag;
        uint8_t requested;
        bool button;
        bool fires;
    };
    // Each row that must not fire breaks a single condition and leaves the others good, so a
    // failure points at one gate.
    const Case cases[] = {
        {"walking", 1, 2, 1, true, true},      {"kind 12", 12, 2, 1, true, true},
        {"kind 2", 2, 2, 1, true, false},      {"put away", 0, 3, 1, true, false},
        {"not ready", 0, 2, 0, true, false},   {"no button", 0, 2, 1, false, false},
    };
    for (const Case& c : cases) {
        MrtRig r;
        r.hero.state_kind = c.state_kind;
        r.hero.held_item_tag = c.tag;
        r.hero.held_item->layer.anim.target_sequence = c.requested;
        r.hold(c.button);
        r.run();
        EXPECT_EQ(r.ms().morph_firing, c.fires ? 1 : 0) << c.what;
        // A gate that holds the beam back also keeps the beam step from being called at all.
        EXPECT_EQ(r.beam.targets.size(), c.fires ? 1u : 0u) << c.what;
        // Firing asks for the hold pose while no item pose is on.
        EXPECT_EQ(r.hero.equipment.dodirudid_use.hold_pose_request, c.fires ? 1 : 0) << c.what;
    }
    // The pose does not gate the beam: it still fires and only the request is left out.
    MrtRig posed;
    posed.hero.item_pose_active = 1;
    posed.hold(true);
    posed.run();
    EXPECT_EQ(posed.ms().morph_firing, 1);
    EXPECT_EQ(posed.hero.equipment.dodirudid_use.hold_pose_request, 0);
}

// Without the camera a first-person beam aims along the facing: not the
// torso's aim, and with no request for the aim state.
TEST(MorphRayFlow, TheAimIsTheCameraInTheFirstPersonViewElseTheTorsoOrTheFacing) {
    struct Case {
        const char* what;
        uint32_t state;
        uint8_t first_person;
        uint8_t torso;
        bool camera;
        float yaw, pitch;
        uint32_t request;
    };
    // A quarter of pi, the yaw and pitch of the facing set below: atan2(1, 1) for yaw and
    // atan2(1.4142, 1.4142) for pitch. The camera gives a yaw of half pi and the torso minus half
    // pi, so the result tells which source was used.
    const float q = 0.7853982f;
    const Case cases[] = {
        {"first person: the camera", 30, 1, 1, true, 1.5707964f, 0.0f, 0},
        {"first person without the camera: the facing", 30, 1, 1, false, q, q, 0},
        {"state 30 without the view: the facing", 30, 0, 0, true, q, q, 0},
        {"the torso aims", 0, 0, 1, true, -1.5707964f, 0.0f, 0},
        {"the torso aims, no camera", 0, 0, 1, false, -1.5707964f, 0.0f, 0},
        {"the facing", 0, 0, 0, true, q, q, 0},
        {"standing: asks for the aim state", 1, 1, 0, true, q, q, 30},
    };
    for (const Case& c : cases) {
        MrtRig r;
        // No targets, since the auto-aim would turn the angles away from the source being checked.
        r.target_rows = {};
        r.hero.state = c.state;
        r.hero.equipment.aim.cinematic_aim = c.first_person;
        r.hero.equipment.aim.torso_aim_active = c.torso;
        r.hero.rotation_matrix[0] = {rf(1), rf(1), rf(1.4142135f), {}};
        r.camera_rows[0] = {{}, rf(1), {}, {}};
        r.hold(true);
        // Filled in here instead of through `run`, which builds its own tick info and would lose
        // the camera setting.
        ItemTickInfo t = r.info();
        t.env.camera_present = c.camera;
        r.guns.run_handler(kMorphRayItem, r.hero, r.mobys, r.anim, t, r.svc, r.seed);
        EXPECT_NEAR(r.ms().beam_yaw, c.yaw, 1e-6f) << c.what;
        EXPECT_NEAR(r.ms().beam_pitch, c.pitch, 1e-6f) << c.what;
        // Only the standing case asks for a state, and it asks for 30, the one the first-person
        // cases are already in.
        EXPECT_EQ(r.hero.state_request_state, c.request) << c.what;
        EXPECT_EQ(r.hero.state_request, c.request != 0 ? 1u : 0u) << c.what;
    }
}

// A firing tick asks for the hold pose unless the use pose is already on.
TEST(MorphRayFlow, FiringAsksForTheHoldPoseUnlessTheUsePoseIsOn) {
    for (const uint8_t active : {uint8_t{0}, uint8_t{1}}) {
        MrtRig r;
        r.target_rows = {};
        r.hero.item_pose_active = active;
        r.hold(true);
        r.run();
        EXPECT_EQ(r.ms().beam_on, 1) << int{active};
        EXPECT_EQ(r.hero.equipment.dodirudid_use.hold_pose_request, active == 0 ? 1 : 0) << int{active};
    }
}

// The beam leaves from the model's first attach point, not its second.
TEST(MorphRayFlow, TheBeamLeavesFromTheFirstAttachPoint) {
    MrtRig r;
    auto classes = std::make_shared<std::vector<ItemClassRecord>>(*r.model.classes);
    for (ItemClassRecord& c : *classes)
        if (c.class_id == kMrtGunClass) {
            c.pose = wrench_pose();
            // Two attach points that must land apart in this pose; the check on `first` and
            // `second` below guards that, since if they met the test could not tell them apart.
            c.attach_points = {{0, 1}, {0}};
        }
    r.model.classes = classes;
    r.target_rows = {};
    r.hold(true);
    const ItemTickInfo t = r.info();
    const Ps2Vec first = gun_muzzle_point(r.hero, t, 0), second = gun_muzzle_point(r.hero, t, 1);
    ASSERT_NE(first, second);
    r.guns.run_handler(kMorphRayItem, r.hero, r.mobys, r.anim, t, r.svc, r.seed);
    EXPECT_EQ(r.ms().beam_origin[0], first.x.to_host());
    EXPECT_EQ(r.ms().beam_origin[1], first.y.to_host());
    EXPECT_EQ(r.ms().beam_origin[2], first.z.to_host());
}

TEST(MorphRayFlow, TheLightFollowsTheMuzzleAndFadesFor20Ticks) {
    MrtRig r;
    r.hold(true);
    r.run();
    ASSERT_EQ(r.svc.lights.size(), 1u);
    EXPECT_EQ(r.svc.lights[0].payload[0], rf(0.9921875f).bits);
    EXPECT_EQ(r.svc.lights[0].payload[7], rf(7.5f).bits);
    r.run();
    // Still at its full 20 after two firing ticks: the countdown starts only when the beam stops.
    EXPECT_EQ(r.ms().morph_light_timer, 20);
    // Placed half a unit back along the model's second row.
    EXPECT_EQ(r.svc.lights[0].payload[5], rf(19.5f).bits);
    r.hold(false);
    std::vector<uint32_t> red;
    for (int i = 0; i < 25; ++i) {
        r.run();
        red.push_back(r.svc.lights[0].payload[0]);
    }
    // The timer sets the brightness at timer / 20: 20 on the first tick after release gives 1.0,
    // 10 gives 0.5, and 1 on the 20th gives 0.05. The slot is freed then, so `red[20]` only reads
    // the value left behind.
    EXPECT_EQ(red[0], rf(1.0f).bits);
    EXPECT_EQ(red[10], rf(0.5f).bits);
    EXPECT_EQ(r.svc.freed(), std::vector<uint32_t>{0});
    EXPECT_EQ(r.ms().morph_light_slot, 0xffffffffu);
    // Freed on the 20th tick after the last firing one.
    EXPECT_EQ(red[19], rf(0.05f).bits);
    EXPECT_EQ(red[20], red[19]);
}

TEST(MorphRayFlow, HoldingAnotherItemPutsTheBeamOut) {
    MrtRig r;
    r.hold(true);
    r.run();
    r.hero.equipment.gadget_loops[5].active = 1;
    r.guns.stop_items_not_held(r.hero, r.svc);
    EXPECT_EQ(r.ms().morph_beam.active, 1u);  // still held
    // Only the id changes. The first stop call, made with the ray still in hand, had to leave the
    // beam alone.
    r.hero.held_item_id = 15;
    r.guns.stop_items_not_held(r.hero, r.svc);
    EXPECT_EQ(r.ms().morph_beam.active, 0u);
    EXPECT_EQ(r.ms().morph_beam.ended, 1);
    EXPECT_EQ(r.ms().target_held, 0u);
    EXPECT_EQ(r.ms().morph_firing, 0);
    EXPECT_EQ(r.svc.freed(), std::vector<uint32_t>{0});
    EXPECT_EQ(r.hero.equipment.gadget_sound_queue.back(), (GadgetSoundCommand{6, 0, 0, 5, 0, 0, 0}));
    // Once out it is not put out again.
    const size_t queued = r.hero.equipment.gadget_sound_queue.size();
    r.guns.stop_items_not_held(r.hero, r.svc);
    EXPECT_EQ(r.hero.equipment.gadget_sound_queue.size(), queued);
    EXPECT_EQ(r.svc.freed().size(), 1u);
}

// Fire held ticks 1..30 (a morph on tick 20, then the second enemy), let go
// for 15, held again 46..80; the second enemy steps in on tick 10.
struct MrtRun {
    // Held by pointer because the rig can be neither copied nor moved, while the run has to be
    // returned from `mrt_build`.
    std::unique_ptr<MrtRig> rig;
};

MrtRun mrt_build(uint8_t gold) {
    MrtRun b{std::make_unique<MrtRig>()};
    b.rig->hero.equipment.aim.item_upgrade[kMorphRayItem] = gold;
    b.rig->wall_x = 15.0f;
    // In the table from the start but not among the target rows until tick 10. Its resistance of
    // 1.5 takes 30 plain drains, more than the first hold has left after the first morph, and
    // letting go drops the target, so its morph falls in the second hold of 35 ticks.
    b.rig->mobys.records[2] = mrt_enemy(15.0f, 20.5f, 30, 1.5f, 20);
    return b;
}

void mrt_tick(MrtRun& b, uint64_t t) {
    MrtRig& r = *b.rig;
    r.hold((t >= 1 && t <= 30) || (t >= 46 && t <= 80));
    if (t == 10) r.target_rows = {1, 2};
    // The recording neighbour changes nothing in the table, so the morphed enemy is given a dead
    // state here, before the next run; otherwise it would stay a candidate and be taken again.
    // Only the latest one needs it, as earlier ones were set already.
    if (!r.beam.morphs.empty()) r.mobys.records[r.beam.morphs.back().first].state = 254;
    r.run();
}

void mrt_digest(Digest& d, const MrtRun& b) {
    const MrtRig& r = *b.rig;
    const MorphState& s = r.hero.equipment.morph;
    // The seed is included so that a change in how many random numbers are drawn shows up even
    // when the visible state agrees. Adding, dropping or reordering fields here changes the pinned
    // values.
    d.add(s.target_held, s.target_index, s.morph_results, s.beam_origin, s.target_toughness, s.morph_left,
          s.retarget_timer, s.morph_progress, s.beam_yaw, s.beam_pitch, s.morph_light_slot, s.morph_light_timer,
          s.beam_pulse, s.beam_on, s.target_taken, s.morph_firing, s.morph_beam.active, s.morph_beam.frame,
          s.morph_beam.ended, s.morph_beam.gold_beam, r.seed, r.hero.equipment.gadget_sound_queue.size(),
          r.beam.restarts, r.beam.morphs.size(), r.beam.lengths.size());
    // The first tick runs with the button up, so there may be no beam step to read yet.
    if (!r.beam.lengths.empty()) d.add(r.beam.lengths.back(), r.beam.targets.back().present);
    for (const EffectSlot& l : r.svc.lights) d.add(l.in_use, l.payload);
}

// Looked up by name. The values hold only for the script in `mrt_build` and `mrt_tick` and the
// field order in `mrt_digest`; a change to any of these means pinning both rows again.
const GoldenDigests kMrtGoldens[] = {
    {"MorphRayFlow.Run", 120, 0x4dac260e8e45fa16, {0x4940bfb12624a651, 0x3ac02409d9865f32, 0xfa7c1cd6fc2171a5}},
    {"MorphRayFlow.GoldRun", 120, 0x48b58ec50cea818b, {0x4940bfb12624a651, 0x5c343ddff4e6cf9a, 0x9e001bf76d96a246}},
};

TEST(MorphRayFlow, TwoHeldRunsAndTheirMorphsArePinned) {
    for (const uint8_t gold : {0, 1}) {
        const auto build = [gold] { return mrt_build(gold); };
        EXPECT_TRUE(runs_repeatably(build, mrt_tick, mrt_digest, 120));
        const std::vector<uint64_t> digests = run_headless(build, mrt_tick, mrt_digest, 120);
        EXPECT_TRUE(matches_golden(kMrtGoldens, gold ? "MorphRayFlow.GoldRun" : "MorphRayFlow.Run", digests));
        // The headless run hands back only digests, so the script is played once more on a rig
        // that can be looked into.
        MrtRun b = mrt_build(gold);
        for (uint64_t t = 0; t < 120; ++t) mrt_tick(b, t);
        // Both enemies morphed, each once.
        ASSERT_EQ(b.rig->beam.morphs.size(), 2u);
        EXPECT_EQ(b.rig->beam.morphs[0].first, 1u);
        EXPECT_EQ(b.rig->beam.morphs[1].first, 2u);
        // One light serves both holds: the 15 ticks between them are fewer than the 20 it needs to
        // fade, so it is freed only once, on tick 100, 20 ticks after the last firing tick and
        // well before the run ends.
        EXPECT_EQ(b.rig->svc.freed().size(), 1u);
    }
}

}  // namespace
}  // namespace qz::game::test
