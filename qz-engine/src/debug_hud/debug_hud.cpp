/*
 * Turns the game state into pages of text and floating labels, and queues them as HUD primitives.
 * Each frame's page is built afresh from Play and, for sound, AudioState; the DebugHud resource
 * keeps just the page, the visibility and the notice between frames. The key system changes that
 * resource, and the drawing code reads it. The repro key also builds a line of switches, prints it
 * and pipes it to a child process. Producers only read the game state, so showing a page does not
 * alter play.
 */
#include "qz-engine/src/debug_hud/debug_hud.hpp"

#include <SDL2/SDL_scancode.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include <fmt/format.h>

#include "core/src/utf8.hpp"
#include "platform/src/input.hpp"
#include "platform/src/schedule.hpp"
#include "qz-engine/src/display/determinism.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/gameplay/tick_system.hpp"
#include "qz-engine/src/hud_render/hud_frame.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"

// Handed to posix_spawnp so that the child gets this program's environment.
extern char** environ;

namespace qz::engine {

using platform::World;

namespace {

constexpr float kDebugLabelRadius = 15.0f;
// Cosine of 10 degrees. The cosine grows as the angle shrinks, so a moby is inside the cone when
// its cosine is at least this.
constexpr float kDebugLookCosine = 0.9848077f;

// The two overloads send game-format and host floats through the same filter. Results of
// arithmetic are filtered again, since a product of finite floats can still overflow.
float debug_finite(formats::Ps2Float v) { return gameplay::finite_or_largest(v.to_host()); }
float debug_finite(float v) { return gameplay::finite_or_largest(v); }

// An index past the table's end prints as the bare number, so callers may pass one without
// checking it first.
std::string debug_moby_text(const gameplay::Play& play, uint64_t index) {
    const game::MobyArray& table = play.game.tick.mobys;
    if (index >= table.size()) return fmt::format("{}", index);
    const game::MobyRecord& m = table.records[index];
    return fmt::format("{} class {} uid {} state {:#x}", index, m.class_id, m.spawn_id, m.state);
}

std::array<float, 3> debug_point(const formats::Ps2Vec& p) {
    return {debug_finite(p.x), debug_finite(p.y), debug_finite(p.z)};
}

float debug_length(float x, float y, float z) { return game::host::sqrt_f32(x * x + y * y + z * z); }

std::string debug_look_text(const gameplay::Play& play, const DebugHudLook& look) {
    if (!look.found) return "-";
    return fmt::format("{} dist {:.1f}", debug_moby_text(play, look.moby), debug_finite(look.distance));
}

void debug_text(HudPrimList& list, ColourState& colours, const HudFont& font, int32_t x, int32_t y, uint32_t colour,
                const std::string& text) {
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    draw_text_line(list, colours, font, 1, x, y, colour, bytes, bytes.size(), kNoCharacterLimit);
}

}  // namespace

std::optional<DebugHud> debug_hud_from_switch(const std::optional<std::string>& value) {
    if (!value) return std::nullopt;
    const std::string_view v = trim_ws(*value);
    DebugHud hud;
    // The braces fill message, message_end, visible and page in declaration order, so reordering
    // DebugHud's fields changes what these lines set. The value "1" falls through the last test
    // and keeps the defaults.
    if (v == "show") hud.visible = true;
    else if (v == "mobys") hud = {std::nullopt, 0, true, kDebugPageMobys};
    else if (v == "sound") hud = {std::nullopt, 0, true, kDebugPageSound};
    else if (v != "1") return std::nullopt;
    return hud;
}

// An unknown number is named PLAYER, which matches the fallback in debug_hud_page.
std::string_view debug_hud_page_name(uint8_t page) {
    switch (page) {
        case kDebugPageMobys: return "MOBYS";
        case kDebugPageSound: return "SOUND";
        default: return "PLAYER";
    }
}

std::string debug_hud_title(uint8_t page) {
    return fmt::format("DEBUG {}  (F3 hide  F4 page  F8 repro)", debug_hud_page_name(page));
}

// Also supplies the moby dump through DebugHudPlayerLines, so a change to the text or order here
// shows up there too.
std::vector<std::string> debug_hud_lines(const gameplay::Play& play) {
    const game::HeroRecord& hero = play.game.tick.hero;
    const game::CameraOutput& view = play.game.tick.camera.view;
    std::vector<std::string> out;
    out.push_back(fmt::format("LEVEL {}  TICK {}  GAME MODE {}", play.level, play.tick(), play.game.game.flow_mode));
    const auto p = debug_point(hero.position);
    out.push_back(fmt::format("POS {:.2f} {:.2f} {:.2f}", p[0], p[1], p[2]));
    const float yaw = debug_finite(hero.rotation.z);
    // Radians times 180/pi: a yaw of 1.571 prints as 90.0 degrees.
    out.push_back(fmt::format("YAW {:.3f} RAD  {:.1f} DEG", yaw, debug_finite(yaw * 57.29578f)));
    out.push_back(fmt::format("STATE {:#x}  GROUP {:#x}  BODY {}  AIR {}", hero.state, hero.state_kind,
                              hero.active_body, hero.air_timer));
    const auto v = debug_point(hero.velocity);
    out.push_back(fmt::format("VEL {:.3f} {:.3f} {:.3f}", v[0], v[1], v[2]));
    const float speed = debug_finite(hero.frame_speed);
    // Speeds are held per tick and multiplied by 60 for units per second: 0.1 per tick prints as
    // 6.00 U/S.
    out.push_back(fmt::format("SPEED {:.3f}/TICK {:.2f} U/S  TARGET {:.2f} U/S", speed, debug_finite(speed * 60.0f),
                              debug_finite(debug_finite(hero.target_speed) * 60.0f)));
    const auto m = debug_point(hero.frame_displacement);
    // Measured from the displacement rather than the speed fields. The first figure passes 0 for z
    // and so is horizontal only: a move of 0.03, 0.04, 0 has length 0.05 and prints 3.00 U/S in
    // both places.
    out.push_back(fmt::format("MOVED {:.2f} U/S  3D {:.2f} U/S", debug_finite(debug_length(m[0], m[1], 0.0f) * 60.0f),
                              debug_finite(debug_length(m[0], m[1], m[2]) * 60.0f)));
    // The moby index is read only when the hit kind says a moby was hit; every other kind prints
    // "world".
    out.push_back(fmt::format("GROUND {}", hero.ground_hit_kind == game::kHitMoby
                                               ? debug_moby_text(play, hero.ground_hit_moby)
                                               : std::string("world")));
    const std::array<float, 3> eye{debug_finite(view.eye[0]), debug_finite(view.eye[1]), debug_finite(view.eye[2])};
    // Row 0 serves as the viewing direction. Yaw comes from x and y, pitch from z against the
    // horizontal length, so the row's own length cancels out: 1, 0, 1 gives yaw 0 and pitch 0.785.
    const auto f = debug_point(view.rows[0]);
    const float cam_yaw = game::host::atan2_f32(f[1], f[0]);
    const float cam_pitch = game::host::atan2_f32(f[2], game::host::sqrt_f32(f[0] * f[0] + f[1] * f[1]));
    out.push_back(fmt::format("CAM {:.2f} {:.2f} {:.2f}  YAW {:.3f}  PITCH {:.3f}", eye[0], eye[1], eye[2],
                              debug_finite(cam_yaw), debug_finite(cam_pitch)));
    out.push_back(fmt::format("LOOK {}", debug_look_text(play, debug_hud_look(play))));
    return out;
}

// Scans the whole table on each call and keeps the moby with the largest cosine between the
// viewing direction and the line from the eye. Distance only limits the candidates; it does not
// rank them.
DebugHudLook debug_hud_look(const gameplay::Play& play) {
    const game::CameraOutput& view = play.game.tick.camera.view;
    const game::MobyArray& table = play.game.tick.mobys;
    const std::array<float, 3> eye{debug_finite(view.eye[0]), debug_finite(view.eye[1]), debug_finite(view.eye[2])};
    const auto f = debug_point(view.rows[0]);
    const float f_len = debug_length(f[0], f[1], f[2]);
    DebugHudLook best;
    float best_cos = 0;
    // Without a direction there is no axis to measure from, and the division below would be by
    // zero. The negated test also catches a NaN length.
    if (!(f_len > 0.0f)) return best;
    for (uint64_t i = 0; i < table.size(); ++i) {
        const game::MobyRecord& m = table.records[i];
        if (m.state > 252 || i == play.hero_moby) continue;
        const auto p = debug_point(m.position);
        const float dx = p[0] - eye[0], dy = p[1] - eye[1], dz = p[2] - eye[2];
        const float dist = debug_length(dx, dy, dz);
        // Written as a negation so that a NaN distance is skipped too. The lower bound keeps the
        // divisor below away from zero.
        if (!(dist >= 0.5f && dist <= 40.0f)) continue;
        // Dot product over both lengths. Looking along 1, 0, 0, an offset of 10, 1, 0 gives about
        // 0.995 and passes; 10, 2, 0 gives about 0.981 and is rejected.
        const float cosine = (dx * f[0] + dy * f[1] + dz * f[2]) / (dist * f_len);
        if (!(cosine >= kDebugLookCosine)) continue;
        // The strict comparison leaves the earlier table entry in place when two cosines are
        // equal.
        if (!best.found || cosine > best_cos) {
            best = {true, i, dist};
            best_cos = cosine;
        }
    }
    return best;
}

std::pair<bool, float> moby_target_health(const game::MobyRecord& moby) {
    // The size test comes first because the next copy reads 4 bytes from the block.
    if ((moby.flags & 0x20) == 0 || moby.pvars.size() < 4) return {false, 0.0f};
    uint32_t w = 0;
    std::memcpy(&w, moby.pvars.data(), 4);
    // The first word is an offset into the same block. The sum is made in 64 bits so that a huge
    // offset cannot wrap past the test: with 64 bytes, 44 passes and 48 fails.
    if (w == 0 || uint64_t{w} + 20 > moby.pvars.size()) return {false, 0.0f};
    float value = 0;
    std::memcpy(&value, moby.pvars.data() + w, 4);
    return {true, value};
}

void debug_hud_spread_labels(std::vector<DebugHudLabel>& labels) {
    // strong_order gives a total order even for NaN, which the sort needs; a plain less-than would
    // not. Labels at the same place keep their given order.
    std::stable_sort(labels.begin(), labels.end(), [](const DebugHudLabel& a, const DebugHudLabel& b) {
        if (const auto c = std::strong_order(a.y, b.y); c != 0) return c < 0;
        return std::strong_order(a.x, b.x) < 0;
    });
    // Right edge at 8 pixels per byte of text: 8 characters take 64 pixels.
    const auto span_of = [](const DebugHudLabel& l) { return l.x + 8.0f * static_cast<float>(l.text.size()); };
    // Labels before i are final and only label i moves, always downwards. A move can bring it onto
    // a label already passed, so the scan repeats until nothing moves. With equal x and y of 100,
    // 100 and 105, the second goes to 110 and the third to 115, then 125.
    for (size_t i = 0; i < labels.size(); ++i) {
        bool moved = true;
        while (moved) {
            moved = false;
            for (size_t j = 0; j < i; ++j) {
                const DebugHudLabel& e = labels[j];
                DebugHudLabel& l = labels[i];
                const bool near = std::fabs(e.y - l.y) < 10.0f;
                const bool overlap = l.x < span_of(e) && e.x < span_of(l);
                // Far from the screen 10 pixels no longer change a float:
                // such a label stays where it is.
                if (near && overlap && l.y + 10.0f != l.y) {
                    l.y += 10.0f;
                    moved = true;
                }
            }
        }
    }
}

std::vector<DebugHudLabel> debug_hud_labels(const gameplay::Play& play) {
    const game::MobyArray& table = play.game.tick.mobys;
    const auto hero = debug_point(play.game.tick.hero.position);
    const float scale = play.game.game.hud_projection_factor.to_host();
    std::vector<DebugHudLabel> out;
    for (uint64_t i = 0; i < table.size(); ++i) {
        const game::MobyRecord& m = table.records[i];
        if (m.state > 252 || i == play.hero_moby) continue;
        const auto p = debug_point(m.position);
        // The radius is measured from the hero, not the camera, and the negated test drops a NaN
        // length.
        if (!(debug_length(p[0] - hero[0], p[1] - hero[1], p[2] - hero[2]) <= kDebugLabelRadius)) continue;
        // The anchor is raised one unit in z above the moby's position. A point with no projection
        // gets no label.
        const auto at = hud_project_point(play.game.tick.camera.view, scale, {p[0], p[1], p[2] + 1.0f});
        if (!at) continue;
        out.push_back({(*at)[0], (*at)[1], fmt::format("{} c{} s{:x}", i, m.class_id, m.state)});
    }
    // Reorders the list by screen position, so a label's place in the result is not its table
    // index; the index is in its text.
    debug_hud_spread_labels(out);
    return out;
}

// The count is passed in because the caller has already built the labels, which saves projecting
// every moby a second time.
std::vector<std::string> debug_hud_mobys(const gameplay::Play& play, size_t label_count) {
    std::vector<std::string> out;
    out.push_back(fmt::format("{} MOBYS WITHIN {:.0f}  (id class state)", label_count, kDebugLabelRadius));
    const DebugHudLook look = debug_hud_look(play);
    // The heading and "LOOK -" still make a full page when nothing is looked at; the details below
    // need a valid record.
    if (!look.found || look.moby >= play.game.tick.mobys.size()) {
        out.push_back("LOOK -");
        return out;
    }
    const game::MobyRecord& m = play.game.tick.mobys.records[look.moby];
    out.push_back(fmt::format("LOOK {}", debug_look_text(play, look)));
    const auto p = debug_point(m.position);
    out.push_back(fmt::format("POS {:.2f} {:.2f} {:.2f}  ROT Z {:.3f}  SCALE {:.3f}", p[0], p[1], p[2],
                              debug_finite(m.rotation.z), debug_finite(m.scale)));
    out.push_back(fmt::format("MODE {:#06x}  CMD {:#x}  COLL {}  UPDATE {}  DRAW {}  VISIBLE {}", m.flags, m.scene_state,
                              m.kept_in_grid != 0, m.has_update, m.render_word, m.always_active));
    if (const auto [has, health] = moby_target_health(m); has)
        out.push_back(fmt::format("HEALTH {:.2f}", debug_finite(health)));
    // At most 64 bytes are dumped, as up to four lines of 16.
    const size_t bytes = std::min<size_t>(m.pvars.size(), 64);
    for (size_t line = 0; line * 16 < bytes; ++line) {
        std::string words;
        // Only whole words are shown. A block of 22 bytes gives four words at +00 and one at +10,
        // and its last 2 bytes are left out.
        for (size_t k = line * 16; k + 4 <= std::min(bytes, line * 16 + 16); k += 4) {
            uint32_t word = 0;
            // Copied because the byte block need not be aligned for a 32-bit read. The word prints
            // in the host's byte order.
            std::memcpy(&word, m.pvars.data() + k, 4);
            words += fmt::format("{}{:08x}", words.empty() ? "" : " ", word);
        }
        out.push_back(fmt::format("+{:02x} {}", line * 16, words));
    }
    return out;
}

// Lines are collected first because the heading, which goes above them, holds their number.
std::vector<std::string> debug_hud_sound(const gameplay::AudioState& audio, const gameplay::Play& play) {
    const game::MobyArray& table = play.game.tick.mobys;
    std::vector<std::string> lines;
    for (size_t slot = 0; slot < audio.voice_table.slots.size(); ++slot) {
        const game::VoiceSlot& v = audio.voice_table.slots[slot];
        if (v.state == 0) continue;
        std::string owner = "-";
        bool loop = false;
        // Kind 1, or kind 0 with the hero's moby index, gets the hero's name. Kind 0 otherwise
        // names a table entry, with its class only while the index is in the table; other kinds
        // keep "-".
        if (v.owner_kind == 1 || (v.owner_kind == 0 && v.owner == play.hero_moby)) owner = "Brannik";
        else if (v.owner_kind == 0 && v.owner < table.size()) owner = fmt::format("{} c{}", v.owner, table.records[v.owner].class_id);
        else if (v.owner_kind == 0) owner = fmt::format("moby {}", v.owner);
        // A voice is marked as looping when its owner's record points back to this very slot. The
        // bound test guards the table read.
        if (v.owner_kind != 2 && v.owner < table.size()) loop = table.records[v.owner].looping_voice == slot;
        lines.push_back(fmt::format("{:2}: {}  snd {}{}  vol {:#x}  st {}{}", slot, owner, v.bank_sound,
                                    loop ? " loop" : "", game::wrapping_cast<uint32_t>(v.volume), v.state,
                                    v.emitter >= 0 ? fmt::format("  inst {}", v.emitter) : std::string()));
    }
    std::vector<std::string> out;
    out.push_back(fmt::format("{} SOUND SLOTS BUSY", lines.size()));
    if (lines.empty()) out.push_back("no sound slot busy");
    out.insert(out.end(), lines.begin(), lines.end());
    return out;
}

std::string debug_hud_repro_line(const gameplay::Play& play) {
    const game::HeroRecord& hero = play.game.tick.hero;
    const auto p = debug_point(hero.position);
    std::string line = fmt::format("QZ_LEVEL={} QZ_SCENE=0 QZ_HERO_AT={:.2f},{:.2f},{:.2f},{:.3f}", play.level, p[0],
                                   p[1], p[2], debug_finite(hero.rotation.z));
    std::vector<uint32_t> items;
    // The item in hand is held back here and added after the loop. Owning 2, 5 and 9 with 5 in
    // hand gives 2,9,5. An item in hand outside 1 to 36 is not listed at all.
    for (uint32_t k = 0; k < hero.owned_items.size(); ++k)
        if (hero.owned_items[k] != 0 && k != hero.current_item_id) items.push_back(k);
    const uint32_t hand = hero.current_item_id;
    if (hand >= 1 && hand <= 36 && hero.owned_items[hand] != 0) items.push_back(hand);
    if (!items.empty()) {
        line += " QZ_GIVE_ITEMS=";
        for (size_t k = 0; k < items.size(); ++k) line += fmt::format("{}{}", k == 0 ? "" : ",", items[k]);
    }
    return line;
}

// Blocks the caller until the child has read the text and ended. Each early return closes the pipe
// ends that are still open.
bool ClipProgram::copy(const std::string& text) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    // The child must not keep a copy of the write end, or it would never see the end of its input.
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    pid_t pid = 0;
    char name[] = "clip";
    char* argv[] = {name, nullptr};
    const int spawned = posix_spawnp(&pid, "clip", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's read end closed, a child that ends early makes the write fail instead of
    // leaving it stuck on a full pipe.
    close(fds[0]);
    // posix_spawnp returns its error number directly, so any value but 0 means that there is no
    // child to wait for.
    if (spawned != 0) {
        close(fds[1]);
        return false;
    }
    // A program that ends before reading must not end this one: the pipe's
    // signal is held while writing.
    sigset_t pipe_signal, before;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, &before);
    bool written = true;
    size_t done = 0;
    // A pipe may take only part of the text at a time, so writing goes on from where it stopped,
    // and an interrupted call is repeated.
    while (done < text.size()) {
        const ssize_t n = write(fds[1], text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            written = false;
            break;
        }
        done += static_cast<size_t>(n);
    }
    // Closing gives the child its end of input. This must come before the wait, or a child that
    // reads to the end and this program would wait for each other.
    close(fds[1]);
    // A failed write can leave SIGPIPE pending, and it would strike as soon as the mask is
    // restored. It is taken off first; the zero timeout returns at once when none is pending.
    if (!written) {
        const timespec none{0, 0};
        sigtimedwait(&pipe_signal, nullptr, &none);
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    int status = 0;
    // Collects the child so that no zombie is left, and starts again when a signal interrupts the
    // wait.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return written && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void debug_hud_repro(DebugHud& hud, const gameplay::Play& play, uint64_t frame, Clipboard& clipboard) {
    const std::string line = debug_hud_repro_line(play);
    std::printf("repro: %s\n", line.c_str());
    // Shows the line at once even when the output is buffered, before the copy that may block.
    std::fflush(stdout);
    hud.message = clipboard.copy(line) ? "COPIED: " + line : line;
    // Pressed at frame 1000, the notice ends at 1300 and is last drawn in frame 1299.
    hud.message_end = game::wrapping_add(frame, uint64_t{300});
}

DebugHudPage debug_hud_page(const DebugHud& hud, const gameplay::Play& play, const gameplay::AudioState* audio) {
    DebugHudPage page;
    page.lines.push_back(debug_hud_title(hud.page));
    std::vector<std::string> body;
    if (hud.page == kDebugPageSound) {
        // Audio may be null here, and the page then says so in one line.
        body = audio ? debug_hud_sound(*audio, play) : std::vector<std::string>{"no audio (QZ_AUDIO=0)"};
    } else if (hud.page == kDebugPageMobys) {
        // Labels come before the body because the body's heading prints their count.
        page.labels = debug_hud_labels(play);
        body = debug_hud_mobys(play, page.labels.size());
    } else {
        body = debug_hud_lines(play);
    }
    page.lines.insert(page.lines.end(), body.begin(), body.end());
    return page;
}

void draw_debug_hud(HudPrimList& list, ColourState& colours, const HudFont& font, const DebugHud& hud,
                    const gameplay::Play& play, const gameplay::AudioState* audio, uint64_t frame) {
    const DebugHudPage page = debug_hud_page(hud, play, audio);
    for (const DebugHudLabel& l : page.labels) {
        // Label positions are floats that can lie far off the screen. The cast clamps them to the
        // integer range, and the wrapping steps below keep the small offsets from overflowing.
        const int32_t x = game::saturating_cast<int32_t>(l.x), y = game::saturating_cast<int32_t>(l.y);
        // The shadow goes in first, one pixel right of and below the text, which starts 12 pixels
        // left of the projected point.
        debug_text(list, colours, font, game::wrapping_sub(x, 11), game::wrapping_add(y, 1), 0x80000000u, l.text);
        debug_text(list, colours, font, game::wrapping_sub(x, 12), y, 0x8060FFFFu, l.text);
    }
    for (size_t j = 0; j < page.lines.size(); ++j) {
        const int32_t y = game::saturating_cast<int32_t>(24.0 + 12.0 * static_cast<double>(j));
        debug_text(list, colours, font, 13, game::wrapping_add(y, 1), 0x80000000u, page.lines[j]);
        debug_text(list, colours, font, 12, y, j == 0 ? 0x8080FFFFu : 0x80FFFFFFu, page.lines[j]);
    }
    // An expired message stays in the resource and is just no longer drawn; the next repro
    // replaces it.
    if (hud.message && frame < hud.message_end) {
        debug_text(list, colours, font, 13, 393, 0x80000000u, *hud.message);
        debug_text(list, colours, font, 12, 392, 0x8060FF60u, *hud.message);
    }
}

std::vector<std::optional<std::string>> DebugHudPlayerLines::debug_hud_lines(const gameplay::Play& play) {
    std::vector<std::optional<std::string>> out;
    // The engine:: prefix is needed: inside the class the bare name finds this method, not the
    // free function.
    for (std::string& line : engine::debug_hud_lines(play)) out.emplace_back(std::move(line));
    return out;
}

void DebugHudPlugin::build(platform::App& app) {
    // The moby dump prints the PLAYER page's lines also with the HUD off.
    app.insert_resource(gameplay::DebugHudLinesSlot{std::make_shared<DebugHudPlayerLines>()});
    const std::optional<DebugHud> hud = debug_hud_from_switch(value_);
    // Without the overlay neither the resource nor the key system exists, so the keys do nothing.
    if (!hud) return;
    app.insert_resource(*hud);
    // A local copy lets the system share ownership of the clipboard without holding a pointer to
    // the plugin.
    std::shared_ptr<Clipboard> clipboard = clipboard_;
    app.add_system(platform::schedule::Update, platform::make_system("debug_hud_key_system", [clipboard](World& w) {
        const platform::Keyboard* kb = w.resource<platform::Keyboard>();
        DebugHud* hud = w.resource_bypass_change<DebugHud>();
        // Either resource may be absent in a frame, and the keys are then ignored.
        if (kb == nullptr || hud == nullptr) return;
        if (kb->keys.was_just_pressed(SDL_SCANCODE_F3)) hud->visible = !hud->visible;
        // Steps 0, 1, 2 and back to 0, so a new page needs a larger divisor. Pages turn even while
        // the overlay is hidden.
        if (kb->keys.was_just_pressed(SDL_SCANCODE_F4)) hud->page = static_cast<uint8_t>((hud->page + 1) % 3);
        if (kb->keys.was_just_pressed(SDL_SCANCODE_F8)) {
            const gameplay::Play* play = w.resource<gameplay::Play>();
            const FrameNumber* frame = w.resource<FrameNumber>();
            // Works while hidden too, but needs a running Play. Without a frame counter the notice
            // is timed from 0.
            if (play != nullptr && clipboard) debug_hud_repro(*hud, *play, frame ? frame->value : 0, *clipboard);
        }
    }));
}

}  // namespace qz::engine
