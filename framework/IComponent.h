/*
 * Joins identity, attribute sets and units into one component interface. It leaves AcceptVisitor
 * as inherited, so a component that doesn't override it reaches a visitor through VisitOther.
 */
#pragma once

#include <cstdint>

#include "framework/IAttributeSets.h"
#include "framework/IObject.h"
#include "framework/IUnit.h"

namespace Ovrin {

class OVRIN_API IComponent : public IObject, public IAttributeSets, public IUnit {
 public:
  ~IComponent() override;

  virtual std::uint64_t ReservedQuery() const;  // 0
  virtual IdSet Styles() const;                 // empty
  virtual bool IsSingleUnderRoot_ex() const;    // true
  virtual IdSet ConfigSet() const;              // empty
  virtual UTF8String DefaultConfigId() const;   // empty
};

}  // namespace Ovrin
