// Test helper (header only): level programs for the overlay probe, built with
// the console binutils. The reference build holds, at the addresses the
// probe knows, the routines of three probes: a routine compared by its first
// 34 words (key 23, with two routines that must be found once), a routine of
// 26 words whose first call reaches a routine of 562 words (key 18), and a
// record of four routines (key 3, with one that must be found once). The
// moved build holds the same routines 0x40 bytes further on, with key records
// that point at them there.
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

// The probe routines at their reference addresses plus `shift` bytes.
// `variant` changes the code of every routine.
inline OverlayProgramLayout probe_layout(uint32_t shift, bool key_records = true, uint32_t variant = 0) {
    OverlayProgramLayout l = reference_layout();
    const auto at = [&](uint32_t a) { return a + shift; };
    l.extra_routines = {
        {"probe_u23a", at(0x2ed348), probe_routine(12, 1 + variant)},
        {"probe_u23b", at(0x2ed498), probe_routine(12, 2 + variant)},
        {"probe_r23", at(0x2ed8b0), probe_routine(40, 3 + variant)},
        {"probe_u18a", at(0x2fb648), probe_routine(12, 4 + variant)},
        {"probe_u18b", at(0x2fb788), probe_routine(12, 5 + variant)},
        {"probe_t18", at(0x2fb9c8), probe_routine(560, 6 + variant)},  // with its trailer, the 562 words compared
        {"probe_r18", at(0x2fc298), probe_routine(30, 7 + variant, "probe_t18")},
        {"probe_u3", at(0x314e98), probe_routine(12, 8 + variant)},
        {"probe_r3c", at(0x315358), probe_routine(12, 9 + variant)},
        {"probe_r3a", at(0x315dd8), "    addiu $t1, $t2, 77\n    addiu $t3, $t4, 78\n"},
        {"probe_r3b", at(0x315de0), probe_routine(12, 10 + variant)},
        {"probe_r3d", at(0x316030), probe_routine(12, 11 + variant)},
    };
    if (key_records) {
        l.extra_pairs =
            "    .word 23, probe_r23, 0, 0, 0\n"
            "    .word 18, probe_r18, 0, 0, 0\n"
            "    .word 3, probe_r3a, probe_r3b, probe_r3c, probe_r3d\n";
    }
    return l;
}

}  // namespace qz::formats::testing
