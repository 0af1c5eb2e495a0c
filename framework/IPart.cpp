/*
 * Describes a part without children and routes visitors to the overload for parts.
 */
#include "framework/IPart.h"

#include "framework/GeneralException.h"
#include "framework/IObjectVisitor.h"

namespace Ovrin {

IPart::~IPart() = default;

std::uint64_t IPart::ChildCount() const { return 0; }

// Throws for every index, matching the count of 0; override both together.
PartChildId IPart::ChildIdAt(std::uint64_t) const { throw GeneralException("Invalid index to child of IPart."); }

void IPart::AcceptVisitor(IObjectVisitor* visitor) {
  if (visitor) visitor->Visit(this);
}

}  // namespace Ovrin
