// The sales-category choosers over the cost-of-sales codes of "opcos.m": its
// first three characters directly, characters 4 to 6 through a work table of
// their distinct values.
#include <cstdio>
#include <cstring>
#include <string>

#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "korel.h"
#include "opgen.h"
#include "oprecs.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"

namespace {

constexpr int kCatWidth = 3;
constexpr int kWorkRow = kCatWidth + 1;

bool taken(int key) { return key == 9; }

void hand_back(char *category, const char *chosen)
{
    std::snprintf(category, kWorkRow, "%.*s", kCatWidth, chosen);
}

// WORKDD, under the company's directory unless absolute.
std::string work_dir()
{
    std::string dir = fieldtext::trimmed(GetSysKey("WORKDD", "00"));
    if (dir.empty() || dir[0] != '/') dir = std::string(Get_wdname()) + "/" + dir;
    return dir;
}

// The work table under a name of this process's: open elsewhere means a run
// of the same report holds it.
int open_work_table(const std::string &path)
{
    int handle = dbi_open(path.c_str(), DBI_MODE_EXCLUSIVE, 0, 1);
    if (handle == FLOCKED) aborterr(fmsg("report_being_run", 0));
    if (handle >= 0) return handle;
    if (dbi_create(path.c_str(), 0, kWorkRow, -1, 0, 0, kCatWidth, 0, 0) < 0) return -1;
    handle = dbi_open(path.c_str(), DBI_MODE_EXCLUSIVE, 0, 1);
    if (handle == FLOCKED) aborterr(fmsg("report_being_run", 0));
    return handle;
}

void fill_list_categories(int work)
{
    char key[FILE_KEY_LEN + 1] = "";
    OpcosRec row;
    for (bool found = FileReadRow(TABLE_OPCOS, 1, 'F', 1, key, 0, row); found;
         found = FileReadRow(TABLE_OPCOS, 1, 'N', 1, key, 0, row)) {
        char value[kWorkRow];
        std::memcpy(value, row.list_cat, kCatWidth);
        value[kCatWidth] = '\0';
        dbi_write(work, value, kWorkRow, 0);   // a value seen before is a duplicate: skipped
    }
}

}  // namespace

extern "C" {

int OpSalesCatBrowse(char *category)
{
    const int handle = FileHandle(TABLE_OPCOS, 1);
    if (handle < 0) return 0;
    // The browse keeps the field's address: the row outlives the call.
    static OpcosRec row;
    std::memset(&row, 0, sizeof row);
    BrFormat(1, fmsg("sales_cat", 0), 'S', kCatWidth, 0, row.sales_cat, 0);
    BrNodupl(kCatWidth);
    const std::string start = fieldtext::printed("%.7s", category ? category : "");
    const int key = browse(1, handle, start.c_str(), 42, 1, reinterpret_cast<char *>(&row), sizeof row);
    if (!taken(key)) return 0;
    hand_back(category, row.sales_cat);
    return 1;
}

int OpSalesCatListBrowse(char *category)
{
    const std::string path = fieldtext::printed("%sslc%d.t", work_dir().c_str(), uniqueno());
    const int work = open_work_table(path);
    if (work < 0) return 0;
    fill_list_categories(work);
    static char row[kWorkRow];
    std::memset(row, 0, sizeof row);
    BrFormat(1, fmsg("sales_cat", 0), 'S', kCatWidth, 0, row, 0);
    const std::string start = fieldtext::printed("%.3s", category ? category : "");
    const int key = browse(1, work, start.c_str(), kCatWidth, 1, row, kWorkRow);
    if (taken(key)) hand_back(category, row);
    dbi_close(work, 0);
    dbi_drop(path.c_str(), 0, 0);
    return taken(key) ? 1 : 0;
}

}  // extern "C"
