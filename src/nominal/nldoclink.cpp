// The documents a posting updates. Each linked document's debits and
// credits are added up over the whole file in memory and written to its
// header once, in the posting's transaction.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "nominalupcalls.h"
#include "fieldtext.h"
#include "linkedlist.h"
#include "nldoclink.h"
#include "predicates.h"
#include "syskeys.h"

namespace {

using fieldtext::blank;

void blank_field(char *field, size_t width) { fieldtext::pad(field, "", width); }

bool key_yes(const char *name) { return IsSysKeyYes(name, "00") != 0; }

bool one_of(const std::string &text, std::initializer_list<const char *> values)
{
    for (const char *v : values)
        if (text == v) return true;
    return false;
}

// Splits a signed amount by its sign: -125.50 adds 125.50 to the credit and 40.00 adds 40.00 to
// the debit, so the two totals are kept apart and not netted.
void add_signed(double amount, double *debit, double *credit)
{
    if (amount < 0) *credit += std::fabs(amount);
    else *debit += amount;
}

}  // namespace

extern "C" {

int NlDocLinkListCreate(struct LinkedList *list)
{
    return ListCreateUnique(list, sizeof(NlDocLinkTotals), 15);
}

void NlClearDocLink(NltranX *x)
{
    // The 27 characters hold the document's company (8), number (15) and suffix (4). The widths
    // are written out because blank_field receives a bare pointer; they must match the fields of
    // NltranX.
    blank_field(x->link_key, 27);
    blank_field(x->source_ledger, 3);
    blank_field(x->transaction_type, 3);
    blank_field(x->transaction_code, 3);
    blank_field(x->project_code, 20);
    blank_field(x->expense_group, 10);
    blank_field(x->expense_code, 20);
    blank_field(x->pr_period, 6);
    blank_field(x->pr_sequence_number, 10);
    blank_field(x->prev_pr_sequence, 10);
    blank_field(x->orig_pr_sequence, 10);
    blank_field(x->pr_trans_status, 1);
    blank_field(x->project_status, 10);
    blank_field(x->posting_type, 1);
}

// Answers 1 when the posting is linked and, for documents or for projects, the feature is in use,
// its field is filled and its system key says yes. Either side is enough.
int NlOverrideSummary(int linked, const char *document, const NltranX *x)
{
    const bool documents = IsNlDa1169InUse() != 0, projects = IsNlPrDa1170InUse() != 0;
    if (!linked || (!documents && !projects)) return 0;
    if (documents && !blank(document) && key_yes("NLOVERSUMM")) return 1;
    if (projects && !blank(x->expense_group) && key_yes("PROVERSUMM")) return 1;
    return 0;
}

int NlIsDocLinkPosting(const char *link_ledger, const char *document, const char *suffix, const char *type,
                       const char *code)
{
    if (!IsNlDa1169InUse() || blank(document) || fieldtext::trimmed(suffix) != "0001") return 0;
    // NLMULTI accepts the posting before its ledger, type and code are looked at. Without it,
    // ledger 808 with type INV passes, but not with code 083.
    if (key_yes("NLMULTI")) return 1;
    if (!one_of(fieldtext::trimmed(link_ledger), {"808", "814"})) return 0;
    return one_of(fieldtext::trimmed(type), {"INV", "CRN", "CSH", "REF", "PMT", "REC", "JRN"}) &&
                   !one_of(fieldtext::trimmed(code), {"083", "145"})
               ? 1
               : 0;
}

int NlDocLinkAccumulate(struct LinkedList *list, const char *link_ledger, const char *document, const char *suffix,
                        const char *type, const char *code, double base, double transaction, int project)
{
    if (!NlIsDocLinkPosting(link_ledger, document, suffix, type, code)) return -1;
    NlDocLinkTotals totals;
    std::memset(&totals, 0, sizeof totals);
    fieldtext::pad(totals.document, document);
    char key[16];
    // The key is kept apart from totals because a successful ListRead overwrites totals with the
    // stored entry, to which the new amounts are then added.
    std::memcpy(key, totals.document, sizeof key);
    const bool found = ListRead(list, 'D', 0, key, &totals) != 0;
    add_signed(base, &totals.base_debit, &totals.base_credit);
    add_signed(transaction, &totals.transaction_debit, &totals.transaction_credit);
    // Once one posting has marked the document for a project, later postings without one do not
    // clear the mark.
    if (!totals.project) totals.project = project ? 1 : 0;
    return found ? ListRewrite(list, &totals) : ListWrite(list, &totals);
}

// Stops at the first header that cannot be updated and returns 0, with the earlier ones already
// written. An empty list returns -1, as success does.
int NlDocLinkApply(struct LinkedList *list)
{
    NlDocLinkTotals t;
    for (int mode = 'F'; ListRead(list, mode, 0, nullptr, &t); mode = 'N')
        if (!nominal_up::NlDocSetAmounts(fieldtext::trimmed(t.document).c_str(), t.base_debit, t.base_credit, t.transaction_debit,
                             t.transaction_credit, t.project))
            return 0;
    return -1;
}

}  // extern "C"
