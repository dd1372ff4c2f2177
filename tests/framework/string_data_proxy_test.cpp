/*
 * Checks that a reference-counted string proxy is deleted exactly when its last reference goes,
 * using a subclass whose destructor adds one to a counter outside the object, which stays readable
 * after the deletion.
 */
#include "framework/kyt_string_data_proxy.h"

#include <gtest/gtest.h>

namespace {

// Counts its deletions, to prove when a proxy goes.
struct Counted : KytStdStringDataProxy {
    Counted(std::string v, int* d) : KytStdStringDataProxy(std::move(v)), deleted(d) {}
    ~Counted() override { ++*deleted; }
    int* deleted;
};

}  // namespace

TEST(StringDataProxy, LastOfTwoReferencesDeletesIt)
{
    int deleted = 0;
    auto* p = new Counted("/home/u/Music", &deleted);
    {
        KytStringDataProxyRef a(p);
        {
            KytStringDataProxyRef b = a;
            // The count of 2 comes from a and b alone; the raw pointer p holds no reference, so a
            // new proxy starts at zero.
            EXPECT_EQ(p->GetRefCount(), 2);
        }
        EXPECT_EQ(deleted, 0);
        EXPECT_EQ(a->GetValue(), "/home/u/Music");
        KytStringDataProxyRef& same = a;
        // Here a is the sole holder, so releasing before taking would delete the proxy.
        a = same;  // self-assignment keeps it
        EXPECT_EQ(deleted, 0);
    }
    EXPECT_EQ(deleted, 1);
}

TEST(StringDataProxy, ReleaseOfAnUntakenProxyDeletesIt)
{
    int deleted = 0;
    auto* p = new Counted("x", &deleted);
    p->Release();
    EXPECT_EQ(deleted, 1);
}

TEST(StringDataProxy, AssigningReleasesTheOldProxy)
{
    int deleted = 0;
    KytStringDataProxyRef r(new Counted("a", &deleted));
    r = new Counted("b", &deleted);
    EXPECT_EQ(deleted, 1);
    std::string s;
    EXPECT_TRUE(r->GetString(s));
    EXPECT_EQ(s, "b");
    EXPECT_TRUE(r->SetString("c"));
    EXPECT_EQ(r->GetValue(), "c");
    r = static_cast<KytStringDataProxy*>(nullptr);
    EXPECT_EQ(deleted, 2);
    EXPECT_FALSE(r);
}
