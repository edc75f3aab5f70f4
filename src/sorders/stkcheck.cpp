// After a movement: the stock record's quantity against the sum of its queue
// layers, where layered costing is on and the environment names a report
// file. A diagnostic: it changes no stock data and never stops the caller.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cwin.h"
#include "dbihdr.h"
#include "ddict.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "korel.h"
#include "scopes.h"
#include "stkcheck.h"
#include "strecs.h"
#include "typedrow.h"

namespace {

// The one "sysdir.m" handle of the key reads; set back to -1 by the runtime
// whenever it is closed, by anyone.
int g_sysdir = -1;
// Shared by all results of StSysdirKey: each call overwrites the text the previous one returned,
// so callers must copy or test it at once.
char g_value[40];

// With the directory key blank, the descriptor is used as it stands.
std::string stock_dir_path(const char *descriptor)
{
    const std::string dir = fieldtext::stripped(StSysdirKey("STFILESDD", 1));
    return dir.empty() ? std::string(descriptor) : std::string(evalpath(dir.c_str(), descriptor));
}

// A handle of -1 was never opened; the destructor closes the others on every way out of the check.
struct Tables {
    int queue = -1, stock = -1;
    ~Tables()
    {
        if (queue >= 0) dbi_close(queue, 0);
        if (stock >= 0) dbi_close(stock, 0);
    }
};

std::string report_entry(const StIntegrityRecord &r)
{
    return fieldtext::printed("%-20s: %s\n%-20s: %s\n%-20s: %s, %s\n%-20s: %s\n%-20s: %s\n%-20s: %f\n%-20s: %f\n"
                              "%-20s: %f\n%-20s: %f\n%s\n#\n",
                              "Program", r.program, "Transaction", r.transaction, "At", r.date, r.time, "User",
                              r.user, "Stock key", r.stock_key, "Queue free", r.queue_free, "Stock free",
                              r.stock_free, "Queue quantity", r.queue_quantity, "Stock quantity", r.stock_quantity,
                              r.layers_found ? "Queue records exist" : "* No queue records exist *");
}

// Appends the entry to the report file, created when missing; no shell and
// no command line is involved. False when any byte could not be stored.
bool append_entry(const char *path, const std::string &entry)
{
    // O_APPEND puts each write at the end of the file, even when several processes report to it.
    const int fd = open(rmc(path), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < entry.size()) {
        // A write may store only part: with 300 bytes to go and 120 stored, the next call starts
        // at byte 120 with 180 left. An interrupted call is repeated.
        const ssize_t n = write(fd, entry.data() + done, entry.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    // An error can first show at close, so it counts as a failed entry too.
    const bool closed = close(fd) == 0;
    return done == entry.size() && closed;
}

StIntegrityRecord record_of(const char *stock_key, char transaction, int found, double queue, double stock)
{
    StIntegrityRecord r;
    std::memset(&r, 0, sizeof r);
    gettime();
    fieldtext::copy(r.program, getprog());
    fieldtext::copy(r.transaction, StTransactionName(transaction));
    fieldtext::copy(r.date, Getsysdate());
    fieldtext::copy(r.time, Getsystime());
    fieldtext::copy(r.user, ch_getuser());
    fieldtext::copy(r.stock_key, stock_key);
    r.layers_found = found;
    r.queue_quantity = queue;
    r.stock_quantity = stock;
    return r;
}

// Reports only a difference; a stock record that cannot be read gives a message and no entry.
void compare(const Tables &t, const char *stock_key, char transaction, const char *path)
{
    char key[FILE_KEY_LEN + 1];
    fieldtext::pad(key, stock_key, STOCK_M_KEY1_LEN);
    StockRec stock;
    if (AReadRow(t.stock, DBI_READ_D, key, 1, 0, stock) < 0) {
        fpopmsg("stock_error", stock_key);
        return;
    }
    popup("validating_stock");
    int found = 0;
    const double queue = StQueueTotal(stock_key, t.queue, &found);
    // Layers of 4 and 6 match a stock quantity of 10; against 9 the user is told and an entry is
    // written. With no layers the sum is 0, so only a non-zero stock quantity is reported.
    if (queue != stock.qty_in_stock) {
        const StIntegrityRecord r = record_of(stock_key, transaction, found, queue, stock.qty_in_stock);
        fpopmsg("found_discrepancy", r.transaction, r.stock_key);
        if (!append_entry(path, report_entry(r))) fpopmsg("audit_error", path);
    }
    popdown();
}

}  // namespace

extern "C" {

const char *StTransactionName(char letter)
{
    switch (letter) {
    case 'A': return "Adjustment";
    case 'C': return "Customer return";
    case 'G': return "Goods received";
    case 'I':
    case 'J': return "Goods issued";
    case 'P': return "Production receipt";
    case 'W': return "Warehouse transfer";
    default: return "Unknown transaction";
    }
}

// Returns 0 when the variable is unset, empty or exactly "OFF"; another value, even "off", is
// taken as the file name. path must hold ST_TRANVAL_PATH bytes.
int StTranValFile(char *path)
{
    const char *value = std::getenv("STTRANVAL");
    if (!value || !*value || std::strcmp(value, "OFF") == 0) return 0;
    fieldtext::copy(path, ST_TRANVAL_PATH, value);
    return -1;
}

// Mode 0 closes the handle and returns an empty string; another mode opens it if needed and reads
// the key. A failed open also gives an empty string.
const char *StSysdirKey(const char *name, int mode)
{
    g_value[0] = '\0';
    if (mode == 0) {
        if (g_sysdir >= 0) dbi_close(g_sysdir, 0);
        g_sysdir = -1;
        return g_value;
    }
    if (g_sysdir < 0) {
        KeepStatus keep;
        AOpen("sysdir.m", nullptr, DBI_MODE_ENQUIRY, 0, &g_sysdir, 0, 1);
    }
    if (g_sysdir >= 0) t_rdsys(g_sysdir, name, g_value, 0, 1);
    return g_value;
}

double StQueueTotal(const char *stock_key, int queue_handle, int *found)
{
    char key[FILE_KEY_LEN + 1];
    fieldtext::pad(key, stock_key, STOCK_M_KEY1_LEN);
    // The reads overwrite key with the key of the row found, so the item wanted is kept apart.
    const std::string wanted(key, STOCK_M_KEY1_LEN);
    StqueRec layer;
    double total = 0;
    *found = 0;
    // The stock key lacks the layer's sequence, so the exact read normally misses and the next key
    // is the item's first layer.
    int status = AReadRow(queue_handle, DBI_READ_D, key, 1, 0, layer);
    if (status == MISSING) status = AReadRow(queue_handle, DBI_READ_N, key, 1, 0, layer);
    for (; status >= 0; status = AReadRow(queue_handle, DBI_READ_N, key, 1, 0, layer)) {
        // Layers come in key order, so the first one of another warehouse or product ends the sum.
        if (!fieldtext::same_padded(layer.warehouse, wanted.c_str(), 2) ||
            !fieldtext::same_padded(layer.product, wanted.substr(2).c_str(), 20))
            break;
        total += layer.total_quantity;
        *found = -1;
    }
    return total;
}

void StIntegrityCheck(const char *stock_key, char transaction)
{
    char path[ST_TRANVAL_PATH];
    if (!StTranValFile(path)) return;
    // Tested at once, because stock_dir_path below reuses the buffer behind this result.
    const bool layered = !fieldtext::blank(StSysdirKey("STLIFOFIFO", 1));
    if (layered && stock_key && !fieldtext::blank(stock_key)) {
        AppContextScope messages("st", "st_integrity");
        Tables t;
        AOpen(stock_dir_path("stque.m").c_str(), nullptr, DBI_MODE_ENQUIRY, 0, &t.queue, 0, 0);
        AOpen(stock_dir_path("stock.m").c_str(), nullptr, DBI_MODE_ENQUIRY, 0, &t.stock, 0, 0);
        if (t.queue < 0 || t.stock < 0) fpopmsg("open_failed");
        else compare(t, stock_key, transaction, path);
    }
    // The key reads keep no handle beyond the check.
    StSysdirKey("", 0);
}

}
