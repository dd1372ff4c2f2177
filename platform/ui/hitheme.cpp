// Theme text and brushes over pango and cairo, with a font set of our own.
#include "platform/ui/hitheme.h"

#include "platform/ui/core_graphics_internal.h"
#include "platform/ui/hitheme_internal.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <cstring>
#include <string>
#include <system_error>
#include <thread>

namespace {

// The theme fonts' files, found once through the system's fontconfig;
// rendering then uses a configuration that knows only these two.
struct ThemeFonts {
    // Copying the struct copies only the pointers, so all copies share the same pango and cairo
    // objects.
    PangoFontMap* map = nullptr;
    PangoContext* measure = nullptr;  // for measuring: no cairo target
    cairo_font_options_t* options = nullptr;
};

// Gives the path of one style of the family, or an empty string. Fontconfig answers with its
// nearest font when the family is absent, so the family name of the match is compared before its
// path is used.
std::string FindFontFile(const char* style)
{
    std::string file;
    FcPattern* want = FcPatternCreate();
    FcPatternAddString(want, FC_FAMILY, reinterpret_cast<const FcChar8*>("DejaVu Sans"));
    FcPatternAddString(want, FC_STYLE, reinterpret_cast<const FcChar8*>(style));
    // Fontconfig expects both substitution steps on a pattern before it is matched.
    FcConfigSubstitute(nullptr, want, FcMatchPattern);
    FcDefaultSubstitute(want);
    FcResult result;
    if (FcPattern* got = FcFontMatch(nullptr, want, &result)) {
        FcChar8* family = nullptr;
        FcChar8* path = nullptr;
        if (FcPatternGetString(got, FC_FAMILY, 0, &family) == FcResultMatch &&
            std::strcmp(reinterpret_cast<const char*>(family), "DejaVu Sans") == 0 &&
            FcPatternGetString(got, FC_FILE, 0, &path) == FcResultMatch)
            file = reinterpret_cast<const char*>(path);
        // The path belongs to the pattern, so it had to be copied into file before this.
        FcPatternDestroy(got);
    }
    FcPatternDestroy(want);
    return file;
}

ThemeFonts MakeFonts()
{
    ThemeFonts f;
    FcConfig* own = FcConfigCreate();
    for (const char* style : {"Book", "Bold", "Oblique", "Bold Oblique"}) {
        const std::string file = FindFontFile(style);
        // A style that was not found is skipped, and the set is made from the others.
        if (!file.empty())
            FcConfigAppFontAddFile(own, reinterpret_cast<const FcChar8*>(file.c_str()));
    }
    // The FreeType kind is asked for because only a fontconfig-based map accepts the configuration
    // set below.
    f.map = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    if (f.map && PANGO_IS_FC_FONT_MAP(f.map))
        pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(f.map), own);
    // The font map holds its own reference to the configuration, so ours can go.
    FcConfigDestroy(own);
    f.options = cairo_font_options_create();
    cairo_font_options_set_antialias(f.options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(f.options, CAIRO_HINT_STYLE_NONE);
    // Without metric hinting, advances stay fractional instead of being rounded to whole pixels.
    cairo_font_options_set_hint_metrics(f.options, CAIRO_HINT_METRICS_OFF);
    f.measure = pango_font_map_create_context(f.map);
    pango_cairo_context_set_font_options(f.measure, f.options);
    return f;
}

// The fonts made ahead (HIThemePrepareFonts) on a thread of their own; the
// UI thread takes them over when it first needs them. UI thread only.
struct AheadFonts {
    std::thread maker;
    ThemeFonts made;  // written by maker, read once it has been joined
    // Destroying a std::thread that is still joinable ends the process, so an unused maker is
    // joined here, for example when no text was ever drawn.
    ~AheadFonts()
    {
        if (maker.joinable())
            maker.join();
    }
};

AheadFonts& Ahead()
{
    static AheadFonts ahead;
    return ahead;
}

ThemeFonts& Fonts()
{
    // The initializer runs once, at the first need. A maker that is not joinable was never asked
    // for or could not start, and the fonts are then made on the calling thread.
    static ThemeFonts fonts = [] {
        AheadFonts& ahead = Ahead();
        if (!ahead.maker.joinable())
            return MakeFonts();
        // The join waits for the maker to finish and makes its write to made visible to this
        // thread.
        ahead.maker.join();
        return ahead.made;
    }();
    return fonts;
}

// A layout of the string in the info's font, wrapped at width (pixels) when
// width > 0; null for a bad string or font.
PangoLayout* MakeLayout(PangoContext* context, CFTypeRef string, CGFloat width, const HIThemeTextInfo* info)
{
    // The low byte is the font and the next byte the face bits: 0x0501 gives font 1 with face 5,
    // bold and underlined. A null info reads as 0 here and is refused below.
    const unsigned fontID = info ? info->fontID & 0xFF : 0, face = info ? (info->fontID >> 8) & 0xFF : 0;
    if (!string || !info || CFGetTypeID(string) != CFStringGetTypeID() || fontID > kThemeSmallEmphasizedSystemFont ||
        face > 7)
        return nullptr;
    std::string text;
    if (!CFStringCopyUtf8(static_cast<CFStringRef>(string), text))
        return nullptr;
    PangoLayout* layout = pango_layout_new(context);
    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, "DejaVu Sans");
    // An absolute size is in pixels, so the result does not depend on a screen resolution as
    // points would. Pango counts 1024 units to the pixel, so 11 becomes 11264.
    pango_font_description_set_absolute_size(font, kThemeFontPixelSize * PANGO_SCALE);
    // The emphasized font is bold already; adding the bold bit makes it no heavier.
    const bool bold = fontID == kThemeSmallEmphasizedSystemFont || (face & 1);
    pango_font_description_set_weight(font, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(font, (face & 2) ? PANGO_STYLE_OBLIQUE : PANGO_STYLE_NORMAL);
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    // Underline is not part of a font description, so it goes in as an attribute, which by default
    // covers the whole text. The list takes over the attribute and the layout keeps its own
    // reference to the list.
    if (face & 4) {
        PangoAttrList* attributes = pango_attr_list_new();
        pango_attr_list_insert(attributes, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
        pango_layout_set_attributes(layout, attributes);
        pango_attr_list_unref(attributes);
    }
    // With any other truncation setting no width is set, so lines are neither wrapped nor
    // shortened.
    if (width > 0 && info->truncationPosition == kHIThemeTextTruncationNone) {
        pango_layout_set_width(layout, int(width * PANGO_SCALE));
        // Breaks between words where possible, and inside a word that is wider than the line.
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    }
    pango_layout_set_text(layout, text.data(), int(text.size()));
    return layout;
}

}  // namespace

void HIThemePrepareFonts()
{
    AheadFonts& ahead = Ahead();
    static bool asked = false;
    if (asked)
        return;
    // Set before the attempt, so a failed start is not retried. A second start must not happen:
    // assigning to a thread that is still joinable ends the process.
    asked = true;
    try {
        ahead.maker = std::thread([&ahead] { ahead.made = MakeFonts(); });
    } catch (const std::system_error&) {
        // the first text makes them
    }
}

// Each call makes a new context, so fitting it to cr's transformation and target leaves the shared
// measuring context unchanged.
PangoContext* HIThemeCreatePangoContext(cairo_t* cr)
{
    ThemeFonts& fonts = Fonts();
    PangoContext* pc = pango_font_map_create_context(fonts.map);
    pango_cairo_context_set_font_options(pc, fonts.options);
    if (cr)
        pango_cairo_update_context(cr, pc);
    return pc;
}

OSStatus HIThemeGetTextDimensions(CFTypeRef string, CGFloat width, HIThemeTextInfo* info, CGFloat* outWidth,
                                  CGFloat* outHeight, CGFloat* outBaseline)
{
    PangoLayout* layout = MakeLayout(Fonts().measure, string, width, info);
    if (!layout)
        return paramErr;
    PangoRectangle logical;
    // The logical extents are used, not the ink, so spacing around the glyphs counts and a line of
    // spaces still has a height.
    pango_layout_get_extents(layout, nullptr, &logical);
    // Extents are in pango units: 13312 becomes 13.0 pixels.
    if (outWidth)
        *outWidth = CGFloat(logical.width) / PANGO_SCALE;
    if (outHeight)
        *outHeight = CGFloat(logical.height) / PANGO_SCALE;
    if (outBaseline)
        *outBaseline = -CGFloat(pango_layout_get_baseline(layout)) / PANGO_SCALE;
    g_object_unref(layout);
    return noErr;
}

// Only the box's origin and width are used. Nothing is clipped to its height, so long text runs on
// below it.
OSStatus HIThemeDrawTextBox(CFTypeRef string, const HIRect* bounds, HIThemeTextInfo* info, CGContextRef context,
                            HIThemeOrientation)
{
    if (!bounds || !context)
        return paramErr;
    ThemeFonts& fonts = Fonts();
    PangoContext* pc = pango_font_map_create_context(fonts.map);
    pango_cairo_context_set_font_options(pc, fonts.options);
    pango_cairo_update_context(context->cr, pc);
    PangoLayout* layout = MakeLayout(pc, string, bounds->size.width, info);
    if (!layout) {
        g_object_unref(pc);
        return paramErr;
    }
    cairo_t* cr = context->cr;
    // The save and restore keep the text colour from staying behind as the cairo source.
    cairo_save(cr);
    // The fill colour is kept in the context's own state, so it has to be made cairo's source
    // before drawing.
    const double* f = context->state.fill;
    cairo_set_source_rgba(cr, f[0], f[1], f[2], f[3]);
    cairo_move_to(cr, bounds->origin.x, bounds->origin.y);
    pango_cairo_show_layout(cr, layout);
    cairo_restore(cr);
    g_object_unref(layout);
    g_object_unref(pc);
    return noErr;
}

OSStatus HIThemeSetTextFill(ThemeTextColor color, void*, CGContextRef context, HIThemeOrientation)
{
    if (!context)
        return paramErr;
    // Black on the light theme backgrounds; inactive text a dark grey that
    // still reads on them.
    const double v = color == kThemeTextColorDialogInactive ? 0.35 : 0.0;
    CGContextSetRGBFillColor(context, v, v, v, 1);
    return noErr;
}

void HIThemeBrushColour(ThemeBrush brush, UInt8 rgb[3])
{
    UInt8 v = 255;
    if (brush == kThemeBrushToolbarBackground)
        v = 222;
    else if (brush == kThemeBrushDocumentWindowBackground)
        v = 236;
    rgb[0] = rgb[1] = rgb[2] = v;
}

OSStatus HIThemeSetFill(ThemeBrush brush, void*, CGContextRef context, HIThemeOrientation)
{
    if (!context)
        return paramErr;
    UInt8 rgb[3];
    HIThemeBrushColour(brush, rgb);
    // Bytes are scaled to the 0 to 1 range: 222 becomes about 0.87.
    CGContextSetRGBFillColor(context, rgb[0] / 255.0, rgb[1] / 255.0, rgb[2] / 255.0, 1.0);
    return noErr;
}

// A null bounds is refused with paramErr as well.
OSStatus HIViewDrawCGImage(CGContextRef context, const HIRect* bounds, CGImageRef image)
{
    if (!context || !bounds || !image)
        return paramErr;
    CGContextDrawImage(context, *bounds, image);
    return noErr;
}

// Fontconfig and pango keep their font caches for the life of the process;
// the leak checker of sanitizer builds is told so, and nothing else.
#if defined(__SANITIZE_ADDRESS__)
#define CORVANE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CORVANE_ASAN 1
#endif
#endif
#ifdef CORVANE_ASAN
// The leak checker looks this function up by its exact name, hence the C linkage. Each line of the
// string is one pattern, matched against the names in a leak's call stack.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\nleak:libpango-1.0.so\nleak:libpangoft2-1.0.so\nleak:libpangocairo-1.0.so\n";
}
#endif
