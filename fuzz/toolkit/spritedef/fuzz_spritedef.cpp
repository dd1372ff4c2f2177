// Reads arbitrary bytes as a sprite definition file, then selects and draws
// the first and last frame of every sprite it entered and every character of
// every alphabet, so odd geometry reaches the sprite code as well as the parser.
#include "toolkit/kyt_sprite_library.h"
#include "toolkit/kyt_surface.h"
#include "platform/ui/core_graphics.h"

#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CGContextRef canvas = CGBitmapContextCreate(nullptr, 32, 32, 8, 128, nullptr, 0x2001);
    KytSurface target;
    target.SetContext(canvas);
    KytSpriteLibrary lib;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    std::ostringstream errors, warnings;
    lib.Parse(in, nullptr, errors, warnings);
    const KytRectangle clip(0, 0, 32, 32);
    for (const auto& [name, sprite] : lib.GetSprites()) {
        if (auto* a = dynamic_cast<KytSpriteAlphabet*>(sprite)) {
            for (int c = 0; c < 256; ++c)
                a->DrawChar(&target, clip, KytPoint(0, 0), static_cast<unsigned char>(c));
        } else if (auto* s = dynamic_cast<KytSpriteStretch*>(sprite)) {
            s->Draw(&target, clip, KytPoint(0, 0), 20);
        } else {
            sprite->SetFrame(sprite->GetFrameCount() - 1);
            sprite->Draw(&target, clip, nullptr);
            sprite->SetFrame(0);
        }
    }
    target.Release();
    return 0;
}
