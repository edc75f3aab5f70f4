// Lookups of currencies, currency types and currency pairs over both
// generations of currency tables, with one-entry caches; and the exchange
// rate of a currency for a ledger period.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cerecs.h"
#include "currency.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "general.h"
#include "korel.h"
#include "predicates.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"
#include "typedrow.h"

// Answers questions about currencies, currency types, pairs and period rates from whichever set of
// tables IsDa0848Active selects. Rows of the new tables are brought into the old CencurRow layout,
// so the accessors work on one shape. Each lookup tries a one-entry cache whose tag names company
// and table set, and reads the files only on a miss. Texts are returned as pointers into those
// caches and change with the next load. CeRateForPeriod reads its rows directly, apart from the
// type's frequency, and leaves its result in the shared g_period_rate.
static_assert(sizeof(CePairInfo) == 33, "pair information group");

namespace {

using fieldtext::printed;


// Only labels cache entries; opening and closing that company's tables is up to the caller.
std::string g_lookup_company;   // another company whose tables are open, else ""

// Caches answer only for the company and table generation they were filled
// from: a lookup for another company must never be answered by this one's.
struct CacheTag {
    std::string company;
    // -1 equals neither 0 nor 1, so a tag that was never filled matches no current one.
    int new_tables = -1;
};

CacheTag current_tag()
{
    CacheTag t;
    t.company = g_lookup_company.empty() ? std::string(Get_wdname()) : g_lookup_company;
    t.new_tables = IsDa0848Active() ? 1 : 0;
    return t;
}

bool same_tag(const CacheTag &a, const CacheTag &b)
{
    return a.company == b.company && a.new_tables == b.new_tables;
}

// What every cache holds: whether it is filled, and for which company and
// set of currency tables.
struct CacheState {
    bool valid = false;
    CacheTag tag;
};

struct RowCache : CacheState {
    CencurRow rec{};
};

struct CurrencyCache : RowCache {
    CePairInfo info{};
} g_currency;

RowCache g_type, g_pair_record;

struct PairCache : CacheState {
    char first[4] = "";
    char second[4] = "";
};

struct PairInfoCache : PairCache {
    CePairInfo info{};
} g_pair_info;

struct PairOperatorCache : PairCache {
    char answer[2] = "";
} g_pair_operator;

// One result area for the whole program: CurrPeriodRate hands out its address, and the next rate
// lookup overwrites it.
PeriodRateRec g_period_rate{};

using fieldtext::blank;
using fieldtext::copy;

// Pads with blanks before cutting, so short or null text cannot make substr fail: part("7", 0, 2)
// gives "7 ".
std::string part(const char *text, int start, int length)
{
    std::string s(text ? text : "");
    if ((int)s.size() < start + length) s.resize(start + length, ' ');
    return s.substr(start, length);
}

bool same_code(const char *a, const std::string &b) { return _scomp(a, b.c_str()) == 0; }

// A key field as text, blank-padded to its width.
template <size_t N>
std::string code_of(const char (&field)[N])
{
    // Row fields may fill their whole width without a terminator, so the length is bounded by N.
    std::string s(field, strnlen(field, N));
    s.resize(N, ' ');
    return s;
}

// Reads one row; the key text goes in (and comes back for modes other than 'D').
bool read_row(int file, int slot, char mode, int index, const std::string &key, void *record,
              std::string *found_key = nullptr)
{
    // FileRead gets a writable copy, so the caller's key stays as it was. found_key is set only
    // when the read succeeds.
    char k[FILE_KEY_LEN + 1];
    std::snprintf(k, sizeof k, "%s", key.c_str());
    bool ok = FileRead(file, slot, mode, index, k, 0, record, 0) == 1;
    if (ok && found_key) *found_key = k;
    return ok;
}

// The key of a currency pair: its first and second currency codes.
std::string pair_key(const char *first, const char *second)
{
    char k[CECUPAI_M_KEY1_LEN + 1];
    return CecupaiRowKey1(k, first, second);
}

// The rate header an extension row belongs to: its base key is the header's key 1.
std::string header_key(const CencureRec &ext)
{
    char k[CENCUR_M_KEY1_LEN + 1];
    fieldtext::pad(k, ext.base_key, CENCUR_M_KEY1_LEN);
    return k;
}

// The pair's rounding, cross currency and fixing, alike in the old tables'
// extension rows and the new pair rows.
template <typename Row>
void pair_fields_from(CePairInfo *info, const Row &row)
{
    info->significant_digits = row.significant_digits;
    copy(info->cross_currency, sizeof info->cross_currency, row.cross_currency);
    info->cross_date = row.cross_date;
    copy(info->fixed_indicator, sizeof info->fixed_indicator, row.fixed_indicator);
    info->fixed_date = row.fixed_date;
    copy(info->sub_denomination, sizeof info->sub_denomination, row.sub_denomination);
}

void info_from_ext(CePairInfo *info, const CencureRec &ext)
{
    std::memset(info, 0, sizeof *info);
    copy(info->currency_pair_key, sizeof info->currency_pair_key, ext.currency_pair_key);
    pair_fields_from(info, ext);
    // With the new tables these two come from the currency row, in LoadCurrencyCache, so
    // pair_fields_from leaves them out.
    copy(info->obsolete_indicator, sizeof info->obsolete_indicator, ext.obsolete_indicator);
    info->price_decplaces = ext.price_decplaces;
}

// The extension row of an old-table record, when the extension is in use.
bool read_extension_of(const CencurRow &base, CePairInfo *info)
{
    // Cleared before anything can fail, because the callers ignore the result and then use info as
    // it is.
    std::memset(info, 0, sizeof *info);
    if (!IsDa0659Installed()) return false;
    CencureRec ext;
    char key[CENCUR_M_KEY1_LEN + 1];
    CencurRowKey1(key, base.first_currency, base.rate_year, base.second_currency, base.currency_type);
    if (!read_row(TABLE_CENCURE, 1, 'D', 1, key, &ext)) return false;
    info_from_ext(info, ext);
    return true;
}

// The first extension row of a pair on the pair-key index (the index also
// holds the base key, so the read positions and takes the next row).
bool find_extension_by_pair(const std::string &pair_key, int slot, bool first_call, CencureRec *ext)
{
    std::string key = pair_key;
    bool ok = false;
    // The first call tries the key itself and then the next row. Later calls take only the next
    // row, so repeated calls on one slot walk through the rows of the pair.
    if (first_call) ok = read_row(TABLE_CENCURE, slot, 'D', 2, key, ext);
    if (!ok) ok = read_row(TABLE_CENCURE, slot, 'N', 2, key, ext);
    // Only the first six characters, the two codes, are compared. A difference means that the read
    // has run on to another pair.
    return ok && part(ext->currency_pair_key, 0, 6) == pair_key;
}

// A currency against itself needs no table row: it counts as fixed from 01/01/90, has one
// significant digit and no cross currency.
void pair_info_same_currency(CePairInfo *info, const char *code)
{
    std::memset(info, 0, sizeof *info);
    CecupaiRowKey1(info->currency_pair_key, code, code);
    info->significant_digits = 1;
    copy(info->fixed_indicator, sizeof info->fixed_indicator, "Y");
    info->fixed_date = datchk("01/01/90");
    copy(info->sub_denomination, sizeof info->sub_denomination, "Y");
}

bool read_pair_row_new(const char *first, const char *second, CePairInfo *info)
{
    CecupaiRec row;
    char key[CECUPAI_M_KEY1_LEN + 1];
    if (!read_row(TABLE_CECUPAI, 1, 'D', 1, CecupaiRowKey1(key, first, second), &row)) return false;
    std::memset(info, 0, sizeof *info);
    // The key is built from the codes asked for, after the structure was cleared.
    CecupaiRowKey1(info->currency_pair_key, first, second);
    pair_fields_from(info, row);
    return true;
}

// Old tables: the pair's extension row, either order.
bool read_pair_row_old(const char *first, const char *second, CePairInfo *info)
{
    std::memset(info, 0, sizeof *info);
    // LoadCurrPair tells whether the pair exists and, as a side effect, replaces g_pair_record.
    // The information itself stays all zero.
    if (!IsDa0659Installed()) {
        // Without the extension a pair on file carries no information.
        return LoadCurrPair(first, second) || LoadCurrPair(second, first);
    }
    CencureRec ext;
    // The order asked for is tried first, then the reverse. ReadPairInfo afterwards rewrites the
    // pair key to the order asked for.
    if (!find_extension_by_pair(pair_key(first, second), 2, true, &ext) &&
        !find_extension_by_pair(pair_key(second, first), 2, true, &ext))
        return false;
    CencurRow rec;
    // The extension counts only if the rate header it belongs to is on file; the header's contents
    // are not used.
    if (!read_row(TABLE_CENCUR, 1, 'D', 1, header_key(ext), &rec)) return false;
    info_from_ext(info, ext);
    return true;
}

// A cached pair answers in both orders: after GBP and USD were loaded, USD and GBP hit as well.
bool pair_info_hit(const char *first, const char *second)
{
    if (!g_pair_info.valid || !same_tag(g_pair_info.tag, current_tag())) return false;
    bool direct = _scomp(first, g_pair_info.first) == 0 && _scomp(second, g_pair_info.second) == 0;
    bool reverse = _scomp(first, g_pair_info.second) == 0 && _scomp(second, g_pair_info.first) == 0;
    return direct || reverse;
}

// Loads the pair if needed. The pointer leads into the cache, so it shows another pair after the
// next load; copy what must survive a second lookup.
const CePairInfo *pair_info(const char *first, const char *second)
{
    return IsPairInfoCached(first, second) ? &g_pair_info.info : nullptr;
}

}  // namespace

extern "C" {

PeriodRateRec *CurrPeriodRate(void) { return &g_period_rate; }

// Set this while another company's tables are open and pass null or blank afterwards. The caches
// need no clearing, since their tags then no longer match.
void CurrSetLookupCompany(const char *company)
{
    g_lookup_company = company && !blank(company) ? company : "";
}

// Needed when rows change on file, because the tags notice only a change of company or table set.
void CurrClearCaches(void)
{
    g_currency.valid = false;
    g_type.valid = false;
    g_pair_record.valid = false;
    g_pair_info.valid = false;
    g_pair_operator.valid = false;
}

void CencurSetKey(CencurRow *row, const char *first, const char *year, const char *second, const char *type)
{
    dict_key_part(row->first_currency, 0, first, sizeof row->first_currency);
    dict_key_part(row->rate_year, 0, year, sizeof row->rate_year);
    dict_key_part(row->second_currency, 0, second, sizeof row->second_currency);
    dict_key_part(row->currency_type, 0, type, sizeof row->currency_type);
}

// The code goes into second_currency, where the old tables' currency rows carry it and where
// IsCurrencyCached compares it. The operator, frequency and type description stay zero.
void CeCurrencyFromCode(CencurRow *record, const CecucodRec *row)
{
    std::memset(record, 0, sizeof *record);
    CencurSetKey(record, "", "", row->currency_code, "");
    copy(record->description, sizeof record->description, row->description);
    record->decimals = row->decimals;
    copy(record->cheque_language, sizeof record->cheque_language, row->cheque_language);
    copy(record->further_text, sizeof record->further_text, row->further_text);
    record->further_amount = row->further_amount;
}

// Fills only the type part of the old layout, with both currency codes and the year empty.
void CeCurrencyTypeFromCode(CencurRow *record, const CecutypRec *row)
{
    std::memset(record, 0, sizeof *record);
    CencurSetKey(record, "", "", "", row->currency_type);
    copy(record->type_description, sizeof record->type_description, row->description);
    copy(record->frequency, sizeof record->frequency, row->frequency);
}

// pair_key needs seven bytes: two codes of three characters and the terminator. Each code is
// padded, so an empty first code still keeps its three places.
void PairKeyFromRecordKey(const CencurRow *record, char *pair_key)
{
    std::snprintf(pair_key, 7, "%s%s", code_of(record->first_currency).c_str(),
                  code_of(record->second_currency).c_str());
}

// ---- currencies ----

int LoadCurrencyCache(const char *code)
{
    // Row and information are built in locals and reach the cache only after a successful read, so
    // a failed lookup leaves the previous currency in place.
    CencurRow rec;
    CePairInfo info;
    if (IsDa0848Active()) {
        CecucodRec row;
        char key[CECUCOD_M_KEY1_LEN + 1];
        if (!read_row(TABLE_CECUCOD, 1, 'D', 1, CecucodRecKey1(key, code), &row)) return 0;
        CeCurrencyFromCode(&rec, &row);
        std::memset(&info, 0, sizeof info);
        PairKeyFromRecordKey(&rec, info.currency_pair_key);
        copy(info.obsolete_indicator, sizeof info.obsolete_indicator, row.obsolete_indicator);
        info.price_decplaces = row.price_decplaces;
    } else {
        char key[CENCUR_M_KEY2_LEN + 1];
        // In the old tables index 2 starts with the second currency; with the other parts empty
        // the key names the currency's own row.
        if (!read_row(TABLE_CENCUR, 1, 'D', 2, CencurRowKey2(key, code, "", "", ""), &rec)) return 0;
        read_extension_of(rec, &info);
    }
    g_currency.rec = rec;
    g_currency.info = info;
    g_currency.tag = current_tag();
    g_currency.valid = true;
    return -1;
}

// Does more than test: on a miss it loads the row. After a result of 1, g_currency holds the
// currency asked for.
int IsCurrencyCached(const char *code)
{
    if (g_currency.valid && same_tag(g_currency.tag, current_tag()) &&
        same_code(code, code_of(g_currency.rec.second_currency)))
        return 1;
    return LoadCurrencyCache(code) ? 1 : 0;
}

// A text field of the cached currency (or currency type) row, which the
// cache check fills first; "" when the code is not on file.
static const char *currency_text(const char *code, const char *field)
{
    // The field pointer was taken before the cache is checked. That works because g_currency stays
    // at one address, so the pointer shows whatever row the check has loaded.
    return IsCurrencyCached(code) ? field : "";
}

static const char *type_text(const char *type, const char *field)
{
    return IsCurrencyTypeCached(type) ? field : "";
}

const char *CurrDescription(const char *code) { return currency_text(code, g_currency.rec.description); }
const char *CurrChequeLanguage(const char *code) { return currency_text(code, g_currency.rec.cheque_language); }
const char *CurrFurtherText(const char *code) { return currency_text(code, g_currency.rec.further_text); }
double CurrFurtherAmount(const char *code) { return IsCurrencyCached(code) ? g_currency.rec.further_amount : 0.0; }
const char *CurrObsoleteIndicator(const char *code)
{
    return currency_text(code, g_currency.info.obsolete_indicator);
}

// A blank or unknown code falls back to the local number of decimals.
int CurrDecimals(const char *code)
{
    if (!blank(code) && IsCurrencyCached(code)) return g_currency.rec.decimals;
    return std::atoi(GetSysKey("LOCALDEC", "00"));
}

// With the new tables the handle is not used and the cache answers. With the old ones the row is
// read through the caller's handle, past the cache; a blank or unknown code gives the local
// decimals.
int CeCurrencyDecimals(int handle, const char *code)
{
    if (IsDa0848Active()) return CurrDecimals(code);
    const int local = std::atoi(GetSysKey("LOCALDEC", "00"));
    if (blank(code)) return local;
    CencurRow rec;
    std::memset(&rec, 0, sizeof rec);
    char key[FILE_KEY_LEN + 1];
    CencurRowKey2(key, code, "", "", "");
    // Not one conditional of the two: it would bind the packed row's field.
    if (AReadRow(handle, DBI_READ_D, key, 2, 0, rec) < 0) return local;
    return rec.decimals;
}

// ---- currency types ----

int LoadCurrencyTypeCache(const char *type)
{
    // As with currencies, the cache is replaced only on success. In the old tables the type's own
    // row is found on index 3, with the currencies and year empty.
    CencurRow rec;
    if (IsDa0848Active()) {
        CecutypRec row;
        char key[CECUTYP_M_KEY1_LEN + 1];
        if (!read_row(TABLE_CECUTYP, 1, 'D', 1, CecutypRecKey1(key, type), &row)) return 0;
        CeCurrencyTypeFromCode(&rec, &row);
    } else {
        char key[CENCUR_M_KEY3_LEN + 1];
        if (!read_row(TABLE_CENCUR, 1, 'D', 3, CencurRowKey3(key, type, "", "", ""), &rec)) return 0;
    }
    g_type.rec = rec;
    g_type.tag = current_tag();
    g_type.valid = true;
    return -1;
}

// Like IsCurrencyCached, loads the type on a miss.
int IsCurrencyTypeCached(const char *type)
{
    if (g_type.valid && same_tag(g_type.tag, current_tag()) && same_code(type, code_of(g_type.rec.currency_type)))
        return 1;
    return LoadCurrencyTypeCache(type) ? 1 : 0;
}

const char *CurrTypeDescription(const char *type) { return type_text(type, g_type.rec.type_description); }
const char *CurrTypeFrequency(const char *type) { return type_text(type, g_type.rec.frequency); }

// ---- pair records and operators ----

int LoadCurrPair(const char *first, const char *second)
{
    // Looks for the pair in the order given only; callers that accept the reverse order ask again
    // with the codes swapped.
    CencurRow rec;
    bool found = false;
    if (IsDa0848Active()) {
        CecuopRec row;
        char key[CECUOP_M_KEY1_LEN + 1];
        if (read_row(TABLE_CECUOP, 1, 'D', 1, CecuopRowKey1(key, first, second), &row)) {
            std::memset(&rec, 0, sizeof rec);
            // The operator row is turned into a record with just the codes and the operator; its
            // other fields are zero, so nothing else may be read from a cached pair record.
            CencurSetKey(&rec, first, "", second, "");
            copy(rec.currconv, sizeof rec.currconv, row.currconv);
            found = true;
        }
    } else if (IsDa0659Installed()) {
        CencureRec ext;
        // The extension's pair index leads to the base key, and that key to the rate row with the
        // operator.
        if (find_extension_by_pair(pair_key(first, second), 2, true, &ext))
            found = read_row(TABLE_CENCUR, 1, 'D', 1, header_key(ext), &rec);
    } else {
        char second_key[CENCUR_M_KEY2_LEN + 1];
        // Without an extension there is no index on the pair. The rows of the second currency are
        // walked on index 2 until one has the wanted first currency.
        std::string key = CencurRowKey2(second_key, second, "", "", "");
        std::string at;
        bool ok = read_row(TABLE_CENCUR, 1, 'D', 2, key, &rec);
        if (!ok) ok = read_row(TABLE_CENCUR, 1, 'N', 2, key, &rec, &at);
        // Rows of one second currency lie together on this index, so the first row with another
        // code ends the walk.
        while (ok && same_code(second, code_of(rec.second_currency))) {
            // A row with a blank first currency is the currency's own row and not a pair, so it
            // never matches, even when first is blank.
            if (same_code(first, code_of(rec.first_currency)) && !blank(code_of(rec.first_currency).c_str())) {
                found = true;
                break;
            }
            ok = read_row(TABLE_CENCUR, 1, 'N', 2, key, &rec, &at);
        }
    }
    if (!found) return 0;
    g_pair_record.rec = rec;
    g_pair_record.tag = current_tag();
    g_pair_record.valid = true;
    return -1;
}

// Order counts here, unlike in pair_info_hit, because the operator holds for one direction only.
int IsCurrPairCached(const char *first, const char *second)
{
    if (g_pair_record.valid && same_tag(g_pair_record.tag, current_tag()) &&
        same_code(first, code_of(g_pair_record.rec.first_currency)) &&
        same_code(second, code_of(g_pair_record.rec.second_currency)))
        return 1;
    return LoadCurrPair(first, second) ? 1 : 0;
}

// Gives the operator exactly as stored for this order, and "" when only the reverse order is on
// file.
const char *CurrPairOperatorText(const char *first, const char *second)
{
    return IsCurrPairCached(first, second) ? g_pair_record.rec.currconv : "";
}

// Gives the operator for either order, turning it round when only the reverse pair is on file. The
// answer has its own cache, so a pair that is missing in both orders is not searched for again.
const char *CurrPairOperator(const char *first, const char *second)
{
    PairOperatorCache &c = g_pair_operator;
    CacheTag tag = current_tag();
    if (c.valid && same_tag(c.tag, tag) && _scomp(first, c.first) == 0 && _scomp(second, c.second) == 0)
        return c.answer;
    // Marked valid before the search on purpose of the empty answer: whatever the search finds, ""
    // included, is kept for these codes.
    c.valid = true;
    c.tag = tag;
    std::snprintf(c.first, sizeof c.first, "%.3s", first ? first : "");
    std::snprintf(c.second, sizeof c.second, "%.3s", second ? second : "");
    c.answer[0] = '\0';
    if (IsCurrPairCached(first, second)) {
        std::snprintf(c.answer, sizeof c.answer, "%.1s", g_pair_record.rec.currconv);
    } else if (IsCurrPairCached(second, first)) {
        // If GBP to USD is stored with "*", USD to GBP gives "/". Any other stored operator gives
        // "*".
        copy(c.answer, sizeof c.answer, g_pair_record.rec.currconv[0] == '*' ? "/" : "*");
    }
    return c.answer;
}

// ---- pair information ----

int ReadPairInfo(const char *first, const char *second, CePairInfo *info)
{
    bool found = IsDa0848Active() ? read_pair_row_new(first, second, info)
                                  : read_pair_row_old(first, second, info);
    // The old tables may have found the row under the reverse order, so the key is set to the
    // order asked for.
    if (found) CecupaiRowKey1(info->currency_pair_key, first, second);
    return found ? -1 : 0;
}

int LoadPairInfoCache(const char *first, const char *second)
{
    CePairInfo info;
    // Equal codes are answered without a table. A pair that is not found returns here, and the
    // previous one stays cached.
    if (_scomp(first, second) == 0) pair_info_same_currency(&info, first);
    else if (!ReadPairInfo(first, second, &info)) return 0;
    g_pair_info.info = info;
    g_pair_info.tag = current_tag();
    std::snprintf(g_pair_info.first, sizeof g_pair_info.first, "%.3s", first ? first : "");
    std::snprintf(g_pair_info.second, sizeof g_pair_info.second, "%.3s", second ? second : "");
    g_pair_info.valid = true;
    return -1;
}

int IsPairInfoCached(const char *first, const char *second)
{
    if (pair_info_hit(first, second)) return 1;
    return LoadPairInfoCache(first, second) ? 1 : 0;
}

// 0 stands for a pair that is not on file.
int PairSignificantDigits(const char *first, const char *second)
{
    const CePairInfo *p = pair_info(first, second);
    return p ? p->significant_digits : 0;
}

int PairFixedDate(const char *first, const char *second)
{
    const CePairInfo *p = pair_info(first, second);
    return p ? p->fixed_date : 0;
}

int PairCrossDate(const char *first, const char *second)
{
    const CePairInfo *p = pair_info(first, second);
    return p ? p->cross_date : 0;
}

const char *PairFixedIndicator(const char *first, const char *second)
{
    const CePairInfo *p = pair_info(first, second);
    return p ? p->fixed_indicator : "";
}

const char *PairCrossCurrency(const char *first, const char *second)
{
    const CePairInfo *p = pair_info(first, second);
    return p ? p->cross_currency : "";
}

const char *PairSubDenomination(const char *first, const char *second)
{
    const CePairInfo *p = pair_info(first, second);
    return p ? p->sub_denomination : "";
}

const char *PairCrossCurrencyAt(const char *first, const char *second, const char *date)
{
    const CePairInfo *p = pair_info(first, second);
    // The cross currency holds from its start date on; before that day the pair is treated as
    // having none.
    if (!p || datchk(date) < p->cross_date) return "";
    return p->cross_currency;
}

// Tells three cases apart: "" for a pair not on file, "N" before the fixing date, and the stored
// indicator from that date on.
const char *PairFixedIndicatorAt(const char *first, const char *second, const char *date)
{
    const CePairInfo *p = pair_info(first, second);
    if (!p) return "";
    if (p->fixed_date > datchk(date)) return "N";
    return p->fixed_indicator;
}

// A pair with a cross currency is fixed only if both codes are fixed against that currency on the
// date. Without one the pair's own indicator decides.
const char *CurrPairFixedFlag(const char *first, const char *second, const char *date)
{
    // Copied because the lookups of the two legs reload g_pair_info, to which the returned pointer
    // belongs.
    char cross[4];
    copy(cross, sizeof cross, PairCrossCurrencyAt(first, second, date));
    if (blank(cross)) return PairFixedIndicatorAt(first, second, date);
    bool leg1 = PairFixedIndicatorAt(cross, first, date)[0] == 'Y';
    bool leg2 = PairFixedIndicatorAt(cross, second, date)[0] == 'Y';
    return leg1 && leg2 ? "Y" : "N";
}

// Returns 0 only when the base row is missing. A missing extension still returns 1, with info all
// zero.
int ReadCencurWithPairInfo(const char *key, int index, CencurRow *rec, CePairInfo *info)
{
    if (!read_row(TABLE_CENCUR, 1, 'D', index, key, rec)) return 0;
    read_extension_of(*rec, info);
    return 1;
}

// Call with first_call set, then with 0 for the following rows of the pair. base_key needs 11
// bytes and is unchanged when 0 is returned.
int FindPairKeyRow(const char *first, const char *second, int first_call, char *base_key)
{
    CencureRec ext;
    // This walk has slot 3 to itself; the single lookups here use slot 2, so they do not share its
    // slot between calls.
    if (!find_extension_by_pair(pair_key(first, second), 3, first_call != 0, &ext)) return 0;
    std::snprintf(base_key, 11, "%s", ext.base_key);
    return 1;
}

// ---- exchange rate of a period ----

int RateLookBack(char *key, char frequency, int handle, char *year)
{
    // The rate key is 20 characters: base currency 3, year 2, second currency 3, type 2, date 8,
    // period 2. The loop goes back from it to the nearest earlier rate of the same currencies and
    // type.
    std::string search(key);
    search.resize(20, ' ');
    const std::string currency = search.substr(0, 3);
    const std::string rest = search.substr(5, 5);   // second currency and type
    for (;;) {
        const int y = std::atoi(search.substr(3, 2).c_str());
        // Years are compared with four digits, because the two digits in the key do not sort
        // across a change of century.
        const int four = FourDigitYear(y);
        char k[FILE_KEY_LEN + 1];
        std::snprintf(k, sizeof k, "%s", search.c_str());
        // The key buffer is filled again before the second read, since ARead gets it as writable
        // memory.
        ARead(handle, 1, k, 1, 0, nullptr, 0);   // positions only
        CerateRec row;
        std::snprintf(k, sizeof k, "%s", search.c_str());
        if (ARead(handle, 3, k, 1, 0, &row, sizeof row) < 0) {
            // No row was found going back, but 99 sorts after the low years. If 05 stands for 2005
            // and 99 for 1999, the search starts again at the end of 99. From 99 itself the test
            // is false, so this cannot repeat forever.
            if (FourDigitYear(99) < four) {
                search = printed("%-3.3s%02d%-5.5s%-1.1s", currency.c_str(), 99, rest.c_str(), HighChar(1));
                continue;
            }
            return -1;
        }
        const std::string found = part(row.rate_key, 0, 20);
        const int row_year = std::atoi(found.substr(3, 2).c_str());
        const int row_four = FourDigitYear(row_year);
        // Another base currency or a later year means that no earlier rate is left in this
        // direction.
        if (found.substr(0, 3) != currency || row_four > four) return -1;
        if (found.substr(5, 5) == rest) {
            g_period_rate.rate = row.rate;
            std::snprintf(year, 3, "%s", found.substr(3, 2).c_str());
            // For frequency S an earlier rate is a normal result. For P the -2 tells the caller
            // that the rate comes from before the period asked for.
            return frequency == 'S' ? 0 : -2;
        }
        int next_year;
        // A row of an earlier year lets the search jump straight to that year, skipping years
        // without rows. A row of the same year but for another currency or type means this year
        // has nothing more, so it goes back one.
        if (row_four < four) {
            next_year = row_year;
        } else {
            // Wraps within two digits: 5 gives 4 and 0 gives 99. The next line stops the search if
            // the wrapped year is in fact a later one.
            next_year = ((y - 1) % 100 + 100) % 100;
            if (FourDigitYear(next_year) > four) return -1;
        }
        // The high character after the type places the key behind all dates and periods of that
        // year, so the latest of them is met first.
        search = printed("%-3.3s%02d%-5.5s%-1.1s", currency.c_str(), next_year, rest.c_str(), HighChar(1));
    }
}

// Puts the rate and the currency's display details into g_period_rate. Returns 0 when a rate
// applies, -2 when only an earlier period's rate was found, -1 when there is no rate or no
// currency set-up, and -3 when a required argument is blank; only company may be blank.
int CeRateForPeriod(const char *base, const char *year_text, const char *currency, const char *type,
                    const char *period, const char *date, const char *company)
{
    if (blank(year_text) || blank(base) || blank(currency) || blank(type) ||
        blank(period) || blank(date))
        return -3;

    const bool other = !blank(company) && std::strcmp(company, Get_wdname()) != 0;
    // Read through the type cache before any table of the other company is opened, and copied out
    // of the cache.
    const std::string freq_of_type = CurrTypeFrequency(type);
    int year = std::atoi(year_text);
    char cal_period[3] = "", cal_year[3] = "";
    // Rates by date are filed under the calendar year of the date, which replaces the year passed
    // in.
    if (freq_of_type == "S" && CalendarPeriodOfDate(date, cal_period, cal_year)) {
        year = std::atoi(cal_year);
    } else if (part(period, 0, 2) == "20" && IsDa0829Installed() &&
               std::strcmp(GetSysKey("LASTPERIOD", "00"), GetSysKey("NLPERIOD", "00")) != 0 &&
               IsSysKeyYes("NLADJOPEN", "00")) {
        // Period 20 under these settings belongs to the year before: 24 becomes 23, and 0 becomes
        // 99.
        year = year == 0 ? 99 : year - 1;
    }

    const bool same = _scomp(base, currency) == 0;
    CencurRow rec;
    bool found = false;
    if (IsDa0848Active()) {
        const int files[] = {TABLE_CECUCOD, TABLE_CECUTYP, TABLE_CECUOP};
        if (other)
            for (int f : files) FileOpenCompany(company, f, 1, 0);
        CecucodRec code_row;
        CecutypRec type_row;
        CecuopRec op_row;
        char code_key[CECUCOD_M_KEY1_LEN + 1], type_key[CECUTYP_M_KEY1_LEN + 1], op_key[CECUOP_M_KEY1_LEN + 1];
        // All the rows must be there, but a currency against itself needs no operator row and gets
        // "*" below.
        if (read_row(TABLE_CECUCOD, 1, 'D', 1, CecucodRecKey1(code_key, currency), &code_row) &&
            read_row(TABLE_CECUTYP, 1, 'D', 1, CecutypRecKey1(type_key, type), &type_row) &&
            (same || read_row(TABLE_CECUOP, 1, 'D', 1, CecuopRowKey1(op_key, base, currency), &op_row))) {
            CeCurrencyFromCode(&rec, &code_row);
            copy(rec.frequency, sizeof rec.frequency, type_row.frequency);
            copy(rec.type_description, sizeof rec.type_description, type_row.description);
            copy(rec.currconv, sizeof rec.currconv, same ? "*" : op_row.currconv);
            found = true;
        }
        // Closed whether or not the rows were found, and so before the return for a missing
        // set-up.
        if (other)
            for (int f : files) FileClose(f, 1);
    } else {
        if (other) FileOpenCompany(company, TABLE_CENCUR, 1, 0);
        char key1[CENCUR_M_KEY1_LEN + 1], key2[CENCUR_M_KEY2_LEN + 1], key3[CENCUR_M_KEY3_LEN + 1];
        // The year part is the year's two digits.
        if (read_row(TABLE_CENCUR, 1, 'D', 1,
                     CencurRowKey1(key1, base, printed("%02d", year).c_str(), currency, type), &rec)) {
            found = true;
        } else if (same) {
            // A currency against itself may have no rate header, so one is put together from the
            // currency's own row and the type's row.
            CencurRow type_rec;
            if (read_row(TABLE_CENCUR, 1, 'D', 2, CencurRowKey2(key2, currency, "", "", ""), &rec) &&
                read_row(TABLE_CENCUR, 1, 'D', 3, CencurRowKey3(key3, type, "", "", ""), &type_rec)) {
                copy(rec.type_description, sizeof rec.type_description, type_rec.type_description);
                copy(rec.frequency, sizeof rec.frequency, type_rec.frequency);
                copy(rec.currconv, sizeof rec.currconv, "*");
                found = true;
            }
        }
        if (other) FileClose(TABLE_CENCUR, 1);
    }
    if (!found) return -1;

    // From here on the shared result is overwritten; the earlier returns leave the last one as it
    // was.
    PeriodRateRec &p = g_period_rate;
    std::snprintf(p.currency, sizeof p.currency, "%.3s", currency);
    std::snprintf(p.description, sizeof p.description, "%.31s", rec.description);
    std::snprintf(p.oper, sizeof p.oper, "%.1s", rec.currconv);
    std::snprintf(p.frequency, sizeof p.frequency, "%.1s", rec.frequency);
    p.decimals = rec.decimals;
    copy(p.cheque_language, sizeof p.cheque_language, rec.cheque_language);
    // With 2 decimals this stores the format "%20.2f", and the next line the picture "N20.2".
    std::snprintf(p.value_format, sizeof p.value_format, "%%20.%df", rec.decimals);
    std::snprintf(p.value_picture, sizeof p.value_picture, "N20.%d", rec.decimals);

    // The rate is one by definition, so the rate table is not opened.
    if (same) {
        p.rate = 1.0;
        return 0;
    }

    const char freq = rec.frequency[0];
    // S rates are keyed by date, P rates by period, and other types leave both parts blank. Base
    // GBP, year 5, USD, type A and period 03 give "GBP05USDA ", eight blanks and "03".
    std::string date_part = freq == 'S' ? printed("%8d", datchk(date)) : std::string();
    std::string period_part = freq == 'P' ? part(period, 0, 2) : std::string();
    std::string key = printed("%-3.3s%02d%-3.3s%-2.2s%-8.8s%-2.2s", base, year, currency, type,
                          date_part.c_str(), period_part.c_str());

    if (other) FileOpenCompany(company, TABLE_CERATE, 1, 0);
    int result = -1;
    CerateRec row;
    if (read_row(TABLE_CERATE, 1, 'D', 1, key, &row)) {
        p.rate = row.rate;
        result = 0;
    } else if (freq == 'S' || freq == 'P') {
        // Only date and period rates may fall back to an earlier one; other types need the exact
        // key. An invalid handle counts as no rate.
        char k[FILE_KEY_LEN + 1];
        char found_year[3] = "";
        std::snprintf(k, sizeof k, "%s", key.c_str());
        int h = FileHandle(TABLE_CERATE, 1);
        result = h >= 0 ? RateLookBack(k, freq, h, found_year) : -1;
    }
    if (other) FileClose(TABLE_CERATE, 1);
    // A stored 0 means one to one. Without a rate the field keeps what the
    // last lookup left: callers read it only on success.
    if (p.rate == 0.0) p.rate = 1.0;
    return result;
}

// Each of the four buffers needs PL_KEY_SIZE bytes.
void PlYearCurrencyPeriod(int sysdir, char *year, char *type, char *base, char *period)
{
    // Names and outputs are paired by position, so both arrays must keep the same order and match
    // the loop's bound.
    const char *names[] = {"PLYEAR", "PLCURRTYPE", "BASECURR", "PLPERIOD"};
    char *outs[] = {year, type, base, period};
    for (int i = 0; i < 4; ++i) {
        char value[PL_KEY_SIZE] = "";
        SysdirKeyText(sysdir, names[i], value, sizeof value);
        std::snprintf(outs[i], PL_KEY_SIZE, "%s", fieldtext::trimmed(value).c_str());
    }
}

}  // extern "C"
