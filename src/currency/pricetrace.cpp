// The price-calculation trace page: one small XHTML document per order line
// (or per order, for an order-level discount) that explains how the line was
// priced. Users open it in a browser, so every value written is escaped and
// the file name is built only from safe characters.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dbfuncs.h"
#include "defs.h"
#include "fieldtext.h"
#include "keyformats.h"
#include "korel.h"
#include "pcunits.h"
#include "predicates.h"
#include "prices.h"
#include "runstate.h"
#include "syskeys.h"

namespace {

// Running totals kept between calls of WriteLineTracePage. They add up only while the order
// reference and the tag stay the same; a change in either starts them again from zero.
struct LineWriterState {
    bool first_call = true;
    // Holds the reference cut to ten characters plus the terminator, the same form
    // WriteLineTracePage compares it with.
    char order_ref[11] = "";
    char tag[6] = "";
    double list_total = 0;
    double sale_total = 0;
    double quantity = 0;
};

LineWriterState g_state;

// A tag starting with 'b' marks a line whose amounts are summed over several calls and whose page
// number comes from the tag itself.
bool tag_is_b(const PriceTraceRec *trace) { return trace->tag[0] == 'b'; }

using fieldtext::blank;
using fieldtext::stripped;

bool same_text(const char *a, const char *b) { return _scomp(a, b) == 0; }

// Makes text fit for XHTML content. A null pointer gives an empty string, and control characters
// other than tab, line breaks included, are dropped rather than replaced. Bytes from 0x80 up pass
// unchanged, which is why the test casts to unsigned char.
std::string escaped(const char *text)
{
    std::string out;
    for (const char *p = text ? text : ""; *p; ++p) {
        switch (*p) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default:
            // Control characters are not allowed in XML text.
            if (static_cast<unsigned char>(*p) >= 0x20 || *p == '\t') out += *p;
            break;
        }
    }
    return out;
}

std::string message(const char *id) { return fmsg(id, 0); }

// A number in display form, formatted first by the given printf form.
std::string number_text(double value, int width, int decimals, bool left)
{
    char raw[64];
    if (left)
        std::snprintf(raw, sizeof raw, "%-*.*f", width, decimals, value);
    else
        std::snprintf(raw, sizeof raw, "%*.*f", width, decimals, value);
    char out[64];
    ConvertDbValue(out, stripped(raw).c_str(), 4, 'E', sizeof out);
    return out;
}

std::string date_text(const char *date)
{
    char out[32];
    ConvertDbValue(out, date, 8, 'E', sizeof out);
    return stripped(out);
}

// The id is a message key, not the text shown. The looked-up message is escaped here, so callers
// must pass the key and never escape the text themselves.
void label_cell(FILE *f, const char *id, bool trailing_blank = true)
{
    std::fprintf(f, "<td><b>%s%s</b></td>", escaped(message(id).c_str()).c_str(),
                 trailing_blank ? " " : "");
}

void value_cell(FILE *f, const std::string &text)
{
    std::fprintf(f, "<td>%s</td>", escaped(text.c_str()).c_str());
}

void row(FILE *f, const char *label, const std::string &value, bool trailing_blank = true)
{
    std::fputs("<tr>", f);
    label_cell(f, label, trailing_blank);
    value_cell(f, value);
    std::fputs("</tr>\n", f);
}

// Names may only hold letters, digits, blanks, '-' and '_': an order
// reference can never lead out of the trace directory.
char safe_name_char(char c)
{
    const unsigned char u = static_cast<unsigned char>(c);
    if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')) return c;
    if (c == ' ' || c == '-' || c == '_') return c;
    return '_';
}

// Mode "w" empties an existing page, so writing a line again replaces its page. The error code is
// set on success as well as on failure, and the caller owns the returned handle and must close it.
FILE *open_page(const char *name)
{
    FILE *f = std::fopen(name, "w");
    Seterrcode(f ? NOERROR : ERROR);
    return f;
}

}  // namespace

// Sets first_call again, so the next line page starts its totals at zero even if it has the same
// order and tag as the last one.
void ResetTracePageState(void) { g_state = LineWriterState(); }

// Returns -1 for true, so callers should test for nonzero and not for 1. For these types the
// thresholds are quantities and follow the unit of the line; for the others they are amounts.
int IsQuantityBreakType(const PriceTraceRec *trace)
{
    const char t = trace->disc_type[0];
    return t >= '1' && t <= '4' ? -1 : 0;
}

// The same four types get a percent sign in TraceDiscountTable, which tests them itself; a change
// here has to be made there too.
int IsPercentType(const PriceTraceRec *trace)
{
    const char t = trace->disc_type[0];
    return t == '1' || t == '4' || t == '5' || t == '6' ? -1 : 0;
}

// Types '6' and '7' are measured against the gross value of the trace, so their table has no
// product category and no calculated price.
int IsUsedType(const PriceTraceRec *trace)
{
    const char t = trace->disc_type[0];
    return t == '6' || t == '7' ? -1 : 0;
}

void TracePageName(const char *order_ref, int line_no, char *out)
{
    char ref[11];
    std::snprintf(ref, sizeof ref, "%-10.10s", order_ref ? order_ref : "");
    for (char *p = ref; *p; ++p) *p = safe_name_char(*p);
    const char *dir = GetSysKey("OPTMPQDD", "00");
    if (line_no < 1)
        std::snprintf(out, TRACE_NAME_SIZE, "%.31sTQ%s.html", dir, ref);
    else
        std::snprintf(out, TRACE_NAME_SIZE, "%.31sTQ%s_%4d.html", dir, ref, line_no);
}

// Leaves a table open for the rows that follow; TracePageFooter closes it, so the two must be
// called as a pair around them.
void TracePageHeader(FILE *f)
{
    const std::string title = escaped(message("tq_title").c_str());
    std::fputs("<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\"\n"
               "    \"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\n", f);
    std::fputs("<html xmlns=\"http://www.w3.org/1999/xhtml\" xml:lang=\"en\" lang=\"en\">\n", f);
    std::fprintf(f, "<head>\n<title>%s</title>\n</head>\n", title.c_str());
    std::fputs("<body bgcolor=\"silver\">\n", f);
    std::fprintf(f, "<h3>%s</h3>\n", title.c_str());
    std::fputs("<p>\n<font size=\"2\">\n<table border=\"0\">\n", f);
}

void TracePageFooter(FILE *f)
{
    std::fputs("</table>\n</font>\n</p>\n</body>\n</html>\n", f);
}

void TracePriceRows(const PriceRequest *req, const PriceTraceRec *trace, FILE *f,
                    double list_total, double sale_total)
{
    row(f, "tq_list_price", number_text(list_total, 20, req->value_decs, true));
    row(f, "tq_sale_price", number_text(sale_total, 20, req->value_decs, true));
    if (!tag_is_b(trace))
        row(f, "tq_includes_vat",
            message(req->vat_inclusive && req->vat_inclusive[0] == 'Y' ? "tq_yes" : "tq_no"));
}

// A special price without any date gets no row.
void TraceValidityRow(const SpecialPriceRec *special, FILE *f)
{
    const std::string from = blank(special->valid_from) ? "" : date_text(special->valid_from);
    const std::string to = blank(special->valid_to) ? "" : date_text(special->valid_to);
    if (from.empty() && to.empty()) return;
    if (!from.empty() && !to.empty())
        row(f, "tq_price_valid_bet", from + " " + message("tq_and") + " " + to);
    else if (!from.empty())
        row(f, "tq_price_valid_from", from);
    else
        row(f, "tq_price_valid_to", to);
}

// Free quantity appears only for line type 'P' and is first divided by the unit factor of the
// line. Lines tagged 'b' show the quantity alone.
void TraceQuantityRows(const PriceRequest *req, const PriceTraceRec *trace, FILE *f, double quantity)
{
    row(f, "tq_quantity", number_text(quantity, 20, req->qty_decs, true));
    if (req->line_type && req->line_type[0] == 'P' && !tag_is_b(trace)) {
        const double free_qty = DivideByUnitFactor(trace->free_qty, req->qty_decs,
                                                   req->line_unit_factor, req->line_unit_op);
        row(f, "tq_free_quantity", number_text(free_qty, 20, req->qty_decs, true));
    }
    if (!tag_is_b(trace)) row(f, "tq_unit", req->line_unit ? req->line_unit : "");
}

void TraceLineTypeRow(const PriceRequest *req, const PriceTraceRec *trace, FILE *f)
{
    if (tag_is_b(trace)) {
        row(f, "tq_line_type", message("tq_line_typeb"));
        return;
    }
    // The type character becomes the end of the message key, so 'P' looks up "tq_line_typeP". A
    // null or empty type puts a blank there.
    char id[32];
    std::snprintf(id, sizeof id, "tq_line_type%c", req->line_type && req->line_type[0] ? req->line_type[0] : ' ');
    row(f, "tq_line_type", message(id));
}

// A nonzero flag selects the wording used on the order page; line pages pass 0.
void TraceNoDiscountRows(const PriceTraceRec *trace, FILE *f, int flag)
{
    row(f, "tq_price_list", trace->list_used);
    row(f, "tq_discount_type", message(flag ? "discount_type_NONEH" : "discount_type_NONE"));
}

// The discount is nett minus gross, so a reduction shows as negative: gross 1000 and nett 950 give
// -50.
void TraceOrderTotalRows(const PriceTraceRec *trace, FILE *f)
{
    const int d = trace->value_decs;
    row(f, "tq_gross_value", number_text(trace->gross_value, 20, d, true));
    row(f, "tq_order_discount", number_text(trace->nett_value - trace->gross_value, 20, d, true));
    row(f, "tq_nett_value", number_text(trace->nett_value, 20, d, true));
    row(f, "tq_includes_vat", message("tq_no"), false);
}

// Writes the discount's key fields, then one row per break, with a star on the break that applies.
// It expects the table from TracePageHeader to be open and leaves its own open for
// TracePageFooter.
void TraceDiscountTable(const PriceRequest *req, const PriceTraceRec *trace,
                        const SpecialPriceRec *special, const DiscountRec *disc, FILE *f)
{
    (void)special;
    const char type = trace->disc_type[0];
    const bool used_type = IsUsedType(trace) != 0;
    const bool qty_breaks = IsQuantityBreakType(trace) != 0;
    DiscountKeyParts key{};
    DiscountKeySplit(disc->key, &key);
    row(f, "tq_customer_category", key.part1);
    if (!used_type) row(f, "tq_product_category", key.part2);
    row(f, "tq_price_list", key.part3);
    char id[32];
    std::snprintf(id, sizeof id, "discount_type_%c", type);
    row(f, "tq_discount_type", message(id));
    if (type == '4') row(f, "tq_note", message("tq_not_applied"));

    // Ends the two-column table and starts a bordered one with three columns.
    std::fputs("</table>\n<pre>\n</pre>\n<table border=\"2\">\n", f);
    std::fputs("<tr>", f);
    label_cell(f, qty_breaks ? "tq_quantity_break" : "tq_value_break", false);
    label_cell(f, "tq_discount", false);
    label_cell(f, used_type ? "tq_used" : "tq_price", false);
    std::fputs("</tr>\n", f);

    const double list_lu = req->list_lu ? *req->list_lu : 0.0;
    // Working copies, because disc is const and its original thresholds and percentages are still
    // needed below.
    double threshold[PR_BREAKS], value[PR_BREAKS];
    for (int i = 0; i < PR_BREAKS; ++i) {
        threshold[i] = disc->threshold[i];
        value[i] = disc->value[i];
    }
    // The discount may be kept in another unit than the line. Amounts per unit and quantities
    // convert in opposite directions: if a box holds 12 pieces, a price of 24 per box is 2 per
    // piece, but a threshold of 5 boxes is 60 pieces. Hence the inverted operator for thresholds.
    // Percentages need no conversion.
    if (!used_type && !same_text(disc->disc_unit, req->line_unit)) {
        char inverted[2] = {trace->disc_op[0] == '*' ? '/' : '*', '\0'};
        for (int i = 0; i < PR_BREAKS; ++i) {
            if (type == '2' || type == '3')
                value[i] = ConvertUnitDivide(value[i], trace->value_decs, trace->disc_factor, trace->disc_op);
            if (qty_breaks)
                threshold[i] = ConvertUnitDivide(threshold[i], req->qty_decs, trace->disc_factor, inverted);
        }
    }

    // The figure the thresholds are tested against must be of their own kind: gross value for '6'
    // and '7', quantity times list price for '5', plain quantity for the rest.
    const double compare = used_type ? trace->gross_value
                           : type == '5' ? req->qty * list_lu
                                         : req->qty;
    for (int i = 0; i < PR_BREAKS; ++i) {
        // A zero threshold ends the list, except in the first row, which is always written.
        if (i > 0 && disc->threshold[i] == 0.0) break;
        const std::string limit = number_text(threshold[i], 15, qty_breaks ? req->qty_decs : trace->value_decs, false);
        // Stays empty for type '3', whose value is the price itself and not a discount.
        std::string discount;
        if (type == '1' || type == '4' || type == '5' || type == '6')
            discount = number_text(disc->value[i], 14, 0, false) + "%";
        else if (type == '2' || type == '7')
            discount = number_text(value[i], 14, trace->value_decs, false) + " ";
        std::string price;
        if (!used_type) {
            double p = 0;
            // Values are signed, so reductions are negative. With a list price of 200, type '2'
            // and value -15 give 185, while a percentage of -5 gives (100 - 5) * 200 / 100 = 190.
            if (type == '2') p = list_lu + value[i];
            else if (type == '3') p = value[i];
            else p = (100.0 + value[i]) * list_lu / 100.0;
            price = number_text(p, 15, trace->value_decs, false);
        }
        // True when no later break is reached. The index test must come first, as it keeps
        // threshold[i + 1] inside the array.
        const bool next_ends = i == PR_BREAKS - 1 || threshold[i + 1] == 0.0 || threshold[i + 1] > compare;
        // With thresholds 1, 10 and 50 and a quantity of 20, only the row for 10 gets the star: 20
        // has passed 10 but not 50. Type '4' never gets one, in line with its "not applied" note.
        const bool marked = type != '4' && (!blank(price.c_str()) || used_type) &&
                            compare >= threshold[i] && next_ends;
        std::fputs("<tr>", f);
        value_cell(f, limit);
        value_cell(f, discount);
        value_cell(f, price + " " + (marked ? "*" : ""));
        std::fputs("</tr>\n", f);
    }
}

// Does nothing unless the system key is on. Calls for one 'b' tag must follow each other directly,
// since another order or tag in between restarts the totals, and each call adds its amounts again.
// The page is rewritten every time, so the last call leaves the full sum. special is read only for
// lines without a 'b' tag, disc only when the trace has a discount type.
void WriteLineTracePage(const PriceRequest *req, PriceTraceRec *trace,
                        const SpecialPriceRec *special, const DiscountRec *disc,
                        const char *order_ref, int line_no)
{
    if (!IsSysKeyYes("OPTMPQLONG", "00")) return;
    char ref[11];
    // Cut before comparing; a longer reference would otherwise never equal the stored one and the
    // totals would restart on every call.
    std::snprintf(ref, sizeof ref, "%.10s", order_ref ? order_ref : "");
    if (g_state.first_call || std::strcmp(ref, g_state.order_ref) != 0 ||
        std::strcmp(trace->tag, g_state.tag) != 0) {
        g_state.first_call = false;
        std::snprintf(g_state.order_ref, sizeof g_state.order_ref, "%s", ref);
        std::snprintf(g_state.tag, sizeof g_state.tag, "%s", trace->tag);
        g_state.list_total = g_state.sale_total = g_state.quantity = 0;
    }
    const bool b = tag_is_b(trace);
    const double list_lu = req->list_lu ? *req->list_lu : 0.0;
    const double net_lu = req->net_lu ? *req->net_lu : 0.0;
    int page_line = line_no;
    // The page number is the digits after the 'b', so "b0012" writes page 12 whatever line_no
    // says. Amounts of 10 and then 15 under that tag show as 25 on the second writing.
    if (b) {
        char digits[5];
        std::snprintf(digits, sizeof digits, "%.4s", trace->tag + 1);
        page_line = std::atoi(digits);
        g_state.list_total += list_lu;
        g_state.sale_total += net_lu;
    } else {
        g_state.list_total = list_lu;
        g_state.sale_total = net_lu;
    }
    // Replaced and not summed, even for a 'b' tag: the page shows the quantity of the latest call.
    g_state.quantity = req->qty;

    char name[TRACE_NAME_SIZE];
    TracePageName(order_ref, page_line, name);
    FILE *f = open_page(name);
    if (!f) return;
    TracePageHeader(f);
    TracePriceRows(req, trace, f, g_state.list_total, g_state.sale_total);
    if (!b) TraceValidityRow(special, f);
    TraceQuantityRows(req, trace, f, g_state.quantity);
    TraceLineTypeRow(req, trace, f);
    if (!IsDa1456Installed() && !b) {
        if (!blank(trace->disc_type) && trace->disc_type[0])
            TraceDiscountTable(req, trace, special, disc, f);
        else
            TraceNoDiscountRows(trace, f, 0);
    }
    TracePageFooter(f);
    std::fclose(f);
}

void WriteOrderTracePage(const char *order_ref, const DiscountRec *disc, double gross,
                         double nett, int value_decs)
{
    if (!IsSysKeyYes("OPTMPQLONG", "00")) return;
    PriceTraceRec trace{};
    // An empty type is stored as a blank, which the choice between table and no-discount rows
    // below relies on.
    trace.disc_type[0] = disc->disc_type[0] ? disc->disc_type[0] : ' ';
    trace.gross_value = gross;
    trace.nett_value = nett;
    trace.value_decs = value_decs;
    // A factor of 1 leaves amounts and thresholds as they are if the units are found to differ.
    trace.disc_factor = 1.0;
    trace.disc_op[0] = '*';

    // The order stands in for a line: nothing but its decimal places.
    static char empty[2] = "";
    static double zero = 0.0;
    PriceRequest req{};
    req.value_decs = value_decs;
    // These pointers share one static buffer, so the functions called with this request must not
    // write through them.
    req.line_unit = req.stock_unit = req.price_unit = req.line_type = empty;
    req.list_lu = req.net_lu = &zero;

    char name[TRACE_NAME_SIZE];
    // Line number 0 selects the file name without a line part.
    TracePageName(order_ref, 0, name);
    FILE *f = open_page(name);
    if (!f) return;
    TracePageHeader(f);
    TraceOrderTotalRows(&trace, f);
    if (trace.disc_type[0] != ' ') {
        SpecialPriceRec special{};
        TraceDiscountTable(&req, &trace, &special, disc, f);
    } else {
        TraceNoDiscountRows(&trace, f, -1);
    }
    TracePageFooter(f);
    std::fclose(f);
}

// Pass the number the page was written under, which for a 'b' tag is the one inside the tag. The
// running totals are not touched.
void RemoveTracePage(const char *order_ref, int line_no)
{
    if (!IsSysKeyYes("OPTMPQLONG", "00")) return;
    char name[TRACE_NAME_SIZE];
    TracePageName(order_ref, line_no, name);
    // Opening for writing creates the file if it is absent, so removing a page that was never
    // written does not count as an error. It is closed again before the removal because Windows
    // refuses to delete a file that is still open this way.
    FILE *f = open_page(name);
    if (!f) return;
    std::fclose(f);
    Seterrcode(std::remove(name) == 0 ? NOERROR : ERROR);
}

namespace {
// Exists only for its initialiser, which registers the reset function at program start; the value
// itself is not used.
[[maybe_unused]] const int kRunStateKept = RegisterRunState(ResetTracePageState);
}
