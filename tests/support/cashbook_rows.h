// Cash-book transfer files, banks and the calendar the cash-book posting
// needs, and the transactions, history and bank totals it leaves.
#ifndef TESTS_SUPPORT_CASHBOOK_ROWS_H
#define TESTS_SUPPORT_CASHBOOK_ROWS_H

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cbrecs.h"
#include "company_rows.h"
#include "dbihdr.h"
#include "fieldtext.h"
#include "numbered.h"
#include "table_rows.h"
#include "tables.h"

namespace cbrows {

// One detail line of a transfer file as the paying programs write it.
struct Detail {
    // The defaults agree with each other: period 06 of year 01 holds the date 15/06/01, and
    // calendar_seed() covers that month.
    std::string bank = "BANK1";
    std::string year = "01", period = "06";
    std::string reference = "REF1", date = "15/06/01", type = "C/B", account = "ACC1";
    double base = 10, bank_amount = 10;
    std::string group = "";
    // A blank, not '\0': a null here would end the string line() returns after 179 characters.
    char letter = ' ';
    std::string batch = "", batch_ref = "", line_code = "", document = "";
    std::string text = "text";
};

// Builds a fixed-width record of 205 characters. The precisions cut long text to its column, but
// the amounts have only a minimum width of 20, so a larger number would shift all later columns.
// The three empty arguments keep 30 blank characters before the group, which starts at offset 119.
inline std::string line(const Detail &d)
{
    char buf[512];
    std::snprintf(buf, sizeof buf,
                  "%-16.16s%-2.2s%-2.2s%-10.10s%-8.8s%-3.3s%-8.8s%20.5f%20.5f%-10.10s%-10.10s%-10.10s%-10.10s%-32.32s"
                  "%-8.8s%-10.10s%c%-10.10s%-15.15s",
                  d.bank.c_str(), d.year.c_str(), d.period.c_str(), d.reference.c_str(), d.date.c_str(),
                  d.type.c_str(), d.account.c_str(), d.base, d.bank_amount, "", "", "", d.group.c_str(),
                  d.text.c_str(), d.batch.c_str(), d.batch_ref.c_str(), d.letter, d.line_code.c_str(),
                  d.document.c_str());
    return buf;
}

// A record of 33 characters: the 10-character tag, the currency in 3 and the amount in 20, with
// six decimals where line() uses five.
inline std::string currency_line(const char *currency, double amount)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, " EMUDETAIL%-3.3s%20.6f", currency, amount);
    return buf;
}

// Writes a transfer file (path as the posting maps it) of the lines given.
inline void write_file(const std::string &path, const std::vector<std::string> &lines)
{
    // Opening truncates a file already there, and the stream closes on return, so the lines are
    // written out before the caller goes on.
    std::ofstream out(path);
    for (const std::string &l : lines) out << l << '\n';
}

// A file that cannot be opened gives "", just as an empty one does; exists() tells them apart.
inline std::string file_text(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline bool exists(const std::string &path) { return static_cast<bool>(std::ifstream(path)); }

// The company's calendar MAIN over 2000 to 2002 in months and the cash
// book's year and period.
inline std::string calendar_seed(int cash_book_year, int cash_book_period)
{
    std::string s = "[cecaldr.m]\ncalendar_code,cal_year,cal_period,date_calendar,start_date\n";
    char row[96];
    for (int year = 2000; year <= 2002; ++year)
        for (int month = 1; month <= 12; ++month) {
            // June 2001 becomes "MAIN,2001,06,MAIN,20010601".
            std::snprintf(row, sizeof row, "MAIN,%d,%02d,MAIN,%d%02d01\n", year, month, year, month);
            s += row;
        }
    s += "\n[sysdir.m]\nkey_name,key_value\nFINPERCAL,MAIN\nCBCSHPOST,NO\n";
    s += "CBYEAR," + std::to_string(cash_book_year) + "\nCBPERIOD," + std::to_string(cash_book_period) + "\n";
    return s;
}

// The section has no leading newline; appended to calendar_seed(), it follows that text's final
// line end.
inline std::string bank_seed(const char *code, const char *currency, long next_sequence)
{
    return std::string("[cbbank.m]\nbank_account,currency,next_sequence\n") + code + "," + currency + "," +
           std::to_string(next_sequence) + "\n";
}

// Returns a copy, so totals changed by a later posting need a fresh call.
inline CbbankRec bank(const char *code)
{
    CbbankRec b{};
    char key[FILE_KEY_LEN + 1];
    CbbankRecKey1(key, code);
    FileRead(TABLE_CBBANK, 3, 'D', 1, key, 0, &b, 0);
    return b;
}

// Periods count from 1 but numbered::number() is given an offset from the first member: period 6
// passes 5.
inline double period_amount(const CbbankRec &b, double CbbankRec::*first, int period)
{
    return numbered::number(b, first, period - 1);
}

inline std::vector<CbtranRec> transactions() { return testco::all_rows<CbtranRec>(TABLE_CBTRAN); }
inline std::vector<CbtranhRec> history() { return testco::all_rows<CbtranhRec>(TABLE_CBTRANH); }

inline std::string text(const char *field) { return fieldtext::trimmed(field); }

}  // namespace cbrows

#endif
