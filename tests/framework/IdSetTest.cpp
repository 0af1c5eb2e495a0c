/*
 * Checks two ordered collections, one of identifiers and one of sets of identifiers, for lookups
 * that agree with the order of adding. The tests use sizes on both sides of the point where
 * hashing takes over from scanning, and they add, copy and move after an index exists, since it
 * must keep describing the stored content. MakeSet builds the small sets that the IdSetSet tests
 * store and query.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/GeneralException.h"
#include "framework/IdSet.h"
#include "framework/IdSetSet.h"

namespace Ovrin {
namespace {

// Adds without a check, so repeats stay and order is kept: wood given twice makes a set that
// differs from wood given once.
IdSet MakeSet(std::initializer_list<const char*> ids) {
  IdSet set;
  for (const char* id : ids) set.AddWithoutUniquenessCheck(id);
  return set;
}

// Sizes on both sides of the point where the set starts to hash.
class IdSetUniqueness : public ::testing::TestWithParam<int> {};

TEST_P(IdSetUniqueness, AddsEachIdentifierOnceInOrder) {
  const int count = GetParam();
  IdSet set;
  for (int i = 0; i < count; ++i) ASSERT_TRUE(set.AddWithUniquenessCheck(UTF8String("id" + std::to_string(i))));
  for (int i = count - 1; i >= 0; --i) {
    EXPECT_FALSE(set.AddWithUniquenessCheck(UTF8String("id" + std::to_string(i)))) << i;
  }
  ASSERT_EQ(set.Size(), static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) EXPECT_EQ(set.At(static_cast<std::size_t>(i)).Str(), "id" + std::to_string(i));
  // The text id is a prefix of the stored identifiers, and id with the count appended is the first
  // one not added, for example id16 when id0 to id15 are present.
  EXPECT_FALSE(set.Contains("id"));
  EXPECT_FALSE(set.Contains(UTF8String("id" + std::to_string(count))));
}

INSTANTIATE_TEST_SUITE_P(Sizes, IdSetUniqueness, ::testing::Values(0, 1, 15, 16, 17, 40, 5000));

TEST(IdSet, IdentifiersAddedWithoutCheckAreFoundOnceTheSetHashes) {
  IdSet set;
  for (int i = 0; i < 100; ++i) set.AddWithoutUniquenessCheck(UTF8String("s" + std::to_string(i)));
  EXPECT_TRUE(set.Contains("s99"));  // builds the index
  // Comes after the index was built, so an unchecked add has to enter it too; otherwise the next
  // two checks would miss late.
  set.AddWithoutUniquenessCheck("late");
  EXPECT_TRUE(set.Contains("late"));
  EXPECT_FALSE(set.AddWithUniquenessCheck("late"));
  EXPECT_TRUE(set.AddWithUniquenessCheck("later"));
  // The first 100, then late and later; the refused repeat is not counted.
  EXPECT_EQ(set.Size(), 102U);
}

TEST(IdSet, CopiesAndMovesStayIndependentAndSearchable) {
  IdSet original;
  for (int i = 0; i < 50; ++i) original.AddWithUniquenessCheck(UTF8String("o" + std::to_string(i)));
  IdSet copy(original);
  EXPECT_TRUE(copy == original);
  EXPECT_TRUE(copy.AddWithUniquenessCheck("only-in-copy"));
  EXPECT_FALSE(original.Contains("only-in-copy"));
  EXPECT_TRUE(original.AddWithUniquenessCheck("only-in-original"));
  EXPECT_FALSE(copy.Contains("only-in-original"));
  EXPECT_FALSE(copy == original);

  IdSet assigned;
  assigned.AddWithUniquenessCheck("old");
  assigned = copy;
  EXPECT_FALSE(assigned.Contains("old"));
  EXPECT_TRUE(assigned.Contains("only-in-copy"));
  // o7 came from original through copy, so assignment has to bring a working lookup along with the
  // identifiers.
  EXPECT_FALSE(assigned.AddWithUniquenessCheck("o7"));
  IdSet& alias = assigned;  // through a reference, as self-assignment happens in practice
  assigned = alias;
  // 50 copied identifiers and only-in-copy make 51, so self-assignment neither emptied nor doubled
  // the set.
  EXPECT_EQ(assigned.Size(), 51U);

  // A move carries the index along; it must still describe the identifiers.
  IdSet moved(std::move(copy));
  EXPECT_FALSE(moved.AddWithUniquenessCheck("o49"));
  EXPECT_TRUE(moved.AddWithUniquenessCheck("o50"));
  IdSet moveAssigned;
  moveAssigned = std::move(moved);
  EXPECT_TRUE(moveAssigned.Contains("o50"));
  EXPECT_FALSE(moveAssigned.AddWithUniquenessCheck("o0"));
  std::vector<IdSet> many(3, original);  // copies in a vector that reallocates
  many.push_back(moveAssigned);
  many.resize(100);
  // Entry 3 is the one moved from moveAssigned's copy, after three copies of original; it holds
  // o12 and must still find it after the vector has grown.
  EXPECT_FALSE(many[3].AddWithUniquenessCheck("o12"));
}

TEST(IdSet, AtPastTheEndThrows) {
  const IdSet set = MakeSet({"a"});
  EXPECT_EQ(set.At(0).Str(), "a");
  try {
    set.At(1);
    FAIL() << "no exception";
  } catch (const GeneralException& e) {
    EXPECT_EQ(e.Message().Str(), "Invalid index to IdSet.");
  }
}

TEST(IdSetSet, QueryFindsEqualSetsOnly) {
  IdSetSet sets;
  // 99 is no position in this test, so it shows that a failed Query leaves the index as it was.
  std::size_t index = 99;
  EXPECT_FALSE(sets.Query(MakeSet({"wood"}), index));
  EXPECT_EQ(index, 99U);
  sets.AddWithoutUniquenessCheck(MakeSet({"wood"}));
  sets.AddWithoutUniquenessCheck(MakeSet({"wood", "metal"}));
  sets.AddWithoutUniquenessCheck(MakeSet({"metal", "wood"}));
  sets.AddWithoutUniquenessCheck(IdSet());
  struct Case {
    IdSet set;
    bool found;
    std::size_t index;
  };
  // Positions follow the order of adding. The same identifiers in another order are a different
  // set, a repeat makes another set, and woodmetal must not match wood followed by metal, as it
  // could if identifiers were simply joined.
  const std::vector<Case> cases = {
      {MakeSet({"wood"}), true, 0},          {MakeSet({"wood", "metal"}), true, 1},
      {MakeSet({"metal", "wood"}), true, 2}, {IdSet(), true, 3},
      {MakeSet({"metal"}), false, 99},       {MakeSet({"wood", "wood"}), false, 99},
      {MakeSet({"woodmetal"}), false, 99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    index = 99;
    EXPECT_EQ(sets.Query(c.set, index), c.found);
    EXPECT_EQ(index, c.index);
  }
  EXPECT_EQ(sets.Size(), 4U);
  EXPECT_TRUE(sets.At(1) == MakeSet({"wood", "metal"}));
  try {
    sets.At(4);
    FAIL() << "no exception";
  } catch (const GeneralException& e) {
    EXPECT_EQ(e.Message().Str(), "Invalid index to IdSetSet.");
  }
}

TEST(IdSetSet, QueryStaysRightOverManySets) {
  IdSetSet sets;
  // The sets share their first identifier, so a lookup has to tell them apart by the second. The
  // temporary string lives until the whole statement is done, long enough for MakeSet to read it.
  for (int i = 0; i < 3000; ++i) sets.AddWithoutUniquenessCheck(MakeSet({"style", std::to_string(i).c_str()}));
  for (int i = 0; i < 3000; i += 7) {
    std::size_t index = 0;
    ASSERT_TRUE(sets.Query(MakeSet({"style", std::to_string(i).c_str()}), index));
    EXPECT_EQ(index, static_cast<std::size_t>(i));
  }
  IdSetSet copy = sets;
  std::size_t index = 0;
  EXPECT_TRUE(copy.Query(MakeSet({"style", "2999"}), index));
  EXPECT_EQ(index, 2999U);
  EXPECT_TRUE(copy == sets);
  // The copy's index is its own.
  copy.AddWithoutUniquenessCheck(MakeSet({"extra"}));
  EXPECT_TRUE(copy.Query(MakeSet({"extra"}), index));
  EXPECT_EQ(index, 3000U);
  EXPECT_FALSE(sets.Query(MakeSet({"extra"}), index));
}

// Copies share their sets until one changes; a change shows in it alone.
TEST(IdSetSet, CopiesChangeIndependently) {
  for (const int size : {0, 1, 20}) {
    SCOPED_TRACE(size);
    IdSetSet original;
    for (int i = 0; i < size; ++i) original.AddWithoutUniquenessCheck(MakeSet({std::to_string(i).c_str()}));
    IdSetSet copy = original;
    EXPECT_TRUE(copy == original);
    copy.AddWithoutUniquenessCheck(MakeSet({"copy"}));
    original.AddWithoutUniquenessCheck(MakeSet({"original"}));
    // Moved after both have changed, so the target must carry the copy's addition and its
    // position.
    IdSetSet moved = std::move(copy);
    std::size_t index = 99;
    EXPECT_FALSE(original.Query(MakeSet({"copy"}), index));
    EXPECT_FALSE(moved.Query(MakeSet({"original"}), index));
    ASSERT_TRUE(moved.Query(MakeSet({"copy"}), index));
    EXPECT_EQ(index, static_cast<std::size_t>(size));
    ASSERT_TRUE(original.Query(MakeSet({"original"}), index));
    EXPECT_EQ(index, static_cast<std::size_t>(size));
    // Both hold size + 1 sets and differ in the last one alone.
    EXPECT_EQ(moved.Size(), original.Size());
    EXPECT_FALSE(moved == original);
  }
}

// Equal sets added despite the contract answer with the first, whether the
// sets are scanned or hashed.
TEST(IdSetSet, QueryAnswersTheFirstOfEqualSets) {
  for (const int before : {0, 3, 40}) {
    SCOPED_TRACE(before);
    IdSetSet sets;
    for (int i = 0; i < before; ++i) sets.AddWithoutUniquenessCheck(MakeSet({std::to_string(i).c_str()}));
    sets.AddWithoutUniquenessCheck(MakeSet({"twice"}));
    for (int i = 0; i < 20; ++i) sets.AddWithoutUniquenessCheck(MakeSet({"later", std::to_string(i).c_str()}));
    sets.AddWithoutUniquenessCheck(MakeSet({"twice"}));
    std::size_t index = 0;
    ASSERT_TRUE(sets.Query(MakeSet({"twice"}), index));
    // With before = 3 the equal sets sit at 3 and 24, and the 20 later ones at 4 to 23; the answer
    // must be 3.
    EXPECT_EQ(index, static_cast<std::size_t>(before));
  }
}

}  // namespace
}  // namespace Ovrin
