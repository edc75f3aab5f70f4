// Print form files: parsing, lookup under the application context, caching
// and the placing of values on block lines.
#include "print_internal.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include "defs.h"
#include "korel.h"

namespace prt {

namespace {

// '@' is accepted so that the built-in field "@page", which render fills itself, can be written
// like an ordinary field name.
bool is_name_char(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '@';
}

// A name used as a path part: no separators, no leading dot.
bool safe_path_part(std::string_view part)
{
    // Refusing a leading dot also rules out "." and "..", so a joined path cannot climb out of its
    // directory. An empty part is refused as well, since it would drop a level from the path.
    if (part.empty() || part.front() == '.') return false;
    for (char c : part)
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < ' ') return false;
    return true;
}

std::string trim(std::string_view s)
{
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return std::string(s.substr(b, e - b));
}

std::vector<std::string> words(std::string_view s)
{
    std::istringstream in{std::string(s)};
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// Accepts plain digits only, without sign or blanks. The limit of six digits keeps the result at
// 999999 or less, so atoi cannot overflow. On failure value is left as it was, so callers'
// defaults survive.
bool parse_int(const std::string &s, int &value)
{
    if (s.empty() || s.size() > 6) return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    value = std::atoi(s.c_str());
    return true;
}

// One "[...]" field starting at text[pos] == '['. Fills slot (col set by the
// caller) and returns the index just past ']', or npos on bad syntax.
size_t parse_field(std::string_view text, size_t pos, FieldSlot &slot, std::string &error)
{
    size_t close = text.find(']', pos);
    if (close == std::string_view::npos) {
        error = "field without ']'";
        return close;
    }
    std::string_view inner = text.substr(pos + 1, close - pos - 1);
    size_t i = 0;
    // The parts come in a fixed order: '>', name, (index), :width, blanks. "[>qty(2):8]" gives a
    // right-aligned slot named qty, index 2, 8 columns wide.
    if (i < inner.size() && inner[i] == '>') {
        slot.right = true;
        ++i;
    }
    size_t name_start = i;
    while (i < inner.size() && is_name_char(inner[i])) ++i;
    slot.name = std::string(inner.substr(name_start, i - name_start));
    if (slot.name.empty()) {
        error = "field without a name";
        return std::string_view::npos;
    }
    if (i < inner.size() && inner[i] == '(') {
        size_t end = inner.find(')', i);
        int index = 0;
        if (end == std::string_view::npos ||
            !parse_int(std::string(inner.substr(i + 1, end - i - 1)), index) || index < 1) {
            error = "bad array index of field " + slot.name;
            return std::string_view::npos;
        }
        slot.index = index;
        i = end + 1;
    }
    // Without an explicit width the field is as wide as its bracket text, brackets included, so
    // the form file shows the printed layout: "[city]" takes 6 columns and "[city    ]" takes 10.
    slot.width = close - pos + 1;
    if (i < inner.size() && inner[i] == ':') {
        size_t start = ++i;
        while (i < inner.size() && std::isdigit(static_cast<unsigned char>(inner[i]))) ++i;
        int width = 0;
        if (!parse_int(std::string(inner.substr(start, i - start)), width) || width < 1) {
            error = "bad width of field " + slot.name;
            return std::string_view::npos;
        }
        slot.width = static_cast<size_t>(width);
    }
    while (i < inner.size() && inner[i] == ' ') ++i;
    // Blanks before ']' are allowed because they widen a field; anything else left over is an
    // error.
    if (i != inner.size()) {
        error = "unexpected text in field " + slot.name;
        return std::string_view::npos;
    }
    return close + 1;
}

// A "|" line of a block: fixed text with fields.
bool parse_block_line(std::string_view text, BlockLine &line, std::string &error)
{
    size_t pos = 0;
    while (pos < text.size()) {
        char c = text[pos];
        if (c == '[' && pos + 1 < text.size() && text[pos + 1] == '[') {
            line.text += '[';
            pos += 2;
        } else if (c == '[') {
            FieldSlot slot;
            // A byte offset into the template text, not a column on the paper; render uses it as
            // the position for its replacement.
            slot.col = line.text.size();
            size_t next = parse_field(text, pos, slot, error);
            if (next == std::string_view::npos) return false;
            // Exactly slot.width blanks are reserved, because render replaces that many bytes at
            // slot.col.
            line.text.append(slot.width, ' ');
            line.fields.push_back(slot);
            pos = next;
        } else {
            // A tab becomes a single blank, so that each template byte stays one printing position
            // for plain text.
            line.text += (c == '\t') ? ' ' : c;
            ++pos;
        }
    }
    return true;
}

// A cache entry, keyed by the path of the file. The form is current as long as both mtime and size
// match the file on disk.
struct CachedForm {
    std::unique_ptr<Form> form;
    time_t mtime = 0;
    off_t size = 0;
};

// Forms stay alive for the run: channels point at them. A file changed on
// disk is parsed again; the old copy is kept for channels still using it.
std::map<std::string, CachedForm> &form_cache()
{
    static std::map<std::string, CachedForm> cache;
    return cache;
}

// Owns the replaced copies. Moving the unique_ptr here leaves the Form at its address, so the
// pointers held in Channel::forms_ stay valid.
std::vector<std::unique_ptr<Form>> &retired_forms()
{
    static std::vector<std::unique_ptr<Form>> retired;
    return retired;
}

bool file_exists(const std::string &path, struct stat &st)
{
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

// The pointer leads into the blocks vector and holds only while that vector is not changed.
// Channel relies on this when it keeps a block as repeat_ and compares by address.
const Block *Form::find(std::string_view block) const
{
    for (const Block &b : blocks)
        if (b.name == block) return &b;
    return nullptr;
}

// Returns the first slot with that name in file order. The index is ignored, so for an array field
// any element may be the one found.
const FieldSlot *Form::field(std::string_view name) const
{
    for (const Block &b : blocks)
        for (const BlockLine &l : b.lines)
            for (const FieldSlot &f : l.fields)
                if (f.name == name) return &f;
    return nullptr;
}

// Builds the key under which render looks up a value. "qty(3)" gives {"qty", 3} whatever index was
// passed; "qty" with index 0 gives {"qty", 1}. Indexes start at 1, and anything lower or
// unreadable becomes 1.
std::pair<std::string, int> field_key(std::string_view name, int index)
{
    size_t open = name.find('(');
    if (open != std::string_view::npos && name.back() == ')') {
        int parsed = std::atoi(std::string(name.substr(open + 1)).c_str());
        return {std::string(name.substr(0, open)), parsed < 1 ? 1 : parsed};
    }
    return {std::string(name), index < 1 ? 1 : index};
}

// Reads the form line by line, with open pointing at the block being filled. It stops at the first
// error, and form may then be partly filled, so the caller has to discard it.
bool parse_form(std::string_view text, Form &form, std::string &error)
{
    std::istringstream in{std::string(text)};
    std::string raw;
    Block *open = nullptr;
    int number = 0;
    auto fail = [&](const std::string &why) {
        error = "line " + std::to_string(number) + ": " + why;
        return false;
    };
    while (std::getline(in, raw)) {
        ++number;
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        std::string line = trim(raw);
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '|') {
            if (!open) return fail("text outside a block");
            // The text is taken from raw, not from the trimmed line: indentation before the bar is
            // dropped, while blanks after it belong to the layout.
            size_t bar = raw.find('|');
            BlockLine bl;
            std::string why;
            if (!parse_block_line(std::string_view(raw).substr(bar + 1), bl, why)) return fail(why);
            open->lines.push_back(std::move(bl));
            continue;
        }
        std::vector<std::string> w = words(line);
        if (w[0] == "end" && w.size() == 1) {
            if (!open) return fail("'end' without a block");
            open = nullptr;
        } else if (open) {
            return fail("block " + open->name + " lines begin with '|'");
        } else if (w[0] == "form" && w.size() == 2) {
            form.name = w[1];
        } else if (w[0] == "page_length" && w.size() == 2) {
            if (!parse_int(w[1], form.page_length)) return fail("bad page length");
        } else if (w[0] == "block" && (w.size() == 2 || w.size() == 4)) {
            Block b;
            b.name = w[1];
            // A repeat of 0 is refused here because Channel reads 0 as a block without a repeat
            // area.
            if (w.size() == 4 && (w[2] != "repeat" || !parse_int(w[3], b.repeat) || b.repeat < 1))
                return fail("expected 'block <name> [repeat <lines>]'");
            if (form.find(b.name)) return fail("block " + b.name + " defined twice");
            form.blocks.push_back(std::move(b));
            // A pointer into the vector is sound here because no block can be added while one is
            // open: a "block" line inside a block fails above, and "end" clears the pointer first.
            open = &form.blocks.back();
        } else {
            return fail("unknown line '" + line + "'");
        }
    }
    if (open) return fail("block " + open->name + " has no 'end'");
    // Checked last, when all lines of a block are known. Channel::print counts used lines against
    // repeat: a block of height 3 with repeat 2 would overrun its area on the first print.
    for (const Block &b : form.blocks)
        if (b.repeat > 0 && b.height() > b.repeat)
            return fail("block " + b.name + " is taller than its repeat lines");
    return true;
}

std::string home_dir()
{
    const char *home = rt_home();
    return home ? home : "";
}

// Tries the most specific place first: module and context, then module, then sys. The first file
// that exists decides; if it cannot be parsed the call fails and does not fall back to a more
// general form. The cache owns the returned form.
const Form *load_form(const std::string &name, std::string &error)
{
    if (!safe_path_part(name)) {
        error = "bad print form name '" + name + "'";
        return nullptr;
    }
    std::string forms = home_dir() + "/forms/";
    std::string module = Get_module(), context = Getc_appid();
    std::vector<std::string> candidates;
    // A module or context that cannot be a path part only removes its own candidates; the sys form
    // is still tried.
    if (safe_path_part(module)) {
        if (safe_path_part(context))
            candidates.push_back(forms + module + "/" + context + "/" + name + ".prt");
        candidates.push_back(forms + module + "/" + name + ".prt");
    }
    candidates.push_back(forms + "sys/" + name + ".prt");

    for (const std::string &path : candidates) {
        struct stat st;
        if (!file_exists(path, st)) continue;
        // Creates an empty entry on first use; its null form makes the test below fail, so the
        // file is read.
        CachedForm &cached = form_cache()[path];
        if (cached.form && cached.mtime == st.st_mtime && cached.size == st.st_size)
            return cached.form.get();
        std::ifstream file(path);
        std::stringstream text;
        text << file.rdbuf();
        auto form = std::make_unique<Form>();
        // Set before parsing, so that a "form" line in the file can replace it. Channel::drop
        // looks forms up by this name.
        form->name = name;
        form->path = path;
        std::string why;
        if (!file || !parse_form(text.str(), *form, why)) {
            error = "print form " + path + ": " + (why.empty() ? "cannot be read" : why);
            return nullptr;
        }
        // The old copy must be moved away before the assignment below, which would otherwise
        // destroy a form that channels still point at. Both happen only after a successful parse,
        // so a broken file leaves the cached copy alone.
        if (cached.form) retired_forms().push_back(std::move(cached.form));
        cached.form = std::move(form);
        cached.mtime = st.st_mtime;
        cached.size = st.st_size;
        return cached.form.get();
    }
    error = "print form " + name + " not found for " + module + "/" + context + " (looked for " + candidates.front() + ")";
    return nullptr;
}

// Keeps a value on its own line: a newline or form feed inside it would upset the line count
// Channel keeps for page breaks. The bytes C2 80 to C2 9F are the UTF-8 form of the control
// characters U+0080 to U+009F; each pair becomes one blank. The text is compacted in place, as to
// never passes i.
void blank_controls(std::string &text)
{
    size_t to = 0;
    for (size_t i = 0; i < text.size(); i++) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const unsigned char next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        if (c == 0xC2 && next >= 0x80 && next <= 0x9F) {
            text[to++] = ' ';
            i++;
            continue;
        }
        text[to++] = c < ' ' || c == 0x7F ? ' ' : static_cast<char>(c);
    }
    text.resize(to);
}

namespace {

// A text cut to at most columns of the printed line, never inside a
// character: a name with accents lines up as one without.
void cut_to(std::string &text, size_t columns)
{
    text.resize(utf8_fit_columns(text.data(), text.size(), columns));
}

size_t columns_of(const std::string &text) { return utf8_columns(text.data(), text.size()); }

// Text is cut to the field and padded to its columns. A right-aligned field
// holds numbers: one too wide shows asterisks, never a number with digits
// cut off.
std::string fit(std::string value, size_t width, bool right)
{
    blank_controls(value);
    if (right) {
        // Values may arrive already padded, for example from an "N" format; without the trim those
        // blanks would count towards the width and could turn a fitting number into asterisks.
        value = trim(value);
        const size_t columns = columns_of(value);
        if (columns > width) return std::string(width, '*');
        return std::string(width - columns, ' ') + value;
    }
    cut_to(value, width);
    // Relies on cut_to leaving at most width columns; the subtraction is unsigned and would wrap
    // otherwise.
    value.append(width - columns_of(value), ' ');
    return value;
}

} // namespace

// Fills the template lines of a block and returns one string for each of them. A field without a
// value prints as blanks, and "@page" takes the page number passed in.
std::vector<std::string> render(const Block &block, const FieldValues &values, int page)
{
    std::vector<std::string> out;
    for (const BlockLine &line : block.lines) {
        std::string text = line.text;
        // A value of several-byte characters takes more bytes than columns:
        // the fields after it on the line move by the difference.
        long shift = 0;
        for (const FieldSlot &slot : line.fields) {
            std::string value;
            if (slot.name == "@page") {
                value = std::to_string(page);
            } else {
                auto it = values.find({slot.name, slot.index});
                if (it != values.end()) value = it->second;
            }
            const std::string shown = fit(value, slot.width, slot.right);
            // Fields are handled from left to right, so shift covers just those already replaced.
            // An "é" in a field of width 3 gives 4 bytes, two for the letter and two blanks, so
            // the next field starts one byte later.
            text.replace(size_t(long(slot.col) + shift), slot.width, shown);
            shift += long(shown.size()) - long(slot.width);
        }
        while (!text.empty() && text.back() == ' ') text.pop_back();
        out.push_back(std::move(text));
    }
    return out;
}

namespace {

// "%[-][width][.precision]s" -> true with its parts.
bool parse_string_conversion(std::string_view f, bool &left, int &width, int &precision)
{
    if (f.size() < 2 || f.front() != '%' || f.back() != 's') return false;
    size_t i = 1;
    left = i < f.size() && f[i] == '-';
    if (left) ++i;
    width = 0;
    while (i < f.size() && std::isdigit(static_cast<unsigned char>(f[i])))
        width = width * 10 + (f[i++] - '0');
    precision = -1;
    if (i < f.size() && f[i] == '.') {
        precision = 0;
        ++i;
        while (i < f.size() && std::isdigit(static_cast<unsigned char>(f[i])))
            precision = precision * 10 + (f[i++] - '0');
    }
    // Only the final 's' may remain, so the whole format has to be this one conversion. "%-10.5s"
    // gives left, width 10 and precision 5; a missing precision stays -1, which differs from an
    // explicit 0.
    return i == f.size() - 1 && width <= 4096 && precision <= 4096;
}

bool parse_number(std::string_view text, double &value)
{
    std::string s = trim(text);
    if (s.empty()) return false;
    char *end = nullptr;
    value = std::strtod(s.c_str(), &end);
    // The number must use up the whole text: "12abc" is refused, not read as 12.
    return end && *end == '\0';
}

} // namespace

// The first character selects the format, in either case. A format that is not recognised, or a
// value that is no number under "N", returns the value unformatted instead of failing.
std::string apply_format(std::string_view value, std::string_view format)
{
    std::string text(value);
    if (format.empty()) return text;
    char kind = static_cast<char>(std::toupper(static_cast<unsigned char>(format[0])));
    std::string rest(format.substr(1));
    if (kind == 'S' || kind == 'U') {
        int width = 0;
        if (kind == 'U')
            for (char &c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // "U10" cuts to 10 columns; a bare "S" or "U" has no width to parse and leaves the length
        // alone.
        if (parse_int(rest, width) && width > 0) cut_to(text, static_cast<size_t>(width));
        return text;
    }
    if (kind == 'N') {
        size_t dot = rest.find('.');
        int width = 0, decimals = 0;
        double number = 0;
        if (!parse_int(rest.substr(0, dot), width)) return text;
        if (dot != std::string::npos && !parse_int(rest.substr(dot + 1), decimals)) return text;
        if (decimals > 15 || width > 64 || !parse_number(text, number)) return text;
        // Rounded on the decimal value, as every amount of the system is:
        // printf alone rounds the binary value (2.675 -> 2.67) and shows -0.00.
        char buf[128];
        // Adding 0.0 turns a negative zero into a plain zero. With "N8.2" the value 3.14159
        // becomes "3.14" behind four blanks.
        std::snprintf(buf, sizeof buf, "%*.*f", width, decimals, voskround(number, decimals) + 0.0);
        return buf;
    }
    if (kind == 'Y') {
        if (!text.empty()) text = std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(text[0]))));
        return text;
    }
    bool left = false;
    int width = 0, precision = -1;
    if (format[0] == '%' && parse_string_conversion(format, left, width, precision)) {
        // Cutting comes before padding, as in printf, but both count columns and not bytes:
        // "%-6.3s" turns "abcdef" into "abc" and three blanks.
        if (precision >= 0) cut_to(text, static_cast<size_t>(precision));
        if (columns_of(text) < static_cast<size_t>(width)) {
            std::string pad(width - columns_of(text), ' ');
            text = left ? text + pad : pad + text;
        }
    }
    return text;
}

std::string &last_failure()
{
    static std::string text;
    return text;
}

// Records the text for prt_last_failure, sets the error code and writes to the log. Channel::fail
// calls this once per channel, since it ignores further failures.
void report_failure(const std::string &text)
{
    last_failure() = text;
    Seterrcode(ERROR);
    std::string line = "print: " + text;
    printlog(line.c_str());
}

} // namespace prt

// The pointer leads into the stored string, so it must be copied if it is needed after the next
// reported failure.
extern "C" const char *prt_last_failure(void) { return prt::last_failure().c_str(); }

// Returns 1 for a form that loads and has at least one block, else 0. The reason goes into why
// only on failure, cut to size bytes with its terminator; it is not passed to report_failure. A
// null name is treated as empty and refused by load_form.
extern "C" int prt_form_check(const char *name, char *why, int size)
{
    std::string error;
    const prt::Form *form = prt::load_form(name ? name : "", error);
    if (form && !form->blocks.empty()) return 1;
    if (form) error = form->path + ": no blocks in print form " + form->name;
    std::snprintf(why, size_t(size), "%s", error.c_str());
    return 0;
}
