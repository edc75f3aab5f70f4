// Purchase checks and lookups in the company where a supplier is kept.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "currency_services.h"
#include "cwin.h"
#include "dbihdr.h"
#include "ddict.h"
#include "defs.h"
#include "fieldtext.h"
#include "fxrecs.h"
#include "filea.h"
#include "filex.h"
#include "korel.h"
#include "plrecs.h"
#include "purchaseupcalls.h"
#include "pokeys.h"
#include "porecs.h"
#include "posettings.h"
#include "prrecs.h"
#include "runstate.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"

namespace {

// Holds one answer, for the last company and supplier asked about. The flag is needed because two
// empty names are a possible question and would otherwise match an entry not yet filled.
struct DecimalsCache {
    bool filled = false;
    std::string company;
    std::string supplier;
    int result = 0;
};
DecimalsCache g_decimals;

using fieldtext::trimmed;

bool multi_company() { return IsSysKeyYes("POPLMULTI", "00") != 0; }

// "sysdir.m" of the company named, or of the working company.
int open_company_sysdir(const char *company, bool other)
{
    int h = -1;
    if (other) {
        char root[512];
        if (!CompanyModulePath(company, "", root)) return -1;
        AppendSlash(root);
        s_stradd(root, "sysdir.m", sizeof root);
        AOpen(root, nullptr, DBI_MODE_ENQUIRY, 0, &h, 1, 0);
    } else {
        AOpen("sysdir.m", nullptr, DBI_MODE_ENQUIRY, 0, &h, 1, 0);
    }
    return h;
}

void read_trimmed(int sysdir, const char *name, char *out, size_t size)
{
    char value[32] = "";
    t_rdsys(sysdir, name, value, 0, 1);
    std::snprintf(out, size, "%s", trimmed(value).c_str());
}

}  // namespace

extern "C" {

// The code lives in one static buffer, so the next call overwrites it; copy it to keep it. It is
// cut or padded to three characters: "US" gives "US ". A blank currency takes the fallback.
const char *PickCurrencyCode(const char *fallback, const char *currency)
{
    static char code[4];
    const char *use = trimmed(currency).empty() ? fallback : currency;
    std::snprintf(code, sizeof code, "%-3.3s", use ? use : "");
    return code;
}

int IsNonStockLineKind(char kind)
{
    return kind == ' ' || kind == 'N' || kind == 'T' || kind == 'V' ? 1 : 0;
}

int IsCommentWarehouseCode(const char *code)
{
    std::string c = code ? code : "";
    return c.empty() || c == "dd" || c == "dr" || c == "dx" ? 1 : 0;
}

// Returns 1 if the supplier is on file, else 0 with supplier_out untouched. A ledger that cannot
// be located or opened shows a message; an unknown supplier does not. The value behind Getgotkey
// is saved and put back, so that the calls in between do not change it for the caller.
int PlSupplierReadForCompany(const char *company, const char *supplier, PlsuppRec *supplier_out)
{
    int last_key = *Getgotkey();
    char dir[512];
    bool located = true;
    if (multi_company()) {
        char code[9];
        std::snprintf(code, sizeof code, "%.8s", company ? company : "");
        // A company without a ledger directory must not fall back on the
        // working directory: its suppliers would be taken for the company's.
        located = CompanyModulePath(code, "PLFILESDD", dir) != 0;
        if (located) AppendSlash(dir);
    } else {
        std::snprintf(dir, sizeof dir, "%s", GetSysKey("PLFILESDD", "00"));
    }
    int h = -1;
    if (located) {
        char path[402];
        s_joinstr(path, sizeof path, dir, "plsupp.m");
        AOpen(path, nullptr, DBI_MODE_ENQUIRY, 0, &h, 1, 0);
    }
    int found = 0;
    if (h < 0) {
        fpopmsg("no_supp_for_comp", company ? company : "");
    } else {
        PlsuppRec row;
        char key[FILE_KEY_LEN + 1];
        std::snprintf(key, sizeof key, "%s", supplier ? supplier : "");
        found = dbi_read(h, DBI_READ_D, key, 1, 0, &row, sizeof row) >= 0 ? 1 : 0;
        if (found && supplier_out) *supplier_out = row;
        dbi_close(h, 0);
    }
    *Getgotkey() = last_key;
    return found;
}

// Reads the company's year, period, rate type and base currency, then looks up the rate. The
// answer lands in shared state: the shared conversion under dual currency, the current period rate
// otherwise. The output pointers only ask for copies and may be null. Returns 1 if a rate was
// found.
int PqCompanyRate(const char *company, const char *currency, PeriodRateRec *rate_out,
                  CurrConversion *conversion_out)
{
    int last_key = *Getgotkey();
    bool dual = IsDa0659Installed() != 0;
    // Under dual currency the caller may pass the shared conversion itself. It then needs no copy,
    // and is not cleared when no rate is found.
    bool want_copy = dual ? conversion_out && conversion_out != CurrSharedConversion()
                          : rate_out != nullptr;
    gettime();
    bool other = multi_company();
    int sysdir = open_company_sysdir(company, other);
    char year[32] = "";
    char type[32] = "";
    char base[32] = "";
    char period[32] = "";
    // If the settings cannot be opened, the four values stay empty and the lookup still runs with
    // them.
    if (sysdir >= 0) {
        read_trimmed(sysdir, "PLYEAR", year, sizeof year);
        read_trimmed(sysdir, "PLCURRTYPE", type, sizeof type);
        read_trimmed(sysdir, "BASECURR", base, sizeof base);
        read_trimmed(sysdir, "PLPERIOD", period, sizeof period);
        base[3] = '\0';
        // Another company's handle is used only here: it is closed like ours.
        dbi_close(sysdir, 0);
    }
    const char *code = other ? company : "";
    bool found;
    if (dual) {
        found = CurrPrepare(PickCurrencyCode(base, currency), base, type, year, period,
                            Getsysdate(), code, -1, 0) == 0;
    } else {
        CeRateForPeriod(base, year, currency, type, period, Getsysdate(), code);
        found = *Geterrcode() >= 0;
    }
    // A missing rate clears the caller's copy, so that an old rate there is not taken for a new
    // one.
    if (want_copy) {
        if (dual) {
            *conversion_out = found ? *CurrSharedConversion() : CurrConversion{};
        } else {
            *rate_out = found ? *CurrPeriodRate() : PeriodRateRec{};
        }
    }
    if (!found && !dual && !trimmed(currency).empty())
        fpopmsg("rate_missing", year, currency, type);
    *Getgotkey() = last_key;
    return found ? 1 : 0;
}

// Falls back on the local decimals if the supplier, its currency or its rate is missing. That
// fallback is cached too, so messages are not repeated for the same pair, but a change on file
// goes unseen until another pair is asked about or ResetPoCheckCaches runs.
int PoSupplierCurrencyDecimals(const char *company, const char *supplier)
{
    std::string c = company ? company : "";
    std::string s = supplier ? supplier : "";
    if (g_decimals.filled && g_decimals.company == c && g_decimals.supplier == s)
        return g_decimals.result;
    PlsuppRec row;
    std::memset(&row, 0, sizeof row);
    int result;
    PeriodRateRec rate;
    // Each test needs the one before: the currency comes from the supplier row, and the rate from
    // the currency. The rate record is filled in only without dual currency, which is also the
    // only case that reads its decimals.
    if (PlSupplierReadForCompany(company, supplier, &row) && !trimmed(row.currency).empty() &&
        PqCompanyRate(company, row.currency, &rate, nullptr)) {
        // Under dual currency the company's currency table has the decimals
        // (the working company's unless the ledgers span companies).
        result = IsDa0659Installed() ? CompanyCurrencyDecimals(multi_company() ? company : "", row.currency)
                                     : rate.decimals;
    } else {
        result = GetSysKeyInt("LOCALDEC", "00");
    }
    g_decimals.filled = true;
    g_decimals.company = c;
    g_decimals.supplier = s;
    g_decimals.result = result;
    return result;
}

}  // extern "C"

// ---- purchase users and the project settings the purchase screens check ----

namespace {


struct PriceExpiryCache {
    bool first = true;
    std::string code;
    int result = 0;
};
PriceExpiryCache g_price_expiry;

bool yes_flag(char flag) { return flag == 'y' || flag == 'Y'; }

bool flag_set(const char *flag) { return !trimmed(flag).empty(); }

}  // namespace

extern "C" {

// Returns 1 if the user is on file. Either output may be null, and both stay untouched when the
// user is missing, so callers must check the result before using them.
int PoUserRead(const char *user, PouserRec *user_out, PouserX *extension_out)
{
    PouserRec row{};
    PouserX extension{};
    char key[FILE_KEY_LEN + 1];
    PouserRecKey1(key, user);
    int found;
    if (FileExtensionsDefined(TABLE_POUSER)) {
        SelectExtensions(TABLE_POUSER, -1);
        found = FileReadX(TABLE_POUSER, 1, -1, 'D', 1, key, 0, &row, &extension, 1, sizeof row,
                          sizeof extension);
    } else {
        // No extension files defined for the table: its columns read as empty.
        found = FileReadRow(TABLE_POUSER, 1, 'D', 1, key, 0, row);
    }
    if (found && user_out) *user_out = row;
    if (found && extension_out) *extension_out = extension;
    return found ? 1 : 0;
}

int PoUserExists(const char *user, PouserRec *user_out) { return PoUserRead(user, user_out, nullptr); }

// Most digits test one permission flag, but '2' rests on an order limit above 0. E, P and R need
// only a user on file. '5' reads the extension, which is blank without extension files, so it is
// then refused, as are unknown actions.
int PoUserMay(const char *user, char action)
{
    PouserRec row;
    PouserX extension;
    if (!PoUserRead(user, &row, &extension)) return 0;
    switch (action) {
    case '0': return yes_flag(row.auth_flag_1[0]) ? 1 : 0;
    case '1': return yes_flag(row.auth_flag_2[0]) ? 1 : 0;
    case '3': return yes_flag(row.auth_flag_3[0]) ? 1 : 0;
    case '4': return yes_flag(row.auth_flag_4[0]) ? 1 : 0;
    case '5': return yes_flag(extension.allow_contract[0]) ? 1 : 0;
    case '2': return row.order_limit > 0 ? 1 : 0;
    case 'E':
    case 'P':
    case 'R': return 1;
    default: return 0;
    }
}

// Returns -1 if the code names an expense and 0 if not, so the result can be tested as true or
// false. code_out, if given, needs 21 bytes: 20 characters padded with blanks, and the zero. It is
// filled even when the answer comes from the cache.
int PoCheckPriceExpiryCode(char *code_out)
{
    char code[21];
    std::snprintf(code, sizeof code, "%-*.*s", 20, 20, GetSysKey("STPREXPCOD", "10"));
    if (code_out) std::memcpy(code_out, code, sizeof code);
    // The same code returns its earlier answer silently; a message appears again only once the
    // setting has changed or the cache was reset.
    if (!g_price_expiry.first && g_price_expiry.code == code) return g_price_expiry.result;
    g_price_expiry.first = false;
    g_price_expiry.code = code;
    int result;
    if (trimmed(code).empty()) {
        fpopmsg("stprexpcod_empty");
        result = 0;
    } else {
        PrerRec expense{};
        if (purchase_up::PrShowExpenseDesc(&expense, code, 0, 0) == 1) {
            result = -1;
        } else {
            fpopmsg("stprexpcod_invalid", code);
            result = 0;
        }
    }
    g_price_expiry.result = result;
    return result;
}

// Returns -1 if the budget code and its header's flags pass, and 0 after showing a message. Unlike
// the expiry code check it keeps no cache, so it reads the tables again on each call.
int PoCheckBudgetCode(void)
{
    std::string code = trimmed(GetSysKey("PRBUDCODE", "00"));
    if (code.empty()) {
        fpopmsg("empty_prbud_code");
        return 0;
    }
    char key[FILE_KEY_LEN + 1];
    PrbdRecKey1(key, code.c_str());
    PrbdRec budget;
    std::memset(&budget, 0, sizeof budget);
    if (!FileReadRow(TABLE_PRBD, 2, 'D', 1, key, 0, budget)) {
        fpopmsg("invalid_prbud_code");
        return 0;
    }
    char header_code[5];
    std::snprintf(header_code, sizeof header_code, "%.4s", budget.header_code);
    PrbhRecKey1(key, header_code);
    PrbhRec header;
    std::memset(&header, 0, sizeof header);
    // A header that is not on file has no flags: it fails the first rule.
    FileReadRow(TABLE_PRBH, 2, 'D', 1, key, 0, header);
    bool top_missing = !flag_set(header.flag_1) || !flag_set(header.flag_8) || !flag_set(header.flag_9);
    // Each flag that is set counts 1. Flags 1, 8 and 9 must be set, and at most one of 2, 3 and 4:
    // with 2 and 3 both set the count is 2 and the code fails, while none set passes.
    int middle = flag_set(header.flag_2) + flag_set(header.flag_3) + flag_set(header.flag_4);
    if (top_missing || middle > 1) {
        poplist(fmsg("invalid_bud_hier", trimmed(header_code).c_str(), code.c_str(), 0));
        return 0;
    }
    return -1;
}

// Assigning fresh objects brings back the unfilled state, so the next check reads the settings and
// tables again.
void ResetPoCheckCaches(void)
{
    g_price_expiry = PriceExpiryCache();
    g_decimals = DecimalsCache();
}

}  // extern "C"

// ---- the invoices of a purchase order ----

namespace {

constexpr const char *kInvoiceForm = "invoice";
const char *const kInvoiceColumns[] = {"line_no",      "supplier",   "invoice_no", "product",
                                       "description",  "our_ref",    "status",     "next_id",
                                       "qty_invoiced", "invoice_date", "unit",     "line_value"};

// The order's number as the invoice lines' key 2 begins with it.
std::string order_key(const char *order_number)
{
    char key[POINVD_M_KEY2_LEN + 1];
    PoinvdRecKey2(key, order_number, "");
    return std::string(key, sizeof(PoinvdRec::order_no));
}

bool of_order(const PoinvdRec &line, const std::string &order)
{
    return std::memcmp(line.order_no, order.data(), 10) == 0;
}

// A line of stored values ('N') counts those; any other, quantity x unit value.
double line_value(const PoinvdRec &line) { return line.value_flag[0] == 'N' ? line.value : line.qty_invoiced * line.unit_value; }
double line_value_base(const PoinvdRec &line)
{
    return line.value_flag[0] == 'N' ? line.value_base : line.qty_invoiced * line.unit_value_base;
}

// The handle keeps the position, so each call moves on one line in key 2 order, beyond the end of
// the order too; callers must test of_order themselves. End of file and errors both give false.
bool next_invoice_line(int handle, PoinvdRec &line)
{
    char key[FILE_KEY_LEN + 1] = "";
    return AReadRow(handle, DBI_READ_N, key, 2, 0, line) >= 0;
}

// Positions the invoice lines before the order's first.
void position_at_order(int handle, const std::string &order)
{
    char key[FILE_KEY_LEN + 1];
    PoinvdRecKey2(key, order.c_str(), "   0");   // before line 1, numbered right-aligned
    PoinvdRec line;
    // The result is ignored: only the position it leaves counts, for the reads that follow.
    AReadRow(handle, DBI_READ_D, key, 2, 0, line);
}

std::string printed(const char *format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string text_of(const char *field, size_t size) { return std::string(field, strnlen(field, size)); }

int open_po_table(const char *descriptor)
{
    int handle = -1;
    std::string path = evalpath(GetSysKey("POFILESDD", "00"), descriptor);
    AOpen(path.c_str(), nullptr, DBI_MODE_ENQUIRY, 0, &handle, 1, 0);
    return handle;
}

// The value format of the invoice's currency, or the one given.
std::string value_format(const PoinvhRec *header, const std::string &fallback)
{
    if (!header || fieldtext::blank(header->currency)) return fallback;
    int width = fieldwidth(kInvoiceForm, "line_value");
    char format[16];
    // Width 12 and 2 decimals give "%12.2f". A field that reports no width falls back on 20.
    std::snprintf(format, sizeof format, "%%%d.%1df", width > 0 ? width : 20,
                  CurrDecimals(text_of(header->currency, sizeof header->currency).c_str()));
    return format;
}

void show_invoice_row(int row, const PoinvdRec &line, const PoinvhRec *header, const std::string &qty_format,
                      const std::string &value_fmt)
{
    auto put = [&](const char *field, const std::string &text) {
        putarray(kInvoiceForm, field, row, text.c_str());
    };
    // A row without an invoice header keeps a blank line number as well as blank header columns.
    if (header) put("line_no", text_of(line.order_line, sizeof line.order_line));
    put("supplier", text_of(line.supplier, sizeof line.supplier));
    put("invoice_no", text_of(line.invoice_no, sizeof line.invoice_no));
    put("description", text_of(line.description, sizeof line.description));
    put("product", text_of(line.product, sizeof line.product));
    put("qty_invoiced", printed(qty_format.c_str(), line.qty_invoiced));
    put("unit", text_of(line.unit, sizeof line.unit));
    put("line_value", printed(value_fmt.c_str(), line_value(line)));
    if (!header) return;   // the order's last goods-received date above stands in for its dates
    put("our_ref", text_of(header->our_ref, sizeof header->our_ref));
    put("invoice_date", text_of(header->invoice_date, sizeof header->invoice_date));
    put("status", text_of(header->status, sizeof header->status));
    put("next_id", text_of(header->next_id, sizeof header->next_id));
}

void put_page_number(const PqInvoicePages *pages)
{
    char page[16];
    std::snprintf(page, sizeof page, "%2d", pages->page);
    putfield(kInvoiceForm, "page_no", page);
}

}  // namespace

extern "C" {

// Reads the order's lines once to count and total them, and returns the count. It leaves the
// handle beyond the order, so the first page must then be shown with line_reached at 0 to go back
// to the start.
int PqInvoiceTotals(const char *order_number, PqInvoicePages *pages, int invoice_lines)
{
    const std::string order = order_key(order_number);
    pages->page = 1;
    int count = 0;
    double total_fvalue = 0, total_value = 0;
    position_at_order(invoice_lines, order);
    PoinvdRec line;
    while (next_invoice_line(invoice_lines, line) && of_order(line, order)) {
        ++count;
        total_fvalue += line_value(line);
        total_value += line_value_base(line);
    }
    const int per_page = pages->per_page > 0 ? pages->per_page : 1;
    // Rounds up: 25 lines at 10 a page give 24 / 10 + 1 = 3, and 20 give 19 / 10 + 1 = 2. No lines
    // give 1, except at one line a page, where -1 + 1 is 0; page_of then shows the current page
    // number instead.
    pages->pages = (count - 1) / per_page + 1;
    char page_of[16];
    std::snprintf(page_of, sizeof page_of, "%2d", pages->pages ? pages->pages : pages->page);
    put_page_number(pages);
    putfield(kInvoiceForm, "page_of", page_of);
    putfield(kInvoiceForm, "total_fvalue", printed("%20.5f", total_fvalue).c_str());
    putfield(kInvoiceForm, "total_value", printed("%20.5f", total_value).c_str());
    return count;
}

// Shows up to per_page lines from where the handle stands. Only a line_reached of 0 moves it to
// the order's first line, so nothing else may read through invoice_lines between two pages.
void PqShowInvoicePage(const char *order_number, PqInvoicePages *pages, int invoice_lines,
                       int invoice_headers, int order_headers)
{
    const std::string order = order_key(order_number);
    // The setting's digits make the format, never its text: a value such as
    // "%n" must not become part of a format string.
    const int qty_decimals = std::max(0, std::min(9, GetSysKeyInt("STQTYDEC", "00")));
    char qty_format[16];
    std::snprintf(qty_format, sizeof qty_format, "%%10.%df", qty_decimals);
    const int width = fieldwidth(kInvoiceForm, "line_value");
    char base_format[16];
    std::snprintf(base_format, sizeof base_format, "%%%d.2f", width > 0 ? width : 20);
    // Without this, a short last page would leave rows of the page before it on the screen.
    for (const char *column : kInvoiceColumns) clearsub(kInvoiceForm, column);

    std::string last_gr_date;
    if (pages->line_reached == 0) position_at_order(invoice_lines, order);
    PoheadRec header;
    std::memset(&header, 0, sizeof header);
    char key[FILE_KEY_LEN + 1];
    PoOrderHeaderKey(key, order.c_str());
    if (AReadRow(order_headers, DBI_READ_D, key, 1, 0, header) >= 0)
        last_gr_date = text_of(header.last_grn_date, sizeof header.last_grn_date);
    putfield(kInvoiceForm, "last_gr_date", last_gr_date.c_str());

    for (int row = 1; row <= pages->per_page; ++row) {
        PoinvdRec line;
        if (!next_invoice_line(invoice_lines, line) || !of_order(line, order)) break;
        pages->line_reached = std::atoi(text_of(line.order_line, sizeof line.order_line).c_str());
        PoinvhRec invoice;
        // The invoice header's key is text from supplier onwards, up to 22 characters, so it
        // relies on the order of the fields in the line record.
        std::snprintf(key, sizeof key, "%.22s", line.supplier);
        const bool has_header = AReadRow(invoice_headers, DBI_READ_D, key, 1, 0, invoice) >= 0;
        show_invoice_row(row, line, has_header ? &invoice : nullptr, qty_format,
                         value_format(has_header ? &invoice : nullptr, base_format));
    }
    scrflush(0);
}

void PqTurnPage(const char *order_number, PqInvoicePages *pages, int invoice_lines,
                int invoice_headers, int order_headers)
{
    // After the last page comes the first: with 3 pages, turning page 3 makes 4, which goes back
    // to 1. Clearing line_reached is what makes the next display reposition the handle.
    if (++pages->page > pages->pages) {
        pages->page = 1;
        pages->line_reached = 0;
    }
    put_page_number(pages);
    PqShowInvoicePage(order_number, pages, invoice_lines, invoice_headers, order_headers);
}

void PqPageKeys(const char *order_number, PqInvoicePages *pages, int invoice_lines,
                int invoice_headers, int order_headers)
{
    // Runs until key 1. Key 3 starts again at the first page and key 6 turns to the next; there is
    // no step back, since the lines are read forwards only.
    for (;;) {
        allowkey(1, 3, 6, 0);
        fkeys(fmsg("list_136", 0), "");
        WRecordSourceLocation("GETKEY", "pqgen", 697);
        const int key = getkey(0);
        if (key == 1) return;
        if (key == 3) {
            pages->page = 1;
            pages->line_reached = 0;
            put_page_number(pages);
            PqShowInvoicePage(order_number, pages, invoice_lines, invoice_headers, order_headers);
        } else if (key == 6) {
            PqTurnPage(order_number, pages, invoice_lines, invoice_headers, order_headers);
        }
    }
}

void PqOrderInvoiceEnquiry(const char *order_number)
{
    const int lines = open_po_table("poinvd.m");
    const int headers = open_po_table("poinvh.m");
    const int orders = open_po_table("pohead.m");
    char app[APPCTX_SIZE];
    saveapp(app);
    setapp("pq", "linked_enquiry", 2);
    openform(kInvoiceForm);
    int lower = 0, upper = 0;
    // The upper limit is the number of rows the form has for invoices, and becomes the number of
    // lines on a page.
    if (arraylim(kInvoiceForm, "invoice_no", &lower, &upper) != NOERROR || upper <= 0) {
        fpopmsg("screen_invalid", kInvoiceForm);
        finish(0);
        return;
    }
    putfield(kInvoiceForm, "prompt", fmsg("order_number", 0));
    putfield(kInvoiceForm, "order_number", order_number);
    PqInvoicePages pages = {1, 1, upper, 0};
    // If one of the files did not open, the form closes again at once, and the loop below closes
    // just the handles that did open.
    if (lines >= 0 && headers >= 0 && orders >= 0) {
        // The totals must come first, as they set the page count on which PqTurnPage wraps. The
        // display then repositions the handle, because line_reached is still 0.
        PqInvoiceTotals(order_number, &pages, lines);
        PqShowInvoicePage(order_number, &pages, lines, headers, orders);
        PqPageKeys(order_number, &pages, lines, headers, orders);
    }
    closform(kInvoiceForm);
    for (int handle : {lines, headers, orders})
        if (handle >= 0) dbi_close(handle, 0);
    restapp(app);
}

// The buffer needs 33 bytes. An unknown supplier gives 32 blanks, so that an earlier name does not
// stay behind.
void PqSupplierName(const char *supplier_code, char *name_out)
{
    char key[FILE_KEY_LEN + 1];
    PoSupplierKey(key, supplier_code);
    PlsuppRec supplier;
    if (FileReadRow(TABLE_PLSUPP, 1, 'D', 1, key, 0, supplier))
        std::snprintf(name_out, 33, "%-32.32s", supplier.name);
    else
        std::snprintf(name_out, 33, "%32s", "");
}

// requisition_out is read as well as written: it must hold text or blanks on entry, because a
// number the caller left there is used when the order names none. The buffers need 11, 9, 33 and
// 21 bytes. A blank order number leaves all four untouched.
void PqOrderParties(const char *order_number, char *requisition_out, char *supplier_out,
                    char *name_out, char *reference_out)
{
    if (!order_number || fieldtext::blank(order_number)) return;
    char key[FILE_KEY_LEN + 1];
    PoOrderHeaderKey(key, order_number);
    PoheadRec header;
    if (FileReadRow(TABLE_POHEAD, 1, 'D', 1, key, 0, header)) {
        if (!fieldtext::blank(header.req_no)) {
            std::snprintf(requisition_out, 11, "%-10.10s", header.req_no);
        } else {
            std::snprintf(supplier_out, 9, "%-8.8s", header.supplier);
            PqSupplierName(header.supplier, name_out);
            std::snprintf(reference_out, 21, "%-20.20s", header.supp_ref);
        }
    }
    // The number may come from the order or from the caller. The requisition's details replace
    // those taken from the order; if it is not on file, whatever was set before stands.
    if (fieldtext::blank(requisition_out)) return;
    PoreqRecKey1(key, requisition_out);
    PoreqRec requisition;
    if (!FileReadRow(TABLE_POREQ, 1, 'D', 1, key, 0, requisition)) return;
    std::snprintf(supplier_out, 9, "%-8.8s", requisition.supplier);
    std::snprintf(name_out, 33, "%-32.32s", requisition.supplier_name);
    std::snprintf(reference_out, 21, "%-20.20s", requisition.supp_ref);
}

}  // extern "C"

namespace {
// The variable exists for its initialiser, which registers the reset of both caches during program
// start.
[[maybe_unused]] const int kRunStateKept = RegisterRunState(ResetPoCheckCaches);
}
