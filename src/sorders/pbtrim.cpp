// A project's committed budget lines of an item lowered, line by line in
// index order, to what is still reserved for the project.
#include <cstring>
#include <string>

#include "dbihdr.h"
#include "fieldtext.h"
#include "filea.h"
#include "pbrecs.h"
#include "scopes.h"
#include "stkresrv.h"
#include "tables.h"
#include "typedrow.h"

namespace {

constexpr int kProject = 20;
constexpr int kItem = 22;

bool committed_line_of(const PbldetRec &row, const char *item)
{
    return row.line_status[0] == 'C' && fieldtext::same_padded(row.budget_code, item, kItem);
}

// Calls visit on each line of the project (index 2 order, no locks) until it
// answers false.
template <typename Visit>
void each_project_line(int slot, const char *project, Visit visit)
{
    char key[FILE_KEY_LEN + 1];
    PbldetRecKey2(key, project, "");
    PbldetRec row;
    std::memset(&row, 0, sizeof row);
    KeepStatus keep;
    bool found = FileReadRow(TABLE_PBLDET, slot, 'D', 2, key, 0, row) ||
                 (*Geterrcode() == MISSING && FileReadRow(TABLE_PBLDET, slot, 'N', 2, key, 0, row));
    while (found && fieldtext::same_padded(row.project_code, project, kProject)) {
        if (!visit(row)) return;
        found = FileReadRow(TABLE_PBLDET, slot, 'N', 2, key, 0, row);
    }
}

}  // namespace

extern "C" {

double PbCommittedTotal(const char *item, const char *project)
{
    double total = 0;
    each_project_line(1, project, [&](const PbldetRec &row) {
        if (committed_line_of(row, item)) total += row.line_quantity;
        return true;
    });
    return total;
}

double PbReduceOneLine(const char *item, const char *project, double excess)
{
    double before = 0;
    each_project_line(2, project, [&](const PbldetRec &row) {
        if (!committed_line_of(row, item) || row.line_quantity <= 0) return true;
        PbldetRec changed = row;
        changed.line_quantity = row.line_quantity > excess ? row.line_quantity - excess : 0;
        KeepStatus keep;
        if (FileRewriteRow(TABLE_PBLDET, 2, changed)) before = row.line_quantity;
        return false;
    });
    return before;
}

int PbTrimCommittedLines(const char *project, const char *item, double quantity)
{
    double excess = PbCommittedTotal(item, project) - quantity;
    // A reduction of nothing (no line left above 0, or one that could not be
    // rewritten) would leave the excess where it is for ever.
    while (excess > 0) {
        const double reduced = PbReduceOneLine(item, project, excess);
        if (reduced <= 0) break;
        excess -= reduced;
    }
    return 0;
}

}
