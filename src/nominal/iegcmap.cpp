// Codes mapped through the patterns of a mapping group: in a source pattern
// '?' fits any character and hands it on to the target pattern, '!' fits any
// and hands nothing on; the fewer of them a fitting row needs, the better.
#include "iegcmap.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dbihdr.h"
#include "filea.h"
#include "fieldtext.h"
#include "gcrecs.h"
#include "nlrecs.h"
#include "runstate.h"
#include "syskeys.h"
#include "tables.h"

namespace {

using fieldtext::blank;

constexpr size_t kGroup = 4;
constexpr size_t kCode = 16;
constexpr int kWildcardLimit = 100;

struct Fit {
    bool fits = false;
    int wildcards = 0;
    std::string captured;
};

std::string right_trimmed(const char *text)
{
    std::string s(text);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Pattern "4?!0" fits code "4120": '4' and '0' match, '?' captures "1" and '!' drops "2", giving
// two wildcards. Comparison ends with the pattern, so code characters beyond it are not looked at.
Fit fit(const std::string &pattern, const std::string &code)
{
    Fit f;
    // At least one equal character or '?' is needed, so an empty pattern or one of '!' alone does
    // not fit an ordinary code.
    bool plain_match = false;
    for (size_t i = 0; i < pattern.size(); ++i) {
        // A code shorter than the pattern is read as if padded with blanks, so "AB?" fits "AB" and
        // captures a blank.
        char p = pattern[i], c = i < code.size() ? code[i] : ' ';
        if (p == ' ') return Fit{};
        if (p == c) {
            plain_match = true;
        } else if (p == '!') {
            ++f.wildcards;
        } else if (p == '?') {
            ++f.wildcards;
            f.captured += c;
            plain_match = true;
        } else {
            return Fit{};
        }
    }
    f.fits = plain_match;
    return f;
}

// The group's rows for the run, when GCMAPLIST asks for them to be held.
ReadOncePerRun<std::vector<GcmapdRec>> g_rows;
const int registered = RegisterRunState([] {
    g_rows.forget();
    g_rows.value.clear();
});

// The rows of the group (every row for an empty group) in key order.
void read_group_rows(int handle, const std::string &group, std::vector<GcmapdRec> *rows)
{
    char key[DBI_KEY_SIZE + 1];
    GcmapdRecKey1(key, group.c_str(), "");
    GcmapdRec row;
    // The first read positions at or after the group's key and later reads step on from there. Any
    // negative result ends the loop; the group test below ends it at the next group's first row.
    for (int found = NlReadAtOrAfter(handle, key, &row, sizeof row); found >= 0;
         found = dbi_read(handle, DBI_READ_N, key, 1, 0, &row, sizeof row)) {
        if (!group.empty() && std::strncmp(row.map_group, group.c_str(), kGroup) != 0) break;
        rows->push_back(row);
    }
}

// Without GCMAPLIST the group is read from the file on each call; with it, the whole table is held
// in g_rows and filtered here. Either way the caller gets its own copies.
std::vector<GcmapdRec> group_rows(int handle, const std::string &group)
{
    std::vector<GcmapdRec> rows;
    if (!IsSysKeyYes("GCMAPLIST", "00")) {
        read_group_rows(handle, group, &rows);
        return rows;
    }
    const std::vector<GcmapdRec> &all =
        *g_rows.get([handle](std::vector<GcmapdRec> *v) { read_group_rows(handle, "", v); });
    for (const GcmapdRec &r : all)
        if (std::strncmp(r.map_group, group.c_str(), kGroup) == 0) rows.push_back(r);
    return rows;
}

// Captured characters fill the '?' places from left to right: "9?0?" with "12" becomes "9102". A
// '?' left over when they run out stays as it is.
std::string filled_target(const char *target, const std::string &captured)
{
    std::string out(target);
    size_t next = 0;
    for (size_t i = 0; i < out.size() && i < kCode && next < captured.size(); ++i)
        if (out[i] == '?') out[i] = captured[next++];
    return out;
}

const IeMappingKindEntry kMappingKinds[] = {
    {'C', "IEPostingCodeMapping"}, {'P', "IEPeriodMapping"}, {'E', "IEExpenseMapping"}};

}  // namespace

extern "C" {

// Either the letter or the name is enough to find a kind, and both are then filled in. If neither
// matches, entry is left unchanged.
int IeMappingKind(IeMappingKindEntry *entry)
{
    for (const IeMappingKindEntry &kind : kMappingKinds)
        if (entry->letter == kind.letter || std::strcmp(entry->name, kind.name) == 0) {
            *entry = kind;
            return 1;
        }
    return 0;
}

int IeMappingKindOf(const char *text)
{
    IeMappingKindEntry entry{};
    std::string t(text ? text : "");
    if (t.size() == 1) entry.letter = t[0];
    else fieldtext::copy(entry.name, t.c_str());
    return IeMappingKind(&entry);
}

// Only -2 from the first read leads to the second; other negative results go straight back to the
// caller.
int NlReadAtOrAfter(int handle, char *key, void *row, int length)
{
    int found = dbi_read(handle, DBI_READ_D, key, 1, 0, row, length);
    return found == -2 ? dbi_read(handle, DBI_READ_N, key, 1, 0, row, length) : found;
}

// The returned pointer lies inside result and lives as long as it does. code_record must be a
// whole NlmastRec, because its flag is read when no row fits. A header that cannot be read leaves
// result zeroed.
const char *IeMapGroupCode(int header_handle, int detail_handle, const char *group_record,
                           const char *code_record, IeGroupMapResult *result)
{
    std::memset(result, 0, sizeof *result);
    std::string group(group_record, strnlen(group_record, kGroup));
    GcmaphRec header;
    char key[DBI_KEY_SIZE + 1];
    GcmaphRecKey1(key, group.c_str());
    if (dbi_read(header_handle, DBI_READ_D, key, 1, 0, &header, sizeof header) < 0) return result->code;
    group = key;
    std::string code(code_record, strnlen(code_record, kCode));
    const GcmapdRec *winner = nullptr;
    Fit best;
    std::vector<GcmapdRec> rows = group_rows(detail_handle, group);
    for (const GcmapdRec &row : rows) {
        Fit f = fit(right_trimmed(row.source_pattern), code);
        // The strict comparison lets the earlier row in key order win when two rows need equally
        // many wildcards.
        if (f.fits && f.wildcards < kWildcardLimit && (!winner || f.wildcards < best.wildcards)) {
            winner = &row;
            best = f;
        }
    }
    if (winner) {
        fieldtext::copy(result->code, filled_target(winner->target_pattern, best.captured).c_str());
        fieldtext::copy(result->field_1, winner->field_1);
        fieldtext::copy(result->field_2, winner->field_2);
        fieldtext::copy(result->field_3, winner->field_3);
        fieldtext::copy(result->field_4, winner->field_4);
        fieldtext::copy(result->field_5, winner->field_5);
        fieldtext::copy(result->field_6, winner->field_6);
    } else {
        // The posting code's type letter is its first flag.
        const auto *account = reinterpret_cast<const NlmastRec *>(code_record);
        bool type_b = std::toupper((unsigned char)account->flag_1[0]) == 'B';
        fieldtext::copy(result->code, type_b ? header.fallback_account : header.default_code);
    }
    // These defaults also fill fields that a winning row left blank, not just those of a code
    // without one.
    if (blank(result->field_2)) fieldtext::copy(result->field_2, header.default_field_23);
    if (blank(result->field_3)) fieldtext::copy(result->field_3, header.default_field_23);
    if (blank(result->field_4)) fieldtext::copy(result->field_4, header.default_field_4);
    return result->code;
}

// The run's list of mapping rows as a function: created, read at or after a
// key (filled from "gcmapd.m" on first use), destroyed.
const char *IeGroupMapList(int mode, const char *key)
{
    // Each call clears and reuses this row, so an earlier result is lost; an all-zero row means
    // nothing was found.
    static GcmapdRec row;
    std::memset(&row, 0, sizeof row);
    if (mode == 1 || mode == 3) {
        g_rows.forget();
        g_rows.value.clear();
        return (const char *)&row;
    }
    if (mode != 2) return (const char *)&row;
    const std::vector<GcmapdRec> &all = *g_rows.get(
        [](std::vector<GcmapdRec> *v) { read_group_rows(FileHandle(TABLE_GCMAPD, 4), "", v); });
    char wanted[kGroup + kCode + 1];
    std::snprintf(wanted, sizeof wanted, "%-20.20s", key ? key : "");
    for (const GcmapdRec &r : all) {
        char at[kGroup + kCode + 1];
        std::snprintf(at, sizeof at, "%-4.4s%-16.16s", r.map_group, r.source_pattern);
        // Both keys are padded to four plus sixteen characters, so they compare position by
        // position. The first hit is the nearest row because the rows are held in key order.
        if (std::strcmp(at, wanted) >= 0) {
            row = r;
            break;
        }
    }
    return (const char *)&row;
}

}  // extern "C"
