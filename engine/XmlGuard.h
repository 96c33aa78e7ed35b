#pragma once

#include <juce_core/juce_core.h>

namespace tl
{

// Far deeper than any document of ours (they nest two levels).
constexpr int maxXmlDepth = 200;

// True when the text is safe to hand to juce::XmlDocument: it is read here the way JUCE's parser
// will read it (comments included), without recursion, and refused when JUCE would recurse
// deeper than maxDepth elements, loop for ever, expand a DTD or build a character that is not
// Unicode. Only what our own writers never produce is refused besides: processing instructions
// after the XML declaration, a DOCTYPE, entities other than the five named ones and character
// references, an attribute given twice in one element, and markup JUCE would take as an error. Text after the root element is not read
// (JUCE stops there too).
bool isSafeXmlText (const juce::String& text, int maxDepth = maxXmlDepth);

} // namespace tl
