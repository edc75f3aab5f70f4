// Stock settings: the stock control keys read, checked and kept for the run,
// the stock lock left by a failed stock check, and the nominal accounts of
// the stock movement types that post.
#include "stsettings.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "codestruct.h"
#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filelock.h"
#include "general.h"
#include "korel.h"
#include "predicates.h"
#include "runstate.h"
#include "scopes.h"
#include "sordersupcalls.h"
#include "syskeys.h"
#include "sysrecs.h"
#include "tables.h"
#include "typedrow.h"

namespace {

constexpr const char *kModule = "st";
constexpr const char *kContext = "lifo_fifo";
constexpr const char *kSource = "sorders/stsettings";
constexpr int kReadSlot = 1;
constexpr int kUpdateSlot = 2;
constexpr size_t kReasonChars = 50;
// ParseCodeStructure is handed an array of this many ints without its length, so the count has to
// cover every segment it writes.
constexpr int kSegments = 5;

// The one settings block of the program, refilled in place by each load. It is cleared with
// memset, so its members must stay plain data.
StockSettings g_settings;

void reset_run() { std::memset(&g_settings, 0, sizeof g_settings); }
// The initialiser runs at start-up only for its effect, handing over reset_run; the stored value
// itself does not matter.
const int registered = RegisterRunState(reset_run);

// A configuration fault: the run ends naming the keys.
[[noreturn]] void settings_fault(const char *id, const char *first, const char *second)
{
    AppContextScope scope(kModule, kContext);
    aborterr(fmsg(id, first, second, static_cast<const char *>(nullptr)));
    // Keeps the [[noreturn]] promise should aborterr ever come back; callers go on as if a value
    // that got past them is good.
    std::abort();
}

std::string key_text(const char *name, const char *option) { return fieldtext::trimmed(GetSysKey(name, option)); }

// Whole words are compared, case included. An empty value passes only where "" is listed, as it is
// for STLIFOFIFO.
bool is(const std::string &value, std::initializer_list<const char *> allowed)
{
    for (const char *a : allowed)
        if (value == a) return true;
    return false;
}

void require(const char *name, const std::string &value, std::initializer_list<const char *> allowed)
{
    if (!is(value, allowed)) settings_fault("bad_system_key", name, value.c_str());
}

// An empty key becomes '\0', which differs from every letter and so reads as "not set" in the
// settings block.
char first_char(const std::string &value) { return value.empty() ? '\0' : value[0]; }

// The keys as whole words, gathered and checked before g_settings is touched. fill_settings then
// cuts most of them to a first letter, while copy_texts hands the words themselves to a caller who
// wants them.
struct Keys {
    std::string qty_dec, val_dec, stock_dir, serial_chars;
    std::string bin_first, bin_second, bin_format, bin_chars;
    std::string cost_type, weighted_average, period, lifo_fifo, batch_info, inspect;
    std::string bom_dir, bom_reject;
    std::string order_dir;
};

void check_batch_management()
{
    const std::string value = key_text("STBATMAN", "00");
    // Only the first letter counts, and an empty key is accepted. The empty test also keeps strchr
    // from being given a NUL, which it would find at the end of the list.
    if (!value.empty() && !std::strchr("LESB", value[0])) settings_fault("bad_system_key", "STBATMAN", value.c_str());
}

// STBINCTRL: the control (NONE, WARNING, FULL) and CREATE or nothing. A key
// without a word controls nothing, as NONE.
void read_bin_control(Keys &k)
{
    const std::string value = key_text("STBINCTRL", "01");
    std::istringstream words(value);
    std::vector<std::string> parts;
    for (std::string w; words >> w;) parts.push_back(w);
    k.bin_first = parts.empty() ? "NONE" : parts[0];
    // "FULL CREATE" gives FULL and CREATE, later stored as 'F' and 'C'. After NONE the second word
    // is dropped here, before it is checked, so "NONE CREATE" counts as plain NONE. Words after
    // the second are not looked at.
    k.bin_second = parts.size() < 2 || k.bin_first == "NONE" ? "" : parts[1];
    require("STBINCTRL", k.bin_first, {"NONE", "WARNING", "FULL"});
    // With this option installed NONE is the one control accepted, so an empty key passes as well.
    if (IsDa0771Installed() && k.bin_first != "NONE") settings_fault("bad_system_key_0771", "STBINCTRL", value.c_str());
    if (!k.bin_second.empty() && k.bin_second != "CREATE") settings_fault("bad_system_key", "STBINCTRL", value.c_str());
}

void read_bin_format(Keys &k)
{
    k.bin_format = key_text("STBINFMT", "00");
    // Without a format the character list is not read and stays empty, which fill_settings turns
    // into blanks. With a format the list becomes compulsory.
    if (k.bin_format.empty()) return;
    k.bin_chars = key_text("STBINCHAR", "01");
    if (k.bin_chars.empty()) settings_fault("bad_system_key", "STBINCHAR", "");
}

// Needs keys that have already passed their own checks: "not NONE" for inspection, for instance,
// is taken to mean WARNING or FORBIDDEN.
void check_combinations(const Keys &k, const std::string &wobo_mode, const std::string &back_order)
{
    // Layered means that STLIFOFIFO says LIFO or FIFO; empty means stock is kept without a queue
    // method.
    const bool layered = !k.lifo_fifo.empty();
    struct Rule {
        bool holds;
        const char *first, *second;
    };
    // The first rule that holds names the two keys in the message, so the order matters. With
    // STINSPECT at WARNING, STLIFOFIFO empty and STBATINFO at NO, the third and the last rule both
    // hold, and the operator is told of STLIFOFIFO and STINSPECT. An empty BMWOBOMODE or OPBACKORD
    // is not 'N' and breaks no rule.
    const Rule rules[] = {
        {first_char(wobo_mode) == 'N' && layered, "STLIFOFIFO", "BMWOBOMODE"},
        {first_char(back_order) == 'N' && layered, "STLIFOFIFO", "OPBACKORD"},
        {k.inspect != "NONE" && !layered, "STLIFOFIFO", "STINSPECT"},
        {k.batch_info == "YES" && !layered, "STLIFOFIFO", "STBATINFO"},
        {IsSysKeyYes("STFREEBAT", "00") && !layered, "STLIFOFIFO", "STFREEBAT"},
        {k.batch_info == "NO" && k.inspect != "NONE", "STINSPECT", "STBATINFO"},
    };
    for (const Rule &r : rules)
        if (r.holds) settings_fault("bad_key_combo", r.first, r.second);
}

// F8 of the stock lock: the reason rewritten under the key's row lock. The
// operator's wait goes on until the row is free; nobody watches an unattended
// one, so that gives up after its bound and leaves the lock as it is.
void ignore_stock_lock(const char *key)
{
    SysdirRec row;
    std::memset(&row, 0, sizeof row);
    const int policy = FileLockUnattended() ? LOCK_WAIT_BOUNDED : LOCK_WAIT_SECONDS;
    // The row is read afresh under the lock, because it may have changed while the operator was
    // looking at the form.
    if (!FileReadForUpdate(TABLE_SYSDIR, kUpdateSlot, key, &row, nullptr, policy, 0)) {
        if (*Geterrcode() == LOCKED) fpopmsg("stock_lock_still_held", key);
        return;
    }
    // Cleared first so that no tail of a longer old reason is left behind the new one.
    // offer_stock_lock asks only while the description equals the imbalance text, so replacing
    // that text is what ends the question.
    std::memset(row.description, 0, sizeof row.description);
    fieldtext::copy(row.description, sizeof row.description, fmsg("stock_lock_ignore", static_cast<const char *>(nullptr)),
                    kReasonChars);
    {
        TransactionScope tx;
        tx.begin();
        // The transaction is told whether the rewrite succeeded, and the row stays locked until it
        // has ended.
        tx.end(FileRewriteRow(TABLE_SYSDIR, kUpdateSlot, row) != 0);
    }
    KeepStatus keep;
    FileUnlock(TABLE_SYSDIR, kUpdateSlot);
}

// A stock lock left by a failed stock check: the operator ends the program
// (F1), goes on with the lock in place (F4) or sets it to be ignored (F8).
void offer_stock_lock()
{
    char key[FILE_KEY_LEN + 1];
    SysdirRecKey1(key, "STLOCK");
    SysdirRec row;
    std::memset(&row, 0, sizeof row);
    {
        KeepStatus keep;
        // No STLOCK row means there is no lock, hence nothing to ask.
        if (!FileReadRow(TABLE_SYSDIR, kReadSlot, 'D', 1, key, 0, row)) return;
    }
    const std::string imbalance = fieldtext::trimmed(fmsg("stock_imbalance", static_cast<const char *>(nullptr)));
    // The lock is recognised by its description matching the message text in full. A row with any
    // other description, such as the one ignore_stock_lock writes, raises no question.
    if (fieldtext::trimmed(row.description, sizeof row.description) != imbalance) return;
    openform("stock_locked");
    putfield("stock_locked", "date", fieldtext::trimmed(row.key_value, sizeof row.key_value).c_str());
    const std::string legend = FnKeyLegend("f1_end_program", "f4_keep_lock", "f8_ignore_lock", static_cast<const char *>(nullptr));
    allowkey(1, 4, 8, 0);
    WRecordSourceLocation("GETKEY", kSource, __LINE__);
    const int pressed = poplist(fmsg("stock_lock_list_148", static_cast<const char *>(nullptr)), "", legend.c_str());
    // Keys and form are put back before the answer is acted on, since F1 does not return here to
    // do it.
    allowkey(0);
    closform("stock_locked");
    // F4 matches neither test and leaves the row as it is, so the next load of the settings asks
    // again.
    if (pressed == 1) finish(0);
    if (pressed == 8) ignore_stock_lock("STLOCK");
}

// Clears the movement area for a new load but carries the audit reason and order across, as these
// may have been set before the settings were read again.
void reset_movement_area(StockSettings &s)
{
    StMovementArea &m = s.movement;
    char reason[sizeof m.audit_reason], order[sizeof m.audit_order];
    std::memcpy(reason, m.audit_reason, sizeof reason);
    std::memcpy(order, m.audit_order, sizeof order);
    std::memset(&m, 0, sizeof m);
    std::memcpy(m.audit_reason, reason, sizeof reason);
    std::memcpy(m.audit_order, order, sizeof order);
    // The slots start at -1 because the zero left by the memset could be taken for a real slot.
    m.alloc_table_slot = -1;
    m.layer_info_slot = -1;
    // Has to follow the memset, which would wipe anything set in the area before it.
    sorders_up::StMovementSetAccountFields(&s);
    // Here 0 stands for yes and -1 for no.
    m.po_batch_select = IsSysKeyYes("POBATCHSEL", "00") ? 0 : -1;
    m.expiry_control = IsSysKeyYes("STEXPIRY", "00") ? 'Y' : 'N';
    fieldtext::copy(m.sc_dir, GetSysKey("SCFILESDD", "00"));
}

// Runs after every check, so the block is never filled from keys that were refused.
void fill_settings(const Keys &k)
{
    StockSettings &s = g_settings;
    s.qty_decimals = std::atoi(k.qty_dec.c_str());
    // The character keeps apart what the number cannot: "0" gives 0 and '0', an empty key gives 0
    // and '\0'.
    s.qty_decimals_char = first_char(k.qty_dec);
    fieldtext::copy(s.stock_dir, k.stock_dir.c_str());
    fieldtext::copy(s.bom_dir, k.bom_dir.c_str());
    fieldtext::copy(s.order_dir, k.order_dir.c_str());
    s.value_decimals = std::atoi(k.val_dec.c_str());
    s.value_decimals_char = first_char(k.val_dec);
    s.queue_method = first_char(k.lifo_fifo);
    s.batch_info = first_char(k.batch_info);
    // Becomes 'N', 'W' or 'F'. StrsAutoReserve compares it with 'W' before it takes uninspected
    // stock.
    s.inspection = first_char(k.inspect);
    s.cost_type = first_char(k.cost_type);
    s.weighted_average = first_char(k.weighted_average);
    s.stock_period = std::atoi(k.period.c_str());
    s.bom_reject_cost = first_char(k.bom_reject);
    s.bin_control[0] = first_char(k.bin_first);
    s.bin_control[1] = first_char(k.bin_second);
    fieldtext::copy(s.bin_format, k.bin_format.c_str());
    // Both character lists are padded with blanks to the full width and carry no terminating NUL,
    // so they must be read by length. A longer list is cut at the field's size.
    std::memset(s.bin_chars, ' ', sizeof s.bin_chars);
    std::memcpy(s.bin_chars, k.bin_chars.data(), std::min(k.bin_chars.size(), sizeof s.bin_chars));
    std::memset(s.serial_chars, ' ', sizeof s.serial_chars);
    std::memcpy(s.serial_chars, k.serial_chars.data(), std::min(k.serial_chars.size(), sizeof s.serial_chars));
    // STWTCOST is consulted only under weighted averaging and STSTOCOST only without it, giving
    // mode 1 or 2 respectively. The other key's value has no effect, and 0 means that the key
    // consulted does not say YES.
    const bool weighted = k.weighted_average == "YES";
    if (weighted && key_text("STWTCOST", "00") == "YES") s.weighted_cost_mode = 1;
    else if (!weighted && key_text("STSTOCOST", "00") == "YES") s.weighted_cost_mode = 2;
    else s.weighted_cost_mode = 0;
    // StrsReserveItem loads the settings on each call, so the run mode, the second stock and the
    // movement area go back to their starting state with every such reservation.
    s.run_mode = 0;
    s.second_stock_set = 0;
    reset_movement_area(s);
}

// Opened once so that the memo tables of the installed modules exist; what
// the opens answer is of no concern here.
void touch_table(const char *dir, const char *descriptor)
{
    std::string path = dir;
    // "/data/st" and "/data/st/" lead to the same path, while an empty directory leaves the
    // descriptor's name alone.
    if (!path.empty() && path.back() != '/') path += '/';
    path += descriptor;
    KeepStatus keep;
    const int handle = dbi_open(path.c_str(), DBI_MODE_ENQUIRY, 0, 1);
    if (handle >= 0) dbi_close(handle, 0);
}

// Takes the directories from g_settings, so fill_settings must have run. A caller in the stock
// module gets the stock tables even where ST_INSTAL does not say YES.
void open_memo_tables(const std::string &caller_module, const std::string &st_installed,
                      const std::string &op_installed, const std::string &bm_installed)
{
    const StockSettings &s = g_settings;
    if (st_installed == "YES" || caller_module == kModule) {
        touch_table(s.stock_dir, "stmem.m");
        touch_table(s.stock_dir, "stkhst.m");
    }
    if (op_installed == "YES") touch_table(s.order_dir, "opmem.m");
    if (bm_installed == "YES") touch_table(s.bom_dir, "bmmem.m");
}

void copy_texts(const Keys &k, StockSettingTexts *t)
{
    // Callers that need only the block pass null, as StrsReserveItem does.
    if (!t) return;
    fieldtext::copy(t->qty_decimals, k.qty_dec.c_str());
    fieldtext::copy(t->value_decimals, k.val_dec.c_str());
    fieldtext::copy(t->stock_dir, k.stock_dir.c_str());
    fieldtext::copy(t->bom_dir, k.bom_dir.c_str());
    fieldtext::copy(t->order_dir, k.order_dir.c_str());
    fieldtext::copy(t->queue_method, k.lifo_fifo.c_str());
    fieldtext::copy(t->batch_info, k.batch_info.c_str());
    fieldtext::copy(t->inspection, k.inspect.c_str());
    fieldtext::copy(t->cost_type, k.cost_type.c_str());
    fieldtext::copy(t->weighted_average, k.weighted_average.c_str());
    fieldtext::copy(t->bom_reject_cost, k.bom_reject.c_str());
    fieldtext::copy(t->bin_control, k.bin_first.c_str());
    fieldtext::copy(t->bin_format, k.bin_format.c_str());
    fieldtext::copy(t->bin_chars, k.bin_chars.c_str());
    fieldtext::copy(t->serial_chars, k.serial_chars.c_str());
}

}  // namespace

extern "C" {

// The address stays the same for the whole run, but each load changes the contents under whoever
// holds it. Before the first load the block is all zeros.
StockSettings *StockSettingsBlock(void) { return &g_settings; }

void StLoadStockSettings(int, StockSettingTexts *texts)
{
    // Taken before the scope below switches to the stock module; afterwards the caller's own
    // module could no longer be told.
    const std::string caller_module = fieldtext::trimmed(Get_module());
    AppContextScope scope(kModule, kContext);
    check_batch_management();
    Keys k;
    const std::string st_installed = key_text("ST_INSTAL", "01");
    k.stock_dir = key_text("STFILESDD", "01");
    k.qty_dec = key_text("STQTYDEC", "01");
    k.val_dec = key_text("STVALDEC", "01");
    k.serial_chars = key_text("STSNCHAR", "01");
    StCheckNlAccounts();
    read_bin_control(k);
    read_bin_format(k);
    k.cost_type = key_text("STCOSTTYPE", "01");
    require("STCOSTTYPE", k.cost_type, {"STANDARD", "CURRENT", "EXPECTED"});
    k.weighted_average = key_text("STWTAVCOST", "01");
    require("STWTAVCOST", k.weighted_average, {"YES", "NO"});
    k.period = key_text("STPERIOD", "11");
    k.lifo_fifo = key_text("STLIFOFIFO", "01");
    require("STLIFOFIFO", k.lifo_fifo, {"LIFO", "FIFO", ""});
    k.batch_info = key_text("STBATINFO", "01");
    require("STBATINFO", k.batch_info, {"YES", "NO"});
    k.inspect = key_text("STINSPECT", "01");
    require("STINSPECT", k.inspect, {"NONE", "WARNING", "FORBIDDEN"});
    const std::string bm_installed = key_text("BM_INSTAL", "01");
    k.bom_dir = key_text("BMFILESDD", "01");
    const std::string wobo_mode = key_text("BMWOBOMODE", "01");
    k.bom_reject = key_text("BMREJCOST", "01");
    require("BMREJCOST", k.bom_reject, {"YES", "NO"});
    const std::string op_installed = key_text("OP_INSTAL", "01");
    k.order_dir = key_text("OPFILESDD", "01");
    const std::string back_order = key_text("OPBACKORD", "01");
    // Combinations come after the single keys, so that a misspelt word is reported as such and not
    // as a clash.
    check_combinations(k, wobo_mode, back_order);
    // Asked once the keys are known to be good and before the block is filled: ending the program
    // here leaves the settings untouched.
    offer_stock_lock();
    fill_settings(k);
    copy_texts(k, texts);
    open_memo_tables(caller_module, st_installed, op_installed, bm_installed);
}

// Three answers: a key name for a type that posts, a single blank for the blank type, which has no
// account, and null for an unknown type. Each type stands in one entry, and case counts: 'A' and
// 'a' have different keys.
const char *StNlAccountKeyName(char type)
{
    struct Entry {
        const char *types, *key;
    };
    static const Entry map[] = {
        {" ", " "},           {"12FQ", "STNLWOIACC"}, {"3", "SCNLADJACC"},  {"4", "SCNLOFFACC"},
        {"5", "BMNLSPMAT"},   {"6", "BMNLSPLAB"},     {"7", "BMNLSPOVH"},   {"8", "BMNLSPSUB"},
        {"A", "STNLOPIACC"},  {"BR", "STNLDEKACC"},   {"C", "STNLADJACC"},  {"D", "STNLSTIACC"},
        {"E", "STNLDSPACC"},  {"GP", "STNLFINACC"},   {"H", "STNLOPRACC"},  {"I", "STNLCRTACC"},
        {"J", "STNLPRACC"},   {"K", "STNLTRNACC"},    {"L", "STNLBADACC"},  {"M", "STNLOFFACC"},
        {"N", "STNLPORACC"},  {"O", "STNLGRNACC"},    {"S", "STNLREWACC"},  {"T", "STNLAPVACC"},
        {"U", "STNLAAVACC"},  {"V", "STNLSPVACC"},    {"W", "STNLSAVACC"},  {"X", "STNLNPVACC"},
        {"Y", "STNLNAVACC"},  {"Z", "STNLWOPACC"},    {"a", "STNLSRVACC"},
    };
    // strchr also finds the terminating NUL, so without this test '\0' would match the first entry
    // and pass for the blank type.
    if (type == '\0') return nullptr;
    for (const Entry &e : map)
        if (std::strchr(e.types, type)) return e.key;
    return nullptr;
}

void StCheckNlAccountKey(const char *name, const int *segments)
{
    const std::string value = key_text(name, "01");
    // The check works on a writable copy, which leaves the value as entered for the message.
    char code[32];
    fieldtext::copy(code, value.c_str());
    if (FormatCodeByStructureEx(code, segments) != 0) settings_fault("bad_system_key", name, value.c_str());
}

// With types "1T" it checks STNLWOIACC and STNLAPVACC, then STNLBSACC because something posts,
// then STNLWOIACC again because T is a variance type.
void StCheckNlAccounts(void)
{
    if (!IsSysKeyYes("NL_INSTAL", "00")) return;
    int segments[kSegments];
    ParseCodeStructure(GetSysKey("NLCODESTR", "01"), segments);
    const std::string types = fieldtext::trimmed(GetSysKey("STNLMOVTYP", "01"));
    bool standard_cost_types = false, variance_types = false;
    for (char type : types) {
        const char *name = StNlAccountKeyName(type);
        if (!name) settings_fault("bad_system_key", "STNLMOVTYP", types.c_str());
        if (std::strcmp(name, " ") != 0) StCheckNlAccountKey(name, segments);
        standard_cost_types |= type == 'Q' || type == 'S';
        variance_types |= type >= 'T' && type <= 'Y';
    }
    if (!types.empty()) StCheckNlAccountKey("STNLBSACC", segments);
    // Variance types need the account of type Q too, even where Q itself is not in the list.
    if (variance_types) StCheckNlAccountKey(StNlAccountKeyName('Q'), segments);
    // With standard cost update on, Q or S also calls for the four accounts of types 5 to 8,
    // listed or not.
    if (IsStandardCostUpdate() && standard_cost_types)
        for (char type : {'5', '6', '7', '8'}) StCheckNlAccountKey(StNlAccountKeyName(type), segments);
}

}  // extern "C"
