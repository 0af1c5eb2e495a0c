#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace Ovrin {

class WorkThreads;

// Which lists of the model's faces may go back to the system as soon as the
// mesh that reads them is made, so that the faces and the new polygons never
// peak together: per list, 1 when it is one run of the file's faces, all below
// faceCount, of which no other list reads any. Each list is strictly
// ascending, as OBJFaceIndices are, so that a run shows by its ends. The
// lists that are no runs are looked at in pieces at once on the threads; the
// serial part costs in the number of lists, not of faces.
std::vector<std::uint8_t> ListsReadOnce(std::span<const std::span<const std::int32_t>> lists, std::size_t faceCount,
                                        WorkThreads& threads);

}  // namespace Ovrin
