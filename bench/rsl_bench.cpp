// Report interpreter: the text of one print of many concatenated items worked
// out; the time grows with the number of items, not its square.
#include <benchmark/benchmark.h>

#include <string>

#include "rslrun.h"

namespace {

std::string concatenation_report(int items)
{
    std::string source = "program\nprint \"x\"";
    for (int i = 1; i < items; i++) source += ", \"x\"";
    return source + "\nend program\n";
}

const Rtree *first_print(const Rtree *t)
{
    if (!t) return nullptr;
    if (t->op == O_PRINT) return t;
    if (t->op != O_LIST) return nullptr;
    const Rtree *left = first_print(t->u.kids.left);
    return left ? left : first_print(t->u.kids.right);
}

// The report is compiled once per size (the reader takes a bounded number
// of sources in a process); what is timed is the working out of the text.
void BM_ConcatenatedPrintItems(benchmark::State &state)
{
    const int items = (int)state.range(0);
    const std::string source = concatenation_report(items);
    inc_openstring(source.c_str(), "<bench>");
    heap_init();
    if (rsl_compile() != 1) {
        state.SkipWithError("the report did not compile");
        return;
    }
    RslProgram program{};
    cm_result(&program);
    const Rtree *print = first_print(program.program);
    if (!print) {
        state.SkipWithError("no print statement");
        return;
    }
    ValueHeap *heap = heap_current();
    for (auto _ : state) {
        HeapMark *mark = heap_mark(heap);
        const RslValue text = ev_expr(print->u.kids.right);
        benchmark::DoNotOptimize(text.cell.text);
        heap_release(heap, mark);
    }
    state.SetComplexityN(items);
}
BENCHMARK(BM_ConcatenatedPrintItems)->RangeMultiplier(2)->Range(6250, 50000)->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
