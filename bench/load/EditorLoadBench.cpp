// What the open editor costs while audio plays, measured the way a host runs the plug-in: the
// processor fed with a singing-like signal on an audio thread of its own at real-time pace, the
// editor in a real window on the desktop (an X display with a window manager), inside an opaque
// black holder the way the VST3 wrapper holds it, and the message loop blocking on events as a
// host's does. Each run takes the process's CPU time (getrusage: every thread) over a fixed time;
// runs with no editor, at 100 % and at 200 % alternate, and the editor's cost is its run minus the
// mean of the runs with no editor on either side of it.
//
//   xvfb-run -a -s "-screen 0 2600x1700x24 -noreset" tavorline_editor_load_bench [--seconds 10] [--warm-up 11]
//       [--rounds 1] [--scale 200]

#include "engine/TavorlineProcessor.h"
#include "tests/ui/support/X11Desktop.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace juce
{
// JUCE's own one-message dispatch (juce_events); with false it blocks until an event comes.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// JUCE's X11 windows need a window manager; openbox keeps each window at the size it asks for.
std::unique_ptr<juce::ChildProcess> prepareDisplay()
{
    auto manager = tl::test::startWindowManager();
    tl::test::internWindowManagerAtoms();
    return manager;
}

// The process's CPU time so far, user and system, in seconds.
std::pair<double, double> cpuSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    const auto seconds = [] (const timeval& t) { return (double) t.tv_sec + 1.0e-6 * (double) t.tv_usec; };
    return { seconds (usage.ru_utime), seconds (usage.ru_stime) };
}

// Each thread's CPU time so far, in clock ticks (utime and stime of /proc/self/task/*/stat), and
// how often it has slept and woken (its voluntary context switches), by thread id.
struct ThreadUse
{
    std::string name;
    long long ticks = 0, wakeUps = 0;
};

std::map<int, ThreadUse> threadUse()
{
    std::map<int, ThreadUse> use;
    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
    {
        const auto stat = task.getChildFile ("stat").loadFileAsString();
        const auto close = stat.lastIndexOfChar (')');
        if (close < 0)
            continue;
        const auto name = stat.substring (stat.indexOfChar ('(') + 1, close).toStdString();
        const auto fields = juce::StringArray::fromTokens (stat.substring (close + 2), " ", "");
        if (fields.size() <= 12) // state is field 3; utime and stime are fields 14 and 15
            continue;
        auto& entry = use[task.getFileName().getIntValue()];
        entry.name = name;
        entry.ticks = fields[11].getLargeIntValue() + fields[12].getLargeIntValue();
        const auto status = task.getChildFile ("status").loadFileAsString();
        const auto at = status.indexOf ("voluntary_ctxt_switches:");
        if (at >= 0)
            entry.wakeUps = status.substring (at + 24).trimStart().getLargeIntValue();
    }
    return use;
}

// Feeds the processor block by block at the pace of a 48 kHz stereo interface: a voice-like tone
// whose level moves by syllables, so meters, history and reductions change all the time.
class AudioThread
{
public:
    explicit AudioThread (TavorlineProcessor& p) : processor (p)
    {
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
        thread = std::thread ([this] { run(); });
    }

    ~AudioThread()
    {
        stop = true;
        thread.join();
        processor.releaseResources();
    }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        juce::Random noise (7);
        const auto period = std::chrono::nanoseconds ((long long) (1.0e9 * blockSize / sampleRate));
        auto next = std::chrono::steady_clock::now();
        long long n = 0;
        while (! stop)
        {
            for (int i = 0; i < blockSize; ++i, ++n)
            {
                const double t = (double) n / sampleRate;
                const double syllable = 0.5 + 0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 3.1 * t);
                const double level = 0.02 + 0.35 * syllable * syllable;
                double tone = 0.0;
                for (int h = 1; h <= 6; ++h)
                    tone += std::sin (2.0 * juce::MathConstants<double>::pi * 196.0 * h * t) / h;
                const auto sample = (float) (level * 0.5 * tone) + 0.01f * (noise.nextFloat() - 0.5f);
                buffer.setSample (0, i, sample);
                buffer.setSample (1, i, sample);
            }
            processor.processBlock (buffer, midi);
            next += period;
            std::this_thread::sleep_until (next);
        }
    }

    TavorlineProcessor& processor;
    std::atomic<bool> stop { false };
    std::thread thread;
};

// The host's side of the window: an opaque black holder with the editor at its top left.
class HostWindow : public juce::Component
{
public:
    explicit HostWindow (juce::Component& editor)
    {
        setOpaque (true);
        addAndMakeVisible (editor);
        editor.setTopLeftPosition (0, 0);
        setSize (editor.getWidth(), editor.getHeight());
        setTopLeftPosition (20, 20);
        addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        setVisible (true);
        toFront (true);
    }

    ~HostWindow() override
    {
        removeAllChildren();
        removeFromDesktop();
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
};

// Runs the message loop, blocking between events, for the given time.
void runMessageLoop (double seconds)
{
    struct Wake : juce::Timer
    {
        void timerCallback() override {}
    } wake; // bounds the wait for the loop's end when nothing else posts messages
    wake.startTimer (250);
    const auto end = juce::Time::getMillisecondCounterHiRes() + 1000.0 * seconds;
    while (juce::Time::getMillisecondCounterHiRes() < end)
        juce::dispatchNextMessageOnSystemQueue (false);
}

// One run: the percentage of one core the whole process used over `seconds`, with the editor at
// `percent` of its design size open, or none when `percent` is 0.
double measure (TavorlineProcessor& processor, int percent, double seconds, double warmUp)
{
    std::unique_ptr<juce::Component> editor;
    std::unique_ptr<HostWindow> window;
    if (percent > 0)
    {
        processor.setUiScale (percent / 100.0);
        // TAVORLINE_LOAD_BARE=1: an empty component of the editor's size in its place, for what any
        // JUCE window costs by being open on this display.
        if (std::getenv ("TAVORLINE_LOAD_BARE") != nullptr)
        {
            editor = std::make_unique<juce::Component>();
            editor->setOpaque (true);
            editor->setSize (12 * percent, (76 * percent) / 10);
        }
        else
            editor.reset (processor.createEditorIfNeeded());
        window = std::make_unique<HostWindow> (*editor);
        // The display's pointer away from the editor, as while a user listens, or over its middle
        // with TAVORLINE_LOAD_POINTER_OVER=1 (which keeps JUCE's tooltip window watching it).
        const auto bounds = window->getScreenBounds();
        juce::Desktop::setMousePosition (std::getenv ("TAVORLINE_LOAD_POINTER_OVER") != nullptr
                                             ? bounds.getCentre()
                                             : juce::Point<int> (bounds.getRight() + 10, bounds.getBottom() + 10));
    }
    // The window mapped and painted, caches made, and the level history filled (300 ticks of 33 ms)
    // as it is in a session that has been playing for a while.
    runMessageLoop (percent > 0 ? warmUp : 1.0);

    const bool detail = std::getenv ("TAVORLINE_LOAD_DETAIL") != nullptr;
    const auto wallStart = juce::Time::getMillisecondCounterHiRes();
    const auto useStart = detail ? threadUse() : std::map<int, ThreadUse>();
    const auto [userStart, systemStart] = cpuSeconds();
    runMessageLoop (seconds);
    const auto [userEnd, systemEnd] = cpuSeconds();
    const auto useEnd = detail ? threadUse() : std::map<int, ThreadUse>();
    const auto wall = (juce::Time::getMillisecondCounterHiRes() - wallStart) / 1000.0;
    const auto cpu = (userEnd - userStart) + (systemEnd - systemStart);
    if (detail)
    {
        std::printf ("  (%d %%: user %.2f %%, system %.2f %%)\n", percent, 100.0 * (userEnd - userStart) / wall,
                     100.0 * (systemEnd - systemStart) / wall);
        const auto perSecond = (double) sysconf (_SC_CLK_TCK);
        for (const auto& [id, entry] : useEnd)
        {
            const auto before = useStart.find (id);
            const auto known = before != useStart.end();
            const auto used = entry.ticks - (known ? before->second.ticks : 0);
            const auto woken = entry.wakeUps - (known ? before->second.wakeUps : 0);
            if (used > 0)
                std::printf ("    thread %d%s (%s): %.2f %%, %.0f wake-ups a second\n", id, id == (int) getpid() ? " [message]" : "",
                             entry.name.c_str(), 100.0 * (double) used / perSecond / wall, (double) woken / wall);
        }
    }

    window.reset();
    editor.reset();
    runMessageLoop (0.2);
    return 100.0 * cpu / wall;
}

double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    const auto n = v.size();
    return n == 0 ? 0.0 : (n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]));
}
} // namespace

int main (int argc, char** argv)
{
    double seconds = 10.0, warmUp = 11.0;
    int rounds = 1;
    std::vector<int> scales { 100, 200 };
    for (int i = 1; i + 1 < argc; i += 2)
    {
        if (std::strcmp (argv[i], "--seconds") == 0)
            seconds = std::atof (argv[i + 1]);
        else if (std::strcmp (argv[i], "--warm-up") == 0)
            warmUp = std::max (1.0, std::atof (argv[i + 1]));
        else if (std::strcmp (argv[i], "--rounds") == 0)
            rounds = std::max (1, std::atoi (argv[i + 1]));
        else if (std::strcmp (argv[i], "--scale") == 0)
            scales = { juce::jlimit (75, 200, std::atoi (argv[i + 1])) };
    }
    if (std::getenv ("DISPLAY") == nullptr)
    {
        std::fprintf (stderr, "needs an X display: run it under xvfb-run -a -s \"-screen 0 2600x1700x24 -noreset\"\n");
        return 2;
    }
    auto manager = prepareDisplay();

    // A home of its own, so the run reads no user's presets or settings and writes none.
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("tavorline-load-bench", "", false);
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_DOCUMENTS_DIR", home.getChildFile ("Documents").getFullPathName().toRawUTF8(), 1);

    std::map<int, std::vector<double>> costs;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        TavorlineProcessor processor;
        const auto storedScale = processor.getUiScale();
        {
            // TAVORLINE_LOAD_IDLE=1: no audio at all, so only what an open editor costs by being open.
            std::optional<AudioThread> audio;
            if (std::getenv ("TAVORLINE_LOAD_IDLE") == nullptr)
                audio.emplace (processor);
            double before = measure (processor, 0, seconds, warmUp);
            std::printf ("no editor      %6.2f %% of one core\n", before);
            for (int round = 0; round < rounds; ++round)
            {
                for (const int percent : scales)
                {
                    const auto with = measure (processor, percent, seconds, warmUp);
                    const auto after = measure (processor, 0, seconds, warmUp);
                    const auto cost = with - 0.5 * (before + after);
                    costs[percent].push_back (cost);
                    std::printf ("editor at %3d%% %6.2f %% of one core (no editor %6.2f %%): editor costs %+6.2f %%\n",
                                 percent, with, after, cost);
                    std::fflush (stdout);
                    before = after;
                }
            }
        }
        processor.setUiScale (storedScale);
    }
    home.deleteRecursively();
    for (auto& [percent, values] : costs)
        std::printf ("editor at %3d%%: best %+6.2f %%, median %+6.2f %% of one core over %d runs of %.0f s\n", percent,
                     *std::min_element (values.begin(), values.end()), median (values), (int) values.size(), seconds);

    if (manager != nullptr)
    {
        manager->kill();
        manager->waitForProcessToFinish (5000);
    }
    return 0;
}
