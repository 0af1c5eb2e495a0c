/*
 * Times the framework's text conversion, number parsing, polygon allocation, identifier set and
 * object collector. Three of them have a baseline doing the same job by other means: iconv,
 * strtod, and polygons made of separate vectors. Inputs are built before the timed loop by small
 * deterministic helpers, so a benchmark and its baseline work on equal data. The benchmarks share
 * no state and register themselves through static objects before main runs.
 */
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "framework/EditablePolygon.h"
#include "framework/IObject.h"
#include "framework/IdSet.h"
#include "framework/ObjectCollector.h"
#include "framework/PolygonFactory.h"
#include "framework/StringUtil.h"
#include "framework/UTF16String.h"
#include "framework/UTF8String.h"

namespace Ovrin {
namespace {

// Path-like text: ASCII, or with one two-byte and one three-byte letter in
// every eight characters.
std::string MakeText(bool mixed, std::size_t bytes) {
  // The mixed piece is 12 bytes long, the ASCII one 8. Whole pieces are appended, so no multi-byte
  // letter is cut and the text can run past the requested size: for 1048576 bytes the mixed text
  // takes 87382 pieces, or 1048584 bytes.
  const std::string piece = mixed ? "dir/caf\xC3\xA9\xE2\x82\xAC" : "dir/name";
  std::string text;
  while (text.size() < bytes) text += piece;
  return text;
}

void UTF8ToUTF16(benchmark::State& state) {
  const std::string text = MakeText(state.range(0) != 0, 1 << 20);
  for (auto _ : state) {
    UTF16String wide = UTF16String::FromUTF8(text);
    benchmark::DoNotOptimize(wide);
  }
  // Both directions count the UTF-8 bytes, not the UTF-16 ones, so their rates can be compared.
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(UTF8ToUTF16)->Arg(0)->Arg(1)->ArgNames({"mixed"});

void UTF8ToUTF16Iconv(benchmark::State& state) {
  const std::string text = MakeText(state.range(0) != 0, 1 << 20);
  // Naming the byte order keeps iconv from putting a byte order mark in front of the output.
  iconv_t converter = iconv_open("UTF-16LE", "UTF-8");
  // One unit per input byte is always enough: ASCII needs one unit per byte, and a four-byte
  // sequence becomes just two units.
  std::u16string wide(text.size(), u'\0');
  for (auto _ : state) {
    // iconv moves the pointers and lowers the counts as it converts, so all four are set afresh in
    // each iteration. The cast is there because its signature takes a non-const input pointer.
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char* out = reinterpret_cast<char*>(wide.data());
    std::size_t outLeft = wide.size() * sizeof(char16_t);
    iconv(converter, &in, &inLeft, &out, &outLeft);
    benchmark::DoNotOptimize(wide.data());
  }
  iconv_close(converter);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(UTF8ToUTF16Iconv)->Arg(0)->Arg(1)->ArgNames({"mixed"});

void UTF16ToUTF8(benchmark::State& state) {
  const std::string text = MakeText(state.range(0) != 0, 1 << 20);
  const UTF16String wide = UTF16String::FromUTF8(text);
  for (auto _ : state) {
    std::string bytes = wide.ToUTF8();
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(UTF16ToUTF8)->Arg(0)->Arg(1)->ArgNames({"mixed"});

std::vector<std::string> NumberTexts() {
  std::vector<std::string> texts;
  // The texts have a leading space, six decimals and an exponent from 0 to -8. The first is "
  // -700.000000e-0" and the last " 815.150000e-0", so signs, white space and exponents are all
  // parsed.
  for (int i = 0; i < 4096; ++i) texts.push_back(" " + std::to_string(i * 0.37 - 700.0) + "e-" + std::to_string(i % 9));
  return texts;
}

void ToDouble(benchmark::State& state) {
  const std::vector<std::string> texts = NumberTexts();
  for (auto _ : state) {
    double sum = 0.0;
    // The sum depends on every parsed value, so no conversion can be dropped as unused.
    for (const std::string& text : texts) sum += StringUtil::ToDouble(std::string_view(text));
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(texts.size()));
}
BENCHMARK(ToDouble);

void ToDoubleStrtod(benchmark::State& state) {
  const std::vector<std::string> texts = NumberTexts();
  for (auto _ : state) {
    double sum = 0.0;
    for (const std::string& text : texts) sum += std::strtod(text.c_str(), nullptr);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(texts.size()));
}
BENCHMARK(ToDoubleStrtod);

constexpr std::uint32_t kTriangles = 1'000'000;

// A million triangles with vertex, normal and texture indices, then released.
void PolygonsFromSlabs(benchmark::State& state) {
  const std::uint32_t corners[3] = {1, 2, 3};
  const std::uint32_t setIndex = 0;
  std::vector<EditablePolygon*> polygons(kTriangles);
  for (auto _ : state) {
    for (EditablePolygon*& polygon : polygons) {
      // All million polygons are alive at once before the release loop starts, so memory freed by
      // one cannot serve the next within the same iteration.
      polygon = PolygonFactory::Create(3);
      polygon->SetVertexIndices(3, corners);
      polygon->SetNormalIndices(3, corners);
      polygon->SetTextureVertexIndices(1, 1, &setIndex, 3, corners);
    }
    for (EditablePolygon* polygon : polygons) polygon->Destroy();
  }
  // One item is a polygon's whole life: creation, three index arrays and release.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kTriangles);
}
BENCHMARK(PolygonsFromSlabs)->Unit(benchmark::kMillisecond);

// The layout the slabs replace: an object and three heap arrays per polygon.
struct VectorPolygon {
  std::vector<std::uint32_t> vertices;
  std::vector<std::uint32_t> normals;
  std::vector<std::uint32_t> textures;
};

void PolygonsAsThreeVectors(benchmark::State& state) {
  const std::uint32_t corners[3] = {1, 2, 3};
  std::vector<std::unique_ptr<VectorPolygon>> polygons(kTriangles);
  for (auto _ : state) {
    for (auto& polygon : polygons) {
      // Four heap allocations per polygon, one for the object and one for each vector.
      polygon = std::make_unique<VectorPolygon>();
      polygon->vertices.assign(corners, corners + 3);
      polygon->normals.assign(corners, corners + 3);
      polygon->textures.assign(corners, corners + 3);
    }
    for (auto& polygon : polygons) polygon.reset();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kTriangles);
}
BENCHMARK(PolygonsAsThreeVectors)->Unit(benchmark::kMillisecond);

std::vector<UTF8String> StyleIds(std::size_t count) {
  std::vector<UTF8String> ids;
  // The step of 7919 keeps the identifiers distinct but not consecutive: index 2 gives
  // "material_15838".
  for (std::size_t i = 0; i < count; ++i) ids.emplace_back("material_" + std::to_string(i * 7919));
  return ids;
}

// Per identifier, whatever the set's size: a flat time per item.
void IdSetUniqueness(benchmark::State& state) {
  const std::vector<UTF8String> ids = StyleIds(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    IdSet set;
    // The first pass offers identifiers the set has not seen, the second offers the same ones
    // again. Both cases are timed, hence the factor 2 in the item count.
    for (const UTF8String& id : ids) set.AddWithUniquenessCheck(id);
    for (const UTF8String& id : ids) benchmark::DoNotOptimize(set.AddWithUniquenessCheck(id));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0) * 2);
}
BENCHMARK(IdSetUniqueness)->Arg(16)->Arg(1000)->Arg(100000);

// The smallest object the collector can hold: a stored identifier and an empty name.
class Named : public IObject {
 public:
  explicit Named(UTF8String objectId) : id(std::move(objectId)) {}
  UTF8String ObjectId() const override { return id; }
  UTF16String ObjectName() const override { return UTF16String(); }

 private:
  UTF8String id;
};

void CollectorAddAndQuery(benchmark::State& state) {
  const std::vector<UTF8String> ids = StyleIds(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    ObjectCollector collector;
    for (const UTF8String& id : ids) collector.AddObject(new Named(id));
    for (const UTF8String& id : ids) benchmark::DoNotOptimize(collector.QueryObject(id));
  }
  // One item is an add plus a query. The time also covers allocating the Named objects and
  // destroying the collector at the end of the iteration.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(CollectorAddAndQuery)->Arg(1000)->Arg(300000);

}  // namespace
}  // namespace Ovrin

BENCHMARK_MAIN();
