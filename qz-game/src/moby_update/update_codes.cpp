/*
 * Turns update codes into their console level, address and class list, and finds codes again from
 * a packed address or a class. Constant tables here serve the built-in kinds and three manager
 * kinds, while unit codes are answered from the unit registry. The forward lookups branch on the
 * kind and index a table. The reverse lookups each walk the candidates on their first call and use
 * a hash map from then on. When candidates share a key, the earlier one wins, so the order of
 * kinds and rows is part of the behaviour.
 */
#include "qz-game/src/moby_update/update_codes.hpp"

#include <algorithm>
#include <unordered_map>

#include "core/src/checked.hpp"
#include "qz-game/src/moby_update/unit_registry.hpp"

namespace qz::game {

namespace {

// The span does not own its ids. It points at the constant arrays below, which live as long as the
// program, so a row must not be given a temporary list.
struct BuiltinKind {
    uint32_t address;
    std::span<const uint16_t> classes;
};

// clang-format off
constexpr uint16_t kKind0Classes[] = {13, 14, 15, 16};
constexpr uint16_t kKind1Classes[] = {500, 501, 502, 505, 511};
constexpr uint16_t kKind2Classes[] = {724, 725};
constexpr uint16_t kKind3Classes[] = {660};
constexpr uint16_t kKind4Classes[] = {1135};
constexpr uint16_t kKind5Classes[] = {304, 1456, 1457, 1458, 1459, 1460, 1461, 1462, 1463, 1464, 1465};
constexpr uint16_t kKind6Classes[] = {149, 348, 349, 354, 355, 356, 357, 358, 359, 363, 364};
constexpr uint16_t kKind7Classes[] = {112, 1192};
constexpr uint16_t kKind8Classes[] = {726};
constexpr uint16_t kKind9Classes[] = {805};
constexpr uint16_t kKind10Classes[] = {679};
constexpr uint16_t kKind11Classes[] = {758, 803};
constexpr uint16_t kKind12Classes[] = {577};
constexpr uint16_t kKind13Classes[] = {1736, 1737, 1738, 1747, 1748, 1749, 1761, 1762, 1763, 1770, 1814, 1815, 1817};
constexpr uint16_t kKind14Classes[] = {639};
constexpr uint16_t kKind15Classes[] = {572, 865, 866};
constexpr uint16_t kKind16Classes[] = {121};
constexpr uint16_t kKind17Classes[] = {122};
constexpr uint16_t kKind18Classes[] = {280};
constexpr uint16_t kKind19Classes[] = {641};
constexpr uint16_t kKind20Classes[] = {665};
constexpr uint16_t kKind21Classes[] = {459};
constexpr uint16_t kKind22Classes[] = {722};
constexpr uint16_t kKind23Classes[] = {666};
constexpr uint16_t kKind24Classes[] = {688};
constexpr uint16_t kKind25Classes[] = {686};
constexpr uint16_t kKind26Classes[] = {700};
constexpr uint16_t kKind27Classes[] = {696, 697, 698};
constexpr uint16_t kKind28Classes[] = {815};
constexpr uint16_t kKind29Classes[] = {11};
constexpr uint16_t kKind30Classes[] = {774};
constexpr uint16_t kKind31Classes[] = {760};
constexpr uint16_t kKind32Classes[] = {809};
constexpr uint16_t kKind33Classes[] = {705};
constexpr uint16_t kKind34Classes[] = {703, 715};
constexpr uint16_t kKind35Classes[] = {768, 769};
constexpr uint16_t kKind36Classes[] = {1042};
constexpr uint16_t kKind37Classes[] = {701};
constexpr uint16_t kKind38Classes[] = {1007};
constexpr uint16_t kKind39Classes[] = {704};
constexpr uint16_t kKind40Classes[] = {709, 710, 711};
constexpr uint16_t kKind41Classes[] = {729};
constexpr uint16_t kKind42Classes[] = {778};
constexpr uint16_t kKind43Classes[] = {779};
constexpr uint16_t kKind44Classes[] = {1816};
constexpr uint16_t kKind45Classes[] = {737};
constexpr uint16_t kKind46Classes[] = {730, 790};
constexpr uint16_t kKind47Classes[] = {746};
constexpr uint16_t kKind48Classes[] = {1546};
constexpr uint16_t kKind49Classes[] = {204, 213, 214, 222, 223, 225, 226, 1006, 1438, 1447, 1449};
constexpr uint16_t kKind50Classes[] = {806};
constexpr uint16_t kKind51Classes[] = {775};
constexpr uint16_t kKind52Classes[] = {1134};
constexpr uint16_t kKind53Classes[] = {750};
constexpr uint16_t kKind54Classes[] = {179};
constexpr uint16_t kKind55Classes[] = {605};
constexpr uint16_t kKind56Classes[] = {832};
constexpr uint16_t kKind57Classes[] = {172};
constexpr uint16_t kKind58Classes[] = {604};
constexpr uint16_t kKind59Classes[] = {1818};
constexpr uint16_t kKind60Classes[] = {1633};
constexpr uint16_t kKind61Classes[] = {258};
constexpr uint16_t kKind62Classes[] = {830};
constexpr uint16_t kKind63Classes[] = {305};
constexpr uint16_t kKind64Classes[] = {457};
constexpr uint16_t kKind65Classes[] = {153};
constexpr uint16_t kKind66Classes[] = {167};
constexpr uint16_t kKind67Classes[] = {270};
constexpr uint16_t kKind68Classes[] = {428};
constexpr uint16_t kKind69Classes[] = {203, 1900};
constexpr uint16_t kKind70Classes[] = {74};
constexpr uint16_t kKind71Classes[] = {479};
constexpr uint16_t kKind72Classes[] = {230};
constexpr uint16_t kKind73Classes[] = {186};
constexpr uint16_t kKind74Classes[] = {531, 532, 533};
// Indexed directly by kind, so row n must belong to kind n and moving a row gives its address and
// classes to another kind. The level is not stored here: update_code_level supplies it, with
// exceptions for kinds 11, 61 and 62.
constexpr BuiltinKind kBuiltins[kBuiltinKinds] = {
    {0x2bb758, kKind0Classes},
    {0x2ea178, kKind1Classes},
    {0x2fa720, kKind2Classes},
    {0x2f4428, kKind3Classes},
    {0x308bd8, kKind4Classes},
    {0x2e1ac0, kKind5Classes},
    {0x2c5218, kKind6Classes},
    {0x2c22a8, kKind7Classes},
    {0x2b9eb0, kKind8Classes},
    {0x300220, kKind9Classes},
    {0x2f6328, kKind10Classes},
    {0x2d0bd8, kKind11Classes},
    {0x2efc60, kKind12Classes},
    {0x30cd18, kKind13Classes},
    {0x2f3748, kKind14Classes},
    {0x2edca0, kKind15Classes},
    {0x2c3300, kKind16Classes},
    {0x2c4d88, kKind17Classes},
    {0x2e0c68, kKind18Classes},
    {0x2f4348, kKind19Classes},
    {0x2f4710, kKind20Classes},
    {0x2e6bf0, kKind21Classes},
    {0x2fa4c0, kKind22Classes},
    {0x2f4960, kKind23Classes},
    {0x2f7728, kKind24Classes},
    {0x2f6a30, kKind25Classes},
    {0x2f8c58, kKind26Classes},
    {0x2f8718, kKind27Classes},
    {0x3021b8, kKind28Classes},
    {0x2bb128, kKind29Classes},
    {0x2ff118, kKind30Classes},
    {0x2fdbc0, kKind31Classes},
    {0x2ba658, kKind32Classes},
    {0x2f9bf0, kKind33Classes},
    {0x2f95c0, kKind34Classes},
    {0x2fed68, kKind35Classes},
    {0x307c48, kKind36Classes},
    {0x2f9080, kKind37Classes},
    {0x2ba7c8, kKind38Classes},
    {0x2f9810, kKind39Classes},
    {0x2f9d80, kKind40Classes},
    {0x2fa800, kKind41Classes},
    {0x2ff860, kKind42Classes},
    {0x2ffb28, kKind43Classes},
    {0x30d200, kKind44Classes},
    {0x2fb5b0, kKind45Classes},
    {0x2fad68, kKind46Classes},
    {0x2fb8a8, kKind47Classes},
    {0x30c190, kKind48Classes},
    {0x2db028, kKind49Classes},
    {0x300de0, kKind50Classes},
    {0x2ff810, kKind51Classes},
    {0x307ca0, kKind52Classes},
    {0x2fbf80, kKind53Classes},
    {0x2d1068, kKind54Classes},
    {0x2f2eb8, kKind55Classes},
    {0x302648, kKind56Classes},
    {0x2cbda8, kKind57Classes},
    {0x2f2b68, kKind58Classes},
    {0x30df40, kKind59Classes},
    {0x30c9a8, kKind60Classes},
    {0x2f5200, kKind61Classes},
    {0x30c5b0, kKind62Classes},
    {0x2e2170, kKind63Classes},
    {0x2e5a48, kKind64Classes},
    {0x2c5b70, kKind65Classes},
    {0x2c9e00, kKind66Classes},
    {0x2df448, kKind67Classes},
    {0x2e2f68, kKind68Classes},
    {0x2d9fe8, kKind69Classes},
    {0x2bfe40, kKind70Classes},
    {0x2e92b8, kKind71Classes},
    {0x2de650, kKind72Classes},
    {0x2d5c10, kKind73Classes},
    {0x2a1c40, kKind74Classes},
};
constexpr uint16_t kBreakable0Classes[] = {754};
constexpr uint16_t kBreakable1Classes[] = {1813};
constexpr uint16_t kBreakable2Classes[] = {1819};
constexpr uint16_t kBreakable3Classes[] = {817};
constexpr uint16_t kBreakable4Classes[] = {1827};
constexpr uint16_t kBreakable5Classes[] = {1834};
constexpr uint16_t kBreakable6Classes[] = {1655};
constexpr uint16_t kBreakable7Classes[] = {1660};
constexpr uint16_t kBreakable8Classes[] = {1664};
constexpr uint16_t kBreakable9Classes[] = {1650};
constexpr uint16_t kBreakable10Classes[] = {1663, 1677};
constexpr uint16_t kBreakable11Classes[] = {1686};
constexpr uint16_t kBreakable12Classes[] = {1844};
constexpr uint16_t kBreakable13Classes[] = {1849};
constexpr uint16_t kBreakable14Classes[] = {1855};
constexpr uint16_t kBreakable15Classes[] = {1856};
constexpr uint16_t kBreakable16Classes[] = {1859};
constexpr uint16_t kBreakable17Classes[] = {1862};
constexpr uint16_t kBreakable18Classes[] = {800};
constexpr uint16_t kBreakable19Classes[] = {1873};
constexpr uint16_t kBreakable20Classes[] = {1876};
// A row's index is part of its update code through entry_code, so inserting or moving a row
// changes the codes of those after it. The level and address together form the key that
// update_code_for_address searches by.
constexpr ManagerEntry kBreakables[kBreakablesEntries] = {
    {"", kBreakable0Classes, 1, 0x2fd9a0},
    {"", kBreakable1Classes, 1, 0x30d0f0},
    {"", kBreakable2Classes, 2, 0x2f1f60},
    {"", kBreakable3Classes, 3, 0x2d3cd8},
    {"", kBreakable4Classes, 3, 0x2e2948},
    {"", kBreakable5Classes, 4, 0x2e79a8},
    {"", kBreakable6Classes, 6, 0x309860},
    {"", kBreakable7Classes, 6, 0x309e08},
    {"", kBreakable8Classes, 6, 0x309fa8},
    {"", kBreakable9Classes, 7, 0x31f3d8},
    {"", kBreakable10Classes, 7, 0x31f5b0},
    {"", kBreakable11Classes, 7, 0x31f780},
    {"", kBreakable12Classes, 8, 0x30bc00},
    {"", kBreakable13Classes, 9, 0x30a678},
    {"", kBreakable14Classes, 10, 0x2eb6f0},
    {"", kBreakable15Classes, 10, 0x2eb7e0},
    {"", kBreakable16Classes, 11, 0x31d7d8},
    {"", kBreakable17Classes, 12, 0x30b6c8},
    {"", kBreakable18Classes, 16, 0x2d6740},
    {"", kBreakable19Classes, 17, 0x2f5260},
    {"", kBreakable20Classes, 17, 0x2f5390},
};
constexpr uint16_t kWater0Classes[] = {751};
constexpr uint16_t kWater1Classes[] = {831};
constexpr uint16_t kWater2Classes[] = {982};
constexpr uint16_t kWater3Classes[] = {902, 941, 943, 944, 948, 949, 950, 951, 952, 953, 954, 955, 958, 961, 962, 967, 968, 969, 970, 971};
constexpr uint16_t kWater4Classes[] = {1158};
constexpr uint16_t kWater5Classes[] = {19};
constexpr uint16_t kWater6Classes[] = {1263, 1393};
// Only the first row is on level 1, so only class 751 can be found through this table by
// update_code_search. The others are reached by their packed address.
constexpr ManagerEntry kWaterManagers[kWaterManagerEntries] = {
    {"751 ripple zones", kWater0Classes, 1, 0x2fd0e8},
    {"831 flood water", kWater1Classes, 5, 0x30ca80},
    {"982 water plane", kWater2Classes, 5, 0x318a68},
    {"902 pools", kWater3Classes, 7, 0x30c508},
    {"1158 tide", kWater4Classes, 11, 0x30e088},
    {"19 rising water", kWater5Classes, 12, 0x2bf140},
    {"1263 swinging water", kWater6Classes, 13, 0x309e88},
};
constexpr uint16_t kSea0Classes[] = {994};
constexpr uint16_t kSea1Classes[] = {879};
constexpr uint16_t kSea2Classes[] = {460, 317};
constexpr uint16_t kSea3Classes[] = {1018};
constexpr uint16_t kSea4Classes[] = {327};
constexpr uint16_t kSea5Classes[] = {1260};
constexpr uint16_t kSea6Classes[] = {1111};
constexpr uint16_t kSea7Classes[] = {1901};
constexpr uint16_t kSea8Classes[] = {854};
constexpr uint16_t kSea9Classes[] = {293};
constexpr uint16_t kSea10Classes[] = {1418};
constexpr uint16_t kSea11Classes[] = {1848};
constexpr uint16_t kSea12Classes[] = {1903};
constexpr uint16_t kSea13Classes[] = {1919};
constexpr uint16_t kSea14Classes[] = {1943};
constexpr uint16_t kSea15Classes[] = {1947};
constexpr uint16_t kSea16Classes[] = {1948};
constexpr uint16_t kSea17Classes[] = {1952};
constexpr uint16_t kSea18Classes[] = {1953};
constexpr uint16_t kSea19Classes[] = {600};
constexpr uint16_t kSea20Classes[] = {1649};
constexpr uint16_t kSea21Classes[] = {1907};
constexpr uint16_t kSea22Classes[] = {1908};
constexpr uint16_t kSea23Classes[] = {1910};
constexpr uint16_t kSea24Classes[] = {1911};
constexpr uint16_t kSea25Classes[] = {1913};
constexpr uint16_t kSea26Classes[] = {1918};
// The rows are not sorted by level and need not be, since both searches go through hash maps. As
// in the tables above, the index is part of the code, so the order must stay as it is.
constexpr ManagerEntry kSeas[kSeaEntries] = {
    {"994 liquid", kSea0Classes, 3, 0x2dc9b0},
    {"879 sea", kSea1Classes, 5, 0x316110},
    {"460 / 317 liquid", kSea2Classes, 7, 0x2f8058},
    {"1018 sea", kSea3Classes, 7, 0x30d440},
    {"327 liquid", kSea4Classes, 8, 0x2da0f0},
    {"1260 liquid", kSea5Classes, 14, 0x303370},
    {"1111 ocean", kSea6Classes, 11, 0x30b358},
    {"1901 Rerer liquid", kSea7Classes, 12, 0x30bff0},
    {"854 Vazera liquids", kSea8Classes, 2, 0x2ea198},
    {"293 Rerer strips", kSea9Classes, 12, 0x2e7208},
    {"1418 Voruziz strips", kSea10Classes, 14, 0x307a80},
    {"1848 env overlay", kSea11Classes, 1, 0x30f208},
    {"1903 pool overlay", kSea12Classes, 11, 0x31e2f0},
    {"1919 pool overlay", kSea13Classes, 11, 0x31f150},
    {"1943 reflection", kSea14Classes, 16, 0x2e8e80},
    {"1947 reflection", kSea15Classes, 16, 0x2e93b0},
    {"1948 reflection", kSea16Classes, 16, 0x2e98e0},
    {"1952 reflection", kSea17Classes, 16, 0x2e9df0},
    {"1953 reflection", kSea18Classes, 16, 0x2ea128},
    {"600 Zurorad pool overlay", kSea19Classes, 8, 0x2f1548},
    {"1649 Zurorad pool overlay", kSea20Classes, 8, 0x3097b0},
    {"1907 fleet glass", kSea21Classes, 17, 0x2f57a0},
    {"1908 fleet glass", kSea22Classes, 17, 0x2f5ab8},
    {"1910 fleet glass", kSea23Classes, 17, 0x2f5dd0},
    {"1911 fleet glass", kSea24Classes, 17, 0x2f60e8},
    {"1913 fleet glass", kSea25Classes, 17, 0x2f6400},
    {"1918 fleet glass", kSea26Classes, 17, 0x2f6718},
};
// clang-format on

// The kinds outside the address table share kind 55's address.
constexpr uint32_t kSharedAddress = 0x2f2eb8;

// Both the table and the row come from the code. A kind without a table yields an empty span, so
// the checked access stops there, as it does for an entry past the end.
const ManagerEntry& manager_entry(UpdateCode code) {
    return at(manager_table(update_code_kind(code)), update_code_entry(code));
}

// The code's unit part is the row index in the registry, and the access is checked against the
// table's length.
const UnitRow& unit_row(UpdateCode code) { return at(unit_registry(), update_code_unit(code)); }

// Every candidate code, in the fixed order of the lookups.
template <class F>
void for_each_candidate(F&& f) {
    // Built-in codes carry the kind alone, with no entry index. They come first, so they win over
    // a manager entry or unit that claims the same class or packed address.
    for (uint32_t kind = 0; kind < kBuiltinKinds; ++kind) f(UpdateCode{kind});
    // Relies on the three manager kinds being consecutive numbers, and gives each row of each
    // table its own code.
    for (uint32_t kind = kBreakablesKind; kind <= kSeaKind; ++kind)
        for (uint32_t i = 0; i < manager_table(kind).size(); ++i) f(entry_code(kind, i));
    // Units come last, in registry order, so a unit is found only where no built-in kind or
    // manager row already holds the key.
    for (uint32_t i = 0; i < kUnitCount; ++i) f(unit_code(i));
}

}  // namespace

// Serves both the indexed lookups and the candidate walk, so a further manager table needs a case
// here and a kind inside the range that the walk covers.
std::span<const ManagerEntry> manager_table(uint32_t kind) {
    switch (kind) {
        case kBreakablesKind: return kBreakables;
        case kWaterManagerKind: return kWaterManagers;
        case kSeaKind: return kSeas;
    }
    // Other kinds get an empty span, which loops simply pass over.
    return {};
}

// The level decides two things: the packed address of a code, and whether update_code_search
// considers it at all, as that search takes level 1 only.
uint32_t update_code_level(UpdateCode code) {
    const uint32_t kind = update_code_kind(code);
    // Built-in kinds count as level 1 except for these three. As a result update_code_search
    // passes over their classes, 758 and 803 for kind 11, 258 for kind 61 and 830 for kind 62, and
    // can find them only if another level 1 code lists them.
    if (kind == 11) return 3;
    if (kind == 61 || kind == 62) return 5;
    if (kind >= kBreakablesKind && kind <= kSeaKind) return manager_entry(code).level;
    if (kind == kUnitKind) return unit_row(code).level;
    // Reached by the remaining built-in kinds and also by kinds beyond the known ones.
    return 1;
}

// The tests must run in this order: the second compares only with the upper end of the manager
// kinds and depends on the built-in kinds having been dealt with already.
uint32_t update_code_address(UpdateCode code) {
    const uint32_t kind = update_code_kind(code);
    if (kind < kBuiltinKinds) return kBuiltins[kind].address;
    if (kind <= kSeaKind) return manager_entry(code).address;
    if (kind == kUnitKind) return unit_row(code).address;
    // A kind past the unit kind still gets an address. The candidate walk does not produce such
    // kinds, so this fallback cannot add a key to the address map.
    return kSharedAddress;
}

// The level has to be part of the key because code of different levels can sit at the same console
// address. By the layout given in the registry header, kind 11 with level 3 and address 0x2d0bd8
// packs to 0x832d0bd8.
uint32_t update_code_packed_address(UpdateCode code) {
    return pack_address(update_code_level(code), update_code_address(code));
}

// The result is a view into constant tables and stays valid for the whole run. For a unit it holds
// the main class list only, not second_classes.
std::span<const uint16_t> update_code_classes(UpdateCode code) {
    const uint32_t kind = update_code_kind(code);
    if (kind < kBuiltinKinds) return kBuiltins[kind].classes;
    if (kind <= kSeaKind) return manager_entry(code).classes;
    if (kind == kUnitKind) return unit_row(code).classes.ids();
    // The fallback for unknown kinds is the class list of kind 0, that is 13 to 16, although their
    // address is the one of kind 55.
    return kBuiltins[0].classes;
}

UpdateCode update_code_for_address(uint32_t packed) {
    // The search depends on the address alone: the first candidate of every
    // packed address, found once.
    static const std::unordered_map<uint32_t, UpdateCode> first = [] {
        // Built on the first call only; the language makes this initialisation happen once even
        // when several threads arrive together. The tables are constant, so the map does not go
        // stale.
        std::unordered_map<uint32_t, UpdateCode> m;
        for_each_candidate([&](UpdateCode code) {
            // A unit whose console address is not known matches no routine.
            if (update_code_kind(code) == kUnitKind && update_code_address(code) == 0) return;
            // try_emplace leaves an existing key alone, which is what makes the first candidate
            // win. Plain assignment would let the last one win instead.
            m.try_emplace(update_code_packed_address(code), code);
        });
        return m;
    }();
    const auto hit = first.find(packed);
    // An address without a candidate gives kNoUpdateCode, so callers must test for it before they
    // use the code as a table index.
    return hit == first.end() ? kNoUpdateCode : hit->second;
}

// Finds the code that a class gets from level 1, which also stands for the main program. Class 754
// is in no built-in list, so it resolves to the first breakables row, which is on level 1.
UpdateCode update_code_search(uint16_t class_id) {
    static const std::unordered_map<uint16_t, UpdateCode> first = [] {
        std::unordered_map<uint16_t, UpdateCode> m;
        for_each_candidate([&](UpdateCode code) {
            // Leaves out the codes of other levels, so a class that only they list ends as
            // kNoUpdateCode. Class 831, for instance, is in the water table under level 5 and gets
            // no hit from that row.
            if (update_code_level(code) != 1) return;
            // One code can enter many classes, and a class already taken by an earlier code keeps
            // it. Class 13 therefore stays with kind 0 even if a later unit also lists it.
            for (uint16_t id : update_code_classes(code)) m.try_emplace(id, code);
        });
        return m;
    }();
    const auto hit = first.find(class_id);
    return hit == first.end() ? kNoUpdateCode : hit->second;
}

// Answers from a fixed set of built-in kinds, or for a unit from its registry row. Manager kinds
// and the other built-in kinds give false.
bool update_kind_flag(UpdateCode code) {
    switch (update_code_kind(code)) {
        // These numbers are positions in kBuiltins, so they must be changed together with that
        // table if its kinds are ever renumbered.
        case 3: case 21: case 24: case 29: case 30: case 52: case 57: case 59:
            return true;
        case kUnitKind: {
            const UnitRow& row = unit_row(code);
            // True as soon as one class stands in both lists of the row. With classes {690, 789}
            // and second_classes {789} the second id matches; if either list is empty the answer
            // is false.
            for (uint16_t id : row.classes.ids())
                if (row.second_classes.contains(id)) return true;
            return false;
        }
    }
    return false;
}

}  // namespace qz::game
