#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "framework/IdSet.h"

namespace Ovrin {

// A sequence of identifier sets; Query finds an equal set in constant time on
// average, so a mesh can look its polygons' style sets up per polygon. A few
// sets are searched in place; more get a hash index, built as they are added.
class OVRIN_API IdSetSet {
 public:
  // Defined where Index is complete.
  IdSetSet();
  IdSetSet(const IdSetSet& other);
  IdSetSet& operator=(const IdSetSet& other);
  IdSetSet(IdSetSet&&) noexcept;
  IdSetSet& operator=(IdSetSet&&) noexcept;
  ~IdSetSet();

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
  struct Index;

  std::vector<IdSet> sets;
  std::unique_ptr<Index> index;  // null while a scan of the sets is cheaper
};

}  // namespace Ovrin
