/*
 * Decides from the environment whether the run is frame-exact, and keeps the frame and tick
 * counters. DeterminismPlugin::build reads the mode once, stores it in Deterministic, and in
 * frame-exact mode adds fixed time steps and the wiping of input. In First, tick_pattern_system
 * sets the step count before the time update and tick_count_system counts after it; both index the
 * same pattern by FrameNumber, so their order matters. The frame captures are installed last and
 * take their frame numbers from the same counter.
 */
#include "qz-engine/src/display/determinism.hpp"

#include <cstdio>

#include "qz-engine/src/settings/env.hpp"
#include "qz-engine/src/display/frame_capture.hpp"
#include "qz-engine/src/schedule/system_labels.hpp"
#include "core/src/text_format.hpp"

namespace qz::engine {

using namespace qz::platform;

std::optional<uint64_t> screenshot_frame_env() {
    auto v = read_env_var("QZ_SCREENSHOT_FRAME");
    if (!v) return std::nullopt;
    return parse_unsigned(*v);
}

// For "10..=20" the dots are at 2, A is 10, and the rest "=20" loses its sign to give 20. The
// upper bound is checked on B only; A is held under it by A <= B.
std::optional<std::pair<uint64_t, uint64_t>> parse_dump_frames(std::string_view value) {
    value = trim_ws(value);
    const size_t dots = value.find("..");
    if (dots == std::string_view::npos) return std::nullopt;
    const auto a = parse_unsigned(trim_ws(value.substr(0, dots)));
    std::string_view rest = trim_ws(value.substr(dots + 2));
    while (!rest.empty() && rest[0] == '=') rest.remove_prefix(1);
    const auto b = parse_unsigned(rest, kMostDumpFrames);
    if (!a || !b || *a < 1 || *a > *b) return std::nullopt;
    return std::pair{*a, *b};
}

std::optional<std::pair<uint64_t, uint64_t>> dump_frames_range() {
    if (screenshot_frame_env()) return std::nullopt;
    auto v = env_text("QZ_DUMP_FRAMES");
    if (!v) return std::nullopt;
    return parse_dump_frames(*v);
}

std::optional<std::vector<uint32_t>> parse_dump_ticks(std::string_view value) {
    value = trim_ws(value);
    std::vector<uint32_t> out;
    bool any = false;
    while (true) {
        const size_t comma = value.find(',');
        // Without a further comma, comma is npos and substr takes the whole rest. "1, 0,2" gives
        // {1, 0, 2}, while "1,,2" fails on its empty piece.
        const auto n = parse_unsigned(trim_ws(value.substr(0, comma)), kMostDumpTicks);
        if (!n) return std::nullopt;
        out.push_back(static_cast<uint32_t>(*n));
        any = any || *n != 0;
        if (comma == std::string_view::npos) break;
        value.remove_prefix(comma + 1);
    }
    // A cycle of zeros alone would never advance the game.
    if (!any) return std::nullopt;
    return out;
}

bool deterministic_mode() {
    if (screenshot_frame_env()) return true;
    // With QZ_DUMP_REALTIME at 1 a dump alone does not fix the steps, but QZ_DETERMINISTIC still
    // can.
    if (dump_frames_range() && !env_counts_as("QZ_DUMP_REALTIME", "1")) return true;
    return env_counts_as("QZ_DETERMINISTIC", "1");
}

void tick_pattern_system(World& world) {
    const auto* pattern = world.resource<DumpTickPattern>();
    const auto* frame = world.resource<FrameNumber>();
    auto* strategy = world.resource_mut<TimeUpdateStrategy>();
    if (!pattern || pattern->steps.empty() || !frame || !strategy) return;
    // FrameNumber still counts the previous frame here.
    strategy->mode = TimeUpdateStrategy::Mode::FixedSteps;
    // With steps {1, 0, 2} the first frame sees value 0 and takes 1 step; the fourth sees value 3
    // and again takes 1.
    strategy->steps = pattern->steps[frame->value % pattern->steps.size()];
}

void tick_count_system(World& world) {
    auto* frame = world.resource_mut<FrameNumber>();
    auto* ticks = world.resource_mut<GameTicks>();
    if (!frame || !ticks) return;
    frame->value += 1;
    const auto* det = world.resource<Deterministic>();
    if (det && det->on) {
        const auto* pattern = world.resource<DumpTickPattern>();
        // The counter was just raised, so value - 1 is the index tick_pattern_system used for this
        // frame.
        if (pattern && !pattern->steps.empty())
            ticks->value += pattern->steps[(frame->value - 1) % pattern->steps.size()];
        else
            ticks->value = frame->value;
        return;
    }
    const auto* time = world.resource<Time>();
    if (!time) return;
    // 128 bits keep ns * 60 from overflowing. The division rounds down: 50,000,000 ns is 3 ticks,
    // 49,999,999 ns is 2.
    const unsigned __int128 ns = static_cast<uint64_t>(time->elapsed.count());
    ticks->value = static_cast<uint64_t>(ns * 60 / 1'000'000'000);
}

void input_silence_system(World& world) {
    if (auto* kb = world.resource_mut<Keyboard>()) kb->keys.reset_all();
    if (auto* mouse = world.resource_mut<Mouse>()) {
        mouse->buttons.reset_all();
        mouse->motion_x = mouse->motion_y = 0;
        mouse->scroll_x = mouse->scroll_y = 0;
    }
    if (auto* pads = world.resource_mut<Gamepads>()) {
        for (auto& [id, pad] : pads->pads) {
            pad.buttons.reset_all();
            for (auto& [axis, value] : pad.axes) value = 0.0f;
        }
    }
}

namespace {

// Frame-exact mode only: one fixed step (or the dump tick pattern) per frame, no live input.
void build_frame_exact(App& app) {
    // Puts the step back to its default, whatever was set before.
    app.world().res_mut<FixedTime>().step = FixedTime{}.step;
    app.insert_resource(TimeUpdateStrategy{TimeUpdateStrategy::Mode::FixedSteps, 1});
    // After Input, so that what the input system gathered is gone before the systems of Update
    // read it.
    app.add_system(schedule::PreUpdate,
                   make_system("input_silence_system", input_silence_system).after(system_name::Input));
    // The pattern is read once, when the plug-in is built, and kept for the run.
    std::optional<std::vector<uint32_t>> pattern;
    if (auto v = env_text("QZ_DUMP_TICKS")) pattern = parse_dump_ticks(*v);
    if (!pattern) {
        std::printf("determinism: frame-exact mode (1 tick of 1/60 s per update)\n");
        return;
    }
    std::printf("determinism: frame-exact mode, QZ_DUMP_TICKS %s ticks of 1/60 s per update (cycled)\n",
                debug_list(*pattern).c_str());
    app.insert_resource(DumpTickPattern{*pattern});
    app.add_system(schedule::First,
                   make_system("tick_pattern_system", tick_pattern_system).before(system_name::TimeUpdate));
}

}  // namespace

void DeterminismPlugin::build(App& app) {
    const bool on = deterministic_mode();
    app.insert_resource(Deterministic{on});
    app.insert_resource(GameTicks{});
    app.insert_resource(FrameNumber{});
    app.add_system(schedule::First, make_system(system_labels::kTickCountSystem, tick_count_system).after(system_name::TimeUpdate));
    if (on) build_frame_exact(app);
    install_frame_captures(app);
}

}  // namespace qz::engine
