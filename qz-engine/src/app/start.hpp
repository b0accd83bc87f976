// The start of `quelm`: prepare the process, find the data, load the start
// level, assemble the application from its plug-ins in a fixed order, run.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/src/app.hpp"
#include "qz-engine/src/app/start_up_load.hpp"

namespace qz::engine {

extern const char* const kGamepadMapping;

// SDL_GAMECONTROLLERCONFIG becomes the built-in line, a line feed and the
// previous value (empty when unset or not UTF-8).
void set_gamepad_mapping_env();

// Second-game data: start in the front end? QZ_FRONTEND "1"/"0" decides;
// otherwise only when QZ_LEVEL is not set.
bool kep2_front_end_wanted();

// QZ_THREADS above 0 and at most task_thread_limit(), else nothing (the
// platform's own sizing).
std::optional<uint32_t> task_pool_threads();

// The first of <exe>/assets and <exe>/../Resources/assets that holds a
// "shaders" folder, else the build tree's asset folder.
std::string choose_asset_folder(const std::optional<std::filesystem::path>& exe_folder,
                                const std::string& build_tree_folder);

// Update: prints "fps: {:.1}" every 5 seconds or more.
platform::System fps_report_system();

// Steps 10 to 14: the program's plug-ins in their order, with the level
// resources between them, and the program's own systems. With second-game
// data and the front end wanted, `front_end` loads the front end and adds its
// plug-in once everything before it is in place; its failure is returned and
// nothing further is added.
Res<void> add_program_plugins(platform::App& app, StartUpLoad& load, bool kep2,
                              const std::function<Res<void>()>& front_end);

// The whole start-up; returns the exit status.
int quelm_main(int argc, char** argv);

}  // namespace qz::engine
