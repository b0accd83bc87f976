/*
 * Turns the frame's tints into one uniform record on a world camera. The update gathers the game's
 * tints, adds the one parsed from QZ_SCREEN_TINT, packs the list into words and compares the
 * result with the component already there. The generic pass plug-in then draws from that
 * component.
 */
#include "qz-engine/src/post/screen_tint.hpp"

#include <vector>

#include "platform/src/schedule.hpp"
#include "qz-engine/src/settings/env.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/settings/graphics_settings.hpp"
#include "core/src/checked.hpp"
#include "qz-game/src/core/kit.hpp"

namespace qz::engine {

namespace {

// The value of one hexadecimal digit.
std::optional<uint64_t> screen_tint_digit(char c) {
    if (c >= '0' && c <= '9') return uint64_t(c - '0');
    if (c >= 'a' && c <= 'f') return uint64_t(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return uint64_t(c - 'A' + 10);
    return std::nullopt;
}

// A hexadecimal number of at most `limit`: an optional "+", then one digit
// or more.
std::optional<uint32_t> screen_tint_hex(std::string_view text, uint32_t limit) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    uint64_t v = 0;
    for (const char c : text) {
        const std::optional<uint64_t> d = screen_tint_digit(c);
        if (!d) return std::nullopt;
        v = v * 16 + *d;
        // Testing after each digit keeps v at or below the limit before the next one, so v * 16 +
        // 15 stays under 2^36 and cannot wrap. Leading zeros never trip it, however many there
        // are.
        if (v > limit) return std::nullopt;
    }
    return game::narrow<uint32_t>(v);
}

}  // namespace

std::optional<game::ScreenTintEntry> parse_screen_tint(std::string_view text) {
    // Splits at the first colon; a second one falls into the blend part and fails there as a
    // non-digit. "FF:44" gives colour 255 and blend 68.
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::optional<uint32_t> colour = screen_tint_hex(text.substr(0, colon), 0xFFFFFFFFu);
    const std::optional<uint32_t> blend = screen_tint_hex(text.substr(colon + 1), 0xFFu);
    if (!colour || !blend) return std::nullopt;
    return game::ScreenTintEntry{*colour, game::narrow<uint8_t>(*blend)};
}

ScreenTint screen_tint_record(std::span<const game::ScreenTintEntry> tints) {
    ScreenTint out;
    const size_t n = std::min(tints.size(), kScreenTintSlots);
    for (size_t i = 0; i < n; ++i) {
        const game::ScreenTintEntry& tint = qz::at(tints, i);
        // Byte k of the colour goes to word 4 * i + k: a second tint (i = 1) of 0x80402010 sets
        // words 4 to 7 to 16, 32, 64 and 128.
        for (size_t k = 0; k < 4; ++k) qz::at(out.words, 4 * i + k) = (tint.colour >> (8 * k)) & 0xFFu;
        qz::at(out.words, 16 + i) = tint.blend;
    }
    out.words[20] = game::narrow<uint32_t>(n);
    return out;
}

void update_screen_tint(platform::World& world) {
    const std::vector<platform::Entity> cameras = post_pass_cameras(world);
    if (cameras.empty()) return;
    const std::optional<platform::Entity> camera = cameras.front();
    std::vector<game::ScreenTintEntry> tints;
    if (const gameplay::Play* play = world.resource<gameplay::Play>())
        tints = game::collect_screen_tints(play->game.tick.mobys, play->game.game, play->tick());
    // The developer's tint joins last, so when the game already supplies four it falls past the
    // last slot and is not shown.
    if (const std::optional<std::string> text = env_text("QZ_SCREEN_TINT"))
        if (const std::optional<game::ScreenTintEntry> own = parse_screen_tint(*text)) tints.push_back(*own);
    const ScreenTint wanted = screen_tint_record(tints);
    const ScreenTint* shown = world.get<ScreenTint>(*camera);
    if (!shown || !(*shown == wanted)) world.commands().insert(*camera, wanted);
}

void ScreenTintPlugin::build(platform::App& app) {
    app.add_plugin<GsPostPlugin<ScreenTint>>();
    app.add_system(platform::schedule::Update, platform::make_system("update_screen_tint", update_screen_tint));
}

}  // namespace qz::engine
