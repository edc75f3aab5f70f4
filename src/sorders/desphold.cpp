// Despatch hold of a sales order: its customer and the customer it is
// invoiced through, either held or unreadable. The customers of the last
// checks are kept, so a run of orders of one customer reads it once.
#include <cstring>
#include <string>

#include "cwin.h"
#include "dbihdr.h"
#include "ddict.h"
#include "fieldtext.h"
#include "filea.h"
#include "korel.h"
#include "runstate.h"
#include "korprint.h"
#include "scopes.h"
#include "slrecs.h"
#include "tables.h"
#include "sorders.h"
#include "typedrow.h"

namespace {

// Decides whether an order may be despatched, by looking at the hold flag of its customer and then
// of the customer it is invoiced through. DespHoldOpen finds and opens the customer table and
// fills the context; DespHoldCheck runs once per order on that context; DespHoldClose ends it. The
// customer records of recent checks stay in globals, not in the context, so they outlast it. A
// finding is returned as a code and, as the context asks, also shown or printed.
const char *const kNone = nullptr;

// The customer last checked, the one checked before it, and the customer the
// current one is invoiced through; all zero stands for none.
SlcustRec g_current, g_previous, g_invoice;

void clear_all()
{
    std::memset(&g_current, 0, sizeof g_current);
    std::memset(&g_previous, 0, sizeof g_previous);
    std::memset(&g_invoice, 0, sizeof g_invoice);
}

std::string code_of(const SlcustRec &r) { return fieldtext::trimmed(r.account, sizeof r.account); }
bool held(const SlcustRec &r) { return r.despatch_hold[0] == 'Y' || r.despatch_hold[0] == 'y'; }

// Reads into a local row, so a failed read leaves the kept record as it was.
bool read_customer(int handle, const std::string &code, SlcustRec &into)
{
    KeepStatus keep;
    char key[FILE_KEY_LEN + 1];
    SlcustRecKey1(key, code.c_str());
    SlcustRec row;
    if (AReadRow(handle, DBI_READ_D, key, 1, 0, row) < 0) return false;
    into = row;
    return true;
}

std::string key_value(int sysdir, const char *name)
{
    char value[256] = "";
    // A key that cannot be read gives an empty text, which the caller takes as not installed.
    if (t_rdsys(sysdir, name, value, 0, 1) < 0) return "";
    return fieldtext::stripped(value);
}

// One finding as a print job of its own on "despatch_held_error".
void print_section(const char *section, const char *f1, const char *v1, const char *f2, const char *v2,
                   const char *f3 = nullptr, const char *v3 = nullptr)
{
    KeepStatus keep;
    sysopen();
    useprint("despatch_held_error", 0);
    if (f3) printfld(section, f1, v1, f2, v2, f3, v3);
    else printfld(section, f1, v1, f2, v2);
    sysclose();
    endprint("despatch_held_error");
}

}  // namespace

extern "C" {

// Returns 0 when a table cannot be opened and -1 otherwise. The -1 also covers a ledger that is
// not installed: opened then stays 0 and later checks report no hold.
int DespHoldOpen(DespHoldContext *context, int show, int print, int sysdir)
{
    std::memset(context, 0, sizeof *context);
    context->handle = -1;
    context->show = show;
    context->print = print;
    KeepStatus keep;
    int own = -1;
    // A negative sysdir means the caller has none open, so one is opened here for the two keys.
    if (sysdir < 0) {
        AOpen("sysdir.m", nullptr, DBI_MODE_ENQUIRY, 0, &own, 0, 0);
        if (own < 0) return 0;
        sysdir = own;
    }
    const std::string installed = key_value(sysdir, "SL_INSTAL");
    const std::string directory = key_value(sysdir, "SLFILESDD");
    // Closes only the handle opened here; the caller's own stays open.
    if (own >= 0) dbi_close(own, 0);
    if (installed.find_first_of("Yy") == std::string::npos) return -1;
    int handle = -1;
    AOpen(evalpath(directory.c_str(), FileName(TABLE_SLCUST)), nullptr, DBI_MODE_ENQUIRY, 0, &handle, 0, 0);
    if (handle < 0) return 0;
    context->handle = handle;
    context->opened = -1;
    return -1;
}

int DespHoldCheck(const char *order_no, const char *customer, DespHoldContext *context, int clear)
{
    AppContextScope app("op", "despatch_held");
    // Done before the context is tested, so clear works even without an open table.
    if (clear) clear_all();
    if (!context || !context->opened) return DESP_HOLD_NONE;
    const std::string order = fieldtext::trimmed(order_no ? order_no : "");
    const std::string code = fieldtext::trimmed(customer ? customer : "", sizeof g_current.account - 1);
    int result = DESP_HOLD_NONE;
    std::string failing;
    // The old customer is set aside before it is replaced, since it may be the one the new
    // customer is invoiced through.
    g_previous = g_current;
    // With A invoiced through B, an order of B straight after one of A takes B from g_invoice
    // without a read. If A comes next it is read again, but its B is then found in g_previous.
    if (code != code_of(g_current) && code == code_of(g_invoice)) g_current = g_invoice;
    if (code != code_of(g_current) && !read_customer(context->handle, code, g_current)) {
        failing = code;
        result = DESP_HOLD_CUSTOMER_UNREAD;
    }
    // Left empty after a failed read, because g_current then still holds the earlier customer.
    const std::string invoice = result ? "" : fieldtext::trimmed(g_current.invoice_account, 8);
    if (invoice != code_of(g_invoice) && invoice == code_of(g_previous)) g_invoice = g_previous;
    // Covers a customer whose invoice account is its own code.
    if (invoice != code_of(g_invoice) && invoice == code_of(g_current)) g_invoice = g_current;
    if (result == DESP_HOLD_NONE && invoice != code_of(g_invoice) && !invoice.empty() &&
        !read_customer(context->handle, invoice, g_invoice)) {
        failing = invoice;
        result = DESP_HOLD_INVOICE_UNREAD;
    }
    // Without an invoice account no older record may stay behind as this customer's.
    if (invoice.empty()) std::memset(&g_invoice, 0, sizeof g_invoice);
    if (result == DESP_HOLD_CUSTOMER_UNREAD || result == DESP_HOLD_INVOICE_UNREAD) {
        // Nothing is kept after a failed read, so the next order reads its customers afresh.
        clear_all();
        if (context->show) fpopmsg("cant_access_customer", failing.c_str(), order.c_str(), kNone);
        if (context->print)
            print_section("error_customer", "error_customer", failing.c_str(), "desp_order", order.c_str());
        return result;
    }
    // The customer's own hold comes first and ends the check; a hold on the invoice customer is
    // then not reported.
    if (held(g_current)) {
        if (context->show) fpopmsg("desp_despatch_held", code.c_str(), order.c_str(), kNone);
        if (context->print)
            print_section("desp_cust_error", "desp_customer", code.c_str(), "desp_order", order.c_str());
        return DESP_HOLD_CUSTOMER;
    }
    if (!invoice.empty() && held(g_invoice)) {
        if (context->show) fpopmsg("inv_despatch_held", invoice.c_str(), code.c_str(), order.c_str(), kNone);
        if (context->print)
            print_section("inv_cust_error", "inv_customer", invoice.c_str(), "desp_customer", code.c_str(),
                          "inv_order", order.c_str());
        return DESP_HOLD_INVOICE;
    }
    return DESP_HOLD_NONE;
}

void DespHoldClose(DespHoldContext *context)
{
    // Clearing opened at the end makes a second close do nothing. The kept customer records
    // remain, so pass clear to the first check after reopening if they must be fresh.
    if (!context || !context->opened) return;
    Seterrcode(dbi_close(context->handle, 0));
    context->handle = -1;
    context->opened = 0;
}

}

namespace {
void reset_state()
{
    clear_all();
}
// Registers the reset during static initialisation, so nothing has to call it by hand.
[[maybe_unused]] const int kRunStateKept = RegisterRunState(reset_state);
}  // namespace
