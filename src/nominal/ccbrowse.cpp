// The cost-centre browse: the database narrows the rows by the code's leading
// part and the create flag (the code escaped into its literal), the structure
// check keeps the codes of the wanted level.
#include "ccbrowse.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "cbbrowse.h"
#include "codestruct.h"
#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "korel.h"
#include "nlmastaudit.h"
#include "nlrecs.h"
#include "sorders_services.h"
#include "syskeys.h"

namespace {

using fieldtext::trimmed;

// Shows a cost-centre window over a handle the caller has opened. NlCostCentreBrowse loads the
// mode and the NLCCSTR segments into globals first, because sql_filter and the row callback
// level_filter read them from there. The database filter then cuts down the rows and level_wanted
// judges those that remain. The filter and the application context are put back before the return.
constexpr int kCodeColumns = 3;

int g_branch_column = 0;
char g_mode = ' ';
int g_segments[5];
// True when NLCCSTR has no second segment; a header browse then accepts every code, as such a
// structure has no level above the full code.
bool g_single_segment = false;

// The level the structure check puts a code on: header codes for 'H', full
// codes for 'D', every code otherwise.
int level_wanted(char *row)
{
    const NlcostRec *r = (const NlcostRec *)row;
    if (g_mode != 'H' && g_mode != 'D') return 1;
    char work[17];
    fieldtext::copy(work, trimmed(r->cost_centre).c_str());
    // The check works on the copy, so the row's own text stays as read; 1 marks a header code and
    // 0 a full one.
    int answer = FormatCodeByStructure(work, g_segments);
    if (g_mode == 'H') return answer == 1 || g_single_segment ? 1 : 0;
    return answer == 0 ? 1 : 0;
}

int level_filter(const char *row) { return level_wanted(const_cast<char *>(row)); }

std::string sql_filter(char mode, char second, const std::string &code)
{
    std::string where;
    if (!code.empty()) {
        // Without a first segment length the code's own length is used, so a code of 4 characters
        // is compared with the first 4 of cost_centre.
        int leading = g_segments[0] > 0 ? g_segments[0] : (int)code.size();
        where = std::string("(") + DBBuiltInFD(7, "cost_centre", leading) + (mode == 'H' ? " != '" : " = '") +
                DBStringToSQL(code.c_str(), 0) + "')";
    }
    if (mode == 'D' && second == 'C') where += (where.empty() ? "" : " and ") + std::string("(auto_create in ('y','Y'))");
    return where;
}

}  // namespace

extern "C" {

int NlCostCentreBrowse(int handle, char *record, int count, int code_width, const char *mode,
                       const char *second, const char *code)
{
    char saved[APPCTX_SIZE];
    saveapp(saved);
    setapp("nl", "cost_centre_browse", 0);
    char second_letter = second ? second[0] : ' ';
    // A second letter 'C' overrides the caller's mode with 'D', the mode in which sql_filter adds
    // its auto_create condition.
    g_mode = second_letter == 'C' ? 'D' : (mode ? mode[0] : ' ');
    std::memset(g_segments, 0, sizeof g_segments);
    ParseCodeStructure(GetSysKeyText("NLCCSTR"), g_segments);
    g_single_segment = g_segments[1] <= 0;
    std::string compare = trimmed(code ? code : "");
    NlCostCentreSelectionSet(g_mode, second_letter, compare.c_str(), g_segments);
    NlcostRec *row = (NlcostRec *)record;
    std::string where = sql_filter(g_mode, second_letter, compare);
    if (!where.empty() && DBFilter(handle, where.c_str()) != 0) aborterr(fmsg("syntax_error", where.c_str(), 0));
    BrFormat(1, fmsg("cost_centre", 0), 'S', code_width > 0 ? code_width : 16, 0, row->cost_centre, 0);
    BrFormat(2, fmsg("description", 0), 'S', 31, 0, row->name, 0);
    BrFormat(3, fmsg("currency", 0), 'S', 3, 0, row->currency, 0);
    BrSelrec(level_filter, 0);
    if (count > 0) BrSelect(1, count, 0, 0);
    char start[DBI_KEY_SIZE + 1];
    std::snprintf(start, sizeof start, "%s", trimmed(row->cost_centre).c_str());
    browse(kCodeColumns, handle, start, 16, 1, record, sizeof(NlcostRec));
    // The handle is the caller's, so the filter must not outlast the browse.
    if (!where.empty()) DBFilter(handle, "");
    restapp(saved);
    return 0;
}

int BranchColumnMode(int argument)
{
    // An argument other than 0 or 1 leaves the setting alone, so -1, for example, just asks for
    // it.
    if (argument == 0 || argument == 1) g_branch_column = argument;
    return g_branch_column;
}

}  // extern "C"
