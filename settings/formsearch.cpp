/*
 * Filters form search results: numbers above 65534 count only with a nonempty name.
 */
#include "settings/formsearch.h"

BOOL QVFormSearchNamed(DWORD found, DWORD number, LPCSTR fileName) {
  return found != 0 && (number <= QV_FORM_NUMBER_BY_NAME || (fileName != nullptr && fileName[0] != '\0'));
}
