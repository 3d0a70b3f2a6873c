/*
 * Linear scan by id; a null table or no match gives null.
 */
#include "nt351/render/forms.h"

const QVFORMENTRY* QVFindForm(const QVFORMENTRY* forms, INT count, LONG id) {
  for (INT i = 0; forms && i < count; ++i)
    if (forms[i].wFormID == id) return &forms[i];
  return nullptr;
}
