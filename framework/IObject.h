/*
 * Sets the contract shared by produced objects: an identifier and a name are required, the rest
 * has defaults. AcceptVisitor is the way from a base pointer back to the concrete kind.
 */
#pragma once

#include <cstdint>

#include "framework/Export.h"
#include "framework/IdSet.h"
#include "framework/UTF16String.h"
#include "framework/UTF8String.h"

namespace Ovrin {

// A declaration is enough for the pointer parameter and keeps the two headers from including each
// other.
class IObjectVisitor;

// Every object a producer hands to the host.
class OVRIN_API IObject {
 public:
  IObject() = default;
  // Copying is barred, so objects are passed by pointer or reference and can't be sliced.
  IObject(const IObject&) = delete;
  IObject& operator=(const IObject&) = delete;
  virtual ~IObject();

  virtual void AcceptVisitor(IObjectVisitor* visitor);
  virtual UTF8String ObjectId() const = 0;
  virtual UTF16String ObjectName() const = 0;
  virtual bool IsThreadSafe() const;                                                     // false
  virtual const void* ExtensionDataByTypeId(const UTF8String& typeId) const;             // null
  virtual std::uint64_t ExtensionDataChangeKeyByTypeId(const UTF8String& typeId) const;  // 0
  virtual std::uint64_t ChangeKey() const;                                               // 0
  virtual UTF8String VersionPersistentId() const;                                        // empty
  virtual IdSet PropertyIds() const;                                                     // empty
};

}  // namespace Ovrin
