/*
 * Builds the interface's fonts from embedded faces and makes those faces JUCE's default.
 * TypefaceStore creates each face once; the getters fetch from it, and makeFont packs a face with
 * a name, height and flags into FontOptions, whose toFont gives the JUCE font. Fonts that carry
 * only a name take another path: JUCE asks the default look and feel, and VyrGlobalLNF answers
 * through typefaceForFont. That needs a live ScopedGlobalDefaultLook, since the first one installs
 * the look and the last one restores the former.
 */
#include "toolkit/widgets/Fonts.h"

#include <BinaryData.h>

#include <memory>

namespace vyrDSP::ui
{
    // Only the bold flag reaches the style name; other flags, italic for one, still read Regular
    // but stay in styleFlags.
    FontOptions::FontOptions (const juce::String& familyName, float h, int flags)
        : name (familyName)
        , style ((flags & juce::Font::bold) != 0 ? "Bold" : "Regular")
        , styleFlags (flags)
        , height (h)
    {
    }

    FontOptions FontOptions::withTypeface (juce::Typeface::Ptr face) const
    {
        auto copy = *this;

        // Name and style follow the face, so the options describe what is drawn. A null face
        // changes nothing.
        if (face != nullptr)
        {
            copy.typeface = face;
            copy.name = face->getName();
            copy.style = face->getStyle();
        }

        return copy;
    }

    FontOptions FontOptions::withFallbackEnabled (bool enabled) const
    {
        auto copy = *this;
        copy.fallback = enabled;
        return copy;
    }

    FontOptions FontOptions::withHeight (float newHeight) const
    {
        auto copy = *this;
        copy.height = newHeight;
        return copy;
    }

    juce::Font FontOptions::toFont() const
    {
        // A style flag set on a font drops its typeface, so the typeface alone decides the face.
        if (typeface != nullptr)
            return juce::Font (typeface).withHeight (height);

        return juce::Font (name, height, styleFlags);
    }
} // namespace vyrDSP::ui

namespace
{
    /*  The embedded faces live as long as the process uses JUCE. Holding them in a
        DeletedAtShutdown object releases them when the last plug-in instance shuts JUCE
        down, so the leak detector stays quiet; a later instance makes them again.
    */
    class TypefaceStore : public juce::DeletedAtShutdown
    {
    public:
        enum Face
        {
            medium,
            light,
            bold,
            jostBlack,
            numFaces
        };

        ~TypefaceStore() override { clearSingletonInstance(); }

        juce::Typeface::Ptr get (Face face)
        {
            // Held through the creation too, so that two threads asking at once do not both create
            // the face.
            const juce::ScopedLock sl (lock);

            if (! made[face])
            {
                // Set even if creation fails: a face that came back null stays null instead of
                // being created again at each request.
                made[face] = true;
                faces[face] = create (face);
            }

            return faces[face];
        }

        JUCE_DECLARE_SINGLETON (TypefaceStore, false)

    private:
        static juce::Typeface::Ptr create (Face face)
        {
            switch (face)
            {
                case medium:
                    return juce::Typeface::createSystemTypefaceFor (BinaryData::MontserratMedium_ttf,
                                                                    (size_t) BinaryData::MontserratMedium_ttfSize);
                case light:
                    return juce::Typeface::createSystemTypefaceFor (BinaryData::MontserratLight_ttf,
                                                                    (size_t) BinaryData::MontserratLight_ttfSize);
                case bold:
                    return juce::Typeface::createSystemTypefaceFor (BinaryData::MontserratBold_ttf,
                                                                    (size_t) BinaryData::MontserratBold_ttfSize);
                case jostBlack:
                    return juce::Typeface::createSystemTypefaceFor (BinaryData::JostBlack_ttf,
                                                                    (size_t) BinaryData::JostBlack_ttfSize);
                case numFaces:
                    break;
            }

            return {};
        }

        juce::CriticalSection lock;
        juce::Typeface::Ptr faces[numFaces];
        bool made[numFaces] {};
    };

    JUCE_IMPLEMENT_SINGLETON (TypefaceStore)

    juce::Typeface::Ptr faceFromStore (TypefaceStore::Face face)
    {
        if (auto* store = TypefaceStore::getInstance())
            return store->get (face);

        return {};
    }

    const juce::String& montserratFamily()
    {
        static const juce::String name ("Montserrat");
        return name;
    }

    const juce::String& montserratLightFamily()
    {
        static const juce::String name ("Montserrat Light");
        return name;
    }

    const juce::String& jostFamily()
    {
        static const juce::String name ("Jost");
        return name;
    }

    // True when text holds word as a whole word: bounded by non-alphanumerics or the ends.
    bool containsWholeWordIgnoringCase (const juce::String& text, const juce::String& word)
    {
        // Collects a run of letters and digits and compares it at each separator. Bold Italic
        // matches Bold at the space; SemiBold is one run and does not.
        juce::String current;

        auto isWordChar = [] (juce::juce_wchar c) { return juce::CharacterFunctions::isLetterOrDigit (c); };

        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        {
            const auto c = *p;

            if (isWordChar (c))
            {
                current += juce::String::charToString (c);
                continue;
            }

            if (current.equalsIgnoreCase (word))
                return true;

            current.clear();
        }

        // The last word has no separator after it, so it is compared here.
        return current.equalsIgnoreCase (word);
    }

    vyrDSP::ui::FontOptions makeFont (const juce::String& family, int styleFlags, float height,
                                      juce::Typeface::Ptr face, bool fallback)
    {
        preloadTypefaces();

        vyrDSP::ui::FontOptions options (family, height, styleFlags);

        // Without a face the options keep the family name and flags, and the look and feel picks a
        // face by those.
        if (face != nullptr)
            options = options.withTypeface (face);

        return options.withFallbackEnabled (fallback);
    }
} // namespace

juce::Typeface::Ptr getMontserratMediumTypeface()
{
    return faceFromStore (TypefaceStore::medium);
}

juce::Typeface::Ptr getMontserratLightTypeface()
{
    return faceFromStore (TypefaceStore::light);
}

juce::Typeface::Ptr getMontserratBoldTypeface()
{
    return faceFromStore (TypefaceStore::bold);
}

juce::Typeface::Ptr getJostBlackTypeface()
{
    return faceFromStore (TypefaceStore::jostBlack);
}

// Makes the faces exist before one is needed; after the first call these are only lookups in the
// store.
void preloadTypefaces()
{
    getMontserratMediumTypeface();
    getMontserratLightTypeface();
    getMontserratBoldTypeface();
    getJostBlackTypeface();
}

juce::Typeface::Ptr typefaceForFont (const juce::Font& font)
{
    preloadTypefaces();

    const auto name = font.getTypefaceName().toLowerCase();

    // Light is tested before bold, so a light family stays light even with a bold style. The style
    // is matched as a whole word, so SemiBold gets the medium face.
    if (name.contains ("montserrat"))
    {
        if (name.contains ("light"))
            return getMontserratLightTypeface();

        if (containsWholeWordIgnoringCase (font.getTypefaceStyle(), "Bold"))
            return getMontserratBoldTypeface();

        return getMontserratMediumTypeface();
    }

    if (name.contains ("jost"))
        return getJostBlackTypeface();

    // Any other family gets the medium face too, so the look never searches for a system font by
    // name.
    return getMontserratMediumTypeface();
}

juce::Typeface::Ptr VyrGlobalLNF::getTypefaceForFont (const juce::Font& font)
{
    if (auto face = typefaceForFont (font))
        return face;

    return getMontserratMediumTypeface();
}

namespace
{
    // users counts the live ScopedGlobalDefaultLook objects. previous is a weak reference because
    // its owner may delete that look in the meantime.
    struct DefaultLookShare
    {
        int users = 0;
        std::unique_ptr<VyrGlobalLNF> look;
        juce::WeakReference<juce::LookAndFeel> previous;
    };

    // Guarded by the message manager's lock; never freed, so it outlives every editor.
    DefaultLookShare& defaultLookShare()
    {
        static auto* share = new DefaultLookShare();
        return *share;
    }

    std::unique_ptr<juce::MessageManagerLock> lockUnlessMessageThread()
    {
        // The caller keeps the result until its scope ends; null means that this thread needs no
        // lock or that there is no message manager.
        auto* mm = juce::MessageManager::getInstanceWithoutCreating();

        if (mm != nullptr && ! mm->currentThreadHasLockedMessageManager())
            return std::make_unique<juce::MessageManagerLock>();

        return {};
    }

    void installDefaultLook (juce::LookAndFeel* look)
    {
        juce::LookAndFeel::setDefaultLookAndFeel (look);

        // Fonts already resolved under the old default resolve again under the new one.
        juce::Typeface::clearTypefaceCache();
    }
} // namespace

ScopedGlobalDefaultLook::ScopedGlobalDefaultLook()
{
    const auto lock = lockUnlessMessageThread();
    auto& share = defaultLookShare();

    // Only the first user, who finds 0, installs the look; later ones just add to the count.
    if (share.users++ > 0)
        return;

    // Read before the new look goes in, or it would record that one.
    share.previous = &juce::LookAndFeel::getDefaultLookAndFeel();
    share.look = std::make_unique<VyrGlobalLNF>();
    installDefaultLook (share.look.get());
}

ScopedGlobalDefaultLook::~ScopedGlobalDefaultLook()
{
    const auto lock = lockUnlessMessageThread();
    auto& share = defaultLookShare();

    if (--share.users > 0)
        return;

    // The default changes before the look is deleted, so it never points to a freed object. If the
    // former look has died, previous gives null and JUCE goes back to its built-in look.
    installDefaultLook (share.previous.get());
    share.previous = nullptr;
    share.look.reset();
}

// The three fonts of free height switch fallback off, the three fixed ones below switch it on. The
// plain flag beside the medium face matters only if the face is missing.
vyrDSP::ui::FontOptions montserratFont (float height)
{
    return makeFont (montserratFamily(), juce::Font::plain, height, getMontserratMediumTypeface(), false);
}

vyrDSP::ui::FontOptions montserratBoldFont (float height)
{
    return makeFont (montserratFamily(), juce::Font::bold, height, getMontserratBoldTypeface(), false);
}

vyrDSP::ui::FontOptions jostFont (float height)
{
    return makeFont (jostFamily(), juce::Font::plain, height, getJostBlackTypeface(), false);
}

vyrDSP::ui::FontOptions montserratFont17()
{
    return makeFont (montserratFamily(), juce::Font::plain, 17.0f, getMontserratMediumTypeface(), true);
}

vyrDSP::ui::FontOptions montserratLightFont16()
{
    // The family name itself says Light, since typefaceForFont tells light from medium by the name
    // and not by the style.
    return makeFont (montserratLightFamily(), juce::Font::plain, 16.0f, getMontserratLightTypeface(), true);
}

vyrDSP::ui::FontOptions montserratBoldFont18()
{
    return makeFont (montserratFamily(), juce::Font::bold, 18.0f, getMontserratBoldTypeface(), true);
}
