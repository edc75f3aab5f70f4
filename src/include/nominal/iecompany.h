/* The group's companies as the inter-company functions know them
 * ("iecodet.m"): pseudo companies, working directories, checks and lists. */
#ifndef IECOMPANY_H
#define IECOMPANY_H

#include "linkedlist.h"
#include "nlrecs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* -1 and the company's pseudo company (4 bytes) when it is in the register,
 * else 0. slot: the table layer's slot. */
int IePseudoCompany(const char *company, char *pseudo_out, int slot);
/* 1 when the company is in the register with pseudo indicator 'Y'. */
int IeIsPseudoCompany(int slot, const char *company);
/* 1 when the company is in the register. */
int IeCompanyExists(int slot, const char *company);
/* -1 when the company is in the register and no pseudo company; else 0
 * after the pop-up "invalid_comp" or "co_cant_be_pseudo". */
int IeCheckCompany(const char *company);
/* 1 and the first company (key order) whose working directory is the
 * current one; else 0. */
int IeDefaultSourceCompany(char *company_out);
/* 1 when no company has the directory or it is the company's own; else 0
 * and the row of the company that has it. */
int IeDirFreeForCompany(int slot, const char *directory, const char *company, IecodetRec *row_out);
/* A list of company codes (4-byte entries keyed on 3): one code, or with
 * "ALL" every company of the current working directory. */
int IeCompanyListCreate(LinkedList *list);
int IeCompanyListFill(LinkedList *list, const char *company);
int IeCompanyListDestroy(LinkedList *list);

#ifdef __cplusplus
}
#endif
#endif
