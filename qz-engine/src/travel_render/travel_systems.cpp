/*
 * Carries the player from one level to the next with two world systems that share TravelState. The
 * request system empties the travel queue and stores a transition or starts a space scene; the
 * tick system then works through that transition's steps or, with none pending, steps the running
 * scene. A transition ends in two halves: its Enter step marks the loaded level ready, then the
 * unload marker makes the next request run call enter_level_with_landing, which removes the
 * transition and starts the landing or plain play.
 */
#include "qz-engine/src/travel_render/travel_systems.hpp"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <utility>

#include <fmt/format.h>

#include "core/src/checked.hpp"
#include "qz-game/src/core/ints.hpp"
#include "qz-engine/src/data/data_source.hpp"
#include "qz-engine/src/gameplay/level_state_seed.hpp"
#include "qz-engine/src/menu_render/pause_watch.hpp"
#include "qz-engine/src/level/level_switch.hpp"
#include "qz-engine/src/menu_render/menu_setup.hpp"
#include "qz-engine/src/menu_render/travel_requests.hpp"
#include "qz-engine/src/moby_spawn/moby_spawn.hpp"
#include "qz-engine/src/movie_render/movie_render.hpp"
#include "qz-engine/src/movie_render/movie_requests.hpp"
#include "qz-engine/src/saves/save_glue.hpp"
#include "qz-engine/src/level/start_level.hpp"
#include "qz-engine/src/travel_render/travel_tables.hpp"
#include "qz-game/src/audio/audio_state.hpp"
#include "qz-game/src/engine_glue/engine_glue.hpp"
#include "qz-game/src/travel/fades.hpp"

namespace qz::engine::travel_render {

using namespace qz::platform;
using formats::TransitionKind;
using formats::TransitionStep;
namespace step = gameplay::travel_step;

namespace {

// One process-wide mark with no count: two ends set before the next take are seen as one.
std::atomic<bool> g_travel_demo_ended{false};

// Flushes after each line so that the log is complete up to the last message even if the program
// stops abruptly. The caller supplies the line break, and fputs prints percent signs as they are.
void travel_say(std::FILE* f, const std::string& line) {
    std::fputs(line.c_str(), f);
    std::fflush(f);
}

// Compared with and written to MenuMode::mode, whereas kTravelGameMode goes into Play::game_mode.
// The two are separate fields that happen to use the same number for travel.
constexpr uint8_t kTravelMode = 6;
constexpr uint8_t kVendorMode = 5;
constexpr uint32_t kTravelGameMode = 6;
// Movie files of the story movies are numbered 40 on from their ids.
constexpr int32_t kStoryMovieFiles = 40;
constexpr uint32_t kStoryMovieFade = 4;

// The hero's owned-item entry 6 is 0 on level 10 with ship variant 1: the
// first take-off, with its own scenes.
bool first_ship_scene(const gameplay::Play& play) {
    const game::GameState& game = play.game.game;
    // A list of six or fewer entries has no entry 6 and counts as not owned, so a short record
    // still gets the first take-off.
    const bool owned6 = game.owned_items.size() > 6 && qz::at(game.owned_items, 6) != 0;
    return !owned6 && game.current_level == 10 && play.ship_variant == 1;
}

}  // namespace

void set_travel_demo_ended() { g_travel_demo_ended.store(true); }
// Reads and clears in one atomic operation, so a mark is handed out once and one set at the same
// moment is not lost.
bool take_travel_demo_ended() { return g_travel_demo_ended.exchange(false); }

// Must report kFlightOver: run() leaves its Flight step on no other outcome, so a default frame
// here would hold the transition in that step.
game::SpaceTravelFrame NoTravelScenes::flight_step(World&, TravelState&) {
    game::SpaceTravelFrame frame;
    frame.outcome = game::space_outcome::kFlightOver;
    return frame;
}

// The landing mark is stored as 1 and used up by the first request run that finds no transition
// pending and the front end flag off.
TravelState travel_state_new(bool landing, bool trace) {
    TravelState t;
    t.landing = landing ? 1 : 0;
    t.trace = trace;
    return t;
}

// Expands the short progress record into the table layout the planner reads, then copies out the
// parts of the plan that travel uses. planet_flags must reach at least index 15. The new
// transition has not begun: run() starts at its first step.
TravelTransition build_transition(const StartState& start, int32_t destination, const game::GameState& game) {
    const game::StartState& p = start.progress;
    // Of the level table in the console's layout only each entry's visited mark is read.
    std::vector<uint8_t> table(p.levels.size() * formats::kLevelEntrySize, 0);
    // The mark of entry i lands at i * kLevelEntrySize + kLevelEntryTransitionByte; all other
    // bytes of the table stay 0.
    for (size_t i = 0; i < p.levels.size(); ++i)
        qz::at(table, i * formats::kLevelEntrySize + formats::kLevelEntryTransitionByte) = qz::at(p.levels, i).state;
    formats::TransitionProgress progress;
    progress.current_level = game::wrapping_cast<uint32_t>(p.current_level);
    progress.level_table = table;
    progress.p1 = qz::at(p.planet_flags, 8);
    progress.p4 = qz::at(p.planet_flags, 15);
    const formats::TransitionPlan plan =
        formats::space_transition_plan(destination, game.frame_time_factor, progress);
    TravelTransition t;
    t.steps = plan.steps;
    t.destination = game::wrapping_cast<int32_t>(plan.level);
    t.from_level = game::wrapping_cast<int32_t>(plan.level_left);
    t.ship = game::narrow<int16_t>(plan.mode);
    t.story_flight = plan.final_flag != 0;
    return t;
}

// The doubled braces in the format strings print as single ones: a Fade with value 30 gives "Fade
// { n: 30 }". A kind outside the enum falls out of the switch and is printed by its number, so
// logging a bad step still works.
std::string transition_step_text(const TransitionStep& s) {
    switch (s.kind) {
    case TransitionKind::Begin: return "Begin";
    case TransitionKind::Fade: return fmt::format("Fade {{ n: {} }}", s.value);
    case TransitionKind::Card:
        return fmt::format("Card {{ load: {}, ticks: {}, a: {}, b: {} }}", s.flag != 0, s.value, s.first, s.second);
    case TransitionKind::Movie: return fmt::format("Movie {{ id: {} }}", s.value);
    case TransitionKind::SetLevel: return "SetLevel";
    case TransitionKind::Flight: return "Flight";
    case TransitionKind::FrontEnd: return "FrontEnd";
    case TransitionKind::Enter: return "Enter";
    }
    return fmt::format("Unknown({})", static_cast<uint32_t>(s.kind));
}

// Two steps print as "[Begin, Fade { n: 30 }]" and an empty list as "[]".
std::string transition_steps_text(const std::vector<TransitionStep>& steps) {
    std::string out = "[";
    for (size_t i = 0; i < steps.size(); ++i) {
        if (i != 0) out += ", ";
        out += transition_step_text(steps[i]);
    }
    return out + "]";
}

std::string step_state_text(const gameplay::TravelStepState& state) {
    if (const auto* f = std::get_if<step::Fade>(&state)) return fmt::format("Fade {{ n: {}, k: {} }}", f->n, f->k);
    // Indexed by the variant's alternative number, so the names must stay in the order in which
    // TravelStepState lists its types. Fade has already returned above; its name here only keeps
    // the later ones in their places.
    static constexpr const char* kNames[] = {"New", "Fade", "Card", "Movie", "Flight", "Swapped"};
    return kNames[state.index()];
}

// Packs the progress of one level into the loader's byte record: id bits from byte 0, group slots
// as 16-bit values from 256, the key table from 384. A missing start state, a negative level or
// one past the table gives the untouched default record.
LevelEntry travel_level_entry(const StartState* start, int32_t level) {
    LevelEntry entry;
    if (!start || level < 0 || uint64_t(level) >= start->progress.levels.size()) return entry;
    const formats::SpawnProgress p = gameplay::start_level_entry(start, static_cast<uint32_t>(level));
    auto& b = entry.bytes;
    for (size_t i = 0; i < p.id_bits.size(); ++i) qz::at(b, i) = qz::at(p.id_bits, i);
    for (size_t i = 0; i < p.group_slots.size(); ++i) {
        // Low byte first: slot 3 holding 0x1234 puts 0x34 at byte 262 and 0x12 at byte 263. Up to
        // 64 slots fit before the key table begins at 384.
        qz::at(b, 256 + 2 * i) = static_cast<uint8_t>(qz::at(p.group_slots, i) & 0xff);
        qz::at(b, 257 + 2 * i) = static_cast<uint8_t>(qz::at(p.group_slots, i) >> 8);
    }
    for (size_t i = 0; i < p.key_table.size(); ++i) qz::at(b, 384 + i) = qz::at(p.key_table, i);
    return entry;
}

// The first-ship case is tested before the general rule, which would otherwise give 6 for ship
// variant 1. Variants 0, 1 and 2 map to scenes 5, 6 and 7, clear of the special numbers 4 and 9.
uint64_t landing_scene_number(const gameplay::Play& play) {
    if (first_ship_scene(play)) return 4;
    if (play.game.game.current_level == 14 && play.ship_variant == 2) return 9;
    return game::narrow<uint64_t>(int64_t{play.ship_variant} + 5);
}

// The take-off request the parked ship raises when the player uses it: the
// second of the game state's two ship bytes.
uint8_t& take_off_request_byte(gameplay::Play& play) { return qz::at(play.game.game.ship_bytes, 1); }

// Follows the same order of tests as the landing: variants 0, 1 and 2 give scenes 1, 2 and 3, with
// 0 and 8 kept for the two special cases.
uint64_t take_off_scene_number(const gameplay::Play& play) {
    if (first_ship_scene(play)) return 0;
    if (play.game.game.current_level == 14 && play.ship_variant == 2) return 8;
    return game::narrow<uint64_t>(int64_t{play.ship_variant} + 1);
}

// Reached from the request run, either after an unload during a transition or for the boot's
// landing. The leftovers of the transition are cleared before anything else, so they are gone on
// the front end path too.
void enter_level_with_landing(World& w, TravelState& travel, gameplay::Play& play, gameplay::MenuMode& menu,
                              StartState*) {
    travel.transition.reset();
    travel.story_strips.reset();
    travel.flight_overlay = 0;
    travel.hud_claimed = false;
    const uint32_t level = play.game.game.current_level;
    // Behind the front end no landing may start: the return comes before the scene event and the
    // menu mode are touched.
    if (menu_render::front_end_flag()) {
        travel_say(stdout, fmt::format("travel: level {:02} loaded behind the front end\n", level));
        return;
    }
    // The scene audio ends on entry, except on the first arrival at level 1
    // (planet 3 not open yet), whose own music is already playing.
    const std::vector<uint8_t>& planets = play.game.game.planet_flags;
    // A flag list too short to hold planet 3 counts as planet 3 not being open.
    const bool first_arrival = level == 1 && (planets.size() < 4 || qz::at(planets, 3) == 0);
    if (!first_arrival) game::push_scene_event(game::SceneEvent{.kind = 0});
    const auto* slot = w.resource<TravelScenesSlot>();
    // Without a scenes slot, or when landing_start refuses, the level begins in mode 0 and the
    // player has control at once.
    const bool landing = slot && slot->scenes->landing_start(w, travel);
    if (landing) {
        menu.mode = kTravelMode;
        travel.hiding = true;
    } else {
        menu.mode = 0;
    }
    travel_say(stdout, fmt::format("travel: level {:02} entry: {}\n", level,
                                   landing ? "the landing (mode 6, sub 8)" : "mode 0 at once"));
}

namespace {

void serve_leave_request(TravelState& travel, const gameplay::Play& play, const StartState* start, int32_t level) {
    // The first leave request wins: a second one in the same batch finds the transition already
    // stored and is ignored. The transition is only stored here; its first step runs in the tick
    // system.
    if (travel.transition || !start) return;
    TravelTransition t = build_transition(*start, level, play.game.game);
    if (travel.trace)
        travel_say(stdout, fmt::format("travel: DoSpaceTransition({}) from {}: {}, ship {}\n", level, t.from_level,
                                       transition_steps_text(t.steps), t.ship));
    travel.transition = std::move(t);
}

}  // namespace

namespace {

// The menus' record is made only when a mode is first set: without it the
// systems work on a record in mode 0 and insert it once it holds anything.
// Its script time goes on from the game's (the tick before this one), as
// the record a menu opens with does, so that a play script keeps its place.
template <class F>
void with_travel_menu_mode(World& w, uint64_t tick, F&& body) {
    // An existing record is edited in place. Otherwise the body works on a local one that the
    // world does not hold until the body has returned, so calls made inside the body cannot find
    // it there.
    if (auto* menu = w.resource_mut<gameplay::MenuMode>()) {
        body(*menu);
        return;
    }
    gameplay::MenuMode local;
    // At tick 100 the record starts at 99. Tick 0 is kept at 0 because the unsigned subtraction
    // would wrap round.
    local.frame = tick == 0 ? 0 : tick - 1;
    body(local);
    // Only these three fields decide whether the local record is kept; a change to any other field
    // alone is thrown away with it.
    if (local.mode != 0 || local.tick_request != 0 || local.tick_ran != 0) w.insert_resource(local);
}

void travel_request_run(World& w, gameplay::Play* play, TravelState* travel, gameplay::MenuMode* menu) {
    StartState* start = w.resource_mut<StartState>();

    // The exchange stands first in the condition so that the marker is cleared even when no
    // transition is pending. An old marker therefore cannot cut short a later transition.
    if (std::exchange(travel->unload_marker, false) && travel->transition)
        enter_level_with_landing(w, *travel, *play, *menu, start);
    if (travel->landing != 0 && !travel->transition && !menu_render::front_end_flag()) {
        // Cleared before the entry so that the boot landing happens once. Until the conditions
        // hold, the mark stays set and is tested again on each run.
        travel->landing = 0;
        travel_say(stdout, "travel: QZ_LANDING=1: the boot's level entry with its landing\n");
        enter_level_with_landing(w, *travel, *play, *menu, start);
    }
    if (travel->transition) {
        // Taking the queue while a transition runs throws its requests away; left in place they
        // would be served as soon as the new level was entered.
        const size_t dropped = menu_render::take_travel_requests().size();
        if (travel->trace && dropped != 0)
            travel_say(stdout, "travel: a leave request during the transition dropped (0x15f570 already set)\n");
        travel->space_loaded = 0;
        return;
    }

    TravelScenes* scenes = nullptr;
    if (auto* slot = w.resource<TravelScenesSlot>()) scenes = slot->scenes.get();
    NoTravelScenes none;
    // Stands in for a missing scenes object, so the loop below can call through the pointer
    // without testing it. It lives only for this call and must not be stored.
    if (!scenes) scenes = &none;
    for (const menu_render::TravelRequest& r : menu_render::take_travel_requests()) {
        if (r.kind == 0) {
            serve_leave_request(*travel, *play, start, r.value);
        } else if (r.kind == 1) {
            // True means the current planet's landing is replayed, so nothing is saved. For a
            // fly-away the save is queued now with the destination level, before the ship has
            // left. Either way the menus go into mode 6.
            const bool revisit = scenes->ship_travel_start(w, *travel, r.value);
            if (!revisit && start) saves::queue_save_request(*play, start->progress, 0, r.value);
            menu->mode = kTravelMode;
            if (travel->trace)
                travel_say(stdout, fmt::format("travel: ShipTravelTo({}): {}\n", r.value,
                                               revisit ? "the revisit landing (sub 8 at tick 240)"
                                                       : "the fly-away (sub 3)"));
        } else if (r.kind == 2) {
            // A negative scene number never reaches the scenes object. A demo that cannot start is
            // reported as ended, which gives the vendor screen its signal to leave instead of
            // waiting for a scene.
            if (r.value < 0 || !scenes->demo_scene_start(w, *travel, r.value, r.moby, r.gold == 1)) {
                travel_say(stderr, fmt::format("travel: weapon demo {}: no scene: the vendor exits\n", r.value));
                set_travel_demo_ended();
            }
        } else {
            break;  // the rest of this batch is dropped
        }
    }
    travel->space_loaded = 0;

    // Tested again because a leave request served in the loop above may just have stored a
    // transition, and then the scene must not ask for ticks.
    if (!travel->transition && travel->space.mode == game::space_mode::kRunning) {
        const uint32_t phase = travel->space.kind;
        const bool scene_phase = phase == game::space_kind::kTakeOff || phase == game::space_kind::kFlyAway ||
                                 phase == game::space_kind::kLanding;
        if (scene_phase && menu->mode == kTravelMode) {
            // The request is renewed on every run while a take-off, fly-away or landing scene is
            // running in mode 6.
            menu->tick_request = 1;
            play->travel_flag = 1;
            play->game_mode = kTravelGameMode;
            // The fly-away moves the ship with the game tick, but the hidden
            // level's scene lets the tick run only after a step that saw one
            // run: its fade runs without a tick, and from then on none would
            // run again and the ship would never leave. The fly-away's request
            // lets the tick through.
            if (phase == game::space_kind::kFlyAway)
                if (auto* view = w.resource_mut<gameplay::PlayView>()) view->game_tick_allowed = 1;
        } else if (phase == game::space_kind::kWeaponDemo && menu->mode == kVendorMode) {
            // The demo plays inside the vendor's mode 5, so unlike the travel scenes it leaves
            // game_mode alone.
            menu->tick_request = 1;
            play->travel_flag = 1;
        }
    }
}

}  // namespace

void travel_request_system(World& w) {
    auto* play = w.resource_mut<gameplay::Play>();
    auto* travel = w.resource_mut<TravelState>();
    if (!play || !travel) return;
    with_travel_menu_mode(w, play->tick(),
                          [&](gameplay::MenuMode& menu) { travel_request_run(w, play, travel, &menu); });
}

namespace {

struct TravelTick {
    World& w;
    TravelState& travel;
    gameplay::Play& play;
    gameplay::MenuMode& menu;
    StartState* start;
    TravelScenes& scenes;

    uint64_t tick() const { return play.game.tick.frame; }

    TravelOutlets& outlets() {
        // Static because a reference to it is returned. It covers both a missing slot and a slot
        // whose pointer is empty.
        static NoTravelOutlets none;
        const auto* slot = w.resource<TravelOutletsSlot>();
        return slot && slot->outlets ? *slot->outlets : none;
    }

    void start_load(TravelTransition&, int32_t level) {
        LevelChange* change = w.resource_mut<LevelChange>();
        if (!change) return;
        request_level_load(*change, data_root(), game::narrow<uint32_t>(level), travel_level_entry(start, level));
    }

    bool movie_idle() const {
        const auto* playback = w.resource<movie_render::MoviePlayback>();
        // Both tests are needed: a movie just requested sits in the queue before it becomes the
        // current one, and looking at the playback alone would end the Movie step before its movie
        // began.
        return (!playback || !playback->current) && !movie_render::movie_requests_waiting();
    }

    // The destination's rules for giving and equipping items, applied to the
    // start state and the hero's record before the level is handed over.
    void arrival_rules(int32_t destination) {
        HeroStatus* status = w.resource_mut<HeroStatus>();
        // The front end's destination of -1 stops here, so no level's rules are applied for it.
        if (!start || !status || destination < 0) return;
        const std::optional<formats::BootTables> tables = load_travel_overlay(data_root(), destination);
        if (!tables) {
            travel_say(stderr, fmt::format("travel: level {:02}: no item tables: the level start's rules not applied\n",
                                           destination));
            return;
        }
        apply_level(start->progress, game::narrow<uint32_t>(destination), *tables, *status);
    }

    // Begins a step; whether the loop goes on in this tick (else it stops).
    // `done` is set when the step finished.
    bool begin(TravelTransition& t, const TransitionStep& s, bool loaded, bool& done) {
        switch (s.kind) {
        case TransitionKind::Begin:
            menu.mode = kTravelMode;
            play.game_mode = kTravelGameMode;
            play.travel_flag = 1;
            outlets().rebuild_audio_state(w);
            game::push_scene_event(game::SceneEvent{.kind = 2});
            // The shared ship number is held within 0 to 2, so a plan's ship of -1 is stored there
            // as 0, while ship_variant takes the plan's value unchanged.
            travel_ship_number.store(std::clamp<int32_t>(t.ship, 0, 2), std::memory_order_relaxed);
            play.ship_variant = t.ship;
            travel.hud_claimed = true;
            travel.hiding = true;
            done = true;
            return true;
        case TransitionKind::Fade:
            // A length of 0 becomes 1, so the fade lasts at least one tick and the n - 1 in its
            // formula cannot fall below 0.
            t.state = step::Fade{s.value == 0 ? 1u : s.value, 0};
            return true;
        case TransitionKind::Card: {
            t.presented = true;
            travel.flight_overlay = 1;
            step::Card card;
            card.pictures.picture = s.first;
            card.pictures.caption = s.second;
            card.pictures.end_frame = game::narrow<int32_t>(s.value);
            card.pictures.hold = s.flag;
            t.state = std::move(card);
            return true;
        }
        case TransitionKind::Movie: {
            t.presented = true;
            travel.flight_overlay = 1;
            const int32_t id = game::narrow<int32_t>(s.value);
            // The request is only queued here: movie 3 asks for file 43. The step then stops for
            // this tick and run() looks for the movie's end from the next tick on.
            movie_render::movie_request_push(movie_render::MovieRequest{.continuation = std::nullopt,
                                                                        .skip_override = 0,
                                                                        .file = game::strict_add(id, kStoryMovieFiles),
                                                                        .movie = id,
                                                                        .fade_length = kStoryMovieFade,
                                                                        .language = std::nullopt,
                                                                        .no_fade = false,
                                                                        .menu_return = true});
            t.state = step::Movie{};
            return false;
        }
        case TransitionKind::SetLevel:
            // The level's flag is set first, so the record that start_load builds comes from the
            // updated progress. The load runs in the background while the following steps play,
            // and Enter waits for it.
            if (start) game::set_level_flag_state(start->progress, t.destination);
            if (t.destination >= 0) start_load(t, t.destination);
            done = true;
            return true;
        case TransitionKind::Flight:
            t.presented = true;
            travel.flight_overlay = 1;
            // Called before the resets below, so whatever it leaves in travel.scene, the actor
            // block or the key frames is wiped. The transition is passed in because
            // travel.transition is empty while run() works on it.
            scenes.flight_start(w, travel, t);
            travel.flight = true;
            travel.scene.reset();
            gameplay::space_actor_block_reset(travel.actors);
            travel.key_frames.clear();
            t.state = step::Flight{};
            return false;
        case TransitionKind::FrontEnd: {
            const uint32_t level = start_level_from_env();
            travel_say(stdout, fmt::format("travel: DoSpaceTransition(-1): the front end over level {:02} "
                                           "(crate::saves)\n",
                                           level));
            menu_render::menu_front_end_cell() = true;
            start_load(t, game::narrow<int32_t>(level));
            t.state = step::New{};
            // Moves on by itself and leaves `done` unset, so done_step does not advance a second
            // time. With FrontEnd at index 4, the index becomes 5 and the new Enter goes in at 5,
            // to be tried on the next tick.
            t.index = game::strict_add(t.index, 1);
            t.steps.insert(t.steps.begin() + game::narrow<std::ptrdiff_t>(t.index),
                           TransitionStep{.kind = TransitionKind::Enter});
            t.destination = -1;
            return false;
        }
        case TransitionKind::Enter:
            // While the load is unfinished the state stays New, so this step is begun afresh on
            // each tick until the level is there.
            if (!loaded) return false;
            // The rules come before `ready`, since that mark releases the level to the switch and
            // the items must be settled by then.
            arrival_rules(t.destination);
            if (LevelChange* change = w.resource_mut<LevelChange>()) change->ready = true;
            t.state = step::Swapped{};
            return false;
        }
        return false;
    }

    // Used for steps that end through `done`. Fade and Card advance the index themselves in run(),
    // so they leave no such trace line.
    void done_step(TravelTransition& t) {
        const TransitionStep finished = qz::at(t.steps, t.index);
        t.state = step::New{};
        t.index = game::strict_add(t.index, 1);
        if (travel.trace) {
            const std::string next = t.index < t.steps.size()
                                         ? fmt::format("Some({})", transition_step_text(qz::at(t.steps, t.index)))
                                         : "None";
            travel_say(stdout, fmt::format("travel: tick {}: transition step {} done; next {}\n", tick(),
                                           transition_step_text(finished), next));
        }
    }

    // Runs the transition until it stops for this tick; false when it has
    // passed its last step.
    bool run(TravelTransition& t, bool loaded) {
        // Several steps may pass in one tick. True means the caller must keep the transition for
        // the next tick; false lets it go.
        while (t.index < t.steps.size()) {
            // A copy, not a reference: the FrontEnd step inserts into t.steps, which can move the
            // elements while `s` is still in use.
            const TransitionStep s = qz::at(t.steps, t.index);
            travel.transition_step = game::narrow<uint32_t>(t.index);
            bool done = false;
            bool go_on = false;
            if (std::holds_alternative<step::New>(t.state)) {
                go_on = begin(t, s, loaded, done);
            } else if (auto* f = std::get_if<step::Fade>(&t.state); f && s.kind == TransitionKind::Fade) {
                // With n = 4 the ticks use k = 0, 1, 2 and 3. On the fourth, k reaches n, the
                // flight overlay takes over the covering and the fade level goes back to 0 in the
                // same tick, so the two do not add up.
                play.game.game.fade_level =
                    formats::Ps2Float::from_host(game::fade_factor(f->n, std::min(f->n - 1, f->k)).cover);
                f->k = game::strict_add(f->k, 1u);
                if (f->k >= f->n) {
                    t.presented = true;
                    travel.flight_overlay = 1;
                    play.game.game.fade_level = formats::Ps2Float{};
                    t.state = step::New{};
                    t.index = game::strict_add(t.index, 1);
                }
                return true;
            } else if (auto* c = std::get_if<step::Card>(&t.state); c && s.kind == TransitionKind::Card) {
                // The load state is passed in on each tick, so the picture step knows whether the
                // level has arrived. On the finishing tick the strips are cleared again right
                // after being set, and the next step begins one tick later.
                const game::TravelPictureFrame frame = game::travel_picture_step(c->pictures, loaded ? 1 : 0);
                travel.story_strips = frame.layers;
                travel.fade = frame.cover;
                if (frame.finished != 0) {
                    travel.story_strips.reset();
                    t.state = step::New{};
                    t.index = game::strict_add(t.index, 1);
                }
                return true;
            } else if (std::holds_alternative<step::Movie>(t.state) && s.kind == TransitionKind::Movie) {
                if (!movie_idle()) return true;
                // Mode 6 is set again whatever mode the movie left behind, then the next step
                // starts in the same tick.
                menu.mode = kTravelMode;
                done = true;
                go_on = true;
            } else if (std::holds_alternative<step::Flight>(t.state) && s.kind == TransitionKind::Flight) {
                // Tells the flight whether the level behind it has arrived. The request run sets
                // it back to 0 before the next tick.
                travel.space_loaded = loaded ? 1 : 0;
                const game::SpaceTravelFrame frame = scenes.flight_step(w, travel);
                if (frame.outcome != game::space_outcome::kFlightOver) return true;
                if (auto* view = w.resource_mut<gameplay::PlayView>()) view->scene_camera_tag = 2;
                travel.flight = false;
                done = true;
                go_on = true;
            } else if (std::holds_alternative<step::Swapped>(t.state) && s.kind == TransitionKind::Enter) {
                // A load the level switch could not use leaves the player on
                // this level: rather than wait for a swap that never comes
                // (under the travel screen's black), the transition ends on
                // the level's entry, as it does after a swap.
                const LevelChange* change = w.resource<LevelChange>();
                // The Swapped state has no end of its own here. It returns true so that the
                // transition stays stored, because the request run enters a level on the unload
                // marker only while a transition is present.
                if (change && !change->ready && !change->has_outcome() && !change->loading()) travel.unload_marker = true;
                return true;
            } else {
                travel_say(stderr, fmt::format("travel: unexpected transition step {} in state {}\n",
                                               transition_step_text(s), step_state_text(t.state)));
                // A state that does not fit its step skips that step, so the transition moves on
                // instead of stopping for good.
                done = true;
                go_on = true;
            }
            if (done) done_step(t);
            if (!go_on) return true;
        }
        return false;
    }

    void take_off() {
        // Cleared before the scene is tried, so a missing scene is reported once and not on every
        // tick.
        take_off_request_byte(play) = 0;
        const uint64_t scene = take_off_scene_number(play);
        if (!scenes.take_off_start(w, travel, scene)) {
            travel_say(stderr, fmt::format("travel: the take-off scene {} is missing: no take-off\n", scene));
            return;
        }
        travel.hud_claimed = true;
        travel.hiding = true;
        menu.mode = kTravelMode;
        travel_say(stdout, fmt::format("travel: tick {}: ShipTakeOff: mode 6, sub 0, space scene {} ({} ticks)\n",
                                       tick(), scene, formats::scene_end_tick(travel.scene ? travel.scene->get() : nullptr)));
    }

    void space_travel() {
        const bool demo = menu.mode == kVendorMode && travel.space.kind == game::space_kind::kWeaponDemo;
        // Leaves early unless a scene is active in the mode that belongs to it: 6 for travel, 5
        // for the vendor's demo.
        if (!(menu.mode == kTravelMode || demo) || travel.space.mode == game::space_mode::kIdle) return;
        // In travel mode the mark that a game tick ran is taken and cleared, so one tick is not
        // counted for two scene steps. The demo only reads it and leaves it in the menus' record.
        const uint8_t tick_ran = menu.mode == kTravelMode ? std::exchange(menu.tick_ran, uint8_t{0}) : menu.tick_ran;
        const game::SpaceTravelFrame out = scenes.space_step(w, travel, tick_ran);
        auto* view = w.resource_mut<gameplay::PlayView>();
        switch (out.outcome) {
        case game::space_outcome::kTakeOffEnded:
            // The menus get mode 0 for the planet page, but travel.hiding is left set: the level
            // stays hidden behind the page, unlike after a landing.
            menu.mode = 0;
            outlets().push_title_world_event(w, kTitleWorldMenuMode, kPlanetPageKind);
            travel.hud_claimed = false;
            // The menus open the planet page after the next game tick, and
            // the hidden level's scene holds the tick until it is allowed:
            // without this the page never opens.
            if (view) view->game_tick_allowed = 1;
            travel_say(stdout, fmt::format("travel: tick {}: the take-off ended: the planet page (kind 0xe)\n",
                                           tick()));
            break;
        case game::space_outcome::kLandingEnded:
            // The landing is where travel gives everything back: the level is shown, the scene's
            // actors and poses are dropped and the fade is lifted, so that normal play goes on in
            // mode 0.
            menu.mode = 0;
            travel.hiding = false;
            travel.hud_claimed = false;
            play.travel_flag = 0;
            if (view) {
                view->scene_active = 0;
                view->scene_actor_entities.clear();
                view->space_actor_poses.clear();
                view->scene_camera_tag = 2;
                view->game_tick_allowed = 0;
            }
            play.game.game.fade_level = formats::Ps2Float{};
            travel_say(stdout, fmt::format("travel: tick {}: the landing ended: mode 0\n", tick()));
            break;
        case game::space_outcome::kFlyAwayEnded:
            if (view) view->scene_camera_tag = 2;
            play.travel_flag = 0;
            travel_say(stdout, fmt::format("travel: tick {}: the fly-away ended: 0x15f570 = 1, destination {}\n",
                                           tick(), out.destination_level));
            // The level is not changed here. The request goes onto the travel queue and the next
            // request run builds the transition from it; the menus stay in mode 6 meanwhile.
            menu_render::queue_leave_level(out.destination_level);
            break;
        case game::space_outcome::kWeaponDemoEnded:
            if (view) {
                view->scene_camera_tag = 2;
                view->scene_actor_entities.clear();
                view->space_actor_poses.clear();
            }
            // The menu mode is left as it is, since the vendor screen still owns it and leaves its
            // demo on the mark set below.
            travel.hud_claimed = false;
            travel.scene.reset();
            travel.key_frames.clear();
            set_travel_demo_ended();
            travel_say(stdout, fmt::format("travel: tick {}: the weapon demo ended\n", tick()));
            break;
        default: break;
        }
    }
};

// Takes one of three paths per tick: a pending transition comes first, then a take-off request,
// then the running space scene. A take-off started here gets its first scene step on the next
// tick.
void travel_tick_run(World& w, gameplay::Play* play, TravelState* travel, gameplay::MenuMode* menu) {
    TravelScenes* scenes = nullptr;
    if (auto* slot = w.resource<TravelScenesSlot>()) scenes = slot->scenes.get();
    NoTravelScenes none;
    TravelTick tick{w, *travel, *play, *menu, w.resource_mut<StartState>(), scenes ? *scenes : none};

    if (travel->transition) {
        // The transition is moved out while its steps run and put back only if it has more to do.
        // Code called from the steps therefore finds travel.transition empty.
        TravelTransition t = std::move(*travel->transition);
        travel->transition.reset();
        LevelChange* change = w.resource_mut<LevelChange>();
        // The loader is polled once per tick, before the steps, and each step run in this tick
        // sees the same answer.
        const bool loaded = change && poll_level_loader(*change);
        if (tick.run(t, loaded)) travel->transition = std::move(t);
        return;
    }
    // Needs free play, a request of exactly 1 and a living hero.
    if (menu->mode == 0 && take_off_request_byte(*play) == 1 && play->game.tick.hero.health != 0) {
        tick.take_off();
        return;
    }
    // A request that was not taken in free play, such as one from a hero with no health left, is
    // dropped. In any other mode the byte is left alone and is judged once mode 0 returns.
    if (menu->mode == 0) take_off_request_byte(*play) = 0;
    tick.space_travel();
}

}  // namespace

void travel_tick_system(World& w) {
    auto* play = w.resource_mut<gameplay::Play>();
    auto* travel = w.resource_mut<TravelState>();
    if (!play || !travel) return;
    with_travel_menu_mode(w, play->tick(),
                          [&](gameplay::MenuMode& menu) { travel_tick_run(w, play, travel, &menu); });
}

void travel_unload_system(World& w) {
    // Only sets the mark, because the entry needs the Play and menu records that the request run
    // has at hand.
    if (auto* travel = w.resource_mut<TravelState>()) travel->unload_marker = true;
}

void TravelAudioOutlets::rebuild_audio_state(World& w) {
    // A world without an audio state is left as it is; none is created here.
    if (auto* audio = w.resource_mut<gameplay::AudioState>()) game::clone_audio_state(*audio);
}

void TravelAudioOutlets::push_title_world_event(World& w, uint8_t kind, int32_t value) {
    auto* play = w.resource_mut<gameplay::Play>();
    if (play && play->pause) play->pause->title_events.push_back({kind, value});
}

}  // namespace qz::engine::travel_render
