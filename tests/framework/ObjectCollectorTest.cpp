/*
 * Checks a registry that owns objects and finds them by identifier. The test objects write to a
 * log when they are deleted, so the tests can tell when the registry gives an object up: at once
 * when it is refused, on Dispose, on replacement, or when the registry itself is destroyed. Larger
 * runs remove objects in shuffled and in registration order and compare the answers with a list
 * kept beside the registry. The log is declared before the collector in each test, because
 * destroying the collector still writes to it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "framework/IObject.h"
#include "framework/ObjectCollector.h"

namespace Ovrin {
namespace {

// Records its own deletion, so the tests see who owns what.
class TrackedObject : public IObject {
 public:
  // Keeps a reference to the log, which must therefore outlive the object and whichever collector
  // owns it.
  TrackedObject(std::string objectId, std::vector<std::string>& deletedLog)
      : id(std::move(objectId)), deleted(deletedLog) {}
  ~TrackedObject() override { deleted.push_back(id); }
  UTF8String ObjectId() const override { return UTF8String(id); }
  UTF16String ObjectName() const override { return UTF16String(UTF8String(id)); }

 private:
  std::string id;
  std::vector<std::string>& deleted;
};

TEST(ObjectCollector, KeepsTheFirstObjectOfAnIdentifierAndDeletesLaterOnesAtOnce) {
  std::vector<std::string> deleted;
  ObjectCollector collector;
  auto* first = new TrackedObject("mesh", deleted);
  ASSERT_TRUE(collector.AddObject(first));
  EXPECT_FALSE(collector.AddObject(new TrackedObject("mesh", deleted)));
  // The one entry comes from the refused newcomer. Both objects carry the same identifier, so the
  // pointer check that follows is what shows that the first one stayed.
  EXPECT_EQ(deleted, std::vector<std::string>{"mesh"});
  EXPECT_EQ(collector.QueryObject("mesh"), first);
  EXPECT_EQ(collector.Count(), 1U);
  EXPECT_FALSE(collector.AddObject(nullptr));
  EXPECT_EQ(collector.Count(), 1U);
}

TEST(ObjectCollector, FindsObjectsByEveryFormOfIdentifier) {
  std::vector<std::string> deleted;
  ObjectCollector collector;
  auto* style = new TrackedObject("wood", deleted);
  // The empty string is an identifier like the others and can be registered.
  auto* empty = new TrackedObject("", deleted);
  ASSERT_TRUE(collector.AddObject(style));
  ASSERT_TRUE(collector.AddObject(empty));
  EXPECT_EQ(collector.QueryObject(UTF8String("wood")), style);
  EXPECT_EQ(collector.QueryObject(std::string("wood")), style);
  // The view covers four characters of "wood_x" and has no terminator after them, so the lookup
  // must go by its length.
  EXPECT_EQ(collector.QueryObject(std::string_view("wood_x").substr(0, 4)), style);
  EXPECT_TRUE(collector.HasObject("wood"));
  // A null identifier is the empty one.
  EXPECT_EQ(collector.QueryObject(static_cast<const char*>(nullptr)), empty);
  // Near misses in case, trailing space and length show that the whole identifier is compared
  // exactly.
  for (const char* unknown : {"Wood", "wood ", "woo", "mesh"}) {
    SCOPED_TRACE(unknown);
    EXPECT_FALSE(collector.HasObject(unknown));
    EXPECT_EQ(collector.QueryObject(unknown), nullptr);
    EXPECT_FALSE(collector.Dispose(unknown));
  }
  EXPECT_TRUE(deleted.empty());
}

TEST(ObjectCollector, DisposeReleasesOneObjectAndDestructionTheRest) {
  std::vector<std::string> deleted;
  {
    // The inner scope ends the collector's life before the log is read.
    ObjectCollector collector;
    for (const char* id : {"file", "part", "mesh"}) ASSERT_TRUE(collector.AddObject(new TrackedObject(id, deleted)));
    EXPECT_TRUE(collector.Dispose("part"));
    EXPECT_EQ(deleted, std::vector<std::string>{"part"});
    EXPECT_FALSE(collector.Dispose("part"));
    EXPECT_EQ(collector.QueryObject("part"), nullptr);
    EXPECT_NE(collector.QueryObject("mesh"), nullptr);
    // The identifier is free again.
    EXPECT_TRUE(collector.AddObject(new TrackedObject("part", deleted)));
    EXPECT_EQ(collector.Count(), 3U);
  }
  // Sorting keeps the test independent of the order in which the collector deletes what is left.
  // "part" appears twice: once disposed, once destroyed with the collector.
  std::sort(deleted.begin(), deleted.end());
  EXPECT_EQ(deleted, (std::vector<std::string>{"file", "mesh", "part", "part"}));
}

TEST(ObjectCollector, HoldsManyObjects) {
  std::vector<std::string> deleted;
  ObjectCollector collector;
  constexpr int kObjects = 200000;
  for (int i = 0; i < kObjects; ++i) collector.AddObject(new TrackedObject("Mesh." + std::to_string(i), deleted));
  ASSERT_EQ(collector.Count(), static_cast<std::size_t>(kObjects));
  // Samples 21 objects, from 0 to 199460, instead of asking for all of them.
  for (int i = 0; i < kObjects; i += 9973) {
    const std::string id = "Mesh." + std::to_string(i);
    ASSERT_NE(collector.QueryObject(id), nullptr);
    EXPECT_EQ(collector.QueryObject(id)->ObjectId().Str(), id);
  }
}

TEST(ObjectCollector, DisposingInAnyOrderKeepsTheOthersFindable) {
  std::vector<std::string> deleted;
  ObjectCollector collector;
  constexpr int kObjects = 3000;
  std::vector<IObject*> objects;
  std::vector<std::string> ids;
  for (int i = 0; i < kObjects; ++i) {
    // Scatters the numbers without repeating one: 100003 is prime and i stays below it, so each
    // product leaves a different remainder. For example 12 gives 95028 and 13 gives 102947 -
    // 100003 = 2944.
    ids.push_back("Mesh.part_" + std::to_string(i * 7919 % 100003));
    objects.push_back(new TrackedObject(ids.back(), deleted));
    ASSERT_TRUE(collector.AddObject(objects.back()));
  }
  std::vector<int> order(kObjects);
  for (int i = 0; i < kObjects; ++i) order[static_cast<std::size_t>(i)] = i;
  std::shuffle(order.begin(), order.end(), std::mt19937(11));
  // An ASSERT inside the lambda leaves the lambda, not the test. Pointers in objects whose held
  // flag is false are dangling and are not used for the comparison.
  const auto expectHeldExactly = [&](const std::vector<bool>& held) {
    for (std::size_t i = 0; i < ids.size(); ++i) {
      ASSERT_EQ(collector.QueryObject(ids[i]), held[i] ? objects[i] : nullptr) << ids[i];
    }
  };
  // Half of them, in shuffled order; then they come back, as new objects.
  std::vector<bool> held(kObjects, true);
  for (int n = 0; n < kObjects / 2; ++n) {
    const auto i = static_cast<std::size_t>(order[static_cast<std::size_t>(n)]);
    ASSERT_TRUE(collector.Dispose(ids[i]));
    held[i] = false;
  }
  EXPECT_EQ(deleted.size(), static_cast<std::size_t>(kObjects / 2));
  EXPECT_EQ(collector.Count(), static_cast<std::size_t>(kObjects - kObjects / 2));
  expectHeldExactly(held);
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (held[i]) continue;
    // The old pointer refers to a deleted object, so it is replaced before the entry counts as
    // held again.
    objects[i] = new TrackedObject(ids[i], deleted);
    ASSERT_TRUE(collector.AddObject(objects[i]));
    held[i] = true;
  }
  expectHeldExactly(held);
  EXPECT_EQ(collector.Count(), static_cast<std::size_t>(kObjects));
}

// An object whose destructor asks the registry, as a host's might.
class CuriousObject : public IObject {
 public:
  CuriousObject(const ObjectCollector& registry, std::vector<std::size_t>& seenCounts)
      : collector(registry), counts(seenCounts) {}
  // Packs two answers into one number: the count, plus 100 if the object can still be found. An
  // object deleted while still listed as the single entry would record 101.
  ~CuriousObject() override { counts.push_back(collector.Count() + (collector.HasObject("curious") ? 100 : 0)); }
  UTF8String ObjectId() const override { return "curious"; }
  UTF16String ObjectName() const override { return UTF16String(); }

 private:
  const ObjectCollector& collector;
  std::vector<std::size_t>& counts;
};

TEST(ObjectCollector, AnObjectIsUnlistedBeforeItIsDeleted) {
  std::vector<std::size_t> counts;
  {
    ObjectCollector collector;
    ASSERT_TRUE(collector.AddObject(new CuriousObject(collector, counts)));
    EXPECT_TRUE(collector.Dispose("curious"));
    ASSERT_TRUE(collector.AddObject(new CuriousObject(collector, counts)));
  }
  // The first zero comes from Dispose, the second from the collector's own destructor, during
  // which the registry must still answer and already be empty.
  EXPECT_EQ(counts, (std::vector<std::size_t>{0, 0}));
}

// A host walks a part's meshes in order, loading and disposing each; the
// registry then goes by the order of registration instead of the table and
// closes up behind the walk. Styles sit between the meshes, as a mesh's new
// material registers one just before it.
TEST(ObjectCollector, WalkingInOrderAndDisposingEachKeepsEveryAnswer) {
  std::vector<std::string> deleted;
  ObjectCollector collector;
  constexpr int kMeshes = 1000;
  std::vector<std::string> meshIds;
  std::vector<IObject*> meshes;
  std::vector<std::string> styleIds;
  for (int i = 0; i < kMeshes; ++i) {
    if (i % 3 == 0) {
      styleIds.push_back("style_" + std::to_string(i));
      ASSERT_TRUE(collector.AddObject(new TrackedObject(styleIds.back(), deleted)));
    }
    // Short and long identifiers alike (16 characters on are held apart).
    meshIds.push_back(i % 2 == 0 ? "M" + std::to_string(i) : "Mesh.part_number_" + std::to_string(i));
    meshes.push_back(new TrackedObject(meshIds.back(), deleted));
    ASSERT_TRUE(collector.AddObject(meshes.back()));
  }
  // Asked in a scattered order, so that the table answers, not the entries
  // near the last one found.
  const auto expectMeshesFrom = [&](int first) {
    for (int k = 0; k < kMeshes; ++k) {
      // 389 shares no factor with 1000, so k runs through every mesh once, in the order 0, 389,
      // 778, 167 and so on. The step of 97 does the same for the 334 styles below.
      const int i = k * 389 % kMeshes;
      const auto at = static_cast<std::size_t>(i);
      // Meshes before first must be gone and the others still present, so passing kMeshes expects
      // none and passing 0 expects all.
      ASSERT_EQ(collector.QueryObject(meshIds[at]), i >= first ? meshes[at] : nullptr) << meshIds[at];
    }
    const auto styles = static_cast<int>(styleIds.size());
    for (int k = 0; k < styles; ++k) {
      const std::string& id = styleIds[static_cast<std::size_t>(k * 97 % styles)];
      ASSERT_TRUE(collector.HasObject(id)) << id;
    }
  };
  for (int i = 0; i < kMeshes; ++i) {
    const auto at = static_cast<std::size_t>(i);
    ASSERT_EQ(collector.QueryObject(meshIds[at]), meshes[at]);
    ASSERT_TRUE(collector.Dispose(meshIds[at]));
    ASSERT_EQ(collector.QueryObject(meshIds[at]), nullptr);
    ASSERT_FALSE(collector.Dispose(meshIds[at]));
    ASSERT_EQ(deleted.back(), meshIds[at]);
    // All 334 styles stay and i + 1 meshes are gone: after the first step 334 + 999 = 1333 objects
    // remain.
    ASSERT_EQ(collector.Count(), styleIds.size() + static_cast<std::size_t>(kMeshes - i - 1));
    // The full check runs on 11 of the 1000 steps, at 0, 97 and so on up to 970; the next lookup
    // then continues the walk after scattered ones.
    if (i % 97 == 0) expectMeshesFrom(i + 1);
  }
  expectMeshesFrom(kMeshes);
  // The identifiers are free again, for new objects, found in any order.
  for (int i = kMeshes - 1; i >= 0; --i) {
    const auto at = static_cast<std::size_t>(i);
    meshes[at] = new TrackedObject(meshIds[at], deleted);
    ASSERT_TRUE(collector.AddObject(meshes[at]));
  }
  expectMeshesFrom(0);
  EXPECT_EQ(collector.Count(), styleIds.size() + kMeshes);
}

// Keeps its identifier, as the plug-in's meshes do; a stand-in for a style,
// which gives its identifier up to a tree object.
class HoldingObject : public TrackedObject {
 public:
  // The base keeps its own copy of the identifier, which its destructor logs after held is already
  // destroyed.
  HoldingObject(const std::string& objectId, std::vector<std::string>& deletedLog, bool yieldsId)
      : TrackedObject(objectId, deletedLog), held(objectId), yields(yieldsId) {}
  const UTF8String& Id() const { return held; }
  bool Yields() const { return yields; }

 private:
  UTF8String held;
  bool yields;
};

// The rule is asked about the present holder, not the newcomer. An object of another type fails
// the cast and so does not yield.
bool HolderYields(const IObject& holder) {
  const auto* holding = dynamic_cast<const HoldingObject*>(&holder);
  return holding != nullptr && holding->Yields();
}

TEST(ObjectCollector, AnObjectHoldingItsIdentifierTakesTheIdentifierOnlyFromAHolderThatYields) {
  // One identifier has 6 characters and the other 33, so both the short and the long form of
  // storage are covered.
  for (const std::string id : {"Mesh.a", "Mesh.a_long_identifier_of_a_group"}) {
    SCOPED_TRACE(id);
    std::vector<std::string> deleted;
    ObjectCollector collector;
    auto* stubborn = new HoldingObject(id, deleted, false);
    ASSERT_TRUE(collector.AddObject(stubborn));
    // The holder stays, and the newcomer goes at once.
    auto* refused = new HoldingObject(id, deleted, true);
    // The newcomer's own yielding flag does not help it, since the holder refuses. The call
    // deletes the newcomer, so refused must not be used afterwards.
    EXPECT_FALSE(collector.AddObjectHoldingId(refused, refused->Id(), HolderYields));
    EXPECT_FALSE(collector.AddObject(new HoldingObject(id, deleted, true), HolderYields));
    EXPECT_EQ(deleted.size(), 2U);
    EXPECT_EQ(collector.QueryObject(id), stubborn);
    ASSERT_TRUE(collector.Dispose(id));

    auto* yielding = new HoldingObject(id, deleted, true);
    ASSERT_TRUE(collector.AddObjectHoldingId(yielding, yielding->Id(), HolderYields));
    auto* replacing = new HoldingObject(id, deleted, false);
    ASSERT_TRUE(collector.AddObjectHoldingId(replacing, replacing->Id(), HolderYields));
    // Two refused newcomers, the disposed holder and the replaced one make four.
    EXPECT_EQ(deleted.size(), 4U);
    EXPECT_EQ(collector.QueryObject(id), replacing);
    // Without a rule the holder stays.
    EXPECT_FALSE(collector.AddObjectHoldingId(new HoldingObject(id, deleted, false), replacing->Id()));
    EXPECT_EQ(collector.QueryObject(id), replacing);
    EXPECT_EQ(collector.Count(), 1U);
    EXPECT_FALSE(collector.AddObjectHoldingId(nullptr, replacing->Id()));
    // The newcomer refused for want of a rule is the fifth; the null object adds nothing.
    EXPECT_EQ(deleted.size(), 5U);
    // A copying registration takes a yielding holder's place too.
    ASSERT_TRUE(collector.Dispose(id));
    auto* yieldingAgain = new HoldingObject(id, deleted, true);
    // No rule is needed here, because Dispose has just freed the identifier.
    ASSERT_TRUE(collector.AddObjectHoldingId(yieldingAgain, yieldingAgain->Id()));
    auto* copied = new TrackedObject(id, deleted);
    ASSERT_TRUE(collector.AddObject(copied, HolderYields));
    EXPECT_EQ(collector.QueryObject(id), copied);
    EXPECT_EQ(collector.Count(), 1U);
  }
}

}  // namespace
}  // namespace Ovrin
