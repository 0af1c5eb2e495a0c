#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <locale>
#include <string>
#include <system_error>

#include "materials/MTLFileReader.h"
#include "objects/OBJLibraryTable.h"
#include "reader/OBJFileReader.h"
#include "reader/ReaderTestFiles.h"

// glibc keeps the search path it builds from LOCPATH on every locale load;
// the leak checker would otherwise blame these tests for it.
extern "C" const char* __lsan_default_suppressions() { return "leak:__argz_add_sep\nleak:__argz_create_sep\n"; }

namespace Ovrin {
namespace {

constexpr const char* kLocale = "de_DE.UTF-8";

bool LocaleLoads() {
  const locale_t loaded = ::newlocale(LC_ALL_MASK, kLocale, static_cast<locale_t>(nullptr));
  if (loaded == static_cast<locale_t>(nullptr)) {
    return false;
  }
  ::freelocale(loaded);
  return true;
}

// Makes a locale whose decimal separator is a comma available to this
// process: the system's if installed, else one compiled with localedef into
// a cache that LOCPATH then names. Empty on success, else why not.
std::string MakeCommaLocaleAvailable() {
  if (LocaleLoads()) {
    return {};
  }
  const std::filesystem::path cache = std::filesystem::temp_directory_path() / "ovrin-test-locales";
  if (!std::filesystem::exists(cache / kLocale)) {
    // Compiled aside and renamed into place, so that test processes running
    // side by side never see half a locale.
    std::string staging = (std::filesystem::temp_directory_path() / "ovrin-locale-XXXXXX").string();
    if (::mkdtemp(staging.data()) == nullptr) {
      return "cannot create a directory for localedef";
    }
    const std::string command = "localedef -c -i de_DE -f UTF-8 '" + staging + "/" + kLocale + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) == -1) {
      return "cannot run localedef";
    }
    std::error_code error;
    std::filesystem::create_directories(cache, error);
    std::filesystem::rename(std::filesystem::path(staging) / kLocale, cache / kLocale, error);
    std::filesystem::remove_all(staging, error);
  }
  ::setenv("LOCPATH", cache.c_str(), 1);
  if (!LocaleLoads()) {
    return std::string("locale ") + kLocale + " is not installed and localedef could not make it";
  }
  return {};
}

// The host runs with a locale whose decimal separator is a comma, both the C
// locale and the C++ global one: numbers must read as in the "C" locale and
// the reader must leave both locales as they were.
class CommaLocaleTest : public testing::Test {
 protected:
  void SetUp() override {
    const std::string problem = MakeCommaLocaleAvailable();
    if (!problem.empty()) {
      GTEST_SKIP() << problem;
    }
    ASSERT_NE(nullptr, std::setlocale(LC_ALL, kLocale));
    std::locale::global(std::locale(kLocale));
    ASSERT_STREQ(",", std::localeconv()->decimal_point);
    ASSERT_EQ(1.0, std::stod("1.5")) << "strtod would misread every coordinate here";
  }
  void TearDown() override {
    std::setlocale(LC_ALL, "C");
    std::locale::global(std::locale::classic());
  }

  TestSupport::TemporaryDirectory files;
};

TEST_F(CommaLocaleTest, ReadsNumbersAsInTheCLocale) {
  files.Write("m.mtl",
              "newmtl m\n"
              "Kd 0.5 0.25 0.125\n"
              "Ns 96.5\n"
              "d 0.75\n"
              "map_Kd -s 1.5 2.5 1 -o 0.25 0 0 a.png\n");
  const std::filesystem::path obj = files.Write("model.obj",
                                                "mtllib m.mtl\n"
                                                "v 1.5 -2.25 3e-1\n"
                                                "v 0x1.8p1 1,5 2\n"
                                                "vn 0.5 0.5 0.5\n"
                                                "vt 0.75 0.125\n");
  OBJLibraryTable libraries;
  OBJFileReader reader(OBJReadScope::kWholeFile, &libraries);
  ASSERT_TRUE(reader.Read(TestSupport::PathOf(obj)));
  const OBJModelData& model = *reader.ModelData();
  EXPECT_EQ((OBJCoordinates<PolygonVertex>{{1.5, -2.25, 0.3}, {3, 1, 0}}), model.positions);
  EXPECT_EQ((OBJCoordinates<Normal>{{0.5, 0.5, 0.5}}), model.normals);
  EXPECT_EQ((OBJCoordinates<MeshTextureVertex2D>{{0.75, 0.125}}), model.textureVertices);
  const MTLMaterialTable* materials = libraries.MaterialsOf(reader);
  ASSERT_NE(nullptr, materials);
  ASSERT_EQ(1u, materials->count("m"));
  const MTLMaterial& m = materials->at("m");
  EXPECT_EQ(0.5f, m.diffuse[0]);
  EXPECT_EQ(0.25f, m.diffuse[1]);
  EXPECT_EQ(0.125f, m.diffuse[2]);
  EXPECT_EQ(96.5, m.shininess);
  EXPECT_EQ(0.75, m.dissolve);
  EXPECT_EQ(1.5, m.diffuseMapScale[0]);
  EXPECT_EQ(2.5, m.diffuseMapScale[1]);
  EXPECT_EQ(0.25, m.diffuseMapOffset[0]);
}

TEST_F(CommaLocaleTest, LeavesTheHostsLocalesAlone) {
  const std::string before = std::setlocale(LC_ALL, nullptr);
  const std::string globalBefore = std::locale().name();
  const locale_t threadBefore = ::uselocale(static_cast<locale_t>(nullptr));
  files.Write("m.mtl", "newmtl m\nKd 1 1 1\n");
  OBJLibraryTable libraries;
  OBJFileReader reader(OBJReadScope::kWholeFile, &libraries);
  ASSERT_TRUE(reader.Read(TestSupport::PathOf(files.Write("model.obj", "mtllib m.mtl\nv 1.5 2 3\n"))));
  EXPECT_EQ(before, std::setlocale(LC_ALL, nullptr));
  EXPECT_EQ(globalBefore, std::locale().name());
  EXPECT_EQ(threadBefore, ::uselocale(static_cast<locale_t>(nullptr)));
  EXPECT_STREQ(",", std::localeconv()->decimal_point);
  // Also after a read that failed to open its file.
  OBJLibraryTable missingLibraries;
  OBJFileReader missing(OBJReadScope::kWholeFile, &missingLibraries);
  EXPECT_FALSE(missing.Read(TestSupport::PathOf(files.Path() / "missing.obj")));
  EXPECT_EQ(before, std::setlocale(LC_ALL, nullptr));
  EXPECT_EQ(threadBefore, ::uselocale(static_cast<locale_t>(nullptr)));
}

}  // namespace
}  // namespace Ovrin
