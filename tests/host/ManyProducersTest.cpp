/*
 * Imports eight generated models at once, each on a thread with a document of its own, and checks
 * that no import disturbs another. The fixture writes the files, Import turns everything a
 * document answers into text, and the test first collects these texts from imports run one after
 * another. It then repeats the imports on eight threads for several rounds and compares text with
 * text. The dump functions write fixed words that the test searches for, so both have to change
 * together.
 */
#include <gtest/gtest.h>

#include <array>
#include <charconv>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <latch>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "HostDocument.h"
#include "framework/Color.h"
#include "framework/EditablePolygon.h"
#include "framework/IMaterialTexture.h"
#include "framework/IPart.h"
#include "framework/IPolygonMesh.h"
#include "framework/IRenderStyle.h"
#include "framework/TextureVertexSet2D.h"

namespace Ovrin::host {
namespace {

// Writes the shortest digits that read back as the same double, whatever the locale: 0.1 gives
// "0.1". 32 characters hold any such result, so the error code is not looked at.
std::string Number(double value) {
  std::array<char, 32> text{};
  const auto result = std::to_chars(text.data(), text.data() + text.size(), value);
  return std::string(text.data(), result.ptr);
}

// Takes the query as a member pointer, so the four colors of a style share this code. A color that
// is not specified gives "-", which differs from any real color, black included.
std::string ColorAnswer(const IRenderStyle& style, IsValueSpecifiedEnum (IRenderStyle::*query)(Color&) const) {
  Color color;
  if ((style.*query)(color) != kValueSpecified) return "-";
  return Number(color.Red()) + "," + Number(color.Green()) + "," + Number(color.Blue());
}

void DumpIndices(std::ostringstream& out, const std::uint32_t* indices, std::uint32_t count) {
  for (std::uint32_t i = 0; i < count; ++i) out << ' ' << indices[i];
}

void DumpMesh(std::ostringstream& out, const IPolygonMesh& mesh) {
  out << "mesh " << mesh.ObjectId().Str() << " \"" << mesh.ObjectName().ToUTF8() << "\" triangles "
      << mesh.AllTriangles();
  UnitTypeEnum unit = kUnitUnknown;
  // -1 marks a mesh without a unit, so that it does not read like one that answers with the
  // initial value.
  out << " unit " << (mesh.LengthUnit(unit) == kValueSpecified ? static_cast<int>(unit) : -1) << '\n';
  for (std::uint32_t i = 0; i < mesh.VertexCount(); ++i) {
    const PolygonVertex v = mesh.VertexAt(i);
    out << "v " << Number(v.X()) << ' ' << Number(v.Y()) << ' ' << Number(v.Z()) << '\n';
  }
  for (std::uint32_t i = 0; i < mesh.NormalCount(); ++i) {
    const Normal n = mesh.NormalAt(i);
    out << "vn " << Number(n.X()) << ' ' << Number(n.Y()) << ' ' << Number(n.Z()) << '\n';
  }
  for (std::uint32_t s = 0; s < mesh.TextureVertexSetCount(); ++s) {
    const TextureVertexSet2D& set = *mesh.TextureVertexSetAt(s);
    for (std::uint32_t i = 0; i < set.VertexCount(); ++i) {
      out << "vt" << s << ' ' << Number(set.VertexAt(i).U()) << ' ' << Number(set.VertexAt(i).V()) << '\n';
    }
  }
  IdSetSet styleSets;
  if (mesh.PolygonStyles(styleSets) == kValueSpecified) {
    for (std::size_t s = 0; s < styleSets.Size(); ++s) {
      out << "styles " << s;
      for (const UTF8String& id : styleSets.At(s).Ids()) out << ' ' << id.Str();
      out << '\n';
    }
  }
  for (std::uint32_t p = 0; p < mesh.PolygonCount(); ++p) {
    const EditablePolygon* polygon = nullptr;
    // A polygon without an answer still gets its line, so the lines after it stay aligned in a
    // comparison.
    if (mesh.PolygonAt(p, polygon) != kValueSpecified || polygon == nullptr) {
      out << "f -\n";
      continue;
    }
    out << 'f';
    DumpIndices(out, polygon->VertexIndices(), polygon->VertexCount());
    // Both slashes are written even when a list is empty: a bare triangle with the first style set
    // reads "f 0 1 2 / / style 0", so normals cannot be taken for texture vertices.
    out << " /";
    if (polygon->HasNormals()) DumpIndices(out, polygon->NormalIndices(), polygon->VertexCount());
    out << " /";
    if (polygon->HasTextureVertices()) DumpIndices(out, polygon->TextureVertexIndices(), polygon->VertexCount());
    std::uint32_t style = 0;
    out << " style " << (mesh.PolygonStyleIndex(p, style) == kValueSpecified ? std::to_string(style) : "-") << '\n';
  }
  for (std::uint32_t s = 0; s < mesh.FaceSegmentCount(); ++s) {
    FaceSegmentInfo segment;
    out << "segment";
    if (mesh.FaceSegmentAt(s, segment) == kValueSpecified) {
      for (const std::uint32_t polygon : segment.PolygonIndices().ToVector()) out << ' ' << polygon;
    }
    out << '\n';
  }
}

void DumpStyle(std::ostringstream& out, const IRenderStyle& style) {
  // The test looks for "style m" at the start of a line, which comes from this word and the
  // material names of MakeLibrary.
  out << "style " << style.ObjectId().Str() << " \"" << style.ObjectName().ToUTF8() << "\"";
  out << " kd " << ColorAnswer(style, &IRenderStyle::DiffuseColor);
  out << " ka " << ColorAnswer(style, &IRenderStyle::AmbientColor);
  out << " ks " << ColorAnswer(style, &IRenderStyle::SpecularColor);
  out << " tf " << ColorAnswer(style, &IRenderStyle::TransmissionColor);
  double value = 0;
  out << " ns " << (style.Shininess(value) == kValueSpecified ? Number(value) : "-");
  out << " d " << (style.Opacity(value) == kValueSpecified ? Number(value) : "-");
  UTF8String texture;
  out << " map " << (style.DiffuseTexture(texture) == kValueSpecified ? texture.Str() : "-") << '\n';
}

void DumpTexture(std::ostringstream& out, const IMaterialTexture& texture) {
  out << "texture " << texture.ObjectId().Str() << " \"" << texture.ObjectName().ToUTF8() << "\"";
  UTF16String path;
  // The query itself sends a message when the image is missing, so dumping a texture adds to the
  // document's events. "image -" is one of the texts the test searches for.
  out << " image " << (texture.ImagePath(path) == kValueSpecified ? path.ToUTF8() : "-");
  ImageTypeEnum type = kImageTypeUnknown;
  out << " type " << (texture.ImageType(type) == kValueSpecified ? static_cast<int>(type) : -1);
  double u = 0;
  double v = 0;
  out << " offset " << (texture.UVOffset(u, v) == kValueSpecified ? Number(u) + "," + Number(v) : "-");
  out << " scale " << (texture.UVScale(u, v) == kValueSpecified ? Number(u) + "," + Number(v) : "-") << '\n';
}

// Everything a host can learn from one import: the tree from the root, every
// style and texture the file names, every event, and the size scan.
std::string DumpImport(Document& document, const UTF16String& path) {
  std::ostringstream out;
  OBJProducer& producer = *document.producer;
  // Throws when the root is not a file; on a worker thread the exception ends up as that file's
  // result.
  const IFile& file = document.File();
  out << "file " << file.ObjectId().Str() << " \"" << file.ObjectName().ToUTF8() << "\"\n";
  for (std::uint64_t c = 0; c < file.ChildCount(); ++c) {
    auto* part = dynamic_cast<IPart*>(producer.Load(file.ChildIdAt(c).Id()));
    if (part == nullptr) {
      out << "part missing\n";
      continue;
    }
    out << "part " << part->ObjectId().Str() << " \"" << part->ObjectName().ToUTF8() << "\"\n";
    for (std::uint64_t m = 0; m < part->ChildCount(); ++m) {
      auto* mesh = dynamic_cast<IPolygonMesh*>(producer.Load(part->ChildIdAt(m).Id()));
      if (mesh == nullptr) {
        // A missing object is written down rather than skipped, so it shows as a difference at its
        // place in the tree.
        out << "mesh missing " << part->ChildIdAt(m).Id().Str() << '\n';
      } else {
        DumpMesh(out, *mesh);
      }
    }
  }
  const IdSet styles = file.StyleSet();
  for (const UTF8String& id : styles.Ids()) {
    auto* style = dynamic_cast<IRenderStyle*>(producer.Load(id));
    if (style == nullptr) {
      out << "style missing " << id.Str() << '\n';
    } else {
      DumpStyle(out, *style);
    }
  }
  const IdSet textures = file.TextureSet();
  for (const UTF8String& id : textures.Ids()) {
    auto* texture = dynamic_cast<IMaterialTexture*>(producer.Load(id));
    if (texture == nullptr) {
      out << "texture missing " << id.Str() << '\n';
    } else {
      DumpTexture(out, *texture);
    }
  }
  // Has to follow the textures: the messages about missing images are sent while DumpTexture asks
  // for their paths, and would be lost from the text if the events came first.
  for (const std::string& message : document.messages) out << "event " << message << '\n';
  // Starts at -1 so that extents left unset show in the text. ModelSize works from the path alone,
  // apart from the document's producer.
  float extents[3] = {-1, -1, -1};
  OBJProducer::ModelSize(path, extents);
  out << "size " << Number(extents[0]) << ' ' << Number(extents[1]) << ' ' << Number(extents[2]) << '\n';
  return out.str();
}

// A small deterministic generator, so that every file differs from the others.
class Sequence {
 public:
  // The multiplication wraps modulo 2^32 and spreads neighboring seeds far apart; adding 1 gives
  // seed 0 a start of 1.
  explicit Sequence(std::uint32_t seed) : state(seed * 2654435761u + 1u) {}
  std::uint32_t Next(std::uint32_t bound) {
    state = state * 1664525u + 1013904223u;
    // The low eight bits are dropped because they repeat quickly in a generator of this kind. The
    // result lies in 0 to bound - 1, and bound must not be 0. With seed 0 the first state is
    // 1015568748, shifted 3967065, so Next(6) gives 3.
    return (state >> 8) % bound;
  }

 private:
  std::uint32_t state;
};

// File k: objects with groups, materials of its own library (images present
// for some, missing for others), all three kinds of face corner, and faces
// naming elements that do not exist. Large files are read by the reader's
// own threads.
std::string MakeModel(std::uint32_t k, std::uint32_t faces) {
  // The file depends only on k and on the order of the draws; an added or moved call to Next
  // changes everything after it.
  Sequence random(k);
  std::ostringstream out;
  out << "mtllib lib" << k << ".mtl\n";
  // Counts of the elements written so far, which the faces need for their one-based indices. The
  // three grow together, so an index good for one kind is good for the others.
  std::uint32_t positions = 0;
  std::uint32_t textures = 0;
  std::uint32_t normals = 0;
  for (std::uint32_t f = 0; f < faces; ++f) {
    // Five object names that return: face 485 opens the name of face 0 again, so an object's faces
    // lie in separate stretches. Groups and materials change at intervals of their own, 31 and 13
    // faces.
    if (f % 97 == 0) out << "o part" << k << '_' << f / 97 % 5 << '\n';
    if (f % 31 == 0) out << "g group" << random.Next(6 + k) << '\n';
    if (f % 13 == 0) out << "usemtl m" << random.Next(5) << '\n';
    const std::uint32_t corners = 3 + random.Next(3);
    for (std::uint32_t c = 0; c < corners; ++c) {
      // Since C++17 a chain of << is evaluated from left to right, so the draws in one statement
      // keep a fixed order.
      out << "v " << random.Next(1000) / 7.0 << ' ' << random.Next(1000) / 11.0 - k << ' ' << f * 0.5 << '\n';
      out << "vt " << random.Next(100) / 100.0 << ' ' << random.Next(100) / 100.0 << '\n';
      out << "vn 0 " << random.Next(2) << " 1\n";
      ++positions;
      ++textures;
      ++normals;
    }
    out << 'f';
    const std::uint32_t form = random.Next(4);
    for (std::uint32_t c = 0; c < corners; ++c) {
      // Each face uses the vertices just written for it: after the first face's four vertices,
      // say, the corners are 4 - 4 + c + 1, that is 1 to 4.
      const std::uint32_t p = positions - corners + c + 1;
      if (form == 0) out << ' ' << p;
      if (form == 1) out << ' ' << p << '/' << textures - corners + c + 1;
      if (form == 2) out << ' ' << p << "//" << normals - corners + c + 1;
      // The cast comes before the minus because negating an unsigned value would wrap. With three
      // corners this counts -3, -2, -1, the same vertices as the absolute form, while the normal
      // stays absolute.
      if (form == 3) out << ' ' << -static_cast<int>(corners - c) << '/' << -static_cast<int>(corners - c) << '/' << p;
    }
    // Faces 5, 216, 427 and so on get one more corner, a bare position 40 beyond those written so
    // far, whatever form the others have.
    if (f % 211 == 5) out << ' ' << positions + 40;  // past the last vertex
    out << '\n';
  }
  return out.str();
}

std::string MakeLibrary(std::uint32_t k) {
  std::ostringstream out;
  for (std::uint32_t m = 0; m < 5; ++m) {
    // k goes into the blue part and the shininess, so equal material names differ between files:
    // m4 of file 3 has Kd 0.8 0.5 0.375 and Ns 403. A style taken from another import would show.
    out << "newmtl m" << m << "\nKd " << m / 5.0 << " 0.5 " << k / 8.0 << "\nNs " << 100 * m + k << '\n';
    // Materials 0, 2 and 4 name an image, the last a JPEG. The fixture writes only the first of
    // them, so each file has two that are missing.
    if (m % 2 == 0) out << "map_Kd -s 2 2 1 image" << k << '_' << m << (m == 4 ? ".jpg" : ".png") << '\n';
  }
  return out.str();
}

class ManyProducers : public ScratchDirectory {
 protected:
  // Also the number of threads and the count of the latch in the test.
  static constexpr std::uint32_t kFiles = 8;
  static constexpr std::uint32_t kRounds = 3;

  struct Input {
    UTF16String path;
    OBJProducerOptions::HierarchyTypeEnum hierarchy;
    UnitTypeEnum unit;
  };

  ManyProducers() {
    const std::array<OBJProducerOptions::HierarchyTypeEnum, 3> hierarchies = {
        OBJProducerOptions::kNoHierarchy, OBJProducerOptions::kGroupHierarchy, OBJProducerOptions::kObjectHierarchy};
    for (std::uint32_t k = 0; k < kFiles; ++k) {
      const std::string name = "model" + std::to_string(k) + ".obj";
      // Two files of over 1 MiB, which the reader splits between threads.
      Write(name, MakeModel(k, k < 2 ? 6000 : 300 + 150 * k));
      // The name has to match the mtllib line that MakeModel writes for the same k.
      Write("lib" + std::to_string(k) + ".mtl", MakeLibrary(k));
      // The content need not be an image, as the dump asks only for path, type and texture
      // placement and never for pixels.
      Write("image" + std::to_string(k) + "_0.png", "PNG");
      // Three hierarchies against four units: over eight files no pair of the two comes twice, so
      // options mixed up between imports change the text.
      inputs.push_back({PathOf(name), hierarchies[k % 3], static_cast<UnitTypeEnum>(k % 4)});
    }
  }

  // Runs on several threads at once. It changes only its own document and text and just reads the
  // input, so it needs no lock.
  std::string Import(const Input& input) const {
    Document document(input.path, input.hierarchy, input.unit);
    document.Begin();
    std::string dump = DumpImport(document, input.path);
    // Every mesh released before the producer goes, as a converting host does.
    IFile& file = document.File();
    // Null for a file without children, in which case the loop below does nothing.
    auto* part =
        file.ChildCount() == 0 ? nullptr : dynamic_cast<IPart*>(document.producer->Load(file.ChildIdAt(0).Id()));
    for (std::uint64_t m = 0; part != nullptr && m < part->ChildCount(); ++m) {
      document.producer->Dispose(part->ChildIdAt(m).Id());
      // The part goes on answering for its children after their meshes are disposed; a mesh that
      // still loads leaves this line in the text.
      if (document.producer->Load(part->ChildIdAt(m).Id()) != nullptr) dump += "not disposed\n";
    }
    document.producer->EndProcess();
    return dump;
  }

  // Filled by the constructor and only read afterwards, which lets the threads share it.
  std::vector<Input> inputs;
};

// The first line where two dumps part, for a readable failure.
std::string FirstDifference(const std::string& expected, const std::string& actual) {
  std::istringstream e(expected);
  std::istringstream a(actual);
  std::string expectedLine;
  std::string actualLine;
  for (std::size_t line = 1;; ++line) {
    const bool moreExpected = static_cast<bool>(std::getline(e, expectedLine));
    const bool moreActual = static_cast<bool>(std::getline(a, actualLine));
    if (!moreExpected && !moreActual) return "";
    if (!moreExpected || !moreActual || expectedLine != actualLine) {
      return "line " + std::to_string(line) + ": expected \"" + (moreExpected ? expectedLine : "<end>") + "\", got \"" +
             (moreActual ? actualLine : "<end>") + "\"";
    }
  }
}

TEST_F(ManyProducers, EightFilesOnEightThreadsGiveTheTreesOfSingleThreadedImports) {
  std::vector<std::string> expected;
  // The reference comes from the same Import, run one file at a time on the test's own thread.
  for (const Input& input : inputs) expected.push_back(Import(input));
  for (std::uint32_t k = 0; k < kFiles; ++k) {
    SCOPED_TRACE(k);
    // The fixture is rich enough to show a mix-up: meshes, styles, textures
    // present and missing, and so events.
    EXPECT_NE(expected[k].find("\nmesh "), std::string::npos);
    EXPECT_NE(expected[k].find("\nstyle m"), std::string::npos);
    EXPECT_NE(expected[k].find("image -"), std::string::npos);
    EXPECT_NE(expected[k].find("\nevent "), std::string::npos);
    for (std::uint32_t other = 0; other < k; ++other) EXPECT_NE(expected[k], expected[other]);
  }
  for (const char* large : {"model0.obj", "model1.obj"}) {
    // Keeps the two large models above 1 MiB if the generator is ever changed.
    EXPECT_GT(std::filesystem::file_size(Directory() / large), std::uintmax_t{1} << 20) << large;
  }

  for (std::uint32_t round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    // One slot per file, sized before the threads start: each thread writes a different element
    // and the vector never moves.
    std::vector<std::string> actual(kFiles);
    // The count has to equal the number of threads started, or those waiting would never go on. It
    // releases them together, so that the imports overlap.
    std::latch start(kFiles);
    std::vector<std::thread> threads;
    for (std::uint32_t t = 0; t < kFiles; ++t) {
      // Each round gives each thread another file.
      const std::uint32_t k = (t + round) % kFiles;
      // k is captured by value because it ends with this pass of the loop; what is captured by
      // reference lives until after the join.
      threads.emplace_back([&, k] {
        start.arrive_and_wait();
        try {
          actual[k] = Import(inputs[k]);
        } catch (const std::exception& e) {
          // An exception leaving a thread would end the whole program, so it becomes the result
          // and fails the comparison with its text.
          actual[k] = std::string("exception: ") + e.what();
        }
      });
    }
    // The results may be read only after all threads are joined, which also keeps the latch alive
    // for as long as it is used.
    for (std::thread& thread : threads) thread.join();
    for (std::uint32_t k = 0; k < kFiles; ++k) {
      // Shows only the first differing line, since the full texts of the large files would bury
      // the report.
      EXPECT_EQ(FirstDifference(expected[k], actual[k]), "") << "file " << k;
    }
  }
}

}  // namespace
}  // namespace Ovrin::host
