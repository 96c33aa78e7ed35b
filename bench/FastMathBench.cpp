/*
 * Times the float maths of tl::fastmath in two ways. In runChain each result is the next input, so
 * the time per item shows how long one call takes to deliver its value. In runPass 256 fixed
 * inputs are mapped independently, so the time shows how many calls fit side by side. Both count
 * 256 items per iteration, which makes items per second comparable between paired benchmarks.
 */
#include "engine/dsp/FastMath.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
// Latency-bound chain (each call feeds the next), as in the recursive per-sample loops.
template <typename F>
void runChain (benchmark::State& state, F f, float start)
{
    float x = start;
    for (auto _ : state)
    {
        // x carries over from one timed iteration to the next, so start shapes only the first
        // steps and each lambda must keep its own chain bounded.
        for (int i = 0; i < 256; ++i)
            x = f (x);
        // Gives the chain a visible use; without it the compiler could drop the whole loop.
        benchmark::DoNotOptimize (x);
    }
    state.SetItemsProcessed (state.iterations() * 256);
}

// The factor 1.7 keeps the chain away from zero: from 0.5 it goes to 0.79, then 1.11, and settles
// near 1.55.
void BM_TanhLibrary (benchmark::State& s) { runChain (s, [] (float x) { return std::tanh (x) * 1.7f; }, 0.5f); }
void BM_TanhFast (benchmark::State& s) { runChain (s, [] (float x) { return tl::fastmath::tanh (x) * 1.7f; }, 0.5f); }
void BM_ExpLibrary (benchmark::State& s) { runChain (s, [] (float x) { return std::exp (x) * 0.5f - 1.0f; }, 0.5f); }
void BM_ExpFast (benchmark::State& s) { runChain (s, [] (float x) { return tl::fastmath::exp (x) * 0.5f - 1.0f; }, 0.5f); }
// From 3.0 the chain settles near 3.55, so the logarithm always gets a positive argument.
void BM_Log10Library (benchmark::State& s) { runChain (s, [] (float x) { return std::log10 (x) + 3.0f; }, 3.0f); }
void BM_Log10Fast (benchmark::State& s) { runChain (s, [] (float x) { return tl::fastmath::log10 (x) + 3.0f; }, 3.0f); }
void BM_SinLibrary (benchmark::State& s) { runChain (s, [] (float x) { return std::sin (6.2831853f * x) * 0.3f + 0.4f; }, 0.1f); }
void BM_SinFast (benchmark::State& s) { runChain (s, [] (float x) { return tl::fastmath::sin2Pi (x) * 0.3f + 0.4f; }, 0.1f); }

// Throughput over a 256-sample pass with no dependence between samples, as in the array passes:
// the table forms against the branch-free forms, which the compiler vectorises.
template <typename F>
void runPass (benchmark::State& state, F f, float lo, float hi)
{
    float in[256], out[256];
    // Dividing by 255 puts both ends in the set: i = 0 gives lo and i = 255 gives hi.
    for (int i = 0; i < 256; ++i)
        in[i] = lo + (hi - lo) * (float) i / 255.0f;
    for (auto _ : state)
    {
        // Makes the compiler treat the inputs as changed, so it cannot compute the pass once and
        // reuse it.
        benchmark::DoNotOptimize (in);
        for (int i = 0; i < 256; ++i)
            out[i] = f (in[i]);
        benchmark::DoNotOptimize (out);
    }
    state.SetItemsProcessed (state.iterations() * 256);
}

void BM_PassTanhTable (benchmark::State& s) { runPass (s, [] (float x) { return tl::fastmath::tanh (x); }, -3.0f, 3.0f); }
void BM_PassTanhBranchFree (benchmark::State& s) { runPass (s, [] (float x) { return tl::fastmath::tanhFast (x); }, -3.0f, 3.0f); }
void BM_PassDbToGainTable (benchmark::State& s) { runPass (s, [] (float x) { return tl::fastmath::dbToGain (x); }, -60.0f, 20.0f); }
void BM_PassDbToGainBranchFree (benchmark::State& s) { runPass (s, [] (float x) { return tl::fastmath::dbToGainFast (x); }, -60.0f, 20.0f); }
void BM_PassGainToDbTable (benchmark::State& s) { runPass (s, [] (float x) { return tl::fastmath::gainToDb (x); }, 1.0e-4f, 2.0f); }
void BM_PassGainToDbBranchFree (benchmark::State& s) { runPass (s, [] (float x) { return tl::fastmath::gainToDbFast (x); }, 1.0e-4f, 2.0f); }

BENCHMARK (BM_PassTanhTable);
BENCHMARK (BM_PassTanhBranchFree);
BENCHMARK (BM_PassDbToGainTable);
BENCHMARK (BM_PassDbToGainBranchFree);
BENCHMARK (BM_PassGainToDbTable);
BENCHMARK (BM_PassGainToDbBranchFree);
BENCHMARK (BM_TanhLibrary);
BENCHMARK (BM_TanhFast);
BENCHMARK (BM_ExpLibrary);
BENCHMARK (BM_ExpFast);
BENCHMARK (BM_Log10Library);
BENCHMARK (BM_Log10Fast);
BENCHMARK (BM_SinLibrary);
BENCHMARK (BM_SinFast);
} // namespace
