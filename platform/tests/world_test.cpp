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
    };
    const std::vector<Case> cases = {
        {"removal", [](World& w, Entity e) { w.remove<Pos>(e); }, "a removal of qz::platform::\\(anonymous namespace\\)::Pos while a query"},
        {"despawn", [](World& w, Entity e) { w.despawn(e); }, "a removal of qz::platform::.* while a query"},
        {"insertion", [](World& w, Entity) { w.insert(w.spawn(), Tag{}); },
         "an insertion of qz::platform::.*Tag while a query walks its store; queue it on Commands"},
        {"insertion of a filter's type", [](World& w, Entity e) { w.insert(e, Hidden{}); },
         "an insertion of qz::platform::.*Hidden while a query walks its store"},
    };
    for (const Case& c : cases) {
        auto walk_and_edit = [&] {
            World w;
            Entity e = w.spawn();
            w.insert(e, Pos{});
            w.insert(e, Tag{});
            w.insert(w.spawn(), Hidden{});
            w.each<Tag, const Pos>([&](Entity en, Tag&, const Pos&) { c.edit(w, en); }, Without<Hidden>{});
        };
        EXPECT_DEATH(walk_and_edit(), c.message) << c.what;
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
