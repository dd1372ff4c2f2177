// String controls: the bitmap-font label and the plotter.
#include "toolkit/kyt_string_control.h"

#include "toolkit/kyt_draw_context.h"
#include "toolkit/kyt_pen.h"
#include "toolkit/kyt_sprite.h"

// ---- KytBmpLabel

KytBmpLabel::~KytBmpLabel() { delete alphabet; }

// Copies the glyph alphabet before the base Create runs, because the initial size takes its height
// from that copy. The width of 2 is only a placeholder: Layout() replaces position and size once
// the view has been created.
bool KytBmpLabel::Create(KytActiveRect* newParent, const KytPoint* pos, int align, KytSprite* alphabetSprite,
                         const char* newText, int newId)
{
    if (!alphabetSprite || !pos || !newParent || !newText)
        return false;
    delete alphabet;
    alphabet = new KytSpriteAlphabet;
    if (const auto* source = dynamic_cast<const KytSpriteAlphabet*>(alphabetSprite))
        alphabet->CopyFrom(*source);  // a sprite that is no alphabet leaves it empty
    alignment = align;
    anchor = *pos;
    text = newText;
    const KytSize initial(2, alphabet->GetHeight());
    if (!KytActiveRect::Create(newParent, pos, &initial, nullptr, nullptr, newId, newText, nullptr))
        return false;
    Layout();
    return true;
}

// Sums the glyph widths and places the left edge from the fixed anchor, not from the current
// position, so repeated text changes cannot make the label drift. With anchor.x 100 and a 31 pixel
// text, kRight starts at 69 and kCentre at 85, since 31 / 2 is cut to 15. Without an alphabet the
// size becomes 0 by 0.
void KytBmpLabel::Layout()
{
    int width = 0;
    for (const char c : text)
        width += alphabet ? alphabet->GetCharWidth(static_cast<unsigned char>(c)) : 0;
    const int height = alphabet ? alphabet->GetHeight() : 0;
    KytPoint at = anchor;
    if (alignment == kRight)
        at.x = anchor.x - width;
    else if (alignment == kCentre)
        at.x = anchor.x - width / 2;
    MoveTo(at, false);
    SetSize(KytSize(width, height));
}

void KytBmpLabel::SetText(const char* newText)
{
    const char* t = newText ? newText : "";
    if (text == t)
        return;
    text = t;
    Layout();
    Invalidate(nullptr);
}

bool KytBmpLabel::Draw(const KytRectangle& update)
{
    if (!surface || !alphabet)
        return true;
    int x = 0;
    for (const char c : text) {
        // Plain char may be signed, so the cast keeps bytes from 128 up from becoming negative
        // glyph codes. The advance below uses the same widths as Layout(), which keeps the drawn
        // text as wide as the view.
        const auto glyph = static_cast<unsigned char>(c);
        alphabet->DrawChar(surface, update, KytPoint(x, 0), glyph);
        x += alphabet->GetCharWidth(glyph);
    }
    return true;
}

void KytBmpLabel::Detach()
{
    // The base detaches first, while the alphabet still exists. Nulling the pointer afterwards
    // keeps the destructor from deleting it twice and turns a later Draw() into a no-op.
    KytActiveRect::Detach();
    if (alphabet) {
        alphabet->Clear();
        delete alphabet;
        alphabet = nullptr;
    }
}

// ---- KytBmpPlotter

const char* const KytBmpPlotter::kDefaultProgram = "a -1 1 1 -1 m -1 -1 l 0 0 l -1 1 l 1 1 l 1 -1 l -1 -1 e";

bool KytBmpPlotter::Create(KytActiveRect* newParent, const KytPoint* pos, const KytSize* sz, const RGBColor& colour,
                           int width, int newId)
{
    if (!pos || !newParent || !sz)
        return false;
    penColour = colour;
    penWidth = width;
    path = kDefaultProgram;
    return KytActiveRect::Create(newParent, pos, sz, nullptr, nullptr, newId, "", nullptr);
}

void KytBmpPlotter::Detach() { KytActiveRect::Detach(); }

void KytBmpPlotter::SetText(const char* text)
{
    const char* t = text ? text : "";
    if (path == t)
        return;
    path = t;
    Invalidate(nullptr);
}

// Interprets the path program on each draw, mapping plot units to pixels with the current view
// size, so the figure follows a resize. The mapping is a member: an axis command stays in force
// for later draws until another replaces it.
bool KytBmpPlotter::Draw(const KytRectangle& update)
{
    KytDrawContext* context = CreateDrawContext(&update);
    KytPen* pen = new KytPen(0, &penColour, penWidth);
    // The context's earlier pen is kept here and put back before the last pen of the program is
    // deleted.
    KytPen* kept = context->SetPen(pen);
    const int w = size.width, h = size.height;
    for (const KytPathCommand& c : KytReadPathProgram(path)) {
        switch (c.op) {
        case 'a':
            mapping.SetAxis(c.f[0], c.f[1], c.f[2], c.f[3], w, h);
            break;
        case 'm': {
            const KytPoint p = mapping.Map(c.f[0], c.f[1], w, h);
            context->MoveTo(p.x, p.y);
            break;
        }
        case 'l': {
            const KytPoint p = mapping.Map(c.f[0], c.f[1], w, h);
            context->LineTo(p.x, p.y);
            break;
        }
        case 'p': {
            const RGBColor colour{UInt16(c.pen[0]), UInt16(c.pen[1]), UInt16(c.pen[2])};
            KytPen* next = new KytPen(0, &colour, c.pen[3]);
            // The new pen is selected before the old one is deleted, so the context never refers
            // to a freed pen. From here on `pen` is the one to free at the end.
            context->SetPen(next);
            delete pen;
            pen = next;
            break;
        }
        default:
            break;
        }
    }
    context->SetPen(kept);
    delete pen;
    DeleteDrawContext(context);
    return true;
}
