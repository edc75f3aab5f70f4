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
    // Column names and values grow in step, so each category stays under its own heading: two
    // categories add category_1 and category_2, numbered from 1 although the vector counts from 0.
    // An empty list adds no category columns.
    for (size_t i = 0; i < categories.size(); ++i) {
        head.append(",category_").append(std::to_string(i + 1));
        row.append(",").append(testco::seed_value(categories[i]));
    }
    testco::seed_rows("[pyglobal.m]\n" + head + "\n" + row + "\n");
}

// Every member is text because it is pasted into a seed row. The code has no default, so a case
// has to set it; the rest can stand as they are.
struct Payroll {
    std::string code, description = "Payroll", count = "0", frequency = "M", periods = "12", period = "01",
                year_end = "N";
};

inline void payroll(const Payroll &p)
{
    // The values must follow the order of the column names. Only the description goes through
    // seed_value; the others are joined in as they stand, so they must hold no comma. log_year is
    // 2003 for every payroll.
    testco::seed_rows("[pypayrol.m]\npayroll_code,description,use_count,frequency,periods_in_year,current_period,"
                      "log_year,year_end\n" +
                      p.code + "," + testco::seed_value(p.description) + "," + p.count + "," + p.frequency + "," +
                      p.periods + "," + p.period + ",2003," + p.year_end + "\n");
}

inline void employee(const std::string &payroll, const std::string &code, const std::string &surname,
                     const std::string &status = "0")
{
    // The alpha key is the first five characters of the surname, "Richardson" giving "Richa"; a
    // shorter surname is used whole. Every employee has the forename Ann, so cases tell them apart
    // by code or surname.
    testco::seed_rows("[pyperson.m]\npayroll_code,employee_code,alpha_key,surname,forename,pay_status\n" + payroll +
                      "," + code + "," + surname.substr(0, 5) + "," + testco::seed_value(surname) + ",Ann," +
                      status + "\n");
}

// A cumulative row of an employee (payroll and employee code, 12 characters).
inline void cumulative(const std::string &employee_key, const std::string &code)
{
    testco::seed_rows("[pycumul.m]\nemployee_key,cumul_code\n" + testco::seed_value(employee_key) + "," +
                      testco::seed_value(code) + "\n");
}

inline void pension(const std::string &code, const std::string &number, const std::string &provider)
{
    // scheme_comps is 2 for every scheme seeded here.
    testco::seed_rows("[pypensn.m]\nscheme_code,scheme_number,scheme_comps,scheme_provider\n" +
                      testco::seed_value(code) + "," + testco::seed_value(number) + ",2," +
                      testco::seed_value(provider) + "\n");
}

// A department (table "pydept.m") or pay point ("pypoint.m") row.
inline void department(const std::string &code, const std::string &description, const std::string &manager)
{
    testco::seed_rows("[pydept.m]\ndepartment,description,manager\n" + testco::seed_value(code) + "," +
                      testco::seed_value(description) + "," + testco::seed_value(manager) + "\n");
}

// Seeded like a department, but the third column is a reference instead of a manager.
inline void pay_point(const std::string &code, const std::string &description, const std::string &reference)
{
    testco::seed_rows("[pypoint.m]\npay_point,description,reference\n" + testco::seed_value(code) + "," +
                      testco::seed_value(description) + "," + testco::seed_value(reference) + "\n");
}

// The payroll's use counter as stored.
inline int use_count(const char *code)
{
    // Builds the payroll's key, reads the row straight from its table and takes the counter from
    // the record through PyUseCount.
    PypayrolRec rec{};
    char key[FILE_KEY_LEN + 1];
    PypayrolRecKey1(key, code);
    // A payroll with no row gives -1, which keeps it apart from a stored count of 0.
    if (!testco::row_exists(testco::table_path(TABLE_PYPAYROL), key, &rec, sizeof rec)) return -1;
    return PyUseCount(&rec);
}

}  // namespace pyrows

#endif
