// What the main view draws itself, and its "more" menu.

#include "MainView.h"

#include "ModuleTables.h"
#include "look/Drawing.h"
#include "look/Fonts.h"
#include "look/Palette.h"
#include "../engine/TavorlineProcessor.h"
#include "../platform/Platform.h"

namespace tl::ui
{

// Works in a 100-unit square, scaled to the shorter side of the area and centred in it. Four
// strands start on the left at heights 20, 40, 60 and 80 and meet at (70, 50), from where one line
// runs on to the right. At 34 px a unit is 0.34 px, so strands are 2.38 px wide; the minimum
// widths keep smaller marks visible.
void drawLogoMark (juce::Graphics& g, juce::Rectangle<float> area)
{
    const float s = juce::jmin (area.getWidth(), area.getHeight()) / 100.0f;
    const float x0 = area.getCentreX() - 50.0f * s;
    const float y0 = area.getCentreY() - 50.0f * s;

    const juce::Colour strands[4] = { Palette::accent, Palette::amber, Palette::violet, Palette::pink };
    const juce::PathStrokeType strandStroke (juce::jmax (7.0f * s, 1.6f), juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    for (int i = 0; i < 4; ++i)
    {
        const float k = 20.0f * (float) (i + 1);
        juce::Path strand;
        strand.startNewSubPath (x0 + 8.0f * s, y0 + k * s);
        strand.cubicTo (x0 + 36.0f * s, y0 + k * s, x0 + 46.0f * s, y0 + 50.0f * s, x0 + 70.0f * s, y0 + 50.0f * s);
        g.setColour (strands[i]);
        g.strokePath (strand, strandStroke);
    }

    // Drawn last, so that its round cap covers the point where the strands meet.
    juce::Path line;
    line.startNewSubPath (x0 + 70.0f * s, y0 + 50.0f * s);
    line.lineTo (x0 + 92.0f * s, y0 + 50.0f * s);
    g.setColour (Palette::text);
    g.strokePath (line, juce::PathStrokeType (juce::jmax (10.0f * s, 2.2f), juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

// Replaces the whole button drawing: the look still supplies the background, but the button text
// is never drawn.
void MainView::MoreButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    auto& lf = getLookAndFeel();
    lf.drawButtonBackground (g, *this, findColour (juce::TextButton::buttonColourId), highlighted, down);
    const auto colour = isEnabled() ? Palette::textDim : Palette::muted.withAlpha ((juce::uint8) 0x66);
    drawEllipsisDots (g, getLocalBounds().toFloat(), colour, 3.0f);
}

namespace
{
// The heading is centred in the top 34 px of the panel, or in less if the panel is lower; sizes
// are clamped so a small area can't give negative ones.
void drawHeading (juce::Graphics& g, const char* text, juce::Rectangle<int> area)
{
    g.setFont (uiFont (11.0f, true));
    g.setColour (Palette::muted);
    g.drawText (text, area.getX() + 14, area.getY(), juce::jmax (0, area.getWidth() - 28), juce::jmin (juce::jmax (0, area.getHeight()), 34),
                juce::Justification::centredLeft, true);
}

// Values below the floor show as "--". The floors used lie 1 dB above the starting values, so -70
// LUFS shows dashes while exactly -69 shows as a number.
juce::String readout (float value, float floor)
{
    return value < floor ? juce::String ("--") : juce::String ((double) value, 1);
}
} // namespace

void MainView::paintStaticParts (juce::Graphics& g) const
{
    // A radial gradient centred above the top edge; it reaches the window colour about 1003 px
    // from there.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff1a1f2bu), 360.0f, -100.0f, Palette::window, 720.0f, 836.0f, true));
    g.fillAll();

    drawLogoMark (g, { 16.0f, 24.0f, 34.0f, 34.0f });
    g.setFont (displayFont (22.0f));
    g.setColour (Palette::text);
    g.drawText ("Tavorline", 58, 16, 140, 48, juce::Justification::centredLeft, true);

    drawPanel (g, inputArea, 16.0f);
    drawHeading (g, "INPUT", inputArea);

    const auto meter = inputMeter.getBounds();
    // On the meter's 60 dB scale, -18 dB lies 30 % below the top, where LevelMeter draws its zone
    // line. With the meter at y = 112 and 120 px high that is y = 148, the boundary between the
    // two labels.
    const int mark = meter.getY() + (int) (0.3 * meter.getHeight());
    const int markX = meter.getRight() + 8;
    const int markWidth = inputArea.getRight() - meter.getRight() - 14;
    g.setFont (uiFont (11.0f, false));
    g.setColour (Palette::muted);
    g.drawText ("-18", markX, mark - 6, markWidth, 12, juce::Justification::topLeft, false);
    g.setColour (Palette::green);
    g.drawText ("target", markX, mark + 6, markWidth, 12, juce::Justification::topLeft, false);

    drawPanel (g, outputArea, 16.0f);
    drawHeading (g, "OUTPUT", outputArea);

    // Labels are cut into rows exactly as paint and refreshReadouts cut the values; change all
    // three together or values drift from their labels.
    auto rows = outputReadoutArea();
    const char* const labels[3] = { "Ceiling", "LUFS-S", "Peak" };
    g.setFont (uiFont (11.0f, false));
    g.setColour (Palette::muted);
    for (const auto* label : labels)
        g.drawText (label, rows.removeFromTop (juce::jmin (22, rows.getHeight())), juce::Justification::centredLeft, true);
}

void MainView::paint (juce::Graphics& g)
{
    // What never changes (the radial background, the logo, the INPUT and OUTPUT panels and their
    // labels) costs more than everything else a tick repaints, so it is drawn once per pixel scale
    // and then copied.
    const float pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (background.isNull() || backgroundScale != pixelScale)
    {
        backgroundScale = pixelScale;
        background = juce::Image (juce::Image::RGB, juce::jmax (1, juce::roundToInt (designWidth * pixelScale)),
                                  juce::jmax (1, juce::roundToInt (designHeight * pixelScale)), false);
        juce::Graphics bg (background);
        bg.addTransform (juce::AffineTransform::scale (pixelScale));
        paintStaticParts (bg);
    }
    {
        juce::Graphics::ScopedSaveState state (g);
        // The level history and the module cards paint opaque cards over all but their rounded
        // corners, and they repaint on most ticks: don't draw the background under them.
        const auto leaveOut = [&g] (const juce::Component& c, int corner) {
            if (! c.isVisible())
                return;
            const auto card = c.getBounds().reduced (1);
            g.excludeClipRegion (card.reduced (corner, 0));
            g.excludeClipRegion (card.reduced (0, corner));
        };
        leaveOut (history, 12);
        for (const auto& card : cards)
            leaveOut (*card, 16);
        g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
        // Only the part of the image under the clip: JUCE prepares the whole area of an image it
        // draws, cut down to the clip row by row, however little of it shows.
        const auto area = (g.getClipBounds().toFloat() * pixelScale).getSmallestIntegerContainer().getIntersection (background.getBounds());
        if (! area.isEmpty())
            g.drawImageTransformed (background.getClippedImage (area),
                                    juce::AffineTransform::translation ((float) area.getX(), (float) area.getY()).scaled (1.0f / pixelScale));
    }

    g.setFont (uiFont (11.0f, false));
    if (autoText.isNotEmpty())
    {
        g.setColour (Palette::accent);
        g.drawText (autoText, autoLevelArea(), juce::Justification::centred, true);
    }

    auto rows = outputReadoutArea();
    g.setFont (uiFont (12.0f, true));
    g.setColour (Palette::text);
    for (const auto& value : readoutTexts)
        g.drawText (value, rows.removeFromTop (juce::jmin (22, rows.getHeight())), juce::Justification::centredRight, true);
}

// Taken from the laid-out controls, so it is valid only after resized. Painting and repainting
// both use it and therefore agree.
juce::Rectangle<int> MainView::autoLevelArea() const
{
    return { inputArea.getX() + 14, monoToggle.getBottom() + 8, juce::jmax (0, inputArea.getWidth() - 28), 16 };
}

// Three rows of 22 px, starting 8 px below the limiter button.
juce::Rectangle<int> MainView::outputReadoutArea() const
{
    return { outputArea.getX() + 14, limiterToggle.getBottom() + 8, juce::jmax (0, outputArea.getWidth() - 28), 66 };
}

// Compares the formatted texts, not the numbers, so a change that rounds to the same decimal
// causes no repaint.
void MainView::refreshReadouts()
{
    const auto settings = processor.getSettings();

    juce::String newAuto;
    // The plus sign appears only for values that round to at least 0.1: 2.34 gives "Auto +2.3" and
    // 0.04 gives "Auto 0.0". With auto-level off the text stays empty, and the comparison below
    // then clears the old readout.
    if (settings.in_autolevel)
        newAuto << "Auto " << (autoLevelDb > 0.05f ? "+" : "") << juce::String ((double) autoLevelDb, 1);
    if (newAuto != autoText)
    {
        autoText = newAuto;
        repaint (autoLevelArea());
    }

    const juce::String values[3] = {
        settings.fin_lim_on ? juce::String ((double) settings.fin_lim_ceil, 1) + " dBTP" : juce::String ("Off"),
        readout (shortTermLufs, -69.0f),
        readout (peakHoldDb, -99.0f),
    };
    auto rows = outputReadoutArea();
    for (int i = 0; i < 3; ++i)
    {
        const auto row = rows.removeFromTop (juce::jmin (22, rows.getHeight()));
        if (values[i] != readoutTexts[i])
        {
            readoutTexts[i] = values[i];
            repaint (row);
        }
    }
}

void MainView::showMenu()
{
    // An item chosen just before the editor closes is carried out on a later message-loop turn.
    const juce::Component::SafePointer<MainView> safe (this);
    const auto whileOpen = [safe] (std::function<void (MainView&)> action) {
        return [safe, action] {
            if (auto* view = safe.getComponent())
                action (*view);
        };
    };

    juce::PopupMenu sizes;
    const double current = processor.getUiScale() * 100.0;
    for (int percent : { 75, 100, 125, 150, 200 })
        sizes.addItem (juce::String (percent) + " %", true, std::abs (current - percent) < 1.0, whileOpen ([percent] (MainView& view) {
            if (view.onScaleChosen)
                view.onScaleChosen (percent / 100.0);
        }));

    juce::PopupMenu menu;
    menu.addSubMenu ("Window size", sizes);
    menu.addSeparator();
    menu.addItem ("Copy chain to clipboard", whileOpen ([] (MainView& view) {
        juce::SystemClipboard::copyTextToClipboard (view.processor.library.exportChainText());
    }));
    menu.addItem ("Paste chain from clipboard", whileOpen ([] (MainView& view) { view.pasteChain(); }));
    menu.addItem ("Open presets folder", [] {
        const auto folder = presetsFolder();
        if (folder == juce::File())
            return;
        folder.createDirectory(); // a failure shows as the folder not being there
        if (folder.isDirectory())
            platform::openFolder (folder);
    });
    menu.addSeparator();
    menu.addItem ("Show the quick-start tip", whileOpen ([] (MainView& view) {
        view.showCoach = true;
        view.selectTab (0);
        view.repaint();
    }));

    if (updateService->enabled)
    {
        menu.addSeparator();
        menu.addItem (juce::String::fromUTF8 ("Check for updates\xe2\x80\xa6"), whileOpen ([] (MainView& view) {
            view.updateService->checkNow();
            view.showUpdatePanel();
        }));
        const bool autoCheck = updateService->settingsFile != nullptr && updateService->isAutoCheck();
        menu.addItem ("Check for updates automatically", true, autoCheck, whileOpen ([autoCheck] (MainView& view) {
            view.updateService->setAutoCheck (! autoCheck);
        }));
    }

    menu.addItem ("Tavorline " + tl::update::UpdateService::currentVersion(), false, false, nullptr);

    moreMenu.show (menu, juce::PopupMenu::Options().withTargetComponent (&moreButton));
}

void MainView::pasteChain()
{
    if (processor.library.importChainText (juce::SystemClipboard::getTextFromClipboard(), processor.getLockMask()))
        return;

    pasteMessage.show (juce::MessageBoxIconType::InfoIcon, "Paste chain",
                       "The clipboard doesn't hold a Tavorline chain. Use \"Copy chain to clipboard\" first.", this);
}

void MainView::showUpdatePanel()
{
    // Anchored at the pill's left edge, 10 px below it: (190, 62) in the current layout.
    updatePanel.open ({ updatePill.getX(), updatePill.getBottom() + 10 });
}

} // namespace tl::ui
