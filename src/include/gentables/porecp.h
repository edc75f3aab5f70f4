/* Purchase receipts in one of two tables of the purchase-order directory:
 * the wider "porecp2.m" (416-byte record, a 50-byte extension part) while
 * the company uses it (IsDa0262Or0526Or0615), else the older "porecp.m"
 * (408 bytes), whose first two key fields are shorter. Callers always hold
 * the wide record; with the older table the functions convert. Readers
 * answer 1 found, 0 otherwise, and leave the status word for the caller. */
#ifndef PORECP_H
#define PORECP_H

#ifdef __cplusplus
extern "C" {
#endif

#define PORECP_WIDE_SIZE 416
#define PORECP_OLD_SIZE 408
#define PORECP_EXT_SIZE 50

/* Opens the receipt table in use (mode as the table layer's: 0 enquiry,
 * 1 update, 2 exclusive); the handle, -1 when it cannot be opened. */
int PorecpOpen(int mode);
/* The run's handle of the receipt table: opened by the first call, kept
 * after; a caller who needs to write gets it opened again for update when
 * an enquiry opened it. */
int PorecpHandle(int mode);

/* By key on index 1; a key not on file is missing (status MISSING), never
 * another receipt. ext: the extension part (wide table only). */
int Porecp2ReadEqual(int handle, char *key, int lock, void *record, void *ext);
/* The next receipt; sequential set: through the table layer's own handle
 * with every extension file, when the table has extension files. */
int Porecp2ReadNext(int handle, char *key, int lock, void *record, void *ext, int sequential);
/* A new receipt: without ext its extension part takes Porecp2ExtDefaults;
 * base_only writes the record alone. Status word as the table layer leaves
 * it; a key field too long for the older table is refused (see
 * Porecp2ToPorecp) with status ERROR. */
int Porecp2Write(int handle, const void *record, const void *ext, int base_only);
int Porecp2Rewrite(int handle, const void *record, const void *ext);

/* Older layout into the wide one. */
void PorecpToPorecp2(void *wide, const void *old);
/* Wide layout into the older one: 1, or 0 when a key field holds more than
 * the older field takes (6 and 10 characters; trailing blanks drop), with a
 * message naming the field and nothing converted. */
int Porecp2ToPorecp(void *old, const void *wide);

/* The extension part of a new receipt: no quantity, the current time and
 * date, empty texts. */
void Porecp2ExtDefaults(void *ext);
/* "P" posted ("99" at 164), "D" ("55"), "U" nothing at 346, else "S"; one
 * text of the file, overwritten by each call. */
const char *PorecpStatusText(const void *record);

/* The rounded sum of the first (PoinvdcrSumColumn1) or second amount of the
 * purchase-invoice cross-reference rows of the group (their first 22
 * characters), every row but the one keyed excluded. */
double PoinvdcrSumColumn1(const char *group, const char *excluded, int decimals);
double PoinvdcrSumColumn2(const char *group, const char *excluded, int decimals);

#ifdef __cplusplus
}
#endif

#endif
