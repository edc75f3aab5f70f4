/* The journal page ("nljrn.m", and its audit copy "nljaud.m") with its line
 * arrays, over the wide record the journal's access functions hand out, and
 * the one rule of which slots of a page hold lines and what line number each
 * slot carries. */
#ifndef NOMINAL_JOURNALPAGE_H
#define NOMINAL_JOURNALPAGE_H

#include <stdint.h>

#include "cerecs.h"

#ifdef __cplusplus
extern "C" {
#endif

#define NL_JOURNAL_SLOTS 31
#define NL_JOURNAL_SEQ_ENTRIES 10

#define NL_JOURNAL_HEAD 98

#pragma pack(push, 1)
/* The head block by the dictionary's names (head), the line arrays after it. */
typedef struct NlJournalPage {
    union {
        NljrnRec head;
        struct {
            char head_block[NL_JOURNAL_HEAD];
            char account[NL_JOURNAL_SLOTS][18];
            double amount[NL_JOURNAL_SLOTS];
            char vat_code[NL_JOURNAL_SLOTS][4];
            double vat_amount[NL_JOURNAL_SLOTS];
            char narrative[NL_JOURNAL_SLOTS][22];
            char journal_kind[4];
            char journal_date2[10];
            char origin_text[2][26];
            char account_currency[NL_JOURNAL_SLOTS][4];
            char currency[NL_JOURNAL_SLOTS][4];
            char currency_type[NL_JOURNAL_SLOTS][4];
            char line_status[NL_JOURNAL_SLOTS][2];
            char line_flag[NL_JOURNAL_SLOTS][2];
            char rate_operator[NL_JOURNAL_SLOTS][2];
            char rate_flag[NL_JOURNAL_SLOTS][2];
            char ledger_code[3][12];
            double txn_amount[NL_JOURNAL_SLOTS];
            double account_amount[NL_JOURNAL_SLOTS];
            double exchange_rate[NL_JOURNAL_SLOTS];
            char interco_flag[2];
            char group_number[11];
            char new_group[2];
            int32_t reserved_int;
            int32_t interco_lines;
            int32_t line_seq[NL_JOURNAL_SEQ_ENTRIES];
        };
    };
} NlJournalPage;
#pragma pack(pop)

/* The slots of a page that hold lines in this database: first..last, count
 * lines (SQL rows: 0..9; keyed files: 1..30). */
typedef struct NlJournalSlots {
    int first, last, count;
} NlJournalSlots;
NlJournalSlots NlJournalSlotRange(void);

/* The line number of slot on page (page 0 the first): the number under which
 * the line's analysis codes and posting errors are filed, and its line_seq.
 * Distinct for every slot of every page in either layout. */
int NlJournalLineNumber(int page, int slot);
/* Sets the slot's line_seq (where the record has an entry for it). */
void NlJournalSetLineSeq(NlJournalPage *page, int page_number, int slot);

/* The page key: the number (10) and four blanks for page 0, else the number,
 * "/" and the page in three digits; key of 15 bytes. 0, or -1 for a page
 * beyond 999 (the key is then empty). */
int NlJournalPageKey(char *key, const char *journal_number, int page);
/* The page number of a key (blank: 0), and the page part of a key
 * (characters 11-14) into part (5 bytes). */
int NlJournalPageOfKey(const char *key);
void NlJournalPagePart(const char *key, char *part);
/* 1 when the slot's account is blank or the text of message "delete". */
int NlJournalLineSkipped(const NlJournalPage *page, int slot);
/* The text of message "delete" that marks a deleted line's account. */
const char *NlJournalDeleteText(void);
/* Blank page: every text blank-terminated empty, amounts 0. */
void NlJournalClearPage(NlJournalPage *page);
/* Message id with one text argument as a pop-up, or on the run log while
 * this process's transaction holds the database's write lock (a pop-up
 * would keep every other writer waiting). */
void NlJournalTell(const char *id, const char *argument);

#ifdef __cplusplus
}
static_assert(sizeof(NlJournalPage) == sizeof(NljrnRec), "journal page is the journal record");

#include "scopes.h"

// The nominal ledger's messages and forms of a context ("journal_entry"
// unless named) while it lives, the caller's context again after.
struct NlJournalMessages : AppContextScope {
    explicit NlJournalMessages(const char *context = "journal_entry") : AppContextScope("nl", context) {}
};
#endif
#endif
