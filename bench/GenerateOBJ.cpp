// Writes a large OBJ file shaped like an exported CAD or game model, with its
// material library and placeholder images beside it:
//   generate_obj --size-mb 200 --output /tmp/model.obj [--seed N]
//   generate_obj --triangle-groups 200000 --output /tmp/groups.obj
//   generate_obj --size-mb 48 --band-rows 1 --output /tmp/cad.obj
// The model is a run of objects, each a bent grid of vertices with texture
// coordinates and normals, split into groups, using a few materials; half of
// the objects have quads, half triangles, all written as "f v/vt/vn".
// Numbers have six decimals, as exporters write them. Deterministic per seed.
// A group is a band of 10 rows of an object's grid, or of --band-rows N.
// With --triangle-groups N the model is instead N groups of one triangle
// each, over vertices of their own, with a material per group: the shape of a
// CAD assembly exported part by part, where the cost per group dominates.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <string_view>

namespace {

// Collects output in a 1 MiB buffer and passes it on in large writes. It does not own the FILE:
// the caller closes it, and must do so after the Writer is destroyed, since the destructor writes
// what is left in the buffer.
class Writer {
 public:
  explicit Writer(std::FILE* f) : file(f) {}
  ~Writer() { Flush(); }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // The text must fit in kSize bytes, because Reserve empties the buffer but never enlarges it.
  void Text(std::string_view text) {
    Reserve(text.size());
    std::memcpy(buffer.get() + used, text.data(), text.size());
    used += text.size();
  }
  void Fixed(double value) {
    // Room for the space, a sign, the point, six decimals and up to 23 digits before the point.
    // Coordinates here stay below about 511 in size, so they need far less.
    Reserve(32);
    buffer[used++] = ' ';
    used = static_cast<std::size_t>(
        std::to_chars(buffer.get() + used, buffer.get() + kSize, value, std::chars_format::fixed, 6).ptr -
        buffer.get());
  }
  // Adds no space in front, unlike Fixed, so a number can be joined to a name as in "part_12". A
  // 64-bit long takes at most 20 characters.
  void Index(long value) {
    Reserve(24);
    used = static_cast<std::size_t>(std::to_chars(buffer.get() + used, buffer.get() + kSize, value).ptr - buffer.get());
  }
  void Char(char c) {
    Reserve(1);
    buffer[used++] = c;
  }
  // Counts the bytes still in the buffer too, so the size loop in main sees progress before
  // anything is flushed.
  std::size_t Written() const noexcept { return flushed + used; }

 private:
  void Reserve(std::size_t n) {
    if (used + n > kSize) {
      Flush();
    }
  }
  void Flush() {
    // A short write ends the process, since a truncated model would be useless and the destructor,
    // which also comes here, has no way to return an error.
    if (used != 0 && std::fwrite(buffer.get(), 1, used, file) != used) {
      std::perror("write");
      std::exit(1);
    }
    flushed += used;
    used = 0;
  }

  static constexpr std::size_t kSize = std::size_t{1} << 20;
  std::FILE* file;
  std::unique_ptr<char[]> buffer = std::make_unique<char[]>(kSize);
  std::size_t used = 0;
  std::size_t flushed = 0;
};

// Ties the library to the models: WriteMaterials defines material_0 to material_7, and the usemtl
// numbers are taken modulo this count so that they name a defined material.
constexpr int kMaterials = 8;

void WriteMaterials(const std::filesystem::path& directory, const std::string& library) {
  std::FILE* mtl = std::fopen((directory / library).c_str(), "wb");
  if (mtl == nullptr) {
    std::perror("material library");
    std::exit(1);
  }
  for (int m = 0; m < kMaterials; ++m) {
    // The colour changes with the number and stays within 0 to 1: material 0 gets 0.1 0.8 0.3 and
    // material 7 gets 0.8 0.45 0.3.
    std::fprintf(mtl,
                 "newmtl material_%d\nNs 96.078431\nKa 1.000000 1.000000 1.000000\n"
                 "Kd %.6f %.6f %.6f\nKs 0.500000 0.500000 0.500000\nd 1.000000\nillum 2\n",
                 m, 0.1 + 0.1 * m, 0.8 - 0.05 * m, 0.3);
    // Materials 0, 2, 4 and 6 have a texture, the others colour alone.
    if (m % 2 == 0) {
      const std::string image = "texture_" + std::to_string(m) + ".png";
      std::fprintf(mtl, "map_Kd -s 1 1 1 %s\n", image.c_str());
      if (std::FILE* png = std::fopen((directory / image).c_str(), "wb")) {
        // Just the eight-byte PNG signature, so the file exists under its name but holds no
        // picture.
        std::fputs("\x89PNG\r\n\x1a\n", png);
        std::fclose(png);
      }
    }
    std::fputs("\n", mtl);
  }
  std::fclose(mtl);
}

void WriteTriangleGroups(Writer& out, const std::string& library, long groups) {
  out.Text("# Generated model of one-triangle groups\nmtllib ");
  out.Text(library);
  out.Text("\n");
  for (long g = 0; g < groups; ++g) {
    // Lays the triangles out in rows of 1000: group 2345 starts at x 345, z 2.
    const long x = g % 1000;
    const long z = g / 1000;
    out.Text("g part_");
    out.Index(g);
    out.Text("\nusemtl material_");
    out.Index(g % kMaterials);
    out.Char('\n');
    const long corners[3][3] = {{x, 0, z}, {x + 1, 0, z}, {x, 1, z + 1}};
    for (const auto& corner : corners) {
      out.Text("v");
      for (const long c : corner) {
        out.Char(' ');
        out.Index(c);
      }
      out.Char('\n');
    }
    // Negative indices count back from the latest vertex, so -3 is the first of the three just
    // written and no running count is needed.
    out.Text("f -3 -2 -1\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  double sizeMb = 200;
  std::string output;
  unsigned seed = 1;
  long triangleGroups = 0;
  int bandRows = 10;
  // Options are read in pairs. A last option without a value is ignored, and an unknown one is
  // skipped together with its value.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view option = argv[i];
    const std::string_view value = argv[i + 1];
    if (option == "--size-mb") {
      // from_chars leaves the variable alone when it finds no number, so the default stays. It
      // also stops at the first character that does not fit, so "48x" reads as 48.
      std::from_chars(value.data(), value.data() + value.size(), sizeMb);
    } else if (option == "--output") {
      output = value;
    } else if (option == "--triangle-groups") {
      std::from_chars(value.data(), value.data() + value.size(), triangleGroups);
    } else if (option == "--band-rows") {
      std::from_chars(value.data(), value.data() + value.size(), bandRows);
    } else if (option == "--seed") {
      std::from_chars(value.data(), value.data() + value.size(), seed);
    }
  }
  if (output.empty() || sizeMb <= 0 || triangleGroups < 0 || bandRows <= 0) {
    std::fprintf(stderr, "usage: %s (--size-mb N [--band-rows N] | --triangle-groups N) --output FILE.obj [--seed N]\n",
                 argv[0]);
    return 2;
  }
  const std::filesystem::path path(output);
  // The bare file name goes into the mtllib line, which works because the library is written to
  // the same directory as the model.
  const std::string library = path.stem().string() + ".mtl";
  const std::filesystem::path directory = path.has_parent_path() ? path.parent_path() : ".";
  WriteMaterials(directory, library);

  std::FILE* file = std::fopen(output.c_str(), "wb");
  if (file == nullptr) {
    std::perror(output.c_str());
    return 1;
  }
  if (triangleGroups > 0) {
    {
      // The inner block destroys the Writer, and so flushes it, before fclose.
      Writer out(file);
      WriteTriangleGroups(out, library, triangleGroups);
    }
    // stdio may still hold bytes at this point, so a full disk can first show up as a failed
    // close.
    if (std::fclose(file) != 0) {
      std::perror(output.c_str());
      return 1;
    }
    return 0;
  }
  // Megabytes are decimal here: 200 means 200,000,000 bytes.
  const std::size_t target = static_cast<std::size_t>(sizeMb * 1e6);
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> jitter(-0.01, 0.01);
  long vertices = 0;  // written so far, for the 1-based indices of faces
  {
    Writer out(file);
    out.Text("# Generated model for reader benchmarks\nmtllib ");
    out.Text(library);
    out.Text("\n");
    // The size is checked between objects, so the last one is always complete and the file ends
    // somewhat above the target.
    for (int object = 0; out.Written() < target; ++object) {
      // From 40 to 99 columns and 20 to 59 rows. Both stay above 1, which the divisions by columns
      // - 1 and rows - 1 below rely on.
      const int columns = 40 + static_cast<int>(random() % 60);
      const int rows = 20 + static_cast<int>(random() % 40);
      const bool quads = object % 2 == 0;
      const double ox = static_cast<double>(random() % 1000) - 500.0;
      const double oz = static_cast<double>(random() % 1000) - 500.0;
      out.Text("o part_");
      out.Index(object);
      out.Char('\n');
      // An object writes equally many v, vt and vn lines, so a single number serves as all three
      // indices of a corner.
      const long first = vertices + 1;
      for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
          // The grid bends around a circle of radius 10. With 99 columns the last angle is 4.9
          // radians, short of a full turn.
          const double angle = 0.05 * c;
          out.Text("v");
          out.Fixed(ox + 10.0 * std::cos(angle) + jitter(random));
          out.Fixed(0.5 * r + jitter(random));
          out.Fixed(oz + 10.0 * std::sin(angle) + jitter(random));
          out.Char('\n');
        }
      }
      for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
          out.Text("vt");
          out.Fixed(static_cast<double>(c) / (columns - 1));
          out.Fixed(static_cast<double>(r) / (rows - 1));
          out.Char('\n');
        }
      }
      for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
          const double angle = 0.05 * c;
          out.Text("vn");
          // The outward direction of the bend without the jitter, which has length 1 by
          // construction.
          out.Fixed(std::cos(angle));
          out.Fixed(0.0);
          out.Fixed(std::sin(angle));
          out.Char('\n');
        }
      }
      vertices += static_cast<long>(rows) * columns;
      for (int r = 0; r + 1 < rows; ++r) {
        // A new group starts at each multiple of bandRows: 25 rows of vertices make 24 rows of
        // faces, with groups at rows 0, 10 and 20.
        if (r % bandRows == 0) {
          out.Text("g part_");
          out.Index(object);
          out.Text("_band_");
          out.Index(r / bandRows);
          out.Text("\nusemtl material_");
          out.Index(static_cast<long>((object + r / bandRows) % kMaterials));
          out.Text("\ns 1\n");
        }
        for (int c = 0; c + 1 < columns; ++c) {
          // Walks around one grid cell. With first 1, 40 columns, r 1 and c 2, the corners are 43,
          // 44, 84 and 83.
          const long a = first + static_cast<long>(r) * columns + c;
          const long corners[4] = {a, a + 1, a + 1 + columns, a + columns};
          const auto corner = [&](long v) {
            out.Char(' ');
            out.Index(v);
            out.Char('/');
            out.Index(v);
            out.Char('/');
            out.Index(v);
          };
          if (quads) {
            out.Text("f");
            for (long v : corners) {
              corner(v);
            }
            out.Char('\n');
          } else {
            out.Text("f");
            // Splits the cell along the diagonal from corner 0 to corner 2, keeping the same
            // winding in both triangles.
            corner(corners[0]);
            corner(corners[1]);
            corner(corners[2]);
            out.Text("\nf");
            corner(corners[0]);
            corner(corners[2]);
            corner(corners[3]);
            out.Char('\n');
          }
        }
      }
    }
  }
  if (std::fclose(file) != 0) {
    std::perror(output.c_str());
    return 1;
  }
  return 0;
}
