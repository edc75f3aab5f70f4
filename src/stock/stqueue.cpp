// Stock-queue layers: the sequence keys that decide the issue order of new
// layers, and the layer writer of goods in. Sequences are taken without a
// lock: the writer's duplicate-key retry settles two processes that took the
// same one.
#include "stqueue.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "korel.h"
#include "orgunit.h"
#include "predicates.h"
#include "projauth.h"
#include "scopes.h"
#include "stkresrv.h"
#include "stsettings.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"
#include "fxrecs.h"
#include "xstructs.h"

namespace {

// A date-coded sequence is the moment in seconds written as five base-93 digits, followed by one
// more digit that counts the layers of that second. Five digits hold moments up to 93^5 - 1 =
// 6956883692, which is enough for day numbers up to 80518.
constexpr int kBase = 93;
constexpr int kDigits = 5;
// With a fixed receipt time the encoder gives out after at most 93 tries, so this limit is met
// only while the clock moves on.
constexpr int kDateTries = 100;
// How often a layer is written again after another process took its key.
constexpr int kWriteTakes = 50;
// How long the encoder waits for the clock to leave a second whose layers
// are used up.
constexpr auto kSecondWait = std::chrono::milliseconds(3000);

StockSettings &settings() { return *StockSettingsBlock(); }

// Cuts or blank-pads the text to the full key length, so that keys built from short text compare
// equal to keys built from a stock row. A null text gives an all-blank key.
std::string stock_key_of(const char *text)
{
    std::string key(text ? text : "", text ? strnlen(text, STQ_STOCK_KEY_LEN) : 0);
    key.resize(STQ_STOCK_KEY_LEN, ' ');
    return key;
}

std::string stock_key_of(const StockRec &stock)
{
    // The row's fields are copied by their width first, because a field that is filled to the end
    // may carry no terminator.
    char key[STOCK_M_KEY1_LEN + 1];
    const std::string product(stock.product, strnlen(stock.product, sizeof stock.product));
    return StockRecKey1(key, std::string(stock.warehouse, sizeof stock.warehouse).c_str(), product.c_str());
}

std::string layer_key(const std::string &stock_key, const char *sequence)
{
    // The stock key is taken apart and joined again with the sequence, so every layer key in this
    // file gets its layout from StqueRecKey1.
    char warehouse[3], product[21], key[STQUE_M_KEY1_LEN + 1];
    StockRecSplitKey1(stock_key.c_str(), warehouse, product);
    return StqueRecKey1(key, warehouse, product, sequence);
}

// A caller without an open queue passes a negative handle and the table is opened here. The result
// can still be negative, so callers test it before reading.
int queue_handle(int handle) { return handle >= 0 ? handle : FileHandle(TABLE_STQUE, 2); }

bool layer_exists(int handle, const std::string &stock_key, const char *sequence)
{
    KeepStatus keep;
    std::string key = layer_key(stock_key, sequence);
    // The read is given a local buffer, as it puts the key it finds back into the one it gets;
    // numeric_next depends on that.
    char k[FILE_KEY_LEN + 1];
    std::snprintf(k, sizeof k, "%s", key.c_str());
    StqueRec row;
    return AReadRow(handle, DBI_READ_D, k, 1, 0, row) >= 0;
}

// The one buffer behind the sequences that StQueueNextSeq and StQueueSeqAfter return. The next
// call overwrites it, so a caller must copy the text before asking again.
char g_sequence[STQ_SEQ_LEN + 1];

// Numbers run down from 999999 for method L and up from 000000 for the others, so reading in key
// order meets the layer to issue first. If the highest number of a rising queue is 000041 the
// result is 000042; if the lowest of a falling one is 999997 it is 999996.
const char *numeric_next(int handle, const std::string &stock_key)
{
    const bool lifo = settings().queue_method == 'L';
    // The last number of the direction is already taken, so there is no room for another layer of
    // this item.
    if (layer_exists(handle, stock_key, lifo ? "000000" : "999999")) return nullptr;
    // The position a missed key read leaves: the next read meets the
    // neighbour in the direction asked.
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", layer_key(stock_key, lifo ? "000000" : "999999").c_str());
    StqueRec row;
    KeepStatus keep;
    AReadRow(handle, DBI_READ_D, key, 1, 0, row);
    char warehouse[3], product[21], sequence[7];
    const bool read = AReadRow(handle, lifo ? DBI_READ_N : DBI_READ_P, key, 1, 0, row) >= 0;
    if (read) StqueRecSplitKey1(key, warehouse, product, sequence);
    // The neighbour may belong to another item. The key is rebuilt from this item and the sequence
    // just read, and only an exact match counts as one of its layers.
    const bool found = read && layer_key(stock_key, sequence) == std::string(key, STQUE_M_KEY1_LEN);
    if (!found) {
        // The item's first layer takes the starting end of the range itself, not the number after
        // it.
        std::snprintf(g_sequence, sizeof g_sequence, "%s", lifo ? "999999" : "000000");
        return g_sequence;
    }
    const long n = std::atol(sequence);
    std::snprintf(g_sequence, sizeof g_sequence, "%06ld", lifo ? n - 1 : n + 1);
    return g_sequence;
}

const char *date_coded_next(int handle, const std::string &stock_key, const char *date, const char *time)
{
    gettime();
    const bool times = IsDa0526Installed() != 0;
    // The receipt date counts only with the option installed and a date given; otherwise the day
    // is today's. The time follows the same option, and a null time makes the encoder use the
    // clock.
    const int day = times && !fieldtext::blank(date ? date : "") ? datchk(date) : datchk(Getsysdate());
    const int fifo = settings().queue_method == 'F';
    const std::string shown = fieldtext::trimmed(stock_key.c_str());
    // The encoder counts only the layers this process made for the last item and second, so a
    // sequence may already be in the table. Each further try moves its counter or the second on
    // and gives a different sequence.
    for (int i = 0; i < kDateTries; ++i) {
        if (StQueueDateSeq(g_sequence, stock_key.c_str(), day, fifo, times ? time : nullptr) < 0) {
            fpopmsg("fifoseqdate_error_1", shown.c_str());
            return nullptr;
        }
        if (!layer_exists(handle, stock_key, g_sequence)) return g_sequence;
    }
    fpopmsg("fifoseqdate_error_2", shown.c_str());
    return nullptr;
}

// Seconds of the day of a receipt time "hh:mm:ss" or "hhmmss".
long receipt_seconds(const char *time)
{
    char text[9];
    // A digit in third place means there are no colons: 143005 becomes 14:30:05. Text that already
    // has a colon there is taken as it is, cut to eight characters.
    if (std::strlen(time) >= 6 && time[2] >= '0' && time[2] <= '9')
        std::snprintf(text, sizeof text, "%.2s:%.2s:%.2s", time, time + 2, time + 4);
    else std::snprintf(text, sizeof text, "%s", time);
    return systimn(text);
}

long now_seconds()
{
    // The clock is taken afresh on each call, since StQueueDateSeq asks repeatedly to see whether
    // the second has passed.
    gettime();
    return systimn(Getsystime());
}

// A null context matches no name, so callers need no test of their own.
bool is_context(const char *context, const char *name) { return context && std::strcmp(context, name) == 0; }

void write_index(char *index, size_t width, const std::string &stock_key, const char *date)
{
    // An index that is already filled stays as it is. The day number takes six digits so that text
    // order is date order within an item.
    if (!fieldtext::blank(index, width)) return;
    char text[40];
    std::snprintf(text, sizeof text, "%s%06d", stock_key.c_str(), datchk(date));
    fieldtext::pad(index, text, width);
}

void set_date_indexes(StqueRec &layer, const std::string &stock_key)
{
    // The two dates fall back to the expiry date before the indexes are built; in the other order
    // their indexes would be made from blank dates. On a repeated take the filled values simply
    // stay.
    if (fieldtext::blank(layer.sell_by, sizeof layer.sell_by - 1))
        fieldtext::copy(layer.sell_by, layer.expiry_date);
    if (fieldtext::blank(layer.best_before, sizeof layer.best_before - 1))
        fieldtext::copy(layer.best_before, layer.expiry_date);
    write_index(layer.expiry_index, sizeof layer.expiry_index - 1, stock_key, layer.expiry_date);
    write_index(layer.sell_by_index, sizeof layer.sell_by_index - 1, stock_key, layer.sell_by);
    write_index(layer.best_before_index, sizeof layer.best_before_index - 1, stock_key, layer.best_before);
}

// Any other queue method switches off pallet, held-stock and project companion rows alike.
bool layers_costed() { return settings().queue_method == 'L' || settings().queue_method == 'F'; }

bool pallet_info_on(const StockRec &stock)
{
    return IsDa0405Installed() && layers_costed() && IsSysKeyYes("STPALINFO", "00") &&
           stock.batch_control[0] != 'N';
}

bool held_stock_on(const StockRec &stock)
{
    return IsDa0545Installed() && layers_costed() && stock.batch_control[0] != 'N';
}

bool project_posting_of(const char *module, char movement)
{
    if (!IsBmProjectPosting() || !layers_costed()) return false;
    // One movement type counts for each module: G from po, F from bm and J from st.
    return (movement == 'G' && is_context(module, "po")) || (movement == 'F' && is_context(module, "bm")) ||
           (movement == 'J' && is_context(module, "st"));
}

bool pallet_row_wanted(const char *module, char movement, const char *context, const StockRec &stock)
{
    // Held-stock control wants the row whatever the movement is; the rules below apply to pallet
    // information alone.
    if (held_stock_on(stock)) return true;
    if (!pallet_info_on(stock)) return false;
    if (movement == 'F' || (movement == 'G' && !is_context(module, "st")) ||
        (movement == 'K' && is_context(module, "bm")))
        return true;
    // A G movement of module st fails the test above but is accepted here when it runs in context
    // ai.
    if (is_context(context, "ai") && is_context(module, "st") &&
        (movement == 'G' || movement == 'P' || movement == 'R'))
        return true;
    // Transfers get a row only when the movement carries a pallet number.
    return (movement == 'T' || movement == 'N') && !fieldtext::blank(settings().movement.receipt.pallet_number);
}

bool write_pallet_row(const StqueRec &layer, const StockRec &stock, const std::string &key)
{
    const StReceiptExt &receipt = settings().movement.receipt;
    StqueaRec row;
    std::memset(&row, 0, sizeof row);
    fieldtext::copy(row.key_text, key.c_str());
    // The two options fill separate parts of the row. With just one of them on, the other part
    // keeps its zero bytes.
    if (pallet_info_on(stock)) {
        fieldtext::fill(row.lotno, layer.lotno);
        fieldtext::copy(row.pallet_number, receipt.pallet_number);
    }
    if (held_stock_on(stock)) {
        fieldtext::copy(row.status_code, receipt.status_code);
        fieldtext::copy(row.stock_held_flag, receipt.stock_held_flag);
        const char held = receipt.stock_held_flag[0];
        // A reason is stored only with a held flag of Y or y, so stock that is not held carries no
        // leftover reason.
        fieldtext::copy(row.held_reason_code, held == 'Y' || held == 'y' ? receipt.held_reason_code : "");
    }
    return FileWriteRow(TABLE_STQUEA, 2, row, 0) != 0;
}

bool write_project_row(const std::string &key)
{
    StqueprRec row;
    std::memset(&row, 0, sizeof row);
    char warehouse[3], product[21], sequence[7];
    StqueRecSplitKey1(key.c_str(), warehouse, product, sequence);
    fieldtext::fill(row.warehouse, warehouse);
    fieldtext::fill(row.product, product);
    fieldtext::copy(row.sequence_number, sequence);
    // The order here must follow that of project_posting: project, material, overhead, labour,
    // subcontract. The pointer type also requires each of these fields to be exactly 22 bytes
    // long.
    char (*texts[5])[22] = {&row.project_code, &row.material_account, &row.overhead_account,
                            &row.labour_account, &row.subcontract_acct};
    for (int i = 0; i < 5; ++i) fieldtext::copy(*texts[i], settings().movement.project_posting[i]);
    return FileWriteRow(TABLE_STQUEPR, 2, row, 0) != 0;
}

// Runs after the layer's own transaction has ended. A reservation that fails shows its message,
// and the layer stays booked in.
void reserve_for_project(int handle, const StqueRec &layer, const std::string &key, const char *project)
{
    if (!IsPrDa0558InUse() || fieldtext::blank(project ? project : "")) return;
    // Without the authorisation option every right is taken as given; with it the project's rights
    // are loaded first and then read.
    int bits = PR_AUTH_ALL;
    if (IsDa0555Installed()) {
        PrLoadProjectAuth(project);
        bits = PrProjectAuthBits();
    }
    if (!(bits & PR_AUTH_TAKE_RESERVED)) return;
    const int result = StrsReserveStock(handle, key.c_str(), project, layer.total_quantity);
    if (result != 0) StrsShowMessage(result);
}

[[noreturn]] void queue_write_fail(const std::string &stock_key)
{
    aborterr(fmsg("queue_write_fail", fieldtext::trimmed(stock_key.c_str()).c_str(), 0));
    // Keeps the noreturn promise should aborterr come back, as callers have no code for going on
    // after a failed write.
    std::abort();
}

// The layer row with its time and customs extension rows, then its companion
// rows, all or none. DUPLICATE when another process took the key first.
int store_layer(int handle, StqueRec &layer, const std::string &key, const StockRec &stock, const char *module,
                char movement, const char *context)
{
    StqueX ext;
    std::memset(&ext, 0, sizeof ext);
    const StReceiptExt &receipt = settings().movement.receipt;
    fieldtext::copy(ext.pallet_number, receipt.pallet_number);
    fieldtext::copy(ext.status_code, receipt.status_code);
    fieldtext::copy(ext.stock_held_flag, receipt.stock_held_flag);
    fieldtext::copy(ext.held_reason_code, receipt.held_reason_code);
    fieldtext::copy(ext.txntime, receipt.txntime);
    // Earlier selections are dropped first, so that the write below covers just the two extension
    // tables named here.
    ResetSelections(TABLE_STQUE);
    SelectExtensions(TABLE_STQUE, TABLE_STQUET);
    SelectExtensions(TABLE_STQUE, TABLE_STQMMI);
    TransactionScope tx;
    tx.begin();
    if (!FileWriteX(TABLE_STQUE, -1, handle, &layer, &ext, 0, sizeof layer, sizeof ext)) {
        // A duplicate key is the one failure handed back, because the caller can cure it with a
        // new sequence. Any other error ends the run.
        if (*Geterrcode() == DUPLICATE) return DUPLICATE;
        queue_write_fail(stock_key_of(stock));
    }
    if (movement == 'N' && StQueueIsDateCoded()) PcUsedLayerList(1, key.c_str());
    if (!StAmbatchRecord(key.c_str(), context)) queue_write_fail(stock_key_of(stock));
    // The organisational units hear of the new layer in the same transaction.
    if (OuInstalled()) OuChangeLog(TABLE_OUPSTE, &layer, nullptr, 0);
    // A companion row that is not wanted counts as done. If the pallet row fails, the project row
    // is not tried.
    const bool companions = (!pallet_row_wanted(module, movement, context, stock) ||
                             write_pallet_row(layer, stock, key)) &&
                            (!project_posting_of(module, movement) || write_project_row(key));
    if (!companions) queue_write_fail(stock_key_of(stock));
    // Test hook (tests only, stqueue.h): the process dies with the layer and
    // its companion rows written and not yet kept.
    if (const char *at = std::getenv("ORDFEED_TEST_KILL_IN_LAYER"); at && *at) raise(SIGKILL);
    tx.end(true);
    // The error code is looked at only when no transaction is open any more, that is when this one
    // was the outermost.
    if (dbi_in_transaction() == 0 && *Geterrcode() < 0) queue_write_fail(stock_key_of(stock));
    return NOERROR;
}

}  // namespace

extern "C" {

// Returns null when the table cannot be opened or no sequence is left. The text lies in the shared
// buffer.
const char *StQueueNextSeq(int handle, const char *stock_key, const char *date, const char *time)
{
    const int h = queue_handle(handle);
    if (h < 0) return nullptr;
    const std::string key = stock_key_of(stock_key);
    return StQueueIsDateCoded() ? date_coded_next(h, key, date, time) : numeric_next(h, key);
}

const char *StQueueSeqAfter(int handle, const char *stock_key, const char *start)
{
    // A numeric queue has no use for the start and simply takes its next number.
    if (!StQueueIsDateCoded()) return StQueueNextSeq(handle, stock_key, "", "");
    const int h = queue_handle(handle);
    if (h < 0) return nullptr;
    const std::string key = stock_key_of(stock_key);
    const int fifo = settings().queue_method == 'F';
    fieldtext::pad(g_sequence, start ? start : "");
    // The start itself is returned if it is free, so a transferred layer can keep the place in the
    // issue order that it had at its source. Otherwise the search steps to the nearest free
    // sequence behind it.
    while (layer_exists(h, key, g_sequence))
        if (StQueueSeqStep(g_sequence, fifo) != 0) return nullptr;
    return g_sequence;
}

int StQueueDateSeq(char *out, const char *stock_key, int day, int fifo, const char *time)
{
    const bool fixed = time && !fieldtext::blank(time);
    // Worked out again on each round: with a fixed time it gives the same second, with the clock
    // it moves on. Day 2 at 00:01:00 is 2 * 86400 + 60 = 172860.
    auto moment = [&] { return day * 86400L + (fixed ? receipt_seconds(time) : now_seconds()); };
    // The steady clock measures the wait, so setting the system time does not stretch or shorten
    // it.
    const auto until = std::chrono::steady_clock::now() + kSecondWait;
    for (;;) {
        const int result = StQueueDateSeqEncode(out, stock_key, moment(), fifo);
        // Only a used-up second is worth waiting for; success and a moment too large for the
        // digits both go straight back.
        if (result != -1) return result;
        // A fixed receipt time never leaves its second: its 93 layers are all.
        if (fixed || std::chrono::steady_clock::now() >= until) {
            printlog("stock queue:", fieldtext::trimmed(stock_key).c_str(), "no sequence left in its second");
            return -1;
        }
        if (std::getenv("SLEEP")) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        else SleepSeconds(1);
    }
}

// Gives 0 for a sequence, -1 when the second has no layers left and -2 when the moment needs more
// than five digits. The buffer must hold six characters and the terminator. The statics remember
// only the last item and moment.
int StQueueDateSeqEncode(char *out, const char *stock_key, long moment, int fifo)
{
    static std::string last_key;
    static long last_moment = 0;
    static int counter = 0;
    const std::string key = stock_key_of(stock_key);
    if (key != last_key) {
        // A moment of zero differs from any real one, so a new item starts its counter at 0 again.
        last_moment = 0;
        last_key = key;
    }
    if (moment != last_moment) {
        counter = 0;
        last_moment = moment;
    } else {
        // The counter runs from 0 to 92. At 92 the test gives 93 % 93 = 0 and the state is left
        // alone, so further calls for the same second fail too.
        if ((counter + 1) % kBase == 0) return -1;
        ++counter;
    }
    // Rising queues count up from '!' and falling ones count down from '~', so a later moment
    // sorts after or before the earlier ones. Moment 94 is digits 1 and 1: with counter 0 it gives
    // !!!""! rising and ~~~}}~ falling.
    auto digit = [fifo](int d) { return static_cast<char>(fifo ? 33 + d : 126 - d); };
    char digits[kDigits];
    int n = 0;
    // Division yields the lowest digit first, so the digits are collected here and written out in
    // reverse below, after leading zeros that keep the length fixed.
    for (long v = moment; v > 0; v /= kBase) {
        if (n == kDigits) return -2;
        digits[n++] = digit(static_cast<int>(v % kBase));
    }
    int at = 0;
    while (at < kDigits - n) out[at++] = digit(0);
    while (n > 0) out[at++] = digits[--n];
    out[at++] = digit(counter % kBase);
    out[at] = '\0';
    return 0;
}

int StQueueSeqStep(char *seq, int fifo)
{
    // Works like an odometer from the last character: one at its end wraps and carries to the
    // left. A rising !!!!!~ becomes !!!!"!. If every position wraps there is no further sequence
    // and the result is -2.
    for (int i = STQ_SEQ_LEN - 1; i >= 0; --i) {
        if (fifo) {
            if (seq[i] != '~') {
                ++seq[i];
                return 0;
            }
            seq[i] = '!';
        } else {
            if (seq[i] != '!') {
                --seq[i];
                return 0;
            }
            seq[i] = '~';
        }
    }
    return -2;
}

// Holds -1 while undecided, then 0 or 1 for the rest of the run, so the table is sampled once.
static int g_date_coded = -1;

int StQueueIsDateCoded(void)
{
    if (g_date_coded >= 0) return g_date_coded;
    KeepStatus keep;
    const int h = FileHandle(TABLE_STQUE, 3);
    int read = 0;
    g_date_coded = 0;
    char key[FILE_KEY_LEN + 1] = "";
    StqueRec row;
    for (int mode = DBI_READ_F; h >= 0 && read < 5; mode = DBI_READ_N, ++read) {
        if (AReadRow(h, mode, key, 1, 0, row) < 0) break;
        // One character that is not a digit proves date coding. A date-coded sequence can happen
        // to be all digits, so up to five layers are looked at before the queue counts as numeric.
        for (int i = 0; i < STQ_SEQ_LEN; ++i)
            if (row.sequence_number[i] < '0' || row.sequence_number[i] > '9') return g_date_coded = 1;
    }
    // With no layer to judge by, the kind of database decides.
    if (read == 0 && ismasterdb()) g_date_coded = 1;
    return g_date_coded;
}

// Makes the next StQueueIsDateCoded call sample the table again.
void StQueueDateCodedReset(void) { g_date_coded = -1; }

// Returns 1 once the layer is stored and 0 when it was refused. The caller's layer is changed on
// the way: keys, rounded quantities and date indexes are filled in.
int StQueueWriteLayer(const char *module, char movement, int handle, const StockRec *stock, StqueRec *layer,
                      const char *date, const char *time, int qty_decimals, const char *project, const char *context,
                      int aq_return)
{
    if (d_compare(layer->total_quantity, 0, qty_decimals) <= 0) {
        StGoodsInError(context, STQ_BAD_QUANTITY, stock, "");
        return 0;
    }
    const bool serial = stock->stock_flag[0] == 'S';
    // A serial-numbered layer is one piece, whatever quantity was passed.
    if (serial) layer->total_quantity = layer->quantity_free = 1;
    const int h = queue_handle(handle);
    const std::string stock_key = stock_key_of(*stock);
    if (h < 0) queue_write_fail(stock_key);
    const bool transfer = movement == 'T' || movement == 'N';
    StMovementArea &area = settings().movement;
    // When a transfer source is set, the receipt time already in the movement area stays.
    if (IsDa0526Installed() && !area.transfer_source.set) fieldtext::copy(area.receipt.txntime, time ? time : "");
    const std::string serial_number(layer->serial_number, strnlen(layer->serial_number, sizeof layer->serial_number));
    // Each take asks for a new sequence and builds the key again. Only a duplicate key leads to
    // another round.
    for (int take = 0; take < kWriteTakes; ++take) {
        // Transfers look for a place from the source layer's sequence onwards. A T movement in
        // context ai is the exception and queues like a new receipt.
        const char *sequence = transfer && !(movement == 'T' && is_context(context, "ai"))
                                   ? StQueueSeqAfter(h, stock_key.c_str(), area.transfer_source.sequence_number)
                                   : StQueueNextSeq(h, stock_key.c_str(), date, time);
        if (!sequence) break;
        const bool locked = serial && !transfer;
        if (locked) {
            // The serial is locked before it is checked, so no other process holding to the same
            // lock can book it in between check and write. Each take locks and unlocks for itself.
            if (!StSerialLock(1, stock, serial_number.c_str())) return 0;
            // This one kind of return skips the check on whether the serial may be booked in.
            const bool aq_return_in = is_context(context, "aq") && movement == 'R' && aq_return == 1;
            if (!aq_return_in && !StSerialMayBookIn(stock, serial_number.c_str(), movement, context)) {
                StSerialLock(0, stock, serial_number.c_str());
                StGoodsInError(context, STQ_SERIAL_USED, stock, serial_number.c_str());
                return 0;
            }
        }
        const std::string key = layer_key(stock_key, sequence);
        char warehouse[3], product[21];
        StockRecSplitKey1(stock_key.c_str(), warehouse, product);
        fieldtext::fill(layer->warehouse, warehouse);
        fieldtext::fill(layer->product, product);
        fieldtext::copy(layer->sequence_number, sequence);
        layer->total_quantity = voskround(layer->total_quantity, qty_decimals);
        layer->quantity_free = voskround(layer->quantity_free, qty_decimals);
        set_date_indexes(*layer, stock_key);
        const int stored = store_layer(h, *layer, key, *stock, module, movement, context);
        if (stored == NOERROR) reserve_for_project(h, *layer, key, project);
        if (locked) {
            KeepStatus keep;
            StSerialLock(0, stock, serial_number.c_str());
        }
        if (stored == NOERROR) return 1;
    }
    // Reached when no sequence could be had and also when all fifty takes met a duplicate.
    StGoodsInError(context, STQ_NO_MORE_QUEUE, stock, "");
    return 0;
}

// In context ai codes are collected for AiErrorList and no message is shown; elsewhere the
// operator gets a message. Code 0 is ignored, as 0 marks a free slot in the list.
void StGoodsInError(const char *context, int code, const StockRec *stock, const char *serial)
{
    if (code == 0) return;
    if (is_context(context, "ai")) {
        StAiContext &ai = settings().movement.ai;
        // Codes 8 and 9 share one flag: after either has been recorded, both are dropped.
        if (code == 8 || code == 9) {
            if (ai.once) return;
            ai.once = 1;
        }
        // The code takes the first free slot; when the list is full it is dropped.
        for (int &slot : ai.errors)
            if (slot == 0) {
                slot = code;
                return;
            }
        return;
    }
    const std::string key = stock ? fieldtext::trimmed(stock_key_of(*stock).c_str()) : std::string();
    const char *none = nullptr;
    switch (code) {
    case STQ_BAD_QUANTITY: fpopmsg("bad_queue_qty", key.c_str(), none); break;
    case STQ_NO_MORE_QUEUE: fpopmsg("no_more_queue", key.c_str(), none); break;
    case STQ_SERIAL_USED: fpopmsg("serial_number_used", key.c_str(), serial ? serial : "", none); break;
    default: fpopmsg("ai_unknown", key.c_str(), none); break;
    }
}

const int *AiErrorList(void) { return settings().movement.ai.errors; }

int StAmbatchRecord(const char *layer_key, const char *context)
{
    // Having nothing to record counts as success, so the caller need not know whether batch
    // recording is on.
    if (!is_context(context, "ai")) return 1;
    const StAiContext &ai = settings().movement.ai;
    if (!ai.record_batches || fieldtext::blank(ai.batch_file)) return 1;
    std::string path = fieldtext::trimmed(ai.batch_dir);
    if (!path.empty() && path.back() != '/') path += '/';
    // The suffix is cut or blank-padded to exactly six characters.
    path += fieldtext::printed("ambatch.%-6.6s", ai.batch_suffix);
    errno = 0;
    FILE *file = std::fopen(path.c_str(), "a");
    // The flush brings a failed buffered write to light here, while the layer can still be given
    // up.
    bool written = file && std::fprintf(file, "%-28.28s\n", layer_key) > 0 && std::fflush(file) == 0;
    // The cause is saved before fclose can change errno. A failure of fclose itself replaces it
    // only if the write had gone well.
    int cause = errno;
    if (file && std::fclose(file) != 0 && written) {
        written = false;
        cause = errno;
    }
    if (written) return 1;
    // The layer is not kept without its line: the batch step after the run
    // would miss it.
    printlog(fmsg("ambatch_not_written", path.c_str(), std::strerror(cause), 0));
    Seterrcode(-1);
    return 0;
}

}  // extern "C"
