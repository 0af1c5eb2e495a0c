#pragma once

#include "framework/Export.h"
#include "framework/IdSet.h"

namespace Ovrin {

// The identifier sets an object reports; every default is empty.
class OVRIN_API IAttributeSets {
 public:
  virtual IdSet StyleSet() const;
  virtual IdSet TextureSet() const;
  virtual IdSet LayerSet() const;
  virtual IdSet GroupSet() const;
  virtual IdSet LODSet() const;
  virtual IdSet CameraSet() const;
  virtual IdSet ViewSet() const;
  virtual ~IAttributeSets();
};

}  // namespace Ovrin
