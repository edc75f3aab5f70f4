// The ncurses front end: paints the composed screen, maps the terminal's keys
// to the runtime's key numbers and edits a field in place.
#include <clocale>
#include <cstring>
#include <langinfo.h>
#include <cstdlib>
#include <ncurses.h>

#include "korel.h"
#include "scr_internal.h"

namespace scr {

namespace {

int map_key(int ch)
{
    for (int f = 1; f <= 14; f++)
        if (ch == KEY_F(f)) return f;
    switch (ch) {
    case '\n': case '\r': case KEY_ENTER: return SK_RETURN;
    case KEY_PPAGE: return SK_PAGEUP;
    case KEY_NPAGE: return SK_PAGEDOWN;
    case KEY_LEFT: return SK_LEFT;
    case KEY_RIGHT: return SK_RIGHT;
    case KEY_UP: case KEY_BTAB: return SK_UP;
    case KEY_DOWN: case '\t': return SK_DOWN;
    case ' ': return SK_SELECT;
    case 27: return SK_ESCAPE;
    default: return 0;
    }
}

int attr_of(char a)
{
    switch (a) {
    case 'R': return A_REVERSE;
    case 'B': return A_BOLD;
    case 'U': return A_UNDERLINE;
    default: return A_NORMAL;
    }
}

// The tables hold UTF-8 texts: under a locale of another character set (or
// of none, as "C" is) the terminal library would show their bytes one by
// one, so a UTF-8 one is taken when the environment's is not.
void choose_utf8_ctype()
{
    setlocale(LC_CTYPE, "");
    const char *set = nl_langinfo(CODESET);
    if (set && (std::strcmp(set, "UTF-8") == 0 || std::strcmp(set, "utf8") == 0)) return;
    for (const char *name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"})
        if (setlocale(LC_CTYPE, name)) return;
}

class TerminalFrontend final : public Frontend {
public:
    TerminalFrontend()
    {
        choose_utf8_ctype();
        initscr();
        cbreak(); // Ctrl-C still interrupts; ncurses restores the terminal then
        noecho();
        keypad(stdscr, TRUE);
        set_escdelay(50);
        open_ = true;
    }
    ~TerminalFrontend() override { close(); }

    void show(const std::vector<std::string> &rows, const std::vector<std::string> &attrs) override
    {
        if (!open_) return;
        erase();
        for (int r = 0; r < (int)rows.size() && r < LINES; r++) paint_row(r, rows[r], attrs[r]);
        attrset(A_NORMAL);
        wrefresh(stdscr);
    }

    // A window resized while the program works is composed again for its
    // new size; keys typed meanwhile stay for the next read.
    void catch_up() override
    {
        if (!open_) return;
        bool resized = false;
        std::vector<int> typed;
        nodelay(stdscr, TRUE);
        for (int ch = getch(); ch != ERR; ch = getch()) {
            if (ch == KEY_RESIZE) resized = true;
            else typed.push_back(ch);
        }
        nodelay(stdscr, FALSE);
        for (auto it = typed.rbegin(); it != typed.rend(); ++it) ungetch(*it);
        if (resized) scr::refresh();
    }

    Input read(const EditSpot &spot) override
    {
        Input in;
        std::string value = spot.value;
        bool changed = false;
        curs_set(spot.editing ? 1 : 0);
        for (;;) {
            if (spot.editing) paint_edit(spot, value);
            int ch = getch();
            if (ch == ERR && rt_stop_signal()) return in; // the caller ends the run
            if (ch == KEY_RESIZE) {
                scr::refresh(); // composed again for the new size
                continue;
            }
            if (spot.editing && (ch == KEY_BACKSPACE || ch == 127 || ch == 8)) {
                if (!value.empty()) value.pop_back();
                changed = true;
                continue;
            }
            // Typing replaces the old value, a full one too.
            if (spot.editing && ch >= 32 && ch < 127 && (!changed || (int)value.size() < spot.width)) {
                if (!changed) value.clear();
                value += (char)ch;
                changed = true;
                continue;
            }
            int key = map_key(ch);
            if (key == 0 || (spot.editing && key == SK_SELECT)) {
                beep();
                continue;
            }
            in.key = key;
            in.has_text = changed;
            in.text = value;
            return in;
        }
    }

    void beep() override
    {
        if (open_) ::beep();
    }

    void close() override
    {
        if (!open_) return;
        open_ = false;
        endwin();
    }

    bool headless() const override { return false; }
    int rows() const override { return LINES; }
    int cols() const override { return COLS; }

private:
    // A UTF-8 character goes out whole, one screen column each, so that the
    // wide-character library shows it as written.
    void paint_row(int r, const std::string &row, const std::string &attr)
    {
        move(r, 0);
        for (size_t i = 0, col = 0; i < row.size() && (int)col < COLS; col++) {
            size_t end = i + 1;
            while (end < row.size() && ((unsigned char)row[end] & 0xC0) == 0x80) end++;
            attrset(attr_of(i < attr.size() ? attr[i] : ' '));
            addnstr(row.data() + i, (int)(end - i));
            i = end;
        }
    }

    void paint_edit(const EditSpot &spot, const std::string &value)
    {
        std::string shown = spot.masked ? std::string(value.size(), '*') : value;
        shown.resize(spot.width, ' ');
        mvaddstr(spot.row, spot.col, shown.c_str());
        move(spot.row, spot.col + std::min((int)value.size(), spot.width - 1));
        wrefresh(stdscr);
    }
    bool open_ = false;
};

} // namespace

bool terminal_usable()
{
    const char *term = std::getenv("TERM");
    return term && *term && std::string(term) != "dumb";
}

std::unique_ptr<Frontend> make_terminal() { return std::make_unique<TerminalFrontend>(); }

} // namespace scr
