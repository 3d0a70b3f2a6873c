// The print spooler: printers kept under the state root, their held devmode
// and printer data, driver information, the forms database, and raw jobs
// delivered to the printer's port.
//
// Printers live in KRT_ROOT/printers/<name>/; the forms database is
// KRT_ROOT/forms; jobs in progress are spooled in KRT_ROOT/spool/ and handed
// to the port when they end. A port is "file:PATH" (the job's bytes replace
// PATH), "dir:PATH" (one new file per job) or "socket:HOST:PORT" (raw TCP);
// its PATH lies outside the state folder or in KRT_ROOT/output.
// An aborted job, or one whose handle is closed before EndDocPrinter, leaves
// no output.
//
// Calls that fill a caller's buffer follow the two-call size protocol: with a
// buffer too small (or none) they fail with ERROR_INSUFFICIENT_BUFFER and
// report the size needed.
#pragma once

#include "platform/base/registry.h"  // the value types of printer data
#include "platform/base/wintypes.h"
#include "platform/spooler/devmoderecord.h"

typedef HANDLE* LPHANDLE;

#ifndef ERROR_INVALID_LEVEL
#define ERROR_INVALID_LEVEL 124L
#endif
#ifndef ERROR_INVALID_DATATYPE
#define ERROR_INVALID_DATATYPE 1804L
#endif
#ifndef ERROR_INVALID_ENVIRONMENT
#define ERROR_INVALID_ENVIRONMENT 1805L
#endif
#ifndef ERROR_SPL_NO_STARTDOC
#define ERROR_SPL_NO_STARTDOC 3003L
#endif

// Access rights.
#define PRINTER_ACCESS_ADMINISTER 0x00000004
#define PRINTER_ACCESS_USE 0x00000008
#define STANDARD_RIGHTS_REQUIRED 0x000F0000
#define PRINTER_ALL_ACCESS (STANDARD_RIGHTS_REQUIRED | PRINTER_ACCESS_ADMINISTER | PRINTER_ACCESS_USE)

// Device-capability indexes of a printer driver's DrvDeviceCapabilities.
#define DC_FIELDS 1
#define DC_PAPERS 2
#define DC_PAPERSIZE 3
#define DC_MINEXTENT 4
#define DC_MAXEXTENT 5
#define DC_BINS 6
#define DC_DUPLEX 7
#define DC_SIZE 8
#define DC_EXTRA 9
#define DC_VERSION 10
#define DC_DRIVER 11
#define DC_BINNAMES 12
#define DC_ENUMRESOLUTIONS 13
#define DC_FILEDEPENDENCIES 14
#define DC_TRUETYPE 15
#define DC_PAPERNAMES 16
#define DC_ORIENTATION 17
#define DC_COPIES 18

#define PRINTER_ATTRIBUTE_LOCAL 0x00000040
#define FORM_USER 0x00000000
#define FORM_BUILTIN 0x00000001

// Driver versions reported in DRIVER_INFO_2.cVersion.
#define KRT_DRIVER_VERSION_NT351 1
#define KRT_DRIVER_VERSION_NT40 2

typedef struct PRINTER_DEFAULTSA {
  LPSTR pDatatype;
  LPDEVMODEA pDevMode;
  DWORD DesiredAccess;
} PRINTER_DEFAULTSA, *PPRINTER_DEFAULTSA, *LPPRINTER_DEFAULTSA;

typedef struct PRINTER_DEFAULTSW {
  LPWSTR pDatatype;
  LPDEVMODEW pDevMode;
  DWORD DesiredAccess;
} PRINTER_DEFAULTSW, *PPRINTER_DEFAULTSW, *LPPRINTER_DEFAULTSW;

typedef struct DOC_INFO_1A {
  LPSTR pDocName;
  LPSTR pOutputFile;
  LPSTR pDatatype;
} DOC_INFO_1A, *PDOC_INFO_1A, *LPDOC_INFO_1A;

typedef struct DOC_INFO_1W {
  LPWSTR pDocName;
  LPWSTR pOutputFile;
  LPWSTR pDatatype;
} DOC_INFO_1W, *PDOC_INFO_1W, *LPDOC_INFO_1W;

typedef struct PRINTER_INFO_2A {
  LPSTR pServerName;
  LPSTR pPrinterName;
  LPSTR pShareName;
  LPSTR pPortName;
  LPSTR pDriverName;
  LPSTR pComment;
  LPSTR pLocation;
  LPDEVMODEA pDevMode;
  LPSTR pSepFile;
  LPSTR pPrintProcessor;
  LPSTR pDatatype;
  LPSTR pParameters;
  PVOID pSecurityDescriptor;
  DWORD Attributes;
  DWORD Priority;
  DWORD DefaultPriority;
  DWORD StartTime;
  DWORD UntilTime;
  DWORD Status;
  DWORD cJobs;
  DWORD AveragePPM;
} PRINTER_INFO_2A, *PPRINTER_INFO_2A, *LPPRINTER_INFO_2A;

typedef struct PRINTER_INFO_2W {
  LPWSTR pServerName;
  LPWSTR pPrinterName;
  LPWSTR pShareName;
  LPWSTR pPortName;
  LPWSTR pDriverName;
  LPWSTR pComment;
  LPWSTR pLocation;
  LPDEVMODEW pDevMode;
  LPWSTR pSepFile;
  LPWSTR pPrintProcessor;
  LPWSTR pDatatype;
  LPWSTR pParameters;
  PVOID pSecurityDescriptor;
  DWORD Attributes;
  DWORD Priority;
  DWORD DefaultPriority;
  DWORD StartTime;
  DWORD UntilTime;
  DWORD Status;
  DWORD cJobs;
  DWORD AveragePPM;
} PRINTER_INFO_2W, *PPRINTER_INFO_2W, *LPPRINTER_INFO_2W;

typedef struct DRIVER_INFO_2A {
  DWORD cVersion;
  LPSTR pName;
  LPSTR pEnvironment;
  LPSTR pDriverPath;
  LPSTR pDataFile;
  LPSTR pConfigFile;
} DRIVER_INFO_2A, *PDRIVER_INFO_2A, *LPDRIVER_INFO_2A;

typedef struct DRIVER_INFO_2W {
  DWORD cVersion;
  LPWSTR pName;
  LPWSTR pEnvironment;
  LPWSTR pDriverPath;
  LPWSTR pDataFile;
  LPWSTR pConfigFile;
} DRIVER_INFO_2W, *PDRIVER_INFO_2W, *LPDRIVER_INFO_2W;

// Sizes in thousandths of a millimetre; the imageable area from the sheet's
// top left corner.
typedef struct FORM_INFO_1A {
  DWORD Flags;
  LPSTR pName;
  SIZEL Size;
  RECTL ImageableArea;
} FORM_INFO_1A, *PFORM_INFO_1A, *LPFORM_INFO_1A;

typedef struct FORM_INFO_1W {
  DWORD Flags;
  LPWSTR pName;
  SIZEL Size;
  RECTL ImageableArea;
} FORM_INFO_1W, *PFORM_INFO_1W, *LPFORM_INFO_1W;

// Printers.
KRT_API BOOL OpenPrinterA(LPSTR pPrinterName, LPHANDLE phPrinter, LPPRINTER_DEFAULTSA pDefault);
KRT_API BOOL OpenPrinterW(LPWSTR pPrinterName, LPHANDLE phPrinter, LPPRINTER_DEFAULTSW pDefault);
KRT_API BOOL ClosePrinter(HANDLE hPrinter);
// The settings the handle's later jobs are printed with, as the engine sets
// them from a device context's devmode: pDefault->pDevMode (when given)
// becomes the handle's job devmode, handed with each job to the printer's
// user-mode driver module; pDatatype, when given, must be a raw type.
KRT_API BOOL ResetPrinterW(HANDLE hPrinter, LPPRINTER_DEFAULTSW pDefault);
KRT_API BOOL GetPrinterA(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded);
KRT_API BOOL GetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded);
// Level 2: the devmode (when given) becomes the printer's held devmode; the
// port, comment and location are replaced when given. Needs administrator
// access on the handle.
KRT_API BOOL SetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD Command);

// Driver information (level 2). pEnvironment may be NULL (the local one).
KRT_API BOOL GetPrinterDriverA(HANDLE hPrinter, LPSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo, DWORD cbBuf,
                               LPDWORD pcbNeeded);
KRT_API BOOL GetPrinterDriverW(HANDLE hPrinter, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo, DWORD cbBuf,
                               LPDWORD pcbNeeded);
// Level 1: the folder the drivers and outside modules are loaded from.
KRT_API BOOL GetPrinterDriverDirectoryA(LPSTR pName, LPSTR pEnvironment, DWORD Level, LPBYTE pDriverDirectory,
                                        DWORD cbBuf, LPDWORD pcbNeeded);
KRT_API BOOL GetPrinterDriverDirectoryW(LPWSTR pName, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverDirectory,
                                        DWORD cbBuf, LPDWORD pcbNeeded);

// Printer data: results are error codes. A missing value gives
// ERROR_FILE_NOT_FOUND; a buffer smaller than the value gives ERROR_MORE_DATA
// with *pcbNeeded set. Value names are not case-sensitive. Each value is one
// file, replaced whole (write-then-rename), so a crash never leaves half a
// value. Setting needs administrator access on the handle.
KRT_API DWORD GetPrinterDataA(HANDLE hPrinter, LPSTR pValueName, LPDWORD pType, LPBYTE pData, DWORD nSize,
                              LPDWORD pcbNeeded);
KRT_API DWORD GetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, LPDWORD pType, LPBYTE pData, DWORD nSize,
                              LPDWORD pcbNeeded);
KRT_API DWORD SetPrinterDataA(HANDLE hPrinter, LPSTR pValueName, DWORD Type, LPBYTE pData, DWORD cbData);
KRT_API DWORD SetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, DWORD Type, LPBYTE pData, DWORD cbData);
// Removes a value: ERROR_FILE_NOT_FOUND when there is none; administrator
// access on the handle.
KRT_API DWORD DeletePrinterDataW(HANDLE hPrinter, LPWSTR pValueName);

// Forms database (level 1), seeded with the standard paper forms.
KRT_API BOOL EnumFormsA(HANDLE hPrinter, DWORD Level, LPBYTE pForm, DWORD cbBuf, LPDWORD pcbNeeded,
                        LPDWORD pcReturned);
KRT_API BOOL EnumFormsW(HANDLE hPrinter, DWORD Level, LPBYTE pForm, DWORD cbBuf, LPDWORD pcbNeeded,
                        LPDWORD pcReturned);
KRT_API BOOL AddFormA(HANDLE hPrinter, DWORD Level, LPBYTE pForm);
KRT_API BOOL AddFormW(HANDLE hPrinter, DWORD Level, LPBYTE pForm);
KRT_API BOOL DeleteFormA(HANDLE hPrinter, LPSTR pFormName);
KRT_API BOOL DeleteFormW(HANDLE hPrinter, LPWSTR pFormName);

// Jobs. StartDocPrinter returns the job id, 0 on failure. The data type must
// be NULL or "RAW". pOutputFile, when given, receives the job's bytes in
// place of the port; one that names a port ("socket:HOST:PORT",
// "file:PATH", "dir:PATH", as a printer's port is given) sends the job to
// that port instead, and a malformed one fails StartDocPrinter
// (ERROR_INVALID_PARAMETER, KrtSpoolerLastFailure saying why). A job one of whose writes failed fails as a whole:
// EndDocPrinter delivers nothing, removes the spool file and returns FALSE
// with the error. Delivery never replaces what is at an output path: a
// device or pipe is written into, a link written through, a file the user
// may not write refused, and only a new or regular file is replaced whole;
// a pipe or device whose reader takes nothing for KRT_PORT_TIMEOUT seconds
// fails the job. No folder is made for a port's file or folder (but the
// state folder's output folder), and no port may name what lies in the
// state folder outside its output folder (KrtPortFault). Neither an output
// file nor a port's file or folder may be one of the package's own files
// or folders, or lie in one, known by device and inode (KrtPackagePartFault):
// StartDocPrinter refuses it (ERROR_ACCESS_DENIED) and so does delivery,
// KrtSpoolerLastFailure naming it; the process's own "-o -" spool file
// ("<pid>-stdout-XXXXXX.spl", of it or of the process that started it) is
// the one such file a job is delivered into.
// A socket: port succeeds once the printer has read the whole job and
// closed its side, or has acknowledged the whole job and our end of it and
// keeps its side open past the timeout (then a line on stderr says so); a
// printer that takes nothing for KRT_PORT_TIMEOUT seconds (default 30)
// before that, however long a slow one takes for the whole job, fails it,
// and a failed job's connection is reset so that nothing more of it
// reaches the printer; the failure counts the bytes handed to the system.
// A dir: port numbers each job one above the highest in the folder; the
// job's file is made as "<pid>-job-XXXXXX.spl" there, and one that a dead
// process left is removed by the next job on the folder.
KRT_API DWORD StartDocPrinterA(HANDLE hPrinter, DWORD Level, LPBYTE pDocInfo);
KRT_API DWORD StartDocPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pDocInfo);
KRT_API BOOL StartPagePrinter(HANDLE hPrinter);
KRT_API BOOL WritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten);
KRT_API BOOL EndPagePrinter(HANDLE hPrinter);
KRT_API BOOL EndDocPrinter(HANDLE hPrinter);
KRT_API BOOL AbortPrinter(HANDLE hPrinter);

// ---- The layer's own settings, for tools and tests (UTF-8 strings) ----

// Why a port is no port, "" when it is one: "file:PATH", "dir:PATH" or
// "socket:HOST:PORT" (a port number from 1 to 65535), on one line, whose
// PATH (taken under KRT_ROOT when relative) names no file or folder of the
// state folder but its output folder, KRT_ROOT/output, and what lies in it
// (links and ".." resolved as far as the path exists), and that is none of
// the package's own files or folders by identity (a hard link or bind
// mount of one is that one) nor lies in one. Ports that
// SetPrinterW, KrtCreatePrinter or a job's pOutputFile give are checked
// with it.
KRT_API const char* KrtPortFault(const char* port);
// Whether StartDocPrinter takes this output name as a port: it begins
// "socket:", "file:" or "dir:".
KRT_API BOOL KrtNamesPort(const char* output);
// Creates the printer, or updates its model and port when it exists. A NULL
// port keeps the current one (for a new printer: dir:KRT_ROOT/output). The
// model is the driver name ("ZARVO KRT-4100 Advanced"). Printers named after a
// known model are also created on their first OpenPrinter.
KRT_API BOOL KrtCreatePrinter(const char* name, const char* model, const char* port);
// The names of the printers there are, sorted, each ended by a NUL and the
// list by another; the bytes it takes (written only when cb holds them).
KRT_API DWORD KrtPrinterNames(char* buf, DWORD cb);
// Removes the printer and everything stored for it.
KRT_API BOOL KrtDeletePrinter(const char* name);
// Driver files reported by GetPrinterDriver (file names inside the driver
// directory); a new printer gets rendr351.dll / setup351.dll / setup351.dll
// and driver version 1. Installing an NT 4.0 driver (version 2) makes the
// driver directory's "2" subfolder with the companion modules its settings
// DLL loads from there (tag store, forms service); FALSE with
// ERROR_ACCESS_DENIED when the folder cannot be made.
KRT_API BOOL KrtSetPrinterDriverFiles(const char* name, DWORD version, const char* driver_file,
                                      const char* data_file, const char* config_file);
// Whether the user holds administrator rights on the printers (default on,
// or KRT_ADMIN=0 in the environment turns it off). Without them, opening with
// PRINTER_ACCESS_ADMINISTER fails with ERROR_ACCESS_DENIED.
KRT_API void KrtSpoolerSetAdministrator(BOOL on);
KRT_API BOOL KrtSpoolerIsAdministrator(void);
// Write-fault injection: the n-th next WritePrinter (1 = the next) fails as a
// spool-file write failing with the errno set by KrtSpoolerFailWriteErrno
// (default EIO: ERROR_WRITE_FAULT; ENOSPC: ERROR_DISK_FULL); 0 disarms. Like
// a real failed write it fails the whole job: later writes and
// EndDocPrinter fail with the same error and nothing is delivered.
KRT_API void KrtSpoolerFailWriteAfter(LONG n);
KRT_API void KrtSpoolerFailWriteErrno(int err);
// Open and start faults: the n-th next OpenPrinter, or StartDocPrinter, (1 =
// the next) fails with ERROR_ACCESS_DENIED; 0 disarms.
KRT_API void KrtSpoolerFailOpenAfter(LONG n);
KRT_API void KrtSpoolerFailStartDocAfter(LONG n);
// Printer-data write faults: the n-th next SetPrinterData (1 = the next)
// fails with ERROR_WRITE_FAULT and changes nothing; 0 disarms.
KRT_API void KrtSpoolerFailSetDataAfter(LONG n);
// Forms that change under a reader: each of the next n EnumForms calls,
// after it answered, adds a user form to the database, as another process
// adding forms between a caller's size query and its read would; 0 disarms.
KRT_API void KrtSpoolerGrowFormsAfterEnum(LONG n);
// Short writes: every WritePrinter takes at most max_bytes and reports what it
// took; 0 disarms.
KRT_API void KrtSpoolerSetShortWrite(DWORD max_bytes);
// The text of the last failure on this thread, "<file or port>: <system
// text>" ("/dev/full: No space left on device"), or "" when the last job or
// open reported none.
KRT_API const char* KrtSpoolerLastFailure(void);
// Removes the spool files of jobs whose process is gone (each process also
// does so before its first job).
KRT_API void KrtSpoolerRemoveDeadSpoolFiles(void);
// What is kept of each job this process delivered (EndDocPrinter
// succeeded), the latest 256, oldest first: the printer, the document name
// and data type StartDocPrinter was given (UTF-8, cut to the field), the
// bytes written and the WritePrinter calls that wrote them, and the file
// the job's bytes went to. When KRT_JOB_NOTE names a job note made for
// this process or the one that started it, a regular file of this user
// in the state folder's spool folder named "<pid>-jobnote-XXXXXX.spl" with
// that process's id, each job delivered to a file also adds that file's
// name, ended by a NUL, to it: so a process learns where the jobs of the
// processes it starts went (krtprint's Windows 95 road, whose replay
// program ends the job). A note named otherwise is not written to.
typedef struct KRT_FINISHED_JOB {
  DWORD id;
  char printer[260];
  char docName[260];   // "" when none was given
  char dataType[32];
  BOOL hasDataType;    // FALSE when the job named no data type
  DWORD bytes;
  DWORD writes;
  // The output file, or the port's file (for a dir: port the job's own,
  // as the port numbered it); "" for a socket port. UTF-8, a native path.
  char outputFile[4096];
} KRT_FINISHED_JOB;
KRT_API DWORD KrtSpoolerFinishedJobs(void);
// FALSE for an index beyond the jobs kept.
KRT_API BOOL KrtSpoolerFinishedJob(DWORD index, KRT_FINISHED_JOB* out);
// What is kept of each job this process ended that failed (EndDocPrinter
// failed, not for a cancel), the latest 256, oldest first: the printer, the
// document name (UTF-8, cut to the field) and why, as
// KrtSpoolerLastFailure named it then ("socket:HOST:PORT: Connection
// refused (...)"). So a program whose settings DLL sends jobs of its own
// (the panel job) can name a job that DLL only told failed.
typedef struct KRT_FAILED_JOB {
  DWORD id;
  char printer[260];
  char docName[260];
  char why[1024];
} KRT_FAILED_JOB;
KRT_API DWORD KrtSpoolerFailedJobs(void);
KRT_API BOOL KrtSpoolerFailedJob(DWORD index, KRT_FAILED_JOB* out);
// Forgets the jobs delivered and the jobs failed.
KRT_API void KrtSpoolerForgetFinishedJobs(void);
// A printer whose printer data "SPLUserModePrinterDriver" names a
// user-mode driver module ("umhelp32.dll", loaded from the driver
// directory) has every job's writes run through it: what the port or the
// output file receives is the module's output. A module that cannot be
// loaded fails StartDocPrinter (ERROR_MOD_NOT_FOUND); a job the module
// refuses fails as a whole with the module's reason. With the bypass on,
// this process's jobs keep the driver's own stream as it was written.
KRT_API void KrtSpoolerBypassUserModeDriver(BOOL on);
// Number of printer handles currently open (for leak checks).
KRT_API LONG KrtSpoolerOpenHandles(void);
