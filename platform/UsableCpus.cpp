/*
 * Counts the CPUs this process may use: those in its affinity mask, lowered to the tightest
 * control-group quota if that is smaller. QuotaCpus reads the quota files of both hierarchy
 * versions and has CpusOfQuota turn each text into a count. A missing or unlimited quota yields no
 * value and so leaves the count alone.
 */
#include "platform/UsableCpus.h"

#include <sched.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <string>
#include <thread>

namespace Ovrin {

namespace {

std::string FileText(const std::string& path) {
  std::ifstream in(path);
  std::string text;
  // With NUL as the delimiter the whole text is read, line breaks included; a file that cannot be
  // opened gives an empty string.
  std::getline(in, text, '\0');
  return text;
}

// The process's own control group under the version-2 hierarchy, from the
// "0::/path" line of /proc/self/cgroup.
std::string UnifiedGroupPath() {
  std::ifstream in("/proc/self/cgroup");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("0::", 0) == 0) return line.substr(3);
  }
  return {};
}

std::optional<unsigned> QuotaCpus() {
  std::optional<unsigned> cap;
  const auto tighten = [&cap](std::optional<unsigned> cpus) {
    if (cpus && (!cap || *cpus < *cap)) cap = cpus;
  };
  // Each level of the group's path may cap it; the tightest counts.
  std::string group = UnifiedGroupPath();
  // A group "/a/b" is read at "/a/b", then "/a", then at the root as an empty path, which ends the
  // loop.
  for (;;) {
    tighten(CpusOfQuota(FileText("/sys/fs/cgroup" + group + "/cpu.max")));
    if (group.empty() || group == "/") break;
    group.erase(group.rfind('/'));
  }
  // The version-1 files hold quota and period apart; joined by a blank they parse like cpu.max,
  // and a quota of -1 sets no cap.
  tighten(CpusOfQuota(FileText("/sys/fs/cgroup/cpu/cpu.cfs_quota_us") + " " +
                      FileText("/sys/fs/cgroup/cpu/cpu.cfs_period_us")));
  return cap;
}

}  // namespace

std::optional<unsigned> CpusOfQuota(std::string_view text) noexcept {
  const auto skipBlanks = [&text] {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\n' || text.front() == '\t')) {
      text.remove_prefix(1);
    }
  };
  const auto readNumber = [&text](long long& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc()) return false;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return true;
  };
  long long quota = 0;
  long long period = 0;
  skipBlanks();
  if (!readNumber(quota)) return std::nullopt;  // "max", or nothing
  skipBlanks();
  if (!readNumber(period) || quota <= 0 || period <= 0) return std::nullopt;
  // Rounds up: a quota of 150000 over a period of 100000 gives 2.
  const long long cpus = (quota + period - 1) / period;
  return static_cast<unsigned>(std::clamp<long long>(cpus, 1, 1 << 16));
}

unsigned UsableCpuCount() noexcept {
  unsigned cpus = 0;
  cpu_set_t mask;
  if (::sched_getaffinity(0, sizeof mask, &mask) == 0) {
    cpus = static_cast<unsigned>(CPU_COUNT(&mask));
  }
  // Still 0 if the affinity call failed; hardware_concurrency may itself return 0, hence the floor
  // of 1.
  if (cpus == 0) cpus = std::max(1u, std::thread::hardware_concurrency());
  try {
    if (const std::optional<unsigned> cap = QuotaCpus(); cap && *cap < cpus) cpus = *cap;
  } catch (...) {
    // Unreadable control-group files leave the mask's count.
  }
  return cpus;
}

}  // namespace Ovrin
