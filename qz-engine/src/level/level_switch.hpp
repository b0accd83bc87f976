// Leaving one level for another inside the running world. A loader thread
// builds the new level's records; when travel says the switch is due, the
// switch runs LevelUnload while the old level is in place, despawns the old
// level's drawn entities (all but those kept across levels), replaces the
// level resources, counts the generation and runs LevelStartup and
// LevelPostStartup. Every plug-in with per-level state hooks its clean-up and
// set-up into these schedules, so the switch needs to know none of them. For
// the start level the last two run once from PostStartup.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <variant>
#include <vector>

#include "platform/src/app.hpp"
#include "qz-engine/src/level/start_level.hpp"

namespace qz::engine {

namespace level_schedule {
inline constexpr platform::ScheduleLabel LevelUnload{"LevelUnload"};
inline constexpr platform::ScheduleLabel LevelStartup{"LevelStartup"};
inline constexpr platform::ScheduleLabel LevelPostStartup{"LevelPostStartup"};
}  // namespace level_schedule

// Marks an entity that lives for the whole run; its descendants survive too.
struct KeepAcrossLevels {};

// Completed switches, 0 at start.
struct LevelGeneration {
    uint64_t value = 0;
};

// Where the loader thread leaves its outcome. The thread holds a share of
// it, so a replaced load may run on after its change forgot it.
struct LevelLoadSlot {
    std::mutex mutex;
    std::optional<Res<LoadedLevel>> result;  // set when the thread's work ends
};

// A load another one replaced: its thread runs on to its end, filling only
// its own slot.
struct ReplacedLoad {
    std::shared_ptr<LevelLoadSlot> slot;
    std::thread thread;
};

// The pending switch.
struct LevelChange {
    struct Loading {};
    // Nothing pending, loading, failed, loaded.
    std::variant<std::monostate, Loading, Error, LoadedLevel> outcome;
    std::shared_ptr<LevelLoadSlot> slot;  // while the thread may still run
    std::thread thread;
    uint32_t level = 0;  // the level asked for
    bool ready = false;  // set by travel when the switch is due
    // The replaced loads whose threads have not been joined yet: the poll
    // joins those that have ended, the end of the change all of them.
    std::vector<ReplacedLoad> replaced;

    LevelChange() = default;
    LevelChange(LevelChange&& other) noexcept;
    // The loads of the change assigned over are kept as replaced ones.
    LevelChange& operator=(LevelChange&& other) noexcept;
    // Waits for every load still running, the replaced ones too: only when
    // the program or a test ends.
    ~LevelChange();

    bool loading() const { return std::holds_alternative<Loading>(outcome); }
    bool has_outcome() const {
        return std::holds_alternative<Error>(outcome) || std::holds_alternative<LoadedLevel>(outcome);
    }
};

// The loader thread's name: "level NN load", the level in two digits.
std::string loader_thread_name(uint32_t level);
// The error of a loader thread the system would not start.
Error loader_thread_error(const std::system_error& error);

// Travel's side. Starts the thread "level NN load" that runs load_start_level
// (its parallel steps on `pool`, the world's compute pool), unless that level
// is already pending or done. Sets travel_load_started. A load of another
// level replaces the old one at once: a thread still running is kept among
// the replaced loads (its outcome is dropped when it ends), never waited for
// here.
void request_level_load(LevelChange& change, const std::filesystem::path& data_dir, uint32_t level,
                        const LevelEntry& entry, std::shared_ptr<platform::TaskPool> pool = nullptr);
// Joins a finished loader and puts its outcome in the change, and joins the
// replaced loads that have ended; whether an outcome is there.
bool poll_level_loader(LevelChange& change);

// Last: the switch itself, when it is due and the load has an outcome.
void level_switch_system(platform::World& world);
// PostStartup: runs LevelStartup, then LevelPostStartup, for the start level.
void start_level_schedules_system(platform::World& world);

class LevelSwitchPlugin : public platform::Plugin {
public:
    std::string name() const override { return "LevelSwitchPlugin"; }
    void build(platform::App& app) override;
};

}  // namespace qz::engine
