// Overlay form files: one page of page-language commands, named by the
// forms service and printed or created by the drivers and their user-mode
// module. A ".GVX" file holds the commands from its first byte; a ".GVY"
// file a u32 header size h (little-endian, at least its own 4 bytes) and
// the commands from byte h.
#pragma once
#include <string>

#include "platform/base/wintypes.h"

// The most command bytes a form holds: a form is one page, the densest a
// page goes to the printer is one byte a pixel (grey pictures the printer
// screens itself), and the largest page the models print is A2, 9240 x
// 13040 printable pixels at 600 dpi. A file of more holds more than a page.
#define KRT_FORM_COMMANDS_MAX 120489600ull
// Every page-language command begins with GS: the first byte of a form's
// commands is the one looked at, so that every form the drivers create
// prints, and bytes of any other kind are not copied into a job.
#define KRT_FORM_COMMAND_LEAD 0x1D

// Why the commands of a form file are no form's, "" when they may be one:
// more than KRT_FORM_COMMANDS_MAX bytes, or a first byte (first) that is
// not GS. count: the command bytes in all; none at all is an empty form.
// The text follows the file's name ("holds no page-language commands
// (...)").
KRT_CPP_API std::string KrtFormCommandsFault(unsigned long long count, int first);

// Where the commands of the form file fd (size bytes long) begin: 0 for a
// file without a header (withHeader false), else the u32 at its start.
// "" with *header set, or why the file has no header that lies within it
// ("has no header size in its <n> bytes", "has a header size of <h>
// outside its <n> bytes", "cannot be read: <the system's reason>").
KRT_CPP_API std::string KrtFormHeaderFault(int fd, unsigned long long size, bool withHeader,
                                           unsigned long long* header);

// Why the open form file fd (size bytes long) holds no form, "" when it
// may hold one, with *header where its commands begin: what
// KrtFormHeaderFault says, else what KrtFormCommandsFault says of its
// commands (first read where they begin, without moving fd's position).
KRT_CPP_API std::string KrtFormContentFault(int fd, unsigned long long size, bool withHeader,
                                            unsigned long long* header);

// Opens the form file at path to print it: a plain file
// (KrtOpenPlainFile) that may hold a form (KrtFormContentFault). The
// descriptor, with *header where its commands begin and *size the file's
// size, or -1 with *why: what KrtOpenPlainFile or KrtFormContentFault says
// (it follows the file's name).
KRT_CPP_API int KrtOpenFormFile(const std::string& path, bool withHeader, unsigned long long* header,
                                unsigned long long* size, std::string* why);

// Why the form file at path cannot be printed, "" when it can: what
// KrtOpenFormFile says of it.
KRT_CPP_API std::string KrtFormFileFault(const std::string& path, bool withHeader);

// The kind of what lies at path when it is there and no regular file
// (KrtFileKindText: "a symbolic link", "a named pipe", "a folder", ...),
// looked at without following a link; "" for a regular file or nothing
// there.
KRT_CPP_API std::string KrtFormTargetFault(const std::string& path);
