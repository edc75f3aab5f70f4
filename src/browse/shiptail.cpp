// The ship tail of a despatched sales order (its packages and ship weight,
// defaults worked out from the order's lines, confirmed on a small form,
// and in a fiscal-document mode the order's fiscal totals and document
// entry), and the consecutive shipping-form numbers of system keys.
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filelock.h"
#include "filex.h"
#include "general.h"
#include "korel.h"
#include "lpentry.h"
#include "lptaxes.h"
#include "legalpap.h"
#include "oprecs.h"
#include "ordertax.h"
#include "predicates.h"
#include "recordkinds.h"
#include "scopes.h"
#include "ship.h"
#include "strecs.h"
#include "syskeys.h"
#include "sysrecs.h"
#include "tables.h"
#include "typedrow.h"
#include "vatrecs.h"
#include "xstructs.h"

namespace {

// Settles the packages and weight of an order at despatch and hands out consecutive form numbers.
// ShipDespatchTotals drives the first part: it works out figures from the order's lines, lets the
// user confirm them through ShipTailEntry, puts them in the header in memory and, in fiscal mode,
// goes on to the tax totals and document entry. The second part keeps the last number used in a
// system key row, and both the method that steps it and the one that sets it read the row with a
// lock, rewrite it in a transaction and then unlock it.
constexpr const char *kNone = nullptr;
constexpr const char *kForm = "ship_tail";
// The highest form number, ten digits long. A double holds whole numbers of this size exactly, so
// adding 1 loses nothing.
constexpr double kLastFormNumber = 9999999999.0;

// Keeps the form open for as long as the object lives, so every return closes it. The context
// member is built before the form is opened and destroyed after it is closed, so both happen
// inside that context. Copying is ruled out because a second object would close the same form
// again.
struct ShippingForm {
    AppContextScope context{"sy", "shipping"};
    ShippingForm()
    {
        openform(kForm);
        useform(kForm);
    }
    ~ShippingForm() { closform(kForm); }
    ShippingForm(const ShippingForm &) = delete;
    ShippingForm &operator=(const ShippingForm &) = delete;
};

void put_caption(const char *field, const char *message) { putfield(kForm, field, fmsg(message, kNone), kNone); }

// A null suffix gives the plain key LASTSHFM; a suffix "A" gives LASTSHFMA, a series of its own.
std::string form_key_name(const char *suffix) { return std::string("LASTSHFM") + (suffix ? suffix : ""); }

// The key's row read with its lock: while another process holds it the
// user is told ("system_key_locked") and it is read again; unattended the
// wait is logged and bounded. Never waited for inside a write transaction.
int read_form_key(int handle, const std::string &name, SysdirRec &record)
{
    const int policy = FileLockUnattended() ? LOCK_WAIT_BOUNDED : LOCK_RETRY_ON_KEY;
    const LockWait wait = {TABLE_SYSDIR, name.c_str(), policy, "system_key_locked", name.c_str(), nullptr};
    // The key and the record are set up afresh inside the lambda, so a repeated read does not
    // start from what the previous attempt left in them.
    return FileWaitForRow(wait, [&] {
        char key[FILE_KEY_LEN + 1];
        SysdirRecKey1(key, name.c_str());
        std::memset(&record, 0, sizeof record);
        return AReadRow(handle, DBI_READ_D, key, 1, 1, record);
    });
}

// A stored last number: digits only (blanks around allowed).
bool parse_number(const std::string &text, double *value)
{
    // A sign, a decimal point or a blank anywhere fails, so callers trim the text first: "41"
    // gives 41, while "-1" and "4 1" are refused.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
    // strtod sets errno on overflow but does not clear it on success, so an old error would
    // otherwise be taken for a bad number.
    errno = 0;
    *value = std::strtod(text.c_str(), nullptr);
    return errno == 0;
}

// The rewrite of the key row read with lock on handle, kept whole.
bool store_value(int handle, SysdirRec &record, const char *value)
{
    // The whole value is cleared first, so no tail of a longer old number remains behind a shorter
    // new one.
    std::memset(record.key_value, 0, sizeof record.key_value);
    fieldtext::copy(record.key_value, value);
    TransactionScope tx;
    tx.begin();
    // Success needs both the rewrite and the end of the transaction. The row's lock is left to the
    // caller, who took it.
    const bool written = ARewriteRow(handle, record, 1) >= 0;
    return tx.end(written) && written;
}

}  // namespace

extern "C" {

// Opens the form only to see whether it has both default fields, and answers -1 or 0. A form with
// just one of them is treated as having none.
int ShipTailHasDefaults(void)
{
    ShippingForm form;
    return IsFieldOnForm(kForm, "def_total_packages") && IsFieldOnForm(kForm, "def_ship_weight") ? -1 : 0;
}

// Returns 1 when the user asks with F9 for the figures to be worked out again and 0 for keeping
// them. With korel_clauto_enabled nobody is asked and the figures are kept.
int ShipAskRecalcTail(void)
{
    if (korel_clauto_enabled()) return 0;
    fkeys(fmsg("f1_retain_shiptail", kNone), fmsg("f9_recalc_shiptail", kNone));
    allowkey(1, 9, 0);
    WRecordSourceLocation("GETKEY", "gen/ship", 795);
    const int key = getkey(0);
    allowkey(0);
    fkeys("", "");
    return key == 9 ? 1 : 0;
}

// Returns -1 when the entry is accepted, and only then writes to packages and weight; leaving with
// key 1 returns 0 and keeps the caller's values.
int ShipTailEntry(int *packages, double *weight, int default_packages, double default_weight, int ask)
{
    ShippingForm form;
    // A negative default means there is none, and both must be present to count. With defaults the
    // user edits those while the retained figures are only displayed beside them; without them the
    // retained figures are edited.
    const bool defaults = default_packages >= 0 && default_weight >= 0.0;
    double entered_packages = defaults ? default_packages : *packages;
    double entered_weight = defaults ? default_weight : *weight;
    int result = 0;
    int start = 1;
    for (;;) {
        // Without defaults and with ask at 0, F9 with valid figures is the only way out of the
        // loop.
        const bool may_leave = ask || defaults;
        if (may_leave) {
            fkeys(fmsg("esc_msg", kNone), fmsg("cr_msg", kNone));
        } else {
            fkeys(fmsg("cr_msg", kNone), "");
        }
        const char *packages_field = "total_packages";
        const char *weight_field = "ship_weight";
        // The fields are declared anew on each pass, so the old declarations are dropped first.
        AccessClear();
        if (defaults) {
            putfield(kForm, "total_packages", fieldtext::printed("%20d", *packages).c_str(), kNone);
            putfield(kForm, "ship_weight", fieldtext::printed("%20.5f", *weight).c_str(), kNone);
            put_caption("ret_total_pack_msg", "ret_total_pack_msg");
            put_caption("def_total_pack_msg", "def_total_pack_msg");
            put_caption("ret_ship_weight_msg", "ret_ship_weight_msg");
            put_caption("def_ship_weight_msg", "def_ship_weight_msg");
            packages_field = "def_total_packages";
            weight_field = "def_ship_weight";
            WRecordSourceLocation("GETFIELD", "gen/ship", 711);
        } else {
            put_caption("ret_total_pack_msg", "total_pack_msg");
            put_caption("ret_ship_weight_msg", "ship_weight_msg");
            WRecordSourceLocation("GETFIELD", "gen/ship", 723);
        }
        AccessScreenNumber(1, packages_field, SA_NORMAL, &entered_packages, "N20.0");
        AccessScreenNumber(2, weight_field, SA_NORMAL, &entered_weight, "N20.5");
        newput();
        if (may_leave) allowkey(1, 9, 0);
        else allowkey(9, 0);
        *Getfieldnum() = start;
        const int key = newget();
        allowkey(0);
        if (key == 1 && may_leave) break;
        if (key != 9) continue;
        // Each refused value sets start to its own field, 1 for packages and 2 for weight, and the
        // next pass puts the cursor there.
        if (entered_packages < 0) {
            fpopmsg("negative_tot_packs", kNone);
            start = 1;
        } else if (entered_packages > INT_MAX) {
            // The header keeps its packages as a 32-bit number.
            fpopmsg("tot_packs_too_large", fieldtext::printed("%d", INT_MAX).c_str(), kNone);
            start = 1;
        } else if (entered_weight < 0) {
            fpopmsg("negative_ship_weight", kNone);
            start = 2;
        } else {
            *packages = static_cast<int>(entered_packages);
            *weight = entered_weight;
            result = -1;
            break;
        }
    }
    fkeys("", "");
    return result;
}

// Walks the order's lines in key order and adds up packages and weight. If the file cannot be
// opened both results are 0. The package sum is rounded once at the end: 2.4 and 1.3 make 3.7 and
// so 4, where rounding each line would give 3.
void ShipOrderPackagesWeight(const char *order, int note, int *packages, double *weight)
{
    KeepStatus keep;
    *weight = 0;
    double total = 0;
    const int handle = FileHandle(TABLE_OPDET, 1);
    if (handle >= 0) {
        char order_key[FILE_KEY_LEN + 1];
        OpheadRecKey1(order_key, order ? order : "");
        char key[DBI_KEY_SIZE] = {};
        fieldtext::copy(key, sizeof key, order_key);
        // The order number alone is no line's key: it positions before the first.
        ARead(handle, DBI_READ_D, key, 1, 0, nullptr, 0);
        const bool fiscal_packs = IsLegalPaperIndia() || LegalPaperMode() != 0;
        // Lines are limited to one note only when LIFO or FIFO costing is on and a note was given;
        // -1 stands for all notes.
        const bool by_note = IsLifoFifoCosting() != 0 && note != -1;
        SelectExtensions(TABLE_OPDET, -1);
        for (;;) {
            OpdetRec line;
            OpdetX x;
            std::memset(&line, 0, sizeof line);
            std::memset(&x, 0, sizeof x);
            if (!FileReadX(TABLE_OPDET, 1, handle, 'N', 1, key, 0, &line, &x, 1, sizeof line, sizeof x)) break;
            // The lines are read in key order, so the first one with another order number ends the
            // walk.
            if (std::strncmp(line.order_no, order_key, 10) != 0) break;
            OpdetlRec fiscal;
            std::memset(&fiscal, 0, sizeof fiscal);
            char line_key[FILE_KEY_LEN + 1];
            OpdetRecKey1(line_key, line.order_no, line.line_no);
            LpReadRec(1, 0, line_key, 0, &fiscal, LP_OP_LINE);
            const char type = line.line_kind[0];
            // Kinds 'B' and 'b' always count. Kind 'P' counts too, except that with a limit to one
            // note it must be on that note; other kinds add nothing.
            const bool taken = type == 'B' || type == 'b' || (type == 'P' && (!by_note || OrderLineOnNote(&line, note)));
            if (!taken) continue;
            total += fiscal_packs ? UnitsForQuantity(&line, &x, line.qty_ou_3, &fiscal)
                                  : ZeroIfBackToBackLine(&line, line.qty_ou_3);
            *weight += ZeroIfBackToBackLine(&line, line.qty_3 * line.unit_weight);
        }
    }
    *packages = static_cast<int>(voskround(total, 0));
}

// Reads the line's memos through the second key until one carries the note's number. Returns 1 for
// a match and 0 when the memos run out or the file is not available.
int OrderLineOnNote(const OpdetRec *line, int note)
{
    KeepStatus keep;
    const int handle = FileHandle(TABLE_OPMEM, 1);
    if (handle < 0) return 0;
    char line_key[FILE_KEY_LEN + 1];
    OpdetRecKey1(line_key, line->order_no, line->line_no);
    char key[DBI_KEY_SIZE] = {};
    fieldtext::copy(key, sizeof key, line_key);
    // The line's key alone is no memo's key: it positions before the line's first.
    ARead(handle, DBI_READ_D, key, 2, 0, nullptr, 0);
    for (;;) {
        OpmemRec row;
        std::memset(&row, 0, sizeof row);
        if (AReadRow(handle, DBI_READ_N, key, 2, 0, row) < 0) return 0;
        if (std::strncmp(row.reference, line_key, std::strlen(line_key)) != 0) return 0;
        // The reference is compared as a number, so "0042" matches note 42.
        if (std::atoi(row.further_ref) == note) return 1;
    }
}

// Returns 0 without touching anything when the step is skipped or not configured, otherwise -1.
// The new figures are left in header and fiscal; this method itself stores no row.
int ShipDespatchTotals(const char *order, int note, OpheadRec *header, int skip, int number, OpheadlRec *fiscal,
                       int kind)
{
    const bool fiscal_mode = LegalPaperMode() != 0;
    if (skip != 0 || !((number >= 0 && IsSysKeyYes("OPSHIPTOT", "00")) || fiscal_mode)) return 0;
    // Negative values tell ShipTailEntry that there are no defaults. They stay so unless the form
    // has fields to show defaults beside the retained figures; a form without them gets the
    // question instead, and recalculated figures go straight into the header.
    int default_packages = -1;
    double default_weight = -1.0;
    if (ShipTailHasDefaults()) {
        ShipOrderPackagesWeight(order, note, &default_packages, &default_weight);
    } else if (ShipAskRecalcTail()) {
        int packages = 0;
        double weight = 0;
        ShipOrderPackagesWeight(order, note, &packages, &weight);
        header->total_packages = packages;
        header->net_weight = weight;
    }
    int packages = header->total_packages;
    double weight = header->net_weight;
    // The result is not needed: if the user leaves the form, both variables still hold the
    // header's figures and are simply written back.
    ShipTailEntry(&packages, &weight, default_packages, default_weight, 0);
    header->total_packages = packages;
    header->net_weight = weight;
    if (fiscal_mode) {
        const int handle = FileHandle(TABLE_OPDET, 1);
        const int decimals = LocalDecimals();
        double totals[LP_TOT_COUNT] = {};
        const int selector[LP_SEL_COUNT] = {1, 1, 1, 1, 1};
        char freight_code[9] = "", insurance_code[9] = "";
        // The totals go into the fiscal record before the document entry starts, as that entry is
        // handed the record. Its second stage runs only if the first returns nonzero.
        LpOrderTaxTotals(totals, selector, order, handle, freight_code, insurance_code, decimals);
        fiscal->freight_value = totals[LP_TOT_FREIGHT];
        fiscal->insurance_value = totals[LP_TOT_INSURANCE];
        fiscal->other_expenses = totals[LP_TOT_OTHER];
        fiscal->icms_total = totals[LP_TOT_STATE_TAX];
        fiscal->icms_disc_total = totals[LP_TOT_SECOND];
        fiscal->icms_base = totals[LP_TOT_BASE];
        fiscal->ipi_total = totals[LP_TOT_LINE_TAX];
        if (LpEditDocumentDetails(LP_MODE_FIRST, header, fiscal, decimals, handle, freight_code, insurance_code,
                                  kind))
            LpEditDocumentDetails(LP_MODE_SECOND, header, fiscal, decimals, handle, freight_code, insurance_code,
                                  kind);
    }
    fkeys("", "");
    return -1;
}

// Returns -1 when a number was handed out, or -1 in number for an unnumbered series, and 0 on
// failure, when number is left untouched.
int ShipNextFormNumber(const char *suffix, double *number)
{
    const std::string name = form_key_name(suffix);
    const int handle = FileHandle(TABLE_SYSDIR, 2);
    if (handle < 0) return 0;
    SysdirRec record;
    // A name longer than the key column cannot exist there, so it is reported as missing without a
    // read.
    const int status = name.size() <= SYSDIR_M_KEY1_LEN ? read_form_key(handle, name, record) : MISSING;
    if (status == MISSING) {
        fpopmsg("shipform_missing", suffix ? suffix : "", kNone);
        Seterrcode(MISSING);
        return 0;
    }
    if (status < 0) return 0;
    // The number is taken, advanced and stored before the row's lock goes,
    // so that no other process is handed the same one.
    const std::string value = fieldtext::trimmed(record.key_value, sizeof record.key_value - 1);
    int answer = -1;
    if (value.empty()) {
        *number = -1;   // unnumbered: nothing to advance
    } else {
        double last = 0;
        if (!parse_number(value, &last)) {
            fpopmsg("shipform_invalid", name.c_str(), value.c_str(), kNone);
            Seterrcode(ERROR);
            answer = 0;
        } else {
            // A stored 41 becomes 42, which is both stored and returned. After 9999999999 the
            // series starts again at 0.
            double next = last + 1;
            if (next > kLastFormNumber || next < 0) next = 0;
            // The number is given out only once it has been stored; if storing fails, the caller
            // gets none.
            if (store_value(handle, record, fieldtext::printed("%.0f", next).c_str())) *number = next;
            else answer = 0;
        }
    }
    KeepStatus keep;
    dbi_unlock(handle, 0);
    return answer;
}

// Sets the last number used, not the next one: after "41" the next call hands out 42. A null or
// blank value makes the series unnumbered.
int ShipSetLastFormNumber(const char *suffix, const char *value)
{
    const std::string name = form_key_name(suffix);
    const std::string text = fieldtext::trimmed(value ? value : "");
    double number = 0;
    // Only a number the next call can step (or blank, unnumbered) is stored.
    if (!text.empty() && (!parse_number(text, &number) || number > kLastFormNumber)) {
        fpopmsg("shipform_invalid", name.c_str(), text.c_str(), kNone);
        Seterrcode(ERROR);
        return 0;
    }
    const int handle = FileHandle(TABLE_SYSDIR, 2);
    if (handle < 0 || name.size() > SYSDIR_M_KEY1_LEN) return 0;
    SysdirRec record;
    // The same locked read as in ShipNextFormNumber, so the value cannot be replaced while another
    // process is stepping it. The row must already exist; it is not created here.
    if (read_form_key(handle, name, record) < 0) return 0;
    const bool stored = store_value(handle, record, text.c_str());
    KeepStatus keep;
    dbi_unlock(handle, 0);
    return stored ? -1 : 0;
}

}  // extern "C"
