#pragma once

// A host's view of documents: each a producer with options and an event
// manager of its own. Only what the shared libraries export is used.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/Event.h"
#include "framework/EventManager.h"
#include "framework/IFile.h"
#include "producer/OBJProducer.h"
#include "producer/OBJProducerOptions.h"

namespace Ovrin::host {

// A fresh directory of the test's own, removed afterwards; the process id
// keeps apart the same test run by two programs at once.
class ScratchDirectory : public ::testing::Test {
 protected:
  ScratchDirectory() {
    directory = std::filesystem::temp_directory_path() /
                ("ovrin-host-" + std::to_string(::getpid()) + "-" + Info().test_suite_name() + "-" + Info().name());
    std::filesystem::remove_all(directory);
    std::filesystem::create_directories(directory);
  }
  ~ScratchDirectory() override { std::filesystem::remove_all(directory); }

  void Write(const std::string& name, const std::string& text) const {
    std::ofstream(directory / name, std::ios::binary) << text;
  }
  UTF16String PathOf(const std::string& name) const { return UTF16String::FromUTF8((directory / name).string()); }

  std::filesystem::path directory;

 private:
  static const ::testing::TestInfo& Info() { return *::testing::UnitTest::GetInstance()->current_test_info(); }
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
