#pragma once

#include "ui/look/TavorLook.h"

namespace tl::ui
{
// Keeps one TavorLook as JUCE's default look and feel while any holder exists. JUCE 7 resolves
// typefaces and draws alert windows, popup menus and its own file dialog through the default look,
// so each editor holds one of these: the look is shared by the whole process (not owned by the first
// editor, which may close before the others) and the previous default comes back when the last
// holder goes. A component given getLook() with setLookAndFeel must drop it before its holder goes.
// Message thread, or a thread holding the message manager's lock (JUCE's Linux VST3 wrapper makes
// and deletes editors on the host's thread that way).
class SharedDefaultLook
{
public:
    SharedDefaultLook();
    ~SharedDefaultLook();

    TavorLook& getLook() const noexcept { return look; }

    // How many holders exist now (for tests).
    static int holderCount() noexcept;

private:
    TavorLook& look;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SharedDefaultLook)
};
} // namespace tl::ui
