// The hero's items in the frame: the set-up once per level (and again after
// a level change), the switch, the placement after every fixed step from a
// recording game-state fake, the once-per-pass animation, the guard that
// keeps unshown items hidden, the clean-up, and a headless run of 120 fixed
// steps whose digests repeat and are pinned.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/src/app.hpp"
#include "platform/src/visibility.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/level/level_switch.hpp"
#include "qz-engine/src/schedule/system_labels.hpp"
#include "qz-engine/src/moby_anim/moby_anim.hpp"
#include "qz-engine/src/moby_attach/attach_plugin.hpp"
#include "qz-engine/src/moby_render/moby_occlusion.hpp"
#include "qz-engine/tests/support/attach_level.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-game/src/core/digest.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moved_joint_class.hpp"

namespace qz::engine {
namespace {

using formats::Ps2Float;
using test_support::attach_class_block;
using test_support::AttachLevel;

// The game side of the pass, step by step: the hand block plays frame after
// frame, the squash comes and goes, the boots are put on at step 40, the
// Vivavezev's hook is out from step 60 to 89, flying on, the Riv-o-Verer is
// owned from step 20 while the game ticks every other step, Zinko wiggles
// from step 50 to 79, and from step 100 to 109 a cut-scene (scene state 2)
// lists two actors of the hero's class, the last moving on; every call is
// recorded.
constexpr uint64_t kSceneFrom = 100, kSceneTo = 110;

struct RecordingGame final : HeroItemSource {
    uint64_t calls = 0;
    bool in_play = true;
    std::optional<HeroItemInputs> inputs(const platform::World&) override {
        const uint64_t step = calls++;
        if (!in_play) return std::nullopt;
        HeroItemInputs in;
        ItemBlock hand;
        hand.class_id = 71;
        hand.state.current_frame = static_cast<uint8_t>(step % 7);
        hand.state.phase = Ps2Float::from_host(static_cast<float>(step % 10) / 10.0f);
        hand.position = {Ps2Float::from_host(1.0f + step), Ps2Float::from_host(2.0f), Ps2Float::from_host(3.0f), {}};
        hand.world = {formats::Ps2Vec{Ps2Float::from_host(1), {}, {}, {}}, formats::Ps2Vec{{}, Ps2Float::from_host(1), {}, {}},
                      formats::Ps2Vec{{}, {}, Ps2Float::from_host(1), {}}};
        in.hand = hand;
        in.back = BackBlock{1, 0x10203040, 607, ItemBlock{}};
        in.zinko = ItemBlock{};
        in.boots_item = step >= 40 ? 28 : 0;
        if (step >= 60 && step < 90) {
            ItemBlock hook;
            hook.state.current_frame = static_cast<uint8_t>(step % 5);
            hook.position = {Ps2Float::from_host(5.0f + 0.5f * static_cast<float>(step)), Ps2Float::from_host(-1.0f),
                             Ps2Float::from_host(2.0f), {}};
            hook.world = hand.world;
            in.hook = hook;
        }
        in.frame_counter = static_cast<uint32_t>(step);
        in.squash = SquashState{(step / 30) % 2 == 1 ? 1u : 0u, 0.5f, 10.0f, 20.0f};
        in.light_word = 0x51;
        in.tick = step / 2;
        in.owned[33] = step >= 20 ? 1 : 0;
        in.wiggle_timer = step >= 50 && step < 80 ? static_cast<int16_t>(80 - step) : int16_t{0};
        if (step >= kSceneFrom && step < kSceneTo) {
            static const auto actor_class = std::make_shared<const MobyClassAnim>(game::test::moved_joint_class());
            SceneActorBody actor;
            actor.cls = actor_class;
            actor.state.current_frame = static_cast<uint8_t>(step % 2);
            actor.world = hand.world;
            actor.position = {Ps2Float::from_host(40.0f + static_cast<float>(step)), Ps2Float::from_host(50.0f),
                              Ps2Float::from_host(60.0f), {}};
            actor.scale = Ps2Float::from_host(1024);
            in.scene_state = 2;
            in.actor_count = 2;
            in.actor = actor;
        }
        return in;
    }
};

struct AttachApp {
    AttachLevel level;
    platform::App app;
    std::shared_ptr<RecordingGame> game = std::make_shared<RecordingGame>();

    explicit AttachApp(bool hook = false) {
        level.add_worn_classes();
        if (hook) {
            level.add_gadget(209, attach_class_block(1));
            level.add_class(614, attach_class_block(1, 1, 0x40302010u));
        }
        app.insert_resource(platform::TimeUpdateStrategy{platform::TimeUpdateStrategy::Mode::FixedSteps, 1});
        MobyAttachParts parts;
        parts.setup = level.setup_run();
        parts.game = game;
        app.add_plugin<MobyAttachPlugin>(std::move(parts));
        LevelData data;
        data.mobys.classes = level.classes;
        data.mobys.instances = level.placed;
        data.mobys.light_records = level.render;
        data.class_data = level.data;
        app.insert_resource(std::move(data));
        MobyOcclusion occlusion;
        occlusion.anim_links = level.links;
        app.insert_resource(std::move(occlusion));
        app.insert_resource(platform::StorageBuffers{});
        app.insert_resource(LevelGeneration{1});
    }
    void insert_anim() {
        MobyAnim anim = level.anim;
        anim.instances[0].state.speed = Ps2Float::from_host(1.0f);
        app.insert_resource(std::move(anim));
    }
    std::string update() {
        testing::internal::CaptureStdout();
        app.update();
        return testing::internal::GetCapturedStdout();
    }
};

TEST(MobyAttachPlugin, TheSetUpWaitsRunsOnceAndAgainAfterALevelChange) {
    AttachApp a;
    EXPECT_EQ(a.update(), "") << "no animation table yet";
    EXPECT_FALSE(a.app.world().has_resource<MobyAttach>());
    a.insert_anim();
    const std::string line =
        "moby attach: on Brannik (gameplay instance 1): wrench (list 0 -> joint 0), vure redar (list 6 -> joint 6), "
        "back pack (list 5 -> joint 5), Zinko (list 5 -> joint 5), Zinko antenna (list 5 -> joint 5), left boot "
        "(list 2 -> joint 2), right boot (list 3 -> joint 3)\n";
    EXPECT_EQ(a.update(), line);
    ASSERT_TRUE(a.app.world().has_resource<MobyAttach>());
    ASSERT_TRUE(a.app.world().res<MobyAttach>().group);
    EXPECT_EQ(a.update(), "") << "once per level";
    a.app.world().res_mut<LevelGeneration>().value = 2;
    EXPECT_EQ(a.update(), line) << "the same level entered again";
    // The unload removes the record; nothing reads it until the next set-up.
    remove_moby_attach(a.app.world());
    a.app.world().apply_commands();
    EXPECT_FALSE(a.app.world().has_resource<MobyAttach>());
    const uint64_t calls = a.game->calls;
    EXPECT_EQ(a.update(), "");
    EXPECT_EQ(a.game->calls, calls) << "no placement without the record";
}

TEST(MobyAttachPlugin, TheSwitchAndADisabledTable) {
    struct Case {
        const char* value;
        bool enabled;
        std::string starts;
    };
    const std::vector<Case> cases = {
        {"0", true, "moby attach: QZ_ATTACH=0: no items on Brannik\n"},
        {" 0\t", true, "moby attach: QZ_ATTACH=0: no items on Brannik\n"},
        {"00", true, "moby attach: on Brannik "},
        {"false", true, "moby attach: on Brannik "},
        {"", true, "moby attach: on Brannik "},
        {nullptr, false, "moby attach: animation disabled (QZ_ANIM=0 / QZ_MOBY_CPU_LIGHT=1): no items on Brannik\n"},
    };
    for (const Case& c : cases) {
        test_support::ScopedEnv env{{"QZ_ATTACH", c.value ? std::optional<std::string>(c.value) : std::nullopt}};
        AttachApp a;
        a.insert_anim();
        a.app.world().res_mut<MobyAnim>().enabled = c.enabled;
        const std::string said = a.update();
        EXPECT_TRUE(said.starts_with(c.starts)) << (c.value ? c.value : "(unset)") << ": " << said;
        EXPECT_EQ(a.app.world().has_resource<MobyAttach>(), c.starts.starts_with("moby attach: on ")) << said;
    }
}

// The guard hides the render entities of unshown items whatever wrote their
// visibility before it; a despawned entity or one without a visibility is
// skipped.
TEST(MobyAttachPlugin, UnshownItemsStayHidden) {
    platform::World w;
    MobyAttach attach;
    const platform::Entity shown = w.spawn(), unshown = w.spawn(), bare = w.spawn(), gone = w.spawn();
    w.insert(shown, platform::Visibility::Visible);
    w.insert(unshown, platform::Visibility::Visible);
    w.insert(gone, platform::Visibility::Visible);
    w.despawn(gone);
    attach.items.resize(2);
    attach.items[0].shown = 1;
    attach.items[0].entities = {shown};
    attach.items[1].shown = 0;
    attach.items[1].entities = {unshown, bare, gone};
    w.insert_resource(std::move(attach));
    hide_unshown_items(w);
    EXPECT_EQ(*w.get<platform::Visibility>(shown), platform::Visibility::Visible);
    EXPECT_EQ(*w.get<platform::Visibility>(unshown), platform::Visibility::Hidden);
    EXPECT_EQ(w.get<platform::Visibility>(bare), nullptr);
}

// In a frame the guard comes after the menu layer's system, which writes
// visibility on world entities, even though the menu renderer's plug-in is
// added after this one: an unshown item shown by it is hidden again in the
// same frame, before the visibility is propagated.
TEST(MobyAttachPlugin, TheGuardRunsAfterTheMenuLayer) {
    AttachApp a;
    platform::World& w = a.app.world();
    const platform::Entity item = w.spawn(), other = w.spawn();
    w.insert(item, platform::Visibility::Hidden);
    w.insert(other, platform::Visibility::Hidden);
    a.app.add_system(platform::schedule::PostUpdate,
                     platform::make_system(system_labels::kMenuLayerSystem, [item, other](platform::World& world) {
                         *world.get_mut<platform::Visibility>(item) = platform::Visibility::Visible;
                         *world.get_mut<platform::Visibility>(other) = platform::Visibility::Visible;
                     }).before(platform::visibility_set::Propagate));
    MobyAttach attach;
    attach.last_pass = attach.pass;  // no new pass: the animation leaves the item alone
    attach.items.resize(1);
    attach.items[0].shown = 0;
    attach.items[0].entities = {item};
    w.insert_resource(std::move(attach));
    a.update();
    EXPECT_EQ(*a.app.world().get<platform::Visibility>(item), platform::Visibility::Hidden);
    EXPECT_EQ(*a.app.world().get<platform::Visibility>(other), platform::Visibility::Visible);
}

// One pass is applied once: a frame without a new pass changes nothing, and
// the shown state goes to the entities only when it changed.
TEST(MobyAttachPlugin, AnimationRunsOncePerPass) {
    platform::World w;
    platform::StorageBuffers buffers;
    MobyAttach attach;
    attach.group = std::make_shared<MobyGroupRenderState>();
    attach.group->palette_buffer = buffers.add({{}, "palette"});
    attach.group->instance_buffer = buffers.add({{}, "instances"});
    attach.joint_total = 3;
    const platform::Entity e = w.spawn();
    w.insert(e, platform::Transform{});
    AttachedItem item;
    item.anim = std::make_shared<const MobyClassAnim>();
    item.entities = {e};
    item.joint_count = 3;
    item.shown = 1;
    item.scale = Ps2Float::from_host(2048.0f);
    item.world = {formats::Ps2Vec{Ps2Float::from_host(1), {}, {}, {}}, formats::Ps2Vec{{}, Ps2Float::from_host(1), {}, {}},
                  formats::Ps2Vec{{}, {}, Ps2Float::from_host(1), {}}};
    item.position = {Ps2Float::from_host(4), Ps2Float::from_host(5), Ps2Float::from_host(6), {}};
    attach.items.push_back(item);
    w.insert_resource(std::move(buffers));
    w.insert_resource(std::move(attach));
    animate_hero_items(w);
    w.apply_commands();
    EXPECT_EQ(*w.get<platform::Visibility>(e), platform::Visibility::Inherited);
    EXPECT_EQ(w.get<platform::Transform>(e)->translation, (platform::Vec3{4, 6, -5}));
    EXPECT_EQ(w.get<platform::Transform>(e)->scale, (platform::Vec3{2, 2, 2}));
    const MobyAttach& a = w.res<MobyAttach>();
    EXPECT_EQ(w.res<platform::StorageBuffers>().get(a.group->palette_buffer)->bytes.size(), 3u * 64);
    EXPECT_EQ(w.res<platform::StorageBuffers>().get(a.group->instance_buffer)->bytes.size(), kMobyInstanceBytes);
    // No new pass: the entity keeps what was written over it.
    *w.get_mut<platform::Visibility>(e) = platform::Visibility::Hidden;
    w.get_mut<platform::Transform>(e)->translation = {};
    animate_hero_items(w);
    w.apply_commands();
    EXPECT_EQ(*w.get<platform::Visibility>(e), platform::Visibility::Hidden);
    EXPECT_EQ(w.get<platform::Transform>(e)->translation, (platform::Vec3{}));
    // A new pass with the same shown byte moves it but leaves its visibility.
    w.res_mut<MobyAttach>().pass = 1;
    animate_hero_items(w);
    w.apply_commands();
    EXPECT_EQ(*w.get<platform::Visibility>(e), platform::Visibility::Hidden);
    EXPECT_EQ(w.get<platform::Transform>(e)->translation, (platform::Vec3{4, 6, -5}));
    // A new pass with another shown byte passes it on.
    *w.get_mut<platform::Visibility>(e) = platform::Visibility::Inherited;
    w.res_mut<MobyAttach>().items[0].shown = 0;
    w.res_mut<MobyAttach>().pass = 2;
    animate_hero_items(w);
    w.apply_commands();
    EXPECT_EQ(*w.get<platform::Visibility>(e), platform::Visibility::Hidden);
}

const game::test::GoldenDigests kAttachGoldens[] = {
    {"MobyAttach.FixedSteps", 120, 0x6f635276567fed3f,
     {0xcfb8f2b87c2a245b, 0x3373b51350ce90ff, 0x206d0f576ceab051}},
};

const AttachedItem& attached_of_kind(const MobyAttach& attach, ItemKind kind) {
    for (const AttachedItem& i : attach.items)
        if (i.kind == kind) return i;
    ADD_FAILURE() << "no item of kind " << int{static_cast<uint8_t>(kind)};
    return attach.items.front();
}

std::vector<uint64_t> attach_fixed_step_run() {
    AttachApp a(true);
    a.app.add_plugin<MobyAnimPlugin>();
    a.insert_anim();
    std::vector<uint64_t> out;
    for (int frame = 0; frame < 120; ++frame) {
        a.update();
        const MobyAnim& anim = a.app.world().res<MobyAnim>();
        const MobyAttach& attach = a.app.world().res<MobyAttach>();
        const AttachedItem& hook_now = attached_of_kind(attach, ItemKind::Hook);
        if (frame == 70) {
            EXPECT_EQ(hook_now.shown, 1) << "the hook is out";
            EXPECT_EQ(hook_now.position.x.to_host(), 5.0f + 0.5f * 70.0f);
            const AttachedItem& riv = attached_of_kind(attach, ItemKind::Gadget);
            EXPECT_EQ(riv.shown, 1) << "the Riv-o-Verer is owned";
            EXPECT_NE(riv.glow_phase, 0.0f) << "its glow steps";
            EXPECT_NE(riv.colour, 0x40302010u) << "and colours it";
            for (const AttachedItem& i : attach.items)
                if (i.class_id == kZinkoClass) {
                    EXPECT_FALSE(i.manipulators.empty()) << "Zinko wiggles";
                }
        }
        // In the cut-scene every item but the held one (on the hand block),
        // the hook and the antenna hangs on the actor, away from the hero.
        if (frame >= 95 && frame < 115) {
            const bool scene = uint64_t(frame) >= kSceneFrom && uint64_t(frame) < kSceneTo;
            for (const AttachedItem& i : attach.items) {
                if (i.kind == ItemKind::Hand || i.kind == ItemKind::Hook || i.kind == ItemKind::Antenna) continue;
                EXPECT_FLOAT_EQ(i.position.y.to_host(), scene ? 50.0f : 20.0f) << frame << " " << i.label;
                EXPECT_FLOAT_EQ(i.position.z.to_host(), scene ? 60.0f : 3.0f) << frame << " " << i.label;
            }
        }
        game::Digest d;
        d.add(anim.tick);
        for (const MobyAnimInstance& i : anim.instances)
            d.add(i.state.phase, i.state.current_sequence, i.state.current_frame, i.state.target_sequence);
        d.add(attach.pass, attach.hero_light);
        for (const AttachedItem& i : attach.items) {
            for (const formats::Ps2Vec& r : i.world) d.add(r.x, r.y, r.z);
            d.add(i.position.x, i.position.y, i.position.z, i.shown, i.colour_on, i.colour, i.state.phase,
                  i.state.current_frame, i.state.current_sequence);
            d.add(i.glow_phase, i.first_time);
            for (const JointManipulatorRecord& m : i.manipulators) d.add(m);
        }
        const platform::StorageBuffers& buffers = a.app.world().res<platform::StorageBuffers>();
        d.add(buffers.get(attach.group->palette_buffer)->bytes);
        d.add(buffers.get(attach.group->instance_buffer)->bytes);
        out.push_back(d.finish());
    }
    EXPECT_EQ(a.game->calls, 120u) << "one pass a fixed step";
    const AttachedItem& hook = attached_of_kind(a.app.world().res<MobyAttach>(), ItemKind::Hook);
    EXPECT_EQ(hook.shown, 0) << "the hook is in again";
    return out;
}

TEST(MobyAttachPlugin, HeadlessFixedStepsRepeatAndArePinned) {
    const std::vector<uint64_t> a = attach_fixed_step_run();
    EXPECT_TRUE(game::test::same_digests(a, attach_fixed_step_run()));
    EXPECT_GT(game::test::distinct_digests(a), 100u) << "the hand block moves every step";
    EXPECT_TRUE(game::test::matches_golden(kAttachGoldens, "MobyAttach.FixedSteps", a));
}

}  // namespace
}  // namespace qz::engine
