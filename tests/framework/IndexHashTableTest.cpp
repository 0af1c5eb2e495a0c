#include "framework/IndexHashTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

namespace Ovrin {
namespace {

// Erasing must leave every remaining position findable, also when many share
// a hash or a home slot and the run wraps round the end of the table.
TEST(IndexHashTable, ErasingInAnyOrderKeepsTheRestFindable) {
  struct Case {
    const char* name;
    std::size_t distinctHashes;  // positions i is stored under hash i % distinctHashes
  };
  for (const Case c : {Case{"all alike", 1}, Case{"few alike", 7}, Case{"all distinct", 1000}}) {
    SCOPED_TRACE(c.name);
    constexpr std::size_t kCount = 300;
    std::vector<std::size_t> keys(kCount);  // the element at position i
    for (std::size_t i = 0; i < kCount; ++i) keys[i] = i % c.distinctHashes;
    IndexHashTable table;
    for (std::size_t i = 0; i < kCount; ++i) table.Insert(keys[i], i);

    std::vector<std::size_t> order(kCount);
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), std::mt19937(5));
    std::vector<bool> held(kCount, true);
    for (std::size_t n = 0; n < kCount; ++n) {
      table.Erase(keys[order[n]], order[n]);
      held[order[n]] = false;
      ASSERT_EQ(table.Count(), kCount - n - 1);
      if (n % 17 != 0) continue;
      for (std::size_t i = 0; i < kCount; ++i) {
        // Each position is its own element: only it matches.
        const std::size_t found = table.Find(keys[i], [&](std::size_t p) { return p == i; });
        ASSERT_EQ(found, held[i] ? i : IndexHashTable::npos) << "position " << i << " after " << n + 1 << " erased";
      }
    }
  }
}

TEST(IndexHashTable, ReserveKeepsWhatIsHeld) {
  IndexHashTable table;
  const auto self = [](std::size_t wanted) { return [wanted](std::size_t p) { return p == wanted; }; };
  for (std::size_t i = 0; i < 40; ++i) table.Insert(i % 5, i);
  table.Reserve(10);  // less than held: nothing changes
  table.Reserve(5000);
  for (std::size_t i = 40; i < 5000; ++i) table.Insert(i % 5, i);
  ASSERT_EQ(table.Count(), 5000U);
  for (std::size_t i = 0; i < 5000; i += 7) ASSERT_EQ(table.Find(i % 5, self(i)), i);
}

TEST(IndexHashTable, RenumberMovesOnePositionOnly) {
  IndexHashTable table;
  table.Insert(42, 0);
  table.Insert(42, 1);
  table.Renumber(42, 1, 9);
  const auto any = [](std::size_t) { return true; };
  EXPECT_EQ(table.Find(42, [](std::size_t p) { return p == 9; }), 9U);
  EXPECT_EQ(table.Find(42, [](std::size_t p) { return p == 1; }), IndexHashTable::npos);
  EXPECT_EQ(table.Find(42, any), 0U);
  table.Erase(42, 0);
  EXPECT_EQ(table.Find(42, any), 9U);
  // Nothing held under the hash: nothing happens.
  table.Erase(7, 9);
  table.Renumber(7, 9, 3);
  EXPECT_EQ(table.Find(42, any), 9U);
}

// FindOrInsert is Find followed by Insert of what is not found; Remap moves
// and drops positions. Both must hold up where every hash is alike, where
// runs of a few hashes interleave, and when the table grows between calls.
TEST(IndexHashTable, FindOrInsertAndRemapKeepEveryHashFindable) {
  struct Case {
    const char* name;
    std::size_t distinctHashes;
  };
  for (const Case c : {Case{"all alike", 1}, Case{"few alike", 7}, Case{"all distinct", 1000}}) {
    SCOPED_TRACE(c.name);
    constexpr std::size_t kKeys = 300;
    // Keys 0..kKeys-1, each offered twice: the second time it is found.
    std::vector<std::size_t> keyAt;  // the key at each position
    IndexHashTable table;
    for (std::size_t round = 0; round < 2; ++round) {
      for (std::size_t key = 0; key < kKeys; ++key) {
        const std::size_t found =
            table.FindOrInsert(key % c.distinctHashes, keyAt.size(), [&](std::size_t p) { return keyAt[p] == key; });
        if (round == 0) {
          ASSERT_EQ(found, IndexHashTable::npos) << key;
          keyAt.push_back(key);
        } else {
          ASSERT_EQ(found, key);
        }
      }
    }
    ASSERT_EQ(table.Count(), kKeys);
    // Drop every third position, close up the rest in order.
    std::vector<std::size_t> to(kKeys, IndexHashTable::npos);
    std::vector<std::size_t> kept;
    for (std::size_t p = 0; p < kKeys; ++p) {
      if (p % 3 == 0) continue;
      to[p] = kept.size();
      kept.push_back(keyAt[p]);
    }
    table.Remap(to);
    ASSERT_EQ(table.Count(), kept.size());
    for (std::size_t key = 0; key < kKeys; ++key) {
      const auto isKey = [&](std::size_t p) { return p < kept.size() && kept[p] == key; };
      const std::size_t found = table.Find(key % c.distinctHashes, isKey);
      if (key % 3 == 0) {
        ASSERT_EQ(found, IndexHashTable::npos) << key;
      } else {
        ASSERT_NE(found, IndexHashTable::npos) << key;
        ASSERT_EQ(kept[found], key);
      }
    }
    // What was dropped goes in again at new positions, and erasing still works.
    for (std::size_t key = 0; key < kKeys; key += 3) {
      ASSERT_EQ(table.FindOrInsert(key % c.distinctHashes, kept.size(),
                                   [&](std::size_t p) { return p < kept.size() && kept[p] == key; }),
                IndexHashTable::npos);
      kept.push_back(key);
    }
    for (std::size_t p = 0; p < kept.size(); p += 2) table.Erase(kept[p] % c.distinctHashes, p);
    for (std::size_t p = 0; p < kept.size(); ++p) {
      const std::size_t found = table.Find(kept[p] % c.distinctHashes, [&](std::size_t q) { return q == p; });
      ASSERT_EQ(found, p % 2 == 0 ? IndexHashTable::npos : p) << p;
    }
  }
}

}  // namespace
}  // namespace Ovrin
