// The audit row of a nominal master, the segment of the nominal code that
// carries the department, and the row selections of the cost-centre browse.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "codestruct.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "korel.h"
#include "korprint.h"
#include "nlmastaudit.h"
#include "runstate.h"
#include "sorders_services.h"
#include "syskeys.h"
#include "typedrow.h"

namespace {

// The audit row begins with the master row up to its own columns.
constexpr size_t kMasterCopied = offsetof(NlamastRec, audit_type);
// Keeps the memcpy in build_audit_row from reading past the end of the master row.
static_assert(kMasterCopied <= sizeof(NlmastRec), "the audit row repeats the master's leading bytes");
// The master's one-character field after its last amount, and that amount:
// past the named columns of the master row, copied as they stand.
constexpr size_t kMasterLastFlag = 1176;
// An eight-byte double here means the master row must have at least 1184 + 8 = 1192 bytes, which
// the assertion below checks.
constexpr size_t kMasterLastAmount = 1184;
static_assert(sizeof(NlmastRec) >= kMasterLastAmount + sizeof(double), "master row too short");

using fieldtext::trimmed;

void build_audit_row(NlamastRec *row, const NlmastRec *master, const char *audit_type)
{
    std::memset(row, 0, sizeof *row);
    std::memcpy(row, master, kMasterCopied);
    row->audit_type[0] = audit_type ? audit_type[0] : '\0';
    gettime();
    fieldtext::copy(row->audit_date, Getsysdate());
    fieldtext::copy(row->audit_time, Getsystime());
    fieldtext::copy(row->audit_user, ch_getuser());
    const char *raw = (const char *)master;
    row->last_flag[0] = raw[kMasterLastFlag];
    // Copied as bytes, since the amount is reached through a raw offset and not through a typed
    // member.
    std::memcpy(&row->last_amount, raw + kMasterLastAmount, sizeof row->last_amount);
}

void print_audit_row(const NlamastRec *row, const char *post_type, const char *audit_type)
{
    // setapp changes the application context, so it is saved here and put back by restapp; a
    // return added in between would have to restore it too.
    char saved[APPCTX_SIZE];
    saveapp(saved);
    setapp("nl", "account_audit", 0);
    printlog(getprog(), ": nominal master audit printed");
    char post[2] = {post_type && post_type[0] ? post_type[0] : ' ', '\0'};
    std::string account(row->post_code);
    sysopen();
    useprint("aud_form", 0);
    printfld("details", "account", account.c_str(), "audit_type", audit_type ? audit_type : "",
             "post_type", post);
    endprint("aud_form");
    sysclose();
    restapp(saved);
}

// Holds the setting after its first reading until the run state is forgotten, so a changed
// PODEPTCODE is not seen before then.
ReadOncePerRun<int> g_department_segment;
const int registered = RegisterRunState([] { g_department_segment.forget(); });

// Turns the setting's 1 to 3 into an index from 0: "2" gives 1, while blank, "2a" and "4" give -1.
int read_department_segment()
{
    std::string value = trimmed(GetSysKeyText("PODEPTCODE"));
    if (value.empty()) return -1;
    char *end = nullptr;
    long n = std::strtol(value.c_str(), &end, 10);
    if (*end != '\0') return -1;
    return n >= 1 && n <= 3 ? (int)n - 1 : -1;
}

// Shared by the selections below; NlCostCentreSelectionSet has to fill it before rows are tested.
NlCostCentreSelection g_selection;

bool starts_with_compare(const char *code)
{
    if (trimmed(g_selection.compare).empty()) return true;
    size_t first = (size_t)(g_selection.segments[0] > 0 ? g_selection.segments[0] : 0);
    // Compares only the first segment: with a width of 4, "1200-10" matches "1200-20". A width of
    // 0 compares nothing and matches every code.
    return std::strncmp(code, g_selection.compare, first) == 0;
}

int structure_answer(const char *code)
{
    char work[17];
    fieldtext::copy(work, trimmed(code).c_str());
    return FormatCodeByStructure(work, g_selection.segments);
}

}  // namespace

extern "C" {

// Prints before it writes, so the printed copy does not prove that the row was stored; the return
// value does, 0 for stored and -1 for not.
int NlWriteMasterAudit(int audit_handle, const NlmastRec *master_rec, int print_flag,
                       const char *post_type, const char *audit_type)
{
    NlamastRec row;
    build_audit_row(&row, master_rec, audit_type);
    if (print_flag == NL_AUDIT_PRINT) print_audit_row(&row, post_type, audit_type);
    return AWriteRow(audit_handle, row, 1) >= 0 ? 0 : -1;
}

int PoDepartmentSegment(void)
{
    return *g_department_segment.get([](int *value) { *value = read_department_segment(); });
}

void NlCostCentreSelectionSet(char mode, char second, const char *compare, const int *segments)
{
    g_selection = NlCostCentreSelection{};
    g_selection.mode = mode;
    g_selection.second = second;
    fieldtext::copy(g_selection.compare, compare);
    // Reads five widths from the caller's array; a null array leaves those of the fresh selection.
    for (int i = 0; i < 5 && segments; ++i) g_selection.segments[i] = segments[i];
}

// Outside mode 'D' the first-segment match alone decides. In mode 'D' the structure answer must
// also be 0, and with second 'C' the row must have auto_create set to Y in either case.
int NlCostCentreDetailSelect(const NlcostRec *row)
{
    if (!starts_with_compare(row->cost_centre)) return 0;
    if (g_selection.mode != 'D') return 1;
    g_selection.last_answer = structure_answer(row->cost_centre);
    if (g_selection.last_answer != 0) return 0;
    if (g_selection.second == 'C') return std::toupper((unsigned char)row->auto_create[0]) == 'Y';
    return 1;
}

int NlCostCentreHeaderSelect(const char *code)
{
    g_selection.last_answer = structure_answer(code);
    // A header needs answer 1 where a detail row needs 0, but only when the structure has a second
    // segment.
    if (g_selection.segments[1] > 0 && g_selection.last_answer != 1) return 0;
    // The reverse of the detail test: a code whose first segment matches the compare text is left
    // out here.
    if (!trimmed(g_selection.compare).empty() && starts_with_compare(code)) return 0;
    return 1;
}

}  // extern "C"
