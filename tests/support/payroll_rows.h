// Payroll rows of a test company: the global settings, payrolls, employees
// and calendar rows, seeded by column name.
#ifndef TESTS_SUPPORT_PAYROLL_ROWS_H
#define TESTS_SUPPORT_PAYROLL_ROWS_H

#include <string>
#include <vector>

#include "company_rows.h"
#include "payroll.h"
#include "tables.h"

namespace pyrows {

// The global record "PAYROLL" with amount decimals and the first categories.
inline void global(int decimals = 2, const std::vector<std::string> &categories = {})
{
    std::string head = "global_key,amount_decimals,decimals_2,decimals_3,decimals_4";
    std::string row = "PAYROLL," + std::to_string(decimals) + ",3,1,2";
    for (size_t i = 0; i < categories.size(); ++i) {
        head += ",category_" + std::to_string(i + 1);
        row += "," + testco::seed_value(categories[i]);
    }
    testco::seed_rows("[pyglobal.m]\n" + head + "\n" + row + "\n");
}

struct Payroll {
    std::string code, description = "Payroll", count = "0", frequency = "M", periods = "12", period = "01",
                year_end = "N";
};

inline void payroll(const Payroll &p)
{
    testco::seed_rows("[pypayrol.m]\npayroll_code,description,use_count,frequency,periods_in_year,current_period,"
                      "log_year,year_end\n" +
                      p.code + "," + testco::seed_value(p.description) + "," + p.count + "," + p.frequency + "," +
                      p.periods + "," + p.period + ",2003," + p.year_end + "\n");
}

inline void employee(const std::string &payroll, const std::string &code, const std::string &surname,
                     const std::string &status = "0")
{
    testco::seed_rows("[pyperson.m]\npayroll_code,employee_code,alpha_key,surname,forename,pay_status\n" + payroll +
                      "," + code + "," + surname.substr(0, 5) + "," + testco::seed_value(surname) + ",Ann," +
                      status + "\n");
}

// The payroll's use counter as stored.
inline int use_count(const char *code)
{
    PypayrolRec rec{};
    char key[FILE_KEY_LEN + 1];
    PypayrolRecKey1(key, code);
    if (!testco::row_exists(testco::table_path(TABLE_PYPAYROL), key, &rec, sizeof rec)) return -1;
    return PyUseCount(&rec);
}

}  // namespace pyrows

#endif
