#include "framework/PolygonMaker.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "framework/EditablePolygon.h"
#include "framework/GeneralException.h"
#include "framework/PolygonFactory.h"
#include "framework/PolygonMemory.h"

namespace Ovrin {
namespace {

using PolygonPtr = std::unique_ptr<EditablePolygon, PolygonDestroyer>;

std::vector<std::uint32_t> Read(const std::uint32_t* values, std::uint32_t count) {
  return values ? std::vector<std::uint32_t>(values, values + count) : std::vector<std::uint32_t>{};
}

// Writes room corners of distinct indices of each kind: vertex i is 10 + i,
// normal 1000 + i, texture vertex 100000 + i.
void WriteRoom(PolygonMaker& maker, std::uint32_t room) {
  for (std::uint32_t i = 0; i < room; ++i) {
    maker.Vertices()[i] = 10 + i;
    maker.Normals()[i] = 1000 + i;
    maker.TextureVertices()[i] = 100000 + i;
  }
}

std::vector<std::uint32_t> Expected(std::uint32_t first, std::uint32_t count) {
  std::vector<std::uint32_t> values(count);
  for (std::uint32_t i = 0; i < count; ++i) values[i] = first + i;
  return values;
}

// Whether an action throws, for comparing what two polygons allow.
bool Throws(const std::function<void()>& action) {
  try {
    action();
  } catch (const GeneralException&) {
    return true;
  }
  return false;
}

struct Cut {
  std::uint32_t room;
  std::uint32_t kept;
};

// Every cut of the room, with and without each kind of index, gives the
// polygon CreateWithIndices makes of the corners kept: the same indices, and
// the same room to set them again.
TEST(PolygonMaker, MakesWhatCreateWithIndicesMakesOfTheCornersKept) {
  // From 342 corners the room is off the slab.
  const Cut cuts[] = {{1, 1},     {3, 3},     {4, 3},     {4, 4},     {7, 5},     {12, 1},
                      {341, 341}, {341, 340}, {342, 342}, {342, 341}, {400, 400}, {400, 3}};
  PolygonMaker maker;
  for (const Cut cut : cuts) {
    for (int kinds = 0; kinds < 4; ++kinds) {
      const bool normals = (kinds & 1) != 0;
      const bool textures = (kinds & 2) != 0;
      SCOPED_TRACE(std::to_string(cut.kept) + " of " + std::to_string(cut.room) + (normals ? " normals" : "") +
                   (textures ? " textures" : ""));
      maker.Start(cut.room);
      WriteRoom(maker, cut.room);
      PolygonPtr made(maker.Finish(cut.kept, normals, textures));
      const auto vertices = Expected(10, cut.kept);
      const auto normalIndices = Expected(1000, cut.kept);
      const auto textureIndices = Expected(100000, cut.kept);
      PolygonPtr created(PolygonFactory::CreateWithIndices(cut.kept, vertices.data(),
                                                           normals ? normalIndices.data() : nullptr,
                                                           textures ? textureIndices.data() : nullptr));
      ASSERT_NE(made, nullptr);
      EXPECT_EQ(made->VertexCount(), cut.kept);
      EXPECT_EQ(Read(made->VertexIndices(), cut.kept), vertices);
      EXPECT_EQ(made->HasNormals(), normals);
      EXPECT_EQ(made->HasTextureVertices(), textures);
      EXPECT_EQ(Read(made->NormalIndices(), cut.kept), Read(created->NormalIndices(), cut.kept));
      EXPECT_EQ(Read(made->TextureVertexIndices(), cut.kept), Read(created->TextureVertexIndices(), cut.kept));
      const auto other = Expected(7, cut.kept);
      const std::uint32_t setIndex = 0;
      for (EditablePolygon* polygon : {made.get(), created.get()}) {
        EXPECT_EQ(Throws([&] { polygon->SetNormalIndices(cut.kept, other.data()); }), !normals);
        EXPECT_EQ(Throws([&] { polygon->SetTextureVertexIndices(1, 1, &setIndex, cut.kept, other.data()); }),
                  !textures);
      }
      if (normals) {
        EXPECT_EQ(Read(made->NormalIndices(), cut.kept), other);
      }
      if (textures) {
        EXPECT_EQ(Read(made->TextureVertexIndices(), cut.kept), other);
      }
      EXPECT_EQ(Read(made->VertexIndices(), cut.kept), vertices);
    }
  }
}

// On a thread of its own, so that the slab is fresh and all of it is seen.
template <class Work>
void OnAnotherThread(Work work) {
  std::thread thread(work);
  thread.join();
}

// A cut polygon takes only its own bytes, and room given back is taken
// again: polygons made one after another lie end to end.
TEST(PolygonMaker, CutAndAbandonedRoomGoesToTheNextPolygon) {
  std::vector<const unsigned char*> at;
  std::vector<PolygonPtr> polygons;
  OnAnotherThread([&] {
    PolygonMaker maker;
    const auto make = [&](std::uint32_t room, std::uint32_t kept, bool normals, bool textures) {
      maker.Start(room);
      WriteRoom(maker, room);
      polygons.emplace_back(maker.Finish(kept, normals, textures));
      at.push_back(reinterpret_cast<const unsigned char*>(polygons.back().get()));
    };
    make(4, 4, true, true);   // 4 + 48 bytes
    make(6, 3, true, false);  // 4 + 24
    maker.Start(9);
    maker.Abandon();
    make(5, 5, false, false);                                     // 4 + 20
    EXPECT_THROW(maker.Finish(0, true, true), GeneralException);  // no room was taken
    maker.Start(3);
    EXPECT_THROW(maker.Finish(0, true, true), GeneralException);
    maker.Start(3);
    EXPECT_THROW(maker.Finish(4, true, true), GeneralException);
    make(3, 3, false, true);
  });
  ASSERT_EQ(at.size(), 4u);
  EXPECT_EQ(at[1] - at[0], 52);
  EXPECT_EQ(at[2] - at[1], 28);
  EXPECT_EQ(at[3] - at[2], 24);
  EXPECT_EQ(Read(polygons[1]->NormalIndices(), 3), Expected(1000, 3));
  EXPECT_EQ(Read(polygons[3]->TextureVertexIndices(), 3), Expected(100000, 3));
}

// Cuts of every room a slab holds, with each kind of index kept or not, and
// rooms given back between them: each polygon keeps exactly its own bytes,
// so that the next follows right after it, and its indices stay its own.
TEST(PolygonMaker, CutsOfEveryRoomKeepTheirNeighboursIntact) {
  struct Made {
    PolygonPtr polygon;
    std::uint32_t kept;
    bool normals, textures;
    std::uint32_t first;  // vertex i is first + i, normal first + 400 + i, texture first + 800 + i
  };
  std::vector<Made> made;
  OnAnotherThread([&] {
    PolygonMaker maker;
    std::uint32_t serial = 0;
    for (std::uint32_t room = 1; room <= 341; ++room) {
      for (const std::uint32_t kept : {room, room - room / 2, std::uint32_t{1}}) {
        for (int kinds = 0; kinds < 4; ++kinds) {
          const std::uint32_t first = ++serial * 1200;
          maker.Start(room);
          for (std::uint32_t i = 0; i < room; ++i) {
            maker.Vertices()[i] = first + i;
            maker.Normals()[i] = first + 400 + i;
            maker.TextureVertices()[i] = first + 800 + i;
          }
          if (serial % 11 == 0) {
            maker.Abandon();
            continue;
          }
          made.push_back({PolygonPtr(maker.Finish(kept, (kinds & 1) != 0, (kinds & 2) != 0)), kept, (kinds & 1) != 0,
                          (kinds & 2) != 0, first});
        }
      }
    }
  });
  constexpr auto kSlabMask = ~static_cast<std::uintptr_t>(PolygonMemory::kSlabSize - 1);
  std::size_t endToEnd = 0;
  for (std::size_t p = 0; p < made.size(); ++p) {
    const Made& m = made[p];
    SCOPED_TRACE(std::to_string(m.kept) + " kept, " + std::to_string(m.normals) + std::to_string(m.textures));
    ASSERT_EQ(m.polygon->VertexCount(), m.kept);
    ASSERT_EQ(m.polygon->HasNormals(), m.normals);
    ASSERT_EQ(m.polygon->HasTextureVertices(), m.textures);
    ASSERT_EQ(Read(m.polygon->VertexIndices(), m.kept), Expected(m.first, m.kept));
    ASSERT_EQ(Read(m.polygon->NormalIndices(), m.kept),
              m.normals ? Expected(m.first + 400, m.kept) : std::vector<std::uint32_t>{});
    ASSERT_EQ(Read(m.polygon->TextureVertexIndices(), m.kept),
              m.textures ? Expected(m.first + 800, m.kept) : std::vector<std::uint32_t>{});
    if (p + 1 == made.size()) break;
    const auto at = reinterpret_cast<std::uintptr_t>(m.polygon.get());
    const auto nextAt = reinterpret_cast<std::uintptr_t>(made[p + 1].polygon.get());
    if ((at & kSlabMask) != (nextAt & kSlabMask)) continue;
    const std::size_t arrays = 1 + std::size_t{m.normals} + std::size_t{m.textures};
    ASSERT_EQ(nextAt - at, 4 + 4 * arrays * m.kept);
    ++endToEnd;
  }
  EXPECT_GT(endToEnd, made.size() * 9 / 10);
}

// Room taken and given back, cut or whole, over many slabs: each slab goes
// with its last polygon, and the polygons made stay intact.
TEST(PolygonMaker, SlabsGoWithTheirLastPolygonWhateverWasCutOrAbandoned) {
  const std::size_t before = PolygonMemory::LiveSlabCount();
  std::vector<PolygonPtr> polygons;
  OnAnotherThread([&] {
    PolygonMaker maker;
    for (std::uint32_t i = 0; polygons.size() < 6 * PolygonMemory::kSlabSize / 40; ++i) {
      const std::uint32_t room = 3 + i % 5;
      maker.Start(room);
      WriteRoom(maker, room);
      if (i % 7 == 0) {
        maker.Abandon();
      } else {
        polygons.emplace_back(maker.Finish(room - i % 2, i % 3 != 0, i % 4 != 0));
      }
    }
  });
  EXPECT_GT(PolygonMemory::LiveSlabCount(), before + 3);
  for (std::size_t p = 0; p < polygons.size(); ++p) {
    const std::uint32_t count = polygons[p]->VertexCount();
    ASSERT_EQ(Read(polygons[p]->VertexIndices(), count), Expected(10, count)) << p;
    if (polygons[p]->HasNormals()) {
      ASSERT_EQ(Read(polygons[p]->NormalIndices(), count), Expected(1000, count)) << p;
    }
  }
  polygons.clear();
  EXPECT_EQ(PolygonMemory::LiveSlabCount(), before);
}

}  // namespace
}  // namespace Ovrin
