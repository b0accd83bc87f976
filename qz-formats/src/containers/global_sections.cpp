/*
 * Hands out one constant table that maps section names to places in the disc's table of contents.
 * Rows are sorted by offset, and each offset is in bytes, so file `i` of a section has its entry
 * at `toc_offset + 8 * i`. For example, help_controls starts at 416 and has 37 files, so it ends
 * at 416 + 296 = 712, where help_moves begins.
 */
#include "qz-formats/src/containers/global_sections.hpp"

namespace qz::formats {

const std::array<GlobalSection, 48>& global_sections() {
    // The table is static, so the returned reference stays valid after the call. The array size
    // must change with the rows: a surplus row fails to compile, but a missing one leaves a last
    // entry with an empty name and zero count.
    static const std::array<GlobalSection, 48> table = {{
        {"save_game", 8, 1},
        {"brannik_seqs", 16, 1},
        {"hud_seqs", 24, 28},
        {"vendor", 248, 20},
        {"vendor_audio", 408, 1},
        {"help_controls", 416, 37},
        {"help_moves", 712, 12},
        {"help_weapons", 808, 15},
        {"help_gadgets", 928, 15},
        {"help_ss", 1048, 14},
        {"options_ss", 1160, 7},
        {"frontbin", 1216, 7},
        {"mission_ss", 1272, 1},
        {"planets", 1280, 81},
        {"unknown_0820", 1928, 19},
        {"goodies_images", 2080, 38},
        {"character_sketches", 2384, 10},
        {"character_renders", 2464, 19},
        {"skill_images", 2616, 19},
        {"epilogue_english", 2768, 31},
        {"epilogue_french", 3016, 12},
        {"epilogue_italian", 3112, 12},
        {"epilogue_german", 3208, 12},
        {"epilogue_spanish", 3304, 12},
        {"sketchbook", 3400, 12},
        {"commercials", 3496, 30},
        {"item_images", 3736, 4},
        {"vizod_boss_audio", 3768, 9},
        {"irx", 3840, 240},
        {"spaceships", 4800, 1},
        {"unknown_12e8", 4808, 4},
        {"space_plates", 4840, 20},
        {"transition", 5000, 6},
        {"space_audio", 5048, 1},
        {"sound_bank", 5056, 36},
        {"unknown_14e8", 5344, 1},
        {"music", 5352, 1},
        {"hud_header", 5360, 1},
        {"hud_banks", 5368, 1},
        {"all_text", 5376, 5},
        {"unknown_1530", 5416, 1},
        {"post_credits_helpdesk_girl_seq", 5424, 28},
        {"post_credits_audio", 5648, 1},
        {"credits_images_ntsc", 5656, 18},
        {"credits_images_pal", 5800, 20},
        {"unknown_17e8", 5960, 20},
        {"mpegs", 6120, 2},
        {"help_audio", 6136, 88},
    }};
    return table;
}

}  // namespace qz::formats
