/*
 * Checks that two documents open side by side, each with its own producer, keep their identifiers,
 * objects and error messages apart. The fixture writes two models with a material library each,
 * and the test begins both documents in either order. A shared helper then walks one document from
 * file to part to mesh to texture while watching the message list of the other. Finally one
 * producer is destroyed and the same walk is repeated on the survivor.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HostDocument.h"
#include "framework/IMaterialTexture.h"
#include "framework/IPart.h"
#include "framework/IPolygonMesh.h"

namespace Ovrin::host {
namespace {

using Ids = std::vector<std::string>;

const char* const kMissingImage = "Texture referencing image is not existed.";

Ids IdsOf(const IdSet& set) {
  Ids ids;
  for (const UTF8String& id : set.Ids()) ids.push_back(id.Str());
  return ids;
}

// What one of two documents must answer: its own material, texture and mesh
// styles, and a missing-image event on its own event manager only.
void ExpectOwnRun(Document& document, Document& other, const std::string& material) {
  SCOPED_TRACE(material);
  IFile& file = document.File();
  EXPECT_EQ(IdsOf(file.StyleSet()), Ids{material});
  // A texture identifier is the material name, an underscore and the image name, so "red" with
  // red.png gives "red_red.png".
  EXPECT_EQ(IdsOf(file.TextureSet()), Ids{material + "_" + material + ".png"});

  auto* part = dynamic_cast<IPart*>(document.producer->Load(file.ChildIdAt(0).Id()));
  ASSERT_NE(part, nullptr);
  auto* mesh = dynamic_cast<IPolygonMesh*>(document.producer->Load(part->ChildIdAt(0).Id()));
  ASSERT_NE(mesh, nullptr);
  IdSetSet styles;
  ASSERT_EQ(mesh->PolygonStyles(styles), kValueSpecified);
  ASSERT_EQ(styles.Size(), 1u);
  EXPECT_EQ(IdsOf(styles.At(0)), Ids{material});

  auto* texture = dynamic_cast<IMaterialTexture*>(document.producer->Load(file.TextureSet().At(0)));
  ASSERT_NE(texture, nullptr);
  // The helper runs more than once on the same document, and each ImagePath call leaves a message,
  // so both lists are emptied to let the checks below see this call alone.
  document.messages.clear();
  other.messages.clear();
  UTF16String path(u"untouched");
  EXPECT_EQ(texture->ImagePath(path), kValueNotSpecified);
  EXPECT_EQ(document.messages, Ids{kMissingImage});
  EXPECT_TRUE(other.messages.empty());
}

class TwoProducers : public ScratchDirectory {
 protected:
  // The libraries name red.png and blue.png, but neither image is written; that is what makes
  // ImagePath report a missing image.
  TwoProducers() {
    const std::string vertices = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    Write("a.obj", "mtllib a.mtl\n" + vertices + "usemtl red\nf 1 2 3\n");
    Write("a.mtl", "newmtl red\nKd 1 0 0\nmap_Kd red.png\n");
    Write("b.obj", "mtllib b.mtl\n" + vertices + "usemtl blue\nf 3 2 1\n");
    Write("b.mtl", "newmtl blue\nKd 0 0 1\nmap_Kd blue.png\n");
  }
};

TEST_F(TwoProducers, EachFileAnswersFromItsOwnRunWhicheverBeganLastAndWhicheverGoesFirst) {
  struct Order {
    const char* label;
    bool aBeginsLast;
    bool aDestroyedFirst;
  };
  for (const Order& order : std::vector<Order>{
           {"B begins last, A goes first", false, true},
           {"B begins last, B goes first", false, false},
           {"A begins last, A goes first", true, true},
           {"A begins last, B goes first", true, false},
       }) {
    SCOPED_TRACE(order.label);
    auto a = std::make_unique<Document>(PathOf("a.obj"));
    auto b = std::make_unique<Document>(PathOf("b.obj"));
    if (order.aBeginsLast) {
      b->Begin();
      a->Begin();
    } else {
      a->Begin();
      b->Begin();
    }
    // Each producer is asked for the name that only the other file defines, so a lookup through
    // state common to both would find an object here.
    EXPECT_EQ(a->producer->Load("blue"), nullptr);
    EXPECT_EQ(b->producer->Load("red"), nullptr);
    ExpectOwnRun(*a, *b, "red");
    ExpectOwnRun(*b, *a, "blue");

    std::unique_ptr<Document>& first = order.aDestroyedFirst ? a : b;
    std::unique_ptr<Document>& survivor = order.aDestroyedFirst ? b : a;
    // Only the producer goes away here; its Document object and message list live on to the end of
    // the loop body.
    first->producer.reset();
    Document bystander(PathOf("a.obj"));  // a host manager that no run knows
    ExpectOwnRun(*survivor, bystander, order.aDestroyedFirst ? "blue" : "red");
  }
}

}  // namespace
}  // namespace Ovrin::host
