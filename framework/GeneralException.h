/*
 * Gives failures tied to no file, such as a bad child index, a type that handlers can catch apart
 * from FileException.
 */
#pragma once

#include "framework/Exception.h"

namespace Ovrin {

class OVRIN_API GeneralException : public Exception {
 public:
  GeneralException() = default;
  explicit GeneralException(UTF8String messageText) : Exception(std::move(messageText)) {}
  ~GeneralException() override;

  std::unique_ptr<Exception> Clone() const override;
};

}  // namespace Ovrin
