/*
 * Empties the game's queue of flow requests and sends each to its place. Most kinds are served in
 * the order they were queued, but scene starts and the movies of kind 1 are gathered first and
 * passed on after the loop, movies before starts. The caller's pending ring receives the starts,
 * the outlets take saves, movies, title events and travel, and the ship and mission flags are
 * written directly. Cinematic messages take a separate way, through a counter that the caller
 * remembers.
 */
#include "qz-engine/src/scene_render/scene_requests.hpp"

#include <utility>

#include <fmt/format.h>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/tick/play.hpp"

namespace qz::engine::scene_render {

namespace {

// Keeps the low 8 bits: 257 becomes 1 and -1 becomes 255.
uint8_t flow_argument_byte(const game::FlowRequest& r) { return game::wrapping_cast<uint8_t>(r.value); }

// Kind 4: the ship's moby hidden or shown; the line only when it changes.
void flow_ship_visibility(game::Play& play, bool hide, std::string& out) {
    const game::ShipRecord& ship = play.game.ship;
    // The slot is checked against the table before it is used as an index.
    if (ship.present == 0 || ship.slot >= play.tick.mobys.size()) return;
    game::MobyRecord& m = play.tick.mobys[ship.slot];
    // Both low bits move together: flags 0x14 become 0x17 when hidden and 0x14 again when shown.
    const uint16_t flags = hide ? static_cast<uint16_t>(m.flags | 0x3u) : static_cast<uint16_t>(m.flags & ~0x3u);
    const uint8_t grid = hide ? 0 : 1;
    if (flags == m.flags && grid == m.kept_in_grid) return;
    m.flags = flags;
    m.kept_in_grid = grid;
    out += fmt::format("scene: the ship {}\n", hide ? "hidden" : "shown");
}

}  // namespace

std::string scene_flow_intake(game::Play& play, std::deque<SceneStartRequest>& pending,
                              const SceneIntakeContext& ctx, SceneRequestOutlets& outlets) {
    std::string out;
    // Taken out as a whole before serving, so no request is served twice.
    const std::vector<game::FlowRequest> flow = std::exchange(play.game.flow_requests, {});
    std::vector<SceneStartRequest> starts;
    std::vector<SceneMovieRequest> movies;
    for (const game::FlowRequest& r : flow) {
        // A kind out of range ends the loop; the starts and movies gathered so far are still
        // passed on.
        if (r.kind >= kSceneFlowKinds) break;
        switch (r.kind) {
            // The scene number is in extra; the value's lowest bit marks an arrival.
            case 0: starts.push_back({r.extra, static_cast<uint8_t>(flow_argument_byte(r) & 1)}); break;
            case 1: movies.push_back({r.value, r.value, std::nullopt}); break;
            case 2: {
                const uint8_t m = flow_argument_byte(r);
                // Both tables are indexed by mission, so 16 and above write nothing, though the
                // line is still printed.
                if (m < 16) {
                    if (ctx.missions) qz::at(*ctx.missions, m) = 0xFF;
                    if (ctx.level_missions) qz::at(*ctx.level_missions, m) = 0xFF;
                }
                out += fmt::format("scene: SetMissionDone({}) on level {}\n", m, ctx.level);
                break;
            }
            case 4: flow_ship_visibility(play, (flow_argument_byte(r) & 1) != 0, out); break;
            case 5: outlets.queue_save(-1); break;
            case 6: outlets.store_ending_save(); break;
            case 7: outlets.title_world_event(0, 0); break;
            // Goes out at once, ahead of the gathered movies. The offsets keep the kinds apart:
            // value 3 is movie 43 here, 67 for kind 10 and 5 for kind 1.
            case 8: outlets.movie({game::strict_add(r.value, 40), r.value, std::nullopt}); break;
            case 9: outlets.title_world_event(1, r.value); break;
            case 10: outlets.movie({game::strict_add(r.value, 64), r.value, std::nullopt}); break;
            case 11: outlets.leave_level(r.value); break;
            case 12: outlets.queue_save(r.value); break;
            default: break;  // 3: the fade to black reads it after its tick
        }
    }
    // A negative number asks for no movie and is passed over.
    for (const SceneMovieRequest& m : movies)
        if (m.movie >= 0) outlets.movie({game::strict_add(m.movie, 2), m.movie, m.continuation});
    for (const SceneStartRequest& s : starts) {
        // Only arrival starts give way to QZ_SCENE; other starts are still queued.
        if ((s.arrival & 1) != 0 && ctx.scene_switch_set) {
            out += fmt::format("scene: DialogStreamStart({}) (the arrival) dropped: QZ_SCENE is set\n", s.scene);
            continue;
        }
        pending.push_back(s);
    }
    return out;
}

bool serve_cinematic_request(game::GameState& game, uint32_t& served) {
    const game::CinematicRequest& r = game.cinematic_request;
    // Any difference counts as new, so several requests between two calls are served once, with
    // the latest values.
    if (r.counter == served) return false;
    served = r.counter;
    // The number moves on even when the same code is repeated, which sets the two messages apart.
    game.message_seq = game::strict_add(game.message_seq, 1);
    game.message_id = r.code;
    game.message_frames = game::wrapping_cast<uint32_t>(r.duration);
    return true;
}

}  // namespace qz::engine::scene_render
