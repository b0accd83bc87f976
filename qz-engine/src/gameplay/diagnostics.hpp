// The gameplay module's developer diagnostics: the switches that schedule
// them, read once per run, and the two systems that print the running
// level's state: the moby dump (F9, or once at QZ_MOBY_DUMP_AT) and the
// respawn probe (F10, or once at QZ_RESPAWN_PROBE_AT). Neither changes the
// game.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/src/app.hpp"
#include "platform/src/world.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/level/start_state.hpp"

namespace qz::engine::gameplay {

// A tick switch: trimmed, an optional "+" and decimal digits; anything else
// (a lone sign, "-", other characters, an overflow, no value) is none.
std::optional<uint64_t> parse_tick_switch(std::optional<std::string_view> value);
// The dump radius: trimmed, a 32-bit float; 12.0 otherwise.
float parse_dump_radius(std::optional<std::string_view> value);

struct MobyDumpSettings {
    std::optional<uint64_t> tick;
    float radius = 12.0f;
    friend bool operator==(const MobyDumpSettings&, const MobyDumpSettings&) = default;
};

// The switches, each read from the environment on its first call and kept
// for the rest of the run.
std::optional<uint64_t> debug_kill_tick();     // QZ_DEBUG_KILL
std::optional<uint64_t> respawn_probe_tick();  // QZ_RESPAWN_PROBE_AT
MobyDumpSettings moby_dump_settings();         // QZ_MOBY_DUMP_AT, QZ_MOBY_DUMP_RADIUS
bool map_trace_enabled();                      // QZ_MAP_TRACE

// Whether the dump runs this frame; `dumped` is the system's own flag.
// `no_gameplay` is set when the "dump: no gameplay" line is due instead.
struct DiagnosticTrigger {
    bool run = false;
    bool no_gameplay = false;
};
DiagnosticTrigger moby_dump_trigger(bool& dumped, const MobyDumpSettings& settings, bool key,
                                    std::optional<uint64_t> tick);
// The same for the probe: it runs while the tick counter equals the chosen
// tick (once per such tick), or on F10.
struct ProbeState {
    bool probed = false;
    uint64_t tick = 0;
};
DiagnosticTrigger respawn_probe_trigger(ProbeState& state, std::optional<uint64_t> chosen, bool key,
                                        std::optional<uint64_t> tick);

// The debug overlay's lines for the hero (position, angles, the mobys near
// him); the dump prints them up to the first absent one.
class DebugHudLines {
public:
    virtual ~DebugHudLines() = default;
    virtual std::vector<std::optional<std::string>> debug_hud_lines(const Play& play) = 0;
};

// The lines of one dump and one probe.
std::string moby_dump_lines(platform::World& w, const Play& play, float radius, DebugHudLines& hud);
std::string respawn_probe_lines(const Play& play, const StartState* start);

// The overlay whose lines the dump prints: the debug HUD's PLAYER page,
// which its plug-in installs (debug_hud/debug_hud.hpp). Without it the dump
// prints no overlay lines.
struct DebugHudLinesSlot {
    std::shared_ptr<DebugHudLines> lines;
};

// The two systems in Update, with the switches given (the plug-in passes
// the cells' values); the dump prints the lines of the world's
// DebugHudLinesSlot.
void add_diagnostic_systems(platform::App& app, MobyDumpSettings dump, std::optional<uint64_t> probe);

}  // namespace qz::engine::gameplay
