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

#ifdef __cplusplus
#include <map>
#include <string>
#include "strecs.h"
/* A screen's copies of reservation rows, in the order of their work keys. */
typedef std::map<std::string, StresrvRec> StrsWorkRows;
/* The list loaders (under the pop-up "reading_data"): the project's rows,
 * grouped by item; the item's rows, keyed item + project + layer so that
 * they group by project. Each answers the rows copied. */
int StrsLoadProjectRows(const char *project, StrsWorkRows &work);
int StrsLoadItemRows(const char *stock_key, StrsWorkRows &work);
/* The page fillers: the ten rows of the form cleared and the lines from
 * first (counted from 1) to nine further on put in them; each answers the
 * lines of the whole list. One line per item of the project ("prj_summary"),
 * per project of the item ("stk_summary"), per layer of the item shown in
 * the display mode (1 all with stock left, 2 those the project holds, 3 those
 * with free stock; "prj_stk_summary", its totals shown and *total given the
 * project's reservation over all the item's layers), per reservation of the
 * layer (form given). */
int StrsFillProjectPage(const StrsWorkRows &work, int first, const char *qty_format);
int StrsFillItemPage(const StrsWorkRows &work, int first, const char *qty_format);
int StrsFillProjectItemPage(int display, const char *stock_key, const char *project, int first, double *total,
                            const char *qty_format);
int StrsFillLayerPage(const char *form, const char *layer_key, int first, const char *qty_format);
#endif
#endif
