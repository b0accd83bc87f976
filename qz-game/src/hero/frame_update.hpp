// The hero's frame: once per tick the snapshot of the hero's moby, the
// position test, the freeze of an unported state, the animation advance,
// the hero step (motion, integration, collision, probes, step tail), the
// state step, and the drains that turn the frame's requests into sounds,
// events and the equipment model channels.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "qz-game/src/hero/hero_frame.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"

namespace qz::game {

struct MobyRecord;

HeroFrameResult hero_frame_update(HeroRecord& hero, MobyRecord& moby, const HeroTickContext& ctx,
                                  HeroAnimServices& anim, uint32_t& seed, TickSoundServices& sound);
// False when the motion step ended the step early.
bool hero_step(HeroRecord& hero, const HeroTickContext& ctx, HeroAnimServices& anim, uint32_t& seed);
// The body moby's joint manipulators: one per listed body spring (0..6)
// whose joint is set, in the list's order.
std::vector<JointManipulator> hero_body_attach_pose(const HeroRecord& hero);
void hero_body_frame_update(HeroRecord& hero, MobyRecord& moby, const HeroTickContext& ctx, HeroAnimServices& anim,
                            uint32_t& seed, TickSoundServices& sound, int32_t frame);

// The scale pulse of a body switch: by pulse frame 0..42.
extern const std::array<float, 43> SWITCH_PULSE_SCALES;
// One step of the pulse on the moby's first two matrix rows.
void hero_switch_pulse_step(HeroRecord& hero, MobyRecord& moby);

// The frame's small drains (on the hero's moby and the frame's sound services).
void hero_flush_state_sounds(HeroRecord& hero, const MobyRecord& moby, TickSoundServices& sound, uint32_t& seed);
void hero_flush_voice_requests(HeroRecord& hero, const MobyRecord& moby, TickSoundServices& sound, uint32_t& seed);
void hero_flush_class_sounds(HeroRecord& hero, const MobyRecord& moby, TickSoundServices& sound, uint32_t& seed);
void hero_delayed_sound_slots(HeroRecord& hero, const MobyRecord& moby, TickSoundServices& sound, uint32_t& seed);
void hero_hologram_event(HeroRecord& hero);
void hero_zuvovuzaz_sound_record(HeroRecord& hero, const std::vector<BodySound>& recorded);
void hero_anim_readback(HeroRecord& hero, HeroAnimServices& anim);
void hero_pack_channel_step(HeroRecord& hero, uint32_t& seed, bool layer_present);

// The sound services presented to the body frame update while the
// Zuvovuzaz is active: class sounds for the hero's moby are recorded, not
// played; the rest goes to the tick's services.
class ZuvovuzazSoundRecorder final : public TickSoundServices {
public:
    explicit ZuvovuzazSoundRecorder(TickSoundServices& inner) : inner_(inner) {}
    std::vector<BodySound> recorded;

    void sound_play_anim_steps(const MobyRecord& moby, const HeroAnimQuery& before, const HeroAnimQuery& after,
                               uint32_t& seed) override {
        inner_.sound_play_anim_steps(moby, before, after, seed);
    }
    int32_t sound_play_for_moby(const MobyRecord&, uint32_t sound, uint32_t flags, uint32_t&) override {
        recorded.push_back({sound, flags});
        return -1;
    }
    void sound_stop_own(int32_t voice) override { inner_.sound_stop_own(voice); }
    void sound_stop_owned_by(uint64_t, int32_t) override {}
    int32_t sound_play_class_at(uint16_t class_id, const HeroVec3& point, uint32_t sound, uint32_t value,
                                uint32_t& seed) override {
        return inner_.sound_play_class_at(class_id, point, sound, value, seed);
    }
    void sound_play_level_class(const MobyRecord& moby, uint32_t level, uint8_t sound, uint8_t variant, bool flag,
                                uint32_t& seed) override {
        inner_.sound_play_level_class(moby, level, sound, variant, flag, seed);
    }
    bool sound_voice_active(int32_t voice) override { return inner_.sound_voice_active(voice); }
    int32_t sound_play_at(uint64_t owner, uint16_t class_id, const HeroVec3& point, uint32_t sound, uint32_t flags,
                          uint32_t& seed) override {
        return inner_.sound_play_at(owner, class_id, point, sound, flags, seed);
    }

private:
    TickSoundServices& inner_;
};

}  // namespace qz::game
