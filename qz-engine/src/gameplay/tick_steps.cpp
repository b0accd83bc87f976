/*
 * Wraps one call of the game logic in the service objects it needs, built afresh on the stack from
 * the world's resources and the play state. The audio, particle and game-state objects are each
 * put in a borrow cell that the services and hooks share by pointer. Everything handed to the
 * callback refers to locals of the same lambda call, so the order of declaration matters and none
 * of it may be kept after the callback returns. Missing particle, audio or level resources lead to
 * null pointers or empty lists, not to a skipped call.
 */
#include "qz-engine/src/gameplay/tick_steps.hpp"

#include <optional>
#include <vector>

#include "qz-engine/src/gameplay/hero_layers.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/gameplay/sequence_sets.hpp"
#include "qz-engine/src/gameplay/services/class_records.hpp"
#include "qz-engine/src/level/class_routine_maps.hpp"
#include "qz-engine/src/gameplay/services/game_services.hpp"
#include "qz-engine/src/gameplay/services/moby_routines.hpp"
#include "qz-engine/src/gameplay/services/tick_hooks.hpp"
#include "qz-engine/src/gameplay/services/tick_sound.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/particle_render/particle_tick.hpp"
#include "qz-engine/src/level/start_level.hpp"
#include "qz-game/src/moby_update/services/tick_state_services.hpp"

namespace qz::engine::gameplay {

using namespace qz::platform;

namespace {

// The owner of the tick's sounds: the hero's row, or his body's row while he
// is in another body that has one.
uint64_t sound_owner(const game::TickState& tick) {
    const game::HeroRecord& hero = tick.hero;
    return hero.active_body != 0 && hero.body_moby ? *hero.body_moby : tick.hero_row;
}

template <class T>
game::BorrowCell<T>* cell_ptr(std::optional<game::BorrowCell<T>>& cell) {
    // The pointer leads into the optional itself, so the optional must stay in place and filled
    // for as long as a service holds it.
    return cell ? &*cell : nullptr;
}

}  // namespace

TickServicesSlot engine_tick_services(TickServiceParts parts) {
    // The parts live behind a shared pointer because std::function needs a copyable callable;
    // copies of the slot therefore use the same parts, and any state in them carries on from tick
    // to tick.
    auto shared = std::make_shared<TickServiceParts>(std::move(parts));
    return TickServicesSlot{[shared](World& w, Play& play,
                                     const std::function<game::TickOutcome(TickServices&)>& call) {
        TickServiceParts& p = *shared;
        game::TickState& tick = play.game.tick;
        ParticleSim* sim = w.resource_bypass_change<ParticleSim>();
        std::optional<game::BorrowCell<game::ParticleSystem>> particle_cell;
        if (sim) particle_cell.emplace(sim->system);
        game::BorrowCell<game::GameState> game_cell(play.game.game);
        std::optional<game::BorrowCell<AudioState>> audio_cell;
        if (AudioState* audio = w.resource_bypass_change<AudioState>()) audio_cell.emplace(*audio);

        // The class templates of the table, shared by the class provider.
        const std::shared_ptr<const game::ClassTemplateTable> templates =
            play.class_templates ? play.class_templates : std::make_shared<const game::ClassTemplateTable>();
        const auto classes = std::make_shared<const game::TemplateClassProvider>(templates);

        // The class records of the level's class list, one per listed class.
        static const std::vector<uint32_t> no_ids;
        const LevelData* level = w.resource<LevelData>();
        const std::vector<uint32_t>& class_ids = level ? level->moby_class_ids : no_ids;
        std::vector<std::shared_ptr<const formats::MobyBindPose>> records;
        records.reserve(class_ids.size());
        for (const uint32_t id : class_ids) {
            // Ids are cut to 16 bits for the lookup, so 65537 would find class 1. A class without
            // a template still adds a null record, which keeps `records` in step with `class_ids`
            // index by index.
            const auto it = templates->find(static_cast<uint16_t>(id));
            records.push_back(it != templates->end() ? it->second.class_data : nullptr);
        }
        const ClassRecordLookup lookup(class_ids, records);
        // Template 0 is the hero's own class; its record goes to the sound services and is null
        // when the table has no such entry.
        const auto hero_record_it = templates->find(0);
        const formats::MobyBindPose* hero_class =
            hero_record_it != templates->end() ? hero_record_it->second.class_data.get() : nullptr;

        // Taken before the game logic runs, so the sounds of this tick are heard from the camera
        // as it stood at the tick's start, even if the camera moves during it.
        const SoundListener listener = listener_from_camera(tick.camera.view);

        game::GameStateTickServices state(game_cell, classes);
        GameServicesData services_data;
        services_data.classes = classes.get();
        services_data.particles = cell_ptr(particle_cell);
        services_data.inventory = &play.inventory_snapshot;
        services_data.groups = play.level_groups ? &*play.level_groups : nullptr;
        services_data.game = &game_cell;
        services_data.collision_override = play.collision.get();
        services_data.listener = listener;
        services_data.audio = cell_ptr(audio_cell);
        services_data.starts = p.starts.get();
        services_data.hero_row = tick.hero_row;
        services_data.table = &tick.mobys;
        services_data.hero = &tick.hero;
        // The seed goes in by address, so draws made by the services advance the play state's own
        // sequence, while the frame number below is a copy.
        services_data.seed = &tick.seed;
        services_data.frame = tick.frame;
        const game::MobyRoutines& routines = engine_moby_routines(w);
        services_data.routines = &routines;
        EngineGameServices services(std::move(services_data));

        // The hero's sequences from his class record; an override plays the
        // sequences of its own class. The hero's layers over the play state's
        // joint lists and holding classes, unless a part of its own was given.
        std::array<game::HeroLayerOverride, 2> holding;
        // `holding` is declared ahead of the layer source because the tables are built with it; it
        // has to last as long as they are in use.
        game::HeroLayerTableSource play_layers(hero_layer_tables(play, holding));
        game::HeroLayerSource& layers = p.layers ? *p.layers : play_layers;
        // Static, so that the reference bound below stays valid when the hero has no sequences
        // loaded.
        static const game::HeroSequenceSet no_sequences;
        const game::HeroSequenceSet& hero_set = play.sequences.hero ? play.sequences.hero->set : no_sequences;
        game::HeroAnimTable anim(
            play.hero_anim, hero_set, play.anim_override,
            [sets = play.sequences](uint16_t id) { return class_sequence_set(sets, id); }, layers);

        TickSoundData sound_data;
        sound_data.classes = &lookup;
        sound_data.owner = sound_owner(tick);
        sound_data.tick = tick.frame;
        sound_data.audio = cell_ptr(audio_cell);
        sound_data.hero_class = hero_class;
        sound_data.listener = listener;
        // `starts` is dereferenced without a test, so a caller that replaces it must supply an
        // object; the same holds for `audio` whenever there is an audio state.
        EngineTickSoundServices sound(sound_data, *p.starts);

        std::optional<EngineTickAudioHook> audio_hook;
        if (audio_cell) audio_hook.emplace(*audio_cell, *p.audio);

        MobyFrameHookData frame;
        frame.cells = {cell_ptr(particle_cell), &game_cell, cell_ptr(audio_cell)};
        frame.hero_row = tick.hero_row;
        // The emitter mobys step with the mode the level start gave the
        // particle resource, as the engine's own emitter step does.
        frame.emitter_mode = sim ? static_cast<uint32_t>(sim->emitter_mode) : 0u;
        frame.unported_routines = &play.unported_routines;
        frame.view_record = play.view_record ? &*play.view_record : nullptr;
        frame.inventory = &play.inventory_snapshot;
        frame.classes = templates;
        frame.groups = play.level_groups ? &*play.level_groups : nullptr;
        frame.pending_hits = &play.pending_hits;
        frame.pending_hit_flags = play.pending_hit_flags;
        frame.result = &play.moby_run_result;
        frame.run = &play.moby_run;
        frame.unported_met = &play.unported_hook.met;
        frame.starts = p.starts.get();
        // Passed as a function, so the maps are looked up when the hook asks for them and not
        // while the services are being built.
        frame.level_maps = []() -> const game::RegistryMaps& {
            return level_class_routine_maps(start_level_from_env());
        };
        frame.run_moby = p.run_moby;
        frame.type6 = p.type6;
        frame.routines = &routines;
        std::optional<ParticleSimFxSteps> own_particle_steps;
        // Built only when the caller gave no particle steps and the particle resource exists; with
        // neither, the effects hook gets a null pointer.
        if (!p.particles && sim) own_particle_steps.emplace(*sim);
        HeroFxParticles* particle_steps =
            p.particles ? p.particles.get() : (own_particle_steps ? &*own_particle_steps : nullptr);
        HeroFxHookData fx{cell_ptr(particle_cell), &play.skip_glints, &game_cell, particle_steps};

        game::TickHooks hooks;
        hooks.moby_frame_hook = [&frame](game::MobyArray& table, game::Play& game_play, uint32_t& seed,
                                         const game::CameraOutput& view, const game::CollisionWorld& world,
                                         uint64_t counter) {
            // Set again on each call, because the item model may appear or go while the tick is
            // running; a pointer taken during setup could be out of date.
            frame.item_model = game_play.tick.item_model ? &*game_play.tick.item_model : nullptr;
            moby_frame_hook(frame, table, game_play.tick.hero, seed, view, &world, counter);
        };
        hooks.hero_fx_hook = [&fx](game::Play& game_play, const game::CameraOutput& view, uint32_t& seed,
                                   uint64_t counter) { hero_fx_hook(fx, game_play.tick.hero, view, seed, counter); };
        hooks.state_services = &state;

        // Holds references only, apart from the audio pointer, which is null without an audio
        // state.
        TickServices s{anim, hooks, services, audio_hook ? &*audio_hook : nullptr, sound};
        return call(s);
    }};
}

TickServicesSlot engine_tick_services() { return engine_tick_services(TickServiceParts{}); }

}  // namespace qz::engine::gameplay
