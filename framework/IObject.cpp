/*
 * Supplies the answers of an object that has nothing special to report.
 */
#include "framework/IObject.h"

#include "framework/IObjectVisitor.h"

namespace Ovrin {

IObject::~IObject() = default;

// Reached by objects whose class doesn't override AcceptVisitor; they arrive at the visitor
// without their concrete type.
void IObject::AcceptVisitor(IObjectVisitor* visitor) {
  if (visitor) visitor->VisitOther(this);
}

// The cautious answer: an object must opt in before it claims to be thread safe.
bool IObject::IsThreadSafe() const { return false; }

const void* IObject::ExtensionDataByTypeId(const UTF8String&) const { return nullptr; }

std::uint64_t IObject::ExtensionDataChangeKeyByTypeId(const UTF8String&) const { return 0; }

std::uint64_t IObject::ChangeKey() const { return 0; }

UTF8String IObject::VersionPersistentId() const { return UTF8String(); }

IdSet IObject::PropertyIds() const { return IdSet(); }

}  // namespace Ovrin
