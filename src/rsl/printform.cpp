// Print forms of output events: a form names a print form file of the run's
// module and each of its blocks is a subform, with the fixed text of its
// lines and its named fields. Forms are read on first use and kept for the
// run.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "korel.h"
#include "rslstages.h"
#include "rslio.h"
#include "rslrun.h"

namespace {

// Subforms by block name; a std::map keeps its nodes where they are, so a Subform pointer stays
// good while later blocks are added.
struct FormSet {
    std::map<std::string, Subform> subforms;
};

// Keyed by form name, one cache for each thread; load_form adds an entry and nothing here removes
// it, so pointers from find_subform last as long as the thread.
thread_local std::map<std::string, std::unique_ptr<FormSet>> t_forms;

// The name becomes part of a path, so it must be one plain file name: `../x' fails on its first
// dot, `a/b' on its slash, and `a.b' passes.
bool safe_name(const std::string &name)
{
    if (name.empty() || name[0] == '.') return false;
    for (char c : name)
        if (c == '/' || c == '\\') return false;
    return true;
}

// The form's file: the module's application first, then the module's, then
// the common forms.
std::string form_path(const std::string &name)
{
    const std::string module = rsl_module_name(), app = rsl_application_name();
    const std::string candidates[] = {"forms/" + module + "/" + app + "/" + name + ".prt",
                                      "forms/" + module + "/" + name + ".prt", "forms/sys/" + name + ".prt"};
    for (const std::string &c : candidates) {
        const std::string path = rt_home_file(c.c_str());
        if (std::ifstream(path).good()) return path;
    }
    return "";
}

// One line of a block: its fixed text with every field's place blank, and
// the fields found on it.
void parse_line(const std::string &source, int line, Subform &sub)
{
    std::string text;
    for (size_t i = 0; i < source.size();) {
        if (source[i] == '[' && i + 1 < source.size() && source[i + 1] == '[') {
            text += '[';
            i += 2;
            continue;
        }
        // A `[' with no `]' after it on the line is kept as plain text.
        const size_t close = source[i] == '[' ? source.find(']', i) : std::string::npos;
        if (close == std::string::npos) {
            text += source[i++];
            continue;
        }
        std::string inside = source.substr(i + 1, close - i - 1);
        FormField f;
        f.line = line;
        // Counted in display columns of the text built so far, not in source bytes: in
        // `ab[x:5][y]' x stands at column 3 and y at column 8.
        f.column = (int)utf8_columns(text.data(), text.size()) + 1;
        f.right = !inside.empty() && inside[0] == '>';
        if (f.right) inside.erase(0, 1);
        // Without a colon the field is as wide as its source with both brackets, so `[name]' is 6
        // wide.
        f.width = (int)(close - i + 1);
        const size_t colon = inside.find(':');
        if (colon != std::string::npos) {
            f.width = std::atoi(inside.c_str() + colon + 1);
            inside.erase(colon);
        }
        while (!inside.empty() && inside.back() == ' ') inside.pop_back();
        f.name = inside;
        // atoi gives 0 for a width that is no number; the least is 1, as a negative one would turn
        // huge in the size_t casts.
        if (f.width < 1) f.width = 1;
        text.append((size_t)f.width, ' ');
        sub.fields.push_back(f);
        i = close + 1;
    }
    sub.text.push_back(text);
}

FormSet *load_form(const std::string &name)
{
    const std::string path = safe_name(name) ? form_path(name) : "";
    std::ifstream in(path);
    if (path.empty() || !in) rsl_fatal(1, "cannot find a form file for module `%s' (form %s)", rsl_module_name(), name.c_str());
    auto set = std::make_unique<FormSet>();
    Subform *current = nullptr;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (current && !line.empty() && line[0] == '|') {
            parse_line(line.substr(1), (int)current->text.size() + 1, *current);
            current->height = (int)current->text.size();
            continue;
        }
        size_t a = line.find_first_not_of(' ');
        if (a == std::string::npos || line[a] == '#') continue;
        const std::string word = line.substr(a, line.find(' ', a) - a);
        if (word == "block") {
            const size_t n = line.find_first_not_of(' ', a + 5);
            const std::string block = n == std::string::npos ? "" : line.substr(n, line.find(' ', n) - n);
            // A block name seen again goes on with the same subform, adding lines below its
            // earlier ones.
            current = &set->subforms[block];
            current->name = block;
        } else if (word == "end") {
            current = nullptr;
        } else if (word == "translate" && current) {
            // translate <field> <value> <text>: the field shows text for value.
            char field[64] = "", from[64] = "", to[64] = "";
            // Reaches just the fields already parsed, so a translate line must follow the `|'
            // lines that hold its field; sscanf stops at blanks, so the text shown is one word.
            if (std::sscanf(line.c_str() + a, "translate %63s %63s %63s", field, from, to) == 3)
                for (FormField &f : current->fields)
                    if (f.name == field) f.translations.emplace_back(from, to);
        }
    }
    FormSet *kept = set.get();
    t_forms[name] = std::move(set);
    return kept;
}

} // namespace

const Subform *find_subform(const char *form, const char *subform)
{
    if (!form || !subform) return nullptr;
    auto it = t_forms.find(form);
    FormSet *set = it == t_forms.end() ? load_form(form) : it->second.get();
    auto sub = set->subforms.find(subform);
    return sub == set->subforms.end() ? nullptr : &sub->second;
}

// The last translation that matches the whole value wins; the text is then cut or padded to the
// width, with the blanks in front when right is set.
std::string form_value(const FormField &field, const std::string &value)
{
    std::string text = value;
    for (const auto &pair : field.translations)
        if (pair.first == value) text = pair.second;
    // The cut must come before the padding: pad is unsigned and would wrap round for a text wider
    // than the field.
    const size_t keep = utf8_fit_columns(text.data(), text.size(), (size_t)field.width);
    text.erase(keep);
    const size_t pad = (size_t)field.width - utf8_columns(text.data(), text.size());
    return field.right ? std::string(pad, ' ') + text : text + std::string(pad, ' ');
}
