/*
 * Answers each identifier-set query with a fresh empty set, returned by value, so an object
 * overrides just the sets it has and callers need no null check.
 */
#include "framework/IAttributeSets.h"

namespace Ovrin {

IAttributeSets::~IAttributeSets() = default;

IdSet IAttributeSets::StyleSet() const { return IdSet(); }
IdSet IAttributeSets::TextureSet() const { return IdSet(); }
IdSet IAttributeSets::LayerSet() const { return IdSet(); }
IdSet IAttributeSets::GroupSet() const { return IdSet(); }
IdSet IAttributeSets::LODSet() const { return IdSet(); }
IdSet IAttributeSets::CameraSet() const { return IdSet(); }
IdSet IAttributeSets::ViewSet() const { return IdSet(); }

}  // namespace Ovrin
