// Tax reports of order lines and the sums of a tax form.
#include "taxreport.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filelock.h"
#include "korel.h"
#include "tables.h"
#include "useexcise.h"
#include "vatrecs.h"

namespace {

// Always 14 characters, 4 and 10, padded with blanks; a null part becomes blanks.
// CeTaxReportNextLine relies on that length to find the line number behind it.
std::string report_key(const char *first_part, const char *second_part)
{
    return fieldtext::printed("%-4.4s%-10.10s", first_part ? first_part : "", second_part ? second_part : "");
}

// A closing brace in the first byte marks an unused entry, so a real code must not begin with one.
bool is_free(const char *code) { return code[0] == '}'; }

// The entry of the code, else the first free one; -1 when neither is left.
template <typename Entry>
int entry_for(Entry *table, const char *code, size_t width)
{
    // The whole table is searched for the code before a free entry is taken, so one code cannot
    // end up in two entries. Both sides are trimmed, so "01" matches "01" followed by a blank.
    for (int i = 0; i < CE_TOTAL_ENTRIES; ++i)
        if (!is_free(table[i].code) && fieldtext::trimmed(table[i].code, width) == fieldtext::trimmed(code, width))
            return i;
    for (int i = 0; i < CE_TOTAL_ENTRIES; ++i)
        if (is_free(table[i].code)) return i;
    // Adding a fifth code to another code's entry would print wrong totals.
    fpopmsg("tax_form_full", fieldtext::trimmed(code, width).c_str(), (const char *)nullptr);
    return -1;
}

} // namespace

extern "C" {

// Writes the report's header, or replaces it if the key is already on file. Answers -1 when stored
// and 0 when not.
int CeTaxReportHeaderWrite(double amount, const char *first_part, const char *second_part, const char *first_ref,
                           const char *second_ref)
{
    CetaxrphRec row;
    std::memset(&row, 0, sizeof row);
    const std::string key = report_key(first_part, second_part);
    const bool found = FileReadForUpdate(TABLE_CETAXRPH, 2, key.c_str(), &row, nullptr, LOCK_WAIT_BOUNDED, 0);
    // A locked row also comes back as not found. It must be told apart here, or a second header
    // would be written for an existing key.
    if (!found && *Geterrcode() == LOCKED) return 0;
    if (!found) {
        // Cleared again so that nothing the failed read may have left goes into the new row.
        std::memset(&row, 0, sizeof row);
        fieldtext::copy(row.report_key, key.c_str());
    }
    fieldtext::copy(row.first_ref, first_ref ? first_ref : "");
    fieldtext::copy(row.second_ref, second_ref ? second_ref : "");
    row.amount = amount;
    const int written = found ? FileRewrite(TABLE_CETAXRPH, 2, &row) : FileWrite(TABLE_CETAXRPH, 2, &row, 0);
    // The write's status is kept aside and set again after the unlock, so that the caller sees the
    // result of the write and not of the unlock.
    const int status = *Geterrcode();
    FileUnlock(TABLE_CETAXRPH, 2);
    Seterrcode(status);
    return written ? -1 : 0;
}

// The key buffer needs 18 bytes: 14 for the report, three digits and the terminator.
void CeTaxReportNextLine(char *key, const char *first_part, const char *second_part)
{
    const std::string report = report_key(first_part, second_part);
    char probe[FILE_KEY_LEN + 1];
    std::snprintf(probe, sizeof probe, "%s999", report.c_str());
    CetaxrpdRec row;
    int number = 1;
    // Just past the report's highest possible line, the row before is its last.
    FileRead(TABLE_CETAXRPD, 1, 'D', 1, probe, 0, nullptr, 0);
    // The row before may belong to another report, so its first 14 characters are compared. A last
    // line ending in 007 gives 008; a report without lines starts at 001.
    if (FileRead(TABLE_CETAXRPD, 1, 'P', 1, probe, 0, &row, 0) && std::strncmp(row.line_key, report.c_str(), 14) == 0)
        number = std::atoi(row.line_key + 14) + 1;
    std::snprintf(key, 18, "%s%03d", report.c_str(), number);
}

int CeTaxReportLineWrite(const char *first_part, const char *second_part, const OpdetRec *line, const OpdetX *item,
                         const char *code, const char *code_2, double quantity, int decimals)
{
    CetaxrpdRec row;
    std::memset(&row, 0, sizeof row);
    CeTaxReportNextLine(row.line_key, first_part, second_part);
    std::snprintf(row.stock_key, sizeof row.stock_key, "%-2.2s%-20.20s", line->warehouse, line->product);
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
    double q = voskround(quantity, 6);
    // A zero quantity counts as one, which avoids the division by zero and makes the unit amounts
    // equal the line's. With VAT of 10.00, quantity 4 and two decimals the unit VAT is 2.50.
    if (q == 0) q = 1;
    row.unit_vat = voskround(row.vat_amount / q, decimals);
    row.unit_excise = voskround(row.excise_amount / q, decimals);
    return FileWrite(TABLE_CETAXRPD, 2, &row, 0) ? -1 : 0;
}

// Must run before the first CeExciseTotalsAdd: an entry of plain zeros does not count as free, so
// a table that was only zeroed would look full.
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

// Answers 0 with nothing added when the table is full. The rate is set by the first line of a
// code; later lines add their amounts and their rate is ignored.
int CeExciseTotalsAdd(CeExciseTotal table[CE_TOTAL_ENTRIES], const char *code, double amount_a, double rate,
                      double amount_b)
{
    const int i = entry_for(table, code, 3);
    if (i < 0) return 0;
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
    if (is_free(table[i].code)) {
        fieldtext::copy(table[i].code, code);
        // The description is looked up once, when the code takes its entry; later calls only raise
        // the count.
        fieldtext::copy(table[i].description, CeNarrative019Desc(code));
    }
    table[i].count += count;
    return -1;
}

} // extern "C"
