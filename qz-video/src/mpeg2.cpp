#include "qz-video/src/mpeg2.hpp"

#include <fmt/format.h>

#include <span>

#include "core/src/checked.hpp"
#include "qz-video/src/bits.hpp"
#include "qz-video/src/vlc.hpp"

namespace qz::video {

namespace {

// frame_rate_code 1 to 8 as numerator / denominator.
constexpr std::array<std::array<uint32_t, 2>, 9> kFrameRates = {{
    {0, 0}, {24000, 1001}, {24, 1}, {25, 1}, {30000, 1001}, {30, 1}, {50, 1}, {60000, 1001}, {60, 1},
}};

constexpr uint8_t kCodePicture = 0x00;
constexpr uint8_t kCodeLastSlice = 0xAF;
constexpr uint8_t kCodeUserData = 0xB2;
constexpr uint8_t kCodeSequenceHeader = 0xB3;
constexpr uint8_t kCodeExtension = 0xB5;
constexpr uint8_t kCodeSequenceEnd = 0xB7;
constexpr uint8_t kCodeGroup = 0xB8;

constexpr uint32_t kExtSequence = 1;
constexpr uint32_t kExtQuantMatrix = 3;
constexpr uint32_t kExtPictureCoding = 8;

std::span<const uint8_t> stream_bytes(const Mpeg2Decoder& d) { return *d.stream; }

Mpeg2Fault fault_at(std::size_t pos, std::string text) { return Mpeg2Fault{pos, std::move(text)}; }

// The start code (prefix position, value) at or after `from`, or none when no
// complete one is left.
struct StartCode {
    std::size_t pos;
    uint8_t value;
};
std::optional<StartCode> next_start_code(std::span<const uint8_t> data, std::size_t from) {
    const auto found = find_start_code(data, from);
    if (!found || *found + 3 >= data.size()) return std::nullopt;
    return StartCode{*found, data[*found + 3]};
}

bool is_slice(uint8_t code) { return code >= 1 && code <= kCodeLastSlice; }

void release_held(Mpeg2Decoder& d) {
    if (d.held) d.output.push_back(std::move(d.held));
    d.held.reset();
}

// A matrix as sent: zigzag order, stored at the natural positions.
void load_matrix(BitReader& br, std::array<uint8_t, 64>& m) {
    for (std::size_t i = 0; i < 64; ++i) m[kZigzagScan[i]] = static_cast<uint8_t>(br.read(8));
}

std::array<uint8_t, 64> flat_matrix() {
    std::array<uint8_t, 64> m;
    m.fill(kDefaultNonIntraWeight);
    return m;
}

std::optional<Mpeg2Fault> sequence_header(Mpeg2Decoder& d, std::size_t code_pos) {
    const auto data = stream_bytes(d);
    BitReader br{data, (uint64_t{code_pos} + 4) * 8};
    Mpeg2Sequence s = d.sequence.value_or(Mpeg2Sequence{});
    const uint32_t width = br.read(12);
    const uint32_t height = br.read(12);
    const auto aspect = static_cast<uint8_t>(br.read(4));
    const auto rate_code = static_cast<uint8_t>(br.read(4));
    const uint32_t bit_rate = br.read(18);
    br.skip(1 + 10 + 1);  // marker, vbv_buffer_size_value, constrained_parameters_flag
    std::array<uint8_t, 64> intra = kDefaultIntraMatrix;
    std::array<uint8_t, 64> non_intra = flat_matrix();
    const bool load_intra = br.flag();
    if (load_intra) load_matrix(br, intra);
    const bool load_non_intra = br.flag();
    if (load_non_intra) load_matrix(br, non_intra);
    if (br.past_end()) return fault_at(code_pos, "truncated sequence header");
    if (rate_code < 1 || rate_code > 8) return fault_at(code_pos, fmt::format("frame_rate_code {}", rate_code));
    if (width == 0 || height == 0 || width % 16 != 0 || height % 16 != 0 || width > 1920 || height > 1152)
        return fault_at(code_pos, fmt::format("unsupported picture size {}×{}", width, height));
    if (d.sequence && (d.sequence->width != width || d.sequence->height != height))
        return fault_at(code_pos, fmt::format("picture size changes from {}×{} to {}×{}", d.sequence->width,
                                              d.sequence->height, width, height));
    if (!d.sequence) {
        s.profile_and_level_indication = 0;
        s.chroma_format = 0;
        s.progressive_sequence = false;
    }
    s.width = width;
    s.height = height;
    s.aspect_ratio_information = aspect;
    s.frame_rate_code = rate_code;
    s.frame_rate_numerator = kFrameRates[rate_code][0];
    s.frame_rate_denominator = kFrameRates[rate_code][1];
    s.bit_rate_value = bit_rate;
    s.loaded_matrices = load_intra || load_non_intra;
    d.sequence = s;
    d.intra_matrix = intra;
    d.non_intra_matrix = non_intra;
    ++d.counters.sequence_headers;
    d.pos = static_cast<std::size_t>(std::min<uint64_t>((br.pos + 7) / 8, data.size()));
    return std::nullopt;
}

std::optional<Mpeg2Fault> sequence_extension(Mpeg2Decoder& d, std::size_t code_pos) {
    if (!d.sequence) return fault_at(code_pos, "sequence extension before a sequence header");
    BitReader br{stream_bytes(d), (uint64_t{code_pos} + 4) * 8 + 4};
    const auto profile_and_level = static_cast<uint8_t>(br.read(8));
    const bool progressive = br.flag();
    const auto chroma_format = static_cast<uint8_t>(br.read(2));
    const uint32_t size_h = br.read(2), size_v = br.read(2);
    br.skip(12 + 1 + 8 + 1);  // bit_rate_extension, marker, vbv_buffer_size_extension, low_delay
    const uint32_t rate_n = br.read(2), rate_d = br.read(5);
    if (size_h != 0 || size_v != 0) return fault_at(code_pos, "size extension bits are set");
    if (chroma_format != 1)
        return fault_at(code_pos, fmt::format("chroma_format {} (only 4:2:0 is supported)", chroma_format));
    Mpeg2Sequence& s = *d.sequence;
    s.profile_and_level_indication = profile_and_level;
    s.progressive_sequence = progressive;
    s.chroma_format = chroma_format;
    s.frame_rate_numerator = kFrameRates[s.frame_rate_code][0] * (rate_n + 1);
    s.frame_rate_denominator = kFrameRates[s.frame_rate_code][1] * (rate_d + 1);
    return std::nullopt;
}

// The picture coding extension into the picture's parameters.
std::optional<Mpeg2Fault> picture_coding_extension(Mpeg2Decoder& d, std::size_t code_pos, PictureParams& p) {
    BitReader br{stream_bytes(d), (uint64_t{code_pos} + 4) * 8 + 4};
    for (auto& direction : p.f_code)
        for (auto& component : direction) component = static_cast<uint8_t>(br.read(4));
    p.intra_dc_precision = static_cast<uint8_t>(br.read(2));
    const uint32_t structure = br.read(2);
    const bool top_field_first = br.flag();
    p.frame_pred_frame_dct = br.flag();
    const bool concealment = br.flag();
    p.q_scale_type = br.flag();
    p.intra_vlc_format = br.flag();
    p.alternate_scan = br.flag();
    const bool repeat_first_field = br.flag();
    br.skip(1);  // chroma_420_type
    const bool progressive_frame = br.flag();
    if (structure != 3)
        return fault_at(code_pos,
                        fmt::format("picture_structure {} (only frame pictures are supported)", structure));
    if (concealment) return fault_at(code_pos, "concealment motion vectors not supported");
    if (p.intra_dc_precision == 3) return fault_at(code_pos, "intra_dc_precision 11 bits not allowed at Main Profile");
    d.counters.top_field_first += top_field_first ? 1 : 0;
    d.counters.repeat_first_field += repeat_first_field ? 1 : 0;
    d.counters.progressive_frame += progressive_frame ? 1 : 0;
    return std::nullopt;
}

std::optional<Mpeg2Fault> picture(Mpeg2Decoder& d, std::size_t code_pos) {
    if (!d.sequence) return fault_at(code_pos, "picture before a sequence header");
    const auto data = stream_bytes(d);
    BitReader br{data, (uint64_t{code_pos} + 4) * 8};
    const auto temporal_reference = static_cast<uint16_t>(br.read(10));
    const auto type = static_cast<uint8_t>(br.read(3));
    if (type < kPictureI || type > kPictureB) return fault_at(code_pos, fmt::format("picture_coding_type {}", type));
    ++d.counters.pictures[type];

    PictureParams p;
    p.picture_coding_type = type;
    bool coding_extension = false;
    std::size_t from = code_pos + 4;
    StartCode first{};
    for (;;) {
        const auto sc = next_start_code(data, from);
        if (!sc) return fault_at(code_pos, "picture without slices");
        from = sc->pos + 4;
        if (sc->value == kCodeUserData) continue;
        if (sc->value != kCodeExtension) {
            first = *sc;
            break;
        }
        BitReader ext{data, uint64_t{from} * 8};
        const uint32_t id = ext.read(4);
        if (id == kExtQuantMatrix) {
            // The matrices must lie within the extension (up to the next start
            // code); a weight is never 0, so a whole matrix holds no prefix.
            const auto next = find_start_code(data, from);
            const uint64_t ext_end_bits = uint64_t{next ? *next : data.size()} * 8;
            std::array<uint8_t, 64> intra = d.intra_matrix, non_intra = d.non_intra_matrix;
            if (ext.flag()) load_matrix(ext, intra);
            if (ext.flag()) load_matrix(ext, non_intra);
            if (ext.pos > ext_end_bits) return fault_at(sc->pos, "truncated quant matrix extension");
            d.intra_matrix = intra;
            d.non_intra_matrix = non_intra;
        } else if (id == kExtPictureCoding) {
            if (auto f = picture_coding_extension(d, sc->pos, p)) return f;
            coding_extension = true;
        }
    }
    if (!is_slice(first.value))
        return fault_at(code_pos, fmt::format("start code {:#x} before the picture's first slice", first.value));
    if (!coding_extension) return fault_at(code_pos, "MPEG-1 picture (no picture coding extension)");
    p.intra_matrix = d.intra_matrix;
    p.non_intra_matrix = d.non_intra_matrix;

    PictureState state;
    state.params = p;
    bool dropped = false;
    if (type == kPictureP) {
        if (!d.newer_reference) return fault_at(code_pos, "P picture without a reference frame");
        state.forward = d.newer_reference.get();
    } else if (type == kPictureB) {
        if (!d.older_reference || !d.newer_reference) {
            dropped = true;
            ++d.counters.b_pictures_dropped;
        } else {
            state.forward = d.older_reference.get();
            state.backward = d.newer_reference.get();
        }
    }

    std::shared_ptr<Picture> pic;
    if (!dropped) {
        const uint32_t w = d.sequence->width, h = d.sequence->height;
        pic = std::make_shared<Picture>();
        pic->width = w;
        pic->height = h;
        pic->y.assign(std::size_t{w} * h, 0);
        pic->cb.assign(std::size_t{w / 2} * (h / 2), 128);
        pic->cr.assign(std::size_t{w / 2} * (h / 2), 128);
        pic->temporal_reference = temporal_reference;
        pic->picture_coding_type = type;
        pic->decode_index = d.decoded++;
        state.picture = pic.get();
    }

    std::size_t slice = first.pos;
    for (;;) {
        const auto next = find_start_code(data, slice + 4);
        const std::size_t end = next ? *next : data.size();
        if (!dropped) {
            if (auto f = decode_slice(state, data, slice, end)) return f;
        }
        d.pos = end;
        const auto sc = next_start_code(data, end);
        if (!next || !sc || !is_slice(sc->value)) break;
        slice = sc->pos;
    }
    if (dropped) return std::nullopt;

    if (type == kPictureB) {
        d.output.push_back(std::move(pic));
    } else {
        release_held(d);
        d.held = pic;
        d.older_reference = std::move(d.newer_reference);
        d.newer_reference = std::move(pic);
    }
    return std::nullopt;
}

}  // namespace

Mpeg2Decoder decoder_new(std::shared_ptr<const std::vector<uint8_t>> stream) {
    Mpeg2Decoder d;
    d.stream = stream ? std::move(stream) : std::make_shared<const std::vector<uint8_t>>();
    d.intra_matrix = kDefaultIntraMatrix;
    d.non_intra_matrix = flat_matrix();
    return d;
}

Result<StartCodeStep, Mpeg2Fault> read_start_code(Mpeg2Decoder& d) {
    const auto data = stream_bytes(d);
    const auto sc = next_start_code(data, d.pos);
    if (!sc) {
        release_held(d);
        d.ended = true;
        d.pos = data.size();
        return StartCodeStep::Ended;
    }
    d.pos = sc->pos + 4;
    std::optional<Mpeg2Fault> fault;
    switch (sc->value) {
        case kCodePicture: fault = picture(d, sc->pos); break;
        case kCodeSequenceHeader: fault = sequence_header(d, sc->pos); break;
        case kCodeExtension:
            if (peek_bits(data, uint64_t{d.pos} * 8, 4) == kExtSequence) fault = sequence_extension(d, sc->pos);
            break;
        case kCodeSequenceEnd: release_held(d); break;
        case kCodeGroup:
            ++d.counters.groups_of_pictures;
            // time_code (25 bits), then closed_gop
            if (peek_bits(data, uint64_t{d.pos} * 8 + 25, 1) != 0) ++d.counters.closed_groups;
            break;
        default: break;
    }
    if (fault) return Err{std::move(*fault)};
    return StartCodeStep::Continue;
}

Result<std::optional<Mpeg2Sequence>, Mpeg2Fault> read_sequence(Mpeg2Decoder& d) {
    while (!d.sequence && !d.ended) {
        auto step = read_start_code(d);
        if (!step) return Err{std::move(step).error()};
    }
    if (!d.sequence) return std::optional<Mpeg2Sequence>{};
    for (;;) {
        const auto sc = next_start_code(stream_bytes(d), d.pos);
        if (!sc || (sc->value != kCodeUserData && sc->value != kCodeExtension)) break;
        auto step = read_start_code(d);
        if (!step) return Err{std::move(step).error()};
    }
    return std::optional<Mpeg2Sequence>(*d.sequence);
}

Result<std::optional<PictureRef>, std::string> next_picture(Mpeg2Decoder& d) {
    while (d.output.empty()) {
        if (d.ended) return std::optional<PictureRef>{};
        auto step = read_start_code(d);
        if (!step) return Err{fmt::format("mpeg2 at {:#x}: {}", step.error().pos, step.error().text)};
    }
    PictureRef pic = std::move(d.output.front());
    d.output.pop_front();
    ++d.counters.pictures_output;
    return std::optional<PictureRef>(std::move(pic));
}

}  // namespace qz::video
