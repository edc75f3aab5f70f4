/* The nominal-ledger journal ("nljrn.m") and its audit table ("nljaud.m")
 * by slot of the table layer and read letter ('D', 'F', 'L', 'N', 'P'), always
 * on the wide journal record (through ansisql.h); the journal key formatter
 * and splitter; how many lines a journal page holds in this database.
 * Functions answer 1 when the status word is zero or more afterwards, else 0. */
#ifndef NLJRNREAD_H
#define NLJRNREAD_H

#ifdef __cplusplus
extern "C" {
#endif

/* A journal key split: the number (10 characters) and its page (0: none). */
typedef struct JournalKeyParts {
    char journal_no[12];
    int page;
} JournalKeyParts;

int NljrnFindKey(char *key, int slot, char mode, int index);
int NljrnRead(void *record, int lock, int slot, char mode, int index, char *key);
int NljrnReadX(void *record, void *ext, int lock, int slot, char mode, int index, char *key);
int NljrnRewrite(const void *record, int slot);
int NljrnRewriteX(const void *record, const void *ext, int slot);
int NljrnUnlock(int slot);
int NljrnWrite(const void *record, int slot);
int NljrnWriteX(const void *record, const void *ext, int slot);

int NljaudHandle(int mode, int slot);   /* the handle when mode is 3, else -1 */
int NljaudDelete(int slot);
int NljaudFindKey(char *key, int slot, char mode, int index);
int NljaudRead(void *record, int lock, int slot, char mode, int index, char *key);
int NljaudRewrite(const void *record, int slot);
int NljaudUnlock(int slot);
int NljaudWrite(const void *record, int slot);

/* The page of the key (0 when it has none); parts filled. */
int NljrnKeySplit(const char *key, JournalKeyParts *parts);
int NljaudKeySplit(const char *key, JournalKeyParts *parts);
/* "%10s/%03d", or the 10 characters alone for page 0; key of 15 bytes. A
 * page beyond 999 would widen the key: refused with an empty key. */
void NljrnKeyFormat(char *key, const JournalKeyParts *parts);
void NljaudKeyFormat(char *key, const JournalKeyParts *parts);

int NljrnPageLines(void);    /* 10 with compact rows, else 30 */
int NljrnLineSlots(void);    /* 10 with compact rows, else 31 */
int NljrnFullRecord(void);   /* 0 with compact rows, else 1 */

#ifdef __cplusplus
}
#endif

#endif
