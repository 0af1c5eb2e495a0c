#pragma once

#include "framework/IObject.h"
#include "framework/ITransformable.h"
#include "framework/IUnit.h"
#include "framework/IVisible.h"

namespace Ovrin {

class OVRIN_API IGeometry : public IObject, public ITransformable, public IUnit, public IVisible {
 public:
  ~IGeometry() override;

  // Measures a consumer may ask for; negative means unknown.
  virtual double SurfaceArea() const;     // -1
  virtual double Volume() const;          // -1
  virtual double ChordTolerance() const;  // -1
  virtual bool IsNetVisible() const;      // true
  virtual IdSet Styles() const;           // empty
  virtual IdSet NetStyles() const;        // empty
};

}  // namespace Ovrin
