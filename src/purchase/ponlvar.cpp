// Price-variance history of purchase-order lines: the order row that each
// line gets when it is created, its upkeep, its removal, and the rate legs
// that every row of a chain carries.
#include "keyformats.h"
#include "ponlvar.h"
#include "xstructs.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "currency_services.h"
#include "cwin.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filelock.h"
#include "filex.h"
#include "generic.h"
#include "korel.h"
#include "poexrate.h"
#include "porecs.h"
#include "syskeys.h"
#include "sysrecs.h"
#include "tables.h"
#include "typedrow.h"

// Keeps a purchase-order line's first history row in step with the line and its order header: it
// is built, compared and rewritten, or erased with the rest of its chain. A row holds one
// effective rate, while its extension holds the two legs behind that rate. With Da0659 installed,
// rates arrive through one shared currency conversion, which must already hold the order's own
// conversion on entry and is put back after the company rate has been looked up in it. Update and
// delete both work through slot 2 of the history table, so a chain walk depends on that slot's
// position.
static_assert(sizeof(PovhstRec) == POVHST_ROW_SIZE, "history row size");
static_assert(sizeof(PovhstExt) == POVHST_EXT_SIZE, "history extension size");

namespace {

constexpr int kPodetKeyLen = 14;

using fieldtext::blank;
using fieldtext::trimmed;

// Only the first character of each operator is kept, which is also all that PoVarRatesDiffer
// compares. An empty operator is stored as an empty string.
void legs_from(PovhstRateSet &set, const CurrConversion *conv)
{
    set.rate1 = conv->exchange_rate1;
    set.rate2 = conv->exchange_rate2;
    std::snprintf(set.op1, sizeof set.op1, "%.1s", conv->operator1);
    std::snprintf(set.op2, sizeof set.op2, "%.1s", conv->operator2);
}

// A row in the base currency carries the identity rate.
void identity_legs(PovhstRateSet &set)
{
    // Multiplying by 1.0 leaves an amount of 250 at 250. The zero rate and blank operator stand
    // for an absent second leg.
    set.rate1 = 1.0;
    set.rate2 = 0.0;
    std::strcpy(set.op1, "*");
    std::strcpy(set.op2, " ");
}

// Returns the row's rate for the caller to store by name: the row is packed,
// its rate fields misaligned for a reference.
double set_rates(PovhstRec *row, PovhstRateSet &set, const CurrConversion *conv)
{
    // The row's currency must be filled before any rate setter runs, because a blank one selects
    // the identity rate and ignores the conversion passed in. Every setter also writes the same
    // rate_operator field, so the last one called decides the operator the row keeps.
    if (!blank(row->currency)) {
        legs_from(set, conv);
        std::snprintf(row->rate_operator, sizeof row->rate_operator, "%.1s",
                      CurrEffectiveOperator(conv));
        return CurrEffectiveRate(conv);
    }
    identity_legs(set);
    std::strcpy(row->rate_operator, "*");
    return 1.0;
}

// Rates and amounts count as equal when they agree after rounding to nine decimals, so
// floating-point noise does not trigger a rewrite.
bool same9(double a, double b) { return voskround(a, 9) == voskround(b, 9); }

// The stored rates are not those of the shared conversion.
bool differs_from_shared_conversion(const PovhstRateSet &s)
{
    return PoVarRatesDiffer(&s, CurrSharedConversion()) != 0;
}

// The working company when the name is blank or its short form.
bool is_working_company(const char *company)
{
    // A null name counts as blank. The full working name matches as well as its first eight
    // characters: for a working company Westbridge, both Westbrid and Westbridge are accepted.
    std::string c = trimmed(company ? company : "", 64);
    if (c.empty()) return true;
    char shortname[9];
    std::snprintf(shortname, sizeof shortname, "%-8.8s", Get_wdname());
    return c == trimmed(shortname, 8) || c == Get_wdname();
}

struct PlPeriodKeys {
    char year[32], type[32], base[32], period[32];
};

// The out buffer must have room for 32 bytes, as the fields of PlPeriodKeys do.
void copy_key(char *out, const char *value)
{
    std::snprintf(out, 32, "%s", trimmed(value, 31).c_str());
}

// PLYEAR, PLCURRTYPE, BASECURR, PLPERIOD and POPLANTYPE of a company.
bool read_company_keys(const char *company, PlPeriodKeys &k)
{
    // Zeroing first means that a key missing from another company's table comes back as an empty
    // string and not as leftover bytes.
    std::memset(&k, 0, sizeof k);
    if (is_working_company(company)) {
        copy_key(k.year, GetSysKey("PLYEAR", "10"));
        copy_key(k.type, GetSysKey("PLCURRTYPE", "10"));
        copy_key(k.base, GetSysKey("BASECURR", "10"));
        copy_key(k.period, GetSysKey("PLPERIOD", "10"));
        const char *plan = GetSysKey("POPLANTYPE", "10");
        // The planning type replaces PLCURRTYPE only when it is filled in and known as a currency
        // type; otherwise the type read above stands.
        if (!blank(plan) && IsCurrencyTypeCached(trimmed(plan, 31).c_str()))
            copy_key(k.type, plan);
        return true;
    }
    // Another company's keys are read from its own table, opened in slot 3 and closed again before
    // returning. A failed open is the only case that returns false.
    if (FileOpenCompany(company, 0, 3, 0) < 0) return false;
    const char *names[] = {"PLYEAR", "PLCURRTYPE", "BASECURR", "PLPERIOD", "POPLANTYPE"};
    // The entries pair up with the first four names by index. The fifth name has no slot of its
    // own and must stay last, since it overrides the type that PLCURRTYPE has already stored.
    char *outs[] = {k.year, k.type, k.base, k.period};
    for (int i = 0; i < 5; ++i) {
        SysdirRec r;
        std::memset(&r, 0, sizeof r);
        char key[FILE_KEY_LEN + 1];
        std::snprintf(key, sizeof key, "%s", names[i]);
        if (!FileReadRow(0, 3, 'D', 1, key, 0, r)) continue;
        if (i < 4) copy_key(outs[i], r.key_value);
        else if (!blank(r.key_value) && IsCurrencyTypeCached(trimmed(r.key_value, 31).c_str()))
            copy_key(k.type, r.key_value);
    }
    FileClose(0, 3);
    return true;
}

}  // namespace

extern "C" {

const char *PoVarianceKey(const char *order, const char *line, int sequence)
{
    // The result lives in a static buffer that the next call overwrites, so callers copy it before
    // building another key.
    static char key[POVHST_M_KEY1_LEN + 1];
    return PovhstRecKey1(key, order, line, EncodeSequenceNumber(sequence, 4));
}

const char *PoVarKeyOrder(const PovhstRec *row)
{
    // The cap of ten characters stops the copy at the end of the order number, because the line
    // number follows it directly in the row. Each of the three key readers has its own static
    // buffer, so they can be used together, but two calls of the same one share a result.
    static char text[11];
    std::snprintf(text, sizeof text, "%.10s", row->order_no);
    return text;
}

const char *PoVarKeyLine(const PovhstRec *row)
{
    static char text[5];
    std::snprintf(text, sizeof text, "%.4s", row->line_no);
    return text;
}

const char *PoVarKeySeq(const PovhstRec *row)
{
    static char text[5];
    std::snprintf(text, sizeof text, "%.4s", row->sequence);
    return text;
}

// Walks the rows of one order line, one per call. The caller sets restart to 1 before the first
// call and must keep the slot's position between calls. At the end it returns 0, leaves row_out
// untouched and sets restart again, so the next call begins a new pass.
int PoVarNextOfLine(int slot, const char *order, const char *line, PovhstRec *row_out, int *restart)
{
    char key[FILE_KEY_LEN + 1];
    if (*restart) {
        // Sequence 0 sorts ahead of the order row, which is written with sequence 1, so the next
        // read lands on the first row of the chain.
        std::snprintf(key, sizeof key, "%s", PoVarianceKey(order, line, 0));
        FileFindKey(TABLE_POVHST, slot, 'D', 1, key);
        *restart = 0;
    }
    PovhstRec row;
    std::memset(&row, 0, sizeof row);
    key[0] = '\0';
    char want_order[11], want_line[5];
    // The wanted values are padded with blanks to the full field width before the byte comparison.
    // Order A12 is compared as A12 plus seven blanks and so does not match A123.
    std::snprintf(want_order, sizeof want_order, "%-10.10s", order);
    std::snprintf(want_line, sizeof want_line, "%-4.4s", line);
    if (!FileReadRow(TABLE_POVHST, slot, 'N', 1, key, 0, row) ||
        std::memcmp(row.order_no, want_order, 10) != 0 ||
        std::memcmp(row.line_no, want_line, 4) != 0) {
        *restart = 1;
        return 0;
    }
    std::memcpy(row_out, &row, sizeof row);
    return 1;
}

int PoVarNextSequence(const char *line_key)
{
    OrderLineKeyParts parts{};
    OrderLineKeySplit(line_key, &parts);
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", PoVarianceKey(parts.part1, parts.part2, 9999));
    FileFindKey(TABLE_POVHST, 1, 'D', 1, key);
    PovhstRec row;
    std::memset(&row, 0, sizeof row);
    key[0] = '\0';
    if (!FileReadRow(TABLE_POVHST, 1, 'P', 1, key, 0, row)) return 0;
    // A stored sequence of 0007 gives 8.
    return std::atoi(PoVarKeySeq(&row)) + 1;
}

int PoVarRatesDiffer(const PovhstRateSet *s, const CurrConversion *c)
{
    // Both rates and both operators must agree, since the same figure with a different operator is
    // a different conversion.
    return !same9(s->rate1, c->exchange_rate1) || !same9(s->rate2, c->exchange_rate2) ||
           s->op1[0] != c->operator1[0] || s->op2[0] != c->operator2[0];
}

void PoVarSetOrderRate(PovhstRec *r, PovhstExt *ext)
{
    r->valuation_rate = set_rates(r, ext->order_valuation, CurrSharedConversion());
}

void PoVarSetSecondRate(PovhstRec *r, PovhstExt *ext)
{
    r->own_rate = set_rates(r, ext->order_own, CurrSharedConversion());
}

void PoVarSetReceiptRate(PovhstRec *r, PovhstExt *ext)
{
    r->receipt_rate = set_rates(r, ext->receipt, CurrSharedConversion());
}

void PoVarSetReceiptRateFrom(PovhstRec *r, PovhstExt *ext, const CurrConversion *conversion)
{
    r->receipt_rate = set_rates(r, ext->receipt, conversion);
}

void PoVarSetInvoiceRate(PovhstRec *r, PovhstExt *ext)
{
    r->invoice_rate = set_rates(r, ext->invoice, CurrSharedConversion());
}

// Finds the company's rate for a currency. With Da0659 installed the answer is left in the shared
// conversion and rate_out is not written; otherwise rate_out receives it and the shared conversion
// is not consulted. On failure rate_out keeps the caller's value, which callers use as their
// fallback.
int PoCompanyRate(const char *company, const char *currency, double *rate_out)
{
    PlPeriodKeys k;
    if (!read_company_keys(company, k)) return 0;
    gettime();
    char cur[4];
    std::snprintf(cur, sizeof cur, "%-.3s", currency);
    if (IsDa0659Installed()) {
        char base[4];
        std::snprintf(base, sizeof base, "%.3s", k.base);
        // Target first: the currency is converted into the base, like the
        // order's own leg, so that the two legs of one rate agree.
        return CurrPrepare(base, cur, k.type, k.year, k.period, Getsysdate(), "", 0, 0) == 0;
    }
    int answer = CeRateForPeriod(k.base, k.year, cur, k.type, k.period, Getsysdate(),
                                 is_working_company(company) ? "" : company);
    // The error code is set on success too, so a zero answer clears an earlier one.
    Seterrcode(answer);
    if (answer != 0) {
        fpopmsg("rate_missing", k.year, cur, k.type);
        return 0;
    }
    // The rate and its operator are folded into a single figure, because an order row filled
    // without Da0659 carries a fixed "/" operator.
    const PeriodRateRec *rate = CurrPeriodRate();
    *rate_out = PoDivisorRate(rate->rate, rate->oper[0]);
    return 1;
}

static void fill_order_row(PovhstRec &row, PovhstExt &ext, const PodetRec *line,
                           const PoheadRec *header, int value_decimals, double cost,
                           const PodetX *line_ext)
{
    std::memset(&row, 0, sizeof row);
    std::memset(&ext, 0, sizeof ext);
    char line_no[5];
    std::snprintf(line_no, sizeof line_no, "%.4s", line->line_no);
    const char *key = PoVarianceKey(line->order_no, line_no, 1);
    // The copy includes the terminator, which lands one byte past the key, so the key has to go in
    // before the other fields are filled.
    std::memcpy(reinterpret_cast<char *>(&row), key, std::strlen(key) + 1);
    std::strcpy(row.row_type, "ORD");
    row.row_date = datchk(header->order_date);
    fieldtext::copy(row.supplier, header->supplier);
    fieldtext::copy(row.currency, header->currency);
    if (IsDa0512Installed() && line_ext) {
        const PodetX *x = line_ext;
        char (*anal[])[11] = {&row.anal_1, &row.anal_2, &row.anal_3,
                              &row.anal_4, &row.anal_5, &row.anal_6};
        const char *codes[] = {x->analysis_a, x->analysis_b, x->analysis_c,
                               x->analysis_d, x->analysis_e, x->analysis_f};
        for (int i = 0; i < 6; ++i) std::snprintf(*anal[i], 11, "%.10s", codes[i]);
    }
    bool dual = IsDa0659Installed();
    if (!dual) {
        std::strcpy(row.rate_operator, "/");
        row.own_rate = header->exch_rate;
    } else {
        // This reads the shared conversion while it still holds the order's own rate. It has to
        // come before PoCompanyRate, which replaces that content.
        PoVarSetSecondRate(&row, &ext);
        if (blank(row.currency)) PoVarSetOrderRate(&row, &ext);
    }
    row.valuation_rate = header->exch_rate;
    if (!blank(row.currency)) {
        CurrConversion saved = *CurrSharedConversion();
        // The order header's rate is the starting value and remains in the row when no company
        // rate is found.
        double rate = row.valuation_rate;
        int found = PoCompanyRate(header->company, row.currency, &rate);
        if (!dual) {
            if (found) row.valuation_rate = rate;
        } else if (found) {
            // The company's legs must be taken before the saved conversion is put back; in the
            // other order the row would get the order's own legs.
            PoVarSetOrderRate(&row, &ext);
            *CurrSharedConversion() = saved;
        } else {
            *CurrSharedConversion() = saved;
            // With no company rate the conversion is restored first, so the valuation legs fall
            // back to the order's own.
            PoVarSetOrderRate(&row, &ext);
        }
    }
    row.order_cost = cost;
    row.order_price = line->order_price_ou;
    fieldtext::copy(row.warehouse, line->warehouse);
    fieldtext::copy(row.product, line->product);
    fieldtext::copy(row.unit, line->order_unit);
    std::snprintf(row.qty_decimals, sizeof row.qty_decimals, "%.1s", line->unit_qty_decimals);
    // Only the last digit of the absolute value is kept as one character: both -2 and 12 become
    // '2'.
    row.value_decimals[0] = static_cast<char>('0' + std::abs(value_decimals) % 10);
    row.value_decimals[1] = '\0';
}

int PoWriteOrderHistory(const PodetRec *line, const PoheadRec *header, int value_decimals,
                        double cost, const PodetX *line_ext)
{
    // Lines of type C carry no history, and leaving them out counts as success.
    if (line->line_type[0] == 'C') return 0;
    PovhstRec row;
    PovhstExt ext;
    fill_order_row(row, ext, line, header, value_decimals, cost, line_ext);
    SelectExtensions(TABLE_POVHST, -1);
    return FileWriteX(TABLE_POVHST, 2, -1, &row, &ext, 0, sizeof row, sizeof ext) ? 0 : -1;
}

// Brings a stored order row up to date in memory and returns 1 if anything differed, so the caller
// rewrites only when needed. As on creation, the shared conversion must hold the order's own rate
// on entry when Da0659 is installed.
int PoOrderHistoryChanged(PovhstRec *row, PovhstExt *ext, const PoheadRec *header,
                          const PodetRec *line, double cost)
{
    bool dual = IsDa0659Installed();
    int changed = 0;
    auto text_field = [&](char *field, size_t size, const char *from, int width) {
        char want[72] = "";
        // The buffer starts zeroed, so copying the whole field width also clears leftovers of a
        // longer old value. The comparison stops at the terminator, so such leftovers alone do not
        // count as a change.
        std::snprintf(want, sizeof want, "%-.*s", width, from);
        want[size - 1] = '\0';
        if (std::strncmp(field, want, size) != 0) {
            std::memcpy(field, want, size);
            changed = 1;
            return true;
        }
        return false;
    };
    text_field(row->supplier, sizeof row->supplier, header->supplier, 8);
    if (text_field(row->currency, sizeof row->currency, header->currency, 3)) {
        std::strcpy(row->rate_operator, "/");
        if (dual && blank(row->currency)) PoVarSetOrderRate(row, ext);
    }
    if (!dual) {
        if (!same9(row->own_rate, header->exch_rate)) {
            row->own_rate = header->exch_rate;
            changed = 1;
        }
    } else {
        // The order's own legs are checked here, before the company lookup below overwrites the
        // shared conversion.
        if (differs_from_shared_conversion(ext->order_own)) {
            PoVarSetSecondRate(row, ext);
            changed = 1;
        }
    }
    if (!blank(row->currency)) {
        CurrConversion saved = *CurrSharedConversion();
        double rate = row->valuation_rate;
        // When no company rate is found, the stored valuation rate and its legs stay as they are.
        if (PoCompanyRate(header->company, row->currency, &rate)) {
            if (!dual) {
                if (!same9(row->valuation_rate, rate)) {
                    row->valuation_rate = rate;
                    changed = 1;
                }
            } else {
                if (differs_from_shared_conversion(ext->order_valuation)) {
                    PoVarSetOrderRate(row, ext);
                    changed = 1;
                }
            }
        }
        // The conversion is restored whether or not the lookup succeeded, so the caller finds the
        // order's own one again.
        if (dual) *CurrSharedConversion() = saved;
    }
    if (!same9(row->order_price, line->order_price_ou)) {
        row->order_price = line->order_price_ou;
        changed = 1;
    }
    if (!same9(row->order_cost, cost)) {
        row->order_cost = cost;
        changed = 1;
    }
    text_field(row->unit, sizeof row->unit, line->order_unit, 10);
    text_field(row->warehouse, sizeof row->warehouse, line->warehouse, 2);
    text_field(row->product, sizeof row->product, line->product, 20);
    text_field(row->qty_decimals, sizeof row->qty_decimals, line->unit_qty_decimals, 1);
    int day = datchk(header->order_date);
    if (row->row_date != day) {
        row->row_date = day;
        changed = 1;
    }
    return changed;
}

int PoUpdateOrderHistory(const PodetRec *line, const PoheadRec *header, int value_decimals,
                         double cost, const PodetX *line_ext)
{
    // A line that has become type C loses its whole chain, not just the order row.
    if (line->line_type[0] == 'C') return PoDeleteLineHistory(line);
    char line_no[5];
    std::snprintf(line_no, sizeof line_no, "%.4s", line->line_no);
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", PoVarianceKey(line->order_no, line_no, 1));
    PovhstRec row;
    PovhstExt ext;
    std::memset(&row, 0, sizeof row);
    std::memset(&ext, 0, sizeof ext);
    SelectExtensions(TABLE_POVHST, -1);
    int result = 0;
    // When the order row cannot be read for update, one is created, so a line without history
    // gains its first row here.
    if (!FileReadForUpdate(TABLE_POVHST, 2, key, &row, &ext, LOCK_RETRY_ON_KEY, 0)) {
        result = PoWriteOrderHistory(line, header, value_decimals, cost, line_ext);
    } else if (PoOrderHistoryChanged(&row, &ext, header, line, cost)) {
        SelectExtensions(TABLE_POVHST, -1);
        if (!FileRewriteX(TABLE_POVHST, 2, -1, &row, &ext, nullptr, sizeof row, sizeof ext))
            result = -1;
    }
    // The error code is saved across the unlock, so the caller sees the outcome of the read or
    // write and not that of the unlock.
    int status = *Geterrcode();
    FileUnlock(TABLE_POVHST, 2);
    Seterrcode(status);
    return result;
}

int PoDeleteLineHistory(const PodetRec *line)
{
    char order[11], line_no[5];
    std::snprintf(order, sizeof order, "%.10s", line->order_no);
    std::snprintf(line_no, sizeof line_no, "%.4s", line->line_no);
    int restart = 1;
    PovhstRec row;
    while (PoVarNextOfLine(2, order, line_no, &row, &restart)) {
        char key[FILE_KEY_LEN + 1];
        // Reading 18 characters from order_no deliberately runs on through line_no and sequence,
        // 10 + 4 + 4, to form the full key. This relies on the three fields being adjacent and in
        // that order.
        std::snprintf(key, sizeof key, "%.18s", row.order_no);
        PovhstRec locked;
        // A row that cannot be locked is left in place and the walk moves on; the function still
        // returns 0.
        if (FileReadForUpdate(TABLE_POVHST, 2, key, &locked, nullptr, LOCK_RETRY_ON_KEY, 0)) {
            SelectExtensions(TABLE_POVHST, -1);
            FileEraseX(TABLE_POVHST, 2, -1, key, 1);
            FileUnlock(TABLE_POVHST, 2);
        }
        // The erase moved the position: go on from the key just removed.
        FileFindKey(TABLE_POVHST, 2, 'D', 1, key);
    }
    return 0;
}

}  // extern "C"
