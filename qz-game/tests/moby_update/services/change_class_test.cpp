// Changing a live moby's class, field by field against a plain model of the
// change (no template, a simple template, a full one; the settled sequence
// none, present, missing, past the list; no class data; the flags word and
// the refresh under the kept matrix), and stopping a moby's kept voice.
#include <cstdint>
#include <optional>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

using formats::test::f;

constexpr uint64_t kSlot = 1;
constexpr uint16_t kNewClass = 500;

// A live moby in slot 1 whose fields differ from those of kFull, so that each field the change
// writes can be told from one it leaves alone.
struct ChangeRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(2, 2);
    ChangeRig() {
        // The new class starts with a copy of class 100's data but no template; each test adds the
        // template it needs.
        level.classes->data[kNewClass] = level.classes->data[100];
        MobyRecord& m = level.table.records[kSlot];
        m.class_id = 101;
        m.state = 3;
        m.position = {f(10.0f), f(12.0f), f(2.0f), f(1.0f)};
        m.scale = f(0.25f);
        m.priority = 1;
        m.applied_sequence = 0;
        m.hero_candidate = 1;
        m.template_byte = 2;
        m.kept_in_grid = 0;
        m.looping_sound = 44;
        m.anim.trigger_count = 5;
        m.anim.current_sequence = 0;
        m.anim.target_sequence = 0;
        // The kept-matrix bit 0x0100 is clear, so the change has to set it for the refresh and
        // take it away afterwards.
        m.flags = 0x0020;
        // A kept matrix that is not the Euler rows' (a quarter turn and twice
        // the size), so that the refresh shows which rows it took.
        m.matrix = {f(0.0f), f(2.0f), f(0.0f), f(0.0f), f(-2.0f), f(0.0f), f(0.0f), f(0.0f),
                    f(0.0f), f(0.0f), f(2.0f), f(0.0f), f(0.0f), f(0.0f), f(0.0f), f(1.0f)};
    }
    MobyRecord& m() { return level.table.records[kSlot]; }
    void change(uint16_t class_id = kNewClass) {
        ServicesContext ctx = level.context(1);
        moby_change_class(ctx, kSlot, class_id);
    }
};

// The change as the rules say it, on a copy of the record; the refresh is
// the shared one, run with the kept-matrix flag.
MobyRecord modelled(ChangeRig& r, uint16_t class_id) {
    // The model works on a rig of its own, because the refresh also needs a level and grid. The
    // caller's rig must stay untouched for the real change that follows.
    ChangeRig copy;
    copy.level.table = r.level.table;
    copy.level.classes->templates = r.level.classes->templates;
    copy.level.classes->data = r.level.classes->data;
    MobyRecord& m = copy.m();
    m.class_id = class_id;
    const auto t = r.level.classes->templates.find(class_id);
    // The class id is already written here, and without a template it is the only field that
    // changes.
    if (t == r.level.classes->templates.end()) return m;
    const MobySpawnTemplate& tpl = t->second;
    m.priority = tpl.priority;
    // With the byte at 255, a moby that stays on sequence 0 no longer counts as having it applied.
    // Otherwise the bounds update could go on using the old class's cached sphere.
    m.applied_sequence = 255;
    // All three branches amount to flipping the lowest bit of the simple byte: 0 gives 1, 1 gives
    // 0 and 2 gives 3.
    m.hero_candidate = tpl.simple == 0 ? 1 : (tpl.simple & 1) == 0 ? tpl.simple + 1 : tpl.simple - 1;
    // A simple template ends here, after three fields beyond the class id. Scale, sound, trigger
    // count and bounds stay those of the old class.
    if (tpl.simple != 0) return m;
    m.scale = tpl.scale;
    // Looked up with find, since indexing the map would create an empty entry and hide the case of
    // no class data. When the data, the sequence's place in the list or the sequence itself is
    // missing, sound 44 and trigger count 5 stay.
    const auto d = r.level.classes->data.find(class_id);
    // 255 means no settled sequence. The sound and triggers are then cleared without looking at
    // the class data, unlike for a sequence that is merely missing, which leaves them as they
    // were.
    if (m.anim.current_sequence == 255) {
        m.looping_sound = 255;
        m.anim.trigger_count = 0;
    } else if (d != r.level.classes->data.end() && m.anim.current_sequence < d->second.sequences.size() &&
               d->second.sequences[m.anim.current_sequence]) {
        const formats::MobySequence& s = *d->second.sequences[m.anim.current_sequence];
        m.looping_sound = s.header[17];
        m.anim.trigger_count = s.header[18];
    }
    m.template_byte = tpl.template_byte;
    m.kept_in_grid = tpl.kept_in_grid;
    const uint16_t flags = m.flags;
    // Under this bit the refresh takes the rows already in the matrix. Without it they would be
    // rebuilt from the rotation, and the bounds would come out different.
    m.flags = flags | 0x0100;
    moby_refresh_grid(copy.level.game, copy.level.table, *copy.level.classes, kSlot);
    MobyRecord out = copy.m();
    // The whole saved word goes back, rather than the bit being cleared, so a moby that came with
    // 0x0120 keeps 0x0120.
    out.flags = flags;
    return out;
}

// The simple byte is left at its default, which makes this a full template. Each value given
// differs from the one ChangeRig sets.
const MobySpawnTemplate kFull{.scale = Ps2Float::from_host(1.75f), .kept_in_grid = 1, .priority = 6, .template_byte = 11};

TEST(MobyChangeClass, MatchesThePlainModelFieldByField) {
    struct Case {
        const char* what;
        std::optional<MobySpawnTemplate> tpl;
        // The current sequence when the class changes; 255 for none.
        uint8_t settled;
        uint16_t data_from;  // the class whose data the new class gets; 0 none
        uint16_t flags;
    };
    MobySpawnTemplate simple = kFull;
    simple.simple = 1;
    MobySpawnTemplate simple2 = kFull;
    simple2.simple = 2;
    const Case cases[] = {
        {"no template: the class id alone", std::nullopt, 0, 100, 0x0020},
        {"simple template: three fields more", simple, 0, 100, 0x0020},
        {"simple byte 2: has-class 3", simple2, 0, 100, 0x0020},
        {"full template, settled 0", kFull, 0, 100, 0x0020},
        {"full, settled 1 (no sound, no triggers)", kFull, 1, 100, 0x0020},
        {"full, no settled sequence", kFull, 255, 100, 0x0020},
        {"full, settled 1 missing from the data", kFull, 1, 102, 0x0020},
        {"full, settled 7 past the list", kFull, 7, 100, 0x0020},
        {"full, no class data", kFull, 0, 0, 0x0020},
        {"full, the kept-matrix flag already set", kFull, 0, 100, 0x0120},
    };
    for (const Case& c : cases) {
        ChangeRig r;
        if (c.tpl) r.level.classes->templates[kNewClass] = *c.tpl;
        // The entry is erased, not emptied, so that the lookup finds no class at all.
        if (c.data_from == 0) r.level.classes->data.erase(kNewClass);
        else r.level.classes->data[kNewClass] = r.level.classes->data[c.data_from];
        r.m().anim.current_sequence = c.settled;
        r.m().flags = c.flags;
        // Taken before the change, since the model starts from the rig's present record and would
        // otherwise begin with one already changed.
        const MobyRecord want = modelled(r, kNewClass);
        r.change();
        const MobyRecord& got = r.m();
        EXPECT_EQ(got.class_id, want.class_id) << c.what;
        EXPECT_EQ(got.priority, want.priority) << c.what;
        EXPECT_EQ(got.applied_sequence, want.applied_sequence) << c.what;
        EXPECT_EQ(got.hero_candidate, want.hero_candidate) << c.what;
        EXPECT_EQ(got.scale, want.scale) << c.what;
        EXPECT_EQ(got.looping_sound, want.looping_sound) << c.what;
        EXPECT_EQ(got.anim.trigger_count, want.anim.trigger_count) << c.what;
        EXPECT_EQ(got.template_byte, want.template_byte) << c.what;
        EXPECT_EQ(got.kept_in_grid, want.kept_in_grid) << c.what;
        EXPECT_EQ(got.flags, c.flags) << c.what << ": restored";
        EXPECT_EQ(got.bounds, want.bounds) << c.what;
        EXPECT_EQ(got.grid_rect, want.grid_rect) << c.what;
        // The comparisons above name the field that went wrong; this one catches a write to a
        // field they don't cover.
        EXPECT_EQ(got, want) << c.what << ": nothing else";
    }
}

// The model's expectations, spelled out for the main cases.
TEST(MobyChangeClass, WritesTheTemplatesFields) {
    ChangeRig none;
    const MobyRecord before = none.m();
    none.change();
    MobyRecord only_class = before;
    only_class.class_id = kNewClass;
    EXPECT_EQ(none.m(), only_class);

    ChangeRig full;
    full.level.classes->templates[kNewClass] = kFull;
    full.change();
    EXPECT_EQ(full.m().scale.to_host(), 1.75f);
    EXPECT_EQ(full.m().priority, 6);
    EXPECT_EQ(full.m().template_byte, 11);
    EXPECT_EQ(full.m().kept_in_grid, 1);
    EXPECT_EQ(full.m().hero_candidate, 1);
    EXPECT_EQ(full.m().looping_sound, 21) << "class 100's first sequence";
    EXPECT_EQ(full.m().anim.trigger_count, 1);
    EXPECT_EQ(full.m().flags, 0x0020);
    EXPECT_NE(full.m().bounds, before.bounds) << "refreshed";
    // Refreshed under the kept matrix: not the bounds of the Euler rows.
    ChangeRig euler;
    euler.level.classes->templates[kNewClass] = kFull;
    // The two rigs differ only in these rows. A refresh that rebuilt them from the rotation would
    // give both the same bounds, so the inequality below shows that the kept matrix was used.
    euler.m().matrix = {};
    euler.change();
    EXPECT_NE(full.m().bounds, euler.m().bounds);
}

// ---- The kept voice ------------------------------------------------------------------

TEST(ReleasePvarHandle, StopsOnlyAVoicePlayingForTheMoby) {
    // The voice is stopped only if it is active and its owner is this slot, since a voice number
    // may by now belong to another moby. Without a provider nothing can be stopped, but the word
    // is still set to -1.
    struct Case {
        const char* what;
        bool provider;
        int32_t handle;
        bool playing;
        uint32_t owner;
        int32_t after;
        bool still_playing;
    };
    const Case cases[] = {
        {"playing for it: stopped, forgotten", true, 3, true, kSlot, -1, false},
        {"playing for another: left alone", true, 3, true, 2, 3, true},
        {"ended: the handle stays", true, 3, false, kSlot, 3, false},
        {"none", true, -1, false, kSlot, -1, false},
        {"no provider: forgotten", false, 3, true, kSlot, -1, true},
        {"no provider, none", false, -1, false, kSlot, -1, false},
    };
    for (const Case& c : cases) {
        ChangeRig r;
        r.level.with_providers = c.provider;
        // The handle is kept as an unsigned word, so -1 is stored as 0xffffffff and cast back to
        // signed for the check.
        pvar_write_u32(r.level.table, kSlot, kKeptVoiceOffset, static_cast<uint32_t>(c.handle));
        // A handle of -1 names no voice, so it must not be used as an index.
        if (c.handle >= 0) r.level.rig->sound.voices[static_cast<size_t>(c.handle)] = {c.playing, c.owner, 7};
        ServicesContext ctx = r.level.context(1);
        release_pvar_handle(ctx, kSlot);
        EXPECT_EQ(static_cast<int32_t>(pvar_read_u32(r.level.table, kSlot, kKeptVoiceOffset)), c.after) << c.what;
        if (c.handle >= 0) {
            EXPECT_EQ(r.level.rig->sound.voices[static_cast<size_t>(c.handle)].active, c.still_playing) << c.what;
        }
    }
    ChangeRig shortblock;
    // Seven bytes are too few to hold the word. The release has to check the size first and must
    // not grow the block to make room.
    shortblock.m().pvars.resize(7);
    ServicesContext ctx = shortblock.level.context(1);
    release_pvar_handle(ctx, kSlot);
    EXPECT_EQ(shortblock.m().pvars.size(), 7u) << "a block without the word: nothing";
}

}  // namespace
}  // namespace qz::game
