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

#ifdef __cplusplus
}
#endif
#endif
