// Field input: declared items (AccessScreen), the entry loop shared by
// newget/enewget/get/getfield, menus and choice fields.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "defs.h"
#include "korel.h"
#include "scr_internal.h"

using namespace scr;

namespace {

// Captions and items whose picture begins with '-' are for display; the entry loop passes them by.
bool is_input(const Access &a)
{
    return a.attribute != SA_CAPTION && !(a.picture.size() && a.picture[0] == '-');
}

std::string spot_name(const Form &f, const Access &a) { return f.name + "." + a.field; }

// Index into the field's values and attributes: 0 for a single field.
int slot_of(const Field &fld, const Access &a) { return fld.occurs ? std::max(a.row, 1) : 0; }

// The field an item shows, also when the item names one row as "name[row]".
Field *field_of(Form &f, const Access &a)
{
    int row = 0;
    return f.find_spot(a.field, row);
}

// "N20.2" gives 2; "S20", without a point, gives 0.
int picture_decimals(const std::string &picture)
{
    const size_t dot = picture.find('.');
    return dot == std::string::npos ? 0 : std::atoi(picture.c_str() + dot + 1);
}

// A typed item's value is often a field of a packed record, at any
// address: it is read and written byte-wise, never through the pointer.
template <typename T>
T load(const T *at)
{
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

template <typename T>
void store(T *at, T value)
{
    std::memcpy(at, &value, sizeof value);
}

// The text an item shows: its buffer, or for a number or date item the
// value's text, made afresh.
const char *text_of(const Access &a)
{
    if (a.text && (a.number || a.day)) {
        char *t = a.text->data();
        const int decimals = picture_decimals(a.picture);
        // Decimal rounding as everywhere on screens, never a negative zero.
        if (a.number) std::snprintf(t, a.text->size(), "%.*f", decimals, voskround(load(a.number), decimals) + 0.0);
        else datconv(t, load(a.day));
        return t;
    }
    return a.buffer ? a.buffer : "";
}

// Does nothing for a plain text item. A blank entry stores 0, so an emptied field does not keep
// its old number or day.
void store_typed(Access &a, const std::string &value)
{
    const bool none = value.find_first_not_of(' ') == std::string::npos;
    if (a.number) store(a.number, none ? 0.0 : std::strtod(value.c_str(), nullptr));
    if (a.day) store(a.day, none ? 0 : datchk(value.c_str()));
}

EditSpot spot_of(Form &f, const Access &a)
{
    EditSpot s;
    s.editing = true;
    s.value = text_of(a);
    if (Field *fld = field_of(f, a)) {
        // Slots of an array count from 1 and sit on consecutive screen rows: the third slot of a
        // field at row 5 is at row 7.
        s.row = fld->row + (fld->occurs ? slot_of(*fld, a) - 1 : 0);
        s.col = fld->col;
    }
    s.width = picture_width(a.picture, 20);
    return s;
}

void show_item(Form &f, const Access &a)
{
    if (Field *fld = field_of(f, a)) {
        fld->values[size_t(slot_of(*fld, a))] = text_of(a);
    }
}

// Stores a typed value into the item; false when its picture refuses it.
bool store(Form &f, Access &a, std::string value)
{
    // The picture is checked before anything is changed, so a refused value leaves buffer, number
    // and screen as they were.
    if (!picture_check(a.picture, value)) {
        frontend().beep();
        log("REFUSED " + spot_name(f, a) + "=" + value);
        return false;
    }
    if (a.buffer) {
        size_t w = picture_width(a.picture, 20);
        // Copies at most the picture's width and then ends the text, so the buffer needs room for
        // one character more than that width: 21 for "S20".
        std::memcpy(a.buffer, value.data(), std::min(value.size(), w));
        a.buffer[std::min(value.size(), w)] = 0;
    }
    // Must come before show_item: for a typed item the text shown is made from the number or day,
    // not from what was typed.
    store_typed(a, value);
    show_item(f, a);
    log("INPUT " + spot_name(f, a) + "=" + value);
    return true;
}

// Runs an item's validator with that item as the current field. On refusal idx moves to the item
// the validator left as current, which is the refused item itself unless it chose another. If that
// number is not among the items, idx stays. An item without a validator passes.
bool validates(Form &f, Access &a, size_t &idx, const std::vector<Access *> &items)
{
    *Getfieldnum() = a.item;
    if (!a.validate || a.validate(a.item, a.buffer)) return true;
    log("INVALID " + spot_name(f, a));
    // The validator may have moved the current field back.
    for (size_t i = 0; i < items.size(); i++)
        if (items[i]->item == *Getfieldnum()) idx = i;
    return false;
}

// Leaves the item where the key was pressed as the current field, from which a later get(0),
// newget or enewget starts again.
int finish_entry(Form &f, Access &a, int key)
{
    *Getfieldnum() = a.item;
    set_exit_key(key);
    log("KEY " + key_name(key) + " " + spot_name(f, a));
    return key;
}

// The entry loop over the input items of a form, from item start.
int entry(Form &f, std::vector<Access *> items, int start, bool validating)
{
    // A form without input items still waits for a key.
    if (items.empty()) return getkey(0);
    InputKeys input_keys;
    // A start item that is not in the list falls back to the first one.
    size_t idx = 0;
    for (size_t i = 0; i < items.size(); i++)
        if (items[i]->item == start) idx = i;
    for (;;) {
        Access &a = *items[idx];
        *Getfieldnum() = a.item;
        Input in = wait_input(spot_of(f, a));
        // When the scripted input has run out the form ends with its default key, without running
        // validators.
        if (in.exhausted) {
            int key = default_key();
            log("DEFAULT " + key_name(key));
            return finish_entry(f, a, key);
        }
        if (in.has_text) {
            // Text and key arrive together: the text is stored first, and the key is acted on only
            // if the text is accepted. A refused text drops its key, and the item is asked for
            // again.
            if (!store(f, a, in.text)) continue;
            bool valid = !validating || validates(f, a, idx, items);
            // Done whether or not the value was valid, and before key_allowed is asked below, as a
            // validator may run screens of its own.
            input_keys.restore();
            if (!valid) continue;
        }
        if (in.key == SK_RETURN || in.key == SK_DOWN) {
            // Both directions wrap: with four items, 3 goes on to 0 and 0 back to 3. The size is
            // added before subtracting because idx is unsigned.
            idx = (idx + 1) % items.size();
            continue;
        }
        if (in.key == SK_UP) {
            idx = (idx + items.size() - 1) % items.size();
            continue;
        }
        if (!key_allowed(in.key)) {
            frontend().beep();
            log("REFUSED " + key_name(in.key));
            continue;
        }
        // Key 9 checks each item in order and stops at the first refusal, where entry goes on.
        // This also covers items the user did not visit. Other keys leave the form without this
        // check.
        if (validating && in.key == 9) {
            bool ok = true;
            for (size_t i = 0; i < items.size() && ok; i++) ok = validates(f, *items[i], idx, items);
            input_keys.restore();
            if (!ok) continue;
        }
        // a is still the item in which the key was pressed. The checks above made other items
        // current, so finish_entry sets the field number back.
        return finish_entry(f, a, in.key);
    }
}

// The order of entry is by item number, not by declaration. The pointers lead into f.access, so
// that list must not grow or be cleared while they are in use.
std::vector<Access *> input_items(Form &f)
{
    std::vector<Access *> v;
    for (Access &a : f.access)
        if (is_input(a)) v.push_back(&a);
    std::sort(v.begin(), v.end(), [](Access *x, Access *y) { return x->item < y->item; });
    return v;
}

Form *current_or_missing()
{
    ensure_started();
    Form *f = state().current;
    if (!f) Seterrcode(MISSING);
    return f;
}

// Whether the key ends a choice: Return stands for F9; a key the form does not
// allow is refused with a beep, unless the scripted keys have run out.
bool choice_ends_with(const Input &in, int &key)
{
    if (key == SK_RETURN) key = 9;
    if (!in.exhausted && !key_allowed(key)) {
        frontend().beep();
        return false;
    }
    return true;
}

} // namespace

extern "C" {

// Declares an item or replaces the one with the same number. With an unknown field name the item
// is kept all the same, but the answer is MISSING.
int AccessScreen(int item, const char *field, int attribute, char *buffer, const char *picture)
{
    Form *f = current_or_missing();
    if (!f || !field) return MISSING;
    Access a;
    a.item = item;
    a.field = field;
    a.attribute = attribute;
    a.buffer = buffer;
    a.picture = picture ? picture : "S20";
    auto it = std::find_if(f->access.begin(), f->access.end(), [&](const Access &x) { return x.item == item; });
    int named_row = 0;
    Field *fld = f->find_spot(a.field, named_row);
    // The row comes from one of three places: the name itself, as in "name[2]"; the earlier
    // declaration of the same item on the same field; or the next free place in the array. For a
    // single field it is left as it was.
    if (a.field.find('[') != std::string::npos) {
        a.row = named_row;
    } else if (it != f->access.end() && it->field == a.field) {
        a.row = it->row;
    } else if (fld && fld->occurs) {
        // Items declared one after another on an array take its rows in turn.
        const long before = std::count_if(f->access.begin(), f->access.end(), [&](const Access &x) {
            return x.field == a.field && x.item != item;
        });
        // With three rows, the first three items take rows 1 to 3; a fourth finds before = 3 and
        // is turned away without being stored.
        if (before >= fld->occurs) return MISSING;
        a.row = int(before) + 1;
    }
    if (it != f->access.end()) {
        // A validator set earlier survives a new declaration; the rest is replaced, including a
        // number or day tied to the item.
        a.validate = it->validate;
        *it = a;
    } else {
        f->access.push_back(a);
    }
    return fld ? NOERROR : MISSING;
}

namespace {

int access_typed(int item, const char *field, int attribute, const char *picture, double *number, int *day)
{
    // Held by a shared pointer so that the text stays at one address when the Access is copied or
    // the list grows; the item's buffer points into it.
    auto text = std::make_shared<std::array<char, 48>>();
    text->fill('\0');
    const int answer = AccessScreen(item, field, attribute, text->data(), picture);
    Form *f = state().current;
    if (!f) return answer;
    // Runs whatever the answer was, since an item on an unknown field is stored too and needs its
    // value.
    for (Access &a : f->access) {
        if (a.item != item) continue;
        a.text = text;
        a.number = number;
        a.day = day;
    }
    return answer;
}

} // namespace

int AccessScreenNumber(int item, const char *field, int attribute, double *value, const char *picture)
{
    return access_typed(item, field, attribute, picture ? picture : "N20.2", value, nullptr);
}

int AccessScreenDate(int item, const char *field, int attribute, int *day, const char *picture)
{
    return access_typed(item, field, attribute, picture ? picture : "D", nullptr, day);
}

// The item must be declared first; a number not found on the current form changes nothing.
void AccessValidator(int item, ScrValidateFn validate)
{
    Form *f = state().current;
    if (!f) return;
    for (Access &a : f->access)
        if (a.item == item) a.validate = validate;
}

void AccessClear(void)
{
    if (state().current) state().current->access.clear();
}

int newput(void)
{
    Form *f = current_or_missing();
    if (!f) return MISSING;
    for (Access &a : f->access) {
        if (a.attribute == SA_CAPTION || !a.buffer) {
            // A caption with a buffer is shown but not logged. An item without a buffer is left
            // out.
            if (a.buffer) show_item(*f, a);
            continue;
        }
        show_item(*f, a);
        log("FIELD " + spot_name(*f, a) + "=" + text_of(a));
    }
    return NOERROR;
}

// Shows the values, then takes input without running validators. A first of 0 or less starts at
// the current field.
int get(int first)
{
    Form *f = current_or_missing();
    if (!f) return 0;
    newput();
    return entry(*f, input_items(*f), first > 0 ? first : *Getfieldnum(), false);
}

int newget(void) { return get(0); }

// As newget, but each entered value is validated, and all items once more on key 9.
int enewget(void)
{
    Form *f = current_or_missing();
    if (!f) return 0;
    newput();
    return entry(*f, input_items(*f), *Getfieldnum(), true);
}

int getfield(const char *field, const char *picture, char *buffer)
{
    Form *f = current_or_missing();
    if (!f || !field) return 0;
    // A single item made for this call alone; it is not added to the form's declarations.
    Access a;
    a.item = 1;
    a.field = field;
    a.buffer = buffer;
    a.picture = picture ? picture : "S20";
    // The entry loop makes item 1 current, so the form's own position is saved and put back.
    int saved = *Getfieldnum();
    int key = entry(*f, {&a}, 1, false);
    *Getfieldnum() = saved;
    return key;
}

int getfieldno(const char *field, int)
{
    Form *f = state().current;
    if (!f || !field) return 0;
    // When several items show the same field, the one declared first is found. 0 means none.
    for (const Access &a : f->access)
        if (a.field == field) return a.item;
    return 0;
}

int menu(int count, int start, int)
{
    Form *f = current_or_missing();
    if (!f || count <= 0) return 0;
    int at = std::clamp(start, 1, count);
    auto access_of = [&](int item) -> Access * {
        for (Access &a : f->access)
            if (a.item == item) return &a;
        return nullptr;
    };
    newput();
    InputKeys input_keys;
    for (;;) {
        // Looked up on each turn. A position without a declared item can still be chosen, it just
        // shows no highlight.
        Access *item = access_of(at);
        Field *fld = item ? field_of(*f, *item) : nullptr;
        if (fld) fld->attrs[size_t(slot_of(*fld, *item))] = SA_HIGHLIGHT;
        log("MENU " + f->name + " item " + std::to_string(at));
        Input in = wait_input(EditSpot{});
        // The highlight goes off before the input is looked at, so each way out of this turn
        // leaves the item normal.
        if (fld) fld->attrs[size_t(slot_of(*fld, *item))] = SA_NORMAL;
        int key = in.exhausted ? default_key() : in.key;
        if (in.exhausted) log("DEFAULT " + key_name(key));
        if (in.has_text) {
            int n = std::atoi(in.text.c_str());
            // A number moves the bar but does not choose; a key must follow.
            if (n >= 1 && n <= count) at = n;
            else log("REFUSED =" + in.text);
            continue;
        }
        if (key == SK_DOWN || key == SK_UP) {
            // Positions run from 1 and wrap: with five items, down from 5 gives 5 % 5 + 1 = 1, and
            // up from 1 gives (1 + 3) % 5 + 1 = 5.
            at = key == SK_DOWN ? at % count + 1 : (at + count - 2) % count + 1;
            continue;
        }
        if (!choice_ends_with(in, key)) continue;
        *Getfieldnum() = at;
        set_exit_key(key);
        log("KEY " + key_name(key) + " item " + std::to_string(at));
        // The position is returned for whichever key ended the menu; the exit key tells the caller
        // whether it was a choice.
        return at;
    }
}

// Lets the user step through entries[first] to entries[last] in one field. The bounds are indexes
// into entries itself, and so is the result; -1 says that there was nothing to choose from.
int choose(const char *field, const char **entries, int first, int last, int start)
{
    Form *f = current_or_missing();
    if (!f || !field || !entries || last < first) return -1;
    int at = std::clamp(start, first, last);
    InputKeys input_keys;
    for (;;) {
        putfield(nullptr, field, entries[at]);
        Input in = wait_input(EditSpot{});
        int key = in.exhausted ? default_key() : in.key;
        if (in.exhausted) log("DEFAULT " + key_name(key));
        if (in.has_text) {
            bool found = false;
            for (int i = first; i <= last && !found; i++)
                if (in.text == entries[i] || in.text == std::to_string(i)) {
                    at = i;
                    found = true;
                }
            if (!found) log("REFUSED =" + in.text);
            continue;
        }
        if (key == SK_DOWN || key == SK_UP) {
            int n = last - first + 1;
            // Wraps within the range: with first 2 and last 4, up from 2 gives 2 + (0 + 2) % 3 =
            // 4.
            at = first + ((at - first) + (key == SK_DOWN ? 1 : n - 1)) % n;
            continue;
        }
        if (!choice_ends_with(in, key)) continue;
        set_exit_key(key);
        log("KEY " + key_name(key) + " " + field + "=" + entries[at]);
        return at;
    }
}

} // extern "C"
