/* Reference-number ranges: document numbers given from ranges set up per
 * numbering (a name and a qualifier) and valid from a first day; each number
 * given moves its range on and leaves a history row, both in one unit. */
#ifndef CORE_RANGES_H
#define CORE_RANGES_H

#ifdef __cplusplus
extern "C" {
#endif

/* 1 when number_out (22 bytes) received the next number of the range valid
 * on date ("dd/mm/yy") and range_code_out (22 bytes) the range's code. */
int NextReferenceNumber(const char *name, const char *qualifier, char *range_code_out, const char *source,
                        char *number_out, const char *date, const char *ref_a, const char *ref_b);
/* The same without pop-ups, going on past a date out of sequence. */
int NextReferenceNumberQuiet(const char *name, const char *qualifier, char *range_code_out, const char *source,
                             char *number_out, const char *date, const char *ref_a, const char *ref_b);
/* mode 0 pop-ups, 1 quiet, -1 quiet and stopping on a date out of sequence;
 * the message (up to 200 bytes) in message_out. */
int NextReferenceNumberEx(const char *name, const char *qualifier, char *range_code_out, const char *source,
                          char *number_out, const char *date, const char *ref_a, const char *ref_b, int mode,
                          char *message_out);
/* -1 when the ranges can give count numbers on date, else 0 ("not_enough_refnos"). */
int CheckReferenceNumbers(const char *name, const char *qualifier, const char *date, int count);

#ifdef __cplusplus
}
#endif
#endif
