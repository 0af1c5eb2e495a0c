#pragma once

#include <cstddef>
#include <string>

namespace Ovrin {

// Normalises one physical line of an OBJ or MTL file in place: one final
// carriage return goes, tabs become blanks, every pair of blanks found
// scanning from the start becomes one blank (so a run of k blanks keeps
// ceil(k/2): files of this kind were written with tab stops and padding, and
// the historical reader halved them), and a line that is not all blanks loses
// the blanks at both ends.
void NormalizeLine(std::string& line);

// The same on a buffer; returns the new length. Linear in the length.
std::size_t NormalizeLine(char* data, std::size_t size) noexcept;

}  // namespace Ovrin
