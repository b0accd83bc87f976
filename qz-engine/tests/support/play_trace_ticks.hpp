#pragma once

// The program's play trace (`QZ_PLAY_TRACE=1`) taken apart, one entry per
// "tick N: ..." line: the hero's state, position and air frames, the
// camera's eye and the tick's digest; other lines are skipped.

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace qz::engine::test_support {

struct PlayTraceTick {
    uint64_t tick = 0;
    uint32_t state = 0;
    std::array<float, 3> pos{};
    int32_t air = 0;
    std::array<float, 3> cam{};
    uint64_t digest = 0;
    std::string line;
};

inline std::vector<PlayTraceTick> play_trace_ticks(const std::string& out) {
    std::vector<PlayTraceTick> ticks;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.starts_with("tick ")) continue;
        PlayTraceTick t;
        t.line = line;
        unsigned long long tick = 0, digest = 0;
        unsigned state = 0;
        int air = 0;
        if (std::sscanf(line.c_str(), "tick %llu: state %x pos [%f, %f, %f] yaw %*f air %d", &tick, &state, &t.pos[0],
                        &t.pos[1], &t.pos[2], &air) != 6)
            continue;
        const size_t cam = line.find("| cam [");
        if (cam != std::string::npos)
            std::sscanf(line.c_str() + cam, "| cam [%f, %f, %f]", &t.cam[0], &t.cam[1], &t.cam[2]);
        const size_t dig = line.rfind("| dig ");
        if (dig != std::string::npos) std::sscanf(line.c_str() + dig, "| dig %llx", &digest);
        t.tick = tick;
        t.state = state;
        t.air = air;
        t.digest = digest;
        ticks.push_back(t);
    }
    return ticks;
}

// What a trace line shows after `marker`, read by the scanf `format` into
// `out...`: true when the line has the marker and every field was read.
template <class... Out>
bool scan_after(const std::string& line, const char* marker, const char* format, Out*... out) {
    const size_t at = line.find(marker);
    if (at == std::string::npos) return false;
    return std::sscanf(line.c_str() + at + std::char_traits<char>::length(marker), format, out...) ==
           static_cast<int>(sizeof...(Out));
}

// Each tick with what `read(line, entry)` takes from its line; T's first
// member is the tick itself.
template <class T, class Read>
std::vector<T> traced_ticks(const std::vector<PlayTraceTick>& ticks, Read&& read) {
    std::vector<T> out;
    out.reserve(ticks.size());
    for (const PlayTraceTick& t : ticks) {
        T entry{t};
        read(t.line, entry);
        out.push_back(std::move(entry));
    }
    return out;
}

// The running mobys on a trace line (" mobys N"), or -1 when the line shows
// none.
inline int32_t trace_running_mobys(const PlayTraceTick& t) {
    const size_t at = t.line.find(" mobys ");
    int32_t n = -1;
    if (at != std::string::npos) std::sscanf(t.line.c_str() + at + 7, "%d", &n);
    return n;
}

// The item in the hero's hand on a trace line ("| hand P:I ..."): I, or 0
// when the line shows no hand.
inline uint32_t trace_hand_item(const std::string& line) {
    uint32_t item = 0;
    const size_t at = line.find("| hand ");
    if (at != std::string::npos) std::sscanf(line.c_str() + at, "| hand %*u:%u", &item);
    return item;
}

// A tick with the hero's place and the mines as the trace shows them
// (" mine <count> at [x, y, z] st <state>" for the first mine; no mine:
// count 0, state -1).
struct MineTraced {
    PlayTraceTick tick;
    int mines = 0;
    int state = -1;
    std::array<float, 3> at{};
    std::array<float, 3> hero{};
};

inline std::vector<MineTraced> mine_traced_ticks(const std::vector<PlayTraceTick>& ticks) {
    std::vector<MineTraced> out;
    for (const PlayTraceTick& t : ticks) {
        MineTraced b{t};
        std::sscanf(t.line.c_str(), "tick %*d: state %*x pos [%f, %f, %f]", &b.hero[0], &b.hero[1], &b.hero[2]);
        const size_t mo = t.line.find(" mine ");
        if (mo != std::string::npos)
            std::sscanf(t.line.c_str() + mo, " mine %d at [%f, %f, %f] st %d", &b.mines, &b.at[0], &b.at[1], &b.at[2],
                        &b.state);
        out.push_back(b);
    }
    return out;
}

// The help record as the trace shows it while a help unit runs
// (" help m <message> s <slot> q <queued>"); not present otherwise.
struct HelpTraced {
    bool present = false;
    int32_t message = -1;
    uint32_t slot = 0;
    int32_t queued = 0;
};

inline HelpTraced help_traced(const PlayTraceTick& t) {
    HelpTraced h;
    const size_t at = t.line.find(" help m ");
    if (at == std::string::npos) return h;
    h.present = std::sscanf(t.line.c_str() + at, " help m %d s %u q %d", &h.message, &h.slot, &h.queued) == 3;
    return h;
}

// The environment of a traced play run whose picture does not matter: no
// settings file, the play trace on, a camera on the sky alone (the cheapest
// picture), the smallest resolution, and a screenshot into `dir` on the last
// frame to end the run.
inline std::map<std::string, std::string> sky_trace_env(uint64_t frames, const std::filesystem::path& dir) {
    return {{"QZ_SETTINGS_FILE", "0"},
            {"QZ_PLAY_TRACE", "1"},
            {"QZ_CAM", "64,64,300,64,64.1,1000"},
            {"QZ_PLAY_FLY", "1"},
            {"QZ_RESOLUTION", "416p"},
            {"QZ_SCREENSHOT_FRAME", std::to_string(frames)},
            {"QZ_SCREENSHOT", (dir / "last.png").string()}};
}

}  // namespace qz::engine::test_support
