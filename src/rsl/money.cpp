// Money values of reports: the base currency, the currency definitions
// (display precision, smallest unit, rounding and conversion method), the
// currency types with the frequency of their rates, the default currency
// type of a module and transaction type, and the conversion rates chosen by
// date, period or year. Everything is read once per thread and kept for the
// run, a code that was not found included.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "korel.h"
#include "ddict.h"
#include "rslstages.h"
#include "rsldict.h"
#include "rsleval.h"
#include "rslrun.h"

namespace {

// Decides which part of a rate row's key besides the year counts: from_date, period or neither.
// curtype sets it from the letters S, P and Y.
enum Frequency { kByDate = 0, kByPeriod = 1, kByYear = 2 };

// An entry with found false is a remembered miss: the code was looked up and has no row.
struct CurrType {
    std::string description;
    int frequency = kByDate;
    bool found = false;
};

// One conversion from the currency that owns the list. The target and type are interned, so they
// are compared by address. An entry with no_rate set records that no rate could be worked out. The
// taken flag is narrower: it says that load_rate accepted a table row, while a rate computed from
// two others clears no_rate and leaves taken false.
struct Rate {
    const char *target;
    const char *type;
    double rate = 0;
    bool no_rate = true;
    bool taken = false;
    int frequency = kByDate;
    std::string year;
    long from_date = 0;
    std::string period;
};

} // namespace

// Stands outside the unnamed namespace because money_currency returns pointers to it.
struct CurrencyRec {
    const char *code = nullptr;
    std::string description;
    int precision = 0;
    double smallest_unit = 0;
    int rounding = 2;
    char method = '*';
    bool found = false;
    // An insertion can move the elements, so a Rate pointer must not be held across another
    // find_rate on the same currency.
    std::vector<Rate> rates;   // newest first
};

namespace {

constexpr size_t kLongestCurrency = 3;

// The maps are keyed by address, not by text: every key must have gone through rsl_intern, or an
// equal code would miss its entry. The currency and type lookups return pointers into the maps,
// which stay valid because a std::map does not move its elements when it grows.
struct MoneyState {
    bool started = false;
    const char *base = nullptr;
    long today = 0;
    std::string today_db;
    std::string year;
    std::string period;
    RslDictTable code_table, rate_table, type_table, deftype_table;
    std::map<const char *, CurrencyRec> currencies;
    std::map<const char *, CurrType> types;
    std::map<std::pair<const char *, const char *>, const char *> deftypes;   // null: not found
};
thread_local MoneyState t_money;

const char *key_text(const char *s) { return s ? s : ""; }

std::string trimmed(const char *s)
{
    std::string t = key_text(s);
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return t;
}

MoneyState &state()
{
    MoneyState &m = t_money;
    if (m.started) return m;
    m.started = true;
    int status = 0;
    // Trailing blanks go first, then the code is cut to three characters, so "EUR  " becomes
    // "EUR". A null from syskey counts as empty.
    const std::string base = trimmed(syskey("BASECURR", 1 | 4, 0, &status)).substr(0, kLongestCurrency);
    m.base = rsl_intern(base.c_str());
    m.today = rt_today();
    char text[32];
    // Padded to eight digits to serve as the from_date part of a rate key: day number 12345
    // becomes "00012345".
    std::snprintf(text, sizeof text, "%08ld", m.today);
    m.today_db = text;
    int d = 0, mo = 0, y = 0;
    rt_day_to_dmy((int)m.today, &d, &mo, &y);
    // Rate keys carry the year as two digits: 2024 gives "24" and 2005 gives "05".
    std::snprintf(text, sizeof text, "%02d", y % 100);
    m.year = text;
    m.period = syskey("NLPERIOD", 1 | 4, 0, &status);
    return m;
}

RslDictTable &table(RslDictTable &t, const char *name)
{
    rsldict_describe(&t, name, name);
    return t;
}

// A type code's record, or null when "currency_type" has no row for it.
const CurrType *curtype(const char *code)
{
    MoneyState &m = state();
    if (!code) return nullptr;
    // The map compares addresses, so the code is interned before the search.
    code = rsl_intern(code);
    auto it = m.types.find(code);
    if (it != m.types.end()) return it->second.found ? &it->second : nullptr;
    // The entry is made before the table is read. If the read finds nothing it stays with found
    // false, and the next call for the same code returns null without touching the table. An empty
    // code gets such an entry without any read.
    CurrType &rec = m.types[code];
    RslDictTable &t = table(m.type_table, "currency_type");
    const char *parts[] = {code};
    if (*code && rsldict_open(&t)) {
        if (rsldict_read(&t, parts, 1) >= 0) {
            rec.found = true;
            rec.description = rsldict_text(&t, rsldict_col(&t, "description"));
            const std::string f = rsldict_rawtext(&t, rsldict_col(&t, "frequency"));
            // An empty column counts as a blank, which none of the letters below match, so it ends
            // the run like any other bad frequency.
            const char c = f.empty() ? ' ' : f[0];
            if (c == 'P') rec.frequency = kByPeriod;
            else if (c == 'S') rec.frequency = kByDate;
            else if (c == 'Y') rec.frequency = kByYear;
            else {
                rsldict_close(&t);
                rsl_fatal(1, "money error: bad frequency `%c' for type `%s'", c, code);
            }
        }
        rsldict_close(&t);
    }
    return rec.found ? &rec : nullptr;
}

CurrencyRec *currency(const char *code)
{
    // These codes cannot name a currency, so they are turned away before the cache and the table;
    // "EURO" fails here by its length.
    if (!code || !*code || std::strlen(code) > kLongestCurrency) return nullptr;
    MoneyState &m = state();
    code = rsl_intern(code);
    auto it = m.currencies.find(code);
    if (it != m.currencies.end()) return it->second.found ? &it->second : nullptr;
    // As in curtype, the entry comes first so that a miss is remembered too.
    CurrencyRec &rec = m.currencies[code];
    rec.code = code;
    RslDictTable &t = table(m.code_table, "currency_code");
    // A definition is stored per pair of currency and base currency, so the base currency itself
    // is looked up under its own code twice.
    const char *parts[] = {code, m.base};
    if (rsldict_open(&t)) {
        if (rsldict_read(&t, parts, 2) >= 0) {
            rec.found = true;
            rec.description = rsldict_text(&t, rsldict_col(&t, "description"));
            auto letter = [&t](const char *column) {
                const std::string s = rsldict_rawtext(&t, rsldict_col(&t, column));
                return s.empty() ? ' ' : s[0];
            };
            const char precision = letter("display_precision"), rounding = letter("rounding_method"),
                       method = letter("conversion_method");
            rec.smallest_unit = rsldict_real(&t, rsldict_col(&t, "smallest_unit"));
            rsldict_close(&t);
            // Stored as one digit. An empty column was turned into a blank by the helper above and
            // is refused here, and so it is for the rounding and the method.
            if (precision < '0' || precision > '9')
                rsl_fatal(1, "money error: bad precision `%c' for money `%s'", precision, code);
            if (rounding < '0' || rounding > '3')
                rsl_fatal(1, "money error: bad rounding method `%c' for money `%s'", rounding, code);
            if (method != '*' && method != '/')
                rsl_fatal(1, "money error: bad conversion method `%c' for money `%s'", method, code);
            // Turns the digit character into its number: '2' gives 2. The checks above keep the
            // precision within 0 to 9 and the rounding within 0 to 3.
            rec.precision = precision - '0';
            rec.rounding = rounding - '0';
            rec.method = method;
        }
        rsldict_close(&t);
    }
    return rec.found ? &rec : nullptr;
}

// ---- rates ----

struct RateRow {
    std::string year, currency, type, base, from_date, period;
    double rate = 0;
};

// Copies the current row into strings of its own, so the result stays usable after the table moves
// to another row. A row without type, base or year ends the run, even when it would have belonged
// to another currency, because the walks read each row before they test whose it is.
RateRow rate_row(RslDictTable &t)
{
    RateRow r;
    r.year = rsldict_text(&t, rsldict_col(&t, "year"));
    r.currency = rsldict_text(&t, rsldict_col(&t, "currency_code"));
    r.type = rsldict_text(&t, rsldict_col(&t, "currency_type"));
    r.base = rsldict_text(&t, rsldict_col(&t, "base_currency"));
    r.from_date = rsldict_text(&t, rsldict_col(&t, "from_date"));
    r.period = rsldict_text(&t, rsldict_col(&t, "period"));
    r.rate = rsldict_real(&t, rsldict_col(&t, "rate"));
    if (r.type.empty()) rsl_fatal(1, "money error: missing type on conversion record from `%s' to `%s'", r.currency.c_str(), r.base.c_str());
    if (r.base.empty()) rsl_fatal(1, "money error: missing base on conversion record for `%s'", r.currency.c_str());
    if (r.year.empty()) rsl_fatal(1, "money error: missing year on conversion record from `%s' to `%s'", r.currency.c_str(), r.base.c_str());
    return r;
}

// Compares by value rather than by text: "9" is below "10" here. Text that does not begin with a
// number gives 0.
long number(const std::string &s) { return std::strtol(s.c_str(), nullptr, 10); }

// Applied only to rows of the current year, which is why a period is compared without its year and
// a yearly rate is never in the future. A row dated today, or of the current period, is not in the
// future. It reads t_money directly, relying on load_rate having called state().
bool future(const Rate &rate, const RateRow &row)
{
    const MoneyState &m = t_money;
    if (rate.frequency == kByDate) return m.today < number(row.from_date);
    if (rate.frequency == kByPeriod) return number(m.period) < number(row.period);
    return false;
}

// The first row is always accepted; after that a row must be strictly newer, so of two equal ones
// the first stays. By period the year decides before the period: year 24 period 1 beats year 23
// period 12.
bool better(const Rate &rate, const RateRow &row)
{
    if (!rate.taken) return true;
    if (rate.frequency == kByDate) return rate.from_date < number(row.from_date);
    if (rate.frequency == kByPeriod)
        return number(row.year) >= number(rate.year) + 1 ||
               (number(row.year) == number(rate.year) && number(rate.period) < number(row.period));
    return number(rate.year) < number(row.year);
}

void take(Rate *rate, const RateRow &row)
{
    // A zero is stopped here because rates are later used as divisors, both in find_rate and in
    // money_ipconvert.
    if (row.rate == 0) rsl_fatal(1, "money error: zero conversion rate to `%s' type `%s'", rate->target, rate->type);
    rate->rate = row.rate;
    rate->year = row.year;
    if (rate->frequency == kByDate) rate->from_date = number(row.from_date);
    if (rate->frequency == kByPeriod) rate->period = row.period;
    rate->no_rate = false;
    rate->taken = true;
}

// Fills the rate from the table, trying the exact key first, then the rows of this year, then
// earlier years. When nothing fits, or the table does not open, the rate is left with no_rate set.
void load_rate(const CurrencyRec *x, Rate *rate)
{
    MoneyState &m = state();
    RslDictTable &t = table(m.rate_table, "currency_rate");
    if (!rsldict_open(&t)) return;
    const int f = rate->frequency;
    // Only the part that matches the frequency is filled; the other stays empty. A rate by date
    // asks for today's row, one by period for the current period, and one by year for a row with
    // both parts empty.
    const char *from = f == kByDate ? m.today_db.c_str() : "";
    const char *period = f == kByPeriod ? m.period.c_str() : "";
    const char *full[] = {m.year.c_str(), x->code, rate->type, m.base, from, period};
    auto ours = [&](const RateRow &r) { return r.currency == x->code && r.type == rate->type && r.base == trimmed(m.base); };
    // All six key parts matched, so the row needs none of the tests made in the walks below.
    if (rsldict_read(&t, full, 6) >= 0) {
        take(rate, rate_row(t));
        rsldict_close(&t);
        return;
    }
    // For a period that starts with one of these letters only the exact row counts: no other
    // period or year stands in for it.
    if (f == kByPeriod && (m.period[0] == 'O' || m.period[0] == 'A')) {
        rsldict_close(&t);
        return;
    }
    // This year's rows: the latest that is not in the future.
    const std::string prefix = rsldict_key(&t, full, 4);
    const size_t keep = prefix.size();
    // Starts at the first row that shares year, currency, type and base, and goes on until the key
    // leaves that prefix.
    for (int st = rsldict_start(&t, full, 4); st >= 0; st = rsldict_next(&t)) {
        const RateRow r = rate_row(t);
        if (rsldict_key(&t, std::vector<const char *>{r.year.c_str(), r.currency.c_str(), r.type.c_str(), r.base.c_str()}.data(), 4)
                .compare(0, keep, prefix) != 0)
            break;
        if (!ours(r)) continue;
        // Rows arrive in key order, so the ones after a future row are not looked at. With today
        // at 1000 and rows from 900, 990 and 1010, the walk takes 900, replaces it with 990 and
        // stops at 1010.
        if (future(*rate, r)) break;
        if (better(*rate, r)) take(rate, r);
    }
    if (rate->taken) {
        rsldict_close(&t);
        return;
    }
    // Earlier years, newest first, until a year before the one taken.
    rsldict_read(&t, full, 4);
    // The read above only sets the place to walk back from; its status is not needed. The walk
    // passes rows of other currencies and types, which are skipped rather than taken as the end.
    for (int st = rsldict_prev(&t); st >= 0; st = rsldict_prev(&t)) {
        const RateRow r = rate_row(t);
        const char *parts[] = {r.year.c_str(), r.currency.c_str(), r.type.c_str(), r.base.c_str()};
        if (rsldict_key(&t, parts, 4) >= prefix) continue;
        if (!ours(r)) continue;
        // Rows of the year already taken are still compared, since a later date or period may
        // follow; the first of our rows from a year before it ends the walk. With a row of 22
        // taken, one of 21 stops it.
        if (rate->taken && number(r.year) < number(rate->year)) break;
        if (better(*rate, r)) take(rate, r);
    }
    rsldict_close(&t);
}

Rate *find_rate(CurrencyRec *x, const char *type, const char *target);

// Hands back the number, not the entry, so the caller keeps no pointer into a list that the next
// lookup may move.
double rate_of(CurrencyRec *x, const char *type, const char *target, bool *ok)
{
    const Rate *r = find_rate(x, type, target);
    *ok = r != nullptr;
    return r ? r->rate : 0;
}

// Returns the rate from x to the target, or null when there is none; both outcomes are kept in
// x->rates. Rates are stored against the base currency only. The other directions are worked out
// from those, through calls whose target is the base, so the recursion goes one level deep.
Rate *find_rate(CurrencyRec *x, const char *type, const char *target)
{
    MoneyState &m = state();
    type = rsl_intern(key_text(type));
    target = rsl_intern(key_text(target));
    for (Rate &r : x->rates)
        if (r.target == target && r.type == type) return r.no_rate ? nullptr : &r;
    const CurrType *ct = curtype(type);
    if (!ct) rsl_fatal(1, "money error: unknown currency type `%s'", type);
    // Set down as "no rate" before any lookup; the result replaces it at the end.
    x->rates.insert(x->rates.begin(), Rate{target, type, 0, true, false, kByDate, "", 0, ""});
    Rate rate{target, type, 0, true, false, ct->frequency, "", 0, ""};
    const char *base = m.base;
    const CurrencyRec *b = currency(base);
    // A base currency without a definition of its own is treated as multiplying.
    const char base_method = b ? b->method : '*';
    bool ok1 = false, ok2 = false;
    if (target == base) {
        load_rate(x, &rate);
    } else if (x->code == base) {
        if (CurrencyRec *t = currency(target)) {
            const double r = rate_of(t, type, base, &ok1);
            if (ok1) {
                // The result must suit the base's own method, which money_ipconvert will apply.
                // With both multiplying and 1.25 from target to base, the rate is 1 / 1.25 = 0.8,
                // so 100 of base become 80. With opposite methods the number serves as it is.
                rate.rate = t->method == base_method ? 1.0 / r : r;
                rate.no_rate = false;
            }
        }
    } else if (CurrencyRec *t = currency(target)) {
        const double r1 = rate_of(x, type, base, &ok1);
        const double r2 = ok1 ? rate_of(t, type, base, &ok2) : 0;
        if (ok1 && ok2) {
            // Goes through the base currency. With both multiplying, rates of 1.5 and 1.2 give
            // 1.25: 100 become 150 of base, then 125 of the target. If the target divides instead,
            // with rate 2, the product 3 applies: 150 of base are 300 of the target.
            rate.rate = x->method == t->method ? r1 / r2 : r1 * r2;
            rate.no_rate = false;
        }
    }
    // The list may have grown under the lookups above: find our entry again.
    for (Rate &r : x->rates)
        if (r.target == target && r.type == type) {
            r = rate;
            return r.no_rate ? nullptr : &r;
        }
    return nullptr;
}

const char *deftype_lookup(const char *module, const char *transaction_type)
{
    MoneyState &m = state();
    // Both strings must be interned already, as the pair is compared by address.
    const auto key = std::make_pair(module, transaction_type);
    auto it = m.deftypes.find(key);
    if (it != m.deftypes.end()) return it->second;
    const char *found = nullptr;
    RslDictTable &t = table(m.deftype_table, "currency_def_type");
    const char *parts[] = {module, transaction_type};
    std::string type;
    bool row = false;
    if (rsldict_open(&t)) {
        if (rsldict_read(&t, parts, 2) >= 0) {
            row = true;
            type = rsldict_text(&t, rsldict_col(&t, "currency_type"));
        }
        rsldict_close(&t);
    }
    // A missing row gives null and lets the caller try a wider key; a row that names an unknown
    // type ends the run.
    if (row) {
        if (!curtype(type.c_str()))
            rsl_fatal(1, "money error: bad default currency type `%s' for module `%s' transaction type `%s'", type.c_str(),
                      module, transaction_type);
        found = rsl_intern(type.c_str());
    }
    m.deftypes[key] = found;
    return found;
}

} // namespace

// ---- the services ----

const char *money_base(void) { return state().base; }

const char *money_deftype_for(const char *module, const char *transaction_type)
{
    const char *m = rsl_intern(module && *module ? module : "sy");
    const char *t = rsl_intern(key_text(transaction_type));
    const char *sy = rsl_intern("sy"), *none = rsl_intern("");
    // Goes from the narrowest key to the widest. For module "ap" and type "inv" it tries ap/inv,
    // ap alone, sy/inv and last sy alone. Without a module the first two are already the "sy"
    // ones, and the repeats are answered from the cache.
    for (const auto &[mm, tt] : {std::make_pair(m, t), std::make_pair(m, none), std::make_pair(sy, t), std::make_pair(sy, none)})
        if (const char *found = deftype_lookup(mm, tt)) return found;
    rsl_fatal(1, "money error: missing default currency type record");
}

const char *money_deftype(void) { return money_deftype_for(nullptr, nullptr); }

// The record belongs to the calling thread's cache and must not be freed.
const CurrencyRec *money_currency(const char *code) { return currency(code); }
int money_currency_known(const char *code) { return currency(code) != nullptr; }

const char *money_currency_description(const char *code)
{
    const CurrencyRec *c = currency(code);
    return c ? c->description.c_str() : nullptr;
}

double money_smallest_unit(const char *code)
{
    const CurrencyRec *c = currency(code);
    return c ? c->smallest_unit : RSL_NULL_REAL;
}

const char *money_curtype_description(const char *type)
{
    const CurrType *t = curtype(type);
    return t ? t->description.c_str() : nullptr;
}

// A known currency gives 0 to 9, so -1 can stand for an unknown one.
int money_precision(const char *code)
{
    const CurrencyRec *c = currency(code);
    return c ? c->precision : -1;
}

void money_round(MoneyVal *money)
{
    const CurrencyRec *c = currency(money->currency);
    // A smallest unit of nothing cannot be rounded to: the amount stays.
    if (!c || !(c->smallest_unit > 0) || money->amount == RSL_NULL_REAL) return;
    money->amount = val_round(money->amount, c->smallest_unit, c->rounding);
}

void money_ipconvert(MoneyVal *v, const char *target, const char *currency_type)
{
    target = rsl_intern(key_text(target));
    // Leaves the currency type as it is, even when another one was asked for.
    if (v->currency && std::strcmp(v->currency, target) == 0) return;
    CurrencyRec *from = currency(v->currency);
    const Rate *rate = from ? find_rate(from, currency_type, target) : nullptr;
    // No rate is not an error here: the amount becomes null, expressed in the base currency with
    // the default type. A value without a currency ends up here too.
    if (!from || !rate) {
        v->amount = RSL_NULL_REAL;
        v->currency = money_base();
        v->currency_type = money_deftype();
        return;
    }
    if (v->amount != RSL_NULL_REAL) {
        // The method is that of the source currency, never the target's; find_rate builds each
        // rate to fit this.
        if (from->method == '*') v->amount *= rate->rate;
        else if (from->method == '/') v->amount /= rate->rate;
        else rsl_runerror(0, "internal error: bad case in money_ipconvert");
    }
    // Done for a null amount as well, so it takes on the new currency and stays null.
    v->currency = target;
    v->currency_type = rsl_intern(key_text(currency_type));
}

RslValue val_tomoney(RslValue v, const char *code, const char *currency_type)
{
    // money_ipconvert changes its argument in place, so it is given the result of the copy or the
    // cast, not the caller's value.
    RslValue m = v.type->kind == VK_MONEY ? val_copy(v) : val_cast(v, ty_basic(VK_MONEY));
    money_ipconvert(m.cell.money, code, currency_type);
    return m;
}

RslValue money_tobase(RslValue v)
{
    if (val_isnull(v)) return val_void();
    const char *base = money_base();
    // Already in base currency: no rate is looked up, so a missing rate cannot turn it into null.
    if (v.cell.money->currency && std::strcmp(v.cell.money->currency, base) == 0) return val_copy(v);
    return val_tomoney(v, base, v.cell.money->currency_type);
}
