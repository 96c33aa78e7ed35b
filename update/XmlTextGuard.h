#pragma once

#include <juce_core/juce_core.h>

namespace tl::update
{

// Text for juce::XmlDocument only after this check: JUCE's parser recurses per nesting level
// and expands entities a DOCTYPE declares, so a hostile file could hang or crash it. Accepts
// plain element documents (one XML declaration at the start, elements, attributes, text and
// character references) nested at most maxDepth deep; refuses DOCTYPE, entity declarations,
// comments, CDATA and processing instructions.
bool isGuardedXmlText (const juce::String& text, int maxDepth = 32);

} // namespace tl::update
