#include "framework/kyt_report.h"

#include <gtest/gtest.h>

TEST(Report, ReportsDoNotUseUserTextAsFormat)
{
    // A name with conversion characters, passed as an argument, is shown as it is.
    testing::internal::CaptureStderr();
    KytReportWarning(nullptr, "/a/b/module", 12, "%s", "100%s %n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Warning </a/b/module line 12> 100%s %n\n");
}
