/* Program parameters: registered while the source compiles, given on the
 * command line as name=value, and asked for (a parameter screen, or one line
 * each at the terminal) before the run. */
#ifndef RSLPARAM_H
#define RSLPARAM_H

#include "rslcomp.h"

/* The answer buffer of a terminal prompt: an answer longer than this less
 * one is refused naming its parameter. */
#define RSL_ANSWER_SIZE 256

struct ParamPrompt {
    char kind;                  /* S D F I M T E, or C: one of the choices */
    const char *name;
    const char *prompt;
    const char *dflt;
    int nchoices;
    const char **choices;
    char answer[RSL_ANSWER_SIZE];
};

void add_param_init(const char *name, Rtree *initialiser);
void buildform(const char *form, Rtree *parameters);
void param_setargs(int count, char **arguments);
void param_set(const char *name, const char *value);
void param_check(void);
/* Suppressed entry (-n): every parameter takes its default unasked. */
void param_set_noask(int on);
int param_noask(void);

/* The terminal prompts: one line of standard input per parameter. */
int ask_params(int count, ParamPrompt *prompts);
/* The same from a stream (the tests give a pipe). */
int ask_params_from(FILE *in, FILE *out, int count, ParamPrompt *prompts);

#endif
