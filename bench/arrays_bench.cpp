// Appending must stay amortised constant time: 1,000,000 appends to one array.
#include <benchmark/benchmark.h>

#include "bench/bench_run.h"

#include "foundation/values/ax_array.h"

namespace {

constexpr int32_t kAppends = 1000000;

// A new array in each iteration makes every pass pay for its growth from empty; construction and
// destruction are timed too.
void BM_LArrayAppend(benchmark::State& state) {
    for (auto _ : state) {
        LArray array(4);
        for (int32_t i = 0; i < kAppends; ++i) array.InsertItems(1, LArray::kEndIndex, &i);
        benchmark::DoNotOptimize(array.GetItemPtr(1));
    }
    // Three iterations count as 3,000,000 items, so the reported rate is per append.
    state.SetItemsProcessed(state.iterations() * kAppends);
}
BENCHMARK(BM_LArrayAppend)->Unit(benchmark::kMillisecond);

void BM_LListAppendPointers(benchmark::State& state) {
    // One static address serves for every append: it is never null, and the value behind it is not
    // read here.
    static int target;
    for (auto _ : state) {
        LList list;
        for (int32_t i = 0; i < kAppends; ++i) list.AppendIfNotNull(&target);
        benchmark::DoNotOptimize(list.GetItemPtrAt(kAppends));
    }
    state.SetItemsProcessed(state.iterations() * kAppends);
}
BENCHMARK(BM_LListAppendPointers)->Unit(benchmark::kMillisecond);

// The same appends into an array that reserved its room first.
void BM_LArrayAppendReserved(benchmark::State& state) {
    for (auto _ : state) {
        LArray array(4);
        // Reserving happens inside the timed loop, so its own cost counts; the gap to
        // BM_LArrayAppend is what growing step by step costs.
        array.ReserveItems(kAppends);
        for (int32_t i = 0; i < kAppends; ++i) array.InsertItems(1, LArray::kEndIndex, &i);
        benchmark::DoNotOptimize(array.GetItemPtr(1));
    }
    state.SetItemsProcessed(state.iterations() * kAppends);
}
BENCHMARK(BM_LArrayAppendReserved)->Unit(benchmark::kMillisecond);

}  // namespace

// Placed outside the unnamed namespace because it expands to main, which must be global.
AX_BENCH_MAIN()
