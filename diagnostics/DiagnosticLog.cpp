/*
 * Counts what a read left out or changed, by kind, and keeps the text of only the earliest few
 * occurrences of each kind, so that a file with millions of them costs little memory. Files are
 * known by their index in the log's list of paths, which FileNumber hands out. Logs of separate
 * stretches of a file are joined by Merge, which shifts their lines and face numbers to their
 * place in the whole. Account then turns the kept entries into messages in file and line order,
 * followed by a summary for each kind with more occurrences than entries, and Report sends these
 * out as events.
 */
#include "diagnostics/DiagnosticLog.h"

#include <algorithm>
#include <memory>
#include <tuple>

#include "framework/DiagnosticEvent.h"
#include "framework/EventManager.h"

namespace Ovrin {
namespace {

struct KindInfo {
  std::string_view code;
  // What the occurrences are, read after "… N more".
  std::string_view plural;
};

// Indexed by the value of DiagnosticKind, so the rows must stand in the order of the enumerators.
// A missing row would still compile and leave empty texts at the end.
constexpr std::array<KindInfo, kDiagnosticKinds> kKindInfo = {{
    {"file-not-regular", "files that are not regular files"},
    {"file-not-readable", "files that cannot be read"},
    {"file-without-faces", "files without faces"},
    {"statement-points", "'p' statements not read (points are not imported)"},
    {"statement-lines", "'l' statements not read (lines are not imported)"},
    {"statement-smoothing-group", "'s' statements not read (smoothing groups are not imported)"},
    {"statement-parameter-vertex", "'vp' statements not read (parameter-space vertices are not imported)"},
    {"statement-free-form", "free-form geometry statements not read"},
    {"statement-other", "other OBJ statements not read (display, render and general statements)"},
    {"statement-unknown", "lines of no OBJ statement ignored"},
    {"statement-without-values", "statements with nothing after their keyword ignored"},
    {"number-not-read", "coordinates not read, counted as 0"},
    {"extra-coordinates", "coordinate lines with numbers or text past those read"},
    {"face-corner-not-an-index", "face corners that are not an index, left out"},
    {"face-comment", "comments behind face corners, their words left out"},
    {"face-corner-index-zero", "face corners with an index of 0"},
    {"face-corner-past-last-vertex", "face corners past the last vertex"},
    {"face-corner-before-first-vertex", "face corners before the first vertex"},
    {"face-corner-index-not-read", "face corners whose texture or normal index was not read"},
    {"face-corner-normal-outside", "face corners whose normal index is outside the normals"},
    {"face-corner-texture-outside", "face corners whose texture index is outside the texture vertices"},
    {"face-too-few-corners", "faces with fewer than 3 corners, left out"},
    {"face-normals-given-up", "polygons without normals because a corner has none"},
    {"face-texture-vertices-given-up", "polygons without texture coordinates because a corner has none"},
    {"face-repeated-corners", "faces with repeated corners dropped"},
    {"face-in-no-mesh", "faces in no mesh of the hierarchy, left out"},
    {"material-undefined", "'usemtl' lines naming a material that no library defines"},
    {"library-not-read", "'mtllib' libraries that cannot be read"},
    {"material-defined-twice", "materials defined again, the first definition kept"},
    {"mtl-number-not-read", "MTL numbers not read, counted as 0"},
    {"mtl-map-not-read", "MTL texture maps not read"},
    {"mtl-statement-not-read", "MTL statements not read"},
    {"mtl-statement-unknown", "lines of no MTL statement ignored"},
}};

// The length of the UTF-8 sequence at the start of text, or 0 when it is
// not one.
std::size_t SequenceLength(std::string_view text) noexcept {
  // Reads the first byte at once, so text must not be empty.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  // The bytes C0 and C1 could only start overlong forms and those from F5 up only code points past
  // U+10FFFF, so they are refused here, as are ASCII and stray continuation bytes.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
  }
  // Overlong forms, surrogates and code points past U+10FFFF.
  if ((lead == 0xE0 && byte(1) < 0xA0) || (lead == 0xED && byte(1) > 0x9F) || (lead == 0xF0 && byte(1) < 0x90) ||
      (lead == 0xF4 && byte(1) > 0x8F)) {
    // For example ED A0 80 would be the surrogate U+D800 and F4 90 80 80 would be U+110000.
    return 0;
  }
  return length;
}

}  // namespace

std::string_view DiagnosticCode(DiagnosticKind kind) noexcept { return kKindInfo[static_cast<std::size_t>(kind)].code; }

// A path gets the next number when it is first seen and the same one afterwards. The numbers also
// set the order of files in Account, which is thus the order of first use.
std::uint32_t DiagnosticLog::FileNumber(std::string_view path) {
  const auto found = std::find(files.begin(), files.end(), path);
  if (found != files.end()) return static_cast<std::uint32_t>(found - files.begin());
  files.emplace_back(path);
  return static_cast<std::uint32_t>(files.size() - 1);
}

std::uint64_t DiagnosticLog::Total() const noexcept {
  std::uint64_t total = 0;
  for (const PerKind& kind : kinds) total += kind.count;
  return total;
}

// A count of 0 marks a kind not seen yet, and its first file is noted then. Callers must pass a
// count above 0, or the next call would take itself for the first and overwrite the file;
// CountMore checks this.
DiagnosticLog::PerKind& DiagnosticLog::Counted(DiagnosticKind kind, std::uint32_t file, std::uint64_t count) noexcept {
  PerKind& found = kinds[static_cast<std::size_t>(kind)];
  if (found.count == 0) {
    found.file = file;
  } else if (found.file != file) {
    found.severalFiles = true;
  }
  found.count += count;
  return found;
}

void DiagnosticLog::CountMore(DiagnosticKind kind, std::uint32_t file, std::uint64_t count) {
  if (count != 0) Counted(kind, file, count);
}

void DiagnosticLog::Discard(DiagnosticKind kind) noexcept { kinds[static_cast<std::size_t>(kind)] = PerKind(); }

// Keeps the list sorted by file and line and drops its last entry once it is too long, so the
// earliest remain whatever the order of arrival. Among equal places the one that came first stays
// ahead. The count is not touched here; that is the work of Counted.
void DiagnosticLog::Keep(PerKind& kind, Entry entry) {
  const auto at = std::upper_bound(kind.shown.begin(), kind.shown.end(), entry,
                                   [](const Entry& a, const Entry& b) { return Before(a.file, a.line, b); });
  kind.shown.insert(at, std::move(entry));
  if (kind.shown.size() > kShownPerKind) kind.shown.pop_back();
}

// Starts over with one run from face 0 and returns its array for the caller to fill. The log still
// owns the array, and a Merge into another log hands it on without moving the numbers in memory.
std::uint32_t* DiagnosticLog::FaceLines(std::size_t count) {
  // Not cleared: a read writes the line of every face it counted, or fails.
  faceLines.clear();
  faceLines.push_back(FaceLineRun{0, 0, std::unique_ptr<std::uint32_t[]>(new std::uint32_t[count]), count});
  return faceLines.front().lines.get();
}

std::uint64_t DiagnosticLog::LineOfFace(std::uint32_t face) const noexcept {
  const auto after =
      std::upper_bound(faceLines.begin(), faceLines.end(), face,
                       [](std::uint32_t wanted, const FaceLineRun& run) { return wanted < run.firstFace; });
  if (after == faceLines.begin()) return 0;
  const FaceLineRun& run = *(after - 1);
  const std::size_t at = face - run.firstFace;
  // A stored 0 has to be caught before the offset is added, or it would come out as a real line.
  if (at >= run.count || run.lines[at] == 0) return 0;
  return run.lines[at] + run.lineOffset;
}

// Logs must be merged in the order of their faces, since the runs are appended and LineOfFace
// searches them as sorted.
void DiagnosticLog::Merge(DiagnosticLog&& other, std::uint64_t lineOffset, std::uint32_t faceOffset) {
  std::vector<std::uint32_t> renumbered;
  renumbered.reserve(other.files.size());
  for (const std::string& path : other.files) renumbered.push_back(FileNumber(path));
  const auto lineIn = [&](std::uint32_t otherFile, std::uint64_t line) {
    return otherFile == 0 && line != 0 ? line + lineOffset : line;
  };
  for (std::size_t k = 0; k < kDiagnosticKinds; ++k) {
    const PerKind& theirs = other.kinds[k];
    if (theirs.count == 0) continue;
    // Takes over their whole count at once, including occurrences without an entry, so the entries
    // below go through Keep alone.
    PerKind& ours = Counted(static_cast<DiagnosticKind>(k), renumbered[theirs.file], theirs.count);
    // Counted compares only their first file with ours, so their own flag has to be carried over
    // as well.
    ours.severalFiles = ours.severalFiles || theirs.severalFiles;
    for (const Entry& entry : theirs.shown) {
      const std::uint32_t file = renumbered[entry.file];
      const std::uint64_t line = lineIn(entry.file, entry.line);
      if (ours.shown.size() == kShownPerKind && !Before(file, line, ours.shown.back())) break;
      Keep(ours, Entry{file, line, entry.text});
    }
  }
  for (FaceLineRun& run : other.faceLines) {
    if (run.count != 0) {
      // The array is moved and only the offsets change, so no stored line is rewritten. Adding to
      // the run's own offset lets a log that is itself the result of merges be merged again.
      faceLines.push_back({run.firstFace + faceOffset, run.lineOffset + lineOffset, std::move(run.lines), run.count});
    }
  }
  other.faceLines.clear();
}

std::vector<Diagnostic> DiagnosticLog::Account() const {
  struct Shown {
    const Entry* entry;
    DiagnosticKind kind;
  };
  std::vector<Shown> shown;
  for (std::size_t k = 0; k < kDiagnosticKinds; ++k) {
    for (const Entry& entry : kinds[k].shown) shown.push_back({&entry, static_cast<DiagnosticKind>(k)});
  }
  // The entries were gathered kind by kind, and the stable sort keeps that order for those on the
  // same line.
  std::stable_sort(shown.begin(), shown.end(), [](const Shown& a, const Shown& b) {
    return std::tie(a.entry->file, a.entry->line) < std::tie(b.entry->file, b.entry->line);
  });
  std::vector<Diagnostic> account;
  account.reserve(shown.size() + kDiagnosticKinds);
  for (const Shown& item : shown) {
    const std::string& file = files[item.entry->file];
    std::string message = file;
    if (item.entry->line != 0) message += ':' + std::to_string(item.entry->line);
    message += ": ";
    message += item.entry->text;
    account.push_back({item.kind, file, item.entry->line, 1, std::move(message), false});
  }
  for (std::size_t k = 0; k < kDiagnosticKinds; ++k) {
    const PerKind& kind = kinds[k];
    // No summary when every occurrence has its own entry. With 1,205 counted and 1 kept the text
    // reads "1,204 more" and "(1,205 in all)", and the diagnostic carries the full 1,205.
    if (kind.count <= kind.shown.size()) continue;
    // Occurrences in several files leave the file empty, and the message then has no path in
    // front.
    const std::string file = kind.severalFiles ? std::string() : files[kind.file];
    std::string message = file.empty() ? std::string() : file + ": ";
    message += "\xE2\x80\xA6 " + Thousands(kind.count - kind.shown.size()) + " more ";
    message += kKindInfo[k].plural;
    message += " (" + Thousands(kind.count) + " in all)";
    account.push_back({static_cast<DiagnosticKind>(k), file, 0, kind.count, std::move(message), true});
  }
  return account;
}

void DiagnosticLog::Report(const EventManager& manager) const {
  for (const Diagnostic& diagnostic : Account()) {
    // The event lives on the stack for one turn of the loop, so its address is good only during
    // the call to ReportEvent.
    const DiagnosticEvent event(UTF8String(DiagnosticCode(diagnostic.kind)), UTF8String(diagnostic.file),
                                diagnostic.line, diagnostic.count, UTF8String(diagnostic.message), diagnostic.summary);
    manager.ReportEvent(&event);
  }
}

std::string Quoted(std::string_view bytes, std::size_t mostBytes) {
  std::string quoted = "'";
  std::size_t i = 0;
  // The limit counts bytes of input, not of output, and is checked only between characters. With a
  // limit of 4, "abc" followed by a two-byte character is copied whole, 5 bytes, and gets no
  // ellipsis.
  while (i < bytes.size() && i < mostBytes) {
    const unsigned char byte = static_cast<unsigned char>(bytes[i]);
    if (byte >= 0x20 && byte < 0x7F) {
      quoted += static_cast<char>(byte);
      ++i;
      continue;
    }
    // A byte that starts no valid sequence gives 0 and is written in hex by itself, so reading
    // resumes at the very next byte. A newline becomes \x0A.
    if (const std::size_t length = byte >= 0x80 ? SequenceLength(bytes.substr(i)) : 0; length != 0) {
      quoted.append(bytes.substr(i, length));
      i += length;
      continue;
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    quoted += "\\x";
    quoted += kHex[byte >> 4];
    quoted += kHex[byte & 0xF];
    ++i;
  }
  if (i < bytes.size()) quoted += "\xE2\x80\xA6";
  quoted += '\'';
  return quoted;
}

std::string Thousands(std::uint64_t value) {
  std::string digits = std::to_string(value);
  // Works from the right, so an insertion does not shift the places still to come: 1234567 becomes
  // 1234,567 at 7, then 1,234,567 at 4, and stops at 1.
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, 1, ',');
  return digits;
}

std::string Counted(std::uint64_t count, std::string_view one, std::string_view many) {
  return Thousands(count) + " " + std::string(count == 1 ? one : many);
}

}  // namespace Ovrin
