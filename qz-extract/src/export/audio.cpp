/*
 * Turns the archive's ADPCM sound into 16-bit mono WAV files, with JSON files beside them that
 * keep the fields a WAV cannot hold. The level and global entry points read archive files and pass
 * them to the sound bank exporter or the single-VAG exporter, and both of these decode through
 * decode_vag_blocks. Data that does not parse is noted in the export context as skipped and the
 * export goes on, while a failed read or write ends it with an error. The context is passed
 * through each exporting step and takes both the written files and the skip notes.
 */
#include "qz-extract/src/export/audio.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "core/src/utf8.hpp"
#include "qz-extract/src/export/level_json.hpp"
#include "qz-formats/src/level/level_header.hpp"
#include "qz-formats/src/sound/vag.hpp"

namespace qz::extract {
namespace {

// This text is copied into the JSON of each bank sample, but the rate itself is chosen in
// export_sound_bank; a change to one needs the same change to the other.
constexpr std::string_view kAudioRateRule =
    "centre note < 0: PS2-rate 48000 Hz; else PS1-style 44100 Hz (sceSdNote2Pitch at the centre note)";
constexpr std::string_view kAudioMusicNote = "track k is music/k.wav; 0 = no track; tracks come in (start, loop) pairs";
constexpr std::string_view kAudioDecoder = "SPU ADPCM, decoded by qz_formats::vag::decode (prediction rounded)";
// Subfolders of global/ in the archive; each keeps its name below audio/global/ in the export.
constexpr std::array<std::string_view, 5> kAudioGlobalFolders = {"help_audio", "vendor_audio", "space_audio",
                                                                  "vizod_boss_audio", "post_credits_audio"};

// Replaces each occurrence, not just a suffix: "a.bin.bin" becomes "a.wav.wav". The search resumes
// behind the inserted text, so a replacement that contains `from` is not replaced again. `from`
// must not be empty, since an empty string is found at every position and the loop would not end.
std::string audio_replace_all(std::string s, std::string_view from, std::string_view to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

// The loop in PCM frames of a sample looped from its loop block (0 without
// one) to its end.
std::optional<WavLoop> audio_block_loop(bool looped, std::optional<uint64_t> loop_block, uint64_t blocks) {
    // Block numbers become PCM positions by multiplying with the samples per block. At the 28
    // samples of an SPU ADPCM block, a loop block of 2 in a sample of 10 blocks gives start 56 and
    // end 280, the end being one past the last sample. Both are clamped to 32 bits, the width of
    // the WavLoop fields.
    if (!looped) return std::nullopt;
    const uint64_t start = loop_block.value_or(0) * formats::kAdpcmBlockSamples;
    const uint64_t end = blocks * formats::kAdpcmBlockSamples;
    return WavLoop{static_cast<uint32_t>(std::min<uint64_t>(start, UINT32_MAX)),
                   static_cast<uint32_t>(std::min<uint64_t>(end, UINT32_MAX))};
}

// An absent value is written as null, so it stays distinct from 0. JSON integers are signed 64-bit
// here, hence the clamp before the cast.
JsonValue audio_optional_u64(std::optional<uint64_t> v) {
    return v ? JsonValue(static_cast<int64_t>(std::min<uint64_t>(*v, INT64_MAX))) : JsonValue(nullptr);
}

// The level's music track table: the fifteen signed words of its sound descriptor.
JsonValue audio_music_json(std::string_view source, const formats::LevelSoundDescriptor& sound) {
    JsonArray sectors;
    // Each word is read as little-endian and then taken as signed, so bytes FF FF FF FF are
    // written as -1. The cast to int32_t must come before the widening to 64 bits, or that word
    // would come out as 4294967295.
    for (size_t k = 0; k + 4 <= sound.size(); k += 4)
        sectors.emplace_back(int64_t{static_cast<int32_t>(formats::load_le32(sound.data() + k))});
    JsonValue doc = json_obj_with_str(JsonValue::object(), "source", source);
    doc = json_obj_with_value(std::move(doc), "music_sectors", JsonValue(std::move(sectors)));
    return json_obj_with_str(std::move(doc), "note", kAudioMusicNote);
}

}  // namespace

// Decodes whole blocks and ignores a partial block at the end: 40 bytes hold two 16-byte blocks
// and give 56 samples.
std::vector<int16_t> decode_vag_blocks(std::span<const uint8_t> adpcm) {
    const size_t blocks = adpcm.size() / formats::kAdpcmBlockSize;
    std::vector<int16_t> out(blocks * formats::kAdpcmBlockSamples);
    // ADPCM predicts each sample from the ones before it, so one history runs through all the
    // blocks. Resetting it per block, or decoding blocks out of order, would change the output.
    formats::AdpcmHistory history;
    for (size_t b = 0; b < blocks; ++b) {
        const auto pcm = formats::decode_adpcm_block(adpcm.subspan(b * formats::kAdpcmBlockSize), history);
        std::copy(pcm.begin(), pcm.end(), out.begin() + static_cast<ptrdiff_t>(b * formats::kAdpcmBlockSamples));
    }
    return out;
}

// Cuts the sample's blocks out of the bank's data, clamped to what is there. With 100 bytes of
// data, a sample at offset 64 with 4 blocks asks for 64 bytes but gets 36, which decode to two
// blocks. An offset past the end gives an empty result instead of a range outside the span.
std::vector<int16_t> vag_to_pcm(std::span<const uint8_t> sample_data, const formats::SampleInfo& sample) {
    const uint64_t start = std::min<uint64_t>(sample.offset, sample_data.size());
    const uint64_t len = std::min<uint64_t>(sample.blocks * formats::kAdpcmBlockSize, sample_data.size() - start);
    return decode_vag_blocks(sample_data.subspan(start, len));
}

// A binary search, so the samples must be sorted by ascending offset. Only an exact start counts:
// with offsets 0, 64 and 160, offset 64 gives index 1 and offset 100 gives nothing. If several
// samples share an offset, the first is returned.
std::optional<uint64_t> sample_index_for_offset(std::span<const formats::SampleInfo> samples, uint64_t offset) {
    const auto it = std::lower_bound(samples.begin(), samples.end(), offset,
                                     [](const formats::SampleInfo& s, uint64_t o) { return s.offset < o; });
    if (it == samples.end() || it->offset != offset) return std::nullopt;
    return static_cast<uint64_t>(it - samples.begin());
}

// Writes null for a sample without a loop. The unit is spelled out in the object because other
// fields of the same documents count ADPCM blocks.
JsonValue loop_json(std::optional<WavLoop> loop) {
    if (!loop) return JsonValue(nullptr);
    JsonValue o = json_obj_with_u32(JsonValue::object(), "start", loop->start);
    o = json_obj_with_u32(std::move(o), "end", loop->end);
    return json_obj_with_str(std::move(o), "unit", "samples; end exclusive");
}

// The parameter bytes are written as hex for each kind of grain, so a grain that is not a tone
// still keeps its content in the JSON.
JsonValue tone_json(const formats::Grain& grain, std::span<const formats::SampleInfo> samples) {
    JsonValue o = json_obj_with_u32(JsonValue::object(), "kind", grain.kind);
    o = json_obj_with_i32(std::move(o), "delay", static_cast<int32_t>(grain.delay));
    o = json_obj_with_value(std::move(o), "data", bytes_to_hex(grain.params));
    // Only tone grains have parameters that tone_params can split into fields; the others end here
    // without a "tone" object.
    if (!formats::is_tone_grain(grain.kind)) return o;
    const formats::Tone t = formats::tone_params(grain);
    JsonValue tone = json_obj_with_i8(JsonValue::object(), "priority", t.priority);
    tone = json_obj_with_i8(std::move(tone), "vol", t.vol);
    tone = json_obj_with_i8(std::move(tone), "center_note", t.center_note);
    tone = json_obj_with_i8(std::move(tone), "center_fine", t.center_fine);
    tone = json_obj_with_i16(std::move(tone), "pan", t.pan);
    tone = json_obj_with_i8(std::move(tone), "map_low", t.map_low);
    tone = json_obj_with_i8(std::move(tone), "map_high", t.map_high);
    tone = json_obj_with_i8(std::move(tone), "pb_low", t.pb_low);
    tone = json_obj_with_i8(std::move(tone), "pb_high", t.pb_high);
    tone = json_obj_with_u16(std::move(tone), "adsr1", t.adsr1);
    tone = json_obj_with_u16(std::move(tone), "adsr2", t.adsr2);
    tone = json_obj_with_u16(std::move(tone), "flags", t.flags);
    tone = json_obj_with_u32(std::move(tone), "sample_offset", t.sample_offset);
    // The index is the number of the sample's WAV file in the same bank. It is null when the
    // tone's offset is not the exact start of a sample, and the raw offset above still shows what
    // the tone asked for.
    tone = json_obj_with_value(std::move(tone), "sample",
                               audio_optional_u64(sample_index_for_offset(samples, t.sample_offset)));
    return json_obj_with_value(std::move(o), "tone", std::move(tone));
}

// Writes one VAG file as a WAV and a JSON of the same name. A bad header or an overlong sound
// leaves a skip note and returns success, so a folder export carries on with its next file.
XResult<void> export_vag(ExportContext& ctx, std::string_view wav_path, std::string_view source, Bytes bytes) {
    auto header = formats::parse_vagp(bytes);
    if (!header) {
        note_skipped(ctx, fmt::format("{}: {}", source, header.error().message()));
        return {};
    }
    const Bytes body = header->body;
    const uint64_t body_frames = body.size() / formats::kAdpcmBlockSize;
    auto scan = formats::scan_sample(body, 0);
    const bool end_flag = scan.ok();
    // Data behind the end flag is not played and so not decoded. If a body of 100 blocks has its
    // end flag in the 40th, 40 blocks are decoded and the JSON shows body_frames 100 and
    // played_frames 40. Without an end flag the whole body is taken.
    const uint64_t played = end_flag ? scan->blocks : body_frames;
    // Checked before decoding, so a sound that no WAV can hold costs no sample buffer and leaves
    // no file behind. The loop is part of the question because its description takes room in the
    // WAV too.
    if (!wav_fits(played * formats::kAdpcmBlockSamples, end_flag && scan->end_repeat)) {
        note_skipped(ctx, fmt::format("{}: too long for a WAV file", source));
        return {};
    }
    const std::vector<int16_t> pcm = decode_vag_blocks(body.first(played * formats::kAdpcmBlockSize));
    // The repeat setting comes from the scan that found the end flag, so without that flag there
    // is no loop to write.
    const std::optional<WavLoop> loop =
        end_flag ? audio_block_loop(scan->end_repeat, scan->loop_block, scan->blocks) : std::nullopt;
    const std::vector<uint8_t> wav = write_wav(pcm, 1, header->sample_rate, loop);
    // The WAV goes first; if writing it fails, the function returns before making a JSON that
    // describes it.
    QZ_CHECK(write_export_file(ctx, wav_path, wav));

    JsonValue doc = json_obj_with_str(JsonValue::object(), "source", source);
    doc = json_obj_with_str(std::move(doc), "name", header->name);
    doc = json_obj_with_u32(std::move(doc), "vag_version", header->version);
    doc = json_obj_with_u32(std::move(doc), "sample_rate", header->sample_rate);
    doc = json_obj_with_u32(std::move(doc), "channels", 1);
    doc = json_obj_with_u64(std::move(doc), "samples", pcm.size());
    doc = json_obj_with_u64(std::move(doc), "body_frames", body_frames);
    doc = json_obj_with_u64(std::move(doc), "played_frames", played);
    doc = json_obj_with_bool(std::move(doc), "end_flag", end_flag);
    doc = json_obj_with_value(std::move(doc), "loop", loop_json(loop));
    doc = json_obj_with_str(std::move(doc), "decoder", kAudioDecoder);
    return write_json_file(ctx, audio_replace_all(std::string(wav_path), ".wav", ".json"), doc);
}

// Exports the .bin files directly inside one archive folder and does not descend into subfolders.
XResult<void> export_vag_folder(const fs::path& data, ExportContext& ctx, std::string_view source_folder,
                                std::string_view out_folder) {
    std::vector<std::string> names;
    std::error_code ec;
    // A folder that does not exist sets ec, so the loop body never runs and the export succeeds
    // with nothing written. Callers can therefore name folders that not every disc has.
    for (fs::directory_iterator it(data / source_folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // The name ends up in the JSON's source string, which has to be UTF-8; other names are
        // left out.
        if (valid_utf8(name) && name.size() >= 4 && name.ends_with(".bin")) names.push_back(name);
    }
    // Directory order is unspecified, so sorting keeps the order of written files and skip notes
    // the same from run to run.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string source = fmt::format("{}/{}", source_folder, name);
        QZ_TRY(ByteBuffer file, read_archive_file(data, source));
        const std::string wav = fmt::format("{}/{}", out_folder, audio_replace_all(name, ".bin", ".wav"));
        QZ_CHECK(export_vag(ctx, wav, source, Bytes(file)));
    }
    return {};
}

// Writes a WAV and a JSON for each sample of the bank, then one sound_bank.json that ties the
// sounds to those samples. A bank that does not parse is noted as skipped and writes nothing.
XResult<void> export_sound_bank(ExportContext& ctx, std::string_view base, std::string_view source, Bytes bytes) {
    auto parsed = formats::parse_sound_bank(bytes);
    if (!parsed) {
        note_skipped(ctx, fmt::format("{}: {}", source, parsed.error().message()));
        return {};
    }
    const formats::SoundBank& bank = *parsed;
    JsonArray samples;
    for (uint64_t i = 0; i < bank.samples.size(); ++i) {
        const formats::SampleInfo& s = bank.samples[i];
        // A sample carries no note of its own, so it is taken from the first tone grain whose
        // offset equals the sample's; later tones with other notes are not considered. A sample
        // that no tone uses keeps -1 and thus gets the 48000 Hz rate below.
        int8_t note = -1;
        int8_t fine = 0;
        for (const formats::Grain& g : bank.grains) {
            if (!formats::is_tone_grain(g.kind)) continue;
            const formats::Tone t = formats::tone_params(g);
            if (t.sample_offset != s.offset) continue;
            note = t.center_note;
            fine = t.center_fine;
            break;
        }
        // A centre note of 60 gives 44100 and one of -1 gives 48000. The PCM is the same in both
        // cases; only the rate stored with it differs.
        const uint32_t rate = note < 0 ? 48000 : 44100;
        const std::vector<int16_t> pcm = vag_to_pcm(bank.sample_data, s);
        const std::optional<WavLoop> loop = audio_block_loop(s.end_repeat, s.loop_block, s.blocks);
        // This path is relative to the folder of sound_bank.json and is stored there as it stands,
        // so the two must stay side by side. Sample 7 becomes sound_bank/007.wav; the padding is a
        // minimum, so sample 1000 simply takes four digits.
        const std::string file = fmt::format("sound_bank/{:03}.wav", i);
        const std::string wav_path = fmt::format("{}/{}", base, file);
        QZ_CHECK(write_export_file(ctx, wav_path, write_wav(pcm, 1, rate, loop)));

        JsonValue doc = json_obj_with_str(JsonValue::object(), "source", source);
        doc = json_obj_with_u64(std::move(doc), "sample_index", i);
        doc = json_obj_with_u64(std::move(doc), "offset", s.offset);
        // "frames" counts ADPCM blocks and "samples" counts decoded PCM samples.
        doc = json_obj_with_u64(std::move(doc), "frames", s.blocks);
        doc = json_obj_with_u64(std::move(doc), "samples", pcm.size());
        doc = json_obj_with_u32(std::move(doc), "sample_rate", rate);
        doc = json_obj_with_i8(std::move(doc), "center_note", note);
        doc = json_obj_with_i8(std::move(doc), "center_fine", fine);
        doc = json_obj_with_value(std::move(doc), "loop", loop_json(loop));
        doc = json_obj_with_value(std::move(doc), "next_flags",
                                  s.next_flags ? JsonValue(int64_t{*s.next_flags}) : JsonValue(nullptr));
        doc = json_obj_with_str(std::move(doc), "rate_rule", kAudioRateRule);
        QZ_CHECK(write_json_file(ctx, audio_replace_all(wav_path, ".wav", ".json"), doc));

        // The short entry for the bank's list. Its loop_start_frame is a block number, while the
        // loop in the sample's own JSON is in PCM samples: block 2 there reads as 56.
        JsonValue entry = json_obj_with_u64(JsonValue::object(), "index", i);
        entry = json_obj_with_str(std::move(entry), "file", file);
        entry = json_obj_with_u64(std::move(entry), "offset", s.offset);
        entry = json_obj_with_u64(std::move(entry), "frames", s.blocks);
        entry = json_obj_with_value(std::move(entry), "loop_start_frame", audio_optional_u64(s.loop_block));
        entry = json_obj_with_bool(std::move(entry), "looped", s.end_repeat);
        entry = json_obj_with_u32(std::move(entry), "sample_rate", rate);
        samples.push_back(std::move(entry));
    }
    JsonArray sounds;
    for (uint64_t i = 0; i < bank.sounds.size(); ++i) {
        const formats::BankSound& s = bank.sounds[i];
        JsonValue o = json_obj_with_u64(JsonValue::object(), "index", i);
        o = json_obj_with_i8(std::move(o), "vol", s.vol);
        o = json_obj_with_i8(std::move(o), "vol_group", s.vol_group);
        o = json_obj_with_i16(std::move(o), "pan", s.pan);
        o = json_obj_with_i8(std::move(o), "instance_limit", s.instance_limit);
        o = json_obj_with_u16(std::move(o), "flags", s.flags);
        // Bit 0 of the flags is the loop bit, so flags of 5 give true and 4 gives false. The full
        // value is written above, which keeps the other bits.
        o = json_obj_with_bool(std::move(o), "looped", (s.flags & 1u) != 0);
        o = json_obj_with_u32(std::move(o), "first_grain", s.first_grain);
        JsonArray grains;
        // The bank's samples are passed along so that each tone can be resolved to a sample index,
        // the same number that its WAV file carries.
        for (const formats::Grain& g : formats::sound_grains(bank, i)) grains.push_back(tone_json(g, bank.samples));
        o = json_obj_with_value(std::move(o), "grains", JsonValue(std::move(grains)));
        sounds.push_back(std::move(o));
    }
    auto chunk = [](uint32_t offset, uint32_t size) {
        return json_obj_with_u32(json_obj_with_u32(JsonValue::object(), "offset", offset), "size", size);
    };
    JsonValue header = json_obj_with_u32(JsonValue::object(), "version", bank.version);
    header = json_obj_with_u32(std::move(header), "flags", bank.flags);
    header = json_obj_with_u32(std::move(header), "bank_id", bank.bank_id);
    header = json_obj_with_i8(std::move(header), "bank_num", bank.bank_num);
    header = json_obj_with_i16(std::move(header), "n_sounds", bank.n_sounds);
    header = json_obj_with_i16(std::move(header), "n_grains", bank.n_grains);
    header = json_obj_with_i16(std::move(header), "n_vags", bank.n_vags);
    header = json_obj_with_u32(std::move(header), "first_sound", bank.first_sound);
    header = json_obj_with_u32(std::move(header), "first_grain", bank.first_grain);
    header = json_obj_with_u32(std::move(header), "vags_in_sr", bank.vags_in_sr);
    header = json_obj_with_u32(std::move(header), "vag_data_size", bank.vag_data_size);
    header = json_obj_with_u32(std::move(header), "sram_alloc_size", bank.sram_alloc_size);
    header = json_obj_with_u32(std::move(header), "next_block", bank.next_block);
    JsonValue doc = json_obj_with_str(JsonValue::object(), "source", source);
    doc = json_obj_with_u32(std::move(doc), "file_type", bank.file_type);
    // The array position tells the chunks apart: the sound effect chunk is first and the sample
    // data chunk second.
    doc = json_obj_with_value(std::move(doc), "chunks",
                              JsonValue(JsonArray{chunk(bank.sfx_offset, bank.sfx_size),
                                                  chunk(bank.sample_offset, bank.sample_size)}));
    doc = json_obj_with_value(std::move(doc), "header", std::move(header));
    doc = json_obj_with_value(std::move(doc), "samples", JsonValue(std::move(samples)));
    doc = json_obj_with_value(std::move(doc), "sounds", JsonValue(std::move(sounds)));
    // Written last, so the files it lists have been written by the time it appears.
    return write_json_file(ctx, fmt::format("{}/sound_bank.json", base), doc);
}

XResult<void> export_level_audio(const fs::path& data, ExportContext& ctx, uint32_t level) {
    const std::string base = fmt::format("audio/levels/{:02}", level);
    const std::string bank_path = level_folder_path(level, "sound_bank.bin");
    // The bank is required: if it cannot be read, the level's export ends here with an error,
    // before music and speech.
    QZ_TRY(ByteBuffer bank, read_archive_file(data, bank_path));
    QZ_CHECK(export_sound_bank(ctx, base, bank_path, Bytes(bank)));
    QZ_CHECK(export_vag_folder(data, ctx, level_folder_path(level, "music"), base + "/music"));
    QZ_CHECK(export_vag_folder(data, ctx, level_folder_path(level, "speech"), base + "/speech"));
    const std::string header_path = level_folder_path(level, "level_header.bin");
    QZ_TRY(ByteBuffer header, read_archive_file(data, header_path));
    auto sound = formats::parse_level_header(Bytes(header));
    // A header that reads but does not parse means no music.json; the level still counts as
    // exported, with its bank, music and speech already written.
    if (!sound) return {};
    return write_json_file(ctx, base + "/music.json", audio_music_json(header_path, *sound));
}

// The bank and music.bin must both be readable, or the export ends with an error. The folders
// after them may be absent and then add nothing.
XResult<void> export_global_audio(const fs::path& data, ExportContext& ctx) {
    QZ_TRY(ByteBuffer bank, read_archive_file(data, "global/sound_bank.bin"));
    QZ_CHECK(export_sound_bank(ctx, "audio/global", "global/sound_bank.bin", Bytes(bank)));
    QZ_TRY(ByteBuffer music, read_archive_file(data, "global/music.bin"));
    QZ_CHECK(export_vag(ctx, "audio/global/music.wav", "global/music.bin", Bytes(music)));
    for (const std::string_view folder : kAudioGlobalFolders)
        QZ_CHECK(export_vag_folder(data, ctx, fmt::format("global/{}", folder), fmt::format("audio/global/{}", folder)));
    return {};
}

}  // namespace qz::extract
