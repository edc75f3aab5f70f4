// The steps of an address conversion run, one record each: flexible
// addresses built from customers', general addresses' or orders' own
// columns, or those columns rewritten from the flexible addresses, each
// reported on "print_form". A step that writes is one transaction: a record
// is converted whole or not at all, and a rerun converts it once.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "addresses.h"
#include "addrwork.h"
#include "cwin.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "korel.h"
#include "korprint.h"
#include "oprecs.h"
#include "slrecs.h"
#include "tables.h"
#include "typedrow.h"

namespace {

constexpr int kPlainSlot = 1;
constexpr int kUpdateSlot = 2;
constexpr size_t kCodeWidth = 10;
constexpr const char *kReportId = "3f116ed1-4c4b-4a35-acef-5d28dcfdc799";

// Opened by FlexRunPrintHeader and closed by FlexRunPrintEnd, with -1 for none. As there is one
// pair for the process, one run has to end before the next begins.
int g_channel = -1, g_spool = -1;

std::string message(const char *id, const char *arg = nullptr)
{
    return fmsg(id, arg ? arg : "", (const char *)nullptr);
}

// Both parts are message ids: the first names the record by its key, the second gives the reason
// with its own argument.
void error_line(const char *step_id, const std::string &key, const char *why_id, const std::string &arg)
{
    FlexRunPrintError(message(step_id, key.c_str()).c_str(), message(why_id, arg.c_str()).c_str());
}

// Test hook (docs/storage.md): the process dies in the middle of a step, its
// flexible address written and its cross-references not yet.
void die_here_if_asked()
{
    // An unset or empty variable does nothing. SIGKILL cannot be caught, so no destructor or
    // rollback code of this process runs after it.
    const char *at = std::getenv("ORDFEED_TEST_KILL_IN_ADDRESS_STEP");
    if (at && *at) std::raise(SIGKILL);
}

bool lines_equal(const FlexibleLines &a, const FlexibleLines &b)
{
    // Trailing padding does not count, so a line refilled with the same text is no change and
    // starts no propagation.
    for (int i = 0; i < CE_FLEX_LINES; ++i)
        if (fieldtext::trimmed(a.line[i]) != fieldtext::trimmed(b.line[i])) return false;
    return true;
}

// Held means a lock or a race stopped the step, and run_flex_step prints the locked message for
// it. Failed gets no further message there, so a reason worth printing is printed where it arises.
enum class Outcome { Done, Failed, Held };

// A new row that another process wrote first: the step runs again.
Outcome raced(int file, const std::string &key)
{
    CeNoteRace(file, key.c_str());
    // Only DUPLICATE shows that the row had been written by someone else; any other error of the
    // write is a failure of the step.
    return *Geterrcode() == DUPLICATE ? Outcome::Held : Outcome::Failed;
}

// What a step converting one owner into a flexible address needs.
struct FlexStep {
    // FlexFromCustomer and FlexFromGeneral fill this struct by position, so a member added or
    // moved here must be matched in both. record and country are only pointed to and must outlive
    // the step.
    const char *error_id;
    const char *owner_type;
    std::string key_text;      // the record's key on the report
    std::string code;          // the flexible address's code
    std::string owner_key;
    bool own;                  // the owner is the general address itself
    const void *record;
    const CecntryX *country;
    int dummy;
    int owner_file;            // the owner's own row, locked while its step runs
    std::string owner_row_key;
};

// The owner's row under lock for the step: two runs converting the same
// record at once take their turns instead of both finding no flexible row.
bool lock_owner(const FlexStep &s)
{
    // The buffer only gives the read somewhere to put the row; the lock is what counts, and the
    // contents are not used.
    std::vector<char> record((size_t)FileRecordLength(s.owner_file) + 1);
    return CeWait(s.owner_file, s.owner_row_key.c_str(), false, [&] {
        char key[FILE_KEY_LEN + 1];
        // The read takes a writable key, so each attempt gets a fresh copy of the owner's key.
        fieldtext::copy(key, sizeof key, s.owner_row_key.c_str());
        FileRead(s.owner_file, kUpdateSlot, 'D', 1, key, 1, record.data(), 0);
        return *Geterrcode();
    }) != LOCKED;
}

// One owner's flexible address from its columns; inside the caller's
// transaction unless a dummy run.
Outcome flex_from_owner(const FlexStep &s)
{
    // The owner's lock comes before any other read, so a second run on the same record waits here.
    // A dummy run writes nothing and takes no lock.
    if (!s.dummy && !lock_owner(s)) return Outcome::Held;
    CeflexadRec row;
    std::memset(&row, 0, sizeof row);
    const int flex = CeWait(TABLE_CEFLEXAD, s.code.c_str(), true, [&] {
        CeFlexRead(s.code.c_str(), &row, kUpdateSlot, s.dummy ? 0 : 1);
        return *Geterrcode();
    });
    // LOCKED has to be ruled out before the test below, which takes a negative status to mean that
    // there is no flexible address yet.
    if (flex == LOCKED) {
        // Inside a transaction that holds the write lock the step is given up as Held. Otherwise
        // the message is printed here, and Failed keeps run_flex_step from printing it twice.
        if (dbi_in_transaction() != 0 && dbi_holds_write_lock() != 0) return Outcome::Held;
        error_line(s.error_id, s.key_text, "abndn_locked_flex", s.code);
        return Outcome::Failed;
    }
    const bool fresh = flex < 0;
    if (fresh) {
        // Cleared again, as the unsuccessful read may have left something in the row.
        std::memset(&row, 0, sizeof row);
        fieldtext::pad(row.address_code, s.code.c_str());
    }
    // A customer's flexible address needs a general address under the same code. It must belong to
    // the same country if it exists and is created if it does not. When the owner is the general
    // address itself, it is already there.
    if (!s.own) {
        CeaddrRec address;
        CeaddrX x;
        const int held = CeWait(TABLE_CEADDR, s.code.c_str(), false, [&] {
            CeAddressRead(s.code.c_str(), &address, &x, kUpdateSlot, s.dummy ? 0 : 1);
            return *Geterrcode();
        });
        if (held == LOCKED) return Outcome::Held;
        // An address filed under "GB" cannot take lines mapped for "FR": the step fails and the
        // report shows the code with the country found.
        if (held >= 0 && !fieldtext::same_padded(x.country_code, s.country->country_code, kCodeWidth)) {
            error_line(s.error_id, s.key_text, "def_wrong_country",
                       s.code + " " + fieldtext::trimmed(x.country_code));
            return Outcome::Failed;
        }
        // A dummy run goes on without the general address instead of creating it.
        if (held < 0 && !s.dummy) {
            std::memset(&address, 0, sizeof address);
            std::memset(&x, 0, sizeof x);
            fieldtext::pad(address.address_code, s.code.c_str());
            fieldtext::pad(x.country_code, s.country->country_code);
            SelectExtensions(TABLE_CEADDR, -1);
            if (!FileWriteX(TABLE_CEADDR, kUpdateSlot, -1, &address, &x, 1, sizeof address, sizeof x))
                return raced(TABLE_CEADDR, s.code);
        }
    }
    FlexibleLines lines, before;
    CeFlexLinesOf(&row, &lines);
    // Kept for the comparison at the end. The mapping writes over lines that start from the stored
    // row, so lines it does not name keep their stored text.
    before = lines;
    // No extension struct is passed, so only base columns are read. A missing mapping has already
    // been reported by the call.
    if (!CeLinesFromRecord(&lines, s.record, nullptr, s.key_text.c_str(), s.country, s.owner_type))
        return Outcome::Failed;
    // The changes have been printed by now; everything below writes.
    if (s.dummy) return Outcome::Done;
    CeFlexSetLines(&row, &lines);
    if (!(fresh ? FileWriteRow(TABLE_CEFLEXAD, kUpdateSlot, row, 1) : FileRewriteRow(TABLE_CEFLEXAD, kUpdateSlot, row)))
        return raced(TABLE_CEFLEXAD, s.code);
    die_here_if_asked();
    CeadxrefRec origin;
    std::memset(&origin, 0, sizeof origin);
    const char *company = s.own ? "" : CeCurrentCompany();
    // Looked up before the cross-references are written, since afterwards the owner's row would be
    // found even if this step had just created it.
    const bool had_origin = CeFindAddressXref(s.owner_key.c_str(), company, s.owner_type, &origin) != 0;
    // The general address's own cross-reference is written for every owner, and a customer's in
    // addition. For a general address the two are the same row, so the second write is left out.
    if (!CeWriteAddressXref(s.country, &lines, s.code.c_str(), s.code.c_str(), CE_OWNER_ADDRESS)) return Outcome::Held;
    if (!s.own && !CeWriteAddressXref(s.country, &lines, s.code.c_str(), s.owner_key.c_str(), s.owner_type))
        return Outcome::Held;
    // Unchanged lines end the step here, so a rerun does not go through the other owners again.
    if (lines_equal(lines, before)) return Outcome::Done;
    // With update_origin 0 the owner the lines were built from is passed over: its columns are the
    // source and need no rewriting.
    return CePropagateAddress(&row, s.country, had_origin ? &origin : nullptr, 0, 0, 0, CeCurrentCompany())
               ? Outcome::Done
               : Outcome::Failed;
}

// Runs the step whole (a dummy run reads only) and counts it.
int run_flex_step(const FlexStep &s, FlexRunCounts *counts)
{
    // Starting from Failed counts a transaction that never got to the step as an error.
    Outcome outcome = Outcome::Failed;
    if (s.dummy) {
        outcome = flex_from_owner(s);
    } else {
        CeRunWhole([&] {
            outcome = flex_from_owner(s);
            // Anything but Done returns false, which makes CeRunWhole drop what the step had
            // written. The outcome is kept outside the lambda because that false no longer tells
            // Held from Failed.
            return outcome == Outcome::Done;
        });
    }
    if (outcome != Outcome::Done) {
        if (outcome == Outcome::Held) error_line(s.error_id, s.key_text, "abndn_locked_flex", s.code);
        ++counts->errors;
        return 0;
    }
    ++counts->processed;
    return -1;
}

// On failure the error is both printed and counted here, so callers only have to return.
bool read_country(CecntryX *country, const char *code, const char *step_id, const std::string &key, FlexRunCounts *counts)
{
    if (CeCountryRead(code, country, kPlainSlot, 0)) return true;
    error_line(step_id, key, "country_invalid", fieldtext::trimmed(code));
    ++counts->errors;
    return false;
}

// Gives the order's numbered line fields by index, 0 to 11. The pointer leads into x and is used
// for reading and for storing.
char *order_line(OpheadX *x, int i)
{
    char *const fields[CE_FLEX_LINES] = {x->fa_address_line_0, x->fa_address_line_1, x->fa_address_line_2,
                                         x->fa_address_line_3, x->fa_address_line_4, x->fa_address_line_5,
                                         x->fa_address_line_6, x->fa_address_line_7, x->fa_address_line_8,
                                         x->fa_address_line_9, x->fa_address_line_10, x->fa_address_line_11};
    return fields[i];
}

// An order's delivery lines from its columns, stored in the order; false
// when the country has no order mapping.
bool order_from_columns(OpheadRec *order, OpheadX *x, const CecntryX &country, FlexRunCounts *counts)
{
    // The delivery code is the address the customer is cross-referenced to or, without one, the
    // account itself.
    const std::string account = fieldtext::trimmed(order->account, 8);
    CeadxrefRec main;
    std::memset(&main, 0, sizeof main);
    const std::string code = CeFindAddressXref(account.c_str(), CeCurrentCompany(), CE_OWNER_CUSTOMER, &main)
                                 ? std::string(main.address_code, kCodeWidth)
                                 : account;
    FlexibleLines lines;
    // The order's present lines are loaded first, so those the mapping does not cover survive
    // being stored back.
    for (int i = 0; i < CE_FLEX_LINES; ++i) fieldtext::copy(lines.line[i], order_line(x, i));
    char key[FILE_KEY_LEN + 1];
    OpheadRecKey1(key, order->order_no);
    if (!CeLinesFromRecord(&lines, order, x, key, &country, CE_OWNER_ORDER)) {
        ++counts->errors;
        return false;
    }
    for (int i = 0; i < CE_FLEX_LINES; ++i) fieldtext::copy(order_line(x, i), CE_FLEX_WIDTH + 1, lines.line[i]);
    // Set only after the mapping, so the subheading printed by CeLinesFromRecord shows the
    // delivery code the order had before.
    fieldtext::copy(x->delivery_code, code.c_str());
    return true;
}

}  // namespace

extern "C" {

// Opens the spool and prints the run's options. On 0 nothing is open, and the caller must neither
// print nor call FlexRunPrintEnd.
int FlexRunPrintHeader(int type, int dummy, const char countries[2][11], const char range[2][11],
                       const char *quotations, const char *std_orders)
{
    struct Type {
        const char *option, *prompt;
        bool to, orders;
    };
    // Indexed by type - 1, so the order of the rows is the numbering of the run types. The flags
    // say whether the "to" text and the two order options are printed.
    static const Type kTypes[] = {{"flex_from_customer", "customer", true, false},
                                  {"flex_from_general", "", false, false},
                                  {"flex_from_sop_orders", "order_stat", true, true},
                                  {"general_from_flex", "addr_range", true, false},
                                  {"sop_orders_from_flex", "order_stat", true, true}};
    if (type < 1 || type > 5) return 0;
    const Type &t = kTypes[type - 1];
    AppContextScope context("ce", "flex_convert");
    if (spoolopn(4, getprog(), &g_channel, &g_spool, kReportId) != 0) return 0;
    useprint("print_form", g_channel);
    // A run over the general addresses has no range, so its range fields stay empty whatever was
    // passed.
    const bool ranged = type != 2;
    printfld("header", "run_option", message(t.option).c_str(), "dummy_run", dummy ? message("dummy_run").c_str() : "",
             "from_country", countries[0], "to_country", countries[1], "range_prompt",
             t.prompt[0] ? message(t.prompt).c_str() : "", "from_range", ranged ? range[0] : "", "to_text",
             t.to ? message("to").c_str() : "", "to_range", ranged ? range[1] : "", "quot_prompt",
             t.orders ? message("inc_quotations").c_str() : "", "stdorder_prompt",
             t.orders ? message("inc_std_orders").c_str() : "", "quotations", t.orders ? quotations : "", "std_orders",
             t.orders ? std_orders : "");
    return 1;
}

void FlexRunPrintEnd(const FlexRunCounts *counts)
{
    printfld("end", "records_read", std::to_string(counts->read).c_str(), "records_processed",
             std::to_string(counts->processed).c_str(), "records_errors", std::to_string(counts->errors).c_str());
    // The form is ended before the spool under it is closed, and the handles return to -1.
    endprint("print_form");
    spoolcl(g_channel, g_spool);
    g_channel = g_spool = -1;
}

int FlexFromCustomer(const SlcustRec *customer, const char *country_code, int dummy, FlexRunCounts *counts)
{
    AppContextScope context("ce", "flex_convert");
    const std::string account = fieldtext::trimmed(customer->account, 8);
    CecntryX country;
    if (!read_country(&country, country_code, "error_on_customer", account, counts)) return 0;
    CeadxrefRec main;
    std::memset(&main, 0, sizeof main);
    // An existing cross-reference decides the address code. Otherwise the account serves as code,
    // padded to ten: "C100" with six blanks.
    const std::string code = CeFindAddressXref(account.c_str(), CeCurrentCompany(), CE_OWNER_CUSTOMER, &main)
                                 ? std::string(main.address_code, kCodeWidth)
                                 : fieldtext::printed("%-10.10s", account.c_str());
    fieldtext::pad(CeContext()->country, country_code, kCodeWidth);
    char key[FILE_KEY_LEN + 1];
    // The key text is copied into the step's string, so the local buffer need not outlast this
    // statement. The row locked is the customer's.
    return run_flex_step({"error_on_customer", CE_OWNER_CUSTOMER, account, code, account, false, customer, &country, dummy,
                          TABLE_SLCUST, SlcustRecKey1(key, account.c_str())},
                         counts);
}

int FlexFromGeneral(const CeaddrRec *address, const char *country_code, int dummy, FlexRunCounts *counts)
{
    AppContextScope context("ce", "flex_convert");
    const std::string own = fieldtext::trimmed(address->address_code, kCodeWidth);
    CecntryX country;
    if (!read_country(&country, country_code, "error_on_address", own, counts)) return 0;
    CeadxrefRec xref;
    std::memset(&xref, 0, sizeof xref);
    // A general address is cross-referenced under a blank company, as it belongs to none.
    const std::string code = CeFindAddressXref(own.c_str(), "", CE_OWNER_ADDRESS, &xref)
                                 ? std::string(xref.address_code, kCodeWidth)
                                 : fieldtext::printed("%-10.10s", own.c_str());
    fieldtext::pad(CeContext()->country, country_code, kCodeWidth);
    char key[FILE_KEY_LEN + 1];
    // The code is passed as owner key as well, and own is true: the step then skips creating a
    // general address and writes one cross-reference.
    return run_flex_step({"error_on_address", CE_OWNER_ADDRESS, own, code, code, true, address, &country, dummy,
                          TABLE_CEADDR, CeaddrRecKey1(key, own.c_str())},
                         counts);
}

// Rewrites the owners' columns from a stored flexible address. No origin is given, so no owner is
// passed over as the source.
void GeneralFromFlex(const char *code, const char *country_code, int dummy, FlexRunCounts *counts)
{
    AppContextScope context("ce", "flex_convert");
    const std::string key = fieldtext::printed("%-10.10s", code);
    CecntryX country;
    if (!read_country(&country, country_code, "error_on_address", key, counts)) return;
    CeflexadRec row;
    if (!CeFlexRead(key.c_str(), &row, kUpdateSlot, 0)) {
        error_line("error_on_address", key, "flex_invalid", key);
        ++counts->errors;
        return;
    }
    fieldtext::pad(CeContext()->country, country_code, kCodeWidth);
    // The dummy run prints the same report but writes nothing, so it needs no transaction. In a
    // real run one failing owner undoes the others.
    const bool done = dummy ? CePropagateAddress(&row, &country, nullptr, 0, 1, 1, CeCurrentCompany()) != 0
                            : CeRunWhole([&] {
                                  return CePropagateAddress(&row, &country, nullptr, 0, 0, 1, CeCurrentCompany()) != 0;
                              });
    if (done) ++counts->processed;
    else ++counts->errors;
}

void FlexFromSopOrder(OpheadRec *order, OpheadX *x, const char *country_code, FlexRunCounts *counts)
{
    AppContextScope context("ce", "flex_convert");
    CecntryX country;
    char key[FILE_KEY_LEN + 1];
    OpheadRecKey1(key, order->order_no);
    if (!read_country(&country, country_code, "error_on_order", key, counts)) return;
    // The order is changed in memory only, and storing it is left to the caller. A missing mapping
    // has already been counted as an error.
    if (order_from_columns(order, x, country, counts)) ++counts->processed;
}

void SopOrderFromFlex(OpheadRec *order, OpheadX *x, const char *country_code, FlexRunCounts *counts)
{
    AppContextScope context("ce", "flex_convert");
    CecntryX country;
    char key[FILE_KEY_LEN + 1];
    OpheadRecKey1(key, order->order_no);
    if (!read_country(&country, country_code, "error_on_order", key, counts)) return;
    // The lines are first brought up to date from the order's columns, then mapped back onto them
    // below. If the first half fails, the columns stay as they are.
    if (!order_from_columns(order, x, country, counts)) return;
    FlexibleLines lines;
    // Taken back from the order itself, which now holds the lines at their stored width.
    for (int i = 0; i < CE_FLEX_LINES; ++i) fieldtext::copy(lines.line[i], order_line(x, i));
    FlexRunPrintSubheading(message("order").c_str(), key, country.country_code, message("delivery_code").c_str(),
                           x->delivery_code);
    CeMapLinesToOrder(order, x, &country, &lines, 1);
    ++counts->processed;
}

// Runs the customers from one account to another through FlexFromCustomer under one report.
// Returns 0 only when the report cannot be opened; failures of single customers show in the
// counts.
int FlexConvertCustomers(const char *country_code, const char *from, const char *to, int dummy, FlexRunCounts *counts)
{
    std::memset(counts, 0, sizeof *counts);
    char countries[2][11], range[2][11];
    fieldtext::copy(countries[0], country_code);
    fieldtext::copy(countries[1], country_code);
    fieldtext::copy(range[0], from);
    fieldtext::copy(range[1], to);
    if (!FlexRunPrintHeader(1, dummy, countries, range, "", "")) return 0;
    char key[FILE_KEY_LEN + 1];
    SlcustRecKey1(key, from);
    SlcustRec customer;
    // The first account need not exist: if the direct read misses, the walk starts at the next
    // one.
    int found = FileReadRow(TABLE_SLCUST, kPlainSlot, 'D', 1, key, 0, customer);
    if (!found) found = FileReadRow(TABLE_SLCUST, kPlainSlot, 'N', 1, key, 0, customer);
    const std::string last = fieldtext::trimmed(to);
    // An empty upper end means no limit. The comparison is by text, so "C10" comes before "C2" and
    // lies inside a range ending at "C2".
    while (found && (last.empty() || fieldtext::trimmed(customer.account, 8) <= last)) {
        ++counts->read;
        FlexFromCustomer(&customer, country_code, dummy, counts);
        // The key is rebuilt from the customer just handled, so the next read goes on from there
        // whatever the step has read in between.
        SlcustRecKey1(key, customer.account);
        found = FileReadRow(TABLE_SLCUST, kPlainSlot, 'N', 1, key, 0, customer);
    }
    FlexRunPrintEnd(counts);
    return 1;
}

}  // extern "C"
