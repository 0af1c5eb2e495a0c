#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "framework/Export.h"
#include "framework/UTF8String.h"

namespace Ovrin {

// An ordered set of identifiers, copyable by value. Small sets are searched
// in place; larger ones keep a hash index, built as they grow, so a
// uniqueness check is constant time on average whatever the size and a
// search never changes the set: concurrent searches need no lock.
class OVRIN_API IdSet {
 public:
  // Defined where Index is complete.
  IdSet();
  IdSet(const IdSet& other);
  IdSet& operator=(const IdSet& other);
  IdSet(IdSet&&) noexcept;
  IdSet& operator=(IdSet&&) noexcept;
  ~IdSet();

  // Adds id unless present; true when it was added.
  bool AddWithUniquenessCheck(const UTF8String& id);
  // Appends id as given; the caller vouches that it is new.
  void AddWithoutUniquenessCheck(const UTF8String& id);
  bool Contains(const UTF8String& id) const;
  std::size_t Size() const noexcept { return ids.size(); }
  bool IsEmpty() const noexcept { return ids.empty(); }
  // Throws GeneralException("Invalid index to IdSet.") past the end.
  const UTF8String& At(std::size_t index) const;
  const std::vector<UTF8String>& Ids() const noexcept { return ids; }

  // Same identifiers in the same order.
  friend bool operator==(const IdSet& a, const IdSet& b) noexcept { return a.ids == b.ids; }
  std::size_t Hash() const noexcept;

 private:
  struct Index;  // built once the set outgrows a linear scan

  std::vector<UTF8String> ids;
  std::unique_ptr<Index> index;
};

}  // namespace Ovrin
