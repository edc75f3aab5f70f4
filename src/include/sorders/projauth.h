/* Project authorisation bits: what the current user may do on a project, from
 * the authority rows of the user, the project and the user's groups. */
#ifndef PROJAUTH_H
#define PROJAUTH_H

#include "sorders_services.h"

#ifdef __cplusplus
extern "C" {
#endif

#define PR_AUTH_ALL 2147483647          /* PR_AUTH off: every right */
#define PR_AUTH_TAKE_RESERVED 0x20000   /* may take stock reserved for a project */

/* Computes the current bits for the user and the project (20 characters). */
void PrLoadProjectAuth(const char *project);
/* The bits of the last PrLoadProjectAuth. */
int  PrProjectAuthBits(void);
/* The project expense and revenue browses to expense codes without '-';
 * answers the level filter set. */
int  PrExpenseBrowsePreset(void);
/* 1 and the parent's code (padded to 20) in project when the project names
 * a parent; 0 otherwise, project left alone when it is not on file and
 * blank when it has no parent. project holds 21 bytes. */
int  PrProjectParent(char *project);

#ifdef __cplusplus
}
#endif
#endif
