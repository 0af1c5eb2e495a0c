#pragma once

#include <cstddef>
#include <unordered_map>
#include <vector>

#include "framework/IdSet.h"

namespace Ovrin {

// A sequence of identifier sets; Query finds an equal set in constant time on
// average, so a mesh can look its polygons' style sets up per polygon.
class OVRIN_API IdSetSet {
 public:
  // True with index set when an equal set is held.
  bool Query(const IdSet& set, std::size_t& index) const;
  // Appends set; the caller vouches that no equal set is held.
  void AddWithoutUniquenessCheck(const IdSet& set);
  std::size_t Size() const noexcept { return sets.size(); }
  bool IsEmpty() const noexcept { return sets.empty(); }
  // Throws GeneralException("Invalid index to IdSetSet.") past the end.
  const IdSet& At(std::size_t index) const;

  friend bool operator==(const IdSetSet& a, const IdSetSet& b) noexcept { return a.sets == b.sets; }

 private:
  std::vector<IdSet> sets;
  std::unordered_multimap<std::size_t, std::size_t> byHash;
};

}  // namespace Ovrin
