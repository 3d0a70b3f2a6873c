// krt_dlgc: compiles dialog-template sources (.dlg) into a C++ file that
// holds each template's byte image (platform/ui/dlgtemplate.h) and
// registers them as RT_DIALOG resources of the library it is linked into.
//
//   krt_dlgc -o OUT.cpp A.dlg [B.dlg ...]
//
// A source holds one dialog in both languages:
//
//   # comment
//   font 8 "MS Sans Serif"                 dialog font (both languages)
//   style WS_POPUP | WS_CAPTION | DS_MODALFRAME
//   exstyle 0
//   lang es 1020 "Marca de agua" 0 0 333 264
//     control 11800 Static SS_BLACKFRAME 8 8 120 160 ""
//     control IDOK Button BS_DEFPUSHBUTTON | WS_TABSTOP 270 8 50 14 "Aceptar"
//   end
//   lang en 2020 "Watermark" 0 0 350 264
//     ...
//   end
//
// A lang block gives the template id, caption, position and size (dialog
// units) of that language; each control gives id, class, style, position,
// size, text and an optional extended style. Controls are always WS_CHILD |
// WS_VISIBLE unless the style says NOT WS_VISIBLE. Both languages must list
// the same controls (ids and classes, in the same order): anything else is
// refused, as are unknown names, duplicate template ids and missing
// languages. Texts are UTF-8.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/ui/dlgtemplate.h"
#include "platform/ui/winuser.h"

namespace {

struct Control {
  int id = 0;
  std::string cls;
  DWORD style = 0, ex = 0;
  int x = 0, y = 0, cx = 0, cy = 0;
  std::string text;
  int line = 0;
};

struct Lang {
  std::string code;
  int id = 0;
  std::string caption;
  int x = 0, y = 0, cx = 0, cy = 0;
  std::vector<Control> controls;
  int line = 0;
};

struct Dialog {
  std::string file;
  int point = 0;
  std::string face;
  DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  DWORD ex = 0;
  std::vector<Lang> langs;
};

#define K(name) {#name, static_cast<long long>(name)}
const std::map<std::string, long long> kNames = {
    K(WS_OVERLAPPED), K(WS_POPUP), K(WS_CHILD), K(WS_VISIBLE), K(WS_DISABLED), K(WS_CLIPSIBLINGS),
    K(WS_CLIPCHILDREN), K(WS_CAPTION), K(WS_BORDER), K(WS_DLGFRAME), K(WS_VSCROLL), K(WS_HSCROLL),
    K(WS_SYSMENU), K(WS_THICKFRAME), K(WS_GROUP), K(WS_TABSTOP), K(WS_EX_DLGMODALFRAME),
    K(WS_EX_NOPARENTNOTIFY), K(WS_EX_TOPMOST), K(WS_EX_TRANSPARENT), K(WS_EX_CLIENTEDGE),
    K(WS_EX_CONTEXTHELP), K(DS_SETFONT), K(DS_MODALFRAME), K(DS_3DLOOK), K(DS_CONTROL), K(DS_CENTER),
    K(DS_CONTEXTHELP), K(BS_PUSHBUTTON), K(BS_DEFPUSHBUTTON), K(BS_CHECKBOX), K(BS_AUTOCHECKBOX),
    K(BS_RADIOBUTTON), K(BS_3STATE), K(BS_AUTO3STATE), K(BS_GROUPBOX), K(BS_AUTORADIOBUTTON),
    K(BS_OWNERDRAW), K(BS_LEFTTEXT), K(BS_ICON), K(BS_BITMAP), K(BS_PUSHLIKE), K(BS_NOTIFY), K(ES_LEFT),
    K(ES_CENTER), K(ES_RIGHT), K(ES_MULTILINE), K(ES_UPPERCASE), K(ES_LOWERCASE), K(ES_PASSWORD),
    K(ES_AUTOVSCROLL), K(ES_AUTOHSCROLL), K(ES_NOHIDESEL), K(ES_READONLY), K(ES_WANTRETURN), K(ES_NUMBER),
    K(SS_LEFT), K(SS_CENTER), K(SS_RIGHT), K(SS_ICON), K(SS_BLACKRECT), K(SS_GRAYRECT), K(SS_WHITERECT),
    K(SS_BLACKFRAME), K(SS_GRAYFRAME), K(SS_WHITEFRAME), K(SS_SIMPLE), K(SS_LEFTNOWORDWRAP), K(SS_BITMAP),
    K(SS_NOPREFIX), K(SS_NOTIFY), K(SS_SUNKEN), K(LBS_NOTIFY), K(LBS_SORT), K(LBS_NOREDRAW),
    K(LBS_MULTIPLESEL), K(LBS_OWNERDRAWFIXED), K(LBS_HASSTRINGS), K(LBS_USETABSTOPS),
    K(LBS_NOINTEGRALHEIGHT), K(LBS_WANTKEYBOARDINPUT), K(LBS_EXTENDEDSEL), K(LBS_DISABLENOSCROLL),
    K(LBS_STANDARD), K(CBS_SIMPLE), K(CBS_DROPDOWN), K(CBS_DROPDOWNLIST), K(CBS_OWNERDRAWFIXED),
    K(CBS_AUTOHSCROLL), K(CBS_SORT), K(CBS_HASSTRINGS), K(CBS_NOINTEGRALHEIGHT), K(CBS_DISABLENOSCROLL),
    K(SBS_HORZ), K(SBS_VERT), K(IDOK), K(IDCANCEL), K(IDABORT), K(IDRETRY), K(IDIGNORE), K(IDYES), K(IDNO),
    {"IDC_STATIC", -1},
};
#undef K

struct Error {
  std::string msg;
};

[[noreturn]] void fail(const std::string& file, int line, const std::string& msg) {
  throw Error{file + ":" + std::to_string(line) + ": " + msg};
}

struct Tok {
  std::string s;
  bool quoted = false;
};

std::vector<Tok> tokenize(const std::string& line, const std::string& file, int ln) {
  std::vector<Tok> out;
  size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
    } else if (c == '#') {
      break;
    } else if (c == '|') {
      out.push_back({"|", false});
      ++i;
    } else if (c == '"') {
      std::string s;
      ++i;
      bool closed = false;
      while (i < line.size()) {
        char d = line[i++];
        if (d == '\\' && i < line.size()) {
          char e = line[i++];
          s.push_back(e == 'n' ? '\n' : e == 't' ? '\t' : e);
        } else if (d == '"') {
          closed = true;
          break;
        } else {
          s.push_back(d);
        }
      }
      if (!closed) fail(file, ln, "unterminated text");
      out.push_back({s, true});
    } else {
      std::string s;
      while (i < line.size() && !std::strchr(" \t\r|\"#", line[i])) s.push_back(line[i++]);
      out.push_back({s, false});
    }
  }
  return out;
}

struct Cursor {
  const std::vector<Tok>& t;
  size_t i = 0;
  const std::string& file;
  int line;
  bool done() const { return i >= t.size(); }
  const Tok& next(const char* what) {
    if (done()) fail(file, line, std::string("missing ") + what);
    return t[i++];
  }
};

long long value(const std::string& s, const std::string& file, int line) {
  if (!s.empty() && (std::isdigit(static_cast<unsigned char>(s[0])) || s[0] == '-')) {
    char* end = nullptr;
    long long v = std::strtoll(s.c_str(), &end, 0);
    if (*end) fail(file, line, "bad number '" + s + "'");
    return v;
  }
  auto it = kNames.find(s);
  if (it == kNames.end()) fail(file, line, "unknown name '" + s + "'");
  return it->second;
}

int number(Cursor& c, const char* what, int lo, int hi) {
  const Tok& t = c.next(what);
  if (t.quoted) fail(c.file, c.line, std::string("expected ") + what);
  long long v = value(t.s, c.file, c.line);
  if (v < lo || v > hi) fail(c.file, c.line, std::string(what) + " out of range");
  return static_cast<int>(v);
}

std::string text(Cursor& c, const char* what) {
  const Tok& t = c.next(what);
  if (!t.quoted) fail(c.file, c.line, std::string("expected quoted ") + what);
  return t.s;
}

// term ('|' term)*, a term being a name, a number or NOT name.
void styleExpr(Cursor& c, DWORD* set, DWORD* cleared) {
  for (;;) {
    const Tok& t = c.next("style");
    if (t.quoted) fail(c.file, c.line, "expected a style");
    if (t.s == "NOT") {
      const Tok& n = c.next("style after NOT");
      *cleared |= static_cast<DWORD>(value(n.s, c.file, c.line));
    } else {
      *set |= static_cast<DWORD>(value(t.s, c.file, c.line));
    }
    if (c.done() || c.t[c.i].s != "|" || c.t[c.i].quoted) return;
    ++c.i;
  }
}

Dialog parse(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw Error{file + ": cannot open"};
  Dialog d;
  d.file = file;
  Lang* cur = nullptr;
  std::string line;
  int ln = 0;
  while (std::getline(in, line)) {
    ++ln;
    std::vector<Tok> toks = tokenize(line, file, ln);
    if (toks.empty()) continue;
    Cursor c{toks, 0, file, ln};
    std::string verb = c.next("keyword").s;
    if (verb == "font") {
      d.point = number(c, "point size", 1, 72);
      d.face = text(c, "face name");
    } else if (verb == "style" || verb == "exstyle") {
      if (cur) fail(file, ln, verb + " belongs before the first lang block");
      DWORD set = 0, cl = 0;
      styleExpr(c, &set, &cl);
      (verb == "style" ? d.style : d.ex) = set & ~cl;
    } else if (verb == "lang") {
      if (cur) fail(file, ln, "lang inside lang (missing end)");
      Lang l;
      l.code = c.next("language").s;
      if (l.code != "es" && l.code != "en") fail(file, ln, "language must be es or en");
      for (const Lang& o : d.langs)
        if (o.code == l.code) fail(file, ln, "language " + l.code + " given twice");
      l.id = number(c, "template id", 1, 65535);
      l.caption = text(c, "caption");
      l.x = number(c, "x", -32768, 32767);
      l.y = number(c, "y", -32768, 32767);
      l.cx = number(c, "width", 0, 32767);
      l.cy = number(c, "height", 0, 32767);
      l.line = ln;
      d.langs.push_back(l);
      cur = &d.langs.back();
    } else if (verb == "control") {
      if (!cur) fail(file, ln, "control outside a lang block");
      Control k;
      k.line = ln;
      k.id = number(c, "control id", -1, 65535);
      k.cls = c.next("class").s;
      DWORD set = 0, cl = 0;
      styleExpr(c, &set, &cl);
      k.style = (set | WS_CHILD | WS_VISIBLE) & ~cl;
      k.x = number(c, "x", -32768, 32767);
      k.y = number(c, "y", -32768, 32767);
      k.cx = number(c, "width", 0, 32767);
      k.cy = number(c, "height", 0, 32767);
      k.text = text(c, "text");
      if (!c.done()) {
        DWORD es = 0, ec = 0;
        styleExpr(c, &es, &ec);
        k.ex = es & ~ec;
      }
      cur->controls.push_back(k);
    } else if (verb == "end") {
      if (!cur) fail(file, ln, "end without lang");
      cur = nullptr;
    } else {
      fail(file, ln, "unknown keyword '" + verb + "'");
    }
    if (!c.done()) fail(file, ln, "extra words at the end of the line");
  }
  if (cur) fail(file, ln, "lang block not closed with end");
  if (d.langs.size() != 2) fail(file, ln, "a dialog needs both languages, es and en");
  const Lang& a = d.langs[0];
  const Lang& b = d.langs[1];
  if (a.id == b.id) fail(file, b.line, "both languages use template id " + std::to_string(a.id));
  if (a.controls.size() != b.controls.size())
    fail(file, b.line, "languages differ in their controls (" + std::to_string(a.controls.size()) + " against " +
                           std::to_string(b.controls.size()) + ")");
  for (size_t i = 0; i < a.controls.size(); ++i) {
    const Control& x = a.controls[i];
    const Control& y = b.controls[i];
    std::string lx = x.cls, ly = y.cls;
    for (char& ch : lx) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    for (char& ch : ly) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (x.id != y.id || lx != ly)
      fail(file, y.line, "control " + std::to_string(i + 1) + " differs between the languages: " +
                             std::to_string(x.id) + " " + x.cls + " against " + std::to_string(y.id) + " " + y.cls);
  }
  return d;
}

void put(std::vector<BYTE>& out, const void* p, size_t n) {
  const BYTE* b = static_cast<const BYTE*>(p);
  out.insert(out.end(), b, b + n);
}

void putString(std::vector<BYTE>& out, const std::string& utf8) {
  std::u16string w = KrtUtf8ToWide(utf8);
  for (char16_t c : w) put(out, &c, 2);
  char16_t z = 0;
  put(out, &z, 2);
}

std::vector<BYTE> image(const Dialog& d, const Lang& l) {
  std::vector<BYTE> out;
  KRT_DLGHEADER h{};
  h.magic = KRT_DLG_MAGIC;
  h.version = KRT_DLG_VERSION;
  h.controlCount = static_cast<WORD>(l.controls.size());
  h.style = d.style | (d.point ? DS_SETFONT : 0);
  h.exStyle = d.ex;
  h.x = static_cast<SHORT>(l.x);
  h.y = static_cast<SHORT>(l.y);
  h.cx = static_cast<SHORT>(l.cx);
  h.cy = static_cast<SHORT>(l.cy);
  h.pointSize = static_cast<WORD>(d.point);
  put(out, &h, sizeof h);
  putString(out, l.caption);
  putString(out, d.face);
  for (const Control& k : l.controls) {
    KRT_DLGITEM it{};
    it.style = k.style;
    it.exStyle = k.ex;
    it.x = static_cast<SHORT>(k.x);
    it.y = static_cast<SHORT>(k.y);
    it.cx = static_cast<SHORT>(k.cx);
    it.cy = static_cast<SHORT>(k.cy);
    it.id = static_cast<WORD>(k.id);
    put(out, &it, sizeof it);
    putString(out, k.cls);
    putString(out, k.text);
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  std::string out;
  std::vector<std::string> inputs;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "-o" && i + 1 < argc)
      out = argv[++i];
    else
      inputs.push_back(a);
  }
  if (out.empty() || inputs.empty()) {
    std::fprintf(stderr, "usage: krt_dlgc -o OUT.cpp INPUT.dlg...\n");
    return 2;
  }
  try {
    std::map<int, std::string> seen;
    std::ostringstream src;
    src << "// Generated by krt_dlgc; do not edit.\n#include \"platform/base/module.h\"\n\nnamespace {\n";
    std::vector<std::pair<int, size_t>> table;
    for (const std::string& f : inputs) {
      Dialog d = parse(f);
      for (const Lang& l : d.langs) {
        auto it = seen.find(l.id);
        if (it != seen.end())
          fail(f, l.line, "template id " + std::to_string(l.id) + " is also used by " + it->second);
        seen[l.id] = f;
        std::vector<BYTE> bytes = image(d, l);
        src << "// " << f << " (" << l.code << ")\nconst BYTE kDialog" << l.id << "[] = {";
        for (size_t i = 0; i < bytes.size(); ++i) src << (i % 16 ? " " : "\n    ") << static_cast<int>(bytes[i]) << ",";
        src << "\n};\n";
        table.push_back({l.id, bytes.size()});
      }
    }
    src << "const KRT_RESOURCE kDialogs[] = {\n";
    for (auto& [id, size] : table)
      src << "    {RT_DIALOG_ID, " << id << ", kDialog" << id << ", " << size << ", nullptr, nullptr},\n";
    src << "};\n\n__attribute__((constructor)) void RegisterDialogs() {\n"
           "  KrtRegisterResources(KrtModuleOf(kDialogs), kDialogs, sizeof kDialogs / sizeof *kDialogs);\n}\n\n"
           "}  // namespace\n";
    std::string tmp = out + ".tmp";
    {
      std::ofstream o(tmp, std::ios::binary);
      o << src.str();
      if (!o) throw Error{out + ": cannot write"};
    }
    if (std::rename(tmp.c_str(), out.c_str()) != 0) throw Error{out + ": cannot write"};
  } catch (const Error& e) {
    std::fprintf(stderr, "krt_dlgc: %s\n", e.msg.c_str());
    return 1;
  }
  return 0;
}
