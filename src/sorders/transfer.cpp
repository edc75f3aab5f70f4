// Transfer orders: the settings their runs check, the number counter and the
// audit trail of status changes.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "fileaudit.h"
#include "filea.h"
#include "filelock.h"
#include "korel.h"
#include "oprecs.h"
#include "picklistrecs.h"
#include "scopes.h"
#include "syskeys.h"
#include "sysrecs.h"
#include "tables.h"
#include "transfer.h"
#include "typedrow.h"

namespace {

using fieldtext::trimmed;

constexpr double kLastNumber = 9999999999.0;
constexpr int kLastSequence = 999;

// A value inside quotes of a clause: without its trailing blanks, as the
// clause compares the column rtrim'd.
std::string quoted(const std::string &value) { return DBStringToSQL(trimmed(value.c_str()).c_str(), 0); }

}  // namespace

extern "C" {

int TransferNumberOnLine(const char *number)
{
    char key[DBI_KEY_SIZE];
    OpdetRecKey3(key, fieldtext::printed("%-10.10s", number).c_str());
    KeepStatus keep;
    return FileFindKey(TABLE_OPDET, 1, 'D', 3, key) ? 1 : 0;
}

int CheckAllocOrderKey(char *value_out)
{
    const std::string value = trimmed(GetSysKey("STALLCORD", "01"));
    if (value.empty()) return fpopmsg("STALLCORD_too_short"), 0;
    if (value.size() > 3) return fpopmsg("STALLCORD_too_long"), 0;
    for (size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c != 'D' && c != 'O' && c != 'P') return fpopmsg("STALLCORD_invalid"), 0;
        if (value.find(c) != i) return fpopmsg("STALLCORD_dups"), 0;
    }
    if (value_out) std::snprintf(value_out, 4, "%s", value.c_str());
    return 1;
}

int CheckLastTransferNumber(void)
{
    if (SysKeyExists("STLASTTORD")) return -1;
    fpopmsg("STLASTTORD_invalid");
    return 0;
}

int NextTransferNumber(char *out)
{
    std::string given;
    const bool ok = StepSysKeyCounter("STLASTTORD", [&](const std::string &stored, std::string &next) {
        double last = std::floor(std::atof(stored.c_str()) + 0.5);
        char number[32];
        // Every number carried by a line: none free, none given.
        for (long tries = 0; tries < 100000; ++tries) {
            last = last >= kLastNumber ? 0 : last + 1;
            std::snprintf(number, sizeof number, "%010.0f", last);
            if (!TransferNumberOnLine(number)) {
                next = number;
                return true;
            }
        }
        return false;
    }, given);
    if (ok) fieldtext::copy(out, 11, given.c_str());
    return ok ? 1 : 0;
}

}

bool StepSysKeyCounter(const char *name, const std::function<bool(const std::string &, std::string &)> &step,
                       std::string &given)
{
    // Read, stepped and rewritten under the key's row lock in one discrete
    // transaction, so two processes never take one number.
    DiscreteBegin();
    int handle = -1;
    AOpen("sysdir.m", nullptr, DBI_MODE_UPDATE, 0, &handle, 1, 0);
    bool answer = false;
    if (handle >= 0) {
        SysdirRec record;
        const LockWait wait = {TABLE_SYSDIR, name, LOCK_WAIT_BOUNDED, nullptr, nullptr, nullptr};
        const int st = FileWaitForRow(wait, [&] {
            char key[DBI_KEY_SIZE];
            SysdirRecKey1(key, name);
            return AReadRow(handle, DBI_READ_D, key, 1, 1, record);
        });
        std::string next;
        if (st >= 0 && step(trimmed(record.key_value, sizeof record.key_value - 1), next) &&
            next.size() < sizeof record.key_value) {
            std::memset(record.key_value, 0, sizeof record.key_value);
            fieldtext::copy(record.key_value, next.c_str());
            answer = ARewriteRow(handle, record, 1) >= 0;
            if (answer) given = next;
        }
        KeepStatus keep;
        dbi_close(handle, 0);
    }
    KeepStatus keep;
    if (DiscreteCommit() < 0) answer = false;
    return answer;
}

extern "C" {

int TransferAuditWrite(const TransferOrderRec *order)
{
    TransferOrderAuditRec row;
    std::memset(&row, 0, sizeof row);
    std::memcpy(row.to_type, order->to_type, 1);
    std::memcpy(row.warehouse, order->warehouse, 2);
    fieldtext::pad(row.number, trimmed(order->number, 10).c_str(), 10);
    fieldtext::copy(row.sales_order, order->sales_order);
    row.status[0] = order->status[0];
    fieldtext::copy(row.pick_list, order->pick_list);
    fieldtext::copy(row.user_name, ch_getuser());
    gettime();
    fieldtext::copy(row.audit_date, Getsysdate());
    fieldtext::copy(row.audit_time, Getsystime());
    // The rows of the transfer order so far: the next sequence follows
    // them, and one written meanwhile is stepped over below.
    const int audit = FileHandle(TABLE_STTOAUD, 2);
    if (audit < 0) return 0;
    const std::string where = "rtrim(to_type) = '" + quoted(std::string(row.to_type, 1)) +
                              "' and rtrim(warehouse) = '" + quoted(std::string(row.warehouse, 2)) +
                              "' and rtrim(number) = '" + quoted(std::string(row.number, 10)) + "'";
    long sequence = DBCountRows(audit, where.c_str());
    if (sequence < 0) return 0;
    for (;; ++sequence) {
        if (sequence > kLastSequence) {
            // Three digits hold 1,000 changes; a thousand-and-first would
            // overwrite or be lost, so it is refused and named.
            fpopmsg("to_audit_full", trimmed(row.number, 10).c_str());
            Seterrcode(NOERROR);
            return 0;
        }
        fieldtext::copy(row.sequence, fieldtext::printed("%03ld", sequence).c_str());
        if (FileWriteRow(TABLE_STTOAUD, 2, row, 0)) return 1;
        if (*Geterrcode() != DUPLICATE) return 0;
    }
}

}
