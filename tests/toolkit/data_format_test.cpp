/*
 * Checks the toolkit's small value types and shared tables against constants spelled out here. The
 * format tests walk the shared table and ask the lookup, the drag flags and the sequencer choice
 * about its entries. The icon and menu tests work on state that outlives a single test, so one
 * measures against a starting count and the other removes the menu it added.
 */
#include "toolkit/kyt_data_format.h"
#include "toolkit/kyt_icon_cache.h"
#include "toolkit/kyt_own_menu_set.h"
#include "toolkit/kyt_pen.h"
#include "toolkit/kyt_point.h"

#include <gtest/gtest.h>

TEST(DataFormat, TwelveFormatsInCreationOrderWithTheirCodes)
{
    // Codes as big-endian bytes of their four characters, e.g. 'CvCV' = 43 76 43 56.
    const UInt32 expected[kKytDataFormatCount] = {
        0x54455854,  // TEXT
        0x424C4452,  // BLDR
        0x54584D4C,  // TXML
        0x43764442,  // CvDB
        0x6675726C,  // furl
        0x68667320,  // "hfs "
        0x636C6E6D,  // clnm
        0x43765353,  // CvSS
        0x43765350,  // CvSP
        0x43765347,  // CvSG
        0x43764447,  // CvDG
        0x43764356,  // CvCV
    };
    for (int i = 0; i < kKytDataFormatCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(kKytDataFormats[i]->type, expected[i]);
        EXPECT_EQ(kKytDataFormats[i]->scrapFlags, 0);
        // Compares addresses, so the lookup must return the table's own entry. Two entries sharing
        // a code would fail here for one of them.
        EXPECT_EQ(KytFindDataFormat(expected[i]), kKytDataFormats[i]);
    }
    EXPECT_EQ(KytFindDataFormat(FourCC("CvVC")), nullptr);
}

TEST(DataFormat, OnlyNotSavedFormatsCarryTheDragFlag)
{
    EXPECT_EQ(KytDragFlavorFlags(kKytFormatDatabase), 4u);
    EXPECT_EQ(KytDragFlavorFlags(kKytFormatClipName), 4u);
    EXPECT_EQ(KytDragFlavorFlags(kKytFormatXml), 0u);
    EXPECT_EQ(KytDragFlavorFlags(kKytFormatText), 0u);
}

TEST(DataFormat, SequencerKindPicksItsPatternFormat)
{
    // Kinds 1 to 3 have a format of their own; the values tried outside that range, below and
    // above, fall back to CvSP.
    const struct { int kind; const char* code; } cases[] = {
        {1, "CvDG"}, {2, "CvSG"}, {3, "CvCV"}, {0, "CvSP"}, {4, "CvSP"}, {-1, "CvSP"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const OSType t = KytSequencerPatternFormat(c.kind).type;
        EXPECT_EQ(std::string({char(t >> 24), char(t >> 16), char(t >> 8), char(t)}), c.code);
    }
}

TEST(Pen, NullColourIsBlack)
{
    KytPen black(0, nullptr, 2);
    EXPECT_EQ(black.GetColour(), kKytBlack);
    EXPECT_EQ(black.GetWidth(), 2);
    KytPen grey(0, &kKytMidGrey, 1);
    EXPECT_EQ(grey.GetColour(), (RGBColor{0x8000, 0x8000, 0x8000}));
}

TEST(Point, SixteenBitCoordinatesWiden)
{
    const KytPoint p(int16_t(-3), int16_t(32767));
    EXPECT_EQ(p, KytPoint(-3, 32767));
    EXPECT_EQ(kBuilderZoneOffset5x5, KytPoint(5, 5));
}

TEST(IconCache, ReleasesExactlyTheLoadedIcons)
{
    const int before = IconServicesLiveCount();
    IconRef kept = IconServicesNewTestIcon();
    AcquireIconRef(kept);  // a second holder outside the cache
    {
        KytIconCache cache;
        cache.Set(0, IconServicesNewTestIcon());
        // Set takes over the reference it is given: the test never releases slot 0's icon, yet
        // that icon is gone once the cache is.
        cache.Set(3, kept);
        EXPECT_TRUE(cache.IsLoaded(0));
        EXPECT_TRUE(cache.IsLoaded(3));
        EXPECT_FALSE(cache.IsLoaded(1));
        EXPECT_FALSE(cache.Set(12, nullptr));
        // Counts icons, not references: the kept icon has two holders here and still adds one.
        EXPECT_EQ(IconServicesLiveCount(), before + 2);
    }
    // Slot 0's icon is gone; slot 3's lost the cache's reference only.
    EXPECT_EQ(IconServicesLiveCount(), before + 1);
    ReleaseIconRef(kept);
    EXPECT_EQ(IconServicesLiveCount(), before);
}

TEST(OwnMenuSet, RecordsTheProgramsMenus)
{
    auto& set = KytOwnMenuSet::Instance();
    // Invented addresses with no menu behind them, so this works only while the set compares
    // handles without looking inside them.
    MenuRef mine = reinterpret_cast<MenuRef>(0x1000);
    MenuRef hosts = reinterpret_cast<MenuRef>(0x2000);
    set.Add(mine);
    EXPECT_TRUE(set.Contains(mine));
    EXPECT_FALSE(set.Contains(hosts));
    set.Remove(mine);
    // Holds only if no other test leaves a menu in the shared instance.
    EXPECT_TRUE(set.IsEmpty());
}
