// The built tables, read back through the game's own row readers, keep the
// rules the game relies on: fixed item ranges, playable boards, a monster for
// every stage rank, obtainable collections and a curve that money can follow.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "frame/rules.h"
#include "frame/save.h"
#include "frame/tables.h"
#include "tests/content/content_fixture.h"
#include "tests/support/data_paths.h"

namespace {

// Checks the built tables through the game's own row readers. SetUp loads the item table into the
// shared g_items array and copies every stage, monster and proof row into vectors, and each test
// then asserts one rule over them. The helpers model game rules: findable_in decides which items a
// stage can yield, expected_income prices a clear from those finds, and prerequisites finds the
// opening order by rewriting the shared save's progress and asking is_stage_available. Tests that
// write g_save, such as prerequisites and the accessory cases, need the shared records that
// BuiltGameTest::SetUp creates, so that call must come first.
class ContentTables : public BuiltGameTest {
protected:
    void SetUp() override {
        // Must come first: it changes into the game folder and sets up the shared records before
        // any reader runs.
        BuiltGameTest::SetUp();
        // Items are read into the shared g_items array rather than a member vector, and item()
        // reads from there.
        load_item_table();
        for (int r = 0; r < kStageRowCount; ++r) {
            StageDef s{};
            read_stage_row(&s, r);
            stages.push_back(s);
        }
        for (int m = 0; m < kMonsterRowCount; ++m) {
            MonsterDef d{};
            read_monster_row(&d, m);
            monsters.push_back(d);
        }
        for (int p = 0; p < kProofCount; ++p) {
            ProofDef d{};
            read_proof_row(&d, p);
            proofs.push_back(d);
        }
    }

    // No bounds check: i must lie in 0..kItemCount-1.
    const ItemDef& item(int i) const { return g_items[i]; }

    // The rule by which a stage picks its finds.
    bool findable_in(int i, const StageDef& s) const {
        const ItemDef& it = item(i);
        // A stage's own item: here unlock holds the stage number, e.g. 203, so the item is found
        // there whatever its category, equipment included.
        if (it.unlock == s.number) return true;
        // Otherwise unlock acts as a rank: any item with unlock up to the stage's rank is a
        // candidate unless it is a glove, clothes or boots. Those come only from a stage whose
        // number they name. Example: a rank-4 stage may yield a non-equipment item with unlock 3,
        // but not a glove with unlock 3.
        return it.unlock <= s.rank && it.category != kCategoryGlove && it.category != kCategoryClothes &&
               it.category != kCategoryBoots;
    }

    // Money a clear brings on average: one find in ten opened cells, each
    // candidate equally likely; consumables go to the stock instead.
    double expected_income(const StageDef& s) const {
        double sum = 0;
        int n = 0;
        for (int i = 0; i < kItemCount; ++i)
            if (findable_in(i, s)) {
                // Consumables still count toward n, so they lower the average without adding
                // money.
                sum += i <= kLastConsumable ? 0 : item(i).price;
                ++n;
            }
        // Ten percent of the safe cells. A 10x10 board with 10 bombs has 90 safe cells, so 9
        // finds; with four candidates priced 300 in total the result is 9 * 300 / 4 = 675.
        double finds = (s.width * s.height - s.bombs) * 0.1;
        // A stage with no candidate yields zero rather than dividing by zero.
        return n ? finds * sum / n : 0;
    }

    // The rows that must be cleared before `row` opens, found through the
    // game's availability rule: clear everything but one row and ask.
    std::vector<int> prerequisites(int row) {
        std::vector<int> pre;
        for (int x = 0; x < kStageRowCount; ++x) {
            // Marks every row except x as cleared by writing 1 into the first entry of that row's
            // kPlayModeCount-wide block of progress. This overwrites the shared save and leaves it
            // in the state of the last x.
            for (int r = 0; r < kStageRowCount; ++r) g_save->progress[r * kPlayModeCount] = (r == x) ? 0 : 1;
            // If the row stops being available once x alone is uncleared, x is a prerequisite. A
            // row open from the start stays available in every pass and gets an empty list.
            if (!is_stage_available(row)) pre.push_back(x);
        }
        return pre;
    }

    std::vector<StageDef> stages;
    std::vector<MonsterDef> monsters;
    std::vector<ProofDef> proofs;
};

// Inclusive at both ends.
bool in_range(int v, int lo, int hi) { return v >= lo && v <= hi; }

}  // namespace

TEST_F(ContentTables, EveryTableHasExactlyItsRowsFilled) {
    std::set<std::string> names;
    for (const StageDef& s : stages) {
        EXPECT_GT(std::strlen(s.name), 0u);
        EXPECT_GT(std::strlen(s.description), 0u);
        names.insert(s.name);
    }
    // The set collapses duplicates, so a size below the row count means a repeated name.
    EXPECT_EQ(size_t(kStageRowCount), names.size()) << "stage names repeat";
    names.clear();
    for (const MonsterDef& m : monsters) names.insert(m.name);
    EXPECT_EQ(size_t(kMonsterRowCount), names.size()) << "monster names repeat or are missing";
    names.clear();
    for (int i = 0; i < kItemCount; ++i) {
        EXPECT_GT(std::strlen(item(i).description), 0u) << "item " << i;
        names.insert(item(i).name);
    }
    EXPECT_EQ(size_t(kItemCount), names.size()) << "item names repeat, or the table is short";
    for (const ProofDef& p : proofs) {
        EXPECT_GT(std::strlen(p.name), 0u);
        EXPECT_GT(std::strlen(p.condition), 0u);
        EXPECT_GT(std::strlen(p.comment), 0u);
    }

    // No row past the last one.
    StageDef s{};
    // Sentinels: a read one row past the end must leave the struct untouched, so -7 and "none"
    // survive only if the readers refuse that index.
    s.number = -7;
    read_stage_row(&s, kStageRowCount);
    EXPECT_EQ(-7, s.number);
    MonsterDef m{};
    m.rank = -7;
    read_monster_row(&m, kMonsterRowCount);
    EXPECT_EQ(-7, m.rank);
    ProofDef p{};
    std::strcpy(p.name, "none");
    read_proof_row(&p, kProofCount);
    EXPECT_STREQ("none", p.name);
}

TEST_F(ContentTables, StagesArePlayableBoardsInSixWorlds) {
    std::set<int> numbers;
    int prev_world = 1, top_stars = 0, narrow = 0, wide = 0;
    for (int r = 0; r < kStageRowCount; ++r) {
        const StageDef& s = stages[r];
        SCOPED_TRACE("stage row " + std::to_string(r));
        // Stage numbers hold world and position, e.g. 305 is world 3, stage 5. The label shows
        // only number % 10, so the position must stay within 1..9.
        int world = s.number / 100;
        EXPECT_TRUE(in_range(world, 1, 6));
        EXPECT_TRUE(in_range(s.number % 100, 1, 9)) << "the label shows number % 10";
        // prev_world starts at 1 and may only grow, and the last row must be in world 6.
        EXPECT_GE(world, prev_world) << "worlds run in row order";
        prev_world = world;
        EXPECT_TRUE(numbers.insert(s.number).second);

        EXPECT_GE(s.width, 5);
        EXPECT_GE(s.height, 5);
        if (s.width > 20) { EXPECT_GE(s.height, 30) << "a wide board needs 30 rows"; }
        EXPECT_GT(s.bombs, 0);
        // Nine cells stay free around the first click, so a 9x9 board can hold at most 72 bombs.
        EXPECT_LE(s.bombs, s.width * s.height - 9) << "the first click keeps nine cells free";
        // A good player opens a cell in well under 0.3 s on average.
        EXPECT_GE(s.time_limit, (s.width * s.height - s.bombs) * 3 / 10);
        EXPECT_TRUE(in_range(s.stars, 1, 5));
        EXPECT_GE(s.rank, 1);
        EXPECT_GE(s.price, 0);
        top_stars = std::max(top_stars, s.stars);
        (s.width > 20 ? wide : narrow)++;
    }
    EXPECT_EQ(6, prev_world);
    EXPECT_GT(narrow, 0);
    EXPECT_GT(wide, 0) << "no board that scrolls";
    EXPECT_GE(top_stars, 4) << "the no-damage and flag titles need a stage of four stars";
}

TEST_F(ContentTables, DifficultyAndPricesFollowTheOpeningOrder) {
    for (int r = 0; r < kStageRowCount; ++r) {
        SCOPED_TRACE("stage row " + std::to_string(r));
        // prerequisites rewrites g_save, so each row's list comes from a fresh pass over every
        // row.
        std::vector<int> pre = prerequisites(r);
        if (pre.empty()) {  // open from the start
            EXPECT_LE(stages[r].rank, 2);
            continue;
        }
        double income = 0;
        for (int p : pre) {
            EXPECT_LE(stages[p].rank, stages[r].rank) << "row " << p << " opens a harder stage";
            EXPECT_LE(stages[p].stars, stages[r].stars);
            // A stage opened by clearing two rows may cost up to one average clear of each,
            // summed.
            income += expected_income(stages[p]);
        }
        EXPECT_GT(stages[r].price, 0);
        EXPECT_LE(stages[r].price, income) << "one clear of what comes before should pay for it";
    }
}

TEST_F(ContentTables, EveryStageRankMeetsMonsters) {
    for (const StageDef& s : stages) {
        // Counts monsters whose rank is within one of the stage's: a rank-3 stage counts ranks 2,
        // 3 and 4, and needs at least three such monsters.
        int n = 0;
        for (const MonsterDef& m : monsters)
            if (std::abs(m.rank - s.rank) <= 1) ++n;
        EXPECT_GE(n, 3) << "stage " << s.number << " needs monsters within one rank";
    }
}

TEST_F(ContentTables, MonstersFightMeaningfullyAndDropEveryDropItem) {
    std::vector<std::string> faces = game_face_names();
    std::vector<int> dropped(kItemCount, 0);
    for (int i = 0; i < kMonsterRowCount; ++i) {
        const MonsterDef& m = monsters[i];
        SCOPED_TRACE("monster " + std::to_string(i));
        EXPECT_GT(m.hp, 0);
        EXPECT_GT(m.attack, 0);
        EXPECT_GT(m.defense, 0);
        EXPECT_GT(m.speed, 0);
        EXPECT_GT(m.experience, 0);
        // The face list runs in monster row order, so entry i must match row i.
        EXPECT_EQ(faces[i], m.face) << "the shared path list and the table disagree";
        EXPECT_LE(std::strlen(m.face), 13u);
        // ASSERT rather than EXPECT: drop_item then indexes item() and dropped, so an index
        // outside the drop range must stop this monster's checks.
        ASSERT_TRUE(in_range(m.drop_item, kFirstDrop, kLastDrop));
        EXPECT_EQ(kCategoryDrop, item(m.drop_item).category);
        ++dropped[m.drop_item];
        bool met = false;
        for (const StageDef& s : stages) met |= std::abs(m.rank - s.rank) <= 1;
        EXPECT_TRUE(met) << "no stage brings this monster";
    }
    for (int d = kFirstDrop; d <= kLastDrop; ++d) { EXPECT_GT(dropped[d], 0) << "nobody drops item " << d; }
    // Drop items come only from monsters: no stage may offer one as a find.
    for (int d = kFirstDrop; d <= kLastDrop; ++d)
        for (const StageDef& s : stages) { EXPECT_FALSE(findable_in(d, s)) << "drop " << d << " lies in stage cells"; }
}

TEST_F(ContentTables, TheBareHandedTitleNamesMonster32) {
    // Proof 18 and monster 32 are picked by row position, so the title's condition text must name
    // that very monster.
    EXPECT_NE(nullptr, std::strstr(proofs[18].condition, monsters[32].name));
    // Beatable with bare hands: the bare-handed attack does real damage.
    EXPECT_GE(60.0 * 60.0 / monsters[32].defense, 50.0);
}

TEST_F(ContentTables, ItemsKeepTheirRangesAndCategories) {
    // Each category owns a contiguous run of item indices; items are checked one by one, so the
    // trace shows the index of any misplaced row.
    struct Range {
        int first, last, category;
    } ranges[] = {{kFirstConsumable, kLastConsumable, kCategoryConsumable}, {kFirstOre, kLastOre, kCategoryOre},
                  {kFirstGem, kLastGem, kCategoryGem},       {kFirstGrass, kLastGrass, kCategoryGrass},
                  {kFirstFlower, kLastFlower, kCategoryFlower}, {kFirstUnique, kLastUnique, kCategoryUnique},
                  {kFirstDrop, kLastDrop, kCategoryDrop},    {kFirstGlove, kLastGlove, kCategoryGlove},
                  {kFirstClothes, kLastClothes, kCategoryClothes}, {kFirstBoots, kLastBoots, kCategoryBoots},
                  {kFirstAccessory, kLastAccessory, kCategoryAccessory}};
    for (const Range& r : ranges)
        for (int i = r.first; i <= r.last; ++i) {
            SCOPED_TRACE("item " + std::to_string(i));
            EXPECT_EQ(r.category, item(i).category);
            EXPECT_TRUE(in_range(item(i).icon, 0, 16));
            EXPECT_TRUE(in_range(item(i).rarity, 0, 5));
            EXPECT_GT(item(i).price, 0);
        }
    // Items 0 to 2 carry a heal percentage in value.
    for (int i = 0; i <= 2; ++i) { EXPECT_TRUE(in_range(item(i).value, 1, 100)) << "heal percentage of item " << i; }
    // 60 is the bare-hand value, so every glove must exceed it.
    for (int i = kFirstGlove; i <= kLastGlove; ++i) { EXPECT_GT(item(i).value, 60) << "glove " << i << " beats bare hands"; }
    // Items 135 and 147 are the starting clothes and boots; they are worn in the accessory test
    // and skipped as starts below, and nothing in their slot may be weaker.
    for (int i = kFirstClothes; i <= kLastClothes; ++i) { EXPECT_GE(item(i).value, item(135).value) << "clothes " << i; }
    for (int i = kFirstBoots; i <= kLastBoots; ++i) { EXPECT_GE(item(i).value, item(147).value) << "boots " << i; }
    EXPECT_GT(item(135).value, 0);
    EXPECT_GT(item(147).value, 0);
}

TEST_F(ContentTables, AccessoriesChangeTheRules) {
    // Percentage accessories raise the worn stat through the game's own rules.
    struct Case {
        int accessory, slot, item;
        // Reads the equipped stat through the game's rules from g_save->equipped.
        int (*stat)();
    } cases[] = {{167, 0, 115, equipped_attack}, {170, 0, 115, equipped_attack},
                 {168, 1, 135, equipped_defense}, {171, 1, 135, equipped_defense},
                 {169, 2, 147, equipped_speed},   {172, 2, 147, equipped_speed}};
    for (const Case& c : cases) {
        // Every slot is rewritten for each case, so an accessory from the previous case never
        // leaks into the plain value: slot 0 empty, slots 1 and 2 the starting clothes and boots,
        // then the case's item in its own slot and no accessory in slot 3.
        g_save->equipped[0] = -1;
        g_save->equipped[1] = 135;
        g_save->equipped[2] = 147;
        g_save->equipped[c.slot] = c.item;
        g_save->equipped[3] = -1;
        int plain = c.stat();
        // Only the accessory changes between the two calls, so any rise comes from it.
        g_save->equipped[3] = c.accessory;
        EXPECT_GT(c.stat(), plain) << "accessory " << c.accessory;
    }
    // Find, experience and the weaker percentage ones need a value too.
    for (int a : {177, 178, 179, 180}) { EXPECT_GT(item(a).value, 0) << "accessory " << a; }
    // In each pair the second must carry the larger value.
    EXPECT_GT(item(178).value, item(177).value);
    EXPECT_GT(item(180).value, item(179).value);
}

TEST_F(ContentTables, EveryCollectableItemCanBeFound) {
    auto check = [&](int i) {
        bool found = false;
        // Uses the same rule findable_in applies, over every stage.
        for (const StageDef& s : stages) found |= findable_in(i, s);
        EXPECT_TRUE(found) << "item " << i << " is found in no stage";
    };
    // Every index up to the last unique item, plus the accessories; drops come from monsters and
    // equipment is checked in the next test.
    for (int i = 0; i <= kLastUnique; ++i) check(i);
    for (int i = kFirstAccessory; i <= kLastAccessory; ++i) check(i);
    // Every stage holds its own unique item.
    for (const StageDef& s : stages) {
        int own = 0;
        // A bool adds as 0 or 1, so own counts the unique items whose unlock equals this stage's
        // number.
        for (int i = kFirstUnique; i <= kLastUnique; ++i) own += item(i).unlock == s.number;
        EXPECT_EQ(1, own) << "stage " << s.number;
    }
}

TEST_F(ContentTables, EquipmentIsOfferedAsThePlayerProgresses) {
    // An item's unlock names either a stage rank, meaning sold in the shop, or a stage number,
    // meaning found there; these two sets tell which.
    std::set<int> ranks, numbers;
    for (const StageDef& s : stages) {
        ranks.insert(s.rank);
        numbers.insert(s.number);
    }
    struct Slot {
        // start is the item the player begins with, or -1 for gloves, where the hands start bare;
        // it needs no shop or stage.
        int first, last, start;
    } slots[] = {{kFirstGlove, kLastGlove, -1}, {kFirstClothes, kLastClothes, 135}, {kFirstBoots, kLastBoots, 147}};
    for (const Slot& slot : slots) {
        for (int i = slot.first; i <= slot.last; ++i) {
            if (i == slot.start) continue;
            const ItemDef& it = item(i);
            EXPECT_TRUE(ranks.count(it.unlock) || numbers.count(it.unlock))
                << "item " << i << " is neither sold nor found";
            // Shop equipment of a later rank is never weaker.
            for (int j = slot.first; j <= slot.last; ++j) {
                // Only shop items are compared, and only against shop items of a strictly later
                // rank; equal ranks and found items are free.
                if (ranks.count(it.unlock) && ranks.count(item(j).unlock) && item(j).unlock > it.unlock) {
                    EXPECT_LE(it.value, item(j).value) << "items " << i << " and " << j;
                }
            }
        }
    }
    // Every rank of the stage table brings a glove to the shop.
    for (int r : ranks) {
        bool glove = false;
        // Each rank used by a stage needs at least one glove whose unlock is that rank.
        for (int i = kFirstGlove; i <= kLastGlove; ++i) glove |= item(i).unlock == r;
        EXPECT_TRUE(glove) << "rank " << r;
    }
}
