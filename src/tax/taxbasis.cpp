// Sales tax on a tax basis: the one-record caches of the basis, registration
// and taxable-value tables, and the taxable value and tax of an order line.
#include "taxbasis.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filelock.h"
#include "general.h"
#include "korel.h"
#include "pcunits.h"
#include "runstate.h"
#include "strecs.h"
#include "sysrecs.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"

namespace {

// One cached record of a small table keyed by its leading text field.
template <class Rec>
struct RecordCache {
    int table;
    // Number of key characters that count; access_cache cuts incoming keys to this width before
    // comparing them.
    int key_width;
    char key[FILE_KEY_LEN + 1];
    // Whether the row was on file at the last read or write; store_cache uses it to choose between
    // rewriting and inserting.
    bool exists;
    // Set after an insert, so that the next access fetches the row again instead of relying on the
    // cached copy.
    bool reread;
    // True until the first access has gone through; it forces a read whatever the key and whatever
    // the mode.
    bool first;
    Rec record;
};

RecordCache<StockausRec> g_basis = {TABLE_STOCKAUS, STOCKAUS_M_KEY1_LEN, "", false, false, true, {}};
RecordCache<OphdausRec> g_registration = {TABLE_OPHDAUS, OPHDAUS_M_KEY1_LEN, "", false, false, true, {}};
RecordCache<OpdtausRec> g_taxable = {TABLE_OPDTAUS, OPDTAUS_M_KEY1_LEN, "", false, false, true, {}};
// Copy of the order header last handed to AusCachedOrderHeader; AusTaxOnBasis falls back on it.
OpheadRec g_header;
bool g_tax_printed_reset = false;

StockausRec *basis_row() { return &g_basis.record; }
OphdausRec *registration_row() { return &g_registration.record; }
OpdtausRec *taxable_row() { return &g_taxable.record; }

// The leading text field each cached table is keyed by.
char *key_field(StockausRec &row) { return row.stock_key; }
char *key_field(OphdausRec &row) { return row.order_no; }
char *key_field(OpdtausRec &row) { return row.line_key; }

// The record of the key, or a cleared record under the key when none is
// stored. Writes read under the row's lock (waited for, bounded); false
// when the row stayed held elsewhere (LOCKED in the status word).
template <class Rec>
bool read_into_cache(RecordCache<Rec> &c, const char *key, int mode, bool keep_record)
{
    // Reading into a local row leaves the cached record untouched when the row is locked or the
    // record is to be kept.
    Rec row{};
    char keytext[FILE_KEY_LEN + 1];
    std::snprintf(keytext, sizeof keytext, "%s", key);
    int status;
    if (mode >= AUS_STORE)
        status = FileReadForUpdate(c.table, 2, keytext, &row, nullptr, LOCK_WAIT_BOUNDED, 0) ? NOERROR : *Geterrcode();
    else
        status = FileReadRow(c.table, 2, 'D', 1, keytext, 0, row) ? NOERROR : *Geterrcode();
    if (status == LOCKED) return false;
    // Any negative status other than LOCKED counts as no row on file.
    c.exists = status >= 0;
    if (!c.exists) {
        std::memset(&row, 0, sizeof row);
        // The cleared record carries its key, so a later insert files it under that key.
        fieldtext::copy(key_field(row), c.key_width + 1, key, c.key_width);
    }
    // With keep_record the read only settles whether the row exists and takes its lock; changes
    // waiting in the cached record survive.
    if (!keep_record) c.record = row;
    c.reread = false;
    return true;
}

// AUS_ADD inserts only a row not yet on file, AUS_STORE rewrites or inserts, and AUS_ERASE
// deletes. Other modes leave the table alone, so a value given with AUS_SET stays in memory until
// an add or store.
template <class Rec>
void store_cache(RecordCache<Rec> &c, int mode)
{
    if (mode == AUS_ADD && !c.exists) {
        if (FileWriteRow(c.table, 2, c.record)) c.exists = true;
        c.reread = true;
    } else if (mode == AUS_STORE) {
        if (c.exists) {
            FileRewriteRow(c.table, 2, c.record);
        } else {
            if (FileWriteRow(c.table, 2, c.record)) c.exists = true;
            c.reread = true;
        }
        // Releases the lock taken by read_into_cache, whether the row was rewritten or inserted.
        FileUnlock(c.table, 2);
    } else if (mode == AUS_ERASE) {
        if (c.exists && FileErase(c.table, 2)) c.exists = false;
        FileUnlock(c.table, 2);
    }
}

// The common walk of every cached access but the field's own part:
// re-read when needed, let the caller apply its mode, store.
template <class Rec, typename Apply>
void access_cache(RecordCache<Rec> &c, const char *key_in, int mode, Apply apply)
{
    char key[FILE_KEY_LEN + 1];
    // A null key is treated as an empty one.
    fieldtext::copy(key, sizeof key, key_in ? key_in : "", c.key_width);
    const bool same = std::strcmp(key, c.key) == 0;
    bool readable = true;
    // A changed key alone does not make AUS_ADD read: it works on the record already cached. Modes
    // above it read each time. A store after the first access keeps the cached record, because
    // that holds the changes to be written.
    if (c.first || c.reread || mode > AUS_ADD || (!same && mode != AUS_ADD))
        readable = read_into_cache(c, key, mode, mode == AUS_STORE && !c.first);
    apply();
    // A row another process keeps holding is neither written nor erased.
    if (readable) store_cache(c, mode);
    std::snprintf(c.key, sizeof c.key, "%s", key);
    c.first = false;
}

// At least one digit, then nothing but blanks: "10  " passes, while "", "1 0" and "2.5" fail.
bool digits_then_blanks(const char *text)
{
    const char *p = text;
    if (!std::isdigit((unsigned char)*p)) return false;
    while (std::isdigit((unsigned char)*p)) ++p;
    while (*p == ' ') ++p;
    return *p == '\0';
}

bool stock_module() { return IsSysKeyYes("ST_INSTAL", "00") != 0; }

// The record is cleared first, so a failed read returns false with zeros rather than leftovers.
bool read_stock(const OpdetRec *line, StockRec *stock)
{
    char key[FILE_KEY_LEN + 1];
    StockRecKey1(key, line->warehouse, line->product);
    std::memset(stock, 0, sizeof *stock);
    return FileRead(TABLE_STOCK, 1, 'D', 1, key, 0, stock, 0) != 0;
}

// Both parts are padded and cut to fixed widths, 2 and 20, so the key always has 22 characters;
// warehouse "A" becomes "A" and a blank.
std::string stock_key(const OpdetRec *line)
{
    return fieldtext::printed("%-2.2s%-20.20s", line->warehouse, line->product);
}

// Ten characters of order number and four of line number. AusPutTaxFields builds the same text
// itself, so the two formats must stay equal.
std::string line_key(const OpdetRec *line)
{
    return fieldtext::printed("%-10.10s%-4.4s", line->order_no, line->line_no);
}

// The basis text of the item, the company's default or the one of
// tax-inclusive sales standing in for it.
std::string basis_text(const OpdetRec *line, const OpheadRec *header)
{
    std::string text = fieldtext::trimmed(AusStockTaxBasis(stock_key(line).c_str(), AUS_READ, nullptr, 0));
    if (text.empty()) text = fieldtext::trimmed(GetSysKeyText("OPTAXBASIS"));
    // For sale type 'I' a valid OPTXINCBAS letter replaces the basis. With letter S, an item basis
    // of "C+10" becomes "S+10" when OPTXINCUPL is yes, and plain "S" otherwise; any other letter
    // leaves the basis alone.
    if (header && header->sale_type[0] == 'I') {
        const std::string inclusive = fieldtext::trimmed(GetSysKeyText("OPTXINCBAS"));
        const char letter = inclusive.empty() ? '\0' : inclusive[0];
        if (letter == 'S' || letter == 'C' || letter == 'W') {
            if (IsSysKeyYes("OPTXINCUPL", "00") && !text.empty())
                text[0] = letter;
            else
                text = std::string(1, letter);
        }
    }
    return text;
}

template <class Rec>
void reset(RecordCache<Rec> &c)
{
    c.key[0] = '\0';
    c.exists = false;
    c.reread = false;
    // Makes the next access read the table even if its key equals the emptied one.
    c.first = true;
    std::memset(&c.record, 0, sizeof c.record);
}

} // namespace

extern "C" {

// The result points into the cache and changes with the next access under another key, so callers
// that need it longer must copy it, as basis_text does.
const char *AusStockTaxBasis(const char *stock_key_text, int mode, const char *value, int field)
{
    access_cache(g_basis, stock_key_text, mode, [&] {
        if (mode == AUS_SET) fieldtext::copy(basis_row()->tax_basis, value ? value : "", 5);
        // The form is given the cache's own buffer, not a copy.
        if (mode == AUS_FIELD) AccessScreen(field, "tax_basis", 0, basis_row()->tax_basis, "S5");
    });
    return basis_row()->tax_basis;
}

const char *AusOrderHeaderTax(const char *order, int mode, const char *value, int field, const char *field_name)
{
    access_cache(g_registration, order, mode, [&] {
        if (mode == AUS_SET) fieldtext::copy(registration_row()->tax_registration, value ? value : "", 16);
        if (mode == AUS_FIELD)
            AccessScreen(field, field_name ? field_name : "tax_registration", 0,
                         registration_row()->tax_registration, "S16");
    });
    return registration_row()->tax_registration;
}

// The value argument counts only with AUS_SET; other modes return what the cache or the table
// holds for the line, or 0 when there is no row.
double AusLineTaxable(const char *line_key_text, int mode, double value)
{
    access_cache(g_taxable, line_key_text, mode, [&] {
        if (mode == AUS_SET) taxable_row()->taxable_value = value;
    });
    return taxable_row()->taxable_value;
}

// Accepts S, C or W, optionally followed by a sign and whole digits: "S" gives uplift 0, "C+10"
// gives 10, "W-5" gives -5. "C10", "S+" and "S+2.5" are refused. Returns -1 when valid and 0 when
// not; basis may be null for a mere check.
int AusParseTaxBasis(TaxBasis *basis, const char *text)
{
    TaxBasis parsed = {' ', 0};
    // Set before any check, so a refused text leaves a blank letter and no uplift.
    if (basis) *basis = parsed;
    if (!text || fieldtext::blank(text)) return 0;
    const std::string t = fieldtext::stripped(text);
    const char letter = t[0];
    if (letter != 'S' && letter != 'C' && letter != 'W') return 0;
    parsed.letter = letter;
    if (t.size() > 1) {
        const char sign = t[1];
        if ((sign != '+' && sign != '-') || !digits_then_blanks(t.c_str() + 2)) return 0;
        parsed.uplift = std::atof(t.c_str() + 2) * (sign == '-' ? -1 : 1);
    }
    if (basis) *basis = parsed;
    return -1;
}

int AusValidateTaxBasis(const char *text) { return AusParseTaxBasis(nullptr, text); }

// Returns 1 for letter S, 2 for C, 3 for W, and 0 when no basis applies: no stock module, blank
// warehouse, no stock row or an unusable text. With 0 the basis stays blank with uplift 0.
int AusStockBasisKind(const OpdetRec *line, TaxBasis *basis, const OpheadRec *header)
{
    TaxBasis none = {' ', 0};
    *basis = none;
    if (!stock_module() || fieldtext::blank(line->warehouse, 2)) return 0;
    StockRec stock;
    if (!read_stock(line, &stock)) return 0;
    TaxBasis parsed;
    if (!AusParseTaxBasis(&parsed, basis_text(line, header).c_str())) return 0;
    *basis = parsed;
    if (parsed.letter == 'C') return 2;
    if (parsed.letter == 'W') return 3;
    return 1;
}

double AusTaxableValue(const OpheadRec *header, const OpdetRec *line, double quantity)
{
    TaxBasis basis;
    const int kind = AusStockBasisKind(line, &basis, header);
    // The uplift is a percentage: 10 gives 1.1 and -5 gives 0.95.
    const double raise = 1 + basis.uplift / 100;
    switch (kind) {
    // The net value already covers the whole line, so quantity plays no part; the cost and stock
    // values are multiplied by it. With "C-5", cost 40 and quantity 3, the result is 40 * 0.95 * 3
    // = 114.
    case 1: return line->net_value * raise;
    case 2: return line->cost_value * raise * quantity;
    case 3: {
        // AusStockBasisKind does not hand back the stock record, so it is read again here; if that
        // fails, the net value is used.
        StockRec stock;
        if (stock_module() && !fieldtext::blank(line->warehouse, 2) && read_stock(line, &stock))
            return stock.tax_basis_value * raise * quantity;
        return line->net_value;
    }
    default: return line->net_value;
    }
}

// Fills the line's rate, net value and tax, and returns the tax. With basis "S+10", a net value of
// 200 and a rate of 20, the taxable value is 220 and the tax 44.
double AusLineTax(double value, OpdetRec *line, int decimals, const OpheadRec *header, double quantity)
{
    line->vat_rate = VatRateOfCode(nullptr, line->vat_code);
    const double pricing_quantity =
        MultiplyByUnitFactor(quantity, std::atoi(line->qty_decimals), line->unit_factor, line->unit_operator);
    // Must come before net_value is overwritten below, since the taxable value may be worked out
    // from it.
    const double taxable = AusTaxableValue(header, line, pricing_quantity);
    // Kept in the cache for AusWriteSalesTaxRow and AusPutTaxFields, which read it back under the
    // same key.
    AusLineTaxable(line_key(line).c_str(), AUS_SET, taxable);
    const double tax = voskround(line->vat_rate / 100 * taxable, decimals);
    line->net_value = line->vat_inclusive[0] == 'Y' ? value - tax : value;
    line->vat_amount = tax;
    return tax;
}

// Leaves the line unchanged and reckons with quantity 1, so a cost or stock basis gives the tax of
// a single unit.
double AusTaxOnBasis(double, const OpdetRec *line, int decimals, const OpheadRec *header)
{
    const double rate = VatRateOfCode(nullptr, line->vat_code);
    const OpheadRec *h = header ? header : AusCachedOrderHeader(nullptr);
    return voskround(rate / 100 * AusTaxableValue(h, line, 1), decimals);
}

// Expects AusLineTax to have run for the line, as it takes the rate, tax and cached taxable value
// from there. Returns -1 when written, and also for a 'B' line, which gets no row; 0 means the
// write failed.
int AusWriteSalesTaxRow(const AusPostedLine *posted, const OpheadRec *header, const OpdetRec *line)
{
    if (line->b2b_flag[0] == 'b' || line->b2b_flag[0] == 'B') return -1;
    OpsataxRec row;
    std::memset(&row, 0, sizeof row);
    fieldtext::copy(row.transaction_ref, posted->reference);
    fieldtext::copy(row.text_12, posted->text_0);
    fieldtext::copy(row.text_22, posted->text_48);
    fieldtext::copy(row.vat_code, line->vat_code);
    fieldtext::copy(row.text_36, fieldtext::printed("%.3s%.20s", posted->text_10, posted->text_14).c_str());
    fieldtext::copy(row.order_ref, header->order_no);
    fieldtext::copy(row.tax_type, header->tax_type);
    fieldtext::copy(row.sale_type, header->sale_type);
    fieldtext::copy(row.tax_inclusive, line->vat_inclusive);
    row.amount = posted->amount;
    row.taxable_value = AusLineTaxable(line_key(line).c_str(), AUS_READ, 0);
    row.tax_rate = line->vat_rate;
    row.line_amount = posted->line_amount;
    // A credit note's tax is stored against the sale.
    row.tax_amount = std::strncmp(header->order_no, "CN", 2) == 0 ? -line->vat_amount : line->vat_amount;
    row.total = row.line_amount + row.tax_amount;
    const bool written = FileWrite(TABLE_OPSATAX, 2, &row, 0) != 0;
    // Saved because the unlock and the key reset below may change the status word; it is put back
    // only on failure.
    const int status = *Geterrcode();
    FileUnlock(TABLE_OPSATAX, 2);
    AusResetTaxPrinted();
    if (!written) {
        Seterrcode(status);
        return 0;
    }
    return -1;
}

// Sets OPSTAXPRT to "NO" once per run, creating the key if missing. The flag is raised only after
// a successful write, so a failed attempt is repeated at the next call.
void AusResetTaxPrinted(void)
{
    if (g_tax_printed_reset) return;
    const int handle = FileHandle(TABLE_SYSDIR, 2);
    if (handle < 0) return;
    SysdirRec key;
    int missing = 0;
    ReadSysKeyRecord("OPSTAXPRT", reinterpret_cast<char *>(&key), &missing, handle);
    // A key held elsewhere is reset by a later row of the run.
    if (!missing && *Geterrcode() < 0) return;
    fieldtext::copy(key.key_value, "NO");
    if (missing) AWrite(handle, &key, sizeof key, 1);
    else ARewrite(handle, &key, sizeof key, 1);
    // Taken before the unlock, which may set a status of its own.
    const int status = *Geterrcode();
    dbi_unlock(handle, 0);
    g_tax_printed_reset = status >= 0;
}

// A non-null header replaces the stored copy; null only asks for it. The pointer stays the same,
// but its contents change with the next header given.
const OpheadRec *AusCachedOrderHeader(const OpheadRec *header)
{
    if (header) g_header = *header;
    return &g_header;
}

void AusResetCaches(void)
{
    reset(g_basis);
    reset(g_registration);
    reset(g_taxable);
    std::memset(&g_header, 0, sizeof g_header);
    g_tax_printed_reset = false;
}

} // extern "C"

namespace {
// Static initialization hands AusResetCaches to the run-state registry, so nothing here calls it
// directly.
const int registered = RegisterRunState(AusResetCaches);
}
