#pragma once

#include <juce_core/juce_core.h>

#if ! JUCE_WINDOWS
 #include <atomic>
 #include <thread>

 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>

namespace tl::test
{

// A FIFO at path that nobody writes to. Opening it for reading without O_NONBLOCK waits for a
// writer; so that such a reader makes its test fail instead of hang, the FIFO, after graceMs,
// opens itself for writing whenever a reader waits in its open, which lets that open return
// (the reader then sees an empty file). wasReleased tells whether a reader ever had to be let go.
class UnwrittenFifo
{
public:
    explicit UnwrittenFifo (const juce::File& fifoPath, int graceMs = 2000) : path (fifoPath)
    {
        made = mkfifo (path.getFullPathName().toRawUTF8(), 0600) == 0;
        if (made)
            releaser = std::thread ([this, graceMs] { releaseWaitingReaders (graceMs); });
    }

    ~UnwrittenFifo()
    {
        stop = true;
        if (releaser.joinable())
            releaser.join();
        // Only the FIFO itself: a writer may have put a regular file in its place.
        struct stat info {};
        if (lstat (path.getFullPathName().toRawUTF8(), &info) == 0 && S_ISFIFO (info.st_mode))
            unlink (path.getFullPathName().toRawUTF8());
    }

    bool wasMade() const noexcept { return made; }
    bool wasReleased() const noexcept { return released; }

private:
    void releaseWaitingReaders (int graceMs)
    {
        const auto start = juce::Time::getMillisecondCounter();
        while (! stop && juce::Time::getMillisecondCounter() - start < (juce::uint32) graceMs)
            juce::Thread::sleep (10);

        while (! stop)
        {
            // Succeeds only while some reader has the FIFO open (or waits to).
            const int fd = open (path.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0)
            {
                released = true;
                close (fd);
            }
            juce::Thread::sleep (20);
        }
    }

    const juce::File path;
    bool made = false;
    std::atomic<bool> stop { false }, released { false };
    std::thread releaser;

    JUCE_DECLARE_NON_COPYABLE (UnwrittenFifo)
};

} // namespace tl::test
#endif
