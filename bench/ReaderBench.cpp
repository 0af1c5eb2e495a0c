// One timed read of an OBJ file in this process, then its peak resident
// memory: run each mode in a process of its own (bench/run-reader-bench.sh
// does, several times, and prints medians).
//   reader_bench MODE FILE
// Modes:
//   ovrin          OBJFileReader::Read, groups and objects ignored
//   ovrin-objects  OBJFileReader::Read keeping groups and objects
//   tinyobjloader  tinyobj::LoadObj, no triangulation (single-threaded)
//   fromchars      a minimal exact parse: std::from_chars on every number
//   read           read(2) of the file in 1 MiB blocks, nothing else
// Prints: mode, seconds, file bytes, peak RSS in KiB, CPU seconds of the
// process, and a summary of what was read so that the modes can be checked
// against each other.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <tiny_obj_loader.h>

#include "framework/UTF16String.h"
#include "objects/OBJLibraryTable.h"
#include "reader/OBJFileReader.h"

namespace {

using Clock = std::chrono::steady_clock;

// Filled differently by each mode. The three parsing modes set the counts, while ReadOnly leaves
// them at 0. The checksum is the last position's x in the two library modes, the sum of the parsed
// numbers in ParseEveryNumber and a sum of block-end bytes in ReadOnly, so it can only be matched
// between modes that compute it the same way.
struct Outcome {
  std::size_t positions = 0;
  std::size_t faces = 0;
  std::size_t corners = 0;
  double checksum = 0;
};

// The library table is declared before the reader that gets its address, so it is destroyed after
// it. A failed read exits with 1 and prints no result line, and ModelData is dereferenced only
// once Read has succeeded.
Outcome ReadOvrin(const std::string& path, Ovrin::OBJReadScope scope) {
  Ovrin::OBJLibraryTable libraries;
  Ovrin::OBJFileReader reader(scope, &libraries);
  if (!reader.Read(Ovrin::UTF16String::FromUTF8(path))) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    std::exit(1);
  }
  const Ovrin::OBJModelData& model = *reader.ModelData();
  Outcome outcome{model.positions.size(), model.faces.size(), model.faces.CornerCount(), 0};
  // back() needs an element, so a file without positions keeps the checksum at 0.
  if (!model.positions.empty()) {
    outcome.checksum = model.positions.back().X();
  }
  return outcome;
}

Outcome ReadTinyobjloader(const std::string& path) {
  tinyobj::attrib_t attrib;
  std::vector<tinyobj::shape_t> shapes;
  std::vector<tinyobj::material_t> materials;
  std::string warn;
  std::string err;
  const std::string directory = std::filesystem::path(path).parent_path().string() + "/";
  if (!tinyobj::LoadObj(&attrib, &shapes, &materials, &warn, &err, path.c_str(), directory.c_str(),
                        /*triangulate=*/false)) {
    std::fprintf(stderr, "tinyobjloader: %s\n", err.c_str());
    std::exit(1);
  }
  Outcome outcome;
  // The vertices are one flat array of x, y, z: 9 values are 3 positions, and the last x then sits
  // at index 9 - 3 = 6.
  outcome.positions = attrib.vertices.size() / 3;
  for (const tinyobj::shape_t& shape : shapes) {
    outcome.faces += shape.mesh.num_face_vertices.size();
    outcome.corners += shape.mesh.indices.size();
  }
  if (!attrib.vertices.empty()) {
    outcome.checksum = static_cast<double>(attrib.vertices[attrib.vertices.size() - 3]);
  }
  return outcome;
}

// Calls back with every line of the file, read in 1 MiB blocks.
template <class Line>
void ForEachLine(const std::string& path, Line&& line) {
  // Each view handed to the callback points into the buffer and lacks the newline. It holds only
  // during that call, because later reads move or reallocate the bytes.
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) {
    std::perror(path.c_str());
    std::exit(1);
  }
  constexpr std::size_t kBlock = std::size_t{1} << 20;
  std::vector<char> buffer(2 * kBlock);
  std::size_t kept = 0;
  for (;;) {
    // The unfinished line at the front must leave room for a whole block. With 1.5 MiB kept in the
    // 2 MiB buffer only 0.5 MiB is free, so it doubles to 4 MiB; a line of any length therefore
    // stays contiguous.
    if (buffer.size() - kept < kBlock) {
      buffer.resize(buffer.size() * 2);
    }
    const ssize_t n = ::read(fd, buffer.data() + kept, kBlock);
    // When read returns 0 or less, end is just the kept bytes, and the code below can still
    // deliver a last line that has no newline.
    const std::size_t end = kept + static_cast<std::size_t>(n > 0 ? n : 0);
    std::size_t start = 0;
    for (;;) {
      const void* found = std::memchr(buffer.data() + start, '\n', end - start);
      if (found == nullptr) {
        break;
      }
      const std::size_t stop = static_cast<std::size_t>(static_cast<const char*>(found) - buffer.data());
      line(std::string_view(buffer.data() + start, stop - start));
      start = stop + 1;
    }
    if (n <= 0) {
      if (start != end) {
        line(std::string_view(buffer.data() + start, end - start));
      }
      break;
    }
    // Source and target can overlap when the unfinished line is long, hence memmove and not
    // memcpy.
    std::memmove(buffer.data(), buffer.data() + start, end - start);
    kept = end - start;
  }
  ::close(fd);
}

Outcome ParseEveryNumber(const std::string& path) {
  Outcome outcome;
  ForEachLine(path, [&](std::string_view line) {
    const char* p = line.data();
    const char* const end = p + line.size();
    // At least three characters are required, so skipping 2 for "v " or 3 for "vn " and "vt "
    // cannot take p past end.
    if (line.size() > 2 && line[0] == 'v') {
      if (line[1] == ' ') {
        ++outcome.positions;
      }
      p += line[1] == ' ' ? 2 : 3;
      while (p < end) {
        // from_chars does not skip leading blanks itself. The first thing that is no number ends
        // the line.
        while (p < end && *p == ' ') {
          ++p;
        }
        double value = 0;
        const auto parsed = std::from_chars(p, end, value);
        if (parsed.ec != std::errc()) {
          break;
        }
        outcome.checksum += value;
        p = parsed.ptr;
      }
    } else if (line.size() > 2 && line[0] == 'f') {
      ++outcome.faces;
      p += 2;
      while (p < end) {
        int value = 0;
        const auto parsed = std::from_chars(p, end, value);
        if (parsed.ec != std::errc()) {
          ++p;
          continue;
        }
        // A corner is counted at its last number, the one followed by a space or the line's end.
        // In "1/2/3" the 1 and the 2 stop at a slash, which the failed parse then steps over, and
        // only the 3 counts.
        if (parsed.ptr == end || *parsed.ptr == ' ') {
          ++outcome.corners;
        }
        outcome.checksum += value;
        p = parsed.ptr;
      }
    }
  });
  return outcome;
}

Outcome ReadOnly(const std::string& path) {
  Outcome outcome;
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) {
    std::perror(path.c_str());
    std::exit(1);
  }
  const auto buffer = std::make_unique<char[]>(std::size_t{1} << 20);
  for (ssize_t n; (n = ::read(fd, buffer.get(), std::size_t{1} << 20)) > 0;) {
    // Takes one byte per block, the last one read, so that the loop does next to no work beyond
    // the reads.
    outcome.checksum += buffer[static_cast<std::size_t>(n) - 1];
  }
  ::close(fd);
  return outcome;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s ovrin|ovrin-objects|tinyobjloader|fromchars|read FILE\n", argv[0]);
    return 2;
  }
  const std::string mode = argv[1];
  const std::string path = argv[2];
  const auto start = Clock::now();
  Outcome outcome;
  if (mode == "ovrin") {
    outcome = ReadOvrin(path, Ovrin::OBJReadScope::kWholeFile);
  } else if (mode == "ovrin-objects") {
    outcome = ReadOvrin(path, Ovrin::OBJReadScope::kObjects);
  } else if (mode == "tinyobjloader") {
    outcome = ReadTinyobjloader(path);
  } else if (mode == "fromchars") {
    outcome = ParseEveryNumber(path);
  } else if (mode == "read") {
    outcome = ReadOnly(path);
  } else {
    std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
    return 2;
  }
  // The readers' local data is destroyed before they return, so the time includes freeing the
  // model. The peak memory is a high-water mark and is not lowered by that.
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  struct rusage usage;
  ::getrusage(RUSAGE_SELF, &usage);
  // Seconds and microseconds are summed apart: 1 s 600000 µs of user time and 0 s 700000 µs of
  // system time give 1 + 1.3 = 2.3. Threads running in parallel can push this above the wall time.
  const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
  std::printf("%s %.6f %ju %ld cpu=%.3f positions=%zu faces=%zu corners=%zu checksum=%.6g\n", mode.c_str(), seconds,
              static_cast<std::uintmax_t>(std::filesystem::file_size(path)), usage.ru_maxrss, cpu, outcome.positions,
              outcome.faces, outcome.corners, outcome.checksum);
  return 0;
}
