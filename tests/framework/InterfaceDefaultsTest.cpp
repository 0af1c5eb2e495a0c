/*
 * Checks what the framework interfaces do by themselves when a class overrides little more than
 * its identifier and name. Small concrete classes for a file, a part, a mesh, a style and a plain
 * object are passed through the inherited methods, and a visitor that logs its calls shows which
 * overload AcceptVisitor reached. The same objects then serve to build the identifier classes. The
 * last tests cover the bounded memory copy and the static assert switch.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/AssertOption.h"
#include "framework/FileChildId.h"
#include "framework/GeneralException.h"
#include "framework/IFile.h"
#include "framework/IMaterialTexture.h"
#include "framework/IObjectVisitor.h"
#include "framework/IPart.h"
#include "framework/IPolygonMesh.h"
#include "framework/IProducer.h"
#include "framework/IRenderStyle.h"
#include "framework/PartChildId.h"
#include "framework/RootId.h"
#include "framework/SafeString.h"

namespace Ovrin {
namespace {

class File : public IFile {
 public:
  UTF8String ObjectId() const override { return "chair.obj"; }
  UTF16String ObjectName() const override { return u"Chair"; }
};

class Part : public IPart {
 public:
  UTF8String ObjectId() const override { return "Part.chair.obj"; }
  UTF16String ObjectName() const override { return u"Chair"; }
};

class Style : public IRenderStyle {
 public:
  UTF8String ObjectId() const override { return "wood"; }
  UTF16String ObjectName() const override { return u"wood"; }
};

// Derives from IObject directly, so no typed Visit fits it and its visit must arrive at
// VisitOther.
class Other : public IObject {
 public:
  UTF8String ObjectId() const override { return "other"; }
  UTF16String ObjectName() const override { return u"other"; }
};

// Describes a mesh without any data. Transform, PolygonStyleIndex, IsVisible and SurfaceArea are
// left to the interface, because the test of optional queries checks the inherited answers.
class Mesh : public IPolygonMesh {
 public:
  UTF8String ObjectId() const override { return "Mesh.chair.obj"; }
  UTF16String ObjectName() const override { return u"chair"; }
  std::uint32_t VertexCount() const override { return 0; }
  PolygonVertex VertexAt(std::uint32_t) const override { return {}; }
  std::uint32_t NormalCount() const override { return 0; }
  Normal NormalAt(std::uint32_t) const override { return {}; }
  std::uint32_t TextureVertexSetCount() const override { return 0; }
  const TextureVertexSet2D* TextureVertexSetAt(std::uint32_t) const override { return nullptr; }
  std::uint32_t PolygonCount() const override { return 0; }
  IsValueSpecifiedEnum PolygonAt(std::uint32_t, const EditablePolygon*&) const override { return kValueNotSpecified; }
  std::uint32_t AllTriangles() const override { return 1; }
};

// Logs a different word in each overload, so one list shows both the order of the visits and the
// overload chosen.
class Recorder : public IObjectVisitor {
 public:
  void Visit(IFile*) override { seen.push_back("file"); }
  void Visit(IPart*) override { seen.push_back("part"); }
  void Visit(IPolygonMesh*) override { seen.push_back("mesh"); }
  void Visit(IRenderStyle*) override { seen.push_back("style"); }
  void Visit(IMaterialTexture*) override { seen.push_back("texture"); }
  void VisitOther(IObject*) override { seen.push_back("other"); }
  std::vector<std::string> seen;
};

TEST(InterfaceDefaults, AcceptVisitorCallsTheMostSpecificVisit) {
  File file;
  Part part;
  Mesh mesh;
  Style style;
  Other other;
  Recorder recorder;
  std::vector<IObject*> objects = {&file, &part, &mesh, &style, &other};
  for (IObject* object : objects) {
    object->AcceptVisitor(&recorder);
    // A null visitor must be ignored: ten calls on five objects still leave five words in the
    // list.
    object->AcceptVisitor(nullptr);
  }
  EXPECT_EQ(recorder.seen, (std::vector<std::string>{"file", "part", "mesh", "style", "other"}));
}

TEST(InterfaceDefaults, ChildlessFileAndPartThrowOnChildIdAt) {
  const File file;
  const Part part;
  EXPECT_EQ(file.ChildCount(), 0U);
  EXPECT_EQ(part.ChildCount(), 0U);
  struct Case {
    std::function<void()> query;
    std::string message;
  };
  // With a child count of 0 even index 0 is out of range, so it is enough to provoke the
  // exception.
  const std::vector<Case> cases = {
      {[&] { file.ChildIdAt(0); }, "Invalid index to child of IFile."},
      {[&] { part.ChildIdAt(0); }, "Invalid index to child of IPart."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    try {
      c.query();
      ADD_FAILURE() << "no exception";
    } catch (const GeneralException& e) {
      EXPECT_EQ(e.Message().Str(), c.message);
    }
  }
}

TEST(InterfaceDefaults, OptionalQueriesAnswerNotSpecifiedAndLeaveTheirOutputs) {
  const File file;
  const Mesh mesh;
  const Style style;
  // Each output starts with a recognisable value, such as inch, 7.0 or 9, so that a default which
  // wrote to it would be noticed.
  UnitTypeEnum unit = kUnitInch;
  EXPECT_EQ(file.LengthUnit(unit), kValueNotSpecified);
  EXPECT_EQ(unit, kUnitInch);
  double matrix[16] = {7.0};
  EXPECT_EQ(mesh.Transform(matrix), kValueNotSpecified);
  EXPECT_EQ(matrix[0], 7.0);
  Color color;
  color.SetFractionalRGB(0.1, 0.2, 0.3);
  EXPECT_EQ(style.DiffuseColor(color), kValueNotSpecified);
  EXPECT_EQ(color.Green(), 0.2);
  std::uint32_t styleIndex = 9;
  EXPECT_EQ(mesh.PolygonStyleIndex(0, styleIndex), kValueNotSpecified);
  EXPECT_EQ(styleIndex, 9U);
  EXPECT_TRUE(file.IsRoot());
  EXPECT_TRUE(mesh.IsVisible());
  // No real area is negative, so -1.0 cannot be mistaken for a computed one.
  EXPECT_EQ(mesh.SurfaceArea(), -1.0);
  EXPECT_TRUE(file.StyleSet().IsEmpty());
}

TEST(Identifiers, CaptureTheObjectIdentifier) {
  File file;
  Part part;
  Mesh mesh;
  EXPECT_EQ(RootId(&file).Id().Str(), "chair.obj");
  EXPECT_EQ(FileChildId(&part).Id().Str(), "Part.chair.obj");
  EXPECT_EQ(PartChildId::Create(&mesh).Id().Str(), "Mesh.chair.obj");
  EXPECT_TRUE(RootId(nullptr).IsEmpty());
  EXPECT_TRUE(FileChildId(nullptr).IsEmpty());
  EXPECT_TRUE(PartChildId::Create(nullptr).IsEmpty());
  const PartChildId copy = PartChildId::Create(&mesh);
  EXPECT_TRUE(copy == PartChildId::Create(&mesh));
}

TEST(SafeString, CopiesNoMoreThanTheDestinationHolds) {
  char destination[4] = {'x', 'x', 'x', 'x'};
  // The smaller of the two sizes wins: 3 of the 6 bytes are copied, and the x left in the last
  // place proves that nothing was written past them.
  EXPECT_EQ(SafeString::memcpy_sf(destination, 3, "abcdef", 6), 3U);
  EXPECT_EQ(std::string(destination, 4), "abcx");
  EXPECT_EQ(SafeString::memcpy_sf(destination, 4, "z", 1), 1U);
  EXPECT_EQ(std::string(destination, 4), "zbcx");
  EXPECT_EQ(SafeString::memcpy_sf(nullptr, 4, "z", 1), 0U);
  EXPECT_EQ(SafeString::memcpy_sf(destination, 4, nullptr, 1), 0U);
  char overlapping[] = "abcdef";
  // The ranges overlap by three bytes. The source "abcd" must arrive intact at index 1, giving
  // "aabcdf"; a plain forward byte loop would read its own output and give "aaaaaf".
  EXPECT_EQ(SafeString::memcpy_sf(overlapping + 1, 5, overlapping, 4), 4U);
  EXPECT_STREQ(overlapping, "aabcdf");
}

// The switch is static and outlives the test, so it is turned off again at the end; the first
// check relies on no earlier test in the process leaving it on.
TEST(AssertOption, IsOffUntilSet) {
  EXPECT_FALSE(AssertOption::IsAssertEnabled());
  AssertOption::SetAssertEnabled(true);
  EXPECT_TRUE(AssertOption::IsAssertEnabled());
  AssertOption::SetAssertEnabled(false);
  EXPECT_FALSE(AssertOption::IsAssertEnabled());
}

}  // namespace
}  // namespace Ovrin
