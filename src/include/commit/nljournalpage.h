/* The layout of a nominal journal page and the slots of it that hold lines
 * in this database: first..last, count lines (SQL rows: 0..9; keyed files:
 * 1..30). The project and resource postings read journal pages; the nominal
 * ledger keeps them. */
#ifndef COMMIT_NLJOURNALPAGE_H
#define COMMIT_NLJOURNALPAGE_H

#include <stdint.h>

#include "cerecs.h"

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

typedef struct NlJournalSlots {
    int first, last, count;
} NlJournalSlots;

#endif
