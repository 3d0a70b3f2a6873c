// A piece of the user's input as messages quote it: whole when it is
// short, else its start and its length, so that a bad word of megabytes (a
// one-line file, a long argument, a script's line) gives a message of one
// line.
#pragma once
#include <cstddef>
#include <string>

// The most bytes of a word a message quotes.
inline constexpr size_t KRT_QUOTED_BYTES = 40;

// The word between marks ("" where the message puts none); a longer word
// as its first KRT_QUOTED_BYTES bytes, cut before a UTF-8 character that
// would not fit whole, then "..." and, after the marks, the word's length:
// "abc..." (5000 bytes).
inline std::string KrtQuoted(const std::string& word, const char* mark = "\"") {
  if (word.size() <= KRT_QUOTED_BYTES) return mark + word + mark;
  size_t cut = KRT_QUOTED_BYTES;
  while (cut > 0 && (static_cast<unsigned char>(word[cut]) & 0xC0) == 0x80) --cut;
  return mark + word.substr(0, cut) + "..." + mark + " (" + std::to_string(word.size()) + " bytes)";
}
