// Pace of the sales ledger's batch postings as their batches grow, beside a
// raw program doing the same work. Two kinds (--kinds):
//
//  invoices: a batch of invoices of L lines (--lines, default 3: two goods
//   lines and a VAT line), each customer with a credit limit so that the
//   posting's credit check runs for every invoice; posted by the charge
//   invoices run (items, customer totals, nominal postings, the invoices
//   marked).
//  cash: a cash batch of receipts, each paying one open invoice of its
//   customer in full (the invoices' items written straight into the company
//   beforehand, not by the timed run); posted by the cash run (the receipts'
//   items, the invoices' items settled and their cross rows gone, the
//   allocation cross-references, nominal postings, the receipts marked).
//
// For each spread of customers (--customers, default 2 and 1,000) and each
// batch size (--documents, default 1,000 and 10,000) a fresh company gets
// the batch, shared out over the customers in turn, and its posting is
// timed in this process, from its call to its return. Every row the run
// wrote, rewrote or erased is then taken from the company (its tables
// before and after), and the raw side, a program of plain SQL through the
// backend's own client (libsqlite3 or libpq, on the runtime's settings),
// does the same on a fresh company seeded alike: for each document, in one
// transaction for the whole batch as the run's: the customer's row read, a
// look for each item it writes, each row it rewrites or erases found by its
// key (on the server locked) and changed by its row number, the rows it
// writes inserted; then the rows of no one document (customer totals,
// nominal balances, the ledger's keys). On the server the reads of a
// document go in one round trip and its writes with the next document's
// reads.
//
// A run that posts ten times the documents should cost about ten times the
// time whatever the spread: the growth ratio (the largest batch's time over
// the smallest's) is printed for each spread, beside the ratio of the batch
// sizes. --rounds R runs every case R times, the rounds one after another
// (interleaved), and prints the median with the least and the most.
//
//   posting_bench [--kinds invoices,cash] [--documents N,N2,...]
//                 [--customers M,M2,...] [--lines L] [--rounds R]
//                 [--raw yes|no] [--rows yes|no] [--backend sqlite|postgresql] [--dsn DSN]
//
// --rows yes lists the rows the first document and the run itself changed.
// On PostgreSQL the companies are schemas of the server named by --dsn
// (default $ORDFEED_TEST_PG_DSN), dropped at the end. The last line is
// machine-readable.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench_dir.h"
#include "dbihdr.h"
#include "ddict.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "keyformats.h"
#include "posting_services.h"
#include "prepayrecs.h"
#include "raw_client.h"
#include "rowlayouts.h"
#include "runstate.h"
#include "scopes.h"
#include "slcashpgrecs.h"
#include "slcashrecs.h"
#include "slpost.h"
#include "slrecs.h"
#include "tables.h"
#include "xstructs.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

[[noreturn]] void fail(const std::string &text)
{
    std::fprintf(stderr, "posting-bench: %s\n", text.c_str());
    std::exit(1);
}

std::string g_dsn;   // empty: SQLite
int g_schemas = 0;

bool on_server() { return !g_dsn.empty(); }

enum class Kind { Invoices, Cash };

const char *kind_name(Kind k) { return k == Kind::Invoices ? "invoices" : "cash"; }

constexpr const char *kInvoiceBatch = "B00001";
constexpr const char *kCashBatch = "SCA001";

// The ledger as the postings' own tests set it up: pounds at period 05 of
// 2026, the nominal ledger on for the sales ledger, items posted to the
// control account 1100-100, goods to 4000-100 and VAT to 2200-100; cash to
// the bank account 1200-100, discounts to 4900-100, exchange differences
// to 7900-100.
const char *kLedgerSeed = R"(
[sysdir.m]
key_name,key_value
CO,BENCH
NLBASECURR,GBP
BASECURR,GBP
LOCALDEC,2
NLCURRTYPE,01
NLCODESTR,4-3
NLROUNDACC,9999-999
NLROUNDTOL,0.01
NLPERIOD,05
NLYEAR,26
NLSEQUENCE,0000000099
NLSEQGROUP,0000000500
SLPERIOD,05
SLYEAR,26
SLCURRTYPE,01
NL_INSTAL,YES
SL_INSTAL,YES
SLNLPOST,YES
SLCONTPOST,ITEM
SLINVPOST,NO
SLCSHPOST,NO
SLREFPOST,NO
SLNLBANK01,1200-100
SLCREDDAYS,30

[cencur.m]
first_currency,rate_year,second_currency,currency_type,description,currconv,type_description,frequency,decimals
,,GBP,,Pound sterling,,,,2
,,,01,,,Period rates,P,0

[nlmast.m]
post_code,description,post_type
1100-100,Debtors control,Y
1200-100,Bank,Y
1300-100,Journals,Y
4000-100,Sales,Y
4900-100,Discounts,Y
2200-100,Output VAT,Y
7900-100,Exchange differences,Y
9999-999,Rounding,Y

[cecont.m]
key_text,control_account,asd_account,usd_account,exch_diff_account,ja_account
"R         ",1100-100,4900-100,4900-100,7900-100,1300-100
)";

std::string customer_code(int i) { return fieldtext::printed("C%05d", i); }

// Document i's number: an invoice's, or the receipt's that pays invoice i.
std::string invoice_number(int i) { return fieldtext::printed("I%07d", i); }
std::string receipt_number(int i) { return fieldtext::printed("R%07d", i); }

// An invoice's lines: two goods lines of 100 and 50, then VAT lines of 10.
double line_value(int line) { return line < 2 ? 100.0 / (line + 1) : 10.0; }

double invoice_gross(int lines)
{
    double gross = 0;
    for (int l = 0; l < lines; l++) gross += line_value(l);
    return gross;
}

std::string customers_seed(int customers)
{
    std::string seed = "\n[slcust.m]\naccount,name,credit_limit\n";
    for (int c = 0; c < customers; c++) seed += customer_code(c) + ",Customer " + std::to_string(c) + ",1000000000\n";
    return seed;
}

// The invoice batch: invoice i for customer i mod customers.
std::string invoice_batch_seed(int invoices, int customers, int lines)
{
    std::string seed = "\n[slinv.m]\nbatch_no,customer,invoice_no,page_no,invoice_date,due_date,cust_name,currency,"
                       "exchange_rate,amount,foreign_amount,posting_ind,eff_date,period,year";
    for (int l = 0; l < lines; l++)
        for (const char *column : {"nl_code_", "goods_vat_", "value_", "foreign_value_"})
            seed += "," + std::string(column) + std::to_string(l);
    seed += "\n";
    const double gross = invoice_gross(lines);
    for (int i = 0; i < invoices; i++) {
        std::string row = fieldtext::printed("%s,%s,%s,/001,10/05/26,10/05/26,Invoice %d,GBP,1,%.2f,%.2f,N,10/05/26,"
                                             "05,2026",
                                             kInvoiceBatch, customer_code(i % customers).c_str(),
                                             invoice_number(i).c_str(), i, gross, gross);
        for (int l = 0; l < lines; l++) {
            const std::string amount = std::to_string(line_value(l));
            row += std::string(l < 2 ? ",4000-100,G," : ",2200-100,V,") + amount + "," + amount;
        }
        seed += row + "\n";
    }
    return seed;
}

std::string table_path(int table) { return std::string(FilePrefix(table)) + FileName(table); }

// Document i's open invoice item, its cross row and the receipt that pays
// it in full, written through the runtime as the ledger's own entry would.
void write_receipt(int items, int crosses, int cash, int i, int customers, double amount)
{
    const std::string account = customer_code(i % customers), invoice = invoice_number(i);
    SlitemRec item{};
    fieldtext::fill(item.account, account.c_str());
    fieldtext::copy(item.item_ref, invoice.c_str());
    fieldtext::copy(item.doc_type, "INV");
    fieldtext::copy(item.status, "O");
    fieldtext::copy(item.item_date, "01/05/26");
    fieldtext::copy(item.control_account, "1100-100");
    item.base_value = item.doc_value = item.value = item.outstanding = amount;
    SlinvxRec cross{};
    fieldtext::copy(cross.invoice_key, LedgerItemKey(account.c_str(), invoice.c_str()));
    if (dbi_write(items, &item, sizeof item, 0) < 0 || dbi_write(crosses, &cross, sizeof cross, 0) < 0)
        fail("cannot write the open item " + invoice);

    SlCashPostView v{};
    SlCashBatchKeyParts parts{};
    fieldtext::copy(parts.part1, kCashBatch);
    fieldtext::copy(parts.part2, account.c_str());
    fieldtext::copy(parts.part3, receipt_number(i).c_str());
    char key[SLCASHBATCHKEY_SIZE];
    SlCashBatchKeyBuild(key, &parts);
    std::memcpy(v.batch_key, key, sizeof v.batch_key);
    fieldtext::copy(v.page, "/001");
    for (char *date : {v.tran_date, v.effective_date}) fieldtext::copy(date, 9, "10/05/26");
    fieldtext::copy(v.second_ref, "BENCH");
    fieldtext::copy(v.posted, "N");
    fieldtext::copy(v.bank_code, "01");
    fieldtext::copy(v.year, "2026");
    fieldtext::copy(v.period, "05");
    v.amount = v.currency_amount = amount;
    v.exchange_rate = 1;
    SlCashSlot slot{};
    fieldtext::copy(slot.item_ref, invoice.c_str());
    slot.amount = amount;
    std::memcpy(v.alloc_slots, &slot, sizeof slot);
    SlcashRec rec;
    std::memcpy(&rec, &v, sizeof rec);
    SlcashX ext{};
    if (SlcashSqlWrite(cash, &rec, &ext, 0) < 0 || *Geterrcode() < 0)
        fail("cannot write the receipt " + receipt_number(i));
}

struct Company {
    fs::path root;
    fs::path co;
    std::string schema;   // on the server
    RawClient raw() const
    {
        return RawClient(RawSettings{g_dsn}, on_server() ? schema : (co / DBI_DATABASE_FILE).string());
    }
};

// The runtime's process pointed at the company, nothing of another open.
void enter_company(const Company &c)
{
    std::snprintf(Get_wdname(), 512, "%s", c.co.c_str());
    std::snprintf(Get_mdpath(), 512, "%s", (c.root / "master").c_str());
    ResetRunState();
}

void leave_company()
{
    FileCloseAllSlots();
    ResetRunState();
    dbi_disconnect();
}

void write_cash_batch(const Company &c, int receipts, int customers, int lines)
{
    enter_company(c);
    {
        TransactionScope tx;
        tx.begin();
        const int items = dbi_open(table_path(TABLE_SLITEM).c_str(), DBI_MODE_UPDATE, 0, 1);
        const int crosses = dbi_open(table_path(TABLE_SLINVX).c_str(), DBI_MODE_UPDATE, 0, 1);
        const int cash = FileHandle(TABLE_SLCASH, 2);
        if (items < 0 || crosses < 0 || cash < 0) fail("cannot open the ledger's tables");
        for (int i = 0; i < receipts; i++) write_receipt(items, crosses, cash, i, customers, invoice_gross(lines));
        dbi_close(items, 0);
        dbi_close(crosses, 0);
        if (!tx.end(true)) fail("cannot commit the cash batch");
    }
    leave_company();
}

Company make_company(Kind kind, int documents, int customers, int lines)
{
    std::string parent;
    const std::string dir = make_bench_dir(&parent);
    if (dir.empty()) fail("cannot make a directory under " + parent);
    Company c{dir, fs::path(dir) / "co", ""};
    char err[512] = {};
    if (on_server()) {
        c.schema = "postbench" + std::to_string(getpid()) + "_" + std::to_string(++g_schemas);
        if (dbi_use_server((c.root / "master").c_str(), g_dsn.c_str(), (c.schema + "_m").c_str(), err, sizeof err) ||
            dbi_use_server(c.co.c_str(), g_dsn.c_str(), c.schema.c_str(), err, sizeof err))
            fail(err);
    }
    if (dd_create_company((c.root / "master").c_str(), c.co.c_str(), err, sizeof err) != 0) fail(err);
    std::string seed = kLedgerSeed + customers_seed(customers);
    if (kind == Kind::Invoices) seed += invoice_batch_seed(documents, customers, lines);
    std::ofstream(c.root / "batch.seed") << seed;
    int rows = 0;
    if (dd_seed_company(c.co.c_str(), (c.root / "batch.seed").c_str(), &rows, err, sizeof err) != 0) fail(err);
    dbi_disconnect();
    if (kind == Kind::Cash) write_cash_batch(c, documents, customers, lines);
    return c;
}

void remove_company(const Company &c)
{
    if (on_server()) c.raw().exec("DROP SCHEMA " + c.schema + " CASCADE; DROP SCHEMA " + c.schema + "_m CASCADE");
    fs::remove_all(c.root);
}

// The company's rows of a table, counted through the runtime.
int count_rows(int table)
{
    const int handle = dbi_open(table_path(table).c_str(), DBI_MODE_ENQUIRY, 0, 1);
    if (handle < 0) fail("cannot open " + table_path(table));
    int n = 0;
    char key[DBI_KEY_SIZE] = "";
    for (int mode = DBI_READ_F; dbi_read(handle, mode, key, 1, 0, nullptr, 0) == NOERROR; mode = DBI_READ_N) n++;
    dbi_close(handle, 0);
    return n;
}

// Seconds the posting of the batch took, in this process as a run of its own.
double timed_posting(const Company &c, Kind kind, int documents)
{
    enter_company(c);
    const auto start = Clock::now();
    const int result = kind == Kind::Invoices ? SlPostChargeInvoices(kInvoiceBatch, "", 0, "sl", 1)
                                              : SlCashBatchPost(kCashBatch, "", 0);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    FileCloseAllSlots();
    ResetRunState();
    // An item a document; the cash run adds the receipts' to the invoices'.
    const int items = count_rows(TABLE_SLITEM), expected = kind == Kind::Invoices ? documents : 2 * documents;
    leave_company();
    if (result != 0 || items != expected)
        fail(std::string(kind_name(kind)) + ": the posting answered " + std::to_string(result) + " and left " +
             std::to_string(items) + " items for " + std::to_string(documents) + " documents (see " +
             (c.co / "log").string() + ")");
    return seconds;
}

// ---- what the run changed ----

std::string ident(const std::string &name) { return "\"" + name + "\""; }

std::string rowid_column() { return on_server() ? "_rowid" : "rowid"; }

// A row as a table holds it: its stored columns' values, its generated key
// (blank when the table has none) and its row number.
struct StoredRow {
    Cells values;
    std::string key;
    std::string rowid;
};

struct TableRows {
    std::vector<std::string> columns;
    bool keyed = false;
    std::map<std::string, StoredRow> by_rowid;
};

using Tables = std::map<std::string, TableRows>;

// A table's stored columns (not the generated keys nor the server's row
// number), and whether it has the generated key and a row number.
struct Layout {
    std::vector<std::string> stored;
    bool keyed = false, numbered = false;
};

// Every table's layout: on the server from its catalogue in one read (the
// runtime's bookkeeping of its sessions has no row numbers and is left out).
std::map<std::string, Layout> layouts(RawClient &db)
{
    std::map<std::string, Layout> out;
    if (!on_server()) {
        for (const std::string &table : db.tables()) {
            Layout &l = out[table];
            l.stored = db.stored_columns(table);
            const int key = db.prepare("SELECT count(*) FROM pragma_table_xinfo($1) WHERE name = '_k1'");
            l.keyed = std::atoi(db.run(key, {table}).c_str()) > 0;
            l.numbered = true;
        }
        return out;
    }
    const int columns = db.prepare(
        "SELECT c.relname, a.attname, a.attgenerated <> '' OR a.attidentity <> '' FROM pg_attribute a "
        "JOIN pg_class c ON c.oid = a.attrelid JOIN pg_namespace n ON n.oid = c.relnamespace "
        "WHERE n.nspname = current_schema() AND c.relkind = 'r' AND a.attnum > 0 AND NOT a.attisdropped "
        "ORDER BY c.relname, a.attnum");
    for (const Cells &row : db.rows(columns, {})) {
        Layout &l = out[row[0].bytes];
        const std::string &name = row[1].bytes;
        if (name == "_k1") l.keyed = true;
        else if (name == "_rowid") l.numbered = true;
        else if (row[2].bytes != "t") l.stored.push_back(name);
    }
    for (auto it = out.begin(); it != out.end();) it = it->second.numbered ? std::next(it) : out.erase(it);
    return out;
}

Tables snapshot(const Company &c)
{
    RawClient db = c.raw();
    Tables out;
    for (const auto &[table, layout] : layouts(db)) {
        TableRows &t = out[table];
        t.columns = layout.stored;
        t.keyed = layout.keyed;
        std::string list;
        for (const std::string &column : t.columns) list += ident(column) + ", ";
        const int select = db.prepare("SELECT " + list + (t.keyed ? "_k1, " : "'', ") + rowid_column() + " FROM " +
                                      ident(table));
        for (Cells &row : db.rows(select, {})) {
            StoredRow r;
            r.rowid = row.back().bytes;
            r.key = row[row.size() - 2].bytes;
            row.resize(row.size() - 2);
            r.values = std::move(row);
            t.by_rowid.emplace(r.rowid, std::move(r));
        }
    }
    return out;
}

bool same_cell(const Cell &a, const Cell &b) { return a.type == b.type && a.bytes == b.bytes; }

enum class Change { Insert, Rewrite, Erase };

// One row the run wrote, rewrote (the columns that changed, their new
// values) or erased, with the document it belongs to (-1: the run's own).
struct RowChange {
    Change change;
    std::string table;
    bool keyed = false;
    std::vector<std::string> columns;
    Cells values;
    std::string key, rowid;
    int document = -1;
};

// The document a text names, by its number (a prefix letter and seven
// digits), or -1.
int document_named(const std::string &text, const std::string &prefixes, int documents)
{
    for (size_t at = 0; at + 8 <= text.size(); ++at) {
        if (prefixes.find(text[at]) == std::string::npos) continue;
        size_t digits = 0;
        while (digits < 7 && std::isdigit(static_cast<unsigned char>(text[at + 1 + digits]))) ++digits;
        if (digits < 7) continue;
        const int n = std::atoi(text.substr(at + 1, 7).c_str());
        if (n < documents) return n;
    }
    return -1;
}

int document_of(const RowChange &c, const StoredRow &row, Kind kind, int documents)
{
    const std::string prefixes = kind == Kind::Invoices ? "I" : "RI";
    int found = document_named(c.key, prefixes, documents);
    for (size_t i = 0; found < 0 && i < row.values.size(); ++i)
        if (row.values[i].type == SQLITE_TEXT) found = document_named(row.values[i].bytes, prefixes, documents);
    return found;
}

std::vector<RowChange> changes(const Tables &before, const Tables &after, Kind kind, int documents)
{
    std::vector<RowChange> out;
    for (const auto &[table, now] : after) {
        const auto was = before.find(table);
        if (was == before.end()) fail("the run made the table " + table);
        for (const auto &[rowid, row] : now.by_rowid) {
            RowChange c{Change::Insert, table, now.keyed, {}, {}, row.key, rowid, -1};
            const auto old = was->second.by_rowid.find(rowid);
            if (old == was->second.by_rowid.end()) {
                c.columns = now.columns;
                c.values = row.values;
            } else {
                c.change = Change::Rewrite;
                for (size_t i = 0; i < now.columns.size(); ++i)
                    if (!same_cell(row.values[i], old->second.values[i])) {
                        c.columns.push_back(now.columns[i]);
                        c.values.push_back(row.values[i]);
                    }
                if (c.columns.empty()) continue;
            }
            c.document = document_of(c, row, kind, documents);
            out.push_back(std::move(c));
        }
        for (const auto &[rowid, row] : was->second.by_rowid) {
            if (now.by_rowid.count(rowid)) continue;
            RowChange c{Change::Erase, table, now.keyed, {}, {}, row.key, rowid, -1};
            c.document = document_of(c, row, kind, documents);
            out.push_back(std::move(c));
        }
    }
    return out;
}

// ---- the raw side ----

std::string placeholders(size_t from, size_t count)
{
    std::string list;
    for (size_t i = from; i < from + count; i++) list += (list.empty() ? "$" : ", $") + std::to_string(i);
    return list;
}

// Statements prepared once each, by their text.
class Statements {
public:
    explicit Statements(RawClient &db) : db_(db) {}
    int operator()(const std::string &sql)
    {
        const auto known = ids_.find(sql);
        if (known != ids_.end()) return known->second;
        return ids_[sql] = db_.prepare(sql);
    }

private:
    RawClient &db_;
    std::map<std::string, int> ids_;
};

std::string insert_sql(const RowChange &c)
{
    std::string list;
    for (const std::string &column : c.columns) list += (list.empty() ? "" : ", ") + ident(column);
    return "INSERT INTO " + ident(c.table) + " (" + list + ") VALUES (" + placeholders(1, c.columns.size()) + ")";
}

// A row to be changed found by its key (no key: its row number), every
// column read; on the server locked.
std::string find_sql(const RowChange &c)
{
    return "SELECT *, " + rowid_column() + " FROM " + ident(c.table) + " WHERE " +
           (c.keyed ? "_k1" : rowid_column()) + " = $1" + (on_server() ? " FOR UPDATE" : "");
}

std::string rewrite_sql(const RowChange &c)
{
    std::string sets;
    for (size_t i = 0; i < c.columns.size(); ++i)
        sets += (sets.empty() ? "" : ", ") + ident(c.columns[i]) + " = $" + std::to_string(i + 1);
    return "UPDATE " + ident(c.table) + " SET " + sets + " WHERE " + rowid_column() + " = $" +
           std::to_string(c.columns.size() + 1);
}

std::string erase_sql(const RowChange &c)
{
    return "DELETE FROM " + ident(c.table) + " WHERE " + rowid_column() + " = $1";
}

std::string customer_read_sql() { return "SELECT * FROM " + ident("sl_slcust_m") + " WHERE _k1 = $1"; }
std::string item_look_sql() { return "SELECT count(*) FROM " + ident("sl_slitem_m") + " WHERE _k1 = $1"; }

// The row number of the row a read found: the one the run changed when the
// key finds several.
Cell found_rowid(const std::vector<Cells> &found, const RowChange &c)
{
    if (found.empty()) fail("raw side: no row of " + c.table + " under " + c.key);
    for (const Cells &row : found)
        if (row.back().bytes == c.rowid) return row.back();
    return found.front().back();
}

// A document's work, or the run's own (document -1): reads in one round
// trip, then the writes sent.
void replay_group(RawClient &db, Statements &sql, const std::vector<const RowChange *> &group, int document,
                  int customers)
{
    // The rows to change, each with where its read's answer comes among the reads sent.
    std::vector<std::pair<const RowChange *, size_t>> found;
    size_t reads = 0;
    if (document >= 0) {
        char key[SLCUST_M_KEY1_LEN + 1];
        db.send(sql(customer_read_sql()), {text_cell(SlcustRecKey1(key, customer_code(document % customers).c_str()))});
        reads++;
    }
    for (const RowChange *c : group) {
        if (c->change == Change::Insert && c->table == "sl_slitem_m") {
            db.send(sql(item_look_sql()), {text_cell(c->key)});
            reads++;
        }
        if (c->change == Change::Insert) continue;
        db.send(sql(find_sql(*c)), {text_cell(c->keyed ? c->key : c->rowid)});
        found.emplace_back(c, reads++);
    }
    // The answers end with this group's reads (on SQLite the writes sent
    // before hand back theirs too).
    std::vector<std::vector<Cells>> read = db.flush();
    const size_t first_read = read.size() - reads;
    for (const auto &[change, at] : found) {
        const RowChange &c = *change;
        const Cell rowid = found_rowid(read[first_read + at], c);
        if (c.change == Change::Erase) {
            db.send(sql(erase_sql(c)), {rowid});
            continue;
        }
        Cells values = c.values;
        values.push_back(rowid);
        db.send(sql(rewrite_sql(c)), values);
    }
    for (const RowChange *c : group)
        if (c->change == Change::Insert) db.send(sql(insert_sql(*c)), c->values);
}

struct RawRun {
    double seconds = 0;
    long round_trips = 0;
};

// The run's changes done again on the company by plain SQL, one
// transaction for the batch; the seconds from its start to its commit.
RawRun replay(const Company &c, const std::vector<RowChange> &all, int documents, int customers)
{
    std::vector<std::vector<const RowChange *>> by_document((size_t)documents + 1);
    for (const RowChange &change : all) by_document[(size_t)(change.document + 1)].push_back(&change);
    RawClient db = c.raw();
    Statements sql(db);
    // Every statement prepared before the clock starts, as a program keeps them.
    for (const std::string &text : {customer_read_sql(), item_look_sql()}) sql(text);
    for (const RowChange &change : all) {
        if (change.change == Change::Insert) sql(insert_sql(change));
        else sql(find_sql(change));
        if (change.change == Change::Rewrite) sql(rewrite_sql(change));
        if (change.change == Change::Erase) sql(erase_sql(change));
    }
    const int begin = sql(on_server() ? "BEGIN" : "BEGIN IMMEDIATE"), commit = sql("COMMIT");
    const long trips = db.round_trips();
    const auto start = Clock::now();
    db.send(begin, {});
    for (int d = 0; d < documents; ++d) replay_group(db, sql, by_document[(size_t)d + 1], d, customers);
    replay_group(db, sql, by_document[0], -1, customers);
    db.send(commit, {});
    db.flush();
    return {std::chrono::duration<double>(Clock::now() - start).count(), db.round_trips() - trips};
}

// The rows each table holds.
std::map<std::string, size_t> row_counts(const Tables &tables)
{
    std::map<std::string, size_t> out;
    for (const auto &[table, rows] : tables) out[table] = rows.by_rowid.size();
    return out;
}

// ---- the cases and their figures ----

struct Case {
    Kind kind;
    int documents, customers;
};

struct Measured {
    double job_s = 0, raw_s = 0;
    long raw_round_trips = 0;
    size_t per_document = 0, run_own = 0;   // rows changed a document, and of no one document
};

std::string g_raw = "yes";
bool g_rows_shown = false;   // --rows yes: the first document's changed rows, and the run's own

const char *change_name(Change c) { return c == Change::Insert ? "written" : c == Change::Rewrite ? "rewritten" : "erased"; }

void show_rows(const Case &k, const std::vector<RowChange> &all)
{
    for (const RowChange &c : all)
        if (c.document <= 0)
            std::printf("  %s: %s %s, key \"%s\" (%zu columns)\n", c.document == 0 ? "the first document" : "the run",
                        change_name(c.change), c.table.c_str(), c.key.c_str(), c.columns.size());
    (void)k;
}

Measured measure(const Case &k, int lines)
{
    Measured m;
    const Company job = make_company(k.kind, k.documents, k.customers, lines);
    const bool raw = g_raw == "yes";
    const Tables before = raw ? snapshot(job) : Tables{};
    m.job_s = timed_posting(job, k.kind, k.documents);
    if (!raw) {
        remove_company(job);
        return m;
    }
    const Tables after = snapshot(job);
    remove_company(job);
    const std::vector<RowChange> all = changes(before, after, k.kind, k.documents);
    if (g_rows_shown) show_rows(k, all);
    for (const RowChange &c : all) {
        if (c.document == 0) m.per_document++;
        if (c.document < 0) m.run_own++;
    }
    const Company side = make_company(k.kind, k.documents, k.customers, lines);
    const RawRun run = replay(side, all, k.documents, k.customers);
    m.raw_s = run.seconds;
    m.raw_round_trips = run.round_trips;
    const std::map<std::string, size_t> raw_rows = row_counts(snapshot(side)), job_rows = row_counts(after);
    for (const auto &[table, rows] : job_rows)
        if (raw_rows.at(table) != rows)
            fail("the raw side left " + std::to_string(raw_rows.at(table)) + " rows in " + table + ", the run " +
                 std::to_string(rows));
    remove_company(side);
    return m;
}

struct Spread {
    double least, median, most;
};

Spread spread_of(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return {v.front(), v[v.size() / 2], v.back()};
}

std::string shown(const Spread &s, const char *format, size_t rounds)
{
    std::string text = fieldtext::printed(format, s.median);
    if (rounds > 1)
        text += " (" + fieldtext::printed(format, s.least) + " to " + fieldtext::printed(format, s.most) + ")";
    return text;
}

// name=median, and over more rounds name_min= and name_max= too.
std::string figure(const std::string &name, const Spread &s, const char *format, size_t rounds)
{
    std::string text = " " + name + "=" + fieldtext::printed(format, s.median);
    if (rounds > 1)
        text += " " + name + "_min=" + fieldtext::printed(format, s.least) + " " + name +
                "_max=" + fieldtext::printed(format, s.most);
    return text;
}

std::vector<int> counts(const char *option, const char *text)
{
    std::vector<int> out;
    for (const char *p = text; *p;) {
        char *end = nullptr;
        const long n = std::strtol(p, &end, 10);
        if (end == p || n < 1 || n > 1000000) fail(std::string(option) + " takes positive counts separated by commas");
        out.push_back((int)n);
        p = *end == ',' ? end + 1 : end;
        if (*end && *end != ',') fail(std::string(option) + " takes positive counts separated by commas");
    }
    if (out.empty()) fail(std::string(option) + " needs a count");
    return out;
}

std::vector<Kind> kinds_of(const std::string &text)
{
    std::vector<Kind> out;
    size_t at = 0;
    while (at <= text.size()) {
        const size_t end = std::min(text.find(',', at), text.size());
        const std::string name = text.substr(at, end - at);
        if (name == "invoices") out.push_back(Kind::Invoices);
        else if (name == "cash") out.push_back(Kind::Cash);
        else fail("--kinds takes invoices and cash, separated by commas");
        at = end + 1;
    }
    return out;
}

std::string joined(const std::vector<int> &values)
{
    std::string text;
    for (int v : values) text += (text.empty() ? "" : ",") + std::to_string(v);
    return text;
}

const char *kHelp =
    "usage: posting_bench [--kinds invoices,cash] [--documents N,N2,...] [--customers M,M2,...]\n"
    "                     [--lines L] [--rounds R] [--raw yes|no] [--rows yes|no]\n"
    "                     [--backend sqlite|postgresql] [--dsn DSN]\n"
    "Posts a batch of N documents (default 1000 and 10000) shared out over M\n"
    "customers (default 2 and 1000), each case in a fresh company under $TMPDIR\n"
    "(else /tmp), and times the posting: an invoice batch of L lines an invoice\n"
    "(default 3), and a cash batch whose receipts each pay an open invoice. Then\n"
    "(--raw yes, the default) the rows the run changed are changed again by plain\n"
    "SQL through the backend's own client on a fresh company: documents/s for both\n"
    "and their ratio. For each spread of customers, the growth ratio: the largest\n"
    "batch's time over the smallest's (linear: the ratio of their sizes). R rounds\n"
    "(default 1) run one after another: the median, least and most. --rows yes\n"
    "lists the rows the first document and the run itself changed. The last line\n"
    "is machine-readable.\n";

}  // namespace

int main(int argc, char **argv)
{
    std::vector<int> documents = {1000, 10000}, customers = {2, 1000};
    std::vector<Kind> kinds = {Kind::Invoices, Kind::Cash};
    int lines = 3, rounds = 1;
    std::string backend = "sqlite";
    const char *env_dsn = std::getenv("ORDFEED_TEST_PG_DSN");
    std::string dsn = env_dsn ? env_dsn : "";
    for (int i = 1; i < argc; i++)
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            std::fputs(kHelp, stdout);
            return 0;
        }
    if (argc % 2 == 0) fail(std::string(argv[argc - 1]) + " needs a value");
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--documents")) documents = counts("--documents", argv[i + 1]);
        else if (!std::strcmp(argv[i], "--customers")) customers = counts("--customers", argv[i + 1]);
        else if (!std::strcmp(argv[i], "--kinds")) kinds = kinds_of(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--lines")) lines = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--rounds")) rounds = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--raw")) g_raw = argv[i + 1];
        else if (!std::strcmp(argv[i], "--rows")) g_rows_shown = !std::strcmp(argv[i + 1], "yes");
        else if (!std::strcmp(argv[i], "--backend")) backend = argv[i + 1];
        else if (!std::strcmp(argv[i], "--dsn")) dsn = argv[i + 1];
        else fail(std::string("unknown option ") + argv[i] + " (--help lists them)");
    }
    if (lines < 1 || lines > 10) fail("--lines is 1 to 10 (an invoice page's lines)");
    if (rounds < 1) fail("--rounds is 1 or more");
    if (g_raw != "yes" && g_raw != "no") fail("--raw is yes or no");
    if (backend != "sqlite" && backend != "postgresql") fail("--backend is sqlite or postgresql");
    if (backend == "postgresql" && dsn.empty()) fail("--backend postgresql needs --dsn or ORDFEED_TEST_PG_DSN");
    if (backend == "postgresql") g_dsn = dsn;
    setenv("SLEEP", "1", 1);   // a lock met is retried at once: the run is alone
    setenv("VATREG", "NO", 1);  // no VAT register rows: the batch's own work only
    if (!std::getenv("ORDFEED_HOME")) setenv("ORDFEED_HOME", ORDFEED_SOURCE_DIR, 1);
    const bool raw = g_raw == "yes";

    std::vector<Case> cases;
    for (Kind kind : kinds)
        for (int m : customers)
            for (int n : documents) cases.push_back({kind, n, m});
    std::vector<std::vector<Measured>> measured(cases.size());
    for (int round = 1; round <= rounds; ++round)
        for (size_t i = 0; i < cases.size(); ++i) {
            const Case &k = cases[i];
            const Measured m = measure(k, lines);
            measured[i].push_back(m);
            std::printf("round %d, %s (%s): %d over %d customers: job %.2f s, %.0f documents/s", round,
                        kind_name(k.kind), backend.c_str(), k.documents, k.customers, m.job_s, k.documents / m.job_s);
            if (raw)
                std::printf("; raw %.2f s, %.0f documents/s (%zu rows changed a document, %zu of the run's own, %ld "
                            "round trips); job/raw %.2f",
                            m.raw_s, k.documents / m.raw_s, m.per_document, m.run_own, m.raw_round_trips,
                            m.raw_s / m.job_s);
            std::printf("\n");
            std::fflush(stdout);
        }

    const size_t r = (size_t)rounds;
    std::string figures;
    auto spread = [&](size_t i, auto value) {
        std::vector<double> v;
        for (const Measured &m : measured[i]) v.push_back(value(m));
        return spread_of(v);
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case &k = cases[i];
        const std::string name = fieldtext::printed("%s_%d_over_%d", kind_name(k.kind), k.documents, k.customers);
        const Spread job = spread(i, [&](const Measured &m) { return k.documents / m.job_s; });
        std::printf("%s over %d customers, %d documents: job %s documents/s", kind_name(k.kind), k.customers,
                    k.documents, shown(job, "%.0f", r).c_str());
        figures += figure(name + "_job_per_s", job, "%.0f", r);
        if (raw) {
            const Spread side = spread(i, [&](const Measured &m) { return k.documents / m.raw_s; });
            const Spread ratio = spread(i, [&](const Measured &m) { return m.raw_s / m.job_s; });
            std::printf(", raw %s, job/raw %s", shown(side, "%.0f", r).c_str(), shown(ratio, "%.3f", r).c_str());
            figures += figure(name + "_raw_per_s", side, "%.0f", r) + figure(name + "_ratio_to_raw", ratio, "%.3f", r);
        }
        std::printf("\n");
    }
    // Growth: each round's largest batch over its smallest, per kind and spread.
    const double size_ratio = double(documents.back()) / documents.front();
    for (size_t i = 0; i + documents.size() <= cases.size(); i += documents.size()) {
        const size_t last = i + documents.size() - 1;
        const Case &k = cases[i];
        std::vector<double> job, side;
        for (size_t round = 0; round < r; ++round) {
            job.push_back(measured[last][round].job_s / measured[i][round].job_s);
            if (raw) side.push_back(measured[last][round].raw_s / measured[i][round].raw_s);
        }
        const std::string name = fieldtext::printed("%s_growth_over_%d", kind_name(k.kind), k.customers);
        std::printf("%s over %d customers: %d documents cost %s times %d (%.1f times the documents)", kind_name(k.kind),
                    k.customers, documents.back(), shown(spread_of(job), "%.2f", r).c_str(), documents.front(),
                    size_ratio);
        figures += figure(name, spread_of(job), "%.2f", r);
        if (raw) {
            std::printf("; raw %s times", shown(spread_of(side), "%.2f", r).c_str());
            figures += figure(name + "_raw", spread_of(side), "%.2f", r);
        }
        std::printf("\n");
    }
    std::printf("posting-bench: backend=%s rounds=%d lines=%d documents=%s customers=%s size_ratio=%.2f%s\n",
                backend.c_str(), rounds, lines, joined(documents).c_str(), joined(customers).c_str(), size_ratio,
                figures.c_str());
    return 0;
}
