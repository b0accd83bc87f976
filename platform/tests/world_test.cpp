#include "platform/src/world.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "platform/src/schedule.hpp"

namespace qz::platform {
namespace {

constexpr ScheduleLabel S{"S"};

struct Pos {
    int v = 0;
};
struct Tag {};
struct Hidden {};
struct Score {
    int points = 0;
};

TEST(World, StaleHandleNeverReachesTheEntityThatReusesItsSlot) {
    World w;
    Entity a = w.spawn();
    w.insert(a, Pos{1});
    ASSERT_TRUE(w.despawn(a));
    Entity b = w.spawn();
    EXPECT_EQ(b.index, a.index);
    EXPECT_NE(b.generation, a.generation);
    EXPECT_FALSE(w.alive(a));
    EXPECT_EQ(w.get<Pos>(a), nullptr);
    EXPECT_EQ(w.get<Pos>(b), nullptr) << "components of the old entity must be gone";
    EXPECT_FALSE(w.despawn(a));
}

TEST(World, QueriesVisitAscendingEntitiesWithFilters) {
    World w;
    std::vector<Entity> es;
    for (int i = 0; i < 6; ++i) es.push_back(w.spawn());
    // Inserted out of order, so the store's own order differs from entity order.
    for (int i : {4, 1, 5, 0, 3}) w.insert(es[i], Pos{i});
    w.insert(es[1], Tag{});
    w.insert(es[3], Tag{});
    w.insert(es[4], Tag{});
    w.insert(es[3], Hidden{});
    w.despawn(es[0]);

    std::vector<int> all, tagged, visible_tagged;
    w.each<Pos>([&](Entity, Pos& p) { all.push_back(p.v); });
    w.each<Pos>([&](Entity, Pos& p) { tagged.push_back(p.v); }, With<Tag>{});
    w.each<Pos>([&](Entity, Pos& p) { visible_tagged.push_back(p.v); }, With<Tag>{}, Without<Hidden>{});
    EXPECT_EQ(all, (std::vector<int>{1, 3, 4, 5}));
    EXPECT_EQ(tagged, (std::vector<int>{1, 3, 4}));
    EXPECT_EQ(visible_tagged, (std::vector<int>{1, 4}));

    std::vector<int> both;
    w.each<Pos, Tag>([&](Entity, Pos& p, Tag&) { both.push_back(p.v); });
    EXPECT_EQ(both, (std::vector<int>{1, 3, 4}));
    EXPECT_TRUE(w.entities_with<Score>().empty());
}

// The stores against a plain model (a set of entity indexes per type) after
// every edit of a long pseudo-random run of inserts, replacements, removals,
// despawns and re-spawns: the query visits exactly the model's entities, in
// ascending order, with the values last written.
TEST(World, QueriesMatchAPlainModelThroughEveryKindOfEdit) {
    World w;
    std::vector<Entity> slots;
    std::map<uint32_t, int> pos, score;  // entity index -> value
    std::set<uint32_t> hidden;
    uint32_t seed = 12345;
    auto next = [&](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    for (int i = 0; i < 64; ++i) slots.push_back(w.spawn());
    for (int step = 0; step < 4000; ++step) {
        Entity& e = slots[next(uint32_t(slots.size()))];
        const int value = int(next(1000));
        switch (next(7)) {
            case 0:
            case 1:
                w.insert(e, Pos{value});
                pos[e.index] = value;
                break;
            case 2:
                w.insert(e, Score{value});
                score[e.index] = value;
                break;
            case 3:
                w.insert(e, Hidden{});
                hidden.insert(e.index);
                break;
            case 4:
                w.remove<Pos>(e);
                pos.erase(e.index);
                break;
            case 5:
                w.remove<Hidden>(e);
                hidden.erase(e.index);
                break;
            case 6:
                w.despawn(e);
                pos.erase(e.index);
                score.erase(e.index);
                hidden.erase(e.index);
                e = w.spawn();
                break;
        }
        if (step % 7 != 0) continue;  // several edits between queries, so orders pile up
        std::vector<std::pair<uint32_t, int>> want, got;
        for (const auto& [index, p] : pos)
            if (score.count(index) && !hidden.count(index)) want.push_back({index, p + score.at(index)});
        w.each<Pos, const Score>([&](Entity en, Pos& p, const Score& s) { got.push_back({en.index, p.v + s.points}); },
                                 Without<Hidden>{});
        ASSERT_EQ(got, want) << "after step " << step;
        std::vector<uint32_t> want_hidden(hidden.begin(), hidden.end()), got_hidden;
        for (Entity en : w.entities_with<Hidden>()) got_hidden.push_back(en.index);
        ASSERT_EQ(got_hidden, want_hidden) << "after step " << step;
    }
}

// Added and Changed against the last run of the reading system: each edit is
// seen once, by the first run after it.
TEST(World, ComponentAdditionsAndChangesAreSeenOnceByEachSystem) {
    struct Case {
        const char* what;
        std::function<void(World&, Entity)> edit;  // made by the writer on its second run
        bool added, changed;
    };
    const std::vector<Case> cases = {
        {"nothing", [](World&, Entity) {}, false, false},
        {"a new component", [](World& w, Entity e) { w.insert(e, Tag{}); }, false, false},
        {"a replaced value", [](World& w, Entity e) { w.insert(e, Pos{9}); }, false, true},
        {"get_mut", [](World& w, Entity e) { w.get_mut<Pos>(e)->v = 3; }, false, true},
        {"get", [](World& w, Entity e) { (void)w.get<Pos>(e)->v; }, false, false},
        {"a query handing out Pos", [](World& w, Entity) { w.each<Pos>([](Entity, Pos&) {}); }, false, true},
        {"a query handing out const Pos", [](World& w, Entity) { w.each<const Pos>([](Entity, const Pos&) {}); },
         false, false},
        {"a query handing out Pos where a With filter lets the watched entity through alone",
         [](World& w, Entity e) {
             w.insert(e, Tag{});
             w.each<Pos>([](Entity, Pos&) {}, With<Tag>{});
         },
         false, true},
        {"a query reading through Mut<Pos>",
         [](World& w, Entity) { w.each<Mut<Pos>>([](Entity, Mut<Pos> p) { EXPECT_GE(p.get().v, 1); }); }, false,
         false},
        {"a query writing through Mut<Pos> to the watched entity",
         [](World& w, Entity e) {
             w.each<Mut<Pos>>([&](Entity en, Mut<Pos> p) {
                 if (en == e) p->v = 4;
             });
         },
         false, true},
        {"mark_changed through Mut<Pos> of the watched entity",
         [](World& w, Entity e) {
             w.each<Mut<Pos>, const Pos>([&](Entity en, Mut<Pos> p, const Pos&) {
                 if (en == e) p.mark_changed();
             });
         },
         false, true},
        {"a removal and a new insertion",
         [](World& w, Entity e) {
             w.remove<Pos>(e);
             w.insert(e, Pos{1});
         },
         true, true},
    };
    for (const Case& c : cases) {
        World w;
        Entity watched = w.spawn(), other = w.spawn();
        w.insert(watched, Pos{1});
        w.insert(other, Pos{2});
        int run = 0;
        std::vector<std::string> seen;
        auto& sched = w.schedules().get_or_add(S);
        sched.add(make_system("writer", [&](World& world) {
            if (++run == 2) c.edit(world, watched);
        }));
        sched.add(make_system("reader", [&](World& world) {
            std::string line;
            world.each<const Pos>([&](Entity e, const Pos&) { line += fmt::format("a{} ", e.index); }, Added<Pos>{});
            world.each<const Pos>([&](Entity e, const Pos&) { line += fmt::format("c{} ", e.index); }, Changed<Pos>{});
            seen.push_back(line);
        }));
        for (int i = 0; i < 3; ++i) w.run_schedule(S);
        // The first run takes in the insertions; the third sees nothing new.
        std::string second;
        if (c.added) second += "a0 ";
        if (c.changed) second += c.what == std::string("a query handing out Pos") ? "c0 c1 " : "c0 ";
        EXPECT_EQ(seen, (std::vector<std::string>{"a0 a1 c0 c1 ", second, ""})) << c.what;
    }
}

TEST(World, AComponentChangedWhileItsReaderWasSkippedIsSeenWhenItRunsAgain) {
    World w;
    Entity e = w.spawn();
    w.insert(e, Score{});
    auto& sched = w.schedules().get_or_add(S);
    bool writer_on = false, reader_on = true;
    std::vector<size_t> seen;
    sched.add(make_system("writer", [&](World& world) { world.get_mut<Score>(e)->points++; })
                  .run_if([&](World&) { return writer_on; }));
    sched.add(make_system("reader", [&](World& world) { seen.push_back(world.entities_with<Score>(Changed<Score>{}).size()); })
                  .run_if([&](World&) { return reader_on; }));
    w.run_schedule(S);
    writer_on = true, reader_on = false;
    w.run_schedule(S);
    writer_on = false, reader_on = true;
    w.run_schedule(S);
    w.run_schedule(S);
    w.get_mut<Score>(e)->points++;  // between runs, as a test or the runner does
    w.run_schedule(S);
    EXPECT_EQ(seen, (std::vector<size_t>{1, 1, 0, 1}));
}

TEST(World, TypeNamesAreSpelledOut) {
    EXPECT_EQ(type_name<Entity>(), "qz::platform::Entity");
    EXPECT_EQ(type_name<Pos>(), "qz::platform::(anonymous namespace)::Pos");
    EXPECT_EQ(type_name<int>(), "int");
}

TEST(World, TicksCompareAcrossTheWrap) {
    struct Case {
        uint32_t tick, last_run, now;
        bool newer;
    };
    for (const Case& c : std::vector<Case>{{5, 4, 9, true},
                                           {4, 4, 9, false},
                                           {3, 4, 9, false},
                                           {9, 4, 9, true},
                                           {2, UINT32_MAX - 1, 3, true},  // the tick wrapped, the last run did not
                                           {UINT32_MAX, UINT32_MAX - 1, 3, true},
                                           {UINT32_MAX - 2, UINT32_MAX - 1, 3, false},
                                           {1, 0, 0x8000'0000u, true}})
        EXPECT_EQ(detail::newer(c.tick, c.last_run, c.now), c.newer) << c.tick << " " << c.last_run << " " << c.now;
}

TEST(World, TheLaterOfTwoTicksIsTheOneFewerTicksBeforeNow) {
    struct Case {
        uint32_t a, b, now, later;
    };
    for (const Case& c : std::vector<Case>{{3, 5, 9, 5},
                                           {5, 3, 9, 5},
                                           {4, 4, 9, 4},
                                           {9, 2, 9, 9},
                                           {UINT32_MAX, 1, 4, 1},  // 1 is after the wrap
                                           {2, UINT32_MAX - 3, 6, 2},
                                           {UINT32_MAX - 3, UINT32_MAX - 1, 0, UINT32_MAX - 1}}) {
        EXPECT_EQ(detail::later(c.a, c.b, c.now), c.later) << c.a << " " << c.b << " " << c.now;
    }
}

// The change tick of every component against a plain model (the tick of its
// last insertion or write), through a long pseudo-random run of systems that
// write in every way: whole-store walks (which mark the store at once),
// walks driven by a few entities whose slots in the written store are known
// (which mark those slots at once), filtered walks, writes through Mut,
// get_mut, replacements, new entities and removals. A reader system, run
// after some of them only, so that marks made at once pile up and meet other
// writes, checks Changed (with its component in the query and without) and
// get_with_tick.
TEST(World, ChangeTicksMatchAPlainModelThroughEveryKindOfWrite) {
    // Held by a few entities, each of which has Pos at first; Some by a
    // third of those with Pos, too many for their slots to be kept.
    struct RareA {};
    struct RareB {};
    struct RareC {};
    struct Some {};
    World w;
    std::vector<Entity> es;
    std::map<uint32_t, uint32_t> changed;  // entity index -> tick of the last change of its Pos
    for (int i = 0; i < 48; ++i) {
        es.push_back(w.spawn());
        w.insert(es.back(), Score{i});
        if (i % 5 != 0) {
            w.insert(es.back(), Pos{i});
            changed[es.back().index] = w.change_tick();
        }
        if (i % 3 == 0) w.insert(es.back(), Tag{});
        if (i % 8 == 1 && i % 5 != 0) w.insert(es.back(), RareA{});
        if (i % 12 == 2) w.insert(es.back(), RareB{});
        if (i % 16 == 6) w.insert(es.back(), RareC{});
        if (i % 3 == 1 && i % 5 != 0) w.insert(es.back(), Some{});
    }
    uint32_t seed = 777, writer_last = 0, reader_last = 0;
    auto next = [&](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    for (int step = 0; step < 900; ++step) {
        const uint32_t now = w.begin_system(writer_last);
        writer_last = now;
        const uint32_t pick = next(es.size());
        switch (next(11)) {
            case 0:  // every Pos
                w.each<Pos>([&](Entity e, Pos&) { changed[e.index] = now; });
                break;
            case 1:  // the tagged ones
                w.each<Pos>([&](Entity e, Pos&) { changed[e.index] = now; }, With<Tag>{});
                break;
            case 2:  // the others, the Pos store not driving
                w.each<Pos, const Score>([&](Entity e, Pos&, const Score&) { changed[e.index] = now; },
                                         Without<Tag>{});
                break;
            case 3:  // through Mut, every third one written
                w.each<Mut<Pos>>([&](Entity e, Mut<Pos> p) {
                    if (p.get().v % 3 == int(step % 3)) {
                        p->v += 1;
                        changed[e.index] = now;
                    }
                });
                break;
            case 4:
                if (Pos* p = w.get_mut<Pos>(es[pick])) {
                    p->v += 2;
                    changed[es[pick].index] = now;
                }
                break;
            case 5:  // a replacement or a new component
                w.insert(es[pick], Pos{int(step)});
                changed[es[pick].index] = now;
                break;
            case 6:  // Some keeps every Pos it has, so that its walks are never checked ones
                if (w.has<Pos>(es[pick]) && !w.has<Some>(es[pick]) && next(2) == 0) {
                    w.remove<Pos>(es[pick]);
                    changed.erase(es[pick].index);
                }
                break;
            case 7:  // the few drive
                w.each<Pos, const RareA>([&](Entity e, Pos&, const RareA&) { changed[e.index] = now; });
                break;
            case 8:
                w.each<Pos>([&](Entity e, Pos&) { changed[e.index] = now; }, With<RareB>{});
                break;
            case 9:
                w.each<const Score, Pos, const RareC>(
                    [&](Entity e, const Score&, Pos&, const RareC&) { changed[e.index] = now; });
                break;
            case 10:
                w.each<Pos>([&](Entity e, Pos&) { changed[e.index] = now; }, With<Some>{});
                break;
        }
        w.end_system();
        if (next(3) != 0) continue;

        const uint32_t at = w.begin_system(reader_last);
        std::vector<uint32_t> want, got, got_without_pos_in_query;
        for (const auto& [index, tick] : changed)
            if (detail::newer(tick, reader_last, at)) want.push_back(index);
        auto check_ticks = [&] {
            for (const Entity e : es) {
                uint32_t tick = 0;
                const bool has = w.get_with_tick<Pos>(e, tick) != nullptr;
                ASSERT_EQ(has, changed.count(e.index) == 1) << "entity " << e.index << " after step " << step;
                if (has) {
                    ASSERT_EQ(tick, changed.at(e.index)) << "entity " << e.index << " after step " << step;
                }
            }
        };
        const bool ticks_first = next(2) == 0;  // each read may be the first since the writes
        if (ticks_first) check_ticks();
        if (HasFatalFailure()) return;
        w.each<const Pos>([&](Entity e, const Pos&) { got.push_back(e.index); }, Changed<Pos>{});
        w.each<const Score>([&](Entity e, const Score&) { got_without_pos_in_query.push_back(e.index); },
                            Changed<Pos>{});
        ASSERT_EQ(got, want) << "after step " << step;
        ASSERT_EQ(got_without_pos_in_query, want) << "after step " << step;
        if (!ticks_first) check_ticks();
        if (HasFatalFailure()) return;
        reader_last = at;
        w.end_system();
    }
}

// Queries of every shape (a common store looked up from a rare one that
// drives, a With filter that drives, a Without filter, stores holding the
// same entities) against a plain model through phases of edits that make
// the common store one run of consecutive entities, give it gaps, make two
// stores hold the same entities and tell them apart again; each query runs
// twice between edits, the second time with what the first learnt of the
// stores. The queries write through what they are handed, so a slot taken
// for another entity's shows in the values.
TEST(World, QueriesMatchAPlainModelWhateverTheyLearnOfTheStores) {
    struct Common {
        int v = 0;
    };
    struct Rare {
        int v = 0;
    };
    struct Half {
        int v = 0;
    };
    struct Twin {  // on exactly the entities with Rare
        int v = 0;
    };
    World w;
    std::vector<Entity> es;
    std::map<uint32_t, int> common, rare, half;
    std::set<uint32_t> hidden;
    uint32_t seed = 4242;
    auto next = [&](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    for (int i = 0; i < 300; ++i) {
        es.push_back(w.spawn());
        w.insert(es.back(), Common{i});
        common[es.back().index] = i;
    }
    auto check = [&](int step) {
        for (int pass = 0; pass < 2; ++pass) {
            std::vector<std::pair<uint32_t, int>> want, got;
            // The rare store drives; Common is looked up and written.
            for (const auto& [index, r] : rare) {
                if (!common.count(index)) continue;
                common[index] += r;
                want.push_back({index, common[index]});
            }
            w.each<Common, const Rare>([&](Entity e, Common& c, const Rare& r) {
                c.v += r.v;
                got.push_back({e.index, c.v});
            });
            ASSERT_EQ(got, want) << "rare join, step " << step << " pass " << pass;
            // A With filter drives.
            want.clear(), got.clear();
            for (auto& [index, c] : common) {
                if (!half.count(index)) continue;
                c += 1;
                want.push_back({index, c});
            }
            w.each<Common>(
                [&](Entity e, Common& c) {
                    c.v += 1;
                    got.push_back({e.index, c.v});
                },
                With<Half>{});
            ASSERT_EQ(got, want) << "with, step " << step << " pass " << pass;
            // Two stores and a Without filter.
            want.clear(), got.clear();
            for (const auto& [index, h] : half)
                if (common.count(index) && !hidden.count(index)) want.push_back({index, common.at(index) * 1000 + h});
            w.each<const Half, const Common>(
                [&](Entity e, const Half& h, const Common& c) { got.push_back({e.index, c.v * 1000 + h.v}); },
                Without<Tag>{});
            ASSERT_EQ(got, want) << "without, step " << step << " pass " << pass;
            std::vector<uint32_t> want_both, got_both;
            for (const auto& [index, r] : rare)
                if (half.count(index)) want_both.push_back(index);
            for (const Entity e : w.entities_with<Rare, Half>()) got_both.push_back(e.index);
            ASSERT_EQ(got_both, want_both) << "entities_with, step " << step << " pass " << pass;
            // The rare store drives, its twin shares its slots, Common is
            // looked up (one run of entities after every 50th step) and
            // written, through a Without filter.
            want.clear(), got.clear();
            for (const auto& [index, r] : rare) {
                if (!common.count(index) || hidden.count(index)) continue;
                common[index] += r * 7 + 1;
                want.push_back({index, common[index]});
            }
            w.each<Common, const Rare, const Twin>(
                [&](Entity e, Common& c, const Rare& r, const Twin& t) {
                    c.v += r.v + t.v;
                    got.push_back({e.index, c.v});
                },
                Without<Tag>{});
            ASSERT_EQ(got, want) << "twins, step " << step << " pass " << pass;
        }
    };
    for (int step = 0; step < 400; ++step) {
        const int phase = step / 50 % 4;
        const int edits = int(next(4));  // none at all a quarter of the time
        for (int k = 0; k < edits; ++k) {
            Entity& e = es[next(uint32_t(es.size()))];
            const int value = int(next(100));
            switch (next(phase == 0 ? 4 : 8)) {
                case 0:
                    if (next(8) == 0) {
                        w.insert(e, Rare{value});
                        w.insert(e, Twin{value * 6 + 1});
                        rare[e.index] = value;
                    } else {
                        w.remove<Rare>(e);
                        w.remove<Twin>(e);
                        rare.erase(e.index);
                    }
                    break;
                case 1:
                    w.insert(e, Half{value});
                    half[e.index] = value;
                    break;
                case 2:
                    w.insert(e, Tag{});
                    hidden.insert(e.index);
                    break;
                case 3:
                    w.remove<Tag>(e);
                    hidden.erase(e.index);
                    break;
                case 4:  // gaps in the common store
                case 5:
                    w.remove<Common>(e);
                    common.erase(e.index);
                    break;
                case 6:
                    w.insert(e, Common{value});
                    common[e.index] = value;
                    break;
                case 7:  // the slot comes back with a new generation
                    w.despawn(e);
                    common.erase(e.index), rare.erase(e.index), half.erase(e.index), hidden.erase(e.index);
                    e = w.spawn();
                    w.insert(e, Common{value});
                    common[e.index] = value;
                    break;
            }
        }
        if (step % 50 == 20) {  // Half on exactly the entities with Common, then a gap back
            for (const Entity e : es) {
                if (common.count(e.index)) {
                    w.insert(e, Half{int(e.index)});
                    half[e.index] = int(e.index);
                } else {
                    w.remove<Half>(e);
                    half.erase(e.index);
                }
            }
            check(step);
            if (HasFatalFailure()) return;
            w.remove<Half>(es[7]);
            half.erase(es[7].index);
        }
        if (phase == 0 && step % 50 == 0) {  // Common on every entity again: one run
            for (const Entity e : es) {
                if (common.count(e.index)) continue;
                w.insert(e, Common{1});
                common[e.index] = 1;
            }
        }
        check(step);
        if (HasFatalFailure()) return;
    }
}

// A walk driven by a few entities, once an earlier walk has found where
// they sit in the store it writes, marks their components changed at once;
// the marks must stay with those entities through the edits that move the
// store's slots, and show however the ticks are read first.
TEST(World, ChangesMarkedAtOnceStayWithTheirEntitiesThroughEdits) {
    struct Rare {};
    struct Case {
        const char* what;
        std::function<void(World&, const std::vector<Entity>&)> edit;
        std::vector<uint32_t> changed;  // since the first walk, ascending
        uint32_t tick_of_2 = 0;         // 0: that of the second walk
    };
    const std::vector<Case> cases = {
        {"no edit", [](World&, const std::vector<Entity>&) {}, {2, 6}},
        {"a removal that moves the last component into its slot",
         [](World& w, const std::vector<Entity>& es) { w.remove<Pos>(es[0]); }, {2, 6}},
        {"a removal of the last component", [](World& w, const std::vector<Entity>& es) { w.remove<Pos>(es[10]); },
         {2, 6}},
        {"a despawn of a marked entity", [](World& w, const std::vector<Entity>& es) { w.despawn(es[2]); }, {6}},
        {"an insertion out of entity order", [](World& w, const std::vector<Entity>& es) { w.insert(es[4], Pos{}); },
         {2, 4, 6}},
        {"an insertion in entity order", [](World& w, const std::vector<Entity>& es) { w.insert(es[11], Pos{}); },
         {2, 6, 11}},
        {"a write of a marked entity",
         [](World& w, const std::vector<Entity>& es) { w.get_mut<Pos>(es[2])->v = 7; }, {2, 6}, 1},
    };
    for (const bool ticks_first : {false, true}) {
        for (const Case& c : cases) {
            World w;
            std::vector<Entity> es;
            for (int i = 0; i < 12; ++i) {
                es.push_back(w.spawn());
                if (i != 4 && i != 11) w.insert(es.back(), Pos{i});
            }
            w.insert(es[2], Rare{});
            w.insert(es[6], Rare{});
            auto write_rare = [&] { w.each<Pos, const Rare>([](Entity, Pos& p, const Rare&) { p.v += 1; }); };
            const uint32_t first = w.begin_system(0);
            write_rare();  // finds the slots
            w.end_system();
            const uint32_t second = w.begin_system(first);
            write_rare();
            w.end_system();
            const uint32_t edit = w.change_tick();
            c.edit(w, es);
            w.end_system();
            w.begin_system(first);
            uint32_t tick_of_2 = 0;
            const bool has_2 = ticks_first && w.get_with_tick<Pos>(es[2], tick_of_2);
            std::vector<uint32_t> changed;
            w.each<const Pos>([&](Entity e, const Pos&) { changed.push_back(e.index); }, Changed<Pos>{});
            EXPECT_EQ(changed, c.changed) << c.what << (ticks_first ? ", ticks read first" : "");
            uint32_t tick_of_6 = 0;
            ASSERT_NE(w.get_with_tick<Pos>(es[6], tick_of_6), nullptr) << c.what;
            EXPECT_EQ(tick_of_6, second) << c.what;
            if (has_2) {
                EXPECT_EQ(tick_of_2, c.tick_of_2 ? edit : second) << c.what;
            }
        }
    }
}

// The large arrays of different stores sit at different offsets within a
// page, so that walking them side by side does not make loads wait on
// stores that only look alike; small ones stay where the heap puts them.
TEST(World, LargeComponentArraysOfStoresStartAtDifferentPlacesInAPage) {
    struct Wide {
        float v[16] = {};
    };
    World w;
    std::vector<Entity> es;
    for (int i = 0; i < 3000; ++i) {
        es.push_back(w.spawn());
        w.insert(es.back(), Pos{i});
        w.insert(es.back(), Score{i});
        w.insert(es.back(), Wide{});
        if (i < 3) w.insert(es.back(), Tag{});
    }
    const auto offset = [](const void* p) { return reinterpret_cast<uintptr_t>(p) % 4096; };
    const std::set<uintptr_t> offsets = {offset(w.get<Pos>(es[0])), offset(w.get<Score>(es[0])),
                                         offset(w.get<Wide>(es[0]))};
    EXPECT_EQ(offsets.size(), 3u);
    EXPECT_NE(w.get<Tag>(es[2]), nullptr);
    // Scrambled and restored by a walk: every value is still its entity's.
    for (int i = 0; i < 3000; i += 7) w.remove<Pos>(es[size_t(i)]);
    for (int i = 0; i < 3000; i += 7) w.insert(es[size_t(i)], Pos{i});
    int i = 0;
    w.each<const Pos, const Score>([&](Entity, const Pos& p, const Score& s) {
        EXPECT_EQ(p.v, i);
        EXPECT_EQ(s.points, i);
        ++i;
    });
    EXPECT_EQ(i, 3000);
}

TEST(World, ValuesMayBeReplacedAndOtherStoresEditedDuringAQuery) {
    World w;
    std::vector<Entity> es;
    for (int i = 0; i < 4; ++i) {
        es.push_back(w.spawn());
        w.insert(es.back(), Pos{i});
    }
    w.insert(es[2], Score{});
    w.remove<Score>(es[2]);  // the Score store is empty but exists
    std::vector<int> seen;
    w.each<const Pos>([&](Entity e, const Pos& p) {
        const int v = p.v;
        seen.push_back(v);
        w.insert(e, Pos{v * 10});  // a replacement, not a structural edit: p sees it
        EXPECT_EQ(p.v, v * 10);
        w.insert(e, Score{v});
        // A nested query over a store whose order the insertions above disturb.
        w.each<Score>([&](Entity, Score& s) { s.points += 100; });
    });
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3}));
    std::vector<int> scores;
    w.each<const Score, const Pos>([&](Entity, const Score& s, const Pos& p) { scores.push_back(s.points + p.v); });
    EXPECT_EQ(scores, (std::vector<int>{400, 311, 222, 133}));
}

TEST(WorldDeath, AStructuralEditOfAWalkedStoreStopsWithTheTypeNamed) {
    struct Case {
        const char* what;
        std::function<void(World&, Entity)> edit;
        const char* message;
        bool only_with_score_driving = false;
    };
    const std::vector<Case> cases = {
        {"removal", [](World& w, Entity e) { w.remove<Pos>(e); }, "a removal of qz::platform::\\(anonymous namespace\\)::Pos while a query"},
        {"despawn", [](World& w, Entity e) { w.despawn(e); }, "a removal of qz::platform::.* while a query"},
        {"insertion", [](World& w, Entity) { w.insert(w.spawn(), Tag{}); },
         "an insertion of qz::platform::.*Tag while a query walks its store; queue it on Commands"},
        {"insertion of a filter's type", [](World& w, Entity e) { w.insert(e, Hidden{}); },
         "an insertion of qz::platform::.*Hidden while a query walks its store"},
        {"insertion into the With filter's store that drives the walk", [](World& w, Entity) { w.insert(w.spawn(), Score{}); },
         "an insertion of qz::platform::.*Score while a query walks its store", true},
    };
    // Each edit inside a walk driven by a store of the query's components,
    // and inside one driven by a With filter's smaller store.
    for (const bool score_drives : {false, true}) {
        for (const Case& c : cases) {
            if (c.only_with_score_driving && !score_drives) continue;
            auto walk_and_edit = [&] {
                World w;
                Entity e = w.spawn();
                w.insert(e, Pos{});
                w.insert(e, Tag{});
                w.insert(w.spawn(), Hidden{});
                if (!score_drives) {
                    w.each<Tag, const Pos>([&](Entity en, Tag&, const Pos&) { c.edit(w, en); }, Without<Hidden>{});
                    return;
                }
                w.insert(e, Score{});
                Entity other = w.spawn();  // makes Score's store the smallest
                w.insert(other, Pos{});
                w.insert(other, Tag{});
                w.each<Tag, const Pos>([&](Entity en, Tag&, const Pos&) { c.edit(w, en); }, Without<Hidden>{},
                                       With<Score>{});
            };
            EXPECT_DEATH(walk_and_edit(), c.message) << c.what << (score_drives ? ", Score driving" : "");
        }
    }
}

TEST(World, DespawnTakesTheWholeSubtreeAndDetachesFromTheParent) {
    World w;
    Entity root = w.spawn(), mid = w.spawn(), leaf = w.spawn(), sibling = w.spawn(), other = w.spawn();
    w.set_parent(mid, root);
    w.set_parent(leaf, mid);
    w.set_parent(sibling, root);
    w.set_parent(other, leaf);
    w.set_parent(other, sibling);  // re-parenting moves it
    EXPECT_EQ(w.get<Children>(leaf)->entities.size(), 0u);

    ASSERT_TRUE(w.despawn(mid));
    EXPECT_FALSE(w.alive(mid));
    EXPECT_FALSE(w.alive(leaf));
    EXPECT_TRUE(w.alive(root));
    EXPECT_TRUE(w.alive(other));
    EXPECT_EQ(w.get<Children>(root)->entities, std::vector<Entity>{sibling});

    w.despawn(root);
    EXPECT_EQ(w.entity_count(), 0u);
}

TEST(World, ResourceChangesAreSeenOnceByEachSystem) {
    World w;
    auto& sched = w.schedules().get_or_add(S);
    std::vector<std::string> log;
    bool write = false;
    sched.add(make_system("writer", [&](World& world) {
        if (write) world.resource_mut<Score>()->points++;
    }));
    sched.add(make_system("reader", [&](World& world) {
        log.push_back(world.resource_changed<Score>() ? "changed" : "same");
        // Reading never counts as a change.
        (void)world.resource<Score>()->points;
    }));
    w.insert_resource(Score{});
    w.run_schedule(S);  // first run: the insertion counts as a change
    w.run_schedule(S);
    write = true;
    w.run_schedule(S);
    write = false;
    w.run_schedule(S);
    EXPECT_EQ(log, (std::vector<std::string>{"changed", "same", "changed", "same"}));
    EXPECT_FALSE(w.remove_resource<Pos>().has_value());
    EXPECT_EQ(w.remove_resource<Score>()->points, 1);
    EXPECT_FALSE(w.has_resource<Score>());
}

TEST(World, SkippedSystemSeesChangesMadeWhileItWasOff) {
    World w;
    w.insert_resource(Score{});
    auto& sched = w.schedules().get_or_add(S);
    bool writer_on = false, reader_on = true;
    std::vector<bool> seen;
    sched.add(make_system("writer", [](World& world) { world.resource_mut<Score>()->points++; })
                  .run_if([&](World&) { return writer_on; }));
    sched.add(make_system("reader", [&](World& world) { seen.push_back(world.resource_changed<Score>()); })
                  .run_if([&](World&) { return reader_on; }));
    w.run_schedule(S);  // the reader takes in the insertion
    writer_on = true, reader_on = false;
    w.run_schedule(S);  // a change while the reader is off
    writer_on = false, reader_on = true;
    w.run_schedule(S);
    w.run_schedule(S);
    EXPECT_EQ(seen, (std::vector<bool>{true, true, false}));
}

TEST(World, AnEditBetweenRunsIsSeenByTheSystemThatRanLast) {
    World w;
    w.insert_resource(Score{});
    std::vector<bool> seen;
    w.schedules().get_or_add(S).add(
        make_system("reader", [&](World& world) { seen.push_back(world.resource_changed<Score>()); }));
    w.run_schedule(S);
    w.resource_mut<Score>()->points++;  // as the runner or a test does between frames
    w.run_schedule(S);
    w.run_schedule(S);
    EXPECT_EQ(seen, (std::vector<bool>{true, true, false}));
}

TEST(Commands, AppliedAfterThePushingSystemInOrder) {
    World w;
    auto& sched = w.schedules().get_or_add(S);
    Entity spawned;
    std::vector<std::string> log;
    sched.add(make_system("pusher", [&](World& world) {
        spawned = world.commands().spawn();
        EXPECT_TRUE(world.alive(spawned)) << "a reserved id is valid at once";
        world.commands().insert(spawned, Pos{7});
        world.commands().insert(spawned, Pos{8});  // later edit wins
        world.commands().insert_resource(Score{3});
        EXPECT_FALSE(world.has<Pos>(spawned)) << "nothing applied while the system runs";
        log.push_back("pusher");
    }));
    sched.add(make_system("observer", [&](World& world) {
        log.push_back(fmt::format("pos {} score {}", world.get<Pos>(spawned)->v, world.resource<Score>()->points));
    }));
    w.run_schedule(S);
    EXPECT_EQ(log, (std::vector<std::string>{"pusher", "pos 8 score 3"}));
}

TEST(Commands, EditsOfGoneEntitiesAreSkippedAndLogged) {
    World w;
    Entity gone = w.spawn();
    Entity kept = w.spawn();
    w.commands().despawn(gone);
    w.commands().insert(gone, Pos{1});
    w.commands().insert(kept, Pos{2});
    testing::internal::CaptureStderr();
    w.apply_commands();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(w.alive(gone));
    EXPECT_EQ(w.get<Pos>(kept)->v, 2);
    EXPECT_NE(err.find("skipped: entity 0v0 is gone"), std::string::npos) << err;
}

// Counts its live copies, so a record destroyed twice or never shows.
struct Counted {
    static inline int live = 0;
    int v = 0;
    std::string text;
    explicit Counted(int value) : v(value), text(fmt::format("value {} with a text too long for inline storage", value)) {
        ++live;
    }
    Counted(const Counted& o) : v(o.v), text(o.text) { ++live; }
    Counted(Counted&& o) noexcept : v(o.v), text(std::move(o.text)) { ++live; }
    Counted& operator=(const Counted&) = default;
    Counted& operator=(Counted&&) = default;
    ~Counted() { --live; }
};
struct Big {
    std::array<uint8_t, 100'000> bytes{};  // larger than a block of the buffer
};

TEST(Commands, ManyRecordsOfManySizesApplyInOrderAndAreDestroyedOnce) {
    {
        World w;
        std::vector<Entity> es;
        for (int i = 0; i < 5000; ++i) es.push_back(w.spawn());
        Commands& cmd = w.commands();
        std::vector<std::string> order;
        for (int round = 0; round < 3; ++round) {
            for (int i = 0; i < 5000; ++i) cmd.insert(es[i], Counted{round * 10'000 + i});
            Big big;
            big.bytes[99'999] = uint8_t(round + 1);
            cmd.insert(es[round], big);
            cmd.add([&order, round](World&) { order.push_back(fmt::format("custom {}", round)); });
        }
        cmd.remove<Counted>(es[7]);
        cmd.despawn(es[8]);
        cmd.insert_resource(Score{5});
        cmd.remove_resource<Score>();
        cmd.insert_resource(Score{6});
        EXPECT_EQ(cmd.size(), 3u * 5002 + 5);
        w.apply_commands();
        EXPECT_TRUE(cmd.empty());
        EXPECT_EQ(order, (std::vector<std::string>{"custom 0", "custom 1", "custom 2"}));
        EXPECT_EQ(w.get<Counted>(es[0])->v, 20'000) << "the last insertion wins";
        EXPECT_EQ(w.get<Counted>(es[4999])->v, 24'999);
        EXPECT_EQ(w.get<Counted>(es[4999])->text, "value 24999 with a text too long for inline storage");
        EXPECT_EQ(w.get<Counted>(es[7]), nullptr);
        EXPECT_FALSE(w.alive(es[8]));
        EXPECT_EQ(w.get<Big>(es[0])->bytes[99'999], 1);
        EXPECT_EQ(w.get<Big>(es[2])->bytes[99'999], 3);
        EXPECT_EQ(w.resource<Score>()->points, 6);
        EXPECT_EQ(Counted::live, 4998) << "one per entity left holding one; every record copy destroyed";

        // Queued but never applied: destroyed with the world.
        for (int i = 0; i < 3000; ++i) cmd.insert(es[i], Counted{i});
    }
    EXPECT_EQ(Counted::live, 0);
}

TEST(Commands, EditsQueuedByEditsRunAfterTheBatchEvenWhenAppliedFromInside) {
    World w;
    std::vector<std::string> log;
    Commands& cmd = w.commands();
    cmd.add([&](World& world) {
        log.push_back("first");
        world.commands().add([&](World&) { log.push_back("queued by first"); });
    });
    cmd.add([&](World& world) {
        log.push_back("second");
        world.commands().add([&](World&) { log.push_back("queued by second, applied from inside"); });
        world.apply_commands();  // as a schedule run from inside an edit does
        log.push_back("second done");
    });
    cmd.add([&](World&) { log.push_back("third"); });
    w.apply_commands();
    EXPECT_EQ(log, (std::vector<std::string>{"first", "second", "queued by first", "queued by second, applied from inside",
                                             "second done", "third"}));
}

TEST(Commands, EachKindOfEditOfAGoneEntityIsSkippedWithItsOwnLine) {
    struct Case {
        std::function<void(Commands&, Entity gone, Entity kept)> push;
        std::string line;
    };
    const std::vector<Case> cases = {
        {[](Commands& c, Entity g, Entity) { c.despawn(g); }, "commands: despawn skipped: entity 0v0 is gone\n"},
        {[](Commands& c, Entity g, Entity) { c.insert(g, Score{}); },
         "commands: insert of qz::platform::(anonymous namespace)::Score skipped: entity 0v0 is gone\n"},
        {[](Commands& c, Entity g, Entity) { c.remove<Score>(g); },
         "commands: removal of qz::platform::(anonymous namespace)::Score skipped: entity 0v0 is gone\n"},
        {[](Commands& c, Entity g, Entity k) { c.set_parent(k, g); },
         "commands: set_parent skipped: entity 1v0 or 0v0 is gone\n"},
    };
    for (const Case& c : cases) {
        World w;
        Entity gone = w.spawn(), kept = w.spawn();
        w.despawn(gone);
        c.push(w.commands(), gone, kept);
        testing::internal::CaptureStderr();
        w.apply_commands();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
        EXPECT_TRUE(w.alive(kept));
    }
}

}  // namespace
}  // namespace qz::platform
