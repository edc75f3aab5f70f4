// Stock transfer documents: each transfer line with its product, quantity
// and unit, and under it the bins and batches of the movements it made.
// Quantities are printed in the item's own decimals, so a fraction moved is
// never shown rounded to a whole unit.
#include "sttrnprt.h"

#include <cstring>
#include <string>

#include "fieldtext.h"
#include "freestock.h"
#include "filea.h"
#include "korprint.h"
#include "scopes.h"
#include "strecs.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"

namespace {

// Slot for the history and transfer-line walks; the stock read made inside the transfer walk takes
// the slot after it.
constexpr int kSlot = 3;

// The quantity in the item's unit's decimals.
std::string quantity_text(const StockRec &stock, double quantity)
{
    // The text is stripped and then padded on the right to 12 columns: "7.5" comes out followed by
    // nine blanks, while a longer text is not cut.
    char text[OP_QTY_TEXT];
    OpQtyText(text, &stock, quantity);
    return fieldtext::printed("%-12s", fieldtext::stripped(text).c_str());
}

// The movements of a transfer line are filed under its number with an 'I'
// in place of its first character.
std::string history_reference(const AtsttrnRec &row)
{
    // "T000012" becomes "I000012". An empty number stays empty, so the first character is replaced
    // only when there is one.
    std::string reference = fieldtext::trimmed(row.tran_no, sizeof row.tran_no);
    if (!reference.empty()) reference[0] = 'I';
    return reference;
}

// Walks the history rows under one reference in order of key 2 and hands each to the callback,
// which returns true to go on and false to stop.
template <class Each>
void each_history(const std::string &reference, Each each)
{
    KeepStatus keep;
    char key[FILE_KEY_LEN + 1];
    StkhstRecKey2(key, reference.c_str());
    // Copied before the first read, because key is passed to every read and compared again
    // afterwards. The walk ends at the first row whose key no longer begins with this text.
    const std::string wanted = key;
    StkhstRec row;
    int read = FileReadRow(TABLE_STKHST, kSlot, 'D', 2, key, 0, row);
    if (!read) read = FileReadRow(TABLE_STKHST, kSlot, 'N', 2, key, 0, row);
    for (; read && std::strncmp(key, wanted.c_str(), wanted.size()) == 0;
         read = FileReadRow(TABLE_STKHST, kSlot, 'N', 2, key, 0, row))
        if (!each(row)) return;
}

}  // namespace

extern "C" {

// An empty or null second argument makes any history row under the first reference enough;
// otherwise a row must carry that text in bin_received. The walk stops at the first match.
int StHistoryHasReference(const char *history_reference, const char *reference)
{
    const std::string further = fieldtext::trimmed(reference ? reference : "");
    bool found = false;
    each_history(fieldtext::trimmed(history_reference ? history_reference : ""), [&](const StkhstRec &row) {
        found = further.empty() || fieldtext::trimmed(row.bin_received, sizeof row.bin_received) == further;
        return !found;
    });
    return found ? 1 : 0;
}

void StPrintMovementDetail(const AtsttrnRec *row, const StockRec *stock)
{
    const std::string product = fieldtext::trimmed(row->product, 20);
    each_history(history_reference(*row), [&](const StkhstRec &h) {
        // Returning true passes over a row of another product; false would end the walk and lose
        // the rows after it.
        if (fieldtext::trimmed(h.product, sizeof h.product) != product) return true;
        const std::string bin = fieldtext::trimmed(h.bin_issued, sizeof h.bin_issued);
        const std::string batch = fieldtext::trimmed(h.batch, sizeof h.batch);
        // The sign is turned for printing: a history quantity of -2.5 shows as 2.5.
        const std::string quantity = quantity_text(*stock, -h.quantity);
        printfld("movement_detail", "bin_number", bin.c_str(), "batch_number", batch.c_str(), "movement_qty",
                 quantity.c_str());
        return true;
    });
}

void StPrintTransferDetail(int channel, const char *transfer_key, const char *warehouse, const char *reference)
{
    const std::string message = fieldtext::printed("%.30s", GetSysKey("BSTRANMESS", "00"));
    const std::string further = fieldtext::trimmed(reference ? reference : "");
    KeepStatus keep;
    char key[FILE_KEY_LEN + 1];
    AtsttrnRecKey1(key, transfer_key, "", "");
    const std::string wanted = fieldtext::trimmed(transfer_key ? transfer_key : "");
    // Padding to 15 characters keeps one document from running into another: "T12" followed by
    // blanks does not match "T123".
    const std::string prefix = fieldtext::printed("%-15.15s", wanted.c_str());
    AtsttrnRec row;
    int read = FileReadRow(TABLE_ATSTTRN, kSlot, 'D', 1, key, 0, row);
    if (!read) read = FileReadRow(TABLE_ATSTTRN, kSlot, 'N', 1, key, 0, row);
    for (; read && std::strncmp(key, prefix.c_str(), prefix.size()) == 0;
         read = FileReadRow(TABLE_ATSTTRN, kSlot, 'N', 1, key, 0, row)) {
        const std::string tran_no = fieldtext::trimmed(row.tran_no, sizeof row.tran_no);
        if (!further.empty() && !StHistoryHasReference(tran_no.c_str(), further.c_str())) continue;
        char stock_key[FILE_KEY_LEN + 1];
        StockRecKey1(stock_key, warehouse, fieldtext::trimmed(row.product, 20).c_str());
        StockRec stock;
        // Cleared first because the result of the read is not tested: without a stock row the unit
        // prints empty.
        std::memset(&stock, 0, sizeof stock);
        FileReadRow(TABLE_STOCK, kSlot + 1, 'D', 1, stock_key, 0, stock);
        const std::string quantity = quantity_text(stock, row.quantity);
        const std::string product = fieldtext::trimmed(row.product, 20);
        const std::string unit = fieldtext::trimmed(stock.stock_unit, sizeof stock.stock_unit);
        printfld("transfer_detail", "tran_no", tran_no.c_str(), "case_quantity", quantity.c_str(), "orig_tran_msg",
                 message.c_str(), "tran_prod", product.c_str(), "unit", unit.c_str());
        StPrintMovementDetail(&row, &stock);
        // Printed once per transfer line, after its own fields and those of its movements have
        // been set.
        printblk(channel, 1);
    }
}

}
