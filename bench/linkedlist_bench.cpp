// Keyed in-memory list: 100k keyed inserts, then reads by key, by position
// and in key order.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <algorithm>
#include <random>
#include <vector>

#include "linkedlist.h"

namespace {

// Times a keyed list on 100000 records in shuffled order. Both benchmarks take their records from
// shuffled_records and an empty list from make_list; one times filling and destroying it, the
// other fills it once and times only the reads.
constexpr int kRecords = 100000;

struct Rec {
    char key[12];
    char payload[52];
};

std::vector<Rec> shuffled_records()
{
    std::vector<Rec> recs(kRecords);
    for (int i = 0; i < kRecords; i++) {
        std::memset(&recs[i], 0, sizeof(Rec));
        // K and nine digits make exactly the 10 bytes that make_list declares as the key, as in
        // K000000042.
        std::snprintf(recs[i].key, sizeof recs[i].key, "K%09d", i);
    }
    // The fixed seed gives every call the same order, so runs stay comparable.
    std::shuffle(recs.begin(), recs.end(), std::mt19937(42));
    return recs;
}

LinkedList make_list()
{
    LinkedList l{};
    l.datasize = sizeof(Rec);
    l.kind = 'U';
    l.keycount = 1;
    l.keyoffset[0] = 0;
    l.keylength[0] = 10;
    ListCreate(&l);
    return l;
}

void BM_Insert100k(benchmark::State &state)
{
    std::vector<Rec> recs = shuffled_records();
    for (auto _ : state) {
        LinkedList l = make_list();
        for (const Rec &r : recs) ListWrite(&l, &r);
        benchmark::DoNotOptimize(l.count);
        // Destroyed within the iteration, so the time includes freeing the list.
        ListDestroy(&l);
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_Insert100k)->Unit(benchmark::kMillisecond);

void BM_Read100k(benchmark::State &state)
{
    std::vector<Rec> recs = shuffled_records();
    LinkedList l = make_list();
    for (const Rec &r : recs) ListWrite(&l, &r);
    Rec out;
    for (auto _ : state) {
        int found = 0;
        for (const Rec &r : recs) found += ListRead(&l, 'D', 0, const_cast<char *>(r.key), &out) ? 1 : 0;
        // Positions count from 1; a step of 7 makes 14286 reads.
        for (int n = 1; n <= kRecords; n += 7) found += ListReadNthRec(&l, n, &out) ? 1 : 0;
        for (int rc = ListReadRec(&l, 'F', &out); rc; rc = ListReadRec(&l, 'N', &out)) found++;
        benchmark::DoNotOptimize(found);
    }
    ListDestroy(&l);
    state.SetItemsProcessed(state.iterations() * kRecords * 2);
}
BENCHMARK(BM_Read100k)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
