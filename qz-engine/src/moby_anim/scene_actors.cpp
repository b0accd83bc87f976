/*
 * Carries one frame of a cut-scene's actors through the moby table and back: poses go from the
 * scene into the rows, joint manipulators run over those rows, and the glow is read from the rows
 * into the actors. The order matters, since the manipulators must find the new poses and the glow
 * pass must see the flags and colours they leave. The table, hero, seed and frame belong to the
 * play state and reach the manipulators through one services context. An actor without a moby, or
 * with one past the table, is skipped on the way in and ends unlit.
 */
#include "qz-engine/src/moby_anim/scene_actors.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "core/src/checked.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/moby_anim/scene_mobys.hpp"
#include "qz-engine/src/moby_anim/scene_placement.hpp"
#include "qz-engine/src/moby_render/moby_material.hpp"
#include "qz-game/src/moby_update/moby_table_build.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/manip/joint_manip.hpp"
#include "qz-game/src/moby_update/services/bounds.hpp"

namespace qz::engine {
namespace {

// Tested in a row's flags once the manipulators have run; without this bit the actor's glow is
// cleared.
constexpr uint16_t kSceneActorManipulated = 0x10;
// An actor in this state keeps the pose its row already has, yet the manipulator and glow passes
// still include it.
constexpr uint8_t kSceneActorUndriven = 2;

// Colour byte 0 lands lowest: bytes 11, 22, 33, 44 (hex) give 0x44332211. Widening before the
// shift keeps a byte 3 of 0x80 or more out of an int's sign bit.
uint32_t scene_actor_rgba(const game::MobyRecord& m) {
    return uint32_t{m.colour[0]} | uint32_t{m.colour[1]} << 8 | uint32_t{m.colour[2]} << 16 |
           uint32_t{m.colour[3]} << 24;
}

void drive_scene_actor_row(const CutSceneActor& actor, game::MobyRecord& m) {
    m.position.x = actor.position[0];
    m.position.y = actor.position[1];
    m.position.z = actor.position[2];
    m.anim.phase = formats::Ps2Float::from_bits(actor.phase_word);
    // The word is unpacked from its low byte up: 0x04030201 gives current sequence 1, current
    // frame 2, target sequence 3 and next frame 4.
    m.anim.current_sequence = static_cast<uint8_t>(actor.anim_word);
    m.anim.current_frame = static_cast<uint8_t>(actor.anim_word >> 8);
    m.anim.target_sequence = static_cast<uint8_t>(actor.anim_word >> 16);
    m.anim.next_frame = static_cast<uint8_t>(actor.anim_word >> 24);
    // The two bytes after the kept-in-grid byte.
    m.state = 1;
    m.group = 255;
    // Called after the writes above, so it is handed the row with this frame's position and pose.
    game::moby_update_bounds(m, actor.class_record.get());
}

}  // namespace

void SceneActorGameManips::apply_hero_manips(game::ServicesContext& ctx, uint64_t hero_moby,
                                             std::span<const CutSceneActor> actors) {
    // Slot n stands for actor n, so an unusable moby becomes an empty slot instead of being
    // dropped, which would shift the actors behind it.
    std::vector<std::optional<uint64_t>> mobys;
    mobys.reserve(actors.size());
    for (const CutSceneActor& a : actors)
        mobys.push_back(a.has_moby != 0 && a.moby < ctx.table.size() ? std::optional<uint64_t>(a.moby)
                                                                     : std::nullopt);
    game::scene_actor_manips_apply(ctx, hero_moby, mobys);
}

void SceneActorGameManips::idle_manip(game::ServicesContext& ctx, uint64_t moby, const formats::MobyBindPose* cls) {
    game::scene_actor_pulse(ctx, moby, cls);
}

void sync_scene_actors(ActiveScene& scene, gameplay::Play& play, SceneActorManips& manips, bool glow_on) {
    if (scene.set_up == 0) return;
    game::MobyArray& table = play.game.tick.mobys;
    for (const CutSceneActor& actor : scene.actors) {
        if (actor.has_moby == 0 || actor.state == kSceneActorUndriven || actor.moby >= table.size()) continue;
        drive_scene_actor_row(actor, qz::at(table.records, actor.moby));
    }
    // The glow squares the effect drawing shows in the scene states start
    // every frame of a scene empty.
    play.game.game.deferred.attached_sprites.clear();

    // Without class templates an empty table takes their place, so the provider is not built on a
    // null pointer.
    const game::TemplateClassProvider classes(play.class_templates
                                                  ? play.class_templates
                                                  : std::make_shared<const game::ClassTemplateTable>());
    game::ServicesContext ctx = game::services_context_new(table, play.game.tick.hero, play.game.tick.seed, classes,
                                                           play.game.game, play.game.tick.frame);
    const game::CameraOutput& view = play.game.tick.camera.view;
    ctx.view_position = {view.eye[0], view.eye[1], view.eye[2], view.second[0]};
    for (const CutSceneActor& actor : scene.actors) {
        if (actor.has_moby == 0 || actor.moby >= table.size()) continue;
        const uint16_t cls = qz::at(table.records, actor.moby).class_id;
        // A row of class 0 takes the hero's manipulators; the idle swing is for the listed
        // classes, and a row of another class gets neither.
        if (cls == 0) {
            manips.apply_hero_manips(ctx, actor.moby, scene.actors);
        } else if (std::find(std::begin(kIdleSwingClasses), std::end(kIdleSwingClasses), cls) !=
                   std::end(kIdleSwingClasses)) {
            manips.idle_manip(ctx, actor.moby, actor.class_record.get());
        }
    }

    for (CutSceneActor& actor : scene.actors) {
        // The index test must stand before the row lookup. An actor that fails it has its flag and
        // word reset to 0, so no glow from an earlier frame lingers.
        const bool lit = actor.has_moby != 0 && actor.moby < table.size() &&
                         (qz::at(table.records, actor.moby).flags & kSceneActorManipulated) != 0;
        actor.glow_flag = lit ? 1 : 0;
        // With the glow switch off a lit actor still has flag 1, but its word is 0.
        actor.glow_word = lit ? scene_glow_word(scene_actor_rgba(qz::at(table.records, actor.moby)), glow_on) : 0;
    }
}

void sync_scene_actors_system(platform::World& world, SceneActorManips& manips) {
    ActiveScene* scene = world.resource_mut<ActiveScene>();
    gameplay::Play* play = world.resource_mut<gameplay::Play>();
    if (!scene || !play) return;
    sync_scene_actors(*scene, *play, manips, moby_glow_enabled());
}

}  // namespace qz::engine
