/* Cash-book helpers over the generated access functions: a walk over the rows
 * of one batch of "cbbatch.m", transaction headers of "cbtranh.m" with the
 * extension files their own columns call for, and the bank account
 * "cbbank.m" that a bank code stands for through system key CBBANK<code>. */
#ifndef CASHBOOK_H
#define CASHBOOK_H

#include "recnames.h"
#include "xstructs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Positions on key (index 1) and remembers its batch code (the first 8
 * characters), the lock and the slot for the next reads; -1. One walk at a
 * time: a new start replaces the one before. */
int  CbbatchScanStart(const char *key, int lock, int slot);
/* Reads the next batch row into record: 1 when it belongs to the remembered
 * batch code, 0 at another batch or a failed read (status word). */
int  CbbatchScanNext(void *record);

/* Whether a header's extension part brings in its currency file: the flag
 * of the transaction currency, or that of the statistical currency, 'Y'. */
int  CbtranhExtFlag1(const CbtranhX *ext);
int  CbtranhExtFlag2(const CbtranhX *ext);
/* Writes a header with the extension files its extension part calls for:
 * the currency file when either flag is 'Y', the document file while the
 * nominal document analysis is in use and either document text is not
 * blank. flag reaches the write as its lock. 1 written, else 0. */
int  CbtranhWriteExt(const CbtranhRec *record, const CbtranhX *ext, int slot, int flag);
/* Read and rewrite with every present extension file. */
int  CbtranhReadX(CbtranhRec *record, CbtranhX *ext, int lock, int slot, char mode, int index, char *key);
int  CbtranhRewriteX(const CbtranhRec *record, const CbtranhX *ext, int slot);

#define CBBANK_KEY_SIZE 29
/* Copies a bank key (CBBANK_KEY_SIZE bytes at most, NUL-terminated). */
void CbbankKeyCopy(char *destination, const char *source);
/* The bank account of a bank code into record: -1 found; 0 with the pop-up
 * "cbbank_not_found" (no system key for the code) or "cb_acc_not_found"
 * (no account of the key's value). */
int  CbBankLookup(const char *bank_code, CbbankRec *record);

#ifdef __cplusplus
}
#endif
#endif
