/*
 * Checks how a texture built from an OBJ material answers queries about its image, and how
 * CreateTexture registers such textures with a run. The first tests share a constant run and ask
 * for type, offset, scale and kind. The later ones use a fixture whose run reports to a real event
 * manager; a listener copies each event into a vector, which the tests compare after calling
 * ImagePath. Image files come and go in a temporary directory, because ImagePath looks at the disk
 * when called. Where an output argument starts from a marked value, the test shows that a query
 * without an answer leaves it alone.
 */
#include "materials/OBJTexture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include <boost/filesystem/operations.hpp>
#include <boost/filesystem/path.hpp>

#include "framework/Event.h"
#include "framework/EventManager.h"
#include "framework/ExceptionEvent.h"
#include "framework/ObjectCollector.h"
#include "producer/OBJProducerImpl.h"
#include "tests/support/TemporaryDirectory.h"

namespace Ovrin {
namespace {

namespace fs = boost::filesystem;

// Differs from each offset and scale in the tables below, so an output that still holds it was not
// written. It is exact in binary, which lets EXPECT_EQ compare it without a tolerance.
constexpr double kUntouched = 42.5;

// For queries that reach no run.
const OBJProducerImpl kQuietRun(UTF16String(u"/m/model.obj"), nullptr);

// Leaves the other fields at their defaults; a test that needs an offset or scale sets it on the
// returned copy.
MTLMaterial MaterialWithMap(const std::string& map) {
  MTLMaterial material;
  material.diffuseMap = map;
  return material;
}

TEST(OBJTexture, ImageTypeFollowsTheExtensionWhateverItsCase) {
  struct Case {
    const char16_t* path;
    IsValueSpecifiedEnum expected;
    ImageTypeEnum type;
  };
  // Rows without an answer expect this value back. The .iff row expects the same value, so there
  // the returned status alone shows that the type was recognised.
  const ImageTypeEnum untouched = kImageTypeIFF;
  for (const Case& c : std::vector<Case>{
           {u"E:/models/tex/body.JPG", kValueSpecified, kImageTypeJPEG},
           {u"/m/a.jpeg", kValueSpecified, kImageTypeJPEG},
           {u"/m/a.tiff", kValueSpecified, kImageTypeTIFF},
           {u"/m/a.Tif", kValueSpecified, kImageTypeTIFF},
           {u"/m/a.PNG", kValueSpecified, kImageTypePNG},
           {u"/m/a.rgb", kValueSpecified, kImageTypeRGB},
           {u"/m/a.rgba", kValueSpecified, kImageTypeRGBA},
           {u"/m/a.bmp", kValueSpecified, kImageTypeBMP},
           {u"/m/a.gif", kValueSpecified, kImageTypeGIF},
           {u"/m/a.sgi", kValueSpecified, kImageTypeSGI},
           {u"/m/a.als", kValueSpecified, kImageTypeALS},
           {u"/m/a.TGA", kValueSpecified, kImageTypeTGA},
           {u"/m/a.hdr", kValueSpecified, kImageTypeHDR},
           {u"/m/a.exr", kValueSpecified, kImageTypeEXR},
           {u"/m/a.iff", kValueSpecified, kImageTypeIFF},
           {u"/m/scan.v2.png", kValueSpecified, kImageTypePNG},
           {u"/m/a.dds", kValueNotSpecified, untouched},
           {u"/m/a.pngx", kValueNotSpecified, untouched},
           {u"/m/a.rg", kValueNotSpecified, untouched},
           // The dot is searched in the whole path.
           {u"/m/maps.v2/planks", kValueNotSpecified, untouched},
           {u"/m/maps.png/planks", kValueNotSpecified, untouched},
           {u"/m/planks", kValueNotSpecified, untouched},
           {u"/m/planks.", kValueNotSpecified, untouched},
           {u".", kValueNotSpecified, untouched},
           {u"", kValueNotSpecified, untouched},
       }) {
    SCOPED_TRACE(UTF16String(c.path).ToUTF8());
    const OBJTexture texture(kQuietRun, "t", c.path, MTLMaterial{});
    ImageTypeEnum type = untouched;
    ASSERT_EQ(texture.ImageType(type), c.expected);
    EXPECT_EQ(type, c.type);
  }
}

// The flag diffuseMapTransformed governs both queries: with just a scale given, UVOffset still
// answers (0, 0), and with just an offset, UVScale answers (1, 1). The third component is dropped,
// as the 9 in OffsetAlone and the 7 in Both show by appearing in no expected value.
TEST(OBJTexture, OffsetAndScaleAreAnsweredTogetherOnceEitherOptionWasGiven) {
  struct Case {
    const char* label;
    bool transformed;
    double offset[3];
    double scale[3];
    IsValueSpecifiedEnum expected;
    double offsetUV[2];
    double scaleUV[2];
  };
  for (const Case& c : std::vector<Case>{
           {"NoOption",
            false,
            {0, 0, 0},
            {1, 1, 1},
            kValueNotSpecified,
            {kUntouched, kUntouched},
            {kUntouched, kUntouched}},
           {"ScaleAlone", true, {0, 0, 0}, {2, 3, 1}, kValueSpecified, {0, 0}, {2, 3}},
           {"OffsetAlone", true, {0.5, 0.25, 9}, {1, 1, 1}, kValueSpecified, {0.5, 0.25}, {1, 1}},
           {"Both", true, {-0.5, 4, 0}, {0.125, -2, 7}, kValueSpecified, {-0.5, 4}, {0.125, -2}},
       }) {
    SCOPED_TRACE(c.label);
    MTLMaterial material = MaterialWithMap("wood.png");
    material.diffuseMapTransformed = c.transformed;
    // Copies three doubles, so the material's arrays must hold at least three.
    std::copy(std::begin(c.offset), std::end(c.offset), material.diffuseMapOffset);
    std::copy(std::begin(c.scale), std::end(c.scale), material.diffuseMapScale);
    const OBJTexture texture(kQuietRun, "t", u"/m/wood.png", material);

    double u = kUntouched;
    double v = kUntouched;
    ASSERT_EQ(texture.UVOffset(u, v), c.expected);
    EXPECT_EQ(u, c.offsetUV[0]);
    EXPECT_EQ(v, c.offsetUV[1]);
    // Set back to the sentinel because u and v still hold the offset; a UVScale that wrote nothing
    // would otherwise be compared against old values.
    u = v = kUntouched;
    ASSERT_EQ(texture.UVScale(u, v), c.expected);
    EXPECT_EQ(u, c.scaleUV[0]);
    EXPECT_EQ(v, c.scaleUV[1]);
  }
}

// The kind starts as procedural, so reading image back proves a write. No wood.png is created for
// this: a path that is not empty is enough.
TEST(OBJTexture, KindIsImageWheneverThereIsAPath) {
  TextureKindEnum kind = kTextureKindProcedural;
  EXPECT_EQ(OBJTexture(kQuietRun, "t", u"./wood.png", MTLMaterial{}).TextureKind(kind), kValueSpecified);
  EXPECT_EQ(kind, kTextureKindImage);

  kind = kTextureKindProcedural;
  EXPECT_EQ(OBJTexture(kQuietRun, "t", u"", MTLMaterial{}).TextureKind(kind), kValueNotSpecified);
  EXPECT_EQ(kind, kTextureKindProcedural);
}

// Holds copies rather than a pointer to the event, which the listener receives by reference and
// which need not live beyond the call. For an event that is no ExceptionEvent the reporter is
// kRoleUnknown, and object and files stay empty.
struct RecordedEvent {
  EventTypeEnum type;
  std::string message;
  ComponentRoleEnum reporter;
  EventSeverityEnum severity;
  std::string object;
  std::vector<std::string> files;
};

// A run with a host event manager that keeps a copy of every event, and a
// fresh directory for images.
class OBJTextureRun : public testing::Test {
 protected:
  // Connects run to events, so it has to come before any query whose report a test wants to see.
  // The lambda captures this; events, which holds the listener, is a member of the same object.
  void SetUp() override {
    events.AddListener([this](const Event& event) {
      // The pointer form of dynamic_cast gives null for another event type instead of throwing, so
      // such events are recorded too and would upset the totals that tests expect.
      const auto* exceptionEvent = dynamic_cast<const ExceptionEvent*>(&event);
      RecordedEvent recorded{event.Type(),
                             event.Message().Str(),
                             exceptionEvent ? exceptionEvent->GetException().Reporter() : kRoleUnknown,
                             event.Severity(),
                             "",
                             {}};
      if (exceptionEvent) {
        recorded.object = exceptionEvent->ObjectId().Str();
        for (const UTF8String& file : exceptionEvent->Files()) recorded.files.push_back(file.Str());
      }
      received.push_back(std::move(recorded));
    });
    run.eventManager = &events;
  }

  // The stream is a temporary, so the file is flushed and closed before the function returns and
  // the next query sees it. Subdirectories in name must exist already, for ofstream creates none.
  // Three letters do as content, since ImagePath is satisfied by an entry of that name.
  void WriteImage(const std::string& name) const { std::ofstream(directory / name, std::ios::binary) << "PNG"; }
  UTF16String Directory() const { return UTF16String::FromUTF8(directory.string()); }
  UTF16String ImagePathOf(const std::string& name) const { return UTF16String::FromUTF8((directory / name).string()); }

  // Gives null when the registered object is not an OBJTexture. The pointer is borrowed from the
  // run's collector, and the tests do not delete it.
  const OBJTexture* TextureAt(const UTF8String& id) const {
    return dynamic_cast<const OBJTexture*>(run.collector->QueryObject(id));
  }

  // The count is the total since received was last emptied, not the number added by the last
  // query. Each recorded event has to match, so an unrelated one fails the check even if the total
  // is right.
  void ExpectMissingImageEvents(std::size_t count) const {
    ASSERT_EQ(received.size(), count);
    for (const RecordedEvent& event : received) {
      EXPECT_EQ(event.type, kEventException);
      EXPECT_EQ(event.message, "Texture referencing image is not existed.");
      EXPECT_EQ(event.reporter, kRoleProducer);
    }
  }

  // Members are destroyed in reverse order, so run goes before events, whose address it holds. The
  // path in directory is built from temporary, which must therefore stay above it.
  EventManager events;
  std::vector<RecordedEvent> received;
  OBJProducerImpl run{UTF16String(u"/models/car.obj"), nullptr};
  TestSupport::TemporaryDirectory temporary;
  fs::path directory{temporary.Path().string()};
};

// Runs in the test's directory, so that relative OBJ directories (a Windows
// drive among them) resolve to files the test can create.
class WorkingDirectory {
 public:
  // The old directory is read in the initialiser list, before the body changes it. The current
  // directory belongs to the whole process, so it must be put back for the tests that follow.
  explicit WorkingDirectory(const fs::path& path) : previous(fs::current_path()) { fs::current_path(path); }
  // Also runs when a failed ASSERT leaves the test early.
  ~WorkingDirectory() { fs::current_path(previous); }
  // A copy would restore the directory a second time, whenever it happened to be destroyed.
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;

 private:
  fs::path previous;
};

// The identifier is the material name, an underscore and the map with its own slashes kept. The
// path is the directory, a slash and the map, with backslashes turned into slashes; the name is
// the last part of the path without its extension. So "E:\models", "paint" and "tex\body.png" give
// "paint_tex\body.png", "E:/models/tex/body.png" and "body".
TEST_F(OBJTextureRun, IdentifierPathAndNameFollowTheMapAsWritten) {
  struct Case {
    const char16_t* directory;
    const char* material;
    const char* map;
    const char* id;
    const char16_t* path;
    const char16_t* name;
  };
  // Being a local, it is destroyed before the fixture's members, so the process has left the
  // temporary directory by the time that is cleaned up.
  const WorkingDirectory inside(directory);
  for (const Case& c : std::vector<Case>{
           {u"E:\\models", "paint", "tex\\body.png", "paint_tex\\body.png", u"E:/models/tex/body.png", u"body"},
           {u"models", "wood", "maps/oak.png", "wood_maps/oak.png", u"models/maps/oak.png", u"oak"},
           {u"models", "mixed", "maps\\v2/oak.tga", "mixed_maps\\v2/oak.tga", u"models/maps/v2/oak.tga", u"oak"},
           // A bare OBJ file name gives the working directory.
           {u".", "floor", "planks.png", "floor_planks.png", u"./planks.png", u"planks"},
           // Even an absolute name is taken relative to the OBJ file.
           {u"models", "abs", "/textures/x.png", "abs_/textures/x.png", u"models//textures/x.png", u"x"},
           {u"models", "my paint", "my texture.png", "my paint_my texture.png", u"models/my texture.png",
            u"my texture"},
           {u"models", "noext", "planks", "noext_planks", u"models/planks", u"planks"},
           {u"d\u00e9p\u00f4t", "b\xc3\xa9ton", "gr\xc3\xa8s.png", "b\xc3\xa9ton_gr\xc3\xa8s.png",
            u"d\u00e9p\u00f4t/gr\u00e8s.png", u"gr\u00e8s"},
       }) {
    SCOPED_TRACE(c.id);
    // The image does not exist yet. Creating a texture must not report that: the check after the
    // loop expects no event at all.
    const UTF8String id = CreateTexture(run, c.material, MaterialWithMap(c.map), c.directory);
    EXPECT_EQ(id, UTF8String(c.id));
    const OBJTexture* texture = TextureAt(id);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->ObjectId(), UTF8String(c.id));
    EXPECT_EQ(texture->ObjectName(), UTF16String(c.name));

    // The path is relative, so the file lands below the working directory; on a POSIX system "E:"
    // is an ordinary directory name. For ./planks.png the parent is "." and there is nothing to
    // create.
    const fs::path image(UTF16String(c.path).ToUTF8());
    if (!fs::exists(image.parent_path())) fs::create_directories(image.parent_path());
    std::ofstream(image, std::ios::binary) << "PNG";
    UTF16String path(u"untouched");
    EXPECT_EQ(texture->ImagePath(path), kValueSpecified);
    EXPECT_EQ(path, UTF16String(c.path));
  }
  EXPECT_TRUE(received.empty());
}

// Existence is looked up on each call: the same texture answers while the file is there and stops
// once it is removed.
TEST_F(OBJTextureRun, EveryQueryOfAMissingImageReportsOneEvent) {
  WriteImage("wood.png");
  const OBJTexture texture(run, "t", ImagePathOf("wood.png"), MTLMaterial{});
  UTF16String path;
  ASSERT_EQ(texture.ImagePath(path), kValueSpecified);
  EXPECT_EQ(path, ImagePathOf("wood.png"));
  ASSERT_TRUE(received.empty());

  fs::remove(directory / "wood.png");
  // Nothing empties received between calls, so the total equals the number of calls so far. A
  // texture that reported just its first failure would stay at 1 and fail at call 2.
  for (std::size_t call = 1; call <= 3; ++call) {
    SCOPED_TRACE(call);
    UTF16String untouched(u"untouched");
    EXPECT_EQ(texture.ImagePath(untouched), kValueNotSpecified);
    EXPECT_EQ(untouched, UTF16String(u"untouched"));
    ExpectMissingImageEvents(call);
  }
  EXPECT_EQ(received.front().severity, kSeverityWarning);
}

// The event names the texture and the paths tried, as the bytes the system
// was asked for: the name as written, then its Windows-1252 reading.
TEST_F(OBJTextureRun, MissingImageEventNamesTheTextureAndThePathsLookedFor) {
  const std::string dir = directory.string();
  // The byte 0xE6 followed by "r" is not valid UTF-8, so the latin row is read as Windows-1252,
  // where it is U+00E6. The identifier then holds the UTF-8 form C3 A6, and both spellings are
  // listed as paths. The other two names are valid UTF-8 and give one path each.
  const struct {
    const char* material;
    const char* map;
    const char* id;
    std::vector<std::string> files;
  } cases[] = {
      {"plain", "tex\\gone.png", "plain_tex\\gone.png", {dir + "/tex/gone.png"}},
      {"utf8", "b\xc3\xa6r.png", "utf8_b\xc3\xa6r.png", {dir + "/b\xc3\xa6r.png"}},
      {"latin", "b\xe6r.png", "latin_b\xc3\xa6r.png", {dir + "/b\xe6r.png", dir + "/b\xc3\xa6r.png"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    // Each row expects a total of one, and received[0] below has to be its own event.
    received.clear();
    const UTF8String id = CreateTexture(run, c.material, MaterialWithMap(c.map), Directory());
    ASSERT_EQ(id, UTF8String(c.id));
    UTF16String path;
    EXPECT_EQ(TextureAt(id)->ImagePath(path), kValueNotSpecified);
    ExpectMissingImageEvents(1);
    EXPECT_EQ(received[0].object, c.id);
    EXPECT_EQ(received[0].files, c.files);
  }
}

// Existence decides, not the type of entry: a directory that bears the image's name is accepted.
TEST_F(OBJTextureRun, AnyKindOfEntryCountsAsTheImage) {
  fs::create_directories(directory / "folder.png");
  const OBJTexture texture(run, "t", ImagePathOf("folder.png"), MTLMaterial{});
  UTF16String path;
  EXPECT_EQ(texture.ImagePath(path), kValueSpecified);
  EXPECT_EQ(path, ImagePathOf("folder.png"));
  EXPECT_TRUE(received.empty());
}

// These names must end like a plain missing file: no exception, the output left alone and one
// event. Usual Linux limits are 255 bytes for a name and 4096 for a path; the first name has 304
// bytes and the last 5004.
TEST_F(OBJTextureRun, PathsTheSystemCannotResolveAreReportedAsMissing) {
  // Makes the shortened name real. If the path were cut at the zero byte, the lookup would find
  // this directory and the second row would get an answer.
  fs::create_directories(directory / "tex");
  // The explicit length 8 counts "tex", the zero byte and ".png"; without it the string would end
  // after "tex".
  for (const std::string& name : {
           std::string(300, 'a') + ".png",                // longer than a file name may be
           std::string("tex\0.png", 8),                   // the system would see "tex"
           std::string("tex/") + std::string(5000, 'b'),  // longer than a path may be
       }) {
    SCOPED_TRACE(name.size());
    received.clear();
    const OBJTexture texture(run, "t", ImagePathOf(name), MTLMaterial{});
    UTF16String path(u"untouched");
    EXPECT_EQ(texture.ImagePath(path), kValueNotSpecified);
    EXPECT_EQ(path, UTF16String(u"untouched"));
    ExpectMissingImageEvents(1);
  }
}

// The listener on events stays in place, so a report that reached it by another way than
// run.eventManager would show up in received.
TEST_F(OBJTextureRun, MissingImageWithoutEventManagerIsOnlyAnswered) {
  run.eventManager = nullptr;
  const OBJTexture texture(run, "t", ImagePathOf("gone.png"), MTLMaterial{});
  UTF16String path(u"untouched");
  EXPECT_EQ(texture.ImagePath(path), kValueNotSpecified);
  EXPECT_EQ(path, UTF16String(u"untouched"));

  EXPECT_TRUE(received.empty());
}

// Both runs hold a texture with the same identifier, so the identifier cannot tell where an event
// belongs; each texture has to use the run it was created with.
TEST_F(OBJTextureRun, MissingImageIsReportedToTheTexturesOwnRun) {
  EventManager otherEvents;
  std::vector<std::string> otherReceived;
  otherEvents.AddListener([&](const Event& event) { otherReceived.push_back(event.Message().Str()); });
  OBJProducerImpl other(UTF16String(u"/models/other.obj"), nullptr);
  other.eventManager = &otherEvents;
  ASSERT_EQ(CreateTexture(other, "oak", MaterialWithMap("gone.png"), Directory()), UTF8String("oak_gone.png"));
  ASSERT_EQ(CreateTexture(run, "oak", MaterialWithMap("gone.png"), Directory()), UTF8String("oak_gone.png"));
  const auto* theirs = dynamic_cast<const OBJTexture*>(other.collector->QueryObject("oak_gone.png"));
  ASSERT_NE(theirs, nullptr);
  ASSERT_NE(TextureAt("oak_gone.png"), theirs);

  UTF16String path;
  EXPECT_EQ(TextureAt("oak_gone.png")->ImagePath(path), kValueNotSpecified);
  ExpectMissingImageEvents(1);
  EXPECT_TRUE(otherReceived.empty());
  EXPECT_EQ(theirs->ImagePath(path), kValueNotSpecified);
  EXPECT_EQ(otherReceived.size(), 1u);
  // Repeated to show that the query on the other run's texture added nothing here.
  ExpectMissingImageEvents(1);
}

// An empty identifier stands for "no texture", and neither the collector nor textureIds gains an
// entry.
TEST_F(OBJTextureRun, MaterialWithoutMapGetsNoTexture) {
  EXPECT_EQ(CreateTexture(run, "plain", MTLMaterial{}, Directory()), UTF8String());
  EXPECT_EQ(run.collector->Count(), 0u);
  EXPECT_TRUE(run.textureIds->IsEmpty());
}

TEST_F(OBJTextureRun, OneTexturePerMaterialAndImage) {
  const MTLMaterial planks = MaterialWithMap("planks.png");
  ASSERT_EQ(CreateTexture(run, "oak", planks, Directory()), UTF8String("oak_planks.png"));
  const OBJTexture* first = TextureAt("oak_planks.png");

  MTLMaterial scaled = planks;
  scaled.diffuseMapTransformed = true;
  EXPECT_EQ(CreateTexture(run, "oak", scaled, u"/elsewhere"), UTF8String("oak_planks.png"));
  EXPECT_EQ(CreateTexture(run, "pine", planks, Directory()), UTF8String("pine_planks.png"));

  EXPECT_EQ(run.textureIds->Ids(), (std::vector<UTF8String>{"oak_planks.png", "pine_planks.png"}));
  EXPECT_EQ(run.collector->Count(), 2u);
  // The pointer shows that the object was not replaced, and UVScale that it was not altered:
  // scaled had its transform flag set, yet the texture still answers from the first material.
  ASSERT_EQ(TextureAt("oak_planks.png"), first);
  double u = kUntouched;
  double v = kUntouched;
  EXPECT_EQ(first->UVScale(u, v), kValueNotSpecified);
  ASSERT_NE(TextureAt("pine_planks.png"), nullptr);
}

// Here the identifier is taken by an object put into the collector directly. CreateTexture still
// returns it and leaves the object in place, but textureIds stays empty, since the call created
// nothing.
TEST_F(OBJTextureRun, IdentifierOfAnObjectAlreadyRegisteredCreatesNothing) {
  run.collector->AddObject(new OBJTexture(run, "oak_planks.png", u"/other/planks.png", MTLMaterial{}));
  const auto* registered = run.collector->QueryObject(UTF8String("oak_planks.png"));

  EXPECT_EQ(CreateTexture(run, "oak", MaterialWithMap("planks.png"), Directory()), UTF8String("oak_planks.png"));
  EXPECT_EQ(run.collector->QueryObject(UTF8String("oak_planks.png")), registered);
  EXPECT_EQ(run.collector->Count(), 1u);
  EXPECT_TRUE(run.textureIds->IsEmpty());
}

}  // namespace
}  // namespace Ovrin
