/* The nominal ledger's own users: who may authorise journals of which value,
 * the default authoriser of a user, the login inside the ledger's screens,
 * the user browses, and the passwords (kept only as a salted slow hash). */
#ifndef NLUACTFNS_H
#define NLUACTFNS_H

#include "nlrecs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Wrong passwords a login takes; the next one ends it. */
#define NL_LOGIN_TRIES 4

/* The user's name; blank when not on file (static buffer). */
const char *NlUserName(const char *user);
/* 1 and the row when the user is on file, else 0. */
int NlReadUser(const char *user, NluactRec *row);
/* -1 when the user is on file, may authorise and has a limit other than 0. */
int NlUserIsAuthoriser(const char *user);
/* -1 when the user is on file, may authorise, is not expired and the value is
 * within the limit (-1: no limit). */
int NlUserCanAuthoriseValue(const char *user, double value);
/* -1 when the user may authorise a journal of the value whose named
 * authoriser is given: the authoriser himself or a manager above him, each
 * allowed to authorise, unexpired and within limit; else 0 (also when the
 * named authoriser is not on file). */
int NlUserMayAuthorise(const char *user, const char *authoriser, double value);
/* The first user of the user's manager chain allowed to authorise above the
 * value; blank when the user is not on file or the chain has no such user
 * (static buffer). */
const char *NlDefaultAuthoriser(const char *user, double value);
/* The browse filter: allowed to authorise with a limit other than 0. */
int NlAuthoriserFilter(const char *row);

/* Printed width of the cost-centre structure NLCCSTR (segments and their
 * separators); 0 when the key is blank. */
int NlCostCentreWidth(void);

/* Sets (or with a blank password removes) the user's password: stored as a
 * salted slow hash, the old enciphered field cleared. 0, or -1 when the user
 * is not on file or the hash cannot be made. */
int NlSetUserPassword(const char *user, const char *password);
/* 1 when typed is the user's password. An entry of the old enciphered form is
 * checked by the legacy check (when one is set) and, when it matches, stored
 * again as a hash. 0 wrong, -2 an old entry that cannot be checked. */
int NlCheckUserPassword(const char *user, const char *typed);
/* The check of entries in the old enciphered form: 1 when typed enciphers
 * to stored. None is built in; null removes it. */
typedef int (*NlLegacyPasswordCheck)(const char *typed, const char *stored);
void NlSetLegacyPasswordCheck(NlLegacyPasswordCheck check);

/* The login (form "login"): the accepted user id, or "" (static buffer). With
 * quiet set, the signed-on user is accepted without a screen when on file. */
const char *NlUserLogin(int quiet);
/* The authoriser entry (form "pr_defaults"), offering the user's default
 * authoriser for the value: the entered authoriser on F9, the fallback on
 * F1 (static buffer). F2 browses those who may authorise the value. */
const char *NlEnterAuthoriser(const char *fallback, const char *user, double value);
/* Browse of the users (only authorisers when asked); F9 copies the chosen
 * user id back. Answers the exit key. */
int NlBrowseUserActivity(char *user, int authorisers_only);
/* Browse of the users who may authorise the value; answers the exit key, 0
 * when its work table cannot be made. */
int NlBrowseAuthorisers(char *user, double value);
/* Browse of the system's own users ("usermast.m"); F9 copies the chosen id
 * back. Answers the exit key. */
int NlBrowseSystemUsers(char *user);
/* Lets the user pick the ledger's users or the system's and browses them;
 * answers the browse's exit key, 1 when no browse was picked. */
int NlChooseUser(char *user);

#ifdef __cplusplus
}
#endif
#endif
