/*
 * Each read goes through Prepare, which skips white space and refuses once eof or fail is set,
 * then takes characters from position and sets eof when none remain. A word that ends exactly at
 * the end of the text is still read, but the next read fails until Seek clears eof.
 */
#include "text/WordStream.h"

#include "text/NumberScan.h"

namespace Ovrin {

bool WordStream::Prepare() noexcept {
  if (!Good()) {
    fail = true;
    return false;
  }
  while (position != text.size() && IsCSpace(text[position])) {
    ++position;
  }
  if (position == text.size()) {
    eof = true;
    fail = true;
    return false;
  }
  return true;
}

void WordStream::Seek(std::size_t newPosition) noexcept {
  eof = false;
  // An offset equal to the text's size is accepted. A stream that has failed stays failed, since
  // eof alone was cleared.
  if (fail || newPosition > text.size()) {
    fail = true;
    return;
  }
  position = newPosition;
}

bool WordStream::ReadWord(std::string_view& word) noexcept {
  if (!Prepare()) {
    return false;
  }
  const std::size_t start = position;
  while (position != text.size() && !IsCSpace(text[position])) {
    ++position;
  }
  eof = position == text.size();
  word = text.substr(start, position - start);
  return true;
}

bool WordStream::ReadDouble(double& value) noexcept {
  if (!Prepare()) {
    return false;
  }
  const DoubleScan scan = ScanStreamDouble(text.substr(position));
  position += scan.used;
  eof = position == text.size();
  value = scan.value;
  fail = scan.status != ScanStatus::kOk;
  return !fail;
}

bool WordStream::ReadFloat(float& value) noexcept {
  if (!Prepare()) {
    return false;
  }
  const FloatScan scan = ScanStreamFloat(text.substr(position));
  position += scan.used;
  eof = position == text.size();
  value = scan.value;
  fail = scan.status != ScanStatus::kOk;
  return !fail;
}

}  // namespace Ovrin
