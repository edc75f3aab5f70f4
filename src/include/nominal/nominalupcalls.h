/* What nominal calls in the libraries above it. Nominal links none of them:
 * each fills its table as the program starts (its registrar in src/upcalls/)
 * and nominal's sources call the forwarders below, in namespace nominal_up.
 * A call that no library registered ends the run naming the library and the
 * function. */
#ifndef NOMINALUPCALLS_H
#define NOMINALUPCALLS_H

#include "coreupcalls.h" /* core_up::need */

#include "cerecs.h"
#include "nldockey.h"
#include "nlrecs.h"
#include "xstructs.h"

/* calls into browse */
struct NominalBrowseCalls {
    // Each pointer here has a forwarder of the same name and signature in nominal_up below. A
    // function added, dropped or changed needs both places altered together, as well as the
    // registrar that fills the table.
    void (*DocEnquiry)(const char *company, const char *number);
    // code is not const, so the function may write to it and a string literal must not be passed.
    // lengths is untyped: the compiler cannot tell whether the caller's array has the element type
    // the browse library reads.
    int (*HyphenateCode)(char *result, char *code, const void *lengths, const char *type);
    int (*IsDocNumberAssigned)(const char *number);
    int (*IsPrRefAssigned)(const char *reference);
    const char *(*LedgerDescription)(const char *ledger);
    int (*NlDocCreateForJournal)(const char *journal, int slot, int project, int update);
    const char *(*NlDocCurrentCompany)();
    // Neither output buffer comes with a size, so the caller must provide the room the browse
    // library writes.
    int (*NlDocHeaderRegisterAndAuthoriser)(const char *company, const char *number, char *vat_register,
                                            char *authoriser);
    const char *(*NlDocKey)(const char *company, const char *number);
    void (*NlDocLineKey)(const char *company, const char *number, const char *line, char *key_out);
    int (*NlDocSetAmounts)(const char *number, double base_debit, double base_credit, double transaction_debit,
                           double transaction_credit, int project);
    int (*NlJournalHasProjectLines)(const char *journal, int slot);
    void (*NlTranFillDocLink)(NltranX *x, const char *link_line, const char *detail_line, const char *company,
                              char *number_out, char *line_out);
    int (*NlTranLinkLoad)(const NltranRec *tran, NltranX *x);
    int (*NlTranSetDocRefs)(NltranX *x, const NltranRec *tran);
};
// Must run before the first forwarder that uses this table. It stands outside nominal_up because
// the library above calls it, while the forwarders are for nominal's own sources.
void nominal_register_browse_calls(const NominalBrowseCalls *calls);

namespace nominal_up {
// The forwarders ask for the table anew on each call and keep no pointer of their own.
const NominalBrowseCalls &browse();
inline void DocEnquiry(const char *company, const char *number) {
    // The pointer is read from the table, passed through need, and what need returns is called
    // with the arguments unchanged. The two strings only name the library and function for the
    // failure message; the compiler does not check them against the member, so a copied forwarder
    // needs them edited by hand.
    core_up::need(nominal_up::browse().DocEnquiry, "browse", "DocEnquiry")(company, number);
}
inline int HyphenateCode(char *result, char *code, const void *lengths, const char *type) {
    return core_up::need(nominal_up::browse().HyphenateCode, "browse", "HyphenateCode")(result, code, lengths, type);
}
inline int IsDocNumberAssigned(const char *number) {
    return core_up::need(nominal_up::browse().IsDocNumberAssigned, "browse", "IsDocNumberAssigned")(number);
}
inline int IsPrRefAssigned(const char *reference) {
    return core_up::need(nominal_up::browse().IsPrRefAssigned, "browse", "IsPrRefAssigned")(reference);
}
inline const char *LedgerDescription(const char *ledger) {
    return core_up::need(nominal_up::browse().LedgerDescription, "browse", "LedgerDescription")(ledger);
}
// slot, project and update are all ints in a row, so swapped arguments compile without a warning.
inline int NlDocCreateForJournal(const char *journal, int slot, int project, int update) {
    return core_up::need(nominal_up::browse().NlDocCreateForJournal, "browse",
                         "NlDocCreateForJournal")(journal, slot, project, update);
}
// The returned pointer is handed on as it is; no copy is made here, so how long the text stays
// valid depends on the browse library.
inline const char *NlDocCurrentCompany() {
    return core_up::need(nominal_up::browse().NlDocCurrentCompany, "browse", "NlDocCurrentCompany")();
}
inline int NlDocHeaderRegisterAndAuthoriser(const char *company, const char *number, char *vat_register,
                                            char *authoriser) {
    return core_up::need(nominal_up::browse().NlDocHeaderRegisterAndAuthoriser, "browse",
                         "NlDocHeaderRegisterAndAuthoriser")(company, number, vat_register, authoriser);
}
inline const char *NlDocKey(const char *company, const char *number) {
    return core_up::need(nominal_up::browse().NlDocKey, "browse", "NlDocKey")(company, number);
}
inline void NlDocLineKey(const char *company, const char *number, const char *line, char *key_out) {
    core_up::need(nominal_up::browse().NlDocLineKey, "browse", "NlDocLineKey")(company, number, line, key_out);
}
// The four amounts go debit before credit, base before transaction: 100, 0, 120, 0 is a base debit
// of 100 with a transaction debit of 120. All are doubles, so a wrong order goes unnoticed by the
// compiler.
inline int NlDocSetAmounts(const char *number, double base_debit, double base_credit, double transaction_debit,
                           double transaction_credit, int project) {
    return core_up::need(nominal_up::browse().NlDocSetAmounts, "browse", "NlDocSetAmounts")(
        number, base_debit, base_credit, transaction_debit, transaction_credit, project);
}
inline int NlJournalHasProjectLines(const char *journal, int slot) {
    return core_up::need(nominal_up::browse().NlJournalHasProjectLines, "browse", "NlJournalHasProjectLines")(journal,
                                                                                                              slot);
}
// The link line comes before the detail line, and both are plain texts that could be swapped
// silently. number_out and line_out are written without a size being given.
inline void NlTranFillDocLink(NltranX *x, const char *link_line, const char *detail_line, const char *company,
                              char *number_out, char *line_out) {
    core_up::need(nominal_up::browse().NlTranFillDocLink, "browse", "NlTranFillDocLink")(x, link_line, detail_line,
                                                                                         company, number_out, line_out);
}
inline int NlTranLinkLoad(const NltranRec *tran, NltranX *x) {
    return core_up::need(nominal_up::browse().NlTranLinkLoad, "browse", "NlTranLinkLoad")(tran, x);
}
// Takes the extension first, the reverse of NlTranLinkLoad; the differing types make the compiler
// refuse a swap.
inline int NlTranSetDocRefs(NltranX *x, const NltranRec *tran) {
    return core_up::need(nominal_up::browse().NlTranSetDocRefs, "browse", "NlTranSetDocRefs")(x, tran);
}
} // namespace nominal_up

/* calls into posting */
struct NominalPostingCalls {
    // ledger is a single character, not a text like the three codes. base and extension are the
    // caller's own rows, passed writable for the result.
    int (*ReadControlAccounts)(char ledger, const char *code1, const char *code2, const char *code3, CecontRec *base,
                               CecontX *extension);
};
// This table is separate from the browse one: registering either leaves the other's calls
// unregistered.
void nominal_register_posting_calls(const NominalPostingCalls *calls);

namespace nominal_up {
const NominalPostingCalls &posting();
inline int ReadControlAccounts(char ledger, const char *code1, const char *code2, const char *code3, CecontRec *base,
                               CecontX *extension) {
    return core_up::need(nominal_up::posting().ReadControlAccounts, "posting",
                         "ReadControlAccounts")(ledger, code1, code2, code3, base, extension);
}
} // namespace nominal_up

#endif
