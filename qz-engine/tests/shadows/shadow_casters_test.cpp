// The caster selection and the frame's volume list: the routines' operations
// as tables, and update_shadow_volumes over a small world (a moby table of
// spheres on a floor, a camera looking at them).
#include "qz-engine/src/shadows/shadow_casters.hpp"

#include <cmath>
#include <functional>
#include <limits>

#include <gtest/gtest.h>

#include "platform/src/math.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/moby_anim/moby_anim.hpp"
#include "qz-engine/src/shadows/scene_presence.hpp"
#include "qz-engine/src/shadows/shadow_volume.hpp"
#include "qz-engine/src/world/tie_lod.hpp"
#include "qz-formats/src/moby/moby_class.hpp"
#include "qz-formats/tests/support/moby_encode.hpp"

namespace qz::engine {
namespace {

using formats::Ps2Float;

TEST(ShadowCasters, FadeSizeCostNearAndJointCount) {
    struct Fade {
        uint8_t draw;
        int32_t near;
        uint16_t size;
    };
    const Fade fades[] = {{8, 0, 4096},     {8, 2048, 3072},  {1, 1000, 12},  {1, 1024, 0},
                          {0, 100, 4096},   {8, -2000, 4096}, {4, 4096, 0},   {20, 18000, 1240},
                          {255, 2147483647, 4096}};
    for (const Fade& f : fades) EXPECT_EQ(shadow_fade_size(f.draw, f.near), f.size) << int(f.draw) << " " << f.near;

    ShadowPrimitiveDef sphere, capsule;
    capsule.kind = 1;
    const ShadowPrimitiveDef two[] = {sphere, capsule};
    EXPECT_EQ(shadow_class_cost({}), 32u);
    EXPECT_EQ(shadow_class_cost(two), 32u + 32u + 48u);

    EXPECT_EQ(shadow_near(3e9f, 0.0f), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(shadow_near(-3e9f, 0.0f), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(shadow_near(NAN, 1.0f), 0);
    EXPECT_EQ(shadow_near(10.9f, 0.5f), 10);
    EXPECT_EQ(shadow_near(-10.9f, 0.5f), -11);

    ShadowPrimitiveDef far_joint = capsule;
    far_joint.joint_b = 9;
    ShadowPrimitiveDef negative = sphere;
    negative.joint = -1;
    struct Joints {
        std::vector<ShadowPrimitiveDef> defs;
        uint32_t class_joints;
        uint64_t n;
    };
    const Joints joints[] = {{{}, 5, 1},           {{sphere}, 5, 1},  {{far_joint}, 5, 5}, {{far_joint}, 20, 10},
                             {{negative}, 30, 30}, {{sphere}, 0, 1}};
    for (const Joints& j : joints) EXPECT_EQ(shadow_pose_joint_count(j.defs, j.class_joints), j.n);
}

TEST(ShadowCasters, BudgetTakesInSlotOrderUntilTheSumPasses8064) {
    struct Case {
        std::vector<uint64_t> costs;
        size_t taken;
    };
    const Case cases[] = {
        {{5000, 5000, 5000}, 2}, {{9000}, 1}, {{9000, 1}, 1}, {{8064, 1, 1}, 2}, {{8065, 1}, 1}, {{}, 0},
        {{64, 64, 64}, 3},
    };
    for (const Case& c : cases) {
        std::vector<ShadowCandidate> list;
        for (uint64_t cost : c.costs) list.push_back({list.size(), cost, 4096});
        EXPECT_EQ(shadow_budget_take(list), c.taken) << c.costs.size();
    }
}

TEST(ShadowCasters, TraceAndPerformanceLines) {
    EXPECT_EQ(shadow_trace_line(1, 0, 0xfff0, 0x1000, {9.88f, 10.24f, 1}, 28),
              "shadows: frame 1 moby 0 class -16 size 0x1000 slab [9.880, 10.240] dir 1 28 triangles\n");
    EXPECT_EQ(shadow_perf_line(0, 7380000, 16800), "shadows: collect 12.3 µs per frame, 28 triangles per frame (mean of 600)\n");
}

// ---- the system ------------------------------------------------------------

constexpr uint16_t kCasterClass = 100;

game::MobyRecord caster_moby(float x, float y) {
    game::MobyRecord m;
    m.state = 0;
    m.flags = 0x0400;
    m.always_active = 1;
    m.class_id = kCasterClass;
    m.spawn_mark = 64;
    m.scale = Ps2Float::from_host(1024.0f);
    m.position = {Ps2Float::from_host(x), Ps2Float::from_host(y), Ps2Float::from_host(10.0f), {}};
    m.bounds = {Ps2Float::from_host(x * 1024), Ps2Float::from_host(y * 1024), Ps2Float::from_host(10.5f * 1024),
                Ps2Float::from_host(512.0f)};
    for (size_t r = 0; r < 3; ++r) m.matrix[4 * r + r] = Ps2Float::from_host(1.0f);
    return m;
}

struct CasterRig {
    platform::World world;
    platform::Entity camera;

    explicit CasterRig(size_t mobys) {
        world.insert_resource(ShadowSettings{true, false});
        world.insert_resource(ShadowVolumes{});
        ShadowGame g;
        ShadowPrimitiveDef sphere;
        sphere.segments_a = 8;
        sphere.end_a = {0, 0, 0.5f, 0.5f};
        g.class_shadows[kCasterClass] = std::make_shared<const std::vector<ShadowPrimitiveDef>>(1, sphere);
        g.class_slots[kCasterClass] = 0;
        g.directions[0] = {0.14f, 0.0f, -0.99f, 0};
        g.directions[1] = {0.3f, 0.0f, -0.95f, 0};
        gameplay::Play play;
        for (size_t i = 0; i < mobys; ++i) {
            play.game.tick.mobys.records.push_back(caster_moby(float(i) * 2.0f - 4.0f, 20.0f));
            g.slabs[i] = {9.88f, 10.24f, 0};
        }
        play.hero_moby = 0;
        world.insert_resource(std::move(g));
        world.insert_resource(std::move(play));
        // At game (0, 0, 12), looking along game +y (render -z).
        camera = world.spawn();
        world.insert(camera, ShadowCamera{});
        world.insert(camera, platform::Transform::from_translation({0.0f, 12.0f, 0.0f}));
    }
    ShadowGame& game() { return *world.resource_mut<ShadowGame>(); }
    gameplay::Play& play() { return *world.resource_mut<gameplay::Play>(); }
    const ShadowVolumes& volumes() { return *world.resource<ShadowVolumes>(); }
    std::set<uint64_t> run() {
        update_shadow_volumes(world);
        return volumes().casters;
    }
};

TEST(ShadowCasters, EveryEligibleMobyCastsASphereOf28Triangles) {
    CasterRig rig(3);
    EXPECT_EQ(rig.run(), (std::set<uint64_t>{0, 1, 2}));
    ASSERT_EQ(rig.volumes().vertex_count(), 3u * 28 * 3);
    // Renderer axes: height is y, between the slab's two planes; game y is -z.
    for (const ShadowVertex& v : *rig.volumes().vertices) {
        EXPECT_TRUE(v[1] == 9.88f || v[1] == 10.24f) << v[1];
        EXPECT_NEAR(v[2], -20.0f, 1.0f);
    }
    EXPECT_FALSE(rig.volumes().debug);
    rig.world.resource_mut<ShadowSettings>()->debug = true;
    rig.run();
    EXPECT_TRUE(rig.volumes().debug) << "debug copied from the settings";
}

TEST(ShadowCasters, SelectionEdgeCases) {
    struct Case {
        const char* what;
        std::function<void(CasterRig&)> edit;
        std::set<uint64_t> casters;
    };
    const Case cases[] = {
        {"as built", [](CasterRig&) {}, {0, 1, 2}},
        {"direction 2 stays zero", [](CasterRig& r) { r.game().slabs[1].dir = 2; }, {0, 2}},
        {"direction 3 stays zero", [](CasterRig& r) { r.game().slabs[1].dir = 3; }, {0, 2}},
        {"direction 7 is direction 0", [](CasterRig& r) { r.game().slabs[1].dir = 7; }, {0, 1, 2}},
        {"direction 1", [](CasterRig& r) { r.game().slabs[1].dir = 1; }, {0, 1, 2}},
        {"no slab", [](CasterRig& r) { r.game().slabs[1].top = 0; }, {0, 2}},
        {"no slab entry", [](CasterRig& r) { r.game().slabs.erase(2); }, {0, 1}},
        {"flag 0x0400 clear", [](CasterRig& r) { r.play().game.tick.mobys[1].flags = 0; }, {0, 2}},
        {"flag 0x0800 set", [](CasterRig& r) { r.play().game.tick.mobys[1].flags |= 0x0800; }, {0, 2}},
        {"flag 0x0080 set", [](CasterRig& r) { r.play().game.tick.mobys[1].flags |= 0x0080; }, {0, 2}},
        {"flag 0x0001 set", [](CasterRig& r) { r.play().game.tick.mobys[1].flags |= 0x0001; }, {0, 2}},
        {"not drawn", [](CasterRig& r) { r.play().game.tick.mobys[1].always_active = 0; }, {0, 2}},
        {"slot free", [](CasterRig& r) { r.play().game.tick.mobys[1].state = 253; }, {0, 2}},
        {"slot state 252 still casts", [](CasterRig& r) { r.play().game.tick.mobys[1].state = 252; }, {0, 1, 2}},
        {"class without a shadow", [](CasterRig& r) { r.play().game.tick.mobys[1].class_id = 7; }, {0, 2}},
        {"draw distance 0", [](CasterRig& r) { r.play().game.tick.mobys[1].spawn_mark = 0; }, {0, 2}},
        // The view cone: 20 units ahead, its edge lies 13.3 units to the
        // side (with the caster's radius); 12 units above the camera its
        // top is 9.8 units up.
        {"just inside the view cone's side",
         [](CasterRig& r) { r.play().game.tick.mobys[1] = caster_moby(12.4f, 20.0f); }, {0, 1, 2}},
        {"just beside the view cone",
         [](CasterRig& r) { r.play().game.tick.mobys[1] = caster_moby(14.3f, 20.0f); }, {0, 2}},
        {"a slab above the view cone", [](CasterRig& r) { r.game().slabs[1] = {30.0f, 30.36f, 0}; }, {0, 2}},
        {"a slab just under its top", [](CasterRig& r) { r.game().slabs[1] = {20.0f, 20.36f, 0}; }, {0, 1, 2}},
        // A slab far under the body: the volume's middle leans along the
        // light, 1.0 unit for direction 0 and 2.3 for direction 1, out of
        // the view cone for the latter.
        {"a low slab leaning along direction 0 stays in view",
         [](CasterRig& r) {
             r.play().game.tick.mobys[1] = caster_moby(11.5f, 20.0f);
             r.game().slabs[1] = {3.0f, 3.36f, 0};
         },
         {0, 1, 2}},
        {"a low slab leaning along direction 1 leaves the view",
         [](CasterRig& r) {
             r.play().game.tick.mobys[1] = caster_moby(11.5f, 20.0f);
             r.game().slabs[1] = {3.0f, 3.36f, 1};
         },
         {0, 2}},
        // 170 units ahead with a draw distance of 200: seen, but not past
        // the missile view's cap of 144.
        {"far ahead within its draw distance",
         [](CasterRig& r) {
             r.play().game.tick.mobys[1] = caster_moby(0.0f, 170.0f);
             r.play().game.tick.mobys[1].spawn_mark = 200;
         },
         {0, 1, 2}},
        {"far ahead past the missile view's draw-distance cap",
         [](CasterRig& r) {
             r.play().game.tick.mobys[1] = caster_moby(0.0f, 170.0f);
             r.play().game.tick.mobys[1].spawn_mark = 200;
             missile_view_active.store(1);
         },
         {0, 2}},
        {"behind the camera",
         [](CasterRig& r) {
             r.play().game.tick.mobys[1].bounds.y = Ps2Float::from_host(-20.0f * 1024);
         },
         {0, 2}},
        {"hero hidden by the vendor",
         [](CasterRig& r) {
             const platform::Entity e = r.world.spawn();
             r.world.insert(e, VendorHidden{});
         },
         {1, 2}},
        {"hero in a scene with its actor flag",
         [](CasterRig& r) { r.world.insert_resource(ActiveScene{1, 0, {}, {}}); },
         {1, 2}},
        {"hero in a scene of actor mode 1",
         [](CasterRig& r) { r.world.insert_resource(ActiveScene{0, 1, {}, {}}); },
         {1, 2}},
        {"a scene without either keeps the hero",
         [](CasterRig& r) { r.world.insert_resource(ActiveScene{0, 2, {}, {}}); },
         {0, 1, 2}},
        {"a scene actor not drawn and simple still casts",
         [](CasterRig& r) {
             auto& m = r.play().game.tick.mobys[1];
             m.flags |= 0x0001;
             m.always_active = 0;
             r.world.insert_resource(ActiveScene{0, 0, {}, {{1, nullptr}}});
         },
         {0, 1, 2}},
        {"shadows off", [](CasterRig& r) { r.world.resource_mut<ShadowSettings>()->enabled = false; }, {}},
        {"no shadow state", [](CasterRig& r) { r.world.remove_resource<ShadowGame>(); }, {}},
        {"no play", [](CasterRig& r) { r.world.remove_resource<gameplay::Play>(); }, {}},
        {"no camera", [](CasterRig& r) { r.world.despawn(r.camera); }, {}},
    };
    for (const Case& c : cases) {
        CasterRig rig(3);
        rig.run();  // a frame with volumes first, so that the empty cases must clear them
        c.edit(rig);
        EXPECT_EQ(rig.run(), c.casters) << c.what;
        missile_view_active.store(0);
        EXPECT_EQ(rig.volumes().vertex_count(), c.casters.size() * 28 * 3) << c.what;
    }
}

TEST(ShadowCasters, CastersOutsideTheBudgetAreLeftOut) {
    CasterRig rig(2);
    ShadowPrimitiveDef capsule;
    capsule.kind = 1;
    capsule.segments_a = capsule.segments_b = 4;
    capsule.end_a = {0, 0, 0.5f, 0.3f};
    capsule.end_b = {0.5f, 0, 0.5f, 0.3f};
    // 32 + 168 * 48 = 8096: the first caster is taken, the second comes after 8096 > 8064.
    rig.game().class_shadows[kCasterClass] = std::make_shared<const std::vector<ShadowPrimitiveDef>>(168, capsule);
    EXPECT_EQ(rig.run(), (std::set<uint64_t>{0}));
}

// A caster that plays no sequence of its own is posed from the pose it
// blends from: the hero from his blend snapshot (his entry of the moby
// animation cache), any other moby from its class animation slot. The
// override pose moves joint 0, and with it the sphere, along game x.
TEST(ShadowCasters, ACasterWithoutASequenceIsPosedFromItsOverride) {
    formats::MobyFrame moved;
    moved.quaternions = {{0, 0, 0, 0x7FFF}};
    moved.translation_records = {{0x00, 0x10, 0, 0, 0, 0, 0, 0}};  // joint 0, x = 0x1000
    const auto cache = [](std::optional<formats::MobyFrame> hero_pose) {
        MobyAnim anim;
        anim.snapshots = {std::nullopt, std::move(hero_pose)};
        return anim;
    };
    struct Case {
        const char* what;
        std::function<void(CasterRig&)> edit;
        std::array<bool, 3> moved;  // each caster's volume
    };
    const Case cases[] = {
        {"no override anywhere", [](CasterRig&) {}, {false, false, false}},
        {"the hero's blend snapshot", [&](CasterRig& r) { r.world.insert_resource(cache(moved)); }, {true, false, false}},
        {"the hero playing a sequence of his own",
         [&](CasterRig& r) {
             r.world.insert_resource(cache(moved));
             r.play().game.tick.mobys[0].anim.current_sequence = 3;
         },
         {false, false, false}},
        {"no snapshot in his entry", [&](CasterRig& r) { r.world.insert_resource(cache(std::nullopt)); },
         {false, false, false}},
        {"his entry past the cache",
         [&](CasterRig& r) {
             r.world.insert_resource(cache(moved));
             r.play().hero_anim_entry = 2;
         },
         {false, false, false}},
        {"without his entry",
         [&](CasterRig& r) {
             r.world.insert_resource(cache(moved));
             r.play().hero_anim_entry.reset();
         },
         {false, false, false}},
        {"another moby's class slot",
         [&](CasterRig& r) { r.play().game.game.class_anim_slots = {moved, std::nullopt, moved}; },
         {false, false, true}},
        {"the hero's class slot is not his",
         [&](CasterRig& r) { r.play().game.game.class_anim_slots = {moved}; },
         {false, false, false}},
    };
    const auto block_x = [](const ShadowVolumes& v, size_t k) {
        float sum = 0;
        for (size_t i = k * 28 * 3; i < (k + 1) * 28 * 3; ++i) sum += (*v.vertices)[i][0];
        return sum / (28 * 3);
    };
    std::array<float, 3> still{};
    for (const Case& c : cases) {
        CasterRig rig(3);
        // The sphere one unit along its joint's x axis.
        ShadowPrimitiveDef sphere;
        sphere.segments_a = 8;
        sphere.end_a = {1.0f, 0, 0.5f, 0.5f};
        rig.game().class_shadows[kCasterClass] = std::make_shared<const std::vector<ShadowPrimitiveDef>>(1, sphere);
        auto pose = std::make_shared<formats::MobyBindPose>();
        pose->joint_count = 1;
        pose->joint_records = {{}};
        pose->joint_words = {0xFFFFFFFFu};
        LevelData level;
        level.class_data = {pose};
        rig.world.insert_resource(std::move(level));
        for (auto& m : rig.play().game.tick.mobys.records) m.anim.current_sequence = formats::kSnapshotSequence;
        rig.play().hero_anim_entry = 1;
        c.edit(rig);
        rig.run();
        ASSERT_EQ(rig.volumes().vertex_count(), 3u * 28 * 3) << c.what;
        for (size_t k = 0; k < 3; ++k) {
            const float x = block_x(rig.volumes(), k);
            if (c.what == cases[0].what) {
                // Unposed, the joint lies at the moby: the volume one unit
                // along x from it, leaning a little along the light.
                still[k] = x;
                EXPECT_NEAR(x - (float(k) * 2.0f - 4.0f), 1.09f, 0.02f) << "caster " << k;
            }
            if (c.moved[k])
                EXPECT_GT(x - still[k], 1.0f) << c.what << ": caster " << k;
            else
                EXPECT_EQ(x, still[k]) << c.what << ": caster " << k;
        }
    }
}

// A slab is set once its top is above 0: a top of exactly 0 (never set, or
// no ground under the hero) casts nothing, one just above it does. Seen
// from the floor's height, so that a slab round 0 lies in the view.
TEST(ShadowCasters, ASlabCastsOnlyWithItsTopAboveZero) {
    for (const float top : {0.0f, 0.001f}) {
        CasterRig rig(3);
        rig.world.insert(rig.camera, platform::Transform::from_translation({0.0f, 0.0f, 0.0f}));
        rig.game().slabs[1] = {-5.0f, top, 0};
        EXPECT_EQ(rig.run().count(1), top > 0.0f ? 1u : 0u) << "top " << top;
    }
}

// A class of one joint with two sequences of one frame: the joint at rest
// in sequence 0, turned a quarter turn about z in sequence 1.
std::shared_ptr<const formats::MobyBindPose> caster_two_sequence_class() {
    formats::test::ClassSpec spec;
    spec.joint_count = 1;
    spec.skeleton = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    spec.common = {{}};
    for (const std::array<int16_t, 4> turn : {std::array<int16_t, 4>{0, 0, 0, 0x7FFF}, {0, 0, 0x5A82, 0x5A82}}) {
        formats::test::FrameSpec frame;
        frame.quats = {turn};
        formats::test::SequenceSpec sequence;
        sequence.frames = {frame, frame};
        spec.sequences.push_back(sequence);
    }
    const std::vector<uint8_t> bytes = formats::test::encode_class(spec);
    auto parsed = formats::parse_moby_class(bytes);
    if (!parsed.ok()) return nullptr;
    auto sequences = formats::parse_moby_sequences(bytes, parsed->sequence_pointers);
    if (!sequences.ok()) return nullptr;
    return std::make_shared<const formats::MobyBindPose>(formats::moby_class_bind_pose(*parsed, std::move(*sequences)));
}

// The hero's layers pose his joints and no one else's: with every caster
// playing sequence 0, a layer of weight 1 that lays frame 0 of sequence 1
// (the joint turned) over joint 0 moves the hero's volume; the other
// casters, of the same class, keep theirs.
TEST(ShadowCasters, TheHerosLayersPoseHimAlone) {
    const auto cls = caster_two_sequence_class();
    ASSERT_NE(cls, nullptr);
    const auto sums = [&](bool layer) {
        CasterRig rig(3);
        // The sphere one unit along its joint's x axis.
        ShadowPrimitiveDef sphere;
        sphere.segments_a = 8;
        sphere.end_a = {1.0f, 0, 0.5f, 0.5f};
        rig.game().class_shadows[kCasterClass] = std::make_shared<const std::vector<ShadowPrimitiveDef>>(1, sphere);
        LevelData level;
        level.class_data = {cls};
        rig.world.insert_resource(std::move(level));
        for (auto& m : rig.play().game.tick.mobys.records) m.anim.current_sequence = 0;
        if (layer) {
            gameplay::Play& play = rig.play();
            play.item_classes = gameplay::ItemClassTable{};
            play.hero_anim.kept_sequences[0] = std::vector<uint8_t>{0};
            game::ItemLayer& l = play.game.tick.hero.item_layers[0];
            l.state = 0;
            l.joint_list = 12;
            l.weight = Ps2Float::from_host(1.0f);
            l.from_seq = l.to_seq = 1;
        }
        rig.run();
        std::array<float, 3> out{};
        if (rig.volumes().vertex_count() != 3u * 28 * 3) {
            ADD_FAILURE() << "layer " << layer << ": " << rig.volumes().vertex_count() << " vertices";
            return out;
        }
        for (size_t k = 0; k < 3; ++k)
            for (size_t i = k * 28 * 3; i < (k + 1) * 28 * 3; ++i) out[k] += (*rig.volumes().vertices)[i][0];
        return out;
    };
    const std::array<float, 3> still = sums(false), laid = sums(true);
    // Turned about z the sphere goes from one unit along x to one along y.
    EXPECT_LT(laid[0], still[0] - 28 * 3 * 0.5f) << "the hero's layer turns his joint";
    EXPECT_EQ(laid[1], still[1]);
    EXPECT_EQ(laid[2], still[2]);
}

}  // namespace
}  // namespace qz::engine
