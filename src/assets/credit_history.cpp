// The credit-control screens' services: the controller, template, user and
// call-history windows, a customer's credit limit in the local, foreign and
// alternative currency, and the log of every change to a customer's credit
// status or limit.
#include <cstdio>
#include <cstring>
#include <string>

#include "altcurr.h"
#include "auditreport.h"
#include "cbbrowse.h"
#include "credit.h"
#include "currency_services.h"
#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filex.h"
#include "korel.h"
#include "periodunits.h"
#include "predicates.h"
#include "scopes.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"
#include "workdirrecs.h"

namespace {

using fieldtext::trimmed;

// Tries of a change-history write whose key a change of the same second
// already holds: each moves the key one second on.
constexpr int kHistoryTries = 60;

// What the template window shows.
struct TemplateScope {
    std::string controller, team;
};
// Kept at file level because the window's callbacks are handed nothing but a row: CkTemplateBrowse
// sets the scope before it opens the window, and template_shown reads it for each row it judges.
TemplateScope g_template_scope;
std::string g_call_customer;

// Fills the owner column, which is no field of the record: a template of type 'T' shows its team,
// another type its controller. The target is the 11-byte owner buffer of CkTemplateBrowse.
void template_owner(char *target, const char *row)
{
    // The row arrives as plain bytes, so it is copied into a typed record rather than read through
    // a cast pointer that may be misaligned.
    CkdeftRec rec;
    std::memcpy(&rec, row, sizeof rec);
    std::snprintf(target, 11, "%s", trimmed(rec.for_type[0] == 'T' ? rec.team : rec.controller).c_str());
}

// Row filter of the template window. The "all" team shows the whole table; otherwise a 'C' row
// must match the controller and a 'T' row the team, so an empty scope field matches only an empty
// field in the row. A blank type is hidden and other letters are shown.
int template_shown(const char *row)
{
    if (CkIsAll(g_template_scope.team.c_str())) return 1;
    CkdeftRec rec;
    std::memcpy(&rec, row, sizeof rec);
    switch (rec.for_type[0]) {
    case 'C': return trimmed(rec.controller) == g_template_scope.controller ? 1 : 0;
    case 'T': return trimmed(rec.team) == g_template_scope.team ? 1 : 0;
    case ' ':
    case '\0': return 0;
    default: return 1;
    }
}

void call_reference(char *target, const char *row)
{
    CkcallhRec rec;
    std::memcpy(&rec, row, sizeof rec);
    std::snprintf(target, 16, "%s", trimmed(rec.reference).c_str());
}

int call_of_customer(const char *row)
{
    CkcallhRec rec;
    std::memcpy(&rec, row, sizeof rec);
    return trimmed(rec.customer) == g_call_customer ? 1 : 0;
}

// The credit-control list row and its packed record: where each field of
// the one stands in the other (the row is the module programs' own layout,
// no table of the dictionary).
struct CkListField {
    int packed, width, row;
};
// The packed offsets follow on without gaps: 0 + 20 gives 20, 20 + 4 gives 24, and the last field
// ends at 216 + 2 = 218, so a packed buffer needs 218 bytes. Changing one width moves the packed
// offsets after it.
constexpr CkListField kListFields[] = {
    {0, 20, 71},   {20, 4, 91},   {24, 10, 290},  {34, 34, 300},  {68, 4, 334},   {72, 20, 95},
    {92, 20, 115}, {112, 20, 135}, {132, 20, 155}, {152, 20, 175}, {172, 10, 394}, {182, 10, 404},
    {192, 6, 235}, {198, 7, 241},  {205, 11, 259}, {216, 2, 270},
};
// Lies inside the first copied field, 11 bytes into the 20 that start at row offset 71, so it can
// be read only after that field is back in the row.
constexpr int kListCustomerAt = 82;
constexpr int kListFollowUpAt = 248;
// With 17 characters and a terminator each, the amounts take offsets 195 to 212 and 215 to 232,
// clear of the next copied field at 235.
constexpr int kListUnallocatedAt = 195, kListUnallocatedCurrencyAt = 215;
constexpr int kListAmountWidth = 17;

// Left-justified and padded to at least 20 characters: 1500 with two decimals becomes "1500.00"
// and 13 blanks.
std::string limit_text(double amount, int decimals) { return fieldtext::printed("%-20.*f", decimals, amount); }

}  // namespace

extern "C" {

// Returns 1 and writes the chosen code when the window ends with key 9; otherwise it returns 0 and
// leaves the caller's code as it was. The buffer needs four bytes, three characters and the
// terminator.
int CkControllerBrowse(char *controller)
{
    AppContextScope app("ck", "system");
    CkccontRec row{};
    fieldtext::copy(row.controller, trimmed(controller ? controller : "").c_str());
    // The columns point into row, the same buffer that is passed to browse, so row has to outlive
    // the window and also holds the picked record afterwards.
    BrFormat(1, "cc_controller", 'S', 3, 0, row.controller, 0);
    BrFormat(2, "name", 'S', 32, 0, row.name, 0);
    BrFormat(3, "login_id", 'S', 8, 0, row.login_id, 0);
    BrFormat(4, "department", 'S', 32, 0, row.department, 0);
    BrFormat(5, "team", 'S', 10, 0, row.team, 0);
    BrFormat(6, "def_template", 'S', 8, 0, row.def_template, 0);
    BrTitle(fmsg("cc_controller_browse", 0));
    const int handle = FileHandle(TABLE_CKCCONT, 1);
    if (handle < 0) return 0;
    char start[FILE_KEY_LEN + 1];
    CkccontRecKey1(start, row.controller);
    const int key = browse(6, handle, start, 4, 1, reinterpret_cast<char *>(&row), sizeof row);
    if (key != 9) return 0;
    std::snprintf(controller, 4, "%s", trimmed(row.controller).c_str());
    return 1;
}

int CkTemplateBrowse(char *template_code, const char *controller, const char *team)
{
    // Has to be set before the window opens, since the title and template_shown both read it.
    g_template_scope = {trimmed(controller ? controller : ""), trimmed(team ? team : "")};
    CkdeftRec row{};
    fieldtext::copy(row.template_code, trimmed(template_code ? template_code : "").c_str());
    char owner[11] = "";
    BrFormat(1, "def_template", 'S', 8, 0, row.template_code, 0);
    BrFormat(2, "description", 'S', 32, 0, row.description, 0);
    BrFormat(3, "for_type", 'S', 1, 0, row.for_type, 0);
    BrFormat(4, "owner", 'S', 10, 0, owner, 0);
    brfmtfld(4, template_owner);
    BrFormat(5, "from_controller", 'S', 3, 0, row.from_controller, 0);
    BrFormat(6, "to_controller", 'S', 3, 0, row.to_controller, 0);
    BrFormat(7, "from_order_cust", 'S', 8, 0, row.from_order_cust, 0);
    BrFormat(8, "to_order_cust", 'S', 8, 0, row.to_order_cust, 0);
    BrTitle(fmsg("def_template_browse", g_template_scope.controller.c_str(), g_template_scope.team.c_str(), 0));
    BrSelrec(template_shown, 0);
    const int handle = FileHandle(TABLE_CKDEFT, 1);
    if (handle < 0) return 0;
    char start[FILE_KEY_LEN + 1];
    CkdeftRecKey1(start, row.template_code);
    const int key = browse(8, handle, start, 9, 1, reinterpret_cast<char *>(&row), sizeof row);
    if (key != 9) return 0;
    std::snprintf(template_code, 9, "%s", trimmed(row.template_code).c_str());
    return 1;
}

// The window works on a copy, so the caller's record stays unchanged when BrowseUsers returns 0.
// The untyped pointer must lead to a whole UsermastRec, as that many bytes are read and written
// back.
int CkUserBrowse(void *user)
{
    UsermastRec copy;
    std::memcpy(&copy, user, sizeof copy);
    if (!BrowseUsers(&copy)) return 0;
    std::memcpy(user, &copy, sizeof copy);
    return 1;
}

// Returns -1 for a chosen call and 0 otherwise. When out is given it receives the chosen row, or
// zeros if nothing was chosen or the file gave no handle; out may be null.
int CkCallHistoryBrowse(const char *customer, CkcallhRec *out)
{
    g_call_customer = trimmed(customer ? customer : "");
    CkcallhRec row{};
    fieldtext::copy(row.customer, g_call_customer.c_str());
    char reference[16] = "";
    BrFormat(1, "Reference", 'S', 15, 0, reference, 0);
    brfmtfld(1, call_reference);
    BrFormat(2, "Call Date", 'S', 9, 0, row.call_date, 0);
    BrFormat(3, "Main Text", 'S', 41, 0, row.main_text, 0);
    BrSelrec(call_of_customer, 0);
    // The window reads from the customer's first call on and shows no other
    // customer's, however far it is scrolled.
    char low[FILE_KEY_LEN + 1], high[FILE_KEY_LEN + 1];
    CkcallhRecKey1(low, g_call_customer.c_str(), "");
    CkcallhRecKey1(high, g_call_customer.c_str(), HighChar(6));
    brrange(low, high);
    const int handle = FileHandle(TABLE_CKCALLH, 1);
    int key = 0;
    if (handle >= 0) key = browse(3, handle, low, 16, 1, reinterpret_cast<char *>(&row), sizeof row);
    if (key == 9) {
        if (out) *out = row;
        return -1;
    }
    if (out) std::memset(out, 0, sizeof *out);
    return 0;
}

// Returns -1 when the customer has a call on file, else 0. The key carries an empty reference, so
// when the exact read misses, the second read takes the key that follows. That one may belong to
// another customer, hence the compare of the codes.
int CkHasCallHistory(const char *customer, int slot)
{
    const std::string code = trimmed(customer ? customer : "");
    char k[FILE_KEY_LEN + 1];
    CkcallhRecKey1(k, code.c_str(), "");
    CkcallhRec row;
    KeepStatus keep;
    const int use = slot == 0 ? 3 : slot;
    if (FileReadRow(TABLE_CKCALLH, use, 'D', 1, k, 0, row) ||
        FileReadRow(TABLE_CKCALLH, use, 'N', 1, k, 0, row))
        return trimmed(row.customer) == code ? -1 : 0;
    return 0;
}

// Writes one history row with the old and new status and limit. Returns 1 once written, and 0 when
// the write fails for a reason other than a duplicate key or when all 60 tries meet one. Old and
// new are not compared here, so an unchanged customer is logged as well.
int CkLogCreditChange(const SlcustRec *old_customer, const SlcustX *old_extension, const SlcustRec *new_customer,
                      const SlcustX *new_extension)
{
    gettime();
    long day = datchk(Getsysdate());
    long second = TimeTextToSeconds(Getsystime());
    CkcrchghstRec row;
    std::memset(&row, 0, sizeof row);
    const std::string code = trimmed(new_customer->account, sizeof new_customer->account);
    fieldtext::copy(row.customer, code.c_str());
    fieldtext::copy(row.user_name, ch_getuser());
    fieldtext::copy(row.old_status, old_extension->credit_check_status);
    fieldtext::copy(row.new_status, new_extension->credit_check_status);
    row.old_limit = old_customer->credit_limit;
    row.new_limit = new_customer->credit_limit;
    // Two changes within one second both stay: the later one takes the next
    // free second, the key keeping its layout.
    for (int attempt = 0; attempt < kHistoryTries; ++attempt) {
        // A key pushed past midnight belongs to the next day: second 86400 becomes second 0 of day
        // + 1.
        if (second >= 86400) {
            second -= 86400;
            ++day;
        }
        fieldtext::fill(row.key_customer, code.c_str());
        // Zero-padded to five digits so that the keys sort as text in order of time: second 75 is
        // written 00075 and stands before 00120.
        const std::string day_text = fieldtext::printed("%05ld", day), second_text = fieldtext::printed("%05ld", second);
        fieldtext::fill(row.key_day, day_text.c_str());
        fieldtext::copy(row.key_second, second_text.c_str());
        if (FileWriteRow(TABLE_CKCRCHGHST, 2, row, 1)) {
            FileUnlock(TABLE_CKCRCHGHST, 2);
            return 1;
        }
        // Another error ends the call at once, since only a duplicate is cured by a new key.
        if (*Geterrcode() != DUPLICATE) return 0;
        ++second;
    }
    return 0;
}

int CkLimitDecimals(const char *currency)
{
    const std::string code = trimmed(currency ? currency : "");
    if (credit::key("SLCREDCCY") == "CUSTOMER" && !code.empty()) return CurrDecimals(code.c_str());
    return credit::key_int("LOCALDEC");
}

// Index 0 is the local currency, 1 the foreign and 2 the alternative. One of three paths runs: the
// currency routines when DA0659 is installed, a message for a special limit, or a rate read for
// the period. Texts and captions are cut at 40 characters and codes at 3.
void CkCreditLimitTexts(const SlcustRec *customer, const SlcustX *extension, char texts[3][CK_LIMIT_TEXT],
                        char captions[3][CK_LIMIT_TEXT], char codes[3][CK_LIMIT_CODE])
{
    (void)extension;
    for (int i = 0; i < 3; ++i) texts[i][0] = captions[i][0] = codes[i][0] = '\0';
    const bool held_in_customer = credit::key("SLCREDCCY") == "CUSTOMER";
    const double limit = customer->credit_limit;
    // Both start as the stored limit and a conversion replaces just one of them, so without
    // another currency, or after a failed rate look-up, the two stay equal.
    double local = limit, foreign = limit;
    const std::string currency = trimmed(customer->currency, sizeof customer->currency);
    const std::string base = credit::key("BASECURR");
    const bool other = !currency.empty() && currency != base;
    const std::string type = credit::key("SLCURRTYPE"), year = credit::key("SLYEAR"), period = credit::key("SLPERIOD");
    gettime();
    // These three values have a message each and are not treated as amounts; a conversion would
    // turn -1 into some other number and lose its meaning.
    const bool special = limit == 0 || limit == -1 || limit == -2;
    if (IsDa0659Installed() && !special) {
        if (other && CurrPrepare(base.c_str(), currency.c_str(), type.c_str(), year.c_str(), period.c_str(),
                                 Getsysdate(), "", -1, -1) == 0) {
            // The setting says which side is stored: CUSTOMER means the limit is already in the
            // customer's currency and local is derived, otherwise foreign is derived by the
            // reverse conversion.
            if (held_in_customer)
                local = CurrConvert(limit, CurrSharedConversion(), -1);
            else
                foreign = CurrConvertBack(limit, CurrSharedConversion(), -1);
        }
        fieldtext::copy(texts[0], limit_text(local, CurrDecimals("")).c_str(), 40);
        fieldtext::copy(texts[1], limit_text(foreign, CurrDecimals(currency.c_str())).c_str(), 40);
        fieldtext::copy(codes[0], base.c_str(), 3);
        fieldtext::copy(codes[1], (currency.empty() ? base : currency).c_str(), 3);
        char alt_code[4] = "";
        double alt = 0;
        // Starts from local, so it has to follow the conversion above. When it returns 0, the
        // third text and code stay empty, and so does the third caption.
        if (AltCurrencyConvert(0, trimmed(customer->account, sizeof customer->account).c_str(), local, "",
                               type.c_str(), year.c_str(), Getsysdate(), period.c_str(), -1, alt_code, &alt, -1)) {
            fieldtext::copy(texts[2], limit_text(alt, CurrDecimals(alt_code)).c_str(), 40);
            fieldtext::copy(codes[2], alt_code, 3);
        }
    } else if (special) {
        // A limit of -2 gives the message id credit_limit_-2. The same text fills all three places
        // and the codes stay empty.
        const std::string id = fieldtext::printed("credit_limit_%1.0f", limit);
        const std::string text = fmsg(id.c_str(), 0);
        for (int i = 0; i < 3; ++i) fieldtext::copy(texts[i], text.c_str(), 40);
    } else {
        CurrConversion *shared = CurrSharedConversion();
        const int local_decimals = credit::key_int("LOCALDEC");
        shared->source_decimals = shared->target_decimals = local_decimals;
        int foreign_decimals = local_decimals;
        if (other) {
            const int found = CeRateForPeriod(base.c_str(), year.c_str(), currency.c_str(), type.c_str(),
                                              period.c_str(), Getsysdate(), "");
            Seterrcode(found);
            if (found < 0) {
                fpopmsg("currency_invalid", currency.c_str());
            } else {
                PeriodRateRec *rate = CurrPeriodRate();
                // A zero rate counts as 1, which avoids a division by zero. The change is made in
                // the record CurrPeriodRate points to, not in a copy.
                if (rate->rate == 0) rate->rate = 1;
                foreign_decimals = rate->decimals;
                // The operator tells how foreign becomes local. With '*' and rate 2, a limit of
                // 100 held in the customer's currency gives local 200, and one held locally gives
                // foreign 50; with another operator the results are 50 and 200.
                if (rate->oper[0] == '*') {
                    if (held_in_customer) local = foreign * rate->rate;
                    else foreign = local / rate->rate;
                } else {
                    if (held_in_customer) local = foreign / rate->rate;
                    else foreign = local * rate->rate;
                }
            }
        }
        fieldtext::copy(texts[0], limit_text(local, local_decimals).c_str(), 40);
        fieldtext::copy(texts[1], limit_text(foreign, foreign_decimals).c_str(), 40);
        fieldtext::copy(codes[0], base.c_str(), 3);
        fieldtext::copy(codes[1], (currency.empty() ? base : currency).c_str(), 3);
    }
    static const char *const caption_ids[3] = {"cr_limit_loc_text", "cr_limit_for_text", "cr_limit_alt_text"};
    for (int i = 0; i < 3; ++i)
        if (texts[i][0]) fieldtext::copy(captions[i], fmsg(caption_ids[i], 0), 40);
}

void CkPackListRow(char *packed, const char *row)
{
    for (const CkListField &f : kListFields) std::memcpy(packed + f.packed, row + f.row, f.width);
}

// Copies the packed fields back, then looks up the follow-up and the two unallocated totals, which
// the packed record does not carry. If the customer cannot be read, those places keep what the
// caller's row held.
void CkUnpackListRow(char *row, const char *packed)
{
    for (const CkListField &f : kListFields) std::memcpy(row + f.row, packed + f.packed, f.width);
    char code[9];
    fieldtext::copy(code, row + kListCustomerAt, 8);
    SlcustRec customer;
    SlcustX extension;
    KeepStatus keep;
    SelectExtensions(TABLE_SLCUST, -1);
    char k[FILE_KEY_LEN + 1];
    SlcustRecKey1(k, trimmed(code).c_str());
    std::memset(&customer, 0, sizeof customer);
    std::memset(&extension, 0, sizeof extension);
    if (!FileReadX(TABLE_SLCUST, 1, -1, 'D', 1, k, 0, &customer, &extension, 0, sizeof customer, sizeof extension))
        return;
    std::memcpy(row + kListFollowUpAt, extension.follow_up, sizeof extension.follow_up);
    double unallocated = 0, unallocated_currency = 0;
    UnallocatedTotals(trimmed(code).c_str(), "", &unallocated, &unallocated_currency);
    const std::string currency = trimmed(customer.currency, sizeof customer.currency);
    // Right-justified in 17 characters; the size is one more because snprintf also writes a
    // terminator into the byte after the amount.
    std::snprintf(row + kListUnallocatedAt, kListAmountWidth + 1, "%*.*f", kListAmountWidth, CurrDecimals(""),
                  unallocated);
    std::snprintf(row + kListUnallocatedCurrencyAt, kListAmountWidth + 1, "%*.*f", kListAmountWidth,
                  CurrDecimals(currency.c_str()), unallocated_currency);
}

}  // extern "C"
