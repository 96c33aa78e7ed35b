/*
 * Holds opaque ARGB constants in two groups: tones for text, lines and accents, then the surfaces
 * behind them. TavorLook, Knob and PowerButton read them and derive softer shades with withAlpha
 * or brighter. Being inline, each name is one object for the whole program.
 */
#pragma once

#include <juce_graphics/juce_graphics.h>

// The editor's named colours, shared by every view.
namespace tl::ui::Palette
{
// Text tones, from the brightest to the dimmest.
inline const juce::Colour text { 0xffe8ebf0 };
inline const juce::Colour textDim { 0xffa9b0bd };
inline const juce::Colour muted { 0xff8b93a1 };
inline const juce::Colour outline { 0xff2a303b };
inline const juce::Colour grid { 0xff262b35 };
inline const juce::Colour accent { 0xff5eead4 };
inline const juce::Colour green { 0xff34d399 };
inline const juce::Colour amber { 0xfff5c451 };
inline const juce::Colour red { 0xffff6b6b };
inline const juce::Colour pink { 0xffff7ab6 };
inline const juce::Colour violet { 0xffa78bfa };

// Surfaces.
inline const juce::Colour window { 0xff0c0e13 };
inline const juce::Colour control { 0xff0f1217 };
inline const juce::Colour popup { 0xff161a21 };
inline const juce::Colour panel { 0xff12151b };
inline const juce::Colour cardTop { 0xff151922 };
inline const juce::Colour cardBottom { 0xff0b0d12 };
inline const juce::Colour cardOutline { 0xff222731 };
} // namespace tl::ui::Palette
