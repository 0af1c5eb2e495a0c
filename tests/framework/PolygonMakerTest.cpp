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
  const Cut cuts[] = {{1, 1}, {3, 3}, {4, 3}, {4, 4}, {7, 5}, {12, 1}, {400, 400}, {400, 3}};  // 400: off the slab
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
