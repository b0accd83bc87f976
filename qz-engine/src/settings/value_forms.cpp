/*
 * Yes-or-no checks of a setting's text, used by the table of settings keys. Where the setting has
 * a parser, its success is the answer, so check and parser accept the same texts.
 */
#include "qz-engine/src/settings/value_forms.hpp"

#include "core/src/utf8.hpp"
#include "qz-engine/src/display/display.hpp"
#include "qz-engine/src/settings/graphics_settings.hpp"

namespace qz::engine::forms {

bool zero_or_one(std::string_view v) {
    v = trim_ws(v);
    // Compared as text, not as a number, so "01" fails.
    return v == "0" || v == "1";
}
bool aspect(std::string_view v) { return parse_aspect(v).has_value(); }
bool resolution(std::string_view v) { return parse_resolution(v).has_value(); }
bool anti_aliasing(std::string_view v) { return parse_anti_aliasing(v).has_value(); }
bool textures(std::string_view v) { return parse_texture_filter(v).has_value(); }
bool detail(std::string_view v) { return parse_detail_level(v).has_value(); }
bool hud(std::string_view v) {
    v = trim_ws(v);
    return v == "original" || v == "sharp";
}

}  // namespace qz::engine::forms
