/*
 * Builds the progress a run starts with and lets the QZ_ switches alter it. try_build_start_state
 * decodes the save template with tables from the boot executable, then applies level 0 and the
 * chosen level. build_start_state adds the switches and a summary, or logs the failure and returns
 * nothing. The switches come last, so that applying a level cannot overwrite what they set.
 * HeroStatus travels beside the progress and is turned into a ProgressReport for the game logic,
 * so the two converters have to stay mirrors of each other.
 */
#include "qz-engine/src/level/start_state.hpp"

#include <algorithm>
#include <bit>
#include <cstdio>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/src/switches.hpp"
#include "core/src/utf8.hpp"
#include "qz-engine/src/data/data_files.hpp"
#include "qz-engine/src/settings/env.hpp"
#include "qz-engine/src/settings/switch_forms.hpp"
#include "qz-formats/src/save/save_file.hpp"

namespace qz::engine {

namespace {

constexpr size_t kItems = game::kProgressItems;
constexpr uint32_t kWrench = 8;         // never put in the quick select or asked for in hand
constexpr uint32_t kSaveBackItem = 24;  // sets the status flag byte
constexpr uint32_t kNoSlotItem = 30;    // never equipped
// Ties the limits given to the list parser to the sizes of the arrays those lists index. The loops
// below use the parsed numbers as indices without a check of their own, so a limit larger than its
// array would let them run past the end.
static_assert(kGiveItemsLimit == kItems && kPlanetsLimit == game::kProgressPlanets &&
              kGoldItemsLimit == std::tuple_size_v<decltype(game::StartState::gold_weapon_flags)>);

std::string some(std::optional<uint32_t> v) { return v ? fmt::format("Some({})", *v) : std::string("None"); }

// A switch's trimmed text; nothing when unset or not valid text.
std::optional<std::string> switch_text(const char* name) { return read_env_var(name); }

// The boot executable, the start level's overlay and their tables; none when
// any of them cannot be read.
std::optional<formats::BootTables> start_level_tables(const std::filesystem::path& data_dir, uint32_t level) {
    auto boot = read_data_file(data_dir, data_dir / "boot/SCUS_010.01");
    if (!boot.ok()) return std::nullopt;
    auto tables = read_level_boot_tables(*boot, data_dir, level);
    if (!tables.ok()) return std::nullopt;
    return std::move(tables).value();
}

}  // namespace

game::ProgressReport progress_report_of(const HeroStatus& s) {
    game::ProgressReport r;
    r.word = s.hit_points;
    r.item_given = s.hand_item;
    r.notice_kind2 = s.words[0];
    r.notice_kind3 = s.words[1];
    // `half` fills the low 16 bits of the second word and `flag` the 8 bits above: half 0x1234
    // with flag 1 packs to 0x00011234. set_from_report unpacks the same layout, so both must
    // change together.
    r.zeros = {s.words[2], std::bit_cast<int32_t>(uint32_t{s.half} | uint32_t{s.flag} << 16)};
    r.scale = formats::Ps2Float::from_host(s.scale);
    return r;
}

void set_from_report(HeroStatus& s, const game::ProgressReport& r) {
    s.hit_points = r.word;
    s.hand_item = r.item_given;
    s.words = {r.notice_kind2, r.notice_kind3, r.zeros[0]};
    const uint32_t packed = std::bit_cast<uint32_t>(r.zeros[1]);
    s.half = uint16_t(packed & 0xFFFFu);
    // The shift binds before the mask: 0x00011234 gives 0x0001 and then flag 1. The top 8 bits of
    // the word have no field here and are dropped.
    s.flag = uint8_t(packed >> 16 & 0xFFu);
    s.scale = r.scale.to_host();
}

// Turns the summary's numbered flags into named options, any nonzero flag counting as on. The
// indices run in the order of the fields, with the rotation speed and the two volumes coming from
// fields of their own.
Options options_of(const game::StartState& state) {
    const game::ProgressSummary s = game::progress_summary(state);
    Options o;
    o.yaw_normal = s.flags[0] != 0;
    o.pitch_normal = s.flags[1] != 0;
    o.rotation_speed = s.level;
    o.helpdesk_voice = s.flags[2] != 0;
    o.helpdesk_text = s.flags[3] != 0;
    o.subtitles = s.flags[4] != 0;
    o.stereo = s.flags[5] != 0;
    o.music_volume = s.word_35;
    o.effects_volume = s.word_36;
    o.mirror = s.flags[6] != 0;
    o.mirror_anim = s.flags[7] != 0;
    return o;
}

std::string options_debug(const Options& o) {
    return fmt::format(
        "Options {{ yaw_normal: {}, pitch_normal: {}, rotation_speed: {}, helpdesk_voice: {}, helpdesk_text: {}, "
        "subtitles: {}, stereo: {}, music_volume: {}, effects_volume: {}, mirror: {}, mirror_anim: {} }}",
        o.yaw_normal, o.pitch_normal, o.rotation_speed, o.helpdesk_voice, o.helpdesk_text, o.subtitles, o.stereo,
        o.music_volume, o.effects_volume, o.mirror, o.mirror_anim);
}

Res<formats::BootTables> read_level_boot_tables(formats::Bytes boot, const std::filesystem::path& data_dir,
                                                uint32_t level) {
    auto overlay = read_level_file(data_dir, level, "overlay.bin");
    if (!overlay.ok()) return Err{std::move(overlay).error().context(fmt::format("level {:02} overlay", level))};
    return with_context(with_context(formats::read_boot_tables(boot, *overlay),
                                     fmt::format("boot/SCUS_010.01 and levels/{:02}/overlay.bin", level)),
                        fmt::format("level {:02} boot tables", level));
}

// `status` is both input and output: the game logic works on a report made from it, and the
// changed report is written back. Successive calls therefore build on each other's hit points and
// hand item.
void apply_level(game::StartState& state, uint32_t level, const formats::BootTables& tables, HeroStatus& status) {
    game::ProgressReport report = progress_report_of(status);
    game::apply_level_progress(state, level, game::progress_item_tables(tables), report);
    set_from_report(status, report);
}

std::vector<uint32_t> parse_item_list(std::string_view text, uint64_t limit, bool hex) {
    return read_item_list(text, limit, hex).kept;
}

// Works in two passes: the first makes every item owned, the second picks what is worn and held.
// With `equip` false the second is left out and the returned slots are empty, though the quick
// select has been filled by then. Without `tables` there is no ammunition or quick select entry
// and no hand item, and the worn slots follow fixed item numbers.
StartItemSlots give_start_items(game::StartState& state, HeroStatus& status, std::span<const uint32_t> items,
                                const formats::BootTables* tables, bool equip) {
    const game::ProgressItemTables item_tables = tables ? game::progress_item_tables(*tables) : game::ProgressItemTables{};
    std::array<int32_t, 8>& quick = progress_field::quick_select(state);
    for (uint32_t item : items) {
        // The report is a throwaway copy: what give_item writes into it does not reach `status`,
        // which changes only through the flag and the hand item set below.
        game::ProgressReport report = progress_report_of(status);
        game::give_item(state, item, false, item_tables, report);
        if (!tables) continue;
        // Ammunition is only ever raised: with a maximum of 20, a count of 0 becomes 20 and a
        // count of 30 stays.
        if (item_tables.has_ammo[item] != 0) state.ammo[item] = std::max<int32_t>(state.ammo[item], item_tables.max_ammo[item]);
        const int32_t p = int32_t(item);
        // The search keeps an item from being entered twice. As 0 marks a free place, item 0
        // itself is never entered, and once no place is free further items are owned but left out.
        if (item_tables.item_kinds[item] == 0 && item != kWrench && std::find(quick.begin(), quick.end(), p) == quick.end()) {
            auto free = std::find(quick.begin(), quick.end(), 0);
            if (free != quick.end()) *free = p;
        }
    }
    StartItemSlots slots;
    if (!equip) return slots;
    // Later items overwrite earlier ones, so the last one for each slot wins: without tables, the
    // list 2, 28, 4 gives feet 28 and back 4.
    for (uint32_t item : items) {
        if (tables) {
            if (item == kNoSlotItem) continue;
            switch (item_tables.item_kinds[item]) {
                case 1: slots.feet = item; break;
                case 2: slots.head = item; break;
                case 3: slots.back = item; break;
                default: break;
            }
        } else if (item == 28 || item == 29) {
            slots.feet = item;
        } else if (item >= 5 && item <= 7) {
            slots.head = item;
        } else if (item >= 2 && item <= 4) {
            slots.back = item;
        }
    }
    // Slots that no item claimed keep what the progress already had in them.
    if (slots.feet) progress_field::feet_slot(state) = int32_t(*slots.feet);
    if (slots.head) progress_field::head_slot(state) = int32_t(*slots.head);
    if (slots.back) progress_field::back_slot(state) = int32_t(*slots.back);
    if (std::find(items.begin(), items.end(), kSaveBackItem) != items.end()) status.flag = 1;
    if (tables) {
        // Only kind 0 can be held, and the last such item in the list wins, apart from the two
        // excluded numbers. It needs the tables, because the kind is known only from them.
        for (uint32_t item : items)
            if (item_tables.item_kinds[item] == 0 && item != kWrench && item != kSaveBackItem) slots.hand = item;
        if (slots.hand) status.hand_item = int32_t(*slots.hand);
    }
    return slots;
}

// Applies each switch that is set and collects one line of text for each that took effect;
// printing is left to the caller. A number that does not parse or is out of range changes nothing
// and adds no line.
std::string apply_developer_switches(StartProgress& start, const std::filesystem::path& data_dir,
                                     uint32_t start_level) {
    game::StartState& s = start.state.progress;
    std::string out;
    if (env_counts_as("QZ_GIVE_HYDROPACK", "1")) {
        progress_field::hydropack_owned(s) = 1;
        out += "game state: QZ_GIVE_HYDROPACK=1: Doviv-Oviv owned\n";
    }
    if (auto v = switch_text("QZ_GIVE_BOLTS"))
        if (auto n = parse_signed(*v, INT32_MIN, INT32_MAX)) {
            s.bolts = int32_t(*n);
            out += fmt::format("game state: QZ_GIVE_BOLTS: {} bolts\n", *n);
        }
    if (auto v = switch_text("QZ_GIVE_GOLD_BOLTS"))
        if (auto n = parse_unsigned(*v)) {
            // The count is used up flag by flag, in level order, so a request for 3 sets the first
            // three flags. A flag that was already set uses up one of the count too.
            uint64_t left = *n;
            for (game::LevelProgress& level : s.levels)
                for (uint8_t& bolt : level.gold_bolts)
                    if (left > 0) {
                        bolt = 1;
                        --left;
                    }
            out += fmt::format("game state: QZ_GIVE_GOLD_BOLTS: {} gold bolts\n", *n);
        }
    if (auto v = switch_text("QZ_GIVE_GOLD_WEAPONS")) {
        const std::vector<uint32_t> items = parse_item_list(*v, kGoldItemsLimit, true);
        for (uint32_t i : items) s.gold_weapon_flags[i] = 1;
        out += fmt::format("game state: QZ_GIVE_GOLD_WEAPONS: gold items {}\n", items);
    }
    if (auto v = switch_text("QZ_UNLOCK_PLANETS")) {
        const std::vector<uint32_t> planets = parse_item_list(*v, kPlanetsLimit, false);
        for (uint32_t p : planets) game::unlock_planet(s, p);
        out += fmt::format("game state: QZ_UNLOCK_PLANETS: planets {} unlocked (map order {})\n", planets,
                           s.planet_order);
    }
    if (env_counts_as("QZ_GAME_BEATEN", "1")) {
        progress_field::game_beaten(s) = 1;
        out += "game state: QZ_GAME_BEATEN=1: Goodies on the pause menu\n";
    }
    if (auto v = switch_text("QZ_COMPLETES"))
        if (auto n = parse_signed(*v, 0, INT32_MAX)) {
            progress_field::completions(s) = int32_t(*n);
            out += fmt::format("game state: QZ_COMPLETES: {} times completed (challenge mode)\n", *n);
        }
    if (env_counts_as("QZ_SKILL_POINTS", "all")) {
        s.story_flags.fill(1);
        out += "game state: QZ_SKILL_POINTS=all: every skill point earned\n";
    }
    if (auto v = switch_text("QZ_GIVE_ITEMS")) {
        const std::vector<uint32_t> items = parse_item_list(*v, kGiveItemsLimit, true);
        // An empty list skips reading the boot executable and overlay again.
        if (!items.empty()) {
            const bool equip = !env_counts_as("QZ_GIVE_ITEMS_EQUIP", "0");
            const std::optional<formats::BootTables> tables = start_level_tables(data_dir, start_level);
            // Unreadable tables do not stop the switch: a null pointer is passed and
            // give_start_items falls back to its fixed item numbers.
            const StartItemSlots slots = give_start_items(s, start.status, items, tables ? &*tables : nullptr, equip);
            out += fmt::format(
                "game state: QZ_GIVE_ITEMS: items {} owned ({}): saved back {} / feet {} / head {}, hand request {}\n",
                items, equip ? "LastPerSlot" : "None", some(slots.back), some(slots.feet), some(slots.head),
                some(slots.hand));
        }
    }
    return out;
}

// Reads the state as it stands when called, so after the switches it shows their effect on bolts,
// quick select and hand item, not the template's values.
std::string start_state_summary(const StartProgress& start, uint32_t start_level) {
    const game::StartState& s = start.state.progress;
    return fmt::format(
        "game state: direct boot into level {:02} (new game \u2192 Vuduza start \u2192 transition): level {}, HP {}/{}, "
        "wrench held {}, equipped [{}], quick select {}, bolts {}; options {}\n",
        start_level, s.current_level, start.status.hit_points, progress_field::max_hit_points(s),
        progress_field::held_wrench(s), progress_field::equipped_hand_item(s), progress_field::quick_select(s), s.bolts,
        options_debug(options_of(s)));
}

Res<StartProgress> try_build_start_state(const std::filesystem::path& data_dir, uint32_t level) {
    auto boot_read = read_data_file(data_dir, data_dir / "boot/SCUS_010.01");
    if (!boot_read.ok()) return Err{std::move(boot_read).error().context("boot ELF")};
    const std::vector<uint8_t> boot = std::move(boot_read).value();
    auto save_read = read_file_bytes(data_dir / "global/save_game.bin");
    if (!save_read.ok()) return Err{std::move(save_read).error().context("save_game lump")};

    // The readers' errors give the offset; the file is said here.
    QZ_TRY(formats::SaveTemplate save, with_context(formats::read_save_template(*save_read), "global/save_game.bin"));
    QZ_TRY(auto chunk_tables, with_context(formats::read_chunk_tables(boot), "boot/SCUS_010.01"));
    QZ_TRY(game::StartState progress,
           with_context(game::game_state_from_save_template(chunk_tables.first, chunk_tables.second,
                                                            save.template_save),
                        "global/save_game.bin with the chunk tables of boot/SCUS_010.01"));
    StartProgress start;
    start.state.progress = std::move(progress);
    // Read from `start`, since the local `progress` has just been moved from. The bits are carried
    // over unchanged, and this happens before any level is applied.
    start.state.tick_counter = std::bit_cast<uint32_t>(start.state.progress.word_1003);

    QZ_TRY(formats::BootTables level0, read_level_boot_tables(boot, data_dir, 0));
    // Level 0 is applied for every start level, as the base the chosen one builds on. A start in
    // level 5 applies 0 and then 5, a start in level 0 applies it once.
    apply_level(start.state.progress, 0, level0, start.status);
    if (level != 0) {
        // The direct boot mark and the level flags are set before the second apply_level, which
        // works on the progress as they leave it.
        progress_field::direct_boot(start.state.progress) = 1;
        game::set_level_flag_state(start.state.progress, int32_t(level));
        QZ_TRY(formats::BootTables tables, read_level_boot_tables(boot, data_dir, level));
        apply_level(start.state.progress, level, tables, start.status);
    }
    return start;
}

// Never fails outright: when the state cannot be built, the reason goes to stderr and the caller
// gets nothing, with no switch applied.
std::optional<StartProgress> build_start_state(const std::filesystem::path& data_dir, uint32_t level) {
    auto built = try_build_start_state(data_dir, level);
    if (!built.ok()) {
        std::fputs(fmt::format("game state: not built ({}); the tick uses the boot option defaults\n",
                               built.error().alternate())
                       .c_str(),
                   stderr);
        std::fflush(stderr);
        return std::nullopt;
    }
    StartProgress start = std::move(built).value();
    std::string lines = apply_developer_switches(start, data_dir, level);
    lines += start_state_summary(start, level);
    std::fputs(lines.c_str(), stdout);
    std::fflush(stdout);
    return start;
}

}  // namespace qz::engine
