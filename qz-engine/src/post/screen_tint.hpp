// The full-screen tints: every frame the game's tints (the tint unit's
// flashes, the red pulse, the console's fade colour) and the developer's
// QZ_SCREEN_TINT are gathered into the uniform record of one full-screen
// pass over the 3D picture, which lays up to four flat colours over it with
// the console's blend selectors.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/src/app.hpp"
#include "platform/src/world.hpp"
#include "qz-engine/src/post/gs_post.hpp"
#include "qz-game/src/effects/screen_tints.hpp"

namespace qz::engine {

inline constexpr size_t kScreenTintSlots = 4;

// The pass's record on the world camera, 24 words: the four tints' red,
// green, blue and alpha (0..255 each, a word apiece), their four blend
// bytes, the number in use, then three zero words.
struct ScreenTint {
    std::array<uint32_t, 24> words{};
    static constexpr std::string_view kTypeName = "quelm::screen_tint::ScreenTint";
    static constexpr GsPostPlace kPlace = GsPostPlace::ScreenTint;
    static constexpr std::string_view fragment_shader() { return "screen_tint"; }
    // No tint in use: the shader copies the picture as it is.
    bool leaves_picture() const { return words[20] == 0; }
    friend bool operator==(const ScreenTint&, const ScreenTint&) = default;
};
static_assert(sizeof(ScreenTint) == 96);

// QZ_SCREEN_TINT: a hexadecimal colour (red in the low byte), ":", a
// hexadecimal blend byte; each with an optional "+", at least one digit and
// no overflow. None when either part does not read.
std::optional<game::ScreenTintEntry> parse_screen_tint(std::string_view text);

// The record of the first four entries.
ScreenTint screen_tint_record(std::span<const game::ScreenTintEntry> tints);

// Every frame: the game's tints when a play state is present, then the
// switch's, onto the first world camera; the component is written only when
// a word changed and never removed (a count of 0 leaves the picture alone).
void update_screen_tint(platform::World& world);

class ScreenTintPlugin : public platform::Plugin {
public:
    std::string name() const override { return "ScreenTintPlugin"; }
    void build(platform::App& app) override;
};

}  // namespace qz::engine
