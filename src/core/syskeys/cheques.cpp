// Cheque dates in the company's layout, the language of a cheque's amount in
// words, and the weighted check digit of document numbers.
#include "general.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "coreupcalls.h"
#include "dbfuncs.h"
#include "dbihdr.h"
#include "fieldtext.h"
#include "korel.h"
#include "runstate.h"
#include "syskeys.h"

// Calls into the libraries above go through their registered tables.
using namespace core_up;

namespace {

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
    g_layout_read = true;
    const std::string stored = fieldtext::trimmed(GetSysKey("CHEQDATE", "00"));
    const std::string squeezed = RemoveSpaces(stored.c_str());
    if (squeezed.empty() || !known_layout(squeezed.c_str()) || stored.size() >= kLayoutSize) {
        fieldtext::copy(g_layout, kDisplayLayout);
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
    for (const char *c = layout; *c; ++c) printed += *c == ' ' ? ' ' : next < digits.size() ? digits[next++] : ' ';
    fieldtext::copy(out, printed.c_str());
    return out;
}

void ChequeAmountWords(char lines[][TEXT_LINE_SIZE], const char *currency, const char *directory,
                       char *amount, const char *form)
{
    if (!IsSysKeyYes("CHEQLANG", "00")) {
        for (int i = 0; i < 10; ++i) lines[i][0] = '\0';
        return;
    }
    char language[4] = "LOC";
    int handle = dbi_open(evalpath(directory ? directory : "", "cencur.m"), DBI_MODE_ENQUIRY, 0, 1);
    if (handle >= 0) {
        char key[DBI_KEY_SIZE] = {};
        std::snprintf(key, sizeof key, "%-3.3s%-7.7s", currency ? currency : "", "");
        char row[112] = {};
        if (dbi_read(handle, DBI_READ_D, key, 2, 0, row, sizeof row) >= 0)
            std::snprintf(language, sizeof language, "%.3s", row + 83);
        dbi_close(handle, 0);
    }
    LangAmountInWords(lines, language, amount, form, 1);
}

int CheckDigit731(int number)
{
    char digits[16];
    std::snprintf(digits, sizeof digits, "%06d", number < 0 ? -number : number);
    static const int weights[6] = {7, 3, 1, 7, 3, 1};
    int sum = 0;
    for (int i = 0; i < 6; ++i) sum += (digits[i] - '0') * weights[i];
    return sum % 10;
}

} // extern "C"

namespace {
const int registered = RegisterRunState(ResetChequeDateFormat);
}
