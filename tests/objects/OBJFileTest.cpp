/*
 * Checks what an OBJFile reports for an import run: its id and name from the run's path, its
 * children once LoadPart has run, and its style and texture sets. The tests share the fixture's
 * run, so a path is set there before the file is constructed from it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/GeneralException.h"
#include "framework/ObjectCollector.h"
#include "objects/ImportRunFixture.h"
#include "objects/OBJFile.h"
#include "objects/OBJPart.h"

namespace Ovrin::TestSupport {
namespace {

using OBJFileTest = ImportRunFixture;

TEST_F(OBJFileTest, IdentifierIsTheLowerCasedFileNameAndNameDropsTheExtension) {
  struct Case {
    std::u16string path;
    const char* id;
    std::u16string name;
  };
  // The ids are spelled as UTF-8 bytes, so \xc3\xa9 is the é of Café. Only the last extension goes
  // from the name and its case stays: Archive.Tar.obj gives the id archive.tar.obj but the name
  // Archive.Tar.
  const std::vector<Case> cases = {
      {u"/models/Chair.OBJ", "chair.obj", u"Chair"},
      {u"Café.OBJ", "caf\xc3\xa9.obj", u"Café"},
      {u"/d/\u6a21\u578b.obj", "\xe6\xa8\xa1\xe5\x9e\x8b.obj", u"\u6a21\u578b"},
      {u"/d/\u03a3\u03a7\u0397\u039c\u0391.OBJ", "\xcf\x83\xcf\x87\xce\xb7\xce\xbc\xce\xb1.obj",
       u"\u03a3\u03a7\u0397\u039c\u0391"},
      {u"/d/Archive.Tar.obj", "archive.tar.obj", u"Archive.Tar"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(UTF16String(c.path).ToUTF8());
    run->path = UTF16String(c.path);
    const OBJFile file(*run);
    EXPECT_EQ(file.ObjectId(), UTF8String(c.id));
    EXPECT_EQ(file.ObjectName(), UTF16String(c.name));
    EXPECT_EQ(file.ReservedQuery(), 0u);
  }
}

TEST_F(OBJFileTest, FileThatCannotBeReadHasNoChild) {
  run->path = PathOf(Directory() / "missing.obj");
  OBJFile file(*run);
  file.LoadPart();
  EXPECT_EQ(file.ChildCount(), 0u);
  EXPECT_EQ(run->collector->Count(), 0u);
  // With no children even index 0 is out of range; catching by hand lets the message be compared
  // too.
  try {
    file.ChildIdAt(0);
    ADD_FAILURE() << "no exception";
  } catch (const GeneralException& e) {
    EXPECT_STREQ(e.what(), "Invalid index to child of OBJFile.");
  }
}

TEST_F(OBJFileTest, FileWithAFaceHasItsRegisteredPartAsOnlyChild) {
  run->path = PathOf(WriteFile("Chair.OBJ", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"));
  OBJFile file(*run);
  file.LoadPart();
  // Stops the test here on a wrong count, since ChildIdAt(0) throws when there is no child.
  ASSERT_EQ(file.ChildCount(), 1u);
  EXPECT_EQ(file.ChildIdAt(0).Id(), UTF8String("Part.chair.obj"));
  EXPECT_NE(dynamic_cast<OBJPart*>(run->collector->QueryObject("Part.chair.obj")), nullptr);
  try {
    file.ChildIdAt(1);
    ADD_FAILURE() << "no exception";
  } catch (const GeneralException& e) {
    EXPECT_STREQ(e.what(), "Invalid index to child of OBJFile.");
  }
}

TEST_F(OBJFileTest, StyleAndTextureSetsAreTheRunsAtTheTimeOfAsking) {
  // Constructed before the ids are added, so sets copied at construction would still be empty
  // below.
  const OBJFile file(*run);
  EXPECT_TRUE(file.StyleSet().IsEmpty());
  EXPECT_TRUE(file.TextureSet().IsEmpty());
  run->styleIds->AddWithUniquenessCheck("red");
  run->textureIds->AddWithUniquenessCheck("red_a.png");
  EXPECT_EQ(file.StyleSet().Ids(), (std::vector<UTF8String>{"red"}));
  EXPECT_EQ(file.TextureSet().Ids(), (std::vector<UTF8String>{"red_a.png"}));
}

}  // namespace
}  // namespace Ovrin::TestSupport
