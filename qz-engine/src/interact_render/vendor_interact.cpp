/*
 * Turns queued hand-offs into an open vendor screen. The set-up loads the tables once into the
 * interaction's state, and both ways of opening return at once while those tables are missing.
 * Each later run empties the game's requests into Play's list, walks that list in order and sends
 * an entry to the vendor opening, to the gold-upgrade opening or back to the list. An opening
 * leaves its menu, its moby row and its flags in that same state, then sets the mode to 5 for the
 * screen's own run to pick up.
 */
#include "qz-engine/src/interact_render/vendor_interact.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "core/src/checked.hpp"
#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/ints.hpp"
#include "qz-engine/src/data/data_files.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/gameplay/services/tick_hooks.hpp"
#include "qz-engine/src/interact_render/vendor_bin.hpp"
#include "qz-engine/src/menu_render/travel_requests.hpp"
#include "qz-engine/src/scene_render/hero_overrides.hpp"
#include "qz-formats/src/containers/overlay_menu.hpp"
#include "qz-game/src/menus/vendor/tables.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"

namespace qz::engine::interact_render {

namespace {

// First of four consecutive slots of the vendor's joint map, 20 to 23, one per arm manipulator.
constexpr uint64_t kInteractArmSlot = 20;
// A half-open range: entries 10 to 19 of the ticker text ids go into the set-up line.
constexpr size_t kInteractNamesFrom = 10, kInteractNamesTo = 20;

std::string interact_optional_row(std::optional<uint64_t> row) {
    return row ? fmt::format("Some({})", *row) : std::string("None");
}

// The talker of a scene or movie hand-off: its row + 1, 0 for none.
std::optional<uint64_t> interact_talker(uint64_t first) {
    // Zero is tested before the subtraction because the value is unsigned and would wrap to a huge
    // row. A first of 8 means row 7.
    if (first == 0) return std::nullopt;
    return first - 1;
}

// Gives none both for a negative value and for a row past the moby table, so a caller that must
// tell the two apart has to look at the value itself, as the vendor opening does.
std::optional<uint64_t> interact_vendor_row(const gameplay::Play& play, int32_t value) {
    if (value < 0) return std::nullopt;
    const uint64_t row = game::narrow<uint64_t>(value);
    if (row >= play.game.tick.mobys.size()) return std::nullopt;
    return row;
}

// Does nothing unless both the audio side and the scene voice are present.
void interact_end_scene_audio(const InteractSound& sound) {
    if (sound.audio != nullptr && sound.scene != nullptr) sound.scene->end_scene_audio(*sound.audio);
}

void interact_count_opening(gameplay::HudFeed* feed) {
    if (feed) feed->menu_opens = game::strict_add(feed->menu_opens, 1u);
}

// Opens the menu for a vendor the game named or, when the value is negative, for one spawned here.
// The menu is built in a local first, because the printed line, the arm angle and the opening pose
// all draw on it or on what its opening returned.
void interact_open_vendor(VendorInteract& s, gameplay::Play& play, const game::StartState& game,
                          gameplay::MenuMode& menu, uint64_t frame, const gameplay::HandOff& h, std::string& out,
                          const InteractSound& sound, gameplay::HudFeed* feed) {
    // The hand-off has already been taken off Play's list by now, so without tables it is dropped
    // and the mode stays as it was.
    if (!s.tables) return;
    std::optional<uint64_t> vendor = interact_vendor_row(play, h.value);
    // Only a negative value asks for a spawn. With 300 mobys, a value of 500 spawns nothing and
    // opens the menu without a moby.
    const bool spawned = h.value < 0;
    // A vendor spawned for a screen still open goes before another opening
    // takes its place; the camera kept for it goes with it.
    if (s.spawned) {
        // Only a vendor spawned by an earlier opening gets here; one that the level placed is left
        // standing. The row is checked against the table again, as it was stored in an earlier
        // run.
        if (s.vendor_moby && *s.vendor_moby < play.game.tick.mobys.size())
            game::despawn_moby_at(play.game.tick.mobys, play.game.game, *s.vendor_moby, play.tick());
        s.vendor_moby.reset();
        s.saved_camera.reset();
    }
    game::vendor::VendorFrameOut opening;
    game::vendor::VendorMenu m = game::vendor::vendor_menu_open(*s.tables, game, spawned ? 1 : 0, opening);
    // A vendor the game did not name is spawned in front of the camera; the
    // menu opens without a moby when none can be.
    s.spawned = spawned;
    if (spawned) {
        vendor = spawn_vendor_moby(play);
        s.saved_camera = play.game.tick.camera.view;
    }
    out += fmt::format("interact: frame {}: OpenVendorMenu: mode 5, {} entries {}, selection {}\n", frame,
                       m.offers.size(), vendor_entries_text(m.offers), m.cursor);
    if (vendor)
        set_vendor_arm_manipulators(play.game.tick.mobys[*vendor], vendor_class_joint_map(play), true,
                                    m.offers.size());
    // Moved only now, since the lines above still read the offers.
    s.menu = std::move(m);
    s.opened = 1;
    s.vendor_moby = vendor;
    s.gold_upgrade = false;
    interact_count_opening(feed);
    s.counter = 0;
    s.substate.reset();
    s.opened_at = std::chrono::steady_clock::now();
    // The vendor takes its opening pose and says its opening sound, heard
    // from the follow camera.
    apply_moby_anim_commands(play, vendor.has_value(), vendor.value_or(0), opening.commands);
    // The scene voice ends before the vendor's opening sounds start, so the two don't overlap.
    interact_end_scene_audio(sound);
    play.menu_mode_word = kVendorMenuMode;
    play_vendor_sounds(play, sound, vendor.has_value(), vendor.value_or(0), opening.cues,
                       gameplay::listener_from_camera(play.game.tick.camera.view));
    menu.mode = kVendorMenuMode;
}

// Opens the vendor screen straight into the demo of one item. The hand-off's value is the item and
// its first is the moby row of the offer. Until a demo scene is found only locals and the error
// text are written, so a failed offer leaves the state, the hero and the mode untouched.
void interact_gold_upgrade(VendorInteract& s, gameplay::Play& play, const game::StartState& game,
                           gameplay::MenuMode& menu, uint64_t frame, const gameplay::HandOff& h, std::string& out,
                           std::string& err, const InteractSound& sound, gameplay::HudFeed* feed) {
    if (!s.tables) return;
    // A negative item is taken as item 0.
    const int32_t item = std::max(h.value, int32_t{0});
    const uint64_t offer = h.first;
    game::vendor::VendorMenu m = game::vendor::vendor_open_for_demo(*s.tables, game, item);
    const std::optional<int32_t> scene = gold_upgrade_demo_scene(m, item);
    if (!scene) {
        err += fmt::format("interact: frame {}: gold upgrade of item {}: no demo scene\n", frame, item);
        return;
    }
    out += fmt::format(
        "interact: frame {}: FUN_002aea70: the gold upgrade of item {}, demo scene unknown_1530[{}] at moby {}\n",
        frame, item, *scene, offer);
    interact_end_scene_audio(sound);
    interact_count_opening(feed);
    // The hero is parked in the cut-scene state while the demo plays: a fresh
    // snapshot of him with that override replaces the stored one.
    game::HeroSnapshot parked = game::hero_snapshot_build(play.game.tick.hero);
    game::hero_snapshot_add_override(parked, scene_render::hero_state_override(scene_render::kHeroSceneState));
    // Stored together with the tick's frame number. The snapshot is built from the live hero, so
    // overrides in the previously stored one don't carry over.
    play.game.game.hero_snapshot_cache.emplace(play.game.tick.frame, std::move(parked));
    s.pending_gold_upgrade = item;
    menu_render::queue_gold_upgrade_demo(*scene, offer);
    s.menu = std::move(m);
    s.opened = 1;
    s.vendor_moby = offer;
    // Tells this visit from an ordinary one; the vendor opening sets it back to false.
    s.gold_upgrade = true;
    // The offer's screen starts empty: none of an earlier visit's screens.
    s.screens = {};
    s.substate.reset();
    play.menu_mode_word = kVendorMenuMode;
    menu.mode = kVendorMenuMode;
}

// The joint lists of the vendor machine and of the pop-up, from their class
// blobs.
void interact_read_joint_lists(VendorInteract& s, const VendorSetupInputs& in, std::string& out) {
    s.vendor_joint_lists = read_class_joint_lists(in.vendor_class, kVendorJointLists);
    s.popup_joint_lists = read_class_joint_lists(in.popup_class, kPopupJointLists);
    out += fmt::format("interact: vendor joint lists {}, popup joint lists {}\n", s.vendor_joint_lists.size(),
                       s.popup_joint_lists.size());
}

}  // namespace

bool interact_trace_on(std::optional<std::string_view> value) { return value && *value == "1"; }

std::string hand_off_text(const gameplay::HandOff& h) {
    switch (h.kind) {
        case kHandOffOpenVendor:
            // Prints the row as it was handed over, without the table check, so the log can show
            // Some(500) for a vendor the opening then treats as none.
            return fmt::format("OpenVendor {{ vendor: {} }}",
                               interact_optional_row(h.value < 0 ? std::nullopt
                                                                 : std::optional<uint64_t>(game::narrow<uint64_t>(h.value))));
        case kHandOffScene:
            return fmt::format("Scene {{ scene: {}, npc: {} }}", h.value,
                               interact_optional_row(interact_talker(h.first)));
        case kHandOffMovie:
            return fmt::format("Movie {{ movie: {}, npc: {} }}", h.value,
                               interact_optional_row(interact_talker(h.first)));
        case kHandOffShipMenu: return "ShipMenu";
        case kHandOffGoldUpgrade: return fmt::format("GoldUpgrade {{ offer: {}, item: {} }}", h.first, h.value);
        default: return fmt::format("Unknown({})", h.kind);
    }
}

// The span looks into the level's own table and owns nothing, so it must not outlive that entry.
// When it is empty, the arm set-up finds each slot past its end and adds no manipulator.
std::span<const uint8_t> vendor_class_joint_map(const gameplay::Play& play) {
    const auto found = play.game.game.class_map_c.find(kVendorMobyClass);
    if (found == play.game.game.class_map_c.end()) return {};
    return found->second;
}

float vendor_arm_angle(uint64_t entries) {
    // Leaving here from 8 entries on keeps the product below from going negative. With 3 entries
    // the angle is (7 - 3) * 1665 = 6660, with 7 it is already 0.
    if (entries >= 8) return 0.0f;
    return static_cast<float>(game::strict_mul(game::strict_sub(int32_t{7}, game::narrow<int32_t>(entries)), int32_t{1665}));
}

// Records and keys are parallel lists: index n of one belongs to index n of the other, so every
// insertion and removal below is done on both. Old arm manipulators go first in either case, which
// lets a repeated call replace the set instead of stacking a second one.
void set_vendor_arm_manipulators(game::MobyRecord& moby, std::span<const uint8_t> joint_map, bool add,
                                 uint64_t entries) {
    // The all-ones filler can't be mistaken for an arm key, as those run from 0xFFFE0000 to
    // 0xFFFE00C0. A key list longer than the records is cut to their length.
    moby.manipulator_keys.resize(moby.manipulators.size(), 0xFFFFFFFFu);
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t key = kVendorArmKey + 64 * i;
        const auto found = std::find(moby.manipulator_keys.begin(), moby.manipulator_keys.end(), key);
        if (found == moby.manipulator_keys.end()) continue;
        // The index is worked out before the erase, which invalidates the iterator, and then finds
        // the matching record.
        const auto at = found - moby.manipulator_keys.begin();
        moby.manipulator_keys.erase(found);
        moby.manipulators.erase(moby.manipulators.begin() + at);
    }
    if (!add) return;
    const float v = vendor_arm_angle(entries);
    // Each one goes in at the front, so the last added comes first: with all four joints present
    // the order is i = 3, 2, 1, 0. For 3 entries the offsets are +6660 for i = 0 and 2 and -6660
    // for 1 and 3. From 8 entries on they are still added, with a zero offset.
    for (uint32_t i = 0; i < 4; ++i) {
        const uint64_t slot = kInteractArmSlot + i;
        if (slot >= joint_map.size() || at(joint_map, slot) == 255) continue;
        game::JointManipulator m;
        m.mode = 0;
        m.scale = {formats::ps2::kOne, formats::ps2::kOne, formats::ps2::kOne};
        m.reserved = 0;
        m.offset = {formats::Ps2Float::from_host(i % 2 == 0 ? v : -v), formats::ps2::kZero, formats::ps2::kZero};
        m.joint = at(joint_map, slot);
        m.extra = 0;
        moby.manipulators.insert(moby.manipulators.begin(), m);
        moby.manipulator_keys.insert(moby.manipulator_keys.begin(), kVendorArmKey + 64 * i);
    }
}

std::string vendor_entries_text(const std::vector<game::vendor::VendorOffer>& offers) {
    std::string s = "[";
    for (size_t i = 0; i < offers.size(); ++i) {
        if (i != 0) s += ", ";
        s += fmt::format("{} {}", offers[i].ammo != 0 ? "ammo" : "weapon", offers[i].item);
    }
    return s + "]";
}

std::optional<int32_t> gold_upgrade_demo_scene(const game::vendor::VendorMenu& menu, int32_t item) {
    const auto& layout = menu.tables.layout;
    // The sign is tested before the item is narrowed to an index.
    if (!layout || item < 0 || game::narrow<size_t>(item) >= layout->demo_scenes.size()) return std::nullopt;
    const int32_t scene = at(layout->demo_scenes, game::narrow<size_t>(item));
    // Scene 0 is a valid result, so callers must test whether there is a value, not whether it is
    // zero.
    if (scene < 0) return std::nullopt;
    return scene;
}

void vendor_interact_setup(VendorInteract& s, const VendorSetupInputs& in, std::optional<std::string_view> trace_env,
                           std::string& out, std::string& err) {
    // Set before anything can fail, so a level without usable files isn't read again on each run.
    s.set_up = true;
    s.trace = interact_trace_on(trace_env);
    std::optional<formats::BootTables> boot_tables;
    std::optional<game::vendor::VendorTables> tables;
    std::string failure;
    // Each step runs only when the one before it succeeded, and the names declared in earlier
    // conditions stay usable further down: the boot tables are read from both the executable and
    // the overlay. The first step to fail gives the reason that is printed.
    if (auto overlay = read_level_file(in.root, in.level, "overlay.bin"); !overlay) {
        failure = overlay.error().alternate();
    } else if (auto image = formats::load_overlay_image(*overlay); !image) {
        failure = fmt::format("overlay.bin: {}", image.error().message());
    } else if (auto boot = read_data_file(in.root, in.root / "boot/SCUS_010.01"); !boot) {
        failure = boot.error().alternate();
    } else if (auto read = formats::read_boot_tables(*boot, *overlay); !read) {
        failure = fmt::format("boot/SCUS_010.01: {}", read.error().message());
    } else {
        boot_tables = *read;
        tables = game::vendor::find_vendor_tables(*image, read->item_definition_address,
                                                  game::vendor::item_price_records(*read));
        if (!tables) failure = "vendor tables not found";
    }
    // Neither the boot tables nor the vendor tables are stored on this path, and the empty tables
    // are what later makes both openings return early.
    if (!tables) {
        err += fmt::format("interact: no vendor ({})\n", failure);
        interact_read_joint_lists(s, in, out);
        return;
    }
    // The salesman: his class's sequences replaced by vendor.bin's.
    std::optional<game::vendor::VendorClassAnim> salesman;
    {
        std::string why;
        // A missing salesman is not fatal: the reason is printed and the set-up goes on with the
        // vendor tables. The class is checked first because its sequence count is needed to read
        // the file.
        if (!in.salesman_sequences) {
            why = fmt::format("moby class {} is not in the level", kSalesmanClass);
        } else if (auto bytes = read_data_file(in.root, in.root / "global/vendor.bin"); !bytes) {
            why = bytes.error().alternate();
        } else if (auto seqs = read_vendor_bin(*bytes, *in.salesman_sequences); !seqs) {
            why = seqs.error().message();
        } else {
            salesman = vendor_class_anim(*seqs);
        }
        if (!salesman) err += fmt::format("interact: no salesman ({})\n", why);
    }
    tables->classes = game::vendor::new_vendor_class_cell();
    tables->classes->salesman = salesman;
    tables->classes->popup = in.popup;
    std::string names = "[";
    const std::vector<int32_t>& ids = tables->item_ticker_texts;
    // The end is held to the list's length: 12 ids print only entries 10 and 11, and 10 or fewer
    // print an empty list.
    for (size_t i = kInteractNamesFrom; i < std::min(ids.size(), kInteractNamesTo); ++i)
        names += fmt::format("{}{}", i == kInteractNamesFrom ? "" : ", ", ids[i]);
    names += "]";
    out += fmt::format("interact: vendor tables: {} ticker lines, item names {}, layout {}, salesman {}, popup {}\n",
                       tables->ticker_lines.size(), names, tables->layout.has_value(), salesman.has_value(),
                       in.popup.has_value());
    // Moved after the summary line, which still reads the tables.
    s.boot_tables = std::move(boot_tables);
    s.tables = std::move(tables);
    interact_read_joint_lists(s, in, out);
}

// Splits the game's list in two: the three kinds handled here go to Play's hand-offs, and the rest
// are collected and put back in their old order.
void take_game_hand_offs(gameplay::Play& play) {
    std::vector<game::MessageRequest>& requests = play.game.game.message_requests;
    std::vector<game::MessageRequest> left;
    for (const game::MessageRequest& r : requests) {
        switch (r.kind) {
            case kHandOffOpenVendor:
                play.hand_offs.push_back(
                    {kHandOffOpenVendor, r.present == 1 ? game::narrow<int32_t>(r.moby_row) : int32_t{-1}, 0, 0});
                break;
            case kHandOffShipMenu: play.hand_offs.push_back({kHandOffShipMenu, 0, 0, 0}); break;
            // The message field carries the item and the moby row the offer.
            case kHandOffGoldUpgrade: play.hand_offs.push_back({kHandOffGoldUpgrade, r.message, r.moby_row, 0}); break;
            default: left.push_back(r); break;
        }
    }
    requests = std::move(left);
}

void vendor_interact_run(VendorInteract& s, gameplay::Play& play, const game::StartState& game,
                         gameplay::MenuMode& menu, uint64_t frame, std::string& out, std::string& err,
                         const InteractSound& sound, gameplay::HudFeed* feed) {
    take_game_hand_offs(play);
    // The list is emptied before the walk, so a hand-off added while a screen opens lands in the
    // fresh list and waits for the next run.
    std::vector<gameplay::HandOff> taken = std::exchange(play.hand_offs, {});
    std::vector<gameplay::HandOff> kept;
    for (const gameplay::HandOff& h : taken) {
        out += fmt::format("interact: frame {}: hand-off {}\n", frame, hand_off_text(h));
        switch (h.kind) {
            case kHandOffScene:
            case kHandOffMovie: kept.push_back(h); break;
            case kHandOffOpenVendor: interact_open_vendor(s, play, game, menu, frame, h, out, sound, feed); break;
            case kHandOffGoldUpgrade: interact_gold_upgrade(s, play, game, menu, frame, h, out, err, sound, feed); break;
            // The ship menu and unknown kinds end here: printed above, then dropped.
            default: break;
        }
    }
    // The kept entries go ahead of anything added during the walk. From Scene, OpenVendor, Movie
    // the list ends as Scene, Movie. An entry nobody takes is walked and printed again on the next
    // run.
    play.hand_offs.insert(play.hand_offs.begin(), kept.begin(), kept.end());
}

}  // namespace qz::engine::interact_render
