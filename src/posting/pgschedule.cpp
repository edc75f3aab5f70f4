// Payment schedules handed to payment management. A schedule number comes
// from PGNEXTSCHD under the key's lock; a number whose header already exists
// is passed over for the next, a bounded number of times, so that a key
// that cannot be had or a table that refuses every row never holds the
// posting for ever.
#include "pgschedule.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filelock.h"
#include "korel.h"
#include "slsettings.h"
#include "runstate.h"
#include "scopes.h"
#include "syskeys.h"
#include "sysrecs.h"
#include "tables.h"
#include "typedrow.h"

namespace {

constexpr int kSlot = 2;
constexpr int kNumberTries = 100;   // numbers passed over before a header gives up
constexpr const char *kKey = "PGNEXTSCHD";

int g_installed = 1;   // 1 not asked yet
void forget() { g_installed = 1; }
const int registered = RegisterRunState(forget);

void log_line(const std::string &text) { printlog(text.c_str()); }

}  // namespace

extern "C" {

int PgNextScheduleNumber(void)
{
    SysdirRec record{};
    const int status = PostingKeyRead(kKey, &record);
    if (status < 0) {
        log_line(fmsg(status == LOCKED ? "pg_key_held" : "pg_key_missing", kKey, 0));
        return 0;
    }
    const int number = std::atoi(fieldtext::trimmed(record.key_value).c_str());
    if (!PostingKeyRewrite(&record, std::to_string(number + 1).c_str())) {
        log_line(fmsg("pg_key_not_written", kKey, 0));
        return 0;
    }
    return number;
}

int PgWriteScheduleHeader(const char *date, const char *description, const char *ledger)
{
    PgScheduleHeadRec row{};
    fieldtext::pad(row.description, description ? description : "");
    fieldtext::copy(row.schedule_date, date ? date : "");
    fieldtext::copy(row.status, "N");
    fieldtext::copy(row.ledger, ledger ? ledger : "");
    for (int attempt = 0; attempt < kNumberTries; ++attempt) {
        const int number = PgNextScheduleNumber();
        if (number <= 0) return 0;
        fieldtext::copy(row.schedule_no, fieldtext::printed("%06d", number).c_str());
        if (FileWriteRow(TABLE_PMGOHEAD, kSlot, row, 0)) return number;
        if (*Geterrcode() != DUPLICATE) {
            log_line(fmsg("pg_schedule_not_written", row.schedule_no, 0));
            return 0;
        }
    }
    log_line(fmsg("pg_schedule_numbers_taken", kKey, 0));
    return 0;
}

int PgWriteScheduleLine(int number, const char *cheque, const char *source, const char *bank, double amount,
                        const char *ledger)
{
    PgScheduleLineRec row{};
    // The key's parts blank-padded, as the key builder lays them out.
    char key[FILE_KEY_LEN + 1];
    PgScheduleLineRecKey1(key, fieldtext::printed("%06d", number).c_str(), cheque, source);
    const std::string parts = key;
    std::memcpy(row.schedule_no, parts.data(), sizeof row.schedule_no);
    std::memcpy(row.cheque_no, parts.data() + sizeof row.schedule_no, sizeof row.cheque_no);
    fieldtext::copy(row.source_ref, parts.substr(sizeof row.schedule_no + sizeof row.cheque_no).c_str());
    fieldtext::pad(row.bank_details, bank ? bank : "");
    row.amount = amount;
    fieldtext::copy(row.ledger, ledger ? ledger : "");
    return FileWriteRow(TABLE_PMGODET, kSlot, row, 1) ? 1 : 0;
}

int PgScheduleFromWorkTable(const char *date, int work_handle, const char *description, const char *ledger)
{
    const int number = PgWriteScheduleHeader(date, description, ledger);
    if (number <= 0) return 0;
    char key[FILE_KEY_LEN + 1] = "";
    PgScheduleWorkRow row;
    ARead(work_handle, ModeNumber('D'), key, 1, 0, &row, sizeof row);   // before the first row
    while (ARead(work_handle, ModeNumber('N'), key, 1, 0, &row, sizeof row) >= 0) {
        if (!PgWriteScheduleLine(number, row.cheque_no, row.source_ref, row.bank_details, row.amount, ledger)) {
            log_line(fmsg("pg_line_not_written", fieldtext::printed("%06d", number).c_str(), row.source_ref, 0));
            return 0;
        }
    }
    return number;
}

int IsPgInstalled(void)
{
    if (g_installed != 1) return g_installed;
    KeepStatus keep;
    int handle = -1;
    char file[16];
    DottedFileName(file, "sysdirm");
    AOpen(file, nullptr, 0, 0, &handle, 1, 0);
    SysdirRec rec{};
    char key[FILE_KEY_LEN + 1] = {};
    SysdirRecKey1(key, "PG_INSTAL");
    const bool found = handle >= 0 && AReadRow(handle, 1, key, 1, 0, rec) >= 0;
    if (handle >= 0) dbi_close(handle, 0);
    g_installed = found && fieldtext::trimmed(rec.key_value) == "YES" ? -1 : 0;
    return g_installed;
}

}  // extern "C"
