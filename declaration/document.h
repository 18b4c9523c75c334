// The declaration being written.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

/// The declaration's lines as cp1251 bytes, each ending in CR LF; with an
/// output attached they stream into it in large writes.
class Document {
 public:
  /// Appends one line.
  void Add(std::string_view line);
  /// Appends the concatenation of `parts` as one line.
  void AddParts(std::initializer_list<std::string_view> parts);
  /// Appends `piece` to the line being made; EndLine completes it.
  void Append(std::string_view piece) { bytes_.append(piece); }
  /// Completes the line made by the Append calls since the last line.
  void EndLine();
  /// Sends the bytes from now on to `out` (not owned) whenever enough have
  /// gathered.
  void AttachOutput(OutputFile* out) { out_ = out; }
  /// Writes what is still held to the output; false if any write failed.
  bool Flush();
  /// The bytes held and not yet written to an output.
  const std::string& bytes() const { return bytes_; }
  /// The lines held, without their CR LF (for tests).
  std::vector<std::string> Lines() const;
  /// The number of lines appended so far.
  long line_count() const { return line_count_; }

 private:
  void MaybeFlush();
  std::string bytes_;
  OutputFile* out_ = nullptr;
  bool failed_ = false;
  long line_count_ = 0;
};
