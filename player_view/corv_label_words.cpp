// The WORD lines of panel layouts: short control labels drawn as ready-made
// images, one sprite of the shared table per word of a fixed vocabulary.
#include "framework/kyt_report.h"
#include "player_view/corv_sprite_tables.h"
#include "player_view/corv_sprites.h"
#include "player_view/corv_module.h"
#include "synth/panel_layout.h"
#include "toolkit/kyt_control.h"

#include <cstring>

int CorvLabelWordSprite(const char* word)
{
    if (!word)
        return -1;
    // Cut to 63 characters, then matched exactly (case, whole word): a word
    // of 64 characters or more never matches.
    char buffer[64] = {};
    std::strncpy(buffer, word, sizeof buffer - 1);
    for (int i = 0; i < kCorvWordCount; ++i)
        if (std::strcmp(buffer, kCorvLabelWords[i]) == 0)
            return kCorvFirstWordSprite + i;
    return -1;
}

bool CorvBuildLabelWord(CorvModule& panel, const t_panel_widget& widget, const KytPoint& position)
{
    if (widget.items.empty())
        return true;  // no word: nothing to show
    const int number = CorvLabelWordSprite(widget.items[0].c_str());
    KytSprite* sprite = number >= 0 ? panel.Sprite(number) : nullptr;
    if (!sprite)
        return true;
    auto* word = new KytInactiveRect;
    if (!word->Create(&panel, &position, sprite)) {
        delete word;
        KytReportError(nullptr, "corv_module", __LINE__, "Object initialization error.");
        return false;
    }
    panel.AddControl(word);
    return true;
}
