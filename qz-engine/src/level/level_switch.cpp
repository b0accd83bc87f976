/*
 * Carries the world from one level to another in stages that share the LevelChange resource.
 * request_level_load starts a thread that builds the new level and leaves its result in a
 * mutex-guarded slot. poll_level_loader joins that thread once the slot is filled and moves the
 * result into the change. level_switch_system then takes it out and rebuilds the world, provided
 * `ready` is set as well. A started load needs the poll: until then its outcome stays Loading and
 * the switch does nothing. Threads pushed aside by a newer request wait in `replaced` until a poll
 * or the destructor joins them.
 */
#include "qz-engine/src/level/level_switch.hpp"

#include "qz-engine/src/audio_out/audio_out.hpp"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>

#include <fmt/format.h>

#include "engine-cache/src/store.hpp"
#include "platform/src/camera.hpp"
#include "platform/src/material.hpp"
#include "platform/src/ui.hpp"
#include "platform/src/window.hpp"
#include "qz-engine/src/data/data_source.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/settings/game_language.hpp"
#include "qz-engine/src/level/spawn_result.hpp"
#include "qz-engine/src/app/start_up_load.hpp"

namespace qz::engine {

using namespace qz::platform;
namespace fs = std::filesystem;

LevelChange::LevelChange(LevelChange&& other) noexcept
    : outcome(std::move(other.outcome)),
      slot(std::move(other.slot)),
      thread(std::move(other.thread)),
      level(other.level),
      ready(other.ready),
      replaced(std::move(other.replaced)) {}

LevelChange& LevelChange::operator=(LevelChange&& other) noexcept {
    if (this == &other) return *this;
    // The loads already set aside here are saved first, because assigning `replaced` below would
    // destroy their threads, and destroying or overwriting a joinable std::thread ends the program
    // through std::terminate.
    std::vector<ReplacedLoad> kept = std::move(replaced);
    // The current load is kept together with its slot, so that a later poll can see it end. Moving
    // the thread out also leaves `thread` empty for the assignment below.
    if (thread.joinable()) kept.push_back(ReplacedLoad{std::move(slot), std::move(thread)});
    outcome = std::move(other.outcome);
    slot = std::move(other.slot);
    thread = std::move(other.thread);
    level = other.level;
    ready = other.ready;
    replaced = std::move(other.replaced);
    for (ReplacedLoad& r : kept) replaced.push_back(std::move(r));
    return *this;
}

LevelChange::~LevelChange() {
    if (thread.joinable()) thread.join();
    for (ReplacedLoad& r : replaced)
        if (r.thread.joinable()) r.thread.join();
}

std::string loader_thread_name(uint32_t level) { return fmt::format("level {:02} load", level); }

Error loader_thread_error(const std::system_error& error) {
    return Error(fmt::format("cannot start the level loader thread: {}", error.code().message()));
}

void request_level_load(LevelChange& change, const fs::path& data_dir, uint32_t level, const LevelEntry& entry,
                        std::shared_ptr<TaskPool> pool) {
    // A failed load counts as an outcome too, so asking for the same level again does nothing
    // until the switch has consumed the error.
    if ((change.loading() || change.has_outcome()) && change.level == level) return;
    // Set before the thread starts, so that its ship step already sees a travel's load.
    travel_load_started.store(1, std::memory_order_relaxed);
    auto slot = std::make_shared<LevelLoadSlot>();
    std::thread thread;
    std::optional<Error> not_started;
    try {
        // Everything is captured by value and the slot through a shared pointer, so a later
        // request can let go of its share while this thread is still working.
        thread = std::thread([slot, data_dir, level, entry, pool = std::move(pool)] {
            pthread_setname_np(pthread_self(), loader_thread_name(level).c_str());
            Res<LoadedLevel> result = Err{Error("the level loader thread panicked")};
            try {
                result = load_start_level(data_dir, level, entry, pool.get());
            } catch (const std::exception& e) {
                // An exception that left the thread function would terminate the program, so it is
                // turned into an ordinary error outcome.
                result = Err{Error(e.what()).context("the level loader thread panicked")};
            }
            const std::lock_guard lock(slot->mutex);
            slot->result = std::move(result);
        });
    } catch (const std::system_error& e) {
        not_started = loader_thread_error(e);
    }
    std::fputs(fmt::format("level switch: loading level {:02} in the background\n", level).c_str(), stdout);
    std::fflush(stdout);
    // The old load is let go: its thread keeps its own share of its slot and
    // is joined once it has ended.
    if (change.thread.joinable()) change.replaced.push_back(ReplacedLoad{change.slot, std::move(change.thread)});
    if (not_started) {
        // No thread means nothing to poll for: the error is an outcome at once, and the switch
        // reports it when it is due.
        change.outcome = std::move(*not_started);
        change.slot.reset();
    } else {
        change.outcome = LevelChange::Loading{};
        change.slot = std::move(slot);
        // `change.thread` is empty by now, since a joinable one was moved into `replaced` above.
        change.thread = std::move(thread);
    }
    change.level = level;
    // A new target withdraws the mark, so `ready` has to be set after this request, not before it.
    change.ready = false;
}

bool poll_level_loader(LevelChange& change) {
    // A replaced load's thread has left its outcome and only returns now.
    std::erase_if(change.replaced, [](ReplacedLoad& r) {
        // Without a slot there is no sign of the thread's end, so the entry is left for the
        // destructor to join.
        if (!r.slot) return false;
        {
            const std::lock_guard lock(r.slot->mutex);
            if (!r.slot->result) return false;
        }
        if (r.thread.joinable()) r.thread.join();
        return true;
    });
    if (change.loading() && change.slot) {
        std::optional<Res<LoadedLevel>> result;
        {
            // The lock ends with this block, before the slot is released below: a mutex must not
            // be destroyed while it is locked.
            const std::lock_guard lock(change.slot->mutex);
            result = std::exchange(change.slot->result, std::nullopt);
        }
        if (result) {
            // The thread has left its outcome and only returns now.
            if (change.thread.joinable()) change.thread.join();
            change.slot.reset();
            if (result->ok())
                change.outcome = std::move(*result).value();
            else
                change.outcome = std::move(*result).error();
        }
    }
    return change.has_outcome();
}

namespace {

// The old level's drawn entities: meshes, sprites, cameras and UI nodes that neither
// carry KeepAcrossLevels nor hang below an entity that does.
size_t despawn_old_level(World& world) {
    // A set, because an entity with several of these components turns up in more than one query,
    // for example a UI node that also carries a sprite. Collecting first also means that nothing
    // is despawned while a query is being walked.
    std::set<Entity> candidates;
    for (Entity e : world.entities_with<MeshDraw>(Without<KeepAcrossLevels>{})) candidates.insert(e);
    for (Entity e : world.entities_with<Sprite>(Without<KeepAcrossLevels>{})) candidates.insert(e);
    for (Entity e : world.entities_with<Camera>(Without<KeepAcrossLevels>{})) candidates.insert(e);
    for (Entity e : world.entities_with<Node>(Without<KeepAcrossLevels>{})) candidates.insert(e);
    size_t count = 0;
    for (Entity e : candidates) {
        if (!world.alive(e)) continue;  // went with a despawned ancestor
        bool kept = false;
        // The query filters see only an entity's own mark, so the ancestors are searched as well.
        // With a marked root A, its child B and a mesh C below B, C is spared although only A
        // carries the mark.
        for (const Parent* p = world.get<Parent>(e); p && !kept; p = world.get<Parent>(p->entity))
            kept = world.has<KeepAcrossLevels>(p->entity);
        if (kept) continue;
        if (world.despawn(e)) ++count;
    }
    return count;
}

void say(std::FILE* f, const std::string& line) {
    std::fputs(line.c_str(), f);
    std::fflush(f);
}

}  // namespace

void level_switch_system(World& world) {
    LevelChange* change = world.resource_mut<LevelChange>();
    if (!change || !change->ready || !change->has_outcome()) return;
    // Taking the outcome out leaves nothing pending, so a load is used once and the same level can
    // be requested again later.
    auto outcome = std::exchange(change->outcome, std::monostate{});
    change->ready = false;
    const uint32_t requested = change->level;

    if (Error* error = std::get_if<Error>(&outcome)) {
        say(stderr, fmt::format("level switch: level {:02} not loaded ({}); staying on level {:02}\n", requested,
                                error->alternate(), start_level_from_env()));
        // A failed load leaves the world as it was: no schedule has run, nothing is despawned and
        // the generation is not counted.
        return;
    }
    LoadedLevel& next = std::get<LoadedLevel>(outcome);
    const auto start = std::chrono::steady_clock::now();
    // Must be read before set_current_level, after which the same call returns the new level.
    const uint32_t old_level = start_level_from_env();

    world.run_schedule(level_schedule::LevelUnload);
    const size_t despawned = despawn_old_level(world);
    say(stdout, fmt::format("level switch: {} entities of the old level despawned\n", despawned));
    set_current_level(next.level);
    cache::forget_level_lumps(cache::data_cache_store(), data_root(), old_level);
    // The audio output rebuilds its state from the new level's sound data;
    // a level without sound data plays silent.
    if (world.resource<audio_out::AudioOut>() != nullptr) {
        if (next.data.sound) {
            // The sound data is taken out of the record here, so the LevelData inserted further
            // down no longer holds it.
            audio_out::rebuild_audio_state(world, *std::exchange(next.data.sound, std::nullopt));
        } else {
            world.remove_resource<gameplay::AudioState>();
        }
    }
    const LevelData& data = next.data;
    world.insert_resource(game_fog(data.fog));
    world.insert_resource(ClearColor{data.background[0] / 255.0f, data.background[1] / 255.0f,
                                     data.background[2] / 255.0f, 1.0f});
    world.insert_resource(std::move(next.fog));
    // Worked out before the next line moves the spawn result away; the text slots below likewise
    // read the gameplay data before its move.
    const gameplay::AdoptedInstance adopted = adopted_ship_instance(&next.spawn);
    world.insert_resource(std::move(next.spawn));
    set_level_text_slots(text_slots_with_messages(next.data.gameplay));
    world.insert_resource(std::move(next.data));
    world.insert_resource(adopted);
    auto* generation = world.resource_mut<LevelGeneration>();
    if (!generation) generation = &world.insert_resource(LevelGeneration{});
    ++generation->value;
    const uint64_t gen = generation->value;

    world.run_schedule(level_schedule::LevelStartup);
    world.run_schedule(level_schedule::LevelPostStartup);
    const double ms = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() * 1000.0;
    say(stdout, fmt::format("level switch: level {:02} \u2192 {:02} in {:.1f} ms (generation {})\n", old_level,
                            next.level, ms, gen));
}

void start_level_schedules_system(World& world) {
    // The generation is not counted here: it is still 0 while the start level sets itself up, and
    // the first switch raises it to 1 before running these same schedules.
    world.run_schedule(level_schedule::LevelStartup);
    world.run_schedule(level_schedule::LevelPostStartup);
}

void LevelSwitchPlugin::build(App& app) {
    app.add_schedule(level_schedule::LevelUnload);
    app.add_schedule(level_schedule::LevelStartup);
    app.add_schedule(level_schedule::LevelPostStartup);
    app.insert_resource(LevelChange{});
    app.insert_resource(LevelGeneration{});
    app.add_system(schedule::PostStartup, make_system("start_level_schedules_system", start_level_schedules_system));
    app.add_system(schedule::Last, make_system("level_switch_system", level_switch_system));
}

}  // namespace qz::engine
