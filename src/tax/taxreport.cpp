// Tax reports of order lines and the sums of a tax form.
#include "strecs.h"
#include "taxreport.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "currency.h"
#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filelock.h"
#include "keyformats.h"
#include "korel.h"
#include "taxupcalls.h"
#include "tables.h"
#include "useexcise.h"
#include "vatrecs.h"

namespace {

// Stores tax reports as a header row with numbered line rows, and gathers the excise sums and use
// counts of a form before printing them into a flat text area. Header and lines are tied by a key
// built from the same two parts, and a new line takes the number after the last one stored under
// it. The tables of totals must be cleared before anything is added, because a '}' at the start of
// a code marks a free entry, which the fill step skips. The write and add calls return -1 on
// success and 0 on failure.
TaxReportLineKeyParts line_parts(const char *first_part, const char *second_part, const char *number)
{
    TaxReportLineKeyParts parts{};
    fieldtext::copy(parts.part1, first_part ? first_part : "");
    fieldtext::copy(parts.part2, second_part ? second_part : "");
    fieldtext::copy(parts.part3, number);
    return parts;
}

std::string report_key(const char *first_part, const char *second_part)
{
    TaxReportKeyParts report{};
    fieldtext::copy(report.part1, first_part ? first_part : "");
    fieldtext::copy(report.part2, second_part ? second_part : "");
    char key[TAXREPORTKEY_SIZE];
    TaxReportKeyBuild(key, &report);
    return key;
}

// The mark is put there by the clear calls. A table that is merely zeroed has no free entries: its
// codes read as blank ones already in use.
bool is_free(const char *code) { return code[0] == '}'; }

// text into its place of size bytes (size - 1 characters and the
// terminator); a text too long shows asterisks, never a cut amount.
void put_text(char *area, int at, int size, const std::string &text)
{
    // With a size of 21, a text of 20 characters fits; one of 21 characters gives 20 asterisks.
    const std::string shown = text.size() < size_t(size) ? text : std::string(size - 1, '*');
    // The terminator is copied too, but bytes behind a shorter text keep whatever the area held
    // before.
    std::memcpy(area + at, shown.c_str(), shown.size() + 1);
}

void put_amount(char *area, int at, const char *format, double value)
{
    char text[128];
    std::snprintf(text, sizeof text, format, value);
    put_text(area, at, CE_FORM_AMOUNT_SIZE, text);
}

// The entry of the code, else the first free one; -1 when neither is left.
template <typename Entry>
int entry_for(Entry *table, const char *code, size_t width)
{
    // Used entries are searched before free ones, so a code that is already there keeps gathering
    // in one place. Both codes are trimmed at the same width before they are compared.
    for (int i = 0; i < CE_TOTAL_ENTRIES; ++i)
        if (!is_free(table[i].code) && fieldtext::trimmed(table[i].code, width) == fieldtext::trimmed(code, width))
            return i;
    for (int i = 0; i < CE_TOTAL_ENTRIES; ++i)
        if (is_free(table[i].code)) return i;
    // Adding a fifth code to another code's entry would print wrong totals.
    fpopmsg("tax_form_full", fieldtext::trimmed(code, width).c_str());
    return -1;
}

} // namespace

extern "C" {

int CeTaxReportHeaderWrite(double amount, const char *first_part, const char *second_part, const char *first_ref,
                           const char *second_ref)
{
    CetaxrphRec row;
    std::memset(&row, 0, sizeof row);
    const std::string key = report_key(first_part, second_part);
    const bool found = FileReadForUpdate(TABLE_CETAXRPH, 2, key.c_str(), &row, nullptr, LOCK_WAIT_BOUNDED, 0);
    // A row locked elsewhere is not a missing row. Going on would write a second header for a key
    // that exists, so the call gives up.
    if (!found && *Geterrcode() == LOCKED) return 0;
    if (!found) {
        // Cleared again so that a new header starts from zeros, whatever the read that found
        // nothing left in the row.
        std::memset(&row, 0, sizeof row);
        fieldtext::copy(row.report_key, key.c_str());
    }
    fieldtext::copy(row.first_ref, first_ref ? first_ref : "");
    fieldtext::copy(row.second_ref, second_ref ? second_ref : "");
    row.amount = amount;
    const int written = found ? FileRewrite(TABLE_CETAXRPH, 2, &row) : FileWrite(TABLE_CETAXRPH, 2, &row, 0);
    // Unlocking may set an error code of its own. That of the write is kept and put back, so the
    // caller can still ask why it failed.
    const int status = *Geterrcode();
    FileUnlock(TABLE_CETAXRPH, 2);
    Seterrcode(status);
    return written ? -1 : 0;
}

void CeTaxReportNextLine(char *key, const char *first_part, const char *second_part)
{
    const std::string report = report_key(first_part, second_part);
    TaxReportLineKeyParts parts = line_parts(first_part, second_part, "999");
    char probe[FILE_KEY_LEN + 1];
    TaxReportLineKeyBuild(probe, &parts);
    CetaxrpdRec row;
    int number = 1;
    // Just past the report's highest possible line, the row before is its last.
    FileRead(TABLE_CETAXRPD, 1, 'D', 1, probe, 0, nullptr, 0);
    // The row before may belong to the report that sorts ahead of this one. Its key must begin
    // with this report's key, else the number stays 1.
    if (FileRead(TABLE_CETAXRPD, 1, 'P', 1, probe, 0, &row, 0) &&
        std::strncmp(row.line_key, report.c_str(), report.size()) == 0) {
        TaxReportLineKeyParts last;
        TaxReportLineKeySplit(row.line_key, &last);
        number = std::atoi(last.part3) + 1;
    }
    // Leading zeros make text order agree with number order: 009 sorts before 010, while a plain 9
    // would sort after 10.
    fieldtext::copy(parts.part3, fieldtext::printed("%03d", number).c_str());
    TaxReportLineKeyBuild(key, &parts);
}

int CeTaxReportLineWrite(const char *first_part, const char *second_part, const OpdetRec *line, const OpdetX *item,
                         const char *code, const char *code_2, double quantity, int decimals)
{
    CetaxrpdRec row;
    std::memset(&row, 0, sizeof row);
    CeTaxReportNextLine(row.line_key, first_part, second_part);
    StockRecKey1(row.stock_key, line->warehouse, line->product);
    fieldtext::copy(row.vat_code, line->vat_code);
    fieldtext::copy(row.vat_inclusive, line->vat_inclusive);
    row.vat_amount = line->vat_amount;
    row.vat_rate = line->vat_rate;
    row.net_value = line->net_value;
    fieldtext::copy(row.use_code, item->use_code);
    fieldtext::copy(row.excise_code, item->excise_code);
    fieldtext::copy(row.excise_inclusive, item->excise_included);
    row.excise_amount = item->excise_amount;
    row.excise_rate = item->excise_rate;
    fieldtext::copy(row.code, code ? code : "");
    fieldtext::copy(row.code_2, code_2 ? code_2 : "");
    // The quantity is rounded before the test, so 0.0000001 counts as zero and is replaced by 1;
    // the unit amounts then equal the line amounts. Otherwise a VAT amount of 10 over a quantity
    // of 4 gives 2.50 a unit.
    double q = voskround(quantity, 6);
    if (q == 0) q = 1;
    row.unit_vat = voskround(row.vat_amount / q, decimals);
    row.unit_excise = voskround(row.excise_amount / q, decimals);
    return FileWrite(TABLE_CETAXRPD, 2, &row, 0) ? -1 : 0;
}

void CeExciseTotalsClear(CeExciseTotal table[CE_TOTAL_ENTRIES])
{
    for (int i = 0; i < CE_TOTAL_ENTRIES; ++i) {
        std::memset(&table[i], 0, sizeof table[i]);
        table[i].code[0] = '}';
    }
}

void CeUseCountsClear(CeUseCount table[CE_TOTAL_ENTRIES])
{
    for (int i = 0; i < CE_TOTAL_ENTRIES; ++i) {
        std::memset(&table[i], 0, sizeof table[i]);
        table[i].code[0] = '}';
    }
}

int CeExciseTotalsAdd(CeExciseTotal table[CE_TOTAL_ENTRIES], const char *code, double amount_a, double rate,
                      double amount_b)
{
    const int i = entry_for(table, code, 3);
    if (i < 0) return 0;
    // Only the first call for a code sets its rate; later calls add to the two amounts and leave
    // it alone. Amounts of 100 and then 50 for one code give a single entry of 150.
    if (is_free(table[i].code)) {
        fieldtext::copy(table[i].code, code);
        table[i].rate = rate;
    }
    table[i].amount_a += amount_a;
    table[i].amount_b += amount_b;
    return -1;
}

int CeUseCountAdd(CeUseCount table[CE_TOTAL_ENTRIES], const char *code, int count)
{
    const int i = entry_for(table, code, 10);
    if (i < 0) return 0;
    // The description is looked up once, when the code takes its entry. It comes from a shared
    // buffer, so it is copied at once.
    if (is_free(table[i].code)) {
        fieldtext::copy(table[i].code, code);
        fieldtext::copy(table[i].description, CeNarrative019Desc(code));
    }
    table[i].count += count;
    return -1;
}

// Writes each text at a fixed offset with its own terminator. The totals, counts and texts may be
// null and are then passed over. Places that are not written keep their old content, so the caller
// prepares the area first.
void CeTaxFormFill(char *area, const CeExciseTotal *totals, const CeUseCount *counts, double first_amount,
                   double second_amount, const char *format, const char *words_form, const char *,
                   const char *const texts[6], const char *currency)
{
    const char *fmt = format && *format ? format : "%20.2f";
    for (int e = 0; totals && e < CE_TOTAL_ENTRIES; ++e) {
        if (is_free(totals[e].code)) continue;
        const double values[] = {totals[e].rate, totals[e].amount_a, totals[e].amount_b};
        // Each value has a row of 84 bytes with 21 bytes for each code. For the amount_a of entry
        // 2, k is 1 and e is 2, so it lands 84 + 42 = 126 bytes past the start.
        for (int k = 0; k < 3; ++k) put_amount(area, CE_FORM_EXCISE + 84 * k + 21 * e, fmt, values[k]);
    }
    put_amount(area, CE_FORM_FIRST, fmt, first_amount);
    put_amount(area, CE_FORM_SECOND, fmt, second_amount);
    if (!fieldtext::blank(words_form)) {
        char lines[LANG_LINES][TEXT_LINE_SIZE] = {};
        std::string language = fieldtext::trimmed(CurrChequeLanguage(currency ? currency : ""));
        if (language.empty()) language = "LOC";
        char amount[128];
        // The words are made from the amount as the form's own format prints it, so they follow
        // the same rounding as the figures.
        std::snprintf(amount, sizeof amount, fmt, first_amount);
        tax_up::LangAmountInWords(lines, language.c_str(), amount, words_form, 3);
        // Padded or cut to exactly 100 characters, which with the terminator fill the 101 bytes,
        // so a long wording is cut and never becomes asterisks.
        put_text(area, CE_FORM_WORDS_1, 101, fieldtext::printed("%-100.100s", lines[2]));
        put_text(area, CE_FORM_WORDS_2, 101, fieldtext::printed("%-100.100s", lines[3]));
    }
    for (int i = 0; texts && i < 6; ++i)
        put_text(area, CE_FORM_TEXTS + CE_FORM_TEXT_SIZE * i, CE_FORM_TEXT_SIZE, texts[i] ? texts[i] : "");
    for (int e = 0; counts && e < CE_TOTAL_ENTRIES; ++e) {
        if (is_free(counts[e].code)) continue;
        put_text(area, CE_FORM_USE_CODES + 11 * e, 11, fieldtext::trimmed(counts[e].code, 10));
        put_text(area, CE_FORM_USE_DESCS + 61 * e, 61, fieldtext::trimmed(counts[e].description, 60));
        put_text(area, CE_FORM_USE_COUNTS + 21 * e, 21, std::to_string(counts[e].count));
    }
}

} // extern "C"
