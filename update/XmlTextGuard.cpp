/*
 * Scans XML text in one pass without recursion, tracking how deeply its tags nest. Each tag is
 * read to its closing ">" and then moves the depth up, down or not at all. Tag names are not
 * compared, so "<a></b>" passes.
 */
#include "XmlTextGuard.h"

namespace tl::update
{

bool isGuardedXmlText (const juce::String& text, int maxDepth)
{
    auto p = text.getCharPointer().findEndOfWhitespace();

    // Skipped up front because the loop refuses every "<?".
    if (juce::CharacterFunctions::compareUpTo (p, juce::CharPointer_ASCII ("<?xml"), 5) == 0)
    {
        const auto end = juce::CharacterFunctions::find (p, juce::CharPointer_ASCII ("?>"));

        if (end.isEmpty())
            return false;

        p = end + 2;
    }

    int depth = 0;

    while (! p.isEmpty())
    {
        if (*p != '<')
        {
            ++p;
            continue;
        }

        ++p;
        const auto first = *p;

        if (first == '!' || first == '?')
            return false;

        const bool closing = first == '/';
        juce::juce_wchar quote = 0, previous = 0;

        // To the end of the tag, skipping quoted attribute values.
        for (; ! p.isEmpty(); ++p)
        {
            const auto c = *p;

            if (quote != 0)
            {
                if (c == quote)
                    quote = 0;
            }
            else if (c == '"' || c == '\'')
            {
                quote = c;
            }
            else if (c == '<')
            {
                return false;
            }
            else if (c == '>')
            {
                break;
            }

            // In <a b="/"> this ends as the quote, not the slash, so the tag still counts as
            // opening.
            previous = c;
        }

        // The text ended inside a tag or an open quote.
        if (p.isEmpty())
            return false;

        ++p;

        if (closing)
            --depth;
        else if (previous != '/')
            ++depth;

        // Checked after each tag, since "</a><a>" would otherwise end at a balanced 0.
        if (depth < 0 || depth > maxDepth)
            return false;
    }

    return depth == 0;
}

} // namespace tl::update
