// Browse windows: a page of rows read through a row source, with filters,
// ranges, multi-select and key functions. Each call of browse owns its own
// window, so callbacks may open forms, pop-ups and further browses.
#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <deque>
#include <map>
#include <set>

#include "dbihdr.h"
#include "defs.h"
#include "korel.h"
#include "scr_internal.h"

using namespace scr;

namespace {

constexpr int kKeySize = DBI_KEY_SIZE;

struct Column {
    std::string heading;
    char type = 'S';
    int width = 10;
    int decimals = 0;
    const void *field = nullptr;
    BrFieldFn fill = nullptr;
};

// What the Br calls collect for the next browse. browse moves it into its own Window, so a later
// call changes a running window only where it looks that window up, as WBrRepos and BrEnsue do.
struct Setup {
    std::map<int, Column> columns;
    std::string title;
    std::string msgs[3];
    std::vector<BrFilterFn> filters;
    int nodupl = 0;
    bool ranged = false;
    std::string low, high;
    int select_max = 0;
    BrEmptyFn empty = nullptr;
    std::map<int, BrRowFn> funcs;
    BrReposFn repos = nullptr;
};

// A loaded row: the raw bytes to put back into the caller's buffer, the key to find it again in
// the source, and the screen line. The line is built right after the read, while the buffer still
// holds this row.
struct Row {
    std::string bytes, key, line;
};

// cursor and top are indexes into rows and shift when rows are added in front. at_start and at_end
// mean that loading in that direction found nothing more. logged_top is the top last written to
// the log; -1 makes draw log the page again.
struct Window {
    Setup setup;
    int id = 0;
    int handle = 0, keylen = 0, index = 1, rowlen = 0;
    char *row = nullptr;
    std::deque<Row> rows;
    bool at_start = false, at_end = false;
    int cursor = 0, top = 0, logged_top = -1;
    bool ensue = false;
    // Chosen keys live apart from the loaded rows, which are read again after
    // a key function or a jump.
    std::set<std::string> chosen;
};

Setup g_pending;
int g_next_id = 1;
// Nested windows, innermost last. The pointers go to locals of browse, which takes its own off
// again before it returns.
std::vector<Window *> g_running;
std::vector<std::string> g_selected;

// The default row source. Mode 1 positions on a key: DBI_READ_D is tried first, and if that
// answers MISSING, DBI_READ_N with the same key. Other results of the first read, errors included,
// go back as they are, and other modes pass straight through.
int db_read(void *, int handle, int mode, char *key, int index, char *row, int rowlen)
{
    if (mode == 1) {
        int st = dbi_read(handle, DBI_READ_D, key, index, 0, row, rowlen);
        if (st != MISSING) return st;
        return dbi_read(handle, DBI_READ_N, key, index, 0, row, rowlen);
    }
    return dbi_read(handle, mode, key, index, 0, row, rowlen);
}

ScrRowSource g_source = {nullptr, db_read};

// Compares just as many characters as the bound has, so a bound covers all keys that begin with
// it: "A12" against "A1" gives 0, while "A" against "A1" gives -1. An empty bound gives 0 for any
// key and so leaves that end of a range open.
int cmp_prefix(const std::string &key, const std::string &bound)
{
    size_t n = std::min(bound.size(), key.size());
    int c = std::memcmp(key.data(), bound.data(), n);
    if (c != 0 || key.size() >= bound.size()) return c;
    return -1; // a shorter key sorts before the bound
}

std::string key_text(const char *buf, int keylen)
{
    size_t n = strnlen(buf, kKeySize);
    if (keylen > 0) n = std::min<size_t>(n, keylen);
    return std::string(buf, n);
}

// Returns exactly c.width characters, cut or padded with blanks, which keeps the columns in line.
// A fill function wins over the field; a column with neither is blank. The field pointer is read
// as it stands now, so it must point to data that belongs to the row just read.
std::string format_cell(const Column &c, const char *row)
{
    char buf[512] = {};
    if (c.fill) {
        c.fill(buf, row);
    } else if (!c.field) {
        buf[0] = 0;
    } else if (c.type == 'N') {
        double v;
        std::memcpy(&v, c.field, sizeof v);
        // Decimal rounding, never a negative zero (printf alone shows 2.675 as 2.67).
        std::snprintf(buf, sizeof buf, "%*.*f", c.width, c.decimals, voskround(v, c.decimals) + 0.0);
    } else if (c.type == 'J') {
        int day;
        std::memcpy(&day, c.field, sizeof day);
        int d = 0, m = 0, y = 0;
        // A day of 0 or less leaves the cell blank.
        if (day > 0) {
            rt_day_to_dmy(day, &d, &m, &y);
            std::snprintf(buf, sizeof buf, "%02d/%02d/%02d", d % 100, m % 100, y % 100);
        }
    } else {
        std::snprintf(buf, sizeof buf, "%.*s", c.width, static_cast<const char *>(c.field));
    }
    std::string s = buf;
    s = s.substr(0, c.width);
    return s + std::string(c.width - s.size(), ' ');
}

std::string format_line(const Window &w)
{
    std::string line;
    for (auto &[n, c] : w.setup.columns) {
        if (!line.empty()) line += ' ';
        line += format_cell(c, w.row);
    }
    return line;
}

std::string heading_line(const Window &w)
{
    std::string line;
    for (auto &[n, c] : w.setup.columns) {
        std::string h = message_or_text(c.heading.c_str(), {}).substr(0, c.width);
        line += (line.empty() ? "" : " ") + h + std::string(c.width - h.size(), ' ');
    }
    return line;
}

// At least three rows, however small the screen: 24 screen rows give 15, 10 give 3.
int page_size()
{
    return std::max(3, frontend().rows() - 9);
}

// Reads one row in the given mode into the window's row buffer.
int read_row(Window &w, int mode, std::string &key)
{
    // The source gets a writable copy, since it returns the key it found in the same buffer. The
    // caller's key changes only on success, so after a failed read it still names the old place.
    char kb[kKeySize + 1] = {};
    std::snprintf(kb, sizeof kb, "%s", key.c_str());
    int st = g_source.read(g_source.ctx, w.handle, mode, kb, w.index, w.row, w.rowlen);
    if (st >= 0) key = key_text(kb, 0);
    return st;
}

bool in_range_above(const Window &w, const std::string &key)
{
    return !w.setup.ranged || cmp_prefix(key, w.setup.high) <= 0;
}

bool in_range_below(const Window &w, const std::string &key)
{
    return !w.setup.ranged || cmp_prefix(key, w.setup.low) >= 0;
}

bool passes_filters(const Window &w)
{
    for (BrFilterFn f : w.setup.filters)
        if (f && !f(w.row)) return false;
    return true;
}

// Two keys belong together when their first n characters agree: with n = 3, "AB1x" and "AB1y" form
// one group. With n = 0 no rows are grouped.
bool same_group(const Window &w, const std::string &a, const std::string &b)
{
    int n = w.setup.nodupl;
    return n > 0 && a.compare(0, n, b, 0, n) == 0 && a.size() >= (size_t)std::min<int>(n, b.size());
}

Row make_row(const Window &w, const std::string &key)
{
    return Row{std::string(w.row, w.rowlen), key, format_line(w)};
}

// Puts the source back on the last loaded row (filters and callbacks may
// have moved it), skipping the rows of equal key already loaded.
bool reposition_after(Window &w, std::string &key)
{
    const std::string last = w.rows.back().key;
    int seen = 0;
    for (auto it = w.rows.rbegin(); it != w.rows.rend() && it->key == last; ++it) seen++;
    key = last;
    if (read_row(w, 1, key) < 0) return false;
    // With three loaded rows of the last key, the read above lands on the first of them and two
    // steps forward reach the third, so the caller's next read brings a new row.
    while (key == last && --seen > 0)
        if (read_row(w, 2, key) < 0) return false;
    return true;
}

// Loads more rows after the last one (or from the start key).
void load_forward(Window &w, const std::string &start, int wanted)
{
    std::string key;
    int st;
    if (w.rows.empty()) {
        key = start;
        // Without a start key the source is read in mode 4 instead of being positioned by key.
        // Mode 2 then steps forward from there.
        st = read_row(w, key.empty() ? 4 : 1, key);
    } else {
        if (!reposition_after(w, key)) {
            w.at_end = true;
            return;
        }
        st = read_row(w, 2, key);
    }
    int added = 0;
    for (; st >= 0 && added < wanted; st = read_row(w, 2, key)) {
        // Keys rise in this direction, so the first one above the range ends the loading; one
        // below it is just passed over.
        if (!in_range_above(w, key)) break;
        if (!in_range_below(w, key) || !passes_filters(w)) continue;
        if (!w.rows.empty() && same_group(w, key, w.rows.back().key)) continue;
        w.rows.push_back(make_row(w, key));
        added++;
    }
    // The loop reads once more after the last wanted row, so st is already negative when the table
    // ends exactly with the page. If that extra row merely lies outside the range, the next load
    // adds nothing and sets at_end then.
    if (st < 0 || added < wanted) w.at_end = true;
}

void load_backward(Window &w, int wanted)
{
    if (w.rows.empty() || w.at_start) {
        w.at_start = true;
        return;
    }
    std::string key = w.rows.front().key;
    // The source may stand anywhere by now, so it is first put back on the first loaded row, and
    // mode 3 steps backward from there.
    int st = read_row(w, 1, key);
    if (st >= 0) st = read_row(w, 3, key);
    int added = 0;
    for (; st >= 0 && added < wanted; st = read_row(w, 3, key)) {
        if (!in_range_below(w, key)) break;
        if (!in_range_above(w, key) || !passes_filters(w)) continue;
        if (same_group(w, key, w.rows.front().key)) {
            w.rows.front() = make_row(w, key); // the first row of a group is the one shown
            continue;
        }
        w.rows.push_front(make_row(w, key));
        // A row added in front moves the others up by one index, so cursor and top move along and
        // stay on the rows they showed.
        w.cursor++;
        w.top++;
        added++;
    }
    if (st < 0 || added < wanted) w.at_start = true;
}

// key must not refer to a key inside w.rows, because the rows are cleared before it is used. The
// key becomes the start of the page; rows before it are loaded when the cursor moves up, since
// at_start is reset.
void reload_from(Window &w, const std::string &key)
{
    w.rows.clear();
    w.cursor = w.top = 0;
    w.at_start = w.at_end = false;
    w.logged_top = -1;
    load_forward(w, key, page_size());
}

void move_cursor(Window &w, int delta)
{
    int target = w.cursor + delta;
    while (target >= (int)w.rows.size() && !w.at_end) load_forward(w, "", page_size());
    while (target < 0 && !w.at_start) {
        int before = w.cursor;
        load_backward(w, page_size());
        // Rows loaded in front shift the target as well: from cursor 2 a move of -15 aims at -13;
        // after 15 new rows the cursor is 17 and the target 2.
        target += w.cursor - before;
    }
    // Whatever is still outside after loading stops at the first or last row. With no rows the
    // cursor is 0.
    w.cursor = std::clamp(target, 0, std::max(0, (int)w.rows.size() - 1));
    int page = page_size();
    // Scrolls no further than needed: with a page of 15 and top 0, cursor 15 makes top 1.
    if (w.cursor < w.top) w.top = w.cursor;
    if (w.cursor >= w.top + page) w.top = w.cursor - page + 1;
}

void draw(Window &w)
{
    ScreenState &st = state();
    st.overlay.clear();
    st.overlay_attr.clear();
    st.overlay.push_back(w.setup.title);
    st.overlay.push_back("  " + heading_line(w));
    // overlay and overlay_attr run in parallel, so each line pushed from here on gets an attribute
    // entry, empty for plain text.
    st.overlay_attr.assign(2, "");
    int page = page_size();
    for (int i = w.top; i < (int)w.rows.size() && i < w.top + page; i++) {
        const Row &r = w.rows[i];
        std::string mark = std::string(i == w.cursor ? ">" : " ") + (w.chosen.count(r.key) ? "*" : " ");
        st.overlay.push_back(mark + r.line);
        st.overlay_attr.push_back(i == w.cursor ? std::string(r.line.size() + 2, 'R') : "");
    }
    while ((int)st.overlay.size() < page + 2) st.overlay.push_back(""), st.overlay_attr.push_back("");
    for (const std::string &m : w.setup.msgs) st.overlay.push_back(m), st.overlay_attr.push_back("");
    // The page goes to the log when its top has changed or after a reload, the cursor row on each
    // draw.
    if (w.logged_top != w.top) {
        w.logged_top = w.top;
        log("BROWSE " + w.setup.title + " | " + heading_line(w));
        for (int i = w.top; i < (int)w.rows.size() && i < w.top + page; i++) log("ROW " + w.rows[i].line);
    }
    if (!w.rows.empty()) log("AT " + w.rows[w.cursor].line);
}

// Loading leaves the caller's buffer on whatever row was read last. This puts the row under the
// cursor back, which callbacks and the caller of browse rely on.
void restore_row(Window &w)
{
    if (!w.rows.empty()) std::memcpy(w.row, w.rows[w.cursor].bytes.data(), w.rowlen);
}

void toggle_select(Window &w)
{
    if (w.rows.empty() || w.setup.select_max <= 0) {
        bell();
        return;
    }
    const Row &r = w.rows[w.cursor];
    bool selected = w.chosen.count(r.key) > 0;
    // The maximum stops new choices only; a chosen row can still be given up when it is reached.
    // As keys are what is kept, rows of equal key are marked and unmarked together.
    if (!selected && (int)w.chosen.size() >= w.setup.select_max) {
        bell();
        return;
    }
    if (selected) w.chosen.erase(r.key);
    else w.chosen.insert(r.key);
    log(std::string(selected ? "UNSELECTED " : "SELECTED ") + r.key);
}

void keep_selection(const Window &w, int key)
{
    g_selected.clear();
    // The selection counts only when the window ends with key 9; another key leaves the list
    // empty, also of keys from an earlier browse.
    if (key != 9 || w.setup.select_max <= 0) return;
    // The set hands the keys over in key order, not in the order they were chosen. With none
    // chosen, the row under the cursor stands as the selection.
    g_selected.assign(w.chosen.begin(), w.chosen.end());
    if (g_selected.empty() && !w.rows.empty()) g_selected.push_back(w.rows[w.cursor].key);
}

int end_window(Window &w, int key)
{
    restore_row(w);
    keep_selection(w, key);
    set_exit_key(key);
    log("BROWSE END " + key_name(key));
    return key;
}

// Runs a key function on the row under the cursor; true when the window ends.
bool run_function(Window &w, int key, BrRowFn fn)
{
    restore_row(w);
    log("BROWSE FUNCTION " + key_name(key));
    set_exit_key(key);
    // A browse opened by the function draws into the same overlay, so this window's picture is
    // kept and put back afterwards.
    std::vector<std::string> saved_overlay = state().overlay, saved_attr = state().overlay_attr;
    fn(w.row);
    state().overlay = saved_overlay;
    state().overlay_attr = saved_attr;
    if (w.ensue) return true;
    // The function may have changed the table, so the rows are read again from the current key.
    // That row, or the one now found in its place, becomes the top of the page. The key is copied
    // because reload_from clears the rows.
    std::string at = w.rows.empty() ? "" : w.rows[w.cursor].key;
    reload_from(w, at);
    return false;
}

int run_window(Window &w, const std::string &start)
{
    reload_from(w, start);
    if (w.rows.empty() && !start.empty()) {
        // Started past the last row: show the end of the table instead.
        reload_from(w, w.setup.ranged ? w.setup.low : "");
        move_cursor(w, 1 << 30);
    }
    if (w.rows.empty()) {
        log("BROWSE EMPTY " + w.setup.title);
        set_exit_key(1);
        if (w.setup.empty) w.setup.empty();
        g_selected.clear();
        // The key is read back after the empty callback, so a key the callback leaves there is
        // what browse returns.
        return *Getfnkey();
    }
    for (;;) {
        draw(w);
        Input in = wait_input(EditSpot{});
        // When the scripted input has run out, key 1 ends the window.
        int key = in.exhausted ? 1 : in.key;
        if (in.exhausted) log("DEFAULT F1");
        if (in.has_text) {
            std::string jump = in.text;
            // The function may rewrite the typed text in place, within kKeySize characters, before
            // it is used as a key.
            if (w.setup.repos) {
                char buf[kKeySize + 1] = {};
                std::snprintf(buf, sizeof buf, "%s", jump.c_str());
                w.setup.repos(buf);
                jump = buf;
            }
            log("BROWSE JUMP " + jump);
            reload_from(w, jump);
            // Nothing at or after the jump key: the window goes back to the first row it can show.
            // The key that came with the text is not looked at.
            if (w.rows.empty()) reload_from(w, "");
            continue;
        }
        // These keys are taken before the key functions, so a function set for one of them does
        // not run. Return is reported as 9.
        if (key == 1 || key == 9 || key == SK_RETURN) return end_window(w, key == SK_RETURN ? 9 : key);
        auto fn = w.setup.funcs.find(key);
        if (fn != w.setup.funcs.end()) {
            // brhold serves as a mark and is compared, not called: its key ends the window. A
            // function that called BrEnsue ends it as well, and end_window then sets the exit key
            // and the row buffer anew.
            if (fn->second == brhold) return end_window(w, key);
            if (run_function(w, key, fn->second)) return end_window(w, key);
            continue;
        }
        switch (key) {
        case SK_DOWN: move_cursor(w, 1); break;
        case SK_UP: move_cursor(w, -1); break;
        case SK_PAGEDOWN: move_cursor(w, page_size()); break;
        case SK_PAGEUP: move_cursor(w, -page_size()); break;
        case SK_SELECT: toggle_select(w); break;
        default: bell(); break;
        }
    }
}

// Creates the column with its defaults when it is new, so the format calls and brfmtfld may come
// in either order.
Column &column(int n) { return g_pending.columns[n]; }

} // namespace

namespace scr {
void reset_browse()
{
    g_pending = Setup{};
    g_selected.clear();
    g_source = ScrRowSource{nullptr, db_read};
}
} // namespace scr

extern "C" {

void BrFormat(int col, const char *heading, int type, int width, int decimals, void *field, ...)
{
    Column &c = column(col);
    c.heading = heading ? heading : "";
    c.type = (char)type;
    c.width = std::max(1, width);
    c.decimals = decimals;
    c.field = field;
}

void brformat(int col, const char *type, void *field, int width, const char *heading, ...)
{
    BrFormat(col, heading, type && *type ? *type : 'S', width, 0, field, 0);
}

void brfmtfld(int col, BrFieldFn fill) { column(col).fill = fill; }

void BrFmtJdate(int col, const char *heading, void *field) { BrFormat(col, heading, 'J', 8, 0, field, 0); }

void BrTitle(const char *text) { g_pending.title = text ? message_or_text(text, {}) : ""; }

void brmsg(int line, const char *text)
{
    if (line >= 1 && line <= 3) g_pending.msgs[line - 1] = text ? message_or_text(text, {}) : "";
}

// Filters add up; a row is shown when each of them accepts it.
void BrSelrec(BrFilterFn keep, ...)
{
    if (keep) g_pending.filters.push_back(keep);
}

void BrNodupl(int n) { g_pending.nodupl = std::max(0, n); }

// Both ends are inclusive and compared as prefixes: "A" to "B" takes in "B99". A null or empty
// bound leaves its end open.
void brrange(const char *low, const char *high)
{
    g_pending.ranged = true;
    g_pending.low = low ? low : "";
    g_pending.high = high ? high : "";
}

void BrSelect(int, int maximum, int, int) { g_pending.select_max = std::max(0, maximum); }

// Counts from 1 and gives "" outside the list. The pointer holds until the list changes, as it
// does when a later browse ends.
const char *brselkey(int n)
{
    if (n < 1 || n > (int)g_selected.size()) return "";
    return g_selected[n - 1].c_str();
}

void BrEmpres(BrEmptyFn fn) { g_pending.empty = fn; }

void brfunc(int key, BrRowFn fn)
{
    if (fn) g_pending.funcs[key] = fn;
    else g_pending.funcs.erase(key);
}

int brhold(char *) { return 0; }

void brexit(int key) { brfunc(key, brhold); }

// The id the next browse will get, so a program can name a window before it opens.
int BrHbrowse(int) { return g_next_id; }

void WBrRepos(int id, BrReposFn fn)
{
    for (Window *w : g_running)
        if (w->id == id) {
            w->setup.repos = fn;
            return;
        }
    // No running window has this id, so the function is kept for the next browse.
    g_pending.repos = fn;
}

// Ends the innermost window once its running key function returns. A flag of 0 does not take an
// earlier request back.
void BrEnsue(int flag)
{
    if (flag && !g_running.empty()) g_running.back()->ensue = true;
}

int browse(int columns, int handle, const char *start, int keylen, int index, char *row, int rowlen)
{
    ensure_started();
    Window w;
    w.setup = std::move(g_pending);
    // Cleared before any callback can run, so a callback can set up a browse of its own from a
    // clean state.
    g_pending = Setup{};
    for (auto it = w.setup.columns.begin(); it != w.setup.columns.end();)
        it = it->first > columns ? w.setup.columns.erase(it) : std::next(it);
    w.id = g_next_id++;
    w.handle = handle;
    w.keylen = keylen;
    w.index = index;
    w.row = row;
    w.rowlen = rowlen;
    std::string from = start ? key_text(start, keylen) : "";
    // A start below the range is raised to its lower bound, which saves reading the rows before
    // it.
    if (w.setup.ranged && cmp_prefix(from, w.setup.low) < 0) from = w.setup.low;
    g_running.push_back(&w);
    int key = run_window(w, from);
    g_running.pop_back();
    // An inner window leaves the overlay alone, as the outer one puts its own picture back in
    // run_function.
    if (g_running.empty()) state().overlay.clear(), state().overlay_attr.clear();
    return key;
}

// The struct is copied, but what ctx points to must outlive its use. read_row asks g_source each
// time, so the change also reaches windows already running. Null brings the database back.
void scr_browse_source(const ScrRowSource *source)
{
    g_source = source ? *source : ScrRowSource{nullptr, db_read};
}

} // extern "C"
