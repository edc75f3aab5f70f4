// Archive sets and the archive enquiry. An archive location is a database
// name the operator may type; it names a place under the company's own
// directory and is never taken as a path that leads out of it.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "audit_services.h"
#include "auditbrowse.h"
#include "aurecs.h"
#include "cwin.h"
#include "dbfuncs.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "general.h"
#include "korel.h"
#include "syskeys.h"
#include "tables.h"

namespace {

constexpr const char *kEntryForm = "Aarchive_set_entry";
constexpr const char *kEnquiryForm = "Aarchive_enquiry";
// Length of an archive set name. Buffers for it are one byte longer, and longer input is cut to
// it.
constexpr int kSetLength = 3;

std::string module_key(const char *module, const char *suffix)
{
    // The module is cut to three characters and put in capitals, then the suffix follows: "pl"
    // with "ARCHGEN" gives PLARCHGEN. A null module leaves the suffix alone.
    std::string m = fieldtext::trimmed(module ? module : "").substr(0, 3);
    for (char &c : m) c = (char)std::toupper((unsigned char)c);
    return m + suffix;
}

std::string archive_key(const std::string &text)
{
    char key[FILE_KEY_LEN + 1];
    // Text longer than a file key is cut here, with the terminator kept.
    std::snprintf(key, sizeof key, "%s", text.c_str());
    return key;
}

// Reads the archive rows of one archive file: their count and rows written.
void rows_of_file(const char *file, int *count, long *rows)
{
    *count = 0;
    *rows = 0;
    // Trimmed once, because the stored file names are compared in trimmed form as well.
    std::string name = fieldtext::trimmed(file);
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", name.c_str());
    CearcRec arc{};
    int found = FileRead(TABLE_CEARC, 1, 'D', 5, key, 0, &arc, 0);
    // When no row matches the key directly, the next one in file order is taken, and the loop then
    // checks whether it belongs to the file.
    if (!found) found = FileRead(TABLE_CEARC, 1, 'N', 5, key, 0, &arc, 0);
    // Order 5 sorts by archive file, so rows of the same file lie together and the first other
    // name ends the count.
    for (; found && fieldtext::trimmed(arc.archive_file) == name; found = FileRead(TABLE_CEARC, 1, 'N', 5, key, 0, &arc, 0)) {
        ++*count;
        *rows += arc.rows_written;
    }
}

// Fills the enquiry form from one archive row. Without a table description the title stays blank.
void show_archive_fields(const CearcRec *a, const TableDescription *desc)
{
    auto put = [](const char *field, const std::string &text) {
        putfield(kEnquiryForm, field, text.c_str());
    };
    put("archive_set", fieldtext::trimmed(a->archive_name));
    put("set_instance", fieldtext::trimmed(a->text_2));
    put("archive_number", fieldtext::trimmed(a->archive_seq));
    put("table_name", fieldtext::trimmed(a->table_name));
    put("table_description", desc ? desc->title : "");
    char date[16] = "";
    // A date of zero or less counts as not set and shows as blank.
    if (a->archive_date > 0) datconv(date, a->archive_date);
    put("archive_date", date);
    put("audit_reference", fieldtext::trimmed(a->super_reference));
    put("archive_file", fieldtext::trimmed(a->archive_file));
    put("archive_path", fieldtext::trimmed(a->archive_path));
    put("archive_user", fieldtext::trimmed(a->archive_user));
    char time[41] = "";
    DbValToExternal(time, &a->archive_time, 9, 0, 4, nullptr, sizeof time, 1);
    put("archive_time", time);
    put("completed", std::string(1, a->completed[0]));
    put("rows_written", std::to_string(a->rows_written));
    put("rows_missed", std::to_string(a->rows_missed));
}

void warn_shared_file(const char *file)
{
    int count = 0;
    long rows = 0;
    rows_of_file(file, &count, &rows);
    // One archive per file is the normal case; the message appears from two archives on, with
    // their number and the sum of their rows.
    if (count < 2) return;
    char count_text[16], rows_text[24];
    std::snprintf(count_text, sizeof count_text, "%d", count);
    std::snprintf(rows_text, sizeof rows_text, "%ld", rows);
    fpopmsg("archive_multiple", fieldtext::trimmed(file).c_str(), count_text, rows_text);
}

// Shows the archive file for key 9 and spools it for any other key. Both use the same comment text
// and the handle opened here, which is closed at the end of either path.
void browse_or_print(int key, const TableDescription *desc, const CearcRec *a, const std::string &location)
{
    std::string file = fieldtext::trimmed(a->archive_file);
    int handle = -1;
    // The -1 lets OpenArchiveFile report a failure itself, so nothing more is said here.
    if (!OpenArchiveFile(desc, location.c_str(), file.c_str(), 0, &handle, -1)) return;
    warn_shared_file(a->archive_file);
    std::string comment = fmsg("comment_archive_file", file.c_str(), location.c_str(), (const char *)nullptr);
    if (key == 9) {
        BrowseRowOptions o{};
        fieldtext::copy(o.title, fmsg("browse_archive_file", file.c_str(), location.c_str(), desc->name,
                                      (const char *)nullptr));
        fieldtext::copy(o.comment, comment.c_str());
        BrowseTableRows(desc, handle, 0, nullptr, nullptr, 0, &o);
    } else {
        SpoolAuditRange(desc, handle, "", "", 4, comment.c_str(), "");
    }
    dbi_close(handle, 0);
}

// ---- the archive browse ----

std::string g_table_filter;

// Row filter called by the browse, which passes just the row. The wanted table therefore has to
// sit in g_table_filter, set by browse_archives beforehand; an empty filter lets each row through.
int archive_of_table(const char *row)
{
    if (g_table_filter.empty()) return 1;
    const auto &stored = *reinterpret_cast<const CearcRow *>(row);
    return fieldtext::trimmed(stored.table_name, sizeof stored.table_name) == g_table_filter;
}

// Asks for the sort order and returns its key number, or 0 when the form does not open or nothing
// is chosen.
int choose_order()
{
    if (openform("Aarchive_browse_pick") != NOERROR) return 0;
    static const char *const kCaptions[] = {"c_table_name", "c_archive_set", "c_archive_number", "c_archive_file"};
    // Runs parallel to kCaptions, so both lists must change together: the third caption, archive
    // number, stands for order 1.
    static const int kOrders[] = {3, 2, 1, 5};
    std::string texts[4];
    const char *entries[4];
    for (int i = 0; i < 4; ++i) {
        texts[i] = fmsg(kCaptions[i], (const char *)nullptr);
        // Points into texts, which must not change or go away until choose has returned.
        entries[i] = texts[i].c_str();
    }
    fkeys(FnKeyLegend("1", "up_down", "f9_accept", (const char *)nullptr), "");
    int chosen = choose("order", entries, 0, 3, 0);
    closform("Aarchive_browse_pick");
    return chosen >= 0 && chosen < 4 ? kOrders[chosen] : 0;
}

int browse_archives(CearcRec *a, int order, const char *table_name)
{
    int handle = FileHandle(TABLE_CEARC, 1);
    // Slot 1 is opened on first use, and a handle that is already there is used again.
    if (handle < 0 && FileOpenSlot(TABLE_CEARC, 1, 0)) handle = FileHandle(TABLE_CEARC, 1);
    if (handle < 0) return 0;
    g_table_filter = fieldtext::trimmed(table_name ? table_name : "");
    // The stored row, its keys texts of their own (see KeysCEAH).
    CearcRow stored{};
    char *row = reinterpret_cast<char *>(&stored);
    // A copy, so that the caller's record stays as it was if the operator leaves without choosing.
    CearcRec start = *a;
    char key[FILE_KEY_LEN + 1] = "";
    std::snprintf(key, sizeof key, "%s", KeysCEAH(row, reinterpret_cast<char *>(&start), 'O', order));
    // The columns are bound to the fields of stored, the same row buffer that browse is given
    // below, so stored must live until browse returns.
    BrFormat(1, fmsg("c_archive_set", (const char *)nullptr), 'S', 20, 0, stored.archive_name, 0);
    BrFormat(2, fmsg("c_table_name", (const char *)nullptr), 'S', 26, 0, stored.table_name, 0);
    BrFormat(3, fmsg("c_archive_file", (const char *)nullptr), 'S', 8, 0, stored.archive_file, 0);
    if (!g_table_filter.empty()) BrSelrec(archive_of_table, 0);
    // Order 3 begins with the table name, so the range can be limited to that table's keys, from
    // the bare name up to the name with the highest date part. In the other orders the row filter
    // alone does the selection.
    if (order == 3 && !g_table_filter.empty()) {
        std::string low = archive_key(g_table_filter);
        char high[64];
        CearcRowKey3(high, g_table_filter.c_str(), HighChar(6));
        brrange(low.c_str(), high);
    }
    BrTitle(fmsg("browse_archive_title", (const char *)nullptr));
    int pressed = browse(3, handle, key, 0, order, row, sizeof stored);
    // Cleared before the key is looked at, so that no exit leaves an old filter for the next
    // browse.
    g_table_filter.clear();
    if (pressed != 9) return 0;
    CearcRec chosen{};
    // The browse leaves the chosen row in stored form. It is converted to a record, its number key
    // is built from that, and the complete archive is read by that key into the caller's record.
    KeysCEAH(row, reinterpret_cast<char *>(&chosen), 'I', 0);
    char number[FILE_KEY_LEN + 1];
    std::snprintf(number, sizeof number, "%s", KeysCEAH(row, reinterpret_cast<char *>(&chosen), 'O', 1));
    return FileRead(TABLE_CEARC, 1, 'D', 1, number, 0, a, 0) == 1 ? 1 : 0;
}

// The archive of the table with the highest number of its latest date.
bool latest_archive(const char *table_name, CearcRec *latest)
{
    char key[FILE_KEY_LEN + 1];
    CearcRowKey3(key, table_name, "999999");   // past the last day
    CearcRec a{};
    // This read just positions behind the table's last possible date, so its result is not needed.
    // The backward read that follows lands on the table's latest archive, if there is one.
    FileRead(TABLE_CEARC, 1, 'D', 3, key, 0, &a, 0);
    if (!FileRead(TABLE_CEARC, 1, 'P', 3, key, 0, &a, 0)) return false;
    // Stepping back from a table without archives lands on another table's row, which means there
    // is none.
    if (fieldtext::trimmed(a.table_name) != fieldtext::trimmed(table_name)) return false;
    CearcRec best = a;
    int date = a.archive_date;
    // Goes back through the rows of the same date and table. The numbers are compared as integers,
    // so 10 beats 9, which a comparison of texts would get wrong.
    while (FileRead(TABLE_CEARC, 1, 'P', 3, key, 0, &a, 0) && a.archive_date == date &&
           fieldtext::trimmed(a.table_name) == fieldtext::trimmed(table_name))
        if (std::atoi(a.archive_seq) > std::atoi(best.archive_seq)) best = a;
    *latest = best;
    return true;
}

} // namespace

extern "C" {

// Answers -1 for valid and 0 for invalid, so a caller should test for zero and not for 1. Just the
// first three characters count: AB1X is judged as AB1. With allow_blank set, a blank set is valid
// too.
int IsValidArchiveSet(const char *set, int pop, int allow_blank)
{
    std::string s = std::string(set ? set : "").substr(0, kSetLength);
    if (allow_blank && fieldtext::trimmed(s.c_str()).empty()) return -1;
    // Letters and digits alone are accepted, so a blank inside the name, as in "A 1", is refused.
    // The message appears just when pop is -1.
    for (char c : s)
        if (!std::isalnum((unsigned char)c)) {
            if (pop == -1) fpopmsg("archive_invalid_set", s.c_str());
            return 0;
        }
    return -1;
}

// Joins location and file into path: "arch" and "F1" give arch/F1. Returns 1 on success; on
// refusal it returns 0 and leaves path empty.
int ArchiveFilePath(const char *location, const char *file, char *path, int size)
{
    path[0] = '\0';
    std::string where = fieldtext::trimmed(location ? location : "");
    std::string name = fieldtext::trimmed(file ? file : "");
    // A location names a place under the company: never an absolute path,
    // never one that climbs out, and the file is a plain name.
    if (where.empty() || where[0] == '/' || where[0] == '\\' || name.empty()) return 0;
    if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos || name == "." || name == "..")
        return 0;
    std::string part;
    // Runs one step past the end so that the last part is tested as well: in "a/.." the two dots
    // are complete only there. Whole parts are compared, so a name such as "..x" is not refused.
    for (size_t i = 0; i <= where.size(); ++i) {
        if (i == where.size() || where[i] == '/' || where[i] == '\\') {
            if (part == "..") return 0;
            part.clear();
        } else {
            part += where[i];
        }
    }
    if (where.back() != '/') where += '/';
    std::string full = where + name;
    // Needs room for the terminator too: with size 8 the longest path is 7 characters. A longer
    // one is refused, because a cut path would name a different file.
    if ((int)full.size() >= size) return 0;
    std::snprintf(path, (size_t)size, "%s", full.c_str());
    return 1;
}

// Returns 1 when location and set can be used, or when both are blank. Otherwise it returns 0 and,
// if field is given, sets the number of the form field to correct.
int CheckArchiveLocation(const char *location, const char *set, int *field, int pop)
{
    bool blank_location = fieldtext::blank(location ? location : ""), blank_set = fieldtext::blank(set ? set : "");
    if (blank_location && blank_set) return 1;
    std::string where = fieldtext::trimmed(location ? location : "");
    char path[512];
    // The file name "x" is a placeholder: it lets ArchiveFilePath apply its rules to the location
    // alone. The path it builds is not used.
    bool inside = where.empty() || ArchiveFilePath(where.c_str(), "x", path, sizeof path);
    // The test for usability is reached just for a location that passed the path rules. It gets
    // pop itself, so the message below is limited to a location those rules refused.
    if (!inside || !IsDatabaseUsable(where.c_str(), inside ? pop : 0)) {
        if (!inside && pop == -1) fpopmsg("bad_database");
        if (field) *field = getfieldno("archive_path_enter", 0);
        return 0;
    }
    if (!IsValidArchiveSet(set, pop, 0)) {
        if (field) *field = getfieldno("archive_set_enter", 0);
        return 0;
    }
    return 1;
}

// Returns 1 with an open handle, or 0. A refused path leaves handle untouched, so callers should
// set it to -1 beforehand. The table is not needed open for the path test, which comes first.
int OpenArchiveFile(const TableDescription *desc, const char *location, const char *file, int mode, int *handle,
                    int pop)
{
    char path[512];
    if (!ArchiveFilePath(location, file, path, sizeof path)) {
        if (pop == -1) fpopmsg("archive_fail_open", (std::string(location) + "/" + file).c_str());
        return 0;
    }
    *handle = -1;
    AOpen(path, desc->name, mode, 0, handle, 1, 0);
    // Success is judged by the handle, which was set to -1 before the open.
    if (*handle >= 0) return 1;
    if (pop == -1) fpopmsg("archive_fail_open", path);
    return 0;
}

// Returns -1 when the module's ARCHGEN key is not yes, 0 when no usable set was obtained, and 1
// with location and set filled. The caller's buffers need 31 and 4 bytes.
int GetArchiveSet(const char *module, const char *table_name, char *location, char *set)
{
    if (!IsSysKeyYes(module_key(module, "ARCHGEN").c_str(), "00")) return -1;
    char where[31], which[kSetLength + 1];
    fieldtext::copy(where, fieldtext::trimmed(GetSysKey(module_key(module, "ARCHDD").c_str(), "00")).c_str());
    fieldtext::copy(which, GetSysKey(module_key(module, "ARCHSET").c_str(), "00"), kSetLength);
    // A configured set is checked without asking. A blank one sends the operator to the entry
    // form, with the configured location as the starting value.
    int ok = fieldtext::blank(which) ? ArchiveSetEntry(table_name, where, which)
                                     : CheckArchiveLocation(where, which, nullptr, -1);
    if (!ok) return 0;
    // Copied after the checks have passed, so a failure leaves the caller's texts unchanged.
    std::strcpy(location, where);
    std::strcpy(set, which);
    return 1;
}

int ArchiveSetEntry(const char *table_name, char *location, char *set)
{
    TableDescription *desc = DescribeTable(table_name, "ArchiveSetEntry");
    // The application context is saved here and restored at the end. The function has a single
    // return so that no exit can miss it.
    char app[APPCTX_SIZE];
    saveapp(app);
    setapp("au", "tables", 0);
    int result = 0;
    if (openform(kEntryForm) == NOERROR) {
        useform(kEntryForm);
        putfield(kEntryForm, "main_table", desc ? desc->name : table_name);
        CearcRec latest{};
        // The table's latest archive is displayed for reference; the entry fields themselves start
        // from the caller's location and set.
        if (latest_archive(table_name, &latest)) {
            putfield(kEntryForm, "archive_set", fieldtext::trimmed(latest.archive_name).c_str());
            putfield(kEntryForm, "archive_number", fieldtext::trimmed(latest.archive_seq).c_str());
            putfield(kEntryForm, "archive_path", fieldtext::trimmed(latest.archive_path).c_str());
        }
        char where[31], which[kSetLength + 1];
        // The operator edits these copies. They go back to the caller after F9 and a passed check,
        // so key 1 leaves the caller's texts alone.
        fieldtext::copy(where, location);
        fieldtext::copy(which, set);
        // The entry lengths S3 and S30 match the buffers of 4 and 31 bytes, so neither can grow
        // without the other.
        AccessScreen(1, "archive_set_enter", 0, which, "S3");
        AccessScreen(2, "archive_path_enter", 0, where, "S30");
        int first = 1;
        for (;;) {
            allowkey(1, 2, 9, 0);
            fkeys(FnKeyLegend("1", "2", "f9_accept", (const char *)nullptr), "");
            WRecordSourceLocation("NEWGET", "arcfuncs", __LINE__);
            int key = get(first);
            if (key == 1) break;
            if (key == 2) {
                CearcRec picked{};
                // The picked archive supplies set and location for the entry. The operator still
                // has to accept them with F9, so they are checked like typed ones.
                if (PickArchive(&picked, 0, "")) {
                    fieldtext::copy(which, fieldtext::trimmed(picked.archive_name).c_str(), kSetLength);
                    fieldtext::copy(where, fieldtext::trimmed(picked.archive_path).c_str());
                    newput();
                }
                continue;
            }
            int field = 0;
            if (key == 9 && CheckArchiveLocation(where, which, &field, -1)) {
                std::strcpy(location, fieldtext::trimmed(where).c_str());
                std::strcpy(set, which);
                result = 1;
                break;
            }
            // The cursor returns to the field that failed the check, or to the first one when none
            // was named.
            first = field > 0 ? field : 1;
        }
        // Withdraws the permitted keys and the field bindings before the buffers they point to go
        // out of scope.
        allowkey(0);
        AccessClear();
        closform(kEntryForm);
    }
    if (desc) db_undescribe(desc);
    restapp(app);
    return result;
}

// Lets the operator pick an archive; archive is filled only when 1 is returned. Order 0 asks for
// the order first, and leaving the browse then returns to that question. With a fixed order,
// leaving the browse ends the pick with 0.
int PickArchive(CearcRec *archive, int order, const char *table_name)
{
    for (;;) {
        int chosen_order = order ? order : choose_order();
        if (!chosen_order) return 0;
        if (browse_archives(archive, chosen_order, table_name)) return 1;
        if (order) return 0;
    }
}

// Shows one archive's details and lets the operator browse (9) or print (10) its file as often as
// wanted, until key 1 is pressed.
void ShowArchiveHistory(const CearcRec *archive)
{
    char app[APPCTX_SIZE];
    saveapp(app);
    setapp("au", "tables", 0);
    TableDescription *desc = DescribeTable(fieldtext::trimmed(archive->table_name).c_str(), "ShowArchiveHistory");
    if (openform(kEnquiryForm) == NOERROR) {
        useform(kEnquiryForm);
        show_archive_fields(archive, desc);
        // Starts with the recorded path. The operator may type another for the look-up; the
        // archive record is not changed by it.
        char where[31];
        fieldtext::copy(where, fieldtext::trimmed(archive->archive_path).c_str());
        for (;;) {
            allowkey(1, 9, 10, 0);
            fkeys(FnKeyLegend("1", "f9_accept", "10", (const char *)nullptr), "");
            WRecordSourceLocation("NEWGET", "arcfuncs", __LINE__);
            int key = getfield("archive_path_now", "S30", where);
            allowkey(0);
            if (key == 1) break;
            if (key != 9 && key != 10) continue;
            std::string location = fieldtext::trimmed(where);
            // The usability check reports its own failure, and the operator is asked for the path
            // again.
            if (!IsDatabaseUsable(location.c_str(), -1)) continue;
            browse_or_print(key, desc, archive, location);
            // Makes the enquiry the current form again before the next getfield, since the browse
            // or print has run in between.
            useform(kEnquiryForm);
        }
        closform(kEnquiryForm);
    }
    db_undescribe(desc);
    restapp(app);
}

}
