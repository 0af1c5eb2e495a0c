#pragma once

#include <cstdint>

#include "framework/IComponent.h"
#include "framework/PartChildId.h"

namespace Ovrin {

// A component whose children are geometries (meshes).
class OVRIN_API IPart : public IComponent {
 public:
  ~IPart() override;

  virtual std::uint64_t ChildCount() const;  // 0
  // The default has no children: throws GeneralException("Invalid index to child of IPart.").
  virtual PartChildId ChildIdAt(std::uint64_t index) const;

  void AcceptVisitor(IObjectVisitor* visitor) override;
};

}  // namespace Ovrin
