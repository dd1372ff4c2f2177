// Digit displays.
#include "toolkit/kyt_digit.h"

#include "toolkit/kyt_surface.h"

int KytDigitalDigit::DigitCount(int max)
{
    int count = 1;  // also for a maximum below 1, whose logarithm is undefined
    // power is 64-bit because the loop computes the next power before testing it: for 2147483647
    // it reaches 10000000000, which an int cannot hold. A maximum of 127 passes 10 and 100 and
    // stops at 1000, giving 3 digits.
    for (int64_t power = 10; power <= max && count < kMaxDigits; power *= 10)
        ++count;
    return count;
}

bool KytDigitalDigit::Create(KytActiveRect* newParent, const KytPoint* pos, int newMaximum, KytSprite* digitSprite,
                             int newId, const char* newName)
{
    if (!digitSprite)
        return false;
    digitCount = DigitCount(newMaximum);
    const KytSize cell = digitSprite->GetCellSize();
    const KytSize viewSize(digitCount * cell.width, cell.height);
    return KytControl::Create(newParent, pos, &viewSize, newId, newName, digitSprite, newMaximum);
}

void KytDigitalDigit::SetTargetValue(int v, bool)
{
    KytControl::SetTargetValue(v, false);
    if (v == value)
        return;
    // The figures come from target as the base call left it, not from v. With three digits, 47
    // fills wanted from the right with 7, 4 and a leading 0; at three frames per figure these
    // become 21, 12 and 0.
    int rest = target;
    for (int i = digitCount - 1; i >= 0; --i, rest /= 10)
        wanted[i] = int16_t(rest % 10 * FramesPerFigure());
}

void KytDigitalDigit::OnTimer()
{
    const int n = sprite && sprite != kToolbarBackground && sprite != kDocumentWindowBackground
                      ? sprite->GetFrameCount()
                      : 0;
    bool done = true;
    for (int i = 0; i < digitCount; ++i) {
        const int s = shown[i], t = wanted[i];
        if (s != t && n > 0) {
            // Distances round the wheel in each direction; n is added because % keeps a negative
            // sign. With 10 frames, going from 9 to 1 gives up 2 and down 8, so the digit rolls up
            // through 0.
            const int up = ((t - s) % n + n) % n, down = ((s - t) % n + n) % n;
            shown[i] = int16_t(up < down ? (s + 1) % n : (s - 1 + n) % n);  // a tie rolls down
        }
        // Tested after the step, so the tick that lands the last digit also ends the roll.
        done = done && shown[i] == wanted[i];
    }
    if (done) {
        value = target;
        StopTimer();
    }
    Invalidate(nullptr);
}

int KytDigitalDigit::DrawDigits(const KytRectangle& update, int x)
{
    if (!sprite || sprite == kToolbarBackground || sprite == kDocumentWindowBackground)
        return x;
    const int w = sprite->GetCellSize().width;
    for (int i = 0; i < digitCount; ++i, x += w) {
        sprite->SetFrame(shown[i]);
        const KytPoint at(x, 0);
        sprite->Draw(surface, update, &at);
    }
    return x;
}

bool KytDigitalDigit::Draw(const KytRectangle& update)
{
    if (surface)
        DrawDigits(update, 0);
    return true;
}

void KytDigitalDigit::ClearDigits()
{
    // Clears the whole array, not just digitCount entries, so a later Create with more digits
    // starts from zeros.
    for (int i = 0; i < kMaxDigits; ++i)
        shown[i] = wanted[i] = 0;
    digitCount = 0;
}

void KytDigitalDigit::Detach()
{
    KytControl::Detach();
    ClearDigits();
}

bool KytDigit::Create(KytActiveRect* newParent, const KytPoint* pos, int newMaximum, KytSprite* digitSprite,
                      KytSprite* capSprite, int newId, const char* newName)
{
    if (!digitSprite || !capSprite)
        return false;
    caps.CopyFrom(*capSprite);
    digitCount = DigitCount(newMaximum);
    const KytSize cell = digitSprite->GetCellSize();
    const KytSize viewSize(digitCount * cell.width + 2 * caps.GetCellSize().width, cell.height);
    return KytControl::Create(newParent, pos, &viewSize, newId, newName, digitSprite, newMaximum);
}

bool KytDigit::Draw(const KytRectangle& update)
{
    if (!surface)
        return true;
    caps.SetFrame(0);
    caps.Draw(surface, update, nullptr);
    // The digits start after the left cap, and DrawDigits answers where the right one goes: with
    // caps 4 wide and three digits 10 wide, they start at 4 and the right cap lands at 34.
    const KytPoint right(DrawDigits(update, caps.GetCellSize().width), 0);
    caps.SetFrame(1);
    caps.Draw(surface, update, &right);
    return true;
}

void KytDigit::Detach()
{
    KytDigitalDigit::Detach();
    caps.Clear();
}
