// The programs a test binary's terminal tests run under tmux, linked as one
// program: each registers its entry under its name, and the program runs the
// one it is called by (a link of that name).
#ifndef TESTS_SUPPORT_TMUXPROGS_H
#define TESTS_SUPPORT_TMUXPROGS_H

using TmuxProgMain = int (*)(int argc, char **argv);

bool RegisterTmuxProg(const char *name, TmuxProgMain entry);

#endif
