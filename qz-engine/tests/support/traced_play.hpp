// One traced play run of the program on a level of a data folder: the
// picture-free trace settings (sky_trace_env, its last picture into `dir`),
// the level, the hero set down at `hero_at` (facing `yaw` when one is
// given), the pad script (none when empty), then `more` over all of those
// (an empty value takes the setting out), and last what `adjust` changes.
// The run must end with status 0; its trace must hold every frame but the
// first `untraced`.
#pragma once

#include <gtest/gtest.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "qz-engine/tests/support/play_trace_ticks.hpp"
#include "qz-engine/tests/support/process.hpp"

namespace qz::engine::test_support {

struct TracedPlay {
    std::filesystem::path data;
    std::filesystem::path dir;
    uint32_t level = 1;
    std::optional<std::array<float, 3>> hero_at;
    std::optional<float> yaw;
    std::string script;
    uint64_t frames = 0;
    std::map<std::string, std::string> more;
    std::function<void(std::map<std::string, std::string>&)> adjust;
    uint64_t untraced = 1;
};

inline std::map<std::string, std::string> traced_play_env(const TracedPlay& p) {
    std::map<std::string, std::string> env = sky_trace_env(p.frames, p.dir);
    env["QZ_LEVEL"] = std::to_string(p.level);
    if (p.hero_at) {
        const std::array<float, 3>& s = *p.hero_at;
        env["QZ_HERO_AT"] = p.yaw ? fmt::format("{},{},{},{}", s[0], s[1], s[2], *p.yaw)
                                  : fmt::format("{},{},{}", s[0], s[1], s[2]);
    }
    if (!p.script.empty()) env["QZ_PLAY_SCRIPT"] = p.script;
    for (const auto& [k, v] : p.more) {
        if (v.empty())
            env.erase(k);
        else
            env[k] = v;
    }
    if (p.adjust) p.adjust(env);
    return env;
}

// The run itself, its status checked.
inline ProgramRun traced_play_run(const TracedPlay& p) {
    const ProgramRun r =
        run_program(quelm_binary(), {"--data-dir", p.data.string()}, traced_play_env(p), 60 + int(p.frames / 4));
    EXPECT_EQ(r.status, 0) << r.err << r.out.substr(r.out.size() - std::min<size_t>(r.out.size(), 2000));
    return r;
}

// The run and its traced ticks.
struct TracedPlayRun {
    ProgramRun run;
    std::vector<PlayTraceTick> ticks;
};

// The run with its ticks, their count checked.
inline TracedPlayRun traced_play_whole(const TracedPlay& p) {
    TracedPlayRun r{traced_play_run(p), {}};
    r.ticks = play_trace_ticks(r.run.out);
    EXPECT_GE(r.ticks.size() + std::min(p.untraced, p.frames), p.frames) << r.run.err;
    return r;
}

// The run's traced ticks alone.
inline std::vector<PlayTraceTick> traced_play(const TracedPlay& p) { return traced_play_whole(p).ticks; }

}  // namespace qz::engine::test_support
