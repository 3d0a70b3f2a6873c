// Command lines of the tools that take options and then one file name.
#pragma once
#include <unistd.h>

#include <string>

#include "platform/base/quote.h"

namespace krttools {

// Whether a command-line word is an option (or "--"), not a value or a
// file name: "-" alone is standard input.
inline bool IsOptionWord(const std::string& word) { return word.size() > 1 && word[0] == '-'; }

// The one file a tool reads, as its command line names it.
struct FileArgument {
  const char* what = "FILE";  // what the usage and the messages call it
  std::string name;           // "" until it is given; "-" is standard input
  bool optionsEnded = false;  // after "--" every word is a name, "-x" too
};

// What a word of the command line was to TakeFileArgument.
enum class ArgumentWord {
  Option,  // an option: the tool's own, or one it names as unknown
  Taken,   // "--", or the file's name
  Wrong,   // a second name or an empty one, which `error` names
};

// Takes a word of the command line: "--" ends the options, a word that is
// no option (or any word after "--") is the file's name. A second name is
// refused, both names quoted, and so is an empty one (an unset variable):
// it names no file.
inline ArgumentWord TakeFileArgument(FileArgument* arg, const std::string& word, std::string* error) {
  if (!arg->optionsEnded && word == "--") {
    arg->optionsEnded = true;
    return ArgumentWord::Taken;
  }
  if (!arg->optionsEnded && IsOptionWord(word)) return ArgumentWord::Option;
  if (!arg->name.empty()) {
    *error = std::string("one ") + arg->what + " only, not both " + KrtQuoted(arg->name) + " and " + KrtQuoted(word);
    return ArgumentWord::Wrong;
  }
  if (word.empty()) {
    *error = std::string(arg->what) + " is an empty name";
    return ArgumentWord::Wrong;
  }
  arg->name = word;
  return ArgumentWord::Taken;
}

// A file left out is standard input when that is no terminal (a pipe, a
// redirected file), as a filter reads it: false when there is nothing to
// read, no name given with standard input a terminal.
inline bool TakeStandardInputUnlessTerminal(FileArgument* arg) {
  if (arg->name.empty() && !::isatty(STDIN_FILENO)) arg->name = "-";
  return !arg->name.empty();
}

}  // namespace krttools
