// Small single-order windows: general addresses with their joined lines
// and geo code, a supplier's factors with the current one marked, the
// purchase and sales services, and the standard comments of sales orders.
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>

#include "cbbrowse.h"
#include "cerecs.h"
#include "cwin.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "gbrowse.h"
#include "korel.h"
#include "oprecs.h"
#include "plrecs.h"
#include "porecs.h"
#include "scopes.h"
#include "tables.h"
#include "typedrow.h"
#include "xstructs.h"

namespace {

constexpr size_t kFactorWidth = 8;

// What the factor window's callbacks need to know. They are passed only a target and a row, so
// SupplierFactorBrowse leaves the supplier and its current factor here before the window opens.
struct FactorState {
    char supplier[kFactorWidth + 1] = "";
    char factor[kFactorWidth + 1] = "";
} g_factor;

// The supplier of code (a factor is a supplier too); false when not on file.
bool read_supplier(const std::string &code, PlsuppRec *supplier)
{
    char key[FILE_KEY_LEN + 1];
    PlsuppRecKey1(key, code.c_str());
    // Cleared first, so no earlier supplier's data is left in the record when the read fails.
    std::memset(supplier, 0, sizeof *supplier);
    return FileReadRow(TABLE_PLSUPP, 1, 'D', 1, key, 0, *supplier) != 0;
}

std::string factor_of(const char *row)
{
    const PlsupfctRec r = typedrow::record_of<PlsupfctRec>(row);
    return fieldtext::trimmed(r.factor, kFactorWidth);
}

void short_desc(char *target, const char *row)
{
    const CeaddrRec r = typedrow::record_of<CeaddrRec>(row);
    fieldtext::copy(target, 21, r.description, 20);
}

// Joins the address lines that have text with semicolons: "1 High St", a blank line and "Leeds"
// give "1 High St;Leeds". The target needs 65 bytes.
void address_text(char *target, const char *row)
{
    const CeaddrRec r = typedrow::record_of<CeaddrRec>(row);
    std::string text = fieldtext::trimmed(r.address_1, 32);
    for (const char *line : {r.address_2, r.address_3, r.address_4, r.address_5}) {
        // The column shows 64 characters, so further lines could not be seen; a text that runs
        // over is cut by the copy below.
        if (text.size() >= 64) break;
        const std::string l = fieldtext::trimmed(line, 32);
        if (fieldtext::blank(l.c_str())) continue;
        text = text.empty() ? l : text + ";" + l;
    }
    fieldtext::copy(target, 65, text.c_str(), 64);
}

// The geo code is in the extension record, which the browsed row does not carry, so the address is
// read again by its key, once for each call.
void geo_code(char *target, const char *row)
{
    const CeaddrRec r = typedrow::record_of<CeaddrRec>(row);
    CeaddrRec again;
    CeaddrX x;
    std::memset(&again, 0, sizeof again);
    std::memset(&x, 0, sizeof x);
    char key[FILE_KEY_LEN + 1];
    CeaddrRecKey1(key, r.address_code);
    // The extension table is chosen before the read, which fills x from it.
    SelectExtensions(TABLE_CEADDR, TABLE_CEADDRU);
    const bool found = FileReadX(TABLE_CEADDR, 1, -1, 'D', 1, key, 0, &again, &x, 0, sizeof again, sizeof x) != 0;
    fieldtext::copy(target, sizeof x.geo_code, found ? x.geo_code : "");
}

// Marks the supplier's current factor with a star, as in "F100 *". Eight characters, the blank,
// the star and the terminator fit the 12 bytes of the target.
void factor_code_text(char *target, const char *row)
{
    const std::string factor = factor_of(row);
    // An empty factor is never marked; without this test it would match a supplier that has no
    // current factor.
    const bool current = !factor.empty() && factor == fieldtext::trimmed(g_factor.factor);
    std::snprintf(target, 12, "%s", current ? fieldtext::printed("%s %s", factor.c_str(), "*").c_str() : factor.c_str());
}

void factor_name_text(char *target, const char *row)
{
    PlsuppRec s;
    fieldtext::copy(target, 34, read_supplier(factor_of(row), &s) ? s.name : "");
}

void factor_alpha_text(char *target, const char *row)
{
    PlsuppRec s;
    fieldtext::copy(target, 10, read_supplier(factor_of(row), &s) ? s.supp_code2 : "");
}

// Accepts only rows of the supplier in g_factor, comparing over the padded width so that trailing
// blanks make no difference.
int factor_row_filter(const char *row)
{
    const PlsupfctRec r = typedrow::record_of<PlsupfctRec>(row);
    return fieldtext::same_padded(r.supplier, g_factor.supplier, kFactorWidth) ? 1 : 0;
}

// The columns point straight into the caller's record, so that record must outlive the browse that
// follows.
void service_columns(char *code, char *description, char *unit)
{
    BrFormat(1, "service", 'S', 21, 0, code, 0);
    BrFormat(2, "description", 'S', 21, 0, description, 0);
    BrFormat(3, "unit", 'S', 11, 0, unit, 0);
    BrTitle("service_browse");
}

// Runs the purchase or the sales service window on a record of its own. Exit key 9 answers -1 and
// any other key 0, and code changes only on a single choice; it needs 22 bytes.
template <class Rec>
int service_window(int file, char *code, int maximum)
{
    Rec r;
    std::memset(&r, 0, sizeof r);
    fieldtext::copy(r.service_code, code);
    // The two records name their description differently. With if constexpr only the matching
    // branch is compiled for each type, which a plain if would not allow.
    if constexpr (std::is_same_v<Rec, PoservRec>) service_columns(r.service_code, r.desc_1, r.unit);
    else service_columns(r.service_code, r.description, r.unit);
    // A maximum other than zero turns on selection through BrSelect; code is then left alone on
    // exit.
    if (maximum) BrSelect(0, maximum, 0, 0);
    const int key = browse(3, FileHandle(file, 1), r.service_code, 22, 1, reinterpret_cast<char *>(&r), sizeof r);
    if (key == 9 && !maximum) std::snprintf(code, 22, "%s", r.service_code);
    return key == 9 ? -1 : 0;
}

}  // namespace

extern "C" {

// Opens the address window at code and, on exit key 9, writes the chosen address back and answers
// -1. Any other key answers 0 and leaves code, which needs 11 bytes.
int GenAddrBrowse(char *code)
{
    AppContextScope context("sy", "system");
    CeaddrRec r;
    std::memset(&r, 0, sizeof r);
    fieldtext::copy(r.address_code, code);
    char key[FILE_KEY_LEN + 1];
    CeaddrRecKey1(key, r.address_code);
    FileFindKey(TABLE_CEADDR, 1, 'D', 1, key);
    // One buffer serves the three computed columns, each with its own function to fill it. It is
    // sized for the longest, the 64 characters of the joined address.
    char shown[65] = "";
    BrFormat(1, "gen_addr_code", 'S', 10, 0, r.address_code, 0);
    BrFormat(2, "gen_short_desc", 'S', 21, 0, shown, 0);
    brfmtfld(2, short_desc);
    BrFormat(3, "gen_addr_name", 'S', 32, 0, r.name, 0);
    BrFormat(4, "gen_addr_address", 'S', 64, 0, shown, 0);
    brfmtfld(4, address_text);
    BrFormat(5, "gen_addr_geocode", 'S', 11, 0, shown, 0);
    brfmtfld(5, geo_code);
    BrFormat(6, "gen_full_desc", 'S', 60, 0, r.description, 0);
    BrTitle("gen_addr_browse");
    const int exit_key = browse(6, FileHandle(TABLE_CEADDR, 1), r.address_code, 11, 1, reinterpret_cast<char *>(&r),
                                sizeof r);
    if (exit_key == 9) std::snprintf(code, 11, "%s", r.address_code);
    return exit_key == 9 ? -1 : 0;
}

void GenAddrAddressText(char *target, const char *row) { address_text(target, row); }

// Turns what the operator typed into a key of the factor file: with supplier "S1", typing "F2"
// gives "S1", six blanks and "F2". The result replaces the typed text, so the buffer must hold
// FILE_KEY_LEN + 1 bytes.
void FactorJumpKey(char *text)
{
    // The supplier part is left-justified, as the key holds it: the
    // right-justified text the jump was once given never matched a key.
    const std::string typed = text;
    char key[FILE_KEY_LEN + 1];
    PlsupfctRecKey1(key, g_factor.supplier, "");
    std::snprintf(text, FILE_KEY_LEN + 1, "%.8s%s", key, typed.c_str());
}

// Shows the factors of one supplier, starting at the given factor. A null factor is allowed: the
// window then starts at the supplier's first key and the choice is not handed back. Otherwise
// factor needs 9 bytes.
int SupplierFactorBrowse(const char *supplier, char *factor)
{
    AppContextScope context("sy", "system");
    // Set before anything else, because the keys, the title and the column functions below all
    // read the supplier from here.
    fieldtext::copy(g_factor.supplier, supplier, kFactorWidth);
    PlsuppRec s;
    fieldtext::copy(g_factor.factor, read_supplier(g_factor.supplier, &s) ? s.current_factor : "");
    PlsupfctRec r;
    std::memset(&r, 0, sizeof r);
    char start[FILE_KEY_LEN + 1], low[FILE_KEY_LEN + 1], high[FILE_KEY_LEN + 1];
    PlsupfctRecKey1(start, g_factor.supplier, factor ? factor : "");
    // The range runs from the supplier with a blank factor to the supplier with the highest
    // characters in the factor's place, which takes in all its factors.
    PlsupfctRecKey1(low, g_factor.supplier, "");
    PlsupfctRecKey1(high, g_factor.supplier, HighChar(8));
    brrange(fieldtext::trimmed(low).c_str(), high);
    char shown[40] = "";
    BrFormat(1, "factor_code", 'S', 10, 0, shown, 0);
    brfmtfld(1, factor_code_text);
    BrFormat(2, "factor_name", 'S', 33, 0, shown, 0);
    brfmtfld(2, factor_name_text);
    BrFormat(3, "alpha_code", 'S', 9, 0, shown, 0);
    brfmtfld(3, factor_alpha_text);
    BrFormat(4, "factor_from", 'S', 8, 0, r.valid_from, 0);
    BrFormat(5, "factor_to", 'S', 8, 0, r.valid_to, 0);
    BrFormat(6, "comment", 'S', 60, 0, r.comment, 0);
    BrTitle(fmsg("supplier_factor", g_factor.supplier, (const char *)nullptr));
    WBrRepos(BrHbrowse(0), FactorJumpKey);
    BrSelrec(factor_row_filter, nullptr);
    const int exit_key = browse(6, FileHandle(TABLE_PLSUPFCT, 1), start, 17, 1, reinterpret_cast<char *>(&r), sizeof r);
    // The factor is taken from the record, since the shown text may carry the star.
    if (exit_key == 9 && factor) std::snprintf(factor, kFactorWidth + 1, "%s", factor_of(reinterpret_cast<char *>(&r)).c_str());
    return exit_key == 9 ? -1 : 0;
}

// Browses through the caller's handle and straight into the caller's row, so the row itself holds
// the service chosen; -1 says that exit key 9 was used.
int ServiceBrowse(int handle, char *row)
{
    AppContextScope context("op", "service_file_entry");
    OpservRec &r = *reinterpret_cast<OpservRec *>(row);
    service_columns(r.service_code, r.description, r.unit);
    const int key = browse(3, handle, r.service_code, 22, 1, row, sizeof r);
    return key == 9 ? -1 : 0;
}

int PoServiceBrowse(char *code, int maximum) { return service_window<PoservRec>(TABLE_POSERV, code, maximum); }

int OpServiceBrowse(char *code, int maximum) { return service_window<OpservRec>(TABLE_OPSERV, code, maximum); }

// Works on the caller's handle and row in the same way as ServiceBrowse, with the comment code as
// the key.
int OpCommentBrowse(int handle, char *row)
{
    AppContextScope context("op", "std_comment_entry");
    OpcommRec &r = *reinterpret_cast<OpcommRec *>(row);
    BrFormat(1, "code", 'S', 7, 0, r.comment_code, 0);
    BrFormat(2, "description", 'S', 31, 0, r.description, 0);
    BrTitle("comment_browse");
    const int key = browse(2, handle, r.comment_code, 8, 1, row, sizeof r);
    return key == 9 ? -1 : 0;
}

// Puts a Y before the typed text, so "ABC" looks for "YABC". The typed text is copied first
// because the result is written over it; text needs FILE_KEY_LEN + 1 bytes.
void YPrefixJumpKey(char *text)
{
    const std::string typed = text;
    std::snprintf(text, FILE_KEY_LEN + 1, "Y%s", typed.c_str());
}

// Copies eight fields between two records of different layout by byte offset. The records must not
// overlap, and a change to either layout needs the table changed with it.
void CopyRowFields(const char *source, char *destination)
{
    // Each text is kept to its destination field, so a source text without
    // its terminator never runs into the next field.
    struct Move {
        // The room counts the terminator, except that a room of 1 means a single character stored
        // without one.
        int from, to, room;
    };
    // The first move takes at most 106 characters to 1052, so its terminator falls at 1158 at the
    // latest, just before the next field at 1159.
    static const Move kMoves[] = {{1087, 1052, 107}, {1350, 1159, 11}, {1361, 1170, 60}, {1403, 1232, 11},
                                  {1447, 1230, 1},   {1414, 1243, 11}, {1425, 1254, 11}, {1436, 1265, 11}};
    for (const Move &m : kMoves) {
        if (m.room == 1) {
            destination[m.to] = source[m.from];
            continue;
        }
        // Stops at the source's terminator or at the last character the destination can hold,
        // whichever comes first.
        const size_t n = strnlen(source + m.from, static_cast<size_t>(m.room - 1));
        std::memcpy(destination + m.to, source + m.from, n);
        destination[m.to + n] = '\0';
    }
}

}  // extern "C"
