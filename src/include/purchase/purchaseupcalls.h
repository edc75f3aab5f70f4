/* What purchase calls in the libraries above it. Purchase links none of
 * them: each fills its table as the program starts (its registrar in
 * src/upcalls/) and purchase's sources call the forwarders below, in
 * namespace purchase_up. A call that no library registered ends the run
 * naming the library and the function. */
#ifndef PURCHASEUPCALLS_H
#define PURCHASEUPCALLS_H

#include "coreupcalls.h" /* core_up::need */

#include "despholdcontext.h"
#include "nlrecs.h"
#include "porecs.h"

// Routes calls upward through four tables of function pointers, one per library: commit, sorders,
// nominal and browse. A register function takes a library's table; a forwarder fetches that table
// through its accessor, passes the one entry it wants and two names to core_up::need, and calls
// what comes back with its own arguments unchanged. The table is looked up again on every call and
// no forwarder keeps a pointer, so a table has to be registered before the first call that uses
// it. PoReqKeys is only declared here, since it is passed by pointer alone.
struct PoReqKeys;

/* calls into commit */
struct PurchaseCommitCalls {
    // An entry's type has to agree with its forwarder below and with the function the registrar
    // puts in it; the compiler checks both. An entry left out of an aggregate initializer is null,
    // which shows only when its forwarder is called. requisition is a void pointer, so a record of
    // the wrong type compiles without complaint.
    void (*PoCommitmentPeriod)(char type, PoheadRec *order_header, void *requisition, char *period_io);
    int (*PrBrowseExpRev)(char *code);
    int (*PrBrowseProjectExpRev)(const char *project, char *code, int kind);
    int (*PrBrowseProjects)(char *project, const char *type_filter);
    int (*PrExpRevLevelFilter)(int set, int level);
    char (*PrExpRevTypeFilter)(int set, char type);
    const char *(*PrLaterPeriod)(const char *period_a, const char *period_b);
    void (*PrPostingPeriod)(const struct PoReqKeys *po_req_keys, char *period_out);
    int (*PrShowExpenseDesc)(void *record, const char *code, int show_on_lindet, int show_on_prexploded);
    // posting_code_out is the one output, placed between input texts, and no length goes with it:
    // the caller's buffer has to be large enough. log and popup are both int, so swapping them
    // compiles.
    int (*PrValidateProjectExpense)(const char *project, const char *exprev, char *posting_code_out, int log, int popup,
                                    const char *period, const char *date);
};
// Stays outside the namespace, unlike the accessor and the forwarders, because it is called from
// the registering side and not by purchase's own sources.
void purchase_register_commit_calls(const PurchaseCommitCalls *calls);

namespace purchase_up {
// Gives the table read-only, so purchase's code can call through the entries but not replace them.
const PurchaseCommitCalls &commit();
// Defined inline because several sources may include this header. The two texts given to need are
// plain strings that nothing compares with the entry: a forwarder copied for a new call needs the
// member, the library text and the function text changed together, or a failed call names the
// wrong function.
inline void PoCommitmentPeriod(char type, PoheadRec *order_header, void *requisition, char *period_io) {
    core_up::need(purchase_up::commit().PoCommitmentPeriod, "commit", "PoCommitmentPeriod")(type, order_header,
                                                                                            requisition, period_io);
}
inline int PrBrowseExpRev(char *code) {
    return core_up::need(purchase_up::commit().PrBrowseExpRev, "commit", "PrBrowseExpRev")(code);
}
inline int PrBrowseProjectExpRev(const char *project, char *code, int kind) {
    return core_up::need(purchase_up::commit().PrBrowseProjectExpRev, "commit", "PrBrowseProjectExpRev")(project, code,
                                                                                                         kind);
}
inline int PrBrowseProjects(char *project, const char *type_filter) {
    return core_up::need(purchase_up::commit().PrBrowseProjects, "commit", "PrBrowseProjects")(project, type_filter);
}
inline int PrExpRevLevelFilter(int set, int level) {
    return core_up::need(purchase_up::commit().PrExpRevLevelFilter, "commit", "PrExpRevLevelFilter")(set, level);
}
inline char PrExpRevTypeFilter(int set, char type) {
    return core_up::need(purchase_up::commit().PrExpRevTypeFilter, "commit", "PrExpRevTypeFilter")(set, type);
}
// The returned pointer is handed on as it comes; the forwarder makes no copy of the text.
inline const char *PrLaterPeriod(const char *period_a, const char *period_b) {
    return core_up::need(purchase_up::commit().PrLaterPeriod, "commit", "PrLaterPeriod")(period_a, period_b);
}
inline void PrPostingPeriod(const struct PoReqKeys *po_req_keys, char *period_out) {
    core_up::need(purchase_up::commit().PrPostingPeriod, "commit", "PrPostingPeriod")(po_req_keys, period_out);
}
inline int PrShowExpenseDesc(void *record, const char *code, int show_on_lindet, int show_on_prexploded) {
    return core_up::need(purchase_up::commit().PrShowExpenseDesc, "commit",
                         "PrShowExpenseDesc")(record, code, show_on_lindet, show_on_prexploded);
}
inline int PrValidateProjectExpense(const char *project, const char *exprev, char *posting_code_out, int log, int popup,
                                    const char *period, const char *date) {
    return core_up::need(purchase_up::commit().PrValidateProjectExpense, "commit",
                         "PrValidateProjectExpense")(project, exprev, posting_code_out, log, popup, period, date);
}
} // namespace purchase_up

/* calls into sorders */
struct PurchaseSordersCalls {
    // The three hold calls share one DespHoldContext, which the caller owns: the forwarders pass
    // its address through and hold no state of their own between open, check and close.
    int (*DespHoldCheck)(const char *order_no, const char *customer, DespHoldContext *context, int clear);
    void (*DespHoldClose)(DespHoldContext *context);
    int (*DespHoldOpen)(DespHoldContext *context, int show, int print, int sysdir);
    // OpAuditAmend and OpAuditSaveImage have the same type, so a positional initializer listing
    // them in the wrong order still compiles and crosses the two calls. row is untyped as well, so
    // the compiler cannot tell which record is passed.
    void (*OpAuditAmend)(int slot, char mark, const void *row);
    void (*OpAuditSaveImage)(int slot, char mark, const void *row);
};
void purchase_register_sorders_calls(const PurchaseSordersCalls *calls);

namespace purchase_up {
const PurchaseSordersCalls &sorders();
inline int DespHoldCheck(const char *order_no, const char *customer, DespHoldContext *context, int clear) {
    return core_up::need(purchase_up::sorders().DespHoldCheck, "sorders", "DespHoldCheck")(order_no, customer, context,
                                                                                           clear);
}
inline void DespHoldClose(DespHoldContext *context) {
    core_up::need(purchase_up::sorders().DespHoldClose, "sorders", "DespHoldClose")(context);
}
inline int DespHoldOpen(DespHoldContext *context, int show, int print, int sysdir) {
    return core_up::need(purchase_up::sorders().DespHoldOpen, "sorders", "DespHoldOpen")(context, show, print, sysdir);
}
inline void OpAuditAmend(int slot, char mark, const void *row) {
    core_up::need(purchase_up::sorders().OpAuditAmend, "sorders", "OpAuditAmend")(slot, mark, row);
}
inline void OpAuditSaveImage(int slot, char mark, const void *row) {
    core_up::need(purchase_up::sorders().OpAuditSaveImage, "sorders", "OpAuditSaveImage")(slot, mark, row);
}
} // namespace purchase_up

/* calls into nominal */
struct PurchaseNominalCalls {
    // segments is a bare pointer whose length travels separately in count; the two have to be kept
    // in step. The four texts at the end share one type, so only their order tells them apart.
    int (*BrowsePostCode)(int handle, char *record, const int *segments, int count, const char *mode,
                          const char *direct_post, const char *suspended, const char *prefix);
    // The two row pointers differ in type, NlcostRec and NlaccRec, so swapping them is a compile
    // error, whereas cc_width and ac_width are both int and can be swapped unnoticed.
    int (*NlCanAutoCreateAccount)(const char *code, int cc_width, int ac_width, NlcostRec *cost_row_out,
                                  NlaccRec *account_row_out);
    // Has the same type as NlUserSecurityLevel below; keep the order of these two when
    // initializing by position.
    int (*NlCodeHasProjects)(const char *code);
    int (*NlUserSecurityLevel)(const char *security_code);
};
void purchase_register_nominal_calls(const PurchaseNominalCalls *calls);

namespace purchase_up {
const PurchaseNominalCalls &nominal();
inline int BrowsePostCode(int handle, char *record, const int *segments, int count, const char *mode,
                          const char *direct_post, const char *suspended, const char *prefix) {
    return core_up::need(purchase_up::nominal().BrowsePostCode, "nominal",
                         "BrowsePostCode")(handle, record, segments, count, mode, direct_post, suspended, prefix);
}
inline int NlCanAutoCreateAccount(const char *code, int cc_width, int ac_width, NlcostRec *cost_row_out,
                                  NlaccRec *account_row_out) {
    return core_up::need(purchase_up::nominal().NlCanAutoCreateAccount, "nominal",
                         "NlCanAutoCreateAccount")(code, cc_width, ac_width, cost_row_out, account_row_out);
}
inline int NlCodeHasProjects(const char *code) {
    return core_up::need(purchase_up::nominal().NlCodeHasProjects, "nominal", "NlCodeHasProjects")(code);
}
inline int NlUserSecurityLevel(const char *security_code) {
    return core_up::need(purchase_up::nominal().NlUserSecurityLevel, "nominal", "NlUserSecurityLevel")(security_code);
}
} // namespace purchase_up

/* calls into browse */
struct PurchaseBrowseCalls {
    int (*BrowseShortCodes)(int handle, char *row, int no_filter);
    // The result comes first and the code second, both writable char pointers, so reversed
    // arguments compile. lengths is untyped, and no buffer size is passed for result.
    int (*HyphenateCode)(char *result, char *code, const void *lengths, const char *type);
    int (*JcExpRevCodeBrowse)(int handle, char *code, const char *kind);
    int (*JcJobBrowse)(int handle, char *code);
};
void purchase_register_browse_calls(const PurchaseBrowseCalls *calls);

namespace purchase_up {
const PurchaseBrowseCalls &browse();
// row is writable and comes without a size, so the caller has to provide room for whatever the
// browse puts there; the same holds for code in the two Jc browses below.
inline int BrowseShortCodes(int handle, char *row, int no_filter) {
    return core_up::need(purchase_up::browse().BrowseShortCodes, "browse", "BrowseShortCodes")(handle, row, no_filter);
}
inline int HyphenateCode(char *result, char *code, const void *lengths, const char *type) {
    return core_up::need(purchase_up::browse().HyphenateCode, "browse", "HyphenateCode")(result, code, lengths, type);
}
inline int JcExpRevCodeBrowse(int handle, char *code, const char *kind) {
    return core_up::need(purchase_up::browse().JcExpRevCodeBrowse, "browse", "JcExpRevCodeBrowse")(handle, code, kind);
}
inline int JcJobBrowse(int handle, char *code) {
    return core_up::need(purchase_up::browse().JcJobBrowse, "browse", "JcJobBrowse")(handle, code);
}
} // namespace purchase_up

#endif
