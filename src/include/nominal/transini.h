/* The settings of each kind of inter-company transaction, one section per
 * transaction short name in the text file "trans.ini" of the common data
 * directory. */
#ifndef NOMINAL_TRANSINI_H
#define NOMINAL_TRANSINI_H

#ifdef __cplusplus
extern "C" {
#endif

/* Text fields hold their width plus the terminator; empty when not set. A
 * value longer than its field is not taken (the run log names its key). */
typedef struct IeTransSettings {
    char short_name[4];   /* left blank by the reader */
    char description[31];
    char tran_type[4];
    char auto_post[2];
    char target_projects[2];
    char bulk[2];
    char journal[2];
    char journal_amend[2];
    char authoriser[9];
    char source_window[4];
    char target_window[4];
    char source_cutoff[6];
    char target_cutoff[6];
} IeTransSettings;

/* Fills settings for the short name from the file (cleared first; clear
 * when the file cannot be read or has no section for the name). A key the
 * wanted section lacks keeps the value of an earlier section that has it.
 * The keys from AUTOPOST on are read only with DA0582 on. Answers 0. */
int IeReadTransIni(IeTransSettings *settings, const char *short_name);
/* -1 when the file has a section for the short name (or the name is blank);
 * 0 when not, after the pop-up "shortname_not_found" when show is set. A
 * missing file is created empty first. */
int IeTransIniHasSection(const char *short_name, const char *ledger_prefix, int show);

/* The settings of the short name with what the company pair's row of
 * "iectctsn.m" changes (AUTOPOST, TARGETPROJ, BULK): the pair itself first,
 * then with the pseudo company of the target, of the source, of both. */
void IeTransactionSettings(IeTransSettings *settings, const char *short_name, const char *source_company,
                           const char *target_company);
/* The browse of the file's sections that have a DESCRIPTION (a missing
 * file is created empty first): 1 and the short name (4 bytes) when one was
 * chosen with F9, else 0. */
int IeBrowseTransIni(char *short_name);

#ifdef __cplusplus
}
#endif
#endif
