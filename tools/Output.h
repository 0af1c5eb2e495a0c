#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace Ovrin {

// Buffered output to a file descriptor that remembers its first failure: a
// failed or short write (a full disk, a closed reader) is reported by the
// tool instead of being lost. Also the output stream of the JSON writer.
class Output {
 public:
  using Ch = char;

  explicit Output(int fileDescriptor);
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  ~Output();

  void Put(char c) {
    if (used == buffer.size()) Drain();
    buffer[used++] = c;
  }
  // Room for count characters to be put unchecked.
  void Reserve(std::size_t count) {
    if (buffer.size() - used < count) Grow(count);
  }
  void PutUnsafe(char c) { buffer[used++] = c; }
  void Write(std::string_view text) {
    if (buffer.size() - used >= text.size()) {
      std::memcpy(buffer.data() + used, text.data(), text.size());
      used += text.size();
    } else {
      WriteLong(text);
    }
  }
  // Writes out what is buffered.
  void Flush();

  // Empty while every write succeeded, otherwise why the first failed.
  const std::string& Failure() const noexcept { return failure; }

 private:
  void Drain();
  void Grow(std::size_t count);
  void WriteLong(std::string_view text);

  int descriptor;
  std::vector<char> buffer;
  std::size_t used = 0;
  std::string failure;
};

// The JSON writer reserves room before it puts a number or a string: found
// by argument-dependent lookup in place of its checked defaults.
inline void PutReserve(Output& out, std::size_t count) { out.Reserve(count); }
inline void PutUnsafe(Output& out, char c) { out.PutUnsafe(c); }

}  // namespace Ovrin
