#include "OwnedPopups.h"

namespace tl::ui
{

void OwnedMenu::show (juce::PopupMenu& menu, const juce::PopupMenu::Options& options)
{
    close();
    // JUCE makes the new menu window the topmost modal component before it returns.
    auto* before = juce::Component::getCurrentlyModalComponent();
    menu.showMenuAsync (options);
    auto* shown = juce::Component::getCurrentlyModalComponent();
    window = shown != before ? shown : nullptr;
}

void OwnedMenu::close()
{
    auto* menuWindow = window.getComponent();
    window = nullptr;
    if (menuWindow == nullptr)
        return;

    // Escape dismisses the whole menu: its sub-menu windows are deleted and it hides itself.
    menuWindow->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    // It is deleted later; until then it must not hold a look and feel that may go first.
    menuWindow->setLookAndFeel (nullptr);
}

void OwnedMessageBox::show (juce::MessageBoxIconType icon, const juce::String& title,
                            const juce::String& message, juce::Component* associatedComponent)
{
    close();
    auto& lookAndFeel = associatedComponent != nullptr ? associatedComponent->getLookAndFeel()
                                                       : juce::LookAndFeel::getDefaultLookAndFeel();
    box.reset (lookAndFeel.createAlertWindow (title, message, TRANS ("OK"), {}, {}, icon, 1, associatedComponent));

    // The box is deleted here when its button closes it. The callback also comes after the owner
    // has deleted the box itself, and then does nothing: the box being there means its owner is.
    juce::Component::SafePointer<juce::AlertWindow> shown (box.get());
    box->enterModalState (true, juce::ModalCallbackFunction::create ([this, shown] (int) {
                              if (shown != nullptr && shown.getComponent() == box.get())
                                  box.reset();
                          }),
                          false);
}

} // namespace tl::ui
