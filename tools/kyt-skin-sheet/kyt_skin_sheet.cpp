// kyt-skin-sheet SKIN OUT.png: loads a skin through the sprite library (from
// the installed resources, or $CORVANE_RESOURCES) and draws every sprite of
// it onto one sheet: each frame of a sprite, the characters 32..126 of an
// alphabet, a stretch sprite at four lengths; each under its name.
// kyt-skin-sheet --corv-sprites OUT.png does the same for the player's
// numbered sprite sets (392 sprites, 18 stretch sprites, 8 alphabets), after
// checking that every record lies inside its image: exit 1, naming the
// record, when one does not.
#include "framework/kyt_registry.h"
#include "player_view/corv_sprites.h"
#include "toolkit/kyt_sprite_library.h"
#include "toolkit/kyt_surface.h"
#include "platform/ui/core_graphics.h"
#include "framework/kyt_command_line_help.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kSheetWidth = 1024;
constexpr int kMargin = 4;
constexpr int kLabelHeight = 15;
constexpr int kGap = 2;

struct Item {
    std::string name;
    KytSprite* sprite;
};

// Lays out (or draws, with a surface) one item at y; answers the height it takes.
int LayOut(const Item& item, KytSurface* target, int y)
{
    const KytRectangle all(0, 0, kSheetWidth, 1 << 20);
    if (target) {
        CGContextSetRGBFillColor(target->GetContext(), 1, 1, 1, 1);
        target->DrawText(KytRectangle(kMargin, y, kSheetWidth - kMargin, y + kLabelHeight), item.name.c_str());
    }
    int x = kMargin, top = y + kLabelHeight, rowHeight = 0;
    auto Place = [&](int w, int h) {
        if (x + w > kSheetWidth - kMargin && x > kMargin) {
            x = kMargin;
            top += rowHeight + kGap;
            rowHeight = 0;
        }
        const KytPoint at(x, top);
        x += w + kGap;
        rowHeight = std::max(rowHeight, h);
        return at;
    };
    if (auto* alphabet = dynamic_cast<KytSpriteAlphabet*>(item.sprite)) {
        for (int c = 32; c < 127; ++c) {
            const KytPoint at = Place(alphabet->GetCharWidth(char(c)) - kGap, alphabet->GetHeight());
            if (target)
                alphabet->DrawChar(target, all, at, char(c));
        }
    } else if (auto* stretch = dynamic_cast<KytSpriteStretch*>(item.sprite)) {
        const KytSize cell = stretch->GetCellSize();
        const int along = stretch->IsVertical() ? cell.height : cell.width;
        for (int length : {stretch->GetFirstEnd() + stretch->GetLastEnd(), along, 2 * along, 3 * along}) {
            const int w = stretch->IsVertical() ? cell.width : length;
            const int h = stretch->IsVertical() ? length : cell.height;
            const KytPoint at = Place(w, h);
            if (target)
                stretch->Draw(target, all, at, length);
        }
    } else {
        KytSprite copy;
        copy.CopyFrom(*item.sprite);
        for (int f = 0; f < item.sprite->GetFrameCount(); ++f) {
            const KytPoint at = Place(copy.GetCellSize().width, copy.GetCellSize().height);
            copy.SetFrame(f);
            if (target)
                copy.Draw(target, all, &at);
        }
    }
    return top + rowHeight - y + 2 * kGap;
}

// Draws the items one under the other into out (written beside and renamed): 0, or 1 reported.
int DrawSheet(const std::vector<Item>& items, const std::string& out);

// The player's sprite sets as sheet items; false (reported) when they do not
// load or a record lies outside its image.
bool CorvSpriteItems(std::vector<Item>& items)
{
    CorvSprites* sets = CorvSprites::GetInstance();
    if (!sets) {
        std::fprintf(stderr, "kyt-skin-sheet: the player's sprite sets do not load (see the log)\n");
        return false;
    }
    std::string outside;
    if (sets->FindRecordOutsideItsImage(outside)) {
        std::fprintf(stderr, "kyt-skin-sheet: %s lies outside its image\n", outside.c_str());
        return false;
    }
    auto Add = [&](const std::string& name, KytSprite* sprite) { items.push_back(Item{name, sprite}); };
    for (int n = 0; n < kCorvSpriteCount; ++n)
        Add("sprite " + std::to_string(n), sets->GetSprite(unsigned(n)));
    for (int n = 0; n < kCorvStretchCount; ++n)
        Add("stretch " + std::to_string(n), sets->GetStretchSprite(unsigned(n)));
    for (int n = 0; n < kCorvAlphabetCount; ++n)
        Add("alphabet " + std::to_string(n), sets->GetAlphabet(unsigned(n)));
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    static const char kUsage[] = "usage: kyt-skin-sheet SKIN OUT.png\n       kyt-skin-sheet --corv-sprites OUT.png\n";
    if (tool_help_asked(argc, argv))
        return std::fputs(kUsage, stdout) < 0;
    if (argc != 3) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const char* skin = argv[1];
    const std::string out = argv[2];
    const bool corvSprites = std::string(skin) == "--corv-sprites";
    KytRegistry registry;
    if (!KytRegistry::Init("Corvane", "Corvane", "4.0", "com.kytmark.corvane4.tools", "Corvane 4", ".cxf",
                           "corvane-exchange-file")) {
        std::fprintf(stderr, "kyt-skin-sheet: cannot set up the registry\n");
        return 1;
    }
    std::vector<Item> items;
    if (corvSprites) {
        if (!CorvSpriteItems(items))
            return 1;
        return DrawSheet(items, out);
    }
    KytSpriteLibrary& library = KytSpriteLibrary::Instance();
    std::string defPath;
    if (!library.Load(skin) || !library.GetSkin(skin)) {
        const bool found = KytRegistry::GetSpriteDefPath(skin, defPath);
        std::fprintf(stderr, "kyt-skin-sheet: %s: %s\n", found ? defPath.c_str() : skin,
                     found ? "the skin does not load (see the log)" : "no such skin in the resources");
        return 1;
    }
    for (const auto& [name, sprite] : library.GetSprites())
        if (sprite->GetSurface() == library.GetSkin(skin))
            items.push_back(Item{name, sprite});
    return DrawSheet(items, out);
}

namespace {

int DrawSheet(const std::vector<Item>& items, const std::string& out)
{
    int height = kMargin;
    for (const Item& item : items)
        height += LayOut(item, nullptr, height);
    height += kMargin;
    CGContextRef bitmap = CGBitmapContextCreate(nullptr, kSheetWidth, size_t(height), 8, kSheetWidth * 4, nullptr,
                                                kCGImageAlphaPremultipliedLast | kCGBitmapByteOrder32Little);
    if (!bitmap) {
        std::fprintf(stderr, "kyt-skin-sheet: cannot make a %d x %d sheet\n", kSheetWidth, height);
        return 1;
    }
    CGContextSetRGBFillColor(bitmap, 0.45, 0.45, 0.48, 1);
    CGContextFillRect(bitmap, CGRectMake(0, 0, kSheetWidth, height));
    CGContextSetInterpolationQuality(bitmap, kCGInterpolationNone);
    KytSurface target;
    target.SetContext(bitmap);
    int y = kMargin;
    for (const Item& item : items)
        y += LayOut(item, &target, y);
    target.Release();
    const std::string temp = out + ".tmp";
    const bool written = CGBitmapContextWritePNG(bitmap, temp.c_str()) && std::rename(temp.c_str(), out.c_str()) == 0;
    CGContextRelease(bitmap);
    if (!written) {
        std::remove(temp.c_str());
        std::fprintf(stderr, "kyt-skin-sheet: %s: cannot write the sheet\n", out.c_str());
        return 1;
    }
    return 0;
}

}  // namespace
