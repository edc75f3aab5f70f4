// The document enquiry: the transactions posted for one ledger document,
// under the document's header with its sources and totals.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "nominalupcalls.h"
#include "cwin.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "korel.h"
#include "korprint.h"
#include "narrative.h"
#include "nlenquiry.h"
#include "nlrecs.h"
#include "predicates.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"

namespace {

using fieldtext::printed;
using fieldtext::trimmed;

// Finds a ledger document and shows its transactions, with a header of sources and totals for
// screen or print. NlDocumentTransactionEnquiry opens the tables and calls NlDocumentEnquiry,
// which checks the number, counts the transactions and hands over to NlEnquiryOpen.
// NlDocumentHeaderFields is a separate entry: it reads the header row, builds one list of named
// fields and sends it either to a form or to the printer. Table reads here use slot 3, so the
// tables must be open in that slot first.
constexpr int kSlot = 3;
const char *const nul = nullptr;

std::string message(const char *id) { return fmsg(id, nul); }

// An empty key from NlDocKey counts as not found, and no read is tried.
bool read_header(const std::string &company, const std::string &number, NldochRec &header)
{
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", nominal_up::NlDocKey(company.c_str(), number.c_str()));
    return key[0] && FileReadRow(TABLE_NLDOCH, kSlot, 'D', 1, key, 0, header);
}

using Fields = std::vector<std::pair<std::string, std::string>>;

// A ledger's code with its short and long descriptions.
void add_ledger(Fields &fields, const char *code_field, const char *short_field, const char *long_field,
                const char *ledger)
{
    const std::string code = trimmed(ledger, 3);
    fields.emplace_back(code_field, code);
    fields.emplace_back(short_field, nominal_up::LedgerDescription(code.c_str()));
    // A blank ledger code gets an empty long description without a lookup.
    fields.emplace_back(long_field, code.empty() ? "" : NarrativeCodeDescription("086", code.c_str()));
}

// Right-aligned in 20 columns: 1234.5 with two decimals gives 13 blanks and "1234.50".
std::string amount(double value, int decimals) { return printed("%20.*f", decimals, value); }

// Base and document-currency totals are both put in the list whatever the mode; h_total_db and
// h_total_cr then repeat the pair that suits the mode.
Fields header_fields(const NldochRec &h, int currency_mode, int currency_handle, const char *base_currency)
{
    Fields f;
    f.emplace_back("h_source_company", trimmed(h.company, 8));
    f.emplace_back("h_document_number", trimmed(h.document_number, 15));
    f.emplace_back("h_source_account", trimmed(h.source_account, 20));
    f.emplace_back("h_source_item1", trimmed(h.source_item, 20));
    add_ledger(f, "h_source_ledger", "h_source_ledg_sdesc", "h_source_ledg_ldesc", h.source_ledger);
    f.emplace_back("h_transaction_code", trimmed(h.transaction_code, 3));
    add_ledger(f, "h_actual_ledger", "h_actual_ledg_sdesc", "h_actual_ledg_ldesc", h.actual_ledger);
    f.emplace_back("h_source_batch", trimmed(h.source_batch, 20));
    f.emplace_back("username", ch_getuser());
    f.emplace_back("username_msg", message("username_msg"));
    f.emplace_back("h_total_debits", message("total_debits_:"));
    f.emplace_back("h_total_credits", message("total_credits_:"));
    const int base = NlEnquiryDecimals(currency_handle, base_currency);
    // The document's currency may have other decimals than the base currency, so each pair of
    // totals is formatted with its own.
    const int own = NlEnquiryDecimals(currency_handle, trimmed(h.currency, 3).c_str());
    const std::string db_base = amount(h.base_debit, base), cr_base = amount(h.base_credit, base);
    const std::string db_trn = amount(h.currency_debit, own), cr_trn = amount(h.currency_credit, own);
    f.emplace_back("h_total_db_base", db_base);
    f.emplace_back("h_total_cr_base", cr_base);
    f.emplace_back("h_total_db_trn", db_trn);
    f.emplace_back("h_total_cr_trn", cr_trn);
    // The header keeps base and document-currency totals only: none to show
    // in reporting currency.
    const bool transaction = currency_mode == NL_ENQ_TRANSACTION, reporting = currency_mode == NL_ENQ_REPORTING;
    f.emplace_back("h_total_db", reporting ? "" : transaction ? db_trn : db_base);
    f.emplace_back("h_total_cr", reporting ? "" : transaction ? cr_trn : cr_base);
    return f;
}

void add_print_fields(Fields &f, const std::string &number, int count, int currency_mode)
{
    gettime();
    f.emplace_back("sys_dt_msg", message("system_date_msg_rep"));
    f.emplace_back("date", Getsysdate());
    f.emplace_back("time", Getsystime());
    f.emplace_back("dtgroup", number);
    f.emplace_back("number_trans", printed("%6d", count));
    // Any mode other than base or reporting is labelled as transaction.
    f.emplace_back("currency", message(currency_mode == NL_ENQ_BASE        ? "base"
                                       : currency_mode == NL_ENQ_REPORTING ? "reporting"
                                                                           : "transaction"));
    // The fields below are for the project option only. A field that every print needs must be
    // added above this return.
    if (!IsNlPrDa1170InUse()) return;
    f.emplace_back("project_heading", message("project_heading"));
    f.emplace_back("expense_code_heading", message("expense_code_heading"));
    f.emplace_back("pr_trans_status_head", message("pr_trans_status_head"));
}

// Fields are numbered from 1 in list order, and the last number doubles as the count given to
// printout.
void print_fields(const Fields &fields)
{
    int number = 0;
    for (const auto &field : fields) usefield(++number, field.first.c_str(), 0, field.second.c_str(), "");
    printout("document", number);
}

}  // namespace

extern "C" {

// A null form means print, any other form gets the fields on screen; count matters for the print
// alone. Returns 0, with nothing sent, when the document has no header row. Null company, number
// and base currency are taken as blank.
int NlDocumentHeaderFields(const char *company, const char *number, int currency_mode, int currency_handle,
                           const char *base_currency, int count, const char *form)
{
    NldochRec header;
    const std::string wanted = trimmed(number ? number : "");
    if (!read_header(trimmed(company ? company : ""), wanted, header)) return 0;
    Fields fields = header_fields(header, currency_mode, currency_handle, base_currency ? base_currency : "");
    if (!form) {
        add_print_fields(fields, wanted, count, currency_mode);
        print_fields(fields);
        return 1;
    }
    fields.emplace_back("sys_dt_msg", message("system_date_msg"));
    for (const auto &field : fields) putfield(form, field.first.c_str(), field.second.c_str(), nul);
    return 1;
}

// Switches the application context for the messages and the enquiry, so every path has to reach
// restapp at the end: an early return would leave the caller in the wrong context.
void NlDocumentEnquiry(const char *company, const char *number, int document_detail, int currency_mode,
                       int currency_handle)
{
    char app[APPCTX_SIZE];
    saveapp(app);
    setapp("nl", "transaction_enquiry", 0);
    std::string owner = trimmed(company ? company : "");
    const std::string wanted = trimmed(number ? number : "");
    if (!nominal_up::IsDocNumberAssigned(wanted.c_str())) {
        fpopmsg("no_document", wanted.c_str(), nul);
    } else {
        // Without a company, the current document company is used for the count, the header and
        // the enquiry alike.
        if (owner.empty()) owner = nominal_up::NlDocCurrentCompany();
        int count = 0;
        char first_group[11] = "";
        // Also fills first_group, which NlEnquiryOpen below takes as its starting group.
        NlCountEnquiryTransactions("", "", &count, first_group, owner.c_str(), wanted.c_str());
        NldochRec header;
        // The header is read only when no transactions were counted. A document with a header but
        // no transactions still opens the enquiry; the message comes when both are missing.
        if (count == 0 && !read_header(owner, wanted, header)) {
            fpopmsg("no_info_for_doc", owner.c_str(), wanted.c_str(), nul);
        } else {
            char base[8];
            std::snprintf(base, sizeof base, "%.3s", GetSysKey("NLBASECURR", "01"));
            NlEnquiryOpen("", first_group, "", count, currency_handle, base, currency_mode, owner.c_str(),
                          wanted.c_str(), document_detail, 0);
        }
    }
    restapp(app);
}

// Starts the enquiry in base currency. The tables are opened one after the other, and the first
// that fails ends the call before the application context is touched.
void NlDocumentTransactionEnquiry(const char *company, const char *number, int document_detail)
{
    for (int table : {TABLE_NLTRANLK, TABLE_NLDOCH, TABLE_NLTRAN})
        if (FileOpenSlot(table, kSlot, 1) < 0) return;   // the pop-up named the table
    NlDocumentEnquiry(company, number, document_detail, NL_ENQ_BASE, FileHandle(TABLE_CENCUR, kSlot));
}

}  // extern "C"
