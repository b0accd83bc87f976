#include "qz-game/src/moby_update/update_codes.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "qz-game/src/moby_update/registry_maps.hpp"

namespace qz::game {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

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

// Every built-in kind: its console address and its classes, in order.
struct KindRow {
    uint32_t kind;
    uint32_t address;
    std::vector<uint16_t> classes;
};
const std::vector<KindRow>& builtin_kinds() {
    static const std::vector<KindRow> rows = {
        {0, 0x2bb758, {13, 14, 15, 16}},
        {1, 0x2ea178, {500, 501, 502, 505, 511}},
        {2, 0x2fa720, {724, 725}},
        {3, 0x2f4428, {660}},
        {4, 0x308bd8, {1135}},
        {5, 0x2e1ac0, {304, 1456, 1457, 1458, 1459, 1460, 1461, 1462, 1463, 1464, 1465}},
        {6, 0x2c5218, {149, 348, 349, 354, 355, 356, 357, 358, 359, 363, 364}},
        {7, 0x2c22a8, {112, 1192}},
        {8, 0x2b9eb0, {726}},
        {9, 0x300220, {805}},
        {10, 0x2f6328, {679}},
        {11, 0x2d0bd8, {758, 803}},
        {12, 0x2efc60, {577}},
        {13, 0x30cd18, {1736, 1737, 1738, 1747, 1748, 1749, 1761, 1762, 1763, 1770, 1814, 1815, 1817}},
        {14, 0x2f3748, {639}},
        {15, 0x2edca0, {572, 865, 866}},
        {16, 0x2c3300, {121}},
        {17, 0x2c4d88, {122}},
        {18, 0x2e0c68, {280}},
        {19, 0x2f4348, {641}},
        {20, 0x2f4710, {665}},
        {21, 0x2e6bf0, {459}},
        {22, 0x2fa4c0, {722}},
        {23, 0x2f4960, {666}},
        {24, 0x2f7728, {688}},
        {25, 0x2f6a30, {686}},
        {26, 0x2f8c58, {700}},
        {27, 0x2f8718, {696, 697, 698}},
        {28, 0x3021b8, {815}},
        {29, 0x2bb128, {11}},
        {30, 0x2ff118, {774}},
        {31, 0x2fdbc0, {760}},
        {32, 0x2ba658, {809}},
        {33, 0x2f9bf0, {705}},
        {34, 0x2f95c0, {703, 715}},
        {35, 0x2fed68, {768, 769}},
        {36, 0x307c48, {1042}},
        {37, 0x2f9080, {701}},
        {38, 0x2ba7c8, {1007}},
        {39, 0x2f9810, {704}},
        {40, 0x2f9d80, {709, 710, 711}},
        {41, 0x2fa800, {729}},
        {42, 0x2ff860, {778}},
        {43, 0x2ffb28, {779}},
        {44, 0x30d200, {1816}},
        {45, 0x2fb5b0, {737}},
        {46, 0x2fad68, {730, 790}},
        {47, 0x2fb8a8, {746}},
        {48, 0x30c190, {1546}},
        {49, 0x2db028, {204, 213, 214, 222, 223, 225, 226, 1006, 1438, 1447, 1449}},
        {50, 0x300de0, {806}},
        {51, 0x2ff810, {775}},
        {52, 0x307ca0, {1134}},
        {53, 0x2fbf80, {750}},
        {54, 0x2d1068, {179}},
        {55, 0x2f2eb8, {605}},
        {56, 0x302648, {832}},
        {57, 0x2cbda8, {172}},
        {58, 0x2f2b68, {604}},
        {59, 0x30df40, {1818}},
        {60, 0x30c9a8, {1633}},
        {61, 0x2f5200, {258}},
        {62, 0x30c5b0, {830}},
        {63, 0x2e2170, {305}},
        {64, 0x2e5a48, {457}},
        {65, 0x2c5b70, {153}},
        {66, 0x2c9e00, {167}},
        {67, 0x2df448, {270}},
        {68, 0x2e2f68, {428}},
        {69, 0x2d9fe8, {203, 1900}},
        {70, 0x2bfe40, {74}},
        {71, 0x2e92b8, {479}},
        {72, 0x2de650, {230}},
        {73, 0x2d5c10, {186}},
        {74, 0x2a1c40, {531, 532, 533}},
    };
    return rows;
}

// The entries of the three tables: index, classes, level, console address.
struct EntryRow {
    uint32_t index;
    std::vector<uint16_t> classes;
    uint32_t level;
    uint32_t address;
};

TEST(UpdateCodes, EveryBuiltinKindsAddressAndClasses) {
    ASSERT_EQ(builtin_kinds().size(), 75u);
    for (const KindRow& r : builtin_kinds()) {
        EXPECT_EQ(update_code_address(r.kind), r.address) << "kind " << r.kind;
        EXPECT_THAT(update_code_classes(r.kind), ElementsAreArray(r.classes)) << "kind " << r.kind;
        if (r.kind != 55) {
            EXPECT_EQ(update_code_for_address(pack_address(update_code_level(r.kind), r.address)), r.kind)
                << "kind " << r.kind;
        }
    }
}

TEST(UpdateCodes, EveryEntryOfTheThreeTables) {
    const std::vector<EntryRow> breakables = {
        {0, {754}, 1, 0x2fd9a0},
        {1, {1813}, 1, 0x30d0f0},
        {2, {1819}, 2, 0x2f1f60},
        {3, {817}, 3, 0x2d3cd8},
        {4, {1827}, 3, 0x2e2948},
        {5, {1834}, 4, 0x2e79a8},
        {6, {1655}, 6, 0x309860},
        {7, {1660}, 6, 0x309e08},
        {8, {1664}, 6, 0x309fa8},
        {9, {1650}, 7, 0x31f3d8},
        {10, {1663, 1677}, 7, 0x31f5b0},
        {11, {1686}, 7, 0x31f780},
        {12, {1844}, 8, 0x30bc00},
        {13, {1849}, 9, 0x30a678},
        {14, {1855}, 10, 0x2eb6f0},
        {15, {1856}, 10, 0x2eb7e0},
        {16, {1859}, 11, 0x31d7d8},
        {17, {1862}, 12, 0x30b6c8},
        {18, {800}, 16, 0x2d6740},
        {19, {1873}, 17, 0x2f5260},
        {20, {1876}, 17, 0x2f5390},
    };
    const std::vector<EntryRow> water = {
        {0, {751}, 1, 0x2fd0e8},
        {1, {831}, 5, 0x30ca80},
        {2, {982}, 5, 0x318a68},
        {3, {902, 941, 943, 944, 948, 949, 950, 951, 952, 953, 954, 955, 958, 961, 962, 967, 968, 969, 970, 971}, 7, 0x30c508},
        {4, {1158}, 11, 0x30e088},
        {5, {19}, 12, 0x2bf140},
        {6, {1263, 1393}, 13, 0x309e88},
    };
    const std::vector<EntryRow> seas = {
        {0, {994}, 3, 0x2dc9b0},
        {1, {879}, 5, 0x316110},
        {2, {460, 317}, 7, 0x2f8058},
        {3, {1018}, 7, 0x30d440},
        {4, {327}, 8, 0x2da0f0},
        {5, {1260}, 14, 0x303370},
        {6, {1111}, 11, 0x30b358},
        {7, {1901}, 12, 0x30bff0},
        {8, {854}, 2, 0x2ea198},
        {9, {293}, 12, 0x2e7208},
        {10, {1418}, 14, 0x307a80},
        {11, {1848}, 1, 0x30f208},
        {12, {1903}, 11, 0x31e2f0},
        {13, {1919}, 11, 0x31f150},
        {14, {1943}, 16, 0x2e8e80},
        {15, {1947}, 16, 0x2e93b0},
        {16, {1948}, 16, 0x2e98e0},
        {17, {1952}, 16, 0x2e9df0},
        {18, {1953}, 16, 0x2ea128},
        {19, {600}, 8, 0x2f1548},
        {20, {1649}, 8, 0x3097b0},
        {21, {1907}, 17, 0x2f57a0},
        {22, {1908}, 17, 0x2f5ab8},
        {23, {1910}, 17, 0x2f5dd0},
        {24, {1911}, 17, 0x2f60e8},
        {25, {1913}, 17, 0x2f6400},
        {26, {1918}, 17, 0x2f6718},
    };
    struct Table {
        uint32_t kind;
        const std::vector<EntryRow>* rows;
    };
    for (const Table t : {Table{75, &breakables}, Table{76, &water}, Table{77, &seas}}) {
        ASSERT_EQ(manager_table(t.kind).size(), t.rows->size()) << "kind " << t.kind;
        for (const EntryRow& r : *t.rows) {
            const UpdateCode code = entry_code(t.kind, r.index);
            EXPECT_THAT(update_code_classes(code), ElementsAreArray(r.classes)) << t.kind << " entry " << r.index;
            EXPECT_EQ(update_code_level(code), r.level) << t.kind << " entry " << r.index;
            EXPECT_EQ(update_code_address(code), r.address) << t.kind << " entry " << r.index;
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

RegistryMaps maps_of(std::initializer_list<std::pair<uint16_t, UpdateCode>> codes) {
    RegistryMaps m;
    for (const auto& [id, code] : codes) m.class_codes[id] = {code, 0x100};
    return m;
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
