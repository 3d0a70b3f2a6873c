// Windows that another process finds by caption and sends messages to.
//
// A window is a listening Unix socket named after its caption in this
// user's names folder (ipcname.h), where nobody else can bind, fill or
// reach it. A send is one
// request (message, wParam, lParam) and one reply (the result) over a
// connection the sender keeps for its next sends to the window and the
// owner keeps open for them; the owner handles one request at a time, so
// sends from several processes are serialised the way the system
// serialises cross-process sends. The sender blocks until the owner has
// replied (to each of a run of messages sent together).
//
// Window handles are small values (below 0x10000) from a per-process table:
// the owner's own windows and the windows it found by caption share it.
#pragma once
#include "platform/base/wintypes.h"

#define WM_NULL 0x0000
#define WM_PAINT 0x000F
#define WM_QUERYDRAGICON 0x0037
#define WM_SYSCOMMAND 0x0112
#define WM_USER 0x0400
#define ERROR_INVALID_WINDOW_HANDLE 1400L

typedef LRESULT (*IPCWNDPROC)(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, void* context);

// --- Owner side ---------------------------------------------------------------
// A hidden window without caption: nobody can find it until it gets one.
KRT_API HWND IpcCreateWindow(void);
// Gives the window its caption and makes it findable under it. FALSE with
// ERROR_ALREADY_EXISTS when a live window of that caption exists (the
// window keeps its old caption; one whose owner is gone is replaced),
// ERROR_INVALID_NAME for an overlong caption, ERROR_ACCESS_DENIED when the
// names folder is not this user's own.
KRT_API BOOL IpcSetWindowText(HWND hwnd, LPCSTR caption);
// Copies the caption (terminated, truncated to the buffer); its length.
KRT_API INT IpcGetWindowText(HWND hwnd, LPSTR buffer, INT size);
// Waits up to timeout_ms (-1: no limit) for one request and answers it with
// proc. 1: a message was handled; 0: nothing arrived in time (or a finder's
// probe, which carries no message); -1: the handle is no window of this
// process or has no caption.
KRT_API INT IpcDispatchMessage(HWND hwnd, IPCWNDPROC proc, void* context, INT timeout_ms);
// Answers requests with proc, one after the other, until *ended is set
// (looked at after each) or the window has no caption (-1 then). The
// replies to requests that came together go out together, each at the
// latest when no request that came with it is left or the loop ends.
KRT_API INT IpcServeUntil(HWND hwnd, IPCWNDPROC proc, void* context, const BOOL* ended);
// Serves requests from that process only (0: from any process of this
// user, the default; another user's are never served). Connections from
// anybody else are closed at once.
KRT_API BOOL IpcSetWindowPeer(HWND hwnd, DWORD pid);
// Removes the window: finders no longer see it and sends fail.
KRT_API BOOL IpcDestroyWindow(HWND hwnd);

// --- Sender side --------------------------------------------------------------
// The window with exactly this caption, or NULL (ERROR_NOT_FOUND). Only
// this user's windows are found; one whose listener takes no connection
// at once (bound and never served) is taken for none, so no finder waits
// on it.
KRT_API HWND IpcFindWindow(LPCSTR caption);
// The same, of that process only: another process's window of the caption
// is passed by.
KRT_API HWND IpcFindProcessWindow(LPCSTR caption, DWORD process);
// Id of the process that owns the window when it was found (0 if unknown).
KRT_API DWORD IpcGetWindowProcessId(HWND hwnd);
// Sends the message and waits for the result. 0 with
// ERROR_INVALID_WINDOW_HANDLE when the window is gone, or when another
// process now owns its caption; 0 with ERROR_TIMEOUT when the owner has
// been stopped for a second or has not answered within
// KRT_IPC_REPLY_TIMEOUT seconds (default 300): no send waits for ever. The owner answers from its dispatch loop,
// so a thread must not send to a window that it dispatches itself.
KRT_API LRESULT IpcSendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Sends messages, the same msg and lParam with each its own wParam, as
// sends one by one would, but without waiting for each result before the
// next message goes: the owner answers them one at a time in their order.
// A source gives them as they can go: next is asked for the next message's
// wParam (TRUE), or says there is none before an answer comes (FALSE with
// *last left FALSE: asked again after the next answer; with nothing
// unanswered this ends the run) or none at all (FALSE, *last TRUE); answer,
// when set, hears each message's result in order, as it comes. Messages go
// ahead of their answers, a few dozen at most. Returns how many were
// answered; when the source's messages did not all get their answers, the
// last error is that of IpcSendMessage's failure for the first one
// unanswered (the rest are not looked at).
typedef BOOL (*IPCNEXTPROC)(void* context, WPARAM* wParam, BOOL* last);
typedef void (*IPCANSWERPROC)(void* context, LRESULT result);
KRT_API UINT IpcSendMessageStream(HWND hwnd, UINT msg, LPARAM lParam, IPCNEXTPROC next, IPCANSWERPROC answer,
                                  void* context);
// TRUE while the window can be reached.
KRT_API BOOL IpcIsWindow(HWND hwnd);
