/*
 * Builds one button per name and ties them to a parameter both ways: a click sets the parameter to
 * the chip's index, and the attachment calls showValue to light the matching chip.
 */
#include "ui/look/ChipGroup.h"

#include "ui/look/Accent.h"

#include <cmath>

namespace tl::ui
{
ChipGroup::ChipGroup (juce::RangedAudioParameter& param, const juce::StringArray& names, juce::Colour accent,
                      int columnsIn)
    : attachment (param, [this] (float v) { showValue (v); }, nullptr), columns (columnsIn)
{
    for (int i = 0; i < names.size(); ++i)
    {
        auto* chip = chips.add (std::make_unique<juce::TextButton> (names[i]));
        chip->setButtonText (names[i]);
        setAccent (*chip, accent);
        chip->setTooltip ("Character: " + names[i]);
        // Sends nothing when the chip is already the value.
        chip->onClick = [this, i] { attachment.setValueAsCompleteGesture ((float) i); };
        addAndMakeVisible (chip);
    }
    // Comes after the loop because it calls showValue, which needs the chips to exist.
    attachment.sendInitialUpdate();
}

ChipGroup::~ChipGroup() = default;

void ChipGroup::showValue (float value)
{
    selected = (int) std::nearbyint (value);
    for (int i = 0; i < chips.size(); ++i)
        chips.getUnchecked (i)->setToggleState (i == selected, juce::dontSendNotification);
}

void ChipGroup::resized()
{
    const auto n = chips.size();
    const auto perRow = juce::jmax (columns, 1);
    // Rounds up: 5 chips in 3 columns need 2 rows. At a width of 204 the first row's chips are
    // (204 - 12) / 3 = 64 wide, while the last row's two stretch to 99.
    const auto rows = (n + perRow - 1) / perRow;
    const auto rowH = (getHeight() - 6 * rows + 6) / juce::jmax (rows, 1);

    for (int r = 0; r < rows; ++r)
    {
        const auto k = juce::jmin (n - r * perRow, perRow);
        const auto chipW = (getWidth() - 6 * k + 6) / juce::jmax (k, 1);
        for (int j = 0; j < k; ++j)
            chips.getUnchecked (r * perRow + j)->setBounds (j * (chipW + 6), r * (rowH + 6), chipW, rowH);
    }
}
} // namespace tl::ui
