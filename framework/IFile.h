#pragma once

#include <cstdint>

#include "framework/FileChildId.h"
#include "framework/IAttributeSets.h"
#include "framework/IObject.h"
#include "framework/IUnit.h"

namespace Ovrin {

// The root of a produced tree: one file, its children are components.
class OVRIN_API IFile : public IAttributeSets, public IObject, public IUnit {
 public:
  ~IFile() override;

  virtual std::uint64_t ReservedQuery() const;  // 0
  virtual std::uint64_t ChildCount() const;     // 0
  // The default has no children: throws GeneralException("Invalid index to child of IFile.").
  virtual FileChildId ChildIdAt(std::uint64_t index) const;
  virtual bool IsRoot() const;                           // true
  virtual void SetDisplayLengthUnit(UnitTypeEnum unit);  // ignored
  virtual UTF16String FileFullPath() const;              // empty
  virtual std::int64_t TimeStamp() const;                // 0
  virtual std::uint64_t RefFileCount() const;            // 0
  virtual IsValueSpecifiedEnum RefFileIdAndPath(std::uint64_t index, UTF8String& id, UTF16String& path) const;

  void AcceptVisitor(IObjectVisitor* visitor) override;
};

}  // namespace Ovrin
