// Program parameters: their prompts and forms, the command-line values, the
// check that every one has a value, and asking for the missing ones.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "korel.h"
#include "rslparam.h"
#include "rslrun.h"
#include "rslstages.h"

namespace {

// One prompt() declaration. The name is compared by address in param_find, so it must be the same
// interned pointer that the symbol carries. The text still belongs to the parsed tree, which must
// outlive the entry, while dflt is a private copy.
struct Prompt {
    const char *name;
    const char *text;
    const char *dflt;
    Prompt *next;
};

// One form of parameters to ask for together. A null name means the form stands alone, and done is
// set once it has been asked or folded into an earlier form of the same name. The params array
// points at symbols owned by the symbol table.
struct ParamForm {
    const char *name;
    int count;
    RslSymbol **params;
    int done;
    ParamForm *next;
};

// Kept per thread, so compiles on different threads don't see each other's prompts and forms.
thread_local Prompt *t_prompts = nullptr;
thread_local int t_prompt_count = 0;
thread_local ParamForm *t_forms = nullptr;
thread_local bool t_noask = false;
thread_local int t_waiting = 0;

// Built-ins that change something outside the value they give: a parameter's
// default is worked out when the report compiles, so it never runs them.
const char *side_effect_of(const Rtree *t)
{
    // Returns the name of the first offending built-in, looking at the node itself, then its left
    // subtree, then its right, or null when there is none.
    if (!t) return nullptr;
    if (const RslOpInfo *info = rsl_op_info(t->op); info && info->effect) return info->effect;
    // Operators from O_LEAFSTART up are leaves whose union doesn't hold child pointers, so the
    // walk has to stop before it reads u.kids.
    if (t->op >= O_LEAFSTART) return nullptr;
    if (const char *s = side_effect_of(t->u.kids.left)) return s;
    return side_effect_of(t->u.kids.right);
}

std::string clock_text(bool date)
{
    char text[32];
    if (date) {
        int d = 0, m = 0, y = 0;
        rt_day_to_dmy(rt_today(), &d, &m, &y);
        std::snprintf(text, sizeof text, "%.2d/%.2d/%.4d", d, m, y);
    } else {
        gettime();
        // The system time is taken as seconds since midnight: 3725 gives 3600 + 2 * 60 + 5, so
        // 01:02:05.
        const long s = systimn(Getsystime());
        std::snprintf(text, sizeof text, "%.2ld:%.2ld:%.2ld", s / 3600, s / 60 % 60, s % 60);
    }
    return text;
}

// Compares pointers, not characters, so callers must pass an interned name. New entries go on the
// front of the list, so the latest prompt for a name is the one found.
Prompt *param_find(const char *name)
{
    for (Prompt *p = t_prompts; p; p = p->next)
        if (p->name == name) return p;
    return nullptr;
}

// SF_INITIAL is the one mark that a parameter needs no asking; both the check and the forms rely
// on it.
bool has_value(const RslSymbol *s) { return (s->flags & SF_INITIAL) != 0; }

// Visitor for the symbol walks in param_check. A parameter without a value is counted if it has a
// prompt to ask with; otherwise it is a compile error, since nothing could supply the value.
void count_waiting(RslSymbol *s)
{
    const bool parameter = s->kind == V_PROGPAR || (s->kind == V_FIELD && (s->flags & SF_FIELDPARAM));
    if (!parameter || has_value(s)) return;
    if (param_find(s->name)) {
        t_waiting++;
        return;
    }
    if (s->kind == V_PROGPAR) compile_error("program parameter %s must be given a value", s->name);
    else compile_error("field parameter %s must be associated with an actual field", s->name);
}

char type_letter(const RslSymbol *s)
{
    // Tested before the type, because a field parameter is answered by choosing a field name,
    // whatever type that field has.
    if (s->kind == V_FIELD) return 'C';
    switch (rsl_symbol_type(s)->kind) {
    case VK_STRING: return 'S';
    case VK_DATE: return 'D';
    case VK_FLOAT: case VK_UNIT: return 'F';
    case VK_INTEGER: return 'I';
    case VK_MONEY: return 'M';
    case VK_TIME: return 'T';
    case VK_DURATION: return 'E';
    default:
        // No value is returned after this call, so it relies on rsl_runerror not coming back.
        rsl_runerror(0, "internal error: rwltoparamtype");
    }
}

// Every field path of a record type, nested records as outer.inner.
void field_paths(const RslType *record, const std::string &prefix, std::vector<std::string> &out)
{
    // Leaf fields are added in declaration order; a nested record contributes only its members, so
    // address holding city gives address.city and no entry for address itself. Each path is cut to
    // 80 characters.
    if (!record || record->kind != VK_RECORD) cm_fatal("bad type in formalgen");
    for (int i = 0; record->fields[i]; i++) {
        const RslSymbol *f = record->fields[i];
        const std::string path = (prefix + f->name).substr(0, 80);
        if (f->type && f->type->kind == VK_RECORD) field_paths(f->type, path + ".", out);
        else out.push_back(path);
    }
}

// Builds the question for one waiting parameter. It must have a prompt, which count_waiting has
// already looked for; one without is treated as an internal error.
ParamPrompt formalgen(RslSymbol *s)
{
    ParamPrompt p{};
    p.kind = type_letter(s);
    p.name = s->name;
    if (p.kind == 'C') {
        std::vector<std::string> paths;
        field_paths(static_cast<RslType *>(s->owner), "", paths);
        p.nchoices = (int)paths.size();
        p.choices = static_cast<const char **>(mem_alloc(sizeof(char *) * (paths.size() + 1), "formalparam"));
        // The choices are interned because the strings in paths disappear when this block ends,
        // while the prompt is used after the return.
        for (size_t i = 0; i < paths.size(); i++) p.choices[i] = str_intern(paths[i].c_str());
    }
    Prompt *prompt = param_find(s->name);
    if (!prompt) rsl_runerror(0, "internal error: formalgen");
    p.prompt = prompt->text;
    p.dflt = prompt->dflt;
    return p;
}

void apply_field(const char *text, RslSymbol *f, const char *value);

void apply(RslSymbol *s, const char *answer)
{
    // Trailing blanks are dropped, so "Smith   " is stored as "Smith" and an answer of only blanks
    // becomes empty.
    std::string value = answer;
    while (!value.empty() && value.back() == ' ') value.pop_back();
    if (s->kind == V_FIELD) apply_field(s->name, s, value.c_str());
    else sym_init(s, mkstr(str_intern(value.c_str())));
    s->flags |= SF_INITIAL;
}

// Gathers the parameters still without a value from this form and from later forms of the same
// name, asks for them in one go, then applies the answers. The waiting and prompts vectors run in
// parallel, so answer i belongs to symbol i.
void formalparam(ParamForm *form)
{
    std::vector<RslSymbol *> waiting;
    for (ParamForm *f = form; f; f = f->next) {
        if (f != form && (!f->name || !form->name || std::strcmp(f->name, form->name) != 0)) continue;
        for (int i = 0; i < f->count; i++)
            if (!has_value(f->params[i])) waiting.push_back(f->params[i]);
        // Marks the merged form so that the loop in param_check passes over it and doesn't ask
        // again.
        if (f != form) f->done = 1;
        if (!form->name) break;
    }
    form->done = 1;
    if (waiting.empty()) return;
    std::vector<ParamPrompt> prompts;
    for (RslSymbol *s : waiting) prompts.push_back(formalgen(s));
    int abandoned = 0;
    if (rsl_screen_mode()) abandoned = param_screen(form->name, (int)prompts.size(), prompts.data());
    else abandoned = ask_params((int)prompts.size(), prompts.data());
    // Leaving the entry ends the run with status 0, before any answer has been applied.
    if (abandoned) rsl_exit(0);
    for (size_t i = 0; i < waiting.size(); i++) apply(waiting[i], prompts[i].answer);
}

RslSymbol *field_named(const RslType *record, const char *name)
{
    return record && record->kind == VK_RECORD ? sym_lookup(str_intern(name), record) : nullptr;
}

// Gives at least one part, even for empty text, so callers may read parts[0]. Empty parts are
// kept: "a..b" gives "a", "" and "b".
std::vector<std::string> split_dots(const char *text)
{
    std::vector<std::string> parts;
    std::string part;
    for (const char *p = text;; p++) {
        if (*p == '.' || !*p) {
            parts.push_back(part);
            part.clear();
            if (!*p) break;
        } else {
            part.push_back(*p);
        }
    }
    return parts;
}

// Binds field parameter f (of its record type) to a field or a field path.
void apply_field(const char *text, RslSymbol *f, const char *value)
{
    RslType *record = static_cast<RslType *>(f->owner);
    // A name found directly in the record makes the parameter stand for that field. Clearing
    // SF_FIELDPARAM turns it into an ordinary field, so param_setfield no longer accepts it as a
    // parameter afterwards.
    if (RslSymbol *field = field_named(record, value)) {
        f->field = field->field;
        f->type = field->type;
        f->flags &= ~SF_FIELDPARAM;
        f->flags |= SF_INITIAL;
        return;
    }
    const std::vector<std::string> parts = split_dots(value);
    const RslType *at = record;
    Rtree *path = nullptr;
    for (size_t i = 0; i < parts.size(); i++) {
        // The part before this one has to be a record to have members. At i == 0 there is no
        // earlier part: the parameter's own owner isn't a record, which is an internal fault and
        // not a user error.
        if (!at || at->kind != VK_RECORD) {
            if (i == 0) cm_badtree("_setfieldparam");
            compile_error("field parameter %s: %s is not a record", text, parts[i - 1].c_str());
            return;
        }
        RslSymbol *field = field_named(at, parts[i].c_str());
        if (!field) {
            compile_error("field parameter %s: %s is not a valid fieldname", text, value);
            return;
        }
        // The tree grows to the left: a.b.c becomes (a.b).c, and the type of the outermost node
        // becomes the parameter's type.
        path = path ? mknode(O_DOT, path, mkvar(field)) : mkvar(field);
        at = field->type;
    }
    f->path = path;
    f->type = path ? path->type : f->type;
    f->flags |= SF_INITIAL;
}

// Walks a dotted name such as r.key from the variable r through its record types to the last part,
// which must be a field parameter still unbound to a plain field.
void param_setfield(const char *path, const char *value)
{
    const std::vector<std::string> parts = split_dots(path);
    RslSymbol *s = sym_lookup(str_intern(parts[0].c_str()), nullptr);
    if (!s) {
        compile_error("program parameter %s: unknown variable %s", path, parts[0].c_str());
        return;
    }
    for (size_t i = 1; i < parts.size(); i++) {
        if (!s->type || s->type->kind != VK_RECORD) {
            compile_error("program parameter %s: %s is not a record variable", path, parts[i - 1].c_str());
            return;
        }
        RslSymbol *f = field_named(s->type, parts[i].c_str());
        if (!f) {
            compile_error("program parameter %s: unknown variable %s", path, parts[i].c_str());
            return;
        }
        s = f;
    }
    if (s->kind != V_FIELD || !(s->flags & SF_FIELDPARAM)) {
        compile_error("program parameter %s does not name a field parameter", path);
        return;
    }
    apply_field(path, s, value);
}

} // namespace

void param_set_noask(int on) { t_noask = on != 0; }
int param_noask(void) { return t_noask; }

void add_param_init(const char *name, Rtree *initialiser)
{
    if (!initialiser) return;
    if (initialiser->op != O_PROMPT) {
        compile_error("parameters may only be initialised with prompt()");
        return;
    }
    Rtree *args = initialiser->u.kids.left;
    if (!args || args->op != O_LIST) cm_badtree("add_param_init");
    Rtree *text = args->u.kids.left, *dflt = args->u.kids.right;
    if (!text || text->op != O_STR) {
        compile_error("prompt() first parameter must be a constant string");
        return;
    }
    std::string value;
    // After this error the prompt is still registered with an empty default, so count_waiting
    // doesn't also report the parameter as having no value.
    if (const char *effect = side_effect_of(dflt)) {
        compile_error("the default of parameter %s cannot use `%s': defaults are worked out when the report compiles",
                      name, effect);
    } else {
        // The default is evaluated on a temporary heap. Its text is copied into value before that
        // heap is freed, and the outer heap is made current again first, so nothing is left
        // pointing at the freed one.
        ValueHeap *outer = heap_current();
        ValueHeap *heap = heap_new(1024);
        heap_set_current(heap);
        value = val_text(ev_expr(dflt));
        heap_set_current(outer);
        heap_free(heap);
    }
    Prompt *p = static_cast<Prompt *>(mem_alloc(sizeof(Prompt), "parameter list"));
    p->name = name;
    p->text = text->u.text;
    p->dflt = strdup(value.c_str());
    p->next = t_prompts;
    t_prompts = p;
    t_prompt_count++;
}

// Turns a parsed parameter list into a form. The symbols must already be declared, because each
// item is resolved to one here: a dotted item to its field, a declaration to its program
// parameter.
void buildform(const char *name, Rtree *parameters)
{
    const int n = listcount(parameters);
    Rtree **items = static_cast<Rtree **>(mem_alloc(sizeof(Rtree *) * (size_t)(n + 1), "form field list"));
    listflat(items, parameters, 0);
    // The count, done and next members aren't assigned before they are used, so this depends on
    // mem_alloc returning zeroed memory.
    ParamForm *form = static_cast<ParamForm *>(mem_alloc(sizeof(ParamForm), "form"));
    form->name = name;
    form->params = static_cast<RslSymbol **>(mem_alloc(sizeof(RslSymbol *) * (size_t)(n + 1), "form field list"));
    if (varcount(parameters) != n) cm_fatal("list count in buildform");
    for (int i = 0; i < n; i++) {
        Rtree *item = items[i];
        RslSymbol *s = nullptr;
        if (item->op == O_DOT) {
            s = item->u.kids.right->op == O_VAR ? item->u.kids.right->u.symbol : nullptr;
            if (!s || s->kind != V_FIELD) cm_badtree("buildform");
        } else if ((item->op == O_VARDEC || item->op == O_CONDEC) && item->u.kids.left &&
                   item->u.kids.left->op == O_NEWVAR) {
            s = sym_lookup(item->u.kids.left->u.kids.left->u.text, nullptr);
            if (!s || s->kind != V_PROGPAR) cm_badtree("buildform");
        } else {
            cm_badtree("buildform");
        }
        form->params[form->count++] = s;
    }
    std::free(items);
    // Appended at the tail, so forms are asked in the order they were built; the merging in
    // formalparam also looks only at later forms.
    ParamForm **at = &t_forms;
    while (*at) at = &(*at)->next;
    *at = form;
}

void param_set(const char *name, const char *value)
{
    if (std::strchr(name, '.')) {
        param_setfield(name, value);
        return;
    }
    RslSymbol *s = sym_lookup(str_intern(name), nullptr);
    if (!s || s->kind != V_PROGPAR) {
        compile_error("%s is not a program parameter", name);
        return;
    }
    // For a date, today stands for the current day, and for a time, now stands for the current
    // time. Only all-lower or all-upper spelling is recognised; other text is passed on as it is.
    std::string text = value;
    const int kind = rsl_symbol_type(s)->kind;
    if (kind == VK_DATE && (text == "today" || text == "TODAY")) text = clock_text(true);
    if (kind == VK_TIME && (text == "now" || text == "NOW")) text = clock_text(false);
    sym_init(s, mkstr(str_intern(text.c_str())));
}

void param_setargs(int count, char **arguments)
{
    for (int i = 0; i < count; i++) {
        // Splits at the first equals sign, so title=a=b sets title to "a=b". The form name:=value
        // works too, as the colon is removed from the name. Arguments without an equals sign are
        // skipped.
        const char *eq = std::strchr(arguments[i], '=');
        if (!eq) continue;
        std::string name(arguments[i], (size_t)(eq - arguments[i]));
        if (!name.empty() && name.back() == ':') name.pop_back();
        param_set(name.c_str(), eq + 1);
    }
}

// Call it after the command-line values are set and the forms built, so that only what is still
// missing gets asked for. If nothing is waiting, no form is shown.
void param_check(void)
{
    t_waiting = 0;
    sym_walk(count_waiting, nullptr);
    sym_walkfields(count_waiting, nullptr);
    if (!t_waiting) return;
    for (ParamForm *f = t_forms; f; f = f->next)
        if (!f->done) formalparam(f);
}
