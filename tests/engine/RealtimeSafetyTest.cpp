// processBlock must never allocate or lock: allocations are counted by replacing the global
// operator new, locks by wrapping pthread_mutex_lock (Linux).
#include "engine/TavorlineProcessor.h"
#include "support/ChainSettings.h"
#include "ui/ToneAnalyzer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <random>

#if ! JUCE_WINDOWS
 #include <dlfcn.h>
 #include <pthread.h>
#endif

namespace
{
// Set per thread, so only calls made on the thread that raised it are counted; whatever other
// threads allocate or lock meanwhile leaves the counters alone.
thread_local bool watching = false;
std::atomic<int> allocations { 0 };
std::atomic<int> locks { 0 };

// Counts before allocating, so a failed request counts too. A size of 0 becomes 1 because malloc
// (0) may return null, which would be taken for failure and thrown as bad_alloc.
void* countedAlloc (std::size_t size)
{
    if (watching)
        ++allocations;
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return countedAlloc (size); }
void* operator new[] (std::size_t size) { return countedAlloc (size); }
// Does its own counting instead of calling countedAlloc, whose bad_alloc would end the program on
// leaving a noexcept function. The array form below forwards here, so such a call counts once.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    if (watching)
        ++allocations;
    return std::malloc (size == 0 ? 1 : size);
}
void* operator new[] (std::size_t size, const std::nothrow_t& t) noexcept { return operator new (size, t); }
// The replaced operators above take their memory from malloc, so every delete form has to return
// it with free. Frees are not counted.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

#if ! JUCE_WINDOWS
extern "C" int pthread_mutex_lock (pthread_mutex_t* m)
{
    using Fn = int (*) (pthread_mutex_t*);
    // RTLD_NEXT looks past this definition to the next one in search order; calling the function
    // by its plain name would come back here without end. The static keeps the lookup to the first
    // call.
    static Fn real = reinterpret_cast<Fn> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));
    if (watching)
        ++locks;
    return real (m);
}
#endif

namespace
{
struct Case
{
    const char* name;
    // A plain function pointer: the lambdas in the table must not capture. Each edit starts from
    // freshly made default settings, so a case names only what differs.
    void (*edit) (tl::Settings&);
};

const Case cases[] = {
    { "defaults", [] (tl::Settings&) {} },
    { "worst case", [] (tl::Settings& s) { s = tl::test::worstCaseSettings(); } },
    { "characters 2", [] (tl::Settings& s) { s.dyn_char = 2; s.tone_char = 2; s.spc_char = 2; s.fin_char = 2; } },
    { "characters 3", [] (tl::Settings& s) { s.dyn_char = 3; s.tone_char = 3; s.spc_char = 3; s.fin_char = 3; } },
    { "characters 4", [] (tl::Settings& s) { s.dyn_char = 4; s.tone_char = 4; s.spc_char = 4; s.fin_char = 4; } },
    { "characters 0", [] (tl::Settings& s) { s.dyn_char = 0; s.tone_char = 1; s.spc_char = 0; s.fin_char = 1; s.spc_dly_sync = false; } },
    { "modules off", [] (tl::Settings& s) { s.dyn_on = s.tone_on = s.spc_on = s.fin_on = false; s.bypass = true; } },
};
} // namespace

TEST (RealtimeSafety, ProcessBlockNeitherAllocatesNorLocks)
{
    TavorlineProcessor p;
    p.prepareToPlay (48000.0, 512);
    // Made at the largest size used, so the later setSize calls can keep this memory. 1000 samples
    // is also more than the 512 announced to prepareToPlay, so oversized blocks are covered.
    juce::AudioBuffer<float> buffer (2, 1000);
    juce::MidiBuffer midi;
    std::mt19937 rng (3);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);

    for (auto& c : cases)
    {
        tl::Settings s;
        c.edit (s);
        p.applySettings (s, 0);
        for (int listen = -1; listen < 4; ++listen)
        {
            p.listenModule = listen;
            p.engine.analyserEnabled = listen == 1;
            for (int block = 0; block < 12; ++block)
            {
                // Blocks 0, 3, 6 and 9 have 1000 samples, block 5 is empty and the others have
                // 512. Blocks 0 to 7 carry noise and 8 to 11 silence, so decaying tails are run as
                // well.
                const int n = block == 5 ? 0 : (block % 3 == 0 ? 1000 : 512);
                buffer.setSize (2, n, false, false, true);
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < n; ++i)
                        buffer.setSample (ch, i, block < 8 ? dist (rng) : 0.0f);
                // Only processBlock runs while watching is set. Filling the buffer comes before
                // and the assertions come after, since building a failure message may itself
                // allocate or lock.
                allocations = 0;
                locks = 0;
                watching = true;
                p.processBlock (buffer, midi);
                watching = false;
                ASSERT_EQ (allocations.load(), 0) << c.name << ", listen " << listen;
                ASSERT_EQ (locks.load(), 0) << c.name << ", listen " << listen;
            }
        }
    }
    p.listenModule = -1;
}

TEST (RealtimeSafety, TheCountersSeeAllocationsAndLocks)
{
    // Guards the guard: the hooks above must notice what they are there to notice.
    allocations = 0;
    locks = 0;
    watching = true;
    // Gives two counted allocations, the vector object and its storage for 100 ints, hence the
    // lower bound of 2 below.
    auto* block = new std::vector<int> (100);
    {
        juce::CriticalSection section;
        const juce::ScopedLock sl (section);
    }
    watching = false;
    delete block;
    EXPECT_GE (allocations.load(), 2);
   #if ! JUCE_WINDOWS
    EXPECT_GE (locks.load(), 1);
   #endif
}

TEST (RealtimeSafety, ToneAnalyserFrameAllocatesNothing)
{
    // The analyser's buffers are made once: a frame (both transforms, the display points and
    // the curves designed again) allocates nothing on the message thread either.
    TavorlineProcessor p;
    p.setPlayConfigDetails (2, 2, 48000.0, 512);
    p.prepareToPlay (48000.0, 512);
    p.engine.analyserEnabled = true;
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    std::mt19937 rng (3);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    for (int b = 0; b < 16; ++b)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (ch, i, dist (rng));
        p.processBlock (buffer, midi);
    }

    tl::ui::ToneAnalyzer analyser (p);
    analyser.setSize (948, 252);
    // One frame runs unwatched first, so anything made on first use is not counted against the
    // five frames below.
    analyser.analyseFrame();

    allocations = 0;
    watching = true;
    for (int frame = 0; frame < 5; ++frame)
    {
        analyser.computeEqCurve (true);
        analyser.analyseFrame();
    }
    watching = false;
    EXPECT_EQ (allocations.load(), 0);
    p.engine.analyserEnabled = false;
}
