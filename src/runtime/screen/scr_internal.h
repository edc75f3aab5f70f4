// Inner working of the screen runtime: the session (front end, script, log),
// the open forms and the composed screen. Not part of the public interface.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "cwin.h"

namespace scr {

struct Field {
    std::string name;
    int row = 0, col = 0, width = 1;
    std::string picture;   // form's picture; AccessScreen may give another
    std::string caption;   // message id shown left of the field
    int occurs = 0;        // 0 single field, else array rows 1..occurs
    std::vector<std::string> values; // [0] single, [1..occurs] array rows
    std::vector<int> attrs;
};

struct Access {
    int item = 0;
    std::string field;
    int row = 0;           // row of an array field: items declared on it take its rows in turn
    int attribute = 0;
    char *buffer = nullptr;
    std::string picture;
    ScrValidateFn validate = nullptr;
    // A number or date item shows its value through a text of its own
    // (buffer points into it) and stores typed input back into the value.
    double *number = nullptr;
    int *day = nullptr;
    std::shared_ptr<std::array<char, 48>> text;
};

struct KeyDecl {
    int key;
    std::string label;
};

struct TextItem {
    int row, col;
    std::string text;
};

struct Form {
    std::string name, path;
    std::vector<Field> fields;
    std::vector<TextItem> texts;
    std::vector<std::pair<std::string, std::string>> inits;
    std::vector<Access> access;
    std::vector<KeyDecl> keys;
    int band_first = -1, band_last = -1; // rows the form covers whole ("rows"), -1: none
    bool hidden = false;
    Field *find(const std::string &field);
    // A field named as an item names it: "name", or "name[row]" for one row
    // of an array; row is the values index (0 single, 1.. array rows), -1
    // when the row is outside the array.
    Field *find_spot(const std::string &spot, int &row);
};

struct Popup {
    std::string title;
    std::vector<std::string> lines;
};

// One unit of operator input: a key, possibly with a typed text.
struct Input {
    int key = 0;
    std::string text;
    bool has_text = false;
    bool exhausted = false; // headless with nothing left: the caller decides
};

// Where input is wanted, for a terminal front end that edits in place.
struct EditSpot {
    int row = 0, col = 0, width = 0;
    std::string value;
    bool masked = false;
    bool editing = false;
};

class Frontend {
public:
    virtual ~Frontend() = default;
    virtual void show(const std::vector<std::string> &rows, const std::vector<std::string> &attrs) = 0;
    virtual Input read(const EditSpot &spot) = 0;
    virtual void beep() = 0;
    virtual void close() = 0;
    virtual bool headless() const = 0;
    virtual int rows() const = 0;
    virtual int cols() const = 0;
    virtual void catch_up() {} // between screens: resize, keys typed meanwhile
};

std::unique_ptr<Frontend> make_terminal();
bool terminal_usable();

// ---- session (session.cpp) ----
void ensure_started();
Frontend &frontend();
void log(const std::string &line);
void refresh();                         // compose and show
Input wait_input(const EditSpot &spot); // records the source position, reads one input
int default_key();                      // modal default with nothing scripted
bool key_allowed(int key);
bool automatic();
void set_exit_key(int key);
std::string key_name(int key);
int key_from_name(const std::string &name);
std::string message(const char *id, const std::vector<const char *> &args);
std::string message_or_text(const char *id, const std::vector<const char *> &args);
std::string home_dir();

// ---- screen state (forms.cpp) ----
struct ScreenState {
    std::vector<std::unique_ptr<Form>> forms; // open order
    Form *current = nullptr;
    std::string header_line;
    std::string legend1, legend2;
    std::vector<Popup> popups;               // modeless then modal, drawn in order
    std::vector<int> allowed;                // allowkey list; empty = all
    std::vector<std::string> overlay;        // browse window lines, drawn last
    std::vector<std::string> overlay_attr;
};
ScreenState &state();

// Keys given to allowkey end the next input only. An input call holds them
// while it runs (a callback inside it may set keys for its own pop-up; restore
// puts the call's keys back) and clears them when it returns.
class InputKeys {
public:
    InputKeys() : keys_(state().allowed) {}
    ~InputKeys() { state().allowed.clear(); }
    InputKeys(const InputKeys &) = delete;
    InputKeys &operator=(const InputKeys &) = delete;
    void restore() const { state().allowed = keys_; }

private:
    std::vector<int> keys_;
};
Form *find_form(const char *name);
void compose(std::vector<std::string> &rows, std::vector<std::string> &attrs, int nrows, int ncols);
std::string field_text(const Field &f, int row);
bool picture_check(const std::string &picture, std::string &value);
int picture_width(const std::string &picture, int fallback);
void reset_forms();
void reset_browse();

// Runs one modal pop-up: shows it, waits for an allowed key (or any key when
// any_key), returns it. Records the lines first.
int modal(const Popup &p, bool any_key, const char *what);

} // namespace scr
