/*
 * Runs the producer on a small model written to a temporary directory and inspects what it serves
 * by identifier. After BeginProcess the root identifier loads the file object, whose children are
 * parts, whose children are meshes; styles and textures hang off the file. The tests share one set
 * of options and one event manager, whose listener gathers message texts for later comparison.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "framework/Event.h"
#include "framework/EventManager.h"
#include "framework/FilterOptions.h"
#include "framework/GeneralException.h"
#include "framework/IFile.h"
#include "framework/IMaterialTexture.h"
#include "framework/IPart.h"
#include "framework/IPolygonMesh.h"
#include "producer/OBJProducer.h"
#include "tests/support/TemporaryDirectory.h"

namespace Ovrin {
namespace {

namespace fs = std::filesystem;

// Two groups, each with a face; the second uses a material whose image is
// missing.
const char* const kModel =
    "mtllib paint.mtl\n"
    "v 0 0 0\nv 1 0 0\nv 0 1 0\n"
    "g left\nf 1 2 3\n"
    "g right\nusemtl red\nf 3 2 1\n";
const char* const kLibrary = "newmtl red\nKd 1 0 0\nmap_Kd lost.png\n";

class OBJProducerTest : public ::testing::Test {
 protected:
  OBJProducerTest() : directory(temporary.Path()) {
    // Each stream is a temporary, destroyed at the end of its statement, so both files are flushed
    // and closed before a test reads them.
    std::ofstream(directory / "Model.obj") << kModel;
    std::ofstream(directory / "paint.mtl") << kLibrary;
    events.AddListener([this](const Event& event) { messages.push_back(event.Message().Str()); });
  }
  UTF16String PathOf(const char* name) const { return UTF16String::FromUTF8((directory / name).string()); }
  // Null stands both for an identifier that loads nothing and for an object of another type, so a
  // non-null result checks presence and interface at once.
  template <typename T>
  T* LoadAs(OBJProducer& producer, const UTF8String& id) {
    return dynamic_cast<T*>(producer.Load(id));
  }

  // Must stay declared before directory, which the constructor initializes from it; members are
  // initialized in declaration order.
  TestSupport::TemporaryDirectory temporary;
  fs::path directory;
  OBJProducerOptions options;
  EventManager events;
  std::vector<std::string> messages;
};

TEST_F(OBJProducerTest, FreshProducerHasNoRootAndServesNothing) {
  OBJProducer producer(PathOf("Model.obj"), &options);
  // Written out instead of EXPECT_THROW because the text of the exception is compared as well.
  try {
    producer.RootObjectId();
    ADD_FAILURE() << "no exception";
  } catch (const GeneralException& e) {
    EXPECT_STREQ(e.what(), "Could not find the root object id.");
  }
  EXPECT_EQ(producer.Load("model.obj"), nullptr);
  EXPECT_EQ(producer.LoadUniverse(), nullptr);
  EXPECT_EQ(producer.WorkdataForAnalytics(), nullptr);
}

TEST_F(OBJProducerTest, MissingFileGivesARootWithoutChildren) {
  // The mixed case shows that the root identifier is the file name in lower case: "Absent.OBJ"
  // becomes "absent.obj". A file that cannot be found raises neither an exception nor an event.
  OBJProducer producer(PathOf("Absent.OBJ"), &options);
  producer.BeginProcess(IdSet(), nullptr, &events);
  producer.EndProcess();
  EXPECT_EQ(producer.RootObjectId().Id(), UTF8String("absent.obj"));
  auto* file = LoadAs<IFile>(producer, "absent.obj");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->ChildCount(), 0u);
  EXPECT_TRUE(messages.empty());
}

TEST_F(OBJProducerTest, RunProducesTheSameTreeWhateverIdentifiersAndFilterAreGiven) {
  options.SetRespectHierarchy(OBJProducerOptions::kGroupHierarchy);
  IdSet wanted;
  wanted.AddWithUniquenessCheck("Mesh.left");
  FilterOptions filter;
  filter.excludedIds.AddWithUniquenessCheck("Mesh.right");

  std::vector<std::vector<std::string>> trees;
  // The first pass asks for nothing in particular; the second names only Mesh.left and excludes
  // Mesh.right. Both passes must list both meshes.
  for (const bool restricted : {false, true}) {
    OBJProducer producer(PathOf("Model.obj"), &options);
    producer.BeginProcess(restricted ? wanted : IdSet(), restricted ? &filter : nullptr, &events);
    std::vector<std::string> tree{producer.RootObjectId().Id().Str()};
    auto* file = LoadAs<IFile>(producer, producer.RootObjectId().Id());
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(file->ChildCount(), 1u);
    auto* part = LoadAs<IPart>(producer, file->ChildIdAt(0).Id());
    ASSERT_NE(part, nullptr);
    tree.push_back(part->ObjectId().Str());
    for (std::uint64_t i = 0; i < part->ChildCount(); ++i) {
      ASSERT_NE(LoadAs<IPolygonMesh>(producer, part->ChildIdAt(i).Id()), nullptr);
      tree.push_back(part->ChildIdAt(i).Id().Str());
    }
    // Held in a named variable so that the set outlives the loop; a temporary inside the range
    // expression could be gone before the first iteration.
    const IdSet styles = file->StyleSet();
    for (const UTF8String& id : styles.Ids()) tree.push_back(id.Str());
    const IdSet textures = file->TextureSet();
    for (const UTF8String& id : textures.Ids()) tree.push_back(id.Str());
    trees.push_back(tree);
  }
  // Root, part, the meshes in file order, then styles and textures. A texture identifier joins
  // material and image name, "red" and "lost.png" giving "red_lost.png", and is listed although
  // the image is missing.
  EXPECT_EQ(trees[0], (std::vector<std::string>{"model.obj", "Part.model.obj", "Mesh.left", "Mesh.right", "red",
                                                "red_lost.png"}));
  EXPECT_EQ(trees[1], trees[0]);
}

TEST_F(OBJProducerTest, DisposedMeshLeavesThePartAndItsChildIdentifiers) {
  options.SetRespectHierarchy(OBJProducerOptions::kGroupHierarchy);
  OBJProducer producer(PathOf("Model.obj"), &options);
  producer.BeginProcess(IdSet(), nullptr, &events);
  // Disposing drops the object but not the part's record of it: the count stays 2 and child 0
  // still names Mesh.left, so a listed child can load as null. An unknown identifier is ignored.
  producer.Dispose("Mesh.left");
  producer.Dispose("no such object");

  EXPECT_EQ(producer.Load("Mesh.left"), nullptr);
  auto* part = LoadAs<IPart>(producer, "Part.model.obj");
  ASSERT_NE(part, nullptr);
  ASSERT_EQ(part->ChildCount(), 2u);
  EXPECT_EQ(part->ChildIdAt(0).Id(), UTF8String("Mesh.left"));
  EXPECT_NE(LoadAs<IPolygonMesh>(producer, part->ChildIdAt(1).Id()), nullptr);
}

// Destroying a producer once cut off the objects of the producer that had
// begun after it.
TEST_F(OBJProducerTest, EarlierProducerDestroyedFirstLeavesTheLaterRunServing) {
  // Held by pointer so that it can be destroyed in mid-test, while the later producer is still
  // serving. It gets no event manager, which leaves the single message expected below to the later
  // run.
  auto earlier = std::make_unique<OBJProducer>(PathOf("Model.obj"), &options);
  earlier->BeginProcess(IdSet(), nullptr, nullptr);
  OBJProducer later(PathOf("Model.obj"), &options);
  later.BeginProcess(IdSet(), nullptr, &events);
  earlier.reset();

  auto* file = LoadAs<IFile>(later, "model.obj");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->StyleSet().Ids(), (std::vector<UTF8String>{"red"}));
  auto* texture = LoadAs<IMaterialTexture>(later, "red_lost.png");
  ASSERT_NE(texture, nullptr);
  // Preset so that a write would show: for a missing image ImagePath reports kValueNotSpecified
  // and leaves its argument as it was.
  UTF16String path(u"untouched");
  EXPECT_EQ(texture->ImagePath(path), kValueNotSpecified);
  EXPECT_EQ(path, UTF16String(u"untouched"));
  EXPECT_EQ(messages, (std::vector<std::string>{"Texture referencing image is not existed."}));
}

TEST_F(OBJProducerTest, ModelSizeGivesTheExtentsWithoutARun) {
  std::ofstream(directory / "box.obj") << "# box\nv 0 0 0\nv 1 2 3\n";
  // Starting at -1, a value no extent can have, the array shows that every axis is written. The
  // corners (0, 0, 0) and (1, 2, 3) give 1, 2 and 3.
  float extents[3] = {-1.0f, -1.0f, -1.0f};
  OBJProducer::ModelSize(PathOf("box.obj"), extents);
  EXPECT_EQ(extents[0], 1.0f);
  EXPECT_EQ(extents[1], 2.0f);
  EXPECT_EQ(extents[2], 3.0f);

  // With no file to read, the caller's array keeps its values, so a caller must initialize it to
  // recognize that case.
  float untouched[3] = {7.0f, 8.0f, 9.0f};
  OBJProducer::ModelSize(PathOf("none.obj"), untouched);
  EXPECT_EQ(untouched[0], 7.0f);
  EXPECT_EQ(untouched[2], 9.0f);
}

}  // namespace
}  // namespace Ovrin
