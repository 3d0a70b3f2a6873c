// Walking the word lists of a model record (QVMODELINFO) without ever
// reading past it: the record is a global block (as QVGetResource returns
// it), so its size is known; a list that does not fit reads as shorter.
#pragma once
#include <cstring>

#include "platform/base/globalmem.h"
#include "platform/base/wintypes.h"
#include "settings/qvres.h"

// Bytes of the model record (0 when it is no global block: every list then
// reads as empty and only the fixed head is used).
inline DWORD QVModelSize(const QVMODELINFO* model) {
  if (model == nullptr) return 0;
  HGLOBAL h = GlobalHandle(model);
  return h != nullptr ? static_cast<DWORD>(GlobalSize(h)) : 0;
}

// One word of the pool at word index i, or false when it lies outside.
inline bool QVModelWord(const QVMODELINFO* model, DWORD cb, LONG i, WORD* out) {
  const WORD* w = QVModelList(model, cb, i, 1);
  if (w == nullptr) return false;
  *out = *w;
  return true;
}

// The model's form-service function levels in its order, at most max of
// them (a list cut short by the record's end reads as shorter).
inline INT QVModelFormLevels(const QVMODELINFO* model, WORD* levels, INT max) {
  const DWORD cb = QVModelSize(model);
  if (cb < sizeof(QVMODELINFO)) return 0;
  INT n = 0;
  while (n < model->sFormLevelCount && n < max && QVModelWord(model, cb, model->sFormLevelIndex + n, &levels[n])) ++n;
  return n;
}

// Source ids of the standard (optional false) or optional sources, in the
// model's order, at most max of them. Entries are (id, n, n paper ids).
inline INT QVModelSources(const QVMODELINFO* model, bool optional, WORD* ids, INT max) {
  const DWORD cb = QVModelSize(model);
  if (cb < sizeof(QVMODELINFO)) return 0;
  const INT count = optional ? model->sOptSourceCount : model->sStdSourceCount;
  LONG at = optional ? model->sOptSourceIndex : model->sStdSourceIndex;
  INT got = 0;
  for (INT k = 0; k < count && got < max; ++k) {
    WORD id, n;
    if (!QVModelWord(model, cb, at, &id) || !QVModelWord(model, cb, at + 1, &n)) break;
    ids[got++] = id;
    at += 2 + n;
  }
  return got;
}

// True when source id is one of the model's standard / optional sources.
inline bool QVModelHasSource(const QVMODELINFO* model, bool optional, INT id) {
  WORD ids[64];
  const INT n = QVModelSources(model, optional, ids, 64);
  for (INT i = 0; i < n; ++i)
    if (ids[i] == id) return true;
  return false;
}

// Pair k of a pair list (count, index): false when outside the list or record.
inline bool QVModelPair(const QVMODELINFO* model, INT count, INT index, INT k, WORD* first, WORD* second) {
  if (k < 0 || k >= count) return false;
  const WORD* w = QVModelList(model, QVModelSize(model), index + 2 * k, 2);
  if (w == nullptr) return false;
  if (first) *first = w[0];
  if (second) *second = w[1];
  return true;
}

// The model's j-th paper pair: standard papers first, then further papers.
inline bool QVModelPaper(const QVMODELINFO* model, INT j, WORD* id, WORD* second) {
  if (QVModelSize(model) < sizeof(QVMODELINFO)) return false;
  if (j < model->sStdPaperCount) return QVModelPair(model, model->sStdPaperCount, model->sStdPaperIndex, j, id, second);
  return QVModelPair(model, model->sExtPaperCount, model->sExtPaperIndex, j - model->sStdPaperCount, id, second);
}

// Position of a paper id in the model's paper list, or -1.
inline INT QVModelPaperIndex(const QVMODELINFO* model, INT id) {
  for (INT j = 0; j < model->sStdPaperCount + model->sExtPaperCount; ++j) {
    WORD pid = 0;
    if (QVModelPaper(model, j, &pid, nullptr) && pid == id) return j;
  }
  return -1;
}

// Entry k of the model's paper-type (media) list: its id and its three
// texts (Spanish name, English name, job-control keyword), each
// NUL-terminated inside the record; false past the list or the record.
inline bool QVModelMedia(const QVMODELINFO* model, INT k, WORD* id, const char* texts[3]) {
  const DWORD cb = QVModelSize(model);
  if (cb < sizeof(QVMODELINFO) || k < 0 || k >= model->sMediaCount || model->sMediaIndex < 0) return false;
  const BYTE* base = reinterpret_cast<const BYTE*>(model);
  DWORD pos = QVMODEL_POOL_OFFSET + 2u * static_cast<DWORD>(model->sMediaIndex);
  for (INT i = 0; i <= k; ++i) {
    if (pos + 2 > cb) return false;
    WORD v;
    std::memcpy(&v, base + pos, 2);
    pos += 2;
    for (INT t = 0; t < 3; ++t) {
      const void* nul = pos < cb ? std::memchr(base + pos, 0, cb - pos) : nullptr;
      if (nul == nullptr) return false;
      if (i == k && texts != nullptr) texts[t] = reinterpret_cast<const char*>(base + pos);
      pos = static_cast<DWORD>(static_cast<const BYTE*>(nul) - base) + 1;
    }
    if (i == k && id != nullptr) *id = v;
  }
  return true;
}
