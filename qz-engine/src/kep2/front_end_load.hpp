// Loading the second game's front end from its data folder, once, before the
// window opens: pictures, palette textures and texts of MISC.WAD, the GUI
// sprites of HUD.WAD, the boot executable's fonts and menu rows, and the
// movie directory with the movie archives' sizes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/src/error.hpp"
#include "qz-engine/src/gameplay/pad_script.hpp"
#include "qz-game2/src/front_end/front_end_data.hpp"

namespace qz::engine::kep2 {

// EE addresses of the boot executable's front-end tables.
inline constexpr uint32_t kFontAAddress = 0x263B10;
inline constexpr uint32_t kFontBAddress = 0x263EB0;
inline constexpr uint32_t kMainMenuAddress = 0x261520;
inline constexpr uint32_t kFrontEndMiscEntry = 4;
inline constexpr const char* kKep2BootName = "SCUS_020.02";

// What the loader hands to the application: the optional front-end pad
// script and the loaded data, taken once by the plug-in's build.
class FrontEndPlugin {
public:
    FrontEndPlugin(std::optional<std::vector<gameplay::PadScriptStep>> script, game2::Kep2FrontEndData data);

    std::optional<std::vector<gameplay::PadScriptStep>> script;
    // The data, once; nothing on a second call.
    std::optional<game2::Kep2FrontEndData> take_data();

private:
    std::unique_ptr<std::mutex> lock_;
    std::optional<game2::Kep2FrontEndData> data_;
};

Res<FrontEndPlugin> load_kep2_front_end(const std::filesystem::path& data_folder);

// "kep2: front end loaded: …", the line the loader prints.
std::string front_end_loaded_line(const game2::Kep2FrontEndData& data);

}  // namespace qz::engine::kep2
