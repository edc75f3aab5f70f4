/* General browse windows over codes, and the hyphenated form of a code. */
#ifndef GBROWSE_H
#define GBROWSE_H

#ifdef __cplusplus
extern "C" {
#endif

/* The code rewritten with one hyphen between segments: hyphens and blanks
 * removed, then cut into the segment lengths. type "S": lengths is a text
 * such as "4-4-2"; any other type: lengths is a list of at most five ints, a
 * 0 ending it sooner. result may be the code itself (at least 50 bytes).
 * Answers 1 when the code had characters beyond the last segment (dropped). */
int  HyphenateCode(char *result, char *code, const void *lengths, const char *type);
/* The next length of a "4-4-2" mask text, 0 at its end; restart non-zero
 * starts at the beginning of mask. */
int  NextSegmentLength(const char *mask, int restart);
/* Removes every hyphen and every blank, in place. */
void StripHyphensAndBlanks(char *text);

/* Browse windows: the exit key in *Getfnkey() (9 chosen); the choice in the
 * row (short codes, first 10 characters) or the code. */
int  BrowseShortCodes(int handle, char *row, int no_filter);
int  JcJobBrowse(int handle, char *code);
int  JcExpRevCodeBrowse(int handle, char *code, const char *kind);

#ifdef __cplusplus
}
#endif
#endif
