/*
 * Carries the fog from frame to frame in the FogSettings resource, which the steps of
 * update_fog_zones read and change in turn. The renderers' fog is chosen first, from the current
 * fog as the frame before left it and this frame's fog events; the game's notices and requests,
 * the under-water probe and the zone lookup then change the settings for the next choice. With a
 * play state the probe also gets the mobys and the game's own water; without one it uses the level
 * collision and the WaterState resource. The hero's light is a separate fixed-step system that
 * only reads these settings.
 */
#include "qz-engine/src/fog_render/fog_frame.hpp"

#include <cstdio>

#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/hud_render/hud_2d_hook.hpp"
#include "qz-engine/src/water_render/water_state.hpp"
#include "qz-engine/src/world/draw_layer.hpp"
#include "qz-engine/src/world/occlusion.hpp"
#include "qz-engine/src/world/tie_lod.hpp"
#include "qz-engine/src/schedule/system_labels.hpp"
#include "qz-engine/src/settings/env.hpp"
#include "qz-engine/src/settings/graphics_settings.hpp"
#include "qz-game/src/collision_query/segment_query.hpp"
#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/fog_zones/fog_zones.hpp"
#include "qz-game/src/hero/placement.hpp"
#include "qz-game/src/moby_update/moby_table_build.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/engine_glue/engine_glue.hpp"

namespace qz::engine {

using formats::Ps2Float;
using formats::Ps2Vec;

namespace {

constexpr uint8_t kUnderwaterStateKind = 17;

// Game axes of a render-space translation: (x, -z, y).
std::array<float, 3> fog_camera_game_position(const platform::Vec3& t) { return {t.x, -t.z, t.y}; }

Ps2Vec fog_ps2_point(const std::array<float, 3>& p) {
    return {Ps2Float::from_host(p[0]), Ps2Float::from_host(p[1]), Ps2Float::from_host(p[2]), {}};
}

// The four values stand in the order near, far, near_value, far_value. fog_params_of writes them
// in the same order, and the two must agree because the zone lookup sends the current fog through
// both.
FogRecord fog_record_of(const game::FogParams& params) {
    return FogRecord{params.values[0], params.values[1], params.values[2], params.values[3], params.colour};
}
game::FogParams fog_params_of(const FogRecord& fog) {
    return game::FogParams{{fog.near, fog.far, fog.near_value, fog.far_value}, fog.colour};
}

// A segment query of the probe over one collision world, with or without the mobys.
UnderwaterQueries::Segment fog_probe_segment(const formats::LevelCollision& level,
                                             const game::MobyCollisionContext* mobys) {
    // The closure keeps a reference to the level and the bare moby pointer, so both must outlive
    // the query built from it. The surface word is written only on a hit; on a miss the caller's
    // value stands.
    return [&level, mobys](const Ps2Vec& from, const Ps2Vec& to, uint32_t& surface) -> std::optional<Ps2Vec> {
        const game::CollisionResult r =
            game::collision_query_segment(level, mobys, from, to, kUnderwaterProbeFlags, 0, 0);
        if (r.kind == game::kHitNone) return std::nullopt;
        surface = r.surface_word;
        return r.point;
    };
}

// Steps 1-4: the fog events, the fog chosen, GameFog and the world renderer's copy.
void fog_events_and_choice(platform::World& world, FogSettings& settings, gameplay::Play* play) {
    if (play) {
        const game::FogEventList& events = play->game.game.fog_events;
        for (const game::FogEvent& e : events.entries) {
            // The signed reading of the wrapped difference keeps the order right when the counter
            // overflows: with the cursor at 0xFFFFFFFE, sequence 1 gives 3 and is handled, while a
            // sequence equal to the cursor gives 0 and is skipped.
            if (game::wrapping_cast<int32_t>(game::wrapping_cast<uint32_t>(e.sequence) - settings.event_cursor) <= 0) continue;
            if (e.kind == 2) continue;
            // The fog in force is put aside before the gas fog replaces it, so that a later event
            // can bring it back.
            if (e.kind == 3) {
                settings.saved_fog = settings.current_fog;
                settings.event_saved = 1;
                settings.current_fog = kGasFog;
                continue;
            }
            // The remaining kinds bring back the saved record; if none was ever saved, the current
            // fog stands. An argument of 1 also ends the under-water state, in time for the choice
            // below.
            if (settings.event_saved == 1) settings.current_fog = settings.saved_fog;
            if (e.argument == 1) settings.underwater = false;
        }
        settings.event_cursor = events.count;
    }
    // The flight's fog, when there is one, overrides both records, but the far depth still follows
    // the under-water flag alone.
    FogRecord chosen = settings.underwater ? settings.underwater_fog : settings.current_fog;
    const uint32_t far_depth = settings.underwater ? kUnderwaterFarDepth : kFarDepth;
    if (const gameplay::TravelState* travel = world.resource<gameplay::TravelState>(); travel && travel->flight)
        chosen = flight_fog(travel->transition_step);
    // The held fog is compared through a read-only reference first, so the resource is taken for
    // writing and the uniform worked out again only when the record or the far depth differs.
    const GameFog& held = world.res<GameFog>();
    if (!(held.fog == chosen) || held.far_depth != far_depth) {
        GameFog& fog = world.res_mut<GameFog>();
        fog.fog = chosen;
        fog.far_depth = far_depth;
        fog.uniform = fog_uniform_from_level(chosen);
    }
    if (const TieLodState* tie = world.resource<TieLodState>(); tie && !(tie->fog == chosen))
        world.res_mut<TieLodState>().fog = chosen;
}

// Step 7 (with the play state): notices, request, detection and the look.
void fog_play_steps(FogSettings& settings, gameplay::Play& play) {
    game::GameState& game = play.game.game;
    const game::PlacementNotice& notice = game.placement_notice;
    // A notice counts once per frame number. The seen flag is needed for the first one:
    // placement_frame starts at 0, so a first notice from frame 0 would otherwise look already
    // handled. State 2 is passed over without being marked as seen.
    if (notice.state != 2 && (!settings.placement_seen || notice.frame != settings.placement_frame)) {
        settings.placement_seen = true;
        settings.placement_frame = notice.frame;
        settings.underwater = notice.state == 1 && play.game.tick.hero.state_kind == kUnderwaterStateKind;
    }
    const game::FogRequest& request = game.fog_request;
    // Handled once per frame number like the notice above. The renderers' fog has already been
    // chosen when this runs, so the requested fog reaches GameFog at the next call.
    if (request.flag != 0 && (!settings.fog_request_seen || request.frame != settings.fog_request_frame)) {
        settings.fog_request_seen = true;
        settings.fog_request_frame = request.frame;
        settings.current_fog = request.fog;
    }
    // This comes after the notice so that a forced mode has the last word over it. In detect mode
    // a held camera or a nonzero flow mode clears the flag, and the caller skips its probe under
    // the same two conditions, so the flag stays cleared.
    if (settings.underwater_mode != FogSettings::kUnderwaterDetect) {
        settings.underwater = settings.underwater_mode == FogSettings::kUnderwaterAlways;
    } else if (play.game.tick.camera.hold != 0 || game.flow_mode != 0) {
        settings.underwater = false;
    }
    settings.tint = game.underwater_look.tint;
    settings.underwater_fog = game.underwater_look.fog;
}

}  // namespace

void update_fog_zones(platform::World& world) {
    FogSettings* settings_ptr = world.resource_bypass_change<FogSettings>();
    if (!settings_ptr) return;
    FogSettings& settings = *settings_ptr;
    gameplay::Play* play = world.resource_bypass_change<gameplay::Play>();
    fog_events_and_choice(world, settings, play);

    std::optional<platform::Entity> camera;
    for (platform::Entity e : world.entities_with<WorldCamera>()) {
        if (world.has<platform::Transform>(e)) {
            camera = e;
            break;
        }
    }
    // Without a placed world camera the frame ends here, but the fog events have been consumed and
    // GameFog is already up to date.
    if (!camera) return;
    const std::array<float, 3> position = fog_camera_game_position(world.get<platform::Transform>(*camera)->translation);
    const Ps2Vec p = fog_ps2_point(position);
    // Taken after the fog events, so the line printed further down reports only changes made by
    // the play steps and the probe.
    const bool was_underwater = settings.underwater;
    const WaterState* water = world.resource<WaterState>();

    if (play) {
        fog_play_steps(settings, *play);
        const bool detect = settings.underwater_mode == FogSettings::kUnderwaterDetect &&
                            play->game.tick.camera.hold == 0 && play->game.game.flow_mode == 0;
        if (detect && settings.collision) {
            static const game::ClassTemplateTable kNoClasses;
            // The fallback pointer shares ownership with an empty shared_ptr: it points at the
            // static empty table but owns nothing, so letting it go never deletes the table.
            const std::shared_ptr<const game::ClassTemplateTable> templates =
                play->class_templates ? play->class_templates
                                      : std::shared_ptr<const game::ClassTemplateTable>(std::shared_ptr<void>{},
                                                                                        &kNoClasses);
            const game::TemplateClassProvider classes(templates);
            // The queries below hold a pointer obtained from this context, which is itself built
            // on the class provider. Both must therefore live until the probe has returned.
            const game::MobyTableQueryContext mobys(play->game.tick.mobys, classes, play->game.game);
            const game::WaterState& game_water = play->game.game.water_state;
            UnderwaterQueries queries{fog_probe_segment(*settings.collision, mobys.get()),
                                      [&game_water](const Ps2Vec& h) {
                                          return game::water_fog_zone_height(game_water, {h.x, h.y, h.z});
                                      }};
            // An empty answer from the probe decides nothing, and the flag keeps its value.
            if (const std::optional<bool> under = underwater_probe(p, queries)) settings.underwater = *under;
        }
    } else {
        if (settings.underwater_mode != FogSettings::kUnderwaterDetect) {
            settings.underwater = settings.underwater_mode == FogSettings::kUnderwaterAlways;
        } else if (settings.collision) {
            // With no play state there are no mobys to pass, so the segments are tested with the
            // level collision alone.
            UnderwaterQueries queries{fog_probe_segment(*settings.collision, nullptr),
                                      [water](const Ps2Vec& h) -> std::optional<Ps2Float> {
                                          if (!water || !water->bodies) return std::nullopt;
                                          const game::WaterHeight surface =
                                              game::water_height_at(*water->bodies, h.x, h.y, h.z);
                                          if (!surface.found) return std::nullopt;
                                          return surface.height;
                                      }};
            if (const std::optional<bool> under = underwater_probe(p, queries)) settings.underwater = *under;
        }
        // Only the colour of the under-water fog and the tint follow the water's selector; the
        // distances and fog values stay. A selector without a look leaves both as they were.
        if (water) {
            if (const std::optional<UnderwaterLookChoice> look = underwater_look_for(water->selector)) {
                settings.underwater_fog.colour = look->fog_colour;
                settings.tint = look->tint;
            }
        }
    }
    if (settings.underwater != was_underwater) std::printf("%s\n", underwater_line(settings.underwater, position).c_str());

    if (settings.zones_enabled) {
        game::FogParams params = fog_params_of(settings.current_fog);
        const std::optional<game::FogZoneHit> hit = game::fog_zone_lookup(params, settings.zones, p);
        // The lookup works on a copy, which is stored back whether or not a zone was hit, so
        // whatever it leaves there is the current fog that the next call chooses from.
        settings.current_fog = fog_record_of(params);
        if (hit) {
            const float t = formats::ps2_to_ieee(hit->t).to_host();
            const float moved = t - settings.zone_t;
            // A line is printed on entering a zone, on changing zones, or when t has moved by at
            // least 0.1 since the last line. Because zone_t is updated only here, slow drift adds
            // up: after a line at 0.30, 0.35 prints nothing and 0.42 prints again.
            if (!settings.in_zone || settings.zone_index != hit->zone || (moved < 0.0f ? -moved : moved) >= 0.1f) {
                const uint32_t flags = settings.zones.records[hit->zone].u32(80);
                std::printf("%s\n", fog_zone_line(hit->zone, flags, t, settings.current_fog).c_str());
                settings.in_zone = true;
                settings.zone_index = hit->zone;
                settings.zone_t = t;
            }
        } else if (settings.in_zone) {
            std::printf("%s\n", kFogZoneLeftLine);
            settings.in_zone = false;
            settings.zone_t = 0.0f;
        }
    }

    // The report follows the zone step so that the game gets the fog with this frame's zone
    // result. It is the current fog even under water, not the under-water record.
    if (play) {
        game::ReportedFog& reported = play->game.game.reported_fog;
        if (reported.flag == 0 || !(reported.fog == settings.current_fog)) {
            reported.flag = 1;
            reported.fog = settings.current_fog;
        }
    }

    const UnderwaterTint* shown = world.get<UnderwaterTint>(*camera);
    const Hud2dHook* hook = world.resource<Hud2dHook>();
    // A hook in state 1 suppresses the tint even under water. The component is queued for
    // insertion only when missing or different, and for removal only when present, so a steady
    // state queues nothing.
    if (settings.underwater && !(hook && hook->state == 1)) {
        const UnderwaterTint wanted{{settings.tint[0], settings.tint[1], settings.tint[2], settings.tint[3]}};
        if (!shown || !(*shown == wanted)) world.commands().insert(*camera, wanted);
    } else if (shown) {
        world.commands().remove<UnderwaterTint>(*camera);
    }
}

void hero_light_system(platform::World& world) {
    const FogSettings* settings = world.resource<FogSettings>();
    gameplay::Play* play = world.resource_bypass_change<gameplay::Play>();
    if (!settings || !play) return;
    game::MobyArray& mobys = play->game.tick.mobys;
    if (play->hero_moby >= mobys.size()) return;
    game::MobyRecord& hero_moby = mobys[play->hero_moby];
    game::HeroRecord& hero = play->game.tick.hero;
    // The moby's own colour is kept once, before the first tint, because the end of this function
    // overwrites it. Sampling from the moby each step would tint an already tinted colour. Byte 0
    // goes lowest: 0x10, 0x20, 0x30, 0x80 pack to 0x80302010, and the loop below unpacks them in
    // the same order.
    if (hero.light_colour_kept == 0) {
        hero.light_colour = uint32_t(hero_moby.colour[0]) | uint32_t(hero_moby.colour[1]) << 8 |
                            uint32_t(hero_moby.colour[2]) << 16 | uint32_t(hero_moby.colour[3]) << 24;
        hero.light_colour_kept = 1;
    }
    const std::array<Ps2Float, 3> at = game::hero_position(hero);
    uint32_t colour = 0;
    // Turning the zones off passes null for them, but the point lights still take part.
    game::fog_tint_sample(settings->zones_enabled ? &settings->zones : nullptr, settings->point_lights,
                          Ps2Vec{at[0], at[1], at[2], {}}, hero.light_colour, hero_moby.zone_light, colour);
    for (size_t c = 0; c < 4; ++c) hero_moby.colour[c] = uint8_t((colour >> (8 * c)) & 0xff);
}

void FogStatePlugin::build(platform::App& app) {
    app.add_plugin<GsPostPlugin<UnderwaterTint>>();
    app.configure_set(platform::schedule::PostUpdate, platform::make_set(FogSet).before_if_present(OcclusionSet));
    app.add_system(platform::schedule::PostUpdate,
                   platform::make_system("update_fog_zones", update_fog_zones).in_set(FogSet));
    app.add_system(platform::schedule::FixedUpdate, platform::make_system("hero_light_system", hero_light_system)
                                                        .after_if_present(system_labels::GameTick));
    // The camera path is read once, while the app is built. An error is reported after flushing
    // standard output, so earlier lines come out first, and building goes on; the system is added
    // only when there is a path to follow.
    const CameraPathRead read = read_camera_path(env_text("QZ_CAM_PATH"), env_text("QZ_CAM_PATH_FRAMES"));
    if (read.error) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s\n", read.error->c_str());
    }
    if (read.path) {
        app.insert_resource(*read.path);
        app.add_system(platform::schedule::Update, platform::make_system("camera_path_system", camera_path_system));
    }
}

}  // namespace qz::engine
