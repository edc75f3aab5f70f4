/* State a unit keeps for the length of one run (settings read once, switch
 * cells, flags, counters) registers its reset here, so that one call forgets
 * it all as a new run would start: a test between cases, a program that
 * changes company. */
#ifndef GEN_RUNSTATE_H
#define GEN_RUNSTATE_H

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*RunStateReset)(void);

/* Adds a reset; returns 1, so that a unit can register from a static
 * initialiser: const int registered = RegisterRunState(ResetMine); */
int  RegisterRunState(RunStateReset reset);
/* Calls every registered reset. */
void ResetRunState(void);

#ifdef __cplusplus
}

/* A value read once per run: the first get fills it, forget (from the
 * unit's registered reset) makes the next get read it again. */
template <typename Value>
struct ReadOncePerRun {
    Value value{};
    bool loaded = false;

    template <typename Fill>
    Value *get(Fill fill)
    {
        if (!loaded) {
            fill(&value);
            loaded = true;
        }
        return &value;
    }
    void forget() { loaded = false; }
};
#endif

#endif
