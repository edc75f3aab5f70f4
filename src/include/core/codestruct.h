/* Code structures: segment lengths such as "4-4-2" and codes laid out by them. */
#ifndef CODESTRUCT_H
#define CODESTRUCT_H

#ifdef __cplusplus
extern "C" {
#endif

/* Up to five segment lengths from the first 31 characters of text; entries
 * without a segment are 0. Answers the number of segments read. */
int ParseCodeStructure(const char *text, int *segments_out);
/* Printed width of the first count segments with one '-' between them; 0
 * when none is set. */
int CodeStructureWidth(const int *segments, int count);
/* Rewrites code (at most 16 characters of letters, digits and '-') with one
 * '-' between segments: 0 when it fills every segment, the number of segments
 * covered when it stops at an inner boundary, -1 (code unchanged) otherwise. */
int FormatCodeByStructure(char *code, const int *segments);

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
