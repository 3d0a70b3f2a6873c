// The script the modal loops play and the record of what the user saw.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "platform/base/codepage.h"
#include "platform/base/quote.h"
#include "platform/ui/uiinternal.h"

// Turns script text or direct step builders into a queue of simulated user actions, and keeps the
// log of events recorded while they play. KrtParseScript reads text line by line into KrtStep
// values, KrtSetScript queues them, and nextStep and popStep hand them out from the front. The
// queue, the log, the named probes and the held keys live in one ScriptState, reached through S().
// A probe name is bound only when its step is fetched, so probes may be registered after parsing.
// KrtUiReset empties all of this state.
void krtuiResetWindows();
void krtuiResetDialogs();
void krtuiResetImageDraws();

namespace krtui {
namespace {

struct ScriptState {
  std::deque<KrtStep> steps;
  std::vector<KrtEvent> events;
  std::map<std::string, std::function<void(HWND)>> probes;
  // Virtual-key codes now held: holdKey writes the set and GetKeyState reads it.
  std::set<int> keysDown;
};

// Created on first use and never freed, so the state can be used during static initialization and
// by destructors that run at exit.
ScriptState& S() {
  static ScriptState* s = new ScriptState;
  return *s;
}

KrtStep make(KrtStepKind k, int id) {
  KrtStep s;
  s.kind = k;
  s.id = id;
  return s;
}

// Splits a line into words; a quoted word keeps its spaces and takes \" and
// \\ escapes. quoted[i] tells whether word i was quoted.
bool words(const std::string& line, std::vector<std::string>* out, std::vector<bool>* quoted, std::string* err) {
  size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
      continue;
    }
    // A # starts a comment only where a word could start: a#b stays one word, and a # inside
    // quotes is text.
    if (c == '#') break;
    std::string w;
    if (c == '"') {
      ++i;
      bool closed = false;
      while (i < line.size()) {
        char d = line[i++];
        // The escaped character is taken as it stands, so \n gives the letter n and not a line
        // break. A backslash that ends the line is kept as text, and the word is then
        // unterminated.
        if (d == '\\' && i < line.size()) {
          w.push_back(line[i++]);
        } else if (d == '"') {
          closed = true;
          break;
        } else {
          w.push_back(d);
        }
      }
      if (!closed) {
        *err = "unterminated text";
        return false;
      }
      // The closing quote ends the word at once, so "a"b makes two words. Empty quotes still count
      // as a word.
      out->push_back(w);
      quoted->push_back(true);
      continue;
    }
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') w.push_back(line[i++]);
    out->push_back(w);
    quoted->push_back(false);
  }
  return true;
}

// Accepts decimal digits with an optional minus, and leaves *v alone when it fails.
bool number(const std::string& s, int* v) {
  if (s.empty()) return false;
  size_t i = (s[0] == '-') ? 1 : 0;
  if (i == s.size()) return false;
  long long x = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    x = x * 10 + (s[i] - '0');
    // Checked at each digit, so x cannot overflow however long the word is. The range is
    // symmetric: 2147483647 and -2147483647 pass, while -2147483648 is refused.
    if (x > 0x7FFFFFFF) return false;
  }
  *v = static_cast<int>(s[0] == '-' ? -x : x);
  return true;
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A number wins over the table and is not checked against it, so codes without a name can still be
// written.
bool named(const std::string& word, const std::map<std::string, int>& names, int* v) {
  if (number(word, v)) return true;
  auto it = names.find(lower(word));
  if (it == names.end()) return false;
  *v = it->second;
  return true;
}

// Keys in these tables must be lower case, because named() lowers the word before looking it up.
const std::map<std::string, int> kScrollCodes = {
    {"lineleft", SB_LINELEFT},   {"lineup", SB_LINEUP},     {"lineright", SB_LINERIGHT},
    {"linedown", SB_LINEDOWN},   {"pageleft", SB_PAGELEFT}, {"pageup", SB_PAGEUP},
    {"pageright", SB_PAGERIGHT}, {"pagedown", SB_PAGEDOWN}, {"thumbposition", SB_THUMBPOSITION},
    {"thumbtrack", SB_THUMBTRACK}, {"left", SB_LEFT},       {"top", SB_TOP},
    {"right", SB_RIGHT},         {"bottom", SB_BOTTOM},     {"endscroll", SB_ENDSCROLL}};
const std::map<std::string, int> kKeys = {{"f1", VK_F1},       {"enter", VK_RETURN}, {"return", VK_RETURN},
                                          {"esc", VK_ESCAPE},  {"escape", VK_ESCAPE}, {"tab", VK_TAB},
                                          {"space", VK_SPACE}};
// Kept apart from kKeys, so "hold tab" is refused while "hold 9" passes as a number.
const std::map<std::string, int> kHeldKeys = {{"home", VK_HOME}, {"shift", VK_SHIFT}, {"ctrl", VK_CONTROL},
                                             {"control", VK_CONTROL}};
const std::map<std::string, int> kAnswers = {{"ok", IDOK},       {"cancel", IDCANCEL}, {"abort", IDABORT},
                                             {"retry", IDRETRY}, {"ignore", IDIGNORE}, {"yes", IDYES},
                                             {"no", IDNO}};

// Appends at most one step; a blank or comment line succeeds and adds none. *err must come in
// empty, as the first branch tests it to see whether needId has already reported.
bool parseLine(const std::string& line, int lineNo, std::vector<KrtStep>* out, std::string* err) {
  std::vector<std::string> w;
  std::vector<bool> q;
  if (!words(line, &w, &q, err)) return false;
  if (w.empty()) return true;
  std::string verb = lower(w[0]);
  size_t n = w.size();
  int id = 0, v = 0;
  auto needId = [&]() {
    if (n < 2 || !number(w[1], &id)) {
      *err = "'" + verb + "' needs a control id";
      return false;
    }
    return true;
  };
  KrtStep s;
  if (verb == "click" || verb == "focus" || verb == "context") {
    // Keeps the message of needId if there is one, and otherwise blames the word count.
    if (!needId() || n != 2) return err->empty() ? (*err = "extra words", false) : false;
    s = verb == "click" ? krtui::Click(id) : verb == "focus" ? krtui::Focus(id) : krtui::Context(id);
  } else if (verb == "pick" || verb == "select" || verb == "toggle") {
    if (!needId()) return false;
    if (n != 3) return *err = "'" + verb + "' needs an item", false;
    // The quotes choose the meaning: pick 501 "2" looks for an item with the text 2, pick 501 2
    // takes the item at index 2.
    if (verb == "pick" && q[2]) {
      s = krtui::Pick(id, KrtUtf8ToWide(w[2]));
    } else {
      if (!number(w[2], &v)) return *err = "bad item index " + KrtQuoted(w[2], "'"), false;
      s = verb == "pick" ? krtui::Pick(id, v) : verb == "select" ? krtui::Select(id, v) : krtui::Toggle(id, v);
    }
  } else if (verb == "type") {
    if (!needId()) return false;
    if (n != 3 || !q[2]) return *err = "'type' needs a quoted text", false;
    s = krtui::Type(id, KrtUtf8ToWide(w[2]));
  } else if (verb == "scroll") {
    if (!needId()) return false;
    if (n < 3 || n > 4 || !named(w[2], kScrollCodes, &v)) return *err = "'scroll' needs a code", false;
    int pos = 0;
    if (n == 4 && !number(w[3], &pos)) return *err = "bad position " + KrtQuoted(w[3], "'"), false;
    s = krtui::Scroll(id, v, pos);
  } else if (verb == "arrow") {
    if (!needId()) return false;
    // A wrong word count gives an empty direction, which the next test refuses like a misspelt
    // one.
    const std::string way = n == 3 ? lower(w[2]) : "";
    if (way != "up" && way != "down") return *err = "'arrow' needs up or down", false;
    s = krtui::Arrow(id, way == "up");
  } else if (verb == "key") {
    if (!needId()) return false;
    if (n != 3 || !named(w[2], kKeys, &v)) return *err = "'key' needs F1, Enter, Esc or a number", false;
    s = krtui::Key(id, v);
  } else if (verb == "hold" || verb == "release") {
    if (n != 2 || !named(w[1], kHeldKeys, &v)) return *err = "'" + verb + "' needs Home, Shift, Ctrl or a number", false;
    s = krtui::Hold(v, verb == "hold");
  } else if (verb == "answer") {
    if (n != 2 || !named(w[1], kAnswers, &v)) return *err = "'answer' needs a button", false;
    s = krtui::Answer(v);
  } else if (verb == "file") {
    if (n != 2) return *err = "'file' needs a quoted path or cancel", false;
    // Only a bare cancel dismisses the dialog; a quoted "cancel" is a path.
    if (!q[1] && lower(w[1]) == "cancel")
      s = krtui::FileCancel();
    else if (q[1])
      s = krtui::File(KrtUtf8ToWide(w[1]));
    else
      return *err = "'file' needs a quoted path or cancel", false;
  } else if (verb == "close") {
    if (n != 1) return *err = "extra words", false;
    s = krtui::Close();
  } else if (verb == "probe") {
    if (n != 2) return *err = "'probe' needs a name", false;
    // Only the name is stored here; nextStep looks up the function.
    s = make(KrtStepKind::Probe, 0);
    s.probeName = w[1];
  } else {
    *err = "unknown step " + KrtQuoted(w[0], "'");
    return false;
  }
  // Set last, because the builders above replace the whole step and would wipe an earlier line
  // number.
  s.line = lineNo;
  out->push_back(s);
  return true;
}

}  // namespace

void record(KrtEvent e) { S().events.push_back(std::move(e)); }

// Copies the front step without removing it, so the caller must call popStep once the step is used
// up. Until then the same step comes back.
bool nextStep(KrtStep* out) {
  ScriptState& s = S();
  if (s.steps.empty()) return false;
  *out = s.steps.front();
  // Binds the copy only, so the queued step stays unbound. An unknown name still returns true,
  // with an empty probe.
  if (out->kind == KrtStepKind::Probe && !out->probe && !out->probeName.empty()) {
    auto it = s.probes.find(out->probeName);
    if (it != s.probes.end()) out->probe = it->second;
  }
  return true;
}

void popStep() {
  if (!S().steps.empty()) S().steps.pop_front();
}

bool anyPending() { return !S().steps.empty(); }

KrtStep Click(int id) { return make(KrtStepKind::Click, id); }
KrtStep Pick(int id, int index) {
  KrtStep s = make(KrtStepKind::Pick, id);
  s.index = index;
  return s;
}
KrtStep Pick(int id, const std::u16string& text) {
  KrtStep s = make(KrtStepKind::Pick, id);
  s.byText = true;
  s.text = text;
  return s;
}
KrtStep Select(int id, int index) {
  KrtStep s = make(KrtStepKind::Select, id);
  s.index = index;
  return s;
}
KrtStep Toggle(int id, int index) {
  KrtStep s = make(KrtStepKind::Toggle, id);
  s.index = index;
  return s;
}
KrtStep Type(int id, const std::u16string& text) {
  KrtStep s = make(KrtStepKind::Type, id);
  s.text = text;
  return s;
}
KrtStep Focus(int id) { return make(KrtStepKind::Focus, id); }
KrtStep Scroll(int id, int code, int pos) {
  KrtStep s = make(KrtStepKind::Scroll, id);
  s.code = code;
  s.pos = pos;
  return s;
}
// There is no arrow kind: up becomes a Scroll step with SB_LINEUP, down one with SB_LINEDOWN.
KrtStep Arrow(int id, bool up) { return Scroll(id, up ? SB_LINEUP : SB_LINEDOWN); }
KrtStep Key(int id, int vk) {
  KrtStep s = make(KrtStepKind::Key, id);
  s.code = vk;
  return s;
}
KrtStep Answer(int button) {
  KrtStep s = make(KrtStepKind::Answer, 0);
  s.code = button;
  return s;
}
KrtStep File(const std::u16string& path) {
  KrtStep s = make(KrtStepKind::File, 0);
  s.text = path;
  return s;
}
KrtStep FileCancel() { return make(KrtStepKind::FileCancel, 0); }
KrtStep Close() { return make(KrtStepKind::Close, 0); }
KrtStep Context(int id) { return make(KrtStepKind::Context, id); }
// Press and release share one kind; pos tells them apart, 1 for down and 0 for up.
KrtStep Hold(int vk, bool down) {
  KrtStep s = make(KrtStepKind::Hold, 0);
  s.code = vk;
  s.pos = down ? 1 : 0;
  return s;
}
KrtStep Probe(std::function<void(HWND)> fn) {
  KrtStep s = make(KrtStepKind::Probe, 0);
  s.probe = std::move(fn);
  return s;
}

}  // namespace krtui

using namespace krtui;

// Drops whatever was left of the previous script, but keeps events, probes and held keys.
KRT_CPP_API void KrtSetScript(const std::vector<KrtStep>& steps) {
  S().steps.assign(steps.begin(), steps.end());
}

KRT_CPP_API size_t KrtScriptLeft() { return S().steps.size(); }

// All or nothing: one bad line fails the whole text and leaves *out untouched. Both out and error
// may be null.
KRT_CPP_API bool KrtParseScript(const std::string& text, std::vector<KrtStep>* out, std::string* error) {
  std::vector<KrtStep> steps;
  std::istringstream in(text);
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    // Blank and comment lines count too, so the numbers match what an editor shows.
    ++n;
    // Fresh for each line, as parseLine requires.
    std::string err;
    if (!parseLine(line, n, &steps, &err)) {
      if (error) *error = "line " + std::to_string(n) + ": " + err;
      return false;
    }
  }
  if (out) *out = std::move(steps);
  return true;
}

KRT_CPP_API bool KrtLoadScriptFile(const std::string& path, std::vector<KrtStep>* out, std::string* error) {
  // A folder opens like a file but reads as nothing: it is no script.
  struct stat st{};
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    if (error) *error = "cannot read " + path + ": " + std::strerror(EISDIR);
    return false;
  }
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    if (error) *error = "cannot open " + path;
    return false;
  }
  std::stringstream ss;
  ss << f.rdbuf();
  // Tests the file and not ss: copying an empty file sets the fail bit on ss, yet an empty file is
  // a valid script without steps.
  if (f.bad()) {
    if (error) *error = "cannot read " + path;
    return false;
  }
  return KrtParseScript(ss.str(), out, error);
}

// Registering a name again replaces the earlier function.
KRT_CPP_API void KrtRegisterProbe(const std::string& name, std::function<void(HWND)> fn) {
  S().probes[name] = std::move(fn);
}

// Refers to the live log: a later record() may move its elements, and KrtUiReset empties it.
// KrtUiEventsOf returns a copy instead.
KRT_CPP_API const std::vector<KrtEvent>& KrtUiEvents() { return S().events; }

KRT_CPP_API std::vector<KrtEvent> KrtUiEventsOf(KrtEventKind kind) {
  std::vector<KrtEvent> out;
  for (const KrtEvent& e : S().events)
    if (e.kind == kind) out.push_back(e);
  return out;
}

KRT_CPP_API void KrtUiReset() {
  krtuiResetWindows();
  krtuiResetDialogs();
  krtuiResetImageDraws();
  // Cleared after the three resets, so an event recorded during them does not survive.
  ScriptState& s = S();
  s.steps.clear();
  s.events.clear();
  s.probes.clear();
  s.keysDown.clear();
}

// Held keys form a set, so one release undoes any number of presses.
void krtui::holdKey(int vk, bool down) {
  if (down) S().keysDown.insert(vk);
  else S().keysDown.erase(vk);
}

// The high bit makes the SHORT negative, which is how callers test for a held key. The low toggle
// bit is never set.
KRT_API SHORT GetKeyState(int vk) { return S().keysDown.count(vk) ? static_cast<SHORT>(0x8000) : 0; }
