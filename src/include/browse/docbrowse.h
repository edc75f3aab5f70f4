/* Asking for a ledger document: a typed number checked, a header picked
 * from a window, and the archives of headers and transaction links opened.
 * A report flag of -1 shows messages; any other value checks silently. */
#ifndef BROWSE_DOCBROWSE_H
#define BROWSE_DOCBROWSE_H

#ifdef __cplusplus
extern "C" {
#endif

/* A typed document number (NL_DOC_NUMBER + 1 bytes) rewritten as 15
 * zero-filled digits after offset is added: 1 accepted (blank too when
 * blank_allowed, left blank); 0 for a blank one not allowed
 * ("document_blank"), a text that is no number or a number of zero or less
 * ("document_invalid"). */
int NlDocNumberCheck(char *number, int flag, int blank_allowed, int offset);
/* The window over the document headers: of company (9 bytes) only, or of
 * all companies (blank company) with their company column; from the
 * number after the one given (NL_DOC_NUMBER + 1 bytes, normalised first);
 * in the archive of name1 and name2 when archive is set. 1 when a header
 * was chosen with F9 (its number, and in the all-companies window its
 * company, handed back); 0 otherwise, and at once ("no_documents_for")
 * for a company without headers. */
int NlDocBrowse(char *company, char *number, int archive, const char *name1, const char *name2);
/* The live headers (slot 1) when both names are blank and live is set;
 * else the archive table of the names joined (blanks trimmed) and "Ad", of
 * the names of letters, digits and underscores only. -1 when there is
 * none: failed_out 1, locked_out 1 too when its open failed
 * ("doc_arc_blank", "doc_arc_locked", "doc_arc_missing"). */
int NlDocArchiveOpen(const char *name1, const char *name2, int flag, int live, int *locked_out, int *failed_out);
/* The same for the transaction links ("nltranlk.m", archives "...At"). */
int NlTranLinkArchiveOpen(const char *name1, const char *name2, int flag, int live, int *locked_out,
                          int *failed_out);
/* Window callbacks over a header row: its number, its source ledger's
 * description, and whether it is of the company browsed. */
void NlDocBrowseNumber(char *target, const char *row);
void NlDocBrowseLedger(char *target, const char *row);
int NlDocBrowseSameCompany(const char *row);

#ifdef __cplusplus
}
#endif
#endif
