// Conversion of amounts between currencies with a prepared conversion record,
// rate texts and value formats, and the preparation of the shared record from
// the currency, pair and rate tables or from rates the caller gives.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cerecs.h"
#include "currency.h"
#include "cwin.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "general.h"
#include "korel.h"
#include "syskeys.h"
#include "tables.h"

// Converts amounts through a record of one or two legs, each a rate with '*' or '/'; the second
// leg applies when its rate is not 0. A preparation opens the company's tables if a company is
// given, builds the record in a local, copies it to the one shared record or writes a fallback
// there, and then reports the reason and closes the tables. The conversion, display and form
// functions work on whatever record the caller passes, so they also serve records that are not the
// shared one. Each new preparation overwrites the shared record.
static_assert(sizeof(CurrConversion) == 135, "conversion record is packed");

namespace {

// Opened for a company only while IsDa0848Active answers yes; closing goes through the list in
// either case.
constexpr int kNewTables[] = {TABLE_CECUCOD, TABLE_CECUTYP, TABLE_CECUOP, TABLE_CECUPAI};

CurrConversion g_shared{};

using fieldtext::blank;
using fieldtext::copy;

bool is_operator(char c) { return c == '*' || c == '/'; }

int local_decimals() { return std::atoi(GetSysKey("LOCALDEC", "00")); }
int stock_value_decimals() { return std::atoi(GetSysKey("STVALDEC", "00")); }

// Anything but '*' turns into '*', so the argument should already be a valid operator.
char inverted(char op) { return op == '*' ? '/' : '*'; }


// Only a FileRead answer of 1 counts as read. The key goes in through a local buffer, and found
// receives that buffer's content after the read, and only on success.
bool read_row(int file, char mode, int index, const std::string &key, void *record, std::string *found = nullptr)
{
    char k[FILE_KEY_LEN + 1];
    std::snprintf(k, sizeof k, "%s", key.c_str());
    bool ok = FileRead(file, 1, mode, index, k, 0, record, 0) == 1;
    if (ok && found) *found = k;
    return ok;
}

// ---- preparation ----

struct RateHeader {
    // The header row and pair data of one leg. reverse is set when the row is stored with the two
    // currencies the other way round from how they were asked for; build then has to turn the
    // operator.
    CencurRow rec{};
    CePairInfo info{};
    bool reverse = false;
};

// A rate year as its two key characters.
std::string year_text(int year)
{
    // Padded to two digits because the year is part of a fixed-width key: 5 becomes "05", and a
    // missing year, read as 0, becomes "00".
    char text[16];
    std::snprintf(text, sizeof text, "%02d", year);
    return text;
}

// The cross counts from its own date on: a cross date equal to day is in force, a later one is
// not.
bool cross_in_force(const CePairInfo &info, int day)
{
    return !blank(info.cross_currency) && info.cross_date <= day;
}

// Before its start date a fixed indicator reads as "N"; on the date itself the stored indicator
// already holds.
const char *fixed_in_force(const CePairInfo &info, int day)
{
    return info.fixed_date > day ? "N" : info.fixed_indicator;
}

// Fills only what comes from the pair row; build sets the rate and operator itself. Leg 1 is the
// direct pair, or source to cross when a cross is in force.
void fill_leg1(CurrConversion &r, const CePairInfo &info, int day)
{
    r.significant_digits1 = info.significant_digits;
    copy(r.fixed_indicator1, sizeof r.fixed_indicator1, fixed_in_force(info, day));
    copy(r.sub_denomination1, sizeof r.sub_denomination1, info.sub_denomination);
}

// Counterpart of fill_leg1 for the cross to target leg, so it is called only when a cross is in
// force.
void fill_leg2(CurrConversion &r, const CePairInfo &info, int day)
{
    r.significant_digits2 = info.significant_digits;
    copy(r.fixed_indicator2, sizeof r.fixed_indicator2, fixed_in_force(info, day));
    copy(r.sub_denomination2, sizeof r.sub_denomination2, info.sub_denomination);
}

// Rates exist for the header key (first, year, second, type) in the rate table.
bool rates_exist(const char *first, const char *second, const char *type, int year)
{
    char header_key[CENCUR_M_KEY1_LEN + 1];
    const std::string key10 = CencurRowKey1(header_key, first, year_text(year).c_str(), second, type);
    CerateRec row;
    if (read_row(TABLE_CERATE, 'D', 1, key10, &row)) return true;
    // The second read can land on a row of another header, so its key must still begin with the
    // same 10 characters. This finds rows whose key goes on with a date or period after the
    // header.
    return read_row(TABLE_CERATE, 'N', 1, key10, &row) && std::strncmp(row.rate_key, key10.c_str(), 10) == 0;
}

bool read_op_row(const char *first, const char *second, CecuopRec *row)
{
    char k[CECUOP_M_KEY1_LEN + 1];
    return read_row(TABLE_CECUOP, 'D', 1, CecuopRowKey1(k, first, second), row);
}

// Chooses the direction in which the pair is stored. The asked order wins if it has rates or is
// the only row; otherwise the reverse row is taken. Example: with rows for both A/B and B/A but
// rates only under B/A, asking for A, B gives the B/A row, and the caller sees from its currencies
// that it is reversed.
bool find_pair_operator_row(const char *first, const char *second, const char *type, int year, CecuopRec *row)
{
    CecuopRec reverse;
    if (read_op_row(first, second, row)) {
        if (rates_exist(first, second, type, year) || !read_op_row(second, first, &reverse)) return true;
        *row = reverse;
        return true;
    }
    return read_op_row(second, first, row);
}

// Finds the header for first and second in either order. reason goes in as the code for a missing
// header (3 direct, 5 source to cross, 7 cross to target) and is changed in place when a more
// exact cause is known, so the caller returns it as it stands after a false answer.
bool find_rate_header(const char *first, const char *second, const char *type, int year, int day,
                      int &reason, RateHeader &h)
{
    if (!IsDa0848Active()) {
        const std::string yy = year_text(year);
        char key[CENCUR_M_KEY1_LEN + 1];
        // The asked order is tried first, so it wins when both orders are stored. A miss on both
        // leaves reason unchanged.
        if (ReadCencurWithPairInfo(CencurRowKey1(key, first, yy.c_str(), second, type), 1, &h.rec, &h.info)) {
            h.reverse = false;
            return true;
        }
        if (ReadCencurWithPairInfo(CencurRowKey1(key, second, yy.c_str(), first, type), 1, &h.rec, &h.info)) {
            h.reverse = true;
            return true;
        }
        return false;
    }
    CecutypRec type_row;
    char tk[CECUTYP_M_KEY1_LEN + 1];
    CecutypRecKey1(tk, type);
    if (!read_row(TABLE_CECUTYP, 'D', 1, tk, &type_row)) {
        reason = 9;
        return false;
    }
    CePairInfo pair;
    if (!ReadPairInfo(first, second, &pair)) {
        // Adding to the incoming code keeps the leg apart: 3, 5 and 7 become 10, 12 and 14 for a
        // missing pair, and with the 8 added further down 11, 13 and 15 for a missing operator
        // row. These are indexes into kReasons.
        reason += 7;
        return false;
    }
    // There is no ready header row on this path, so one is put together from the type, pair and
    // operator rows. Clearing it first keeps unset fields at zero.
    std::memset(&h.rec, 0, sizeof h.rec);
    h.info = pair;
    h.reverse = false;
    copy(h.rec.type_description, sizeof h.rec.type_description, type_row.description);
    copy(h.rec.frequency, sizeof h.rec.frequency, type_row.frequency);
    // Only the direct lookup comes in with 3. A leg lookup comes in with 5 or 7 and so needs an
    // operator row even if its own pair has a cross; crosses are not followed a second time.
    if (reason == 3 && cross_in_force(pair, day)) {
        // The cross legs follow; this header only carries the cross currency.
        CencurSetKey(&h.rec, first, year_text(year).c_str(), second, type);
        return true;
    }
    CecuopRec op;
    if (!find_pair_operator_row(first, second, type, year, &op)) {
        reason += 8;
        return false;
    }
    // The key takes the currencies in the order of the row found, not the order asked, because
    // read_exchange_rate builds the rate key from it.
    h.reverse = _scomp(op.first_currency, first) != 0;
    CencurSetKey(&h.rec, op.first_currency, year_text(year).c_str(), op.second_currency, type);
    copy(h.rec.currconv, sizeof h.rec.currconv, op.currconv);
    return true;
}

// Reads the rate for exactly this date or period, and failing that an earlier one. oper gets the
// operator as stored, without regard to h.reverse. On a false answer *rate is untouched, but oper
// may already be set.
bool read_exchange_rate(const RateHeader &h, const char *period, int day, double *rate, char *oper)
{
    const char freq = h.rec.frequency[0];
    char date_part[16] = "", period_part[3] = "";
    // Frequency 'S' keys rates by date and 'P' by period. The unused part stays blank but keeps
    // its width, so the key is always header, 8 characters, 2 characters.
    if (freq == 'S') std::snprintf(date_part, sizeof date_part, "%8d", day);
    if (freq == 'P') std::snprintf(period_part, sizeof period_part, "%.2s", period ? period : "");
    char key[FILE_KEY_LEN + 1];
    char header_key[CENCUR_M_KEY1_LEN + 1];
    CencurRowKey1(header_key, h.rec.first_currency, h.rec.rate_year, h.rec.second_currency, h.rec.currency_type);
    std::snprintf(key, sizeof key, "%s%-8.8s%-2.2s", header_key, date_part, period_part);
    oper[0] = h.rec.currconv[0];
    oper[1] = '\0';
    CerateRec row;
    if (read_row(TABLE_CERATE, 'D', 1, key, &row)) {
        // A stored 0 is found; the conversion takes it as one to one.
        *rate = row.rate;
        return true;
    }
    // Other frequencies have one rate per header, with no earlier date or period to look back to.
    if (freq != 'S' && freq != 'P') return false;
    int handle = FileHandle(TABLE_CERATE, 1);
    if (handle < 0) return false;
    PeriodRateRec *shared = CurrPeriodRate();
    // RateLookBack leaves its rate in the shared period record. The old value is saved and put
    // back, also when nothing is found, so that other users of that record see no change.
    const double saved = shared->rate;
    char year[3] = "";
    int found = RateLookBack(key, freq, handle, year);
    double earlier = shared->rate;
    shared->rate = saved;
    if (found == -1) return false;
    // On this path the operator belongs to the currency pair and not to a year, so the one from
    // the header still holds.
    if (IsDa0848Active()) {
        *rate = earlier;
        return true;
    }
    // The header of the year the earlier rate was found in.
    CencurRowKey1(header_key, h.rec.first_currency, year, h.rec.second_currency, h.rec.currency_type);
    CencurRow header;
    CePairInfo info;
    if (!ReadCencurWithPairInfo(header_key, 1, &header, &info)) return false;
    // The operator can differ between years, so it must come from the same year as the rate;
    // otherwise an earlier rate could be multiplied where it should divide.
    oper[0] = header.currconv[0];
    *rate = earlier;
    return true;
}

// Opens the tables that find_rate_header will read on its current path, plus the rate table that
// both paths share. The lookup company stays set until close_company_tables resets it, so the two
// calls belong together.
void open_company_tables(const char *company)
{
    if (IsDa0848Active()) {
        for (int f : kNewTables) FileOpenCompany(company, f, 1, 0);
    } else {
        FileOpenCompany(company, TABLE_CENCUR, 1, 0);
        FileOpenCompany(company, TABLE_CENCURE, 1, 0);
        FileOpenCompany(company, TABLE_CENCURE, 2, 0);
    }
    FileOpenCompany(company, TABLE_CERATE, 1, 0);
    CurrSetLookupCompany(company);
}

void close_company_tables()
{
    for (int f : kNewTables) FileClose(f, 1);
    FileClose(TABLE_CENCUR, 1);
    FileClose(TABLE_CENCURE, 1);
    FileClose(TABLE_CENCURE, 2);
    FileClose(TABLE_CERATE, 1);
    CurrSetLookupCompany(nullptr);
}

// Leaves a record that can still be used after a failed build: the caller's own rates if given,
// otherwise one to one. op1 may be null only when given is false. The clearing also empties the
// failure text, so this must run before report_outcome.
void write_fallback(const char *target, const char *source, bool given, double rate1, const char *op1,
                    double rate2, const char *op2)
{
    CurrConversion &r = g_shared;
    std::memset(&r, 0, sizeof r);
    std::snprintf(r.target_currency, sizeof r.target_currency, "%.3s", target ? target : "");
    std::snprintf(r.source_currency, sizeof r.source_currency, "%.3s", source ? source : "");
    if (given) {
        r.exchange_rate1 = rate1;
        std::snprintf(r.operator1, sizeof r.operator1, "%.1s", op1);
        r.exchange_rate2 = rate2;
        std::snprintf(r.operator2, sizeof r.operator2, "%.1s", op2 ? op2 : "");
    } else {
        r.exchange_rate1 = 1.0;
        copy(r.operator1, sizeof r.operator1, "*");
    }
    // The currencies may be the very thing that was not found, so both sides take the local number
    // of decimals.
    r.target_decimals = r.source_decimals = local_decimals();
    copy(r.fixed_indicator1, sizeof r.fixed_indicator1, "N");
    copy(r.sub_denomination1, sizeof r.sub_denomination1, "N");
    // A second rate of 0 means there is no second leg, and its indicators then stay empty.
    if (r.exchange_rate2 != 0.0) {
        copy(r.fixed_indicator2, sizeof r.fixed_indicator2, "N");
        copy(r.sub_denomination2, sizeof r.sub_denomination2, "N");
    }
}

// Message ids for one failure reason, and which currencies or type fill the message's first two
// places.
struct ReasonMessage {
    const char *table_id;    // preparation from the rate tables
    const char *given_id;    // preparation with given rates
    char first, second;      // 'T' target, 'S' source, 'X' cross, 'Y' type, ' ' none
};

// Indexed by the reason code, so the order must follow the numbers build returns. Entry 0 is
// success and is never looked up.
const ReasonMessage kReasons[16] = {
    {nullptr, nullptr, ' ', ' '},
    {"no_curr_target", "no_curr_target", 'T', ' '},
    {"no_curr_source", "no_curr_source", 'S', ' '},
    {"no_curr_source_targ", "no_curr_source_targ2", 'S', 'T'},
    {"no_rate_source_targ", "no_rate_source_targ", 'S', 'T'},
    {"no_curr_source_cross", "no_curr_source_cros2", 'S', 'X'},
    {"no_rate_source_cross", "no_rate_source_cross", 'S', 'X'},
    {"no_curr_cross_target", "no_curr_cross_targ2", 'X', 'T'},
    {"no_rate_cross_target", "no_rate_cross_target", 'X', 'T'},
    {"no_curr_type", "no_curr_type", 'Y', ' '},
    {"no_pair_source_target", "no_pair_source_target", 'S', 'T'},
    {"no_op_source_target", "no_op_source_target", 'S', 'T'},
    {"no_pair_source_cross", "no_pair_source_cross", 'S', 'X'},
    {"no_op_source_cross", "no_op_source_cross", 'S', 'X'},
    {"no_pair_cross_target", "no_pair_cross_target", 'X', 'T'},
    {"no_op_cross_target", "no_op_cross_target", 'X', 'T'},
};

// What the report needs after build has returned. The pointers belong to the caller and may be
// null; cross is filled by build once it is known.
struct Context {
    const char *target, *source, *type, *year, *company;
    char cross[4] = "";
    int report = 0, log = 0;
    bool from_tables = false;
};

// Turns null into an empty text, so the message functions get a usable string for each place.
const char *argument(const Context &c, char which)
{
    switch (which) {
    case 'T': return c.target ? c.target : "";
    case 'S': return c.source ? c.source : "";
    case 'X': return c.cross;
    case 'Y': return c.type ? c.type : "";
    default: return "";
    }
}

// Last step of each preparation, after the shared record has been written. It repairs a zero rate,
// stores and shows the failure, closes the tables and hands the reason back unchanged.
int report_outcome(int reason, const Context &c)
{
    CurrConversion &r = g_shared;
    // Also reached on success, when the table holds a rate of 0. The rate becomes 1 and a valid
    // operator is kept: 0 with '/' turns into 1 with '/'.
    if (r.exchange_rate1 == 0.0) {
        r.exchange_rate1 = 1.0;
        if (!is_operator(r.operator1[0])) copy(r.operator1, sizeof r.operator1, "*");
    }
    if (reason > 0 && reason < 16) {
        const ReasonMessage &m = kReasons[reason];
        const char *id = c.from_tables ? m.table_id : m.given_id;
        const char *a1 = argument(c, m.first), *a2 = argument(c, m.second);
        const char *a3 = c.from_tables ? (c.type ? c.type : "") : nullptr;
        const char *a4 = c.from_tables ? (c.year ? c.year : "") : nullptr;
        // Only table preparations have a type and year to name, so their messages take two more
        // arguments.
        std::string text = c.from_tables ? fmsg(id, a1, a2, a3, a4, 0) : fmsg(id, a1, a2, 0);
        copy(r.failure_text, sizeof r.failure_text, text.c_str());
        if (c.report) {
            if (c.from_tables) fpopmsg(id, a1, a2, a3, a4);
            else fpopmsg(id, a1, a2);
        }
        if (c.log) {
            printlog(fmsg("currency_conv_error", 0));
            printlog(text.c_str());
        }
    }
    // Same condition as the opening in CurrBuildConversion, so tables are closed here only if that
    // call opened them.
    if (!blank(c.company)) close_company_tables();
    return reason;
}

// The body of a preparation: fills r, answers 0 or the failure reason.
int build(CurrConversion &r, Context &c, const char *period, double rate1, const char *op1, double rate2,
          const char *op2, int day)
{
    const char *T = c.target ? c.target : "";
    const char *S = c.source ? c.source : "";
    // The target is checked before the source, so when both are unknown the answer is 1.
    if (!IsCurrencyCached(T)) return 1;
    r.target_decimals = CurrDecimals(T);
    // Equal currencies need no table and ignore any rates given: the result is one to one and
    // marked fixed.
    if (_scomp(T, S) == 0) {
        r.source_decimals = r.target_decimals;
        r.exchange_rate1 = 1.0;
        copy(r.operator1, sizeof r.operator1, "*");
        r.significant_digits1 = 1;
        copy(r.fixed_indicator1, sizeof r.fixed_indicator1, "Y");
        copy(r.sub_denomination1, sizeof r.sub_denomination1, "Y");
        return 0;
    }
    if (!IsCurrencyCached(S)) return 2;
    r.source_decimals = CurrDecimals(S);
    const bool new_tables = IsDa0848Active() != 0;

    // With given rates the tables supply only digits, indicators and the cross currency. If a
    // cross is in force, rate1 must be source to cross and rate2 cross to target.
    if (op1) {
        r.exchange_rate1 = rate1;
        std::snprintf(r.operator1, sizeof r.operator1, "%.1s", op1);
        r.exchange_rate2 = rate2;
        std::snprintf(r.operator2, sizeof r.operator2, "%.1s", op2 ? op2 : "");
        CePairInfo pair;
        // The same gap has two codes: the pair table codes 10, 12 and 14 when the new tables are
        // active, otherwise the general currency codes 3, 5 and 7.
        if (!ReadPairInfo(T, S, &pair)) return new_tables ? 10 : 3;
        if (!cross_in_force(pair, day)) {
            fill_leg1(r, pair, day);
            return 0;
        }
        std::snprintf(c.cross, sizeof c.cross, "%.3s", pair.cross_currency);
        copy(r.cross_currency, sizeof r.cross_currency, c.cross);
        CePairInfo leg;
        if (!ReadPairInfo(c.cross, S, &leg)) return new_tables ? 12 : 5;
        fill_leg1(r, leg, day);
        if (!ReadPairInfo(c.cross, T, &leg)) return new_tables ? 14 : 7;
        fill_leg2(r, leg, day);
        return 0;
    }

    const int year = std::atoi(c.year ? c.year : "");
    int reason = 3;
    RateHeader h;
    if (!find_rate_header(T, S, c.type, year, day, reason, h)) return reason;
    if (!cross_in_force(h.info, day)) {
        char oper[2];
        // Rates through aligned copies: the conversion record is packed.
        double rate = 0;
        if (!read_exchange_rate(h, period, day, &rate, oper)) return 4;
        r.exchange_rate1 = rate;
        // A header stored as (target, source) has an operator that turns source into target. Found
        // the other way round, '*' 2 must be applied as '/' 2.
        r.operator1[0] = h.reverse ? inverted(oper[0]) : oper[0];
        r.operator1[1] = '\0';
        fill_leg1(r, h.info, day);
        return 0;
    }
    std::snprintf(c.cross, sizeof c.cross, "%.3s", h.info.cross_currency);
    copy(r.cross_currency, sizeof r.cross_currency, c.cross);

    reason = 5;
    RateHeader leg1;
    // Source to cross: the cross takes the place of the target, so the operator is handled as for
    // a direct pair.
    if (!find_rate_header(c.cross, S, c.type, year, day, reason, leg1)) return reason;
    char oper[2];
    double rate = 0;
    if (!read_exchange_rate(leg1, period, day, &rate, oper)) return 6;
    r.exchange_rate1 = rate;
    r.operator1[0] = leg1.reverse ? inverted(oper[0]) : oper[0];
    r.operator1[1] = '\0';
    fill_leg1(r, leg1.info, day);

    reason = 7;
    RateHeader leg2;
    // The cross is again asked as first currency, though this leg ends in the target. Example: a
    // row (cross, target) with '*' 0.5 makes 0.5 cross out of 1 target, so the leg becomes '/' 0.5
    // and 10 cross give 20 target.
    if (!find_rate_header(c.cross, T, c.type, year, day, reason, leg2)) return reason;
    if (!read_exchange_rate(leg2, period, day, &rate, oper)) return 8;
    r.exchange_rate2 = rate;
    // Stored for (cross, target) it converts target into cross: turn it round.
    r.operator2[0] = leg2.reverse ? oper[0] : inverted(oper[0]);
    r.operator2[1] = '\0';
    fill_leg2(r, leg2.info, day);
    return 0;
}

// Counts digits from the first one that is not 0, skipping signs and separators; later zeros count
// too. "0.01230" gives 4.
int count_significant_digits(const char *text)
{
    int count = 0;
    bool started = false;
    for (const char *p = text; *p; ++p) {
        if (*p < '0' || *p > '9') continue;
        if (*p != '0') started = true;
        if (started) ++count;
    }
    return count;
}

void put_text(const std::string &field, const char *value)
{
    putfield("", field.c_str(), value);
}

// The rate, operator and fixed indicator of leg n of a conversion on its form.
void put_leg(const std::string &n, const char *rate, const char *op, const char *fixed)
{
    put_text("exchange_rate" + n, rate);
    put_text("operator" + n, op);
    put_text("fixed_indicator" + n, fixed);
}

}  // namespace

extern "C" {

// The pointer stays the same for the whole run, but its content changes with each preparation.
// Copy the record if it has to outlast the next one.
CurrConversion *CurrSharedConversion(void) { return &g_shared; }

// ---- conversion ----

int CurrRoundDecimals(int mode, int decimals)
{
    // A mode of 0 or more is itself the number of decimals; the negative ones select a rule. -1
    // uses the currency's decimals, -2 the stock value decimals, and -3 and -4 let a system key
    // choose between the two. Any other value gives -1, which callers take as no rounding.
    if (mode >= 0) return mode;
    switch (mode) {
    case -1: return decimals;
    case -2: return stock_value_decimals();
    case -3: return IsSysKeyYes("OPCURECDEC", "00") ? decimals : stock_value_decimals();
    case -4: return IsSysKeyYes("POCURECDEC", "00") ? decimals : stock_value_decimals();
    default: return -1;
    }
}

double CurrConvert(double amount, CurrConversion *conv, int mode)
{
    // This changes the caller's record, so a rate of 0 reads as 1 from here on.
    if (conv->exchange_rate1 == 0.0) conv->exchange_rate1 = 1.0;
    // An incomplete record gives 0.0, which a caller cannot tell from a converted amount of zero.
    // The test is written as not greater than 0 so that a rate that is not a number fails as well.
    if (blank(conv->target_currency) || conv->target_decimals < 0 || blank(conv->source_currency) ||
        conv->source_decimals < 0 || !(conv->exchange_rate1 > 0.0) || !is_operator(conv->operator1[0]) ||
        conv->exchange_rate2 < 0.0 || (conv->exchange_rate2 > 0.0 && !is_operator(conv->operator2[0])))
        return 0.0;
    double y = conv->operator1[0] == '*' ? amount * conv->exchange_rate1 : amount / conv->exchange_rate1;
    if (conv->exchange_rate2 != 0.0)
        y = conv->operator2[0] == '*' ? y * conv->exchange_rate2 : y / conv->exchange_rate2;
    // Rounding happens once, after both legs; the amount in the cross currency is not rounded.
    // Example: 100 with '*' 1.5 and '/' 4 goes through 150 to 37.5.
    int d = CurrRoundDecimals(mode, conv->target_decimals);
    return d >= 0 ? voskround(y, d) : y;
}

// Works on a copy with currencies and decimals swapped and operators inverted, so the caller's
// record stays as it is. The legs keep their places, since the order of multiplying and dividing
// does not matter here. With '*' 2, 200 goes back to 100, and mode -1 rounds to the source
// currency's decimals.
double CurrConvertBack(double amount, const CurrConversion *conv, int mode)
{
    CurrConversion copy = *conv;
    std::memcpy(copy.target_currency, conv->source_currency, sizeof copy.target_currency);
    std::memcpy(copy.source_currency, conv->target_currency, sizeof copy.source_currency);
    copy.target_decimals = conv->source_decimals;
    copy.source_decimals = conv->target_decimals;
    copy.operator1[0] = inverted(conv->operator1[0]);
    if (conv->exchange_rate2 != 0.0) copy.operator2[0] = inverted(conv->operator2[0]);
    return CurrConvert(amount, &copy, mode);
}

double CurrConvertRunningTotal(double amount, double *total, double *converted, double rate, char oper,
                               int decimals, CurrConversion *conv, int back, int mode)
{
    const double old = *converted;
    *total += amount;
    double now;
    // conv, back and mode count only in this case; otherwise rate, oper and decimals decide and
    // conv is not read.
    if (IsDa0659Installed()) now = back ? CurrConvertBack(*total, conv, mode) : CurrConvert(*total, conv, mode);
    else now = oper == '/' ? voskround(*total / rate, decimals) : voskround(*total * rate, decimals);
    *converted = now;
    return now - old;
}

// Folds two legs into one rate, to be used with the pair's own operator. Example: '*' 3 and '/' 2
// give 1.5 if the pair operator is '*', and 0.666666667 if it is '/'. A single leg's rate comes
// back unrounded.
double CurrEffectiveRate(const CurrConversion *conv)
{
    if (conv->exchange_rate2 == 0.0) return conv->exchange_rate1;
    const char p = CurrPairOperator(conv->target_currency, conv->source_currency)[0];
    const double r1 = conv->exchange_rate1, r2 = conv->exchange_rate2;
    double r;
    if (conv->operator1[0] == conv->operator2[0]) r = p == conv->operator1[0] ? r1 * r2 : 1.0 / (r1 * r2);
    else r = p == conv->operator1[0] ? r1 / r2 : r2 / r1;
    return voskround(r, 9);
}

// Belongs with CurrEffectiveRate: both take the same branch, so rate and operator fit together.
// For a single leg the pointer leads into conv and lives no longer than it does.
const char *CurrEffectiveOperator(const CurrConversion *conv)
{
    if (conv->exchange_rate2 == 0.0) return conv->operator1;
    return CurrPairOperator(conv->target_currency, conv->source_currency);
}

// A conversion through a cross is fixed only if both legs are.
const char *CurrConversionFixedFlag(const CurrConversion *conv)
{
    if (blank(conv->cross_currency)) return conv->fixed_indicator1;
    return conv->fixed_indicator1[0] == 'Y' && conv->fixed_indicator2[0] == 'Y' ? "Y" : "N";
}

// Which rate a user sees: 1 leg 1, 2 leg 2, 0 the effective rate.
static int display_leg(const CurrConversion *conv)
{
    // If just one of two legs is fixed, the other one is shown. If both or neither are, no single
    // leg stands out and the combined rate is shown.
    if (conv->exchange_rate2 == 0.0) return 1;
    const bool fixed1 = conv->fixed_indicator1[0] == 'Y', fixed2 = conv->fixed_indicator2[0] == 'Y';
    if (!fixed1 && fixed2) return 1;
    if (fixed1 && !fixed2) return 2;
    return 0;
}

// The rate, operator and digits for display each go through display_leg, so they always describe
// the same leg.
double CurrDisplayRate(const CurrConversion *conv)
{
    switch (display_leg(conv)) {
    case 1: return conv->exchange_rate1;
    case 2: return conv->exchange_rate2;
    default: return CurrEffectiveRate(conv);
    }
}

const char *CurrDisplayOperator(const CurrConversion *conv)
{
    switch (display_leg(conv)) {
    case 1: return conv->operator1;
    case 2: return conv->operator2;
    default: return CurrEffectiveOperator(conv);
    }
}

// The combined rate has no digit count of its own; 0 makes FormatRateText leave the text uncut.
int CurrDisplayRateDigits(const CurrConversion *conv)
{
    switch (display_leg(conv)) {
    case 1: return conv->significant_digits1;
    case 2: return conv->significant_digits2;
    default: return 0;
    }
}

// The result is a static buffer that the next call overwrites.
const char *CurrDisplayRateText(const CurrConversion *conv)
{
    static char text[32];
    FormatRateText(text, CurrDisplayRate(conv), CurrDisplayRateDigits(conv));
    return text;
}

void FormatRateText(char *text, double rate, int digits)
{
    std::snprintf(text, 32, "%-20.*f", 9, rate);
    if (digits == 0) return;
    const bool zero = rate == 0.0;
    int count = 0;
    bool started = false;
    for (char *p = text; *p; ++p) {
        if (*p < '0' || *p > '9') continue;
        // A zero rate has no leading significant digit, so its zeros count from the start: 3
        // digits give "0.00".
        if (*p != '0' || zero) started = true;
        if (started && ++count == digits) {
            p[1] = '\0';
            return;
        }
    }
}

// Answers 0 if the text is accepted, 1 if it is not a number, 2 for a zero that is not allowed and
// 3 for a wrong number of digits. *rate is written only on 0, so the caller's old value survives a
// refusal.
int CheckRateText(const char *text, double *rate, int digits, int report, int blank_ok)
{
    const int saved = *Geterrcode();
    double value = 0.0;
    int result = 0;
    const char *id = nullptr;
    if (numchk(text, &value, 9) < 0) {
        result = 1;
        id = "invalid_rate";
    } else if (value == 0.0) {
        if (!blank_ok) {
            result = 2;
            id = "enter_rate";
        }
    } else if (digits != 0) {
        const int count = count_significant_digits(text);
        // With digits 6, "1.9558" has 5 and passes only when korel_clauto_enabled allows fewer;
        // otherwise the count must match exactly.
        const bool ok = korel_clauto_enabled() ? count <= digits : count == digits;
        if (!ok) {
            result = 3;
            id = "wrong_rate_digits";
        }
    }
    if (result != 0 && report) {
        if (result == 3) {
            char expected[24];
            std::snprintf(expected, sizeof expected, "%ld", (long)digits);
            fpopmsg(id, expected);
        } else {
            fpopmsg(id);
        }
    }
    // Put back after the messages, so that neither the check nor its popup changes the error code
    // the caller sees.
    Seterrcode(saved);
    if (result == 0) *rate = value;
    return result;
}

int CurrDecimalsForMode(const char *currency, int mode)
{
    return CurrRoundDecimals(mode, CurrDecimals(currency));
}

// Gives a printf format such as "%20.2f" for 2 decimals, or 9 decimals when the mode asks for no
// rounding. The buffer is static, so a second call replaces the first result.
const char *CurrValueFormat(const char *currency, int mode)
{
    static char format[24];
    const int d = CurrDecimalsForMode(currency, mode);
    std::snprintf(format, sizeof format, "%%20.%df", d < 0 ? 9 : d);
    return format;
}

// Picture counterpart of CurrValueFormat, likewise in a static buffer. Without rounding the number
// of decimals is left out.
const char *CurrValuePicture(const char *currency, int mode)
{
    static char picture[24];
    const int d = CurrDecimalsForMode(currency, mode);
    if (d < 0) std::snprintf(picture, sizeof picture, "N20.");
    else std::snprintf(picture, sizeof picture, "N20.%d", d);
    return picture;
}

// ---- preparation ----

int CurrBuildConversion(const char *target, const char *source, const char *type, const char *year,
                        const char *period, double rate1, const char *op1, double rate2, const char *op2,
                        const char *date, const char *company, int report, int log)
{
    const int day = datchk(date ? date : "");
    Context c;
    c.target = target;
    c.source = source;
    c.type = type;
    c.year = year;
    c.company = company;
    c.report = report;
    c.log = log;
    // A null op1 is the only sign that rates come from the tables; an empty operator still means
    // given rates.
    c.from_tables = op1 == nullptr;
    if (!blank(company)) open_company_tables(company);

    // Built in a local, so that a build which stops halfway never leaves a partly filled shared
    // record.
    CurrConversion r;
    std::memset(&r, 0, sizeof r);
    fieldtext::pad(r.target_currency, target);
    fieldtext::pad(r.source_currency, source);
    const int reason = build(r, c, period, rate1, op1, rate2, op2, day);
    if (reason == 0) g_shared = r;
    else write_fallback(target, source, op1 != nullptr, rate1, op1, rate2, op2);
    return report_outcome(reason, c);
}

int CurrPrepare(const char *target, const char *source, const char *type, const char *year,
                const char *period, const char *date, const char *company, int report, int log)
{
    char use_year[3];
    std::snprintf(use_year, sizeof use_year, "%.2s", year ? year : "");
    char cal_period[3] = "", cal_year[3] = "";
    // For a type with frequency "S" the year follows from the date and replaces the caller's year;
    // if the calendar has no answer, the caller's year stays. The period passed on is the caller's
    // in either case.
    if (std::strcmp(CurrTypeFrequency(type), "S") == 0 && CalendarPeriodOfDate(date, cal_period, cal_year))
        std::snprintf(use_year, sizeof use_year, "%.2s", cal_year);
    return CurrBuildConversion(target, source, type, use_year, period, 0.0, nullptr, 0.0, nullptr, date,
                               company, report, log);
}

// Turns a null op1 into an empty text, since CurrBuildConversion would otherwise look for table
// rates.
int CurrPrepareWithRates(const char *target, const char *source, double rate1, const char *op1, double rate2,
                         const char *op2, const char *date, const char *company, int report, int log)
{
    return CurrBuildConversion(target, source, nullptr, nullptr, nullptr, rate1, op1 ? op1 : "", rate2, op2,
                               date, company, report, log);
}

// Shows the rates and lets the user change those that are not fixed. Answers 0 only when key 1
// ends an edit; accepting changes and merely viewing both give -1.
int CurrShowExchangeRates(CurrConversion *conv, int edit)
{
    char rate1[32], rate2[32] = "";
    FormatRateText(rate1, conv->exchange_rate1, conv->significant_digits1);
    const bool two_legs = conv->exchange_rate2 != 0.0;
    if (two_legs) FormatRateText(rate2, conv->exchange_rate2, conv->significant_digits2);

    char app[APPCTX_SIZE];
    // The form belongs to another application context, so the caller's is saved here and restored
    // after the form is closed.
    saveapp(app);
    setapp("ce", "currency", 0);
    openform("exchange_rates");
    put_text("target_currency", conv->target_currency);
    put_text("source_currency", conv->source_currency);
    put_text("cross_currency", conv->cross_currency);
    put_leg("1", rate1, conv->operator1, conv->fixed_indicator1);
    // With two legs the first ends in the cross currency, where the second begins.
    put_text("target1", two_legs ? conv->cross_currency : conv->target_currency);
    if (two_legs) {
        put_text("source2", conv->cross_currency);
        put_text("target2", conv->target_currency);
        put_leg("2", rate2, conv->operator2, conv->fixed_indicator2);
    }
    put_text("target_currency_desc", CurrDescription(conv->target_currency));
    put_text("source_currency_desc", CurrDescription(conv->source_currency));
    if (!blank(conv->cross_currency)) put_text("cross_currency_desc", CurrDescription(conv->cross_currency));

    const bool edit1 = edit && conv->fixed_indicator1[0] != 'Y';
    // The second leg can be edited only if it exists, so a single-leg conversion cannot gain one
    // here.
    const bool edit2 = edit && two_legs && conv->fixed_indicator2[0] != 'Y';
    int result = -1;
    if (edit1 || edit2) {
        useform("exchange_rates");
        AccessClear();
        int item = 0;
        // Items are numbered as they are added, so the second rate becomes item 1 when the first
        // is not editable.
        if (edit1) AccessScreen(++item, "exchange_rate1", SA_NORMAL, rate1, "N20.");
        if (edit2) AccessScreen(++item, "exchange_rate2", SA_NORMAL, rate2, "N20.");
        allowkey(1, 9, 0);
        fkeys(FnKeyLegend("1", "f9_accept", (const char *)nullptr), "");
        *Getfieldnum() = 1;
        for (;;) {
            WRecordSourceLocation("NEWGET", "gen/currency", __LINE__);
            const int key = newget();
            if (key == 1) {
                result = 0;
                break;
            }
            if (key != 9) continue;
            // Starting from the present rates keeps the value of a leg that is not edited. Both
            // are stored only after every check has passed, so a refused second rate leaves the
            // first unchanged too.
            double new1 = conv->exchange_rate1, new2 = conv->exchange_rate2;
            if (edit1 && CheckRateText(rate1, &new1, conv->significant_digits1, 1, 0) != 0) {
                *Getfieldnum() = getfieldno("exchange_rate1", 0);
                continue;
            }
            if (edit2 && CheckRateText(rate2, &new2, conv->significant_digits2, 1, 0) != 0) {
                *Getfieldnum() = getfieldno("exchange_rate2", 0);
                continue;
            }
            conv->exchange_rate1 = new1;
            conv->exchange_rate2 = new2;
            result = -1;
            break;
        }
    } else {
        // Nothing can be edited, so the form only waits for a key and the record stays as it was.
        allowkey(9, 0);
        fkeys(FnKeyLegend("f9_continue", (const char *)nullptr), "");
        WRecordSourceLocation("GETKEY", "gen/currency", __LINE__);
        getkey(0);
        result = -1;
    }
    closform("exchange_rates");
    restapp(app);
    return result;
}

}  // extern "C"
