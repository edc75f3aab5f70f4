/* Routes of inter-company transactions: how a transaction goes from one
 * company to another, directly or through a clearing company, and which
 * mappings apply on the way ("iectcs.m", "iectcc.m", "iectctsn.m"). */
#ifndef IEROUTE_H
#define IEROUTE_H

#include "nlrecs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Resolves the route of a transaction in the role status ('S' source, 'T'
 * target, 'C' clearing company, 'R' re-routed): from the target to the
 * source for 'T' and 'R', else from the source to the target. -1 when a
 * route was found: the clearing route's short name is copied out, and the
 * maps (mapping company 4, account map 5, period map 3, expense map 5 bytes)
 * from the clearing route for 'S' and 'T' through a clearing company, from
 * the direct route for 'S' without one and 'C' with one (else they are left
 * as they were). 0 when there is none, or the status is blank.
 * company_slot: the table layer's slot of "iecodet.m"; route_slot: of the
 * route tables. */
int IeResolveRoute(const char *status, const char *short_name, const char *source, const char *target,
                   const char *clearing, char *mapping_co, char *account_map, char *period_map,
                   char *expense_map, char *clearing_short_name, int company_slot, int route_slot);

/* The direct route from one company to another ("iectcs.m", the pair
 * itself, then with the pseudo company of 'to', of 'from', of both) and,
 * with a clearing company, the route through it ("iectcc.m" by the pair
 * found and the clearing company, then its pseudo company). -1 when found
 * (pseudo companies in the routes' company fields replaced by the real
 * ones); 0 when a company is not in the register, there is no direct route,
 * or a clearing company has no route. */
int IeFindRoute(const char *from, const char *to, const char *clearing, IectcsRec *direct, IectccRec *through,
                int company_slot, int route_slot);
/* The same with the extended inter-company functions: each field taken from
 * the first row of the four pairs that has it; the short name's own pair
 * settings ("iectctsn.m") give the direct maps first. */
int IeFindRouteExt(const char *short_name, const char *from, const char *to, const char *clearing,
                   IectcsRec *direct, IectccRec *through);

/* The pseudo companies a route was found by, and the real ones they stand
 * for in this transaction. */
typedef struct IeRouteCompanies {
    char from[4], to[4], clearing[4];
    char pseudo_from[4], pseudo_to[4], pseudo_clearing[4];
} IeRouteCompanies;
/* For the pseudo company of 'to', then of 'from', then of the clearing
 * company (each when not blank): the direct route's company code and mapping
 * company and the clearing route's mapping company that name it, and were
 * not replaced yet, become the real company. */
void IeReplacePseudoCompanies(const IeRouteCompanies *companies, IectcsRec *direct, IectccRec *through);
/* The extended routes' fields, each from the first row that has it over
 * the pairs of the companies (the pair, with the pseudo company of 'to',
 * of 'from', of both): the short name's pair settings first for the direct
 * maps (the direct routes' with no short name), the clearing routes by the
 * clearing company, then the direct routes and the clearing routes by its
 * pseudo company. -1 when a direct route and, with a clearing company, a
 * clearing route were found (pseudo companies not yet replaced), else 0. */
int IeRouteFields(const IeRouteCompanies *companies, const char *short_name, IectcsRec *direct,
                  IectccRec *through);

#ifdef __cplusplus
}
#endif
#endif
