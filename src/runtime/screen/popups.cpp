// Pop-ups: messages, lists, option choosers, password entry and the delete
// confirmation. Modal ones record what they show before they wait.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "defs.h"
#include "scr_internal.h"

namespace scr {

namespace {

// One log line for the whole pop-up, such as "Title | first | second"; without a title the first
// line starts with no separator.
std::string joined_lines(const Popup &p)
{
    std::string s = p.title;
    for (const std::string &l : p.lines) s += (s.empty() ? "" : " | ") + l;
    return s;
}

// Reads keys until one ends the pop-up; the default answers when nothing is
// scripted or the run is automatic.
int modal_key(bool any_key, int fallback)
{
    for (;;) {
        // An automatic run does not wait for input: it makes up an exhausted one, which takes the
        // default branch below.
        Input in = automatic() ? Input{0, "", false, true} : wait_input(EditSpot{});
        if (in.exhausted) {
            log("DEFAULT " + key_name(fallback));
            return fallback;
        }
        if (in.has_text) {
            log("IGNORED =" + in.text);
            continue;
        }
        // A key that is not allowed beeps and the wait goes on, unless the caller accepts any key.
        if (any_key || key_allowed(in.key)) return in.key;
        frontend().beep();
        log("REFUSED " + key_name(in.key));
    }
}

} // namespace

// The pop-up is on the shared stack only while the key is awaited, so compose draws it over the
// rest and pop-ups opened earlier remain. When input is exhausted, the answer is Return if any key
// will do, else default_key().
int modal(const Popup &p, bool any_key, const char *what)
{
    ensure_started();
    InputKeys input_keys;
    log(std::string(what) + " " + joined_lines(p));
    ScreenState &st = state();
    st.popups.push_back(p);
    int key = modal_key(any_key, any_key ? SK_RETURN : default_key());
    st.popups.pop_back();
    set_exit_key(key);
    log("KEY " + key_name(key));
    return key;
}

} // namespace scr

using namespace scr;

namespace {

std::vector<const char *> arg_list(const char *const *texts)
{
    std::vector<const char *> v;
    for (; texts && *texts; ++texts) v.push_back(*texts);
    return v;
}

int list_popup(const char *title, const std::vector<const char *> &lines)
{
    Popup p;
    p.title = title;
    for (const char *l : lines) p.lines.push_back(l);
    return modal(p, false, "POPLIST");
}

// Cursor choice among option texts; returns the 1-based option or 0 abandoned.
int pick(const std::vector<std::string> &options, const char *what)
{
    // Needs at least one option, since options[at - 1] is read straight away; pcselbrw_texts tests
    // for an empty list first.
    int at = 1, n = (int)options.size();
    ScreenState &st = state();
    for (;;) {
        // Rebuilt on each round so that the "> " mark follows the cursor.
        Popup p;
        for (int i = 0; i < n; i++) p.lines.push_back((i + 1 == at ? "> " : "  ") + options[i]);
        log(std::string(what) + " " + std::to_string(at) + ": " + options[at - 1]);
        st.popups.push_back(p);
        Input in = automatic() ? Input{0, "", false, true} : wait_input(EditSpot{});
        st.popups.pop_back();
        if (in.exhausted) {
            log("DEFAULT " + key_name(1));
            return 0;
        }
        if (in.has_text) {
            // A typed number only moves the cursor; a key still has to confirm it. Text that is no
            // number reads as 0 and changes nothing.
            int k = std::atoi(in.text.c_str());
            if (k >= 1 && k <= n) at = k;
            continue;
        }
        if (in.key == SK_DOWN || in.key == SK_UP) {
            // Wraps at both ends: with 3 options, down from 3 gives 3 % 3 + 1 = 1 and up from 1
            // gives (1 + 3 - 2) % 3 + 1 = 3.
            at = in.key == SK_DOWN ? at % n + 1 : (at + n - 2) % n + 1;
            continue;
        }
        if (in.key == 9 || in.key == SK_RETURN) return at;
        if (in.key == 1) return 0;
        frontend().beep();
    }
}

} // namespace

extern "C" {

int fpopmsg_texts(const char *id, const char *const *args)
{
    Popup p;
    p.lines.push_back(message(id ? id : "", arg_list(args)));
    // The error code is put back after the wait, so showing a message does not change what the
    // caller finds there.
    int saved = *Geterrcode();
    int key = modal(p, true, (std::string("POPUP ") + (id ? id : "") + ":").c_str());
    Seterrcode(saved);
    return key;
}

// Does not wait for a key: the pop-up stays on the stack, and on the screen, until popdown removes
// it.
void popup_texts(const char *text, const char *const *args)
{
    ensure_started();
    Popup p;
    p.lines.push_back(message_or_text(text ? text : "", arg_list(args)));
    state().popups.push_back(p);
    log("POPUP " + p.lines[0]);
    refresh();
}

void popdown(void)
{
    ScreenState &st = state();
    if (st.popups.empty()) return;
    st.popups.pop_back();
    log("POPDOWN");
    refresh();
}

int epoplist_texts(const char *title, const char *const *lines)
{
    return list_popup(title ? title : "", arg_list(lines));
}

void pop_a(const char *format, ...)
{
    char buf[1024];
    va_list ap;
    va_start(ap, format);
    // Text beyond 1023 characters is cut off.
    std::vsnprintf(buf, sizeof buf, format ? format : "", ap);
    va_end(ap);
    Popup p;
    p.lines.push_back(buf);
    modal(p, true, "POPUP -:");
}

int pcselbrw_texts(const char *const *options)
{
    ensure_started();
    std::vector<const char *> ids = arg_list(options);
    std::vector<std::string> texts;
    for (const char *id : ids) texts.push_back(message_or_text(id, {}));
    InputKeys input_keys;
    // The answer is one more than the option's number: the second option gives 3, while 1 means
    // abandoned or nothing to choose from.
    int answer = texts.empty() ? 1 : pick(texts, "SELECT") + 1;
    *Getgotkey() = answer;
    log("CHOSEN " + std::to_string(answer));
    return answer;
}

int entpass(const char *prompt, char *buffer, int size)
{
    ensure_started();
    // Emptied first, so the caller gets an empty string when no text comes.
    if (buffer && size > 0) *buffer = 0;
    InputKeys input_keys;
    std::string text = message_or_text(prompt ? prompt : "", {});
    log("PASSWORD " + text);
    Popup p;
    p.lines.push_back(text);
    state().popups.push_back(p);
    EditSpot spot;
    spot.editing = true;
    spot.masked = true;
    // Leaves one byte of the buffer for the closing zero, but the field is at least one column
    // wide.
    spot.width = std::max(1, size - 1);
    Input in = automatic() ? Input{0, "", false, true} : wait_input(spot);
    state().popups.pop_back();
    // With no input left the entry counts as ended by key 1.
    int key = in.exhausted ? 1 : in.key;
    if (in.has_text && buffer && size > 0) std::snprintf(buffer, size, "%s", in.text.c_str());
    set_exit_key(key);
    // What was typed is a secret: the log only shows that something came.
    log("KEY " + key_name(key) + (in.has_text ? " (masked input)" : ""));
    return key;
}

// The arguments are ignored. Only key 9 returns 1, so any other default key means the deletion is
// not confirmed.
int confdel(int, int, int)
{
    allowkey(1, 9, 0);
    Popup p;
    p.lines.push_back(message_or_text("confirm_delete", {}));
    p.lines.push_back(message_or_text("f1_no_f9_yes", {}));
    int key = modal(p, false, "CONFIRM");
    return key == 9 ? 1 : 0;
}

} // extern "C"
