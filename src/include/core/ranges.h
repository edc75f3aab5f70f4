/* Reference-number ranges: document numbers given from ranges set up per
 * numbering (a name and a qualifier) and valid from a first day; each number
 * given moves its range on and leaves a history row, both in one unit. */
#ifndef CORE_RANGES_H
#define CORE_RANGES_H

#include "cerecs.h"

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

/* The rows a request works on: the numbering and the range it reached. */
typedef struct RangeWork {
    CeirangRec numbering;
    CeirandRec range;
} RangeWork;

/* The common body of the requests: kind 'N' gives one number (with its
 * history row, in one unit), 'F' checks that count numbers can be given.
 * Answers -1 on success, else 0; message_out as for NextReferenceNumberEx. */
int RangeRequest(char kind, const char *name, const char *qualifier, char *range_code_out, const char *source,
                 char *number_out, const char *date, const char *ref_a, const char *ref_b, int count, int mode,
                 char *message_out);
/* The work on the ranges behind RangeRequest: reads the numbering into work
 * and finds the range valid on date; kind 'N' moves it on (work->range then
 * holds the number given at last_given), 'F' counts. -1 on success, else 0.
 * message_out and warning_out take up to 200 bytes (may be null). A number
 * given here has no history row: call it inside a transaction that writes
 * one, as RangeRequest does. */
int RangeAllocate(char kind, const char *name, const char *qualifier, const char *date, const char *source, int count,
                  int mode, char *message_out, char *warning_out, RangeWork *work);
/* The number following the range's next number, by the numbering's picture
 * mask or arithmetically; next_out takes 64 bytes. */
void RangeNextNumber(const RangeWork *work, char *next_out);
/* Steps the number text value (64 bytes) by the numbering's picture mask. */
void RangePictureStep(const RangeWork *work, char *value);
/* 1 when the numbering's mask holds '@' within its first width + 1 characters. */
int RangeUsesPicture(const RangeWork *work);

/* Numbers given and then abandoned, kept per numbering and day (a day
 * number, 0 for none) for the next request. References are 10 characters
 * (out takes 11 bytes). Each answers 1 on success, else 0. */
/* An abandoned reference of the numbering and day when there is one free,
 * marked in use again; else a new one from the ranges, recorded in use. */
int TakeReferenceNumber(char *out, const char *name, const char *qualifier, int day);
/* Removes the reference's row: 1 when it was there and is gone. */
int ForgetReferenceNumber(const char *reference, const char *name, const char *qualifier, int day);
/* Records the reference as abandoned on that day, free to be taken again. */
int AbandonReferenceNumber(const char *reference, const char *name, const char *qualifier, int day);

#ifdef __cplusplus
}
#endif
#endif
