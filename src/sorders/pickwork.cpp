// The work tables of the pick-list runs and the keys of their rows: the
// orders to allocate in STALLCORD order, the sort groups of a pick list and
// the picking detail, the confirmation exceptions. Each lives in the work
// directory under a name of this process's and is dropped by its run.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "korel.h"
#include "picking.h"
#include "runstate.h"
#include "scopes.h"
#include "stkeys.h"
#include "syskeys.h"
#include "transfer.h"
#include "typedrow.h"

namespace {

using fieldtext::trimmed;
using stkeys::padded;

constexpr int kSorts = 5;
// The longest group key comes from five different letters, A at 20 and four of width 10, which is
// 60, plus warehouse 2 and product 20.
constexpr size_t kGroupKey = sizeof(SortGroupRow::group_key) - 1;    // 82
// The group key's 82, then 8, 10 and 1 for the STALLCORD values and 14 for the line key.
constexpr size_t kDetailKey = sizeof(PickDetailRow::detail_key) - 1; // 115
// Four parts of 10: the three STALLCORD values and the number. The whole row but its last byte is
// the key.
constexpr size_t kAllocKey = sizeof(AllocOrderRow) - 1;              // 40
constexpr size_t kExceptionKey = 36;                                  // warehouse, product, line key

// A handle of -1 means not open. The path is kept as long as there may be a table on disk to drop,
// even if opening it failed.
struct WorkTable {
    const char *name;
    int reclen;
    size_t keylen;
    int dups;
    int handle;
    std::string path;
};

// The table functions below pick their entry by position, so the order must stay. Only "topk" is
// created with dups set.
WorkTable g_tables[] = {
    {"toall", static_cast<int>(sizeof(AllocOrderRow)), kAllocKey, 0, -1, ""},
    {"tost", static_cast<int>(sizeof(SortGroupRow)), kGroupKey, 0, -1, ""},
    {"topk", static_cast<int>(sizeof(PickDetailRow)), kDetailKey, 1, -1, ""},
    {"toce", static_cast<int>(sizeof(ConfirmExceptionRow)), kExceptionKey, 0, -1, ""},
};

// WORKDD, under the company's directory unless absolute.
std::string work_directory()
{
    std::string dir = trimmed(GetSysKey("WORKDD", "00"));
    if (dir.empty() || dir[0] != '/') dir = std::string(Get_wdname()) + "/" + dir;
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir;
}

// Closes before dropping, and may be called on an entry that was never created or is already
// dropped. Clearing both fields makes a second call do nothing.
void drop(WorkTable &t)
{
    KeepStatus keep;
    if (t.handle >= 0) dbi_close(t.handle, 0);
    if (!t.path.empty()) dbi_drop(t.path.c_str(), 0, 0);
    t.handle = -1;
    t.path.clear();
}

// Dropping answers -1, creating answers the new handle or a negative value, and any other type
// answers the current handle, -1 when there is none.
int work_table(WorkTable &t, int type)
{
    if (type == PICK_WORK_DROP) {
        drop(t);
        return -1;
    }
    if (type != PICK_WORK_CREATE) return t.handle;
    // The entry's earlier table must go before its path is overwritten, since nothing else
    // remembers where it is.
    drop(t);
    t.path = work_directory() + t.name + std::to_string(uniqueno()) + ".t";
    {
        // A table of a dead run that had this process number.
        KeepStatus keep;
        dbi_drop(t.path.c_str(), 0, 0);
    }
    if (dbi_create(t.path.c_str(), t.dups, t.reclen, -1, 0, 0, static_cast<int>(t.keylen), 0, 0) < 0) {
        // Nothing was created, so the path is forgotten and a later drop has nothing to remove.
        t.path.clear();
        return -1;
    }
    t.handle = dbi_open(t.path.c_str(), DBI_MODE_UPDATE, 0, 1);
    return t.handle;
}

void reset_tables()
{
    for (WorkTable &t : g_tables) drop(t);
}

// Defined after g_tables so that the tables are constructed before reset_tables is handed over;
// initialisation within a source file follows the order of definition.
[[maybe_unused]] const int registered = RegisterRunState(reset_tables);

// The STALLCORD values: D the day number of the date, O the order number,
// P the priority (blank sorts last), each at its width.
// widths: of D, O and P; a missing letter takes blank_width.
std::string alloc_order_values(const char *priority, const char *order_no, const char *date, const size_t widths[3],
                               size_t blank_width)
{
    char letters[4] = "";
    {
        KeepStatus keep;
        const std::string value = trimmed(GetSysKey("STALLCORD", "01"));
        fieldtext::copy(letters, value.c_str());
    }
    std::string out;
    for (int i = 0; i < 3; ++i) {
        const char c = letters[i];
        const size_t width = c == 'D' ? widths[0] : c == 'O' ? widths[1] : c == 'P' ? widths[2] : blank_width;
        std::string v;
        if (c == 'D') {
            // No date, or one that datchk doesn't turn into a positive day, counts as day 0.
            const int day = date ? datchk(trimmed(date).c_str()) : 0;
            v = std::to_string(day > 0 ? day : 0);
        } else if (c == 'O') {
            v = order_no ? trimmed(order_no) : "";
        } else if (c == 'P') {
            // A missing or blank priority becomes the high character, meant to follow the letters
            // and digits given as priorities.
            v = priority && !trimmed(priority).empty() ? std::string(1, priority[0]) : std::string(HighChar(1));
        }
        out += padded(v.c_str(), width);
    }
    return out;
}

// The five sort values each at its letter's width, the warehouse and the
// product.
std::string group_key_text(const char *const values[5], const char *warehouse, const char *product,
                           const char *letters)
{
    std::string key;
    for (int i = 0; i < kSorts; ++i) {
        const char letter = letters && std::strlen(letters) > static_cast<size_t>(i) ? letters[i] : ' ';
        const int width = SortFieldWidth(letter);
        if (width > 0) key += padded(values[i], static_cast<size_t>(width));
    }
    return key + padded(warehouse, 2) + padded(product, 20);
}

}  // namespace

extern "C" {

int AllocOrderTable(int type) { return work_table(g_tables[0], type); }
int SortGroupTable(int type) { return work_table(g_tables[1], type); }
int PickDetailTable(int type) { return work_table(g_tables[2], type); }
int ConfirmExceptionTable(int type) { return work_table(g_tables[3], type); }

// Answers 1 when the row was written, and 0 when it was refused or the table isn't open;
// AllocOrderTable must have created it first. Each missing STALLCORD letter still takes 10 blanks,
// so the number always starts at offset 30.
int AllocOrderAdd(const char *number, const char *priority, const char *order_no, const char *date)
{
    const int handle = AllocOrderTable(PICK_WORK_CURRENT);
    if (handle < 0) return 0;
    static const size_t widths[3] = {10, 10, 10};
    const std::string text = alloc_order_values(priority, order_no, date, widths, 10) + padded(number, 10);
    AllocOrderRow row;
    // The text fills the 40 key bytes only; the row's last byte stays zero.
    std::memset(&row, 0, sizeof row);
    std::memcpy(&row, text.data(), kAllocKey);
    return AWriteRow(handle, row, 0) >= 0 ? 1 : 0;
}

// out needs 83 bytes, the padded key and its terminator.
char *SortGroupKey(char *out, const char *const values[5], const char *warehouse, const char *product,
                   const char *letters)
{
    const std::string key = group_key_text(values, warehouse, product, letters);
    fieldtext::copy(out, kGroupKey + 1, padded(key.c_str(), kGroupKey).c_str());
    return out;
}

// Starts with the same text as SortGroupKey before its padding, so detail rows sort by group
// first, then by the STALLCORD values and the line key. The blank width of 0 closes up missing
// letters: with "DP" the line key follows 9 characters after the product. out needs 116 bytes.
char *PickDetailKey(char *out, const char *const values[5], const char *warehouse, const char *product,
                    const char *priority, const char *order_no, const char *date, const char *line_key,
                    const char *letters)
{
    static const size_t widths[3] = {8, 10, 1};
    const std::string key = group_key_text(values, warehouse, product, letters) + alloc_order_values(priority, order_no, date, widths, 0) + padded(line_key, 14);
    fieldtext::copy(out, kDetailKey + 1, padded(key.c_str(), kDetailKey).c_str());
    return out;
}

// Gives the value of the sort at index, padded to its letter's width. A null record gives blanks,
// except that priority turns into the high character and the day into zeros. The result lives in
// one static buffer that the next call overwrites, so it must be copied before another is asked
// for.
const char *SortFieldValue(int index, const char *letters, const SlcustX *customer, const OpheadRec *header,
                           const OpdetRec *line, const StkbinRec *bin)
{
    static char value[21];
    const char letter = letters && index >= 0 && index < kSorts && std::strlen(letters) > static_cast<size_t>(index)
                            ? letters[index]
                            : ' ';
    std::string v;
    switch (letter) {
    case 'A': v = customer ? trimmed(customer->branch, 20) : ""; break;
    case 'B': v = customer ? trimmed(customer->route, 10) : ""; break;
    case 'C':
        // An order without a priority sorts after every priority given.
        v = customer && customer->priority[0] && customer->priority[0] != ' ' ? std::string(1, customer->priority[0])
                                                                              : std::string(HighChar(1));
        break;
    case 'D': v = header ? trimmed(header->territory, 6) : ""; break;
    case 'E': v = header ? trimmed(header->ind_class, 6) : ""; break;
    case 'F': v = header ? trimmed(header->region, 6) : ""; break;
    case 'G': {
        const int day = header ? datchk(trimmed(header->required_date, 8).c_str()) : 0;
        // Leading zeros make the text order match the day order: day 999 becomes "00000999" and
        // comes before "00001000".
        v = fieldtext::printed("%08d", day > 0 ? day : 0);
        break;
    }
    case 'H': v = line ? trimmed(line->transfer_order, 10) : ""; break;
    // The header's order number is preferred; the line's is used only when no header was passed.
    case 'I': v = header ? trimmed(header->order_no, 10) : line ? trimmed(line->order_no, 10) : ""; break;
    case 'J': v = bin ? trimmed(bin->anal_a, 10) : ""; break;
    case 'K': v = bin ? trimmed(bin->anal_b, 10) : ""; break;
    case 'L': v = bin ? trimmed(bin->anal_c, 10) : ""; break;
    case 'M': v = bin ? trimmed(bin->bin_number, 10) : ""; break;
    case 'N': v = line && line->pick_confirmed[0] ? std::string(1, line->pick_confirmed[0]) : ""; break;
    default: break;
    }
    fieldtext::copy(value, sizeof value, padded(v.c_str(), static_cast<size_t>(SortFieldWidth(letter))).c_str());
    return value;
}

// Copies each value out at once, as SortFieldValue reuses its buffer. The 21 bytes hold the widest
// value, 20 characters, and the terminator.
void SortFieldValues(const char *letters, const SlcustX *customer, const OpheadRec *header, const OpdetRec *line,
                     const StkbinRec *bin, char values[5][21])
{
    for (int i = 0; i < kSorts; ++i)
        fieldtext::copy(values[i], 21, SortFieldValue(i, letters, customer, header, line, bin));
}

void SortFieldCaptions(char out[5][79], const char *letters)
{
    // Indexed by letter from 'A', so the order must match the widths in SortFieldWidth and the
    // cases of SortFieldValue.
    static const char *const kCaptions[] = {"branch",        "route",     "priority",  "territory", "industrial_class",
                                            "region",        "date_required", "transfer_order", "sop_order",
                                            "bin_anala",     "bin_analb", "bin_analc", "bin",       "confirmed"};
    for (int i = 0; i < kSorts; ++i) {
        // The length is checked before the letter is read, so a short or null list gives empty
        // captions for the remaining places.
        const char letter = letters && std::strlen(letters) > static_cast<size_t>(i) ? letters[i] : ' ';
        const bool known = letter >= 'A' && letter <= 'N';
        fieldtext::copy(out[i], 79, known ? fmsg(kCaptions[letter - 'A'], static_cast<const char *>(nullptr)) : "");
    }
}

}
