// Job-cost transfer files, the jobs and codes they post to, and the
// transactions and summaries the job-costing posting leaves.
#ifndef TESTS_SUPPORT_JOBCOST_ROWS_H
#define TESTS_SUPPORT_JOBCOST_ROWS_H

#include <cstdio>
#include <string>
#include <vector>

#include "company_rows.h"
#include "fieldtext.h"
#include "jcpostrecs.h"
#include "jcrecs.h"
#include "table_rows.h"
#include "tables.h"

namespace jcrows {

// One line of a transfer file, columns as the posting reads them.
struct Line {
    std::string job = "JOB1", code = "LAB", date = "15/06/26", text = "Labour";
    char type = 'R';
    std::string quantity = "1", amount = "10", employee = "EMP1";
};

inline std::string line(const Line &l)
{
    char buf[256];
    std::snprintf(buf, sizeof buf, "%-10.10s%-10.10s%-8.8s%-20.20s%c%20s%20s%-10.10s%-10.10s", l.job.c_str(),
                  l.code.c_str(), l.date.c_str(), l.text.c_str(), l.type, l.quantity.c_str(), l.amount.c_str(),
                  "", l.employee.c_str());
    return buf;
}

// A job (completed: its completion marker; year: its year-transaction flag).
inline std::string job_seed(const char *job, const char *completed = "", const char *year = "")
{
    return std::string("[jcmast.m]\njob_code,completed,year_trans\n") + testco::seed_value(job) + "," +
           testco::seed_value(completed) + "," + testco::seed_value(year) + "\n";
}

// An expense or revenue code with its summary category and uplift.
inline std::string code_seed(const char *code, const char *category = "", double uplift = 0)
{
    return std::string("[jcexps.m]\nexp_code,kind,category,uplift\n") + testco::seed_value(code) + ",E," +
           testco::seed_value(category) + "," + std::to_string(uplift) + "\n";
}

inline std::vector<JcTransactionRec> period_rows() { return testco::all_rows<JcTransactionRec>(TABLE_JCPERT); }
inline std::vector<JcYearTransactionRec> year_rows() { return testco::all_rows<JcYearTransactionRec>(TABLE_JCYERT); }
inline std::vector<JcSummaryRec> summaries() { return testco::all_rows<JcSummaryRec>(TABLE_JCSUMM); }

// The period's transactions of a job and code, in the order written.
inline std::vector<JcTransactionRec> rows_of(const char *job, const char *code)
{
    std::vector<JcTransactionRec> out;
    for (const JcTransactionRec &t : period_rows())
        if (fieldtext::trimmed(t.job_code, sizeof t.job_code) == job && fieldtext::trimmed(t.exp_code) == code)
            out.push_back(t);
    return out;
}

// The summary of a job and code (zeros when there is none).
inline JcSummaryRec summary(const char *job, const char *code)
{
    for (const JcSummaryRec &s : summaries())
        if (fieldtext::trimmed(s.job_code, sizeof s.job_code) == job && fieldtext::trimmed(s.exp_code) == code)
            return s;
    JcSummaryRec none{};
    return none;
}

}  // namespace jcrows

#endif
