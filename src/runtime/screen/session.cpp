// The screen session: which front end runs, the key script of a headless run,
// the session log, key permissions and the calls that read one key.
#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <unistd.h>

#include "defs.h"
#include "korel.h"
#include "scr_internal.h"


namespace scr {
namespace {

// A run that keeps waiting after its script ran out is stuck in a loop; end
// it rather than spin for ever.
constexpr int kMaxDefaultedWaits = 200;

// Lines of the session log kept in memory: a long unattended run must not
// grow without bound. The log file, when asked for, keeps every line.
constexpr size_t kLogLinesInMemory = 10000;

// One instance serves the process, reached through session(). scr_end drops the front end and
// closes the log file, but script, log, dropped and defaulted carry over into the next session.
struct Session {
    bool started = false;
    // Raised by scr_script_push even when it is given no tokens; want_headless looks at it before
    // the run options.
    bool forced_headless = false;
    std::unique_ptr<Frontend> fe;
    std::deque<std::string> script;
    std::deque<std::string> log;
    int dropped = 0;   // oldest lines let go; indexes stay those of the whole run
    FILE *log_file = nullptr;
    // Waits that found the script empty. Only scr_reset puts it back to 0; pushing more keys does
    // not.
    int defaulted = 0;
};

Session &session()
{
    static Session s;
    return s;
}

const RtRunOptions *options() { return rt_run_options(); }

void fail(const std::string &text)
{
    aborterr(text.c_str());
}

std::string trim(const std::string &s)
{
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// The tokens of a key list ("F9,=text,UP"), each trimmed, empty ones dropped.
std::vector<std::string> key_list_tokens(const std::string &list)
{
    // The comma is always a separator, so "=a,b" becomes "=a" and "b"; a text with a comma in it
    // has to come from a keys file.
    std::vector<std::string> tokens;
    for (size_t start = 0; start <= list.size();) {
        size_t comma = list.find(',', start);
        // The last token has no comma after it: taking the list's end instead moves start to size
        // + 1, which ends the loop. For "F9,UP" start goes 0, 3, 6.
        if (comma == std::string::npos) comma = list.size();
        std::string t = trim(list.substr(start, comma - start));
        if (!t.empty()) tokens.push_back(std::move(t));
        start = comma + 1;
    }
    return tokens;
}

struct FileToken {
    int line;
    std::string text;   // a key name, or "=" and a field value as written
};

// The tokens of a keys file, one a line, comments and blank lines skipped;
// false when the file cannot be read.
bool keys_file_tokens(const char *path, std::vector<FileToken> &tokens)
{
    std::ifstream in(path);
    if (!in) return false;
    std::string line;
    for (int number = 1; std::getline(in, line); number++) {
        const std::string t = trim(line);
        if (t.empty() || t[0] == '#') continue;
        // A field value keeps its trailing blanks, since they may be part of the text: "  =ab "
        // yields "=ab ", while a key name is used trimmed.
        tokens.push_back({number, t[0] == '=' ? line.substr(line.find('=')) : t});
    }
    return true;
}

// Expects a token that is not empty, which both token readers see to. A lone "=" is known too and
// stands for typing an empty text.
bool known_token(const std::string &t) { return t[0] == '=' || key_from_name(t) != 0; }

void push_token(const std::string &t)
{
    if (!known_token(t)) fail("screen: unknown key in the key script: " + t);
    session().script.push_back(t);
}

void load_keys_file(const char *path)
{
    std::vector<FileToken> tokens;
    if (!keys_file_tokens(path, tokens)) fail(std::string("screen: cannot read the keys file ") + path);
    for (const FileToken &t : tokens) push_token(t.text);
}

class HeadlessFrontend final : public Frontend {
public:
    void show(const std::vector<std::string> &, const std::vector<std::string> &) override {}
    // Never blocks. An empty script is reported through exhausted with key left at 0, and the
    // caller picks the key; a "=text" token counts as the text typed and closed with Return.
    Input read(const EditSpot &) override
    {
        Input in;
        auto &q = session().script;
        if (q.empty()) {
            in.exhausted = true;
            return in;
        }
        std::string t = q.front();
        q.pop_front();
        if (t[0] == '=') {
            in.key = SK_RETURN;
            in.text = t.substr(1);
            // Set apart from text because "=" alone is typed input with an empty text.
            in.has_text = true;
        } else {
            in.key = key_from_name(t);
        }
        return in;
    }
    void beep() override {}
    void close() override {}
    bool headless() const override { return true; }
    int rows() const override { return 24; }
    int cols() const override { return 80; }
};

// The shutdown hook passes an int that is not needed here. Both this and the exit handler may run
// in one process end; the second scr_end finds no front end and no log file and does nothing to
// them.
void restore_terminal(int) { scr_end(); }
void restore_at_exit() { scr_end(); }

// Queued keys decide first, then the run options, and only then the terminal: input and output
// must both be one, or the run is headless.
bool want_headless(const RtRunOptions *o)
{
    if (session().forced_headless || !session().script.empty()) return true;
    if (o && (o->headless || (o->keys && *o->keys) || (o->keys_file && *o->keys_file))) return true;
    return !isatty(0) || !isatty(1) || !terminal_usable();
}

} // namespace

void ensure_started()
{
    Session &s = session();
    if (s.started) return;
    // Set before the setup work, so that a call coming back here during setup returns at once
    // instead of starting a second time.
    s.started = true;
    const RtRunOptions *o = options();
    // Keys pushed before the start stay at the front of the queue; those of the options follow,
    // then those of the keys file. All must be queued before want_headless is asked.
    if (o && o->keys) scr_script_push(o->keys);
    if (o && o->keys_file && *o->keys_file) load_keys_file(o->keys_file);
    if (o && o->session_log && *o->session_log) {
        s.log_file = std::fopen(o->session_log, "w");
        if (!s.log_file) fail(std::string("screen: cannot write the session log ") + o->session_log);
    }
    if (want_headless(o)) {
        s.fe = std::make_unique<HeadlessFrontend>();
    } else {
        s.fe = make_terminal();
        rt_add_shutdown_hook(restore_terminal);
        std::atexit(restore_at_exit);
    }
}

// The reference holds until scr_end, which destroys the front end; fetch it again after that.
Frontend &frontend()
{
    ensure_started();
    return *session().fe;
}

// Does not start the session itself: a line logged before the start is kept in memory but reaches
// no file.
void log(const std::string &line)
{
    Session &s = session();
    s.log.push_back(line);
    if (s.log.size() > kLogLinesInMemory) {
        s.log.pop_front();
        s.dropped++;
    }
    if (s.log_file) {
        std::fprintf(s.log_file, "%s\n", line.c_str());
        // Flushed line by line, so the file is complete up to the last line even when the run
        // dies.
        std::fflush(s.log_file);
    }
}

void refresh()
{
    Frontend &fe = frontend();
    std::vector<std::string> rows, attrs;
    compose(rows, attrs, fe.rows(), fe.cols());
    fe.show(rows, attrs);
}

Input wait_input(const EditSpot &spot)
{
    // The operator must see the current state before the read blocks; this also starts the session
    // if need be.
    refresh();
    Input in = frontend().read(spot);
    // Must come before the input is used: the terminal's read returns with key 0 when a stop
    // signal breaks it.
    rt_stop_at_signal();  // a key wait is a safe point to end the run
    // Only waits without a scripted input count. The first 200 are let through and the 201st ends
    // the run.
    if (in.exhausted && ++session().defaulted > kMaxDefaultedWaits)
        fail("screen: the key script ran out and the program keeps waiting for input");
    return in;
}

bool automatic()
{
    const RtRunOptions *o = options();
    if (o && o->automatic) return true;
    return korel_clauto_enabled() != 0;
}

// A non-empty allowed list decides alone, whatever the form declares. Without one, the form's
// declared keys limit only keys 1 to 14: with only 3 declared, 5 is refused, while a key outside
// that range passes.
bool key_allowed(int key)
{
    const ScreenState &st = state();
    if (!st.allowed.empty())
        return std::find(st.allowed.begin(), st.allowed.end(), key) != st.allowed.end();
    if (key >= 1 && key <= 14 && st.current && !st.current->keys.empty()) {
        for (const KeyDecl &k : st.current->keys)
            if (k.key == key) return true;
        return false;
    }
    return true;
}

// Key 1 wins whenever it is allowed; otherwise the first key of the list in force is taken, so
// allowed keys 3 and 7 give 3.
int default_key()
{
    if (key_allowed(1)) return 1;
    const ScreenState &st = state();
    if (!st.allowed.empty()) return st.allowed.front();
    if (st.current && !st.current->keys.empty()) return st.current->keys.front().key;
    return SK_RETURN;
}

void set_exit_key(int key)
{
    *Getgotkey() = key;
    *Getfnkey() = key;
}

namespace {
struct KeyName {
    int key;
    const char *name;
    const char *label;
};
// Order matters: key_name returns the first entry for a key, so the later spelling is accepted as
// input only. A scripted "ENTER" is logged as "RETURN".
const KeyName kKeyNames[] = {
    {SK_PAGEUP, "PGUP", "PgUp"},     {SK_PAGEDOWN, "PGDN", "PgDn"},
    {SK_RETURN, "RETURN", "Return"}, {SK_RETURN, "ENTER", "Return"},
    {SK_SELECT, "SPACE", "Space"},   {SK_SELECT, "SELECT", "Space"},
    {SK_LEFT, "LEFT", "Left"},       {SK_RIGHT, "RIGHT", "Right"},
    {SK_UP, "UP", "Up"},             {SK_DOWN, "DOWN", "Down"},
    {SK_ESCAPE, "ESC", "Esc"},       {SK_ESCAPE, "ESCAPE", "Esc"},
};
} // namespace

// Names from F1 to F14 and from the table can be read back by key_from_name; the "KEY" form is for
// display and reads back as 0.
std::string key_name(int key)
{
    if (key >= 1 && key <= 14) return std::string("F").append(std::to_string(key));
    for (const KeyName &k : kKeyNames)
        if (k.key == key) return k.name;
    return std::string("KEY").append(std::to_string(key));
}

// Case does not matter, and 0 means unknown: "f9" gives 9, "F15" gives 0, and "F1X" fails the
// digit test and then the table.
int key_from_name(const std::string &name)
{
    std::string n = name;
    std::transform(n.begin(), n.end(), n.begin(), [](unsigned char c) { return std::toupper(c); });
    if (n.size() >= 2 && n[0] == 'F' && std::all_of(n.begin() + 1, n.end(), ::isdigit)) {
        int k = std::atoi(n.c_str() + 1);
        return (k >= 1 && k <= 14) ? k : 0;
    }
    for (const KeyName &k : kKeyNames)
        if (n == k.name) return k.key;
    return 0;
}

std::string message(const char *id, const std::vector<const char *> &args)
{
    const char *a[8] = {};
    for (size_t i = 0; i < args.size() && i < 8; i++) a[i] = args[i];
    // Slots without an argument are null, and arguments past the eighth are dropped. The closing
    // null is cast because a bare 0 would travel through a variable argument list as an int.
    const char *t = fmsg(id, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], (const char *)0);
    return t ? t : "";
}

// Callers hand some pop-ups a ready text instead of a message id.
std::string message_or_text(const char *id, const std::vector<const char *> &args)
{
    if (rt_has_message(id)) return message(id, args);
    // The arguments are appended with blanks: "Delete" with "A" and "B" reads "Delete A B".
    std::string plain = id;
    for (const char *p : args) plain += std::string(" ") + p;
    return plain;
}

std::string home_dir()
{
    // rt_home gives an empty string when it finds no installation; the current directory is used
    // then.
    const char *h = rt_home();
    return (h && *h) ? h : ".";
}

} // namespace scr

using namespace scr;

extern "C" {

// Interface level of the screen runtime, checked against the program's
// descriptor at start.
int CSMSG_Version(void) { return 4; }

void WRecordSourceLocation(const char *kind, const char *source, int line)
{
    ensure_started();
    log(std::string("SOURCE ") + (kind ? kind : "") + " " + (source ? source : "") + ":" +
        std::to_string(line));
}

int getkey(int)
{
    ensure_started();
    // Clears the allowed keys on return, yet leaves them in force while refused keys send the loop
    // round again.
    InputKeys input_keys;
    for (;;) {
        Input in = wait_input(EditSpot{});
        int key = in.exhausted ? default_key() : in.key;
        if (in.exhausted) log("DEFAULT " + key_name(key));
        // No field is waiting here, so the whole token is dropped, its Return included.
        if (in.has_text) {
            log("IGNORED =" + in.text);
            continue;
        }
        // A default key is not tested again, since default_key has already chosen by the same
        // lists.
        if (!in.exhausted && !key_allowed(key)) {
            frontend().beep();
            log("REFUSED " + key_name(key));
            continue;
        }
        set_exit_key(key);
        log("KEY " + key_name(key));
        return key;
    }
}

// The list ends with 0. A null or empty one lifts the restriction instead of barring every key.
void allowkey_list(const int *keys)
{
    std::vector<int> &a = state().allowed;
    a.clear();
    for (; keys && *keys != 0; ++keys) a.push_back(*keys);
}

void usekey(int key, const char *label)
{
    Form *f = state().current;
    if (!f || key <= 0) return;
    // A key declared again keeps its place in the list and takes the new label.
    for (KeyDecl &k : f->keys)
        if (k.key == key) {
            k.label = label ? label : "";
            return;
        }
    f->keys.push_back({key, label ? label : ""});
    std::string legend;
    for (const KeyDecl &k : f->keys) {
        // A key without a label is permitted but not shown.
        if (k.label.empty()) continue;
        if (!legend.empty()) legend += "  ";
        legend += message_or_text(k.label.c_str(), {});
    }
    state().legend1 = legend;
}

void setkeys_list(const int *list)
{
    std::vector<int> keys;
    for (; list && *list != 0; ++list) keys.push_back(*list);
    // Sorting puts the legend in key order and makes the lowest key the first choice of
    // default_key after key 1.
    std::sort(keys.begin(), keys.end());
    state().allowed = keys;
    std::string legend;
    for (int k : keys) {
        std::string id = std::string("f").append(std::to_string(k));
        if (!legend.empty()) legend += "  ";
        std::string t = message(id.c_str(), {});
        // A text beginning with "%%" is not shown; the key's own name, such as F3, takes its
        // place.
        legend += t.rfind("%%", 0) == 0 ? key_name(k) : t;
    }
    fkeys(legend.c_str(), "");
}

// Afterwards key_allowed accepts every key; the legend lines stay as they were.
void clearkeys(void)
{
    if (state().current) state().current->keys.clear();
    state().allowed.clear();
}

// Changes only the text shown; which keys are accepted is not affected.
void fkeys(const char *legend1, const char *legend2)
{
    ensure_started();
    ScreenState &st = state();
    st.legend1 = legend1 ? legend1 : "";
    st.legend2 = legend2 ? legend2 : "";
    log("LEGEND " + st.legend1 + (st.legend2.empty() ? "" : " | " + st.legend2));
}

const char *getlabel(int key)
{
    // Four buffers taken in turn let one expression use up to four labels; the fifth call
    // overwrites the first. An unknown key gives an empty label.
    static char labels[4][16];
    static int next = 0;
    char *out = labels[next++ % 4];
    std::string name;
    if (key >= 1 && key <= 14) {
        name = std::string("F").append(std::to_string(key));
    } else {
        for (const KeyName &k : kKeyNames)
            if (k.key == key) {
                name = k.label;
                break;
            }
    }
    std::snprintf(out, sizeof labels[0], "%s", name.c_str());
    return out;
}

// Call it before the first screen call: the front end is chosen at the start, and a terminal
// already running does not read the script.
void scr_script_push(const char *tokens)
{
    session().forced_headless = true;
    if (!tokens) return;
    for (const std::string &t : key_list_tokens(tokens)) push_token(t);
}

// Uses the same token readers and key test as the loading, but queues nothing and starts no
// session. Returns 1 when all is known; why is written only on refusal.
int scr_check_script(const char *keys, const char *keys_file, char *why, int size)
{
    auto refuse = [&](const std::string &text) {
        std::snprintf(why, size_t(size), "%s", text.c_str());
        return 0;
    };
    for (const std::string &t : key_list_tokens(keys ? keys : ""))
        if (!known_token(t)) return refuse("--keys: unknown key " + t);
    if (!keys_file || !*keys_file) return 1;
    std::vector<FileToken> tokens;
    if (!keys_file_tokens(keys_file, tokens)) return refuse(std::string("--keys-file ") + keys_file + ": " + std::strerror(errno));
    for (const FileToken &t : tokens)
        if (!known_token(t.text))
            return refuse(std::string("--keys-file ") + keys_file + ":" + std::to_string(t.line) + ": unknown key " + t.text);
    return 1;
}

int scr_script_left(void) { return (int)session().script.size(); }

// Asking starts the session, and with it fixes the choice of front end.
int scr_headless(void) { return frontend().headless() ? 1 : 0; }

// Dropped lines count too, so the result is one past the last valid index of scr_log_line.
int scr_log_count(void) { return session().dropped + (int)session().log.size(); }

const char *scr_log_line(int index)
{
    const Session &s = session();
    const auto &l = s.log;
    // With 10005 lines logged, 5 are dropped: index 7 is found at position 2, and index 4 gives an
    // empty string.
    int at = index - s.dropped;
    if (at < 0 || at >= (int)l.size()) return "";
    return l[(size_t)at].c_str();
}

// The result is an index in the whole run; pass it plus 1 as from to find the next match. A from
// older than the kept lines starts at the oldest one.
int scr_log_find(const char *text, int from)
{
    const Session &s = session();
    const auto &l = s.log;
    for (int i = std::max(from - s.dropped, 0); i < (int)l.size(); i++)
        if (l[(size_t)i].find(text) != std::string::npos) return i + s.dropped;
    return -1;
}

// Indexes start at 0 again; the log file is left alone.
void scr_log_clear(void)
{
    session().log.clear();
    session().dropped = 0;
}

const char *scr_screen_row(int row)
{
    // Overwritten by the next call, so a caller comparing two rows must copy the first.
    static std::string out;
    Frontend &fe = frontend();
    std::vector<std::string> rows, attrs;
    // Composed afresh from the current state, so the row may be ahead of what was last shown.
    compose(rows, attrs, fe.rows(), fe.cols());
    out = (row >= 0 && row < (int)rows.size()) ? rows[row] : "";
    return out.c_str();
}

// The front end, the log and forced_headless stay, so a headless run remains one.
void scr_reset(void)
{
    reset_forms();
    reset_browse();
    session().script.clear();
    session().defaulted = 0;
}

void scr_end(void)
{
    Session &s = session();
    if (s.fe) s.fe->close();
    // A later screen call starts a new session from the run options.
    s.fe.reset();
    s.started = false;
    // Keys still unread keep the next session headless too; with none left, want_headless decides
    // anew.
    s.forced_headless = !s.script.empty();
    if (s.log_file) {
        std::fclose(s.log_file);
        s.log_file = nullptr;
    }
}

} // extern "C"
