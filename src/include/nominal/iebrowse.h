/* Browse windows of the inter-company functions: the group's companies,
 * machines, transaction types, the transfer files of the input directory
 * and the sections of the transfer settings file. Each keeps the caller's
 * application context and copies the chosen key back on F9. */
#ifndef IEBROWSE_H
#define IEBROWSE_H

#ifdef __cplusplus
extern "C" {
#endif

/* Companies that are not pseudo companies; code: 4 bytes in and out.
 * Answers the exit key. */
int IeBrowseCompanies(char *code);
/* Pseudo companies only (slot: the table layer's slot of "iecodet.m"). */
int IeBrowsePseudoCompanies(int slot, char *code);
/* Every row of the register. */
int IeBrowseCompanyCodes(int slot, char *code);
/* The companies of a working directory (blank: the current one's name;
 * "ALL": every company). -1 when one was chosen, else 0. */
int IeBrowseCompaniesOfDir(int slot, char *code, const char *directory);
/* Machines of "iemcdet.m"; answers the exit key. */
int IeBrowseMachines(int slot, char *code);
/* Transaction types of "iecmtyp.m"; 1 when one was chosen, else 0. */
int IeBrowseTransactionTypes(int slot, char *code);
/* The transfer files of the directory under IEINDD; name: 18 bytes in and
 * out. Answers the number of files (after the pop-up "no_files_found" when
 * there is none). */
int IeBrowseAsciiFiles(char *name, const char *directory);

/* A browse window over rows held in memory: count rows of rowlen bytes side
 * by side in rows, in the order of their first keylen bytes (unique). The
 * columns are set up by the caller (BrFormat) on row, which holds the row
 * under the cursor on return; start: the key to begin at. Answers the exit
 * key. */
int IeBrowseHeldRows(const char *rows, int count, int rowlen, int keylen, int columns, const char *start,
                     char *row);

#ifdef __cplusplus
}
#endif
#endif
