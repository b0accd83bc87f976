#include "qz-engine/src/gameplay/services/frame_hooks.hpp"

#include <bit>
#include <cstdio>
#include <optional>
#include <string>

#include "qz-engine/src/settings/env.hpp"
#include "qz-engine/src/gameplay/services/tick_hooks.hpp"
#include "qz-game/src/cameras/view_record.hpp"
#include "qz-game/src/hero/fx/hero_fx_drain.hpp"
#include "qz-game/src/inventory/inventory_view.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/moby_update/services/message_box.hpp"
#include "qz-game/src/tick/bolt_glints.hpp"
#include "qz-game/src/tick/timed_mode.hpp"

namespace qz::engine::gameplay {

using formats::ps2_to_ieee;

namespace {

// The services context and the rest of the hook once the cells are held.
void run_with_cells(MobyFrameHookData& d, game::MobyArray& table, game::HeroRecord& hero, uint32_t& seed,
                    const game::CameraOutput& camera, const game::CollisionWorld* collision, uint64_t tick,
                    game::ParticleSystem* particles, game::GameState& game, AudioState* audio) {
    // 2: the sound provider hears from the camera, over the audio state
    // already held; its operations take that state one at a time.
    HeldSoundProvider sound(audio, d.hero_row, listener_from_camera(camera), d.starts);
    // 3, 4.
    static const std::unordered_map<uint64_t, uint64_t> no_routines;
    static const game::RegistryMaps no_maps = game::registry_maps_empty();
    const game::RegistryMaps* fetched = d.maps;
    auto maps = [&d, &fetched]() -> const game::RegistryMaps& {
        if (fetched == nullptr) fetched = d.level_maps ? &d.level_maps() : &no_maps;
        return *fetched;
    };
    EngineUnportedRoutineHook unported(std::function<const game::RegistryMaps&()>(maps),
                                       d.unported_routines ? *d.unported_routines : no_routines, d.view_record,
                                       d.emitter_mode, d.type6);
    unported.note_met(d.unported_met);
    game::InventoryCopy inventory =
        game::inventory_refreshed(d.inventory ? *d.inventory : game::InventoryCopy{}, hero);
    // 5, 6.
    const game::TemplateClassProvider classes(d.classes ? d.classes
                                                        : std::make_shared<const game::ClassTemplateTable>());
    game::ServicesContext ctx = game::services_context_new(table, hero, seed, classes, game, tick);
    ctx.inventory = &inventory;
    ctx.sound = sound.get();
    ctx.view_position = {camera.eye[0], camera.eye[1], camera.eye[2], camera.second[0]};
    const std::optional<game::ViewRecord> view = view_record_from_bytes(d.view_record);
    ctx.view = view ? &*view : nullptr;
    ctx.camera_yaw = ps2_to_ieee(camera.second[0]);
    ctx.camera_rotation = listener_from_camera(camera).rotation;
    ctx.view_vector = {camera.rows[0].x, camera.rows[0].y, camera.rows[0].z};
    // The class of the active camera (its mode while an override runs).
    ctx.camera_mode = camera.mode_id;
    ctx.camera_subject = camera.second[2].bits & 0xffffu;
    ctx.collision_world = collision;
    ctx.particles = particles;
    ctx.unported = &unported;
    ctx.routines = d.routines;
    ctx.item_model = d.item_model;
    if (d.groups) ctx.level_groups = d.groups;
    // 7, 8, 9.
    if (d.pending_hits) submit_pending_hits(ctx, *d.pending_hits, d.hero_row, tick, d.pending_hit_flags);
    game::timed_mode_step(game.timed_mode, hero);
    // The buttons that became held this tick, for class code waiting on a
    // press (bit 0x10 starts an interaction); the prompts are shown afresh
    // by the run.
    game.pad_bits = hero.input.pad.pressed;
    game.prompt_shown = 0;
    game.prompt_shown_after = 0;
    // The message box's count down: a text stays up only while its owner
    // posts it again.
    game::message_box_frame_step(game, hero.state);
    const uint64_t result = d.run_moby && d.run ? d.run_moby(*d.run, ctx) : 0;
    if (d.result) *d.result = result;
    // 10.
    if (tick % 600 == 0) {
        const std::vector<uint32_t> none;
        const std::optional<std::string> value = env_text("QZ_UNPORTED");
        if (auto line = unported_report(tick, value ? value->c_str() : nullptr, d.unported_met ? *d.unported_met : none)) {
            std::fflush(stdout);
            std::fputs(line->c_str(), stderr);
            std::fflush(stderr);
        }
    }
}

// Calls `body` with the content of the optional cell, borrowed exclusively
// for the call, or with none.
template <class T, class F>
void with_borrow(game::BorrowCell<T>* cell, F&& body) {
    if (cell == nullptr) {
        body(static_cast<T*>(nullptr));
        return;
    }
    auto held = cell->borrow_mut();
    body(&*held);
}

}  // namespace

void moby_frame_hook(MobyFrameHookData& d, game::MobyArray& table, game::HeroRecord& hero, uint32_t& seed,
                     const game::CameraOutput& camera, const game::CollisionWorld* collision, uint64_t tick) {
    // 1: the three cells, in this order, for the whole hook.
    with_borrow(d.cells.particles, [&](game::ParticleSystem* particles) {
        auto game = d.cells.game->borrow_mut();
        with_borrow(d.cells.audio, [&](AudioState* audio) {
            run_with_cells(d, table, hero, seed, camera, collision, tick, particles, *game, audio);
        });
    });
}

void hero_fx_hook(HeroFxHookData& d, const game::HeroRecord& hero, const game::CameraOutput& camera, uint32_t& seed,
                  uint64_t tick) {
    if (d.particles) {
        auto particles = d.particles->borrow_mut();
        particles->frame_number = tick;
        particles->view_position = {ps2_to_ieee(camera.eye[0]), ps2_to_ieee(camera.eye[1]),
                                    ps2_to_ieee(camera.eye[2])};
        particles->view_value = ps2_to_ieee(camera.second[0]);
        particles->water_height = ps2_to_ieee(hero.water_level);
        game::hero_fx_drain(hero, *particles);
        if (d.steps) d.steps->tick_particle_sim(*particles, seed);
    }
    if (d.skip_glints && *d.skip_glints != 0) return;
    game::bolt_glints_step(d.game->borrow_mut()->bolt_glints);
}

}  // namespace qz::engine::gameplay
