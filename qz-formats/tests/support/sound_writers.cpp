/*
 * Builds byte images of sound data for tests, from single ADPCM blocks up to whole bank files and
 * the sound tables of a level. The writers stack: blocks make samples, samples and grains make a
 * bank, and fixture_sound_bank joins them through fixed sample offsets. The bank and level writers
 * put fields at computed offsets in a ByteBuilder and count on puts past its end to grow it. Where
 * an offset depends on what was appended before, the order of the steps matters.
 */
#include "qz-formats/tests/support/sound_writers.hpp"

#include "qz-formats/tests/support/byte_builder.hpp"
#include "qz-formats/tests/support/global_writers.hpp"

namespace qz::formats::testing {

std::array<uint8_t, 16> adpcm_block(uint8_t shift, uint8_t filter, uint8_t flags,
                                    const std::array<uint8_t, 28>& nibbles) {
    std::array<uint8_t, 16> b{};
    b[0] = static_cast<uint8_t>((filter << 4) | (shift & 15));
    b[1] = flags;
    // Two nibbles share a byte, so the OR needs the block zeroed first: nibbles 5 and 10 at the
    // start give 0xA5 in byte 2.
    for (size_t i = 0; i < 28; ++i) b[2 + i / 2] |= static_cast<uint8_t>((nibbles[i] & 15) << (i % 2 == 0 ? 0 : 4));
    return b;
}

std::vector<uint8_t> adpcm_sample(const std::vector<uint8_t>& flags_per_block) {
    std::vector<uint8_t> out;
    for (size_t k = 0; k < flags_per_block.size(); ++k) {
        std::array<uint8_t, 28> n{};
        for (size_t i = 0; i < 28; ++i) n[i] = static_cast<uint8_t>((i * 3 + k) & 15);
        // The remainders keep the shift in 0..12 and the filter in 0..4 however many blocks there
        // are. Block 1 gets header 0x11 and nibbles 1, 4, 7 and so on, so neighbouring blocks
        // differ.
        const auto b = adpcm_block(static_cast<uint8_t>(k % 13), static_cast<uint8_t>(k % 5), flags_per_block[k], n);
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

std::vector<uint8_t> vagp_bytes(const std::string& name, uint32_t sample_rate, const std::vector<uint8_t>& body,
                                int64_t size) {
    std::vector<uint8_t> b(48, 0);
    // Writes a word with its highest byte first: 22050 (0x5622) becomes 00 00 56 22.
    auto be = [&](size_t at, uint32_t v) {
        for (size_t k = 0; k < 4; ++k) b[at + k] = static_cast<uint8_t>(v >> (24 - 8 * k));
    };
    b[0] = 'V', b[1] = 'A', b[2] = 'G', b[3] = 'p';
    be(4, 0x20);
    // A size of 0 or more is written as given, even if it differs from the body, so a test can
    // make the two disagree.
    be(12, static_cast<uint32_t>(size < 0 ? static_cast<int64_t>(body.size()) : size));
    be(16, sample_rate);
    // A name of 16 or more characters fills bytes 32 to 47 without a terminator; the rest is
    // dropped.
    for (size_t k = 0; k < name.size() && k < 16; ++k) b[32 + k] = static_cast<uint8_t>(name[k]);
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

GrainSpec tone_grain(uint32_t kind, uint32_t sample_offset, int8_t center_note, uint8_t center_fine) {
    GrainSpec g;
    g.kind = kind;
    ByteBuilder p(32);
    // The note is stored as its two's complement byte, so -60 becomes 0xC4. All puts must stay
    // within the 32 bytes, since the copy below fills an array of that size.
    p.put_u8(0, 20).put_u8(1, 90).put_u8(2, static_cast<uint8_t>(center_note)).put_u8(3, center_fine);
    p.put_i16(4, -30).put_u8(6, 10).put_u8(7, 100).put_u8(8, 2).put_u8(9, 3);
    p.put_u16(10, 0x80ff).put_u16(12, 0x1fc0).put_u16(14, 0x0005).put_u32(16, sample_offset).put_u32(20, 0xabcd);
    std::copy(p.bytes().begin(), p.bytes().end(), g.params.begin());
    return g;
}

std::vector<uint8_t> sound_bank_bytes(const std::vector<SoundSpec>& sounds, const std::vector<uint8_t>& sample_data) {
    ByteBuilder sfx(kBankSoundTable);
    sfx.put_text(0, "SBlk").put_u32(4, 1).put_u32(8, 0x11).put_u32(12, 0x2222).put_u8(16, 0xfe);
    size_t grain_total = 0;
    for (const auto& s : sounds) grain_total += s.grains.size();
    sfx.put_i16(22, static_cast<int16_t>(sounds.size()))
        .put_i16(24, static_cast<int16_t>(grain_total))
        .put_i16(26, 3)
        .put_u32(28, kBankSoundTable);
    // The grains follow the 12-byte sound entries, so five sounds put them at 52 + 60 = 112.
    const uint32_t grain_base = kBankSoundTable + 12 * static_cast<uint32_t>(sounds.size());
    sfx.put_u32(32, grain_base).put_u32(36, 7).put_u32(40, static_cast<uint32_t>(sample_data.size()));
    sfx.put_u32(44, 0x3000).put_u32(48, 0xffffffff);
    uint32_t grain_at = 0;
    for (size_t i = 0; i < sounds.size(); ++i) {
        const auto& s = sounds[i];
        const size_t e = kBankSoundTable + 12 * i;
        sfx.put_u8(e, static_cast<uint8_t>(s.vol)).put_u8(e + 1, static_cast<uint8_t>(s.vol_group)).put_i16(e + 2, s.pan);
        sfx.put_u8(e + 4, static_cast<uint8_t>(s.grains.size())).put_u8(e + 5, static_cast<uint8_t>(s.instance_limit));
        // The offset counts from grain_base, not from the block's start. A sound without grains
        // gets the offset at which the next sound's grains begin.
        sfx.put_u16(e + 6, s.flags).put_u32(e + 8, grain_at);
        for (const auto& g : s.grains) {
            const size_t at = grain_base + grain_at;
            sfx.put_u32(at, g.kind).put_u32(at + 4, g.delay).put_bytes(at + 8, g.params);
            grain_at += 40;
        }
    }
    // Sets the block's end from the counts, so that it holds the whole sound table even when no
    // sound has a grain.
    sfx.resize(grain_base + grain_at);
    ByteBuilder file(24);
    file.put_u32(0, 3).put_u32(4, 2);
    const size_t sfx_at = file.add_bytes(sfx.bytes());
    // The padding comes before the samples and is not part of the block size written below. In the
    // fixture, 16 grains make a block of 112 + 640 = 752 bytes, which ends at 776, and the samples
    // start at 784.
    file.align(16);
    const size_t samples_at = file.add_bytes(sample_data);
    file.put_u32(8, static_cast<uint32_t>(sfx_at)).put_u32(12, static_cast<uint32_t>(sfx.size()));
    file.put_u32(16, static_cast<uint32_t>(samples_at)).put_u32(20, static_cast<uint32_t>(sample_data.size()));
    return file.take();
}

std::vector<uint8_t> fixture_sample_data() {
    // Sample A at 0: 3 blocks, end; sample B at 48: loop start on block 1,
    // end with repeat on block 2; sample C at 96: one end block, then a
    // block whose flags show as next_flags.
    return adpcm_sample({0, 0, 1, 0, 4, 1 | 2, 1, 0x06});
}

std::vector<uint8_t> fixture_sound_bank() {
    std::vector<SoundSpec> sounds(5);
    sounds[0].grains = {tone_grain(1, 48), GrainSpec{0, 10, {}}, tone_grain(9, 0, -60)};
    sounds[1].flags = 1;  // looped
    sounds[1].vol_group = 2;
    // Kind 9 is left out because it is a tone and would need a real sample offset; sound 0
    // supplies kinds 0, 1 and 9. Byte 16 is where tone_grain puts its offset.
    for (uint32_t k = 2; k <= 12; ++k)
        if (k != 9) {
            GrainSpec g{k, k * 3, {}};
            g.params[16] = 0x30;  // looks like an offset; never a sample
            g.params[0] = static_cast<uint8_t>(k);
            sounds[1].grains.push_back(g);
        }
    sounds[2].grains = {tone_grain(1, 96, 72, 40)};
    sounds[3].grains = {};  // no grains
    sounds[4].grains = {tone_grain(1, 48), tone_grain(9, 96)};
    sounds[4].pan = -90;
    return sound_bank_bytes(sounds, fixture_sample_data());
}

}  // namespace qz::formats::testing

namespace qz::formats::testing {

// The mark spreads over several fields: 3 gives a near distance of 5, a far volume of 30 and bends
// of -3 and 3. The falloff keeps only its low byte, so marks 256 apart share it.
SoundDef numbered_sound_def(int16_t bank_sound, int32_t mark) {
    SoundDef d;
    d.near_distance = 2.0f + static_cast<float>(mark);
    d.far_distance = 40.0f;
    d.volume_far = mark * 10;
    d.volume_near = 1024;
    d.bend_low = -mark;
    d.bend_high = mark;
    d.follows_owner = 1;
    d.falloff = static_cast<uint8_t>(mark);
    d.bank_sound = bank_sound;
    d.extra = 0x1000 + mark;
    return d;
}

std::vector<uint8_t> level_sound_block(const LevelSoundBlockSpec& spec) {
    ByteBuilder b(kSoundBlockHead + 4 * spec.class_remaps.size());
    // Appends a table at the current end and returns its offset, or 0 for an empty one. Entries
    // take 4 bytes, the value and then 0xeeee. The offset must be read before the puts move the
    // end.
    auto table = [&](const std::vector<uint16_t>& values) {
        const size_t at = b.size();
        for (size_t k = 0; k < values.size(); ++k) b.put_u16(at + 4 * k, values[k]).put_u16(at + 4 * k + 2, 0xeeee);
        if (values.empty()) return size_t{0};
        return at;
    };
    // The level table goes first, right after the class entries: with two classes it starts at 16,
    // and three values take it to 28, where the first non-empty class table begins.
    b.put_i16(4, static_cast<int16_t>(table(spec.level_remap)));
    b.put_u16(6, static_cast<uint16_t>(spec.level_remap.size()));
    for (size_t i = 0; i < spec.class_remaps.size(); ++i) {
        b.put_u16(kSoundBlockHead + 4 * i, static_cast<uint16_t>(table(spec.class_remaps[i])));
        b.put_i16(kSoundBlockHead + 4 * i + 2, static_cast<int16_t>(spec.class_remaps[i].size()));
    }
    b.align(4);
    // The definitions come last, and their offset is a u16, so the tables before them must end
    // below 65536.
    const size_t defs = b.size();
    for (const SoundDef& d : spec.level_defs) b.add_bytes(sound_def_bytes(d));
    b.put_u16(0, static_cast<uint16_t>(defs)).put_u16(2, static_cast<uint16_t>(spec.level_defs.size()));
    return b.take();
}

std::vector<uint8_t> class_header_with_sound_defs(const std::vector<SoundDef>& defs, int32_t offset) {
    ByteBuilder b(48);
    for (size_t k = 0; k < 13; ++k) b.put_u8(k, static_cast<uint8_t>(0xa0 + k));
    b.put_u8(13, static_cast<uint8_t>(defs.size())).put_i32(40, offset);
    // An offset below 48 is still written to the header as given, but the definitions then start
    // at 48 so that they do not overwrite it. With offset 64 the second one lies at 96.
    for (size_t k = 0; k < defs.size(); ++k)
        b.put_bytes(static_cast<size_t>(offset < 48 ? 48 : offset) + 32 * k, sound_def_bytes(defs[k]));
    return b.take();
}

std::vector<uint8_t> sound_instances_section(const std::vector<SoundInstanceSpec>& instances) {
    ByteBuilder b(16);
    b.put_i32(0, static_cast<int32_t>(instances.size()));
    for (size_t i = 0; i < instances.size(); ++i) {
        const auto& s = instances[i];
        // Records of 144 bytes follow a 16-byte head, so an empty list gives the head alone with
        // count 0.
        const size_t at = 16 + 144 * i;
        b.put_i16(at, s.o_class).put_i16(at + 2, s.m_class).put_u32(at + 4, 0x55555555).put_i32(at + 8, s.pvar_index);
        b.put_f32(at + 12, s.range);
        for (size_t k = 0; k < 12; ++k) b.put_f32(at + 16 + 4 * k, s.rows[k]);
        // Row 3 of the matrix is the position with 1 as its fourth value; it follows the three
        // given rows directly.
        const float row3[4] = {s.position[0], s.position[1], s.position[2], 1};
        for (size_t k = 0; k < 4; ++k) b.put_f32(at + 64 + 4 * k, row3[k]);
        for (size_t k = 0; k < 12; ++k) b.put_f32(at + 80 + 4 * k, s.inverse[k]);
        for (size_t k = 0; k < 3; ++k) b.put_f32(at + 128 + 4 * k, 0.5f * static_cast<float>(k + i));
        b.put_u32(at + 140, 0x66666666);
    }
    return b.take();
}

std::vector<uint8_t> env_sample_points_section(const std::vector<EnvSamplePoint>& points) {
    ByteBuilder b(16);
    b.put_i32(0, static_cast<int32_t>(points.size()));
    for (size_t i = 0; i < points.size(); ++i) {
        const auto& p = points[i];
        // Records are 48 bytes long. Bytes 16 to 31 of a record are not written here, and the
        // words at 12 and 44 are fixed fillers that no field of the point supplies.
        const size_t at = 16 + 48 * i;
        for (size_t k = 0; k < 3; ++k) b.put_f32(at + 4 * k, p.position[k]);
        b.put_u32(at + 12, 0x77777777);
        b.put_i32(at + 32, p.reverb_depth).put_u8(at + 36, p.reverb_type).put_u8(at + 37, p.reverb_delay);
        b.put_u8(at + 38, p.reverb_feedback).put_u8(at + 39, p.reverb_enable).put_i32(at + 40, p.music_track);
        b.put_u32(at + 44, 0x88888888);
    }
    return b.take();
}

}  // namespace qz::formats::testing


namespace qz::formats::testing {

std::vector<uint8_t> level_header_with_music(const std::array<uint32_t, 15>& words) {
    ByteBuilder b;
    b.bytes() = level_header_with_scene(0, {}, {});
    // Overwrites bytes 328 to 387 of the finished header, so it has to run after the header is
    // built.
    for (size_t k = 0; k < 15; ++k) b.put_u32(328 + 4 * k, words[k]);
    return b.take();
}

}  // namespace qz::formats::testing
