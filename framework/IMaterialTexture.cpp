/*
 * Sends a visitor to the overload for textures and ignores a null visitor.
 */
#include "framework/IMaterialTexture.h"

#include "framework/IObjectVisitor.h"

namespace Ovrin {

IMaterialTexture::~IMaterialTexture() = default;

void IMaterialTexture::AcceptVisitor(IObjectVisitor* visitor) {
  if (visitor) visitor->Visit(this);
}

}  // namespace Ovrin
