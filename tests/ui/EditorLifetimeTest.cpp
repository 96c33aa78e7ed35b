// Editors opened side by side and reopened leave nothing behind.

#include "EditorFixture.h"

#include "ui/look/SharedDefaultLook.h"
#include "update/UpdateService.h"

namespace tl::test::ui
{
namespace
{

// What an open editor holds outside itself: desktop windows, the shared look and update
// service, the library's callback, pending messages.
struct Footprint
{
    int desktopComponents = juce::Desktop::getInstance().getNumComponents();
    int lookHolders = tl::ui::SharedDefaultLook::holderCount();
};

TEST (EditorLifetimeTest, TwoEditorsOfTwoProcessorsThenCloseAndReopenLeaveNothing)
{
    pump (50);
    const Footprint before;
    std::weak_ptr<tl::update::UpdateService> service;

    {
        TavorlineProcessor first, second;
        {
            std::unique_ptr<juce::AudioProcessorEditor> a (first.createEditor());
            std::unique_ptr<juce::AudioProcessorEditor> b (second.createEditor());
            UiWindow windowA (*a, 1.0f, true);
            UiWindow windowB (*b, 1.0f, true);
            auto* viewA = findAll<tl::ui::MainView> (*a).at (0);
            auto* viewB = findAll<tl::ui::MainView> (*b).at (0);
            service = viewA->updateService;
            EXPECT_EQ (viewA->updateService, viewB->updateService); // one service per process
            EXPECT_EQ (tl::ui::SharedDefaultLook::holderCount(), before.lookHolders + 2);
            EXPECT_TRUE ((bool) first.library.onChanged);
            EXPECT_TRUE ((bool) second.library.onChanged);

            // Both views run at once and step presets on their own processors.
            first.library.stepPreset (+1, 0);
            pump (100);
            EXPECT_EQ (viewA->presetNameButton.getButtonText(), first.library.currentName());
            EXPECT_EQ (viewB->presetNameButton.getButtonText(), "Start Here");
        }
        EXPECT_TRUE (service.expired());
        EXPECT_FALSE ((bool) first.library.onChanged);
        EXPECT_FALSE ((bool) second.library.onChanged);

        // A library change after the editor has gone reaches nothing: the library still steps
        // on its own, with no callback to call and no window left or made for it.
        const auto nameBefore = first.library.currentName();
        first.library.stepPreset (+1, 0);
        pump (50);
        EXPECT_NE (first.library.currentName(), nameBefore);
        EXPECT_FALSE ((bool) first.library.onChanged);
        EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), before.desktopComponents);
        EXPECT_EQ (second.library.currentName(), "Start Here");

        for (int round = 0; round < 2; ++round)
        {
            std::unique_ptr<juce::AudioProcessorEditor> again (first.createEditor());
            UiWindow window (*again, 1.0f, true);
            first.library.stepPreset (+1, 0); // its asynchronous refresh may outlive the editor
        }
        pump (50);
        EXPECT_TRUE (service.expired());
    }

    pump (50);
    const Footprint after;
    EXPECT_EQ (after.desktopComponents, before.desktopComponents);
    EXPECT_EQ (after.lookHolders, before.lookHolders);
}

} // namespace
} // namespace tl::test::ui
