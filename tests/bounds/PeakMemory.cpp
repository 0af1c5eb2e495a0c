/*
 * Measures how far a piece of work raises memory by running it in a forked child and sending the
 * figures back through a pipe. The child notes its starting levels, caps its address space, runs
 * the work, reads its peaks from /proc and writes one ChildReport of fixed size. The parent reads
 * until the report is whole or the pipe ends, then reaps the child. Changes the work makes to
 * variables stay in the child; only its return value comes back.
 */
#include "tests/bounds/PeakMemory.h"

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <string_view>

namespace Ovrin {

namespace {

// A field of /proc/self/status, in bytes.
std::uint64_t StatusBytes(std::string_view field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':') {
      // The kernel counts in units of 1024 bytes: "VmRSS:  2048 kB" gives 2097152. stoull skips
      // the blanks and stops at the unit.
      return std::stoull(line.substr(field.size() + 1)) * 1024;
    }
  }
  return 0;
}

// Crosses the pipe as raw bytes, so it must hold no pointer or std::string; a longer failure text
// is cut to fit.
struct ChildReport {
  std::uint64_t residentBytes;
  std::uint64_t addressBytes;
  std::uint64_t reported;
  char failure[512];
};

bool WriteAll(int fd, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t written = ::write(fd, bytes, size);
    if (written <= 0) return false;
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

[[noreturn]] void RunChild(int fd, const std::function<std::uint64_t()>& work, std::uint64_t addressLimit) {
  ChildReport report{};
  // Right after fork the child's high-water marks start at its current use.
  // Heap pages the parent freed but kept would serve the work without
  // raising the resident set, so they are returned first, and the resident
  // mark is reset to what is left.
  const std::uint64_t addressStart = StatusBytes("VmSize");
  ::malloc_trim(0);
  // The temporary stream closes at the end of this statement, so the reset is done before VmRSS is
  // read.
  std::ofstream("/proc/self/clear_refs") << "5";
  const std::uint64_t residentStart = StatusBytes("VmRSS");
  // RLIMIT_AS limits the whole address space, not its growth, hence the start is added.
  const rlimit limit{addressStart + addressLimit, addressStart + addressLimit};
  ::setrlimit(RLIMIT_AS, &limit);
  try {
    report.reported = work();
  } catch (const std::exception& error) {
    std::snprintf(report.failure, sizeof(report.failure), "exception: %s", error.what());
  } catch (...) {
    std::snprintf(report.failure, sizeof(report.failure), "unknown exception");
  }
  const std::uint64_t residentPeak = StatusBytes("VmHWM");
  const std::uint64_t addressPeak = StatusBytes("VmPeak");
  // A peak below the start counts as 0, as the unsigned difference would wrap.
  report.residentBytes = residentPeak > residentStart ? residentPeak - residentStart : 0;
  report.addressBytes = addressPeak > addressStart ? addressPeak - addressStart : 0;
  const bool sent = WriteAll(fd, &report, sizeof(report));
  ::_exit(sent ? 0 : 1);
}

}  // namespace

PeakMemory PeakMemory::Measure(const std::function<std::uint64_t()>& work, std::uint64_t addressLimit) {
  PeakMemory result;
  int fds[2];
  if (::pipe(fds) != 0) {
    result.failure = "pipe failed";
    return result;
  }
  // Output still buffered would be copied by fork and could appear twice.
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    result.failure = "fork failed";
    return result;
  }
  if (child == 0) {
    ::close(fds[0]);
    RunChild(fds[1], work, addressLimit);
  }
  ::close(fds[1]);
  ChildReport report{};
  std::size_t got = 0;
  // The parent has closed its own write end, so a child that dies early ends the pipe and read
  // returns 0 instead of blocking.
  while (got < sizeof(report)) {
    const ssize_t n = ::read(fds[0], reinterpret_cast<char*>(&report) + got, sizeof(report) - got);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (got != sizeof(report)) {
    result.failure = WIFSIGNALED(status) ? "the child died of signal " + std::to_string(WTERMSIG(status))
                                         : "the child sent no report";
    return result;
  }
  result.residentBytes = report.residentBytes;
  result.addressBytes = report.addressBytes;
  result.reported = report.reported;
  result.failure = report.failure;
  return result;
}

}  // namespace Ovrin
