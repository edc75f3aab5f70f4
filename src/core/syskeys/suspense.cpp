// Whether a vote-ledger posting's account maps to a nominal account that
// exists: the answer lets the posting stop or warn, and an account created
// for a posting that did not map is created suspended.
#include "general.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "company.h"
#include "dbihdr.h"
#include "fieldtext.h"
#include "filea.h"
#include "gcrecs.h"
#include "nlrecs.h"
#include "runstate.h"
#include "syskeys.h"
#include "tables.h"

namespace {

// Starts at 3, the same answer NlSuspenseAccount gives when it has nothing to report.
int g_last_answer = 3;

std::string key_value(const char *name, const char *option)
{
    // Returned as a string of its own, so several key values can be held side by side while
    // further keys are read.
    return fieldtext::trimmed(GetSysKey(name, option));
}

bool read_row(int handle, const char *key_text, void *row, int length)
{
    char key[DBI_KEY_SIZE] = {};
    fieldtext::copy(key, key_text);
    // A negative handle counts as no row, so callers can pass the result of a failed open straight
    // in.
    return handle >= 0 && dbi_read(handle, DBI_READ_D, key, 1, 0, row, length) >= 0;
}

bool mapped_account_exists(const std::string &account)
{
    NlmastRec master;
    std::memset(&master, 0, sizeof master);
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", account.c_str());
    const std::string company = key_value("VLCOMPANY", "11");
    // Without VLCOMPANY the account is looked up through the TABLE_NLMAST handle of the file
    // layer; with it, that company's own "nlmast.m" is opened, read once and closed.
    if (company.empty()) return FileRead(TABLE_NLMAST, 1, 'D', 1, key, 0, &master, 0) != 0;
    int handle = -1;
    // A company whose table cannot be opened gives the same result as an account that is not
    // there.
    if (AOpenCompany(company.c_str(), nullptr, "nlmast.m", DBI_MODE_ENQUIRY, &handle, 0, 0) < 0) return false;
    const bool found = read_row(handle, key, &master, sizeof master);
    dbi_close(handle, 0);
    return found;
}

int answer(int result, char *message_id, const char *id)
{
    // The caller's buffer must hold 16 bytes. A null id leaves it untouched, so on answer 3 the
    // caller must not expect it to be cleared.
    if (message_id && id) std::snprintf(message_id, 16, "%s", id);
    g_last_answer = result;
    return result;
}

} // namespace

extern "C" {

int NlSuspenseAccount(const char *account, char *message_id)
{
    const std::string mode = key_value("NLSUSPACT", "10");
    // Anything but STOP or WARN switches the check off before a table is opened. Both modes give
    // the same answers; the choice between them is left to the caller.
    if (mode != "STOP" && mode != "WARN") return answer(3, message_id, nullptr);
    const std::string plan = key_value("VLMAPPLAN", "11"), code = key_value("VLMAPCODE", "11"),
                      company = key_value("VLMAPCOMP", "11"), dir = key_value("GCFILESDD", "11");
    int handle = dbi_open(evalpath(dir.c_str(), "gclist.m"), DBI_MODE_ENQUIRY, 0, 1);
    char key[DBI_KEY_SIZE];
    // Each part is cut or filled with blanks to its fixed width, 4 + 4 + 8 + 16 = 32 characters,
    // so a plan "AB" takes up four places and the later parts keep their offsets.
    std::snprintf(key, sizeof key, "%-4.4s%-4.4s%-8.8s%-16.16s", plan.c_str(), code.c_str(), company.c_str(),
                  account ? account : "");
    GclistRec mapping;
    std::memset(&mapping, 0, sizeof mapping);
    const bool mapped = read_row(handle, key, &mapping, sizeof mapping);
    // Closed before the result is judged, so each return below leaves no handle open.
    if (handle >= 0) dbi_close(handle, 0);
    if (!mapped) return answer(2, message_id, "no_map_susp");
    // The size is passed because the field has a fixed width. A mapping alone is not enough: the
    // account it names must exist too, and the two failures differ only in their message.
    if (!mapped_account_exists(fieldtext::trimmed(mapping.mapped_account, sizeof mapping.mapped_account)))
        return answer(2, message_id, "no_code_susp");
    return answer(3, message_id, nullptr);
}

int NlLastSuspenseAnswer(void) { return g_last_answer; }

void ResetSuspenseAnswer(void) { g_last_answer = 3; }

} // extern "C"

namespace {
const int registered = RegisterRunState(ResetSuspenseAnswer);
}
