/*
 * Sets up the HUD's resources and schedules the systems that use them, and turns play state into
 * HUD input, trace values and sounds. HudPlugin::build is the entry point; the systems it
 * registers share their data through World resources, chiefly HudRender. hud_state_system fills
 * HudRender::state once a level with HUD data is loaded, and hud_trace_shown reports nothing until
 * then. Sound ids go from hud_play_sounds through HudRender::sound, by default a HudTickSoundOut,
 * which builds its sound services afresh for each call.
 */
#include "qz-engine/src/hud/hud_plugin.hpp"

#include <algorithm>
#include <cmath>

#include "platform/src/schedule.hpp"
#include "platform/src/window.hpp"
#include "qz-engine/src/settings/env.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/hud_render/hud_2d_hook.hpp"
#include "qz-engine/src/hud_render/hud_frame.hpp"
#include "qz-engine/src/hud_render/hud_renderer.hpp"
#include "qz-engine/src/gameplay/services/sound_provider.hpp"
#include "qz-engine/src/gameplay/services/tick_hooks.hpp"
#include "qz-engine/src/gameplay/services/tick_sound.hpp"
#include "qz-engine/src/gameplay/tick_system.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/level/level_switch.hpp"
#include "qz-game/src/core/kit.hpp"

namespace qz::engine {

using platform::App;
using platform::World;

// Drops the sound silently when there is no audio state, no starter, or when moby is not a valid
// row. The row check has to come before tick.mobys is indexed below.
void HudTickSoundOut::play(gameplay::Play& play, uint64_t moby, uint32_t sound, World& world) {
    gameplay::AudioState* audio = world.resource_bypass_change<gameplay::AudioState>();
    game::TickState& tick = play.game.tick;
    if (audio == nullptr || starts_ == nullptr || moby >= tick.mobys.size()) return;
    game::BorrowCell<gameplay::AudioState> cell(*audio);
    gameplay::TickSoundData data;
    data.owner = moby;
    data.tick = tick.frame;
    data.audio = &cell;
    data.listener = gameplay::listener_from_camera(tick.camera.view);
    gameplay::EngineTickSoundServices services(data, *starts_);
    HudRender* hud = world.resource_bypass_change<HudRender>();
    // Stands in when the HudRender resource is absent: the seed then starts at 0 on each call and
    // is discarded afterwards.
    uint32_t own_seed = 0;
    services.sound_play_for_moby(tick.mobys[moby], sound, 0, hud ? hud->sound_seed : own_seed);
}

// Measures how much wider than 4:3 the window is, on a scale where 4:3 is 512 units wide, and
// gives each side half of the excess. For 1920x1080 the width becomes about 682.7, the excess
// 170.7 and the result 85.
int32_t hud_side_inset(uint32_t width, uint32_t height) {
    const float w = static_cast<float>(std::max<uint32_t>(width, 1));
    const float h = static_cast<float>(std::max<uint32_t>(height, 1));
    const float four_thirds = 4.0f / 3.0f;
    // Windows narrower than 4:3 count as 4:3, so the inset is 0 there and never negative.
    const float ratio = std::max(w / h, four_thirds);
    const float inset = (ratio / four_thirds * 512.0f - 512.0f) * 0.5f;
    return game::saturating_cast<int32_t>(std::round(inset));
}

game::HudFrameInput hud_frame_input(const gameplay::Play& play, const gameplay::HeldWeapon* held) {
    const game::TickState& t = play.game.tick;
    const game::HeroRecord& hero = t.hero;
    const game::GameState& g = play.game.game;
    game::HudFrameInput in = game::hud_substate_init();
    in.health = hero.health;
    in.bolts = g.bolts;
    for (size_t i = 0; i < game::kHudAmmoItems; ++i)
        in.ammo[i] = game::wrapping_cast<uint32_t>(qz::at(hero.item_counts, i));
    // The flag and the cap are filled only while shown is exactly 1. Any other value still passes
    // the item on but leaves both at their defaults, and a null held leaves all three there.
    if (held && held->shown == 1) {
        in.held_flags = 1;
        in.held_item = held->item;
        in.held_item_cap = game::wrapping_cast<int32_t>(held->value);
    } else if (held) {
        in.held_item = held->item;
    }
    in.hero_state = game::wrapping_cast<int32_t>(hero.state);
    in.level = game::wrapping_cast<int32_t>(play.level);
    in.hero_position = {gameplay::finite_or_largest(hero.position.x.to_host()),
                        gameplay::finite_or_largest(hero.position.y.to_host()),
                        gameplay::finite_or_largest(hero.position.z.to_host())};
    in.body_mode = hero.active_body;
    in.alert_clock = game::wrapping_cast<uint32_t>(t.frame);
    // The remainder folds larger language words back onto the six styles, so word 7 gives style 1.
    in.separator_style = static_cast<int32_t>(g.language_word % 6);
    return in;
}

uint64_t hud_sound_moby(const gameplay::Play& play) {
    const game::HeroRecord& hero = play.game.tick.hero;
    // Both conditions matter: body_moby may be empty while a body is active, and dereferencing it
    // then would be undefined.
    return hero.active_body != 0 && hero.body_moby ? *hero.body_moby : play.hero_moby;
}

// The moby is looked up once, before the loop, so the whole batch plays on the same one. With no
// sound output set the ids are dropped.
void hud_play_sounds(HudRender& hud, gameplay::Play& play, const std::vector<uint32_t>& sounds, World& world) {
    if (!hud.sound) return;
    const uint64_t moby = hud_sound_moby(play);
    for (const uint32_t id : sounds) hud.sound->play(play, moby, id, world);
}

std::optional<gameplay::PlayTraceValues::HudShown> hud_trace_shown(const World& world) {
    const HudRender* hud = world.resource<HudRender>();
    if (!hud || !hud->state) return std::nullopt;
    const game::MeterSlot& item = hud->state->slots[0];
    // The item index is reported only when slot 0's shown key is of the item-ammo kind, because
    // for another kind the index would not name an item.
    return gameplay::PlayTraceValues::HudShown{
        hud->items.size(), hud->state->slots[1].shown, hud->state->slots[2].shown,
        item.shown_key.kind == game::meter_kind::kItemAmmo ? std::optional<int32_t>(item.shown_key.index)
                                                           : std::nullopt};
}

// Cheap to run every frame: it returns at once when a state exists, and otherwise tries again
// until a level brings HUD data. A later level's data therefore does not replace the state.
void hud_state_system(World& world) {
    HudRender* hud = world.resource_bypass_change<HudRender>();
    if (hud == nullptr || hud->state) return;
    const LevelData* level = world.resource<LevelData>();
    if (level == nullptr || !level->hud) return;
    const HudLevelData& data = *level->hud;
    hud->state = game::hud_state_new(game::hud_data_new(data.hud, data.fonts, data.messages));
}

void hud_level_start_system(World& world) {
    HudRender* hud = world.resource_bypass_change<HudRender>();
    if (hud == nullptr) return;
    // Counting, rather than setting a flag, lets a reader with its own last-seen number notice a
    // start without clearing anything here.
    hud->level_starts = game::wrapping_add(hud->level_starts, uint64_t{1});
}

void HudPlugin::build(App& app) {
    World& w = app.world();
    // Each resource is inserted only if absent, so an instance put in the world before this
    // plug-in is built keeps its contents.
    if (!w.has_resource<HudRender>()) w.insert_resource(HudRender{});
    if (!w.has_resource<gameplay::HudFeed>()) w.insert_resource(gameplay::HudFeed{});
    if (!w.has_resource<Hud2dHook>()) w.insert_resource(Hud2dHook{});
    if (!w.has_resource<SceneLayer>()) w.insert_resource(SceneLayer{});
    if (!w.has_resource<HudFrameRuntime>()) w.insert_resource(HudFrameRuntime{});
    gameplay::play_trace_readers(w).hud = hud_trace_shown;
    app.add_system(level_schedule::LevelUnload, platform::make_system(kHudLevelUnloadSystem, hud_level_unload_system));
    // The resources, the trace reader and the unload system are registered above this exit, so
    // they exist even with the HUD switched off; everything below is left out.
    if (hud_switched_off(env_raw("QZ_HUD"))) return;
    app.add_system(level_schedule::LevelStartup, platform::make_system(kHudRenderSystem, hud_render_system));
    app.add_system(level_schedule::LevelStartup, platform::make_system(kHudLevelStartSystem, hud_level_start_system));
    app.add_system(level_schedule::LevelStartup,
                   platform::make_system(kHudFrameLevelStartSystem, hud_frame_level_start_system));
    // The HUD build's chain in Update: the game-side state, the build, the
    // palettised images of the frame's draw requests.
    app.add_system(platform::schedule::Update,
                   platform::make_system(kHudStateSystem, hud_state_system).in_set(kHudBuildSet));
    // The explicit after() constraints give the order state, build, images. Being in the same set
    // does not by itself state an order, so keep them when adding a step.
    app.add_system(platform::schedule::Update, platform::make_system(kHudBuildSystem, hud_build_system)
                                                   .in_set(kHudBuildSet)
                                                   .after(kHudStateSystem));
    app.add_system(platform::schedule::Update, platform::make_system(kUploadRequestImages, upload_request_images)
                                                   .in_set(kHudBuildSet)
                                                   .after(kHudBuildSystem));
    app.add_system(platform::schedule::PostUpdate, platform::make_system(kApplyHudLook, apply_hud_look));
}

}  // namespace qz::engine
