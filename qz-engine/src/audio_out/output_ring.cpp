/*
 * Hands stereo frames from an appending side to a sample source through one deque, which is
 * touched only while the ring's mutex is held. The decoder takes a whole frame under the lock,
 * returns its left half and keeps the right half for the following call. Its callers therefore get
 * strictly alternating channels and must read the samples in order.
 */
#include "qz-engine/src/audio_out/output_ring.hpp"

namespace qz::engine::audio_out {

void ring_append(OutputRing& ring, std::span<const StereoFrame> frames) {
    const std::lock_guard lock(ring.mutex);
    ring.frames.insert(ring.frames.end(), frames.begin(), frames.end());
    const uint64_t held = ring.frames.size();
    if (held > kRingFrames) {
        // With 11,800 frames held, appending 800 gives 12,600, so the 600 at the front go and
        // dropped grows by 600.
        const uint64_t excess = held - kRingFrames;
        ring.frames.erase(ring.frames.begin(), ring.frames.begin() + static_cast<std::ptrdiff_t>(excess));
        ring.dropped += excess;
    }
}

RingCounts ring_counts(OutputRing& ring) {
    const std::lock_guard lock(ring.mutex);
    return RingCounts{ring.underruns, ring.dropped, ring.frames.size()};
}

uint64_t audio_ring_pending(OutputRing& ring) {
    const std::lock_guard lock(ring.mutex);
    return ring.frames.size();
}

float output_sample(int16_t word) { return static_cast<float>(word) * (1.0f / 32768.0f); }

float MixerDecoder::next_sample() {
    if (right_pending_) {
        right_pending_ = false;
        return right_sample_;
    }
    StereoFrame frame;
    {
        const std::lock_guard lock(ring_->mutex);
        if (ring_->primed == 0) {
            if (ring_->frames.size() >= kRingPrimeFrames) {
                ring_->primed = 1;
                frame = ring_->frames.front();
                ring_->frames.pop_front();
            }
        } else if (ring_->frames.empty()) {
            // Clearing primed makes one gap count as one underrun: later calls take the priming
            // branch, which counts nothing, until 2,400 frames are queued.
            ring_->primed = 0;
            ring_->underruns += 1;
        } else {
            frame = ring_->frames.front();
            ring_->frames.pop_front();
        }
    }
    right_sample_ = output_sample(frame.right);
    right_pending_ = true;
    return output_sample(frame.left);
}

}  // namespace qz::engine::audio_out
