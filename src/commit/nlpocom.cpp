// A requisition's splits posted as plain commitment lines into the purchase
// commitment file ("nlpocom.m") and its vote-ledger copy: one line per
// split, positive when the requisition is committed, negative when it is
// reversed (the committed lines stay). One requisition in one transaction.
#include <cstdio>
#include <cstring>
#include <string>

#include "commitrows.h"
#include "company.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "keyformats.h"
#include "korel.h"
#include "nlcohis.h"
#include "nlrecs.h"
#include "scopes.h"
#include "syskeys.h"
#include "tables.h"
#include "vatrecs.h"
#include "typedrow.h"

namespace {

using fieldtext::printed;
using namespace commitrows;

// Turns a requisition into commitment lines, working downwards: PoPostRequisitionCommitments opens
// the files and runs post_lines as one unit, post_lines walks the requisition's lines,
// PoPostRequisitionLineSplits walks the splits of a line, and NlpocomWriteSplit writes the row and
// its vote-ledger copy. A failure at any level comes back up as a negative result or false and
// stops the walk. The sign and both handles travel down unchanged.
constexpr int kLineSlot = 3, kSplitSlot = 3, kPostSlot = 2;

struct Posting {
    const CommitDocument &requisition;
    // A flag, not a factor: zero writes negative amounts, anything else positive ones, so -1 would
    // not reverse.
    int sign;
    int handle, vl_handle;
};

std::string line_key(const std::string &code, const char *requisition, const char *line, int sequence)
{
    return printed("%-16.16s%-10.10s%-4.4s%6d", code.c_str(), requisition, line, sequence);
}

// A miss is the normal way for a search to end, so the status it sets is kept from the caller. A
// read that fails for another reason also counts as not on file.
bool on_file(int handle, const std::string &key)
{
    char k[DBI_KEY_SIZE];
    std::snprintf(k, sizeof k, "%s", key.c_str());
    NlpocomRec row;
    KeepStatus keep;
    return AReadRow(handle, DBI_READ_D, k, 1, 0, row) >= 0;
}

// The first sequence from `from` on whose key is not on file: gaps are filled first.
int free_sequence(int handle, const std::string &code, const char *requisition, const char *line, int from)
{
    int n = from;
    while (on_file(handle, line_key(code, requisition, line, n))) ++n;
    return n;
}

bool write_line(const Posting &p, const PoreqdRec &line, const PonlcodeRec &split, const std::string &code, int handle,
                int from, int &sequence)
{
    // A split of 250 committed under sequence 1 and then reversed gets a second row, sequence 2
    // with -250; the first is not touched.
    sequence = free_sequence(handle, code, p.requisition.number, line.line_no, from);
    NlpocomRec row;
    std::memset(&row, 0, sizeof row);
    NlpocomKeyParts key{};
    NlpocomKeySplit(line_key(code, p.requisition.number, line.line_no, sequence).c_str(), &key);
    std::memcpy(row.post_code, key.part1, sizeof row.post_code);
    std::memcpy(row.requisition, key.part2, sizeof row.requisition);
    std::memcpy(row.req_line, key.part3, sizeof row.req_line);
    std::memcpy(row.sequence, key.part4, 6);
    // Order number and code are padded together as one 26-character text and then cut at 10, which
    // gives both fields their full width.
    const std::string second = printed("%-10.10s%-16.16s", p.requisition.order_no, code.c_str());
    std::memcpy(row.order_no, second.data(), 10);
    fieldtext::copy(row.order_code, second.c_str() + 10);
    // The day set by PoStampRequisitionHeader wins, so stamping has to come before posting; an
    // unstamped requisition gets today's date.
    row.req_date = p.requisition.stamped_day ? p.requisition.stamped_day : rt_today();
    fieldtext::copy(row.commit_type, "C");
    fieldtext::pad(row.blank_1, "");
    fieldtext::pad(row.blank_2, "");
    fieldtext::pad(row.year_flag, p.requisition.year_flag);
    fieldtext::pad(row.blank_3, "");
    fieldtext::pad(row.description, line.desc_2);
    fieldtext::copy(row.currency, p.requisition.currency);
    const double sign = p.sign ? 1 : -1;
    row.second_amount = sign * split.base_value;
    row.amount = sign * split.value;
    return AWriteRow(handle, row, 1) >= 0;
}

// Finds its place from the requisition number on each call and keeps nothing between calls, so a
// repeated run begins at the first line again.
bool post_lines(const Posting &p)
{
    const std::string requisition = printed("%-10.10s", p.requisition.number);
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", requisition.c_str());
    FileFindKey(TABLE_POREQD, kLineSlot, 'D', 1, key);
    PoreqdRec line;
    for (;;) {
        std::memset(&line, 0, sizeof line);
        SelectExtensions(TABLE_POREQD, -1);
        if (!FileReadRow(TABLE_POREQD, kLineSlot, 'N', 1, key, 0, line) ||
            std::strncmp(line.req_no, requisition.c_str(), 10) != 0)
            break;
        if (line.line_kind[0] != 'P' && line.line_kind[0] != 'S') continue;
        if (PoPostRequisitionLineSplits(&p.requisition, &line, p.handle, p.sign, p.vl_handle) < 0) return false;
    }
    return true;
}

// A negative handle means that no copy is written; NlpocomWriteSplit tests for it.
int open_vote_ledger_lines()
{
    if (!IsSysKeyYes("VL_INSTAL", "00")) return -1;
    const std::string path = evalpath(GetSysKey("VLFILESDD", "00"), "nlpocom.m");
    return dbi_open(path.c_str(), DBI_MODE_UPDATE, 0, 1);
}

// With POPLMULTI set, the handle is opened for the requisition's company and must be closed after
// use; otherwise it is the shared one, which stays open.
int open_lines(const CommitDocument &requisition)
{
    if (!IsSysKeyYes("POPLMULTI", "00")) return FileHandle(TABLE_NLPOCOM, kPostSlot);
    int handle = -1;
    AOpenCompany(requisition.company, nullptr, "nlpocom.m", DBI_MODE_UPDATE, &handle, 0, 0);
    return handle;
}

}  // namespace

extern "C" {

void PoStampRequisitionHeader(CommitDocument *requisition, const char *user)
{
    gettime();
    requisition->stamped_day = rt_today();
    fieldtext::copy(requisition->stamped_by, user ? user : "");
}

int NlpocomWriteSplit(const CommitDocument *requisition, const PoreqdRec *line_row, int handle, int sign,
                      const PonlcodeRec *split_row, int vl_handle)
{
    const Posting p{*requisition, sign, handle, vl_handle};
    const PoreqdRec &line = *line_row;
    const PonlcodeRec &split = *split_row;
    const std::string code = printed("%-16.16s", split.post_code);
    int sequence = 0;
    if (!write_line(p, line, split, code, p.handle, 1, sequence)) return -1;
    if (p.vl_handle < 0) return 0;
    // The copy's search starts past the main line's sequence.
    int copied = 0;
    // If the main row took sequence 3, the copy looks for a free one from 4 on, under the mapped
    // code. It can therefore end up higher than the main row's, but not equal to it.
    return write_line(p, line, split, printed("%-16.16s", VlMapCode(code.c_str())), p.vl_handle, sequence + 1, copied)
               ? 0
               : -1;
}

int PoPostRequisitionLineSplits(const CommitDocument *requisition, const PoreqdRec *line, int handle, int sign,
                                int vl_handle)
{
    // The "R" in front selects requisition splits; number and line are padded to 10 and 4 so that
    // the prefix fits exactly one line.
    const std::string prefix = printed("R%-10.10s%-4.4s", line->req_no, line->line_no);
    for (const SplitRow &s : SplitsOf(prefix, kSplitSlot))
        if (NlpocomWriteSplit(requisition, line, handle, sign, &s.row, vl_handle) < 0) return -1;
    return 0;
}

int PoPostRequisitionCommitments(const CommitDocument *requisition, int sign)
{
    if (!requisition) return 0;
    const int handle = open_lines(*requisition);
    if (handle < 0) return -1;
    const int vl_handle = open_vote_ledger_lines();
    const Posting p{*requisition, sign, handle, vl_handle};
    const bool ok = RunWholeOrWait([&] { return post_lines(p); }, WaitAfterHeldRow);
    // Set before the files are closed, so that closing does not replace the status the posting
    // left.
    KeepStatus keep;
    if (vl_handle >= 0) dbi_close(vl_handle, 0);
    // Comparing with the shared handle shows whether open_lines opened a company file; only such a
    // handle is closed here.
    if (handle != FileHandle(TABLE_NLPOCOM, kPostSlot)) dbi_close(handle, 0);
    return ok ? 0 : -1;
}

}  // extern "C"
