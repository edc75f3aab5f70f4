// Cancelling a purchase-order line and removing what hangs on it.
#include "pcpocancel.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "dbihdr.h"
#include "defs.h"
#include "ectrade.h"
#include "filea.h"
#include "korel.h"
#include "ponl.h"
#include "ponlcom.h"
#include "ponlvar.h"
#include "predicates.h"
#include "purchase.h"
#include "syskeys.h"

namespace {

// Copies 14 bytes starting at order_no: the ten of the order number and the four stored right
// after it, so it depends on the record's field order. The line's companions are found by this
// key.
std::string line_key(const PodetRec *line)
{
    char key[15];
    std::memcpy(key, line->order_no, 14);
    key[14] = '\0';
    return key;
}

bool text_blank(const char *text)
{
    for (; *text; ++text)
        if (*text != ' ') return false;
    return true;
}

std::string trimmed(std::string text)
{
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// Erases the line's price row, waiting for another user's lock. The row's
// commitment marker (byte 19) is handed back; "" when there was no row.
int erase_price_row(const std::string &key, std::string *marker)
{
    // Cleared first, so a failed open or a missing row leaves no marker from before.
    marker->clear();
    std::string path = evalpath(GetSysKey("POFILESDD", "00"), "podetc.m");
    int h = -1;
    if (AOpen(path.c_str(), nullptr, DBI_MODE_UPDATE, 0, &h, 1, 0) < 0 || h < 0) return -1;
    PodetcRec row;
    int status;
    // Only LOCKED goes round again; success, a missing row and any other failure all leave the
    // loop.
    for (int attempt = 0;; ++attempt) {
        char k[FILE_KEY_LEN + 1];
        std::snprintf(k, sizeof k, "%s", key.c_str());
        std::memset(&row, 0, sizeof row);
        status = ARead(h, DBI_READ_D, k, 1, 1, &row, sizeof row);
        if (status != LOCKED) break;
        PoLockedRowWait(attempt, "b2b_locked", key.c_str(), "");
    }
    if (status >= 0) {
        // Taken before the erase; strnlen stops at the row's end should the text have no
        // terminator.
        const char *bytes = reinterpret_cast<const char *>(&row);
        *marker = trimmed(std::string(bytes + 19, strnlen(bytes + 19, sizeof row - 19)));
        // AErase is given no key: it takes the row this handle has just read.
        status = AErase(h);
    } else if (status == MISSING) {
        // A line without a price row is no failure.
        status = NOERROR;
    }
    dbi_close(h, 0);
    // Set after the close, so that the caller finds the status of the read or erase, not of the
    // close.
    Seterrcode(status);
    return status < 0 ? -1 : 0;
}

// The price row and, under commitment accounting, the order's commitments.
int remove_price_row_and_commitments(const PodetRec *line)
{
    const std::string key = line_key(line);
    const bool committing = PoCommitmentMode() != 0;
    const bool by_order = IsDa0585Installed() &&
                          trimmed(GetSysKey("POCOMMST", "00")) == "PORDER" &&
                          PoCommitmentMode() == 6;
    std::string marker;
    if (erase_price_row(key, &marker) < 0) return -1;
    PoheadRec header;
    std::memset(&header, 0, sizeof header);
    char k[FILE_KEY_LEN + 1];
    std::snprintf(k, sizeof k, "%-10.10s", key.c_str());
    FileRead(48, 1, 'D', 1, k, 0, &header, 0);
    // Mode 6 with DA0585 and PORDER deletes the commitments even without a marker; any other
    // non-zero mode does so only when the price row carried one, and mode 0 not at all.
    if ((committing && !marker.empty()) || by_order) PoDeleteOrderCommitments(&header, line, 0);
    return 0;
}

}  // namespace

extern "C" {

void PoClearCancelledLine(PodetRec *line)
{
    line->line_type[0] = 'D';
    line->line_type[1] = '\0';
    // qty_ordered is not in the list: PoCancelLine still passes it to PbUpdateOrderBudget after
    // the clear.
    double *amounts[] = {
        &line->qty_outstanding, &line->qty_received,   &line->quantity,        &line->base_price,
        &line->amount_1,        &line->amount_2,       &line->order_price,     &line->amount_3,
        &line->amount_4,        &line->amount_5,       &line->amount_6,        &line->qty_outstand_ou,
        &line->qty_ordered_ou,  &line->qty_3,          &line->qty_4,           &line->base_price_ou,
        &line->order_price_ou,  &line->disc_pct_copy,  &line->price_su_copy,   &line->price_ou_copy_1,
        &line->price_ou_copy_2, &line->price_ou_copy_3, &line->disc_pct_copy_2, &line->amount_11,
        &line->amount_12};
    for (double *amount : amounts) *amount = 0.0;
    std::snprintf(line->flag_6, sizeof line->flag_6, " ");
    line->stock_code[0] = '\0';
    line->order_unit_2[0] = '\0';
    std::snprintf(line->unit_operator_2, sizeof line->unit_operator_2, "*");
    // With the operator "*" a factor of 1 converts a quantity to itself.
    line->unit_factor_3 = 1.0;
    line->due_date[0] = '\0';
    line->trans_code_1[0] = '\0';
    line->trans_code_2[0] = '\0';
    line->trans_code_3[0] = '\0';
}

int PoCancelLine(int unused, PodetRec *line)
{
    (void)unused;
    // Comes first, so the helpers that are given the line rather than its key see it already
    // cleared; the order number and line number stay as they were.
    PoClearCancelledLine(line);
    const std::string key = line_key(line);

    // The value is now 0, so is its non-recoverable VAT: only the code is due.
    if (IsDa0361WithDa0370() && text_blank(line->vat_code))
        std::snprintf(line->vat_code, sizeof line->vat_code, "%-3.3s", GetSysKey("POVATCODE", "00"));

    if (IsDa0403Or0533Or0534() && PoDeleteLineHistory(line) < 0) return -1;
    if (B2bLinkExists(key.c_str(), 2)) B2bLinkDelete(key.c_str(), 2);
    if (OpXrefExists(OpFilesDir(), 2, key.c_str())) OpXrefDelete(OpFilesDir(), key.c_str(), 2);
    if (IsEcTradeInUse()) EcDeleteExtRecord(key.c_str(), EC_PO_LINE, -1, 0, "");
    if (IsSysKeyYes("MR_INSTAL", "00"))
        MrpTextDelete(GetSysKey("MRFILESDD", "00"), key.c_str(), "P");
    PoNlDeleteLineCodes(key.c_str(), 'O', 0, nullptr);
    // Without DA0269 neither the price row nor the commitments are touched. A failure here skips
    // the budget update, while the removals above stay in place until the caller's transaction is
    // undone.
    if (IsDaSwitchOn("DA0269", 0) && remove_price_row_and_commitments(line) < 0) return -1;
    if (IsDa0552Installed()) PbUpdateOrderBudget("P", line, line->qty_ordered, 1);
    return 0;
}

}  // extern "C"
