/* Code structures: segment lengths such as "4-4-2" and codes laid out by them. */
#ifndef CODESTRUCT_H
#define CODESTRUCT_H

#include "sorders_services.h"

#ifdef __cplusplus
extern "C" {
#endif

/* As FormatCodeByStructure, the code may also hold '!', '*' and '?' (the
 * wildcards of nominal accounts kept in system keys). */
int FormatCodeByStructureEx(char *code, const int *segments);
/* The first 16 characters of source into destination (21 bytes) with a '-'
 * at each segment boundary; none behind the last character or past a
 * segment of length 0. Answers 0. */
int InsertCodeHyphens(const int *segments, char *destination, const char *source);
/* The same for a code with wildcards: hyphens go by position alone. */
int InsertCodeHyphensEx(const int *segments, char *destination, const char *source);

#ifdef __cplusplus
}
#endif
#endif
