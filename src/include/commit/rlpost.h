/* Resource-ledger helpers of the project postings: the key of a journal
 * line's resource extension, resource-ledger sequence numbers and the
 * decimal places of a resource unit. */
#ifndef RLPOST_H
#define RLPOST_H

#ifdef __cplusplus
extern "C" {
#endif

/* "%-10.10s" of the journal number, "/%03d" of the page when above 0, then
 * "%04d" of the line number (key at least 19 bytes). */
void RlJournalLineKey(const char *journal, int page, int line, char *key);
/* The next resource-ledger sequence number (10 characters and NUL into
 * number) from RLSEQNUM, remembered until asked with reload 1: 1 done, 0
 * when the key cannot be advanced (number is then left empty). */
int RlNextSeqNumber(int reload, char *number);
/* Decimal places of a resource-ledger unit ("rlun.m"), 2 when it is not on
 * file; the last code's answer is kept unless reload is 1. */
int RlUnitDecimals(int reload, const char *unit_code);

#ifdef __cplusplus
}
#endif
#endif
