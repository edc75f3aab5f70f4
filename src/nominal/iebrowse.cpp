// Browse windows of the inter-company functions. Rows that are not in a
// table (the transfer files of a directory) are browsed where they are held,
// through a row source of the window, so nothing is left behind.
#include "iebrowse.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "cbbrowse.h"
#include "cwin.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "iefiles.h"
#include "korel.h"
#include "linkedlist.h"
#include "nlrecs.h"
#include "tables.h"

namespace {

using fieldtext::trimmed;

// Opens browse windows over the company, machine and transaction-type tables and over rows held in
// memory. The entry points set the application context through Context, set the filter globals
// where they need them, and pass on to browse_companies or browse_code_table. Held rows go through
// IeBrowseHeldRows instead, where the window calls read_held for each row it wants. Function key 9
// is what makes a browse write the picked code or name back to its caller.
constexpr int kOwnSlot = 4;
// What read_held answers when no row fits the request; key and row are then left as they were.
constexpr int kStatusEnd = -4;

// Keeps the caller's application context for the life of a browse.
class Context {
public:
    Context(const char *module, const char *context)
    {
        saveapp(saved_);
        setapp(module, context, 0);
    }
    // The destructor restores the context on each way out, including the early return of
    // IeBrowseAsciiFiles when there are no files.
    ~Context() { restapp(saved_); }

private:
    char saved_[APPCTX_SIZE];
};

// A view of rows packed one after another, rowlen bytes apart, each starting with its key. It does
// not own them, so they must outlive the browse, and they must be in ascending key order for
// read_held to find neighbours.
struct HeldRows {
    const char *rows;
    int count, rowlen, keylen;
    std::string key(int i) const { return std::string(rows + (size_t)i * rowlen, keylen); }
};

// The window's reads over the held rows: 1 first at or after the key, 2 the
// next after it, 3 the last before it, 4 first, 5 last.
int read_held(void *ctx, int, int mode, char *key, int, char *row, int rowlen)
{
    const HeldRows &held = *static_cast<const HeldRows *>(ctx);
    std::string wanted(key, strnlen(key, held.keylen));
    // The wanted key is filled with blanks to the full key length, so that both sides are compared
    // over the same width.
    wanted.resize(held.keylen, ' ');
    int at = -1;
    if (mode == 4) at = held.count > 0 ? 0 : -1;
    // With no rows this gives -1 as well, so an empty set ends like any other miss.
    if (mode == 5) at = held.count - 1;
    // The scans stop at the first hit. With keys A, C and E and C wanted, mode 1 finds C, mode 2
    // finds E and mode 3, which runs backwards, finds A.
    for (int i = 0; mode == 1 && i < held.count && at < 0; ++i)
        if (held.key(i) >= wanted) at = i;
    for (int i = 0; mode == 2 && i < held.count && at < 0; ++i)
        if (held.key(i) > wanted) at = i;
    for (int i = held.count - 1; mode == 3 && i >= 0 && at < 0; --i)
        if (held.key(i) < wanted) at = i;
    if (at < 0) return kStatusEnd;
    std::memcpy(row, held.rows + (size_t)at * held.rowlen, std::min(rowlen, held.rowlen));
    // The found key goes back to the window, so its next request can start from this row; the key
    // buffer needs keylen + 1 bytes.
    std::snprintf(key, held.keylen + 1, "%s", held.key(at).c_str());
    return 0;
}

std::string current_directory_name()
{
    std::string path = trimmed(Get_wdname());
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    // Just the last part of the path is kept: "/data/co1/" loses its closing slash and gives
    // "co1". A path without a slash is taken whole.
    return path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
}

// The company a browse offers: by its pseudo indicator, or its directory.
char g_wanted_indicator = ' ';
// Together with g_wanted_indicator this is the filter company_wanted reads during a browse. A
// blank indicator and an empty directory let every company through.
std::string g_wanted_directory;

int company_wanted(const char *row)
{
    const IecodetRec *r = reinterpret_cast<const IecodetRec *>(row);
    // The row's letter is raised to upper case but the wanted one is not, so callers must set a
    // capital.
    if (g_wanted_indicator != ' ' && std::toupper((unsigned char)r->pseudo_co_ind[0]) != g_wanted_indicator)
        return 0;
    return g_wanted_directory.empty() || trimmed(r->wd_co) == g_wanted_directory ? 1 : 0;
}

// The register with every column, its captions the columns' names.
int browse_companies(int slot, char *code, const char *title, const char *title_argument)
{
    IecodetRec row;
    std::memset(&row, 0, sizeof row);
    BrFormat(1, fmsg("company_code", 0), 'S', 3, 0, row.company_code, 0);
    BrFormat(2, fmsg("description", 0), 'S', 40, 0, row.description, 0);
    BrFormat(3, fmsg("pseudo_co_ind", 0), 'S', 1, 0, row.pseudo_co_ind, 0);
    BrFormat(4, fmsg("pseudo_co", 0), 'S', 3, 0, row.pseudo_co, 0);
    BrFormat(5, fmsg("wd_co", 0), 'S', 8, 0, row.wd_co, 0);
    BrFormat(6, fmsg("machine_code", 0), 'S', 3, 0, row.machine_code, 0);
    BrFormat(7, fmsg("auto_post_ind", 0), 'S', 1, 0, row.auto_post_ind, 0);
    BrFormat(8, fmsg("account_type", 0), 'S', 3, 0, row.account_type, 0);
    BrTitle(fmsg(title, title_argument, 0));
    BrSelrec(company_wanted, 0);
    char start[8];
    std::snprintf(start, sizeof start, "%-3.3s", code ? code : "");
    int key = browse(8, FileHandle(TABLE_IECODET, slot), start, 3, 1, (char *)&row, sizeof row);
    // The code is written back just for key 9, and its buffer needs 4 bytes.
    if (key == 9 && code) std::snprintf(code, 4, "%s", trimmed(row.company_code).c_str());
    // The filter is dropped after each browse. IeBrowseCompanyCodes sets none of its own and would
    // otherwise show the previous caller's selection.
    g_wanted_indicator = ' ';
    g_wanted_directory.clear();
    return key;
}

// A code and its description from a table keyed on the code.
int browse_code_table(int file, int slot, char *code, const char *code_column, const char *title)
{
    // One layout serves both tables, as just the code and description at the front are shown. The
    // read uses the table's own record length, which has to fit into these 4 + 41 + 64 = 109
    // bytes.
    struct {
        char code[4];
        char description[41];
        char rest[64];
    } row;
    std::memset(&row, 0, sizeof row);
    BrFormat(1, fmsg(code_column, 0), 'S', 3, 0, row.code, 0);
    BrFormat(2, fmsg("description", 0), 'S', 40, 0, row.description, 0);
    BrTitle(fmsg(title, 0));
    char start[8];
    std::snprintf(start, sizeof start, "%-3.3s", code ? code : "");
    int key = browse(2, FileHandle(file, slot), start, 3, 1, (char *)&row, FileRecordLength(file));
    if (key == 9 && code) std::snprintf(code, 4, "%s", trimmed(row.code).c_str());
    return key;
}

}  // namespace

extern "C" {

// The caller defines the columns with BrFormat beforehand, pointing them into the same row buffer
// it passes here. The result is the key that ended the browse.
int IeBrowseHeldRows(const char *rows, int count, int rowlen, int keylen, int columns, const char *start,
                     char *row)
{
    HeldRows held{rows, count, rowlen, keylen};
    ScrRowSource source{&held, read_held};
    scr_browse_source(&source);
    int key = browse(columns, -1, start ? start : "", keylen, 1, row, rowlen);
    // The source points at locals of this function, so it must be withdrawn before they go out of
    // scope.
    scr_browse_source(nullptr);
    return key;
}

int IeBrowseCompanies(char *code)
{
    Context context("ie", "system");
    g_wanted_indicator = 'N';
    return browse_companies(kOwnSlot, code, "company_browse", nullptr);
}

int IeBrowsePseudoCompanies(int slot, char *code)
{
    Context context("ie", "ie_company_details");
    g_wanted_indicator = 'Y';
    return browse_companies(slot, code, "ie_pseudo_browse", nullptr);
}

int IeBrowseCompanyCodes(int slot, char *code)
{
    Context context("ie", "ie_company_details");
    return browse_companies(slot, code, "ie_comp_code_browse", nullptr);
}

// An empty or null directory stands for the current one, and "ALL" sets no directory filter. The
// answer is -1 when a company was picked and 0 otherwise, unlike the other company browses, which
// return the key.
int IeBrowseCompaniesOfDir(int slot, char *code, const char *directory)
{
    Context context("ie", "ie_company_details");
    std::string dir = trimmed(directory ? directory : "");
    if (dir.empty()) dir = current_directory_name();
    if (dir != "ALL") g_wanted_directory = dir;
    return browse_companies(slot, code, "ie_co_c2_code_br", dir.c_str()) == 9 ? -1 : 0;
}

int IeBrowseMachines(int slot, char *code)
{
    Context context("ie", "ie_machine_details");
    return browse_code_table(TABLE_IEMCDET, slot, code, "machine_code", "machine_code_browse");
}

int IeBrowseTransactionTypes(int slot, char *code)
{
    Context context("ie", "ie_column_mapping");
    return browse_code_table(TABLE_IECMTYP, slot, code, "trans_type", "trans_type_browse") == 9 ? 1 : 0;
}

// Returns the number of files found, not whether one was picked; the caller sees a choice just by
// the change of name, which needs IE_FILE_NAME_MAX + 1 bytes.
int IeBrowseAsciiFiles(char *name, const char *directory)
{
    Context context("ie", "ascii_file_browse");
    LinkedList list;
    int count = IeListAsciiFiles(&list, directory);
    if (count == 0) {
        fpopmsg("no_files_found");
        ListDestroy(&list);
        return 0;
    }
    const int width = IE_FILE_NAME_MAX + 1;
    // All names go into one block at a fixed distance of width bytes, the form HeldRows works on.
    std::string rows((size_t)count * width, '\0');
    char key[width + 1];
    // The first read asks for the first entry with 'F' and the later ones for the next with 'N'.
    for (int i = 0, mode = 'F'; i < count && ListRead(&list, mode, 0, key, &rows[(size_t)i * width]); ++i)
        mode = 'N';
    // The names have been copied into rows, so the list can go before the window opens.
    ListDestroy(&list);
    char row[width] = {};
    BrFormat(1, fmsg("name", 0), 'S', IE_FILE_NAME_MAX, 0, row, 0);
    char start[width];
    std::snprintf(start, sizeof start, "%-17.17s", name ? name : "");
    if (IeBrowseHeldRows(rows.data(), count, width, IE_FILE_NAME_MAX, 1, start, row) == 9 && name)
        std::snprintf(name, width, "%s", trimmed(row).c_str());
    return count;
}

}  // extern "C"
