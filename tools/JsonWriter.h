#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "tools/EnumNames.h"
#include "tools/MeshStats.h"
#include "tools/Output.h"
#include "tools/TextEscape.h"

namespace Ovrin::Json {

// The library's writers with what the report needs of them. Base is the
// pretty writer for the document or the compact one for element lists.
template <class Base>
class Writer : public Base {
 public:
  using Level = typename Base::Level;

  template <class Stream>
  explicit Writer(Stream& out) : Base(out) {}

  std::size_t Depth() const { return this->level_stack_.GetSize() / sizeof(Level); }

  // Closes what is open above depth, so that the document stays whole when
  // a query throws in the middle of a list.
  void CloseTo(std::size_t depth) {
    while (Depth() > depth) {
      if (this->level_stack_.template Top<Level>()->inArray) {
        this->EndArray();
      } else {
        this->EndObject();
      }
    }
  }

  // Starts writing inside an open array, after values of it when
  // afterValue: the library then puts the separators, and what is written
  // continues the array of another writer (WrittenValues).
  template <class Stream>
  void ContinueList(Stream& out, bool afterValue) {
    this->Reset(out);
    new (this->level_stack_.template Push<Level>()) Level(true);
    this->level_stack_.template Top<Level>()->valueCount = afterValue ? 1 : 0;
  }

  // Values of the open array written by a writer that continued it,
  // separators included: taken over whole, with one copy of the bytes.
  void WrittenValues(std::string_view json, std::size_t count) {
    if (count == 0) return;
    this->os_->Write(json);
    this->level_stack_.template Top<Level>()->valueCount += count;
  }

  void Text(std::string_view text) {
    const std::string valid = ValidUtf8(text);
    this->String(valid.data(), static_cast<rapidjson::SizeType>(valid.size()));
  }
  void Number(double value) {
    if (std::isfinite(value)) {
      this->Double(value);
    } else {
      Text(std::isnan(value) ? "nan" : value > 0 ? "inf" : "-inf");
    }
  }
  // A single-precision result as its shortest decimal text, not as the
  // double it widens to (0.1f reads 0.1, not 0.10000000149011612).
  void Number(float value) {
    if (!std::isfinite(value)) return Number(static_cast<double>(value));
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, value);
    double shortest = 0.0;
    std::from_chars(text, written.ptr, shortest);
    this->Double(shortest);
  }
  void Count(std::uint64_t value) { this->Uint64(value); }
  void Texts(const std::vector<std::string>& texts) {
    this->StartArray();
    for (const std::string& text : texts) Text(text);
    this->EndArray();
  }
  template <class T, std::size_t N>
  void Numbers(const std::array<T, N>& values) {
    this->StartArray();
    for (const T value : values) Number(value);
    this->EndArray();
  }
  template <class T, std::size_t N>
  void Numbers(const std::optional<std::array<T, N>>& values) {
    if (values) {
      Numbers(*values);
    } else {
      this->Null();
    }
  }
  void Number(const std::optional<double>& value) {
    if (value) {
      Number(*value);
    } else {
      this->Null();
    }
  }
  // The number and, under key + "Name", its name (null without one).
  // A member: its key, then its value as the writer of that kind writes it.
  void TextMember(const char* key, std::string_view text) {
    this->Key(key);
    Text(text);
  }
  void TextsMember(const char* key, const std::vector<std::string>& texts) {
    this->Key(key);
    Texts(texts);
  }
  void CountMember(const char* key, std::uint64_t value) {
    this->Key(key);
    Count(value);
  }
  void BoolMember(const char* key, bool value) {
    this->Key(key);
    this->Bool(value);
  }
  template <class Value>
  void NumberMember(const char* key, const Value& value) {
    this->Key(key);
    Number(value);
  }
  template <class Values>
  void NumbersMember(const char* key, const Values& values) {
    this->Key(key);
    Numbers(values);
  }

  void Enumeration(const char* key, const std::optional<std::int32_t>& value,
                   std::optional<std::string_view> (*name)(std::int32_t)) {
    this->Key(key);
    if (value) {
      this->Int(*value);
    } else {
      this->Null();
    }
    this->Key((std::string(key) + "Name").c_str());
    const std::optional<std::string_view> text = value ? name(*value) : std::nullopt;
    if (text) {
      Text(*text);
    } else {
      this->Null();
    }
  }
  void Indices(const std::uint32_t* indices, std::uint32_t count) {
    if (indices == nullptr) {
      this->Null();
      return;
    }
    this->StartArray();
    for (std::uint32_t i = 0; i < count; ++i) this->Uint(indices[i]);
    this->EndArray();
  }
  void Box(const Bounds& bounds) {
    if (bounds.empty) {
      this->Null();
      return;
    }
    this->StartObject();
    NumbersMember("min", bounds.min);
    NumbersMember("max", bounds.max);
    this->EndObject();
  }
  void Polygons(const PolygonStats& stats) {
    CountMember("triangleCount", stats.triangles);
    CountMember("quadCount", stats.quads);
    CountMember("largerPolygonCount", stats.larger);
    CountMember("degeneratePolygonCount", stats.degenerate);
    this->Key("boundingBox");
    Box(stats.bounds);
  }
};

// The document: indented objects, arrays on one line each (a vertex is
// "[0.5, 1.0, 2.0]", not four lines).
class PrettyWriter : public Writer<rapidjson::PrettyWriter<Output>> {
 public:
  explicit PrettyWriter(Output& out) : Writer(out) {
    SetIndent(' ', 2);
    SetFormatOptions(rapidjson::kFormatSingleLineArray);
  }
};

// An element list of --detail as one compact value, the bulk of the
// document: half the bytes of the indented form and quicker to write.
using CompactWriter = Writer<rapidjson::Writer<Output>>;
using ChunkWriter = Writer<rapidjson::Writer<rapidjson::StringBuffer>>;

}  // namespace Ovrin::Json
