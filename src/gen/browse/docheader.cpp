// The key of a ledger document header. Documents of several companies share
// one table, so the company is part of every key.
#include "docheader.h"

#include <cstdio>
#include <string>

#include "defs.h"
#include "fieldtext.h"
#include "korel.h"

namespace {
constexpr size_t kCompanyWidth = 8;
}

extern "C" {

const char *NlDocCurrentCompany(void)
{
    static std::string company;
    company = fieldtext::stripped(Get_wdname());
    while (company.size() > 1 && company.back() == '/') company.pop_back();
    const size_t slash = company.find_last_of('/');
    if (slash != std::string::npos) company = company.substr(slash + 1);
    return company.c_str();
}

const char *NlDocKey(const char *company, const char *number)
{
    static char key[NL_DOC_HEADER_KEY + 1];
    const std::string name = fieldtext::stripped(!company || fieldtext::blank(company) ? NlDocCurrentCompany() : company);
    // Cut, a longer name would be another company's.
    if (name.size() > kCompanyWidth) return "";
    std::snprintf(key, sizeof key, "%-8.8s%-15.15s", name.c_str(), number ? number : "");
    return key;
}

const char *LedgerDescription(const char *ledger)
{
    static std::string text;
    text.clear();
    const std::string code = fieldtext::stripped(ledger ? ledger : "");
    const std::string id = "ledger_" + code;
    if (!code.empty() && rt_has_message(id.c_str())) text = fmsg(id.c_str(), nullptr);
    return text.c_str();
}

}  // extern "C"
