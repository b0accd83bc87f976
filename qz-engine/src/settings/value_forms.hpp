// The value forms that a switch and a settings-file key share: the display
// and graphics names, and the on/off pair. The switch table (switches.cpp)
// and the settings keys (settings_keys.cpp) both check values with these, so
// the two never say different things of one value.
#pragma once

#include <string_view>

namespace qz::engine::forms {

bool zero_or_one(std::string_view v);    // "0" or "1", trimmed
bool aspect(std::string_view v);         // an aspect name
bool resolution(std::string_view v);     // a resolution name
bool anti_aliasing(std::string_view v);  // an anti-aliasing name
bool textures(std::string_view v);       // a texture filter name
bool detail(std::string_view v);         // a detail level name
bool hud(std::string_view v);            // "original" or "sharp", trimmed

}  // namespace qz::engine::forms
