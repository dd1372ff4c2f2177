// Number displays drawn like the wheels of a mechanical counter: each digit
// rolls one sprite frame per window tick, the short way round its wheel,
// towards its new figure. KytDigitalDigit has one frame per figure; KytDigit
// three (two frames between figures) and a cap sprite at each end.
// UI thread only.
#pragma once
#include "toolkit/kyt_control.h"
#include "toolkit/kyt_sprite.h"

#include <cstdint>

class KytDigitalDigit : public KytControl {
public:
    static constexpr int kMaxDigits = 10;
    // floor(log10(maximum)) + 1; one digit for a maximum below 1.
    static int DigitCount(int maximum);

    // (digits × cell width, cell height).
    bool Create(KytActiveRect* parent, const KytPoint* position, int maximum, KytSprite* digitSprite, int id,
                const char* name);

    void Detach() override;
    bool Draw(const KytRectangle& update) override;
    // Rolls to v: SetTargetValue (v, false).
    void SetValue(int v) override { SetTargetValue(v, false); }
    void SetTargetValue(int v, bool notify) override;
    // The target: a display reports its new value at once.
    int GetValue() const override { return target; }
    void OnTimer() override;

    int GetDigitCount() const { return digitCount; }
    int GetShownFrame(int digit) const { return shown[digit]; }

protected:
    // Frames per figure: 1 here, 3 for KytDigit.
    virtual int FramesPerFigure() const { return 1; }
    // Draws the digits from x; answers the x after the last one.
    int DrawDigits(const KytRectangle& update, int x);
    void ClearDigits();

    int digitCount = 0;
    int16_t shown[kMaxDigits] = {};
    int16_t wanted[kMaxDigits] = {};
};

class KytDigit : public KytDigitalDigit {
public:
    // (digits × cell width + 2 × cap width, cell height); caps are frames 0 (left) and 1 (right).
    bool Create(KytActiveRect* parent, const KytPoint* position, int maximum, KytSprite* digitSprite,
                KytSprite* capSprite, int id, const char* name);
    void Detach() override;
    bool Draw(const KytRectangle& update) override;

protected:
    int FramesPerFigure() const override { return 3; }

private:
    KytSprite caps;
};
