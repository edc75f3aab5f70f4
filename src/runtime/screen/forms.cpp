// Forms: loading form files, the open forms, putting values and drawing the
// composed screen.
#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "defs.h"
#include "korel.h"
#include "scr_internal.h"

namespace scr {

// The search is linear and the first match wins, but parse_line refuses a second field of the same
// name, so a name is unique within a form. The pointer goes into the fields vector, so adding a
// field may invalidate it.
Field *Form::find(const std::string &field)
{
    for (Field &f : fields)
        if (f.name == field) return &f;
    return nullptr;
}

// Accepts "qty" or "qty[3]". A bare array name means its row 1, and a plain field gives row 0. For
// a known field, an index that is empty, not all digits or outside 1..occurs sets row to -1 and
// returns null, so a plain field accepts no index.
Field *Form::find_spot(const std::string &spot, int &row)
{
    row = 0;
    const size_t open = spot.find('[');
    // An empty spot has no '[', so the first test stops the second one from calling back() on an
    // empty string.
    if (open == std::string::npos || spot.back() != ']') {
        Field *f = find(spot);
        if (f && f->occurs) row = 1;
        return f;
    }
    Field *f = find(spot.substr(0, open));
    if (!f) return nullptr;
    // For "qty[3]" open is 3 and the size 6, so one character is taken from position 4, leaving
    // both brackets out.
    const std::string digits = spot.substr(open + 1, spot.size() - open - 2);
    row = digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos
              ? -1 : std::atoi(digits.c_str());
    if (row < 1 || row > f->occurs) row = -1;
    return row < 0 ? nullptr : f;
}

// The single state shared by the forms, the pop-ups and the drawing. It is built on the first call
// and lives until the program ends.
ScreenState &state()
{
    static ScreenState s;
    return s;
}

// A null or empty name means the current form, which is itself null when nothing is open; callers
// have to test the result either way.
Form *find_form(const char *name)
{
    ScreenState &st = state();
    if (!name || !*name) return st.current;
    for (auto &f : st.forms)
        if (f->name == name) return f.get();
    return nullptr;
}

// The forms vector owns the forms and current is a plain pointer to one of them, so it has to be
// reset along with the vector.
void reset_forms()
{
    ScreenState &st = state();
    st.forms.clear();
    st.current = nullptr;
    st.header_line.clear();
    st.legend1.clear();
    st.legend2.clear();
    st.popups.clear();
    st.allowed.clear();
    st.overlay.clear();
    st.overlay_attr.clear();
}

namespace {

// Negative numbers count as unreadable, so rows, columns, widths and key numbers from a form file
// are never below zero.
bool parse_int(std::istringstream &in, int &v) { return static_cast<bool>(in >> v) && v >= 0; }

// Takes what the earlier reads left on the line. Leading blanks go, inner and trailing ones stay,
// and a line with nothing more gives an empty string.
std::string rest_of(std::istringstream &in)
{
    std::string r;
    std::getline(in, r);
    size_t b = r.find_first_not_of(' ');
    return b == std::string::npos ? "" : r.substr(b);
}

// There is one slot more than occurs, so array rows 1..occurs index directly and a plain field,
// with occurs 0, uses slot 0. Call it once occurs is known, because it also wipes earlier values.
void size_values(Field &f)
{
    f.values.assign(f.occurs + 1, "");
    f.attrs.assign(f.occurs + 1, SA_NORMAL);
}

// One line of a form file; false when it cannot be understood.
bool parse_line(Form &form, const std::string &line)
{
    std::istringstream in(line);
    std::string word;
    // Blank lines and those whose first word starts with '#' are accepted and add nothing.
    if (!(in >> word) || word[0] == '#') return true;
    if (word == "text" || word == "label") {
        TextItem t{};
        if (!parse_int(in, t.row) || !parse_int(in, t.col)) return false;
        t.text = rest_of(in);
        // A label goes through message_or_text once, while the form loads; a field caption is
        // stored as written and looked up again at each drawing.
        if (word == "label") t.text = message_or_text(t.text.c_str(), {});
        form.texts.push_back(t);
        return true;
    }
    if (word == "field" || word == "array") {
        // The order is name, row, column, width, picture, then for an array the number of rows,
        // then an optional one-word caption: "array qty 5 20 8 N8.2 10 Quantity" is ten rows of
        // width 8 from row 5, column 20.
        Field f;
        if (!(in >> f.name) || !parse_int(in, f.row) || !parse_int(in, f.col) ||
            !parse_int(in, f.width) || !(in >> f.picture) || f.width == 0)
            return false;
        if (word == "array" && (!parse_int(in, f.occurs) || f.occurs == 0)) return false;
        in >> f.caption;
        // A repeated field name makes the line invalid, and with it the whole form.
        if (form.find(f.name)) return false;
        // Must follow the reading of occurs, which sets the number of slots, and come before the
        // field is copied into the form.
        size_values(f);
        form.fields.push_back(f);
        return true;
    }
    if (word == "init") {
        std::string name;
        if (!(in >> name)) return false;
        // Names are not checked for repeats here; getinitval returns the first one.
        form.inits.emplace_back(name, rest_of(in));
        return true;
    }
    if (word == "rows") {
        // The form is opaque over these rows: what other forms show there is hidden.
        if (!parse_int(in, form.band_first) || !parse_int(in, form.band_last)) return false;
        return form.band_first >= 0 && form.band_first <= form.band_last;
    }
    if (word == "key") {
        int k = 0;
        // Key number 0 is refused; the label after it is one word and may be absent.
        if (!parse_int(in, k) || k == 0) return false;
        std::string label;
        in >> label;
        form.keys.push_back({k, label});
        return true;
    }
    return false;
}

// Keeps only file-name characters so that a form name can never leave the
// forms directory of the context.
bool safe_name(const std::string &n)
{
    if (n.empty() || n == "." || n == "..") return false;
    return std::all_of(n.begin(), n.end(),
                       [](unsigned char c) { return std::isalnum(c) || c == '_' || c == '-' || c == '.'; }) &&
           n.find("..") == std::string::npos;
}

// Builds the form aside and hands it over only when each line was understood, so out stays
// untouched on ERROR or MISSING. MISSING means the file could not be opened; ERROR means a refused
// name or a bad line.
int load_form(const std::string &name, std::unique_ptr<Form> &out)
{
    std::string module = Get_module(), app = Getc_appid();
    // The three names become parts of the path, so each is checked before the path is built.
    // Module and application may be empty, the form name may not.
    if (!safe_name(name) || (!module.empty() && !safe_name(module)) || (!app.empty() && !safe_name(app)))
        return ERROR;
    std::string path = home_dir() + "/forms/" + module + "/" + app + "/" + name + ".frm";
    std::ifstream in(path);
    if (!in) return MISSING;
    auto form = std::make_unique<Form>();
    form->name = name;
    form->path = path;
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        n++;
        if (!parse_line(*form, line)) {
            log("FORM ERROR " + path + ":" + std::to_string(n));
            return ERROR;
        }
    }
    out = std::move(form);
    return NOERROR;
}

// Counts screen columns, not bytes: the two differ as soon as a text holds a multi-byte character.
size_t columns(const std::string &text) { return utf8_columns(text.data(), text.size()); }

// Byte of a composed row where screen column col starts: a row holds UTF-8
// texts, and its attributes byte for byte beside it.
size_t byte_at_column(const std::string &row, int col) { return utf8_fit_columns(row.data(), row.size(), size_t(col)); }

// text at row r, column c, cut at the screen's edge; a, when not 0, is the
// attribute of its characters, else they keep the one there.
void put_text(std::vector<std::string> &rows, std::vector<std::string> &attrs, int r, int c, const std::string &text,
              char a = 0)
{
    // Text that starts above, below or left of the screen is dropped whole; only the right edge
    // cuts.
    if (r < 0 || r >= (int)rows.size() || c < 0) return;
    std::string &row = rows[r];
    std::string &attr = attrs[r];
    const size_t row_columns = columns(row);
    if ((size_t)c >= row_columns) return;
    // In an 80-column row, "abc" at column 78 has two columns left, so "ab" is shown.
    const std::string shown = text.substr(0, utf8_fit_columns(text.data(), text.size(), row_columns - c));
    // Both ends are looked up as bytes before the row changes. A two-byte, one-column character
    // put over a blank makes the row a byte longer while its column count stays the same.
    const size_t from = byte_at_column(row, c), to = byte_at_column(row, c + (int)columns(shown));
    const char keep = from < attr.size() ? attr[from] : '0';
    row.replace(from, to - from, shown);
    // The attributes get as many bytes as the text put in the row. Without that the two strings
    // would go out of step and later attributes would fall on the wrong characters.
    attr.replace(from, to - from, shown.size(), a ? a : keep);
}

// A position has one attribute character, so when several bits are set the first test wins:
// highlight with bold gives 'R'.
char attr_char(int a)
{
    if (a & SA_HIGHLIGHT) return 'R';
    if (a & SA_BOLD) return 'B';
    if (a & SA_UNDERLINE) return 'U';
    return '0';
}

void draw_form(const Form &f, std::vector<std::string> &rows, std::vector<std::string> &attrs)
{
    // A negative band_first means the form has no opaque rows, and the loop does not run. The band
    // is blanked before the form's own texts and fields are drawn, or it would wipe them.
    for (int r = std::max(0, f.band_first); f.band_first >= 0 && r <= f.band_last && r < (int)rows.size(); r++) {
        rows[r].assign(rows[r].size(), ' ');
        attrs[r].assign(attrs[r].size(), '0');
    }
    for (const TextItem &t : f.texts) put_text(rows, attrs, t.row, t.col, t.text);
    for (const Field &fld : f.fields) {
        if (!fld.caption.empty()) {
            std::string cap = message_or_text(fld.caption.c_str(), {});
            // The caption ends one blank before the field: with the field at column 20 and a
            // caption of 6 columns it starts at 13. It starts at column 0 when there is too little
            // room.
            put_text(rows, attrs, fld.row, std::max(0, fld.col - (int)columns(cap) - 1), cap);
        }
        // Array row 1 is drawn on the field's own row and row i lies i - 1 below it; slot 0 of an
        // array is not drawn.
        int first = fld.occurs ? 1 : 0;
        for (int i = first; i <= fld.occurs; i++) {
            int r = fld.row + (fld.occurs ? i - 1 : 0);
            put_text(rows, attrs, r, fld.col, field_text(fld, i), attr_char(fld.attrs[i]));
        }
    }
}

// The box is as wide as its longest line or title, plus two columns of frame and blank on each
// side. On 24 by 80, one line of 20 columns gives w 20, h 3, top 10 and left 28. Top is at least
// 1, which leaves row 0 to the header line.
void draw_popup(const Popup &p, int nrows, int ncols, std::vector<std::string> &rows, std::vector<std::string> &attrs)
{
    size_t w = columns(p.title);
    for (const std::string &l : p.lines) w = std::max(w, columns(l));
    w = std::min<size_t>(w, ncols - 4);
    const auto cut = [w](const std::string &t) { return t.substr(0, utf8_fit_columns(t.data(), t.size(), w)); };
    int h = (int)p.lines.size() + 2;
    int top = std::max(1, (nrows - h) / 2), left = std::max(0, (ncols - (int)w - 4) / 2);
    const std::string edge = "+" + std::string(w + 2, '-') + "+";
    put_text(rows, attrs, top, left, edge, 'B');
    if (!p.title.empty()) put_text(rows, attrs, top, left + 2, cut(p.title), 'B');
    for (size_t i = 0; i < p.lines.size(); i++) {
        const std::string l = cut(p.lines[i]);
        // The padding is counted in columns, so the right edge lines up also below multi-byte
        // texts.
        put_text(rows, attrs, top + 1 + (int)i, left, "| " + l + std::string(w - columns(l), ' ') + " |", 'B');
    }
    put_text(rows, attrs, top + h - 1, left, edge, 'B');
}

} // namespace

// Returns the value cut or padded with blanks to exactly the field's width in columns, so drawing
// a shorter value also covers the rest of a longer one. A row beyond the stored values gives all
// blanks.
std::string field_text(const Field &f, int row)
{
    std::string v = row < (int)f.values.size() ? f.values[row] : "";
    v.resize(utf8_fit_columns(v.data(), v.size(), size_t(f.width)));
    return v + std::string(f.width - columns(v), ' ');
}

// Builds the screen from scratch, and what is drawn later covers what came before: header, visible
// forms in list order, overlay from row 1 down, pop-ups from oldest to newest, and last the
// legend.
void compose(std::vector<std::string> &rows, std::vector<std::string> &attrs, int nrows, int ncols)
{
    ScreenState &st = state();
    rows.assign(nrows, std::string(ncols, ' '));
    attrs.assign(nrows, std::string(ncols, '0'));
    put_text(rows, attrs, 0, 0, st.header_line, 'B');
    for (auto &f : st.forms)
        if (!f->hidden) draw_form(*f, rows, attrs);
    for (size_t i = 0; i < st.overlay.size() && 1 + i < rows.size(); i++) {
        put_text(rows, attrs, 1 + (int)i, 0, st.overlay[i]);
        if (i < st.overlay_attr.size())
            for (size_t c = 0; c < st.overlay_attr[i].size() && c < (size_t)ncols; c++) {
                // Overlay attributes are given per column but stored per byte, so the column is
                // translated first: after a two-byte character in column 0, column 1 starts at
                // byte 2.
                const size_t at = byte_at_column(rows[1 + i], (int)c);
                if (at < attrs[1 + i].size()) attrs[1 + i][at] = st.overlay_attr[i][c];
            }
    }
    for (const Popup &p : st.popups) draw_popup(p, nrows, ncols, rows, attrs);
    // The two bottom rows are a legend's: in a short window the forms above
    // reach them and would show through between its words.
    const bool legend = !st.legend1.empty() || !st.legend2.empty();
    for (int r = std::max(0, nrows - 2); legend && r < nrows; r++) {
        rows[r].assign(ncols, ' ');
        attrs[r].assign(ncols, '0');
    }
    put_text(rows, attrs, nrows - 2, 0, st.legend1);
    put_text(rows, attrs, nrows - 1, 0, st.legend2);
}

// Drops a leading '-' and reads the number after the letter: "-N8.2" gives 8. A bare "D" is 8, the
// length of dd/mm/yy. No number, or zero, gives the fallback.
int picture_width(const std::string &picture, int fallback)
{
    std::string p = picture;
    if (!p.empty() && p[0] == '-') p.erase(0, 1);
    if (p.empty()) return fallback;
    if (p[0] == 'D' && p.size() == 1) return 8;
    int w = std::atoi(p.c_str() + 1);
    return w > 0 ? w : fallback;
}

namespace {

// Accepts one optional sign, digits and at most one point, with at least one digit somewhere.
// Negative decimals mean no limit on the fraction. The width counts sign and point too, so
// "-12.50" needs 6.
bool valid_number(const std::string &v, int width, int decimals)
{
    size_t i = 0, digits = 0, frac = 0;
    bool dot = false;
    if (i < v.size() && (v[i] == '-' || v[i] == '+')) i++;
    for (; i < v.size(); i++) {
        if (v[i] == '.' && !dot) {
            dot = true;
        } else if (std::isdigit((unsigned char)v[i])) {
            (dot ? frac : digits)++;
        } else {
            return false;
        }
    }
    if (digits + frac == 0) return false;
    if (decimals >= 0 && (int)frac > decimals) return false;
    return (int)v.size() <= width;
}

// dd/mm/yy, dd/mm/yyyy or ddmmyy; kept as dd/mm/yy.
bool normalise_date(std::string &v)
{
    int d = 0, m = 0, y = 0;
    char tail = 0;
    if (v.size() == 6 && std::all_of(v.begin(), v.end(), ::isdigit)) {
        d = std::stoi(v.substr(0, 2));
        m = std::stoi(v.substr(2, 2));
        y = std::stoi(v.substr(4, 2));
    } else if (std::sscanf(v.c_str(), "%2d/%2d/%4d%c", &d, &m, &y, &tail) != 3) {
        return false;
    }
    // Two-digit years below 50 fall in the 2000s, the others in the 1900s: 49 is 2049 and 50 is
    // 1950. The full year is needed to get the length of February right.
    int full = y < 100 ? (y < 50 ? 2000 + y : 1900 + y) : y;
    if (m < 1 || m > 12 || d < 1) return false;
    if (d > rt_days_in_month(m, full)) return false;
    char buf[40];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%02d", d, m, full % 100);
    v = buf;
    return true;
}

} // namespace

// Checks a typed value and may rewrite it: numbers lose outer blanks, dates become dd/mm/yy, and Y
// and U pictures turn to upper case. Blank numbers and dates pass as empty, while a Y picture
// needs exactly one character. An empty picture is treated as 'S' with width 80.
bool picture_check(const std::string &picture, std::string &value)
{
    std::string p = picture;
    if (!p.empty() && p[0] == '-') p.erase(0, 1);
    char kind = p.empty() ? 'S' : (char)std::toupper((unsigned char)p[0]);
    int width = picture_width(picture, 80);
    if (kind == 'N') {
        size_t b = value.find_first_not_of(' '), e = value.find_last_not_of(' ');
        value = b == std::string::npos ? "" : value.substr(b, e - b + 1);
        if (value.empty()) return true;
        size_t dot = p.find('.');
        // "N8" allows no decimals, "N8.2" allows two, and "N8." with nothing after the point
        // allows any number.
        int decimals = dot == std::string::npos ? 0 : (dot + 1 < p.size() ? std::atoi(p.c_str() + dot + 1) : -1);
        return valid_number(value, width, decimals);
    }
    if (kind == 'D') {
        if (value.find_first_not_of(' ') == std::string::npos) {
            value.clear();
            return true;
        }
        return normalise_date(value);
    }
    if (kind == 'Y') {
        if (value.size() != 1) return false;
        value[0] = (char)std::toupper((unsigned char)value[0]);
        return value == "Y" || value == "N";
    }
    if ((int)value.size() > width) return false;
    if (kind == 'U')
        std::transform(value.begin(), value.end(), value.begin(), [](unsigned char c) { return std::toupper(c); });
    return true;
}

} // namespace scr

using namespace scr;

namespace {

// A null list gives an empty string, and the first null entry ends the list.
std::string joined(const char *const *texts)
{
    std::string s;
    for (; texts && *texts; ++texts) s += *texts;
    return s;
}

// The text is stored at full length and cut only when drawn. Storing also makes a hidden form
// visible again, but does not redraw the screen.
int put_value(const char *form, const char *field, int row, const std::string &text)
{
    ensure_started();
    Form *f = find_form(form);
    Field *fld = f && field ? f->find(field) : nullptr;
    // A plain field takes only row 0 and an array only 1..occurs.
    if (!fld || row < 0 || row > fld->occurs || (fld->occurs && row == 0)) {
        Seterrcode(MISSING);
        return MISSING;
    }
    fld->values[row] = text;
    f->hidden = false;
    log("FIELD " + f->name + "." + fld->name + (fld->occurs ? "[" + std::to_string(row) + "]" : "") + "=" + text);
    return NOERROR;
}

} // namespace

extern "C" {

// Loads the form into a local that is dropped on return, so the open forms and the current one do
// not change. Returns 1 when the form has at least one field or text; otherwise 0, with the reason
// in why.
int scr_form_check(const char *form, char *why, int size)
{
    std::unique_ptr<Form> loaded;
    const std::string path = home_dir() + "/forms/" + Get_module() + "/" + Getc_appid() + "/" + (form ? form : "") + ".frm";
    switch (load_form(form ? form : "", loaded)) {
    case NOERROR:
        if (!loaded->fields.empty() || !loaded->texts.empty()) return 1;
        std::snprintf(why, size_t(size), "%s: an empty screen form", path.c_str());
        return 0;
    case MISSING: std::snprintf(why, size_t(size), "%s: missing (screen form %s)", path.c_str(), form); return 0;
    default: std::snprintf(why, size_t(size), "%s: cannot be read as a screen form", path.c_str()); return 0;
    }
}

int openform(const char *form)
{
    ensure_started();
    std::unique_ptr<Form> loaded;
    // The new copy is loaded before the old one is touched, so a failed open leaves the open forms
    // and the current one as they were.
    int status = load_form(form ? form : "", loaded);
    Seterrcode(status);
    if (status != NOERROR) {
        log("FORM MISSING " + std::string(form ? form : ""));
        return status;
    }
    ScreenState &st = state();
    // Opening a form again replaces it: the values put in the old copy are lost, and the form
    // moves to the end of the list, where it is drawn over the others.
    auto it = std::find_if(st.forms.begin(), st.forms.end(), [&](auto &f) { return f->name == form; });
    if (it != st.forms.end()) st.forms.erase(it);
    st.forms.push_back(std::move(loaded));
    st.current = st.forms.back().get();
    log(std::string("FORM OPEN ") + Get_module() + "/" + Getc_appid() + "/" + form);
    return NOERROR;
}

int closform(const char *form)
{
    ScreenState &st = state();
    Form *f = find_form(form);
    if (!f) return MISSING;
    // The name is logged before the erase, which destroys the form f points to.
    log("FORM CLOSE " + f->name);
    auto it = std::find_if(st.forms.begin(), st.forms.end(), [&](auto &p) { return p.get() == f; });
    // Has to be noted before the erase, while current still points to a living form. If it was the
    // current one, the last form left in the list takes over.
    bool was_current = st.current == f;
    st.forms.erase(it);
    // Closing another form leaves the one in use alone.
    if (was_current) st.current = st.forms.empty() ? nullptr : st.forms.back().get();
    return NOERROR;
}

// Makes the form current and visible, but leaves its place in the drawing order as it was.
int useform(const char *form)
{
    Form *f = find_form(form);
    if (!f) {
        Seterrcode(MISSING);
        return MISSING;
    }
    f->hidden = false;
    state().current = f;
    return NOERROR;
}

void header(const char *program, const char *company, const char *text3, const char *text4)
{
    ensure_started();
    std::string h = std::string(program ? program : "") + "  " + (company ? company : "");
    for (const char *t : {text3, text4})
        if (t && *t) h += std::string("  ") + t;
    state().header_line = h;
    log("HEADER " + h);
}

// Forms are only hidden: they stay open with their values, and useform or a stored value shows
// them again. Pop-ups and the overlay are left alone.
void blkscn(void)
{
    ensure_started();
    ScreenState &st = state();
    st.header_line.clear();
    st.legend1.clear();
    st.legend2.clear();
    for (auto &f : st.forms) f->hidden = true;
    log("CLEAR");
}

int putarray_texts(const char *form, const char *field, int row, const char *const *texts)
{
    return put_value(form, field, row, joined(texts));
}

int PutArrayWithAttribute(const char *form, const char *field, int row, int attribute, const char *text)
{
    int st = put_value(form, field, row, text ? text : "");
    // The attribute is set only once the value was accepted, so a wrong row or field changes
    // neither.
    if (st == NOERROR) chattr(form, field, row, attribute);
    return st;
}

int chattr(const char *form, const char *field, int row, int attribute)
{
    Form *f = find_form(form);
    Field *fld = f && field ? f->find(field) : nullptr;
    if (!fld || row < 0 || row > fld->occurs) return MISSING;
    fld->attrs[row] = attribute;
    return NOERROR;
}

// A null or empty field name clears every field of the form. A name that matches nothing clears
// nothing and still returns NOERROR.
int clearsub(const char *form, const char *field)
{
    Form *f = find_form(form);
    if (!f) return MISSING;
    for (Field &fld : f->fields) {
        if (field && *field && fld.name != field) continue;
        std::fill(fld.values.begin(), fld.values.end(), "");
        std::fill(fld.attrs.begin(), fld.attrs.end(), SA_NORMAL);
    }
    return NOERROR;
}

int fieldenq(const char *form, const char *field)
{
    Form *f = find_form(form);
    return f && field && f->find(field) ? 1 : 0;
}

int FieldExistence(const char *form, const char *field) { return fieldenq(form, field); }

// An array of 10 rows reports 1 and 10, a plain field 0 and 0. Either pointer may be null when the
// caller does not need that limit.
int arraylim(const char *form, const char *field, int *lower, int *upper)
{
    Form *f = find_form(form);
    Field *fld = f && field ? f->find(field) : nullptr;
    if (!fld) return MISSING;
    if (lower) *lower = fld->occurs ? 1 : 0;
    if (upper) *upper = fld->occurs;
    return NOERROR;
}

int getinitval(const char *form, const char *name, char *buffer, int size)
{
    Form *f = find_form(form);
    // Emptied before the search, so the caller has a valid string also when the name is not found.
    // The result is 1 for a found name even without a buffer, which allows a plain test for
    // existence.
    if (buffer && size > 0) *buffer = 0;
    if (!f || !name) return 0;
    for (auto &[n, v] : f->inits)
        if (n == name) {
            if (buffer && size > 0) std::snprintf(buffer, size, "%s", v.c_str());
            return 1;
        }
    return 0;
}

int scrflush(int)
{
    frontend().catch_up();
    refresh();
    return 0;
}

void bell(void)
{
    frontend().beep();
    log("BELL");
}

} // extern "C"
