/* The list screens of project stock reservations: a project's items
 * ("prj_summary"), an item's projects ("stk_summary"), an item's layers for
 * one project ("prj_stk_summary"), a layer's projects ("batch_summary"),
 * and the project prompt before them. Mode 'E' only shows; any other
 * allows adding, changing and releasing. Each answers 0, or 105
 * (STRS_PROJECT_NOT_INSTALLED) when project reservations are not in use. */
#ifndef SORDERS_STRSENQ_H
#define SORDERS_STRSENQ_H

#include "sorders_services.h"

#ifdef __cplusplus
extern "C" {
#endif

int StrsProjectSummary(const char *project, char mode);
int StrsItemSummary(const char *stock_key, char mode);
/* *reserved: the project's total on the item as the screen last showed
 * it; a required quantity other than 0 that it differs from is said. */
int StrsProjectItemSummaryQty(const char *stock_key, const char *project, double required, double *reserved,
                              char mode);
int StrsLayerSummary(const char *layer_key, char mode);
/* project: 21 bytes, filled in; the last key is left as F1. */
void StrsEnterProject(char *project, const char *form);

#ifdef __cplusplus
}
#endif
#endif
