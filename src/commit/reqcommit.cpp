// The commitments of a whole requisition: each product or service line
// raises its entries, either the requisition's own or those of the order
// line it becomes; the order lines are numbered as order creation numbers
// them (comment lines too, save those of code "dr"). One requisition in
// one transaction.
#include <cstdio>
#include <cstring>
#include <string>

#include "commitrows.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "nlcohis.h"
#include "scopes.h"
#include "tables.h"
#include "vatrecs.h"
#include "typedrow.h"

namespace {

using fieldtext::printed;
using namespace commitrows;

constexpr int kLineSlot = 3;

bool raises_commitment(const PoreqdRec &line) { return line.line_kind[0] == 'P' || line.line_kind[0] == 'S'; }

// Lines that become order lines: products, services and comments other than "dr".
bool becomes_order_line(const PoreqdRec &line)
{
    return raises_commitment(line) || (line.line_kind[0] == 'C' && fieldtext::trimmed(line.line_code) != "dr");
}

CommitLine commit_line_of(const PoreqdRec &row)
{
    CommitLine line{};
    line.kind = 'R';
    PoreqdRecKey1(line.document, row.req_no, row.line_no);
    fieldtext::copy(line.description, row.desc_2);
    line.rate_decimals = 6;
    return line;
}

bool commit_lines(char entry_kind, const CommitDocument &header, int first_order_line, int c_handle, int vl_handle,
                  int g_handle, int releasing)
{
    const std::string requisition = printed("%-10.10s", header.number);
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", requisition.c_str());
    FileFindKey(TABLE_POREQD, kLineSlot, 'D', 1, key);
    int order_line_no = first_order_line;
    PoreqdRec row;
    for (;;) {
        SelectExtensions(TABLE_POREQD, -1);
        std::memset(&row, 0, sizeof row);
        if (!FileReadRow(TABLE_POREQD, kLineSlot, 'N', 1, key, 0, row) ||
            std::strncmp(row.req_no, requisition.c_str(), 10) != 0)
            break;
        const int number = order_line_no;
        if (entry_kind == 'O' && becomes_order_line(row)) ++order_line_no;
        if (!raises_commitment(row)) continue;
        const CommitLine line = commit_line_of(row);
        char last_key[NLCOHIS_KEY_LEN + 1] = "";
        if (PoWriteLineCommitments(entry_kind, &header, &line, nullptr, number, "", c_handle, vl_handle, g_handle,
                                   releasing, last_key, nullptr, nullptr) < 0)
            return false;
        // The line's writes moved the handle: read on from this line.
        PoreqdRecKey1(key, row.req_no, row.line_no);
        SelectExtensions(TABLE_POREQD, -1);
        FileReadRow(TABLE_POREQD, kLineSlot, 'D', 1, key, 0, row);
    }
    return true;
}

}  // namespace

extern "C" {

int PoCommitRequisitionLines(char entry_kind, const CommitDocument *header, int first_order_line, int c_handle,
                             int vl_handle, int g_handle, int releasing)
{
    if (!header) return 0;
    return commit_lines(entry_kind, *header, first_order_line, c_handle, vl_handle, g_handle, releasing) ? 0 : -1;
}

int PoCommitRequisition(char entry_kind, const CommitDocument *requisition, int first_order_line, int releasing)
{
    if (!requisition) return 0;
    int c = -1, vl = -1, g = -1;
    PoOpenCommitmentFiles(requisition, &c, &vl, &g);
    const bool ok = RunWholeOrWait(
        [&] { return commit_lines(entry_kind, *requisition, first_order_line, c, vl, g, releasing); },
        WaitAfterHeldRow);
    PoCloseCommitmentFiles(c, vl, g);
    return ok ? 0 : -1;
}

}  // extern "C"
