#pragma once

// A host's view of documents: each a producer with options and an event
// manager of its own. Only what the shared libraries export is used.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/Event.h"
#include "framework/EventManager.h"
#include "framework/IFile.h"
#include "producer/OBJProducer.h"
#include "producer/OBJProducerOptions.h"
#include "tests/support/TemporaryDirectory.h"

namespace Ovrin::host {

// A fresh directory of the test's own, removed afterwards.
class ScratchDirectory : public ::testing::Test {
 protected:
  void Write(const std::string& name, const std::string& text) const { temporary.Write(name, text); }
  UTF16String PathOf(const std::string& name) const { return TestSupport::PathOf(temporary.Path(name)); }
  const std::filesystem::path& Directory() const { return temporary.Path(); }

 private:
  TestSupport::TemporaryDirectory temporary;
};

// One host document: a producer with options and an event manager of its
// own, which records every message it receives.
struct Document {
  explicit Document(const UTF16String& path, OBJProducerOptions::HierarchyTypeEnum hierarchy = {},
                    UnitTypeEnum unit = kUnitUnknown) {
    options.SetRespectHierarchy(hierarchy);
    options.SetUnitType(unit);
    events.AddListener([this](const Event& event) { messages.push_back(event.Message().Str()); });
    producer = std::make_unique<OBJProducer>(path, &options);
  }
  void Begin() { producer->BeginProcess(IdSet(), nullptr, &events); }
  IFile& File() const {
    auto* file = dynamic_cast<IFile*>(producer->Load(producer->RootObjectId().Id()));
    if (file == nullptr) throw std::runtime_error("the root is not a file");
    return *file;
  }

  OBJProducerOptions options;
  EventManager events;
  std::vector<std::string> messages;
  std::unique_ptr<OBJProducer> producer;
};

}  // namespace Ovrin::host
