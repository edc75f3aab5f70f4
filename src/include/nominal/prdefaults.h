/* The "pr_defaults" screen of a journal: its authoriser (and the withdrawal
 * of an authorisation) and the project defaults of its lines, their checks,
 * their display and their browses. The functions change the caller's copy
 * of the extension only; the caller writes the journal. */
#ifndef PRDEFAULTS_H
#define PRDEFAULTS_H

#include "journalpage.h"
#include "ponl.h"
#include "xstructs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The screen over the calling form: 0 when left with F1, else 1. With
 * take_defaults -1 the form's initial project defaults are taken first. */
int PrDefaultsScreen(const char *calling_form, const NlJournalPage *page, NljrnX *ext, NlValCtx *ctx,
                     const char *user, int take_defaults);
/* 1 when the defaults (and, with authorisation in use, the authoriser) are
 * valid; else 0 after the pop-up, the cursor on the field. */
int PrDefaultsCheck(const NlJournalPage *page, NljrnX *ext, NlValCtx *ctx);
/* The defaults and their descriptions on the form "pr_defaults". */
void PrDefaultsShow(const NljrnX *ext, NlValCtx *ctx);
/* F2 on the screen: the browse of the field under the cursor. */
void PrDefaultsBrowse(NljrnX *ext, NlValCtx *ctx, const char *user, double value);
/* The value of a journal for its authorisation: the greater total. */
double PrDefaultsJournalValue(const NlJournalPage *page);

/* A project of the group-wide project table into record (a PrpjRec): 1 on
 * file and visible (its description on "proj_desc" of the forms "lindet"
 * and/or "prexploded" when asked), -1 on file but not visible, 0 missing. */
int PrShowGlobalProjectDesc(void *record, const char *code, int on_lindet, int on_prexploded);

#ifdef __cplusplus
}
#endif
#endif
