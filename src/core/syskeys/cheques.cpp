// Cheque dates in the company's layout, the language of a cheque's amount in
// words and the table of those languages, and the weighted check digit of
// document numbers.
#include "general.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cbbrowse.h"
#include "cerecs.h"
#include "coreupcalls.h"
#include "dbfuncs.h"
#include "dbihdr.h"
#include "fieldtext.h"
#include "filea.h"
#include "filelock.h"
#include "filex.h"
#include "generic.h"
#include "korel.h"
#include "runstate.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"

// Calls into the libraries above go through their registered tables.
using namespace core_up;

namespace {

// Turns dates, amounts and document numbers into the text that cheques and their screens need. The
// date layout is read from a system key at first use and kept in three file-level variables until
// the reset registered at the end of the file clears them; FormatChequeDate gets it through
// ChequeDateFormat. The language functions look up, describe and browse language codes, and
// ChequeAmountWords picks a language by currency before the words are made. Functions that return
// text hand out a static buffer, overwritten by their next call.
constexpr int kLayoutSize = 32;
constexpr const char *kDisplayLayout = "dd/mm/yy";

char g_layout[kLayoutSize];
int g_layout_valid = -1;
bool g_layout_read = false;

bool known_layout(const char *squeezed)
{
    for (const char *l : {"dd/mm/yy", "ddmmyyyy", "mmddyyyy", "yyyyddmm", "yyyymmdd"})
        if (std::strcmp(squeezed, l) == 0) return true;
    return false;
}

void read_layout(int mode)
{
    // Set before the key is judged, so the key is read once per run and `mode` counts only for the
    // call that does the reading.
    g_layout_read = true;
    const std::string stored = fieldtext::trimmed(GetSysKey("CHEQDATE", "00"));
    const std::string squeezed = RemoveSpaces(stored.c_str());
    // The layout is judged without its blanks but kept with them: "dd mm yyyy" passes as
    // "ddmmyyyy". Its length must also leave room for the terminator in g_layout.
    if (squeezed.empty() || !known_layout(squeezed.c_str()) || stored.size() >= kLayoutSize) {
        fieldtext::copy(g_layout, kDisplayLayout);
        // A missing layout is a valid choice of the default (-1); an unknown one falls back to the
        // same default but answers 0.
        g_layout_valid = squeezed.empty() ? -1 : 0;
        if (g_layout_valid == 0 && mode == 1) aborterr("invalid_cheqdate");
        return;
    }
    fieldtext::copy(g_layout, stored.c_str());
    g_layout_valid = -1;
}

// The date's digits in the order of the layout (blanks removed).
std::string ordered_digits(const char *date, const std::string &layout)
{
    // Expects dd/mm/yy: day at offset 0, month at 3, year from 6.
    const std::string day(date, 2), month(date + 3, 2);
    char year[8];
    std::snprintf(year, sizeof year, "%04d", FourDigitYear(std::atoi(date + 6)));
    if (layout == "ddmmyyyy") return day + month + year;
    if (layout == "mmddyyyy") return month + day + year;
    if (layout == "yyyyddmm") return year + day + month;
    return year + month + day;
}

} // namespace

extern "C" {

int ChequeDateFormat(char *out, int mode)
{
    if (!g_layout_read) read_layout(mode);
    // The caller's buffer must hold kLayoutSize characters.
    std::snprintf(out, kLayoutSize, "%s", g_layout);
    return g_layout_valid;
}

void ResetChequeDateFormat(void)
{
    g_layout_read = false;
    g_layout_valid = -1;
    g_layout[0] = '\0';
}

const char *FormatChequeDate(const char *date)
{
    static char out[kLayoutSize];
    fieldtext::copy(out, date);
    char layout[kLayoutSize];
    ChequeDateFormat(layout, 0);
    // A date that is too short or refused by datchk goes back without being laid out.
    if (std::strlen(out) < 8 || datchk(out) < 0) return out;
    if (std::strcmp(layout, kDisplayLayout) == 0) {
        char shown[kLayoutSize];
        ConvertDbValue(shown, out, 8, 'E', sizeof shown);
        fieldtext::copy(out, shown);
        return out;
    }
    const std::string digits = ordered_digits(out, RemoveSpaces(layout));
    size_t next = 0;
    std::string printed;
    // Each blank of the layout prints a blank and each other character takes the next digit:
    // digits "31122024" under "dd mm yyyy" print as "31 12 2024".
    for (const char *c = layout; *c; ++c) printed += *c == ' ' ? ' ' : next < digits.size() ? digits[next++] : ' ';
    fieldtext::copy(out, printed.c_str());
    return out;
}

void ChequeAmountWords(char lines[][TEXT_LINE_SIZE], const char *currency, const char *directory,
                       char *amount, const char *form)
{
    if (!IsSysKeyYes("CHEQLANG", "00")) {
        // With the key off, ten lines are emptied, so the caller's array needs at least ten.
        for (int i = 0; i < 10; ++i) lines[i][0] = '\0';
        return;
    }
    // This language stands when the currency file cannot be opened or has no row for the currency.
    char language[4] = "LOC";
    int handle = dbi_open(evalpath(directory ? directory : "", "cencur.m"), DBI_MODE_ENQUIRY, 0, 1);
    if (handle >= 0) {
        char key[DBI_KEY_SIZE] = {};
        CencurRowKey2(key, currency, "", "", "");
        CencurRow row = {};
        if (dbi_read(handle, DBI_READ_D, key, 2, 0, &row, sizeof row) >= 0)
            std::snprintf(language, sizeof language, "%.3s", row.cheque_language);
        dbi_close(handle, 0);
    }
    LangAmountInWords(lines, language, amount, form, 1);
}

// ---- the cheque-language table ----

int FindChequeLanguage(const char *code, int missing, int blank_allowed)
{
    char key[FILE_KEY_LEN + 1] = {};
    CheqlanRecKey1(key, code);
    CheqlanRec row;
    // The row read is dropped; callers learn only whether the code passes, under their own rules
    // for missing and blank codes.
    return FileReadKeyChecked(TABLE_CHEQLAN, 1, key, &row, nullptr, missing, blank_allowed);
}

const char *ChequeLanguageDescription(const char *code)
{
    static char text[41];
    text[0] = '\0';
    if (fieldtext::blank(code)) return text;
    char trimmed[4], id[32];
    std::snprintf(trimmed, sizeof trimmed, "%.3s", code);
    s_rspace(trimmed, trimmed, sizeof trimmed);
    std::snprintf(id, sizeof id, "cheque_lang_desc_%.3s", trimmed);
    std::snprintf(text, sizeof text, "%.40s", fmsg(id, 0));
    return text;
}

void ChequeLanguageDescField(char *field, const char *row)
{
    char code[4];
    std::snprintf(code, sizeof code, "%.3s", reinterpret_cast<const CheqlanRec *>(row)->cheque_language);
    // Column two is worked out from the code for each row shown; 41 is its 40 characters and the
    // terminator.
    std::snprintf(field, 41, "%s", ChequeLanguageDescription(code));
}

int ChequeLanguageBrowse(char *code, char *record)
{
    CheqlanRec row = {};
    std::snprintf(row.cheque_language, sizeof row.cheque_language, "%.3s", code);
    BrFormat(1, ColumnCaption("cheque_lang"), 'S', 3, 0, row.cheque_language, 0);
    BrFormat(2, ColumnCaption("description"), 'S', 40, 0, row.language_text, 0);
    brfmtfld(2, ChequeLanguageDescField);
    browse(2, FileHandle(TABLE_CHEQLAN, 1), row.cheque_language, sizeof row.cheque_language, 1,
           reinterpret_cast<char *>(&row), sizeof row);
    // Key 9 is the choice. The row is read again by its key into the caller's record; if that
    // fails, the key becomes 1 and the answer is 0.
    if (*Getfnkey() == 9) {
        SelectExtensions(TABLE_CHEQLAN, -1);
        char key[FILE_KEY_LEN + 1] = {};
        CheqlanRecKey1(key, row.cheque_language);
        // The caller's record is a cheque-language row.
        if (FileReadRow(TABLE_CHEQLAN, 1, 'D', 1, key, 0, *reinterpret_cast<CheqlanRec *>(record))) {
            std::snprintf(code, 4, "%.3s", record);
        } else {
            *Getfnkey() = 1;
            *Getgotkey() = 1;
        }
    }
    return *Getfnkey() == 9 ? 1 : 0;
}

int CheckDigit731(int number)
{
    char digits[16];
    // Leading zeros fill the six weighted places. For 123456 the sum is 7+6+3+28+15+6 = 65, so the
    // digit is 5.
    std::snprintf(digits, sizeof digits, "%06d", number < 0 ? -number : number);
    static const int weights[6] = {7, 3, 1, 7, 3, 1};
    int sum = 0;
    for (int i = 0; i < 6; ++i) sum += (digits[i] - '0') * weights[i];
    return sum % 10;
}

} // extern "C"

namespace {
// Registered while the program loads, so a run-state reset makes the next call read the layout
// again.
const int registered = RegisterRunState(ResetChequeDateFormat);
}
