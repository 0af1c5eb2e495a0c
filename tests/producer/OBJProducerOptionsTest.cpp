/*
 * Checks that the options hold a single hierarchy value, read and written both as an enumerator
 * and as a split-groups flag, next to a unit that neither view touches. Lists of setter calls run
 * on a fresh object and both getters are compared after the last call, so a row shows how a later
 * call replaces an earlier one.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "producer/OBJProducerOptions.h"

namespace Ovrin {
namespace {

using Options = OBJProducerOptions;

TEST(OBJProducerOptionsTest, StartsWithoutHierarchyAndWithoutUnit) {
  const Options options;
  EXPECT_EQ(options.RespectHierarchy(), Options::kNoHierarchy);
  EXPECT_FALSE(options.SplitGroups());
  EXPECT_EQ(options.UnitType(), kUnitUnknown);
}

TEST(OBJProducerOptionsTest, HierarchySettersAreTwoViewsOfOneFieldAndLeaveTheUnit) {
  struct Case {
    const char* label;
    std::vector<std::function<void(Options&)>> steps;
    Options::HierarchyTypeEnum hierarchy;
    bool splitGroups;
  };
  // The inner lambda captures value by copy, because the outer call has returned long before the
  // step runs.
  const auto split = [](bool value) { return [value](Options& o) { o.SetSplitGroups(value); }; };
  const auto respect = [](Options::HierarchyTypeEnum value) {
    return [value](Options& o) { o.SetRespectHierarchy(value); };
  };
  // SetSplitGroups(false) clears an object hierarchy too: kObjectHierarchy followed by
  // split(false) ends as kNoHierarchy. SplitGroups reads true for kGroupHierarchy alone, so the
  // stored 7 gives false.
  const std::vector<Case> cases = {
      {"split groups", {split(true)}, Options::kGroupHierarchy, true},
      {"objects", {respect(Options::kObjectHierarchy)}, Options::kObjectHierarchy, false},
      {"objects, then no split", {respect(Options::kObjectHierarchy), split(false)}, Options::kNoHierarchy, false},
      {"split, then objects", {split(true), respect(Options::kObjectHierarchy)}, Options::kObjectHierarchy, false},
      {"groups by value", {respect(Options::kGroupHierarchy)}, Options::kGroupHierarchy, true},
      {"a value outside the enumerators is kept",
       {respect(static_cast<Options::HierarchyTypeEnum>(7))},
       static_cast<Options::HierarchyTypeEnum>(7),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Options options;
    // Set before the steps and to something other than the initial kUnitUnknown, so that a step
    // resetting the unit would show.
    options.SetUnitType(kUnitFoot);
    for (const auto& step : c.steps) step(options);
    EXPECT_EQ(options.RespectHierarchy(), c.hierarchy);
    EXPECT_EQ(options.SplitGroups(), c.splitGroups);
    EXPECT_EQ(options.UnitType(), kUnitFoot);
  }
}

TEST(OBJProducerOptionsTest, UnitIsStoredUnvalidatedAndLeavesTheHierarchy) {
  Options options;
  options.SetRespectHierarchy(Options::kObjectHierarchy);
  options.SetUnitType(static_cast<UnitTypeEnum>(-3));
  EXPECT_EQ(options.UnitType(), static_cast<UnitTypeEnum>(-3));
  EXPECT_EQ(options.RespectHierarchy(), Options::kObjectHierarchy);
}

}  // namespace
}  // namespace Ovrin
