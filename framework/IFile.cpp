/*
 * Describes a file with no children, path or references until a subclass says otherwise. The count
 * and the accessor must be overridden together, since callers walk indices below ChildCount.
 */
#include "framework/IFile.h"

#include "framework/GeneralException.h"
#include "framework/IObjectVisitor.h"

namespace Ovrin {

IFile::~IFile() = default;

std::uint64_t IFile::ReservedQuery() const { return 0; }
std::uint64_t IFile::ChildCount() const { return 0; }

// With a count of 0 no index is valid, not even 0, so each call throws.
FileChildId IFile::ChildIdAt(std::uint64_t) const { throw GeneralException("Invalid index to child of IFile."); }

bool IFile::IsRoot() const { return true; }
void IFile::SetDisplayLengthUnit(UnitTypeEnum) {}
UTF16String IFile::FileFullPath() const { return UTF16String(); }
std::int64_t IFile::TimeStamp() const { return 0; }
std::uint64_t IFile::RefFileCount() const { return 0; }

// Both output strings stay as the caller passed them.
IsValueSpecifiedEnum IFile::RefFileIdAndPath(std::uint64_t, UTF8String&, UTF16String&) const {
  return kValueNotSpecified;
}

void IFile::AcceptVisitor(IObjectVisitor* visitor) {
  if (visitor) visitor->Visit(this);
}

}  // namespace Ovrin
