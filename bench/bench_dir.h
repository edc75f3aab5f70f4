// A fresh directory for a benchmark's databases, under $TMPDIR (else /tmp).
#ifndef BENCH_BENCH_DIR_H
#define BENCH_BENCH_DIR_H

#include <stdlib.h>

#include <string>

// The directory made, or "" with the parent that refused it in *parent.
inline std::string make_bench_dir(std::string *parent)
{
    const char *tmp = getenv("TMPDIR");
    *parent = tmp && *tmp ? tmp : "/tmp";
    std::string tmpl = *parent + "/ordfeed-bench-XXXXXX";
    return mkdtemp(tmpl.data()) ? tmpl : std::string();
}

#endif
