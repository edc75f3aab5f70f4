/* The journal register ("nljreg.m", its reversal marks in "nljregrv.m") and
 * the numbering of journals from the counter NLLASTJRN. */
#ifndef NOMINAL_NLJREG_H
#define NOMINAL_NLJREG_H

#ifdef __cplusplus
extern "C" {
#endif

/* The next journal number (11 bytes, ten characters blank-padded) taken from
 * NLLASTJRN under its lock, skipping numbers that already have a journal or
 * a register row, and registered 'G' (generated set) or 'U'. -1 allocated, 0
 * failed (a pop-up said why; nothing registered). Two processes never get
 * the same number: the counter row is held until the caller's transaction
 * (or the increment's own) ends. */
int NlNextJournalNumber(char *number_out, int generated);
/* -1 when the register has a row for the number, else 0. */
int NlJournalRegistered(const char *number);
/* Writes or rewrites the number's register row with status A, D, G, P or U
 * (any other letter leaves status and text blank). A 'U' row is only kept
 * under NLSEQJRN "YES" or DA1176. Under DA1176 'P' also notes the period
 * posted in and takes back a reversed mark "R", which named the posting
 * before (a standing journal posts again). 1 stored or not called for, 0 a
 * table call failed (the status word says why). */
int NlRegisterJournal(const char *number, char status);
/* A placeholder journal ("A" on hold) for a number taken under NLSEQJRN
 * "YES" that no journal came of, registered 'A'; nothing when a journal with
 * lines has the number. */
void NlRecordAbandonedJournal(const char *number, const char *source_ledger);
/* action 'R': reversing reverses reversed; 'D': the reversing journal was
 * deleted (reversed is ignored: its own row names the journal). 1 done, 0 a
 * row was missing or could not be stored. */
int NlMarkJournalReversal(const char *reversing, char action, const char *reversed);
/* NLMAXJRNPG when it lies in 0..999, else 999. */
int NlMaxJournalPages(void);

#ifdef __cplusplus
}
#endif
#endif
