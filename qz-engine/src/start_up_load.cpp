/*
 * Loads the start level and hands its parts to the app. The load picks the level, builds the start
 * state for the first game, reads the level and publishes its texts; the two insert functions then
 * move the spawn record, fog and level data into the app and set the clear colour. Because they
 * move out of the load, calling one twice would insert emptied records.
 */
#include "qz-engine/src/start_up_load.hpp"

#include <cstdio>

#include <fmt/format.h>

#include "platform/src/window.hpp"
#include "qz-engine/src/game_language.hpp"

namespace qz::engine {

std::string load_report(const LevelData& d, uint32_t level, const std::filesystem::path& data_dir) {
    return fmt::format(
        "level {:02} from {}: {} tfrags, {} textures; load {:.1f} ms (read {:.1f}, WAD {:.1f}, core {:.1f}, tfrags "
        "{:.1f}, textures {:.1f})\n"
        "background (GS clear colour): [{}, {}, {}]\n"
        "controls: hold right mouse (or press Tab to toggle) to look | WASD move | Space/E up, Ctrl/Q down\n"
        "          Shift fast | mouse wheel changes speed | Esc releases the cursor | P prints the game camera "
        "(QZ_CAM + VU matrix)\n",
        level, data_dir.string(), d.tfrags.size(), d.textures.size(), d.load_millis(), d.read_time.millis(),
        d.wad_time.millis(), d.core_time.millis(), d.tfrags_time.millis(), d.textures_time.millis(),
        d.background[0], d.background[1], d.background[2]);
}

Res<StartUpLoad> load_start_up(const DataFolder& data, platform::TaskPool* pool) {
    const std::filesystem::path& data_dir = data.path;
    const bool kep2 = data.kep2();
    StartUpLoad out;
    out.level = start_level_from_env();
    // The level's record in the start state's level table: the start state is
    // not built yet, so the all-zero record stands in.
    LevelEntry entry;
    // The second game skips this and keeps the default start state. A failed build does not stop
    // the start either: it prints its own notice and gives an empty optional.
    if (!kep2) out.start_state = build_start_state(data_dir, out.level);
    // A failure ends the start with the failing step's own chain.
    QZ_TRY(out.loaded, load_start_level(data, out.level, entry, pool));
    out.background = out.loaded->data.background;
    out.fog = out.loaded->data.fog;
    // Reached after a successful load, since QZ_TRY returns early on an error, so a failed start
    // prints no report.
    std::fputs(load_report(out.loaded->data, out.level, data_dir).c_str(), stdout);
    std::fflush(stdout);
    set_level_text_slots(text_slots_with_messages(out.loaded->data.gameplay));
    return out;
}

Res<void> load_front_end(const std::filesystem::path& data_dir) {
    return Err{Error("load_kep2_front_end: the second game's front end is not part of this build yet")
                   .context(fmt::format("loading the front end from {}", data_dir.string()))};
}

void insert_spawn_record(platform::App& app, StartUpLoad& load) {
    if (load.loaded) app.insert_resource(std::move(load.loaded->spawn));
}

void insert_level_resources(platform::App& app, StartUpLoad& load) {
    if (load.loaded) app.insert_resource(std::move(load.loaded->fog));
    // Byte channels become floats from 0 to 1: 51 gives 0.2 and 255 gives 1.0. The colour comes
    // from load.background, so it is set even when no level is loaded.
    app.insert_resource(platform::ClearColor{load.background[0] / 255.0f, load.background[1] / 255.0f,
                                             load.background[2] / 255.0f, 1.0f});
    if (load.loaded) app.insert_resource(std::move(load.loaded->data));
}

}  // namespace qz::engine
