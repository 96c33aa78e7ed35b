// The "more" menu's items, their ticks and greyed lines.

#include "EditorFixture.h"

namespace tl::test::ui
{
namespace
{

// A menu line as the accessibility layer reports it, because a popup's items can't be reached
// through its own classes. The text is the handler's title, and the other two fields are worked
// out from its role and its checked state.
struct MenuLine
{
    juce::String text;
    bool enabled;
    bool ticked;
};

// The lines of an open menu window, top to bottom (separators have no text and are left out).
std::vector<MenuLine> linesOf (juce::Component& menu)
{
    // A child with no handler or an empty title is skipped. The rest are sorted by their top edge,
    // so the result follows what the user sees and not the order in which the children were added.
    std::vector<juce::Component*> items;
    for (auto* child : menu.getChildren())
        if (auto* handler = child->getAccessibilityHandler(); handler != nullptr && handler->getTitle().isNotEmpty())
            items.push_back (child);
    std::sort (items.begin(), items.end(), [] (auto* a, auto* b) { return a->getY() < b->getY(); });

    std::vector<MenuLine> lines;
    for (auto* item : items)
    {
        auto* handler = item->getAccessibilityHandler();
        // Enabled is read from the role: a greyed line does not report itself as a menuItem. The
        // check of the version line below rests on this.
        lines.push_back ({ handler->getTitle(), handler->getRole() == juce::AccessibilityRole::menuItem,
                           handler->getCurrentState().isChecked() });
    }
    return lines;
}

class MainViewMenuTest : public EditorTest
{
protected:
    // Opens the menu and its "Window size" sub-menu; returns both windows' lines.
    std::pair<std::vector<MenuLine>, std::vector<MenuLine>> openMenus()
    {
        click (view->moreButton);
        EXPECT_TRUE (pumpUntil ([] { return findPopupMenu() != nullptr; }));
        // The menu window can be destroyed while messages are pumped, so it is held by a pointer
        // that turns null and is tested again before Escape is sent.
        juce::Component::SafePointer<juce::Component> menu (findPopupMenu());
        if (menu == nullptr)
            return {};
        const auto top = linesOf (*menu);

        // Down highlights the first item, "Window size", and Right opens its sub-menu. A new item
        // placed above it would break this walk.
        menu->getPeer()->handleKeyPress (juce::KeyPress::downKey, 0);
        menu->getPeer()->handleKeyPress (juce::KeyPress::rightKey, 0);
        std::vector<MenuLine> sizes;
        // The sub-menu is a desktop window of its own, not a child of the menu. It is told apart
        // from other windows by its first line, "75 %"; if none turns up, the sizes stay empty.
        pumpUntil ([&] {
            auto& desktop = juce::Desktop::getInstance();
            for (int i = 0; i < desktop.getNumComponents(); ++i)
                if (auto* c = desktop.getComponent (i); c != menu.getComponent() && c->isVisible() && ! linesOf (*c).empty())
                    if (linesOf (*c).front().text == "75 %")
                        sizes = linesOf (*c);
            return ! sizes.empty();
        });
        if (menu != nullptr)
            menu->getPeer()->handleKeyPress (juce::KeyPress::escapeKey, 0);
        pumpUntil ([] { return findPopupMenu() == nullptr; });
        pump (50);
        return { top, sizes };
    }

    // Keeps the order of the menu, so the expected arrays must be in that order too.
    static juce::StringArray tickedOf (const std::vector<MenuLine>& lines)
    {
        juce::StringArray ticked;
        for (auto& line : lines)
            if (line.ticked)
                ticked.add (line.text);
        return ticked;
    }
};

TEST_F (MainViewMenuTest, ItemsInOrderWithTheGreyedVersionLine)
{
    if (runningUnderWine())
        GTEST_SKIP() << "popup menus lose the focus under Wine";
    openEditor();
    const auto [top, sizes] = openMenus();

    juce::StringArray texts;
    for (auto& line : top)
        texts.add (line.text);
    juce::StringArray expected { "Window size", "Copy chain to clipboard", "Paste chain from clipboard",
                                 "Open presets folder", "Show the quick-start tip" };
    // The two update items exist only while the service is enabled, and they stand between the tip
    // and the version line.
    if (view->updateService->enabled)
        expected.addArray ({ juce::String::fromUTF8 ("Check for updates\xe2\x80\xa6"), "Check for updates automatically" });
    expected.add ("Tavorline 0.1.1");
    EXPECT_EQ (texts, expected);

    // One comparison checks both directions: the version line must be greyed and the other lines
    // must not be.
    for (auto& line : top)
        EXPECT_EQ (line.enabled, line.text != "Tavorline 0.1.1") << line.text;

    if (view->updateService->enabled)
        EXPECT_EQ (tickedOf (top), juce::StringArray ("Check for updates automatically")); // on when never set
    else
        EXPECT_TRUE (tickedOf (top).isEmpty());

    juce::StringArray sizeTexts;
    for (auto& line : sizes)
        sizeTexts.add (line.text);
    EXPECT_EQ (sizeTexts, juce::StringArray ({ "75 %", "100 %", "125 %", "150 %", "200 %" }));
}

TEST_F (MainViewMenuTest, TheWindowSizeWithinOnePercentIsTicked)
{
    if (runningUnderWine())
        GTEST_SKIP() << "popup menus lose the focus under Wine";
    // 0.755 is half a point from 75 %, so that line is ticked. 1.1 is ten points from 100 % and
    // fifteen from 125 %, so no line is.
    const std::pair<double, juce::StringArray> cases[] = {
        { 1.0, juce::StringArray ("100 %") },
        { 1.1, juce::StringArray() },
        { 0.755, juce::StringArray ("75 %") },
        { 2.0, juce::StringArray ("200 %") },
    };
    for (const auto& [stored, ticked] : cases)
    {
        SCOPED_TRACE (stored);
        // The scale is stored before the editor opens, and the editor is closed after each case,
        // so each one starts from its stored value.
        processor.setUiScale (stored);
        openEditor();
        EXPECT_EQ (tickedOf (openMenus().second), ticked);
        closeEditor();
    }
}

} // namespace
} // namespace tl::test::ui
