/*
 * Opens a movie file and turns its contents into playable sound and pixels. Opening splits the
 * file into streams, decodes one audio channel in full and resamples it to the output rate, then
 * reads the video as far as its first sequence header. Pictures are decoded later, one per
 * request, from the decoder kept in the movie. Converting a picture to RGBA is a separate step
 * that needs only the picture and an output buffer.
 */
#include "qz-video/src/movie.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <utility>

#include "core/src/checked.hpp"
#include "core/src/fatal.hpp"

namespace qz::video {

namespace {

using formats::StereoFrame;

// a + f x (b - a) / to, truncating toward zero; the result lies between a and
// b, so it fits 16 bits. Divisor is a template constant for the output rate,
// which turns the division into a multiplication.
template <uint32_t kTo>
int16_t movie_lerp_const(int64_t a, int64_t b, int64_t f) {
    return static_cast<int16_t>(a + f * (b - a) / int64_t{kTo});
}

// The same formula for a divisor known only at run time. The cut toward zero applies to the step,
// not the sum: halfway from 10 to 5 the step is -5 / 2 = -2, giving 8. All operands are signed
// because the step may be negative.
int16_t movie_lerp(int64_t a, int64_t b, int64_t f, int64_t to) { return static_cast<int16_t>(a + f * (b - a) / to); }

// Output frame j sits at p = j x from: frame i = p / to with fraction f =
// p % to. Both step by from / to and from % to per frame, with one carry.
template <class Lerp>
void movie_resample_into(std::span<const StereoFrame> in, std::vector<StereoFrame>& out, uint64_t from, uint64_t to,
                         Lerp lerp) {
    // Needs at least one input frame, or the subtraction wraps; the caller returns early on empty
    // input.
    const uint64_t last = in.size() - 1;
    // Going from rate 2 to 3 the steps are 0 and 2, so the positions run 0 + 0/3, 0 + 2/3, 1 +
    // 1/3. Both f and its step stay below the divisor, so their sum passes it at most once.
    const uint64_t step_i = from / to, step_f = from % to;
    uint64_t i = 0, f = 0;
    for (StereoFrame& o : out) {
        const StereoFrame a = at(in, i);
        // The last input frame has no successor and is blended with itself, which holds its value.
        const StereoFrame b = at(in, std::min(i + 1, last));
        const auto fr = static_cast<int64_t>(f);
        o.left = lerp(a.left, b.left, fr);
        o.right = lerp(a.right, b.right, fr);
        i += step_i;
        f += step_f;
        if (f >= to) {
            f -= to;
            ++i;
        }
    }
}

int32_t movie_clamp_channel(int32_t v) { return std::clamp<int32_t>(v, 0, 255); }

}  // namespace

std::vector<StereoFrame> resample_samples(std::span<const StereoFrame> frames, uint32_t from, uint32_t to) {
    if (frames.empty()) return {};
    if (from == to) return {frames.begin(), frames.end()};
    if (from == 0) fatal("resample_samples: {} frames from a rate of 0", frames.size());
    // Widened to 64 bits before multiplying, and rounded down: 3 frames from rate 2 to 3 give 4,
    // not 4.5. Rounding down also keeps the last output position inside the input.
    const uint64_t count = uint64_t{frames.size()} * to / from;
    std::vector<StereoFrame> out(count);
    // Reached when a short input is reduced to nothing, and also for a target rate of 0, which
    // must not get as far as the division by it.
    if (count == 0) return out;
    if (to == kMovieOutputRate) {
        movie_resample_into(frames, out, from, to, [](int64_t a, int64_t b, int64_t f) {
            return movie_lerp_const<kMovieOutputRate>(a, b, f);
        });
    } else {
        movie_resample_into(frames, out, from, to,
                            [to](int64_t a, int64_t b, int64_t f) { return movie_lerp(a, b, f, to); });
    }
    return out;
}

void frame_to_rgba(const Picture& picture, std::vector<uint8_t>& out) {
    const std::size_t w = picture.width, h = picture.height;
    const std::size_t cw = w / 2;
    // The loops below index the planes without further checks, so even sides and exact plane
    // sizes, with no row padding, are required here.
    if (w % 2 != 0 || h % 2 != 0 || picture.y.size() != w * h || picture.cb.size() != cw * (h / 2) ||
        picture.cr.size() != cw * (h / 2))
        fatal("frame_to_rgba: planes of {}, {} and {} bytes for a {}×{} picture", picture.y.size(),
              picture.cb.size(), picture.cr.size(), w, h);
    out.resize(w * h * 4);
    const uint8_t* luma = picture.y.data();
    const uint8_t* cb = picture.cb.data();
    const uint8_t* cr = picture.cr.data();
    uint8_t* dst = out.data();
    for (std::size_t y = 0; y < h; ++y) {
        const uint8_t* yrow = luma + y * w;
        // Each chroma row serves two luma rows, and each chroma sample two pixels across, so one
        // pair colours a 2×2 block.
        const uint8_t* cbrow = cb + (y / 2) * cw;
        const uint8_t* crrow = cr + (y / 2) * cw;
        uint8_t* drow = dst + y * w * 4;
        for (std::size_t cx = 0; cx < cw; ++cx) {
            const int32_t u = int32_t{cbrow[cx]} - 128, v = int32_t{crrow[cx]} - 128;
            // These sums carry 16 fractional bits. With both chroma values at 128, luma 16 gives
            // 76309 × 16 - 1188176 = 32768, which shifts down to 0, and luma 235 gives 255. The
            // largest sums are near 35 million, well within 32 bits.
            const int32_t red = 104597 * v - 1188176;
            const int32_t green = -53279 * v - 25675 * u - 1188176;
            const int32_t blue = 132201 * u - 1188176;
            for (std::size_t k = 0; k < 2; ++k) {
                const int32_t a = 76309 * int32_t{yrow[2 * cx + k]};
                // One 4-byte store per pixel.
                const std::array<uint8_t, 4> px = {
                    static_cast<uint8_t>(movie_clamp_channel((a + red) >> 16)),
                    static_cast<uint8_t>(movie_clamp_channel((a + green) >> 16)),
                    static_cast<uint8_t>(movie_clamp_channel((a + blue) >> 16)), 255};
                std::memcpy(drow + (2 * cx + k) * 4, px.data(), 4);
            }
        }
    }
}

Result<Movie, std::string> movie_open(formats::Bytes file, uint8_t preferred_channel) {
    auto split = formats::split_pss(file);
    if (!split) return Err{split.error().message()};
    formats::PssStreams& streams = split.value();

    Movie m;
    for (const auto& [id, bytes] : streams.audio) m.channels.push_back(id);
    // The preferred channel wins if the file has it, otherwise the first one listed. With no audio
    // at all the channel stays unset, and the movie still opens.
    if (streams.audio.contains(preferred_channel))
        m.channel = preferred_channel;
    else if (!m.channels.empty())
        m.channel = m.channels.front();
    if (m.channel) {
        auto audio = formats::read_pss_audio_header(streams.audio.at(*m.channel));
        if (!audio) return Err{audio.error().message()};
        const formats::PssAudioHeader& header = audio.value().header;
        const std::vector<StereoFrame> decoded = formats::decode_pss_audio(header, audio.value().body);
        // A damaged header's tiny rate would blow a short body up past any
        // memory: a track longer than an hour at the output rate is refused.
        const uint64_t frames = uint64_t{decoded.size()} * kMovieOutputRate / header.rate;
        if (frames > kMovieMaxTrackFrames)
            return Err{fmt::format("pss audio: {} frames at {} Hz make more than an hour at {} Hz", decoded.size(),
                                   header.rate, kMovieOutputRate)};
        m.source_rate = header.rate;
        m.audio = resample_samples(decoded, header.rate, kMovieOutputRate);
    }

    // The video bytes are moved out of the split streams into shared storage for the decoder, so
    // they can't be read from there afterwards. The pack data used below is a separate member.
    m.decoder = decoder_new(std::make_shared<const std::vector<uint8_t>>(std::move(streams.video)));
    auto sequence = read_sequence(m.decoder);
    // A decoding error and a stream that simply has no sequence header are separate outcomes; only
    // the first has a position to report.
    if (!sequence) return Err{fmt::format("mpeg2 at {:#x}: {}", sequence.error().pos, sequence.error().text)};
    if (!sequence.value()) return Err{std::string("no sequence header in the video stream")};
    const Mpeg2Sequence& s = *sequence.value();
    m.width = s.width;
    m.height = s.height;
    m.rate_numerator = s.frame_rate_numerator;
    m.rate_denominator = s.frame_rate_denominator;
    m.packs = streams.packs;
    return m;
}

Result<std::optional<PictureRef>, std::string> next_picture(Movie& movie) { return next_picture(movie.decoder); }

}  // namespace qz::video
