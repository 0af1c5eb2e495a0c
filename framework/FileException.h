#pragma once

#include <cstdint>

#include "framework/Exception.h"
#include "framework/UTF16String.h"

namespace Ovrin {

// A failure tied to one file. Error codes used by producers: 5, the file is empty.
class OVRIN_API FileException : public Exception {
 public:
  FileException() = default;
  explicit FileException(UTF8String messageText) : Exception(std::move(messageText)) {}
  ~FileException() override;

  const UTF16String& FileName() const noexcept { return fileName; }
  void SetFileName(const UTF16String& name) { fileName = name; }
  std::int32_t ErrorCode() const noexcept { return errorCode; }
  void SetErrorCode(std::int32_t code) noexcept { errorCode = code; }

  std::unique_ptr<Exception> Clone() const override;

 private:
  UTF16String fileName;
  std::int32_t errorCode = 0;
};

}  // namespace Ovrin
