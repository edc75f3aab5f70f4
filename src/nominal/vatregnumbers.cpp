// Protocol numbers of VAT register lines given as a block: the counter is
// stepped once for the whole block, and each listed line takes the number
// its position within the block names.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "counters.h"
#include "defs.h"
#include "filea.h"
#include "filelock.h"
#include "korel.h"
#include "postsupport.h"
#include "predicates.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"
#include "vatrecs.h"

namespace {

constexpr int kProtocolWidth = 6;
constexpr size_t kFieldWidth = 18;   // the register field before the number

// One register line numbered from first: its position field (after the
// 18-character field of its second key) says how far.
template <class Row>
int number_line(int file, const char *line_key, const char *first)
{
    Row row;
    std::memset(&row, 0, sizeof row);
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", line_key);
    if (!FileReadForUpdate(file, 2, key, &row, nullptr, LOCK_GIVE_UP, 0))
        return *Geterrcode() == MISSING ? -1 : 0;
    static_assert(sizeof row.key2_text > kFieldWidth + kProtocolWidth, "the field and the number in the second key");
    char *field = row.key2_text;
    char position[kProtocolWidth + 1];
    std::snprintf(position, sizeof position, "%.*s", kProtocolWidth, field + kFieldWidth);
    char number[kProtocolWidth + 1];
    std::snprintf(number, sizeof number, "%s", first);
    for (int step = std::atoi(position); step > 0; --step) IncrementAlnum(number, 1, kProtocolWidth);
    char stamped[kFieldWidth + kProtocolWidth + 1];
    std::snprintf(stamped, sizeof stamped, "%18.18s%6.6s", field, number);
    std::memcpy(field, stamped, kFieldWidth + kProtocolWidth);
    const bool written = FileRewriteRow(file, 2, row) != 0;
    FileUnlock(file, 2);
    return written ? -1 : 0;
}

}  // namespace

extern "C" {

int NumberVatRegisters(int count, const NlVatRegisterEntry *entries, int entry_count, const char *counter_key)
{
    char first[kProtocolWidth + 1], last[kProtocolWidth + 1];
    if (!SysKeyReserveRange(counter_key, count, first, last, kProtocolWidth)) return 0;
    const int file = IsDa0370Installed() ? TABLE_CEVATRG : TABLE_CEVATREG;
    if (FileHandle(file, 2) < 0 && !FileOpenSlot(file, 2, 0)) return 0;
    for (int i = 0; i < entry_count; ++i)
        if (!(file == TABLE_CEVATRG ? number_line<CevatrgRow>(file, entries[i].key, first)
                                    : number_line<CevatregRow>(file, entries[i].key, first)))
            return 0;
    return -1;
}

}  // extern "C"
