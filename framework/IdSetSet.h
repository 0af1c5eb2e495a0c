#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "framework/IdSet.h"

namespace Ovrin {

// A sequence of identifier sets; Query finds an equal set in constant time on
// average, so a mesh can look its polygons' style sets up per polygon. A few
// sets are searched in place; more get a hash index, built as they are added.
// Copies share the sets until one of them adds a set: thousands of meshes of
// one material hold one sequence between them.
class OVRIN_API IdSetSet {
 public:
  // True with index set when an equal set is held.
  bool Query(const IdSet& set, std::size_t& index) const;
  // Appends set; the caller vouches that no equal set is held.
  void AddWithoutUniquenessCheck(const IdSet& set);
  std::size_t Size() const noexcept;
  bool IsEmpty() const noexcept { return Size() == 0; }
  // Throws GeneralException("Invalid index to IdSetSet.") past the end.
  const IdSet& At(std::size_t index) const;

  friend bool operator==(const IdSetSet& a, const IdSetSet& b) noexcept;

 private:
  struct Storage;

  std::shared_ptr<const Storage> storage;  // null while empty
};

}  // namespace Ovrin
