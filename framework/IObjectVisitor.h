#pragma once

#include "framework/Export.h"

namespace Ovrin {

class IFile;
class IPart;
class IPolygonMesh;
class IRenderStyle;
class IMaterialTexture;
class IObject;

// Double dispatch over the kinds of produced objects; every Visit does
// nothing unless overridden.
class OVRIN_API IObjectVisitor {
 public:
  virtual ~IObjectVisitor();
  virtual void Visit(IFile* file);
  virtual void Visit(IPart* part);
  virtual void Visit(IPolygonMesh* mesh);
  virtual void Visit(IRenderStyle* style);
  virtual void Visit(IMaterialTexture* texture);
  virtual void VisitOther(IObject* object);
};

}  // namespace Ovrin
