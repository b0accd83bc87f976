/*
 * Finds which update code belongs to each moby class of a loaded level overlay. The build matches
 * the known routine addresses of reference overlays against the loaded code, then joins the result
 * with the overlay's class and routine words. The queries read the finished maps and fall back to
 * a search by class number, so they also work on empty maps. A cache keeps each built set and
 * hands out references to it.
 */
#include "qz-game/src/moby_update/registry_maps.hpp"

#include <algorithm>
#include <set>

#include <fmt/format.h>

#include "qz-formats/src/containers/code_match.hpp"
#include "core/src/checked.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/unit_registry.hpp"
#include "qz-game/src/engine_glue/engine_glue.hpp"

namespace qz::game {

namespace {

// The one entry of the linked-classes table: the unit at level 4, 0x2c6858.
constexpr uint32_t kLinkedLevel = 4;
constexpr uint32_t kLinkedAddress = 0x2c6858;
// Classes 432 and 1052 are each other's link when they run this unit's code.
constexpr std::array<uint16_t, 2> kLinkedClasses = {432, 1052};

// The unit whose code classes with an empty console routine get.
constexpr std::string_view kEmptyRoutineUnit = "U99";
constexpr uint32_t kEmptyRoutineLevel = 2;
constexpr uint32_t kEmptyRoutineAddress = 0x2dd4d0;

// Level and address must both match, and the first such unit wins.
std::optional<uint32_t> unit_index(uint32_t level, uint32_t address) {
    const auto units = unit_registry();
    for (uint32_t i = 0; i < units.size(); ++i)
        if (units[i].level == level && units[i].address == address) return i;
    return std::nullopt;
}

bool contains(std::span<const uint16_t> ids, uint16_t id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

}  // namespace

// The order decides: classes 531 to 533 get code 74 whatever the maps say, and a mapped class
// returns its entry even if that is kNoUpdateCode. The search by number serves classes the maps do
// not hold.
UpdateCode class_update_code(const RegistryMaps& maps, uint16_t class_id) {
    if (class_id >= 531 && class_id <= 533) return 74;
    if (const auto hit = maps.class_codes.find(class_id); hit != maps.class_codes.end()) return hit->second.first;
    return update_code_search(class_id);
}

std::pair<bool, uint32_t> class_routine_address(const RegistryMaps& maps, uint16_t class_id) {
    const UpdateCode code = class_update_code(maps, class_id);
    if (code == kNoUpdateCode) return {false, 0};
    return {true, update_code_packed_address(code)};
}

// The class's own code is asked first. After that, a class counts as managed if the code of any
// mapped class manages it, so with empty maps the own code alone decides.
bool class_has_manager(const RegistryMaps& maps, uint16_t class_id) {
    const UpdateCode own = class_update_code(maps, class_id);
    if (own != kNoUpdateCode && update_kind_flag(own)) return true;
    for (const auto& [id, entry] : maps.class_codes) {
        const UpdateCode code = entry.first;
        if (code == kNoUpdateCode) continue;
        // Kind 29 answers for class 1143 alone; the continue keeps its class list from being
        // consulted.
        if (update_code_kind(code) == 29) {
            if (class_id == 1143) return true;
            continue;
        }
        if (update_code_kind(code) == kUnitKind) {
            if (at(unit_registry(), update_code_unit(code)).second_classes.contains(class_id)) return true;
        } else if (update_kind_flag(code) && contains(update_code_classes(code), class_id)) {
            return true;
        }
    }
    return false;
}

// The address returned is the reference routine's, not where the routine sits in the loaded
// overlay.
std::pair<bool, uint32_t> class_routine_lookup(const RegistryMaps& maps, uint16_t class_id) {
    const auto hit = maps.class_routines.find(class_id);
    if (hit == maps.class_routines.end()) return {false, 0};
    return {true, hit->second};
}

// Class 432 yields 1052 and the reverse; another class running the same unit yields both, in
// ascending order.
std::vector<uint16_t> linked_classes(const RegistryMaps& maps, uint16_t class_id) {
    const UpdateCode code = class_update_code(maps, class_id);
    if (code == kNoUpdateCode || update_code_kind(code) != kUnitKind) return {};
    // Looked up once and kept. If the registry lacks the unit, the empty optional equals no unit
    // number and the result is an empty list.
    static const std::optional<uint32_t> linked_unit = unit_index(kLinkedLevel, kLinkedAddress);
    if (update_code_unit(code) != linked_unit) return {};
    std::set<uint16_t> others(kLinkedClasses.begin(), kLinkedClasses.end());
    others.erase(class_id);
    return {others.begin(), others.end()};
}

RegistryMaps registry_maps_empty() { return RegistryMaps{}; }

RegistryMaps registry_maps_build(const OverlayReader& reader, const formats::LoadedOverlay& loaded,
                                 std::span<const uint32_t> references) {
    // The candidate codes of every level number, in the candidate order, and
    // the level numbers in the order they are first met.
    std::vector<uint32_t> levels;
    // Grouping by level lets each reference overlay be matched once for all its codes. The
    // separate list of levels keeps first-met order, which the map would lose and which settles
    // ties below.
    std::map<uint32_t, std::vector<UpdateCode>> codes_of_level;
    auto add = [&](UpdateCode code) {
        const uint32_t level = update_code_level(code);
        auto [it, fresh] = codes_of_level.try_emplace(level);
        if (fresh) levels.push_back(level);
        it->second.push_back(code);
    };
    // For the built-in kinds the code is the kind number itself.
    for (uint32_t kind = 0; kind < kBuiltinKinds; ++kind) add(kind);
    for (uint32_t kind = kBreakablesKind; kind <= kSeaKind; ++kind)
        for (uint32_t i = 0; i < manager_table(kind).size(); ++i) add(entry_code(kind, i));
    for (uint32_t i = 0; i < kUnitCount; ++i) add(unit_code(i));

    std::map<uint32_t, UpdateCode> address_codes;  // loaded address -> code
    std::map<uint32_t, uint32_t> reference_of;     // loaded address -> reference routine
    for (uint32_t level : levels) {
        const formats::LoadedOverlay* reference = reader(level);
        // A level whose overlay cannot be had is passed over, and its codes gain no loaded
        // address.
        if (!reference) continue;
        const formats::CodeMatch match = formats::code_match_new(*reference, loaded);
        for (UpdateCode code : codes_of_level[level]) {
            for (uint32_t address : formats::code_match_candidates(match, update_code_address(code))) {
                // An identical overlay overrides what is there, while a merely similar one fills
                // gaps. If a similar level gave an address code X and an identical one gives Y, Y
                // stays, even when another similar level follows.
                if (match.identical) address_codes.insert_or_assign(address, code);
                else address_codes.try_emplace(address, code);
            }
        }
        // The reference routines are addresses in level 1's overlay, so no other match can place
        // them.
        if (level == 1)
            for (uint32_t r : references)
                for (uint32_t address : formats::code_match_candidates(match, r)) reference_of.insert_or_assign(address, r);
    }

    std::optional<UpdateCode> empty_code;
    // The name is checked as well as the address; if either fails, the fold below receives
    // kNoUpdateCode.
    if (const auto i = unit_index(kEmptyRoutineLevel, kEmptyRoutineAddress);
        i && unit_registry()[*i].name == kEmptyRoutineUnit)
        empty_code = unit_code(*i);

    RegistryMaps maps;
    std::vector<ClassRoutineEntry> entries;
    for (const auto& entry : formats::overlay_words(loaded)) {
        // Class ids are 16-bit; the table's word holds one in its low half.
        const uint16_t class_id = static_cast<uint16_t>(entry[0] & 0xffff);
        const uint32_t routine = entry[1];
        entries.push_back({class_id, routine});
        // When a class is listed twice, the later entry with a known reference wins; one without a
        // reference leaves the earlier mapping in place.
        if (const auto hit = reference_of.find(routine); hit != reference_of.end())
            maps.class_routines.insert_or_assign(class_id, hit->second);
    }
    // Runs after the loop because it takes the complete entry list, in table order.
    class_routine_entries_fold(entries, address_codes, empty_code.value_or(kNoUpdateCode), loaded, maps.class_codes);
    return maps;
}

const RegistryMaps& registry_maps_for_level(RegistryMapsCache& cache, uint32_t level,
                                            const formats::LoadedOverlay* loaded, const OverlayReader& reader,
                                            const std::function<void(const std::string&)>& notice) {
    // Levels from 19 up share one set, so 25 and 30 both use set 19, and whichever comes first
    // fills it.
    std::optional<RegistryMaps>& set = cache.sets[std::min<uint32_t>(level, 19)];
    // A filled set is not rebuilt here, not even an empty one made without an overlay, so the
    // notice is given at most once per set.
    if (!set) {
        if (loaded) {
            const std::array<uint32_t, 1> references = {kUnportedEmitterRoutine};
            set = registry_maps_build(reader, *loaded, references);
        } else {
            if (notice) notice(fmt::format("gameplay: level {} overlay not read: class ports by class number", level));
            set = registry_maps_empty();
        }
    }
    // The reference points into the cache, so it is valid while the cache lives and this set is
    // not reset.
    return *set;
}

}  // namespace qz::game
