// Where the names that this user's processes meet by live: named shared
// sections and windows found by caption.
//
// Every name is a file in a folder of this user's own, mode 0700, so that
// no other account can take, fill, open or connect to one, whatever it
// makes elsewhere: `$XDG_RUNTIME_DIR/krt` where XDG_RUNTIME_DIR names a
// runtime folder of this user's own, mode 0700 (else it is passed over,
// which IpcNameFolder says once), else `ipc` in the state folder; under it
// a folder "n.<prefix>" per namespace of KRT_IPC_PREFIX (so that parallel
// test programs cannot see each other's replay programs), removed once it
// holds no name. A folder that is missing is made (mode 0700); one that is
// a link, no folder, another user's or open to others is refused, and
// nothing is made in it. Every name is made, bound and removed in the
// folder opened once, by its descriptor, never looked up again by its path.
// Processes that talk to each other must see the same values (children
// inherit the environment).
//
// In the folder a window is the listening socket "w.<caption>", with the
// file "l.<caption>" that its owner keeps locked while it listens, and a
// section the file "s.<name>" (the name as one file name, see
// KrtEscapeFileName). A name whose owner is gone (killed before it could
// remove it) is taken for none: the next maker of the name replaces it.
#pragma once
#include <sys/socket.h>
#include <sys/un.h>

#include <string>

#include "platform/base/wintypes.h"

// The folder of this process's namespace, made when missing; "" with *why
// ("<folder>: <what is wrong with it>") when it cannot be had or is not
// this user's own. A runtime folder passed over is said on stderr, once a
// process.
KRT_CPP_API std::string IpcNameFolder(std::string* why);
// The path of a window's socket (kind 'w', the caption) or a section's file
// (kind 's', its name) in that folder; "" when the folder cannot be had.
KRT_CPP_API std::string IpcNamePath(char kind, const char* name);
// Removes every name of this process's namespace whose owner is gone: a
// section whose creator ended, a window socket nobody listens on. Returns
// how many it removed.
KRT_API DWORD IpcRemoveStaleNames(void);

namespace krt_ipc {

// The namespace folder, open (a descriptor of the folder itself, so that
// what is checked is what is used, and of the base folder it is in);
// closed, and its lock let go, with the object.
class KRT_CPP_API Folder {
 public:
  Folder() = default;
  ~Folder();
  Folder(Folder&& o) noexcept;
  Folder& operator=(Folder&& o) noexcept;
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  // Opens the folder, making it when create is set (a finder makes none):
  // false with the last error set (ERROR_FILE_NOT_FOUND when it is not
  // there, ERROR_ACCESS_DENIED when it is not this user's own) and *why
  // ("<folder>: <what is wrong with it>"). *passed_over says why a runtime
  // folder the session named was passed over ("" when none was).
  bool Open(bool create, std::string* why = nullptr, std::string* passed_over = nullptr);
  // Opens the same folder again into *into, through this one's descriptor
  // (not its path), with a lock of its own: what a maker keeps to remove
  // its name where it made it. false when no descriptor is left.
  bool Keep(Folder* into) const;
  void Close();
  // Takes the lock that makers and removers of names hold, so that a
  // name found stale is replaced by one process only; waits at most 5 s
  // (ERROR_TIMEOUT then). A namespace folder removed meanwhile is made
  // anew in the same base folder.
  bool Lock();
  void Unlock();
  // A file of the folder by a path through this process's descriptor of
  // it ("/proc/self/fd/N/<file>"), which names it there however the
  // folders above are renamed: valid while the object is open.
  std::string At(const std::string& file) const;
  // The socket address of a file in the folder, At(file); false when it is
  // longer than a socket address holds.
  bool SocketAddress(const std::string& file, sockaddr_un* addr, socklen_t* len) const;
  // Removes the namespace's own folder when it holds nothing (lock held).
  void RemoveIfEmpty();
  int fd() const { return fd_; }
  const std::string& path() const { return path_; }

 private:
  int fd_ = -1;
  int up_ = -1;       // the base folder, where fd_ is a namespace's own folder
  std::string ns_;    // that folder's name in it
  std::string path_;  // for messages
};

// The kinds of names, the first letter of their files.
constexpr char kWindowName = 'w';
constexpr char kSectionName = 's';
// Beside each window's socket, the file whose lock its owner holds while it
// listens ("l.<caption>"), as a section's creator holds the section's file.
constexpr char kWindowLock = 'l';

// The file name of a name in the folder; "" when the name is empty or too
// long for one.
std::string FileName(char kind, const char* name);
// Removes a name this process made in the folder it kept (Folder::Keep),
// and the file beside it that goes with it (a window's lock; none when
// empty), once the folder's lock lets it; the namespace's folder goes too
// when it is left empty. *f is closed.
void RemoveName(Folder* f, const std::string& file, const std::string& also = std::string());
// The file of the lock of the window whose socket is socket_file.
std::string WindowLockFile(const std::string& socket_file);
// Whether the window socket in the folder has nobody listening on it and
// nobody holds its lock (its owner is gone); a socket somebody listens on,
// however busy, is not, nor one whose owner holds its lock (an owner of
// another host sharing the folder, which no connection from here reaches).
bool SocketIsStale(const Folder& f, const std::string& file);
// Whether the section file in the folder was left by a creator that is
// gone: a creator holds a shared lock on its file for as long as it lives.
bool SectionIsStale(const Folder& f, const std::string& file);
// Removes the name (lock held) when SocketIsStale or SectionIsStale says
// so, by its kind, a window's lock file with its socket; true when it did.
// A window's lock file that nobody holds goes too, but is no name (false).
bool RemoveIfStale(const Folder& f, const std::string& file);

}  // namespace krt_ipc
