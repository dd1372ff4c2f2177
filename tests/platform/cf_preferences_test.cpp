/*
 * Checks that preferences written through the CF calls reach a store and come back, and that
 * number conversions report whether the value was kept. The preferences test installs an in-memory
 * store seeded with any-user values, writes a user value over one of them, and drops the cached
 * domains before reading again. The installed store is shared by the preference calls, so the
 * earlier one is put back at the end.
 */
#include "platform/cf_number.h"
#include "platform/cf_preferences.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

struct Text {
    explicit Text(const char* s) : ref(CFStringCreateWithCString(nullptr, s, kCFStringEncodingUTF8)) {}
    ~Text() { CFRelease(ref); }
    operator CFStringRef() const { return ref; }
    CFStringRef ref;
};

CFNumberRef Int(SInt64 v) { return CFNumberCreate(nullptr, kCFNumberSInt64Type, &v); }

}  // namespace

TEST(CFPreferences, SavedValuesSurviveARestartAndAnyUserValuesStayTheAdministrators)
{
    CFPreferencesMemoryStore store;
    CFPreferencesStore* previous = CFPreferencesSetStore(&store);
    const Text app("org.example.app"), key("Count"), site("Site");
    CFPreferencesValues system;
    CFNumberRef nine = Int(9);
    system.Set("Count", nine);
    system.Set("Site", Text("lab"));
    store.SetAnyUser("org.example.app", system);

    // Takes over the reference a Copy call returns; n starts at -1 so that a read that writes
    // nothing cannot pass for 5 or 9.
    auto readInt = [&](CFPropertyListRef v) {
        SInt64 n = -1;
        CFNumberGetValue(static_cast<CFNumberRef>(v), kCFNumberSInt64Type, &n);
        CFRelease(v);
        return n;
    };
    EXPECT_EQ(readInt(CFPreferencesCopyAppValue(key, app)), 9);  // the user has none: the default shows
    CFNumberRef five = Int(5);
    CFPreferencesSetAppValue(key, five, app);
    CFPreferencesSetValue(site, five, app, kCFPreferencesAnyUser, kCFPreferencesCurrentHost);  // refused
    EXPECT_TRUE(CFPreferencesAppSynchronize(app));
    // Without this the 5 could come from memory instead of the store.
    CFPreferencesDiscardDomains();
    EXPECT_EQ(readInt(CFPreferencesCopyAppValue(key, app)), 5);
    EXPECT_EQ(readInt(CFPreferencesCopyValue(key, app, kCFPreferencesAnyUser, kCFPreferencesCurrentHost)), 9);
    CFPropertyListRef s = CFPreferencesCopyAppValue(site, app);
    // The refused write offered a number, so a string here shows that the seeded value is intact.
    EXPECT_EQ(CFGetTypeID(s), kCFTypeIDString);
    CFRelease(s);
    CFPreferencesSetAppValue(key, nullptr, app);  // removal lets the default show again
    EXPECT_EQ(readInt(CFPreferencesCopyAppValue(key, app)), 9);
    CFRelease(five);
    CFRelease(nine);
    CFPreferencesSetStore(previous);
}

TEST(CFNumber, ReadingAsAnotherTypeTellsWhetherTheValueSurvived)
{
    const double half = 2.5, whole = 3.0;
    // The cast comes first because INT_MAX + 1 would overflow as an int; the sum is 2147483648,
    // one too large for int.
    CFNumberRef big = Int(SInt64(INT_MAX) + 1);
    CFNumberRef h = CFNumberCreate(nullptr, kCFNumberDoubleType, &half);
    CFNumberRef w = CFNumberCreate(nullptr, kCFNumberDoubleType, &whole);
    int i = 0;
    EXPECT_FALSE(CFNumberGetValue(big, kCFNumberIntType, &i));
    EXPECT_FALSE(CFNumberGetValue(h, kCFNumberIntType, &i));
    EXPECT_EQ(i, 2);  // the nearest value toward zero is still written
    EXPECT_TRUE(CFNumberGetValue(w, kCFNumberIntType, &i));
    EXPECT_EQ(i, 3);
    double d = 0;
    EXPECT_TRUE(CFNumberGetValue(big, kCFNumberDoubleType, &d));
    EXPECT_EQ(d, 2147483648.0);
    CFNumberRef three = Int(3);
    // Equality goes by value: one 3 was made from a double, the other from a 64-bit integer.
    EXPECT_TRUE(CFEqual(w, three));
    CFRelease(three);
    CFRelease(big);
    CFRelease(h);
    CFRelease(w);
}
