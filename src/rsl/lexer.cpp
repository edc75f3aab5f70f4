// The source reader (a stack of files and program texts with the position
// every compile message carries) and the lexer.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "korel.h"
#include "rslcomp.h"

namespace {

// Turns source text into tokens. yylex takes characters from inc_getc, which reads the top of a
// stack of sources and, at the end of one, drops it and goes on in the one below, so an included
// file reads as if it stood in the text. Each source keeps its own position and pushed-back
// character. The number or text of a token is left in t_number or t_text, where it stays until a
// later token replaces it. All of this state belongs to the thread, and a source must be opened
// before the first token is asked for.
struct Infile {
    int kind;                   // 0 file, 2 string
    FILE *stream;
    const char *text;
    // One character of push-back, -1 when there is none; a second push-back before a read would
    // replace the first.
    int pushed;
    RslPos pos;
    // The position just before the last newline was counted. Pushing a newline back needs it,
    // since the column reached on that line is otherwise lost.
    RslPos at_newline;
    Infile *below;
};

constexpr int kNestLimit = 8;
// Names stay when a source ends, because positions refer to them by index; so the limit counts
// every source opened on the thread, repeats included.
constexpr int kMaxNames = 100;

thread_local Infile *t_top = nullptr;
// The names of the sources read on this thread, freed with the thread.
struct SourceNames {
    std::vector<const char *> *names = nullptr;
    ~SourceNames() { delete names; }
};
thread_local SourceNames t_source_names;
thread_local std::vector<const char *> *&t_names = t_source_names.names;
thread_local int t_open_files = 0;
thread_local bool t_reading_include = false;
thread_local RslPos t_end_pos{0, 0, 0};
thread_local std::vector<std::string> *t_dirs = nullptr;
thread_local int32_t t_number = 0;
thread_local const char *t_text = nullptr;

struct Word {
    const char *word;
    int code;
};
// Kept sorted: the lookup walks the entries of one first letter.
const Word kWords[] = {
    {"after", 257}, {"and", 263}, {"before", 269}, {"bottom", 275}, {"by", 280}, {"call", 339},
    {"char", 286}, {"clipped", 292}, {"column", 298}, {"constant", 329}, {"continue", 304},
    {"date", 310}, {"dbdefine", 328}, {"decreasing", 325}, {"define", 315}, {"duration", 341},
    {"else", 258}, {"elsif", 264}, {"end", 270}, {"every", 281}, {"exit", 287}, {"field", 337},
    {"file", 293}, {"first", 299}, {"float", 305}, {"form", 335}, {"from", 311}, {"group", 316},
    {"header", 259}, {"if", 265}, {"include", 338}, {"increasing", 324}, {"index", 271},
    {"input", 276}, {"integer", 282}, {"interface", 288}, {"is", 294}, {"last", 300}, {"left", 306},
    {"like", 317}, {"loop", 334}, {"margin", 260}, {"money", 266}, {"need", 272}, {"newpage", 277},
    {"not", 283}, {"now", 309}, {"null", 289}, {"of", 295}, {"old", 301}, {"on", 307}, {"or", 313},
    {"order", 318}, {"outer", 336}, {"output", 261}, {"page", 267}, {"parameter", 327},
    {"print", 273}, {"printer", 326}, {"program", 323}, {"read", 330}, {"record", 278},
    {"repeat", 333}, {"retain", 284}, {"right", 290}, {"row", 296}, {"rows", 296}, {"select", 308},
    {"sort", 320}, {"space", 319}, {"spaces", 319}, {"subform", 262}, {"time", 340}, {"title", 268},
    {"to", 322}, {"today", 274}, {"top", 279}, {"trailer", 285}, {"transfer", 291}, {"unit", 342},
    {"using", 297}, {"where", 303}, {"while", 321}, {"with", 332}, {"write", 331},
};
constexpr int kWordCount = sizeof kWords / sizeof kWords[0];
// Index of the first word for each letter, or -1. Being per thread, it is built at each thread's
// first lookup.
thread_local int t_first[26];
thread_local bool t_indexed = false;

int register_name(const char *name)
{
    if (!t_names) t_names = new std::vector<const char *>;
    if ((int)t_names->size() >= kMaxNames) {
        compile_error("too many `include' files used");
        rsl_exit(1);
    }
    t_names->push_back(str_intern(name));
    return (int)t_names->size() - 1;
}

void inc_register(int kind, const char *name, FILE *stream, const char *text)
{
    // Raw memory that inc_pop releases with free, so the members must stay plain data without
    // constructors.
    Infile *f = static_cast<Infile *>(mem_alloc(sizeof(Infile), "Infile structure"));
    f->kind = kind;
    f->stream = stream;
    f->text = text;
    f->pushed = -1;
    f->pos = RslPos{1, 0, (int16_t)register_name(name)};
    f->at_newline = f->pos;
    f->below = t_top;
    t_top = f;
}

void count_open()
{
    // The count rises before the test, so seven files can be open at once and the eighth ends the
    // run. Program texts are not counted.
    if (++t_open_files >= kNestLimit) {
        compile_error("`include' files nested too deeply (limit: %d)", kNestLimit);
        rsl_exit(1);
    }
}

int raw_getc(Infile *f)
{
    if (f->kind == 2) {
        if (!*f->text) return -1;
        return (unsigned char)*f->text++;
    }
    return std::fgetc(f->stream);
}

void inc_include()
{
    int c = inc_getc();
    while (c == ' ' || c == '\t') c = inc_getc();
    if (c != '"' && c != '<') {
        compile_error("`include' requires \"filename\" or <filename>");
        rsl_exit(1);
    }
    const int close = c == '"' ? '"' : '>';
    std::string name;
    // While this is set, inc_getc does not leave a source at its end, so a name cannot run on into
    // the source below.
    t_reading_include = true;
    for (;;) {
        c = inc_getc();
        if (c == '\\') c = inc_getc();
        else if (c == close) break;
        if (c == '\n' || c == -1) {
            t_reading_include = false;
            compile_error("missing closing delimiter in `include'");
            rsl_exit(1);
        }
        name.push_back((char)c);
        if (name.size() >= 400) {
            t_reading_include = false;
            compile_error("`include' name beginning \"%.20s\" is too long", name.c_str());
            rsl_exit(1);
        }
    }
    t_reading_include = false;
    // The form in angle brackets passes over the first directory. With A and B in the list, a
    // quoted x tries A/x and then B/x, a bracketed one only B/x. The list must exist by now, so
    // inc_adddir has to be called beforehand.
    bool skip = close == '>';
    for (const std::string &dir : *t_dirs) {
        if (skip) { skip = false; continue; }
        const std::string path = name[0] != '/' && !dir.empty() ? dir + "/" + name : name;
        if (FILE *f = tf_open(path.c_str(), "r")) {
            inc_openfile(f, path.c_str());
            return;
        }
    }
    compile_error("cannot open include file \"%s\"", name.c_str());
    rsl_exit(1);
}

void set_text(const std::string &text) { t_text = str_intern(text.c_str()); }

bool is_word_start(int c) { return c >= 0 && c < 128 && (std::isalpha(c) || c == '_'); }

// Digits are counted anew after a point and after an exponent letter. So 1.5e-3 is one constant,
// while in 1.e5 the exponent is not taken, as no digit stands between point and letter.
int lex_number_token(int c)
{
    std::string text;
    int digits = 0, points = 0, marks = 0, signs = 0;
    bool is_float = false, too_large = false;
    int64_t value = 0;
    for (;;) {
        bool take = false;
        if (c >= '0' && c <= '9') {
            take = true;
            digits++;
            if (!is_float) {
                // The value stops growing before it passes the 32-bit limit, so the 64-bit
                // arithmetic cannot overflow however long the number is.
                if (value * 10 + (c - '0') > 2147483647) too_large = true;
                else value = value * 10 + (c - '0');
            }
        } else if (c == '.' && points == 0) {
            take = true; points++; digits = 0; is_float = true;
        } else if ((c == 'e' || c == 'E') && digits > 0 && marks == 0) {
            take = true; marks++; digits = 0; is_float = true;
        } else if ((c == '+' || c == '-') && marks == 1 && signs == 0 && !text.empty() &&
                   (text.back() == 'e' || text.back() == 'E')) {
            take = true; signs++;
        }
        if (!take) break;
        if (text.size() >= 90) {
            compile_error("constant too long");
            text.clear();
        }
        text.push_back((char)c);
        c = inc_getc();
    }
    // For 12ab the error is given here and the a is pushed back, so ab is still read as a word.
    if (is_word_start(c)) compile_error("white space must separate numbers and identifiers");
    inc_ungetc(c);
    if (is_float) {
        set_text(text);
        return T_FLOATC;
    }
    if (too_large) compile_error("number too large for host machine");
    t_number = (int32_t)value;
    return T_INTEGER;
}

int lex_string_token(int quote)
{
    std::string text;
    for (;;) {
        int c = inc_getc();
        if (c == quote) {
            const int next = inc_getc();
            // A doubled quote stands for one: 'it''s' gives it's. Only the character after a quote
            // can tell, so it is read and, if different, pushed back.
            if (next != quote) {
                inc_ungetc(next);
                break;
            }
        } else if (c == '\n' || c == -1) {
            compile_error("no closing quote for string");
            inc_ungetc(c);
            break;
        }
        // Characters past the 999th are read but not kept.
        if (text.size() < 999) text.push_back((char)c);
    }
    set_text(text);
    return T_STRING;
}

} // namespace

FILE *tf_open(const char *path, const char *mode) { return std::fopen(path, mode); }
void tf_close(FILE *stream)
{
    if (stream) std::fclose(stream);
}

void inc_openfile(FILE *stream, const char *name)
{
    count_open();
    inc_register(0, name, stream, nullptr);
}

// The text is read in place, so it must live until this source has been popped.
void inc_openstring(const char *text, const char *name) { inc_register(2, name, nullptr, text); }

// Returns 0 when no source is left, which inc_getc takes as the end of all input; otherwise
// reading goes on where the outer source stopped.
int inc_pop(void)
{
    Infile *f = t_top;
    if (!f) return 0;
    if (f->kind == 0) {
        if (f->stream != stdin) tf_close(f->stream);
        t_open_files--;
    }
    t_top = f->below;
    std::free(f);
    return t_top != nullptr;
}

int inc_getc(void)
{
    for (;;) {
        Infile *f = t_top;
        if (!f) return -1;
        int c;
        if (f->pushed != -1) {
            c = f->pushed;
            f->pushed = -1;
        } else {
            c = raw_getc(f);
        }
        if (c == '\n') {
            f->at_newline = f->pos;
            f->pos.line++;
            f->pos.column = 0;
            return c;
        }
        if (c != -1) {
            f->pos.column++;
            return c;
        }
        if (f->pos.line >= 2) f->pos = f->at_newline;
        if (t_reading_include) return -1;
        const RslPos end = f->pos;
        if (inc_pop()) continue;
        // Kept because the stack is now empty and inc_position still has to name a place.
        t_end_pos = end;
        return -1;
    }
}

void inc_ungetc(int c)
{
    if (c == -1 || !t_top) return;
    t_top->pushed = c;
    if (c == '\n') t_top->pos = t_top->at_newline;
    else t_top->pos.column--;
}

RslPos inc_position(void) { return t_top ? t_top->pos : t_end_pos; }

const char *inc_filename(int file)
{
    if (!t_names || file < 0 || file >= (int)t_names->size()) return "?";
    return (*t_names)[file];
}

void inc_adddir(const char *directory)
{
    if (!t_dirs) t_dirs = new std::vector<std::string>;
    // The newest directory goes to the front, where quoted include names are tried first.
    t_dirs->insert(t_dirs->begin(), directory);
}

int rw_lookup(const char *word)
{
    if (!t_indexed) {
        for (int &i : t_first) i = -1;
        // Going backwards leaves the lowest index of each letter in place, which is where the
        // lookup has to start.
        for (int i = kWordCount - 1; i >= 0; i--) t_first[kWords[i].word[0] - 'a'] = i;
        t_indexed = true;
    }
    // The words are all lower case, so a name starting with a capital or an underscore cannot be
    // one.
    if (word[0] < 'a' || word[0] > 'z') return -1;
    for (int i = t_first[word[0] - 'a']; i >= 0 && i < kWordCount && kWords[i].word[0] == word[0]; i++)
        if (std::strcmp(kWords[i].word, word) == 0) return kWords[i].code;
    return -1;
}

int32_t lex_number(void) { return t_number; }
const char *lex_text(void) { return t_text; }

// Returns -1 at the end of input, the character itself for simple signs, or a token code. The word
// codes begin at 257, above any character code, so the two cannot clash.
int yylex(void)
{
    for (;;) {
        int c = inc_getc();
        switch (c) {
        case ' ': case '\t': case '\n': case '\v': case '\f':
            continue;
        case -1:
            return -1;
        case '#':
            while ((c = inc_getc()) != '\n' && c != -1) {}
            inc_ungetc(c);
            continue;
        case '{':
            for (;;) {
                c = inc_getc();
                if (c == '}') break;
                // Comments do not nest: the first closing brace ends one, and an inner opening
                // brace only draws a warning.
                if (c == '{') compile_warning("{ inside comment");
                if (c == -1) {
                    compile_error("end of file in comment");
                    return -1;
                }
            }
            continue;
        case '}':
            compile_error("unexpected end comment character `}'");
            continue;
        case '!': case ':': case '<': case '>': {
            const int next = inc_getc();
            if (next == '=') return c == '!' ? T_NE : c == ':' ? T_BECOMES : c == '<' ? T_LE : T_GE;
            inc_ungetc(next);
            // A lone ! gets the code of the word "not"; the other three stand for themselves.
            return c == '!' ? rw_lookup("not") : c;
        }
        case '%': case '(': case ')': case '*': case '+': case ',': case '-': case '.': case '/':
        case '=': case '[': case ']':
            return c;
        case '"': case '\'':
            return lex_string_token(c);
        default:
            break;
        }
        if (c >= '0' && c <= '9') return lex_number_token(c);
        if (is_word_start(c)) {
            std::string word;
            while (c >= 0 && c < 128 && (std::isalnum(c) || c == '_')) {
                // Only the first 128 characters of a word count, but the rest is still read so
                // that it does not become a second token.
                if (word.size() < 128) word.push_back((char)c);
                c = inc_getc();
            }
            inc_ungetc(c);
            const int code = rw_lookup(word.c_str());
            // Code 338 is the word "include". It is dealt with here and not returned; the next
            // round reads from the file just opened.
            if (code == 338) {
                inc_include();
                continue;
            }
            if (code >= 0) return code;
            set_text(word);
            return T_IDENT;
        }
        compile_error("unknown character: (%.3o)", c);
    }
}
