// Output channel: every byte for the printer is appended to the channel's
// buffer and delivered at a flush to the channel's sink (rendr351: the book
// file of a bookbinding pass, the form file while a form is created into a
// file, or the spooler).
#pragma once
#include <cstdarg>

#include "nt351/render/core/devrec.h"

// Gives the channel its buffer (size bytes, owned by the caller) and sink.
void QVInitChnl(QVCHNL* chnl, BYTE* buffer, DWORD size, const QVCHNLSINK* sink);

void QVWriteBYTEChnl(QVCHNL* chnl, const void* bytes, DWORD count);
void QVWriteCharChnl(QVCHNL* chnl, BYTE c);
void QVWriteStrChnl(QVCHNL* chnl, LPCSTR s);
// printf-like: %% %c %d %l %u<letter> %s %F (16.16) %T (thousandths) %w
// (double). Does nothing while the channel is dead (job id negative).
void QVPrintChnl(QVCHNL* chnl, LPCSTR templ, ...);
void QVVPrintChnl(QVCHNL* chnl, LPCSTR templ, va_list ap);
void QVFlushChnl(QVCHNL* chnl);

// One value each, taken from the argument list (which moves past it).
void QVIntToChnl(QVCHNL* chnl, va_list* ap);
void QVUIntToChnl(QVCHNL* chnl, va_list* ap);
void QVStrToChnl(QVCHNL* chnl, va_list* ap);
void QVFixedToChnl(QVCHNL* chnl, va_list* ap);
void QVDoubleToChnl(QVCHNL* chnl, va_list* ap);
void QV1000thLongToChnl(QVCHNL* chnl, va_list* ap);

// Hands the job of one channel over to another (a device record reset in
// the middle of a job): the job id, the bytes not yet delivered (they go out
// with the new channel's next flush) and the written flag. The old channel
// keeps nothing: no job, no bytes, no side buffer.
void QVHandOverChnl(QVCHNL* to, QVCHNL* from);

// The channel dies because bytes delivered past it were lost (a replay of
// held output failed): the job is gone, nothing more is delivered.
void QVKillChnl(QVCHNL* chnl);

// Frees the side buffer (when the record goes away).
void QVFreeChnl(QVCHNL* chnl);
