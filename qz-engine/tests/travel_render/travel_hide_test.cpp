// Travel hiding: the hero's play meshes and the moby renderer's entities
// (but the space actors' mesh kind) are hidden while travelling and shown
// again afterwards unless a cut-scene still hides them; the level unload
// clears the travel presentation.
#include "qz-engine/src/travel_render/travel_hide.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/src/material_plugin.hpp"
#include "platform/src/ui.hpp"
#include "platform/src/visibility.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/moby_render/moby_material.hpp"
#include "qz-engine/src/scene_render/scene_hidden.hpp"

namespace qz::engine::travel_render {
namespace {

using platform::Entity;
using platform::Visibility;

// Runs travel_hide_system and travel_presentation_unload_system on small hand-built worlds and
// checks the marks and visibilities they leave behind. A hiding test spawns its entities, flips
// the hiding flag in the TravelState resource, steps one frame and reads the entities back. The
// step applies the queued commands right after the system, so marks added or removed through
// commands are in place when the checks look. An entity counts as hidden when it has both the
// TravelHidden mark and Visibility::Hidden, so a half-done hide fails. The unload test builds its
// own worlds, since it needs resources the rig does not insert.
struct HideRig {
    platform::World w;
    HideRig() { w.insert_resource(gameplay::TravelState{}); }
    void hiding(bool on) { w.res_mut<gameplay::TravelState>().hiding = on; }
    void frame() {
        travel_hide_system(w);
        w.apply_commands();
    }
    Entity named(const std::string& name) {
        const Entity e = w.spawn();
        w.insert(e, platform::Name{name});
        w.insert(e, Visibility::Inherited);
        return e;
    }
    // Without a kind the entity gets no MobyMeshKind at all, which is a different case from kind
    // 0. The metal flag picks which of the two material component types the entity carries, and it
    // never gets both.
    Entity moby(std::optional<uint8_t> kind, bool metal = false) {
        const Entity e = w.spawn();
        if (metal) {
            w.insert(e, platform::MeshMaterial3d<MobyMetalMaterial>{});
        } else {
            w.insert(e, platform::MeshMaterial3d<MobyMaterial>{});
        }
        if (kind) w.insert(e, MobyMeshKind{*kind});
        w.insert(e, Visibility::Inherited);
        return e;
    }
    // The mark is tested first, so an entity without it is reported as not hidden before its
    // Visibility is read. A marked entity must still have a Visibility here, because the pointer
    // is dereferenced without a check.
    bool hidden(Entity e) { return w.has<TravelHidden>(e) && *w.get<Visibility>(e) == Visibility::Hidden; }
};

TEST(TravelHide, TheHerosNamesAreTakenByTheirPrefix) {
    struct Case {
        std::string name;
        bool hidden;
    };
    // The names close in on the prefix "Brannik (play)" from several sides: the bare prefix and
    // the prefix with a tail are taken, while a name that stops two characters short, one with a
    // small b, one with the prefix further in, another word in the brackets and the empty name are
    // not.
    const std::vector<Case> cases = {
        {"Brannik (play)", true},           {"Brannik (play) high plain", true}, {"Brannik (pla", false},
        {"brannik (play) high", false},     {"the Brannik (play)", false},       {"", false},
        {"Brannik (menu) high", false},
    };
    HideRig rig;
    std::vector<Entity> es;
    for (const Case& c : cases) es.push_back(rig.named(c.name));
    rig.hiding(true);
    rig.frame();
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(rig.hidden(es[i]), cases[i].hidden) << cases[i].name;
        // A false from hidden() can also mean that just one of the two signs is present, so the
        // visibility of a name that is not taken is compared on its own: it must still be the
        // Inherited it was spawned with.
        if (!cases[i].hidden) {
            EXPECT_EQ(*rig.w.get<Visibility>(es[i]), Visibility::Inherited) << cases[i].name;
        }
    }
}

TEST(TravelHide, EveryMobyRenderEntityButTheSpaceActorsKindIsHidden) {
    struct Case {
        std::optional<uint8_t> kind;
        bool metal;
        bool hidden;
    };
    // Kind 6 is the one that is spared. Kinds 5 and 7 stand on either side of it, so a test by
    // range instead of by equality would fail, and the last two rows show that the metal material
    // follows the same rule.
    const std::vector<Case> cases = {
        {std::nullopt, false, true}, {0, false, true}, {5, false, true}, {7, false, true},
        {6, false, false},           {std::nullopt, true, true},         {6, true, false},
    };
    HideRig rig;
    std::vector<Entity> es;
    for (const Case& c : cases) es.push_back(rig.moby(c.kind, c.metal));
    const Entity plain = rig.w.spawn();  // no moby material, no name
    rig.w.insert(plain, Visibility::Inherited);
    rig.frame();
    for (const Entity e : es) EXPECT_FALSE(rig.w.has<TravelHidden>(e)) << "hidden before the travel asks";
    rig.hiding(true);
    rig.frame();
    for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(rig.hidden(es[i]), cases[i].hidden) << i;
    EXPECT_FALSE(rig.w.has<TravelHidden>(plain));
}

TEST(TravelHide, MarkedEntitiesStayHiddenAndShowAgainUnlessACutSceneHidesThem) {
    HideRig rig;
    const Entity hero = rig.named("Brannik (play) high plain");
    const Entity moby = rig.moby(std::nullopt);
    // Kind 2 is hidden by the travel like the other mobys. With SceneHidden added before the
    // travel starts, the entity has two reasons to be hidden, and the difference shows when the
    // travel's own reason ends.
    const Entity scene = rig.moby(2);
    rig.w.insert(scene, SceneHidden{});
    rig.hiding(true);
    rig.frame();
    ASSERT_TRUE(rig.hidden(hero) && rig.hidden(moby) && rig.hidden(scene));
    // Another system shows the hero: the next frame hides it again.
    *rig.w.get_mut<Visibility>(hero) = Visibility::Visible;
    rig.frame();
    EXPECT_TRUE(rig.hidden(hero));
    // A marked entity that lost its visibility gets one.
    rig.w.remove<Visibility>(moby);
    rig.frame();
    EXPECT_TRUE(rig.hidden(moby));

    rig.hiding(false);
    rig.frame();
    for (const Entity e : {hero, moby, scene}) EXPECT_FALSE(rig.w.has<TravelHidden>(e));
    // The hero was Visible for a moment and the moby had lost its component, yet both end as
    // Inherited: neither of those in-between states is brought back.
    EXPECT_EQ(*rig.w.get<Visibility>(hero), Visibility::Inherited);
    EXPECT_EQ(*rig.w.get<Visibility>(moby), Visibility::Inherited);
    EXPECT_EQ(*rig.w.get<Visibility>(scene), Visibility::Hidden) << "the cut-scene still hides it";
    // Nothing more is touched once the marks are gone.
    *rig.w.get_mut<Visibility>(moby) = Visibility::Visible;
    // Visible is not the value that showing writes, so a system that went on resetting unmarked
    // entities would be caught here.
    rig.frame();
    EXPECT_EQ(*rig.w.get<Visibility>(moby), Visibility::Visible);
}

TEST(TravelHide, TheUnloadClearsTheTravelPresentation) {
    platform::World w;
    gameplay::TravelState travel;
    travel.hiding = true;
    travel.scene = game::SharedScene{};
    travel.hud_claimed = true;
    // The space actors as a scene left them: their entities are the
    // unload's to remove, so nothing of them is kept.
    const platform::Entity actor_entity = w.spawn();
    // The actor fields start from values other than the ones expected after the unload, so a field
    // that the unload passed over would show up in the checks.
    travel.actors.actors.resize(2);
    travel.actors.actors[0].entities = {actor_entity};
    travel.actors.dropped_entities = {actor_entity};
    travel.actors.built_layer26 = true;
    travel.actors.posed = true;
    travel.actors.pose_stamp = 4;
    travel.actors.joint_total = 9;
    travel.actors.tint = {1, {2, 3, 4}};
    travel.key_frames.resize(3);
    w.insert_resource(std::move(travel));
    gameplay::PlayView view;
    view.space_actor_poses.resize(2);
    w.insert_resource(std::move(view));
    gameplay::Play play;
    play.travel_flag = 1;
    w.insert_resource(std::move(play));
    travel_presentation_unload_system(w);
    {
        const gameplay::TravelState& t = *w.resource<gameplay::TravelState>();
        EXPECT_TRUE(t.actors.actors.empty());
        EXPECT_TRUE(t.actors.dropped_entities.empty());
        EXPECT_FALSE(t.actors.built_layer26.has_value());
        EXPECT_FALSE(t.actors.posed);
        EXPECT_EQ(t.actors.pose_stamp, 0u);
        EXPECT_EQ(t.actors.joint_total, 0u);
        EXPECT_EQ(t.actors.tint, gameplay::SpaceActorTint{});
        EXPECT_TRUE(t.key_frames.empty());
        EXPECT_TRUE(w.resource<gameplay::PlayView>()->space_actor_poses.empty());
        EXPECT_TRUE(w.alive(actor_entity)) << "not despawned by the travel state";
    }
    const gameplay::TravelState& after = *w.resource<gameplay::TravelState>();
    EXPECT_FALSE(after.hiding);
    EXPECT_FALSE(after.scene.has_value());
    EXPECT_TRUE(after.unload_marker);
    // Set to true before the unload and still true after it: the unload clears chosen members and
    // must leave this one as it found it.
    EXPECT_TRUE(after.hud_claimed) << "the HUD's claim is the tick's";
    EXPECT_EQ(w.resource<gameplay::Play>()->travel_flag, 0);
    // Without a play record the travel state is still cleared.
    platform::World bare;
    // This world has no PlayView either, so the unload has to cope with both resources being
    // absent.
    bare.insert_resource(gameplay::TravelState{.hiding = true});
    travel_presentation_unload_system(bare);
    EXPECT_TRUE(bare.resource<gameplay::TravelState>()->unload_marker);
    EXPECT_FALSE(bare.resource<gameplay::TravelState>()->hiding);
}

}  // namespace
}  // namespace qz::engine::travel_render
