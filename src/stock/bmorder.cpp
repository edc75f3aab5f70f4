// Works orders: the defaults a new header or line starts from, and the
// project expense codes of an item and of an order's lines. The lines of an
// order are rewritten in one transaction, so a run stopped half way leaves
// every line as it was.
#include "bmorder.h"

#include <cctype>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ddict.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "korel.h"
#include "scopes.h"
#include "stallocwait.h"
#include "stmove.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"

namespace {

using fieldtext::trimmed;

constexpr int kOrderWidth = 10;

// Every column of the table's record to its default, as the dictionary lays
// it out: a text blanks to its width (a terminated one ends in its NUL), a
// number zero. Bytes no column claims stay zero.
void blank_by_layout(const char *descriptor, void *record, size_t size)
{
    std::memset(record, 0, size);
    const RtTableLayout *layout = db_layout_for(descriptor);
    if (!layout) return;
    char *bytes = static_cast<char *>(record);
    for (int i = 0; i < layout->ncols; ++i) {
        const RtColumnLayout &c = layout->cols[i];
        if (c.type != 1) continue;   // numbers stay zero
        if (c.terminated) s_repeat(bytes + c.offset, " ", c.width, c.width + 1);
        else std::memset(bytes + c.offset, ' ', static_cast<size_t>(c.width));
    }
}

bool totals_only() { return SysKeyIs("BMPRMATBRK", "00", "TOTAL") != 0; }

bool project_item(const char *item_type)
{
    const char t = item_type ? static_cast<char>(std::toupper(static_cast<unsigned char>(item_type[0]))) : ' ';
    return t == 'P' || t == 'S';
}

std::string order_part(const char *text)
{
    return fieldtext::printed("%-*.*s", kOrderWidth, kOrderWidth, text ? text : "");
}

// The keys of the order's lines, in line order.
std::vector<std::string> order_lines(const std::string &order)
{
    std::vector<std::string> keys;
    char key[FILE_KEY_LEN + 1];
    BmwodRecKey1(key, order.c_str());
    BmwodRec line;
    bool more = FileReadRow(TABLE_BMWOD, 4, 'D', 1, key, 0, line) || FileReadRow(TABLE_BMWOD, 4, 'N', 1, key, 0, line);
    for (; more && order_part(line.line_key) == order; more = FileReadRow(TABLE_BMWOD, 4, 'N', 1, key, 0, line))
        keys.emplace_back(line.line_key);
    return keys;
}

// One line with its project extension read under lock, its codes set by
// mode, and rewritten.
bool recode_line(const std::string &line_key, bool blank_them, stwait::Held &held)
{
    char key[FILE_KEY_LEN + 1];
    BmwodRecKey1(key, line_key.c_str());
    BmwodRec line;
    BmwodX x;
    std::memset(&x, 0, sizeof x);
    ResetSelections(TABLE_BMWOD);
    SelectExtensions(TABLE_BMWOD, TABLE_BMWODPR);
    if (!FileReadX(TABLE_BMWOD, stwait::kUpdateSlot, -1, 'D', 1, key, 1, &line, &x, 0, sizeof line, sizeof x)) {
        if (*Geterrcode() == LOCKED) stwait::note_held(held, TABLE_BMWOD, key, "record_locked");
        return false;
    }
    if (!project_item(line.item_type)) {
        FileUnlock(TABLE_BMWOD, stwait::kUpdateSlot);
        return true;
    }
    char *codes[] = {x.material_expense, x.overhead_expense, x.labour_expense, x.outwork_expense};
    if (blank_them) {
        for (char *code : codes) code[0] = '\0';
    } else {
        StItemProjectAccounts(1, line.item_type, line.stock_key, codes[0], codes[1], codes[2], codes[3]);
    }
    SelectExtensions(TABLE_BMWOD, TABLE_BMWODPR);   // the read let go of the selection
    return FileRewriteX(TABLE_BMWOD, stwait::kUpdateSlot, -1, &line, &x, nullptr, sizeof line, sizeof x) != 0;
}

}  // namespace

extern "C" {

int BmOrderHeaderBlank(BmwohRec *record)
{
    blank_by_layout("bmwoh.m", record, sizeof *record);
    return 0;
}

int BmOrderLineBlank(BmwodRec *record)
{
    blank_by_layout("bmwod.m", record, sizeof *record);
    return 0;
}

void BmOrderHeaderInit(BmwohRec *header, BmwohX *extension)
{
    if (header) BmOrderHeaderBlank(header);
    if (extension) std::memset(extension, 0, sizeof *extension);
}

void BmOrderLineInit(BmwodRec *line, BmwodX *extension)
{
    if (line) BmOrderLineBlank(line);
    if (extension) std::memset(extension, 0, sizeof *extension);
}

void StItemProjectAccounts(int fill, const char *item_type, const char *stock_key, char *material, char *overhead,
                           char *labour, char *subcontract)
{
    char *rest[] = {overhead, labour, subcontract};
    if (!project_item(item_type)) material[0] = '\0';
    if (!project_item(item_type) || totals_only())
        for (char *code : rest) code[0] = '\0';
    if (!project_item(item_type) || !fill || !fieldtext::blank(material)) return;
    // The item's expense category (StItemExpenseCategory) names a row of the
    // category table "stprmc.m" with four codes; no layout of its rows is
    // known, so a category finds no row and the company's defaults fill in.
    (void)stock_key;
    StPrExpenseAccounts(material, overhead, labour, subcontract);
}

int WsOrderLinesProjectAccounts(const char *order, const char *mode)
{
    const std::string wanted = order_part(order);
    const bool blank_them = mode && (mode[0] == 'A' || mode[0] == 'a') && mode[1] == '\0';
    const std::vector<std::string> lines = order_lines(wanted);
    // A line another process holds is waited for outside the transaction
    // (asked at a terminal, bounded and logged unattended), then the whole
    // order is done again.
    stwait::Held held;
    int busy_tries = 0;
    const bool kept = RunWholeOrWait(
        [&] {
            held = stwait::Held{};
            for (const std::string &line : lines) {
                if (!recode_line(line, blank_them, held)) return false;
                // Test hook (tests only): a non-empty
                // ORDFEED_TEST_KILL_IN_ORDER_LINES kills the process with a
                // line rewritten and nothing kept yet.
                if (const char *at = std::getenv("ORDFEED_TEST_KILL_IN_ORDER_LINES"); at && *at) raise(SIGKILL);
            }
            return true;
        },
        [&] { return stwait::wait_for(held, busy_tries); });
    return kept ? 1 : 0;
}

}  // extern "C"
