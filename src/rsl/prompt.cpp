// Parameter values asked at the terminal, one line each. An answer never
// goes past its buffer: a longer line is refused naming its parameter.
#include <cstdio>
#include <cstring>
#include <string>

#include "rslparam.h"

namespace {

// One line of in into answer (at most size - 1 bytes, no line end): 0, or -1
// when the line was longer (the rest of it is read and dropped).
int read_line(FILE *in, char *answer, size_t size)
{
    size_t n = 0;
    int c;
    bool too_long = false;
    answer[0] = '\0';
    while ((c = std::fgetc(in)) != EOF && c != '\n') {
        if (n + 1 < size) answer[n++] = (char)c;
        else too_long = true;
    }
    if (n > 0 && answer[n - 1] == '\r') n--;
    answer[n] = '\0';
    return too_long ? -1 : 0;
}

std::string stripped(const char *text)
{
    std::string s = text;
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

void take_default(ParamPrompt &p)
{
    std::snprintf(p.answer, sizeof p.answer, "%s", p.dflt ? p.dflt : "");
}

} // namespace

int ask_params_from(FILE *in, FILE *out, int count, ParamPrompt *prompts)
{
    for (int i = 0; i < count; i++) {
        ParamPrompt &p = prompts[i];
        p.answer[0] = '\0';
        if (!param_noask()) {
            std::fprintf(out, "%s (%s) ", p.prompt, p.dflt ? p.dflt : "");
            std::fflush(out);
            if (read_line(in, p.answer, sizeof p.answer) < 0) {
                compile_error("the value for parameter `%s' is longer than %d characters", p.name,
                              (int)sizeof p.answer - 1);
                p.answer[0] = '\0';
                continue;
            }
        }
        if (!p.answer[0]) take_default(p);
        if (p.kind != 'C') continue;
        const std::string answer = stripped(p.answer);
        bool valid = false;
        for (int k = 0; k < p.nchoices && !valid; k++) valid = answer == p.choices[k];
        if (!valid) compile_error("`%s' is not a valid value for parameter `%s'", answer.c_str(), p.name);
    }
    return 0;
}

int ask_params(int count, ParamPrompt *prompts) { return ask_params_from(stdin, stdout, count, prompts); }
