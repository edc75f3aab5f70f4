// Works route and operation tables. Every member goes through a selector
// that decides, at the moment of the call, which physical table a kind
// means; the file set's guard keeps the number of scheduling tables open at
// once bounded and counts only the tables it really opened.
#include "wsroutes.h"

#include <cstring>
#include <string>

#include "cwin.h"
#include "dbihdr.h"
#include "fieldtext.h"
#include "filea.h"
#include "korel.h"
#include "predicates.h"
#include "runstate.h"
#include "scopes.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"
#include "worksrecs.h"

namespace {

using fieldtext::trimmed;

// Turns a kind from 0 to 2 into a table handle and runs the exported row calls on it. Route calls
// pass through route_handle, which takes from WsRouteTable either a table number or the sign to
// use an override. The WsWoOp calls pass through woop_handle, which prefers handles lent by the
// caller. All these choices live in one State, so a switch, name or lent handle affects later
// calls until it is changed or forget runs. An override has to be named and then opened with
// operation 1 before route calls can reach it.
constexpr const char *kNone = nullptr;
constexpr int kSlot = 2;

// A handle of -1 means not open. The overrides are opened here and closed here, while the lent
// handles stay the caller's and are not closed by this code. open_count follows WsFileCheck alone
// and takes no notice of overrides.
struct State {
    bool alternatives = false;
    bool caller_handles = false;
    int handles[4] = {-1, -1, -1, -1};
    int overrides[3] = {-1, -1, -1};
    std::string override_names[3];
    int open_count = 0;
};
State g;

void forget()
{
    // The overrides must be closed before the State is replaced: the assignment sets them to -1,
    // and the tables could then no longer be reached.
    for (int &h : g.overrides)
        if (h >= 0) dbi_close(h, 0);
    g = State{};
}
[[maybe_unused]] const int kRegistered = RegisterRunState(forget);

void file_type_error() { pop_a("FileType Error"); }

// Ends the run with a message of the works scheduling.
void end_run(const char *message, const char *argument)
{
    AppContextScope scope("st", "works_scheduling");
    aborterr(fmsg(message, argument, kNone));
}

// The handle a route kind means now: -1 when there is none.
int route_handle(int kind)
{
    const int table = WsRouteTable(kind);
    // -2 is WsRouteTable's sign for an override, not a table number. Operation 3 neither opens nor
    // closes, so the call just gives the current handle. While the override is unopened that is
    // -1, and the row call answers 0 instead of falling back to the master table.
    if (table == -2) return WsRouteOverride(kind, 3, 0);
    return table < 0 ? -1 : FileHandle(table, kSlot);
}

int woop_handle(int kind)
{
    // With lent handles WsWoOpTable is bypassed, and its range check with it, so the kind is
    // checked here before it indexes the array.
    if (g.caller_handles) {
        if (kind < 0 || kind > 2) {
            file_type_error();
            return -1;
        }
        return g.handles[kind];
    }
    const int table = WsWoOpTable(kind);
    return table < 0 ? -1 : FileHandle(table, kSlot);
}

// The row length of the table behind a handle.
int length_of(int handle)
{
    const char *name = nullptr;
    return handle < 0 ? 0 : typedrow::handle_length(handle, &name);
}

// Common path of the reads. A negative handle answers 0 without touching a file, so a kind without
// a table looks the same as a row not found. The find calls pass a null record but still the full
// row length.
int read(int handle, int mode, char *key, int lock, void *record)
{
    if (handle < 0) return 0;
    return ARead(handle, mode, key, 1, lock, record, length_of(handle)) >= 0 ? 1 : 0;
}

}  // namespace

extern "C" {

void WsRouteAltOn(void) { g.alternatives = true; }
void WsRouteAltOff(void) { g.alternatives = false; }

// Alternatives outrank an override name, and the name outranks the master table. For kind 1 the
// answer is TABLE_WSALTRM with alternatives on; with them off it is -2 if a name is set and
// IsDa1046Installed agrees, otherwise TABLE_WSROUTM.
int WsRouteTable(int kind)
{
    static const int master[] = {TABLE_WSROUTE, TABLE_WSROUTM, TABLE_WSROUTT};
    static const int alternative[] = {TABLE_WSALTRE, TABLE_WSALTRM, TABLE_WSALTRT};
    if (kind < 0 || kind > 2) {
        // Only the alternatives mode announces a bad kind; otherwise the caller just gets -1.
        if (g.alternatives) file_type_error();
        return -1;
    }
    if (g.alternatives) return alternative[kind];
    if (IsDa1046Installed() && !g.override_names[kind].empty()) return -2;
    return master[kind];
}

// Changes the name alone. A handle already open for the kind stays open on the old path until
// operation 2 or forget closes it. A null path clears the name.
void WsRouteOverrideName(int kind, const char *path)
{
    if (kind >= 0 && kind <= 2) g.override_names[kind] = path ? path : "";
}

int WsRouteOverride(int kind, int operation, int open_argument)
{
    if (kind < 0 || kind > 2) {
        end_run("bad_file_type", std::to_string(kind).c_str());
        return -1;
    }
    // The reference makes AOpen store its handle straight into the State. Operation 1 on an open
    // override does nothing, so a repeated open does not lose the first handle.
    int &h = g.overrides[kind];
    if (operation == 1 && h < 0 && !g.override_names[kind].empty())
        AOpen(g.override_names[kind].c_str(), nullptr, open_argument ? open_argument : DBI_MODE_UPDATE, 0, &h, 1, 0);
    else if (operation == 2 && h >= 0) {
        dbi_close(h, 0);
        h = -1;
    }
    return h;
}

int WsRouteRead(int kind, char *key, int lock, void *record) { return read(route_handle(kind), DBI_READ_D, key, lock, record); }
int WsRouteFind(int kind, char *key) { return read(route_handle(kind), DBI_READ_D, key, 0, nullptr); }
int WsRouteReadNext(int kind, char *key, int lock, void *record) { return read(route_handle(kind), DBI_READ_N, key, lock, record); }
int WsRouteFindNext(int kind, char *key) { return read(route_handle(kind), DBI_READ_N, key, 0, nullptr); }
int WsRouteReadPrev(int kind, char *key, int lock, void *record) { return read(route_handle(kind), DBI_READ_P, key, lock, record); }

int WsRouteWrite(int kind, const void *record)
{
    const int h = route_handle(kind);
    return h >= 0 && AWrite(h, record, length_of(h), 1) >= 0 ? 1 : 0;
}

int WsRouteRewrite(int kind, const void *record)
{
    const int h = route_handle(kind);
    return h >= 0 && ARewrite(h, record, length_of(h), 1) >= 0 ? 1 : 0;
}

// AErase receives nothing but the handle, so the row it removes depends on what was last done on
// that handle. The table is chosen anew at each call: switching alternatives between the read and
// the erase would send the erase to another table.
int WsRouteErase(int kind)
{
    const int h = route_handle(kind);
    return h >= 0 && AErase(h) >= 0 ? 1 : 0;
}

// Answers -1 whether or not there was a handle, so the result says nothing about the unlock.
int WsRouteUnlock(int kind)
{
    const int h = route_handle(kind);
    if (h >= 0) dbi_unlock(h, 0);
    return -1;
}

int WsRouteReadM(char *key, int lock, void *record) { return WsRouteRead(WS_KIND_M, key, lock, record); }
int WsRouteEraseM(void) { return WsRouteErase(WS_KIND_M); }

int WsWoOpTable(int kind)
{
    static const int tables[] = {TABLE_WSWOE, TABLE_WSWOM, TABLE_WSWOT};
    if (kind < 0 || kind > 2) {
        file_type_error();
        return -1;
    }
    return tables[kind];
}

// From here on the WsWoOp calls use these handles, until WsWoOpOwnHandles clears the flag. The
// caller must keep them open for that long and close them itself.
void WsWoOpUseHandles(int handle_e, int handle_m, int handle_t, int handle_combined)
{
    g.handles[0] = handle_e;
    g.handles[1] = handle_m;
    g.handles[2] = handle_t;
    g.handles[3] = handle_combined;
    g.caller_handles = true;
}

void WsWoOpOwnHandles(void) { g.caller_handles = false; }

int WsWoOpRead(int kind, char *key, int lock, void *record) { return read(woop_handle(kind), DBI_READ_D, key, lock, record); }
int WsWoOpReadNext(int kind, char *key, int lock, void *record) { return read(woop_handle(kind), DBI_READ_N, key, lock, record); }

int WsWoOpWrite(int kind, const void *record)
{
    const int h = woop_handle(kind);
    return h >= 0 && AWrite(h, record, length_of(h), 1) >= 0 ? 1 : 0;
}

int WsWoOpErase(int kind)
{
    const int h = woop_handle(kind);
    return h >= 0 && AErase(h) >= 0 ? 1 : 0;
}

int WsCombinedTables(void) { return 0; }

int WsWoxOpenCompany(const char *company) { return FileOpenCompany(company, TABLE_WSWOX, 2, 0); }

int WsWoxClose(void) { return FileClose(TABLE_WSWOX, 2); }

// The caller owns both buffer and done, and done must be 0 before the first call. Once it is
// nonzero the buffer comes back as it stands, without another ReadSysKey.
char *WsSysKeyOnce(const char *name, char *buffer, int *done)
{
    if (*done) return buffer;
    ReadSysKey(name, buffer);
    *done = -1;
    return buffer;
}

int WsPatternHeaderFind(char kind_char, const char *code, void *record)
{
    WspatthRec row;
    std::memset(&row, 0, sizeof row);
    // Cuts or pads the code to ten characters, so that wanted has twelve. Code "AB" with kind 'M'
    // gives "HMAB" and eight spaces, and nine zeros then complete the key.
    std::string code10 = trimmed(code ? code : "").substr(0, 10);
    code10.append(10 - code10.size(), ' ');
    const std::string wanted = std::string("H") + kind_char + code10;
    char key[FILE_KEY_LEN + 1];
    WspatthRecKey1(key, (wanted + "000000000").c_str());
    // When the exact key is not there, the 'N' read takes the row that follows, which may belong
    // to another pattern. Comparing the twelve wanted characters afterwards rejects such a row.
    const bool read = FileReadRow(TABLE_WSPATTH, kSlot, 'D', 1, key, 0, row) ||
                      FileReadRow(TABLE_WSPATTH, kSlot, 'N', 1, key, 0, row);
    if (!read || std::strncmp(row.pattern_key, wanted.c_str(), wanted.size()) != 0) return 0;
    if (record) std::memcpy(record, &row, sizeof row);
    return -1;
}

// The result is 0 on every path, so success has to be read from *handle, where -1 means closed.
// Opening an open handle or closing a closed one leaves the count alone.
int WsFileCheck(const char *op, const char *name, const char *path, int open_argument, int *handle)
{
    const std::string o = op ? op : "";
    if (o == "+") {
        if (*handle != -1) return 0;
        if (g.open_count >= WS_FILESET_MAX_OPEN) {
            end_run("files_exceeded", name ? name : "");
            return 0;
        }
        // Only a table really opened is counted, so a failed open cannot
        // use up the set's places.
        AOpen(path, nullptr, open_argument ? open_argument : DBI_MODE_UPDATE, 0, handle, 1, 0);
        if (*handle >= 0) ++g.open_count;
        else *handle = -1;
        return 0;
    }
    if (o == "-") {
        if (*handle == -1) return 0;
        // An open handle with a count of 0 was not counted since the last reset, which WsFileSet
        // also does. The run ends before the handle is closed or the count goes negative.
        if (g.open_count < 1) {
            end_run("too_many_closes", name ? name : "");
            return 0;
        }
        --g.open_count;
        dbi_close(*handle, 0);
        *handle = -1;
        return 0;
    }
    end_run("unknown_filchk", name ? name : "");
    return 0;
}

int WsFileSet(const char *directory)
{
    static const char *const names[] = {"wsmc.m", "wswc.m", "wsem.m", "wssk.m", "wsxref.m", "wsrouth.m", "wsroutd.m",
                                        "wswop.m"};
    // Restarts the count, so no other handle of the guard should be open at this point. Each name
    // is opened and closed in turn, which keeps the count at 1 or below; after a failed open the
    // handle is -1 and the close returns at once.
    g.open_count = 0;
    for (const char *n : names) {
        const std::string path = evalpath(directory ? directory : "", n);
        int handle = -1;
        WsFileCheck("+", "C", path.c_str(), 0, &handle);
        WsFileCheck("-", "A", path.c_str(), 0, &handle);
    }
    return 0;
}

int WsFileSetOpenCount(void) { return g.open_count; }

const char *WsFilesDir(void)
{
    // The text lives in a static buffer that the next call overwrites, so a caller who needs it
    // longer must copy it.
    static char dir[64];
    fieldtext::copy(dir, trimmed(GetSysKey("WSFILESDD", "00")).c_str());
    return dir;
}

int WsCostBasis(const char *text)
{
    // The match is exact: "Actual", a padded text or null gives 0.
    const std::string t = text ? text : "";
    return t == "ESTIMATED" ? 1 : t == "ACTUAL" ? 2 : 0;
}

}
