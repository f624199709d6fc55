#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vyrDSP::ui
{
    /*  What a text needs to be drawn in one of the embedded faces: family, style, height,
        typeface and whether missing characters may come from other fonts. JUCE 7 has no
        such type; this one turns into a juce::Font carrying the embedded typeface. JUCE 7
        has no per-font fallback either, so that flag is kept as data only.
    */
    class FontOptions
    {
    public:
        FontOptions() = default;
        FontOptions (const juce::String& familyName, float height, int styleFlags);

        // Takes name and style from the typeface too; a null typeface changes nothing.
        [[nodiscard]] FontOptions withTypeface (juce::Typeface::Ptr face) const;
        [[nodiscard]] FontOptions withFallbackEnabled (bool enabled) const;
        [[nodiscard]] FontOptions withHeight (float newHeight) const;

        const juce::String& getName() const noexcept { return name; }
        const juce::String& getStyle() const noexcept { return style; }
        int getStyleFlags() const noexcept { return styleFlags; }
        float getHeight() const noexcept { return height; }
        juce::Typeface::Ptr getTypeface() const noexcept { return typeface; }
        bool getFallback() const noexcept { return fallback; }

        juce::Font toFont() const;
        operator juce::Font() const { return toFont(); }

    private:
        juce::String name, style { "Regular" };
        int styleFlags = juce::Font::plain;
        float height = 14.0f;
        juce::Typeface::Ptr typeface;
        bool fallback = true;
    };
} // namespace vyrDSP::ui

// The four embedded faces, made once per process (null when the platform rejects the data).
juce::Typeface::Ptr getMontserratMediumTypeface();
juce::Typeface::Ptr getMontserratLightTypeface();
juce::Typeface::Ptr getMontserratBoldTypeface();
juce::Typeface::Ptr getJostBlackTypeface();

// Makes all four faces now, so that later lookups only hand out references.
void preloadTypefaces();

// Maps any font to one of the embedded faces: "light" in the name picks Light, the whole
// word "Bold" in the style picks Bold, "jost" picks Jost Black, everything else Medium.
juce::Typeface::Ptr typefaceForFont (const juce::Font& font);

// Base look of the plug-in: every font a JUCE component asks for is set in an embedded face.
class VyrGlobalLNF : public juce::LookAndFeel_V4
{
public:
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;
};

/*  While at least one of these lives, a VyrGlobalLNF is JUCE's default look, so a text
    drawn without a look or a font of its own (a plain label, a menu's notice) is set in an
    embedded face as well. Counted across every editor of the process: the last one to go
    gives back the look that was the default before. Takes the message manager's lock when
    made or destroyed off the message thread.
*/
class ScopedGlobalDefaultLook
{
public:
    ScopedGlobalDefaultLook();
    ~ScopedGlobalDefaultLook();

private:
    JUCE_DECLARE_NON_COPYABLE (ScopedGlobalDefaultLook)
};

// The fonts the plug-in's own code draws with.
vyrDSP::ui::FontOptions montserratFont (float height);
vyrDSP::ui::FontOptions montserratBoldFont (float height);
vyrDSP::ui::FontOptions jostFont (float height);
vyrDSP::ui::FontOptions montserratFont17();
vyrDSP::ui::FontOptions montserratLightFont16();
vyrDSP::ui::FontOptions montserratBoldFont18();
