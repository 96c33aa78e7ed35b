#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace tl::test
{
// An X display for editor windows (Linux): JUCE 7's X11 windows need a window manager, so openbox
// is started when the display has none (null when one runs or there is no display), and the window
// manager atoms JUCE looks up once are made first.
std::unique_ptr<juce::ChildProcess> startWindowManager();
void internWindowManagerAtoms();
} // namespace tl::test
