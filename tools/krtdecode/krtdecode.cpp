// krtdecode: reads a printer byte stream, lists its VKT lines and VX/Sheet
// commands with their parameters, and with --png DIR writes each page's
// raster images, drawn glyph cells and executed overlay forms, decoded back
// into a bitmap, as DIR/page-N.png, with the device-font text drawn in the
// free fonts its widths came from. Overlay forms defined as printer macros
// are listed with the number of times each ran. A job that is not whole
// (cut short, without its start, a page end or its end) is named with the
// place where it stops. Pages are decoded and written one at a time.
#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/base/paths.h"
#include "platform/base/quote.h"
#include "platform/base/say.h"
#include "tools/common/fileargument.h"
#include "tools/common/inputfile.h"
#include "tools/common/toolcli.h"
#include "tools/krtdecode/devtext.h"
#include "tools/streamdecode/rendr351.h"

namespace {

void Usage(FILE* f) {
  std::fprintf(f,
               "usage: krtdecode [--png DIR] [--driver-stream] [--quiet] [--] [FILE|-]\n"
               "  Lists the VKT lines and VX/Sheet commands of a printer byte stream (FILE; - is\n"
               "  standard input, as is no FILE while standard input is no terminal) on standard\n"
               "  output.\n"
               "  --png DIR        also writes each page as DIR/page-N.png (black on white),\n"
               "                   device-font text drawn in the free fonts of its widths; DIR\n"
               "                   and its parents are made when they are not there\n"
               "  --driver-stream  FILE is rendr40's own stream (krtprint --road nt40\n"
               "                   --driver-stream), whose records for the user-mode driver\n"
               "                   module are listed; a delivered job holds none\n"
               "  --quiet          no progress on a terminal (pages of a job that takes more\n"
               "                   than two seconds)\n"
               "  --version        the package's version\n"
               "  --               ends the options: FILE may begin with -\n"
               "  Vector-mode pages are drawn as the printer draws them: paths, figures,\n"
               "  rectangles, clips, gray levels, patterns and logic modes.\n"
               "Exit status: 0 the stream read whole; 1 when the stream cannot be read, is not a\n"
               "whole job (the place where it stops is named), holds a command, job-control line\n"
               "or bytes the drivers do not write (named with its offset) or a command whose\n"
               "drawing is not modelled (named in the page list), or the listing or a page\n"
               "cannot be written; 2 a wrong command line. A listing whose reader went away (a\n"
               "closed pipe) ends quietly, by SIGPIPE.\n"
               "Environment: KRT_ROOT, KRT_LANG and KRT_DRIVER_DIR are not read.\n"
               "docs/krtdecode.md describes the listing and the pages.\n");
}

// libpng's own report of a failed write goes unsaid: the caller names the
// page and the system's reason.
[[noreturn]] void PngFailed(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarning(png_structp, png_const_charp) {}

// The page as a PNG file; false with errno set when it cannot be written
// whole, and then no part of it is left.
bool WritePng(const std::string& path, const krtdecode::Page351& page) {
  // Made before the jump point: a failed write jumps back past any object
  // made after it, which would then never be destroyed.
  std::vector<png_byte> row(page.bytesPerRow);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngFailed, PngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    const int err = errno;
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    std::remove(path.c_str());
    errno = err;
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(page.width), static_cast<png_uint_32>(page.height), 1,
               PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (long long y = 0; y < page.height; ++y) {
    const uint8_t* src = page.bits.data() + static_cast<size_t>(y) * page.bytesPerRow;
    for (size_t i = 0; i < page.bytesPerRow; ++i) row[i] = static_cast<png_byte>(~src[i]);  // PNG: 1 = white
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  if (std::fclose(f) == 0) return true;
  const int err = errno;
  std::remove(path.c_str());
  errno = err;
  return false;
}

int UsageError(const std::string& what) { return krttools::UsageError("krtdecode", what); }

}  // namespace

int main(int argc, char** argv) {
  KrtSetProgramName("krtdecode");
  krttools::IgnoreBrokenPipe();
  std::string pngDir;
  krttools::FileArgument fileArg;
  bool quiet = false, driverStream = false;
  for (int i = 1; i < argc; ++i) {
    std::string why;
    const krttools::ArgumentWord word = krttools::TakeFileArgument(&fileArg, argv[i], &why);
    if (word == krttools::ArgumentWord::Wrong) return UsageError(why);
    if (word == krttools::ArgumentWord::Taken) continue;
    krttools::OptionWord o;
    if (!krttools::TakeOption(argc, argv, &i, {"--png"}, &o, &why)) return UsageError(why);
    const std::string& a = o.name;
    if (a == "--help" || a == "-h") {
      Usage(stdout);
      return krttools::FinishStdout("krtdecode") ? 0 : 1;
    }
    if (a == "--version") return krttools::PrintVersion("krtdecode");
    if (a == "--quiet") {
      quiet = true;
    } else if (a == "--driver-stream") {
      driverStream = true;
    } else if (a == "--png") {
      pngDir = o.value;
    } else {
      return UsageError("unknown option " + KrtQuoted(a));
    }
  }
  // Without FILE a job piped in is read, as krtprint and krtsetup read theirs.
  if (!krttools::TakeStandardInputUnlessTerminal(&fileArg))
    return UsageError("no FILE: name a job's file, or - for standard input");
  const std::string& file = fileArg.name;
  std::string raw, readError;
  if (!krttools::ReadInputArgument(file, &raw, &readError)) {
    std::fprintf(stderr, "krtdecode: %s\n", readError.c_str());
    return 1;
  }
  const auto* bytes = reinterpret_cast<const uint8_t*>(raw.data());
  // An existing folder is fine, a missing one is made with its parents;
  // one that cannot be had fails before any page is decoded, with the
  // system's reason.
  if (!pngDir.empty() && !KrtMakeDirs(pngDir)) {
    std::fprintf(stderr, "krtdecode: --png %s: %s\n", pngDir.c_str(), std::strerror(errno ? errno : ENOTDIR));
    return 1;
  }
  // One pass over the stream: each item is listed, checked for the job's
  // wholeness and drawn; each page is written and dropped when it ends.
  size_t pageCount = 0, notModelled = 0;
  krttools::Progress progress = krttools::StartProgress("krtdecode", quiet);
  std::vector<std::string> pageLines;
  // With --png the device-font text is drawn as the printer draws it, in
  // the free fonts of its faces.
  krtdecode::DevText351* devText = pngDir.empty() ? nullptr : krtdecode::StartDeviceText351();
  const auto sink = [&](const krtdecode::Page351& p, std::string* err) {
    ++pageCount;
    krttools::ShowProgress(&progress, pageCount, 0);
    char line[256];
    int k = std::snprintf(line, sizeof line, "page %zu: %lldx%lld pixels, %zu image(s), %zu compressed, copies %d",
                          pageCount, p.width, p.height, p.images, p.compressed, p.copies);
    std::string text(line, static_cast<size_t>(k));
    if (p.cellDownloads || p.cellDeletes || p.cellDraws) {
      std::snprintf(line, sizeof line, ", glyph cells %zu downloaded, %zu deleted, %zu drawn", p.cellDownloads,
                    p.cellDeletes, p.cellDraws);
      text += line;
    }
    if (p.formExecutions) text += ", " + std::to_string(p.formExecutions) + " form(s) executed";
    if (p.vectorDraws) text += ", " + std::to_string(p.vectorDraws) + " vector drawing(s)";
    // What the printer model could not draw: the picture may be wrong there.
    for (const auto& [what, count] : p.notModelled) {
      text += "\n  not modelled: " + what + " (" + std::to_string(count) + ")";
      notModelled += count;
    }
    // Where each logical page on the sheet begins, in the order it came.
    if (!p.origins.empty()) {
      text += "\n  origins:";
      for (const auto& o : p.origins) text += " " + std::to_string(o.first) + ";" + std::to_string(o.second);
    }
    pageLines.push_back(text);
    if (pngDir.empty() || p.width <= 0 || p.height <= 0) return true;
    const std::string path = pngDir + "/page-" + std::to_string(pageCount) + ".png";
    errno = 0;
    if (!WritePng(path, p)) {
      *err = "cannot write " + path + (errno != 0 ? std::string(": ") + std::strerror(errno) : std::string());
      return false;
    }
    return true;
  };
  krtdecode::PageDecoder351* pages = krtdecode::StartPages351(
      sink, devText ? krtdecode::DeviceTextDrawer351(devText) : krtdecode::TextDrawer351{});
  krtdecode::StreamReader reader{bytes, raw.size(), 0, driverStream};
  krtdecode::JobCheck job;
  krtdecode::DriverCheck strict;
  krtdecode::Item it;
  // Device-font text: the selection, size, angle and position it prints at.
  long long font = 0, height = 0, angle = 0, x = 0, y = 0;
  bool selected = false;
  int got;
  std::string error;
  bool failed = false;
  while ((got = krtdecode::NextItem(&reader, &it, &error)) > 0) {
    // A listing nobody reads any more (a closed pipe) ends the work; its
    // error stays on stdout, and the run ends quietly below (a full disk
    // fails it, named).
    if (std::ferror(stdout)) break;
    krtdecode::CheckJobItem(&job, it);
    if (it.kind == krtdecode::Kind::Command) {
      if (it.name == "ssF") font = it.Num(0), selected = true;
      if (it.name == "hmF") height = it.Num(0);
      if (it.name == "roF") angle = it.Num(0);
      if (it.name == "X") x = it.Num(0);
      if (it.name == "Y") y = it.Num(0);
    }
    const bool text = it.kind == krtdecode::Kind::Bytes && selected && it.data.size() && it.data[0] >= 0x20;
    if (text) {
      std::string s(it.data.begin(), it.data.end());
      std::printf("%08zx  text  font %lld, %lld pixels, %lld degrees, at %lld,%lld: \"%s\"\n", it.offset, font, height,
                  angle, x, y, krtdecode::PrintableText(s).c_str());
    }
    if (!text) switch (it.kind) {
      case krtdecode::Kind::Vkt:
        std::printf("%08zx  VKT  %s\n", it.offset, krtdecode::PrintableText(it.name).c_str());
        break;
      case krtdecode::Kind::Bytes:
        std::printf("%08zx  bytes", it.offset);
        for (size_t i = 0; i < it.data.size() && i < 16; ++i) std::printf(" %02x", it.data[i]);
        std::printf(it.data.size() > 16 ? " ...\n" : "\n");
        break;
      case krtdecode::Kind::Record:
        // A record for the user-mode driver module: code, value and the
        // form name it carries.
        std::printf("%08zx  begin %lld/%lld", it.offset, it.Num(0), it.Num(1));
        if (!it.data.empty())
          std::printf(" \"%s\"",
                      krtdecode::PrintableText(std::string(it.data.begin(), it.data.end() - 1)).c_str());
        std::printf("\n");
        break;
      case krtdecode::Kind::Command: {
        std::printf("%08zx  %-5s", it.offset, krtdecode::PrintableText(it.name).c_str());
        for (size_t i = 0; i < it.params.size(); ++i)
          std::printf("%s%s", i ? ";" : " ", krtdecode::PrintableText(it.params[i]).c_str());
        if (!it.data.empty()) std::printf("  [%zu data bytes]", it.data.size());
        std::printf("\n");
        break;
      }
    }
    // What no driver writes stops the reading there.
    if (!krtdecode::CheckDriverItem(&strict, it, &error)) {
      failed = true;
      break;
    }
    if (!krtdecode::FeedPages351(pages, it, &error)) {
      error = "at offset " + std::to_string(it.offset) + " (" +
              (it.kind == krtdecode::Kind::Command ? krtdecode::PrintableText(it.name) : std::string("bytes")) +
              "): " + error;
      failed = true;
      break;
    }
  }
  std::vector<krtdecode::Form351> forms;
  if (got < 0) {
    error = "not a whole job: " + error;  // the reader's message names the offset
    failed = true;
  } else if (!failed) {
    const size_t before = pageCount;
    if (!krtdecode::FinishPages351(pages, &forms, &error)) {
      error = "at the end of the stream: " + error;
      failed = true;
    } else if (pageCount > before && job.pageOpen && job.ended) {
      // No form feed: the printer ejected the page it held when the job ended.
      std::string& line = pageLines.back();
      line.insert(std::min(line.find('\n'), line.size()), ", ejected at the job's end");
    }
  }
  krtdecode::FreePages351(pages);
  const krtdecode::DevTextResult text = devText ? krtdecode::DeviceTextResult351(devText) : krtdecode::DevTextResult{};
  krtdecode::FreeDeviceText351(devText);
  krttools::EndProgress(&progress);
  // Overlay forms defined as printer macros, and how often each was run.
  for (const auto& f : forms)
    std::printf("form %lld: defined at %08zx, %zu command(s), executed %zu time(s)\n", f.number, f.offset, f.commands,
                f.executions);
  std::printf("%zu page(s)\n", pageLines.size());
  for (const std::string& line : pageLines) std::printf("%s\n", line.c_str());
  if (!krttools::FinishStdout("krtdecode")) return 1;
  if (failed) {
    std::fprintf(stderr, "krtdecode: %s\n", error.c_str());
    return 1;
  }
  if (text.unfonted)
    std::fprintf(stderr, "krtdecode: %zu device-font text run(s) not drawn: no free font for the face in %s\n",
                 text.unfonted, krtdecode::kDevTextFontDir);
  if (text.unsized)
    std::fprintf(stderr, "krtdecode: %zu device-font text run(s) not drawn: no character height, or one above 65535 pixels\n",
                 text.unsized);
  if (!krtdecode::JobIsWhole(job, raw.size(), &error)) {
    std::fprintf(stderr, "krtdecode: not a whole job: %s\n", error.c_str());
    return 1;
  }
  if (notModelled) {
    std::fprintf(stderr, "krtdecode: %zu command(s) whose drawing is not modelled (named in the page list)\n",
                 notModelled);
    return 1;
  }
  return 0;
}
