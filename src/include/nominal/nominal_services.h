/* Services of the nominal library: what the libraries below it call.
 * Posting-code checks and browses, account creation and security; the
 * journal page, its keys and analysis codes; lines of a posting file; the
 * journal posting's work table and small posting counters.
 * A library below this one calls it only through this header; the rest of
 * the library is in its own headers, which include this one. */
#ifndef NOMINAL_SERVICES_H
#define NOMINAL_SERVICES_H

#include <stdint.h>
#include <stdio.h>

#include "cerecs.h"
#include "recnames.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- posting codes, account creation and security (nlgeneral.h) ---- */
/* 0 creation allowed; -1 NLAUTO off or no cost centres; -2 a part missing;
 * -3 a part's auto-create flag not 'Y'; -4 / -5 no access to the account /
 * cost centre. Rows receive "nlcost.m" (244) and "nlacc.m" (1,190) rows. */
int NlCanAutoCreateAccount(const char *code, int cc_width, int ac_width, NlcostRec *cost_row_out,
                           NlaccRec *account_row_out);
/* -1 when a project slot of the short code's "nlcodepr.m" rows is filled. */
int NlCodeHasProjects(const char *code);
/* 0 none, 1 full, 2 enquiry only, 3 posting only (the security code's first
 * four characters, for the current user's group); 1 when the group has no
 * row for the code, 0 when the matrix cannot be read. */
int NlUserSecurityLevel(const char *security_code);
/* The posting-code browse over the handle's table with the code structure's
 * five segment lengths; count rows may be marked (brselkey), mode "D" for
 * several. F9 leaves the chosen code in the record (first 16 characters). */
int BrowsePostCode(int handle, char *record, const int *segments, int count, const char *mode,
                   const char *direct_post, const char *suspended, const char *prefix);

/* ---- the journal page (journalpage.h) ---- */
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

/* ---- analysis codes of journal lines (analysis.h) ---- */
#define NL_ANALYSIS_KEY 24

/* "%-10.10s%-10.10s%4d" of the two key parts and the line number, in a
 * buffer the next call overwrites; "" for a line number that does not fit
 * its four places (outside 0..9999), which every call below refuses. */
const char *AnalysisKey(const char *part1, const char *part2, int line);
/* 1 with the three codes (11 bytes each); 0 with three blank codes when the
 * key has no row. */
int ReadAnalysisCodes(const char *key, char *code1, char *code2, char *code3);

/* ---- lines of a posting file (nlpostfile.h) ---- */
#define NL_POSTING_LINE 269   /* characters of a detail line */
/* 1 when the line is an EMU line (begins " EMU"). */
int IsEmuLine(const char *line);
/* The next line of the file into line (NL_POSTING_LINE + 1 bytes), without
 * its newline and cut at its kind's width: 1, or 0 at the end. The rest of
 * a line longer than that is passed over. */
int NlReadPostingLine(FILE *file, char *line);
/* 1 when the line is a document-link line (begins " LINK"). */
int IsLinkLine(const char *line);
#define NL_EMU_LINE 89        /* characters of an EMU line */
/* The kind of a line, told by its first characters. */
typedef enum NlLineKind {
    NL_LINE_DETAIL,   /* anything else */
    NL_LINE_HEADER,   /* "HEADER" */
    NL_LINE_EMU,      /* " EMU" */
    NL_LINE_0838,     /* "0838" */
    NL_LINE_LINK      /* " LINK" */
} NlLineKind;
NlLineKind NlTransferLineKind(const char *line);
/* 1 when the line follows a detail line (EMU, "0838" or link line). */
int NlIsCompanionLine(const char *line);

/* 1 with the EMU line's fields in out, or 0 with out untouched when the
 * line is not one. Rates read as far as they are numbers (a blank one as
 * zero); operators blank-padded. */
typedef struct NlEmuFields {
    double rate1, rate2, reporting_rate1, reporting_rate2;
    char op1[2], op2[2], reporting_op1[2], reporting_op2[2];
} NlEmuFields;
int NlReadEmuLine(const char *line, NlEmuFields *out);

/* The EMU line and its newline into out (size bytes): 0; -1 with the field
 * named in field_out (32 bytes) when an operator is longer than its column
 * or a rate too wide for its twenty; -2 when out is too small ("line"). out
 * is empty unless the line was made. NULL operators are blank. */
int NlFormatEmuLine(char *out, size_t size, double rate1, double rate2, const char *op1, const char *op2,
                    double reporting_rate1, double reporting_rate2, const char *reporting_op1,
                    const char *reporting_op2, char *field_out);

/* ---- reading a detail line ----
 * Every field of the line at its columns, texts blank-padded to their width
 * (blank where the line is shorter). A text field trailing blanks fit as
 * long as what stands before them fits. */
typedef struct NlTransferFields {
    char code[17], reference[11], date[9], description[21];
    double base;
    char contra[17], indicator[3], direct[2], ledger[3], period[3], from_period[3];
    double transaction, reporting;
    char journal_date[9], currency[4], currency_type[3];
    double rate;
    char revalue_status[2], rate_operator[2], vat_code[4];
    char analysis1[11], analysis2[11], analysis3[11], project[21], expense[21];
    char text_key[9];
    /* the three amounts as they stand in their columns, for a report of the
     * file as it was written */
    char base_text[21], transaction_text[21], reporting_text[21];
    int length;        /* characters of the line */
    int used_length;   /* the same without its trailing blanks */
} NlTransferFields;

/* 0 with the line's fields in out; -1 for a malformed line: an amount or
 * the rate that is neither blank nor a number, or a period with anything
 * but digits and blanks, named with its columns in field_out (32 bytes,
 * e.g. "base 55-74"). Blank amounts read as zero. The texts are filled even
 * for a refused line. */
int NlReadDetailLine(const char *line, NlTransferFields *out, char *field_out);

/* ---- the journal posting's work table (nljwork.h) ---- */
/* The line's expense group (11 bytes) and project sequence number (11
 * bytes) as the journal posting kept them: nonzero when found. */
int NlJournalWorkLineCodes(const char *journal, int line, char *expense_group, char *sequence);

/* ---- posting support (postsupport.h) ---- */
/* The run's protocol sample counter: 0 resets it to 0, 1 adds one, any other
 * operation only reads it; answers the counter. */
int VatProtSampleCounter(int operation);
/* Links the free text keyed text_key (46 characters) to the posted
 * transaction: its second key becomes "NL001 " with the journal number and
 * the sequence number (10 each). A row held elsewhere shows
 * "cegtext_locked" and is read again (at once LOCKED inside a transaction
 * that has written). The status word: NOERROR, MISSING (left alone) or the
 * read's or write's failure. */
int NlWriteNl001Text(const char *text_key, const char *journal_number, const char *sequence_number);

#ifdef __cplusplus
}
#endif
#endif
