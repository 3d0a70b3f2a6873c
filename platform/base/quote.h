// A piece of the user's input as messages quote it: whole when it is
// short, else its start and its length, so that a bad word of megabytes (a
// one-line file, a long argument, a script's line) gives a message of one
// line.
#pragma once
#include <cstddef>
#include <string>

// The most bytes of a word a message quotes.
inline constexpr size_t KRT_QUOTED_BYTES = 40;

// The word between marks ("" where the message puts none); a word longer
// than `most` bytes as its first `most`, cut before a UTF-8 character that
// would not fit whole, then "..." and, after the marks, the word's length:
// "abc..." (5000 bytes). `shown`, when given, writes the bytes kept as the
// message shows them (bytes read from a stream, which are not text).
inline std::string KrtQuoted(const std::string& word, const char* mark = "\"", size_t most = KRT_QUOTED_BYTES,
                             std::string (*shown)(const std::string&) = nullptr) {
  const auto show = [&](const std::string& kept) { return shown ? shown(kept) : kept; };
  if (word.size() <= most) return mark + show(word) + mark;
  // A character is at most 4 bytes: a longer run of continuation bytes is
  // no UTF-8, and is cut where the limit falls.
  const auto continues = [&](size_t at) { return (static_cast<unsigned char>(word[at]) & 0xC0) == 0x80; };
  size_t cut = most;
  while (cut > 0 && most - cut < 3 && continues(cut)) --cut;
  if (continues(cut)) cut = most;
  return mark + show(word.substr(0, cut)) + "..." + mark + " (" + std::to_string(word.size()) + " bytes)";
}
