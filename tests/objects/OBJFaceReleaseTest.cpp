#include "objects/OBJFaceRelease.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace Ovrin {
namespace {

using Faces = std::vector<std::int32_t>;

// Faces go back to the system early only when one mesh reads them and they
// are one run of the file's: a release with another reader left would hand
// that mesh zeros.
TEST(OBJFaceRelease, ReadOnceOnlyForARunThatOneMeshReads) {
  OBJFaceRelease release(10);
  release.ExpectReader(Faces{0, 1, 2});
  release.ExpectReader(Faces{3, 4});
  release.ExpectReader(Faces{4, 5});
  release.ExpectReader(Faces{7, 6});
  release.ExpectReader(Faces{8, 12});
  struct Case {
    Faces faces;
    bool once;
    const char* why;
  };
  const std::vector<Case> cases = {
      {{0, 1, 2}, true, "one reader, one run"},
      {{1, 2}, true, "part of it"},
      {{3, 4}, false, "face 4 has another reader"},
      {{7, 6}, false, "not in file order"},
      {{8, 12}, false, "an index past the faces"},
      {{9}, false, "no reader expected"},
      {{}, false, "nothing"},
      {{-1, 0}, false, "a negative index"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(release.ReadOnce(c.faces), c.once);
  }
}

}  // namespace
}  // namespace Ovrin
