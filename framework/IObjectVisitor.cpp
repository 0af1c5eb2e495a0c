/*
 * Gives each visit an empty body, so a visitor overrides just the kinds it handles and silently
 * passes over the rest.
 */
#include "framework/IObjectVisitor.h"

namespace Ovrin {

IObjectVisitor::~IObjectVisitor() = default;

void IObjectVisitor::Visit(IFile*) {}
void IObjectVisitor::Visit(IPart*) {}
void IObjectVisitor::Visit(IPolygonMesh*) {}
void IObjectVisitor::Visit(IRenderStyle*) {}
void IObjectVisitor::Visit(IMaterialTexture*) {}
void IObjectVisitor::VisitOther(IObject*) {}

}  // namespace Ovrin
