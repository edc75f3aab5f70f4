// Descriptions of a stock item by language: the look-up, and the removal of
// all of an item's rows that the item's deletion makes, kept or dropped
// whole.
#include "stfordesc.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fieldtext.h"
#include "filea.h"
#include "sorders_extrarecs.h"
#include "stallocwait.h"
#include "tables.h"
#include "typedrow.h"
#include "worksrecs.h"

namespace {

constexpr int kSlot = 2;

std::string item_prefix(const char *warehouse, const char *product)
{
    return fieldtext::printed("%-2.2s%-20.20s", warehouse ? warehouse : "", product ? product : "");
}

template <class Rec>
int look_up(int table, const char *warehouse, const char *product, const char *language, char *short_desc,
            char *long_desc)
{
    if (short_desc) fieldtext::copy(short_desc, 21, "");
    if (long_desc) fieldtext::copy(long_desc, 41, "");
    char key[FILE_KEY_LEN + 1];
    fieldtext::copy(key, fieldtext::printed("%s%-10.10s", item_prefix(warehouse, product).c_str(),
                                            language ? language : "").c_str());
    KeepStatus keep;
    Rec row;
    if (!FileReadRow(table, kSlot, 'D', 1, key, 0, row)) return 0;
    if (short_desc) fieldtext::copy(short_desc, 21, row.short_desc, 20);
    if (long_desc) fieldtext::copy(long_desc, 41, row.long_desc, 40);
    return -1;
}

// Each row of the item read again under its lock and erased; a row another
// process holds is noted for the wait and the attempt given up.
template <class Rec>
bool erase_all(int table, const std::string &prefix, stwait::Held &held, std::string &failed)
{
    for (;;) {
        char key[FILE_KEY_LEN + 1];
        fieldtext::copy(key, prefix.c_str());
        Rec row;
        if (!FileReadRow(table, kSlot, 'D', 1, key, 0, row) && !FileReadRow(table, kSlot, 'N', 1, key, 0, row))
            return *Geterrcode() == ENDFILE || *Geterrcode() == MISSING;
        if (std::strncmp(key, prefix.c_str(), prefix.size()) != 0) return true;
        if (!FileReadRow(table, stwait::kUpdateSlot, 'D', 1, key, 1, row)) {
            // Gone since the look: another process's removal came first. The
            // attempt is tried again after a pause, with no row named.
            if (*Geterrcode() == MISSING) return false;
            if (*Geterrcode() == LOCKED) stwait::note_held(held, table, key, "record_locked");
            else failed = FileName(table);
            return false;
        }
        if (!FileErase(table, stwait::kUpdateSlot)) {
            failed = FileName(table);
            return false;
        }
        // Test hook (tests only): a non-empty ORDFEED_TEST_KILL_IN_DESC_DELETE
        // kills the process with a row erased and nothing kept yet.
        if (const char *at = std::getenv("ORDFEED_TEST_KILL_IN_DESC_DELETE"); at && *at) raise(SIGKILL);
    }
}

}  // namespace

extern "C" {

int StForDescEntry(const char *warehouse, const char *product, char *language, char *short_desc, char *long_desc,
                   int mode, int table_flag)
{
    if (mode == 1 || mode == 2) return StForDescMaintain(warehouse, product, language, mode, table_flag);
    return table_flag ? look_up<AfdescRec>(TABLE_AFDESC, warehouse, product, language, short_desc, long_desc)
                      : look_up<StfdescRec>(TABLE_STFDESC, warehouse, product, language, short_desc, long_desc);
}

int StForDescDeleteAll(const char *warehouse, const char *product, int table_flag)
{
    const std::string prefix = item_prefix(warehouse, product);
    const int table = table_flag ? TABLE_AFDESC : TABLE_STFDESC;
    stwait::Held held;
    std::string failed;
    int busy_tries = 0;
    const bool kept = RunWholeOrWait(
        [&] {
            held = stwait::Held{};
            const bool erased = table_flag ? erase_all<AfdescRec>(table, prefix, held, failed)
                                           : erase_all<StfdescRec>(table, prefix, held, failed);
            return erased && dbi_txn_failure() == NOERROR;
        },
        [&] { return stwait::wait_for(held, busy_tries, failed); });
    FileClose(table, kSlot);
    return kept ? -1 : 0;
}

}
