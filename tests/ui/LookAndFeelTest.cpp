/*
 * Checks the palette, the fonts and the knob, button and panel look-and-feels by painting into
 * images and sampling pixels. Knobs are built through the Knob fixture with a green accent, so
 * greenRingPixels can tell whether a value arc is drawn and on which side of the centre. Button
 * and panel cases either render a configured component or call a look-and-feel's draw methods
 * directly on a Graphics over the grey background. Expected colours are composited with over, and
 * distance and countNear compare them within small tolerances.
 */
#include "UiTestSupport.h"
#include "ui/QBButton.h"
#include "ui/QBKnob.h"
#include "ui/ZQRFonts.h"
#include "ui/ZQRLookAndFeel.h"
#include "ui/ZQRPalette.h"

using namespace uitest;

namespace
{
const auto* const juceEnvironment = ::testing::AddGlobalTestEnvironment (new JuceEnvironment);

// Pure green accent set on every knob and button here, so isGreen can pick out accent-drawn
// pixels.
const juce::Colour kGreen { 0xff00ff00 };

// Loose thresholds let the antialiased edges of accent drawing still count as green.
bool isGreen (juce::Colour c) { return c.getGreen() > 150 && c.getRed() < 110 && c.getBlue() < 110; }

// Accent-green pixels in the ring where the track and value arc run (the pointer dot, also
// in the accent colour, sits well inside the face).
int greenRingPixels (const juce::Image& image, float cx, float cy, float inner, float outer, int side = 0)
{
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            // Distance is taken from each pixel's centre, so a 120 px knob centred at 60,60 is
            // measured symmetrically.
            const auto d = std::hypot ((float) x + 0.5f - cx, (float) y + 0.5f - cy);
            // side +1 keeps only pixels more than 6 px right of the centre line, -1 only those
            // more than 6 px left, and 0 keeps all.
            const bool sideOk = side == 0 || ((float) x + 0.5f - cx) * (float) side > 6.0f;   // past the round end cap
            n += (d >= inner && d <= outer && sideOk && isGreen (image.getPixelAt (x, y))) ? 1 : 0;
        }
    return n;
}

struct Knob
{
    // With a unit range the value is the knob position itself; the accent is stored in the
    // slider's properties as an int ARGB, and bipolar is set only when asked.
    explicit Knob (double value, bool bipolar = false, bool enabled = true)
    {
        QBKnobLookAndFeel::configureSlider (slider);
        slider.setRange (0.0, 1.0);
        slider.setValue (value, juce::dontSendNotification);
        slider.getProperties().set (qb::kAccentColour, (int) kGreen.getARGB());
        if (bipolar)
            slider.getProperties().set (qb::kBipolar, true);
        slider.setEnabled (enabled);
        slider.setBounds (0, 0, 120, 120);
        slider.setLookAndFeel (&lookAndFeel);
    }
    // Detaches the look-and-feel before the members are destroyed, so the slider holds no pointer
    // to it.
    ~Knob() { slider.setLookAndFeel (nullptr); }

    // Declared before slider, so it is built first and destroyed last.
    QBKnobLookAndFeel lookAndFeel;
    juce::Slider slider;
};
} // namespace

TEST (Palette, BusColourClampsToTheTable)
{
    struct Case { int bus; juce::uint32 argb; };
    // Buses below 0 get the first entry, and buses of 15 and above all get entry 15.
    const Case cases[] = { { -1, 0xfff275a0 }, { 0, 0xfff275a0 }, { 7, 0xff27c27c }, { 15, 0xffe37ac8 }, { 16, 0xffe37ac8 }, { 1000, 0xffe37ac8 } };
    for (const auto& c : cases)
        EXPECT_EQ (zqrui::busColour (c.bus).getARGB(), c.argb) << c.bus;

    // kCreamDim has the alpha that cream has at 66% opacity.
    EXPECT_EQ (zqrui::kCreamDim.getAlpha(), juce::Colour (zqrui::kCream).withAlpha (0.66f).getAlpha());
}

TEST (KnobLook, GrainTextureIsAFaintSquareTile)
{
    const auto& grain = qb::grainTexture();
    ASSERT_EQ (grain.getWidth(), 96);
    ASSERT_EQ (grain.getHeight(), 96);
    // Each call returns the same reference, so the tile is made once and kept.
    EXPECT_EQ (&grain, &qb::grainTexture()) << "built once";

    int maxAlpha = 0, faint = 0;
    double sum = 0;
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 96; ++x)
        {
            const auto p = grain.getPixelAt (x, y);
            maxAlpha = juce::jmax (maxAlpha, (int) p.getAlpha());
            faint += p.getAlpha() < 35 ? 1 : 0;
            sum += p.getAlpha();
            // Every stronger grain pixel must be close to one fixed colour; only faint ones may
            // differ.
            if (p.getAlpha() >= 48)
                EXPECT_LE (distance (p, juce::Colour (0xff2a2118)), 6) << x << "," << y;
        }

    // Peak alpha must lie in 60..69, and mean alpha within 3 of 70 / 3, about 23.
    EXPECT_LE (maxAlpha, 69);
    EXPECT_GE (maxAlpha, 60);
    EXPECT_NEAR (sum / (96 * 96), 70.0 / 3.0, 3.0);
    // 96 x 96 x 6 / 10 = 5529 in integer arithmetic, so over 60% of pixels must have alpha below
    // 35.
    EXPECT_GT (faint, 96 * 96 * 6 / 10) << "most pixels are faint";
}

TEST (KnobLook, ValueArcFollowsPositionAndPolarity)
{
    struct Case { const char* name; double value; bool bipolar; bool arc; int side; };
    const Case cases[] = {
        { "knob_min",          0.0,  false, false, 0 },
        { "knob_three_quarter", 0.75, false, true,  0 },
        { "knob_bipolar_mid",  0.5,  true,  false, 0 },
        { "knob_bipolar_right", 0.75, true,  true,  +1 },
        { "knob_bipolar_left", 0.25, true,  true,  -1 },
    };

    for (const auto& c : cases)
    {
        Knob knob (c.value, c.bipolar);
        const auto image = render (knob.slider);
        save (image, c.name);

        // Radii 50..59 span the ring where the track and arc run; more than 30 green pixels there
        // means an arc is drawn.
        const auto arcPixels = greenRingPixels (image, 60.0f, 60.0f, 50.0f, 59.0f);
        EXPECT_EQ (arcPixels > 30, c.arc) << c.name << " " << arcPixels;
        // For an off-centre bipolar value the opposite side must hold no green at all, so the arc
        // runs from the middle one way only.
        if (c.side != 0)
            EXPECT_EQ (greenRingPixels (image, 60.0f, 60.0f, 50.0f, 59.0f, -c.side), 0) << c.name;
    }
}

TEST (KnobLook, DisabledKnobDrawsAt45PercentAndLeavesOpacityAlone)
{
    // Both knobs are at 0.6, so only the enabled state differs.
    Knob enabled (0.6), disabled (0.6, false, false);
    const auto a = render (enabled.slider), b = render (disabled.slider);
    save (b, "knob_disabled");

    for (auto [x, y] : { std::pair (80, 80), std::pair (60, 4), std::pair (100, 35), std::pair (40, 75) })
        EXPECT_LE (distance (b.getPixelAt (x, y), over (a.getPixelAt (x, y), 0.45f, kBackground)), 3) << x << "," << y;

    juce::Image image (juce::Image::ARGB, 130, 130, true);
    juce::Graphics g (image);
    g.fillAll (kBackground);
    // Drawn straight into an image so the Graphics state left after the call can be checked: the
    // red square painted next must come out fully red, so the 45% opacity must not outlast
    // drawRotarySlider.
    disabled.lookAndFeel.drawRotarySlider (g, 0, 0, 120, 120, 0.6f, -2.6f, 2.6f, disabled.slider);
    g.setColour (juce::Colours::red);
    g.fillRect (122, 122, 8, 8);
    EXPECT_EQ (image.getPixelAt (125, 125), juce::Colours::red);
}

TEST (ButtonLook, CreamButtonFaceFollowsToggleStateAndDims)
{
    QBButtonLookAndFeel lookAndFeel;
    const auto cream = juce::Colour (0xffe3d6bd);

    struct Case { const char* name; bool toggles, on, enabled; juce::Colour face; };
    const Case cases[] = {
        { "cream_off",          false, false, true,  cream },
        { "cream_toggled_on",   true,  true,  true,  kGreen },
        { "cream_toggled_off",  true,  false, true,  cream },
        { "cream_disabled",     false, false, false, over (cream, 0.5f, kBackground) },
    };

    for (const auto& c : cases)
    {
        juce::TextButton button ("go");
        QBButtonLookAndFeel::configureButton (button);
        button.setClickingTogglesState (c.toggles);
        button.setToggleState (c.on, juce::dontSendNotification);
        button.setEnabled (c.enabled);
        button.getProperties().set (qb::kAccentColour, (int) kGreen.getARGB());
        button.setBounds (0, 0, 120, 40);
        button.setLookAndFeel (&lookAndFeel);
        const auto image = render (button);
        save (image, c.name);
        button.setLookAndFeel (nullptr);

        // Pixel 9,20 lies inside the face at the left, clear of the centred label.
        EXPECT_LE (distance (image.getPixelAt (9, 20), c.face), 3) << c.name;
    }

    // "down" from the mouse does not override a toggling button's state.
    juce::TextButton toggling ("x");
    toggling.setClickingTogglesState (true);
    toggling.getProperties().set (qb::kAccentColour, (int) kGreen.getARGB());
    toggling.setBounds (0, 0, 120, 40);
    juce::Image image (juce::Image::ARGB, 130, 50, true);
    juce::Graphics g (image);
    g.fillAll (kBackground);
    // The last argument draws the button as pressed, yet with its toggle off the face stays cream
    // rather than accent.
    lookAndFeel.drawButtonBackground (g, toggling, {}, false, true);
    EXPECT_LE (distance (image.getPixelAt (9, 20), cream), 3);
}

TEST (ButtonLook, DisabledCreamButtonLeavesOpacityAlone)
{
    QBButtonLookAndFeel lookAndFeel;
    juce::TextButton button ("go");
    button.setEnabled (false);
    button.setBounds (0, 0, 120, 40);

    juce::Image image (juce::Image::ARGB, 130, 50, true);
    juce::Graphics g (image);
    g.fillAll (kBackground);
    // Both draw calls go straight to g, so the red square afterwards shows that neither leaves
    // reduced opacity behind.
    lookAndFeel.drawButtonBackground (g, button, {}, false, false);
    lookAndFeel.drawButtonText (g, button, false, false);
    g.setColour (juce::Colours::red);
    g.fillRect (122, 42, 8, 8);
    EXPECT_EQ (image.getPixelAt (125, 45), juce::Colours::red);
}

TEST (ButtonLook, CreamButtonTextIsUpperCaseMonospaced)
{
    QBButtonLookAndFeel lookAndFeel;
    juce::TextButton button ("auto");
    // Height is 0.34 of the button height, kept within 9..16: 28 x 0.34 = 9.52, 10 x 0.34 = 3.4
    // rises to 9, and 100 x 0.34 = 34 falls to 16.
    EXPECT_FLOAT_EQ (lookAndFeel.getTextButtonFont (button, 28).getHeight(), 9.52f);
    EXPECT_FLOAT_EQ (lookAndFeel.getTextButtonFont (button, 10).getHeight(), 9.0f);
    EXPECT_FLOAT_EQ (lookAndFeel.getTextButtonFont (button, 100).getHeight(), 16.0f);

    button.setBounds (0, 0, 160, 48);
    button.setLookAndFeel (&lookAndFeel);
    const auto image = render (button);
    save (image, "cream_text");
    button.setLookAndFeel (nullptr);
    // The text colour must show in the middle of the button, so the label really is drawn.
    EXPECT_GT (countNear (image, { 30, 10, 100, 28 }, juce::Colour (0xff2a2118), 30), 20) << "text must render";
}

TEST (PanelLook, ButtonShadowOnlyWhileOffAndTextColourFollowsToggle)
{
    ZQRLookAndFeel lookAndFeel;
    const juce::Colour blue (0xff0000ff);

    for (bool on : { false, true })
    {
        juce::TextButton button ("MMM");
        button.setColour (juce::TextButton::textColourOnId, kGreen);
        button.setColour (juce::TextButton::textColourOffId, blue);
        button.setToggleState (on, juce::dontSendNotification);
        button.setBounds (0, 0, 200, 60);

        juce::Image image (juce::Image::ARGB, 210, 70, true);
        juce::Graphics g (image);
        g.fillAll (kBackground);
        // The image is larger than the 200 x 60 button, so a shadow past its right edge can be
        // seen.
        lookAndFeel.drawButtonBackground (g, button, juce::Colour (0xffe6e0d0), false, false);
        lookAndFeel.drawButtonText (g, button, false, false);
        save (image, on ? "panel_button_on" : "panel_button_off");

        const auto shadow = over (zqrui::kInk, 0.5f, kBackground);
        // Column 200 is just past the button's right edge: a half-opacity ink shadow when off,
        // bare background when on.
        EXPECT_LE (distance (image.getPixelAt (200, 40), on ? kBackground : shadow), 3) << on;

        const auto greenText = countNear (image, button.getLocalBounds(), kGreen, 60);
        const auto blueText = countNear (image, button.getLocalBounds(), blue, 60);
        // The label uses only the text colour for the current toggle state.
        EXPECT_EQ (greenText > 20, on);
        EXPECT_EQ (blueText > 20, ! on);
    }
}

TEST (PanelLook, RotaryCapColourFollowsProperty)
{
    struct Case { const char* name; int cap; bool set; juce::Colour highlight; };
    const Case cases[] = {
        { "cap_default", 0, false, zqrui::kBrassHi }, { "cap_brass", 0, true, zqrui::kBrassHi },
        { "cap_pink", 1, true, zqrui::kPinkHi },      { "cap_teal", 2, true, zqrui::kTealHi },
        { "cap_minus_one", -1, true, zqrui::kTealHi },
    };

    ZQRLookAndFeel lookAndFeel;
    for (const auto& c : cases)
    {
        juce::Slider slider (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
        slider.setRange (0.0, 1.0);
        slider.setValue (0.0, juce::dontSendNotification);
        if (c.set)
            slider.getProperties().set (zqrui::kCap, c.cap);
        slider.setBounds (0, 0, 120, 120);
        slider.setLookAndFeel (&lookAndFeel);
        const auto image = render (slider);
        save (image, c.name);
        slider.setLookAndFeel (nullptr);

        // The cap's highlight sits 0.36 cap radii above the centre.
        EXPECT_LE (distance (image.getPixelAt (60, 44), c.highlight), 12) << c.name;
    }
}

TEST (Fonts, ResolveToInstalledFacesIncludingSlantedOnes)
{
    for (const auto& font : { zqrui::sansFont (20.0f), zqrui::monoFont (20.0f, juce::Font::bold) })
    {
        const auto typeface = font.getTypefacePtr();
        ASSERT_NE (typeface, nullptr);
        // Each font must resolve to a face whose name the system lists.
        EXPECT_TRUE (juce::Font::findAllTypefaceNames().contains (typeface->getName())) << typeface->getName();

        juce::Image image (juce::Image::ARGB, 120, 40, true);
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        g.setFont (font);
        g.drawText ("Wg", image.getBounds(), juce::Justification::centred, false);
        // Drawing a sample must put more than 20 white pixels on the clear image, so the face has
        // usable glyphs.
        EXPECT_GT (countNear (image, image.getBounds(), juce::Colours::white, 10), 20) << typeface->getName();
    }

    // Bold plus italic must give a face whose style name shows both a slant and bold.
    const auto slanted = zqrui::sansFont (20.0f, juce::Font::bold | juce::Font::italic).getTypefacePtr()->getStyle();
    EXPECT_TRUE (slanted.containsIgnoreCase ("Oblique") || slanted.containsIgnoreCase ("Italic")) << slanted;
    EXPECT_TRUE (slanted.containsIgnoreCase ("Bold")) << slanted;
}
