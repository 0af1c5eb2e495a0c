/*
 * Checks that exceptions can be copied through a base reference without losing their type or data,
 * and that events and their manager build on this. ExceptionEvent takes its own copy of the
 * exception it is given, so it can outlive the original, and EventManager passes a reported event
 * to its listeners in the order they were added.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/EventManager.h"
#include "framework/ExceptionEvent.h"
#include "framework/FileException.h"
#include "framework/GeneralException.h"

namespace Ovrin {
namespace {

TEST(Exception, CloneKeepsTheMostDerivedTypeAndItsData) {
  FileException file("The file is empty.");
  file.SetFileName(UTF16String(u"E:\\m\\a.obj"));
  file.SetErrorCode(5);
  file.SetReporter(kRoleProducer);
  // Cloning through the base reference shows that Clone goes by the dynamic type; copying the
  // object as its base would lose the file name and error code.
  const std::unique_ptr<Exception> fileCopy = static_cast<const Exception&>(file).Clone();
  const auto* asFile = dynamic_cast<const FileException*>(fileCopy.get());
  ASSERT_NE(asFile, nullptr);
  EXPECT_EQ(asFile->Message().Str(), "The file is empty.");
  EXPECT_TRUE(asFile->FileName() == UTF16String(u"E:\\m\\a.obj"));
  EXPECT_EQ(asFile->ErrorCode(), 5);
  EXPECT_EQ(asFile->Reporter(), kRoleProducer);

  const GeneralException general("Invalid index to child of OBJFile.");
  const std::unique_ptr<Exception> generalCopy = static_cast<const Exception&>(general).Clone();
  EXPECT_NE(dynamic_cast<const GeneralException*>(generalCopy.get()), nullptr);
  EXPECT_STREQ(generalCopy->what(), "Invalid index to child of OBJFile.");

  const std::unique_ptr<Exception> baseCopy = Exception("plain").Clone();
  // Checks the other direction: a clone of the base must not turn into a derived type.
  EXPECT_EQ(dynamic_cast<const GeneralException*>(baseCopy.get()), nullptr);
  EXPECT_EQ(baseCopy->Message().Str(), "plain");
}

TEST(Exception, CaughtThroughItsBases) {
  try {
    throw GeneralException("Could not find the root object id.");
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Could not find the root object id.");
    EXPECT_NE(dynamic_cast<const Exception*>(&e), nullptr);
  }
}

TEST(ExceptionEvent, KeepsItsOwnCopyOfTheException) {
  std::unique_ptr<ExceptionEvent> event;
  {
    GeneralException exception("Texture referencing image is not existed.");
    exception.SetReporter(kRoleProducer);
    event = std::make_unique<ExceptionEvent>(kEventException, exception);
    // Made after the event, so it must not reach the message checked below; the block then ends
    // and destroys the original as well.
    exception.SetMessage("changed afterwards");
  }
  EXPECT_EQ(event->Type(), kEventException);
  EXPECT_EQ(event->Severity(), kSeverityWarning);
  EXPECT_EQ(event->Message().Str(), "Texture referencing image is not existed.");
  EXPECT_EQ(event->GetException().Reporter(), kRoleProducer);
  EXPECT_NE(dynamic_cast<const GeneralException*>(&event->GetException()), nullptr);
}

TEST(ExceptionEvent, NamesTheObjectAndFilesOnlyWhenGiven) {
  const ExceptionEvent plain(kEventException, GeneralException("host failure"));
  EXPECT_TRUE(plain.ObjectId().IsEmpty());
  EXPECT_TRUE(plain.Files().empty());

  // The byte E6 followed by r is not valid UTF-8; the paths must still come back byte for byte and
  // in the order given.
  const ExceptionEvent about(kEventException, GeneralException("Texture referencing image is not existed."),
                             "oak_planks.png", {"/m/planks.png", std::string("/m/b\xe6r.png")});
  EXPECT_EQ(about.ObjectId().Str(), "oak_planks.png");
  EXPECT_EQ(about.Files(), (std::vector<UTF8String>{"/m/planks.png", std::string("/m/b\xe6r.png")}));
  EXPECT_EQ(about.Message().Str(), "Texture referencing image is not existed.");
}

// A host exception class whose Clone gives nothing.
class ForgetfulException : public Exception {
 public:
  using Exception::Exception;
  std::unique_ptr<Exception> Clone() const override { return nullptr; }
};

// The temporary exception is gone once the event is built, and its Clone gives null, so the event
// has to keep the message in some other copy for this to pass.
TEST(ExceptionEvent, KeepsTheBaseOfAnExceptionThatCannotClone) {
  const ExceptionEvent event(kEventException, ForgetfulException("host failure"));
  EXPECT_EQ(event.Message().Str(), "host failure");
}

TEST(Event, DefaultsToAnEmptyInformation) {
  const Event event(kEventMessage);
  EXPECT_EQ(event.Type(), kEventMessage);
  EXPECT_EQ(event.Severity(), kSeverityInformation);
  EXPECT_TRUE(event.Message().IsEmpty());
}

TEST(EventManager, CallsTheListenersInOrderAndIgnoresNullEvents) {
  EventManager manager;
  std::vector<std::string> calls;
  manager.AddListener([&](const Event& event) { calls.push_back("first:" + event.Message().Str()); });
  manager.AddListener(EventManager::Listener());  // empty: never called
  manager.AddListener([&](const Event& event) { calls.push_back("second:" + event.Message().Str()); });
  const ExceptionEvent event(kEventException, GeneralException("missing"));
  manager.ReportEvent(&event);
  manager.ReportEvent(nullptr);
  // One entry per listener that can be called, all from the single real report: the null report
  // adds none.
  EXPECT_EQ(calls, (std::vector<std::string>{"first:missing", "second:missing"}));
}

TEST(EventManager, AListenerMayAddAnotherDuringAReport) {
  EventManager manager;
  int late = 0;
  // Adding 64 listeners from inside a call makes the manager's listeners grow while ReportEvent is
  // going through them, so the report has to tolerate that growth.
  manager.AddListener([&](const Event&) {
    for (int i = 0; i < 64; ++i) manager.AddListener([&](const Event&) { ++late; });
  });
  const Event event(kEventMessage);
  manager.ReportEvent(&event);
  // One report was made, so 64 means that the listeners added during it were called in that same
  // report.
  EXPECT_EQ(late, 64);
}

}  // namespace
}  // namespace Ovrin
