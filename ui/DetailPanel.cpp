/*
 * Placeholder component for a module page: it keeps a processor reference, and update ignores its
 * arguments.
 */
#include "DetailPanel.h"

#include "../engine/TavorlineProcessor.h"

namespace tl::ui
{

DetailPanel::DetailPanel (TavorlineProcessor& p, int pageType)
    : processor (p), type (pageType)
{
}

DetailPanel::~DetailPanel() = default;

void DetailPanel::update (const tl::Settings&, const MeterFrame&)
{
}

} // namespace tl::ui
