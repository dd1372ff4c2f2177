// Text-drawn controls.
#include "toolkit/kyt_text_controls.h"

#include "toolkit/kyt_control_keys.h"
#include "toolkit/kyt_sprite.h"
#include "toolkit/kyt_surface.h"
#include "toolkit/kyt_window.h"
#include "platform/ui/hitheme.h"

#include <algorithm>
#include <string>

namespace {

// One character of UTF-8 text from pos; a byte that starts no valid sequence
// counts as one character of its own (code point 0xFFFD).
char32_t NextCharacter(const std::string& s, size_t& pos)
{
    // Reading through unsigned char keeps bytes above 0x7F positive. As a signed char 0xC3 would
    // be -61 and fail the range tests below.
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char b0 = byte(pos);
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    // The lead byte gives the sequence length. Continuation bytes (0x80 to 0xBF) and 0xC0 and
    // 0xC1, which could only start overlong forms, get 0.
    const int length = b0 >= 0xF0 && b0 < 0xF5 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC2 && b0 < 0xE0 ? 2 : 0;
    // A sequence cut off by the end of the text is caught here, before a byte past the end is
    // read. pos still moves on by one, so the caller's loop ends.
    if (length == 0 || pos + length > s.size()) {
        ++pos;
        return 0xFFFD;
    }
    // The mask drops the length bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07
    // for four. C3 A9 gives 0x03, then 0x03 << 6 | 0x29 = 0xE9.
    char32_t c = b0 & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        if ((byte(pos + i) & 0xC0) != 0x80) {
            // Steps over the lead byte alone, so the byte that broke the sequence is read again as
            // a start of its own: C3 41 gives 0xFFFD, then 'A'.
            ++pos;
            return 0xFFFD;
        }
        c = c << 6 | (byte(pos + i) & 0x3F);
    }
    pos += length;
    return c;
}

// Returns a copy the caller owns and frees through DeleteAlphabet. A null sprite and a sprite that
// is no alphabet both give null, because the cast fails for either.
KytSpriteAlphabet* CopyAlphabet(KytSprite* sprite)
{
    const auto* source = dynamic_cast<const KytSpriteAlphabet*>(sprite);
    if (!source)
        return nullptr;
    auto* copy = new KytSpriteAlphabet;
    copy->CopyFrom(*source);
    return copy;
}

// Takes the pointer by reference so that the owner's member becomes null. Detach and the
// destructor can then both call it without a double delete.
void DeleteAlphabet(KytSpriteAlphabet*& alphabet)
{
    if (alphabet) {
        alphabet->Clear();
        delete alphabet;
        alphabet = nullptr;
    }
}

}  // namespace

// ---- KytStaticText

bool KytStaticText::Create(KytActiveRect* newParent, const KytPoint* pos, const KytSize* sz, int newId,
                           const char* text)
{
    return KytControl::Create(newParent, pos, sz, newId, text, nullptr, 127);
}

bool KytStaticText::Draw(const KytRectangle& update)
{
    // The background goes first, or it would cover the text.
    KytActiveRect::Draw(update);
    if (!surface)
        return true;
    // The theme's text colour, not whatever fill the background left.
    CGContextRef c = surface->GetContext();
    // The fill colour is set inside a saved graphics state, so it does not leak into later drawing
    // in the same context. Without a context the text is still handed to the surface.
    if (c) {
        CGContextSaveGState(c);
        HIThemeSetTextFill(kThemeTextColorDialogActive, nullptr, c, kHIThemeOrientationNormal);
    }
    surface->DrawText(update, GetName());
    if (c)
        CGContextRestoreGState(c);
    return true;
}

bool KytStaticText::OnLeftMouseDown(const KytPoint& point, int mods)
{
    SetFocus();
    if (!parent)
        return false;
    // The point is relative to this view and the parent expects its own coordinates, so the view's
    // position is added: (3, 4) in a caption at (10, 20) becomes (13, 24).
    return parent->OnLeftMouseDown(KytPoint(point.x + position.x, point.y + position.y), mods);
}

// ---- KytText

KytText::~KytText() { DeleteAlphabet(alphabet); }

bool KytText::Create(KytActiveRect* newParent, const KytPoint* pos, int length, KytSprite* alphabetSprite,
                     const char* const* newLabels, int newLabelCount, bool isVertical, const char* text,
                     int spacing, int newId)
{
    letterSpacing = spacing;
    labels = newLabels;
    labelCount = newLabelCount;
    if (isVertical && alphabetSprite)
        return false;  // a bitmap font runs horizontally only
    const KytSize none(0, 0);
    // The view starts with an empty size because the theme font's height is measured through a
    // draw context on the view itself. The real size follows in SetSize.
    const bool created = KytControl::Create(newParent, pos, &none, newId, text, nullptr, 127);
    if (!created)
        return false;
    vertical = isVertical;
    KytSize viewSize;
    if (alphabetSprite) {
        DeleteAlphabet(alphabet);
        alphabet = CopyAlphabet(alphabetSprite);
        viewSize.Set(length, alphabet ? alphabet->GetHeight() : 0);
    } else {
        KytDrawContext context(this, nullptr);
        const int h = context.GetTextHeight();
        if (vertical)
            viewSize.Set(h, length);
        else
            viewSize.Set(length, h);
    }
    SetSize(viewSize);
    return created;
}

void KytText::Detach()
{
    KytControl::Detach();
    DeleteAlphabet(alphabet);
}

// The text goes into the view's name, which is what Draw reads. With three labels, index 2 shows
// the third label, while 3 shows "3" and -1 shows "-1".
void KytText::SetValue(int index)
{
    if (labels && index >= 0 && index < labelCount)
        SetName(labels[index]);
    else
        SetName(std::to_string(index).c_str());
}

char KytText::FoldForAlphabet(char32_t c)
{
    if (c < 0x80)
        return char(c);
    // The accented Latin-1 letters: À..Ä Ç È..Ë Ì..Ï Ñ Ò..Ö Ù..Ü and their small
    // forms fold to the base letter; Å, Æ, Ø and everything else draw nothing.
    static const struct {
        char32_t first, last;
        char base;
    } folds[] = {{0xC0, 0xC4, 'A'}, {0xC7, 0xC7, 'C'}, {0xC8, 0xCB, 'E'}, {0xCC, 0xCF, 'I'}, {0xD1, 0xD1, 'N'},
                 {0xD2, 0xD6, 'O'}, {0xD9, 0xDC, 'U'}, {0xE0, 0xE4, 'a'}, {0xE7, 0xE7, 'c'}, {0xE8, 0xEB, 'e'},
                 {0xEC, 0xEF, 'i'}, {0xF1, 0xF1, 'n'}, {0xF2, 0xF6, 'o'}, {0xF9, 0xFC, 'u'}};
    // Both ends of a range count. 0xE9 lies in 0xE8..0xEB and gives 'e'; 0xC5 lies in no range and
    // falls through to 0.
    for (const auto& f : folds)
        if (c >= f.first && c <= f.last)
            return f.base;
    return 0;
}

bool KytText::Draw(const KytRectangle& update)
{
    const std::string text(GetName());  // the name holds at most 255 bytes
    if (text.empty() || !surface)
        return true;
    // Without an alphabet the whole string goes to the theme font in one call; folding and letter
    // spacing apply to the bitmap font only.
    if (!alphabet) {
        KytDrawContext context(this, &update);
        if (vertical)
            context.DrawText(size.width, size.height, text.c_str(), true);
        else
            context.DrawText(0, size.height, text.c_str(), false);
        return true;
    }
    int x = 0;
    for (size_t pos = 0; pos < text.size();) {
        const char folded = FoldForAlphabet(NextCharacter(text, pos));
        const auto glyph = static_cast<unsigned char>(folded);
        if (folded)
            alphabet->DrawChar(surface, update, KytPoint(x, 0), glyph);
        // A character that folds to 0 has no glyph width but still advances by the letter spacing.
        // With glyphs 6 wide and a spacing of 1, "abc" is drawn at 0, 7 and 14.
        x += (folded ? alphabet->GetCharWidth(glyph) : 0) + letterSpacing;
    }
    return true;
}

// ---- KytTextStripControl

KytTextStripControl::~KytTextStripControl()
{
    // Detach leaves both pointers null, so these deletes matter only for a control destroyed
    // without it.
    DeleteAlphabet(alphabet);
    delete frame;
}

bool KytTextStripControl::CreateFace(KytActiveRect* newParent, const KytPoint* pos, int newMaximum,
                                     KytSprite* alphabetSprite, KytSprite* frameSprite, const char* newStrip,
                                     int width, int newId, const char* newName)
{
    // A label width of 0 would divide by zero in the label count: such a control is refused.
    if (!dynamic_cast<const KytSpriteAlphabet*>(alphabetSprite) || width < 1)
        return false;
    const KytSize none(0, 0);
    if (!KytControl::Create(newParent, pos, &none, newId, newName, nullptr, newMaximum))
        return false;
    labelWidth = width;
    strip = newStrip ? newStrip : "";
    // The added 1 lets the last label lack its final character, such as a trailing separator: at
    // width 4, a strip of 7 characters holds 8 / 4 = 2 labels, and so does one of 8.
    labelCount = int((unsigned(strip.size()) + 1) / unsigned(labelWidth));
    DeleteAlphabet(alphabet);
    // The cast at the top has already proved the sprite an alphabet, so the copy is not null and
    // can be used unchecked below.
    alphabet = CopyAlphabet(alphabetSprite);
    // The width assumes that every character is as wide as '0'. Four characters of 6 pixels with
    // caps of 3 make 4 * 6 + 2 * 3 = 30.
    int w = labelWidth * alphabet->GetCharWidth('0');
    delete frame;
    frame = nullptr;
    if (frameSprite) {
        frame = new KytSprite;
        frame->CopyFrom(*frameSprite);
        w += 2 * frame->GetCellSize().width;
    }
    SetSize(KytSize(w, alphabet->GetHeight()));
    return true;
}

void KytTextStripControl::Detach()
{
    KytControl::Detach();
    DeleteAlphabet(alphabet);
    if (frame) {
        frame->Clear();
        delete frame;
        frame = nullptr;
    }
    shownLabel.clear();
    strip.clear();
}

void KytTextStripControl::UpdateValue(int v, bool notify, bool merge)
{
    const int old = value;
    // The base version is named outright: this class's SetValue calls UpdateValue, so an
    // unqualified call would recurse without end. The code below reads value, not v, to use what
    // the base stored.
    KytControl::SetValue(v);
    // A negative index is raised to 0 before the conversion, which would otherwise turn it into a
    // huge unsigned number.
    const size_t index = size_t(std::max(0, LabelIndex(value)));
    const size_t from = index * size_t(labelWidth);
    // At width 4, index 1 takes characters 4 to 7. An index past the strip shows an empty label;
    // the test is needed because substr throws when the start lies beyond the end.
    shownLabel = from < strip.size() ? strip.substr(from, size_t(labelWidth)) : std::string();
    Invalidate(nullptr);
    // The label is already up to date when the parent hears of the value. The settled notice goes
    // out even if nothing changed, the change notice only for a real difference.
    if (notify) {
        KytNotification settled{this, kKytNotifyValueSettled, value, 0};
        NotifyParent(&settled);
        if (value != old)
            NotifyValueChanged(old, merge);
    }
}

// Moves by one per timer tick. From 3 to a target of 5 takes two ticks, and the third finds them
// equal and stops the timer.
void KytTextStripControl::GlideStep()
{
    if (value < target)
        UpdateValue(value + 1, true, true);
    else if (value > target)
        UpdateValue(value - 1, true, true);
    else
        StopTimer();
}

bool KytTextStripControl::Draw(const KytRectangle& update)
{
    // After Detach the alphabet is gone, so there is nothing to draw.
    if (!surface || !alphabet)
        return true;
    int x = 0;
    if (frame) {
        frame->SetFrame(0);
        frame->Draw(surface, update, nullptr);
        x = frame->GetCellSize().width;
    }
    if (!shownLabel.empty() && labelWidth > 0) {
        const size_t n = std::min(shownLabel.size(), size_t(labelWidth));
        for (size_t i = 0; i < n; ++i) {
            // Label bytes are glyph codes as they stand; unlike KytText, nothing is decoded or
            // folded here. The cast keeps codes above 127 from turning negative.
            const auto c = static_cast<unsigned char>(shownLabel[i]);
            alphabet->DrawChar(surface, update, KytPoint(x, 0), c);
            x += alphabet->GetCharWidth(c);
        }
    }
    if (frame) {
        // The right cap follows the last glyph drawn, so a short or empty label pulls it to the
        // left.
        frame->SetFrame(1);
        const KytPoint right(x, 0);
        frame->Draw(surface, update, &right);
    }
    return true;
}

// ---- KytTextStripInput

bool KytTextStripInput::HoldsCapture() const { return window && window->GetCapturingView() == this; }

bool KytTextStripInput::HandleKeyDown(int key, int mods)
{
    freshPress = false;
    // A step of 0 marks a key the control does not take; it goes on to the base class.
    const int step = KeyStep(key);
    if (step == 0) {
        if (SetsKeyRepeatOnOtherKeys())
            keyRepeat = true;
        return KytControl::HandleKeyDown(key, mods);
    }
    // The first step after a mouse press passes merge as false and later ones pass true, since
    // keyRepeat is cleared by a press and set after each step.
    UpdateValue(value + step, true, keyRepeat);
    keyRepeat = true;
    return true;
}

bool KytTextStripInput::OnLeftMouseDown(const KytPoint& point, int mods)
{
    keyRepeat = false;
    freshPress = false;
    // A glide still running would keep pulling the value towards its old target during the drag.
    StopTimer();
    SetFocus();
    dragOrigin = DragCoordinate(point);
    NotifyEditBegin();
    CaptureMouse();
    // For a knob pressed with Option, the group notice goes out and freshPress stays false, so the
    // first drag change already merges. Any other press makes that first change a separate one.
    if (SendsGroupBegin() && KytCommandOption(mods) == kKytModOption) {
        KytNotification n{this, 0x4001, 0, 0};
        NotifyParent(&n);
    } else {
        freshPress = true;
    }
    return true;
}

bool KytTextStripInput::OnMouseDrag(const KytPoint& point, int)
{
    if (!HoldsCapture())
        return true;
    const int p = DragCoordinate(point);
    const int delta = p - dragOrigin;
    // Small moves leave the origin where it is, so a slow drag adds up until it passes the step.
    if (delta >= -dragStep && delta <= dragStep)
        return true;
    UpdateValue(value + DragChange(delta), true, !freshPress);
    // The origin jumps to the pointer and the division's remainder is dropped: a knob dragged up 5
    // pixels changes by 2 and the odd pixel is lost.
    dragOrigin = p;
    freshPress = false;
    return true;
}

bool KytTextStripInput::OnLeftMouseUp(const KytPoint&, int)
{
    // Only a press that captured the mouse began an edit, so the end is sent under the same
    // condition and the two stay paired.
    if (HoldsCapture()) {
        ReleaseMouse();
        NotifyEditEnd();
        if (SettlesOnRelease()) {
            KytNotification n{this, kKytNotifyValueSettled, value, 0};
            NotifyParent(&n);
        }
    }
    return true;
}

void KytTextStripInput::Detach()
{
    KytTextStripControl::Detach();
    cursor.SetKind(0);
}

// ---- KytTextKnob

bool KytTextKnob::Create(KytActiveRect* newParent, const KytPoint* pos, int newMaximum, KytSprite* alphabetSprite,
                         KytSprite* frameSprite, const char* newStrip, int width, int newId, const char* newName)
{
    if (!CreateFace(newParent, pos, newMaximum, alphabetSprite, frameSprite, newStrip, width, newId, newName))
        return false;
    cursor.SetKind(7);
    return true;
}

int KytTextKnob::LabelIndex(int v) const
{
    // count × value / 128 in single precision, truncated: 0..127 spread evenly over the labels
    return int(float(labelCount) * float(v) * 0.0078125f);
}

int KytTextKnob::KeyStep(int key) const { return KytKeyStep(key, 5); }

// y grows downwards, so the sign is turned to make an upward drag raise the value: -7 / 2 is -3,
// which gives +3.
int KytTextKnob::DragChange(int delta) const { return -(delta / dragStep); }

bool KytTextKnob::OnRightMouseDown(const KytPoint&, int)
{
    keyRepeat = false;
    freshPress = false;
    SetFocus();
    return true;
}

// ---- KytTextSelector

bool KytTextSelector::Create(KytActiveRect* newParent, const KytPoint* pos, int newMaximum,
                             KytSprite* alphabetSprite, KytSprite* frameSprite, const char* newStrip, int width,
                             int newId, const char* newName, bool isVertical, bool isInverted)
{
    vertical = isVertical;
    inverted = isInverted;
    if (!CreateFace(newParent, pos, newMaximum, alphabetSprite, frameSprite, newStrip, width, newId, newName))
        return false;
    cursor.SetKind(7);
    return true;
}

int KytTextSelector::KeyStep(int key) const
{
    const int step = KytKeyStep(key, 5);
    // Negating 0 leaves 0, so keys the control does not take are still passed on.
    return inverted ? -step : step;
}

int KytTextSelector::DragChange(int delta) const
{
    // Up and right both count as positive before inversion. A vertical drag of -12 gives 12 / 5 =
    // 2, or -2 when inverted.
    int d = vertical ? -delta : delta;
    if (inverted)
        d = -d;
    return d / dragStep;
}

bool KytTextSelector::OnRightMouseDown(const KytPoint& point, int)
{
    keyRepeat = false;
    freshPress = false;
    const int m = maximum;
    // The travel is the view less 4 pixels; a view of 4 pixels or less counts one
    // pixel, so that a tiny face never divides by zero.
    const int travel = std::max(1, (vertical ? size.height : size.width) - 4);
    // The last press stands for the maximum. With maximum 7 and a travel of 40, a point 20 pixels
    // below it gives 7 - 8 * 20 / 40 = 3. Multiplying before dividing keeps the precision of the
    // integer arithmetic.
    const int t = vertical ? m - (m + 1) * (point.y - dragOrigin) / travel
                           : m + (m + 1) * (point.x - dragOrigin) / travel;
    SetTargetValue(t, true);
    SetFocus();
    return true;
}

// ---- KytTextDisplay

bool KytTextDisplay::Create(KytActiveRect* newParent, const KytPoint* pos, int newMaximum, KytSprite* alphabetSprite,
                            KytSprite* frameSprite, const char* newStrip, int width, int newId, const char* newName)
{
    return CreateFace(newParent, pos, newMaximum, alphabetSprite, frameSprite, newStrip, width, newId, newName);
}
