// The bin maintenance screen and the bin browse. A bin in entry is held
// under its row lock until the operator leaves it. A new bin is written only
// when it is saved, in one transaction with its zone index row: a run that
// dies during the entry leaves no half-made bin, and of two operators typing
// the same new number the second is told it is too late.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "korel.h"
#include "korprint.h"
#include "narrative.h"
#include "orgunit.h"
#include "predicates.h"
#include "scopes.h"
#include "stbin.h"
#include "stsettings.h"
#include "tables.h"
#include "typedrow.h"

namespace {

using fieldtext::trimmed;

constexpr const char *kMain = "main";
constexpr const char *kPrintGuid = "d4da2da1-991f-4a50-9863-54b400cb1ba0";
const char *const kNone = nullptr;

std::string g_browse_warehouse;   // the row filter of the last browse
// It is one fixed row because the columns hold addresses of its fields while the browse fills it.
StkbinRec g_row;                  // the browse's row

int keep_warehouse(const char *row)
{
    StkbinRec bin;
    std::memcpy(&bin, row, sizeof bin);
    return trimmed(bin.warehouse, 2) == g_browse_warehouse;
}

void status_column(char *target, const char *row)
{
    StkbinRec bin;
    std::memcpy(&bin, row, sizeof bin);
    StBinStatusText(target, &bin);
}

void bin_column(char *target, const char *row)
{
    StkbinRec bin;
    std::memcpy(&bin, row, sizeof bin);
    fieldtext::copy(target, 11, bin.bin_number);
}

// With an empty number this is the point where the warehouse's bins begin.
std::string key1(const char *warehouse, const char *bin_number)
{
    char key[STKBIN_M_KEY1_LEN + 1];
    return StkbinRecKey1(key, warehouse, bin_number);
}

int read_bin(int handle, const std::string &key, int mode, int lock, StkbinRec &bin)
{
    char k[FILE_KEY_LEN + 1];
    fieldtext::copy(k, key.c_str());
    return AReadRow(handle, mode, k, 1, lock, bin);
}

bool zones_on() { return IsDa0771Installed() != 0; }

// The same bin is filed three ways: warehouse and number, warehouse with priority and number, and
// warehouse with zone, priority and number. Parts are padded to fixed widths so that they line up
// when sorted: warehouse "01", zone "Z1", priority "5" and number "A12" give a zone key with the
// zone at offset 2, the priority at 8 and the number at 12.
StkbinIndexRec index_row(const StkbinRec &bin, const char *zone)
{
    StkbinIndexRec row;
    std::memset(&row, 0, sizeof row);
    const std::string warehouse = trimmed(bin.warehouse, 2);
    const std::string number = trimmed(bin.bin_number);
    const std::string priority = trimmed(bin.status_priority + 1, 4);
    fieldtext::copy(row.bin_key, key1(warehouse.c_str(), number.c_str()).c_str());
    char part[24];
    fieldtext::pad(part, warehouse.c_str(), 2);
    std::string text = part;
    fieldtext::pad(part, priority.c_str(), 4);
    const std::string priority_part = part;
    fieldtext::pad(part, number.c_str(), 10);
    const std::string number_part = part;
    fieldtext::copy(row.priority_key, (text + priority_part + number_part).c_str());
    fieldtext::pad(part, zone ? zone : "", 6);
    fieldtext::copy(row.zone_key, (text + part + priority_part + number_part).c_str());
    fieldtext::copy(row.zone, trimmed(zone ? zone : "").c_str());
    return row;
}

// The interface bin of the warehouse: its number, "" for a warehouse whose
// row has a blank code, or none at all.
bool interface_bin(const std::string &warehouse, std::string &bin_code)
{
    KeepStatus keep;
    const int h = FileHandle(TABLE_OUPWHB, 3);
    if (h < 0) return false;
    char key[FILE_KEY_LEN + 1];
    OupwhbRecKey1(key, warehouse.c_str(), "");
    OupwhbRec row;
    // An exact read with a blank code finds the blank row; the next read finds the first row that
    // has a code. That one may belong to another warehouse, hence the test that follows.
    if (AReadRow(h, DBI_READ_D, key, 1, 0, row) < 0 && AReadRow(h, DBI_READ_N, key, 1, 0, row) < 0) return false;
    if (trimmed(row.warehouse, 2) != warehouse) return false;
    bin_code = trimmed(row.bin_code);
    return true;
}

// A warehouse's mark is one row: its code is the marked bin, or blank. Unmarking replaces the
// coded row with a blank one, and marking writes the coded row before erasing the blank one. Two
// writes can be involved, so this is called inside a transaction. A mark that already stands as
// asked changes nothing.
bool save_interface_mark(const std::string &warehouse, const std::string &number, bool marked)
{
    const int h = FileHandle(TABLE_OUPWHB, 2);
    if (h < 0) return false;
    char key[FILE_KEY_LEN + 1];
    OupwhbRecKey1(key, warehouse.c_str(), number.c_str());
    OupwhbRec row;
    // Read with the lock because AErase takes no key and works on the row last read.
    const bool found = AReadRow(h, DBI_READ_D, key, 1, 1, row) >= 0;
    OupwhbRec other;
    std::memset(&other, 0, sizeof other);
    fieldtext::fill(other.warehouse, warehouse.c_str());
    bool ok = true;
    if (found && !marked) {
        ok = AErase(h) >= 0 && AWriteRow(h, other, 0) >= 0;
    } else if (!found && marked) {
        fieldtext::copy(other.bin_code, number.c_str());
        ok = AWriteRow(h, other, 0) >= 0;
        OupwhbRecKey1(key, warehouse.c_str(), "");
        if (ok && AReadRow(h, DBI_READ_D, key, 1, 1, row) >= 0) ok = AErase(h) >= 0;
    }
    KeepStatus keep;
    dbi_unlock(h, 0);
    return ok;
}

void print_bin(const StkbinRec &bin)
{
    int channel = -1, spool = -1;
    popup("print_in_progress", kNone);
    if (spoolopn(2, getprog(), &channel, &spool, kPrintGuid) == 0) {
        useprint("print_form", channel);
        StBinPrint("bin_details", &bin);
        endprint("print_form");
        spoolcl(channel, spool);
    }
    popdown();
}

// What one maintenance run shares between key and detail entry. The saved flag is set by any save
// and stays set, and in the run over many bins it decides what StBinMaintenance returns.
struct Job {
    std::string warehouse;
    int handle;
    bool saved = false;
};

// Entry of one bin's details; the bin is read (existing) or new. 9 saved,
// 5 deleted, 1 left.
int detail_entry(Job &job, StkbinRec &bin, bool is_new)
{
    // Copied first, because for a new bin the record is rebuilt below from zeroes, with empty
    // status and blank priority.
    const std::string number = trimmed(bin.bin_number);
    if (is_new) {
        StkbinRec fresh;
        std::memset(&fresh, 0, sizeof fresh);
        fieldtext::copy(fresh.warehouse, job.warehouse.c_str());
        fieldtext::copy(fresh.bin_number, number.c_str());
        StBinJoinStatus(&fresh, 'E', "");
        bin = fresh;
    }
    const bool zones = zones_on();
    char zone[7] = "";
    if (zones && !is_new) {
        KeepStatus keep;
        const int h = FileHandle(TABLE_STKBINX1, 3);
        char key[FILE_KEY_LEN + 1];
        fieldtext::copy(key, key1(job.warehouse.c_str(), number.c_str()).c_str());
        StkbinIndexRec row;
        if (h >= 0 && AReadRow(h, DBI_READ_D, key, 1, 0, row) >= 0) fieldtext::copy(zone, row.zone);
    }
    const bool ou = OuInstalled() != 0;
    char mark[2] = "N";
    bool mark_editable = true;
    if (ou) {
        std::string code;
        // A warehouse has one interface bin. If it is this one the mark shows "Y"; if it is
        // another, the field cannot be changed and the save leaves the mark alone, so the other
        // bin has to be unmarked first.
        if (interface_bin(job.warehouse, code) && !code.empty()) {
            if (code == number) fieldtext::copy(mark, "Y");
            else mark_editable = false;
        }
    }
    // The screen works on these copies; what is entered reaches the caller's record only after a
    // save, so leaving with key 1 drops it.
    char description[21], alpha[11], unit[5], priority[5], anal_a[11], anal_b[11], anal_c[11], volume[24];
    fieldtext::copy(description, bin.description);
    fieldtext::copy(alpha, bin.alpha_code);
    fieldtext::copy(unit, bin.volume_unit);
    fieldtext::copy(priority, trimmed(bin.status_priority + 1, 4).c_str());
    fieldtext::copy(anal_a, bin.anal_a);
    fieldtext::copy(anal_b, bin.anal_b);
    fieldtext::copy(anal_c, bin.anal_c);
    fieldtext::copy(volume, fieldtext::printed("%-20.3f", bin.volume).c_str());
    char status = bin.status_priority[0];
    // The bin as the operator has entered it so far.
    auto entered = [&](double volume_value) {
        // Starts from the row as read, so fields that are not on the screen keep their values.
        StkbinRec row = bin;
        fieldtext::copy(row.description, description);
        fieldtext::copy(row.alpha_code, alpha);
        fieldtext::copy(row.volume_unit, unit);
        fieldtext::copy(row.anal_a, anal_a);
        fieldtext::copy(row.anal_b, anal_b);
        fieldtext::copy(row.anal_c, anal_c);
        row.volume = volume_value;
        StBinJoinStatus(&row, status, priority);
        return row;
    };
    putfield(kMain, "bin_number", number.c_str(), kNone);
    *Getfieldnum() = 1;
    for (;;) {
        char text[10];
        StkbinRec shown = bin;
        StBinJoinStatus(&shown, status, priority);
        StBinStatusText(text, &shown);
        putfield(kMain, "status", text, kNone);
        AccessClear();
        // Items are numbered as they are added, since the zone is optional: the interface field is
        // item 9 without it and 10 with it. The volume and zone numbers are kept to put the cursor
        // back on a bad entry.
        int n = 0;
        AccessScreen(++n, "description", 0, description, "S20");
        AccessScreen(++n, "alpha_code", 0, alpha, "S10");
        const int volume_item = ++n;
        AccessScreen(volume_item, "volume", 0, volume, "N12.3");
        AccessScreen(++n, "volume_unit", 0, unit, "S4");
        AccessScreen(++n, "priority", 0, priority, "S4");
        AccessScreen(++n, "analysis_a", 0, anal_a, "S10");
        AccessScreen(++n, "analysis_b", 0, anal_b, "S10");
        AccessScreen(++n, "analysis_c", 0, anal_c, "S10");
        const int zone_item = zones ? ++n : 0;
        if (zones) AccessScreen(zone_item, "zone", 0, zone, "S6");
        if (ou) AccessScreen(++n, "oup_interface", 0, mark, mark_editable ? "U1" : "-U1");
        newput();
        // Deletion is offered only for an existing bin shown as empty, printing for any existing
        // one. The legend and the allowed keys below must agree.
        const char *legend = is_new ? "list_149" : status == 'E' ? "list_14590" : "list_1490";
        const std::string legend_text = fmsg(legend, kNone);
        fkeys(legend_text.c_str(), "");
        if (is_new) allowkey(1, 4, 9, 0);
        else if (status == 'E') allowkey(1, 4, 5, 9, 10, 0);
        else allowkey(1, 4, 9, 10, 0);
        WRecordSourceLocation("NEWGET", "stbinmaint", __LINE__);
        const int key = newget();
        if (key == 1) return 1;
        if (key == 4) {
            // The status goes round from active to empty to full and back; anything else becomes
            // active. It is not written until key 9.
            status = status == 'A' ? 'E' : status == 'E' ? 'F' : 'A';
            continue;
        }
        if (key == 5) {
            if (is_new || status != 'E') {
                bell();
                continue;
            }
            allowkey(1, 5, 0);
            if (poplist(fmsg("confirm", kNone), kNone) != 5) continue;
            // Bin, interface mark and zone index row go together: each step runs only if the one
            // before worked, and a failure anywhere brings the operator back to the entry with
            // nothing deleted.
            TransactionScope tx;
            tx.begin();
            // AErase works on the row key entry read and locked on this handle, so nothing else
            // may be read on it in between.
            bool ok = AErase(job.handle) >= 0;
            if (ok && ou) ok = save_interface_mark(job.warehouse, number, false);
            if (ok && zones) {
                const int h = FileHandle(TABLE_STKBINX1, 2);
                char k[FILE_KEY_LEN + 1];
                fieldtext::copy(k, key1(job.warehouse.c_str(), number.c_str()).c_str());
                StkbinIndexRec row;
                if (h >= 0 && AReadRow(h, DBI_READ_D, k, 1, 1, row) >= 0) ok = AErase(h) >= 0;
            }
            if (!tx.end(ok)) {
                fpopmsg("bin_not_saved", number.c_str(), kNone);
                continue;
            }
            return 5;
        }
        if (key == 10) {
            if (is_new) {
                bell();
                continue;
            }
            print_bin(entered(std::atof(volume)));
            continue;
        }
        if (key != 9) {
            bell();
            continue;
        }
        if (zones && !fieldtext::blank(zone) && !CheckNarrativeCode("074", trimmed(zone).c_str(), 0, 0)) {
            fpopmsg("bad_binzone", kNone);
            *Getfieldnum() = zone_item;
            continue;
        }
        char *end = nullptr;
        // The field is padded by its print format, and trailing blanks would count as text left
        // over after the number. An empty volume, a rest such as the "x" in "12x", and a negative
        // value are refused.
        const std::string volume_text = fieldtext::stripped(volume);
        const double value = std::strtod(volume_text.c_str(), &end);
        if (volume_text.empty() || (end && *end) || value < 0) {
            fpopmsg("bad_volume", kNone);
            *Getfieldnum() = volume_item;
            continue;
        }
        // Rounded to the three decimals the screen shows: 1.23456 is saved as 1.235.
        const StkbinRec saved = entered(voskround(value, 3));
        TransactionScope tx;
        tx.begin();
        bool ok = is_new ? AWriteRow(job.handle, saved, 0) >= 0 : ARewriteRow(job.handle, saved, 1) >= 0;
        // A new number has no row to lock, so a second operator is found out only by this write.
        // The error code is tested before the transaction ends, as ending it may set another.
        if (!ok && is_new && *Geterrcode() == DUPLICATE) {
            tx.end(false);
            fpopmsg("too_late", kNone);
            return 1;
        }
        if (ok && ou && mark_editable) ok = save_interface_mark(job.warehouse, number, mark[0] == 'Y');
        if (ok && zones) {
            const int h = FileHandle(TABLE_STKBINX1, 2);
            const StkbinIndexRec row = index_row(saved, zone);
            char k[FILE_KEY_LEN + 1];
            fieldtext::copy(k, row.bin_key);
            StkbinIndexRec old;
            // Rewritten if it is there, written if not, so a bin that had no index row gets one on
            // its next save.
            ok = h >= 0 && (AReadRow(h, DBI_READ_D, k, 1, 1, old) >= 0 ? ARewriteRow(h, row, 0) >= 0
                                                                       : AWriteRow(h, row, 0) >= 0);
        }
        if (!tx.end(ok)) {
            fpopmsg("bin_not_saved", number.c_str(), kNone);
            continue;
        }
        // Reached only after the transaction is kept; on failure the loop goes on with the entries
        // still on the screen.
        bin = saved;
        job.saved = true;
        return 9;
    }
}

// The bin number of key entry: 9 with the bin read and locked (or new), 1 left.
int key_entry(Job &job, StkbinRec &bin, bool &is_new, std::string &position)
{
    char number[12] = "";
    for (;;) {
        allowkey(1, 2, 9, 0);
        const std::string legend = fmsg("list_129", kNone);
        fkeys(legend.c_str(), "");
        WRecordSourceLocation("GETFIELD", "stbinmaint", __LINE__);
        int key = getfield("bin_number", "S10", number);
        if (key == 1) return 1;
        if (key == 2) {
            // The browse gives a number without a lock. Key 9 sends it on to the locked read
            // below, past the format check.
            if (!StBinBrowse(job.handle, job.warehouse.c_str(), number, &bin)) continue;
            key = 9;
        } else if (key != 9) {
            bell();
            continue;
        } else if (fieldtext::blank(number)) {
            // Blank: the warehouse's next bin in key order.
            StkbinRec next;
            {
                // A read of the last key shown positions the next read.
                KeepStatus keep;
                read_bin(job.handle, position, DBI_READ_D, 0, next);
            }
            // The read must land in the same warehouse. At its end the position goes back to
            // before the first bin, so another blank entry starts over.
            if (read_bin(job.handle, position, DBI_READ_N, 0, next) < 0 ||
                trimmed(next.warehouse, 2) != job.warehouse) {
                fpopmsg("end_file", kNone);
                position = key1(job.warehouse.c_str(), "");
                continue;
            }
            // Only a blank entry moves the position; a typed or browsed number does not.
            position = key1(job.warehouse.c_str(), trimmed(next.bin_number).c_str());
            fieldtext::copy(number, trimmed(next.bin_number).c_str());
        } else if (!StBinCheckNumber(number, 0)) {
            number[0] = '\0';
            continue;
        }
        putfield(kMain, "bin_number", number, kNone);
        // The lock taken here is held through detail_entry and released by StBinMaintenance.
        const int read = read_bin(job.handle, key1(job.warehouse.c_str(), number), DBI_READ_D, 1, bin);
        if (read >= 0) {
            is_new = false;
            return 9;
        }
        // A locked row also fails to read and must be told apart, or the bin would be taken for a
        // new one.
        if (*Geterrcode() == LOCKED) {
            fpopmsg("record_locked", kNone);
            number[0] = '\0';
            continue;
        }
        std::memset(&bin, 0, sizeof bin);
        fieldtext::copy(bin.warehouse, job.warehouse.c_str());
        fieldtext::copy(bin.bin_number, number);
        is_new = true;
        return 9;
    }
}

}  // namespace

extern "C" {

// Names and values go in pairs, closed by a null pointer; a field added here needs both.
void StBinPrint(const char *section, const StkbinRec *bin)
{
    char status[10];
    StBinStatusText(status, bin);
    const std::string volume = fieldtext::printed("%-20.3f", bin->volume);
    printfld(section, "warehouse", trimmed(bin->warehouse, 2).c_str(), "bin_number", trimmed(bin->bin_number).c_str(),
             "priority", trimmed(bin->status_priority + 1, 4).c_str(), "description",
             trimmed(bin->description).c_str(), "alpha_code", trimmed(bin->alpha_code).c_str(), "analysis_a",
             trimmed(bin->anal_a).c_str(), "analysis_b", trimmed(bin->anal_b).c_str(), "analysis_c",
             trimmed(bin->anal_c).c_str(), "volume", volume.c_str(), "volume_unit", trimmed(bin->volume_unit).c_str(),
             "status", status, kNone);
}

// Returns 1 with the chosen number, and the row if bin is not null, or 0 if nothing was chosen.
// The number's buffer must hold STBIN_NUMBER_LEN characters and a terminator. The row comes back
// unlocked, so a caller who wants to change it reads it again.
int StBinBrowse(int handle, const char *warehouse, char *bin_number, StkbinRec *bin)
{
    AppContextScope context("st", "st_bin_maintenance");
    const int h = handle >= 0 ? handle : FileHandle(TABLE_STKBIN, 3);
    if (h < 0) return 0;
    const std::string bin_text = fmsg("bin_browse", kNone), priority_text = fmsg("priority_browse", kNone),
                      alpha_text = fmsg("alpha_browse", kNone);
    const int order = pcselbrw(bin_text.c_str(), priority_text.c_str(), alpha_text.c_str(), kNone);
    if (order < 2 || order > 4) return 0;
    g_browse_warehouse = trimmed(warehouse, 2);
    std::memset(&g_row, 0, sizeof g_row);
    const std::string typed = trimmed(bin_number);
    std::string start;
    int index = 1;
    int keylen = STKBIN_M_KEY1_LEN;
    if (order == 2) {
        start = key1(g_browse_warehouse.c_str(), typed.c_str());
        const std::string low = key1(g_browse_warehouse.c_str(), "");
        const std::string high = g_browse_warehouse + HighChar(10);
        // The bin order's key begins with the warehouse, so a key range is enough. The other two
        // orders mix warehouses and are filtered row by row instead.
        brrange(low.c_str(), high.c_str());
    } else if (order == 3) {
        index = 2;
        keylen = 5;
        char part[6];
        fieldtext::pad(part, typed.c_str(), 5);
        start = part;
        BrSelrec(keep_warehouse, kNone);
    } else {
        index = 3;
        keylen = 10;
        start = typed;
        BrSelrec(keep_warehouse, kNone);
    }
    const struct {
        const char *heading;
        int width;
        void *field;
    } columns[] = {{"bin_number", 10, g_row.bin_number},  {"alpha_code", 10, g_row.alpha_code},
                   {"priority", 5, g_row.status_priority}, {"status", 9, nullptr},
                   {"description", 20, g_row.description}, {"analysis_a", 10, g_row.anal_a},
                   {"analysis_b", 10, g_row.anal_b},      {"analysis_c", 10, g_row.anal_c}};
    // The order's key column first, then the others in their order.
    const int first = order == 2 ? 0 : order == 3 ? 2 : 1;
    int column = 0;
    auto add = [&](int i) {
        ++column;
        const std::string heading = fmsg(columns[i].heading, kNone);
        if (i == 3) {
            // The status has no field of its own to show, so the column is given the spare bytes
            // and status_column makes its text.
            BrFormat(column, heading.c_str(), 'S', 9, 0, g_row.spare, kNone);
            brfmtfld(column, status_column);
        } else {
            BrFormat(column, heading.c_str(), 'S', columns[i].width, 0, columns[i].field, kNone);
            if (i == 0) brfmtfld(column, bin_column);
        }
    };
    add(first);
    for (int i = 0; i < 8; ++i)
        if (i != first) add(i);
    const std::string volume_heading = fmsg("volume", kNone), unit_heading = fmsg("unit", kNone);
    BrFormat(++column, volume_heading.c_str(), 'N', 12, 3, &g_row.volume, kNone);
    BrFormat(++column, unit_heading.c_str(), 'S', 4, 0, g_row.volume_unit, kNone);
    char start_key[FILE_KEY_LEN + 1];
    fieldtext::copy(start_key, start.c_str());
    const int key = browse(column, h, start_key, keylen, index, reinterpret_cast<char *>(&g_row), sizeof g_row);
    if (key != 9 || trimmed(g_row.warehouse, 2) != g_browse_warehouse) return 0;
    fieldtext::copy(bin_number, STBIN_NUMBER_LEN + 1, trimmed(g_row.bin_number).c_str());
    if (bin) *bin = g_row;
    return 1;
}

// A nonzero mode creates the one given bin and returns -1 only if it was saved; a number already
// on file returns 0 at once. Mode 0 lets the operator enter bin after bin until key 1.
int StBinMaintenance(const char *warehouse, int handle, int mode, const char *bin_number)
{
    AppContextScope context("st", "st_bin_maintenance");
    const bool own = handle < 0;
    Job job{trimmed(warehouse, 2), own ? FileHandle(TABLE_STKBIN, 2) : handle};
    if (job.handle < 0) return 0;
    StkbinRec bin;
    if (mode != 0) {
        char number[12];
        fieldtext::copy(number, bin_number ? bin_number : "");
        if (!StBinCheckNumber(number, 0)) {
            *Getgotkey() = 1;
            return 0;
        }
        const int read = read_bin(job.handle, key1(job.warehouse.c_str(), number), DBI_READ_D, 0, bin);
        if (read >= 0) return 0;   // an existing bin is left alone
        std::memset(&bin, 0, sizeof bin);
        fieldtext::copy(bin.warehouse, job.warehouse.c_str());
        fieldtext::copy(bin.bin_number, number);
        if (openform(kMain) != NOERROR) return 0;
        const int done = detail_entry(job, bin, true);
        allowkey(0);
        fkeys("", "");
        closform(kMain);
        *Getgotkey() = done == 9 ? 9 : 1;
        return done == 9 ? -1 : 0;
    }
    std::string position = key1(job.warehouse.c_str(), "");
    for (;;) {
        if (openform(kMain) != NOERROR) break;
        bool is_new = false;
        const int key = key_entry(job, bin, is_new, position);
        if (key == 9) detail_entry(job, bin, is_new);
        {
            KeepStatus keep;
            // Done after every entry, saved, deleted or left, since key_entry's lock would
            // otherwise last while the next number is typed.
            dbi_unlock(job.handle, 0);
        }
        allowkey(0);
        fkeys("", "");
        closform(kMain);
        if (key == 1) break;
    }
    // One save in the run is enough for -1; a deletion alone returns 0.
    return job.saved ? -1 : 0;
}

}  // extern "C"
