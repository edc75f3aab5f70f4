/* Counters held as system keys: batch and document numbers stepped under a
 * mask, blocks and ranges of numbers, picture-mask numbering, and the
 * numeric-batch and reference-form questions of the ledgers.
 *
 * Every counter is read with its row lock, stepped and rewritten before the
 * lock goes, so two processes never receive the same number. A locked
 * counter is waited for a second at a time (at once while SLEEP is set);
 * unattended the wait gives up after FileLockWaitLimit seconds, and inside
 * a transaction that holds the database's write lock it is not waited for
 * at all: the allocator answers 0 for its caller to roll back and retry. */
#ifndef CORE_COUNTERS_H
#define CORE_COUNTERS_H

#ifdef __cplusplus
extern "C" {
#endif

/* The counters' pop-ups on or off: mode 1 sets value, 2 back to on (1), other
 * modes only read. Answers the switch. */
int  SysKeyMessagesMode(int mode, int value);

/* ---- stepping under an 'n' (digit) / 'a' (letter) / 'x' (either) mask ---- */
/* Steps value (right-justified in width) in place; key_name is for messages,
 * messages -1 shows them. wrap: a carry out of the left restarts at zero;
 * keep_zero 0 turns an all-zero result into ...1. -1 stepped, else 0. */
int  NextBatchValue(const char *key_name, char *value, const char *mask, int messages, int width, int wrap,
                    int keep_zero);
/* The counter's row read once with lock into the runtime's system record; 1
 * with the right-trimmed value (32 bytes), else 0 ("system_key_locked" or
 * "system_key_missing" with messages -1). */
int  ReadLastNumberKey(const char *key_name, char *value_out, int sysdir_handle, int messages);

/* Ledger batch and receipt numbers: 1 with out (7 bytes, 8 for receipts) the
 * new number and the counter stored, else 0. table: an open handle of the
 * table the number is for, whose rows begin with the number (a used number
 * is skipped), or negative for no check. A locked counter is not waited for. */
int  NextPlInvoiceBatch(char *out, int table, int messages, int use_e);
int  NextPlCashBatch(char *out, int table, int messages);
int  NextSlInvoiceBatch(char *out, int table, int messages);
int  NextSlCashBatch(char *out, int table, int messages);
int  NextSlRefundBatch(char *out, int table, int messages);
int  NextReceiptNumber(char *out, int table, int messages);

/* Steps a counter key count times in one update (odometer over its first
 * width characters). first_out: the last number given before (the block is
 * the count numbers after it); last_out: the last one reserved, now stored.
 * A count of 0 or less does nothing. 1 ok, 0 failed (outputs untouched). */
int  SysKeyReserveRange(const char *key_name, int count, char *first_out, char *last_out, int width);
int  SysKeyIncrement(const char *key_name, char *out, int width);

/* ---- counters under a '#' run mask held in another key ---- */
/* out: length + 1 bytes, at most 31 characters. Non-zero on success. */
int  NextSysKeySequence(const char *sequence_key, const char *mask_key, char *out, int length);
/* Reserves count consecutive values: out the first, the stored value the last. */
int  NextSysKeyBlock(const char *sequence_key, const char *mask_key, char *out, int length, int count);
int  NextSysKeyNumber(const char *name, char *out, int length);
int  NextSysKeyNumberOn(const char *name, char *out, int length, int handle);
/* The next value of value under the mask key's mask, stored nowhere. */
int  NextValueUnderMask(const char *value, const char *mask_key, char *out, int length);
/* The next four-character batch number ("xnnn") of a key into out (5 bytes). */
int  NextSysKeyBatch(const char *name, char *out, int messages);
int  NextBatchUnderXnnn(char *value, int messages);
/* The next nominal posting group number, or "UNDEFGROUP" with posting off. */
const char *LedgerPostingGroup(const char *ledger);

/* ---- picture masks: classes "@#" mark letter and digit positions ---- */
int  IncrementMaskedChar(char mask_char, const char *classes, char *value_char);
int  IncrementMaskedNumber(const char *mask, const char *classes, char *value);
/* NextSequenceNumber with a retry limit (limited: POLASTLOCK's) and message
 * mode 0 silent, 1 pop-ups, 2 a waiting notice. check -1 none, -2 schedules,
 * else requisitions. out: 31 bytes. */
int  NextSequenceNumberEx(const char *counter_key, const char *mask_key, const char *class_key, char *out,
                          int check, int limited, int message_mode);
int  PoLastLockRetries(void);
void IncrementAlnumCode(char *code);

/* ---- numeric or alphanumeric batch keys, reference forms ---- */
int  IsPlInvBatchNumeric(void);
int  IsSlInvBatchNumeric(void);
int  IsSlRefBatchNumeric(void);
int  IsReceiptBatchNumeric(void);
int  IsSlCashBatchNumeric(void);
int  IsPlCashBatchNumeric(void);
/* 1 an invoice reference, 2 a credit-note reference, else 0. */
int  PlOurRefKind(int handle, const char *reference);
int  PoOurRefKind(int handle, const char *reference);
/* Cash-book journal or batch lock: mode 'R' releases this run's lock, any
 * other takes the lock of type and batch (releasing one held before). -1
 * taken or released, 0 held by another user ("journal_locked" for a type
 * beginning with J, else "batch_locked") or refused. */
int  CbBatchLock(int mode, const char *type, const char *batch);
void CbBatchUnlockAtFinish(void);
/* A system key used as an in-use lock ("NO": not used; blank: free; else the
 * holder's user and device): 1 when the run may go on, 0 when the operator
 * gave up (at once where nobody can answer). The claim is released by
 * ReleaseSysKeyLock, at the latest when the run finishes. */
int  ClaimSysKeyLock(const char *name);
void ReleaseSysKeyLock(void);
/* The reference (out: 9 bytes) of the pair code1, code2 in "bcplfxref.m"
 * (table: an open handle of it), given from BCPLFXREF when the pair has none. */
int  NextBcPlFxRef(int table, char *out, const char *code1, const char *code2);
int  MatchesRefForm(const char *reference, const char *last_reference, const char *form, int length);

#ifdef __cplusplus
}
#endif
#endif
