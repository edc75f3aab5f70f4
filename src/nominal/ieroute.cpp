// Routes of inter-company transactions. A route is looked for under the
// companies themselves first and then under the pseudo companies that stand
// for them, so that one row can serve every company a pseudo company covers;
// a pseudo company named in a route found that way means the real company.
#include "ieroute.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "fieldtext.h"
#include "filea.h"
#include "iecompany.h"
#include "predicates.h"
#include "tables.h"
#include "typedrow.h"

namespace {

using fieldtext::blank;
using fieldtext::trimmed;

// Record slot for the reads of IeRouteFields and IeFindRouteExt; IeFindRoute takes its slots from
// the caller instead.
constexpr int kOwnSlot = 4;

// A null pointer counts as empty text, so status, name and company arguments may be null here.
std::string text(const char *s) { return trimmed(s ? s : ""); }

// The pseudo company of a company into out; false when the company is not in
// the register.
bool pseudo_of(const std::string &company, char *out, int slot)
{
    out[0] = '\0';
    // The register call reports success as -1, which becomes true here; out was emptied first, so
    // a failed lookup starts from a blank pseudo company.
    return IePseudoCompany(company.c_str(), out, slot) == -1;
}

struct Pair {
    std::string from, to;
};

// The pairs a route is looked for under, in order; a pair with a blank
// pseudo company is left out.
int route_pairs(const IeRouteCompanies &c, Pair pairs[4])
{
    // The pair of real companies is always present, so n runs from 1 to 4. With A and B standing
    // under PA and PB the order is A/B, A/PB, PA/B, PA/PB; if B has no pseudo company it is A/B,
    // PA/B. Callers rely on this order as precedence: the real "from" company outranks a match on
    // the real "to" company.
    int n = 0;
    std::string from = c.from, to = c.to, pfrom = text(c.pseudo_from), pto = text(c.pseudo_to);
    pairs[n++] = {from, to};
    if (!pto.empty()) pairs[n++] = {from, pto};
    if (!pfrom.empty()) {
        pairs[n++] = {pfrom, to};
        if (!pto.empty()) pairs[n++] = {pfrom, pto};
    }
    return n;
}

bool read_direct(const Pair &pair, IectcsRec *row, int slot)
{
    std::memset(row, 0, sizeof *row);
    char key[IECTCS_M_KEY1_LEN + 1];
    IectcsRecKey1(key, pair.from.c_str(), pair.to.c_str());
    return FileReadRow(TABLE_IECTCS, slot, 'D', 1, key, 0, *row) != 0;
}

bool read_clearing(const Pair &pair, const std::string &clearing, IectccRec *row, int slot)
{
    std::memset(row, 0, sizeof *row);
    // A blank clearing company never reaches the table. The row has already been zeroed, so the
    // caller still gets an empty record along with false.
    if (clearing.empty()) return false;
    char key[IECTCC_M_KEY1_LEN + 1];
    IectccRecKey1(key, pair.from.c_str(), pair.to.c_str(), clearing.c_str());
    return FileReadRow(TABLE_IECTCC, slot, 'D', 1, key, 0, *row) != 0;
}

// Settings kept per pair and short name; IeRouteFields lets their account and expense maps outrank
// those of the direct rows.
bool read_pair_settings(const Pair &pair, const std::string &short_name, IectctsnRec *row)
{
    std::memset(row, 0, sizeof *row);
    char key[IECTCTSN_M_KEY1_LEN + 1];
    IectctsnRecKey1(key, pair.from.c_str(), pair.to.c_str(), short_name.c_str());
    return FileReadRow(TABLE_IECTCTSN, kOwnSlot, 'D', 1, key, 0, *row) != 0;
}

// The companies of a route and their pseudo companies; false when one of
// them is not in the register.
bool route_companies(const char *from, const char *to, const char *clearing, IeRouteCompanies *c, int slot)
{
    // Zeroing first leaves pseudo_clearing blank when there is no clearing company, and later
    // lookups and replacements then skip it.
    std::memset(c, 0, sizeof *c);
    fieldtext::copy(c->from, text(from).c_str());
    fieldtext::copy(c->to, text(to).c_str());
    fieldtext::copy(c->clearing, text(clearing).c_str());
    if (!pseudo_of(c->from, c->pseudo_from, slot) || !pseudo_of(c->to, c->pseudo_to, slot)) return false;
    // A clearing company is optional: none at all is a success, but one that is named must be in
    // the register.
    return blank(c->clearing) || pseudo_of(c->clearing, c->pseudo_clearing, slot);
}

// The first non-blank value wins and a later row can only fill gaps, so the order in which rows
// are offered decides which one counts.
template <size_t N, size_t M>
void take_if_blank(char (&field)[N], const char (&value)[M])
{
    if (blank(field) && !blank(value)) fieldtext::copy(field, value);
}

// The maps both kinds of route carry.
template <typename Route>
void take_maps(Route *into, const Route &row)
{
    take_if_blank(into->mapping_co, row.mapping_co);
    take_if_blank(into->account_map, row.account_map);
    take_if_blank(into->period_map, row.period_map);
    take_if_blank(into->expense_map, row.expense_map);
}

void take_clearing_fields(IectccRec *through, const IectccRec &row)
{
    // The three companies are taken together from one row, so they never mix a source of one route
    // with a target of another. The maps and the short name below are filled one by one and may
    // come from different rows.
    if (blank(through->source_co, 3)) {
        std::memcpy(through->source_co, row.source_co, sizeof row.source_co);
        std::memcpy(through->target_co, row.target_co, sizeof row.target_co);
        fieldtext::copy(through->clearing_co, row.clearing_co);
    }
    take_maps(through, row);
    take_if_blank(through->short_name, row.short_name);
}

void take_direct_fields(IectcsRec *direct, const IectcsRec &row)
{
    if (blank(direct->source_co, 3)) {
        std::memcpy(direct->source_co, row.source_co, sizeof row.source_co);
        fieldtext::copy(direct->target_co, row.target_co);
    }
    take_if_blank(direct->company_code, row.company_code);
    take_maps(direct, row);
}

// The caller's buffers for the four maps; each must be at least as large as the record field of
// the same name, because copy_maps limits its writes by the size of that field.
struct MapsOut {
    char *mapping_co, *account_map, *period_map, *expense_map;
};

template <typename Route>
void copy_maps(const Route &route, const MapsOut &out)
{
    std::snprintf(out.mapping_co, sizeof route.mapping_co, "%s", route.mapping_co);
    std::snprintf(out.account_map, sizeof route.account_map, "%s", route.account_map);
    std::snprintf(out.period_map, sizeof route.period_map, "%s", route.period_map);
    std::snprintf(out.expense_map, sizeof route.expense_map, "%s", route.expense_map);
}

// Replaces a field at most once. Without the flag a real company just written could itself match
// the next pseudo company and be changed again. Both sides are compared trimmed.
bool replace_pseudo(char *field, size_t size, const char *pseudo, const char *real, bool *replaced)
{
    if (*replaced || blank(pseudo) || text(field) != text(pseudo)) return false;
    std::snprintf(field, size, "%s", real);
    *replaced = true;
    return true;
}

}  // namespace

extern "C" {

void IeReplacePseudoCompanies(const IeRouteCompanies *c, IectcsRec *direct, IectccRec *through)
{
    // One flag for each of the three fields, kept across the loop. The "to" company is tried
    // first, so if A and B share the pseudo company P on a route from A to B, a mapping company P
    // becomes B.
    bool done[3] = {false, false, false};
    const char *pseudo[3] = {c->pseudo_to, c->pseudo_from, c->pseudo_clearing};
    const char *real[3] = {c->to, c->from, c->clearing};
    for (int i = 0; i < 3; ++i) {
        if (blank(pseudo[i])) continue;
        replace_pseudo(direct->company_code, sizeof direct->company_code, pseudo[i], real[i], &done[0]);
        replace_pseudo(direct->mapping_co, sizeof direct->mapping_co, pseudo[i], real[i], &done[1]);
        replace_pseudo(through->mapping_co, sizeof through->mapping_co, pseudo[i], real[i], &done[2]);
    }
}

int IeFindRoute(const char *from, const char *to, const char *clearing, IectcsRec *direct, IectccRec *through,
                int company_slot, int route_slot)
{
    std::memset(direct, 0, sizeof *direct);
    std::memset(through, 0, sizeof *through);
    IeRouteCompanies c;
    if (!route_companies(from, to, clearing, &c, company_slot)) return 0;
    Pair pairs[4];
    int n = route_pairs(c, pairs);
    // The first pair with a direct row settles the search. The clearing row must then exist under
    // that same pair, for the clearing company or its pseudo company; later pairs are not tried.
    // On 0 the direct record may already hold a row, so callers must go by the result.
    const Pair *found = nullptr;
    for (int i = 0; i < n && !found; ++i)
        if (read_direct(pairs[i], direct, route_slot)) found = &pairs[i];
    if (!found) return 0;
    if (!blank(c.clearing) && !read_clearing(*found, c.clearing, through, route_slot) &&
        !read_clearing(*found, text(c.pseudo_clearing), through, route_slot))
        return 0;
    IeReplacePseudoCompanies(&c, direct, through);
    return -1;
}

// Builds a route by merging the rows of all pairs instead of stopping at the first. Companies in
// the result may still be pseudo ones; IeFindRouteExt replaces them afterwards.
int IeRouteFields(const IeRouteCompanies *companies, const char *short_name, IectcsRec *direct, IectccRec *through)
{
    const IeRouteCompanies &c = *companies;
    std::memset(direct, 0, sizeof *direct);
    std::memset(through, 0, sizeof *through);
    const std::string name = text(short_name);
    Pair pairs[4];
    int n = route_pairs(c, pairs);
    bool direct_found = false, clearing_found = false;
    IectcsRec row;
    IectccRec crow;
    // This pass goes over every pair before the general rows are looked at. A map set for the
    // short name under PA/PB therefore beats the one in the direct row of A/B, and a row of the
    // real clearing company under any pair beats a row of its pseudo company.
    for (int i = 0; i < n; ++i) {
        IectctsnRec settings;
        if (!name.empty() && read_pair_settings(pairs[i], name, &settings)) {
            take_if_blank(direct->account_map, settings.account_map);
            take_if_blank(direct->expense_map, settings.expense_map);
        }
        if (name.empty() && read_direct(pairs[i], &row, kOwnSlot)) {
            take_if_blank(direct->account_map, row.account_map);
            take_if_blank(direct->expense_map, row.expense_map);
        }
        if (read_clearing(pairs[i], c.clearing, &crow, kOwnSlot)) {
            clearing_found = true;
            take_clearing_fields(through, crow);
        }
    }
    // Second pass: direct rows and rows of the pseudo clearing company fill only what is still
    // blank.
    for (int i = 0; i < n; ++i) {
        if (read_direct(pairs[i], &row, kOwnSlot)) {
            direct_found = true;
            take_direct_fields(direct, row);
        }
        if (read_clearing(pairs[i], text(c.pseudo_clearing), &crow, kOwnSlot)) {
            clearing_found = true;
            take_clearing_fields(through, crow);
        }
    }
    // Settings for a short name do not make a route by themselves: a direct row is required under
    // some pair, and a clearing row too when a clearing company is given, though not necessarily
    // under the same pair.
    return direct_found && (blank(c.clearing) || clearing_found) ? -1 : 0;
}

int IeFindRouteExt(const char *short_name, const char *from, const char *to, const char *clearing,
                   IectcsRec *direct, IectccRec *through)
{
    std::memset(direct, 0, sizeof *direct);
    std::memset(through, 0, sizeof *through);
    IeRouteCompanies c;
    if (!route_companies(from, to, clearing, &c, kOwnSlot)) return 0;
    if (!IeRouteFields(&c, short_name, direct, through)) return 0;
    // Replacement has to follow the merge, since it works on the finished fields and gives each
    // just one chance.
    IeReplacePseudoCompanies(&c, direct, through);
    return -1;
}

int IeResolveRoute(const char *status, const char *short_name, const char *source, const char *target,
                   const char *clearing, char *mapping_co, char *account_map, char *period_map,
                   char *expense_map, char *clearing_short_name, int company_slot, int route_slot)
{
    char role = status ? status[0] : ' ';
    if (role == ' ' || role == '\0') return 0;
    // For T and R the route is read from the other end: source A and target B are looked up as
    // from B to A.
    bool backwards = role == 'T' || role == 'R';
    const char *from = backwards ? target : source, *to = backwards ? source : target;
    IectcsRec direct;
    IectccRec through;
    int found = IsDa0582Installed() ? IeFindRouteExt(short_name, from, to, clearing, &direct, &through)
                                    : IeFindRoute(from, to, clearing, &direct, &through, company_slot, route_slot);
    if (!found) return 0;
    bool via_clearing = !blank(clearing);
    // Without a clearing company the through record stays zeroed, so this gives an empty text.
    std::snprintf(clearing_short_name, sizeof through.short_name, "%s", through.short_name);
    MapsOut out{mapping_co, account_map, period_map, expense_map};
    // S and T through a clearing company take the maps of the clearing row; S without one, and C
    // with one, take those of the direct row. Any other case, such as R, returns -1 with the four
    // map buffers untouched, so the caller must set them beforehand.
    if ((role == 'S' || role == 'T') && via_clearing) copy_maps(through, out);
    else if ((role == 'S' && !via_clearing) || (role == 'C' && via_clearing)) copy_maps(direct, out);
    return -1;
}

}  // extern "C"
