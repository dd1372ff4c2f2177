// The about box ("10000 About"): product name, version, build date, copyright
// years and a banner, with a button that opens the maker's home page and
// keeps the box open. UI thread only.
#pragma once
#include "toolkit/kyt_carbon_dialog.h"

#include <string>

class KytWindow;

class DialogAbout : public KytCarbonDialog {
public:
    // Loads the window and binds its controls; without the shared bundle it
    // stays uninitialised and reports nothing.
    explicit DialogAbout(KytWindow* owner);
    // Fills the box, shows control 10040 only with showOptional, and runs it.
    // False when uninitialised or when showing failed (reported).
    bool Show(bool showOptional);
    // 'GoWW': opens the home page, stays open.
    bool HandleCommand(UInt32 command, bool& close) override;

    // "major.minor.revision" of the build.
    static std::string VersionText();
    // The compiler's date of the build: "Mmm dd yyyy", the day padded with a space.
    static std::string BuildDateText();
    static const char* HomePage();
    static const char* CopyrightYears();

    KytWindow* GetOwner() const { return owner; }

private:
    KytWindow* owner;
    KytCarbonControl banner;
    KytCarbonControl product;
    KytCarbonControl copyright;
    KytCarbonControl versionLabel;
    KytCarbonControl homeLabel;
    KytCarbonControl version;
    KytCarbonControl dateLabel;
    KytCarbonControl buildDate;
    KytCarbonControl optional;
    bool initialised = false;
};
