// Settings of another company read from its own "sysdir.m".
#include <cstdio>
#include <string>

#include "company.h"
#include "cwin.h"
#include "dbihdr.h"
#include "fieldtext.h"
#include "syskeys.h"

extern "C" {

// Returns -1 when the key was found and 0 otherwise, with value emptied first so that a failure
// leaves "". The caller's buffer must hold 32 bytes. Messages appear only when report is -1. The
// handle is closed after the found text is copied.
int ReadCompanySysKey(const char *company, const char *name, char *value, int report)
{
    value[0] = '\0';
    const std::string who = fieldtext::trimmed(company);
    CompanyRecord record{};
    int handle = -1;
    if (!CompanyDetails(who.c_str(), &record) || !OpenCompanySysdir(record.root, &handle, 0)) {
        if (report == -1) fpopmsg("file_missing_from_co", who.c_str(), "sysdir.m");
        return 0;
    }
    const char *found = SysdirRowValue(handle, name);
    if (found) fieldtext::copy(value, 32, fieldtext::trimmed(found).c_str());
    dbi_close(handle, 0);
    if (!found && report == -1) fpopmsg("company_key_missing", name, who.c_str());
    return found ? -1 : 0;
}

}  // extern "C"
