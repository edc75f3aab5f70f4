// Numbers of the transfer journals of the cash posting. The search for a
// free number tries each of the 9999 numbers once at most: when every one
// has its batch on file the answer is no number, not a search without end.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filelock.h"
#include "korel.h"
#include "rowlayouts.h"
#include "scopes.h"
#include "sljournal.h"
#include "slsettings.h"
#include "syskeys.h"
#include "sysrecs.h"
#include "tables.h"
#include "typedrow.h"

namespace {

constexpr int kSlot = 2;
constexpr int kLastNumber = 9999;
constexpr const char *kKey = "SLLASTJRN";

void log_line(const std::string &text) { printlog(text.c_str(), (const char *)nullptr); }

// A row of the journal batch is on file.
bool batch_on_file(const std::string &batch)
{
    KeepStatus keep;
    const int handle = FileHandle(TABLE_SLJRN, kSlot);
    if (handle < 0) return false;
    char key[FILE_KEY_LEN + 1];
    fieldtext::copy(key, batch.c_str());
    SlcashRec row;
    SlcashSqlReadEqual(handle, key, 0, &row, nullptr, 0);
    if (*Geterrcode() == MISSING) {
        fieldtext::copy(key, batch.c_str());
        SlcashSqlReadNext(handle, key, 0, &row, nullptr, 0);
    }
    return *Geterrcode() >= 0 && std::strncmp(row.batch_key, batch.c_str(), batch.size()) == 0;
}

}  // namespace

extern "C" int SlNextJournalNumber(char *number_out)
{
    number_out[0] = '\0';
    SysdirRec record{};
    if (PostingKeyRead(kKey, &record) < 0) {
        log_line(fmsg("journal_key_unavailable", kKey, 0));
        if (FileLockCanAsk()) fpopmsg("journal_key_unavailable", kKey, nullptr);
        return 0;
    }
    int n = std::atoi(fieldtext::trimmed(record.key_value).c_str());
    std::string number;
    for (int tried = 0; tried < kLastNumber && number.empty(); ++tried) {
        n = n >= 1 && n < kLastNumber ? n + 1 : 1;
        const std::string candidate = fieldtext::printed("%04d", n);
        if (!batch_on_file("SJ" + candidate)) number = candidate;
    }
    if (number.empty()) {
        PostingKeyRelease();
        log_line(fmsg("journal_numbers_used", kKey, 0));
        return 0;
    }
    if (!PostingKeyRewrite(&record, number.c_str())) {
        log_line(fmsg("journal_key_unavailable", kKey, 0));
        return 0;
    }
    fieldtext::copy(number_out, 5, number.c_str());
    return 1;
}
