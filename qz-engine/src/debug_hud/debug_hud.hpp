// The debug HUD: a developer overlay of text lines drawn over the game in
// the HUD's 512 x 416 target, on three pages (PLAYER: the hero's numbers and
// the camera; MOBYS: labels over the objects near the hero and the one the
// camera looks at; SOUND: the busy voices). QZ_DEBUG_HUD switches it on; F3
// shows and hides it, F4 turns the page and F8 prints the "repro" line (the
// switches that start the game again at the hero's place) and copies it to
// the clipboard. The HUD build draws it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/src/app.hpp"
#include "qz-engine/src/gameplay/diagnostics.hpp"
#include "qz-engine/src/hud_render/hud_prims.hpp"
#include "qz-engine/src/text_render/text_render.hpp"

namespace qz::engine {

namespace gameplay {
struct Play;
struct AudioState;
}  // namespace gameplay

inline constexpr uint8_t kDebugPagePlayer = 0, kDebugPageMobys = 1, kDebugPageSound = 2;

// Present only while QZ_DEBUG_HUD asks for it.
struct DebugHud {
    std::optional<std::string> message;  // a notice at the bottom ("COPIED: ...")
    uint64_t message_end = 0;            // shown while FrameNumber is below this
    bool visible = false;
    uint8_t page = kDebugPagePlayer;
};

// The overlay QZ_DEBUG_HUD (trimmed) asks for: "show", "mobys" and "sound"
// visible on that page, "1" hidden on PLAYER; anything else none.
std::optional<DebugHud> debug_hud_from_switch(const std::optional<std::string>& value);

// "PLAYER", "MOBYS" or "SOUND".
std::string_view debug_hud_page_name(uint8_t page);
// "DEBUG {page}  (F3 hide  F4 page  F8 repro)".
std::string debug_hud_title(uint8_t page);

struct DebugHudLabel {
    float x = 0, y = 0;  // HUD pixels
    std::string text;
    friend bool operator==(const DebugHudLabel&, const DebugHudLabel&) = default;
};

struct DebugHudLook {
    bool found = false;
    uint64_t moby = 0;
    float distance = 0;
    friend bool operator==(const DebugHudLook&, const DebugHudLook&) = default;
};

// The page producers.
std::vector<std::string> debug_hud_lines(const gameplay::Play& play);
std::vector<DebugHudLabel> debug_hud_labels(const gameplay::Play& play);
std::vector<std::string> debug_hud_mobys(const gameplay::Play& play, size_t label_count);
std::vector<std::string> debug_hud_sound(const gameplay::AudioState& audio, const gameplay::Play& play);
// The moby the game camera looks at: state at most 252, not the hero's,
// 0.5 to 40 units away, within 10 degrees of the view; the closest to the
// view's axis (the first of equals).
DebugHudLook debug_hud_look(const gameplay::Play& play);
// (has a target header, its health value): flag 0x20, a private block of at
// least 4 bytes whose first word w is not 0 and w + 20 fits; the f32 at w.
std::pair<bool, float> moby_target_health(const game::MobyRecord& moby);

// Labels sorted by y then x; each then moves down 10 pixels while an
// earlier one lies less than 10 pixels above or below it with overlapping
// spans (x to x + 8 per character).
void debug_hud_spread_labels(std::vector<DebugHudLabel>& labels);

// "QZ_LEVEL=.. QZ_SCENE=0 QZ_HERO_AT=x,y,z,yaw" and the owned items
// (" QZ_GIVE_ITEMS=..": ascending, the item in hand last).
std::string debug_hud_repro_line(const gameplay::Play& play);

// Hands the text to the clipboard; true when it took it.
class Clipboard {
public:
    virtual ~Clipboard() = default;
    virtual bool copy(const std::string& text) = 0;
};
// The system's `clip` program, fed on its standard input.
class ClipProgram final : public Clipboard {
public:
    bool copy(const std::string& text) override;
};

// F8: the line printed ("repro: ..."), copied, and the notice for 300 frames
// ("COPIED: ..." when the copy worked, else the line itself).
void debug_hud_repro(DebugHud& hud, const gameplay::Play& play, uint64_t frame, Clipboard& clipboard);

// One page as its lines (line 0 the title) and, on MOBYS, its labels.
struct DebugHudPage {
    std::vector<std::string> lines;
    std::vector<DebugHudLabel> labels;
};
DebugHudPage debug_hud_page(const DebugHud& hud, const gameplay::Play& play, const gameplay::AudioState* audio);

// The page drawn with `font` (font index 1), each text over its shadow, and
// the notice while `frame` is below its end.
void draw_debug_hud(HudPrimList& list, ColourState& colours, const HudFont& font, const DebugHud& hud,
                    const gameplay::Play& play, const gameplay::AudioState* audio, uint64_t frame);

// The PLAYER page's lines for the moby dump.
class DebugHudPlayerLines final : public gameplay::DebugHudLines {
public:
    std::vector<std::optional<std::string>> debug_hud_lines(const gameplay::Play& play) override;
};

// Inserts DebugHud and its key system when QZ_DEBUG_HUD asks for them.
class DebugHudPlugin : public platform::Plugin {
public:
    explicit DebugHudPlugin(std::optional<std::string> value, std::shared_ptr<Clipboard> clipboard =
                                                                  std::make_shared<ClipProgram>())
        : value_(std::move(value)), clipboard_(std::move(clipboard)) {}
    std::string name() const override { return "DebugHudPlugin"; }
    void build(platform::App& app) override;

private:
    std::optional<std::string> value_;
    std::shared_ptr<Clipboard> clipboard_;
};

}  // namespace qz::engine
