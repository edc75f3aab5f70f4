// Entry "po:pogenord1": the order-load job and the builders of its orders.
//
// Every order is one transaction: its header with extension rows, every line
// with its rows, the stock quantities on order and the load header's mark
// commit together, so an interrupted run leaves the order unloaded and it is
// loaded again on the next run.
#include "pogenord1.h"

#include <array>
#include <chrono>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "cwin.h"
#include "dbihdr.h"
#include "dbikept.h"
#include "dbiwait.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "general.h"
#include "korel.h"
#include "korprint.h"
#include "plrecs.h"
#include "porecs.h"
#include "strecs.h"
#include "syskeys.h"
#include "sysrecs.h"
#include "typedrow.h"
#include "currency.h"
#include "ectrade.h"
#include "poexrate.h"
#include "ponlvar.h"
#include "posettings.h"
#include "prices.h"
#include "pcpocreate.h"
#include "tables.h"

namespace {


constexpr int kWorkSize = 402;      // joined paths and error texts
constexpr int kMessageWidth = 81;   // message column of the load header

// ---- small text helpers ----

bool empty_text(const char *text) { return _scomp(text, "") == 0; }

// count blanks (at most the field's room) and the terminator.
template <size_t N>
void set_blanks(char (&dest)[N], size_t count)
{
    fieldtext::pad(dest, "", count < N - 1 ? count : N - 1);
}

// The header fields a new order starts blank, each with the number of blanks
// it has always been given (two of them short of their field).
struct BlankedField {
    size_t offset;
    size_t size;
    size_t blanks;
};
#define PO_BLANKED(field, blanks) {offsetof(PoheadRec, field), sizeof(PoheadRec::field), blanks}
constexpr BlankedField kNewHeaderBlanks[] = {
    PO_BLANKED(reserved_1, 9),       PO_BLANKED(order_status, 1),     PO_BLANKED(flag_1, 1),
    PO_BLANKED(reserved_2, 10),      PO_BLANKED(reserved_3, 14),      PO_BLANKED(code_fill, 16),
    PO_BLANKED(flag_2, 1),           PO_BLANKED(flag_3, 1),           PO_BLANKED(req_no, 10),
    PO_BLANKED(reserved_code_1, 10), PO_BLANKED(reserved_code_2, 10), PO_BLANKED(reserved_4, 8),
    PO_BLANKED(last_grn_date, 8),    PO_BLANKED(reserved_5, 8),
};
#undef PO_BLANKED

void blank_new_header_fields(PoheadRec *header)
{
    char *base = reinterpret_cast<char *>(header);
    for (const BlankedField &f : kNewHeaderBlanks) {
        const size_t n = f.blanks < f.size - 1 ? f.blanks : f.size - 1;
        std::memset(base + f.offset, ' ', n);
        base[f.offset + n] = '\0';
    }
}

size_t length_without_trailing_blanks(const char *text)
{
    size_t n = std::strlen(text);
    while (n > 0 && text[n - 1] == ' ') n--;
    return n;
}


// ---- the run's state ----

struct RunTables {
    int header = -1;     // "ordfeedh.m", read by the poll
    int claim = -1;      // "ordfeedh.m", the order's header locked and marked
    int detail = -1;     // "ordfeedd.m"
    int pohead = -1;
    int podet = -1;
    int plsupp = -1;
    int stock = -1;
    int sysdir = -1;     // the order-number counter's row is locked through it
};

// Suppliers as the run's orders name them, kept while their table's data
// version stays (a missing one's answer too); a bounded number, so a long
// run's memory stays flat.
struct KeptSupplier {
    bool found;
    PlsuppRec row;
};
constexpr size_t kKeptSuppliers = 1024;

// Why the last claim of a load header was not made.
enum class ClaimMiss { Held, Gone };

// The load headers of a pass, read a few ahead: a run of N reads comes from
// the server in one batch. The copies only say where to look: each header
// is read again under its lock when its order is claimed.
struct PolledHeader {
    char key[DBI_KEY_SIZE];
    OrdfeedhRec row;
    bool waiting;
    bool oversized;   // a value of the row does not fit its field
    bool tried;       // claimed (or tried) in this pass
};
constexpr int kHeadersAhead = 16;

struct Poll {
    std::vector<PolledHeader> batch;
    bool to_end = false;
    bool from_start = true;   // the next read ahead starts at the table's first header
    // Another job met loading a header of this pass: the jobs then take the
    // batch's headers in an order of their own, not all the same next one,
    // each of which all but one would find held.
    bool others_loading = false;
    std::minstd_rand spread_pick{(unsigned)getpid()};
    bool told_polling = false;
};

// What the run keeps from its start to its end: tables, settings, counters
// and the poll.
struct Job {
    RunTables t;
    int qty_decimals = 0;
    int value_decimals = 0;
    char qty_format[16] = "";
    char value_format[16] = "";
    int num_orders = 0;
    int num_lines = 0;
    int num_errors = 0;
    int spool_channel = -1;
    int spool_id = 0;
    bool claim_missed = false;  // the last header tried was another job's or loaded since
    bool switch_read = false;   // POGENORDER was read in the last order's transaction
    bool stopped = false;       // and said the run ends
    bool pass_cut_short = false; // an order was left waiting: the pass ends early
    bool order_in_hand = false;  // its transaction is open: an abort rolls it back
    int orders_before = 0;       // the counters before the order in hand
    int lines_before = 0;
    ClaimMiss claim_miss = ClaimMiss::Gone;
    char run_switch_before_claim[32] = "";
    DbiKept<KeptSupplier> kept_suppliers;
    Poll poll;
    std::chrono::steady_clock::time_point counters_shown_at{};
    int counters_shown[3] = {-1, -1, -1};
};

// A detail row of the order as read, with the first of its fields that was
// too long for the load table's column.
struct ReadDetail {
    OrdfeeddRec row;
    bool of_order;
    const char *overflow;
    int room;
};

// A stock line of the load from its build to its write. The line request
// points into it and at the stock row, so both stay where they were made.
struct StockLineWork {
    OrdfeeddRec detail{};
    PoheadRec header{};  // the order's, given the currency and rate its pricing sets
    char qty_decimals[2] = "";
    // Raised from no schedule: no source conversion, discount or texts.
    CurrConversion conversion{};
    PoscheddRec discount{};
    PoscheddX extra{};
    PoLineRequest request{};
    PoLineDraft draft{};

    StockLineWork() = default;
    StockLineWork(const StockLineWork &) = delete;
    StockLineWork &operator=(const StockLineWork &) = delete;
};

// A failure found before the order has its number, which its text names.
using FailureText = std::function<std::string(const char *order_no)>;

enum class LineKind { Comment, Service, Stock };

// A detail of the order made ready before the order takes its number: its
// line built, waiting for its key, or the failure that skips it.
struct PreparedLine {
    const OrdfeeddRec *detail = nullptr;
    LineKind kind = LineKind::Comment;
    FailureText failure;
    bool breaks = false;  // the failure may have left rows: the order is undone
    // A stock line: its row as locked and read, and the line built on it.
    StockRec stock{};
    StockX stock_x{};
    StockLineWork work;
    // A service line.
    PoservRec service{};
    PodetRec service_line{};
    PodetX service_line_x{};
};

// One order from its claim to its commit.
struct OrderState {
    char order_no[11] = "";
    OrdfeedhRec load{};
    OrdfeedhRec load_as_read{};  // the claimed load header's row: only its mark is rewritten
    char load_key[DBI_KEY_SIZE] = "";  // its key as found, whole even when order_id does not fit
    PoheadRec header{};
    PoheadX header_x{};
    PlsuppRec supplier{};
    // The order's details, read once in the order's transaction: the stock
    // rows are locked from them and the lines loaded from them.
    std::vector<ReadDetail> details;
    bool details_read = false;
    // Made ready before the number is taken: a failure of the header's
    // checks (none: the header is built), and the lines in detail order
    // (a deque: what a line's request points at never moves).
    FailureText header_failure;
    std::deque<PreparedLine> lines;
    // The lines the order wrote, in key order: the printed order comes from
    // here rather than from the table read back.
    std::vector<PodetRec> lines_written;
    char error_text[kWorkSize] = "";
    bool error_held = false;     // error_text is the order's failure, not yet on the report
    // A new order is first written trusting that nothing is on file under
    // its number (see defer_order_writes); a refusal has it undone and tried
    // again with every look at the tables (careful). Meanwhile its errors
    // wait: a try undone, or left for the next pass, prints none.
    bool careful = false;
    bool try_again = false;
    bool header_duplicate = false;  // the header's write was refused at once as a duplicate
    bool sent_ahead = false;        // its header and lines go without waiting (on a server)
    bool errors_wait = false;
    std::vector<std::string> waiting_errors;
};

// What a step of an order answers its caller.
enum class Step {
    Done,
    Failed,   // reported: the line is skipped, a header fails its order
    Broken,   // a write failed part way: only the whole order can be undone
    Waits,    // a row it needs is held elsewhere: undone, loaded on a later pass
};

// The cost types the run read at its start, which the stock-line builder
// reads again (PoLoadCostType, StLoadCostType): up to 31 characters each.
char po_cost_type[32] = "";
char st_cost_type[32] = "";

// ---- reporting ----

// An order's failure whose cause may yet pass (rows of no order under its
// number): it becomes the load header's message, and goes on the report
// only once the header is marked with it.
void hold_error(OrderState &order, const char *text)
{
    fieldtext::copy(order.error_text, sizeof order.error_text, text, sizeof order.error_text - 1);
    order.error_held = true;
}

void print_error(Job &job, const char *text)
{
    useprint("sys_form", job.spool_channel);
    printfld("error_message", "error_text", text);
    endprint("sys_form");
    job.num_errors++;
}

// The errors of an order's try, once the try stands.
void report_waiting_errors(Job &job, OrderState &order)
{
    order.errors_wait = false;
    for (const std::string &text : order.waiting_errors) print_error(job, text.c_str());
    order.waiting_errors.clear();
}

void report_held_error(Job &job, OrderState &order)
{
    report_waiting_errors(job, order);
    if (!order.error_held) return;
    order.error_held = false;
    print_error(job, order.error_text);
}

void report_error(Job &job, OrderState &order, const char *text)
{
    hold_error(order, text);
    if (order.errors_wait) {
        order.waiting_errors.emplace_back(order.error_text);
        order.error_held = false;
        return;
    }
    report_held_error(job, order);
}

// What the run did that is no error, between the orders of the report.
void report_notice(const Job &job, const char *text)
{
    useprint("sys_form", job.spool_channel);
    printfld("notice_message", "notice_text", text);
    endprint("sys_form");
}

void put_counters(const Job &job)
{
    char n[3][16];
    std::snprintf(n[0], sizeof n[0], "%8d", job.num_orders);
    std::snprintf(n[1], sizeof n[1], "%8d", job.num_lines);
    std::snprintf(n[2], sizeof n[2], "%8d", job.num_errors);
    putfield("progress", "num_orders", n[0]);
    putfield("progress", "num_lines", n[1]);
    putfield("progress", "num_errors", n[2]);
    scrflush(1);
}

// The counters are repainted at most four times a second: nobody reads
// faster, and a fast load would otherwise spend its time (and, headless, the
// session log's memory) on the screen.
void show_counters(Job &job, bool force = false)
{
    int *shown = job.counters_shown;
    if (shown[0] == job.num_orders && shown[1] == job.num_lines && shown[2] == job.num_errors) return;
    const auto now = std::chrono::steady_clock::now();
    if (!force && now - job.counters_shown_at < std::chrono::milliseconds(250)) return;
    job.counters_shown_at = now;
    shown[0] = job.num_orders;
    shown[1] = job.num_lines;
    shown[2] = job.num_errors;
    put_counters(job);
}
// ---- waits ----

constexpr int kShortTries = 25;     // another job holds a row for one order only
constexpr int kShortTryMillis = 20;

// Waits for a stock row another process holds; never called inside a
// transaction. Short tries first; then unattended runs sleep a second at a
// time and log the wait once (no pop-up, so the screen runtime's limit of
// default answers is never reached). False: the caller asks the operator.
bool waited_for_stock_row(const char *key, int tries)
{
    if (tries < kShortTries) {
        // The holder is mostly near its order's end: a short first wait.
        SleepMillis(tries < 4 ? 2 << tries : kShortTryMillis);
        return true;
    }
    if (!PoLoadUnattended()) return false;
    if (tries == kShortTries) printlog("stock", key, "in use by another process: waiting");
    SleepSeconds(1);
    return true;
}

// ---- tables ----

const char *module_path(const char *dir_key, const char *descriptor)
{
    static char path[kWorkSize];
    s_joinstr(path, sizeof path, GetSysKey(dir_key, "00"), descriptor);
    return path;
}

// A table the job cannot open would make it poll an "empty" table for ever.
int open_or_abort(const char *path, int mode, int dvariant)
{
    int handle = -1;
    int rc = AOpen(path, nullptr, mode, dvariant, &handle, 1, 0);
    if (rc < 0 || handle < 0) {
        // Built whole: a long path must not cut the error's name off the end.
        aborterr(fieldtext::printed("%s: cannot open table %s (%s)", Get_wdname(), path,
                                    ErrcodeName(*Geterrcode())).c_str());
    }
    return handle;
}

void open_run_tables(Job &job)
{
    job.t.header = open_or_abort("ordfeedh.m", DBI_MODE_UPDATE, 0);
    job.t.claim = open_or_abort("ordfeedh.m", DBI_MODE_UPDATE, 0);
    job.t.sysdir = open_or_abort("sysdir.m", DBI_MODE_UPDATE, 0);
    job.t.detail = open_or_abort("ordfeedd.m", DBI_MODE_UPDATE, 1);
    job.t.pohead = open_or_abort(module_path("POFILESDD", "pohead.m"), DBI_MODE_UPDATE, 0);
    job.t.podet = open_or_abort(module_path("POFILESDD", "podet.m"), DBI_MODE_UPDATE, 0);
    job.t.plsupp = open_or_abort(module_path("PLFILESDD", "plsupp.m"), DBI_MODE_ENQUIRY, 0);
    job.t.stock = open_or_abort(module_path("STFILESDD", "stock.m"), DBI_MODE_UPDATE, 0);
}

// ---- start of the run ----

void end_interrupted_run(void *running_job);

void read_run_settings(Job &job)
{
    job.qty_decimals = std::atoi(GetSysKey("STQTYDEC", "00"));
    job.value_decimals = std::atoi(GetSysKey("STVALDEC", "00"));
    std::snprintf(job.qty_format, sizeof job.qty_format, "%%12.%df", job.qty_decimals);
    std::snprintf(job.value_format, sizeof job.value_format, "%%12.%df", job.value_decimals);
    char value[32] = "";
    if (ReadSysKey("POCOSTTYPE", value)) s_rspace(po_cost_type, value, sizeof po_cost_type);
    else po_cost_type[0] = '\0';
    s_rspace(st_cost_type, GetSysKey("STCOSTTYPE", "10"), sizeof st_cost_type);
}

int wait_for_start_key(const char *company)
{
    blkscn();
    openform("main");
    header("Z9/1.2", company, "", "");
    fkeys(FnKeyLegend("1", "9", nullptr), "");
    allowkey(1, 9, 0);
    WRecordSourceLocation("GETKEY", "pogenord1", 202);
    getkey(1);
    allowkey(0);
    return *Getgotkey();
}

// Unattended, the start form would take its default key and end the run
// having done nothing; found before the database is opened, so that a
// refused start leaves nothing behind.
void require_start_key()
{
    if (scr_headless() && scr_script_left() == 0)
        rt_setup_error(Get_wdname(), "unattended run without a start key: give --keys F9");
}

// The forms and messages the run cannot do without, checked before anything
// is opened: an installation lacking one would load orders behind a blank
// report and system log.
void require_run_resources()
{
    char why[1024];
    for (const char *form : {"main", "progress"})
        if (!scr_form_check(form, why, sizeof why)) rt_setup_error(nullptr, why);
    for (const char *form : {"print_form", "sys_form"})
        if (!prt_form_check(form, why, sizeof why)) rt_setup_error(nullptr, why);
    const std::string messages = std::string(rt_home()) + "/messages";
    const std::string own = messages + "/" + Get_module() + "/" + Getc_appid() + ".msg";
    for (const char *id : {"f1", "f9", "scanning_orders", "run_keys", "stock_in_use", "stock_missing"})
        if (!rt_has_message(id)) rt_setup_error(own.c_str(), (std::string("no message ") + id).c_str());
    for (const char *id : {"read_error", "press_return"})
        if (!rt_has_message(id)) rt_setup_error(messages.c_str(), (std::string("no message ") + id).c_str());
}

void print_start_messages()
{
    gettime();
    sysopen();
    useprint("sys_form", 0);
    printfld("start_messages", "start_date", Getsysdate(), "start_time", Getsystime());
    endprint("sys_form");
    sysclose();
}

void open_run_report(Job &job)
{
    if (spoolopn(4, getprog(), &job.spool_channel, &job.spool_id, "") < 0) {
        char text[kWorkSize];
        std::snprintf(text, sizeof text, "the run report cannot be created: %s", prt_last_failure());
        aborterr(text);
    }
    useprint("print_form", job.spool_channel);
    printhdx("header", "header_file_name", "ordfeedh.m", "detail_file_name", "ordfeedd.m",
             "start_date", Getsysdate(), "start_time", Getsystime());
    onfinish_with(1, end_interrupted_run, &job);
}

void show_progress_form(Job &job)
{
    popup(fmsg("scanning_orders", 0));
    openform("progress");
    fkeys(fmsg("run_keys", 0), "");  // F1 and F9 do nothing once the run is on
    putfield("progress", "num_orders", "0");
    putfield("progress", "num_lines", "0");
    putfield("progress", "num_errors", "0");
    scrflush(1);
    job.num_orders = job.num_lines = job.num_errors = 0;
}

constexpr const char *kClaimed = "IN PROGRESS";

// POGENORDER rewritten in a transaction of its own, to value, when what it
// holds passes the test; the value it held goes to found (32 bytes).
void rewrite_run_switch(bool (*applies)(const char *current), const char *value, char *found)
{
    dbi_beginx();
    int sysdir = -1;
    if (AOpen("sysdir.m", nullptr, DBI_MODE_UPDATE, 0, &sysdir, 1, 0) >= 0 && sysdir >= 0) {
        char key[DBI_KEY_SIZE] = {};
        SysdirRecKey1(key, "POGENORDER");
        SysdirRec &rec = *reinterpret_cast<SysdirRec *>(Getsyrec());
        if (AReadRow(sysdir, DBI_READ_D, key, 1, 0, rec) >= 0) {
            if (found) fieldtext::copy(found, 32, rec.key_value, sizeof rec.key_value - 1);
            if (applies(rec.key_value)) {
                std::memset(rec.key_value, 0, sizeof rec.key_value);
                fieldtext::copy(rec.key_value, value);
                ARewriteRow(sysdir, rec, 0);
            }
        }
        dbi_close(sysdir, 0);
    }
    dbi_commitx();
}

// POGENORDER becomes "IN PROGRESS" unless the run was asked to end at the end
// of the table.
void claim_run(Job &job)
{
    rewrite_run_switch([](const char *current) { return _scomp(current, "TERMINATE") != 0; }, kClaimed,
                       job.run_switch_before_claim);
}

// A run ended by a signal or an abort gives POGENORDER back the value it
// found, so that it never says a job is running when none is; a value set
// from outside meanwhile stays.
void release_run_switch(const Job &job)
{
    rewrite_run_switch([](const char *current) { return _scomp(current, kClaimed) == 0; },
                       job.run_switch_before_claim, nullptr);
}

bool switch_says_stop(const char *value) { return _scomp(value, "NO") == 0 || _scomp(value, "STOP") == 0; }

bool run_switch_says_stop() { return switch_says_stop(GetSysKey("POGENORDER", "11")); }

// Inside the order's transaction the kept value is as current as a read:
// the others' changes of the table come with its start. No trip of its own.
bool run_switch_says_stop_in_order() { return switch_says_stop(GetSysKey("POGENORDER", "10")); }

// POGENORDER as the operator set it: the value this run found when it
// claimed the switch, or what was set since; a misspelt value keeps a run
// polling, so the notice shows it.
std::string run_switch_as_set(const Job &job)
{
    const std::string now = fieldtext::trimmed(GetSysKey("POGENORDER", "11"));
    return now == kClaimed ? fieldtext::trimmed(job.run_switch_before_claim) : now;
}

bool run_switch_says_terminate() { return _scomp(GetSysKey("POGENORDER", "11"), "TERMINATE") == 0; }

// ---- the order's header ----

Step header_failed(Job &job, OrderState &order, const char *text)
{
    report_error(job, order, text);
    return Step::Failed;
}

bool read_supplier(Job &job, const char *account, PlsuppRec *row)
{
    DbiKept<KeptSupplier> &kept_suppliers = job.kept_suppliers;
    if (const KeptSupplier *k = kept_suppliers.find(job.t.plsupp, account)) {
        *row = k->row;
        Seterrcode(k->found ? NOERROR : MISSING);
        return k->found;
    }
    char key[DBI_KEY_SIZE];
    std::snprintf(key, sizeof key, "%s", account);
    const int rc = AReadRow(job.t.plsupp, DBI_READ_D, key, 1, 0, *row);
    if (rc >= 0 || rc == MISSING) {
        if (kept_suppliers.size() >= kKeptSuppliers) kept_suppliers.forget();
        kept_suppliers.keep(account, KeptSupplier{rc >= 0, *row});
    }
    return rc >= 0;
}

// A new order's header with its extension columns as the supplier and the
// load header give it, all but its number. Reads only.
void build_header(PoheadRec *header, PoheadX *x, const PlsuppRec &supplier, const OrdfeedhRec &load);
// The header built written under order_no. 0 written, -1 not.
int write_header(PoheadRec *header, PoheadX *x, const char *order_no);

// The header's checks that need no number, then the header built into
// order.header and order.header_x; the first check that fails is left in
// order.header_failure instead. Reads only.
void prepare_order_header(Job &job, OrderState &order)
{
    order.header_failure = nullptr;
    const OrdfeedhRec load = order.load;
    if (!read_supplier(job, order.load.supp_no, &order.supplier)) {
        order.header_failure = [load](const char *order_no) {
            return fieldtext::printed("Order no. %s, supplier %s not found.", order_no, load.supp_no);
        };
        return;
    }
    if (datchk(order.load.order_date) == -1) {
        order.header_failure = [load](const char *order_no) {
            return fieldtext::printed("Order no. %s, order date %s invalid.", order_no, load.order_date);
        };
        return;
    }
    if (!empty_text(order.load.reqd_date)) {
        if (datchk(order.load.reqd_date) == -1) {
            order.header_failure = [load](const char *order_no) {
                return fieldtext::printed("Order no. %s, order required date %s invalid.", order_no, load.reqd_date);
            };
            return;
        }
    } else {
        fieldtext::copy(order.load.reqd_date, sizeof order.load.reqd_date, order.load.order_date, 9);
    }
    // The order's codes and memos hold fewer characters than the load's: a
    // longer one would be stored cut, as another code or a shorter memo.
    const struct { const char *name, *value; } narrower[] = {
        {"anal_1", order.load.anal_1}, {"anal_2", order.load.anal_2}, {"anal_3", order.load.anal_3},
        {"memo_1", order.load.memo_1}, {"memo_2", order.load.memo_2}};
    static_assert(sizeof order.header.trans_code_1 == sizeof order.header.memo_1, "one width for codes and memos");
    const int order_room = sizeof order.header.memo_1 - 1;
    for (const auto &field : narrower) {
        if (length_without_trailing_blanks(field.value) > (size_t)order_room) {
            const std::string name = field.name;
            order.header_failure = [name, order_room](const char *order_no) {
                return fieldtext::printed("Order no. %s, field %s longer than %d bytes.", order_no, name.c_str(),
                                          order_room);
            };
            return;
        }
    }
    build_header(&order.header, &order.header_x, order.supplier, order.load);
}

// Checks the order's number and writes the header prepared under it, or
// reports the failure its preparation found. Failed: reported (or, when
// the write failed, held) and nothing of the order is written.
Step write_order_header(Job &job, OrderState &order)
{
    dbi_unlock(job.t.pohead, 0);
    char text[kWorkSize];

    // A number whose first six characters are blank would mark the load
    // header with a blank status, so it would be loaded again.
    if (fieldtext::blank(order.order_no, 6)) {
        s_joinstr(text, sizeof text, "Order ", order.order_no, " no order number.");
        return header_failed(job, order, text);
    }
    // Only a careful try looks: a header under the number refuses the
    // first try's write, which is then undone and tried again this way, so
    // that the failure is told as what it is.
    if (order.careful) {
        char key[DBI_KEY_SIZE];
        PoheadRecKey1(key, order.order_no);
        PoheadRec found;
        int rc = AReadRow(job.t.pohead, DBI_READ_D, key, 1, 0, found);
        if (rc >= 0) {
            s_joinstr(text, sizeof text, "Order ", order.order_no, " already exists.");
            return header_failed(job, order, text);
        }
        if (*Geterrcode() != MISSING) {  // only a clean miss frees the number
            std::snprintf(text, sizeof text, "Order no. %s could not be created", order.order_no);
            return header_failed(job, order, text);
        }
    }
    if (order.header_failure) return header_failed(job, order, order.header_failure(order.order_no).c_str());
    // The header as written is the header as stored: it is not read back.
    if (write_header(&order.header, &order.header_x, order.order_no) < 0) {
        order.header_duplicate = *Geterrcode() == DUPLICATE;
        std::snprintf(text, sizeof text, "Order no. %s could not be created", order.order_no);
        hold_error(order, text);
        return Step::Failed;
    }
    job.num_orders++;
    return Step::Done;
}

// ---- stock lines ----

// A stock line of the load built on its stock row, locked and read: the row
// gets the run's quantity decimals when it has none.
void build_stock_line(StockLineWork &work, const OrdfeeddRec &d, const PlsuppRec &supplier,
                      const PoheadRec &header_row, int value_decimals, StockRec *stock_row, StockX *stock_x);
// The line built written under order_no. 0 written (line_out holds it), -1 not.
int write_built_stock_line(StockLineWork &work, const char *order_no, PodetRec *line_out);
// qty put on order on the stock row, rewritten through the handle that read it last.
int put_on_order(StockRec &stock, double qty);

FailureText stock_line_not_created(const OrdfeeddRec &d)
{
    return [d](const char *order_no) {
        return fieldtext::printed("Order No. %s, W/H %s, Product %s : could not create order line", order_no, d.wh,
                                  d.prod);
    };
}

// The line skipped, with its failure; the stock row is released as soon as
// its line is known to fail.
Step stock_line_fails(const Job &job, PreparedLine &prepared, FailureText failure)
{
    dbi_unlock(job.t.stock, 0);
    prepared.failure = std::move(failure);
    return Step::Failed;
}

Step prepare_stock_line(Job &job, OrderState &order, PreparedLine &prepared)
{
    const OrdfeeddRec d = *prepared.detail;
    StockRec &stock = prepared.stock;
    StockX &stock_x = prepared.stock_x;

    // The stock key holds fewer characters than the load's: cut, a longer
    // warehouse or product would name another stock item.
    const int wh_room = sizeof stock.warehouse, prod_room = sizeof stock.product - 1;
    const bool wh_long = length_without_trailing_blanks(d.wh) > (size_t)wh_room;
    if (wh_long || length_without_trailing_blanks(d.prod) > (size_t)prod_room) {
        return stock_line_fails(job, prepared, [d, wh_long, wh_room, prod_room](const char *order_no) {
            return fieldtext::printed("Order No. %s, W/H %s, Product %s, field %s longer than %d bytes.", order_no,
                                      d.wh, d.prod, wh_long ? "wh" : "prod", wh_long ? wh_room : prod_room);
        });
    }

    // The order's stock rows were locked when its transaction began; one
    // held elsewhere now (added since) is never waited for while the order
    // holds the database's write lock: the order is undone and loaded later.
    char key[DBI_KEY_SIZE];
    StockRecKey1(key, d.wh, d.prod);
    if (PoReadStockRow(key, &stock, &stock_x) == LOCKED) return Step::Waits;
    if (*Geterrcode() < 0) {
        return stock_line_fails(job, prepared, [d](const char *order_no) {
            return fieldtext::printed("Order No. %s, w/h %s, product %s not found.", order_no, d.wh, d.prod);
        });
    }

    int decimals = empty_text(stock.qty_decimals) ? job.qty_decimals : std::atoi(stock.qty_decimals);
    double qty = 0;
    if (numchk(d.qty_s, &qty, decimals) != 0 || qty <= 0) {
        return stock_line_fails(job, prepared, [d](const char *order_no) {
            return fieldtext::printed("Order No. %s, W/H %s, Product %s Qty %s invalid.", order_no, d.wh, d.prod,
                                      d.qty_s);
        });
    }
    double price = 0;
    if (numchk(d.price_s, &price, job.value_decimals) != 0) {
        return stock_line_fails(job, prepared, [d](const char *order_no) {
            return fieldtext::printed("Order No. %s, W/H %s, Product %s, Price %s invalid.", order_no, d.wh, d.prod,
                                      d.price_s);
        });
    }
    dbi_unlock(job.t.stock, 0);
    // The row just read, locked, goes on to the line builder: one read a
    // line. Its quantity goes on order at once, the row still the handle's
    // current one (a later line of the item reads it with this quantity).
    build_stock_line(prepared.work, d, order.supplier, order.header, job.value_decimals, &stock, &stock_x);
    if (put_on_order(stock, prepared.work.draft.line.qty_ordered) < 0) {
        prepared.failure = stock_line_not_created(d);
        prepared.breaks = true;
        return Step::Broken;
    }
    return Step::Done;
}

Step write_stock_rows(Job &job, OrderState &order, PreparedLine &prepared)
{
    PodetRec line{};
    if (write_built_stock_line(prepared.work, order.order_no, &line) < 0) {
        dbi_unlock(job.t.stock, 0);
        report_error(job, order, stock_line_not_created(*prepared.detail)(order.order_no).c_str());
        // Some of the line's rows may be written.
        return Step::Broken;
    }
    dbi_unlock(job.t.stock, 0);
    order.lines_written.push_back(line);
    job.num_lines++;
    return Step::Done;
}

// ---- service lines ----

void prepare_service_line(const Job &job, const OrderState &order, PreparedLine &prepared);
Step write_service_rows(Job &job, OrderState &order, PreparedLine &prepared);
FailureText service_line_failure(const OrdfeeddRec &d);

// ---- the order as printed ----

void print_order(const Job &job, const OrderState &order)
{
    const PoheadRec &h = order.header;
    printfld("order", "order_no", h.order_no, "supp_no", h.supplier, "supp_name", h.supplier_name,
             "recd_date", h.order_date, "reqd_date", h.reqd_date);
    for (const PodetRec &line : order.lines_written) {
        if (line.line_type[0] == 'C') {
            printfld("line", "warehouse", line.warehouse, "desc2", line.desc_2);
            continue;
        }
        char qty[40], price[40], value[40];
        std::snprintf(qty, sizeof qty, job.qty_format, line.qty_ordered);
        std::snprintf(price, sizeof price, "%10.2f", line.order_price);
        std::snprintf(value, sizeof value, job.value_format, line.qty_ordered * line.order_price);
        printfld("line", "warehouse", line.warehouse, "product", line.product, "desc2", line.desc_2,
                 "qty", qty, "price", price, "value", value);
    }
}

// ---- one order ----

bool value_too_long(int handle, const char *column)
{
    const char *name = nullptr;
    for (int n = 0; dbi_overflow(handle, n, &name, nullptr); n++)
        if (std::strcmp(name, column) == 0) return true;
    return false;
}

// The feeder's row keeps every value it wrote but the mark: status and
// message go onto the row as claimed, so the storage rewrites only those two.
bool mark_load_header(const Job &job, const OrderState &order, const char *status, const char *message)
{
    OrdfeedhRec row = order.load_as_read;
    fieldtext::copy(row.status, status);
    fieldtext::copy(row.message, message, kMessageWidth);
    return ARewriteRow(job.t.claim, row, 0) >= 0;
}

// A status too long for its field is still a status: the row is not waiting.
bool waiting_to_load(int handle, const OrdfeedhRec &row)
{
    return empty_text(row.status) && !value_too_long(handle, "status");
}

// The load header read again under its row lock: the poll's copy may be
// stale, and another job may be loading the order now or have loaded it.
// with_details: the order's details are read next, and go to the server
// with the claim.
bool claim_load_header(Job &job, OrderState &order, bool with_details)
{
    if (with_details) dbi_read_along(job.t.detail, order.load.order_id, 1);
    char key[DBI_KEY_SIZE];
    std::snprintf(key, sizeof key, "%s", order.load_key);
    OrdfeedhRec now{};
    const int rc = AReadRow(job.t.claim, DBI_READ_D, key, 1, 1, now);
    job.claim_miss = rc == LOCKED ? ClaimMiss::Held : ClaimMiss::Gone;
    if (rc < 0 || !waiting_to_load(job.t.claim, now))
        return false;
    order.load = now;
    order.load_as_read = now;
    return true;
}

// The order's first detail row; key (DBI_KEY_SIZE bytes) is left for the N reads after it.
int read_first_detail(const Job &job, const OrderState &order, char *key, OrdfeeddRec *detail)
{
    std::snprintf(key, DBI_KEY_SIZE, "%s", order.load.order_id);
    int rc = AReadRow(job.t.detail, DBI_READ_D, key, 1, 0, *detail);
    if (rc == MISSING) rc = AReadRow(job.t.detail, DBI_READ_N, key, 1, 0, *detail);
    return rc;
}

bool is_stock_detail(const OrdfeeddRec &d) { return d.wh[0] != 'd' && !empty_text(d.wh); }

enum class DetailOf { Order, None, End };

// Whether the detail just read (key: its key text) is of the order loaded.
DetailOf detail_of_order(const Job &job, const OrderState &order, const char *key, const OrdfeeddRec &d)
{
    // A longer id that begins like the order's: the row is of no order.
    if (value_too_long(job.t.detail, "order_id"))
        return _scomp(key, order.load.order_id) == 0 ? DetailOf::None : DetailOf::End;
    return _scomp(d.order_id, order.load.order_id) == 0 ? DetailOf::Order : DetailOf::End;
}

void read_order_details(const Job &job, OrderState &order)
{
    std::vector<ReadDetail> &order_details = order.details;
    order_details.clear();
    char key[DBI_KEY_SIZE];
    ReadDetail d{};
    for (int rc = read_first_detail(job, order, key, &d.row); rc >= 0;
         rc = AReadRow(job.t.detail, DBI_READ_N, key, 1, 0, d.row)) {
        const DetailOf of = detail_of_order(job, order, key, d.row);
        if (of == DetailOf::End) break;
        d.of_order = of == DetailOf::Order;
        d.overflow = nullptr;
        d.room = 0;
        dbi_overflow(job.t.detail, 0, &d.overflow, &d.room);
        order_details.push_back(d);
    }
    order.details_read = true;
}

// Locks the stock rows of the order's stock lines. False, with its key in
// held, when another process holds one. Each is read whole: held to the
// transaction's end, the row is kept as read, and its line's read of it
// costs no second trip to the database. On a server they are all locked and
// read in one trip first, their extension rows with them; the reads then
// only note what it took.
bool lock_order_stock(const Job &job, OrderState &order, char *held)
{
    read_order_details(job, order);
    std::vector<std::array<char, DBI_KEY_SIZE>> keys;
    for (const ReadDetail &d : order.details) {
        if (!d.of_order || d.overflow || !is_stock_detail(d.row)) continue;
        StockRecKey1(keys.emplace_back().data(), d.row.wh, d.row.prod);
    }
    std::vector<const char *> ahead;
    for (const auto &k : keys) ahead.push_back(k.data());
    EcSendStockItemsAlong(ahead.data(), (int)ahead.size());
    dbi_lock_rows_ahead(job.t.stock, ahead.data(), (int)ahead.size());
    EcReadStockItemsAhead(ahead.data(), (int)ahead.size());
    StockRec row;
    for (const auto &k : keys) {
        std::memcpy(held, k.data(), DBI_KEY_SIZE);
        if (AReadRow(job.t.stock, DBI_READ_D, held, 1, 1, row) == LOCKED) return false;
    }
    return true;
}

// Taken last, after the order's other rows and once its lines are built:
// the jobs numbering orders take turns at it, each holding it from there to
// its commit. A counter held by another job is waited for on a server,
// queued behind its holder while this order's other rows stay held (the
// holder never waits for a row: it has all of its own already), so the turn
// passes at the holder's commit without a rollback and a fresh start;
// elsewhere, or when the wait runs out, the order starts again once the
// counter is free.
bool lock_order_counter(const Job &job)
{
    char key[DBI_KEY_SIZE] = "POLASTORD";
    // Read whole, the row held is kept for the transaction: the number's
    // own read of it costs no second trip.
    SysdirRec row;
    if (ARead(job.t.sysdir, DBI_READ_D, key, 1, 1, &row, sizeof row) != LOCKED) return true;
    return dbi_lock_row_waiting(job.t.sysdir, key) == NOERROR;
}

// Another job is numbering an order: its commit wakes the wait at once; a
// wait that failed or ran out (or SLEEP, under which it does not wait)
// pauses instead.
void wait_for_counter(const Job &job)
{
    if (dbi_wait_row_free(job.t.sysdir, "POLASTORD") != NOERROR) SleepMillis(kShortTryMillis);
}

enum class OrderStart { Ready, Skip, Busy, Stop };

void note_missed_claim(Job &job);

// Opens the order's transaction with the database's write lock first, so
// that every read of the order shares one snapshot and the database's locks
// are taken once an order; then claims the load header and locks the stock
// rows it will change. Row locks are only tried, never waited for, while the
// write lock is held: a row another process holds is waited for with the
// transaction rolled back. Skip: the header is no longer waiting, or another
// job has it. Busy: the database stayed busy beyond the busy wait.
// numbered (when given) is told whether the job numbers orders itself:
// asked inside the transaction, the kept answer is checked against others'
// changes along with its start. check_switch reads POGENORDER there too, for
// the same reason: Stop, with nothing held, when it says the run ends.
OrderStart begin_order(Job &job, OrderState &order, bool with_stock, bool *numbered, bool check_switch = false)
{
    char held[DBI_KEY_SIZE] = "";
    int stock_tries = 0;
    for (;;) {
        rt_stop_at_signal();  // between tries nothing of the order is open
        order.details_read = false;  // read again in the new transaction
        dbi_beginx();
        if (dbi_write_lock(job.t.claim) != NOERROR) {
            dbi_abortx();
            return OrderStart::Busy;
        }
        if (!claim_load_header(job, order, with_stock)) {
            dbi_abortx();
            note_missed_claim(job);
            return OrderStart::Skip;
        }
        if (check_switch && run_switch_says_stop_in_order()) {
            dbi_abortx();
            return OrderStart::Stop;
        }
        if (numbered) *numbered = IsSysKeyYes("POOLGENONO", "00");
        if (!with_stock || lock_order_stock(job, order, held)) break;
        dbi_abortx();
        if (!waited_for_stock_row(held, stock_tries++))
            poplist(fmsg("stock_in_use", held, 0), fmsg("press_return", 0));
    }
    if (stock_tries > kShortTries && PoLoadUnattended()) printlog("stock", held, "free again");
    return OrderStart::Ready;
}

// A busy database is no fault of the order: it stays waiting, and the pass
// ends here so that the next one, after the pause, tries it again.
void leave_waiting(Job &job, const OrderState &order, const char *why)
{
    printlog("order", order.load.order_id, why);
    job.pass_cut_short = true;
}

void report_unmarked_header(Job &job, OrderState &order)
{
    char text[kWorkSize];
    std::snprintf(text, sizeof text, "Order %s: the load header could not be marked.", order.order_no);
    report_error(job, order, text);
}

// Marks the claimed load header failed and ends the open transaction.
void commit_failed_mark(Job &job, OrderState &order)
{
    report_held_error(job, order);
    bool ok = mark_load_header(job, order, "******", order.error_text);
    ok = dbi_commitx() >= 0 && ok;
    if (!ok) report_unmarked_header(job, order);
}

// Extension rows of an order header under the order's number that no
// header holds (left by a header removed without them) would refuse every
// order given the number: they are removed in the open transaction. True
// when some were; tables (kWorkSize bytes) then names them.
bool removed_rows_of_no_order(const OrderState &order, char *tables)
{
    if (fieldtext::blank(order.order_no, sizeof order.order_no - 1)) return false;
    char key[DBI_KEY_SIZE];
    PoheadRecKey1(key, order.order_no);
    if (FileEraseOrphanExtensions(TABLE_POHEAD, 2, key, tables, kWorkSize) <= 0) return false;
    printlog("order", order.order_no, "rows of no order removed from", tables);
    return true;
}

// A failure that would pass once rows of no order are removed leaves the
// order waiting for the next pass, the report noting the removal instead of
// the error; any other marks the header once with the held error.
void mark_failed_header(Job &job, OrderState &order)
{
    const OrderStart start = begin_order(job, order, false, nullptr);
    if (start == OrderStart::Busy) leave_waiting(job, order, "not marked failed: the database is busy");
    if (start != OrderStart::Ready) {
        report_held_error(job, order);
        return;
    }
    char tables[kWorkSize] = "";
    if (removed_rows_of_no_order(order, tables)) {
        if (dbi_commitx() < 0) {
            report_held_error(job, order);
            report_unmarked_header(job, order);
            return;
        }
        // Loaded again on the next pass, which tells its own errors.
        order.error_held = false;
        order.waiting_errors.clear();
        leave_waiting(job, order, "not loaded: rows of no order held its number; loaded on the next pass");
        // The tables last: a long list is what the report's line cuts.
        std::string text = "Order no. " + fieldtext::trimmed(order.order_no);
        text.append(": loaded on the next pass; rows of no order removed from ").append(tables);
        report_notice(job, text.substr(0, kWorkSize - 1).c_str());
        return;
    }
    commit_failed_mark(job, order);
}

// A comment line under the first free line number; written holds it.
int write_comment_line(const char *order_no, const char *warehouse, const char *comment, PodetRec *written);

Step write_order_comment(Job &job, OrderState &order, const OrdfeeddRec &d)
{
    PodetRec line;
    if (write_comment_line(order.order_no, d.wh, d.comment, &line) >= 0) {
        order.lines_written.push_back(line);
        return Step::Done;
    }
    char text[kWorkSize];
    std::snprintf(text, sizeof text, "Order No. %s, comment line could not be written.", order.order_no);
    report_error(job, order, text);
    return Step::Broken;
}

// One detail of the order made ready: a value too long for its field
// skips the line, as any bad line is skipped. Waits when its stock row is
// held elsewhere.
Step prepare_line(Job &job, OrderState &order, PreparedLine &prepared, const ReadDetail &detail)
{
    const OrdfeeddRec &d = detail.row;
    prepared.detail = &d;
    if (detail.overflow) {
        const std::string column = detail.overflow;
        const int room = detail.room;
        prepared.failure = [d, column, room](const char *order_no) {
            return fieldtext::printed("Order No. %s, W/H %s, Product %s, field %s longer than %d bytes.", order_no,
                                      d.wh, d.prod, column.c_str(), room);
        };
        return Step::Failed;
    }
    if (d.wh[0] == 'd') {
        prepared.kind = LineKind::Comment;
        return Step::Done;
    }
    if (empty_text(d.wh)) {
        prepared.kind = LineKind::Service;
        prepare_service_line(job, order, prepared);
        return prepared.failure ? Step::Failed : Step::Done;
    }
    prepared.kind = LineKind::Stock;
    return prepare_stock_line(job, order, prepared);
}

// Everything of the order that needs no number, in its transaction before
// the number is taken: the header's checks and record, then each line built
// or found failing (a failing header loads no line). Nothing is written and
// nothing reported: the texts name the number. Waits when a stock row is
// held elsewhere.
Step prepare_order(Job &job, OrderState &order)
{
    order.lines.clear();
    prepare_order_header(job, order);
    if (order.header_failure) return Step::Done;
    if (!order.details_read) read_order_details(job, order);
    for (const ReadDetail &d : order.details) {
        if (!d.of_order) continue;
        const Step step = prepare_line(job, order, order.lines.emplace_back(), d);
        if (step == Step::Waits) return step;
        if (step == Step::Broken) break;  // reported when the lines before it are written
    }
    return Step::Done;
}

Step write_prepared_line(Job &job, OrderState &order, PreparedLine &prepared)
{
    if (prepared.failure) {
        report_error(job, order, prepared.failure(order.order_no).c_str());
        return prepared.breaks ? Step::Broken : Step::Failed;
    }
    switch (prepared.kind) {
    case LineKind::Comment: return write_order_comment(job, order, *prepared.detail);
    case LineKind::Service: return write_service_rows(job, order, prepared);
    case LineKind::Stock: return write_stock_rows(job, order, prepared);
    }
    return Step::Broken;
}

// The order's prepared lines written up to the first that breaks the
// order: Broken then, Done otherwise (skipped lines included).
Step write_order_lines(Job &job, OrderState &order)
{
    for (PreparedLine &prepared : order.lines)
        if (write_prepared_line(job, order, prepared) == Step::Broken) return Step::Broken;
    return Step::Done;
}

// Undoes the order being loaded (header, lines, stock, mark).
void undo_order(Job &job)
{
    dbi_abortx();
    job.num_orders = job.orders_before;
    job.num_lines = job.lines_before;
}

// A write of the order that failed at once (NOERROR: the transaction
// stands) or was refused fails its order; others may pass later.
bool fails_for_good(int txn_failure) { return txn_failure == NOERROR || txn_failure == REFUSED; }

// Undoes the order and marks the load header as failed instead; unless a
// write answered late failed in a way that may pass (a row another program
// held too long, a deadlock): the order then stays waiting, as after such a
// failed commit.
void roll_back_order(Job &job, OrderState &order, const char *reason)
{
    const int failure = dbi_txn_failure();
    undo_order(job);
    hold_error(order, reason);
    if (fails_for_good(failure)) mark_failed_header(job, order);
    else report_held_error(job, order);
}

// Marks the order's transaction open for the end of an interrupted run,
// which then counts committed orders only. Left in place by an abort.
class OrderInHand {
public:
    explicit OrderInHand(Job &job) : job_(job)
    {
        job.order_in_hand = true;
        job.orders_before = job.num_orders;
        job.lines_before = job.num_lines;
    }
    ~OrderInHand() { job_.order_in_hand = false; }
    OrderInHand(const OrderInHand &) = delete;
    OrderInHand &operator=(const OrderInHand &) = delete;

private:
    Job &job_;
};

// The runtime's date text, the form every date of a load header takes.
constexpr const char *kLoadDateForm = "dd/mm/yy";

// A value the claimed load header's field cannot hold would be loaded cut,
// as another value: the row is refused before it takes an order number.
bool refused_oversized_header(Job &job, OrderState &order)
{
    const char *column = nullptr;
    int room = 0;
    if (!dbi_overflow(job.t.claim, 0, &column, &room)) return false;
    char text[kWorkSize];
    if (std::strcmp(column, "order_id") == 0)
        std::snprintf(text, sizeof text, "Order id longer than %d bytes (field order_id).", room);
    else if (std::strcmp(column, "order_date") == 0 || std::strcmp(column, "reqd_date") == 0)
        // Most often a date written as another system writes it (2025-01-23).
        std::snprintf(text, sizeof text, "Order %s, %s not in the company's date format %s.", order.load.order_id,
                      column[0] == 'o' ? "order date" : "required date", kLoadDateForm);
    else
        std::snprintf(text, sizeof text, "Order %s, field %s longer than %d bytes.", order.load.order_id, column,
                      room);
    report_error(job, order, text);
    commit_failed_mark(job, order);
    show_counters(job);
    return true;
}

// What the order writes whose answer it needs only as "done" goes to a
// server without waiting: the lines of an order numbered in this
// transaction and their code shares, the extension rows of the header and
// its lines (keys new by construction: they follow a row just added under
// the same key), and the rewrites of the load header and the stock rows it
// holds locked to its end. One the database refuses fails the order, at the
// commit at the latest, and its load header is marked as after any failed
// line. The header and its lines too, on a first try that trusts the
// number to be free (the counter found it so under its lock; a load's own
// number rarely is taken) and, on a server, the new order to have no line
// on file: no look at the tables before them. A header or line already on file refuses
// its write, at the commit at the latest; the order is then undone and
// tried again carefully (OrderState::careful), which looks first and tells
// a number in use as such.
void defer_order_writes(const Job &job)
{
    for (int handle : {job.t.claim, FileHandle(TABLE_PODET, 2), FileHandle(TABLE_PONLCODE, 2),
                       FileHandle(TABLE_STOCK, 2), FileHandle(TABLE_POHEADE, 2), FileHandle(TABLE_POHEADEDI, 2),
                       FileHandle(TABLE_PODETE, 2)})
        if (handle >= 0) dbi_defer_writes(handle, 1);
}

// The order's number: the counter's next (numbered) or the load's own id.
// A first try takes the counter's next unlooked for, as it trusts its
// header's number to be free: one in use refuses the header, and the
// careful try looks, passing over numbers in use. Every job numbering an
// order waits for the counter while it is held: no read waits under it.
void number_order(OrderState &order, bool numbered)
{
    if (numbered) {
        char number[11] = "";
        if (PoTakeOrderNumber(number, order.careful ? 1 : 0) == 1) fieldtext::copy(order.order_no, number);
    } else {
        strpad(order.order_no, order.load.order_id, 10);
    }
}

// A first try refused as a duplicate key (what it trusted was not so) is
// undone, nothing of it reported, to be tried again carefully; true then.
// Any other failure is the order's, as on a careful try.
bool try_again_if_duplicate(Job &job, OrderState &order, bool duplicate)
{
    if (order.careful || !(duplicate || dbi_refused_duplicate())) return false;
    undo_order(job);
    order.try_again = true;
    order.errors_wait = false;
    order.waiting_errors.clear();
    order.error_held = false;
    return true;
}

// A header that failed: its load header is marked so, the number handed
// out staying used as for any failed header. A header write that failed
// undid the order's transaction whole: the mark (or the rows in the way)
// then needs one of its own.
void fail_order_header(Job &job, OrderState &order)
{
    if (try_again_if_duplicate(job, order, order.header_duplicate)) return;
    if (dbi_txn_doomed()) {
        undo_order(job);
        mark_failed_header(job, order);
    } else {
        commit_failed_mark(job, order);
    }
}

// The order's lines written under its marked header, then its commit.
void load_and_commit(Job &job, OrderState &order)
{
    char text[kWorkSize];
    std::snprintf(text, sizeof text, "Order no. %s could not be created", order.order_no);
    char status[7];
    fieldtext::copy(status, order.order_no, 6);
    // An order behind an unmarked load header would be created again.
    if (!mark_load_header(job, order, status, "")) {
        if (!try_again_if_duplicate(job, order, false)) roll_back_order(job, order, text);
        return;
    }
    // Where a look costs no round trip it is kept: a line of no order under
    // the number is then passed over rather than refused.
    if (order.sent_ahead) PoBuildNewOrderLines(order.order_no);
    else PoBuildOrderLines(order.order_no);
    const Step lines = write_order_lines(job, order);
    PoEndOrderLines();
    if (lines != Step::Done) {
        if (!try_again_if_duplicate(job, order, false)) roll_back_order(job, order, text);
        return;
    }
    const int committed = dbi_commitx();
    if (committed < 0) {
        job.num_orders = job.orders_before;
        job.num_lines = job.lines_before;
        if (committed == REFUSED && try_again_if_duplicate(job, order, false)) return;
        hold_error(order, text);
        // A write refused only at the commit fails the order as a line
        // refused earlier does; a commit that may pass (busy, serialization,
        // deadlock) leaves it waiting for a later pass.
        if (committed == REFUSED) mark_failed_header(job, order);
        else report_held_error(job, order);
        return;
    }
    dbi_unlock(job.t.pohead, 0);
    report_waiting_errors(job, order);
    print_order(job, order);
}

// What became of an order's preparation.
enum class Prepared {
    Ready,
    LinesWait,  // a stock row of the order is held elsewhere
    Refused,    // a write sent ahead (a stock row's) was refused: the transaction is lost
};

// The order opened (begin_order) and made ready up to its number; a
// numbered order then takes the counter, last. A counter that another job
// holds beyond the wait has the order undone, no line of it written, and
// opened again once the counter is free. The counter is taken only for an
// order Ready.
OrderStart open_order(Job &job, OrderState &order, bool oversized, bool *numbered, Prepared *prepared)
{
    for (;;) {
        const OrderStart start = begin_order(job, order, !oversized, oversized ? nullptr : numbered, true);
        // A row refused for a value too long takes no number and loads no line.
        if (start != OrderStart::Ready || dbi_overflow(job.t.claim, 0, nullptr, nullptr)) return start;
        defer_order_writes(job);
        const bool lines_wait = prepare_order(job, order) == Step::Waits;
        *prepared = dbi_txn_failure() != NOERROR ? Prepared::Refused
                    : lines_wait                 ? Prepared::LinesWait
                                                 : Prepared::Ready;
        if (*prepared != Prepared::Ready || !*numbered || lock_order_counter(job)) return start;
        dbi_abortx();
        wait_for_counter(job);
    }
}

// The order whose load header the poll found (order.load and order.load_key).
// A row read with a value too long (oversized) is only marked: none of its
// lines is looked at and no number is taken for it.
void try_order(Job &job, OrderState &order, bool oversized)
{
    bool numbered = false;
    Prepared prepared = Prepared::Ready;
    const OrderStart start = open_order(job, order, oversized, &numbered, &prepared);
    job.claim_missed = start == OrderStart::Skip;
    job.switch_read = start != OrderStart::Skip && start != OrderStart::Busy;
    job.stopped = start == OrderStart::Stop;
    if (start == OrderStart::Busy) leave_waiting(job, order, "not loaded: the database is busy");
    if (start != OrderStart::Ready) return;
    const OrderInHand in_hand(job);
    if (refused_oversized_header(job, order)) return;
    if (prepared == Prepared::LinesWait) {
        undo_order(job);
        leave_waiting(job, order, "not loaded: a stock row is in use by another process");
        return;
    }
    if (prepared == Prepared::Refused) {
        // Undone before it took a number: the text names the load's id.
        number_order(order, false);
        roll_back_order(job, order, fieldtext::printed("Order no. %s could not be created", order.order_no).c_str());
        return;
    }
    number_order(order, numbered);
    dbi_defer_writes(FileHandle(TABLE_POHEAD, 2), order.careful ? 0 : 1);
    order.sent_ahead = dbi_sends_ahead(FileHandle(TABLE_POHEAD, 2)) != 0;
    order.errors_wait = true;
    if (write_order_header(job, order) == Step::Done) load_and_commit(job, order);
    else fail_order_header(job, order);
    report_waiting_errors(job, order);
    show_counters(job);
}

// The order tried trusting that nothing is on file under its number, and
// once more carefully when that was refused.
void load_one_order(Job &job, OrderState &order, bool oversized)
{
    try_order(job, order, oversized);
    if (!order.try_again) return;
    OrderState again;
    again.load = order.load;
    std::memcpy(again.load_key, order.load_key, sizeof again.load_key);
    again.careful = true;
    try_order(job, again, oversized);
}

// An unattended run with nothing left to load says once on stderr that it
// polls and how it ends, and with --verbose at each pass that it is alive:
// a run polling in silence looks hung.
void tell_polling(Job &job)
{
    if (!scr_headless()) return;
    if (!job.poll.told_polling) {
        job.poll.told_polling = true;
        std::fprintf(stderr,
                     "%s: no order waiting: POGENORDER is \"%s\": polling every 5 seconds until it is NO, STOP "
                     "or TERMINATE (or SIGTERM / Ctrl-C stops the run)\n",
                     getprog(), run_switch_as_set(job).c_str());
    } else if (rt_run_options()->verbose) {
        gettime();
        std::fprintf(stderr, "%s: polling at %s: orders %d, lines %d, errors %d so far\n", getprog(),
                     Getsystime(), job.num_orders, job.num_lines, job.num_errors);
    }
    std::fflush(stderr);
}

// The idle poll waits whatever SLEEP says (SLEEP shortens lock retries
// only). A stop signal ends the wait at once; a resized terminal is redrawn.
void idle_wait(int millis)
{
    constexpr int kSlice = 250;
    for (int waited = 0; waited < millis; waited += kSlice) {
        if (rt_pause_millis(millis - waited < kSlice ? millis - waited : kSlice)) return;
        scrflush(1);
    }
}

// The header just read into p joins the pass's batch, as the pass sees it.
void take_polled(Job &job, PolledHeader &p)
{
    p.waiting = waiting_to_load(job.t.header, p.row);
    p.oversized = dbi_overflow(job.t.header, 0, nullptr, nullptr) != 0;
    job.poll.batch.push_back(p);
}

// The next headers after the last one read ahead; none at the table's end.
// Once the end was reached the pass looks again from its last header, so
// that headers fed meanwhile are loaded in this pass, as they were when
// read one at a time.
void read_headers_ahead(Job &job)
{
    Poll &poll = job.poll;
    if (poll.to_end && !poll.batch.empty()) {
        char last[DBI_KEY_SIZE];
        std::snprintf(last, sizeof last, "%s", poll.batch.back().key);
        ARead(job.t.header, DBI_READ_D, last, 1, 0, nullptr, 0);
    }
    poll.batch.clear();
    poll.to_end = false;
    for (int i = 0; i < kHeadersAhead; i++) {
        PolledHeader p{};
        const int mode = poll.from_start ? DBI_READ_F : DBI_READ_N;
        poll.from_start = false;
        if (AReadRow(job.t.header, mode, p.key, 1, 0, p.row) < 0) {
            poll.to_end = true;
            break;
        }
        take_polled(job, p);
    }
}

// The batch read again from its first header, when a claim found a header
// loaded since the batch was read: the copies after it are likely as old.
// One trip for the batch instead of one for each copy; what was tried stays
// tried, and headers past the new batch's end come in the next one.
void read_batch_again(Job &job)
{
    Poll &poll = job.poll;
    if (poll.batch.empty()) return;
    std::vector<PolledHeader> before;
    before.swap(poll.batch);
    PolledHeader p{};
    std::memcpy(p.key, before.front().key, sizeof p.key);
    if (AReadRow(job.t.header, DBI_READ_D, p.key, 1, 0, p.row) < 0) {
        before.swap(poll.batch);  // gone meanwhile: the old copies still say where to look
        return;
    }
    poll.to_end = false;
    for (int i = 0;; i++) {
        p.tried = false;
        for (const PolledHeader &b : before)
            if (b.tried && std::memcmp(b.key, p.key, sizeof p.key) == 0) p.tried = true;
        take_polled(job, p);
        if (i + 1 == kHeadersAhead) break;
        if (AReadRow(job.t.header, DBI_READ_N, p.key, 1, 0, p.row) < 0) {
            poll.to_end = true;
            break;
        }
    }
}

// A header held by another job is that job's to load (or to leave waiting
// for a later pass): the pass goes on without it.
void note_missed_claim(Job &job)
{
    if (job.claim_miss == ClaimMiss::Held) job.poll.others_loading = true;
    else read_batch_again(job);
}

// The next waiting header of the pass into order.load and order.load_key;
// false at the pass's end. Alone, a job takes them in key order.
bool next_waiting_header(Job &job, OrderState &order, bool *oversized)
{
    Poll &poll = job.poll;
    for (;;) {
        std::vector<size_t> open;
        for (size_t i = 0; i < poll.batch.size(); i++)
            if (poll.batch[i].waiting && !poll.batch[i].tried) open.push_back(i);
        if (open.empty()) {
            read_headers_ahead(job);
            if (poll.batch.empty()) return false;
            continue;
        }
        PolledHeader &p = poll.batch[poll.others_loading ? open[poll.spread_pick() % open.size()] : open.front()];
        p.tried = true;
        order.load = p.row;
        std::snprintf(order.load_key, sizeof order.load_key, "%s", p.key);
        *oversized = p.oversized;
        return true;
    }
}

// A pass starts at the table's first header: a direct read of the empty key
// would find a header whose id is blank and start after it.
void restart_poll(Poll &poll)
{
    poll.batch.clear();
    poll.to_end = false;
    poll.others_loading = false;
    poll.from_start = true;
}

void poll_load_tables(Job &job)
{
    for (;;) {
        rt_stop_at_signal();
        // Read before each order: after a missed claim none was taken since,
        // and the order's own transaction reads it again before its claim
        // counts, after which it is not read a second time here.
        if (!job.claim_missed && !job.switch_read && run_switch_says_stop()) return;
        job.claim_missed = false;
        job.switch_read = false;
        bool oversized = false;
        OrderState order;
        if (job.pass_cut_short || !next_waiting_header(job, order, &oversized)) {
            show_counters(job, true);
            // Orders left waiting keep even a terminating run going.
            if (!job.pass_cut_short && run_switch_says_terminate()) return;
            job.pass_cut_short = false;
            tell_polling(job);
            idle_wait(5000);
            restart_poll(job.poll);
            continue;
        }
        load_one_order(job, order, oversized);
        if (job.stopped) return;
        printflush(job.spool_channel);  // a killed run's report still shows every order done
    }
}

// ---- end of the run ----

struct Counts {
    char orders[16], lines[16], errors[16];
};

Counts counts(const Job &job)
{
    Counts c;
    std::snprintf(c.orders, sizeof c.orders, "%8d", job.num_orders);
    std::snprintf(c.lines, sizeof c.lines, "%8d", job.num_lines);
    std::snprintf(c.errors, sizeof c.errors, "%8d", job.num_errors);
    return c;
}

// The end entries of the system log and the report's footer; reason, when
// given, says why the run stopped before its end.
void close_run(const Job &job, const char *reason)
{
    const Counts c = counts(job);
    gettime();
    sysopen();
    useprint("sys_form", 0);
    printfld("end_messages", "end_date", Getsysdate(), "end_time", Getsystime(), "num_orders", c.orders,
             "num_lines", c.lines, "num_errors", c.errors);
    if (reason)
        printfld("stop_messages", "end_date", Getsysdate(), "end_time", Getsystime(), "reason", reason);
    endprint("sys_form");
    sysclose();
    useprint("print_form", job.spool_channel);
    printblk(job.spool_channel, 3, 0);
    if (reason) printfld("stopped", "reason", reason);
    printfld("footer", "num_orders", c.orders, "num_lines", c.lines, "num_errors", c.errors);
    endprint("print_form");
    spoolcl(job.spool_channel, job.spool_id);
}

// One line for whoever started the run, terminal or not: the last it prints.
std::string summary_line(const Job &job)
{
    char report[kWorkSize] = "";
    if (spool_path(job.spool_id, report, sizeof report) < 0) report[0] = '\0';
    char failure[kWorkSize] = "";
    const bool incomplete = spoolfailed(job.spool_id, failure, sizeof failure) != 0;
    char line[3 * kWorkSize];
    std::snprintf(line, sizeof line, "%s: orders %d, lines %d, errors %d; report %s%s%s%s", getprog(), job.num_orders,
                  job.num_lines, job.num_errors, report, incomplete ? " INCOMPLETE (" : "", failure,
                  incomplete ? "; the orders are loaded)" : "");
    return line;
}

void tell_summary(const Job &job) { std::fprintf(stderr, "%s\n", summary_line(job).c_str()); }

// Runs after the database has rolled back the order in hand, if any.
void end_interrupted_run(void *running_job)
{
    Job &job = *static_cast<Job *>(running_job);
    if (job.order_in_hand) {
        job.num_orders = job.orders_before;
        job.num_lines = job.lines_before;
    }
    const char *why = *rt_abort_text() ? rt_abort_text() : "aborted (see the run log)";
    close_run(job, rt_stop_signal() ? rt_stop_text() : why);
    release_run_switch(job);
    rt_set_final_line(summary_line(job).c_str());  // after the reason the runtime prints
}

// F1 on the start form: nothing was loaded and no report made, which the
// run's last line says as every run's does.
void leave_at_start()
{
    dbi_close(-1, 0);
    scr_end();
    std::fprintf(stderr, "%s: orders 0, lines 0, errors 0; no report (left at the start form)\n", getprog());
    finish(0);
}

// What the run committed is made durable before the run says it ended: a
// disk that refuses then ends it as a storage failure.
void end_run(Job &job)
{
    dbi_sync();
    onfinish_with(0, end_interrupted_run, &job);
    close_run(job, nullptr);
    dbi_close(-1, 0);
    scr_end();  // the terminal back first, so that the summary stays readable
    tell_summary(job);
    finish(spoolfailed(job.spool_id, nullptr, 0) ? RT_REPORT_STATUS : 0);
}

} // namespace

// ---- service line rows ----

namespace {

int service_line_number(const OrderState &order, PodetRec *line)
{
    char key[DBI_KEY_SIZE];
    const int number = PoFirstFreeLine(FileHandle(TABLE_PODET, 2), order.header.order_no, key);
    if (number < 1) return -1;
    std::memcpy(line->order_no, key, 14);
    return number;
}

// A service line in the base currency costs its price; in another currency
// it is converted with the order's rate, as a stock line is.
double to_base_currency(const Job &job, const OrderState &order, double amount)
{
    if (empty_text(order.header.currency)) return amount;
    return PoOrderBasePrice(amount, &order.supplier, job.value_decimals);
}

int PoBuildServiceLine(const Job &job, const OrderState &order, const OrdfeeddRec &d, PodetRec *line, PodetX *line_x, const PoservRec *service, const PoservX *service_x,
                       double qty, double price)
{
    const double rqty = voskround(qty, job.qty_decimals);
    const double rprice = voskround(price, job.value_decimals);
    const double base = to_base_currency(job, order, rprice);
    fieldtext::copy(line->line_type, "S");
    line->warehouse[0] = '\0';
    fieldtext::copy(line->product, d.prod, 21);
    fieldtext::copy(line->desc_1, service->desc_1, 21);
    fieldtext::copy(line->order_unit, service->unit);
    fieldtext::copy(line->desc_2, service->desc_2, 41);
    fieldtext::copy(line->nominal_cat, service->nominal_cat, 3);
    fieldtext::copy(line->due_date, Getsysdate(), 9);
    line->qty_outstanding = rqty;
    line->amount_6 = 0;
    line->qty_ordered = rqty;
    line->order_price = rprice;
    line->amount_3 = 0;
    line->base_price = base;
    line->amount_1 = to_base_currency(job, order, line->amount_3);
    fieldtext::copy(line->loaded_flag, "N");
    line->qty_decimals[0] = static_cast<char>('0' + job.qty_decimals % 10);
    line->unit_qty_decimals[0] = line->qty_decimals[0];
    fieldtext::copy(line->unit_operator, "*");
    line->unit_factor = 1.0;
    line->unit_factor_2 = 1.0;
    line->qty_outstand_ou = rqty;
    line->qty_ordered_ou = rqty;
    line->base_price_ou = base;
    line->order_price_ou = rprice;
    fieldtext::copy(line->flag_2, service->flag_1, 1);
    fieldtext::copy(line->grn_required, service->flag_3, 1);
    fieldtext::copy(line->flag_3, service->flag_2, 1);
    fieldtext::copy(line->flag_4, "Y");
    if (VatMatrixLookup(line->vat_code, order.header.tax_class, service->tax_class,
                        GetSysKey("POVATCODE", "00")) < 0)
        return -1;
    fieldtext::copy(line->flag_5, service->code_1, 1);
    fieldtext::copy(line->stock_code, service->code_9, 9);
    fieldtext::copy(line->order_unit_2, service->unit, 6);
    fieldtext::copy(line->unit_operator_2, "*");
    line->unit_factor_3 = 1.0;
    line->price_su_copy = rprice;
    line->price_ou_copy_1 = rprice;
    line->price_ou_copy_2 = rprice;
    line->price_ou_copy_3 = rprice;
    if (IsDa0512Installed()) {
        const char *codes[6] = {service->anal_1, service->anal_2, service->anal_3,
                                service_x->pgroupd, service_x->pgroupe, service_x->pgroupf};
        char *analysis[6] = {line_x->analysis_a, line_x->analysis_b, line_x->analysis_c,
                             line_x->analysis_d, line_x->analysis_e, line_x->analysis_f};
        for (int i = 0; i < 6; i++) fieldtext::copy(analysis[i], sizeof line_x->analysis_a, codes[i], 10);
    }
    return 0;
}

int PoWriteServiceLine(const Job &job, const OrderState &order, PodetRec *line, PodetX *line_x, PonlcodeRec *code, PonlextRec *project,
                       bool projects, double cost)
{
    SelectExtensions(TABLE_PODET, TABLE_PODETX1);
    SelectExtensions(TABLE_PODET, TABLE_PODETPG);
    if (!FileWriteX(TABLE_PODET, 2, -1, line, line_x, 1, sizeof *line, sizeof *line_x)) return -1;
    char line_key[15];
    std::memcpy(line_key, line->order_no, 14);
    line_key[14] = '\0';
    std::snprintf(code->nl_key, sizeof code->nl_key, "%c%-22.22s000000", 'O', line_key);
    code->value = line->amount_3;
    code->base_value = line->amount_1;
    if (AWriteRow(FileHandle(TABLE_PONLCODE, 2), *code, 0) < 0) return -1;
    if (projects) {
        std::memcpy(project->nl_key, code->nl_key, sizeof project->nl_key);
        if (AWriteRow(FileHandle(TABLE_PONLEXT, 2), *project, 0) < 0) return -1;
    }
    if (IsEcTradeInUse()) EcWritePoLineExt(line_key, line->warehouse, line->product, line->line_type, 0);
    if (IsDa0403Or0533Or0534() && PoWriteOrderHistory(line, &order.header, job.value_decimals, cost, line_x) < 0)
        return -1;
    return 0;
}

}  // namespace

// ---- service lines ----

namespace {

// The service line of a detail built, or the failure that skips it.
void prepare_service_line(const Job &job, const OrderState &order, PreparedLine &prepared)
{
    const OrdfeeddRec d = *prepared.detail;
    PoservX service_x = {};
    char key[DBI_KEY_SIZE];
    std::snprintf(key, sizeof key, "%s", d.prod);
    SelectExtensions(TABLE_POSERV, -1);
    if (!FileReadX(TABLE_POSERV, 1, -1, 'D', 1, key, 0, &prepared.service, &service_x, 0, sizeof prepared.service,
                   sizeof service_x)) {
        prepared.failure = [d](const char *order_no) {
            return fieldtext::printed("Order No. %s, service %s not found.", order_no, d.prod);
        };
        return;
    }
    double qty = 0;
    if (numchk(d.qty_s, &qty, job.qty_decimals) != 0 || qty <= 0) {
        prepared.failure = [d](const char *order_no) {
            return fieldtext::printed("Order No. %s, W/H %s, Product %s Qty %s invalid.", order_no, d.wh, d.prod, d.qty_s);
        };
        return;
    }
    double price = 0;
    if (numchk(d.price_s, &price, job.value_decimals) != 0) {
        prepared.failure = [d](const char *order_no) {
            return fieldtext::printed("Order No. %s, W/H %s, Product %s, Price %s invalid.", order_no, d.wh, d.prod,
                                 d.price_s);
        };
        return;
    }
    // Nothing is on file until the write: a line that cannot be built is
    // skipped like any other line failure.
    if (PoBuildServiceLine(job, order, d, &prepared.service_line, &prepared.service_line_x, &prepared.service,
                           &service_x, qty, price) < 0)
        prepared.failure = service_line_failure(d);
}

// The service line built, under the order's first free line number; a
// failed write may leave part of the line, so the order is undone.
Step write_service_rows(Job &job, OrderState &order, PreparedLine &prepared)
{
    PodetRec &line = prepared.service_line;
    PonlcodeRec code{};
    PonlextRec project{};
    const bool projects = IsPrDa0558InUse() != 0;
    const int number = service_line_number(order, &line);
    const bool numbered = number >= 1;
    if (!numbered || PoWriteServiceLine(job, order, &line, &prepared.service_line_x, &code, &project, projects,
                                        prepared.service.cost) < 0) {
        report_error(job, order, service_line_failure(*prepared.detail)(order.order_no).c_str());
        return numbered ? Step::Broken : Step::Failed;
    }
    PoOrderLineWritten(order.order_no, number);
    order.lines_written.push_back(line);
    return Step::Done;
}

FailureText service_line_failure(const OrdfeeddRec &d)
{
    return [d](const char *order_no) {
        return fieldtext::printed("Order No. %s, service %s : could not create order line", order_no, d.prod);
    };
}

} // namespace

// ---- public builders ----

int PoWriteCommentLine(const char *order_no, const char *warehouse, const char *comment)
{
    PodetRec line;
    return write_comment_line(order_no, warehouse, comment, &line);
}

namespace {

int write_comment_line(const char *order_no, const char *warehouse, const char *comment, PodetRec *written)
{
    PodetRec &line = *written;
    line = PodetRec{};
    int handle = FileHandle(TABLE_PODET, 2);
    char key[DBI_KEY_SIZE];
    const int number = handle < 0 ? -1 : PoFirstFreeLine(handle, order_no, key);
    if (number < 1) return -1;
    std::memcpy(line.order_no, key, 14);
    fieldtext::copy(line.line_type, "C");
    fieldtext::copy(line.warehouse, warehouse, 3);
    set_blanks(line.product, 20);
    set_blanks(line.desc_1, 20);
    fieldtext::copy(line.desc_2, comment, 40);
    if (AWriteRow(handle, line, 0) < 0) return -1;
    PoOrderLineWritten(order_no, number);
    return 0;
}

}  // namespace

void PoFillHeaderFromSupplier(PoheadRec *header_out, PoheadX *x_out, const PlsuppRec *supplier_row,
                              const char *order_no)
{
    PoheadRec &h = *header_out;
    PoheadX &x = *x_out;
    const PlsuppRec &s = *supplier_row;
    std::memset(&h, 0, sizeof h);
    std::memset(&x, 0, sizeof x);
    fieldtext::copy(h.order_no, order_no, 11);
    fieldtext::copy(h.supp_code2, s.supp_code2, 9);
    fieldtext::copy(h.supplier, s.supplier, 9);
    // The supplier's name field is narrower than the header's: never read past it.
    fieldtext::copy(h.supplier_name, s.name, sizeof s.name - 1);
    fieldtext::copy(h.address_1, s.address_1, 64);
    fieldtext::copy(h.address_2, s.address_2, 64);
    fieldtext::copy(h.address_3, s.address_3, 64);
    fieldtext::copy(h.address_4, s.address_4, 64);
    fieldtext::copy(h.address_5, s.postcode, 64);
    fieldtext::copy(h.supp_text_1, s.town_city, 64);
    fieldtext::copy(h.supp_text_2, s.county, 64);
    fieldtext::copy(h.supp_text_3, s.state_region, 64);
    fieldtext::copy(h.supp_code_2ch, s.iso_country, 2);
    fieldtext::copy(h.supp_text_4, s.country, 64);
    if (IsDa0537Installed()) fieldtext::copy(x.fax, 21, s.ext_text, 20);
    blank_new_header_fields(&h);
    fieldtext::pad(h.company, Get_wdname(), sizeof h.company - 1);
    fieldtext::copy(h.tax_class, s.tax_class, 10);
    fieldtext::copy(h.supp_code_3ch, s.code_3ch, 3);
    fieldtext::copy(h.supp_code_5ch, s.code_5ch, 5);
    fieldtext::copy(h.currency, s.currency, 3);
    x.edi[0] = s.ext_flag[0];
}

int PoCreateHeader(PoheadRec *header_out, const PlsuppRec *supplier_row, const char *order_no,
                   const OrdfeedhRec *load_row)
{
    PoheadX x{};
    build_header(header_out, &x, *supplier_row, *load_row);
    return write_header(header_out, &x, order_no);
}

namespace {

void build_header(PoheadRec *header_out, PoheadX *x_out, const PlsuppRec &s, const OrdfeedhRec &load)
{
    PoheadRec &h = *header_out;
    PoheadX &x = *x_out;
    PoFillHeaderFromSupplier(&h, &x, &s, "");
    gettime();
    fieldtext::copy(h.order_date, load.order_date, 9);
    fieldtext::copy(h.reqd_date, load.reqd_date, 9);
    fieldtext::copy(h.supp_ref, load.supp_ref, 21);
    fieldtext::copy(h.yn_flag_1, "N");
    fieldtext::copy(h.trans_code_1, empty_text(load.anal_1) ? s.trans_code_1 : load.anal_1, 10);
    fieldtext::copy(h.trans_code_2, empty_text(load.anal_2) ? s.trans_code_2 : load.anal_2, 10);
    fieldtext::copy(h.trans_code_3, empty_text(load.anal_3) ? s.trans_code_3 : load.anal_3, 10);
    fieldtext::copy(h.memo_1, load.memo_1, 10);
    fieldtext::copy(h.memo_2, load.memo_2, 10);
    if (IsPoBuyerIdOn()) fieldtext::copy(h.buyer, ch_getuser(), 8);
    else set_blanks(h.buyer, 8);
    fieldtext::copy(h.yn_flag_2, "N");
    PoSetOrderDates(&h, &x);
}

int write_header(PoheadRec *header, PoheadX *x, const char *order_no)
{
    PoheadRec &h = *header;
    fieldtext::copy(h.order_no, order_no, 11);
    SelectExtensions(TABLE_POHEAD, TABLE_POHEADEU);
    SelectExtensions(TABLE_POHEAD, TABLE_POHEADX1);
    SelectExtensions(TABLE_POHEAD, TABLE_POHEADEDI);
    if (!FileWriteX(TABLE_POHEAD, 2, -1, &h, x, 0, sizeof h, sizeof *x) || *Geterrcode() < 0) return -1;
    if (IsEcTradeInUse()) EcPoHeaderScreen(h.order_no, 1);
    return 0;
}

}  // namespace

namespace {

// Price of a zero-priced load line: the stock cost by the cost types, then
// the supplier's own price for the item when there is one.
double zero_price_replacement(const StockRec &stock, const PlsuppRec &supplier, const OrdfeeddRec &d)
{
    double price = 0;
    StockCostByType(PoLoadCostType(), StLoadCostType(), &price, &stock);
    int handle = -1;
    if (AOpen(module_path("POFILESDD", "posinf.m"), nullptr, DBI_MODE_ENQUIRY, 0, &handle, 1, 0) >= 0 &&
        handle >= 0) {
        char key[DBI_KEY_SIZE];
        PosinfKey(key, supplier.supplier, d.wh, d.prod);
        PosinfRec info;
        if (AReadRow(handle, DBI_READ_D, key, 1, 0, info) >= 0) price = info.price;
        dbi_close(handle, 0);
    }
    return price;
}

}  // namespace

int PoReadStockRow(const char *key, StockRec *stock, StockX *stock_x)
{
    char k[kWorkSize];
    fieldtext::copy(k, sizeof k, key, kWorkSize - 1);
    SelectExtensions(TABLE_STOCK, -1);
    FileReadX(TABLE_STOCK, 2, -1, 'D', 1, k, 1, stock, stock_x, 0, sizeof(StockRec), sizeof *stock_x);
    return *Geterrcode();
}

int PoCreateStockLine(const char *order_no, const OrdfeeddRec *load_detail, const PlsuppRec *supplier_row,
                      const PoheadRec *header_row, PodetRec *line_out, int value_decimals)
{
    const OrdfeeddRec &d = *load_detail;
    StockRec stock;
    StockX stock_x{};
    // The job's own key: a warehouse of one character joined directly to
    // the product would name another row than the one the job checked.
    char key[kWorkSize];
    StockRecKey1(key, d.wh, d.prod);
    for (int tries = 0; PoReadStockRow(key, &stock, &stock_x) == LOCKED; tries++) {
        // Waiting inside a transaction could hold the database's write lock.
        if (dbi_in_transaction()) return -1;
        if (!waited_for_stock_row(key, tries)) fpopmsg("stock_locked", key);
    }
    if (*Geterrcode() < 0) {
        if (PoLoadUnattended()) printlog(fmsg("stock_missing", key, 0));
        else fpopmsg("stock_missing", key);
        return -1;
    }
    return PoCreateStockLineFrom(order_no, load_detail, supplier_row, header_row, line_out, value_decimals, &stock,
                                 &stock_x);
}

int PoCreateStockLineFrom(const char *order_no, const OrdfeeddRec *load_detail, const PlsuppRec *supplier_row,
                          const PoheadRec *header_row, PodetRec *line_out, int value_decimals, StockRec *stock_row,
                          StockX *stock_x)
{
    StockLineWork work;
    build_stock_line(work, *load_detail, *supplier_row, *header_row, value_decimals, stock_row, stock_x);
    PodetRec line{};
    if (write_built_stock_line(work, order_no, &line) < 0 || put_on_order(*stock_row, line.qty_ordered) < 0) return -1;
    *line_out = line;
    return 0;
}

namespace {

void build_stock_line(StockLineWork &work, const OrdfeeddRec &d, const PlsuppRec &supplier,
                      const PoheadRec &header_row, int value_decimals, StockRec *stock_row, StockX *stock_x)
{
    StockRec &stock = *stock_row;
    work.detail = d;
    work.header = header_row;
    PoSettings *settings = LoadPoSettings();
    const double qty = std::atof(d.qty_s);
    if (empty_text(stock.qty_decimals)) {
        stock.qty_decimals[0] = settings->qty_decimals[0];   // STQTYDEC, kept for the run
        stock.qty_decimals[1] = '\0';
    }
    double price = std::atof(d.price_s);
    if (price == 0) {
        settings->pricing = -1;
        price = zero_price_replacement(stock, supplier, d);
    } else {
        settings->pricing = 0;
    }
    const double base_price =
        empty_text(work.header.currency) ? price : CurrConvert(price, CurrSharedConversion(), value_decimals);
    work.qty_decimals[0] = stock.qty_decimals[0];
    work.qty_decimals[1] = '\0';
    // Ordered in the item's stock unit: the unit its quantities are loaded in.
    work.request = PoLineRequest{'M', "", work.header.reqd_date, &stock, &supplier, &work.header, stock.stock_unit,
                                 qty, work.qty_decimals, qty, work.qty_decimals, 1.0, "*", settings->po_dir,
                                 settings->pricing, settings->value_decimals, settings->purchase_unit_mode,
                                 settings->sales_unit_mode, settings->reserved, settings->nl_category,
                                 settings->po_cost_type, settings->st_cost_type, price, base_price, -1, "", -1, 0, "",
                                 "P", "", stock_x, &work.conversion, &work.discount, &work.extra, nullptr,
                                 work.detail.comment};
    PoBuildLine(&work.request, &work.draft);
}

int write_built_stock_line(StockLineWork &work, const char *order_no, PodetRec *line_out)
{
    fieldtext::copy(work.header.order_no, order_no, 11);
    work.request.order_no = order_no;
    if (PoWriteLine(&work.request, &work.draft) < 0) {
        dbi_unlock(FileHandle(TABLE_STOCK, 2), 0);
        return -1;
    }
    *line_out = work.draft.line;
    return 0;
}

// The line's ordered quantity in stock units goes on order (the line's
// received-quantity field is always 0 on a new line).
int put_on_order(StockRec &stock, double qty)
{
    stock.on_order_qty += qty;
    const int handle = FileHandle(TABLE_STOCK, 2);
    const int rc = ARewriteRow(handle, stock, 0);
    dbi_unlock(handle, 0);
    return rc < 0 ? -1 : 0;
}

}  // namespace

const char *PoLoadCostType(void) { return po_cost_type; }
const char *StLoadCostType(void) { return st_cost_type; }

void SetLoadCostTypes(const char *po_type, const char *st_type)
{
    fieldtext::copy(po_cost_type, sizeof po_cost_type, po_type ? po_type : "", 31);
    fieldtext::copy(st_cost_type, sizeof st_cost_type, st_type ? st_type : "", 31);
}

int PoLoadUnattended(void)
{
    const RtRunOptions *o = rt_run_options();
    return korel_clauto_enabled() || scr_headless() || o->automatic || o->headless ? 1 : 0;
}

// ---- the entry ----

extern "C" void pogenord1(void)
{
    setapp("po", "order_load_sql", 10);
    require_start_key();
    require_run_resources();
    blkscn();
    char company[32];
    s_rspace(company, GetSysKey("CO", "10"), sizeof company);
    Job job;
    read_run_settings(job);
    open_run_tables(job);
    if (wait_for_start_key(company) != 9) leave_at_start();
    print_start_messages();
    open_run_report(job);
    show_progress_form(job);
    claim_run(job);
    poll_load_tables(job);
    end_run(job);
}
