/*
 * Decodes sound definitions, placed sound instances and environment sample points from level data,
 * with errors handed back through FResult. read_level_sound_defs builds the level's and the
 * classes' definitions and replaces their file sound numbers with bank numbers.
 * apply_gadget_sound_defs runs on that result and fills class entries left without a header, after
 * which find_sound_def serves lookups by value. The instance and sample point readers work on the
 * gameplay data alone and give an empty list when their section word is 0.
 */
#include "qz-formats/src/level/sound_defs.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#include <fmt/format.h>

#include "qz-formats/src/level/gameplay.hpp"
#include "qz-formats/src/level/sound_remap.hpp"
#include "qz-formats/src/world/liquid_tables.hpp"

namespace qz::formats {

namespace {

float sound_f32(const uint8_t* p) { return std::bit_cast<float>(load_le32(p)); }

// One bounds check covers the whole run, so each 32-byte subspan in the loop lies inside it. The
// callers pass counts that came from an i16 or a u8, so the size product can't overflow.
FResult<std::vector<SoundDef>> read_sound_def_run(Bytes buf, uint64_t at, uint64_t count, const char* label) {
    QZ_TRY(Bytes run, sub_slice(buf, at, kSoundDefSize * count, label));
    std::vector<SoundDef> out;
    out.reserve(count);
    for (uint64_t k = 0; k < count; ++k) out.push_back(sound_def_from(run.subspan(kSoundDefSize * k, kSoundDefSize)));
    return out;
}

// The u16 at base + offset + 4 index, the three terms signed: a position
// before the buffer's start is as far out of range as one past its end.
FResult<uint16_t> remap_value_at(Bytes buf, uint64_t base, int64_t offset, int64_t index) {
    // Entries are 4 bytes apart and the value is the first two. With base 100, offset -8 and index
    // 1, rel is -4 and the read is at 96.
    const int64_t rel = offset + 4 * index;
    if (rel < 0 && static_cast<uint64_t>(-rel) > base) return FormatError::range("u16", UINT64_MAX, 2, buf.size());
    return read_u16_at(buf, rel < 0 ? base - static_cast<uint64_t>(-rel) : base + static_cast<uint64_t>(rel));
}

}  // namespace

// Needs at least 32 bytes, since subspan does no check of its own. The sound number comes out as
// stored; remapping is left to the callers.
SoundDef sound_def_from(Bytes b) {
    const uint8_t* p = b.subspan(0, kSoundDefSize).data();
    SoundDef d;
    d.near_distance = sound_f32(p);
    d.far_distance = sound_f32(p + 4);
    d.volume_far = static_cast<int32_t>(load_le32(p + 8));
    d.volume_near = static_cast<int32_t>(load_le32(p + 12));
    d.bend_low = static_cast<int32_t>(load_le32(p + 16));
    d.bend_high = static_cast<int32_t>(load_le32(p + 20));
    d.follows_owner = p[24];
    d.falloff = p[25];
    d.bank_sound = static_cast<int16_t>(load_le16(p + 26));
    d.extra = static_cast<int32_t>(load_le32(p + 28));
    return d;
}

// Inverse of sound_def_from, bit for bit, floats included. A definition taken from LevelSoundDefs
// writes its remapped sound number, not the one it was read with.
std::array<uint8_t, 32> sound_def_bytes(const SoundDef& d) {
    std::array<uint8_t, 32> b{};
    store_le32(b.data(), std::bit_cast<uint32_t>(d.near_distance));
    store_le32(b.data() + 4, std::bit_cast<uint32_t>(d.far_distance));
    store_le32(b.data() + 8, static_cast<uint32_t>(d.volume_far));
    store_le32(b.data() + 12, static_cast<uint32_t>(d.volume_near));
    store_le32(b.data() + 16, static_cast<uint32_t>(d.bend_low));
    store_le32(b.data() + 20, static_cast<uint32_t>(d.bend_high));
    b[24] = d.follows_owner;
    b[25] = d.falloff;
    // Low byte first, going through u16 so that the shift works on the plain bit pattern: -1 gives
    // FF FF and 258 gives 02 01.
    b[26] = static_cast<uint8_t>(static_cast<uint16_t>(d.bank_sound));
    b[27] = static_cast<uint8_t>(static_cast<uint16_t>(d.bank_sound) >> 8);
    store_le32(b.data() + 28, static_cast<uint32_t>(d.extra));
    return b;
}

FResult<LevelSoundDefs> read_level_sound_defs(Bytes core, const CoreHeader& header, Bytes class_data) {
    LevelSoundDefs out;
    // Read as signed, so a word with its top bit set also means no sound block, and the result
    // stays empty.
    const int32_t block_at = static_cast<int32_t>(header.word(kCoreSoundBlockWord));
    if (block_at < 1) return out;
    const uint64_t block = static_cast<uint64_t>(block_at);
    // The block opens with four i16: offset and count of the definitions, then offset and count of
    // the remap table. Both offsets count from the block's start.
    QZ_TRY(int16_t defs_offset, read_i16_at(core, block));
    QZ_TRY(int16_t defs_count, read_i16_at(core, block + 2));
    QZ_TRY(int16_t remap_offset, read_i16_at(core, block + 4));
    QZ_TRY(int16_t remap_count, read_i16_at(core, block + 6));
    // Must come before the casts to uint64_t, which would turn a negative count into a huge one.
    if (defs_count < 0 || remap_count < 0) return FormatError::msg("negative remap count");
    QZ_TRY(out.remap, read_remap_table(core, block, remap_offset, static_cast<uint64_t>(remap_count)));
    if (defs_offset < 0) return FormatError::msg(fmt::format("negative remap offset {}", defs_offset));
    QZ_TRY(out.level_defs, read_sound_def_run(core, block + static_cast<uint64_t>(defs_offset),
                                              static_cast<uint64_t>(defs_count), "level sound defs"));
    for (SoundDef& d : out.level_defs) {
        // The file's number is an index into the remap table and is overwritten with the value
        // found there. With a remap count of 10, number 9 is looked up and number 10 becomes -1,
        // no sound.
        if (d.bank_sound < remap_count) {
            QZ_TRY(uint16_t v, remap_value_at(core, block, remap_offset, d.bank_sound));
            d.bank_sound = static_cast<int16_t>(v);
        } else {
            d.bank_sound = -1;
        }
    }

    for (size_t i = 0; i < header.moby_classes.size(); ++i) {
        // After the 8-byte head comes one offset and count pair per class, in class table order:
        // class 2 has its pair at block + 16.
        const uint64_t e = block + 8 + 4 * static_cast<uint64_t>(i);
        QZ_TRY(int16_t class_remap_offset, read_i16_at(core, e));
        QZ_TRY(int16_t class_remap_count, read_i16_at(core, e + 2));
        ClassSoundEntry entry;
        entry.class_id = header.moby_classes[i].i32(4);
        // Unlike the level's own count, a negative class count is no error here and just gives an
        // empty remap.
        QZ_TRY(entry.remap, read_remap_table(core, block, class_remap_offset,
                                             class_remap_count < 1 ? 0 : static_cast<uint64_t>(class_remap_count)));
        const int32_t class_at = header.moby_classes[i].i32(0);
        // A class without a header offset keeps present false, which is what lets
        // apply_gadget_sound_defs fill it later. One with a header counts as present even if it
        // has no definitions.
        if (class_at >= 1) {
            const uint64_t h = static_cast<uint64_t>(class_at);
            QZ_TRY(entry.count, read_u8_at(class_data, h + 13));
            QZ_TRY(int32_t defs_at, read_i32_at(class_data, h + 40));
            entry.present = true;
            // The definitions' offset counts from the class header, not from the start of
            // class_data.
            if (defs_at >= 1 && entry.count != 0) {
                QZ_TRY(entry.defs, read_sound_def_run(class_data, h + static_cast<uint64_t>(defs_at), entry.count,
                                                      "class sound defs"));
                // Every definition takes its number from the raw table, whatever
                // the entry's own remap count says.
                QZ_TRY(auto numbers, read_remap_table(core, block, class_remap_offset, entry.defs.size()));
                // Definition k takes entry k, whatever number it held itself. An entry of 0xFFFF
                // turns into -1, no sound.
                for (size_t k = 0; k < entry.defs.size(); ++k) entry.defs[k].bank_sound = static_cast<int16_t>(numbers[k]);
            }
        }
        // Pushed for absent classes too, so class_sounds[i] always belongs to moby_classes[i].
        out.class_sounds.push_back(std::move(entry));
    }
    return out;
}

// Each gadget fills the first entry of its class id that isn't present yet, and is skipped when
// there is none. Since filling sets present, a second gadget of the same id can't overwrite the
// first. An error leaves the entries of earlier gadgets filled.
FResult<void> apply_gadget_sound_defs(LevelSoundDefs& defs, std::span<const GadgetSoundClass> gadgets) {
    for (const GadgetSoundClass& g : gadgets) {
        ClassSoundEntry* entry = nullptr;
        for (ClassSoundEntry& e : defs.class_sounds)
            if (e.class_id == g.class_id && !e.present) {
                entry = &e;
                break;
            }
        if (!entry) continue;
        QZ_TRY(uint8_t count, read_u8_at(g.header, 13));
        QZ_TRY(int32_t defs_at, read_i32_at(g.header, 40));
        std::vector<SoundDef> read;
        if (defs_at >= 1 && count != 0) {
            QZ_TRY(read, read_sound_def_run(g.header, static_cast<uint64_t>(defs_at), count, "gadget sound defs"));
        }
        // At most the first 15 definitions are remapped. With 20 definitions and 18 remap entries,
        // 0 to 14 are looked at and 15 to 19 keep the file's number, as does any whose remap entry
        // is negative.
        const size_t remapped = std::min({size_t{15}, entry->remap.size(), read.size()});
        for (size_t k = 0; k < remapped; ++k)
            if (static_cast<int16_t>(entry->remap[k]) >= 0) read[k].bank_sound = static_cast<int16_t>(entry->remap[k]);
        // Stored only after both reads have succeeded, so a failing gadget leaves its entry
        // untouched. The count is the header's and can be non-zero while defs is empty; size loops
        // by defs.
        entry->defs = std::move(read);
        entry->present = true;
        entry->count = count;
    }
    return {};
}

std::optional<SoundDef> find_sound_def(const LevelSoundDefs& defs, int32_t kind, int32_t class_id, uint64_t index) {
    const std::vector<SoundDef>* list = &defs.level_defs;
    if (kind == 1) {
        list = nullptr;
        // The search stops at the first entry of the class id even if its defs are empty, so later
        // duplicates are never reached.
        for (const ClassSoundEntry& e : defs.class_sounds)
            if (e.class_id == class_id) {
                list = &e.defs;
                break;
            }
        if (!list) return std::nullopt;
    }
    if (index >= list->size()) return std::nullopt;
    return (*list)[index];
}

FResult<std::vector<SoundInstance>> read_sound_instances(Bytes gameplay) {
    QZ_TRY(uint32_t section, read_u32_at(gameplay, gameplay_section_word("sound_instances")));
    std::vector<SoundInstance> out;
    if (section == 0) return out;
    QZ_TRY(int32_t count, read_i32_at(gameplay, section));
    if (count < 0) return FormatError::msg("negative sound instance count");
    // Records start 16 bytes into the section, after a head of which only the count is read. This
    // check covers the unchecked pointer reads in the loop.
    QZ_TRY(Bytes records, sub_slice(gameplay, uint64_t{section} + 16, kSoundInstanceSize * static_cast<uint64_t>(count),
                                    "sound instances"));
    out.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* p = records.data() + kSoundInstanceSize * static_cast<uint64_t>(i);
        SoundInstance s;
        s.o_class = static_cast<int16_t>(p[0] | (p[1] << 8));
        s.m_class = static_cast<int16_t>(p[2] | (p[3] << 8));
        s.pvar_index = static_cast<int32_t>(load_le32(p + 8));
        s.range = sound_f32(p + 12);
        for (size_t k = 0; k < 16; ++k) s.matrix[k] = sound_f32(p + 16 + 4 * k);
        for (size_t k = 0; k < 12; ++k) s.inverse[k] = sound_f32(p + 80 + 4 * k);
        for (size_t k = 0; k < 3; ++k) s.rotation[k] = sound_f32(p + 128 + 4 * k);
        out.push_back(s);
    }
    return out;
}

FResult<std::vector<EnvSamplePoint>> read_env_sample_points(Bytes gameplay) {
    QZ_TRY(uint32_t section, read_u32_at(gameplay, gameplay_section_word("env_sample_points")));
    std::vector<EnvSamplePoint> out;
    if (section == 0) return out;
    QZ_TRY(int32_t count, read_i32_at(gameplay, section));
    if (count < 0) return FormatError::msg("negative env sample point count");
    // The count is known not to be negative here, so the cast keeps its value.
    QZ_TRY(auto records, read_sound_records(gameplay, section, 0, static_cast<uint64_t>(count)));
    out.reserve(records.size());
    for (const SoundRecord& r : records) {
        EnvSamplePoint e;
        e.position = {std::bit_cast<float>(r.w0), std::bit_cast<float>(r.w4), std::bit_cast<float>(r.w8)};
        e.reverb_depth = static_cast<int32_t>(r.w32);
        e.reverb_type = r.b36;
        e.reverb_delay = r.b37;
        e.reverb_feedback = r.b38;
        e.reverb_enable = r.b39;
        e.music_track = static_cast<int32_t>(r.w40);
        out.push_back(e);
    }
    return out;
}

// Block k belongs to instance k: each pass appends one entry or ends the function.
FResult<std::vector<PvarBlock>> instance_pvar_blocks(std::span<const SoundInstance> instances, Bytes gameplay) {
    std::vector<PvarBlock> out;
    out.reserve(instances.size());
    for (const SoundInstance& s : instances) {
        QZ_TRY(PvarBlock block, read_pvar_block(gameplay, s.pvar_index));
        out.push_back(std::move(block));
    }
    return out;
}

// Unlike point_to_shape_space, this subtracts no position, so a caller with a world point must
// make it relative to the instance first. Component k = 2 uses inverse words 2, 6 and 10; words 3,
// 7 and 11 play no part.
std::array<float, 3> emitter_local_point(const SoundInstance& s, const std::array<float, 3>& p) {
    std::array<float, 3> out{};
    for (size_t k = 0; k < 3; ++k) {
        // Each product rounded to f32 before the sums, left to right.
        const float a = s.inverse[k] * p[0];
        const float b = s.inverse[4 + k] * p[1];
        const float c = s.inverse[8 + k] * p[2];
        const float ab = a + b;
        out[k] = ab + c;
    }
    return out;
}

}  // namespace qz::formats
