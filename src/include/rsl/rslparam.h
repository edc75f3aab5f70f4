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

/* ---- the parameter entry screens ---- */
/* Longest value a screen takes. */
#define RSL_SCREEN_VALUE 80
/* The checks of entered values: null when the text passes, else the id of
 * the message that says why (application "rw" / "rw_parameters"). */
const char *param_check_time(const char *text);
const char *param_check_date(const char *text);
const char *param_check_integer(const char *text);
const char *param_check_float(const char *text);
/* A duration's check; when it passes and normal is given, its normal form
 * ("2h30m"). */
const char *param_check_duration(const char *text, char *normal, int size);
/* The value of an accepted entry in the form the parameter module converts:
 * value (RSL_SCREEN_VALUE + 1 bytes) rewritten in place. */
void param_normalise(char kind, const char *dflt, char *value);
/* A duration default as the standard form shows it (unit letters). */
void param_duration_default(const char *dflt, char *value, int size);
/* A duration text in the entered form as seconds (-1 when not one). */
long param_duration_seconds(const char *text);

#endif
