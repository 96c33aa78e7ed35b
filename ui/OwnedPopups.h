#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tl::ui
{

// A popup menu that closes with its owner. JUCE 7 keeps a menu open after its target component
// has been deleted, and PopupMenu::dismissAllActiveMenus would also close the menus of every other
// editor in the process, so this keeps its own menu's window and closes only that one. Item
// functions still need a weak reference of their own: an item chosen just before the close is
// carried out on a later message-loop turn. Message thread only.
class OwnedMenu
{
public:
    OwnedMenu() = default;
    ~OwnedMenu() { close(); }

    // Shows the menu asynchronously; a menu shown earlier through this one is closed first.
    void show (juce::PopupMenu& menu, const juce::PopupMenu::Options& options);

    // Closes the menu and its sub-menus at once, choosing nothing; the menu window lets go of its
    // look and feel now, though JUCE deletes it only on the next message-loop turn.
    void close();

    bool isOpen() const { return window != nullptr && window->isVisible(); }

private:
    juce::Component::SafePointer<juce::Component> window;

    JUCE_DECLARE_NON_COPYABLE (OwnedMenu)
};

// A message box with one "OK" button that closes with its owner: one shown with
// AlertWindow::showMessageBoxAsync stays open after its associated component has gone and keeps a
// raw pointer to it. (JUCE 8's ScopedMessageBox does this; 7.0.5 has none.) Message thread only.
class OwnedMessageBox
{
public:
    OwnedMessageBox() = default;
    ~OwnedMessageBox() { close(); }

    // Shows the box, drawn and placed like showMessageBoxAsync's; an earlier one is closed first.
    void show (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message,
               juce::Component* associatedComponent);

    void close() { box.reset(); }

    juce::AlertWindow* get() const noexcept { return box.get(); }

private:
    std::unique_ptr<juce::AlertWindow> box;

    JUCE_DECLARE_NON_COPYABLE (OwnedMessageBox)
};

} // namespace tl::ui
