// The cheque of a refund: its fields filled with CHEQUEFILL up to their
// width on the cheque form, so that nothing can be added after the payee or
// the amount, and its amount in words or one word per digit box. A whole
// part with more digits than the boxes is refused rather than printed as
// another amount.
#include <cstdio>
#include <cstring>
#include <string>

#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "general.h"
#include "korel.h"
#include "korprint.h"
#include "postingrun.h"
#include "prepayrecs.h"
#include "rowlayouts.h"
#include "scopes.h"
#include "slcashpgrecs.h"
#include "slcheques.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"

namespace {

// Room for the longest filled text and its terminator. The fill functions cut to CHEQUE_FILL_MAX,
// so their results fit.
constexpr size_t kFilled = CHEQUE_FILL_MAX + 1;

// Set through ChequeFormName. While it is empty ChequeFieldWidth answers 0, and the line and
// amount fills fall back to plain text.
std::string g_form;   // the cheque form in use

std::string key_text(const char *name, const char *option) { return GetSysKey(name, option); }

std::string fill_key() { return key_text("CHEQUEFILL", "10"); }

// A width of 0 stands for no form or no field, and one above the maximum would not fit the
// buffers. Both count as having no width.
bool usable(int width) { return width >= 1 && width <= CHEQUE_FILL_MAX; }

std::string repeat(int n)
{
    char out[kFilled];
    ChequeFillRepeat(fill_key().c_str(), n, out, sizeof out);
    return out;
}

// Removes spaces only, and a text of nothing but spaces becomes empty.
std::string trim_right(const std::string &text)
{
    const size_t end = text.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

std::string trim_both(const std::string &text)
{
    const size_t first = text.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : trim_right(text.substr(first));
}

// Cuts to size and always terminates. The text arrives as a string of its own, so it may have been
// made from the very buffer being written, as ChequeFillLine and ChequeSecurityLine do.
void put(char *out, size_t size, const std::string &text)
{
    if (size) std::snprintf(out, size, "%s", text.c_str());
}

// The field numbers of the print call: each field names the text it prints,
// which must outlive the print.
struct Fields {
    int count = 0;
    // Fields are numbered from 1 in the order they are added, and the final count goes to
    // printout.
    void add(const char *field, const char *text) { usefield(++count, field, 0, text, ""); }
};

}  // namespace

extern "C" {

// With set nonzero a null name clears the form. The returned pointer holds good only until the
// form is next set.
const char *ChequeFormName(const char *name, int set)
{
    if (set) g_form = name ? name : "";
    return g_form.c_str();
}

int ChequeFieldWidth(const char *field)
{
    if (g_form.empty() || !field) return 0;
    KeepStatus keep;
    return prt_fieldwidth(g_form.c_str(), field);
}

int ChequeFillOn(void) { return fieldtext::blank(fill_key().c_str()) ? 0 : 1; }

// The text sits in one static buffer, which the next call overwrites. A caller needing two at once
// must copy the first.
const char *ChequeFillText(int n)
{
    static char text[kFilled];
    put(text, sizeof text, repeat(n));
    return text;
}

const char *ChequePayeeSuffix(void)
{
    static char text[kFilled];
    // Only trailing spaces go. Leading ones stay, so the key can hold a gap between payee and
    // suffix.
    put(text, sizeof text, trim_right(key_text("CHEQPAYSUF", "10")));
    return text;
}

const char *ChequeCurrencySymbol(void)
{
    static char text[kFilled];
    put(text, sizeof text, key_text("CHEQCURRS", "10"));
    return text;
}

// The buffer must hold CHEQUE_FILL_MAX + 1 bytes, as that size is passed on whatever the caller
// supplied.
void ChequeFillNameField(char *buffer, const char *name, const char *field)
{
    ChequeFillNameWidth(name, ChequePayeeSuffix(), fill_key().c_str(), ChequeFieldWidth(field), 0, buffer,
                        kFilled);
}

const char *ChequeFillName(const char *name, const char *field)
{
    static char text[kFilled];
    ChequeFillNameWidth(name, ChequePayeeSuffix(), fill_key().c_str(), ChequeFieldWidth(field), 1, text,
                        sizeof text);
    return text;
}

// Each line has a buffer of its own, because a cheque adds several lines as pointers and prints
// them together at the end. With filling off the caller's own text comes back.
const char *ChequeFillLine(char *text, const char *field, int line)
{
    static char lines[CHEQUE_FILL_LINES][kFilled];
    if (!ChequeFillOn()) return text;
    // A line number out of range uses the first buffer and is copied without fill.
    char *buffer = lines[line >= 1 && line <= CHEQUE_FILL_LINES ? line - 1 : 0];
    const int width = ChequeFieldWidth(field);
    if (usable(width) && line >= 1 && line <= CHEQUE_FILL_LINES) {
        const std::string t = trim_right(text);
        // The caller's text is trimmed in place, which is why it cannot be const. It only gets
        // shorter, so its old length is room enough.
        put(text, std::strlen(text) + 1, t);
        // A text of 18 in a width of 20 asks for a fill of 2. A text that already takes the whole
        // width still asks for 1, so the field never ends on the text itself.
        const int n = width - static_cast<int>(t.size());
        put(buffer, kFilled, (t + repeat(n < 1 ? 1 : n)).substr(0, CHEQUE_FILL_MAX));
    } else {
        put(buffer, kFilled, text);
    }
    return buffer;
}

const char *ChequeFillAmount(const char *amount, const char *field, int decimals)
{
    static char text[kFilled];
    const int width = ChequeFieldWidth(field);
    if (!ChequeFillOn() || !usable(width)) {
        put(text, sizeof text, amount);
        return text;
    }
    const std::string a = trim_right(amount);
    // The 2 is the fill put before the figure: "1234.50" in a width of 20 leaves 20 - (7 + 2) = 11
    // to go after it.
    int n = width - (static_cast<int>(a.size()) + 2);
    if (n < 1) n = 1;
    // The locale's grouping of the figure, its decimal mark kept.
    std::string t = "    " + a;
    // Finds the decimal mark by counting from the end. "    1234,50" has 11 characters, so with
    // two decimals the mark is at 11 - 2 - 1 = 8. With no decimals there is none.
    const size_t mark = decimals > 0 && t.size() > static_cast<size_t>(decimals) ? t.size() - decimals - 1
                                                                                 : std::string::npos;
    const bool comma = mark != std::string::npos && t[mark] == ',';
    // The comma is shown to locnfmt as a point and put back afterwards at the last point in the
    // result. A mark that is neither, such as the dash of the P layout, is left alone.
    if (comma) t[mark] = '.';
    char formatted[kFilled];
    put(formatted, sizeof formatted, t);
    locnfmt(formatted);
    t = formatted;
    if (comma) {
        const size_t dot = t.rfind('.');
        if (dot != std::string::npos) t[dot] = ',';
    }
    // Takes off the four blanks put in front of the figure, so the leading fill stands directly
    // against it.
    t = trim_both(t);
    put(text, sizeof text, (repeat(2) + t + repeat(n)).substr(0, CHEQUE_FILL_MAX));
    return text;
}

// Joins payee, currency, amount and suffix and fills the rest of the width. It trims both
// arguments in place and takes every space out of the payee, so callers must pass copies of
// anything they still need.
const char *ChequeSecurityLine(char *payee, char *amount, const char *field)
{
    static char text[kFilled];
    const int width = ChequeFieldWidth(field);
    if (!usable(width)) {
        text[0] = '\0';
        return text;
    }
    put(payee, std::strlen(payee) + 1, trim_both(payee));
    put(amount, std::strlen(amount) + 1, trim_both(amount));
    RemoveChar(payee, ' ');
    const std::string currency = ChequeCurrencySymbol(), suffix = ChequePayeeSuffix();
    // With payee "ABCLTD", a currency of 3, "1234.50" and no suffix, a width of 40 leaves 40 - 16
    // = 24 to fill.
    int n = width - static_cast<int>(std::strlen(payee) + currency.size() + std::strlen(amount) + suffix.size());
    if (n < 1) n = 1;
    put(text, sizeof text,
        (std::string(payee) + currency + amount + suffix + repeat(n)).substr(0, CHEQUE_FILL_MAX));
    return text;
}

// Builds the field list for one of three layouts and prints it at the end: amount in words, P
// layout with one word per digit, or the plain digit boxes. Answers 1 when printed, 0 when refused
// or when printing failed.
int PrintChequeForm(ChequeRec *cheque, const char words[10][CHEQUE_WORD_SIZE], const SlcashRec *row,
                    const char *cheque_number, const char *currency, int decimals)
{
    const SlCashPostView v = typedrow::record_of<SlCashPostView>(row);
    const bool p_layout = v.payment_method[0] == 'P';
    // Static because usefield is given only their addresses and the text is read at printout. The
    // next cheque overwrites them.
    static char full_date[32], payee[kFilled], cheque_name[kFilled], number[16], money[8];
    static char amount_s[kFilled], security[kFilled], day[3], month[3], year[3], amount_p[24];
    static char word_fill[CHEQUE_DIGITS_P][CHEQUE_WORD_SIZE];
    const bool names = SlChequeNameLines() > 0;
    // Refused before anything of the cheque is printed.
    // The digits come from the amount itself: the record's whole part holds
    // nine, and a longer one cut to fit would spell another amount.
    const std::string amount_text = cheque->amount;
    // For "1234.50" this is "1234"; an amount without a point is taken whole.
    const std::string whole = amount_text.substr(0, amount_text.find('.'));
    // The limit is nine digits in the P layout and seven otherwise. A cheque in words has no
    // boxes, so it is not tested.
    if (!cheque->words && !ChequeDigitWords(whole.c_str(), p_layout, words, cheque->digit_words)) {
        slrun::LogLine(fmsg("cheque_amount_too_wide", cheque_number ? cheque_number : "", cheque->amount,
                            p_layout ? "9" : "7", 0));
        return 0;
    }
    put(full_date, sizeof full_date, FormatChequeDate(cheque->date));
    ChequeFillNameField(payee, cheque->payee, "cust_name");
    if (names) ChequeFillNameField(cheque_name, cheque->cheque_name1, "cheque_name1");
    put(number, sizeof number, cheque_number ? cheque_number : "");
    put(money, sizeof money, currency ? currency : "");
    Fields f;
    f.add("date", cheque->date);
    f.add("full_date", full_date);
    f.add("cust_name", payee);
    // The field is added only when name lines are in use, so the field count passed to printout
    // differs with it.
    if (names) f.add("cheque_name1", cheque_name);
    static const char *const address[] = {"address1", "address2", "address3", "address4", "address5"};
    for (int i = 0; i < 5; ++i) f.add(address[i], cheque->address[i]);
    f.add("payment_currency", money);
    f.add("cheque_no", number);
    const bool split = IsSysKeyYes("SLSPLITCHQ", "00") != 0;
    if (cheque->words) {
        // The words are made from a copy, so the amount printed as figures further down is
        // unaffected.
        char amount[32];
        put(amount, sizeof amount, cheque->amount);
        LangAmountInWords(cheque->word_lines, cheque->language, amount, cheque->words_form, 1);
        if (ChequeLayoutMode() != 0) {
            // Copies, because ChequeSecurityLine strips its arguments and the payee and amount are
            // still needed as they were.
            char name[sizeof cheque->payee], text[sizeof cheque->amount];
            put(name, sizeof name, cheque->payee);
            put(text, sizeof text, cheque->amount);
            put(security, sizeof security, ChequeSecurityLine(name, text, "security_line"));
            f.add("security_line", security);
        }
        if (split) {
            f.add("whole_part", cheque->whole);
            f.add("fract_part", cheque->fraction);
        }
        put(amount_s, sizeof amount_s, ChequeFillAmount(cheque->amount, "cheque_amount_s", decimals));
        f.add("cheque_amount_s", amount_s);
        // The field names are built at run time, so they are kept in static storage like the
        // texts.
        static char line_names[CHEQUE_WORD_LINES][8];
        for (int i = 0; i < CHEQUE_WORD_LINES; ++i) {
            std::snprintf(line_names[i], sizeof line_names[i], "line%d", i + 1);
            f.add(line_names[i], ChequeFillLine(cheque->word_lines[i], line_names[i], i + 1));
        }
        return printout("cheques", f.count) < 0 ? 0 : 1;
    }
    if (split) {
        f.add("whole_part", cheque->whole);
        f.add("fract_part", cheque->fraction);
    }
    if (p_layout) {
        const std::string date = cheque->date;
        // Taken by position: "05/11/24" gives "05", "11" and "24". The length tests keep substr
        // from starting beyond the end of a short date, which would throw.
        put(day, sizeof day, date.substr(0, 2));
        put(month, sizeof month, date.size() > 3 ? date.substr(3, 2) : "");
        put(year, sizeof year, date.size() > 6 ? date.substr(6, 2) : "");
        f.add("date_day", day);
        f.add("date_month", month);
        f.add("date_year", year);
        std::string dashed = cheque->amount;
        const size_t dot = dashed.find('.');
        // The P layout prints a dash for the point, so "1234.50" becomes "1234-50" before it is
        // filled.
        if (dot != std::string::npos) dashed[dot] = '-';
        put(amount_p, sizeof amount_p, dashed);
        put(amount_s, sizeof amount_s, ChequeFillAmount(amount_p, "cheque_amount_s", decimals));
        f.add("cheque_amount_s", amount_s);
        static const char *const boxes[] = {"ten_millions", "millions", "hundred_thou", "ten_thou",
                                            "thousands",    "hundreds", "tens",         "units"};
        // The first of the nine positions is not printed.
        for (int i = 0; i < 8; ++i) {
            // Box i takes word i + 1, so "ten_millions" gets the second word and "units" the
            // ninth. A copy is used because ChequeFillLine trims its text.
            put(word_fill[i], sizeof word_fill[i], cheque->digit_words[i + 1]);
            f.add(boxes[i], ChequeFillLine(word_fill[i], boxes[i], i + 1));
        }
        put(cheque_name, sizeof cheque_name, ChequeFillName(cheque->payee, "chq_name"));
        f.add("chq_name", cheque_name);
        f.add("chq_name2", cheque->payee);
    } else {
        put(amount_s, sizeof amount_s, ChequeFillAmount(cheque->amount, "cheque_amount", decimals));
        f.add("cheque_amount", amount_s);
        static const char *const boxes[] = {"million", "hun_thou", "ten_thou", "thousands",
                                            "hundreds", "tens",    "units"};
        // These words need no copy: they go out unfilled from the cheque record, which the caller
        // keeps until after the print.
        for (int i = 0; i < CHEQUE_DIGITS; ++i) f.add(boxes[i], cheque->digit_words[i]);
        f.add("pence", cheque->fraction);
    }
    return printout("cheques", f.count) < 0 ? 0 : 1;
}

int PrintVoidCheque(void)
{
    // Static so that the stars are still there when printout reads them.
    static const std::string stars(87, '*');
    Fields f;
    f.add("cancel_field1", stars.c_str());
    f.add("cancel_field2", stars.c_str());
    f.add("cheque_name1", SlChequeNameLines() > 0 ? stars.c_str() : "");
    return printout("cheques", f.count) < 0 ? 0 : 1;
}

// The account in customer is the input and the rest of the record is the result. An account that
// is not found answers 0 and leaves every field but the account blank.
int ReadChequeCustomer(SlcustRec *customer, SlcustX *ext, char block[2][82])
{
    std::memset(block, 0, 2 * 82);
    *ext = SlcustX{};
    char key[FILE_KEY_LEN + 1];
    SlcustRecKey1(key, fieldtext::trimmed(customer->account, sizeof customer->account).c_str());
    KeepStatus keep;
    SelectExtensions(TABLE_SLCUST, 1822);
    const int found = FileReadX(TABLE_SLCUST, 1, -1, 'D', 1, key, 0, customer, ext, 0, sizeof *customer,
                                sizeof *ext);
    if (!found) {
        // Saved before the record is wiped, so the caller still knows which customer was asked
        // for.
        const std::string account(customer->account, sizeof customer->account);
        *customer = SlcustRec{};
        std::memcpy(customer->account, account.data(), sizeof customer->account);
    }
    if (SlChequeNameLines() > 0) ChequeNameBlock(customer->name, ext->cheque_name1, ext->cheque_name2, block);
    return found ? 1 : 0;
}

// The first line falls back to the customer's name when no cheque name is set. The second has no
// fallback and may be empty.
void ChequeNameBlock(const char *name, const char *cheque_name1, const char *cheque_name2, char block[2][82])
{
    const std::string first = fieldtext::trimmed(cheque_name1);
    put(block[0], 82, first.empty() ? fieldtext::trimmed(name) : first);
    put(block[1], 82, fieldtext::trimmed(cheque_name2));
}

int PrintRefundCheque(const SlcashRec *row, int words, int decimals, const char *language,
                      const char table[10][CHEQUE_WORD_SIZE], const char *cheque_number)
{
    // Static because its texts are printed by address, and cleared so that nothing of the previous
    // cheque carries over.
    static ChequeRec cheque;
    cheque = ChequeRec{};
    const SlCashPostView v = typedrow::record_of<SlCashPostView>(row);
    // Held to 0 to 9, and the same value is passed on for the fill, so that the decimal mark is
    // looked for where this line put it.
    const int d = decimals < 0 ? 0 : decimals > 9 ? 9 : decimals;
    put(cheque.amount, sizeof cheque.amount, trim_both(fieldtext::printed("%20.*f", d, v.amount)));
    SlcustRec customer{};
    // The account is the 8 characters after the 6 of the batch.
    fieldtext::copy(customer.account, std::string(v.batch_key, sizeof v.batch_key).substr(6, 8).c_str());
    SlcustX ext{};
    char block[2][82];
    ReadChequeCustomer(&customer, &ext, block);
    put(cheque.payee, sizeof cheque.payee, fieldtext::trimmed(customer.name));
    const char *lines[] = {customer.address_1, customer.address_2, customer.address_3, customer.address_4,
                           customer.address_5};
    for (int i = 0; i < 5; ++i) put(cheque.address[i], sizeof cheque.address[i], fieldtext::trimmed(lines[i]));
    put(cheque.town, sizeof cheque.town, fieldtext::trimmed(customer.town_city));
    put(cheque.county, sizeof cheque.county, fieldtext::trimmed(customer.county));
    put(cheque.state, sizeof cheque.state, fieldtext::trimmed(customer.state_region));
    put(cheque.iso_country, sizeof cheque.iso_country,
        fieldtext::trimmed(customer.iso_country, sizeof customer.iso_country));
    put(cheque.country, sizeof cheque.country, fieldtext::trimmed(customer.country));
    put(cheque.language, sizeof cheque.language, language ? language : "");
    put(cheque.words_form, sizeof cheque.words_form, "cheque_form2");
    // Split from the printed text rather than from the number, so whole part, fraction and full
    // amount cannot differ by rounding.
    SplitAmountText(cheque.amount, cheque.whole, sizeof cheque.whole, cheque.fraction, sizeof cheque.fraction);
    put(cheque.date, sizeof cheque.date, fieldtext::trimmed(v.tran_date));
    cheque.words = words;
    if (SlChequeNameLines() > 0) {
        put(cheque.cheque_name1, sizeof cheque.cheque_name1, block[0]);
        put(cheque.cheque_name2, sizeof cheque.cheque_name2, block[1]);
    }
    std::string currency = fieldtext::trimmed(v.currency);
    // A row without a currency is printed in the base currency.
    if (currency.empty()) currency = fieldtext::trimmed(BaseCurrency());
    return PrintChequeForm(&cheque, table, row, cheque_number, currency.c_str(), d);
}

// ---- the remittance advice ----

}  // extern "C"

namespace {

// Keeps the heading lines between pages, so the system keys are read again only when the company
// letter changes.
struct CompanyLines {
    bool loaded = false;
    char letter = '\0';     // the company whose own lines are in place
    char lines[6][33] = {};
};
CompanyLines g_company;

std::string row_account(const SlCashPostView &v) { return std::string(v.batch_key, sizeof v.batch_key).substr(6, 8); }

std::string remit_currency(const SlCashPostView &v)
{
    const std::string currency = fieldtext::trimmed(v.currency);
    return currency.empty() ? fieldtext::trimmed(BaseCurrency()) : currency;
}

// Set to the left in 20 characters: 12.5 at two decimals is "12.50" and 15 blanks.
std::string figure(double value, int decimals)
{
    const int d = decimals < 0 ? 0 : decimals > 9 ? 9 : decimals;
    return fieldtext::printed("%-20.*f", d, value);
}

// The customer's heading fields, in the order of "suppliername".
struct Heading {
    SlcustRec customer{};
    char block[2][82] = {};
    std::string date;
    void read(const SlCashPostView &v)
    {
        // ReadChequeCustomer takes the account from the record it fills, so it is put there first.
        fieldtext::copy(customer.account, fieldtext::trimmed(row_account(v).c_str()).c_str());
        SlcustX ext{};
        ReadChequeCustomer(&customer, &ext, block);
        date = fieldtext::trimmed(v.tran_date);
    }
};

}  // namespace

extern "C" {

int PrintCompanyHeading(const SlcashRec *row)
{
    // With the setting off the six lines are still printed, but empty.
    if (!IsSysKeyYes("SLREMPRNT", "00"))
        return printfld("companyname", "name_line1", "", "name_line2", "", "name_line3", "", "name_line4", "",
                        "name_line5", "", "name_line6", "") < 0
                   ? 0
                   : 1;
    const bool multi = IsSysKeyYes("SLMULTCOMP", "00") != 0;
    const SlCashPostView v = typedrow::record_of<SlCashPostView>(row);
    // The company letter is the third character of the batch key.
    const char letter = std::string(v.batch_key, sizeof v.batch_key)[2];
    // The general lines are loaded again before another company's are laid over them. Without
    // that, a line the new company lacks would still show the previous company's text.
    if (!g_company.loaded || (multi && letter != g_company.letter)) {
        for (int n = 0; n < 6; ++n) {
            const std::string name = "COMPADDR" + std::to_string(n + 1);
            put(g_company.lines[n], sizeof g_company.lines[n], key_text(name.c_str(), "00"));
        }
        g_company.loaded = true;
        // Clearing the letter makes the next block run for the present company.
        g_company.letter = '\0';
    }
    if (multi && letter != g_company.letter) {
        g_company.letter = letter;
        for (int n = 0; n < 6; ++n) {
            const std::string name = std::string(1, letter) + "COMPADDR" + std::to_string(n + 1);
            // A company need not have all six lines: for letter B, a missing "BCOMPADDR3" leaves
            // the general third line in place.
            if (SysKeyExists(name.c_str())) put(g_company.lines[n], sizeof g_company.lines[n], key_text(name.c_str(), "00"));
        }
    }
    const auto &l = g_company.lines;
    return printfld("companyname", "name_line1", l[0], "name_line2", l[1], "name_line3", l[2], "name_line4", l[3],
                    "name_line5", l[4], "name_line6", l[5]) < 0
               ? 0
               : 1;
}

int PrintRemittanceHeading(const SlcashRec *row, const char *cheque_number)
{
    if (!PrintCompanyHeading(row)) return 0;
    const SlCashPostView v = typedrow::record_of<SlCashPostView>(row);
    Heading h;
    h.read(v);
    const SlcustRec &c = h.customer;
    return printfld("suppliername", "supplier_name", c.name, "address1", c.address_1, "address2", c.address_2,
                    "address3", c.address_3, "address4", c.address_4, "address5", c.address_5, "town_city",
                    c.town_city, "county", c.county, "state_region", c.state_region, "iso_country_code",
                    fieldtext::trimmed(c.iso_country, sizeof c.iso_country).c_str(), "country", c.country,
                    "account", fieldtext::trimmed(c.account).c_str(), "rem_date", h.date.c_str(), "cheque_no",
                    cheque_number ? cheque_number : "", "cheque_name1", h.block[0]) < 0
               ? 0
               : 1;
}

// Prints one allocation, or the discount or unallocated amount, and refuses other line numbers.
// The item may be null, and its date, type and reference are then blank.
int PrintRemittanceDetail(const SlcashRec *row, const SlitemRec *item, int line, int decimals)
{
    const SlCashPostView v = typedrow::record_of<SlCashPostView>(row);
    double amount = 0;
    std::string reference_item, reference;
    if (line == REMIT_DISCOUNT || line == REMIT_UNALLOCATED) {
        amount = line == REMIT_DISCOUNT ? +v.discount : +v.unallocated;
        // These two lines belong to no item, so the batch stands in the item column and a message
        // text in the reference.
        reference_item = std::string(v.batch_key, sizeof v.batch_key).substr(0, 6);
        reference = fmsg(line == REMIT_DISCOUNT ? "discount" : "unallocated", 0);
    } else if (line >= 1 && line <= 30) {
        const SlCashSlot s =
            typedrow::record_of<SlCashSlot>(v.alloc_slots + (line - 1) * sizeof(SlCashSlot));
        amount = s.amount;
        reference_item = fieldtext::trimmed(s.item_ref, sizeof s.item_ref);
        reference = item ? fieldtext::trimmed(item->reference) : "";
    } else {
        return 0;
    }
    const std::string date = item ? fieldtext::trimmed(item->item_date) : "",
                      type = item ? fieldtext::trimmed(item->doc_type) : "";
    // A full page is no failure: the caller asks Getprinterr and carries on.
    const int printed = printfld("rem_detail", "date", date.c_str(), "type", type.c_str(), "item",
                                 reference_item.c_str(), "reference", reference.c_str(), "amount",
                                 figure(amount, decimals).c_str(), "payment_currency", remit_currency(v).c_str());
    // Success covers a full page as well, so a caller that must know whether the line was printed
    // has to ask Getprinterr, as PrintRemittanceLine does.
    return printed < 0 && Getprinterr() != -1 ? 0 : 1;
}

int PrintRemittanceTotal(const SlcashRec *row, int decimals, int page, int last, const char *cheque_number)
{
    const SlCashPostView v = typedrow::record_of<SlCashPostView>(row);
    // Only the closing foot scrolls first. On a continued page the foot follows a line that found
    // no room.
    if (last) scrollcr();
    Heading h;
    h.read(v);
    const SlcustRec &c = h.customer;
    const std::string page_text = fieldtext::printed("%6d", page), account = fieldtext::trimmed(c.account),
                      iso = fieldtext::trimmed(c.iso_country, sizeof c.iso_country);
    const char *number = cheque_number ? cheque_number : "";
    // The last foot carries the total and currency. Any other says "continued" and shows no
    // amount, so a part page cannot be taken for the whole payment.
    if (last)
        return printfld("rem_total", "supplier_name", c.name, "address1", c.address_1, "address2", c.address_2,
                        "address3", c.address_3, "address4", c.address_4, "address5", c.address_5, "town_city",
                        c.town_city, "county", c.county, "state_region", c.state_region, "iso_country_code",
                        iso.c_str(), "country", c.country, "account", account.c_str(), "rem_date", h.date.c_str(),
                        "page", page_text.c_str(), "cheque_no", number, "total_amount",
                        figure(v.amount, decimals).c_str(), "payment_currency", remit_currency(v).c_str()) < 0
                   ? 0
                   : 1;
    return printfld("rem_total", "supplier_name", c.name, "address1", c.address_1, "address2", c.address_2,
                    "address3", c.address_3, "address4", c.address_4, "address5", c.address_5, "town_city",
                    c.town_city, "county", c.county, "state_region", c.state_region, "iso_country_code",
                    iso.c_str(), "country", c.country, "account", account.c_str(), "rem_date", h.date.c_str(), "page",
                    page_text.c_str(), "cheque_no", number, "continued", fmsg("continued", 0)) < 0
               ? 0
               : 1;
}

int PrintRemittanceLine(const SlcashRec *row, const SlitemRec *item, int line, int decimals, int *page,
                        const char *cheque_number)
{
    if (!PrintRemittanceDetail(row, item, line, decimals)) return 0;
    if (Getprinterr() != -1) return 1;
    // The page is full: it ends "continued" with its cheque cancelled, and
    // the line goes onto the next page under a heading of its own.
    ++*page;
    if (!PrintRemittanceTotal(row, decimals, *page, 0, cheque_number) || !PrintVoidCheque()) return 0;
    // The page is thrown only after its foot and cancelled cheque, and the new heading comes
    // before any detail.
    printpg(0);
    if (!PrintRemittanceHeading(row, cheque_number)) return 0;
    // The same line is printed again, because the first attempt found the page full.
    return PrintRemittanceDetail(row, item, line, decimals);
}

}  // extern "C"
