#include "ui/look/SharedDefaultLook.h"

#include "ui/look/Fonts.h"

namespace tl::ui
{
namespace
{
struct SharedState
{
    int holders = 0;
    std::unique_ptr<TavorLook> look;
    juce::WeakReference<juce::LookAndFeel> previous;
};

SharedState& sharedState()
{
    static SharedState state;
    return state;
}

TavorLook& acquire()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    auto& state = sharedState();
    if (state.holders++ == 0)
    {
        state.previous = &juce::Desktop::getInstance().getDefaultLookAndFeel();
        state.look = std::make_unique<TavorLook>();
        juce::Desktop::getInstance().setDefaultLookAndFeel (state.look.get());
        // Fonts cached under the old default's typefaces would otherwise stay in use.
        juce::Typeface::clearTypefaceCache();
    }
    return *state.look;
}
} // namespace

SharedDefaultLook::SharedDefaultLook() : look (acquire()) {}

SharedDefaultLook::~SharedDefaultLook()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    auto& state = sharedState();
    if (--state.holders == 0)
    {
        // A null previous (it was deleted meanwhile) puts back JUCE's own default.
        juce::Desktop::getInstance().setDefaultLookAndFeel (state.previous.get());
        juce::Typeface::clearTypefaceCache();
        state.look.reset();
        state.previous = nullptr;
        // Every user of the embedded typefaces is an editor's, and the last has gone.
        releaseEmbeddedFonts();
    }
}

int SharedDefaultLook::holderCount() noexcept
{
    return sharedState().holders;
}
} // namespace tl::ui
