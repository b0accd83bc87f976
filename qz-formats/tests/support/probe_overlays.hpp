// Test helper (header only): level programs for the overlay probe, built with
// the console binutils. The reference build holds, at the addresses the
// probe knows, the routines of all eleven probes: the routines compared by
// their first words (keys 23 and 22), the routine of 26 words whose first
// call reaches a routine of 562 words (key 18), the lookups of keys 17 and 7
// (both against level 1) and the records of four routines (keys 3, 1, 14, 8,
// 19, 20 and 21), each with the routines that must be found once. The moved
// build holds the same routines 0x40 bytes further on, with key records that
// point at them there.
#pragma once

#include <cstdint>
#include <string>

#include <fmt/format.h>

#include "qz-formats/tests/support/mips_overlay.hpp"

namespace qz::formats::testing {

// A routine of `words` words (at least 4) of its own code: a prologue, then
// position-independent instructions chosen by `seed`, the return, and the
// prologue of a routine after it, which ends its body there.
inline std::string probe_routine(size_t words, uint32_t seed, const std::string& call = "") {
    std::string s = "    addiu $sp, $sp, -16\n";
    size_t used = 1;
    if (!call.empty()) {
        s += "    jal " + call + "\n    nop\n";
        used += 2;
    }
    for (; used + 2 < words; ++used) {
        // Shifts and register arithmetic: nothing that the normaliser treats
        // as address-forming, so every word stays distinctive.
        const uint32_t k = (seed * 2654435761u + uint32_t(used) * 40503u) >> 7;
        if (used % 2 == 0) {
            s += fmt::format("    sll $t{}, $t{}, {}\n", k % 8, (k >> 3) % 8, 1 + (k >> 6) % 31);
        } else {
            s += fmt::format("    subu $t{}, $t{}, $t{}\n", k % 8, (k >> 3) % 8, (k >> 6) % 8);
        }
    }
    s += "    jr $ra\n    addiu $sp, $sp, 16\n";
    s += "    addiu $sp, $sp, -16\n    jr $ra\n    addiu $sp, $sp, 16\n";
    return s;
}

// A short routine of `words` words (2 to 4) for the probe addresses that lie
// closer together than a whole routine: register arithmetic chosen by `seed`.
inline std::string probe_short(size_t words, uint32_t seed) {
    std::string s;
    for (size_t i = 0; i < words; ++i)
        s += fmt::format("    addiu $t{}, $t{}, {}\n", (seed + i) % 8, (seed + 3 * i + 1) % 8, 100 + 7 * seed + i);
    return s;
}

// The probe routines at their reference addresses plus `shift` bytes.
// `variant` changes the code of every routine. The code starts low enough
// for flag 1's routine at 0x20f2a8, and the data lie above flag 7's routines.
inline OverlayProgramLayout probe_layout(uint32_t shift, bool key_records = true, uint32_t variant = 0) {
    OverlayProgramLayout l = reference_layout();
    l.text = 0x20F000;
    l.data = 0x340000;
    const auto at = [&](uint32_t a) { return a + shift; };
    const auto routine = [&](size_t words, uint32_t seed, const std::string& call = "") {
        return probe_routine(words, seed + variant, call);
    };
    const auto short_one = [&](size_t words, uint32_t seed) { return probe_short(words, seed + variant); };
    l.extra_routines = {
        {"probe_u7c", at(0x20f2a8), routine(12, 40)},
        // Breaks in the long gap up to the program's own code (a gap's filler
        // words count up in a 16-bit field).
        {"probe_gap1", 0x230000, "    jr $ra\n    nop\n"},
        {"probe_gap2", 0x260000, "    jr $ra\n    nop\n"},
        {"probe_gap3", 0x290000, "    jr $ra\n    nop\n"},
        {"probe_u20a", at(0x2d6570), routine(12, 91)},
        {"probe_u1a", at(0x2e8628), routine(12, 41)},
        {"probe_u1b", at(0x2e8730), routine(12, 42)},
        {"probe_r1a", at(0x2e8870), routine(12, 43)},
        {"probe_r1b", at(0x2e8940), routine(5, 44)},
        {"probe_r1c", at(0x2e8960), routine(5, 45)},
        {"probe_r1d", at(0x2e8980), routine(12, 46)},
        {"probe_u14a", at(0x2eb7e0), routine(12, 47)},
        {"probe_r14b", at(0x2eb978), routine(12, 48)},
        {"probe_u14c", at(0x2ebaf0), short_one(4, 49)},
        {"probe_u14b", at(0x2ebb00), routine(12, 50)},
        {"probe_u14d", at(0x2ebc58), routine(12, 51)},
        {"probe_r14a", at(0x2ebd70), routine(12, 52)},
        {"probe_r14c", at(0x2ebdb0), routine(10, 53)},
        {"probe_r14d", at(0x2ebde8), routine(12, 54)},
        {"probe_u23a", at(0x2ed348), routine(12, 1)},
        {"probe_u23b", at(0x2ed498), routine(12, 2)},
        {"probe_r23", at(0x2ed8b0), routine(40, 3)},
        {"probe_u19", at(0x2f5a78), routine(12, 55)},
        {"probe_r19b", at(0x2f5b58), routine(12, 56)},
        {"probe_r19c", at(0x2f5f18), routine(12, 57)},
        {"probe_r19a", at(0x2f65f8), routine(12, 58)},
        {"probe_r19d", at(0x2f66c0), routine(12, 59)},
        {"probe_u22b", at(0x2f85a8), routine(12, 60)},
        {"probe_u22c", at(0x2f8698), routine(12, 61)},
        {"probe_u22a", at(0x2f88e8), routine(12, 62)},
        {"probe_r22", at(0x2f8ba8), routine(40, 63)},
        {"probe_u18a", at(0x2fb648), routine(12, 4)},
        {"probe_u18b", at(0x2fb788), routine(12, 5)},
        {"probe_t18", at(0x2fb9c8), routine(560, 6)},  // with its trailer, the 562 words compared
        {"probe_r18", at(0x2fc298), routine(30, 7, "probe_t18")},
        {"probe_u20b", at(0x314e20), routine(12, 64)},
        {"probe_u3", at(0x314e98), routine(12, 8)},
        {"probe_r20b", at(0x314f00), routine(12, 65)},
        {"probe_r20c", at(0x315290), routine(12, 66)},
        {"probe_r3c", at(0x315358), routine(12, 9)},
        {"probe_r20a", at(0x315920), routine(12, 67)},
        {"probe_r20d", at(0x3159d0), short_one(2, 68)},
        {"probe_r21b", at(0x3159d8), routine(12, 69)},
        {"probe_r21c", at(0x315d48), routine(12, 70)},
        {"probe_r3a", at(0x315dd8), "    addiu $t1, $t2, 77\n    addiu $t3, $t4, 78\n"},
        {"probe_r3b", at(0x315de0), routine(12, 10)},
        {"probe_r3d", at(0x316030), routine(12, 11)},
        {"probe_r21a", at(0x316748), routine(12, 71)},
        {"probe_r21d", at(0x3167e0), routine(12, 72)},
        {"probe_r7b", at(0x318030), routine(12, 73)},
        {"probe_u7a", at(0x3182c8), routine(12, 74)},
        {"probe_u7b", at(0x318900), routine(12, 75)},
        {"probe_r7c", at(0x318b18), routine(12, 76)},
        {"probe_r7d", at(0x318c08), routine(10, 77)},
        {"probe_u17b", at(0x318c40), routine(12, 78)},
        {"probe_u17a", at(0x318de0), routine(12, 79)},
        {"probe_r17", at(0x319688), routine(12, 80)},
        {"probe_u8a", at(0x329358), routine(12, 81)},
        {"probe_u8e", at(0x3294c0), routine(12, 82)},
        {"probe_u8d", at(0x329540), routine(12, 83)},
        {"probe_u8c", at(0x3296e0), routine(12, 84)},
        {"probe_u8f", at(0x3298d8), routine(12, 85)},
        {"probe_u8b", at(0x329ce8), routine(12, 86)},
        {"probe_r8a", at(0x32a6d8), short_one(2, 87)},
        {"probe_r8b", at(0x32a6e0), routine(12, 88)},
        {"probe_r8c", at(0x32a758), routine(9, 89)},
        {"probe_r8d", at(0x32a788), routine(12, 90)},
    };
    if (key_records) {
        // The program's own first record has key 1: the probe's comes first.
        l.leading_pairs = "    .word 1, probe_r1a, probe_r1b, probe_r1c, probe_r1d\n";
        l.extra_pairs =
            "    .word 23, probe_r23, 0, 0, 0\n"
            "    .word 18, probe_r18, 0, 0, 0\n"
            "    .word 3, probe_r3a, probe_r3b, probe_r3c, probe_r3d\n"
            "    .word 17, probe_r17, 0, 0, 0\n"
            "    .word 7, 0, probe_r7b, probe_r7c, probe_r7d\n"
            "    .word 14, probe_r14a, probe_r14b, probe_r14c, probe_r14d\n"
            "    .word 8, probe_r8a, probe_r8b, probe_r8c, probe_r8d\n"
            "    .word 19, probe_r19a, probe_r19b, probe_r19c, probe_r19d\n"
            "    .word 20, probe_r20a, probe_r20b, probe_r20c, probe_r20d\n"
            "    .word 21, probe_r21a, probe_r21b, probe_r21c, probe_r21d\n"
            "    .word 22, probe_r22, 0, 0, 0\n";
    }
    return l;
}

}  // namespace qz::formats::testing
