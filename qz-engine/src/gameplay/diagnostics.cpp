/*
 * Prints two text reports, a moby dump and a respawn probe, on a key press or at a tick chosen
 * through the environment. Each Update system reads the keyboard and the play state, asks its
 * trigger function whether to run, and then builds the whole text before writing it to standard
 * output. The triggers remember what has already run in state that the system holds between
 * frames, so a scheduled report does not repeat. The environment accessors read their variables
 * once and keep the result for the life of the process.
 */
#include "qz-engine/src/gameplay/diagnostics.hpp"

#include <SDL2/SDL_scancode.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <mutex>
#include <set>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "platform/src/draw_extract.hpp"
#include "platform/src/input.hpp"
#include "platform/src/visibility.hpp"
#include "qz-engine/src/settings/env.hpp"
#include "qz-engine/src/moby_render/moby_occlusion.hpp"
#include "qz-engine/src/settings/switch_forms.hpp"

namespace qz::engine::gameplay {

using namespace qz::platform;

std::optional<uint64_t> parse_tick_switch(std::optional<std::string_view> value) {
    if (!value) return std::nullopt;
    return parse_tick_value(*value);
}

// Text that does not parse gives 12, the same as a missing value. Surrounding blanks are trimmed
// first.
float parse_dump_radius(std::optional<std::string_view> value) {
    if (!value) return 12.0f;
    return parse_decimal_f32(trim_ws(*value)).value_or(12.0f);
}

namespace {

// The view points into the given string and must not outlive it. The callers parse it within the
// same full expression as env_text, while the temporary string still exists.
std::optional<std::string_view> diagnostic_view(const std::optional<std::string>& s) {
    if (!s) return std::nullopt;
    return std::string_view(*s);
}

std::optional<uint64_t> diagnostic_tick_cell(const char* name) { return parse_tick_switch(diagnostic_view(env_text(name))); }

// Infinities and NaN become the largest finite float with the sign of the input, so a broken
// coordinate prints as a huge number.
float diagnostic_finite(float v) {
    if (std::isfinite(v)) return v;
    return std::signbit(v) ? -std::numeric_limits<float>::max() : std::numeric_limits<float>::max();
}

// "1 2 3", or "-" for none.
template <class Range>
std::string diagnostic_list(const Range& values) {
    std::string s;
    for (const auto& v : values) s += fmt::format("{}{}", s.empty() ? "" : " ", v);
    return s.empty() ? std::string("-") : s;
}

}  // namespace

std::optional<uint64_t> debug_kill_tick() {
    // Initialised on the first call, so changing the variable afterwards has no effect on the
    // running program.
    static const std::optional<uint64_t> cell = diagnostic_tick_cell("QZ_DEBUG_KILL");
    return cell;
}
std::optional<uint64_t> respawn_probe_tick() {
    static const std::optional<uint64_t> cell = diagnostic_tick_cell("QZ_RESPAWN_PROBE_AT");
    return cell;
}
MobyDumpSettings moby_dump_settings() {
    static const MobyDumpSettings cell = {diagnostic_tick_cell("QZ_MOBY_DUMP_AT"),
                                          parse_dump_radius(diagnostic_view(env_text("QZ_MOBY_DUMP_RADIUS")))};
    return cell;
}
bool map_trace_enabled() {
    static const bool cell = env_counts_as("QZ_MAP_TRACE", "1");
    return cell;
}

// Runs the scheduled dump once, at the first tick seen at or past the chosen one, so a tick that
// falls between two frames is not missed. With 100 chosen and ticks 98, 101 and 102 seen, it runs
// at 101 and then stays quiet.
DiagnosticTrigger moby_dump_trigger(bool& dumped, const MobyDumpSettings& settings, bool key,
                                    std::optional<uint64_t> tick) {
    // With no tick chosen, or the scheduled dump done, the key alone decides.
    if (!settings.tick || dumped) {
        if (!key) return {};
        return tick ? DiagnosticTrigger{true, false} : DiagnosticTrigger{false, true};
    }
    // Without gameplay the latch is left alone, so the scheduled dump still waits for a level.
    if (!tick) return {false, key};
    if (!key && *tick < *settings.tick) return {};
    // A key press before the chosen tick dumps without setting the latch: pressed at 50 with 100
    // chosen, the dump still comes at 100 as well.
    if (*tick >= *settings.tick) dumped = true;
    return {true, false};
}

// Unlike the moby dump this compares for equality, so a chosen tick that no frame sees is not made
// up for later.
DiagnosticTrigger respawn_probe_trigger(ProbeState& state, std::optional<uint64_t> chosen, bool key,
                                        std::optional<uint64_t> tick) {
    if (!tick) return {false, key};
    if (chosen && *tick == *chosen) {
        // Several frames can see the same tick; the remembered tick keeps the probe from repeating
        // in each of them. The key overrides this and runs it again.
        if (!key && state.probed && state.tick == *tick) return {};
        state.probed = true;
        state.tick = *tick;
        return {true, false};
    }
    return {key, false};
}

// Counts the render entities per slot, adds the slots up per moby row, then walks the table and
// prints the rows near the hero. The hero, HUD and draw lines come before that, the ship lines
// after it.
std::string moby_dump_lines(World& w, const Play& play, float radius, DebugHudLines& hud) {
    const game::HeroRecord& hero = play.game.tick.hero;
    const game::MobyArray& table = play.game.tick.mobys;
    const auto pos = [](const formats::Ps2Vec& p) {
        return fmt::format("({:.2f}, {:.2f}, {:.2f})", diagnostic_finite(p.x.to_host()),
                           diagnostic_finite(p.y.to_host()), diagnostic_finite(p.z.to_host()));
    };
    // The moby of the active body when there is one, otherwise the hero's own row.
    const uint64_t owner = hero.active_body != 0 && hero.body_moby ? *hero.body_moby : play.game.tick.hero_row;
    std::string out = fmt::format("dump: tick {} hero mode {} state {:#x} pos {} body {} hero moby {} brannik moby {} "
                                  "back {}\n",
                                  play.tick(), hero.active_body, hero.state, pos(hero.position),
                                  hero.body_moby ? fmt::format("Some({})", *hero.body_moby) : std::string("None"),
                                  owner, play.hero_moby, hero.back_item.has_value());
    for (const std::optional<std::string>& line : hud.debug_hud_lines(play)) {
        // The first empty entry ends the list; lines behind it are not printed.
        if (!line) break;
        out += fmt::format("dump: {}\n", *line);
    }

    size_t visible = 0;
    // An entity without the visibility component still counts in the total but not as visible.
    for (const Entity e : play.hero_mesh.entities)
        if (const InheritedVisibility* v = w.get<InheritedVisibility>(e); v && v->visible) ++visible;
    out += fmt::format("dump: engine Brannik draw: cached hidden {}, {} of {} entities visible\n", play.hero_hidden,
                       visible, play.hero_mesh.entities.size());

    // The moby render entities per placed instance (their mesh tag), then per moby row.
    std::map<uint32_t, std::pair<uint64_t, uint64_t>> per_slot;  // slot -> (visible, all)
    w.each<const MeshTag, const InheritedVisibility>([&](Entity, const MeshTag& tag, const InheritedVisibility& v) {
        auto& [shown, all] = per_slot[tag.value];
        all += 1;
        shown += v.visible ? 1 : 0;
    });
    std::map<uint64_t, std::pair<uint64_t, uint64_t>> per_row;
    std::map<uint64_t, uint64_t> slot_of_row;  // the placed instance (render slot) a row draws
    for (size_t slot = 0; slot < play.instance_map.size(); ++slot)
        if (const auto row = play.instance_map[slot]; row) {
            // emplace keeps the first slot of a row, while the counts below add up over all its
            // slots. If slots 4 and 9 draw row 20 with 1 of 2 and 2 of 3 visible, the row prints
            // 3/5 with the draw distance of slot 4.
            slot_of_row.emplace(*row, slot);
            if (const auto hit = per_slot.find(static_cast<uint32_t>(slot)); hit != per_slot.end()) {
                per_row[*row].first += hit->second.first;
                per_row[*row].second += hit->second.second;
            }
        }
    // A row's draw distance and occlusion word as its render slot keeps them
    // (0 and 0 for a row without one).
    const MobyOcclusion* store = w.resource<MobyOcclusion>();
    // Each list is checked against its own length, so a slot that one of them lacks still gets the
    // value of the other. A nonzero draw_override replaces the slot's distance.
    const auto slot_words = [&](uint64_t row) -> std::pair<int32_t, uint16_t> {
        const auto hit = slot_of_row.find(row);
        if (!store || hit == slot_of_row.end()) return {0, 0};
        const uint64_t slot = hit->second;
        uint32_t draw = slot < store->slots.size() ? store->slots[slot].lod.draw_distance : 0;
        if (slot < store->settings.size() && store->settings[slot].draw_override != 0)
            draw = store->settings[slot].draw_override_value;
        const uint16_t occlusion = slot < store->occlusion_words.size() ? store->occlusion_words[slot] : 0;
        // The distance is kept as an unsigned word and shown as signed: 0xFFFFFFFF prints as -1.
        return {std::bit_cast<int32_t>(draw), occlusion};
    };

    const float hx = hero.position.x.to_host(), hy = hero.position.y.to_host(), hz = hero.position.z.to_host();
    for (uint64_t row = 0; row < table.size(); ++row) {
        const game::MobyRecord& m = table.records[row];
        if (m.state > 252) continue;
        const float dx = m.position.x.to_host() - hx, dy = m.position.y.to_host() - hy,
                    dz = m.position.z.to_host() - hz;
        const float dist = std::sqrt(dx * dx + dy * dy + dz * dz);
        // Written as a negated test so that a NaN distance is left out; dist > radius would be
        // false for it and let the row through.
        if (!(dist <= radius)) continue;
        // count comes first because per_row[row] would insert an entry for a row that draws
        // nothing.
        const auto meshes = per_row.count(row) ? per_row[row] : std::pair<uint64_t, uint64_t>{0, 0};
        const auto [draw, occlusion] = slot_words(row);
        out += fmt::format("dump:   moby {:4} class {:5} state {:#04x} mode {:#06x} coll {} pos {} scale {:.4f} dist "
                           "{:.1f} meshes {}/{} visible (+0x31 {} alpha {:#04x} draw dist {} occlusion {:#06x})\n",
                           row, m.class_id, m.state, m.flags, m.kept_in_grid != 0, pos(m.position),
                           diagnostic_finite(m.scale.to_host()), dist, meshes.first, meshes.second, m.always_active,
                           m.alpha, draw, occlusion);
    }
    // A negative id stands for no class and must be caught before the cast, which would turn -1
    // into class 65535.
    const auto class_lists = [&](int32_t id) -> std::string {
        const auto hit = id < 0 ? play.game.game.class_joints.end()
                                : play.game.game.class_joints.find(static_cast<uint16_t>(id));
        return hit == play.game.game.class_joints.end() ? std::string("None") : fmt::format("Some({})", hit->second);
    };
    // The ship the level took over. The port keeps no registration lists of
    // the ship's glass, no per-row position map and no engine-side ship: those
    // parts read false, "-" and None.
    if (play.adopted.present != 0) {
        const game::ShipRecord& ship = play.game.game.ship;
        const uint64_t row = play.adopted.moby;
        // The adopted row may lie outside the table; -1 then makes class_lists print None.
        const int32_t class_id = row < table.size() ? int32_t{table.records[row].class_id} : -1;
        out += fmt::format("dump: ship moby {} class {} ship {} adopted {} glass registered {} at {} joint lists {} "
                           "engine ship {}\n",
                           row, class_id, ship.ship_number, ship.adopted, false, "-", class_lists(class_id), "None");
    }
    std::string lists;
    for (const uint16_t id : {531, 532, 533}) {
        // A class without an entry prints 0, the same as one whose list is empty, as in "(531, 0),
        // (532, 4)".
        const auto hit = play.game.game.class_joints.find(id);
        lists += fmt::format("{}({}, {})", lists.empty() ? "" : ", ", id,
                             hit == play.game.game.class_joints.end() ? 0 : hit->second.size());
    }
    out += fmt::format("dump: ship classes' joint lists (class, lists): [{}]\n", lists);
    return out;
}

// The section stays null without a start state or when the level lies past its list. The lines
// taken from the save then print "-", while those from the visit are still filled in.
std::string respawn_probe_lines(const Play& play, const StartState* start) {
    const game::LevelProgress* section =
        start && play.level < start->progress.levels.size() ? &start->progress.levels[play.level] : nullptr;
    std::string out = fmt::format("== respawn probe (port) tick {}  level {}\n", play.tick(), play.level);
    out += fmt::format("missions arrival: {}\n", diagnostic_list(play.missions));
    out += fmt::format("missions save:    {}\n", section ? diagnostic_list(section->flags_3004) : std::string("-"));
    out += fmt::format("checkpoint: {}\n", play.checkpoint);
    // Sets, so that ids print in ascending order and an id found in more than one source appears
    // once. The persistent set needs this, as it joins the visit's records with the saved bits.
    std::set<int32_t> killed, never, deaths, persistent;
    for (const auto& [id, flag] : play.visit.killed_this_visit) killed.insert(id);
    for (const auto& [id, flag] : play.visit.never_again) never.insert(id);
    for (const int16_t id : play.visit.deaths) deaths.insert(id);
    for (const auto& [level, bit] : play.visit.killed_ever)
        if (level == static_cast<int32_t>(play.level)) persistent.insert(bit);
    // Bits are numbered from the low end of each byte: n = 10 tests bit 2 of byte 1. The 2048
    // numbers read 256 bytes of killed_bits.
    if (section)
        for (int32_t n = 0; n < 2048; ++n)
            if ((section->killed_bits[static_cast<size_t>(n / 8)] >> (n % 8) & 1) != 0) persistent.insert(n);
    out += fmt::format("killed this visit: {}\n", diagnostic_list(killed));
    out += fmt::format("never again: {}\n", diagnostic_list(never));
    out += fmt::format("visit death bits: {}\n", diagnostic_list(deaths));
    out += fmt::format("persistent bits: {}\n", diagnostic_list(persistent));
    std::vector<int32_t> slots;
    // The first value of each pair is the one listed.
    if (section)
        for (const auto& pair : section->short_pairs) slots.push_back(pair[0]);
    out += fmt::format("bolt slots: {}\n", diagnostic_list(slots));
    return out;
}

namespace {

// Used when no source of HUD lines is installed; the dump then goes straight on to the draw line.
class NoDebugHudLines final : public DebugHudLines {
public:
    std::vector<std::optional<std::string>> debug_hud_lines(const Play&) override { return {}; }
};

}  // namespace

void add_diagnostic_systems(App& app, MobyDumpSettings dump, std::optional<uint64_t> probe) {
    // The systems capture a shared pointer, so the latch lives on after this function returns and
    // copies of the lambda would share it.
    auto dumped = std::make_shared<bool>(false);
    app.add_system(schedule::Update, make_system("moby_dump_system", [dump, dumped](World& w) {
        const Keyboard* kb = w.resource<Keyboard>();
        const bool key = kb && kb->keys.was_just_pressed(SDL_SCANCODE_F9);
        Play* play = w.resource_bypass_change<Play>();
        const DiagnosticTrigger t =
            moby_dump_trigger(*dumped, dump, key, play ? std::optional<uint64_t>(play->tick()) : std::nullopt);
        // The trigger never sets no_gameplay together with run, so the output is either this
        // message, the report or nothing.
        std::string out = t.no_gameplay ? std::string("dump: no gameplay\n") : std::string();
        if (t.run && play) {
            // Both the slot resource and the pointer in it may be absent.
            const DebugHudLinesSlot* slot = w.resource<DebugHudLinesSlot>();
            NoDebugHudLines none;
            out += moby_dump_lines(w, *play, dump.radius, slot && slot->lines ? *slot->lines : none);
        }
        if (!out.empty()) {
            std::fputs(out.c_str(), stdout);
            // Flushed at once so that the report is not left in the buffer if the program ends
            // abruptly.
            std::fflush(stdout);
        }
    }));
    auto probed = std::make_shared<ProbeState>();
    app.add_system(schedule::Update, make_system("respawn_probe_system", [probe, probed](World& w) {
        const Keyboard* kb = w.resource<Keyboard>();
        const bool key = kb && kb->keys.was_just_pressed(SDL_SCANCODE_F10);
        const Play* play = w.resource<Play>();
        const DiagnosticTrigger t =
            respawn_probe_trigger(*probed, probe, key, play ? std::optional<uint64_t>(play->tick()) : std::nullopt);
        std::string out = t.no_gameplay ? std::string("respawn probe: no gameplay\n") : std::string();
        // The start state may be null here; the report then leaves out the save's part.
        if (t.run && play) out += respawn_probe_lines(*play, w.resource<StartState>());
        if (!out.empty()) {
            std::fputs(out.c_str(), stdout);
            std::fflush(stdout);
        }
    }));
}

}  // namespace qz::engine::gameplay
