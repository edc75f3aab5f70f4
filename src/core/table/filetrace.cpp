// The file-operation trace: with POP_FILE set every operation of the table
// layer is shown in a pop-up, written to the debug log, or both.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "coreupcalls.h"
#include "fieldtext.h"
#include "cwin.h"
#include "dbfuncs.h"
#include "defs.h"
#include "filea.h"
#include "general.h"
#include "generic.h"
#include "korel.h"

// Calls into the libraries above go through their registered tables.
using namespace core_up;

namespace {

using fieldtext::printed;

int g_pop_file = -1;   // POP_FILE as read at the first trace call; 0 once switched off

const char *operation_name(char letter)
{
    switch (letter) {
    case 'A': return "Write";
    case 'B': return "Drop";
    case 'C': return "Rewrite";
    case 'D': return "Delete";
    case 'E': return "End clear";
    case 'F': return "FindKey";
    case 'G': return "Begin clear";
    case 'I': return "Clear";
    case 'K': return "Keep";
    case 'L': return "Close";
    case 'O': return "Check";
    case 'R': return "Read";
    case 'U': return "Unlock";
    default: return "?";
    }
}

const char *lock_name(int lock)
{
    return lock == 0 ? "NOLOCK" : lock == 1 ? "LOCK" : "INVALID";
}


// The key shown: the written row's primary key, or the key of a read or
// find that was direct or found a row.
std::string shown_key(char letter, int file, char mode, const char *key, const void *record,
                      int status)
{
    if ((letter == 'A' || letter == 'C') && record && FileNumberValid(file)) {
        // A table keyed by duplicate keys only has no key to show: the trace
        // must never end the run it watches.
        const TableDescription *desc = FileDbt(file);
        return FindPrimaryKey(desc, nullptr) ? PrimaryKeyText(desc, record) : "";
    }
    if ((letter == 'R' || letter == 'F') && key && (mode == 'D' || status >= 0)) return key;
    return "";
}

} // namespace

extern "C" {

// keep 0 switches the trace off; -1 has POP_FILE read again (a process
// that set it after its first file operation).
int FileTraceMode(int keep)
{
    if (!keep) g_pop_file = 0;
    if (keep < 0) g_pop_file = -1;
    if (g_pop_file < 0) {
        const char *v = std::getenv("POP_FILE");
        g_pop_file = v ? std::atoi(v) : 0;
    }
    return (g_pop_file % 2 ? 1 : 0) | (g_pop_file > 1 ? 2 : 0);
}

int ShowFileOp(char letter, int file, int handle, char mode, int index, const char *key, int lock,
               const void *record, long row)
{
    int status = *Geterrcode();
    int fnkey = *Getfnkey();
    int gotkey = *Getgotkey();
    int trace = FileTraceMode(1);
    const char *name = operation_name(letter);
    const char *descriptor = FileNumberValid(file) ? FileName(file) : "";

    // A handle opened on a table of no number is named by the handle alone.
    std::string line1 = std::strchr("BEGIK", letter) ? printed("%s  %s (%d)", name, descriptor, file)
                        : file < 0                   ? printed("%s  Handle %d", name, handle)
                                                     : printed("%s  %s (%d)  Handle %d", name, descriptor, file, handle);
    std::string line2;
    if (letter == 'R')
        line2 = printed("Mode %c  Index %d  Lock %d (%s)", mode, index, lock, lock_name(lock));
    else if (letter == 'F')
        line2 = printed("Mode %c  Index %d", mode, index);
    std::string k = shown_key(letter, file, mode, key, record, status);
    std::string key_log = printed("Key >%-.*s<", 120, k.c_str());
    std::string key_line = printed("Key >%-.70s<", k.c_str());
    std::string key_more = k.size() > 70 ? printed(">%-.70s<", k.c_str() + 70) : "";
    std::string status_line = record ? printed("Status %d (%s)  Row %ld", status, ErrcodeName(status), row)
                                     : printed("Status %d (%s)", status, ErrcodeName(status));

    if (trace & 2) {
        DebugLog(printed("%s  %s", line1.c_str(), line2.c_str()).c_str());
        DebugLog(printed("%s  %s", key_log.c_str(), status_line.c_str()).c_str());
        DebugLog("");
    }
    int pressed = 0;
    if (trace & 1) {
        bool show_row = record && status >= 0;
        for (;;) {
            if (show_row) allowkey(9, 4, 5, 8, 0);
            else allowkey(9, 4, 5, 0);
            const char *legend = FnKeyLegend("f9_continue", "f4_debug_off", "f5_stop",
                                             show_row ? "f8_display_row" : "", (const char *)nullptr);
            pressed = poplist(line1.c_str(), "", line2.c_str(), "", key_line.c_str(), key_more.c_str(),
                              "", status_line.c_str(), "", legend);
            allowkey(0);
            if (pressed == 8 && show_row) {
                AuditRowEnquiry(FileDbt(file), record, 1, "Y", "", 0, "");
                continue;
            }
            break;
        }
        if (pressed == 4) FileTraceMode(0);
        if (pressed == 5) finish(0);
    }
    *Getfnkey() = fnkey;
    *Getgotkey() = gotkey;
    Seterrcode(status);
    return pressed;
}

void TraceFileOp(char letter, int file, int handle, char mode, int index, const char *key, int lock,
                 const void *record, long row)
{
    if (!FileTraceMode(1)) return;
    int status = *Geterrcode();
    ShowFileOp(letter, file, handle, mode, index, key, lock, record, row);
    Seterrcode(status);
}

}
