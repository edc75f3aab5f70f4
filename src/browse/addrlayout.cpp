// A flexible address printed by its country's layout: input lines combined
// into at most twelve printed lines, blank printed lines closing up unless a
// line is fixed at its own number; the address checked against the layout,
// and the regions that line 7 may be checked against.
#include <cstdio>
#include <cstring>
#include <string>

#include "addresses.h"
#include "cbbrowse.h"
#include "cwin.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "korel.h"
#include "scopes.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"

namespace {

// Slot numbers passed with a table to the file calls. Lookups go through 1, reads that lead to an
// erase or a write through 2, and the region list through 3, so that work in one slot is kept
// apart from the list being browsed.
constexpr int kPlainSlot = 1;
constexpr int kUpdateSlot = 2;
constexpr int kBrowseSlot = 3;
constexpr int kCountryLine = 8;    // by convention the country's name
constexpr int kRegionLine = 7;     // and the state or region
// Sequence numbers run from 0 to 3. An input line stored with another number is not picked up when
// its printed line is composed.
constexpr int kSequences = 4;
constexpr int kShownWidth = 70;

// The last printed line number examined by CeComposeOutputLine. It lives between calls, so only
// one address can be composed at a time.
int g_counter = 0;
char g_text[CE_PRINT_WIDTH + 1];
// Set by CeRegionBrowse before the list opens. The two functions handed to the browser take no
// context argument and find the country here.
std::string g_region_country;

bool flag_on(const char *flag) { return flag[0] == 'y' || flag[0] == 'Y'; }

std::string region_key(const char *country, const char *region)
{
    char key[FILE_KEY_LEN + 1];
    CecntryrgRecKey1(key, country, region);
    return key;
}

// The key range ends one step above the country's own key, so this test on each row keeps out a
// neighbour that falls on that upper bound.
int region_in_country(const char *row)
{
    const CecntryrgRec r = typedrow::record_of<CecntryrgRec>(row);
    return fieldtext::same_padded(r.country_code, g_region_country.c_str(), 10) ? 1 : 0;
}

// The row is read through CeWaitForRow before it is erased, and a negative status means no erase
// is tried. The caller must have a transaction open when the erase belongs with other changes.
bool erase_region(const std::string &key)
{
    CecntryrgRec row;
    char at[FILE_KEY_LEN + 1];
    struct Read {
        const std::string *key;
        char *at;
        CecntryrgRec *row;
    } read{&key, at, &row};
    // The lambda captures nothing, so it can be passed as a plain function pointer, and what it
    // needs travels in the Read struct. The key is copied afresh on each attempt because the read
    // gets a writable buffer.
    const int status = CeWaitForRow(TABLE_CECNTRYRG, key.c_str(), 0, [](void *c) {
        Read &r = *static_cast<Read *>(c);
        fieldtext::copy(r.at, FILE_KEY_LEN + 1, r.key->c_str());
        FileReadRow(TABLE_CECNTRYRG, kUpdateSlot, 'D', 1, r.at, 1, *r.row);
        return *Geterrcode();
    }, &read);
    return status >= 0 && FileErase(TABLE_CECNTRYRG, kUpdateSlot) != 0;
}

// An empty range offers the country's first region.
bool g_region_added = false;

// The outcome goes into g_region_added and not into the return value, as CeRegionBrowse tests that
// flag once browse() has returned.
int add_first_region()
{
    CecntryrgRec row;
    std::memset(&row, 0, sizeof row);
    fieldtext::fill(row.country_code, g_region_country.c_str());
    g_region_added = CeAddRegion(&row, 0) != 0;
    return 0;
}

}  // namespace

extern "C" {

// The stored separator is trimmed, so a space that must print is held as '^': ",^" comes out as ",
// ". The result sits in one static buffer and lasts until the next call.
const char *CeOutputSeparator(const char *separator)
{
    static char text[12];
    fieldtext::copy(text, fieldtext::trimmed(separator, 10).c_str());
    for (char *c = text; *c; ++c)
        if (*c == '^') *c = ' ';
    return text;
}

void CeAppendOutputLine(const CecntryX *country, const FlexibleLines *lines, char *text, int line)
{
    const int j = line - 1;
    // The country's name is left out only when its flag is off and the layout belongs to the home
    // country in CECOUNTRY. A foreign country prints whatever the flag says.
    if (line == kCountryLine && !flag_on(country->print_country) &&
        fieldtext::stripped(country->country_code, 10) == fieldtext::stripped(GetSysKey("CECOUNTRY", "00")))
        return;
    std::string built = text;
    // The separator is stored with the line being added and goes in front of it, so the first
    // piece of a printed line gets none. With ",^" on the second piece, "Leeds" and "LS1" give
    // "Leeds, LS1".
    if (!fieldtext::blank(text)) built += CeOutputSeparator(country->output_sep[j]);
    built += fieldtext::trimmed(lines->line[j], CE_FLEX_WIDTH);
    fieldtext::copy(text, CE_PRINT_WIDTH + 1, built.c_str());
}

const char *CeComposeOutputLine(const CecntryX *country, const FlexibleLines *lines, int *slot)
{
    // Slot 1 restarts the walk, so a caller must begin there and go upwards.
    if (*slot == 1) g_counter = 0;
    g_text[0] = '\0';
    while (fieldtext::blank(g_text)) {
        if (++g_counter > CE_FLEX_LINES) break;
        // Input lines that share a printed line are joined by sequence number, and those with
        // equal numbers in input order.
        for (int s = 0; s < kSequences; ++s)
            for (int j = 0; j < CE_FLEX_LINES; ++j) {
                if (country->output_line[j] != g_counter || country->output_seq[j] != s) continue;
                if (flag_on(country->output_fix[j])) *slot = g_counter;
                CeAppendOutputLine(country, lines, g_text, j + 1);
            }
    }
    // Past the last line there is nothing left to print. Later calls in the same walk end here
    // too, so the caller fills its remaining slots with empty text.
    if (g_counter > CE_FLEX_LINES) g_text[0] = '\0';
    return g_text;
}

// When several input lines share the printed line, the flag of the last one in input order
// decides. A line nothing is printed on counts as not fixed.
int CeIsFixedOutputLine(const CecntryX *country, int printed_line)
{
    int fixed = 0;
    for (int j = 0; j < CE_FLEX_LINES; ++j)
        if (country->output_line[j] == printed_line) fixed = flag_on(country->output_fix[j]);
    return fixed;
}

void CeBuildPrintedLines(const CecntryX *country, const FlexibleLines *lines, PrintedLines *out)
{
    std::memset(out, 0, sizeof *out);
    for (int slot = 1; slot <= CE_FLEX_LINES; ++slot) {
        const char *text = CeComposeOutputLine(country, lines, &slot);
        if (slot > CE_FLEX_LINES) break;
        fieldtext::copy(out->line[slot - 1], text, CE_PRINT_WIDTH);
    }
}

// The owner leads to the cross reference, that to the address code, and the code to the country
// and the stored lines. The output is cleared first, so a return after a missing row leaves twelve
// empty lines and a log entry.
void CeFormatAddressLines(const char *country_code, const char *owner_key, const char *owner_type, const char *,
                          PrintedLines *out, const FlexibleLines *lines)
{
    std::memset(out, 0, sizeof *out);
    CeadxrefRec xref;
    std::memset(&xref, 0, sizeof xref);
    if (!CeFindAddressXref(owner_key, CeCurrentCompany(), owner_type, &xref)) {
        printlog(fmsg("file_row_missing", owner_key, "ceadxref.m", (const char *)nullptr));
        return;
    }
    const std::string code(xref.address_code, 10);
    std::string country = fieldtext::trimmed(country_code ? country_code : "");
    // A null or blank country is taken from the address itself. If that row is missing too, it is
    // logged and the country read below decides whether to go on.
    if (country.empty()) {
        CeaddrRec address;
        CeaddrX x;
        if (CeAddressRead(code.c_str(), &address, &x, kPlainSlot, 0)) country = x.country_code;
        else printlog(fmsg("file_row_missing", code.c_str(), "ceaddr.m", (const char *)nullptr));
    }
    CecntryX layout;
    if (!CeCountryRead(country.c_str(), &layout, kPlainSlot, 0)) {
        printlog(fmsg("file_row_missing", country.c_str(), "cecntry.m", (const char *)nullptr));
        return;
    }
    // Declared outside the block because lines may point at it until the end of the function.
    // Lines given by the caller are used instead of the stored row.
    FlexibleLines stored;
    if (!lines) {
        CeflexadRec row;
        if (!CeFlexRead(code.c_str(), &row, kPlainSlot, 0)) {
            printlog(fmsg("file_row_missing", code.c_str(), "ceflexad.m", (const char *)nullptr));
            return;
        }
        CeFlexLinesOf(&row, &stored);
        lines = &stored;
    }
    CeBuildPrintedLines(&layout, lines, out);
}

void CeShowAddress(const CecntryX *country, const FlexibleLines *lines)
{
    AppContextScope context("ce", "flexible_address");
    openform("show_address");
    setkeys(1, 0);
    PrintedLines printed;
    CeBuildPrintedLines(country, lines, &printed);
    bool warned = false;
    for (int i = 0; i < CE_FLEX_LINES; ++i) {
        char shown[kShownWidth + 1];
        fieldtext::copy(shown, printed.line[i], kShownWidth);
        putarray("show_address", "address_line", i + 1, shown);
        if (!warned && !fieldtext::blank(shown) && i + 1 > country->max_lines && !CeIsFixedOutputLine(country, i + 1)) {
            fpopmsg("address_exceeds_max", std::to_string(country->max_lines).c_str());
            warned = true;
        }
    }
    WRecordSourceLocation("GETKEY", "gen/ceaddfun", 1117);
    getkey(0);
    clearkeys();
    closform("show_address");
}

// Stops at the first failure, shows its message and sets the current field to the line at fault.
// Returns 1 only when each check has passed.
int CeValidateAddressLines(const char *country_code, const FlexibleLines *lines)
{
    CecntryX country;
    if (!CeCountryRead(country_code, &country, kPlainSlot, 0)) {
        fpopmsg("invalid_country", country_code);
        return 0;
    }
    for (int i = 0; i < CE_FLEX_LINES; ++i) {
        if (!flag_on(country.input_mand[i]) || !fieldtext::blank(lines->line[i])) continue;
        fpopmsg("field_mandatory", fieldtext::trimmed(country.input_prompt[i]).c_str());
        *Getfieldnum() = getfieldno(fieldtext::printed("address_line[%d]", i + 1).c_str(), 0);
        return 0;
    }
    if (!flag_on(country.validate_region)) return 1;
    // The region must exist under this very country, as the key is made of both. The key is copied
    // because the lookup takes a writable buffer.
    char key[FILE_KEY_LEN + 1];
    fieldtext::copy(key, sizeof key, region_key(country_code, lines->line[kRegionLine - 1]).c_str());
    if (FileFindKey(TABLE_CECNTRYRG, kPlainSlot, 'D', 1, key)) return 1;
    fpopmsg("invalid_region", lines->line[kRegionLine - 1]);
    *Getfieldnum() = getfieldno(fieldtext::printed("address_line[%d]", kRegionLine).c_str(), 0);
    return 0;
}

// Adds a region, or renames the one in row when amend is set. The country comes from CeContext, so
// the caller must have set it. Returns 1 only after the change was kept, and row then holds the
// new record.
int CeAddRegion(CecntryrgRec *row, int amend)
{
    openform("add_region");
    char region[31];
    fieldtext::copy(region, amend ? fieldtext::trimmed(row->region).c_str() : "");
    const std::string country(CeContext()->country, 10);
    // Taken before row can change. It lets an amended region keep its own name without being
    // reported as a duplicate, and names the record to erase.
    const std::string old_key = region_key(row->country_code, row->region);
    int key = 0;
    for (;;) {
        setkeys(1, 9, 0);
        WRecordSourceLocation("GET", "gen/ceaddfun", 432);
        key = getfield("region", "S30", region);
        if (key != 9) break;
        const std::string wanted = region_key(country.c_str(), region);
        char at[FILE_KEY_LEN + 1];
        fieldtext::copy(at, sizeof at, wanted.c_str());
        if (fieldtext::blank(region)) fpopmsg("region_blank");
        else if (FileFindKey(TABLE_CECNTRYRG, kPlainSlot, 'D', 1, at) && (!amend || wanted != old_key))
            fpopmsg("region_exists", region);
        else
            break;
    }
    int done = 0;
    if (key == 9) {
        CecntryrgRec fresh;
        std::memset(&fresh, 0, sizeof fresh);
        fieldtext::fill(fresh.country_code, country.c_str());
        fieldtext::pad(fresh.region, region);
        TransactionScope tx;
        tx.begin();
        // The region is part of the key, so a rename is an erase and a write. Both share the
        // transaction, and a failed erase skips the write.
        bool ok = !amend || erase_region(old_key);
        ok = ok && FileWriteRow(TABLE_CECNTRYRG, kUpdateSlot, fresh, 1) != 0;
        ok = tx.end(ok);
        if (ok) {
            char at[FILE_KEY_LEN + 1];
            fieldtext::copy(at, sizeof at, region_key(country.c_str(), region).c_str());
            // Read through the list's own slot, so that row and the browse position stand on the
            // new region.
            FileReadRow(TABLE_CECNTRYRG, kBrowseSlot, 'D', 1, at, 0, *row);
            BrEnsue(1);
            done = 1;
        }
    }
    clearkeys();
    closform("add_region");
    return done;
}

// With region_out the window picks a region and returns 1 on key 9. Without it the window
// maintains the list: 4 adds, 5 deletes, 9 amends, and key 1 leaves.
int CeRegionBrowse(const char *country_code, char *region_out)
{
    AppContextScope context("ce", "region");
    fieldtext::pad(CeContext()->country, country_code, 10);
    g_region_country = CeContext()->country;
    CecntryrgRec row;
    std::memset(&row, 0, sizeof row);
    fieldtext::fill(row.country_code, country_code);
    fieldtext::pad(row.region, region_out ? region_out : "");
    const std::string low = fieldtext::printed("%-10.10s", country_code);
    std::string high = low;
    // The upper bound is the padded code with its tenth byte raised by one. For "GB" that turns
    // the last space into "!".
    ++high[9];
    int key = 0;
    for (;;) {
        BrTitle(fmsg("region_browse", country_code, (const char *)nullptr));
        BrFormat(1, "region", 'S', 40, 0, row.region, 0);
        brrange(low.c_str(), high.c_str());
        BrSelrec(region_in_country, nullptr);
        g_region_added = false;
        if (!region_out) {
            brmsg(3, fmsg("region_keys", (const char *)nullptr));
            brexit(4);
            brexit(5);
            BrEmpres(add_first_region);
        }
        char start[FILE_KEY_LEN + 1];
        // Built from the current row on each pass, so the reopened list starts where the user was.
        fieldtext::copy(start, sizeof start, region_key(country_code, row.region).c_str());
        key = browse(1, FileHandle(TABLE_CECNTRYRG, kBrowseSlot), start, CECNTRYRG_M_KEY1_LEN, 1,
                     reinterpret_cast<char *>(&row), sizeof row);
        if (g_region_added) continue;
        if (key == 1 || (key == 9 && region_out)) break;
        if (region_out) continue;
        if (key == 4) CeAddRegion(&row, 0);
        else if (key == 5) {
            TransactionScope tx;
            tx.begin();
            tx.end(erase_region(region_key(row.country_code, row.region)));
            BrEnsue(1);
        } else if (key == 9)
            CeAddRegion(&row, 1);
    }
    if (key == 9 && region_out) {
        // The caller's buffer must hold 31 bytes.
        fieldtext::copy(region_out, 31, row.region);
        return 1;
    }
    return 0;
}

// All the regions go in one transaction, and a country that has none counts as success.
int CeDeleteCountryRegions(const char *country_code)
{
    CecntryrgRec row;
    TransactionScope tx;
    tx.begin();
    bool ok = true;
    for (;;) {
        char at[FILE_KEY_LEN + 1];
        // The search starts again from the country's bare key each time. The row found before has
        // been erased, so the next read finds the one after it, until another country's row or the
        // end of the table is met.
        fieldtext::copy(at, sizeof at, fieldtext::printed("%-10.10s", country_code).c_str());
        if (!FileReadRow(TABLE_CECNTRYRG, kUpdateSlot, 'N', 1, at, 0, row) ||
            !fieldtext::same_padded(row.country_code, country_code, 10))
            break;
        if (!(ok = erase_region(region_key(row.country_code, row.region)))) break;
    }
    return tx.end(ok) ? 1 : 0;
}

}  // extern "C"
