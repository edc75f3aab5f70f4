/* General browse windows over codes, and the hyphenated form of a code. */
#ifndef GBROWSE_H
#define GBROWSE_H

#include "browse_services.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The next length of a "4-4-2" mask text, 0 at its end; restart non-zero
 * starts at the beginning of mask. */
int  NextSegmentLength(const char *mask, int restart);
/* Removes every hyphen and every blank, in place. */
void StripHyphensAndBlanks(char *text);

#ifdef __cplusplus
}
#endif
#endif
