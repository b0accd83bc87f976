#include "qz-game/src/moby_update/update_codes.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "qz-game/src/moby_update/classes/class_updates.hpp"
#include "qz-game/src/moby_update/dispatch.hpp"
#include "qz-game/src/moby_update/registry_maps.hpp"

namespace qz::game {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

RegistryMaps maps_of(std::initializer_list<std::pair<uint16_t, UpdateCode>> codes) {
    RegistryMaps m;
    for (const auto& [id, code] : codes) m.class_codes[id] = {code, 0x100};
    return m;
}

struct AddressCase {
    const char* name;
    uint32_t packed;
    UpdateCode code;
};

TEST(UpdateCodes, ForAddress) {
    const AddressCase cases[] = {
        {"kind 0", 0x2bb758, 0},
        {"kind 74", 0x2a1c40, 74},
        {"kind 55 shares no address with another kind", 0x2f2eb8, 55},
        {"kind 11 only with level 3", pack_address(3, 0x2d0bd8), 11},
        {"kind 11 unpacked", 0x2d0bd8, kNoUpdateCode},
        {"kind 61 only with level 5", pack_address(5, 0x2f5200), 61},
        {"kind 61 unpacked", 0x2f5200, kNoUpdateCode},
        {"kind 62 with level 5", 0x85000000u | 0x30c5b0, 62},
        {"kind 75 entry 0, main program", 0x2fd9a0, 75},
        {"kind 75 entry 20, level 17", pack_address(17, 0x2f5390), (20 << 8) | 75},
        {"kind 76 entry 0", 0x2fd0e8, 76},
        {"kind 76 entry 6, level 13", pack_address(13, 0x309e88), (6 << 8) | 76},
        {"kind 77 entry 11, main program", 0x30f208, (11 << 8) | 77},
        {"kind 77 entry 26", pack_address(17, 0x2f6718), (26 << 8) | 77},
        {"the empty-routine unit at level 2", (2u << 24) | 0x2dd4d0 | 0x80000000u, 0x0010004e},
        {"the empty-routine unit's address alone", 0x2dd4d0, kNoUpdateCode},
        {"a main-program unit", 0x21b260, (254u << 16) | 78},
        {"the linked-classes unit", pack_address(4, 0x2c6858), (198u << 16) | 78},
        {"a unit at level 15", pack_address(15, 0x29ead0), (299u << 16) | 78},
        {"a unit at level 6", pack_address(6, 0x305170), (568u << 16) | 78},
        {"nothing there", 0x123456, kNoUpdateCode},
        {"a unit whose address is not known", pack_address(9, 0), kNoUpdateCode},
    };
    for (const AddressCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(update_code_for_address(c.packed), c.code);
        if (c.code != kNoUpdateCode) {
            EXPECT_EQ(update_code_packed_address(c.code), c.packed);
        }
    }
}

TEST(UpdateCodes, LevelAddressAndClasses) {
    EXPECT_EQ(update_code_level(11), 3u);
    EXPECT_EQ(update_code_level(61), 5u);
    EXPECT_EQ(update_code_level(62), 5u);
    EXPECT_EQ(update_code_level(10), 1u);
    EXPECT_EQ(update_code_level((10 << 8) | 75), 7u);
    EXPECT_EQ(update_code_level(unit_code(0)), 13u);
    EXPECT_THAT(update_code_classes(55), ElementsAre(605));
    EXPECT_EQ(update_code_address(55), 0x2f2eb8u);
    // Kinds above 78 share kind 55's address and kind 0's classes.
    for (UpdateCode code : {79u, 200u, 254u}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(update_code_address(code), 0x2f2eb8u);
        EXPECT_THAT(update_code_classes(code), ElementsAre(13, 14, 15, 16));
        EXPECT_EQ(update_code_level(code), 1u);
    }
    EXPECT_THAT(update_code_classes(0), ElementsAre(13, 14, 15, 16));
    EXPECT_THAT(update_code_classes((10 << 8) | 75), ElementsAre(1663, 1677));
    EXPECT_EQ(update_code_address((10 << 8) | 75), 0x31f5b0u);
    EXPECT_THAT(update_code_classes((3 << 8) | 76), ::testing::SizeIs(20));
    EXPECT_EQ(manager_table(kWaterManagerKind)[3].name, "902 pools");
    EXPECT_EQ(manager_table(kSeaKind)[7].name, "1901 Rerer liquid");
    EXPECT_THAT(update_code_classes(unit_code(3)), ElementsAre(1182, 1183, 1184, 1185, 1186, 1187, 1188, 1189));
    EXPECT_THAT(update_code_classes(unit_code(254)), IsEmpty());
    // Bits a kind does not use do not matter.
    EXPECT_EQ(update_code_address(0xabcd0000u | 13), 0x30cd18u);
}

// A moby's routine address and its class both lead to the update that
// replaces the console routine; a few kinds across the table, the two level
// overlays among them.
TEST(UpdateCodes, AMobyReachesTheRoutineOfItsKind) {
    struct Case {
        const char* name;
        uint32_t packed;  // the routine address a moby of the class carries
        uint16_t class_id;
        UpdateCode level_code;  // what a level's class map gives; 255: none needed
        ClassUpdate routine;
    };
    const Case cases[] = {
        {"a 20-bolt", 0x2bb758, 15, kNoUpdateCode, &bolt_update},
        {"a crate", 0x2ea178, 505, kNoUpdateCode, &crate_update},
        {"the last of the debris classes", 0x30cd18, 1817, kNoUpdateCode, &tumbling_debris_update},
        {"a crank slider", 0x2f4710, 665, kNoUpdateCode, &crank_slider_update},
        {"an ammo pickup", 0x2db028, 1006, kNoUpdateCode, &ammo_pickups_update},
        {"a pyro glow", 0x2d1068, 179, kNoUpdateCode, &pyro_glow_update},
        {"a ship", 0x2a1c40, 533, kNoUpdateCode, &ship_update},
        {"a swing target of level 3", 0x832d0bd8, 803, 11, &swing_target_update},
        {"an activation zone of level 5", 0x852f5200, 258, 61, &activation_zone_update},
        {"a floor switch of level 5", 0x8530c5b0, 830, 62, &floor_switch_update},
    };
    const DispatchTable& table = default_dispatch_table();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const UpdateCode code = update_code_for_address(c.packed);
        ASSERT_LT(code, kBuiltinKinds);
        EXPECT_EQ(table.kinds[code], c.routine);
        const RegistryMaps maps =
            c.level_code == kNoUpdateCode ? registry_maps_empty() : maps_of({{c.class_id, c.level_code}});
        EXPECT_EQ(class_routine_address(maps, c.class_id), (std::pair<bool, uint32_t>{true, c.packed}));
        const UpdateCode by_class = class_update_code(maps, c.class_id);
        ASSERT_LT(by_class, kBuiltinKinds);
        EXPECT_EQ(table.kinds[by_class], c.routine);
    }
    // The path platform runs through its own routine, kind 44 through none.
    EXPECT_EQ(update_code_for_address(0x2b9eb0), 8u);
    EXPECT_EQ(class_update_code(registry_maps_empty(), 726), 8u);
    EXPECT_EQ(update_code_for_address(0x30d200), 44u);
    EXPECT_EQ(table.kinds[44], nullptr);
}

// An entry of the three manager tables is reached at its level's address and
// answers for its classes.
TEST(UpdateCodes, ManagerEntriesAtTheirAddresses) {
    struct Case {
        const char* name;
        uint32_t level;
        uint32_t address;
        uint32_t kind;
        uint32_t entry;
        uint16_t class_id;
    };
    const Case cases[] = {
        {"the first breakable", 1, 0x2fd9a0, 75, 0, 754},
        {"a breakable of two classes", 7, 0x31f5b0, 75, 10, 1677},
        {"a breakable of level 16", 16, 0x2d6740, 75, 18, 800},
        {"the flood water", 5, 0x30ca80, 76, 1, 831},
        {"the pools' last class", 7, 0x30c508, 76, 3, 971},
        {"the rising water", 12, 0x2bf140, 76, 5, 19},
        {"the second class of a liquid", 7, 0x2f8058, 77, 2, 317},
        {"a reflection", 16, 0x2e98e0, 77, 16, 1948},
        {"the main program's overlay", 1, 0x30f208, 77, 11, 1848},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const UpdateCode code = update_code_for_address(pack_address(c.level, c.address));
        EXPECT_EQ(code, entry_code(c.kind, c.entry));
        EXPECT_EQ(update_code_level(code), c.level);
        EXPECT_THAT(update_code_classes(code), ::testing::Contains(c.class_id));
        // Only the main program's entries are found by class alone.
        EXPECT_EQ(update_code_search(c.class_id), c.level == 1 ? code : kNoUpdateCode);
    }
}

// Every code of the tables is found again at its own packed address, and
// every class of a main-program kind leads to a code that lists it.
TEST(UpdateCodes, EveryCodeIsFoundAtItsOwnAddress) {
    std::vector<UpdateCode> codes;
    for (uint32_t kind = 0; kind < kBuiltinKinds; ++kind) codes.push_back(kind);
    for (uint32_t kind : {kBreakablesKind, kWaterManagerKind, kSeaKind})
        for (uint32_t i = 0; i < manager_table(kind).size(); ++i) codes.push_back(entry_code(kind, i));
    for (uint32_t i = 0; i < kUnitCount; ++i)
        if (update_code_address(unit_code(i)) != 0) codes.push_back(unit_code(i));
    for (UpdateCode code : codes) {
        SCOPED_TRACE(code);
        EXPECT_EQ(update_code_for_address(update_code_packed_address(code)), code);
        if (update_code_level(code) != 1) continue;
        for (uint16_t class_id : update_code_classes(code)) {
            const UpdateCode found = update_code_search(class_id);
            ASSERT_NE(found, kNoUpdateCode) << "class " << class_id;
            EXPECT_THAT(update_code_classes(found), ::testing::Contains(class_id));
        }
    }
}

TEST(UpdateCodesDeathTest, IndexesPastTheirTablesStop) {
    EXPECT_DEATH(update_code_address((21 << 8) | 75), "index out of bounds: the len is 21 but the index is 21");
    EXPECT_DEATH(update_code_level((7 << 8) | 76), "index out of bounds: the len is 7 but the index is 7");
    EXPECT_DEATH(update_code_classes((27 << 8) | 77), "index out of bounds: the len is 27 but the index is 27");
    EXPECT_DEATH(update_code_address(unit_code(607)), "index out of bounds: the len is 607 but the index is 607");
    EXPECT_DEATH(update_kind_flag(unit_code(1000)), "index out of bounds: the len is 607 but the index is 1000");
}

TEST(UpdateCodes, SearchByClass) {
    EXPECT_EQ(update_code_search(13), 0u);
    EXPECT_EQ(update_code_search(16), 0u);
    EXPECT_EQ(update_code_search(605), 55u);
    EXPECT_EQ(update_code_search(532), 74u);
    EXPECT_EQ(update_code_search(754), 75u);             // kind 75 entry 0, main program
    EXPECT_EQ(update_code_search(1813), (1u << 8) | 75);  // entry 1, main program
    EXPECT_EQ(update_code_search(751), 76u);
    EXPECT_EQ(update_code_search(1848), (11u << 8) | 77);
    // Only candidates of the main program count.
    EXPECT_EQ(update_code_search(758), kNoUpdateCode);   // kind 11, level 3
    EXPECT_EQ(update_code_search(1819), kNoUpdateCode);  // kind 75 entry 2, level 2
    EXPECT_EQ(update_code_search(690), kNoUpdateCode);   // the empty-routine unit, level 2
    EXPECT_EQ(update_code_search(2), kNoUpdateCode);
}

TEST(UpdateCodes, ManagerKinds) {
    for (uint32_t kind = 0; kind < 78; ++kind) {
        const bool manager = kind == 3 || kind == 21 || kind == 24 || kind == 29 || kind == 30 || kind == 52 ||
                             kind == 57 || kind == 59;
        EXPECT_EQ(update_kind_flag(kind), manager) << kind;
    }
    EXPECT_TRUE(update_kind_flag(unit_code(1)));   // "U303" manages its own class 1181
    EXPECT_TRUE(update_kind_flag(unit_code(3)));   // "U294" manages its eight
    EXPECT_FALSE(update_kind_flag(unit_code(0)));  // no second classes
    EXPECT_FALSE(update_kind_flag(unit_code(16)));
}

TEST(ClassCodes, UpdateCodeAndRoutine) {
    const RegistryMaps empty = registry_maps_empty();
    EXPECT_EQ(class_update_code(empty, 532), 74u);
    EXPECT_EQ(class_update_code(maps_of({{532, 5}}), 532), 74u);
    EXPECT_EQ(class_update_code(maps_of({{13, kNoUpdateCode}}), 13), kNoUpdateCode);  // no fall back
    EXPECT_EQ(class_update_code(maps_of({{13, kNoUpdateCode}}), 14), 0u);
    EXPECT_EQ(class_update_code(maps_of({{758, 11}}), 758), 11u);

    EXPECT_EQ(class_routine_address(empty, 13), (std::pair<bool, uint32_t>{true, 0x2bb758}));
    EXPECT_EQ(class_routine_address(empty, 758), (std::pair<bool, uint32_t>{false, 0}));
    EXPECT_EQ(class_routine_address(maps_of({{758, 11}}), 758),
              (std::pair<bool, uint32_t>{true, 0x83000000u | 0x2d0bd8}));
    EXPECT_EQ(class_routine_address(maps_of({{690, unit_code(16)}}), 690),
              (std::pair<bool, uint32_t>{true, 0x822dd4d0u}));

    RegistryMaps routines;
    routines.class_routines[55] = 0x2bd100;
    EXPECT_EQ(class_routine_lookup(routines, 55), (std::pair<bool, uint32_t>{true, 0x2bd100}));
    EXPECT_EQ(class_routine_lookup(routines, 56), (std::pair<bool, uint32_t>{false, 0}));
}

TEST(ClassCodes, HasManager) {
    struct Case {
        const char* name;
        RegistryMaps maps;
        uint16_t class_id;
        bool manager;
    };
    const Case cases[] = {
        {"own manager kind, empty maps", registry_maps_empty(), 660, true},
        {"own plain kind, empty maps", registry_maps_empty(), 13, false},
        {"a unit found only through the maps", registry_maps_empty(), 1181, false},
        {"the unit mapped to the class", maps_of({{1181, unit_code(1)}}), 1181, true},
        {"a second class of a mapped unit", maps_of({{500, unit_code(1)}}), 1172, true},
        {"not a second class of the mapped unit", maps_of({{500, unit_code(1)}}), 1173, false},
        {"a manager kind listing the class", maps_of({{688, kNoUpdateCode}, {1, 24}}), 688, true},
        {"code 255 in the map", maps_of({{688, kNoUpdateCode}}), 688, false},
        {"a plain kind listing the class", maps_of({{13, kNoUpdateCode}, {1, 0}}), 13, false},
        {"kind 29 is skipped", maps_of({{11, kNoUpdateCode}, {5, 29}}), 11, false},
        {"kind 29 answers for class 1143", maps_of({{5, 29}}), 1143, true},
        {"class 1143 without kind 29", maps_of({{5, 24}}), 1143, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(class_has_manager(c.maps, c.class_id), c.manager);
    }
}

TEST(ClassCodes, LinkedClasses) {
    EXPECT_THAT(linked_classes(maps_of({{432, unit_code(198)}}), 432), ElementsAre(1052));
    EXPECT_THAT(linked_classes(maps_of({{1052, unit_code(198)}}), 1052), ElementsAre(432));
    // A class that maps to the unit without being one of its two gets both.
    EXPECT_THAT(linked_classes(maps_of({{7, unit_code(198)}}), 7), ElementsAre(432, 1052));
    EXPECT_THAT(linked_classes(maps_of({{432, unit_code(0)}}), 432), IsEmpty());
    EXPECT_THAT(linked_classes(maps_of({{432, kNoUpdateCode}}), 432), IsEmpty());
    EXPECT_THAT(linked_classes(registry_maps_empty(), 13), IsEmpty());
}

}  // namespace
}  // namespace qz::game
