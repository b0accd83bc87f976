// The pod launcher and its pods: the brood cleared at start, the cap on brood
// plus pods, the landing spots (ring, listed cuboids, nearest the hero), the
// ballistic launch, a pod that never lands, a landed pod with and without a
// dead brood member, the launcher's destruction, and a headless run, pinned.
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/zaduvo/timed_switch.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/shape_records.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace tsl = timed_switch_launcher_pvar;
namespace tsd = timed_switch_pod_pvar;

// Slots 1 to 4 of the moby table are fixed by hand here. References kept in pvars are stored as
// slot + 1, so 0 can stand for "none"; the rig's pod_at writes them that way.
constexpr uint64_t kPlLauncher = 1;
constexpr uint16_t kPlBroodClass = 101;
constexpr uint8_t kPlBrood = 4;
constexpr std::array<uint64_t, 3> kPlBroodSlots{2, 3, 4};

// A cuboid around (cx, cy, cz) with half-axes (2, 0, 0) and (0, 3, 0), the
// centre's fourth lane w.
formats::ShapeRecord pl_cuboid(float cx, float cy, float cz, float w) {
    // The record is filled by byte offset. Offsets 0, 20 and 40 are the diagonal of a matrix with
    // 16-byte rows, and 48 to 60 are its fourth row, the centre.
    formats::ShapeRecord r{};
    const auto put = [&](size_t at, float v) { test::put_shape_float(r, at, v); };
    put(0, 2.0f);
    put(20, 3.0f);
    put(40, 0.5f);
    put(48, cx);
    put(52, cy);
    put(56, cz);
    put(60, w);
    // The diagonal at 64, 84 and 104 holds the reciprocals of the half-axes (1/2, 1/3, 1/0.5), so
    // it has to change together with the values above.
    put(64, 0.5f);
    put(84, 1.0f / 3.0f);
    put(104, 2.0f);
    return r;
}

// A launcher at (100, 100, 20) over a floor at 18, with a brood group of
// three dead creatures, the hero (its target) 8 away, and two cuboids in the
// level's list (the launcher names none until a case does).
struct PodLauncherRig {
    test::MobyRunLevel level;
    uint64_t frame = 1;
    explicit PodLauncherRig(uint64_t free_slots = 30, float centre_w = 0.0f)
        : level(test::MobyRunLevel::plain(6, free_slots)) {
        auto shapes = std::make_shared<formats::LevelShapes>();
        // Index 0 lies 12 from the hero at (108, 100) and index 1 about 31 from him, so a
        // nearest-the-hero choice between the two has one clear answer.
        shapes->cuboids = {pl_cuboid(120, 100, 20, centre_w), pl_cuboid(100, 130, 20, centre_w)};
        auto record = std::make_shared<SharedLevelRecord>();
        record->shapes = shapes;
        level.game.shared_level_record = record;
        test::LevelBuilder floor;
        floor.floor(22, 31, 22, 34, 18.0, 31);
        level.world->level = floor.build();
        // The pod's template scale matters to the tests: a launched pod is expected at 0.3 of it,
        // 0.6. The brood template below has no update set.
        level.classes->templates[kTimedSwitchPodClass] = MobySpawnTemplate{.has_update = 1, .scale = f(2.0f)};
        level.classes->templates[kPlBroodClass] = MobySpawnTemplate{.scale = f(1.0f)};
        level.game.groups.groups.resize(8);
        // The group lists the same slots as kPlBroodSlots; both must change together, since the
        // launcher finds its brood through the group while the tests go through the array.
        level.game.groups.groups[kPlBrood] = std::vector<uint16_t>{2, 3, 4};
        MobyRecord& l = level.table.records[kPlLauncher];
        l.class_id = kTimedSwitchLauncherClass;
        // State 1 is past the start step, so the brood set up below is left as it is. A case that
        // wants the start sets the state back to 0.
        l.state = 1;
        l.position = {f(100.0f), f(100.0f), f(20.0f), f(0.0f)};
        // The block has to be full length before the setters below write into it; a launcher with
        // even one byte less does nothing.
        l.pvars.assign(tsl::kBlock, 0);
        set_f(tsl::kHealth, 10.0f);
        set_f(tsl::kRange, 30.0f);
        set32(tsl::kTargetClass, -1);
        set32(tsl::kRegion, -1);
        set16(tsl::kPeriod, 10);
        set8(tsl::kMaximum, 3);
        set32(tsl::kBrood, kPlBrood);
        // The four cuboid entries are 32-bit indices into the level's list, and -1 marks an unused
        // one. With all four unused the landing spots come from the ring around the launcher.
        for (uint64_t k = 0; k < 4; ++k) set32(tsl::kCuboids + 4 * k, -1);
        for (uint64_t s : kPlBroodSlots) {
            level.table.records[s].class_id = kPlBroodClass;
            level.table.records[s].state = moby_state::kDormant;  // dead
            level.table.records[s].scale = f(1.0f);
        }
        level.hero.position = {f(108.0f), f(100.0f), f(20.0f), f(0.0f)};
        level.view_position = level.hero.position;
        // The hero's moby as the target the launcher keeps following.
        set32(tsl::kTargetIndex, 1);
    }
    // The slot defaults to the launcher. The setters below take no slot at all and write to the
    // launcher's block, even in the pod tests.
    MobyRecord& m(uint64_t slot = kPlLauncher) { return level.table.records[slot]; }
    void set_f(uint64_t at, float v) { pvar_write_f32(level.table, kPlLauncher, at, f(v)); }
    void set32(uint64_t at, int32_t v) { pvar_write_u32(level.table, kPlLauncher, at, static_cast<uint32_t>(v)); }
    void set16(uint64_t at, int16_t v) { pvar_write_u16(level.table, kPlLauncher, at, static_cast<uint16_t>(v)); }
    void set8(uint64_t at, uint8_t v) { pvar_write_u8(level.table, kPlLauncher, at, v); }
    uint8_t u8(uint64_t at, uint64_t slot = kPlLauncher) { return m(slot).pvars[at]; }
    // Pods are not updated here, so each keeps the velocity and life it was launched with. The
    // landing-spot tests depend on that when they work back from velocity to distance.
    void tick_launcher() {
        ServicesContext ctx = level.context(frame++);
        timed_switch_launcher_update(ctx, kPlLauncher);
    }
    // The launcher and every live pod, in slot order.
    void tick() {
        // The launcher goes first, so a pod it launches is already updated in the same tick. Both
        // updates share one context and therefore one frame number.
        ServicesContext ctx = level.context(frame++);
        timed_switch_launcher_update(ctx, kPlLauncher);
        for (uint64_t s = 0; s < level.table.records.size(); ++s) {
            const MobyRecord& r = level.table.records[s];
            if (r.class_id == kTimedSwitchPodClass && r.state < moby_state::kDormant) timed_switch_pod_update(ctx, s);
        }
    }
    // A pod counts as live while its state is below dormant, so a removed pod whose record still
    // carries the pod class is left out.
    std::vector<uint64_t> pods() {
        std::vector<uint64_t> out;
        for (uint64_t i = 0; i < level.table.records.size(); ++i) {
            const MobyRecord& r = level.table.records[i];
            if (r.class_id == kTimedSwitchPodClass && r.state < moby_state::kDormant) out.push_back(i);
        }
        return out;
    }
    Ps2Vec velocity(uint64_t pod) { return pvar_read_vec4(level.table, pod, tsd::kVelocity); }
    // A pod of the launcher's own in slot k, placed by hand.
    uint64_t pod_at(uint64_t slot, uint64_t k, std::array<float, 3> at, uint8_t state) {
        MobyRecord& p = level.table.records[slot];
        p.class_id = kTimedSwitchPodClass;
        p.state = state;
        p.position = {f(at[0]), f(at[1]), f(at[2]), f(0.0f)};
        p.scale = f(2.0f);
        p.pvars.assign(128, 0);
        // The link runs both ways: the pod names its launcher and its index k, and the launcher's
        // entry k names the pod. For slot 10 and k = 5, the value 11 goes to kSlots + 20. With one
        // half missing, the freeing of the entry could not be tested.
        pvar_write_u32(level.table, slot, tsd::kLauncher, kPlLauncher + 1);
        pvar_write_u16(level.table, slot, tsd::kLife, 500);
        pvar_write_u8(level.table, slot, tsd::kSlot, static_cast<uint8_t>(k));
        set32(tsl::kSlots + 4 * k, static_cast<int32_t>(slot + 1));
        return slot;
    }
};

float pl_flat(const Ps2Vec& v) { return std::hypot(v.x.to_host(), v.y.to_host()); }

TEST(TimedSwitchLauncher, StartDespawnsTheLivingBrood) {
    PodLauncherRig r;
    // State 0 makes the next update run the start step. Slots 2 and 4 are given different living
    // states, while slot 3 is dead already and has to stay so.
    r.m().state = 0;
    r.m(2).state = 1;
    r.m(4).state = 3;
    r.tick_launcher();
    EXPECT_EQ(r.m().state, 1);
    for (uint64_t s : kPlBroodSlots) EXPECT_GE(r.m(s).state, moby_state::kDormant) << s;
}

TEST(TimedSwitchLauncher, BroodPlusPodsCapTheLaunches) {
    struct Case {
        const char* what;
        int living;
        int pods;
        bool launches;
    };
    // The rig's maximum is 3, so two living and one pod reach it just as three living do. The
    // launching cases also show that the first launch comes on the first tick, without waiting out
    // the period of 10.
    const Case cases[] = {
        {"two living and one pod: at the maximum", 2, 1, false},
        {"three living", 3, 0, false},
        {"two living", 2, 0, true},
        {"none", 0, 0, true},
        {"twenty pods fill every slot", 0, 20, false},
    };
    for (const Case& c : cases) {
        PodLauncherRig r(40);
        // With the maximum at 50 the cap cannot be what stops the launch; only the twenty occupied
        // pod entries can.
        if (c.pods == 20) r.set8(tsl::kMaximum, 50);
        for (int i = 0; i < c.living; ++i) r.m(kPlBroodSlots[size_t(i)]).state = 1;
        // Twenty pods take table slots 10 to 29, hence the larger table asked for above. They hang
        // at height 40 and are not updated in this test.
        for (int i = 0; i < c.pods; ++i) r.pod_at(10 + uint64_t(i), uint64_t(i), {100.0f, 100.0f, 40.0f}, 0);
        const size_t before = r.pods().size();
        r.tick_launcher();
        EXPECT_EQ(r.pods().size() > before, c.launches) << c.what;
        // The count includes a pod launched in this very tick: two living and no pods give 3
        // afterwards, while two living and one pod stay at 3.
        EXPECT_EQ(r.u8(tsl::kCount), c.living + c.pods + (c.launches ? 1 : 0)) << c.what;
    }
}

TEST(TimedSwitchLauncher, RingSpotsLieWithinThreeOfTheLauncher) {
    // All four cuboids -1 and a range of 2.0: the ring's radius is 3.0, the
    // launch speed 0.01 x the distance, so the landing spot is |v.xy| x 100
    // away (the ground probe finds nothing in the empty world).
    PodLauncherRig r(40);
    r.set_f(tsl::kRange, 2.0f);
    r.set8(tsl::kMaximum, 20);
    // A period of 1 fills the pod entries quickly, so the random spots get enough samples for the
    // check on the farthest one.
    r.set16(tsl::kPeriod, 1);
    for (int i = 0; i < 200; ++i) r.tick_launcher();
    const std::vector<uint64_t> pods = r.pods();
    ASSERT_GE(pods.size(), 10u);
    float far = 0.0f;
    for (uint64_t p : pods) {
        // Dividing the flat speed by the launch factor gives back the distance: 0.03 a tick means
        // a spot 3.0 away. The small excess allowed below covers rounding.
        const float d = pl_flat(r.velocity(p)) / 0.010000001f;
        EXPECT_LE(d, 3.0001f) << p;
        far = std::max(far, d);
        EXPECT_FLOAT_EQ(r.m(p).scale.to_host(), 0.6f) << "0.3 of the template's 2.0";
        EXPECT_EQ(pvar_read_u16(r.level.table, p, tsd::kLife), 500);
        EXPECT_EQ(r.m(p).activation_distance, 255);
        EXPECT_EQ(r.m(p).spawn_mark, 64) << "its draw distance";
        EXPECT_NE(r.m(p).render_word, 64u) << "its light word is not the draw distance";
    }
    // Without this check, spots confined to the range of 2.0 would also pass the upper bound of
    // 3.0.
    EXPECT_GT(far, 2.0f) << "beyond the range of 2.0";
}

TEST(TimedSwitchLauncher, ListedCuboidsTakeTheLandingSpots) {
    struct Case {
        const char* what;
        uint8_t nearest;
        std::array<int32_t, 4> cuboids;
        std::array<float, 2> centre;  // every spot within (2, 3) of it
    };
    // In the second case both real cuboids are listed, farther one first, along with an unused
    // entry and index 7, which lies outside the list of two. Cuboid 0 must win by distance and not
    // by its place in the list.
    const Case cases[] = {
        {"random, one listed", 0, {-1, -1, 1, -1}, {100.0f, 130.0f}},
        {"nearest the hero", 1, {1, 0, -1, 7}, {120.0f, 100.0f}},
    };
    for (const Case& c : cases) {
        PodLauncherRig r(40, 7.0f);
        r.set8(tsl::kNearest, c.nearest);
        r.set8(tsl::kMaximum, 20);
        for (uint64_t k = 0; k < 4; ++k) r.set32(tsl::kCuboids + 4 * k, c.cuboids[k]);
        for (int i = 0; i < 120; ++i) r.tick_launcher();
        const std::vector<uint64_t> pods = r.pods();
        ASSERT_GE(pods.size(), 5u) << c.what;
        for (uint64_t p : pods) {
            const Ps2Vec v = r.velocity(p);
            // The landing spot is the launcher's position plus the velocity over the launch
            // factor. A y velocity of 0.3 gives 100 + 30 = 130, the centre of cuboid 1.
            const float x = 100.0f + v.x.to_host() / 0.010000001f, y = 100.0f + v.y.to_host() / 0.010000001f;
            EXPECT_LE(std::abs(x - c.centre[0]), 2.01f) << c.what;
            EXPECT_LE(std::abs(y - c.centre[1]), 3.01f) << c.what;
            EXPECT_EQ(v.w.to_host(), 7.0f) << c.what << ": the centre's fourth lane rides along";
        }
    }
}

TEST(TimedSwitchLauncher, TheLaunchSpeedMeetsTheLandingHeight) {
    // z(T) = vz T - g T^2 / 2 reaches the height change after the flight time
    // T = flat / speed, in plain double arithmetic.
    struct Case {
        float flat, speed, dz;
    };
    // The cases cover a level, a falling and a rising flight. The second one lasts 20 / 0.2 = 100
    // ticks and has to end 5 below its start.
    for (const Case c : {Case{3.0f, 0.03f, 0.0f}, Case{20.0f, 0.2f, -5.0f}, Case{8.0f, 0.09f, 4.0f}}) {
        const double vz = timed_switch_launch_vz(f(c.flat), f(c.speed), f(c.dz)).to_host();
        const double t = double(c.flat) / double(c.speed);
        const double z = vz * t - 0.5 * double(kTimedSwitchPodGravity) * t * t;
        EXPECT_NEAR(z, c.dz, 1e-3) << c.flat;
    }
    // With no flat distance the flight time is 0 and no vertical speed could reach the height, so
    // the answer is 0 instead of the result of a division by zero.
    EXPECT_EQ(timed_switch_launch_vz(f(0.0f), f(0.03f), f(2.0f)).to_host(), 0.0f) << "no flight time";
}

TEST(TimedSwitchPod, NeverLandingItShrinksAfter500TicksRevivingNobody) {
    PodLauncherRig r;
    r.m().state = 3;  // the launcher does nothing
    // The pod starts far off the floor's area and high up, so it meets no ground before its life
    // of 500 runs out.
    const uint64_t pod = r.pod_at(10, 5, {300.0f, 300.0f, 450.0f}, 0);
    for (int i = 0; i < 499; ++i) r.tick();
    EXPECT_EQ(r.m(pod).state, 0);
    r.tick();
    EXPECT_EQ(r.m(pod).state, 2) << "life over";
    int shrinking = 0;
    // The bound of 200 turns a pod that is not removed into a failed check instead of an endless
    // loop.
    while (r.m(pod).state == 2 && shrinking < 200) {
        r.tick();
        ++shrinking;
    }
    EXPECT_GE(r.m(pod).state, moby_state::kDormant) << "removed";
    EXPECT_GT(shrinking, 10);
    // Offset 20 is entry 5 of the 4-byte slot entries, the k given to pod_at. An entry left set
    // would keep counting against the launcher's room for pods.
    EXPECT_EQ(pvar_read_u32(r.level.table, kPlLauncher, tsl::kSlots + 20), 0u) << "its slot freed";
    for (uint64_t s : kPlBroodSlots) EXPECT_GE(r.m(s).state, moby_state::kDormant) << s;
}

TEST(TimedSwitchPod, LandedPodRevivesADeadMemberAndWaitsForItToGrow) {
    struct Case {
        const char* what;
        bool dead_member;
        uint8_t grow;
        bool waits;
    };
    const Case cases[] = {
        {"no dead member: removed once shrunk", false, 1, false},
        {"a dead member, growing: waits for it", true, 1, true},
        {"a dead member, not growing: removed once shrunk", true, 0, false},
    };
    for (const Case& c : cases) {
        PodLauncherRig r;
        r.m().state = 3;
        // With every member living there is nobody to revive, so the pod's creature reference has
        // to stay 0.
        if (!c.dead_member)
            for (uint64_t s : kPlBroodSlots) r.m(s).state = 1;
        // State 1 is a pod that has reached the ground. It is placed at height 20, so the tick
        // must also settle it onto the floor at 18.
        const uint64_t pod = r.pod_at(10, 0, {100.0f, 100.0f, 20.0f}, 1);
        pvar_write_u8(r.level.table, pod, tsd::kGrow, c.grow);
        r.tick();
        EXPECT_EQ(r.m(pod).state, 2) << c.what;
        EXPECT_FLOAT_EQ(r.m(pod).position.z.to_host(), 18.2f) << c.what << ": 0.2 over the floor";
        const uint32_t creature = pvar_read_u32(r.level.table, pod, tsd::kCreature);
        EXPECT_EQ(creature != 0, c.dead_member) << c.what;
        // Shrinking by 5% a tick from 2.0 passes 0.1 after 59 ticks.
        int ticks = 0;
        // The loop may wait for the pod count to change because the launcher, in state 3, sends
        // out no new pod to replace this one.
        while (r.pods().size() == 1 && ticks < 400) {
            r.tick();
            ++ticks;
        }
        // Shrinking alone takes 59 ticks, so 62 leaves little slack for a pod that does not wait,
        // and more than 70 can only come from waiting. The rig runs no update for the creature, so
        // the wait has to end through the launcher's or the pod's own update.
        if (c.waits)
            EXPECT_GT(ticks, 70) << c.what;
        else
            EXPECT_LE(ticks, 62) << c.what;
        EXPECT_TRUE(r.pods().empty()) << c.what;
    }
}

TEST(TimedSwitchLauncher, HitsCostHealthAndTheLastOneDestroysIt) {
    PodLauncherRig r;
    r.m().state = 3;
    r.set_f(tsl::kHealth, 3.0f);
    DamageRecord d;
    d.source_kind = 0;
    d.target = kPlLauncher;
    d.hit_kind = 0x800000;
    d.strength = f(20.0f);
    r.level.game.damage_table.records[3] = d;
    // The launcher finds its hit through this index into the damage table, so it has to match the
    // record filled above. A strength of 20 against a health of 3 makes this first hit the last
    // one.
    r.m().damage_slot = 3;
    r.tick_launcher();
    EXPECT_GE(r.m().state, moby_state::kRemovedStatic) << "exploded and removed in the tick of the hit";
    EXPECT_EQ(r.u8(tsl::kFlashStrength), 120);
    int pieces = 0;
    for (const MobyRecord& m : r.level.table.records)
        if (m.class_id >= 1733 && m.class_id <= 1735 && m.state < moby_state::kDormant) ++pieces;
    EXPECT_EQ(pieces, 3);
}

TEST(TimedSwitchLauncher, ShortBlockDoesNothing) {
    PodLauncherRig r;
    r.m().pvars.resize(tsl::kBlock - 1);
    // An unchanged seed shows that the update stopped before drawing a random number. With a full
    // block this same rig would launch a pod on its first tick.
    const uint32_t seed = r.level.seed;
    r.tick_launcher();
    EXPECT_EQ(r.level.seed, seed);
    EXPECT_TRUE(r.pods().empty());
}

// ---- Headless ----------------------------------------------------------------------

// 2,000 ticks: the launcher keeps three creatures alive on a floor at 18
// (a cuboid listed), and every 250 ticks the living brood is killed.
struct PodLauncherRun {
    PodLauncherRig rig{40};
    uint64_t revived = 0;
    PodLauncherRun() {
        // Offset 8 is the third cuboid entry; it names cuboid 0, and the other three stay at -1.
        rig.set32(tsl::kCuboids + 8, 0);
        rig.set8(tsl::kGrow, 1);
        rig.set16(tsl::kPeriod, 30);
    }
    void tick(uint64_t t) {
        // The kills fall on ticks 249, 499 and so on up to 1999, before the update, so the
        // launcher sees the dead brood in the same tick. The last kill comes on the final tick and
        // leaves no time for a new brood.
        if (t % 250 == 249)
            for (uint64_t s : kPlBroodSlots) rig.m(s).state = moby_state::kDormant;
        rig.tick();
        for (uint64_t s : kPlBroodSlots) {
            MobyRecord& m = rig.m(s);
            // State 0 marks a creature just revived. Moving it to 1 at once keeps it from being
            // counted again on the next tick.
            if (m.state == 0) {
                m.state = 1;  // a revived creature stands
                ++revived;
            }
        }
    }
};

void pod_launcher_digest(Digest& d, const std::unique_ptr<PodLauncherRun>& r) {
    // What is added here, and in which order, decides the pinned values; any change to it needs
    // new ones. The seed at the end exposes an extra or missing random draw even when the records
    // agree.
    for (const MobyRecord& m : r->rig.level.table.records) d.add(m.state, m.class_id, m.position, m.scale, m.pvars);
    d.add(static_cast<uint64_t>(r->rig.level.game.moby_events.size()));
    d.add(r->rig.level.seed);
}

// The name is the key that the test passes to matches_golden, so the two strings must stay equal.
const test::GoldenDigests kPodLauncherGoldens[] = {
    {"TimedSwitchLauncher", 2000, 0xb88c8d07aa94b257,
     {0xf1107e65de598c5a, 0xe4f43d72ddc0da11, 0x7fc63001d9ce0fbe, 0x093015e33e8fbe58, 0xac6a88ab786f525a,
      0x884cca8aee110dd6, 0xef72e9d590319da9, 0xd39487965368b172, 0x36c60b59c1d46677, 0x6c76dd0e8963300e,
      0x9628512a954a1152, 0x7c72ad431d2b2495, 0x6d0930a59a41efec, 0x0723dc6a3fbabf2d, 0x75d9821d95776841,
      0x791fbbd0f97c7bb4, 0x5bc037ab594713e2, 0xb9d33c68a043fc3e, 0x63e312762ebe3392, 0xa4fe429b84243684,
      0x63d881ea09389c96, 0x77096c646d393341, 0x93ecb2a0c8d9d56f, 0x9adf93e7a7c28a30, 0x37558b927d439db3,
      0x37405da80c8d53be, 0xa84fc05b901b5d1b, 0x55c8674ad4ab315b, 0x9c0fa9534cb2b156, 0x022090c50e67aa05,
      0x31718db8427ff49a, 0x1c0a17b76da03876, 0x7cdf2c356953cc0b, 0xe7ffb5d84764f204, 0x78a3c8aac52ca7c3}},
};

TEST(TimedSwitchLauncherHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<PodLauncherRun>(); };
    const auto tick = [](std::unique_ptr<PodLauncherRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, pod_launcher_digest, 2000);
    // The second run starts from a newly built rig, so state carried over from one run to the next
    // would show up as a difference.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, pod_launcher_digest, 2000)));
    EXPECT_TRUE(test::matches_golden(kPodLauncherGoldens, "TimedSwitchLauncher", digests));
    // A run in which nothing moves would also be repeatable; the number of distinct digests rules
    // that out.
    EXPECT_GT(test::distinct_digests(digests), 1500u);
    // The digests do not carry the count of revivals, so the scenario is run once more directly.
    // The brood starts dead, so its first revival counts as well.
    auto run = build();
    for (uint64_t t = 0; t < 2000; ++t) run->tick(t);
    EXPECT_GE(run->revived, 15u) << "the brood is revived again after most of the eight kills";
}

}  // namespace
}  // namespace qz::game
