// A report parameter as the parameter module hands it to the terminal
// prompts and the entry screens.
#pragma once

#include "rslparam.h"

namespace rsltest {

inline ParamPrompt prompt(char kind, const char *name, const char *text, const char *dflt, int nchoices = 0,
                          const char **choices = nullptr)
{
    ParamPrompt p{};
    p.kind = kind;
    p.name = name;
    p.prompt = text;
    p.dflt = dflt;
    p.nchoices = nchoices;
    p.choices = choices;
    return p;
}

} // namespace rsltest
