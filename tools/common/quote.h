// A piece of the user's input as the tools' messages quote it: whole when
// it is short, else its start and its length, so that a bad word of
// megabytes (a one-line file, a long argument) gives a message of one line.
#pragma once
#include <cstddef>
#include <string>

namespace krttools {

// The most bytes of a word a message quotes.
inline constexpr size_t kQuotedBytes = 40;

// The word in double quotes (marks), or as it is where the message puts no
// marks around it; a longer word as its first kQuotedBytes bytes, cut
// before a UTF-8 character that would not fit whole, then "..." and, after
// the marks, the word's length: "abc..." (5000 bytes).
inline std::string Quoted(const std::string& word, bool marks = true) {
  const std::string mark = marks ? "\"" : "";
  if (word.size() <= kQuotedBytes) return mark + word + mark;
  size_t cut = kQuotedBytes;
  while (cut > 0 && (static_cast<unsigned char>(word[cut]) & 0xC0) == 0x80) --cut;
  return mark + word.substr(0, cut) + "..." + mark + " (" + std::to_string(word.size()) + " bytes)";
}

}  // namespace krttools
