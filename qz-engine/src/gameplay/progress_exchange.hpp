// The progress that outlives a level, kept in `StartState` and `HeroStatus`,
// handed to the play state before every tick and taken back after it, and
// the game logic's queues around the tick: the game writes the tick queued,
// the item gifts among them, the bolt count, and the cheat toggle.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "qz-engine/src/gameplay/level_map.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/gameplay/tick_steps.hpp"
#include "qz-engine/src/level/start_state.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/tick/play.hpp"

namespace qz::engine::gameplay {

// The write as the log prints it: "Flag(5, 1)", "GoldBolt { level: 1, index: 2 }".
std::string game_write_text(const game::ProgressChange& write);
// One write applied to the progress record; a write whose index is out of
// range changes nothing.
void apply_game_write(game::StartState& state, const game::ProgressChange& write);

// Where the item gifts read the item tables: the data folder and the level
// start-up chose.
struct ItemTableSource {
    std::filesystem::path data_dir;
    uint32_t start_level = 0;
};

// The game state's mirrors of the progress record, rewritten from it: the
// acquired items, the 128 progress bytes, the gold-item flags, the gold-bolt
// count and flags, the per-level 16-byte blocks, the talk values and the
// planet flags.
void refresh_progress_snapshot(game::GameState& game, const game::StartState& state);

// The values of the progress record the exchange copies without reading
// them, by the role they play on the hero's side.
namespace exchange_field {
// The words of the item state the start state keeps: the item on the circle
// button, the one before it and whether the wrench is the next drawn.
template <class S> auto& selected_item(S& s) { return s.weapon_words[2]; }
template <class S> auto& previous_item(S& s) { return s.words_21_27[1]; }
template <class S> auto& wrench_drawn(S& s) { return s.words_21_27[2]; }
// The byte beside the hydropack, direct-boot and second-map flags that,
// with the completion count, keeps help texts away.
template <class S> auto& challenge_byte(S& s) { return s.misc_bytes_4[3]; }
// The two per-item counter arrays the hero's counters are added into.
template <class S> auto& item_counters_first(S& s) { return s.item_words_1000; }
template <class S> auto& item_counters_second(S& s) { return s.item_words_1001; }
// The four values the hero record keeps while a level runs.
std::array<int32_t, 4> hero_values(const game::StartState& s);
void set_hero_values(game::StartState& s, const std::array<int32_t, 4>& values);
}  // namespace exchange_field

// The neighbours of the exchange that other parts of the game own.
class ExchangeNeighbours {
public:
    virtual ~ExchangeNeighbours() = default;
    // The byte-mask list the play state keeps, from the two values of the
    // audio state's kind-175 entry.
    virtual std::vector<uint8_t> byte_mask_from_pairs(uint32_t first, uint32_t second) = 0;
    // Settles the held-wrench state between the hero record and the start
    // state (its held-wrench word and its three melee words) and the status.
    virtual void melee_sync_start_state(game::HeroRecord& hero, StartState& start, HeroStatus& status) = 0;
    // The vendor's list (at most 8 entries) from an overlay image.
    virtual std::vector<VendorEntry> build_vendor_list(const MenuData& image) = 0;
};
// No mask, nothing settled, no vendor entries: how the three are made from
// the audio entry, the hero record and the overlay is not said.
class NoExchangeNeighbours final : public ExchangeNeighbours {
public:
    std::vector<uint8_t> byte_mask_from_pairs(uint32_t, uint32_t) override { return {}; }
    void melee_sync_start_state(game::HeroRecord&, StartState&, HeroStatus&) override {}
    std::vector<VendorEntry> build_vendor_list(const MenuData&) override { return {}; }
};

// Before the tick.
// The play state's item state from the hero status (the requested hand
// item and the drone launch flag) and the start state (the selected and
// previous items and the wrench-drawn word); without the status the first
// two are 0, without the start state the next three are 0, 0 and 1.
game::ItemSelection item_state_of(const StartState* start, const HeroStatus* status);
// The hero's item-presence bytes from the HUD's item entries; the play
// state's copy of the item records, once.
void take_item_table(const AmmoTable& table, Play& play);
// The two values of the first entry of kind 175, if there is one.
std::optional<std::array<uint32_t, 2>> mask_pair_of(const AudioState& audio);
// The start state into the hero, the game state and the play state: counts
// and owned items, gold items, mirrors, option slot, help logs and the rest.
void exchange_before_tick(const StartState& start, Play& play);
// The shared vendor list from the start level's overlay (level 1's as the
// reference when it reads); none while the start level's cannot be read.
VendorList read_vendor_list(const ItemTableSource& source, ExchangeNeighbours& neighbours);
// The hero status's three further words and its 16-bit word into the hero.
void status_into_hero(const HeroStatus& status, game::HeroRecord& hero);

// After the tick; each returns whether it changed what it writes.
bool item_state_back(const game::ItemSelection& items, StartState& start);
bool status_back(const game::ItemSelection& items, const game::HeroRecord& hero, HeroStatus& status);
struct ExchangeBack {
    bool start_changed = false;
    bool status_changed = false;
};
// The hero's kept values and counts back into the start state, his counters
// added into it (and zeroed), then the held-wrench settling.
ExchangeBack exchange_after_tick(StartState& start, HeroStatus* status, Play& play, ExchangeNeighbours& neighbours);

// Drains the game state's queued writes: applies them in queue order, then
// logs each ("interact: tick {}: game write {}") and serves the item gifts;
// then copies the game state's bolt count when it differs.
struct ProgressWrites {
    std::string lines;
    bool start_changed = false;   // a write was queued or the bolt count differed
    bool status_changed = false;  // an item gift reached the hero status
};
ProgressWrites apply_progress_writes(StartState& start, HeroStatus* status, game::GameState& game, uint64_t tick,
                                     const ItemTableSource& source);

// The cheat toggle the tick left: reset to none; a toggled cheat is recorded
// in the start state (when there is one), shown as a message and logged. A
// cheat index of 12 or more with a start state stops the program.
std::string serve_cheat_toggle(StartState* start, game::Play& play);

// The tick's steps with the progress exchange before and after the tick,
// the progress writes, the cheat toggle, the respawn, the death reload, the
// help machine, the help logs, the trace line, the hit counts, the engine
// requests, the death events and the held-item refresh built; the hero's
// animation entry is still the stand-in's.
class GameplayTickSteps final : public TickSteps {
public:
    explicit GameplayTickSteps(ItemTableSource source,
                               std::shared_ptr<ExchangeNeighbours> neighbours = std::make_shared<NoExchangeNeighbours>())
        : source_(std::move(source)), neighbours_(std::move(neighbours)) {}
    // The respawn of the R key (respawn.hpp); the tick keeps its counter.
    void respawn(platform::World& w, Play& play) override;
    void death_reload(platform::World& w, Play& play) override;
    void progress_before(platform::World& w, Play& play) override;
    void progress_after(platform::World& w, Play& play) override;
    // The help machine and the voice lines (help_voice.hpp), and the help
    // logs and the level's progress bits (progress_bits.hpp) back into the
    // start state.
    void help_and_voice(platform::World& w, Play& play, const TickResult& result) override;
    void help_log_to_start_state(platform::World& w, Play& play) override;
    // The level map's step (level_map.hpp), after a normal tick.
    void map_step(platform::World& w, Play& play, const TickResult& result) override;
    // The hit records counted (queue_steps.hpp).
    void drain_hits(platform::World& w, Play& play) override;
    // The game writes, the bolt count and the level's counter.
    void progress_writes(platform::World& w, Play& play) override;
    void trace_line(platform::World& w, Play& play) override;
    // The engine requests: water ripples and checkpoint marks.
    void water_and_checkpoints(platform::World& w, Play& play) override;
    void death_events(platform::World& w, Play& play) override;
    void held_weapon_refresh(platform::World& w, Play& play) override;

private:
    ItemTableSource source_;
    std::shared_ptr<ExchangeNeighbours> neighbours_;
};

}  // namespace qz::engine::gameplay
