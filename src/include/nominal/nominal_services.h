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
#include "nljournalpage.h"
#include "postinglinefields.h"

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

/* ---- the journal page (its layout in nljournalpage.h; journalpage.h) ---- */

/* The slots of a page that hold lines in this database: first..last, count
 * lines (SQL rows: 0..9; keyed files: 1..30). */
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
/* 1 when the line is an EMU line (begins " EMU"). */
int IsEmuLine(const char *line);
/* The next line of the file into line (NL_POSTING_LINE + 1 bytes), without
 * its newline and cut at its kind's width: 1, or 0 at the end. The rest of
 * a line longer than that is passed over. */
int NlReadPostingLine(FILE *file, char *line);
/* 1 when the line is a document-link line (begins " LINK"). */
int IsLinkLine(const char *line);

/* 1 with the EMU line's fields in out, or 0 with out untouched when the
 * line is not one (fields in postinglinefields.h). */
int NlReadEmuLine(const char *line, NlEmuFields *out);

/* ---- reading a detail line (fields in postinglinefields.h) ---- */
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
