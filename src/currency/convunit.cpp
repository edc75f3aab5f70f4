// Unit descriptions and the conversion of quantities between units: standard
// conversions, a stock item's own conversions (read or derived by chaining),
// the rounding check against the units' decimal places, and the entry of a
// missing conversion on the screen.
#include <csignal>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <tuple>
#include <string>

#include "convunit.h"
#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filelock.h"
#include "general.h"
#include "korel.h"
#include "predicates.h"
#include "runstate.h"
#include "scopes.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"
#include "unitrecs.h"

namespace {

// A key field: the text blank-padded to the field's width, no terminator.
template <size_t N>
void put_key_part(char (&field)[N], const char *text)
{
    // N is deduced from the field, so the width follows the record layout and callers cannot pass
    // a wrong one.
    dict_key_part(field, 0, text, N);
}

// Sets only the three key parts. Factor, method and breaks keep what they had, so StConvertUnitQty
// clears the record before calling this.
void set_conversion_key(StunitcRow *c, const char *from, const char *to, const char *qualifier)
{
    put_key_part(c->from_unit, from);
    put_key_part(c->to_unit, to);
    put_key_part(c->qualifier, qualifier);
}

// The conversion's key text (from, to, qualifier).
std::string conversion_key(const StunitcRow &c)
{
    char key[STUNITC_M_KEY1_LEN + 1];
    return StunitcRowKey1(key, c.from_unit, c.to_unit, c.qualifier);
}

// The length is given explicitly because the field has no terminator. The padding blanks stay in,
// so the result compares equal only with another six-character code, such as T in
// StDeriveProductUnitConv.
std::string unit_of(const char (&field)[6]) { return std::string(field, sizeof field); }

using fieldtext::blank;
using fieldtext::copy;


char g_default_decimals = 0;          // first character of STQTYDEC, 0 until read
char g_check_mode = 0;                // STCHECKDEC: 'N', 'W' or 'Y'
// Stays 0 while DA0326 is not installed, so item conversions are then skipped and the installation
// is asked about again on the next conversion.
char g_item_conv_flag = 0;            // 'Y' / 'N' once asked under DA0326
int g_conv_handle = -1;
int g_item_handle = -1;
// Descriptions by company and code: a unit of one company never answers for another's.
std::map<std::string, StunitdRec> g_desc_cache;

// A new run (another company, say) reads its settings and opens its tables afresh.
void forget_run()
{
    g_default_decimals = g_check_mode = g_item_conv_flag = 0;
    g_conv_handle = g_item_handle = -1;
    g_desc_cache.clear();
}

// The constant exists for its initialiser, which registers forget_run before this module converts
// anything.
[[maybe_unused]] const int kRunStateKept = RegisterRunState(forget_run);

char default_decimals()
{
    // The digit '0' is not the value 0, so a setting of no decimals still counts as read and is
    // not fetched again. Only the first character of the setting is used, and anything but a digit
    // becomes '0'.
    if (!g_default_decimals) {
        const char *v = GetSysKey("STQTYDEC", "00");
        g_default_decimals = (v && v[0] >= '0' && v[0] <= '9') ? v[0] : '0';
    }
    return g_default_decimals;
}

// Cuts or pads to exactly six characters, so "KG" and "KG    " give the same key in the
// description cache and in the unit file. Null gives six blanks.
std::string code6(const char *unit)
{
    char k[8];
    std::snprintf(k, sizeof k, "%-6.6s", unit ? unit : "");
    return k;
}

// Only one of the loops runs: 2 gives 100, -2 gives 0.01, and 0 skips both and gives 1.
double power_of_ten(int exponent)
{
    double p = 1.0;
    for (int i = 0; i < exponent; ++i) p *= 10.0;
    for (int i = 0; i > exponent; --i) p /= 10.0;
    return p;
}

// One decimal of the from unit must land on a whole number of the to unit's
// smallest steps. A tolerance keeps binary fractions (0.1 x 3) from failing.
bool conversion_is_exact(const StunitcRow &conv, int from_decimals, int to_decimals)
{
    // With no decimals on the from unit, '/' by 4 gives 0.25. At two decimals on the to unit that
    // is 25 steps, which is exact. '/' by 12 gives 8.33 steps and fails. A result below one step,
    // such as 0.5, truncates to 0 and fails too.
    double y;
    if (conv.method[0] == '*') y = power_of_ten(-from_decimals) * conv.factor;
    else if (conv.method[0] == '/') y = power_of_ten(-from_decimals) / conv.factor;
    else return false;
    const double v = power_of_ten(to_decimals) * y;
    if (v == 0.0 || !std::isfinite(v)) return false;
    // The small amount added before truncating lifts a value such as 2.9999999999 to 3. Without it
    // the truncation would give 2 and an exact conversion would be refused.
    const double whole = std::trunc(v + 1e-9 * std::fabs(v));
    return std::fabs(whole - v) <= 1e-9 * std::fabs(v);
}

// Applies a found conversion with the rounding check; retry is set when the
// operator asks to enter the conversion again.
int apply_checked(double quantity, const StunitcRow &conv, const StunitdRec &from, const StunitdRec &to,
                  char mode, double *result, bool *retry)
{
    // A reciprocal has no fixed step per unit of quantity, and conversion_is_exact answers false
    // for it, so it has to bypass the check here or it would be refused or questioned each time.
    if (conv.method[0] == 'R' || mode == 'N') return StApplyUnitConv(quantity, &conv, result);
    if (!conversion_is_exact(conv, std::atoi(from.no_of_decs), std::atoi(to.no_of_decs))) {
        if (mode == 'Y') {
            fpopmsg("round_error", from.unit_code);
            return 0;
        }
        // Key 9 means carry on. Starting from it lets a run under korel_clauto_enabled convert
        // without a question in warning mode. Key 1 asks for another entry, but only where the
        // caller passed retry; StConvertUnitQty passes null, so there it simply answers 0. On a 0
        // from here the result is not written.
        int key = 9;
        if (!korel_clauto_enabled()) {
            allowkey(1, 9, 0);
            std::string line = fmsg("round_error", from.unit_code, 0);
            std::string legend = fmsg("list_19", 0);
            key = poplist(line.c_str(), legend.c_str());
        }
        if (key == 1 && retry) *retry = true;
        if (key != 9) return 0;
    }
    return StApplyUnitConv(quantity, &conv, result);
}

bool read_conversion(const std::string &key, StunitcRow *conv)
{
    char k[FILE_KEY_LEN + 1];
    std::snprintf(k, sizeof k, "%s", key.c_str());
    FileRead(TABLE_STUNITC, 1, 'D', 1, k, 0, conv, 0);
    return *Geterrcode() != MISSING;
}

// The handle is remembered only after a successful open. A failure leaves -1, so the next call
// tries again, and StReadProductUnitConv takes the negative handle as no item conversion. An empty
// directory setting leaves just the file name as the path.
int item_handle()
{
    if (g_item_handle >= 0) return g_item_handle;
    const char *dir = GetSysKey("STFILESDD", "00");
    std::string path = std::string(dir ? dir : "");
    if (!path.empty() && path.back() != '/') path += '/';
    path += "stunitp.m";
    int h = -1;
    AOpen(path.c_str(), "", 0, 0, &h, 0, 0);
    if (h >= 0) g_item_handle = h;
    return g_item_handle;
}

// Chaining uses only standard conversions with a blank qualifier, whatever qualifier the item's
// key carries. A negative status counts as no conversion, so the search moves on to the next
// candidate.
bool read_standard(int handle, const std::string &from, const std::string &to, StunitcRow *conv)
{
    char k[FILE_KEY_LEN + 1];
    StunitcRowKey1(k, from.c_str(), to.c_str(), "");
    return AReadRow(handle, 1, k, 1, 0, *conv) >= 0;
}

// Test hook, for tests only: ORDFEED_TEST_KILL_UNIT_CONV=reverse kills the
// process between the two directions of an entered conversion, as a crash
// there would.
void die_here_if_asked(const char *point)
{
    // SIGKILL cannot be caught, so no destructor or exit handler runs and the open transaction is
    // left exactly as a crash would leave it.
    const char *at = std::getenv("ORDFEED_TEST_KILL_UNIT_CONV");
    if (at && std::strcmp(at, point) == 0) raise(SIGKILL);
}

// Holds the row of the conversion's key for the writes to come, waiting while
// another program has it; answers the read's status (LOCKED: given up).
int hold_conversion_row(const StunitcRow &rec)
{
    // The row read here is thrown away; only its lock and the status matter. An unattended run
    // gets a bounded wait because nobody is there to press a key. The key buffer is refilled
    // inside the callback, so each attempt starts from the full key text.
    StunitcRow scratch;
    char k[FILE_KEY_LEN + 1];
    const std::string shown = conversion_key(rec);
    const int policy = FileLockUnattended() ? LOCK_WAIT_BOUNDED : LOCK_RETRY_ON_KEY;
    const LockWait wait = {TABLE_STUNITC, shown.c_str(), policy, "record_locked", shown.c_str(), nullptr};
    return FileWaitForRow(wait, [&] {
        std::snprintf(k, sizeof k, "%s", shown.c_str());
        FileRead(TABLE_STUNITC, 2, 'D', 1, k, 1, &scratch, 0);
        return *Geterrcode();
    });
}

// One direction stored: the row of its key rewritten, or a new one written.
bool store_direction(const StunitcRow &rec)
{
    // The row is read again just before it is rewritten. A new row is written only when the read
    // says MISSING; another read error makes this answer false, which keeps the transaction from
    // being committed.
    StunitcRow current;
    char k[FILE_KEY_LEN + 1];
    std::snprintf(k, sizeof k, "%s", conversion_key(rec).c_str());
    if (FileRead(TABLE_STUNITC, 2, 'D', 1, k, 1, &current, 0) == 1) return FileRewrite(TABLE_STUNITC, 2, &rec) == 1;
    return *Geterrcode() == MISSING && FileWrite(TABLE_STUNITC, 2, &rec, 0) == 1;
}

// Both directions or neither: the rows are held and the questions asked
// first, then both are written in one transaction, so that no wait or
// question happens while it holds the database.
void store_both_directions(const StunitcRow &forward)
{
    // The units change places and the operation is inverted while the factor stays: BOX to PCS as
    // '*' 12 becomes PCS to BOX as '/' 12, so 24 PCS give 2 BOX. 'R' needs no change, since
    // dividing the factor by the quantity twice gives the quantity back.
    StunitcRow reverse = forward;
    std::memcpy(reverse.from_unit, forward.to_unit, sizeof reverse.from_unit);
    std::memcpy(reverse.to_unit, forward.from_unit, sizeof reverse.to_unit);
    if (forward.method[0] == '*') reverse.method[0] = '/';
    else if (forward.method[0] == '/') reverse.method[0] = '*';
    // The list in the loop needs pointers of one type. &forward points to const and &reverse does
    // not, so the const reference makes them agree.
    const StunitcRow &back = reverse;
    for (const StunitcRow *rec : {&forward, &back}) {
        const int status = hold_conversion_row(*rec);
        // Giving up on either row stores nothing. The unlock also releases the first row when it
        // was the second that stayed locked. A row that already exists is only announced, and
        // store_direction then rewrites it.
        if (status == LOCKED) {
            FileUnlock(TABLE_STUNITC, 2);
            return;
        }
        if (status >= 0) fpopmsg("record_exists", conversion_key(*rec).c_str());
    }
    // The transaction ends before the rows are unlocked, so another program waiting for a row
    // cannot get it while the pair is half written. A failure in the first direction skips the
    // second, and end(false) undoes what was written.
    TransactionScope tx;
    tx.begin();
    bool stored = store_direction(forward);
    if (stored) die_here_if_asked("reverse");
    stored = stored && store_direction(reverse);
    tx.end(stored);
    FileUnlock(TABLE_STUNITC, 2);
}

// The conversion from `from` to `to` through first and then second.
template <typename First, typename Second>
void chain(StunitpRow *out, const char *key, const First &first, const Second &second,
           const std::string &from, const std::string &to, const char *stage)
{
    // The two breaks passed on are the ones expressed in the unit where the legs meet: the second
    // leg's from side and the first leg's to side. StCombineUnitConv carries them over to the
    // outer units. The outer breaks of the two legs are not used.
    StCombineUnitConv(out, key, first.method[0], second.method[0], first.factor, second.factor,
                      second.from_to_to_break, first.to_to_from_break, from.c_str(), to.c_str(), stage);
}

}  // namespace

extern "C" {

// Answers 1 for a known unit and 0 for an unknown one, but fills the record and the requested
// formats either way, so a caller can show the text of a missing unit. A blank unit counts as
// found and gets the default decimals. Null output pointers are skipped.
int StGetUnitDesc(const char *unit, StunitdRec *record, const char *decimals_override, char *quantity_format,
                  char *field_format, int *decimals)
{
    const char defaults = default_decimals();
    int found = 1;
    std::memset(record, 0, sizeof *record);
    if (blank(unit)) {
        record->no_of_decs[0] = defaults;
    } else {
        const std::string key = std::string(Get_wdname()) + '\n' + code6(unit);
        auto hit = g_desc_cache.find(key);
        if (hit != g_desc_cache.end()) {
            *record = hit->second;
        } else {
            char k[FILE_KEY_LEN + 1];
            StunitdRecKey1(k, code6(unit).c_str());
            if (FileRead(TABLE_STUNITD, 1, 'D', 1, k, 0, record, 0) == 1) {
                // Only units that were read go into the cache. An unknown one is looked up again
                // next time, so a unit added meanwhile is found. The override never enters the
                // cached record either; it affects only the count worked out below.
                g_desc_cache[key] = *record;
            } else {
                std::memset(record, 0, sizeof *record);
                std::snprintf(record->unit_code, sizeof record->unit_code, "%.6s", unit);
                std::snprintf(record->long_description, sizeof record->long_description, "%.30s",
                              fmsg("unit_not_found", 0));
                std::snprintf(record->description, sizeof record->description, "%.10s", record->long_description);
                record->no_of_decs[0] = !blank(decimals_override) ? decimals_override[0] : defaults;
                found = 0;
            }
        }
    }
    // The override wins over the unit's own decimals. A count of 2 gives "%-20.2f" and "N20.2f".
    // No buffer sizes are passed, so the caller has to provide room for these texts.
    const int count = std::atoi(!blank(decimals_override) ? decimals_override : record->no_of_decs);
    if (decimals) *decimals = count;
    if (quantity_format) std::sprintf(quantity_format, "%%-20.%df", count);
    if (field_format) std::sprintf(field_format, "N20.%df", count);
    return found;
}

int StOpenUnitConv(void)
{
    g_conv_handle = FileHandle(TABLE_STUNITC, 1);
    return g_conv_handle;
}

// Answers -1 when converted and 0 when refused; a refusal shows a message and leaves the result
// untouched.
int StApplyUnitConv(double quantity, const StunitcRow *conversion, double *result)
{
    // A stored factor of 0 (or below) is no conversion: it would give 0, or
    // infinity, as a quantity.
    const char method = conversion->method[0];
    // Written as not greater than zero so that a factor that is not a number is refused as well.
    // An unknown method skips this test and gets the message about the method instead.
    if ((method == '*' || method == '/' || method == 'R') && !(conversion->factor > 0.0)) {
        fpopmsg("le_zero_factor");
        return 0;
    }
    if (method == 'R' && quantity == 0.0) {
        fpopmsg("reciprocal_of_zero");
        return 0;
    }
    switch (method) {
    case '*': *result = quantity * conversion->factor; return -1;
    case '/': *result = quantity / conversion->factor; return -1;
    // With a factor of 100, a quantity of 8 becomes 12.5, and 12.5 becomes 8 again, so the same
    // row serves both directions.
    case 'R': *result = conversion->factor / quantity; return -1;
    default:
        fpopmsg("invalid_method");
        return 0;
    }
}

// Tries the item's own conversion, then the standard file, then the entry screen. Answers -1 with
// the result set, or 0 with the result not set. No branch returns early, so restapp at the end
// restores the application context that saveapp kept.
int StConvertUnitQty(StunitdRec *from, StunitdRec *to, const char *from_decimals, const char *to_decimals,
                     const char *qualifier, double quantity, StunitcRow *conversion, const char *stock_key,
                     int caller, double *result, int check)
{
    char app[APPCTX_SIZE];
    saveapp(app);
    setapp("st", "st_unit_conv", 10);
    if (!g_check_mode) {
        const char *v = GetSysKey("STCHECKDEC", "00");
        // A missing or unknown setting falls back to 'Y', the strictest mode, which refuses an
        // inexact conversion outright.
        g_check_mode = (v && (v[0] == 'N' || v[0] == 'W' || v[0] == 'Y')) ? v[0] : 'Y';
    }
    if (IsDa0326Installed() && !g_item_conv_flag) g_item_conv_flag = IsSysKeyYes("STALTUNIT", "00") ? 'Y' : 'N';

    const char *q = qualifier ? qualifier : "";
    int answer = 0;
    if (blank(from->unit_code)) {
        fpopmsg("from_unit_blank");
    } else if (blank(to->unit_code)) {
        fpopmsg("to_unit_blank");
    } else if (_scomp(from->unit_code, to->unit_code) == 0) {
        // Equal units need no lookup: the quantity passes through unrounded, and neither unit has
        // to be on file. The record is still filled with '*' and factor 1, so a caller can use it
        // like one that was read.
        std::memset(conversion, 0, sizeof *conversion);
        set_conversion_key(conversion, to->unit_code, from->unit_code, q);
        conversion->factor = 1.0;
        copy(conversion->method, sizeof conversion->method, "*");
        *result = quantity;
        answer = -1;
    } else {
        StunitdRec f, t;
        int fd = 0, td = 0;
        const bool from_found = StGetUnitDesc(from->unit_code, &f, from_decimals, nullptr, nullptr, &fd);
        // The to unit is looked up only after the from unit was found, so when both are unknown
        // just the from unit is reported.
        const bool to_found = from_found && StGetUnitDesc(to->unit_code, &t, to_decimals, nullptr, nullptr, &td);
        if (!from_found) {
            fpopmsg("from_unit_noexist", from->unit_code);
        } else if (!to_found) {
            fpopmsg("to_unit_noexist", to->unit_code);
        } else {
            // Writes the descriptions back into the caller's two records. The decimals stored are
            // the counts after the override, and apply_checked and the entry screen later take
            // their precision from there.
            for (auto [unit, desc, count] : {std::make_tuple(from, &f, fd), std::make_tuple(to, &t, td)}) {
                copy(unit->unit_code, sizeof unit->unit_code, desc->unit_code);
                copy(unit->description, sizeof unit->description, desc->description);
                copy(unit->long_description, sizeof unit->long_description, desc->long_description);
                std::snprintf(unit->no_of_decs, sizeof unit->no_of_decs, "%d", count);
                unit->unit_extra = desc->unit_extra;
            }
            char key[STUNITC_M_KEY1_LEN + 1];
            StunitcRowKey1(key, from->unit_code, to->unit_code, q);
            bool found = false;
            // An item's conversion, direct or derived, goes before the standard one, and the
            // standard file is read only when the item gives nothing.
            if (g_item_conv_flag == 'Y')
                found = StReadProductUnitConv(stock_key, from->unit_code, to->unit_code, q, conversion,
                                              StOpenUnitConv()) != 0;
            if (!found) found = read_conversion(key, conversion);
            if (found) {
                answer = check ? apply_checked(quantity, *conversion, *from, *to, g_check_mode, result, nullptr)
                               : StApplyUnitConv(quantity, conversion, result);
            } else {
                // Caller 'b', and 'c' under these switches, get 0 without a message or a screen.
                // Under korel_clauto_enabled the message comes first for any caller, since no one
                // can fill in the screen.
                const bool quiet_c = caller == 'c' && (IsDaSwitchOn("DA0514", 0) ||
                                                       (IsDa0743Installed() && IsDa0326Installed()));
                if (korel_clauto_enabled()) {
                    fpopmsg("blank_factor");
                } else if (caller != 'b' && !quiet_c) {
                    // Clearing leaves the method empty, so the screen opens without a preset. The
                    // key set here is the one store_both_directions later stores under, because
                    // the screen does not change the units or the qualifier.
                    std::memset(conversion, 0, sizeof *conversion);
                    set_conversion_key(conversion, from->unit_code, to->unit_code, q);
                    answer = StAskUnitConv(from, to, conversion, quantity, result, g_check_mode, stock_key, q,
                                           caller);
                }
            }
        }
    }
    restapp(app);
    return answer;
}

int StAskUnitConv(StunitdRec *from, StunitdRec *to, StunitcRow *conversion, double quantity, double *result,
                  char check_mode, const char *stock_key, const char *qualifier, int caller)
{
    openform("main");
    char factor_text[24] = "", method_text[2] = "", ftot[24] = "", ttof[24] = "", write_text[2] = "N";
    // The screen shows D, M and R where the record holds '/', '*' and 'R'. The accepted entry is
    // translated back below.
    switch (conversion->method[0]) {
    case '/': copy(method_text, sizeof method_text, "D"); break;
    case '*': copy(method_text, sizeof method_text, "M"); break;
    case 'R': copy(method_text, sizeof method_text, "R"); break;
    default: break;
    }
    // A form with the field but no initial value offers to store the conversion.
    if (fieldenq("main", "write_to_file")) {
        char initial[8] = "";
        getinitval("main", "write_to_file", initial, sizeof initial);
        std::snprintf(write_text, sizeof write_text, "%.1s", initial);
    }
    // Without the field on the form the text is still "N", so this applies only to a field whose
    // initial value is blank.
    if (blank(write_text)) copy(write_text, sizeof write_text, "Y");

    char ftot_picture[8], ttof_picture[8];
    std::snprintf(ftot_picture, sizeof ftot_picture, "N20.%c", from->no_of_decs[0] ? from->no_of_decs[0] : '0');
    std::snprintf(ttof_picture, sizeof ttof_picture, "N20.%c", to->no_of_decs[0] ? to->no_of_decs[0] : '0');
    int answer = 0;
    bool accepted = false;
    *Getfieldnum() = 1;
    // The entry texts live outside the loop, so a refused or retried entry comes back as typed.
    // Key 1 leaves with answer 0, key 9 checks the entry, and another key shows the screen again.
    for (;;) {
        putfield("main", "from_unit", from->unit_code);
        putfield("main", "to_unit", to->unit_code);
        if (caller != 0) {
            putfield("main", "prod_msg", fmsg("product", 0));
            putfield("main", "prod_code", stock_key ? stock_key : "");
        }
        AccessClear();
        AccessScreen(1, "conv_factor", SA_NORMAL, factor_text, "N20.");
        AccessScreen(2, "conv_method", SA_NORMAL, method_text, "S1");
        AccessScreen(3, "from_to_to_break", SA_NORMAL, ftot, ftot_picture);
        AccessScreen(4, "to_to_from_break", SA_NORMAL, ttof, ttof_picture);
        AccessScreen(5, "write_to_file", SA_NORMAL, write_text, "U1");
        allowkey(1, 9, 0);
        fkeys(fmsg("list_19", 0), "");
        WRecordSourceLocation("GET", "pc/convunit", 710);   // the position traces and scripts know
        const int key = newget();
        if (key == 1) break;
        if (key != 9) continue;
        double factor = 0.0;
        const int status = numchk(factor_text, &factor, 5);
        // The first failed check wins, and the cursor goes to its field. A blank factor with
        // method X reports the factor in field 1; the method is reported once the factor is right.
        const char *refusal = nullptr;
        int field = 1;
        if (status < 0) refusal = "bad_dec_plcs";
        else if (blank(factor_text)) refusal = "blank_factor";
        else if (!(factor > 0.0)) refusal = "le_zero_factor";
        char method = method_text[0] == 'D' ? '/' : method_text[0] == 'M' ? '*' : method_text[0] == 'R' ? 'R' : 0;
        if (!refusal && !method) refusal = "invalid_method", field = 2;
        double b1 = 0.0, b2 = 0.0;
        numchk(ftot, &b1, -1);
        numchk(ttof, &b2, -1);
        if (!refusal && b1 < 0.0) refusal = "invalid_ftot_break", field = 3;
        if (!refusal && b2 < 0.0) refusal = "invalid_ttof_break", field = 4;
        if (!refusal && write_text[0] != 'Y' && write_text[0] != 'N') refusal = "invalid_write", field = 5;
        if (refusal) {
            fpopmsg(refusal);
            *Getfieldnum() = field;
            continue;
        }
        // The caller's record changes only after all checks have passed.
        conversion->factor = factor;
        conversion->method[0] = method;
        conversion->method[1] = '\0';
        conversion->from_to_to_break = b1;
        conversion->to_to_from_break = b2;
        bool retry = false;
        answer = apply_checked(quantity, *conversion, *from, *to, check_mode, result, &retry);
        // A retry comes with an answer of 0, so leaving with key 1 on the next round still reports
        // that nothing was converted.
        if (retry) continue;
        accepted = true;
        break;
    }
    // A conversion the rounding check refused is not stored.
    if (accepted && answer != 0 && write_text[0] == 'Y') store_both_directions(*conversion);
    closform("main");
    return answer;
}

// Answers -1 with the conversion filled, or 0 with it untouched. A derived conversion is not
// written to the item file here, so it is worked out again on the next call.
int StReadProductUnitConv(const char *stock_key, const char *from, const char *to, const char *qualifier,
                          StunitcRow *conversion, int conv_handle)
{
    const int h = item_handle();
    if (h < 0) return 0;
    char key[FILE_KEY_LEN + 1];
    StunitpRowKey1(key, stock_key, from, to, qualifier);
    StunitpRow item;
    bool found = ARead(h, 1, key, 1, 0, &item, sizeof item) >= 0;
    if (!found) found = StDeriveProductUnitConv(key, &item, conv_handle, h) != 0;
    if (!found) return 0;
    std::memset(conversion, 0, sizeof *conversion);
    std::memcpy(conversion->from_unit, item.from_unit, sizeof conversion->from_unit);
    std::memcpy(conversion->to_unit, item.to_unit, sizeof conversion->to_unit);
    std::memcpy(conversion->qualifier, item.qualifier, sizeof conversion->qualifier);
    conversion->factor = item.factor;
    copy(conversion->method, sizeof conversion->method, item.method);
    conversion->from_to_to_break = item.from_to_to_break;
    conversion->to_to_from_break = item.to_to_from_break;
    return -1;
}

// Looks for a route from F to T through the item's own conversions and joins its legs into one
// row. Answers -1 when a route is found and 0 otherwise; out is written only once all legs of a
// route have been read.
int StDeriveProductUnitConv(const char *key, StunitpRow *out, int conv_handle, int item_handle)
{
    char padded[STUNITP_M_KEY1_LEN + 1], stock_key[23], from_unit[7], to_unit[7];
    // Padding to the full key length lets a short key be split at fixed positions. The parts keep
    // their blanks, which makes S + F a prefix that lines up with the keys built from the rows.
    fieldtext::pad(padded, key ? key : "", STUNITP_M_KEY1_LEN);
    StunitpRowSplitKey1(padded, stock_key, from_unit, to_unit, nullptr);
    const std::string S = stock_key, F = from_unit, T = to_unit;
    // Walks the item's conversions in key order from a prefix.
    auto walk = [&](const std::string &prefix, auto &&visit) -> bool {
        char buf[FILE_KEY_LEN + 1];
        std::snprintf(buf, sizeof buf, "%s", prefix.c_str());
        // This read only sets the position, and its status is ignored because a prefix is normally
        // not a complete key. The loop then reads onwards until a key no longer starts with the
        // prefix. Standard conversions are read through conv_handle, so the walk keeps its place
        // on item_handle.
        ARead(item_handle, 1, buf, 1, 0, nullptr, 0);
        StunitpRow row;
        while (ARead(item_handle, 2, buf, 1, 0, &row, sizeof row) >= 0) {
            char row_key[STUNITP_M_KEY1_LEN + 1];
            StunitpRowKey1(row_key, row.stock_key, row.from_unit, row.to_unit, row.qualifier);
            if (std::strncmp(row_key, prefix.c_str(), prefix.size()) != 0) return false;
            if (visit(row)) return true;
        }
        return false;
    };
    StunitcRow standard, standard2;
    // The item's own conversion from F, then a standard one on to T.
    auto item_then_standard = [&](const StunitpRow &item) {
        if (!read_standard(conv_handle, unit_of(item.to_unit), T, &standard)) return false;
        chain(out, key, item, standard, F, T, "1");
        return true;
    };
    // A standard conversion from F, then the item's own on to T.
    auto standard_then_item = [&](const StunitpRow &item) {
        // The comparison comes first, so the standard file is read only for rows that already end
        // at T.
        if (unit_of(item.to_unit) != T || !read_standard(conv_handle, F, unit_of(item.from_unit), &standard))
            return false;
        chain(out, key, standard, item, F, T, "2");
        return true;
    };
    // Standard conversions on both sides of one of the item's own.
    auto item_between_standards = [&](const StunitpRow &item) {
        const std::string Y = unit_of(item.from_unit), X = unit_of(item.to_unit);
        // A row that starts at the target or ends at the source would lead the route back through
        // a unit it already has, so it is passed over.
        if (Y == T || X == F) return false;
        if (!read_standard(conv_handle, F, Y, &standard) || !read_standard(conv_handle, X, T, &standard2))
            return false;
        StunitpRow mid;
        // The first two legs become one row from F to X, which then serves as the first leg of the
        // second join.
        chain(&mid, key, standard, item, F, X, "3A");
        chain(out, key, mid, standard2, F, T, "3B");
        return true;
    };
    // The order decides which route wins: two-leg routes are tried before the three-leg one, and
    // within a walk the first fitting row in key order is taken.
    return walk(S + F, item_then_standard) || walk(S, standard_then_item) || walk(S, item_between_standards)
               ? -1
               : 0;
}

void StCombineUnitConv(StunitpRow *out, const char *key, char m1, char m2, double a, double b,
                       double leg2_from_break, double leg1_to_break, const char *from, const char *to,
                       const char *stage)
{
    std::memset(out, 0, sizeof *out);
    // The full key begins with the stock key, so taking just the field's width from it picks out
    // that part.
    put_key_part(out->stock_key, key);
    put_key_part(out->from_unit, from);
    put_key_part(out->to_unit, to);
    // The result keeps the first leg's method, so a second leg is turned round when the first
    // divides. With '/' 12 and then '*' 5, the factor is 12 / 5 = 2.4 under '/': 24 / 2.4 = 10,
    // the same as 24 / 12 * 5.
    char op = m1 != '/' ? m2 : (m2 == '*' ? '/' : '*');
    out->factor = op == '/' ? a / b : a * b;
    out->method[0] = m1;
    // The from break is brought back through the first leg and the to break forward through the
    // second. A break of 3 in the middle unit after '*' 12 is 3 / 12 = 0.25 of the from unit.
    out->from_to_to_break = m1 == '*' ? leg2_from_break / a : leg2_from_break * a;
    out->to_to_from_break = m2 == '*' ? leg1_to_break * b : leg1_to_break / b;
    StunitdRec unit;
    int decimals = 0;
    if (StGetUnitDesc(from, &unit, "", nullptr, nullptr, &decimals)) {
        out->from_to_to_break = voskround(out->from_to_to_break, decimals);
        // Rounding must not turn a real break into 0, so it is raised to the smallest step: 0.004
        // at two decimals becomes 0.01. A break that was 0 stays 0, and one whose unit is unknown
        // stays unrounded.
        if (out->from_to_to_break == 0.0 && leg2_from_break != 0.0) out->from_to_to_break = power_of_ten(-decimals);
    }
    if (StGetUnitDesc(to, &unit, "", nullptr, nullptr, &decimals)) {
        out->to_to_from_break = voskround(out->to_to_from_break, decimals);
        if (out->to_to_from_break == 0.0 && leg1_to_break != 0.0) out->to_to_from_break = power_of_ten(-decimals);
    }
    const char *debug = std::getenv("DEBUG");
    if (debug && std::strcmp(debug, "Y") == 0) {
        // The trace list waits for a key of its own, so the last key is saved and put back for
        // callers that still look at it.
        const int last = *Getgotkey();
        char line1[96], line2[96];
        char out_key[STUNITP_M_KEY1_LEN + 1];
        StunitpRowKey1(out_key, out->stock_key, out->from_unit, out->to_unit, "");
        std::snprintf(line1, sizeof line1, "%.34s %s %c %-15.9f", out_key, stage, out->method[0], out->factor);
        std::snprintf(line2, sizeof line2, "%-15.9f %-15.9f", out->from_to_to_break, out->to_to_from_break);
        poplist("key, debug code, operator, factor", line1, "from_min_break, to_min_break", line2);
        *Getgotkey() = last;
    }
}

}  // extern "C"
