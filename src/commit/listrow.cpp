// Rows of parallel lists kept in a caller's table: programs always see the
// wide layout (31 entries a list); a table laid out for the compact form
// keeps the first 10 entries of each list, and a row that would lose
// entries there is refused rather than cut.
#include "listrow.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "cwin.h"
#include "dbihdr.h"
#include "dblayout.h"
#include "defs.h"
#include "korel.h"
#include "scopes.h"

namespace {

enum class Kind { Bytes, Text, Double };

// One group of the row: where it lies in each layout, the width of an
// entry and how many entries it has (lists: 31 wide, 10 compact).
struct Group {
    int number;
    Kind kind;
    int wide_at, compact_at, width;
    bool list;
    int fixed_entries;   // groups that are not lists
};

constexpr Group kGroups[] = {
    {0, Kind::Bytes, 0, 0, 100, false, 1},
    {1, Kind::Text, 100, 100, 18, true, 0},
    {2, Kind::Double, 658, 280, 8, true, 0},
    {3, Kind::Text, 906, 360, 4, true, 0},
    {4, Kind::Double, 1030, 400, 8, true, 0},
    {5, Kind::Text, 1278, 480, 22, true, 0},
    {6, Kind::Text, 1960, 700, 4, false, 1},
    {7, Kind::Text, 1964, 704, 10, false, 1},
    {8, Kind::Text, 1974, 714, 26, false, 2},
    {9, Kind::Text, 2026, 766, 4, true, 0},
    {10, Kind::Text, 2150, 806, 4, true, 0},
    {11, Kind::Text, 2274, 846, 4, true, 0},
    {12, Kind::Text, 2398, 886, 2, true, 0},
    {13, Kind::Text, 2460, 906, 2, true, 0},
    {14, Kind::Text, 2522, 926, 2, true, 0},
    {15, Kind::Text, 2584, 946, 2, true, 0},
    {16, Kind::Text, 2646, 966, 12, false, 3},
    {17, Kind::Double, 2682, 1002, 8, true, 0},
    {18, Kind::Double, 2930, 1082, 8, true, 0},
    {19, Kind::Double, 3178, 1162, 8, true, 0},
    {20, Kind::Text, 3426, 1242, 2, false, 1},
    {21, Kind::Text, 3428, 1244, 11, false, 1},
    {22, Kind::Text, 3439, 1255, 2, false, 1},
    {23, Kind::Bytes, 3441, 1257, 4, false, 1},
    {24, Kind::Text, 3445, 1261, 22, true, 0},
    {25, Kind::Text, 4127, 1481, 22, true, 0},
};

int entries_of(const Group &g, bool wide)
{
    if (!g.list) return g.fixed_entries;
    return wide ? LIST_ROW_WIDE_ENTRIES : LIST_ROW_COMPACT_ENTRIES;
}

void copy_entry(const Group &g, char *to, const char *from)
{
    if (g.kind == Kind::Text) {
        // A text copy: what follows the terminator is not carried.
        const size_t length = strnlen(from, g.width - 1);
        std::memcpy(to, from, length);
        to[length] = '\0';
        return;
    }
    std::memcpy(to, from, g.width);
}

bool entry_empty(const Group &g, const char *entry)
{
    if (g.kind == Kind::Double) {
        double value;
        std::memcpy(&value, entry, sizeof value);
        return value == 0;
    }
    for (int i = 0; i < g.width && entry[i] != '\0'; ++i)
        if (entry[i] != ' ') return false;
    return true;
}

// The first list whose entries past the compact layout's are not empty, else 0.
int list_losing_entries(const char *wide_row)
{
    for (const Group &g : kGroups) {
        if (!g.list) continue;
        for (int i = LIST_ROW_COMPACT_ENTRIES; i < LIST_ROW_WIDE_ENTRIES; ++i)
            if (!entry_empty(g, wide_row + g.wide_at + i * g.width)) return g.number;
    }
    return 0;
}

// The layout the handle's table keeps: compact only when laid out so.
bool compact_table(int handle)
{
    const RtTableLayout *layout = nullptr;
    KeepStatus keep;
    return dbi_layout_of(handle, &layout) >= 0 && layout && layout->reclen == LIST_ROW_COMPACT_LEN;
}

int read_row(int handle, int mode, char *key, int lock, char *wide_row)
{
    if (!compact_table(handle)) return dbi_read(handle, mode, key, 1, lock, wide_row, LIST_ROW_WIDE_LEN);
    char compact[LIST_ROW_COMPACT_LEN];
    const int status = dbi_read(handle, mode, key, 1, lock, compact, sizeof compact);
    if (status >= 0) {
        KeepStatus keep;
        ListRowConvert(0, compact, wide_row);
    }
    return status;
}

}  // namespace

extern "C" {

int ListRowConvert(int direction, char *compact_row, char *wide_row)
{
    const bool to_compact = direction != 0;
    std::memset(to_compact ? compact_row : wide_row, 0, to_compact ? LIST_ROW_COMPACT_LEN : LIST_ROW_WIDE_LEN);
    for (const Group &g : kGroups)
        for (int i = 0; i < entries_of(g, false); ++i) {
            char *wide = wide_row + g.wide_at + i * g.width;
            char *compact = compact_row + g.compact_at + i * g.width;
            if (to_compact) copy_entry(g, compact, wide);
            else copy_entry(g, wide, compact);
        }
    return to_compact ? list_losing_entries(wide_row) : 0;
}

int ListRowRead(int handle, char *key, int lock, char *wide_row)
{
    return read_row(handle, DBI_READ_D, key, lock, wide_row);
}

int ListRowReadNext(int handle, char *key, int lock, char *wide_row)
{
    const int status = read_row(handle, DBI_READ_N, key, lock, wide_row);
    if (status < 0) std::memset(wide_row, 0, LIST_ROW_WIDE_LEN);
    return status;
}

int ListRowWrite(int handle, const char *wide_row)
{
    if (!compact_table(handle)) return dbi_write(handle, wide_row, LIST_ROW_WIDE_LEN, 1);
    char compact[LIST_ROW_COMPACT_LEN];
    const int lost = ListRowConvert(1, compact, const_cast<char *>(wide_row));
    if (lost != 0) {
        fpopmsg("list_row_entries_lost", std::to_string(lost).c_str(),
                std::to_string(LIST_ROW_COMPACT_ENTRIES).c_str());
        Seterrcode(ERROR);
        return ERROR;
    }
    return dbi_write(handle, compact, sizeof compact, 1);
}

}  // extern "C"
