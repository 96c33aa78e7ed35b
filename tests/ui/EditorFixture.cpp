/*
 * Finds JUCE popup menus and alert windows among the desktop's components and works the menus with
 * key presses sent to their window peers. chooseMenuItem() opens a menu through the caller's
 * function and hands over to tryMenu(), which waits for it, sends the keys and reports whether it
 * lasted to the end. A menu that vanished is opened again, up to three attempts in all. Nothing is
 * remembered between calls: each search walks the desktop afresh.
 */
#include "EditorFixture.h"

#if JUCE_WINDOWS
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #include <windows.h>
#endif

namespace tl::test::ui
{

namespace
{
// A menu is recognised by its direct children: one with the accessibility role of a menu item is
// enough.
bool hasMenuItems (juce::Component& c)
{
    for (auto* child : c.getChildren())
        if (auto* handler = child->getAccessibilityHandler())
            if (handler->getRole() == juce::AccessibilityRole::menuItem)
                return true;
    return false;
}

// An open sub-menu is a desktop window of its own, so it adds a second entry. tryMenu() relies on
// that count.
std::vector<juce::Component*> popupMenus()
{
    std::vector<juce::Component*> menus;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i); c != nullptr && c->isVisible() && hasMenuItems (*c))
            menus.push_back (c);
    return menus;
}

void press (juce::Component& window, int keyCode)
{
    if (auto* peer = window.getPeer())
        peer->handleKeyPress (keyCode, 0);
}
} // namespace

bool runningUnderWine()
{
#if JUCE_WINDOWS
    const auto ntdll = GetModuleHandleW (L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress (ntdll, "wine_get_version") != nullptr;
#else
    return false;
#endif
}

juce::Component* findPopupMenu()
{
    auto menus = popupMenus();
    return menus.empty() ? nullptr : menus.front();
}

juce::AlertWindow* findAlertWindow()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)))
            return alert;
    return nullptr;
}

namespace
{
enum class MenuResult { chosen, vanished };

// The menu closes itself when the X server briefly moves the focus away from our windows, so every
// key press checks that the menu is still there.
MenuResult tryMenu (int downs, int subDowns)
{
    if (! pumpUntil ([] { return findPopupMenu() != nullptr; }))
        return MenuResult::vanished;
    pump (50);

    // Becomes null when the menu is deleted, which can happen during any pump. A plain pointer
    // would dangle.
    juce::Component::SafePointer<juce::Component> menu (findPopupMenu());
    const auto pressKey = [&menu] (int key) {
        if (menu == nullptr)
            return false;
        press (*menu, key);
        return true;
    };

    for (int i = 0; i < downs; ++i)
        if (! pressKey (juce::KeyPress::downKey))
            return MenuResult::vanished;

    if (subDowns >= 0)
    {
        // Waiting for the second menu keeps the next Down presses from moving the parent's
        // highlight.
        if (! pressKey (juce::KeyPress::rightKey) || ! pumpUntil ([] { return popupMenus().size() == 2; }))
            return MenuResult::vanished;
        pump (50);
        // The sub-menu is modal now: keys sent to any of our windows reach it.
        for (int i = 0; i < subDowns; ++i)
            if (! pressKey (juce::KeyPress::downKey))
                return MenuResult::vanished;
    }

    if (! pressKey (juce::KeyPress::returnKey))
        return MenuResult::vanished;
    pumpUntil ([] { return findPopupMenu() == nullptr; });
    pump (100); // the chosen item's action is delivered after the menu has gone
    return MenuResult::chosen;
}
} // namespace

bool chooseMenuItem (const std::function<void()>& openMenu, int downs, int subDowns)
{
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        openMenu();
        // Once Return was sent there is no further attempt, even if the menu is still open, since
        // the action could then run twice.
        if (tryMenu (downs, subDowns) == MenuResult::chosen)
            return findPopupMenu() == nullptr;
        // The old menu must be gone, or the next attempt could send its keys to it.
        pumpUntil ([] { return findPopupMenu() == nullptr; });
        pump (100);
    }
    return false;
}

} // namespace tl::test::ui
