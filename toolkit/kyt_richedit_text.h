// KytRicheditText: a read-only, scrollable view of styled text. Its name is
// the text, in a small subset of RTF: \par a line break, {\b ...} bold,
// {\i ...} italic, \\ \{ \} a literal backslash or brace. The view turns the
// subset into a complete RTF document, writes it to a temporary file and lets
// the platform's text view read it. UI thread only.
#pragma once
#include "toolkit/kyt_control.h"

#include <string>

class KytRicheditText : public KytControl {
public:
    KytRicheditText() = default;
    ~KytRicheditText() override;

    // The control (empty name, no sprite, maximum 127), then a read-only text
    // view inside a scroll view with a vertical bar standing in for it, then
    // the text. False only when the control cannot be made.
    bool Create(KytActiveRect* parent, const KytPoint* position, const KytSize* size, int id, const char* text);
    // Releases the text view, then the control's detach.
    void Detach() override;
    // Stores the name (at most 255 bytes) and shows the whole text.
    void SetName(const char* text) override;
    void SetValue(int) override {}
    int GetValue() const override { return 0; }
    int GetControlKind() const override { return 0; }

    // Shows the plain text under a bold title (no title: the text alone);
    // no character of either is taken as markup.
    static void SetTitledText(KytRicheditText* view, const char* title, const char* text);

    // The document a text is shown as: the fixed header, the converted text, "}".
    static std::string MakeDocument(const char* text);
    // The fixed header of every document.
    static const char* const kHeader;

    HIViewRef GetTextView() const { return textView; }

private:
    HIViewRef textView = nullptr;  // one reference; null when it could not be made
};
