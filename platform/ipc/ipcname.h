// Where the names that this user's processes meet by live: named shared
// sections and windows found by caption.
//
// Every name is a file in a folder of this user's own, mode 0700, so that
// no other account can take, fill, open or connect to one, whatever it
// makes elsewhere: `$XDG_RUNTIME_DIR/krt` where XDG_RUNTIME_DIR is set,
// else `ipc` in the state folder; under it a folder "n.<prefix>" per
// namespace of KRT_IPC_PREFIX (so that parallel test programs cannot see
// each other's replay programs), removed once it holds no name. A folder
// that is missing is made (mode 0700); one that is a link, no folder,
// another user's or open to others is refused, and nothing is made in it.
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
// this user's own.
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
// what is checked is what is used); closed, and its lock let go, with the
// object.
class Folder {
 public:
  Folder() = default;
  ~Folder();
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  // Opens the folder, making it when create is set (a finder makes none):
  // false with the last error set (ERROR_FILE_NOT_FOUND when it is not
  // there, ERROR_ACCESS_DENIED when it is not this user's own).
  bool Open(bool create);
  // Opens the existing folder at path, the folder of a name this process
  // made; false as Open.
  bool OpenPath(const std::string& path);
  // Takes the lock that makers and removers of names hold, so that a
  // name found stale is replaced by one process only; waits at most 5 s
  // (ERROR_TIMEOUT then). A folder removed meanwhile is made anew.
  bool Lock();
  // The socket address of a file in the folder: its path, or where that
  // is longer than a socket address holds, the same file through this
  // process's descriptor of the folder; false when neither fits.
  bool SocketAddress(const std::string& file, sockaddr_un* addr, socklen_t* len) const;
  // Removes the namespace's own folder when it holds nothing (lock held).
  void RemoveIfEmpty();
  int fd() const { return fd_; }
  const std::string& path() const { return path_; }

 private:
  int fd_ = -1;
  std::string path_;
  bool removable_ = false;  // a namespace's own folder, not the base
  bool named_ = false;      // opened by OpenPath, not from the environment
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
// Removes a name this process made, once its folder lets it (path: the
// file's whole path); the folder goes too when it is left empty.
void RemoveName(const std::string& path);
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
