/*
 * Shows a modal box with the build's identity. The constructor loads the window and binds its
 * controls; Show then completes the window's texts, sets the banner and runs the box. The version,
 * years and home page come from build macros through static functions, while HandleCommand answers
 * the home page button during the modal run.
 */
#include "app/dialog_about_mac.h"

#include "framework/kyt_file_utils.h"
#include "framework/kyt_registry.h"
#include "framework/kyt_report.h"
#include "toolkit/kyt_surface.h"

// The build passes these; the defaults keep a stray compile working.
#ifndef CORV_VERSION_MAJOR
#define CORV_VERSION_MAJOR 0
#endif
#ifndef CORV_VERSION_MINOR
#define CORV_VERSION_MINOR 0
#endif
#ifndef CORV_VERSION_PATCH
#define CORV_VERSION_PATCH 0
#endif
#ifndef CORV_COPYRIGHT_YEARS
#define CORV_COPYRIGHT_YEARS "2024-2026"
#endif
#ifndef CORV_HOME_PAGE
#define CORV_HOME_PAGE "https://www.kytmark.example/"
#endif

namespace {
// Carbon finds a control by this signature together with its number, so both must match the NIB.
constexpr OSType kSignature = FourCC("KYTc");
constexpr const char* kProductName = "Corvane";
constexpr const char* kDialogName = "the about dialog";

// A text without "%s" comes back unchanged, so a title that is already completed stays as it is.
std::string ReplaceFirst(std::string text, const std::string& with)
{
    const size_t at = text.find("%s");
    if (at != std::string::npos)
        text.replace(at, 2, with);
    return text;
}
}  // namespace

DialogAbout::DialogAbout(KytWindow* owner) : owner(owner)
{
    FSRef bundle;
    if (!KytFindSharedBundle(&bundle))
        return;
    // initialised is set last, so an exception at any step leaves it false and Show then refuses
    // to run.
    try {
        LoadCommonDialog("10000 About");
        banner = KytCarbonControl(this, kSignature, 10010);
        product = KytCarbonControl(this, kSignature, 10020);
        copyright = KytCarbonControl(this, kSignature, 10021);
        versionLabel = KytCarbonControl(this, kSignature, 10030);
        homeLabel = KytCarbonControl(this, kSignature, 10032);
        version = KytCarbonControl(this, kSignature, 10033);
        dateLabel = KytCarbonControl(this, kSignature, 10034);
        buildDate = KytCarbonControl(this, kSignature, 10035);
        optional = KytCarbonControl(this, kSignature, 10040);
        initialised = true;
    } catch (...) {
        KytReportDialogFailure(__FILE__, __LINE__, kDialogName, KytDialogStage::kInitializing);
    }
}

std::string DialogAbout::VersionText()
{
    // The macros 1, 4 and 2 give "1.4.2"; with the defaults above the result is "0.0.0".
    return std::to_string(CORV_VERSION_MAJOR) + "." + std::to_string(CORV_VERSION_MINOR) + "." +
           std::to_string(CORV_VERSION_PATCH);
}

std::string DialogAbout::BuildDateText() { return __DATE__; }

const char* DialogAbout::HomePage() { return CORV_HOME_PAGE; }

const char* DialogAbout::CopyrightYears() { return CORV_COPYRIGHT_YEARS; }

bool DialogAbout::Show(bool showOptional)
{
    if (!initialised)
        return false;
    try {
        SetTitle(ReplaceFirst(GetTitle(), kProductName));
        product.SetStaticText(kProductName, false);
        copyright.SetStaticText(ReplaceFirst(copyright.GetStaticText(), CopyrightYears()), false);
        version.SetStaticText(VersionText(), false);
        buildDate.SetStaticText(BuildDateText(), false);
        optional.SetVisible(showOptional, false);

        std::string path;
        // The banner is optional: without a path or a loadable image the box still opens, with the
        // control as the NIB left it.
        if (KytRegistry::GetBitmapPath("about_banner", path)) {
            if (CGImageRef image = load_png_image(path.c_str())) {
                HIImageViewSetImage(banner.GetControl(), image);  // the view keeps its own reference
                CGImageRelease(image);
            }
        }
        RunModal();
        return true;
    } catch (...) {
        KytReportDialogFailure(__FILE__, __LINE__, kDialogName, KytDialogStage::kDisplaying);
        return false;
    }
}

bool DialogAbout::HandleCommand(UInt32 command, bool& close)
{
    if (command == FourCC("GoWW")) {
        // A failed launch is only logged, and close is false either way, so the box stays up.
        if (!KytLaunchUrl(HomePage()))
            KytLog(__FILE__, __LINE__, "the home page %s could not be opened\n", HomePage());
        close = false;
        return true;
    }
    return KytCarbonDialog::HandleCommand(command, close);
}
